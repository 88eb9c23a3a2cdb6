// CDlgEditComment: the core's modal dialog for the comment of one finding (template 119:
// a multi-line edit 101, OK and Cancel), in the host's dialog colours.
#pragma once
#include <string>
#include "windows/colors.h"
#include "windows/dlg.h"

struct ITranslateStringW;

class CDlgEditComment final : public bDlg, public bColoredDialog {
 public:
  // The translator may be null (one reference held); the colours come from the host's frame
  // drawing service when there is one.
  CDlgEditComment(IUnknown *host, ITranslateStringW *translator);
  ~CDlgEditComment() override;

  // A null text gives the empty text.
  void SetText(const WCHAR *text) { comment = text ? text : u""; }
  // 1 for OK, 2 for Cancel, 0 when the dialog could not be made.
  int DoModal(HWND owner);
  const std::u16string &Text() const { return comment; }

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;
  void Close(int code) override;

  static constexpr UINT kTemplate = 119;
  static constexpr int kEdit = 101;

 private:
  std::u16string comment;
  ITranslateStringW *translator;
};
