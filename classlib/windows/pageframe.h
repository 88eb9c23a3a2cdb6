// dlgPropertyModalFrame: the small modal dialog in which a page runs alone
// (biPropertyPage::DoModal): OK, Cancel and an optional Help button around the page.
#pragma once
#include "windows/dlg.h"
#include "windows/proppage.h"
#include "windows/resize.h"

class dlgPropertyModalFrame : public bDlg, public dlgResize {
 public:
  dlgPropertyModalFrame(biPropertyPage *page, const int placement[5]);
  ~dlgPropertyModalFrame() override;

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

  biPropertyPage *page;  // not counted: the page outlives the frame
  IDrawFrame *drawFrame = nullptr;
  int placement[5];
};

// Moves the other children of dialog away from the growing child (those past the middle
// lines move by dx, dy; those across them grow), moves the child to rect's corner, grows
// the dialog by dx, dy and centres it on reference. rect is in the dialog's client
// coordinates and grows too.
void GrowDialogAroundChild(HWND dialog, HWND child, int dx, int dy, RECT *rect, const RECT *reference);
// The first visible popup from the window up its parents; else the top of the chain.
HWND GetVisiblePopupAncestor(HWND window);
