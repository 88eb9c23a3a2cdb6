// The Button control: push buttons, check boxes, radio buttons, group boxes, owner-drawn and
// split buttons; mouse and keyboard behaviour, BM_* messages, BN_* notifications.
#include "user/controls/button.h"
#include "user/window/msgmap.h"

#include <win32/userinput.h>

namespace qv::user::controls {
namespace {

using State = ButtonState;

// Turns mouse, keyboard and BM_* messages into changes of the button's state and sends the
// notifications that follow. A press sets tracking or spaceDown together with pushed, and a
// release while still pushed runs Clicked, which updates the automatic types before it notifies.
// Changes of state only invalidate the window; Paint later hands the state to PaintButton.
// SetFocus, ReleaseCapture and sent messages can run code that destroys the window, so ButtonDown,
// ButtonUp, Click and DropDown fetch the state again after them.
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

void Redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

bool Notifies(HWND h) { return StyleOf(h) & BS_NOTIFY; }

void SetPushed(HWND h, State &s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  Redraw(h);
}

// Sets the check mark without notifying, for BM_SETCHECK and for clicks alike. Types without a
// mark ignore it.
void SetCheck(HWND h, State &s, WPARAM value) {
  DWORD style = StyleOf(h), type = ButtonType(style);
  if (!IsCheckType(type) && !IsRadioType(type)) return;
  // Only the low two bits count, and 3, which is no valid state, becomes BST_CHECKED.
  UINT check = static_cast<UINT>(value & 3);
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  // Types with two states cannot show the third, so they take it as checked.
  if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
  // A radio button is a tab stop only while it is the chosen one of its group.
  if (IsRadioType(type)) {
    DWORD want = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    if (want != style) SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(want));
  }
  // Comes after the tab stop update, so that the style is put right even when the mark stays the
  // same.
  if (s.check == check) return;
  s.check = check;
  Redraw(h);
}

// Unchecks the other automatic radio buttons among the siblings of the button's group.
void UncheckGroup(HWND h) {
  HWND first = h;
  // Walks back to the sibling that starts the group, which may be the button itself; with no
  // WS_GROUP on the way, the first sibling serves as the start.
  while (!(StyleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND cur = first; cur; cur = GetWindow(cur, GW_HWNDNEXT)) {
    // The next sibling with WS_GROUP starts another group, so the walk ends before it.
    if (cur != first && (StyleOf(cur) & WS_GROUP)) break;
    if (cur == h) continue;
    WCHAR cls[8];
    // Eight characters are enough: a longer class name is cut to seven and so cannot equal the six
    // of "Button".
    if (!GetClassNameW(cur, cls, 8) || _wcsicmp(cls, u"Button")) continue;
    // Sent as a message because each sibling has its own state; its SetCheck also takes away its
    // tab stop.
    if (ButtonType(StyleOf(cur)) == BS_AUTORADIOBUTTON) SendMessageW(cur, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void Clicked(HWND h, State &s) {
  switch (ButtonType(StyleOf(h))) {
    case BS_AUTOCHECKBOX: SetCheck(h, s, s.check ? BST_UNCHECKED : BST_CHECKED); break;
    // Goes from unchecked (0) to checked (1) to indeterminate (2), and (2 + 1) % 3 leads back to
    // 0.
    case BS_AUTO3STATE: SetCheck(h, s, (s.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
      SetCheck(h, s, BST_CHECKED);
      UncheckGroup(h);
      break;
  }
  // Comes last, so a handler that asks for the check state sees the new one. The manual types
  // reach this with their mark unchanged and leave it to the receiver.
  Notify(h, BN_CLICKED);
}

bool InDropPart(HWND h, POINT p) {
  DWORD type = ButtonType(StyleOf(h));
  if (type != BS_SPLITBUTTON && type != BS_DEFSPLITBUTTON) return false;
  RECT r;
  GetClientRect(h, &r);
  // In a client area 100 wide, x from 84 on belongs to the drop-down part.
  return p.x >= r.right - kSplitWidth;
}

void DropDown(HWND h, State &s) {
  NMBCDROPDOWN nm{};
  nm.hdr = NMHDR{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), BCN_DROPDOWN};
  GetClientRect(h, &nm.rcButton);
  s.dropPushed = true;
  Redraw(h);
  SendMessageW(GetParent(h), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  // The parent typically runs a menu inside the notification and may destroy the button there, so
  // the flag is cleared only if the state still exists.
  if (State *again = StateOf<State>(h)) {
    again->dropPushed = false;
    Redraw(h);
  }
}

LRESULT ButtonDown(HWND h, State &, WPARAM, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  SetFocus(h);
  State *now = StateOf<State>(h);  // focus changes may have run any code
  if (!now) return 0;
  // The drop-down part acts on the press itself and starts no tracking, so the later release does
  // not count as a click.
  if (InDropPart(h, p)) {
    DropDown(h, *now);
    return 0;
  }
  // Capture keeps moves and the release coming here when the pointer leaves the button.
  SetCapture(h);
  now->tracking = true;
  SetPushed(h, *now, true);
  return 0;
}

LRESULT ButtonUp(HWND h, State &s, WPARAM, LPARAM lParam) {
  if (!s.tracking) return 0;
  // Saved first, because pushed is cleared before the click is decided.
  bool pushed = s.pushed;
  // Cleared before ReleaseCapture, so that the resulting WM_CAPTURECHANGED finds nothing left to
  // cancel.
  s.tracking = false;
  ReleaseCapture();
  State *now = StateOf<State>(h);
  if (!now) return 0;
  SetPushed(h, *now, false);
  RECT r;
  GetClientRect(h, &r);
  // A release outside the button cancels the click.
  if (pushed && PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) Clicked(h, *now);
  return 0;
}

LRESULT DoubleClick(HWND h, State &s, WPARAM wParam, LPARAM lParam) {
  DWORD type = ButtonType(StyleOf(h));
  bool reports = IsRadioType(type) || type == BS_OWNERDRAW || type == BS_USERBUTTON || Notifies(h);
  // Buttons that do not report double clicks treat the second press as an ordinary one, so two
  // quick clicks both count.
  if (!reports) return ButtonDown(h, s, wParam, lParam);
  Notify(h, BN_DOUBLECLICKED);
  return 0;
}

LRESULT MouseMove(HWND h, State &s, WPARAM, LPARAM lParam) {
  if (!s.tracking) return 0;
  RECT r;
  GetClientRect(h, &r);
  // Dragging off the button raises it and dragging back sinks it again, as long as tracking lasts.
  SetPushed(h, s, PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
  return 0;
}

LRESULT KeyDown(HWND h, State &s, WPARAM key, LPARAM lParam) {
  // Bit 30 is set when the key was already down, which filters out auto-repeat. Space is also
  // ignored during a mouse press.
  if (key != VK_SPACE || (lParam & (1 << 30)) || s.tracking) return 0;
  s.spaceDown = true;
  SetPushed(h, s, true);
  return 0;
}

LRESULT KeyUp(HWND h, State &s, WPARAM key, LPARAM) {
  // Without a matching KeyDown, as when focus arrived with space already held, the release is no
  // click.
  if (key != VK_SPACE || !s.spaceDown) return 0;
  s.spaceDown = false;
  bool pushed = s.pushed;
  SetPushed(h, s, false);
  if (pushed) Clicked(h, s);
  return 0;
}

// Check boxes answer '+' / '=' and '-' as well.
LRESULT Char(HWND h, State &s, WPARAM ch, LPARAM) {
  DWORD type = ButtonType(StyleOf(h));
  if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX) return 0;
  if (ch == u'+' || ch == u'=') {
    // Only the automatic type changes its own mark; a plain check box just reports the key.
    if (type == BS_AUTOCHECKBOX) SetCheck(h, s, BST_CHECKED);
    Notify(h, BN_CLICKED);
  } else if (ch == u'-') {
    if (type == BS_AUTOCHECKBOX) SetCheck(h, s, BST_UNCHECKED);
    Notify(h, BN_CLICKED);
  }
  return 0;
}

template <bool gained>
LRESULT Focus(HWND h, State &s, WPARAM, LPARAM) {
  s.focused = gained;
  if (!gained) {
    // Losing focus abandons a press in progress, so a later key or mouse release does not click.
    s.spaceDown = false;
    if (s.tracking && GetCapture() == h) ReleaseCapture();
    s.tracking = false;
    s.pushed = false;
  }
  Redraw(h);
  if (Notifies(h)) Notify(h, gained ? BN_SETFOCUS : BN_KILLFOCUS);
  return 0;
}

// Tells the dialog manager how to treat the button, for instance which one can be the default for
// Enter and which ones the arrow keys move between.
LRESULT DlgCode(HWND h, State &, WPARAM, LPARAM) {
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

LRESULT Click(HWND h, State &, WPARAM, LPARAM) {
  if (!IsWindowEnabled(h)) return 0;
  SetFocus(h);
  State *now = StateOf<State>(h);
  if (!now) return 0;
  SetPushed(h, *now, true);
  SetPushed(h, *now, false);
  Clicked(h, *now);
  return 0;
}

LRESULT SetStyle(HWND h, State &, WPARAM wParam, LPARAM lParam) {
  DWORD style = StyleOf(h);
  // Only the type bits come from wParam; the rest of the window style is kept.
  DWORD want = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
  if (want != style) SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(want));
  if (lParam) Redraw(h);
  return 0;
}

LRESULT SetImage(HWND h, State &s, WPARAM, LPARAM image) {
  HANDLE old = s.image;
  s.image = reinterpret_cast<HANDLE>(image);
  Redraw(h);
  // The old image goes back to the sender and is not freed here.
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

LRESULT CaptureChanged(HWND h, State &s, WPARAM, LPARAM) {
  // Something else took the mouse during a press, so the button rises without a click.
  if (s.tracking) {
    s.tracking = false;
    SetPushed(h, s, false);
  }
  return 0;
}

// A group box lets the mouse through to the controls it frames.
LRESULT HitTest(HWND h, State &, WPARAM w, LPARAM l) {
  if (ButtonType(StyleOf(h)) == BS_GROUPBOX) return HTTRANSPARENT;
  return DefWindowProcW(h, WM_NCHITTEST, w, l);
}

LRESULT GetState(HWND, State &s, WPARAM, LPARAM) {
  // The check value fills the low two bits and the flags lie above them: checked with focus gives
  // 1 | 8 = 9.
  return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0) | (s.dropPushed ? BST_DROPDOWNPUSHED : 0);
}

LRESULT SetCheckMessage(HWND h, State &s, WPARAM w, LPARAM) {
  SetCheck(h, s, w);
  return 0;
}

LRESULT SetState(HWND h, State &s, WPARAM w, LPARAM) {
  // Changes only the look; no tracking starts, so no click can follow from it.
  SetPushed(h, s, w != 0);
  return 0;
}

constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>(kDrawnControlEntries<State, Paint, Redraw>, {
    {WM_GETDLGCODE, DlgCode},
    {WM_LBUTTONDOWN, ButtonDown},
    {WM_LBUTTONDBLCLK, DoubleClick},
    {WM_LBUTTONUP, ButtonUp},
    {WM_MOUSEMOVE, MouseMove},
    {WM_CAPTURECHANGED, CaptureChanged},
    {WM_KEYDOWN, KeyDown},
    {WM_KEYUP, KeyUp},
    {WM_CHAR, Char},
    {WM_SETFOCUS, Focus<true>},
    {WM_KILLFOCUS, Focus<false>},
    {WM_NCHITTEST, HitTest},
    {WM_ENABLE, RedrawHandler<State, Redraw>},
    {WM_SIZE, RedrawHandler<State, Redraw>},
    {WM_SETTEXT, RedrawAfterDefault<State, WM_SETTEXT, Redraw>},
    {WM_UPDATEUISTATE, RedrawAfterDefault<State, WM_UPDATEUISTATE, Redraw>},
    {BM_GETCHECK, [](HWND, State &s, WPARAM, LPARAM) -> LRESULT { return s.check; }},
    {BM_SETCHECK, SetCheckMessage},
    {BM_GETSTATE, GetState},
    {BM_SETSTATE, SetState},
    {BM_CLICK, Click},
    {BM_SETSTYLE, SetStyle},
    {BM_SETIMAGE, SetImage},
    {BM_GETIMAGE, [](HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.image); }},
});

}  // namespace

// Takes the whole style, not just the type as its two neighbours do, because BS_PUSHLIKE lies
// outside the type bits.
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
  return RecordProc<State, DispatchRecord<State, kHandlers>>(h, m, w, l);
}

}  // namespace qv::user::controls
