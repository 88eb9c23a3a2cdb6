// IsDialogMessageW: the dialog keyboard interface (Tab, arrows, Enter, Esc, mnemonics).
#include "user/dialog/navigate.h"
#include "user/dialog/state.h"
#include <win32/controls.h>
#include <win32/nls.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>

namespace qv::user::dialog {
namespace {

constexpr LRESULT kButtonCodes = DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON;

// With a message, the control can answer for that particular key; with null it describes itself in
// general.
LRESULT CodeOf(HWND control, const MSG *msg) {
  return SendMessageW(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

void ShowCues(HWND dialog, WORD flags) {
  SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, flags), 0);
}

char16_t Upper(char16_t c) {
  WCHAR s[2] = {c, 0};
  CharUpperBuffW(s, 1);
  return s[0];
}

// The character after the single '&' of a control's text (0 when it has none).
char16_t MnemonicOf(HWND control) {
  WCHAR text[256];
  int n = GetWindowTextW(control, text, 256);
  // Stops one short of the end, so a final '&' with nothing after it is ignored. A double '&' is a
  // literal character and is skipped as a pair: "A&&B &Copy" gives 'C'.
  for (int i = 0; i + 1 < n; ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return Upper(text[i + 1]);
    ++i;
  }
  return 0;
}

// Tells whether an '&' in the control's text is a mnemonic. Buttons qualify by their dialog code.
// Statics qualify only with a text style and without SS_NOPREFIX, so icons and frames do not
// answer to keys.
bool ShowsText(HWND control, LRESULT code) {
  if (!(code & DLGC_STATIC)) return code & kButtonCodes;
  DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  WCHAR cls[16];
  if (GetClassNameW(control, cls, 16) && !_wcsicmp(cls, u"Button")) return true;  // a group box
  if (style & SS_NOPREFIX) return false;
  DWORD type = style & SS_TYPEMASK;
  return type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

// The first usable control after `label` that is not a label itself.
HWND AfterLabel(const std::vector<HWND> &items, size_t label) {
  // The search does not wrap, so a label with no usable control after it yields null.
  for (size_t k = label + 1; k < items.size(); ++k) {
    HWND h = items[k];
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    if (!(CodeOf(h, nullptr) & DLGC_STATIC)) return h;
  }
  return nullptr;
}

// Looks for the mnemonic from the control after the focused one and wraps around, so that controls
// sharing a letter take turns. With five items and the focus on index 3, the order is 4, 0, 1, 2,
// 3.
bool Mnemonic(HWND dialog, HWND from, char16_t ch) {
  char16_t want = Upper(ch);
  if (!want) return false;
  std::vector<HWND> items = DialogItems(dialog);
  size_t n = items.size(), start = 0;
  // The focus may be in a window nested inside an item, such as the edit field of a combo box,
  // hence IsChild. A focus in no item leaves the start at 0.
  for (size_t i = 0; i < n; ++i)
    if (items[i] == from || IsChild(items[i], from)) start = i + 1;
  for (size_t k = 0; k < n; ++k) {
    size_t i = (start + k) % n;
    HWND h = items[i];
    if (!IsWindowVisible(h)) continue;
    LRESULT code = CodeOf(h, nullptr);
    if (!ShowsText(h, code) || MnemonicOf(h) != want) continue;
    // A label cannot take the focus, so its mnemonic moves to the control it names. If there is
    // none, the search goes on with the next match.
    if (code & DLGC_STATIC) {
      if (HWND next = AfterLabel(items, i)) {
        FocusControl(dialog, next, true);
        return true;
      }
      continue;
    }
    if (!IsWindowEnabled(h)) continue;
    SendMessageW(h, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

// A focused push button is pressed in preference to the recorded default, and IDOK stands in when
// no default is recorded. The command is sent even when no control has that id, with a null
// handle, so a dialog without an OK button still hears Enter.
void PressDefault(HWND dialog, HWND focus, LRESULT code) {
  HWND button;
  int id;
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    button = focus;
    id = GetDlgCtrlID(focus);
  } else {
    id = DefaultId(dialog);
    if (!id) id = IDOK;
    button = GetDlgItem(dialog, id);
  }
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void Arrow(HWND dialog, HWND focus, bool previous) {
  HWND next = GetNextDlgGroupItem(dialog, focus, previous);
  // A group with one usable control leads back to itself, and nothing happens.
  if (!next || next == focus) return;
  LRESULT code = CodeOf(next, nullptr);
  FocusControl(dialog, next, true);
  // Moving onto an automatic radio button chooses it.
  DWORD type = static_cast<DWORD>(GetWindowLongW(next, GWL_STYLE)) & BS_TYPEMASK;
  if ((code & DLGC_RADIOBUTTON) && type == BS_AUTORADIOBUTTON && SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
    SendMessageW(next, BM_CLICK, 0, 0);
}

bool KeyDown(HWND dialog, const MSG &msg, LRESULT code) {
  switch (msg.wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      ShowCues(dialog, UISF_HIDEFOCUS);
      // With lParam 0, OnNextDlgCtl takes wParam as a direction, so Shift+Tab goes backwards.
      SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (code & DLGC_WANTARROWS) return false;
      ShowCues(dialog, UISF_HIDEFOCUS);
      Arrow(dialog, msg.hwnd, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
      return true;
    case VK_RETURN:
    case VK_EXECUTE:
      PressDefault(dialog, msg.hwnd, code);
      return true;
    case VK_ESCAPE:
    case VK_CANCEL:
      // Sent whether or not the dialog has a Cancel button; the dialog procedure decides what Esc
      // does.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return true;
  }
  return false;
}

// True when the dialog manager used the message; false leaves it to the control.
bool Handle(HWND dialog, const MSG &msg) {
  UINT m = msg.message;
  if (m != WM_KEYDOWN && m != WM_CHAR && m != WM_SYSCHAR && m != WM_SYSKEYDOWN) return false;
  LRESULT code = CodeOf(msg.hwnd, &msg);
  // The control has claimed this very message, as a multiline edit does for Enter, so no dialog
  // key handling applies.
  if (code & DLGC_WANTMESSAGE) return false;
  switch (m) {
    case WM_KEYDOWN: return KeyDown(dialog, msg, code);
    case WM_SYSKEYDOWN:
      if (msg.wParam == VK_MENU) ShowCues(dialog, UISF_HIDEACCEL | UISF_HIDEFOCUS);
      // Alt reveals the cues but is not consumed, since the window still needs it for its menu.
      return false;
    case WM_SYSCHAR:
      ShowCues(dialog, UISF_HIDEACCEL | UISF_HIDEFOCUS);
      return Mnemonic(dialog, msg.hwnd, static_cast<char16_t>(msg.wParam));
    case WM_CHAR:
      if (code & DLGC_WANTCHARS) return false;
      // Tab, Enter and Esc are acted on as key presses, so their characters are swallowed here
      // unless the control takes Tab itself.
      if (msg.wParam == u'\t' || msg.wParam == u'\r' || msg.wParam == 0x1B) return !(code & DLGC_WANTTAB);
      // A control that does not want characters, such as a button, lets a mnemonic work without
      // Alt.
      return Mnemonic(dialog, msg.hwnd, static_cast<char16_t>(msg.wParam));
  }
  return false;
}

}  // namespace
}  // namespace qv::user::dialog

using namespace qv::user::dialog;

// TRUE means the message has been dealt with, either used as a dialog key or dispatched here, so
// the caller must not dispatch it again. FALSE is for messages of other windows, and for those the
// caller's loop stays responsible.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (CallMsgFilterW(msg, MSGF_DIALOGBOX)) return TRUE;
  try {
    if (Handle(dialog, *msg)) return TRUE;
  } catch (...) {
    // Reported as used, since the keyboard handling may already have acted on part of the message.
    return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
