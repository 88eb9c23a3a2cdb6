// The window pieces of a term book entry's page: the resize handler of the step-by-step
// layout, which anchors the controls of the step shown.
#pragma once
#include <memory>
#include "windows/resize.h"
#include "windows/subclass.h"
#include "windows/wnd.h"

class pageResize : public bWnd {
 public:
  pageResize();
  // Gives the step window it serves its procedure back.
  ~pageResize() override;

  // Serves the step's window: detaches from the window it served before, takes the
  // window's client rectangle as the reference size, subclasses it and registers the
  // step's controls. false when the window could not be subclassed (nothing attached).
  bool Attach(HWND stepWindow, UINT step);
  // The window gets its procedure and user data back; the controls are dropped.
  void Detach();

  HWND Served() const { return hwnd; }
  UINT Count() const { return resize ? resize->Count() : 0; }

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

 private:
  std::unique_ptr<dlgResize> resize;
  CPreviousProc previous;
};
