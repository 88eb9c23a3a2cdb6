// CBlind: layout, scroll bars, panel placement, painting and messages.
#include <algorithm>
#include "windows/blind.h"
#include "windows/memdc.h"
#include "windows/tint.h"

namespace {

// Turns the list of panels into positions, scroll bars, window placement and painting, and handles
// the messages that change them. CalcLayout works in content coordinates, unaffected by scrolling;
// the offset, zero or negative once UpdateScrollBars has clamped it, is added when panels are
// placed or drawn and subtracted from mouse positions. UpdateScrollBars depends on the content
// size CalcLayout leaves behind, and calls Relayout itself only when the offset changed. Bits in
// stateFlags keep these steps from re-entering each other and hold back focus scrolling while the
// user scrolls.
constexpr UINT_PTR kScrollIntoViewTimer = 100;

// Picks what the container passes on to its owner or parent: notifications of controls, the
// contiguous range of colour queries, and everything from WM_USER up.
bool Forwarded(UINT message) {
  switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_NOTIFY:
    case WM_COMMAND:
      return true;
    default:
      return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message >= WM_USER;
  }
}

int Saturated(int64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : int(v); }

}  // namespace

// A width of -1 means not measured yet. The size is set to 0 before anything can fail, so an
// absent or unreadable icon is not tried again at each layout.
void CBlind::MeasureIcon(Panel &panel) {
  if (panel.iconWidth >= 0) return;
  panel.iconWidth = panel.iconHeight = 0;
  ICONINFO info{};
  if (!panel.icon || !GetIconInfo(panel.icon, &info)) return;
  BITMAP bm{};
  HBITMAP shape = info.hbmColor ? info.hbmColor : info.hbmMask;
  if (GetObjectW(shape, sizeof bm, &bm)) {
    panel.iconWidth = bm.bmWidth;
    // An icon without a colour bitmap keeps two masks stacked in one, so a 32 by 64 bitmap is a 32
    // by 32 icon.
    panel.iconHeight = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  }
  // GetIconInfo makes new bitmaps that the caller has to delete; otherwise each measured icon
  // would leak them.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

int CBlind::GetHeaderHeight(int index) {
  Panel *panel = At(index);
  if (!panel || (panel->state & BLIND_NOCAPTION)) return 0;
  MeasureIcon(*panel);
  // The taller of text and icon plus two kinds of vertical margin. With the base metrics a 16
  // pixel font gives 16 + 4 + 4 = 24, and a 32 pixel icon 40. A panel without a caption has a
  // height of 0.
  return std::max<int>(charSize.cy, panel->iconHeight) + 2 * metrics[3] + 2 * metrics[5];
}

// Stacks the panels from y = 0 and answers how many values changed, 0 when the layout stayed as it
// was. With a header of 24 and open windows 100 high, without a vertical inset, the first body is
// 24 to 124 and the second starts at 148.
int CBlind::CalcLayout() {
  int changed = 0;
  auto set = [&changed](auto &field, auto value) {
    if (field != value) field = value, ++changed;
  };
  RECT area{};
  if (hwnd) ::GetClientRect(hwnd, &area);
  int y = 0, widest = charSize.cx + 2 * metrics[2] + 2 * metrics[4];
  int64_t captions = 0;
  int smallestW = 0x7FFFFFFF, smallestH = 0x7FFFFFFF;
  for (size_t i = 0; i < panels.size(); ++i) {
    Panel &panel = panels[i];
    int header = GetHeaderHeight(int(i));
    captions += header;
    y += header;
    set(panel.bodyTop, y);
    // A closed panel keeps its header but has an empty body, with bodyBottom equal to bodyTop.
    int bottom = y;
    if (!(panel.state & BLIND_CLOSED)) {
      RECT outer{};
      GetWindowRect(panel.window, &outer);
      // The height comes from the window itself. MovePanels takes the same inset off again, so a
      // panel within its maximum height keeps its size from one layout to the next.
      bottom = y + 2 * metrics[1] + (outer.bottom - outer.top);
      // Only the last panel can stretch. Subtracting the offset turns the client bottom into a
      // content coordinate, and minHeight is the lower limit.
      if (i + 1 == panels.size() && (panel.state & BLIND_STRETCH))
        bottom = std::max<int>(area.bottom - offset.y, y + panel.minHeight);
      widest = std::max(widest, 2 * metrics[0] + panel.minWidth);
    }
    set(panel.bodyBottom, bottom);
    y = bottom;
    smallestW = std::min(smallestW, 2 * metrics[0] + panel.minWidth);
    // Closed panels count here too. The minimum height is all captions plus the smallest body,
    // summed in 64 bits and capped on storing.
    smallestH = std::min(smallestH, 2 * metrics[1] + panel.minHeight);
  }
  set(content.cx, widest);
  set(content.cy, y);
  set(minSize.cx, panels.empty() ? 0 : smallestW);
  set(minSize.cy, Saturated(captions + (panels.empty() ? 0 : smallestH)));
  return changed;
}

BOOL CBlind::GetScrollInfo(int bar, SCROLLINFO *info) { return ::GetScrollInfo(hwnd, bar, info); }
int CBlind::SetScrollInfo(int bar, SCROLLINFO *info, BOOL redraw) { return ::SetScrollInfo(hwnd, bar, info, redraw); }
void CBlind::ScrollBarsChanged(BOOL, BOOL) {}

void CBlind::UpdateScrollBars() {
  // Changing the bars resizes the client area, which can send WM_SIZE while this still runs. Bit 2
  // makes such a nested call return at once.
  if (!hwnd || (stateFlags & 2)) return;
  stateFlags |= 2;
  RECT area{};
  ::GetClientRect(hwnd, &area);
  // Adds back the room the present bars take, so the decision doesn't depend on which ones happen
  // to be shown.
  int fullW = area.right + (barsShown[0] ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  int fullH = area.bottom + (barsShown[1] ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  bool vertical = false, horizontal = false;
  // One bar takes room from the other axis and may make the second one necessary. With 200 by 100
  // pixels, 17 pixel bars and content of 190 by 120, the first round wants the vertical bar, the
  // second finds 190 wider than 183 and adds the horizontal one if bit 8 is clear, and the third
  // changes nothing.
  for (int round = 0; round < 4; ++round) {
    int w = fullW - (vertical ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int h = fullH - (horizontal ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    bool v = content.cy > h, hz = !(stateFlags & 8) && content.cx > w;
    if (v == vertical && hz == horizontal) break;
    vertical = v;
    horizontal = hz;
  }
  bool changedBars = vertical != barsShown[0] || horizontal != barsShown[1];
  if (changedBars) {
    barsShown[0] = vertical;
    barsShown[1] = horizontal;
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_VSCROLL | WS_HSCROLL);
    if (vertical) style |= WS_VSCROLL;
    if (horizontal) style |= WS_HSCROLL;
    SetWindowLongPtrW(hwnd, GWL_STYLE, style);
    // The timer that brings the focus into view runs only while there is something to scroll.
    if (vertical || horizontal)
      SetTimer(hwnd, kScrollIntoViewTimer, 333, nullptr);
    else
      KillTimer(hwnd, kScrollIntoViewTimer);
    ScrollBarsChanged(vertical, horizontal);
    // A changed scroll bar style takes effect only when the frame is recalculated; the client size
    // is then read again for the page sizes.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetClientRect(hwnd, &area);
  }
  POINT before = offset;
  // Indexed by SB_HORZ and SB_VERT, so horizontal comes first, the reverse of barsShown.
  const bool shown[2] = {horizontal, vertical};
  for (int bar : {SB_HORZ, SB_VERT}) {
    LONG &axis = bar == SB_HORZ ? offset.x : offset.y;
    if (!shown[bar]) {
      axis = 0;  // everything fits: nothing may stay scrolled away
      continue;
    }
    int extent = bar == SB_HORZ ? content.cx : content.cy;
    int page = bar == SB_HORZ ? area.right : area.bottom;
    // Pulls the view back when the content shrank or the window grew: at offset -150 with content
    // of 300 and a page of 200 the position becomes 100 and the offset -100.
    int position = std::clamp(int(-axis), 0, std::max(0, extent - page));
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, extent, UINT(std::max(0, page)), position, 0};
    SetScrollInfo(bar, &info, TRUE);
    axis = -position;
  }
  // Cleared before Relayout, which is virtual and may lead back here. When the offset stayed the
  // same, placing the panels is left to the caller.
  stateFlags &= ~2u;
  if (before.x != offset.x || before.y != offset.y) Relayout();
}

void CBlind::AdjustBodyRect(RECT *, Panel *) {}

// Works from the stored rectangles and the total change of the client size since addedClient, not
// from where the children are now, so successive resizes don't add up.
void CBlind::AnchorChildren(Panel &panel) {
  RECT now{};
  ::GetClientRect(panel.window, &now);
  int dx = (now.right - now.left) - (panel.addedClient.right - panel.addedClient.left);
  int dy = (now.bottom - now.top) - (panel.addedClient.bottom - panel.addedClient.top);
  if ((dx == 0 && dy == 0) || panel.anchors.empty()) return;
  HDWP batch = BeginDeferWindowPos(int(panel.anchors.size()));
  for (const Anchor &a : panel.anchors) {
    DWORD kind = a.kind;
    if (!(kind & 2) && !(kind & 8)) continue;
    RECT r = a.rect;
    // Bit 2 ties the child to the right edge and bit 1 makes it grow instead of move; bits 8 and 4
    // do the same for the bottom. If the panel is 30 wider, a child from 10 to 50 goes to 40 to 80
    // with kind 2, and to 10 to 80 with kind 3.
    if (kind & 2) (kind & 1) ? void(r.right += dx) : void(OffsetRect(&r, dx, 0));
    if (kind & 8) (kind & 4) ? void(r.bottom += dy) : void(OffsetRect(&r, 0, dy));
    if (batch && IsWindow(a.child))
      batch = DeferWindowPos(batch, a.child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (batch) EndDeferWindowPos(batch);
}

// Places all open panels in one batch first and changes visibility afterwards, so that a newly
// opened panel appears at its final position.
void CBlind::MovePanels() {
  if (!hwnd) return;
  RECT area{};
  ::GetClientRect(hwnd, &area);
  HDWP batch = BeginDeferWindowPos(int(panels.size()));
  HWND previous = nullptr;
  for (Panel &panel : panels) {
    if ((panel.state & BLIND_CLOSED) || !IsWindow(panel.window)) continue;
    RECT body{area.left + metrics[0], panel.bodyTop + metrics[1], 0, 0};
    body.right = body.left + std::min(int(area.right - area.left) - 2 * metrics[0], panel.maxWidth);
    body.bottom = body.top + std::min(panel.bodyBottom - panel.bodyTop - 2 * metrics[1], panel.maxHeight);
    AdjustBodyRect(&body, &panel);
    // Applied last, so AdjustBodyRect overrides work in unscrolled coordinates.
    OffsetRect(&body, offset.x, offset.y);
    if (batch)
      batch = DeferWindowPos(batch, panel.window, previous, body.left, body.top, body.right - body.left,
                             body.bottom - body.top, SWP_NOACTIVATE | (previous ? 0 : SWP_NOZORDER));
    // Each window goes behind the one before it, which keeps the z-order, and with it the tab
    // order, in step with the panel order.
    previous = panel.window;
  }
  if (batch) EndDeferWindowPos(batch);
  for (Panel &panel : panels) {
    if (!IsWindow(panel.window)) continue;
    if (panel.state & BLIND_CLOSED) {
      if (IsWindowVisible(panel.window)) {
        // Told while the window is still visible, and only about a panel that was reported as
        // shown before.
        if (delegate && (panel.state & BLIND_REPORTED)) delegate->PanelHidden(panel.window);
        ShowWindow(panel.window, SW_HIDE);
      }
      continue;
    }
    // Has to follow EndDeferWindowPos, because it reads the new client size of the panel.
    AnchorChildren(panel);
    if (!IsWindowVisible(panel.window)) {
      ShowWindow(panel.window, SW_SHOWNA);
      if (delegate) delegate->PanelShown(panel.window, !(panel.state & BLIND_REPORTED));
      // Set after the call, since the clear bit is what tells the delegate that this is the first
      // time.
      panel.state |= BLIND_REPORTED;
    }
  }
  KeepFocusVisible(false);
}

// With toContainer the test is position: a control scrolled wholly out of the client area gives
// the focus to the container. Otherwise it is visibility: when a panel was hidden, the focus goes
// to the next tab stop of the parent, or to the container if there is none.
void CBlind::KeepFocusVisible(bool toContainer) {
  HWND focus = GetFocus();
  if (!focus || focus == hwnd || !IsChild(hwnd, focus)) return;
  if (toContainer) {
    RECT r{}, area{};
    GetWindowRect(focus, &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
    ::GetClientRect(hwnd, &area);
    RECT common{};
    if (!IntersectRect(&common, &r, &area)) SetFocus(hwnd);
    return;
  }
  if (IsWindowVisible(focus)) return;
  HWND parent = GetParent(hwnd);
  HWND next = parent ? GetNextDlgTabItem(parent, focus, FALSE) : nullptr;
  SetFocus(next ? next : hwnd);
}

void CBlind::Relayout() {
  MovePanels();
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CBlind::DrawGlyph(HDC dc, int right, int top, int bottom, Panel *record) {
  if (!(record->state & BLIND_COLLAPSIBLE) || (record->state & BLIND_DISABLED)) return;
  // The first image is for closed panels, the second for open ones.
  HICON icon = glyphs[(record->state & BLIND_CLOSED) ? 0 : 1];
  if (icon)
    DrawIconEx(dc, right - glyph.cx, top + (bottom - top - glyph.cy) / 2, icon, glyph.cx, glyph.cy, 0, nullptr,
               DI_NORMAL);
}

void CBlind::DrawCaption(HDC dc, const RECT *area, const RECT *body, Panel *record) {
  if (record->state & BLIND_NOCAPTION) return;
  const int *m = metrics;
  RECT band{area->left + m[2], area->top + m[3], area->right - m[2], body->top - m[3]};
  bool closed = (record->state & BLIND_CLOSED) != 0;
  COLORREF a = record->colours[closed ? BC_CLOSED_A : BC_OPEN_A], b = record->colours[closed ? BC_CLOSED_B : BC_OPEN_B];
  if (band.right > band.left && band.bottom > band.top) {
    if (a == b) {
      HBRUSH brush = CreateSolidBrush(a);
      FillRect(dc, &band, brush);
      DeleteObject(brush);
    } else {
      RECT run{band.left - offset.x, band.top, band.right - offset.x, band.bottom};
      FillHorizontalGradientRect(dc, &run, &band, a, b);
      // The outermost columns are painted in the pure end colours, over the gradient.
      RECT edge{band.left, band.top, band.left + 1, band.bottom};
      HBRUSH left = CreateSolidBrush(a), right = CreateSolidBrush(b);
      FillRect(dc, &edge, left);
      edge = RECT{band.right - 1, band.top, band.right, band.bottom};
      FillRect(dc, &edge, right);
      DeleteObject(left);
      DeleteObject(right);
    }
  }
  int textStart = band.left;
  MeasureIcon(*record);
  if (record->icon && record->iconWidth > 0) {
    DrawIconEx(dc, band.left + m[4], band.top + (band.bottom - band.top - record->iconHeight) / 2, record->icon,
               record->iconWidth, record->iconHeight, 0, nullptr, DI_NORMAL);
    textStart += record->iconWidth + 2 * m[4];
  }
  WCHAR text[257] = {};
  GetWindowTextW(record->window, text, 256);
  int middle = (band.top + band.bottom) / 2;
  // Centred by the font height, with 16 pixels kept free on the right for the glyph.
  RECT textRect{textStart + m[4], middle - charSize.cy / 2, band.right - 16 - m[4], middle - charSize.cy / 2 + charSize.cy};
  SetTextColor(dc, (record->state & BLIND_DISABLED) ? record->colours[BC_DISABLED_TEXT]
                                                    : record->colours[closed ? BC_CLOSED_TEXT : BC_OPEN_TEXT]);
  DrawTextW(dc, text, -1, &textRect, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  DrawGlyph(dc, area->right - (m[4] + m[2]), area->top, body->top, record);
}

void CBlind::DrawPanel(HDC dc, const RECT *area, const RECT *body, const RECT *, Panel *record) {
  DrawCaption(dc, area, body, record);
}

// Draws into a memory DC. WM_ERASEBKGND is answered without erasing, so the background of the
// whole clip must be filled here.
void CBlind::OnPaint() {
  CMemDC memory;
  HDC dc = memory.BeginPaint(hwnd);
  if (!dc) return;
  RECT clip = memory;
  RECT whole{};
  ::GetClientRect(hwnd, &whole);
  if (IsRectEmpty(&clip)) clip = whole;
  HBRUSH back = CreateSolidBrush(BackColor());
  FillRect(dc, &clip, back);
  DeleteObject(back);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  int right = std::max<int>(whole.right, content.cx);
  int top = 0;
  for (Panel &panel : panels) {
    RECT area{offset.x, top + offset.y, right + offset.x, panel.bodyBottom + offset.y};
    top = panel.bodyBottom;
    // Panels are in ascending order, so all later ones lie below the clip too.
    if (area.top > clip.bottom) break;
    RECT body{area.left + metrics[0], panel.bodyTop + offset.y + metrics[1], area.right - metrics[0],
              area.bottom - metrics[1]};
    RECT common{};
    RECT meet = area;
    // A closed panel without a caption has no height, and IntersectRect refuses empty rectangles.
    // One extra pixel in the test still lets an override of DrawPanel see it.
    if (meet.bottom == meet.top) meet.bottom = meet.top + 1;
    if (IntersectRect(&common, &meet, &clip)) DrawPanel(dc, &area, &body, &clip, &panel);
  }
  if (oldFont) SelectObject(dc, oldFont);
}

void CBlind::OnLButtonDown(int, int y) {
  // In content coordinates a caption reaches from the previous body's bottom to its own bodyTop. A
  // click at y = 50 with offset -100 is tested as 150; a panel without a caption has an empty
  // range and can't be hit.
  int contentY = y - offset.y, previous = 0;
  for (size_t i = 0; i < panels.size(); ++i) {
    Panel &panel = panels[i];
    if (contentY >= previous && contentY < panel.bodyTop) {
      if (!(panel.state & BLIND_DISABLED) && (panel.state & BLIND_COLLAPSIBLE))
        SetPanelOpen(int(i), (panel.state & BLIND_CLOSED) != 0);
      return;
    }
    previous = panel.bodyBottom;
  }
}

void CBlind::ScrollTo(int bar, int position) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(bar, &info)) return;
  // The last position is the range less one page: with 0 to 300 and a page of 200 nothing goes
  // beyond 100.
  position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - int(info.nPage)));
  SCROLLINFO pos{sizeof pos, SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(bar, &pos, TRUE);
  (bar == SB_HORZ ? offset.x : offset.y) = -position;
  Relayout();
  KeepFocusVisible(true);
}

void CBlind::OnScroll(int bar, WPARAM wParam) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(bar, &info)) return;
  // Bit 1 stays set until SB_ENDSCROLL; without it the timer would pull the view back to the
  // focused control while the user drags.
  stateFlags |= 1;
  int page = int(info.nPage), position = info.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= page / 8; break;
    case SB_LINEDOWN: position += page / 8; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    // Taken from the scroll info because the message itself carries only 16 bits of the position.
    case SB_THUMBTRACK: position = info.nTrackPos; break;
    case SB_ENDSCROLL: stateFlags &= ~1u; return;
    default: return;
  }
  ScrollTo(bar, position);
}

void CBlind::OnTimer() { ScrollFocusIntoView(); }

void CBlind::ScrollFocusIntoView() {
  HWND focus = GetFocus();
  // Stands down while the user scrolls (bit 1) or while a call is already under way (bit 0x10).
  if (!focus || focus == hwnd || !IsChild(hwnd, focus) || (stateFlags & (1 | 0x10))) return;
  stateFlags |= 0x10;
  RECT r{}, area{};
  GetWindowRect(focus, &r);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
  InflateRect(&r, 8, 8);
  ::GetClientRect(hwnd, &area);
  // Answers the shift to add to the offset. With a client area of 0 to 200, a control from 190 to
  // 230 gives -30. One from 50 to 300 doesn't fit and gives -50, not -100, so its start stays in
  // view.
  auto outside = [](int low, int high, int areaLow, int areaHigh) {
    if (low < areaLow) return areaLow - low;
    if (high > areaHigh) return std::max(areaHigh - high, areaLow - low);
    return 0;
  };
  int dy = outside(r.top, r.bottom, area.top, area.bottom);
  int dx = (stateFlags & 8) ? 0 : outside(r.left, r.right, area.left, area.right);
  if (dx || dy) {
    offset.x += dx;
    offset.y += dy;
    // Taken after the shift: if UpdateScrollBars clamps the offset it has already called Relayout,
    // otherwise that is done here.
    POINT before = offset;
    UpdateScrollBars();
    if (before.x == offset.x && before.y == offset.y) Relayout();
  }
  stateFlags &= ~0x10u;
}

void CBlind::OnShowWindow(BOOL show) {
  if (!delegate) return;
  for (Panel &panel : panels) {
    if (!IsWindow(panel.window)) continue;
    if (show) {
      delegate->PanelShown(panel.window, !(panel.state & BLIND_REPORTED));
      panel.state |= BLIND_REPORTED;
    } else if (panel.state & BLIND_REPORTED) {
      delegate->PanelHidden(panel.window);
    }
  }
}

LRESULT CBlind::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      // The halves are read as signed 16 bit values, as are the mouse coordinates below, which can
      // be negative.
      client = SIZE{short(LOWORD(lParam)), short(HIWORD(lParam))};
      Changed();
      return 0;
    }
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SHOWWINDOW: {
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      OnShowWindow(BOOL(wParam));
      return result;
    }
    case WM_GETMINMAXINFO:
      if (auto *info = reinterpret_cast<MINMAXINFO *>(lParam))
        info->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXHSCROLL) + minSize.cx, GetSystemMetrics(SM_CYVSCROLL) + minSize.cy};
      return 0;
    case WM_SETFONT: {
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      SetCaptionFont(reinterpret_cast<HFONT>(wParam));
      return result;
    }
    case WM_TIMER:
      if (wParam == kScrollIntoViewTimer) OnTimer();
      return 0;
    case WM_HSCROLL:
      OnScroll(SB_HORZ, wParam);
      return 0;
    case WM_VSCROLL:
      OnScroll(SB_VERT, wParam);
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(short(LOWORD(lParam)), short(HIWORD(lParam)));
      return 0;
    default:
      break;
  }
  if (Forwarded(message)) {
    // With this style the container swallows the messages with 0 instead of passing them on.
    if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY) return 0;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    // A child window has no owner, so its messages go to the parent.
    if (!owner) owner = GetParent(hwnd);
    return owner ? SendMessageW(owner, message, wParam, lParam) : 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CBlind::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  current.result = WindowProc(message, *wParam, *lParam);
}

// Shared by the panel dialogs. Messages of their controls go up to the container, whose WindowProc
// sends them on to its owner, and the answer returns the same way.
INT_PTR CALLBACK CBlind::PanelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return TRUE;
    case WM_PAINT: {
      auto *blind = reinterpret_cast<CBlind *>(GetWindowLongPtrW(dialog, DWLP_USER));
      // Returning 0 afterwards leaves the message to the dialog's default handling, which
      // validates the window.
      if (blind && blind->delegate) blind->delegate->PaintPanel(dialog);
      return 0;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      LRESULT answer = SendMessageW(GetParent(dialog), message, wParam, lParam);
      // Dialogs answer colour queries by the return value itself and the other messages through
      // DWLP_MSGRESULT, so the answer is put in both.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
      return INT_PTR(answer);
    }
    case WM_GETDLGCODE:
      return 0;
    // These two values are DM_GETDEFID and DM_SETDEFID, which concern the dialog itself, so they
    // are answered with 0 here and not sent up with the other WM_USER messages.
    case WM_USER:
    case WM_USER + 1:
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 1;
    default:
      if (message >= WM_USER) return INT_PTR(DWORD(SendMessageW(GetParent(dialog), message, wParam, lParam)));
      return 0;
  }
}
