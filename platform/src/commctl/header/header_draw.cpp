// Header geometry and drawing: items side by side in display order, raised buttons with text,
// images, bitmaps and sort arrows, owner-drawn items.
#include <algorithm>

#include "commctl/header/header.h"

namespace qv::commctl::header {

// Lays header items side by side by walking s.order and adding up widths, and uses that one layout
// for hit testing and painting alike. No position is cached, so a changed width or order shows in
// the next call. s.order has to hold valid item indexes, since they are used without a check.
// Paint prepares the font and colours and hands each item of nonzero width to DrawItem, which
// trims a single rectangle as it places image, bitmap and sort arrow and leaves the remainder to
// the text. The drawing code reads the press and drop-mark state but does not change it.
bool ItemRect(HWND h, const State &s, int index, RECT *rect) {
  if (index < 0 || index >= Count(s) || !rect) return false;
  RECT client;
  GetClientRect(h, &client);
  int x = 0;
  for (int i : s.order) {
    int width = s.items[size_t(i)].width;
    if (i == index) {
      *rect = {x, 0, x + width, client.bottom};
      return true;
    }
    x += width;
  }
  return false;
}

// Tests in a fixed order: outside the client area, then dividers, then item bodies. Dividers come
// first because their zone overlaps the bodies on both sides. With two items of width 50, x = 46
// to 53 hits the divider of the first, and x = 54 is the body of the second.
UINT HitTest(HWND h, const State &s, POINT p, int *item) {
  RECT client;
  GetClientRect(h, &client);
  *item = -1;
  UINT flags = 0;
  if (p.y < client.top) flags |= HHT_ABOVE;
  if (p.y >= client.bottom) flags |= HHT_BELOW;
  if (p.x < client.left) flags |= HHT_TOLEFT;
  if (p.x >= client.right) flags |= HHT_TORIGHT;
  // Outside flags can combine, such as above and to the left; the item stays -1 for them.
  if (flags) return flags;
  // A divider belongs to the item on its left; the last visible one wins for zero widths.
  RECT r;
  // Scanning from the right lets a zero-width item be found. With widths 50 and 0 both right edges
  // lie at 50, and the second item is met first and reported as HHT_ONDIVOPEN, so it can be
  // dragged open again.
  for (int pos = Count(s) - 1; pos >= 0; --pos) {
    int index = s.order[size_t(pos)];
    ItemRect(h, s, index, &r);
    if (p.x >= r.right - kDividerSlop && p.x < r.right + kDividerSlop) {
      *item = index;
      return r.right == r.left ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
    }
  }
  for (int pos = 0; pos < Count(s); ++pos) {
    int index = s.order[size_t(pos)];
    ItemRect(h, s, index, &r);
    if (p.x >= r.left && p.x < r.right) {
      *item = index;
      return HHT_ONHEADER;
    }
  }
  return HHT_NOWHERE;
}

// Measures with the same font choice as Paint and adds 6 pixels for edges and spacing: a text
// height of 13 gives 19.
int PreferredHeight(HWND h, const State &s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight + 6;
}

namespace {

// Stacks four one-pixel rows, 1, 3, 5 and 7 pixels wide, around the middle. An up arrow starts
// with its tip at cy - 2 and grows downwards; a down arrow starts at cy + 1 and grows upwards. The
// system brush is not ours to delete.
void DrawArrow(HDC dc, const RECT &r, bool up) {
  int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
  HBRUSH brush = GetSysColorBrush(COLOR_BTNSHADOW);
  for (int row = 0; row < 4; ++row) {
    int y = up ? cy - 2 + row : cy + 1 - row;
    RECT line{cx - row, y, cx + row + 1, y + 1};
    FillRect(dc, &line, brush);
  }
}

// The rectangle passed on has already lost its edges, so the owner draws inside the frame. The
// item's param travels as itemData.
void DrawOwner(HWND h, State &s, HDC dc, int index, const RECT &r, bool pressed) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_HEADER;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  dis.itemID = static_cast<UINT>(index);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = pressed ? ODS_SELECTED : 0;
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = static_cast<ULONG_PTR>(s.items[size_t(index)].param);
  SendMessageW(s.notify ? s.notify : GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Takes the rectangle by value and narrows it step by step; BF_ADJUST first cuts it to the inside
// of the edge. The order of the steps decides the layout, as each part is placed in what the
// earlier ones left.
void DrawItem(HWND h, State &s, HDC dc, int index, RECT r) {
  const Item &item = s.items[size_t(index)];
  bool pressed = index == s.pressed && s.pressedInside;
  if (StyleOf(h) & HDS_BUTTONS)
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST);
  else
    DrawEdge(dc, &r, EDGE_ETCHED, BF_RIGHT | BF_ADJUST);
  if (item.format & HDF_OWNERDRAW) return DrawOwner(h, s, dc, index, r, pressed);
  // The one-pixel shift moves the whole content with the sunken edge.
  if (pressed) OffsetRect(&r, 1, 1);
  r.left += s.bitmapMargin;
  r.right -= s.bitmapMargin;
  int cx = 0, cy = 0;
  if ((item.format & HDF_IMAGE) && s.images && ImageList_GetIconSize(s.images, &cx, &cy)) {
    ImageList_Draw(s.images, item.image, dc, r.left, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
    // With a 16 pixel image and a margin of 3, the next part starts 19 pixels further right.
    r.left += cx + s.bitmapMargin;
  }
  if ((item.format & HDF_BITMAP) && item.bitmap) {
    BITMAP bm{};
    GetObjectW(item.bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, item.bitmap);
    int x = (item.format & HDF_BITMAP_ON_RIGHT) ? r.right - bm.bmWidth : r.left;
    BitBlt(dc, x, r.top + (r.bottom - r.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    if (item.format & HDF_BITMAP_ON_RIGHT)
      r.right -= bm.bmWidth + s.bitmapMargin;
    else
      r.left += bm.bmWidth + s.bitmapMargin;
  }
  if (item.format & (HDF_SORTUP | HDF_SORTDOWN)) {
    DrawArrow(dc, r, item.format & HDF_SORTUP);
    // The arrow covers right - 13 to right - 7, so 16 reserved pixels keep the text clear of it.
    r.right -= 16;
  }
  // Indexed by the justify bits of the format: 0 left, 1 right, 2 centre, and 3 falls back to
  // left.
  const UINT justify[] = {DT_LEFT, DT_RIGHT, DT_CENTER, DT_LEFT};
  std::u16string text = item.text;
  if (item.textCallback) {
    // Callback text is not in item.text, so it is asked for through the control's own message. The
    // zeroed buffer leaves an empty string if nothing is filled in.
    WCHAR buffer[260] = {};
    HDITEMW get{};
    get.mask = HDI_TEXT;
    get.pszText = buffer;
    get.cchTextMax = 260;
    SendMessageW(h, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&get));
    text = buffer;
  }
  if ((item.format & HDF_STRING) || item.textCallback)
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              justify[item.format & HDF_JUSTIFYMASK] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace

void Paint(HWND h, State &s, HDC given) {
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint are paired only when no DC was given; a given DC stays with the
  // caller.
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
  HGDIOBJ oldFont = SelectObject(dc, user::controls::DrawFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT r{};
  int right = 0;
  for (int index : s.order) {
    ItemRect(h, s, index, &r);
    // Updated for zero-width items too, and still 0 without items, so the empty button then spans
    // the whole control.
    right = r.right;
    if (r.right > r.left) DrawItem(h, s, dc, index, r);
  }
  // The part past the last item is an empty button.
  if (right < client.right) {
    RECT rest{right, client.top, client.right, client.bottom};
    DrawEdge(dc, &rest, EDGE_RAISED, BF_TOP | BF_BOTTOM | BF_LEFT | BF_SOFT);
  }
  // hotDivider is a display position, not an item index: the mark stands before the item at that
  // position. With widths 50 and 60, position 1 marks x = 49 and 50, and position 2 marks the end.
  // Drawn last so that it covers the item edges.
  if (s.hotDivider >= 0) {
    int x = 0;
    for (int pos = 0; pos < s.hotDivider && pos < Count(s); ++pos) x += s.items[size_t(s.order[size_t(pos)])].width;
    RECT mark{x - 1, client.top, x + 1, client.bottom};
    FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  SelectObject(dc, oldFont);
  if (!given) EndPaint(h, &ps);
}

}  // namespace qv::commctl::header
