// The editor window's two segment-error panes: the findings of the caret segment in a list
// (check, message, value) and the selected finding's text beside it. The grid fills the
// list as the caret moves; a double click on a finding selects its range in the target.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <interfaces/editgrid.h>
#include "objects/unk.h"
#include "windows/wnd.h"

class CSegmentErrorPanes final : public bUnk, public ISegmentErrorPane, public ISegmentErrorText {
 public:
  static constexpr UINT kList = 101;
  static constexpr UINT kText = 102;
  // activate: shows finding `number` of grid row `row` (the window's way to a finding).
  explicit CSegmentErrorPanes(std::function<void(int row, int number)> activate);
  ~CSegmentErrorPanes() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ISegmentErrorPane
  HRESULT BeginFill(int row) override;
  HRESULT AddFinding(const SEGMENT_FINDING *finding) override;
  HRESULT EndFill() override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT GetValue(int *value) override;
  // ISegmentErrorText
  HRESULT SetText(const WCHAR *text) override;
  HRESULT GetText(IMalloc *allocator, WCHAR **text) override;

  // The panes' window (a child of parent) made once; null on failure.
  HWND Create(HWND parent);
  HWND Window() const;
  void Destroy();
  void Move(const RECT &area);
  // The user's pick in the list (index -1: none): the text pane shows it.
  void OnSelected(int index);
  // The user's double click on a list item: the finding's row and range selected in the grid.
  void OnActivated(int index);

 private:
  struct FINDING {
    int number;
    std::u16string check, message, value;
    int start, end;
  };
  class CWindow;
  void ShowList();
  std::u16string TextOf(const FINDING &finding) const;

  std::function<void(int, int)> activate;
  CWindow *window = nullptr;
  std::vector<FINDING> findings, filling;
  int row = -1, fillRow = -1;
  int selected = -1;  // the selected finding's number
  std::u16string text;
};
