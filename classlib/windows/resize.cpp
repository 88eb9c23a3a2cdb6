// dlgResize: the anchoring rule, registering controls and one deferred batch per resize.
#include "windows/resize.h"

// Keeps controls with their rectangles at a reference client size and works out new ones for
// another size. Init or Rebind must name the dialog before AddItem, which otherwise refuses the
// control. ResizeItems then runs each item through CalcItemRect and places it, leaving the stored
// rectangles alone, so rounding does not add up over many resizes.
dlgResize::dlgResize() = default;

void dlgResize::Init(HWND window, const RECT *rect) {
  // A null window passes this test, so it clears the items and unbinds.
  if (window && window == dialog) return;
  items.RemoveAll();
  dialog = window;
  reference = rect ? *rect : RECT{};
  RECT frame{};
  if (window && GetWindowRect(window, &frame)) {
    minWidth = frame.right - frame.left;
    minHeight = frame.bottom - frame.top;
  } else {
    minWidth = minHeight = -1;
  }
}

void dlgResize::Rebind(HWND window, const RECT *margins) {
  RECT next = margins ? *margins : RECT{};
  // Has to run before reference is overwritten: each rectangle is carried from the old margins to
  // the new.
  for (UINT i = 0; i < items.Count(); ++i) {
    RECT moved{};
    CalcItemRect(&reference, &next, &items[i], &moved);
    items[i].rect = moved;
  }
  dialog = window;
  reference = next;
  RECT frame{};
  if (window && GetWindowRect(window, &frame)) {
    minWidth = frame.right - frame.left;
    minHeight = frame.bottom - frame.top;
  } else {
    minWidth = minHeight = -1;
  }
}

UINT dlgResize::CalcItemRect(const RECT *o, const RECT *n, const _RESIT *item, RECT *out) {
  const RECT &r = item->rect;
  DWORD a = item->anchors;
  RECT x = r;
  int oldWidth = o->right - o->left, newWidth = n->right - n->left;
  int oldHeight = o->bottom - o->top, newHeight = n->bottom - n->top;
  // Example with left edges at 0, a width going from 200 to 300 and an item at 150 to 190: right
  // alone moves it to 250 to 290, left and right together stretch it to 150 to 290.
  if ((a & 5) == 5) {
    x.left += n->left - o->left;
    x.right += n->right - o->right;
  } else if (a & 1) {
    OffsetRect(&x, n->left - o->left, 0);
  } else if (a & 4) {
    OffsetRect(&x, n->right - o->right, 0);
  }
  // A scaled edge comes from the stored rectangle: right 100 of width 200 becomes 150 at 300.
  // Without a flag for the left edge, the left moves by the same 50 and the item keeps its width.
  if (a & 0x40) {
    int right = MulDiv(r.right, newWidth, oldWidth);
    if (!(a & 0x11)) x.left += right - x.right;
    x.right = right;
  }
  if (a & 0x10) {
    int left = MulDiv(r.left, newWidth, oldWidth);
    if (!(a & 0x44)) x.right += left - x.left;
    x.left = left;
  }
  if ((a & 0xA) == 0xA) {
    x.top += n->top - o->top;
    x.bottom += n->bottom - o->bottom;
  } else if (a & 2) {
    OffsetRect(&x, 0, n->top - o->top);
  } else if (a & 8) {
    OffsetRect(&x, 0, n->bottom - o->bottom);
  }
  if (a & 0x80) {
    int bottom = MulDiv(r.bottom, newHeight, oldHeight);
    if (!(a & 0x22)) x.top += bottom - x.bottom;
    x.bottom = bottom;
  }
  if (a & 0x20) {
    int top = MulDiv(r.top, newHeight, oldHeight);
    if (!(a & 0x88)) x.bottom += top - x.top;
    x.top = top;
  }
  *out = x;
  return SWP_NOZORDER;
}

int dlgResize::AddItem(HWND control, DWORD anchors) {
  if (!control || !IsWindow(control) || !dialog || !IsWindow(dialog)) return -1;
  for (UINT i = 0; i < items.Count(); ++i)
    if (items[i].window == control) return static_cast<int>(i);
  RECT rect{}, client{};
  GetWindowRect(control, &rect);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  OffsetRect(&rect, -origin.x, -origin.y);
  GetClientRect(dialog, &client);
  // Stored for the design size, also when the dialog was resized meanwhile.
  _RESIT item{control, rect, anchors};
  // Input and output share one rectangle, which works because CalcItemRect writes its result last.
  CalcItemRect(&client, &reference, &item, &item.rect);
  items.Add(item);
  return static_cast<int>(items.Count() - 1);
}

void dlgResize::RemoveItem(HWND control) {
  for (UINT i = 0; i < items.Count(); ++i)
    if (items[i].window == control) {
      items.RemoveAt(i);
      return;
    }
}

void dlgResize::ResizeItems(int width, int height, int dx, int dy) {
  if (!items.Count()) return;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(items.Count()));
  RECT target{reference.left, reference.top, reference.left + width, reference.top + height};
  for (UINT i = 0; i < items.Count(); ++i) {
    RECT r{};
    UINT swp = CalcItemRect(&reference, &target, &items[i], &r);
    // A failed DeferWindowPos returns null, after which the remaining items are skipped and
    // EndDeferWindowPos is not called.
    if (batch)
      batch = DeferWindowPos(batch, items[i].window, nullptr, dx + r.left, dy + r.top, r.right - r.left,
                             r.bottom - r.top, swp);
  }
  if (batch) EndDeferWindowPos(batch);
}

void dlgResize::GetMinTrackSize(POINT *size) const {
  if (!size) return;
  size->x = minWidth;
  size->y = minHeight;
}
