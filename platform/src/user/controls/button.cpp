// The Button control: push buttons, check boxes, radio buttons, group boxes, owner-drawn and
// split buttons; mouse and keyboard behaviour, BM_* messages, BN_* notifications.
#include "user/controls/button.h"

#include <win32/userinput.h>

namespace qv::user::controls {
namespace {

using State = ButtonState;

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

void Redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

bool Notifies(HWND h) { return StyleOf(h) & BS_NOTIFY; }

void SetPushed(HWND h, State &s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  Redraw(h);
}

void SetCheck(HWND h, State &s, WPARAM value) {
  DWORD style = StyleOf(h), type = ButtonType(style);
  if (!IsCheckType(type) && !IsRadioType(type)) return;
  UINT check = static_cast<UINT>(value & 3);
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
  // A radio button is a tab stop only while it is the chosen one of its group.
  if (IsRadioType(type)) {
    DWORD want = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    if (want != style) SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(want));
  }
  if (s.check == check) return;
  s.check = check;
  Redraw(h);
}

// Unchecks the other automatic radio buttons among the siblings of the button's group.
void UncheckGroup(HWND h) {
  HWND first = h;
  while (!(StyleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND cur = first; cur; cur = GetWindow(cur, GW_HWNDNEXT)) {
    if (cur != first && (StyleOf(cur) & WS_GROUP)) break;
    if (cur == h) continue;
    WCHAR cls[8];
    if (!GetClassNameW(cur, cls, 8) || _wcsicmp(cls, u"Button")) continue;
    if (ButtonType(StyleOf(cur)) == BS_AUTORADIOBUTTON) SendMessageW(cur, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void Clicked(HWND h, State &s) {
  switch (ButtonType(StyleOf(h))) {
    case BS_AUTOCHECKBOX: SetCheck(h, s, s.check ? BST_UNCHECKED : BST_CHECKED); break;
    case BS_AUTO3STATE: SetCheck(h, s, (s.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
      SetCheck(h, s, BST_CHECKED);
      UncheckGroup(h);
      break;
  }
  Notify(h, BN_CLICKED);
}

bool InDropPart(HWND h, POINT p) {
  DWORD type = ButtonType(StyleOf(h));
  if (type != BS_SPLITBUTTON && type != BS_DEFSPLITBUTTON) return false;
  RECT r;
  GetClientRect(h, &r);
  return p.x >= r.right - kSplitWidth;
}

void DropDown(HWND h, State &s) {
  NMBCDROPDOWN nm{};
  nm.hdr = NMHDR{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), BCN_DROPDOWN};
  GetClientRect(h, &nm.rcButton);
  s.dropPushed = true;
  Redraw(h);
  SendMessageW(GetParent(h), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  if (State *again = StateOf<State>(h)) {
    again->dropPushed = false;
    Redraw(h);
  }
}

LRESULT ButtonDown(HWND h, State &s, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  (void)s;
  SetFocus(h);
  State *now = StateOf<State>(h);  // focus changes may have run any code
  if (!now) return 0;
  if (InDropPart(h, p)) {
    DropDown(h, *now);
    return 0;
  }
  SetCapture(h);
  now->tracking = true;
  SetPushed(h, *now, true);
  return 0;
}

LRESULT ButtonUp(HWND h, State &s, LPARAM lParam) {
  if (!s.tracking) return 0;
  bool pushed = s.pushed;
  s.tracking = false;
  ReleaseCapture();
  State *now = StateOf<State>(h);
  if (!now) return 0;
  SetPushed(h, *now, false);
  RECT r;
  GetClientRect(h, &r);
  if (pushed && PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) Clicked(h, *now);
  return 0;
}

LRESULT DoubleClick(HWND h, State &s, LPARAM lParam) {
  DWORD type = ButtonType(StyleOf(h));
  bool reports = IsRadioType(type) || type == BS_OWNERDRAW || type == BS_USERBUTTON || Notifies(h);
  if (!reports) return ButtonDown(h, s, lParam);
  Notify(h, BN_DOUBLECLICKED);
  return 0;
}

LRESULT MouseMove(HWND h, State &s, LPARAM lParam) {
  if (!s.tracking) return 0;
  RECT r;
  GetClientRect(h, &r);
  SetPushed(h, s, PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
  return 0;
}

LRESULT KeyDown(HWND h, State &s, WPARAM key, LPARAM lParam) {
  if (key != VK_SPACE || (lParam & (1 << 30)) || s.tracking) return 0;
  s.spaceDown = true;
  SetPushed(h, s, true);
  return 0;
}

LRESULT KeyUp(HWND h, State &s, WPARAM key) {
  if (key != VK_SPACE || !s.spaceDown) return 0;
  s.spaceDown = false;
  bool pushed = s.pushed;
  SetPushed(h, s, false);
  if (pushed) Clicked(h, s);
  return 0;
}

// Check boxes answer '+' / '=' and '-' as well.
LRESULT Char(HWND h, State &s, WPARAM ch) {
  DWORD type = ButtonType(StyleOf(h));
  if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX) return 0;
  if (ch == u'+' || ch == u'=') {
    if (type == BS_AUTOCHECKBOX) SetCheck(h, s, BST_CHECKED);
    Notify(h, BN_CLICKED);
  } else if (ch == u'-') {
    if (type == BS_AUTOCHECKBOX) SetCheck(h, s, BST_UNCHECKED);
    Notify(h, BN_CLICKED);
  }
  return 0;
}

LRESULT Focus(HWND h, State &s, bool gained) {
  s.focused = gained;
  if (!gained) {
    s.spaceDown = false;
    if (s.tracking && GetCapture() == h) ReleaseCapture();
    s.tracking = false;
    s.pushed = false;
  }
  Redraw(h);
  if (Notifies(h)) Notify(h, gained ? BN_SETFOCUS : BN_KILLFOCUS);
  return 0;
}

LRESULT DlgCode(HWND h) {
  switch (ButtonType(StyleOf(h))) {
    case BS_DEFPUSHBUTTON:
    case BS_DEFSPLITBUTTON:
    case BS_DEFCOMMANDLINK: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_SPLITBUTTON:
    case BS_COMMANDLINK: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
  }
  return DLGC_BUTTON;
}

LRESULT Click(HWND h, State &s) {
  if (!IsWindowEnabled(h)) return 0;
  SetFocus(h);
  State *now = StateOf<State>(h);
  if (!now) return 0;
  SetPushed(h, *now, true);
  SetPushed(h, *now, false);
  Clicked(h, *now);
  (void)s;
  return 0;
}

LRESULT SetStyle(HWND h, WPARAM wParam, LPARAM lParam) {
  DWORD style = StyleOf(h);
  DWORD want = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
  if (want != style) SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(want));
  if (lParam) Redraw(h);
  return 0;
}

LRESULT SetImage(HWND h, State &s, LPARAM image) {
  HANDLE old = s.image;
  s.image = reinterpret_cast<HANDLE>(image);
  Redraw(h);
  return reinterpret_cast<LRESULT>(old);
}

void Paint(HWND h, State &s, HDC given) {
  if (given) {
    PaintButton(h, given, s);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) PaintButton(h, dc, s);
  EndPaint(h, &ps);
}

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETDLGCODE: return DlgCode(h);
    case WM_LBUTTONDOWN: return ButtonDown(h, s, l);
    case WM_LBUTTONDBLCLK: return DoubleClick(h, s, l);
    case WM_LBUTTONUP: return ButtonUp(h, s, l);
    case WM_MOUSEMOVE: return MouseMove(h, s, l);
    case WM_CAPTURECHANGED:
      if (s.tracking) {
        s.tracking = false;
        SetPushed(h, s, false);
      }
      return 0;
    case WM_KEYDOWN: return KeyDown(h, s, w, l);
    case WM_KEYUP: return KeyUp(h, s, w);
    case WM_CHAR: return Char(h, s, w);
    case WM_SETFOCUS: return Focus(h, s, true);
    case WM_KILLFOCUS: return Focus(h, s, false);
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(w);
      if (l) Redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s, nullptr); return 0;
    case WM_PRINTCLIENT: Paint(h, s, reinterpret_cast<HDC>(w)); return 0;
    case WM_NCHITTEST:
      if (ButtonType(StyleOf(h)) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_ENABLE:
    case WM_SIZE: Redraw(h); return 0;
    case WM_SETTEXT:
    case WM_UPDATEUISTATE: {
      LRESULT r = DefWindowProcW(h, m, w, l);
      Redraw(h);
      return r;
    }
    case BM_GETCHECK: return s.check;
    case BM_SETCHECK: SetCheck(h, s, w); return 0;
    case BM_GETSTATE:
      return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0) | (s.dropPushed ? BST_DROPDOWNPUSHED : 0);
    case BM_SETSTATE: SetPushed(h, s, w != 0); return 0;
    case BM_CLICK: return Click(h, s);
    case BM_SETSTYLE: return SetStyle(h, w, l);
    case BM_SETIMAGE: return SetImage(h, s, l);
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s.image);
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

bool IsPushType(DWORD style) {
  DWORD type = ButtonType(style);
  if ((style & BS_PUSHLIKE) && (IsCheckType(type) || IsRadioType(type))) return true;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_PUSHBOX || type == BS_SPLITBUTTON ||
         type == BS_DEFSPLITBUTTON || type == BS_COMMANDLINK || type == BS_DEFCOMMANDLINK;
}

bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool IsRadioType(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<State, Handle>(h, m, w, l);
}

}  // namespace qv::user::controls
