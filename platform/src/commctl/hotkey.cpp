// The hot-key control: a key with its modifiers typed by the user, the invalid-combination
// rules, the key's name drawn in an edit-like field with a caret.
#include <string>

#include "commctl/common.h"

namespace qv::commctl {
namespace {

// Keeps a hot key as a key code and a byte of modifier flags, and shows it as text. Keystrokes
// pass through KeyDown and KeyUp and end in Changed, which repaints, moves the caret and notifies;
// SetHotKey repaints and moves the caret but sends no notification. Paint and PlaceCaret must
// agree on font, text and the starting point 2, 1, or the caret drifts away from the end of the
// text. The message map at the end ties the handlers to one State per window.
constexpr BYTE kModifierBits = HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT;
// The change notification of an edit field, which the control sends as one does.
constexpr WORD kEditChange = 0x0300;

struct State : Base {
  // Virtual key code; 0 when nothing is set or only modifiers are held.
  BYTE key = 0;
  // HOTKEYF_* flags. HOTKEYF_EXT sits here as well, though it describes the key and is no
  // modifier.
  BYTE mods = 0;
  WORD invalid = 0;   // HKCOMB_* combinations the user may not choose
  BYTE fallback = 0;  // the modifiers that replace an invalid combination
  HFONT font = nullptr;
  bool focused = false;
};

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// The high bit of GetKeyState means the key is down; the low bit is only its toggle state.
BYTE HeldModifiers() {
  BYTE mods = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) mods |= HOTKEYF_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) mods |= HOTKEYF_CONTROL;
  if (GetKeyState(VK_MENU) & 0x8000) mods |= HOTKEYF_ALT;
  return mods;
}

// HOTKEYF_* flags add up, while HKCOMB_* has one separate bit for each exact combination. Shift
// with Ctrl gives HKCOMB_SC, so a rule against HKCOMB_S alone does not forbid it.
WORD Combination(BYTE mods) {
  switch (mods & kModifierBits) {
    case 0: return HKCOMB_NONE;
    case HOTKEYF_SHIFT: return HKCOMB_S;
    case HOTKEYF_CONTROL: return HKCOMB_C;
    case HOTKEYF_ALT: return HKCOMB_A;
    case HOTKEYF_SHIFT | HOTKEYF_CONTROL: return HKCOMB_SC;
    case HOTKEYF_SHIFT | HOTKEYF_ALT: return HKCOMB_SA;
    case HOTKEYF_CONTROL | HOTKEYF_ALT: return HKCOMB_CA;
  }
  return HKCOMB_SCA;
}

bool IsModifierKey(WPARAM key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LSHIFT || key == VK_RSHIFT ||
         key == VK_LCONTROL || key == VK_RCONTROL || key == VK_LMENU || key == VK_RMENU;
}

std::u16string KeyName(BYTE key, bool extended) {
  // Builds the lParam of a key message: scan code from bit 16, extended flag in bit 24. The flag
  // tells keys with the same scan code apart, such as the arrows and the numeric pad.
  LONG code = static_cast<LONG>(MapVirtualKeyW(key, 0) << 16) | (extended ? (1 << 24) : 0);
  char16_t name[64] = {};
  if (GetKeyNameTextW(code, name, 64) > 0) return name;
  return std::u16string(1, static_cast<char16_t>(key));
}

// Modifiers have a fixed order whatever order they were pressed in. With key 0 the text ends in
// the separator, as in "Ctrl + ", while the key is awaited.
std::u16string Text(const State &s) {
  if (!s.key && !s.mods) return u"None";
  std::u16string text;
  if (s.mods & HOTKEYF_CONTROL) text += u"Ctrl + ";
  if (s.mods & HOTKEYF_SHIFT) text += u"Shift + ";
  if (s.mods & HOTKEYF_ALT) text += u"Alt + ";
  if (s.key) text += KeyName(s.key, s.mods & HOTKEYF_EXT);
  return text;
}

// The caret stands after the text; placed when the text changes, never while painting, as a
// moved caret repaints the control.
void PlaceCaret(HWND h, const State &s) {
  if (!s.focused) return;
  std::u16string text = Text(s);
  SIZE size{};
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  // With no hot key the size stays 0, so the caret stands before "None".
  if (s.key || s.mods) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  SetCaretPos(2 + size.cx, 1);
}

void Changed(HWND h, const State &s) {
  Redraw(h);
  PlaceCaret(h, s);
  user::controls::Notify(h, kEditChange);
}

