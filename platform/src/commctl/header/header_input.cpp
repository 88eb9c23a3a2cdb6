// The header control's mouse: clicking buttons and dragging dividers to size items.
#include <algorithm>

#include "commctl/header/header.h"

namespace qv::commctl::header {
namespace {

// Turns mouse messages into either a divider drag or a button click. ButtonDown picks one by hit
// test, records it in s.tracking or s.pressed and captures the mouse; MouseMove and ButtonUp carry
// on with whichever is set, looking at tracking first. New widths go through the control's own
// HDM_SETITEMW message and are never written to the items here.
bool Sizable(HWND h, const State &s, int index) {
  if (StyleOf(h) & HDS_NOSIZING) return false;
  return index >= 0 && index < Count(s) && !(s.items[size_t(index)].format & HDF_FIXEDWIDTH);
}

// Applies a new width as HDM_SETITEMW would, with its notifications.
void Resize(HWND h, int index, int width) {
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  item.cxy = std::max(0, width);
  SendMessageW(h, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

LRESULT ButtonDown(HWND h, State &s, POINT p, bool dbl) {
  int index = -1;
  UINT hit = HitTest(h, s, p, &index);
  if ((hit & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) && Sizable(h, s, index)) {
    if (dbl) return NotifyItem(h, s, HDN_DIVIDERDBLCLICKW, index, 0);
    // A nonzero answer refuses the drag before any state or capture is set.
    if (NotifyItem(h, s, HDN_BEGINTRACKW, index, HDI_WIDTH)) return 0;
    RECT r;
    ItemRect(h, s, index, &r);
    s.tracking = index;
    // Keeps the divider from jumping to the pointer. With the edge at 100 and a press at 97 the
    // offset is 3; moving to 120 with the item's left at 50 gives width 73.
    s.trackOffset = r.right - p.x;
    SetCapture(h);
    return 0;
  }
  if (!(hit & HHT_ONHEADER)) return 0;
  if (dbl) return NotifyItem(h, s, HDN_ITEMDBLCLICKW, index, 0);
  if (!(StyleOf(h) & HDS_BUTTONS)) return 0;
  s.pressed = index;
  s.pressedInside = true;
  SetCapture(h);
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT MouseMove(HWND h, State &s, POINT p) {
  if (s.tracking >= 0 && s.tracking < Count(s)) {
    RECT r;
    ItemRect(h, s, s.tracking, &r);
    int width = std::max(0, p.x + s.trackOffset - r.left);
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    NMHEADERW nm{};
    nm.iItem = s.tracking;
    nm.pitem = &item;
    // A nonzero answer skips this step only; the drag goes on with the next move.
    if (SendNotify(h, s, HDN_TRACKW, &nm.hdr)) return 0;
    Resize(h, s.tracking, width);
    return 0;
  }
  if (s.pressed < 0) return 0;
  RECT r;
  bool inside = ItemRect(h, s, s.pressed, &r) && PtInRect(&r, p);
  // Repaints only when the pointer crosses the item's border, not on each move.
  if (inside != s.pressedInside) {
    s.pressedInside = inside;
    InvalidateRect(h, nullptr, TRUE);
  }
  return 0;
}

LRESULT ButtonUp(HWND h, State &s, POINT p) {
  if (s.tracking >= 0) {
    int index = s.tracking;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, so code run from there
    // finds no drag under way.
    s.tracking = -1;
    ReleaseCapture();
    NotifyItem(h, s, HDN_ENDTRACKW, index, HDI_WIDTH);
    return 0;
  }
  if (s.pressed < 0) return 0;
  int index = s.pressed;
  RECT r;
  bool inside = ItemRect(h, s, index, &r) && PtInRect(&r, p);
  s.pressed = -1;
  ReleaseCapture();
  InvalidateRect(h, nullptr, TRUE);
  // Sent last, when the press is already cleared and capture released, so the receiver finds the
  // control at rest.
  if (inside) NotifyItem(h, s, HDN_ITEMCLICKW, index, 0);
  return 0;
}

}  // namespace qv::commctl::header
