// dlgPropertyModalFrame: the small modal dialog in which a page runs alone
// (tbiPropertyPage::DoModal): OK, Cancel and an optional Help button around the page.
#pragma once
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/proppage.h"
#include "windows/resize.h"

class dlgPropertyModalFrame : public bDlg, public dlgResize {
 public:
  dlgPropertyModalFrame(vPropertyPage *page, const int placement[5]);

  int PreTranslateMessage(MSG *msg) override;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;

  void SetDrawFrame(IDrawFrame *frame);
  void CenterOver(HWND window);
  void ShowHelp();
  const int *Placement() const { return placement; }

  // The frame's own template: OK and Cancel below a 256 x 99 unit area.
  static const DLGTEMPLATE *BuiltInTemplate(DWORD *size);

 private:
  void PlaceFromPlacement();
  // Everything but the page's own traffic; false: the usual routing.
  bool RouteToPage(UINT message, WPARAM *wParam, LPARAM *lParam);

  vPropertyPage *page;  // not counted: the page outlives the frame
  bColoredDialog colors;  // the host's draw frame, when it has one
  int placement[5];
};

// Moves the other children of dialog away from the growing child (those past the middle
// lines move by dx, dy; those across them grow), moves the child to rect's corner, grows
// the dialog by dx, dy and centres it on reference. rect is in the dialog's client
// coordinates and grows too.
void GrowDialogAroundChild(HWND dialog, HWND child, int dx, int dy, RECT *rect, const RECT *reference);
// The first visible popup from the window up its parents; else the top of the chain.
HWND GetVisiblePopupAncestor(HWND window);

// A visitor of child windows: Visit answering false skips the window's children and Leave.
class vWndWalk {
 public:
  virtual ~vWndWalk() = default;
  virtual bool Visit(HWND window) = 0;
  virtual bool Leave(HWND window) = 0;
};

// Visit, then the children in z-order, then Leave; false when Visit refused.
bool WalkWindowTree(HWND window, vWndWalk *visitor);

// Collects the tab stops of a window tree in walk order; a disabled window (or a hidden
// one, unless hidden windows count) hides its whole subtree.
class biPropertyPage_Tabs : public vWndWalk, public tArr<HWND> {
 public:
  biPropertyPage_Tabs(HWND current, DWORD styleMask, DWORD styleValue)
      : current(current), styleMask(styleMask), styleValue(styleValue) {}
  bool Visit(HWND window) override;
  bool Leave(HWND) override { return true; }

  HWND current;
  int currentIndex = -1;
  DWORD styleMask, styleValue;
};

// The tab stop after (before) current in the dialog's whole window tree, wrapping round.
HWND GetNextTabItem(HWND dialog, HWND current, bool backwards, bool includeHidden);
// Moves the focus to the next tab stop unless the focused control wants Tab; the control.
HWND MoveToNextTabItem(HWND dialog, bool backwards);
// Tab and the arrow keys inside a page; true when the key was used.
bool PreTranslatePageKey(HWND dialog, MSG *msg);