// A modifier alone shows as a beginning, plain Backspace clears the field, and other keys complete
// a hot key. Backspace with a modifier held counts as an ordinary key.
LRESULT KeyDown(HWND h, State &s, WPARAM key, LPARAM l) {
  BYTE mods = HeldModifiers();
  if (IsModifierKey(key)) {
    s.key = 0, s.mods = mods;
  } else if (key == VK_BACK && !mods) {
    s.key = 0, s.mods = 0;
  } else {
    // The fallback replaces the held modifiers and is not added to them. If HKCOMB_NONE is invalid
    // and the fallback is Ctrl with Alt, F5 alone becomes Ctrl + Alt + F5.
    if (s.invalid & Combination(mods)) mods = static_cast<BYTE>((mods & ~kModifierBits) | s.fallback);
    s.key = static_cast<BYTE>(key);
    s.mods = static_cast<BYTE>(mods | ((l & (1 << 24)) ? HOTKEYF_EXT : 0));
  }
  Changed(h, s);
  return 0;
}

LRESULT KeyUp(HWND h, State &s, WPARAM key, LPARAM) {
  // Modifiers alone make no hot key: once they are let go, the field shows what is still held.
  if (s.key || !IsModifierKey(key)) return 0;
  s.mods = HeldModifiers();
  Changed(h, s);
  return 0;
}

void Paint(HWND h, const State &s, HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_3DFACE));
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  std::u16string text = Text(s);
  TextOutW(dc, 2, 1, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, old);
  if (!given) EndPaint(h, &ps);
}

// A caret belongs to the focused window, so it is created on gaining focus and destroyed on losing
// it. s.focused has to be set before PlaceCaret, which does nothing without it, and a new caret
// stays hidden until ShowCaret.
template <bool gained>
LRESULT Focus(HWND h, State &s, WPARAM, LPARAM) {
  s.focused = gained;
  if (!gained) {
    DestroyCaret();
    return 0;
  }
  TEXTMETRICW tm{};
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  CreateCaret(h, nullptr, 1, tm.tmHeight);
  PlaceCaret(h, s);
  ShowCaret(h);
  return 0;
}

// The low byte is the key and the high byte the flags: 0x0341 is A with Shift and Ctrl. The
// invalid-combination rules are not applied here.
LRESULT SetHotKey(HWND h, State &s, WPARAM w, LPARAM) {
  s.key = LOBYTE(LOWORD(w)), s.mods = HIBYTE(LOWORD(w));
  Redraw(h);
  PlaceCaret(h, s);
  return 0;
}

LRESULT GetHotKey(HWND, State &s, WPARAM, LPARAM) { return MAKEWORD(s.key, s.mods); }

// Takes effect with the next key typed; the current hot key is not checked again.
LRESULT SetRules(HWND, State &s, WPARAM w, LPARAM l) {
  s.invalid = LOWORD(w), s.fallback = static_cast<BYTE>(LOWORD(l) & (kModifierBits | HOTKEYF_EXT));
  return 0;
}

LRESULT ButtonDown(HWND h, State &, WPARAM, LPARAM) {
  SetFocus(h);
  return 0;
}

// Keys typed with Alt arrive as WM_SYSKEY* messages, so both kinds share handlers. The character
// messages that follow are answered with 0, as the key messages have done the work.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>(kDrawnControlEntries<State, Paint, Redraw>, {
    {WM_CREATE, CreateHandler<State>},
    {HKM_SETHOTKEY, SetHotKey},
    {HKM_GETHOTKEY, GetHotKey},
    {HKM_SETRULES, SetRules},
    {WM_KEYDOWN, KeyDown},
    {WM_SYSKEYDOWN, KeyDown},
    {WM_KEYUP, KeyUp},
    {WM_SYSKEYUP, KeyUp},
    {WM_CHAR, Answer<State, 0>},
    {WM_SYSCHAR, Answer<State, 0>},
    {WM_GETDLGCODE, Answer<State, DLGC_WANTCHARS | DLGC_WANTARROWS>},
    {WM_LBUTTONDOWN, ButtonDown},
    {WM_SETFOCUS, Focus<true>},
    {WM_KILLFOCUS, Focus<false>},
    {WM_ENABLE, RedrawHandler<State, Redraw>},
});

}  // namespace

LRESULT CALLBACK HotKeyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<State, kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
