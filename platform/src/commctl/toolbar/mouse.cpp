// The toolbar under the mouse: hot tracking (TBN_HOTITEMCHANGE), presses and clicks
// (WM_COMMAND, check buttons and groups), drop-downs (TBN_DROPDOWN), and the tip texts.
#include <cstring>

#include "commctl/toolbar/toolbar.h"

namespace qv::commctl::toolbar {
namespace {

// These macros keep the sign, which matters as coordinates turn negative when a captured mouse
// leaves to the left or top.
POINT PointOf(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

// Rebuilds the message, with the screen position and time of the current one, so that the tooltip
// can follow the mouse over the toolbar.
void Relay(HWND h, const State &s, UINT m, WPARAM w, LPARAM l) {
  if (!s.tips || !IsWindow(s.tips)) return;
  MSG msg{h, m, w, l, static_cast<DWORD>(GetMessageTime()), {}};
  DWORD pos = GetMessagePos();
  msg.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  SendMessageW(s.tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

int CommandAt(const State &s, int index) {
  // No button reads as command 0 in the hot item notification.
  return index >= 0 && index < static_cast<int>(s.buttons.size()) ? s.buttons[size_t(index)].command : 0;
}

void Click(HWND h, State &s, int index, UINT code, POINT p) {
  const Button &b = s.buttons[size_t(index)];
  NMMOUSE nm{};
  nm.dwItemSpec = static_cast<DWORD_PTR>(b.command);
  nm.dwItemData = b.data;
  nm.pt = p;
  nm.dwHitInfo = HTCLIENT;
  SendNotify(h, s, code, &nm.hdr);
}

// A click on a check button toggles it; a check-group button is checked and its group
// cleared, staying checked when clicked again.
void Toggle(HWND h, State &s, int index) {
  Button &b = s.buttons[size_t(index)];
  if (!(b.style & BTNS_CHECK)) return;
  // BTNS_CHECKGROUP is a combination of bits, so all of them must be present.
  bool group = (b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
  if (group && (b.state & TBSTATE_CHECKED)) return;
  // Goes through the toolbar's own message rather than setting the bit here, so a click and a
  // program's request take the same path.
  SendMessageW(h, TB_CHECKBUTTON, static_cast<WPARAM>(b.command), MAKELPARAM(!(b.state & TBSTATE_CHECKED), 0));
}

void Press(HWND h, State &s, int index) {
  s.pressed = index;
  s.pressedIn = true;
  // The capture brings the button release here even when it happens outside the toolbar; ButtonUp
  // or OnCaptureChanged ends the press.
  SetCapture(h);
  InvalidateButton(h, s, index);
}

// The drop-down notification; true when the press goes on as a plain button press.
bool DropDown(HWND h, State &s, int index) {
  Button &b = s.buttons[size_t(index)];
  NMTOOLBARW nt{};
  nt.iItem = b.command;
  SendMessageW(h, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&nt.tbButton));
  nt.rcButton = b.rect;
  // The button looks pressed while the parent shows its menu.
  s.pressed = index, s.pressedIn = true;
  InvalidateButton(h, s, index);
  // Paints at once, since the notification may not return until the parent's menu has closed.
  UpdateWindow(h);
  LRESULT answer = SendNotify(h, s, TBN_DROPDOWN, &nt.hdr);
  s.pressed = -1;
  // The parent may have changed the buttons while handling the notification, so the button is
  // found again by its command.
  InvalidateButton(h, s, IndexOfCommand(s, nt.iItem));
  return answer == TBDDRET_TREATPRESSED;
}

LRESULT ButtonDown(HWND h, State &s, LPARAM l) {
  POINT p = PointOf(l);
  int index = ButtonAt(s, p);
  if (index < 0 || !(s.buttons[size_t(index)].state & TBSTATE_ENABLED)) return 0;
  const Button &b = s.buttons[size_t(index)];
  // Three ways to drop down: a whole drop-down anywhere, a click on a separate arrow part, or a
  // drop-down button anywhere when separate arrows are off.
  bool dropDown = (b.style & BTNS_WHOLEDROPDOWN) || OnArrow(h, s, index, p) ||
                  ((b.style & BTNS_DROPDOWN) && !(s.exStyle & TBSTYLE_EX_DRAWDDARROWS));
  if (dropDown) {
    // Saved first because b may no longer refer to this button after the notification; if the
    // command is gone, the press is dropped.
    int command = b.command;
    if (!DropDown(h, s, index)) return 0;
    index = IndexOfCommand(s, command);
    if (index < 0) return 0;
  }
  Press(h, s, index);
  return 0;
}

LRESULT ButtonUp(HWND h, State &s, LPARAM l) {
  if (s.pressed < 0) return 0;
  POINT p = PointOf(l);
  int index = s.pressed;
  bool inside = ButtonAt(s, p) == index;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
  // OnCaptureChanged must find no press to cancel.
  s.pressed = -1;
  if (GetCapture() == h) ReleaseCapture();
  InvalidateButton(h, s, index);
  // A release off the button cancels the click. Testing inside first also keeps the index valid,
  // as ButtonAt has just returned it.
  if (!inside || !(s.buttons[size_t(index)].state & TBSTATE_ENABLED)) return 0;
  // Read before anyone is notified, as the parent may change the buttons during NM_CLICK. The
  // toggle precedes both notifications, so the parent already sees the new check state.
  int command = s.buttons[size_t(index)].command;
  Toggle(h, s, index);
  Click(h, s, index, NM_CLICK, p);
  if (s.notify && IsWindow(s.notify)) SendMessageW(s.notify, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(h));
  return 0;
}

LRESULT MouseMove(HWND h, State &s, LPARAM l) {
  POINT p = PointOf(l);
  // Leave tracking fires once per request, so OnMouseLeave clears the flag and the next move asks
  // again. A failed request is retried on the next move.
  if (!s.leaveTracked) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, h, 0};
    s.leaveTracked = TrackMouseEvent(&track) != FALSE;
  }
  int index = ButtonAt(s, p);
  // During a press the hot button stays as it is; only the pressed look follows the pointer on and
  // off the button.
  if (s.pressed >= 0) {
    bool in = index == s.pressed;
    if (in != s.pressedIn) s.pressedIn = in, InvalidateButton(h, s, s.pressed);
    return 0;
  }
  // A disabled button counts as empty space for hot tracking.
  if (index >= 0 && !(s.buttons[size_t(index)].state & TBSTATE_ENABLED)) index = -1;
  SetHot(h, s, index, HICF_MOUSE);
  return 0;
}

}  // namespace

// Returns false only when the parent refuses the change by a nonzero answer; the hot button then
// stays. An index past the end means no button.
bool SetHot(HWND h, State &s, int index, DWORD flags) {
  if (index >= static_cast<int>(s.buttons.size())) index = -1;
  if (index == s.hot) return true;
  NMTBHOTITEM nh{};
  nh.idOld = CommandAt(s, s.hot);
  nh.idNew = CommandAt(s, index);
  // Going from no button to one sets HICF_ENTERING, going from a button to none HICF_LEAVING, and
  // moving between two buttons neither.
  nh.dwFlags = flags | (s.hot < 0 ? HICF_ENTERING : 0) | (index < 0 ? HICF_LEAVING : 0);
  if (SendNotify(h, s, TBN_HOTITEMCHANGE, &nh.hdr)) return false;
  InvalidateButton(h, s, s.hot);
  s.hot = index;
  InvalidateButton(h, s, s.hot);
  return true;
}

// Tries three sources in turn: TBN_GETINFOTIP, the parent's answer to the tooltip's own
// notification, and last the button's text. The text is kept in s.tipText because the tooltip
// reads the pointer after this returns.
LRESULT TipText(HWND h, State &s, NMTTDISPINFOW *info) {
  int index = IndexOfCommand(s, static_cast<int>(info->hdr.idFrom));
  if (index < 0) return 0;
  std::u16string buffer(INFOTIPSIZE, u'\0');
  NMTBGETINFOTIPW tip{};
  tip.pszText = buffer.data();
  tip.cchTextMax = INFOTIPSIZE;
  tip.iItem = s.buttons[size_t(index)].command;
  tip.lParam = static_cast<LPARAM>(s.buttons[size_t(index)].data);
  SendNotify(h, s, TBN_GETINFOTIPW, &tip.hdr);
  // Ends the string even if the parent filled the whole buffer.
  buffer[INFOTIPSIZE - 1] = 0;
  if (buffer[0]) {
    s.tipText.assign(buffer.c_str());
    info->lpszText = s.tipText.data();
    return 0;
  }
  // The parent may answer the tooltip's own question, as it would for any tool of its own.
  if (s.notify && IsWindow(s.notify)) {
    SendMessageW(s.notify, WM_NOTIFY, info->hdr.idFrom, reinterpret_cast<LPARAM>(info));
    // With hinst set, lpszText may be a string resource id and not a pointer, so its first
    // character is read only without hinst.
    bool answered = info->szText[0] || (info->lpszText && (info->hinst || info->lpszText[0]));
    if (answered) return 0;
  }
  // Looked up again because the parent has just run and may have changed the buttons.
  index = IndexOfCommand(s, static_cast<int>(info->hdr.idFrom));
  // A text already visible on the button is not repeated as its tip.
  if (index >= 0 && !ShowsText(h, s, s.buttons[size_t(index)])) {
    s.tipText = TextOf(s, s.buttons[size_t(index)]);
    info->lpszText = s.tipText.data();
  }
  return 0;
}

LRESULT OnMouseMove(HWND h, State &s, WPARAM w, LPARAM l) {
  Relay(h, s, WM_MOUSEMOVE, w, l);
  MouseMove(h, s, l);
  return 0;
}

// The message is a template argument so that the tooltip gets the code that arrived. A double
// click acts as another press, so quick clicks are not lost.
template <UINT message>
LRESULT OnLButtonDown(HWND h, State &s, WPARAM w, LPARAM l) {
  Relay(h, s, message, w, l);
  ButtonDown(h, s, l);
  return 0;
}
template LRESULT OnLButtonDown<WM_LBUTTONDOWN>(HWND, State &, WPARAM, LPARAM);
template LRESULT OnLButtonDown<WM_LBUTTONDBLCLK>(HWND, State &, WPARAM, LPARAM);

LRESULT OnLButtonUp(HWND h, State &s, WPARAM w, LPARAM l) {
  Relay(h, s, WM_LBUTTONUP, w, l);
  ButtonUp(h, s, l);
  return 0;
}

// The toolbar does nothing itself with these messages, but the tooltip has to see them.
template <UINT message>
LRESULT OnRelayOnly(HWND h, State &s, WPARAM w, LPARAM l) {
  Relay(h, s, message, w, l);
  return 0;
}
template LRESULT OnRelayOnly<WM_RBUTTONDOWN>(HWND, State &, WPARAM, LPARAM);
template LRESULT OnRelayOnly<WM_MBUTTONDOWN>(HWND, State &, WPARAM, LPARAM);
template LRESULT OnRelayOnly<WM_MBUTTONUP>(HWND, State &, WPARAM, LPARAM);

LRESULT OnRButtonUp(HWND h, State &s, WPARAM w, LPARAM l) {
  Relay(h, s, WM_RBUTTONUP, w, l);
  int index = ButtonAt(s, PointOf(l));
  NMMOUSE nm{};
  // A click beside the buttons is still reported, with -1 as the item.
  nm.dwItemSpec = static_cast<DWORD_PTR>(index >= 0 ? s.buttons[size_t(index)].command : -1);
  if (index >= 0) nm.dwItemData = s.buttons[size_t(index)].data;
  nm.pt = PointOf(l);
  nm.dwHitInfo = HTCLIENT;
  SendNotify(h, s, NM_RCLICK, &nm.hdr);
  return 0;
}

LRESULT OnMouseLeave(HWND h, State &s, WPARAM, LPARAM) {
  s.leaveTracked = false;
  // A press keeps its hot button, as the pointer may come back while the mouse is captured.
  if (s.pressed < 0) SetHot(h, s, -1, HICF_MOUSE);
  return 0;
}

LRESULT OnCaptureChanged(HWND h, State &s, WPARAM, LPARAM l) {
  // Losing the capture to another window cancels the press without a command; taking it again for
  // the toolbar itself does not.
  if (s.pressed >= 0 && reinterpret_cast<HWND>(l) != h) {
    InvalidateButton(h, s, s.pressed);
    s.pressed = -1;
  }
  return 0;
}

}  // namespace qv::commctl::toolbar
