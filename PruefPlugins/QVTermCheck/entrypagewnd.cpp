/*
 * Keeps the controls of one step window anchored while it is resized. Attach subclasses the window
 * and registers the step's controls, RouteMessage answers WM_SIZE itself and passes other messages
 * to the procedure held in previous, and Detach undoes both.
 */
#include "entrypagewnd.h"

#include "entrypagerules.h"

pageResize::pageResize() = default;

pageResize::~pageResize() { Detach(); }

bool pageResize::Attach(HWND stepWindow, UINT step) {
  Detach();
  if (!stepWindow || !IsWindow(stepWindow)) return false;
  CPreviousProc taken;
  if (!taken.Take(*this, stepWindow)) return false;
  // Stored only after Take succeeded, so a failed attach leaves previous as empty as Detach made
  // it.
  previous = taken;
  RECT client{};
  GetClientRect(stepWindow, &client);
  resize = std::make_unique<dlgResize>();
  resize->Init(stepWindow, &client);
  for (const auto &anchor : entrypage::StepAnchors(step))
    if (HWND control = GetDlgItem(stepWindow, static_cast<int>(anchor.id))) resize->AddItem(control, anchor.flags);
  return true;
}

void pageResize::Detach() {
  if (hwnd) previous.GiveBack(hwnd);
  hwnd = nullptr;
  previous = CPreviousProc();
  resize.reset();
}

void pageResize::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_SIZE && resize) {
    resize->ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0);
    current.result = 0;
    return;
  }
  // Everything else (WM_COMMAND too) goes to the step's own procedure; nothing without one.
  current.result = previous.Held() ? previous.Call(hwnd, message, *wParam, *lParam) : 0;
}
