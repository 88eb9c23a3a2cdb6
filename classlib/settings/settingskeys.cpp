// The settings dialogs' keyboard handling.
#include "settings/settingskeys.h"

#include <cwctype>
#include "windows/wndutil.h"

namespace {

int MoveFocus(HWND from, bool forward) {
  TABSTOPS stops;
  stops.window = from;
  FindTabStops(from, &stops);
  // Past either end the search wraps around, from the last stop to the first or back.
  HWND target = forward ? (stops.next ? stops.next : stops.first) : (stops.previous ? stops.previous : stops.last);
  if (!target || target == from) return 0;
  // The parent is activated before the focus is set, so that whatever it does with the focus in
  // response, target gets it afterwards.
  if (HWND parent = GetParent(target)) SendMessageW(parent, WM_ACTIVATE, WA_ACTIVE, 0);
  FocusControl(target);
  return 1;
}

// Folds case for ASCII only; other characters must match exactly.
WCHAR Lower(WCHAR c) { return c < 0x80 ? static_cast<WCHAR>(std::towlower(c)) : c; }

bool IsDialog(HWND window) {
  WCHAR name[16];
  return IsDialogClass(window, name, 16) == 0;
}

// The walk of HandleSysChar: true when the message was handled.
bool VisitSysKey(HWND window, MSG *msg) {
  // A hidden or disabled window ends the search for its whole subtree.
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
  if (IsDialog(window)) {
    if (HWND control = FindMnemonicControl(window, static_cast<WCHAR>(msg->wParam))) {
      // A label cannot take the focus itself, so its mnemonic moves to the tab stop after it. Any
      // other control is reported to its dialog as clicked.
      if (SendMessageW(control, WM_GETDLGCODE, 0, 0) == DLGC_STATIC) {
        MoveFocusNext(control);
      } else {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
      }
      return true;
    }
  }
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (VisitSysKey(child, msg)) return true;
  return false;
}

}  // namespace

int MoveFocusNext(HWND from) { return MoveFocus(from, true); }
int MoveFocusPrevious(HWND from) { return MoveFocus(from, false); }

void FocusControl(HWND window) {
  SetFocus(window);
  SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(3, 0), 0);
}

HWND FindMnemonicControl(HWND dialog, WCHAR character) {
  WCHAR wanted = Lower(character);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[257] = {};
    GetWindowTextW(child, text, 257);
    // Needing a following character skips a lone & at the end of the text.
    for (int i = 0; text[i] && text[i + 1]; ++i) {
      if (text[i] != u'&') continue;
      // A doubled & is a literal one. In "Save && &Exit" the pair is passed over and E is
      // compared.
      if (text[i + 1] == u'&') {
        ++i;
        continue;
      }
      if (Lower(text[i + 1]) == wanted) return child;
      // Only the first mnemonic of a control counts.
      break;
    }
  }
  return nullptr;
}

int KeyNavigate(MSG *msg) {
  if (!msg || msg->message != WM_KEYDOWN) return 0;
  HWND focus = GetFocus();
  if (!focus) return 0;
  // The key and message go along, so the control can answer for this very key.
  LRESULT code = SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  switch (msg->wParam) {
    case VK_TAB:
      if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return 0;
      // The comma yields 1 whether or not the focus moved, so Tab counts as handled even with no
      // other stop.
      return (GetKeyState(VK_SHIFT) < 0 ? MoveFocusPrevious(focus) : MoveFocusNext(focus)), 1;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return 0;
      return IsDialogMessageW(GetParent(focus), msg) ? 1 : 0;
    default:
      return 0;
  }
}

int HandleSysChar(HWND dialog, MSG *msg) {
  if (!dialog || !msg || msg->message != WM_SYSCHAR) return 0;
  return VisitSysKey(dialog, msg) ? 1 : 0;
}

int WalkTabKey(MSG *msg) {
  if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return 0;
  HWND focus = GetFocus();
  if (!focus) return 0;
  bool usable = true;
  // Climbs from the focus through its child windows up to and including the first window without
  // WS_CHILD; one hidden or disabled window on the way makes the focus unusable.
  for (HWND window = focus; window; window = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr)
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) usable = false;
  // Only a usable control may keep Tab for itself. From a hidden or disabled one the key moves on
  // without asking it.
  if (usable && (SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) &
                 (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
    return 0;
  if (GetAsyncKeyState(VK_SHIFT) < 0)
    MoveFocusPrevious(focus);
  else
    MoveFocusNext(focus);
  return 1;
}

int HandleSysKeyDown(HWND dialog, MSG *msg) {
  if (!dialog || !msg || msg->message != WM_SYSKEYDOWN) return 0;
  return VisitSysKey(dialog, msg) ? 1 : 0;
}
