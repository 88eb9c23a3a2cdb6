// DefDlgProcW: calls the dialog procedure, then gives dialogs their default behaviour.
#include "user/dialog/navigate.h"
#include "user/dialog/state.h"
#include "user/window/msgmap.h"
#include <win32/controls.h>
#include <win32/userinput.h>

namespace qv::user::dialog {
namespace {

// IsChild is false for the dialog itself, so focus on the dialog window counts as no focus inside.
HWND FocusInside(HWND dialog) {
  HWND focus = GetFocus();
  return focus && IsChild(dialog, focus) ? focus : nullptr;
}

// When the focus is elsewhere, the control saved earlier is kept.
void SaveFocus(HWND dialog) {
  if (HWND focus = FocusInside(dialog)) ChangeInfo(dialog, [&](Info &i) { i.savedFocus = focus; });
}

// The saved control may since have been destroyed, disabled or hidden; the first tab stop then
// takes its place. With no tab stop either, the focus stays where it is.
void RestoreFocus(HWND dialog) {
  Info info;
  if (!GetInfo(dialog, info)) return;
  HWND target = info.savedFocus;
  if (!target || !IsChild(dialog, target) || !IsWindowEnabled(target) || !IsWindowVisible(target))
    target = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (target) FocusControl(dialog, target, false);
}

LRESULT OnEraseBkgnd(HWND h, WPARAM wParam, LPARAM) {
  auto dc = reinterpret_cast<HDC>(wParam);
  // The message goes to the dialog itself so that its procedure can choose the brush. An answer
  // that is not a brush handle falls back to the 3D face colour.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(h, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(h)));
  if (!brush || GetObjectType(brush) != OBJ_BRUSH) brush = GetSysColorBrush(COLOR_3DFACE);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, brush);
  return 1;
}

LRESULT OnShowWindow(HWND h, WPARAM wParam, LPARAM lParam) {
  // Saved before the hide takes effect, while the focus can still be on a control.
  if (!wParam) SaveFocus(h);
  return DefWindowProcW(h, WM_SHOWWINDOW, wParam, lParam);
}

// Leaving remembers the focused control, and coming back restores it. A focus already inside the
// dialog is not moved.
LRESULT OnActivate(HWND h, WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == WA_INACTIVE)
    SaveFocus(h);
  else if (!FocusInside(h))
    RestoreFocus(h);
  return 0;
}

LRESULT OnSetFocus(HWND h, WPARAM, LPARAM) {
  RestoreFocus(h);
  return 0;
}

// Closing becomes a Cancel command, and nothing is destroyed here: the dialog procedure has to act
// on IDCANCEL. A disabled Cancel button blocks closing; a missing one does not, and the command
// then carries a null handle.
LRESULT OnClose(HWND h, WPARAM, LPARAM) {
  HWND cancel = GetDlgItem(h, IDCANCEL);
  if (!cancel || IsWindowEnabled(cancel))
    SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  return 0;
}

LRESULT OnNcDestroy(HWND h, WPARAM wParam, LPARAM lParam) {
  DropInfo(h);
  return DefWindowProcW(h, WM_NCDESTROY, wParam, lParam);
}

LRESULT OnSetFont(HWND h, WPARAM wParam, LPARAM) {
  ChangeInfo(h, [&](Info &i) { i.font = reinterpret_cast<HFONT>(wParam); });
  return 0;
}

LRESULT OnGetFont(HWND h, WPARAM, LPARAM) {
  Info info;
  return GetInfo(h, info) ? reinterpret_cast<LRESULT>(info.font) : 0;
}

LRESULT OnNextDlgCtl(HWND h, WPARAM wParam, LPARAM lParam) {
  // The low word of lParam decides what wParam is: a control handle when nonzero, otherwise a
  // direction, where nonzero means the previous tab stop.
  HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(h, FocusInside(h), wParam != 0);
  if (target && IsChild(h, target)) FocusControl(h, target, true);
  return 0;
}

LRESULT OnGetDefId(HWND h, WPARAM, LPARAM) {
  Info info;
  if (!GetInfo(h, info)) return 0;
  // The id sits in the low word and DC_HASDEFID in the high word; a plain 0 means that there is no
  // default button.
  return info.defId ? MAKELONG(info.defId, DC_HASDEFID) : 0;
}

// Records the new id first, then moves the default look from the old button to the new one. The
// look is moved only when the focus is not on a push button, because a focused push button is the
// one Enter presses.
LRESULT OnSetDefId(HWND h, WPARAM wParam, LPARAM) {
  int old = 0;
  ChangeInfo(h, [&](Info &i) {
    old = i.defId;
    i.defId = static_cast<int>(wParam);
  });
  HWND focus = FocusInside(h);
  if (focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return TRUE;
  // Only a control that reports itself as a default push button is restyled, so another kind of
  // control with that id keeps its style.
  if (HWND was = old ? GetDlgItem(h, old) : nullptr)
    if (SendMessageW(was, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) SendMessageW(was, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (HWND now = wParam ? GetDlgItem(h, static_cast<int>(wParam)) : nullptr)
    if (SendMessageW(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
      SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  return TRUE;
}

LRESULT OnReposition(HWND h, WPARAM, LPARAM) {
  if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) KeepOnMonitor(h);
  return 0;
}

constexpr auto kHandlers = MakeMessageMap<WindowHandler>({
    {WM_ACTIVATE, OnActivate},   {WM_SETFOCUS, OnSetFocus},       {WM_CLOSE, OnClose},
    {WM_ERASEBKGND, OnEraseBkgnd}, {WM_SHOWWINDOW, OnShowWindow}, {WM_NEXTDLGCTL, OnNextDlgCtl},
    {WM_SETFONT, OnSetFont},     {WM_GETFONT, OnGetFont},         {WM_NCDESTROY, OnNcDestroy},
    {DM_GETDEFID, OnGetDefId},   {DM_SETDEFID, OnSetDefId},       {DM_REPOSITION, OnReposition},
});

// Messages whose answer is the dialog procedure's return value rather than DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    // CreateFromTemplate reads this return value to decide whether it sets the first focus.
    case WM_INITDIALOG:
      return true;
  }
  return false;
}

}  // namespace
}  // namespace qv::user::dialog

using namespace qv::user::dialog;

// The dialog procedure sees each message first; a nonzero return ends the handling, and zero
// passes the message to the handlers above. This is why an application can replace any default
// simply by returning TRUE.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    INT_PTR handled = 0;
    if (proc) {
      // Cleared so that a procedure which returns TRUE without setting a result answers 0, not the
      // result of an earlier message.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      handled = proc(dialog, message, wParam, lParam);
    }
    // Done here as well as in OnNcDestroy, because a procedure that returns TRUE would keep that
    // handler from running.
    if (message == WM_NCDESTROY) DropInfo(dialog);
    if (handled) {
      if (AnswersDirectly(message)) return handled;
      return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
    }
    // The procedure may have destroyed the dialog, which leaves nothing for the defaults to work
    // on. WM_NCDESTROY still goes through so that DefWindowProcW gets it.
    if (!IsWindow(dialog) && message != WM_NCDESTROY) return 0;
    return qv::user::Dispatch<kHandlers>(dialog, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
