// The pane dialogs of the single-file page's split view: a dialog with a drawn edge and a
// caption line as its non-client frame (bDlgEdgeFrame, CSplitDlgEdge) and one without
// (CSplitDlgNoEdge). Both anchor their controls, honour two size locks and hand their
// controls' notifications to the window that holds them. With them, the replacement of a
// pane's window and the hiding of one dialog item.
#pragma once
#include <interfaces/drawframe.h>
#include "windows/blindgroup.h"
#include "windows/dlg.h"
#include "windows/resize.h"
#include "windows/splitter.h"

// The class library's non-client group frame over a dialog: the margins and the caption
// line, with the height of "X" in the dialog's font as the caption's height.
class bDlgEdgeFrame : public tNcGroupFrame<bDlg> {
 public:
  bDlgEdgeFrame() = default;
  ~bDlgEdgeFrame() override;

  void OnInitDialog() override;
  void OnNcDestroy() override;

  void InflateByMargins(RECT *rect) const;
  SIZE TextSize() const { return textSize; }
  // Held with a reference until the window goes (null: drawn without it).
  void SetDrawFrame(IDrawFrame *frame);
  IDrawFrame *DrawFrame() const { return drawFrame; }

 private:
  void ReleaseDrawFrame();

  SIZE textSize{0, 0};
  IDrawFrame *drawFrame = nullptr;
};

// Size-lock bits of the pane dialogs.
constexpr DWORD SPLITDLG_FIXEDWIDTH = 0x1;
constexpr DWORD SPLITDLG_FIXEDHEIGHT = 0x2;

// What both pane dialogs share: the anchoring table, the size locks and the message table.
template <class Base>
class tSplitDlg : public Base, public dlgResize {
 public:
  tSplitDlg();
  DWORD SizeLock() const { return sizeLock; }
  void SetSizeLock(DWORD bits) { sizeLock = bits; }
  // The control's anchoring replaced (it is registered when it was not).
  int Anchor(UINT id, DWORD anchors);
  virtual void AfterResize(int, int) {}
  // The anchoring table made again over the controls as they are now.
  void Record() {
    Init(nullptr, nullptr);
    RecordControls();
  }

  void WmSize(WPARAM *wParam, LPARAM *lParam);
  void WmGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void WmGetDefId(WPARAM *wParam, LPARAM *lParam);

 protected:
  // The window's styles made those of a child pane; the anchoring table over the controls.
  void MakeChildStyles(DWORD dropExStyles);
  void RecordControls();

 private:
  DWORD sizeLock = 0;
  static MessageMap map_;
  static MessageMapEntry entries_[16];
};

class CSplitDlgEdge : public tSplitDlg<bDlgEdgeFrame> {
 public:
  void OnInitDialog() override;
};

class CSplitDlgNoEdge : public tSplitDlg<bDlg> {
 public:
  void OnInitDialog() override;
};

// The pane that holds `window` gets a new window of the creator for `id` at its rectangle
// (the old one destroyed); the pane, or null when no pane holds the window. Without a
// creator, or when it makes no window, the pane is left as it was.
CSplitter *ReplacePaneWindow(CSplitter *splitter, vSplitterViewHost *creator, HWND window, UINT id);
// 1 when the dialog has no such item; else the item is hidden and the dialog fitted to its
// visible controls plus the margin (the number of them).
int HideItemAndFit(HWND dialog, UINT id, int margin);
