// Measuring and placing menu items: popup columns (check mark, label, shortcut, arrow) and
// the rows of a menu bar; hit testing the placed items.
#include <algorithm>
#include <vector>

#include "user/menu/menu.h"
#include "user/menu/view.h"
#include <win32/nls.h>
#include <win32/sysmetrics.h>

namespace qv::user::menu {
namespace {

// Turns a menu's item list into rectangles and a total size, stores them back in the menu and
// answers hit tests from them. Both layouts work on a copy of the items: Snapshot takes it under
// the lock, Measure runs with the lock released because it may send WM_MEASUREITEM to the owner,
// and StoreRects locks again to write the results. ItemAt and ItemRect read the stored rectangles,
// so LayoutPopup or LayoutBar has to run before they can report real positions.
constexpr int kSeparatorHeight = 9;
constexpr int kShortcutGap = 12;  // between the longest label and the shortcut column
constexpr int kBarPadding = 6;    // each side of a bar item's text

struct Measured {
  SIZE label{}, shortcut{};
  int width = 0, height = 0;  // owner-drawn and bitmap items
};

// Returns a copy, so the items stay usable if the menu changes or is destroyed once the lock is
// released. An unknown handle gives an empty list.
std::vector<Item> Snapshot(HMENU handle) {
  Guard g(Lock());
  Menu *m = Get(handle);
  return m ? m->items : std::vector<Item>{};
}

// Writes the placed rectangles back, if nobody changed the menu meanwhile.
void StoreRects(HMENU handle, const std::vector<RECT> &rects, const std::vector<int> &tabs, SIZE size) {
  Guard g(Lock());
  Menu *m = Get(handle);
  // The owner can alter the menu while it is being measured; equal counts keep index i valid in
  // both lists.
  if (!m || m->items.size() != rects.size()) return;
  for (size_t i = 0; i < rects.size(); ++i) {
    m->items[i].rect = rects[i];
    // The bar passes no tabs, which leaves shortcutX at 0 for its items.
    m->items[i].shortcutX = tabs.empty() ? 0 : tabs[i];
  }
  m->size = size;
}

std::u16string Label(const Item &item) { return item.text.substr(0, item.text.find(u'\t')); }
std::u16string Shortcut(const Item &item) {
  size_t tab = item.text.find(u'\t');
  return tab == std::u16string::npos ? std::u16string() : item.text.substr(tab + 1);
}

SIZE TextSize(HDC dc, const std::u16string &text) {
  RECT r{0, 0, 0, 0};
  if (text.empty()) return {0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  return {r.right - r.left, r.bottom - r.top};
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  // Handle values up to 11, null among them, are not passed to GetObjectW. They measure 0 by 0, as
  // does a bitmap that can't be queried.
  if (reinterpret_cast<UINT_PTR>(bitmap) <= 11 || !GetObjectW(bitmap, sizeof bm, &bm)) return {0, 0};
  return {bm.bmWidth, bm.bmHeight};
}

// Text items fill label and shortcut, the other kinds width and height; what a branch doesn't fill
// stays 0. The owner-drawn test comes first, so an owner-drawn separator gets the owner's height
// instead of kSeparatorHeight.
Measured Measure(HDC dc, const Item &item, HWND owner) {
  Measured m;
  if (item.type & MFT_OWNERDRAW) {
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.data};
    // With no owner to ask, the item keeps the zero size set above.
    if (owner) SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    m.width = static_cast<int>(mis.itemWidth);
    m.height = static_cast<int>(mis.itemHeight);
    return m;
  }
  if (item.type & MFT_SEPARATOR) {
    m.height = kSeparatorHeight;
    return m;
  }
  if (item.type & MFT_BITMAP) {
    SIZE s = BitmapSize(item.bitmap);
    m.width = s.cx;
    m.height = s.cy;
    return m;
  }
  // The default item is measured in bold, the font that can make its text wider. The DC gets its
  // old font back because the menu fonts are shared and outlive it.
  HGDIOBJ old = SelectObject(dc, MenuFont(item.state & MFS_DEFAULT));
  m.label = TextSize(dc, Label(item));
  m.shortcut = TextSize(dc, Shortcut(item));
  SelectObject(dc, old);
  return m;
}

int TextItemHeight() {
  static int height = [] {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont(false));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The row must hold both the text and the check mark: with a font height of 15 and a check
    // mark height of 15 it is max(20, 19) = 20. The result is kept for the life of the process.
    return std::max<int>(tm.tmHeight + 5, GetSystemMetrics(SM_CYMENUCHECK) + 4);
  }();
  return height;
}

// One column of a popup: items [first, last) and how wide its parts are.
struct Column {
  size_t first = 0, last = 0;
  int label = 0, shortcut = 0, height = 0;
  bool arrow = false;
};

// The gap counts only if some item has a shortcut, while room for the arrow is reserved in any
// case. With check 21, label 80, shortcut 40 and arrow 19 the width is 21 + 80 + 12 + 40 + 19 =
// 172.
int ColumnWidth(const Column &c, int check) {
  return check + c.label + (c.shortcut ? kShortcutGap + c.shortcut : 0) + ArrowWidth();
}

HFONT MakeFont(bool bold) {
  NONCLIENTMETRICSW m{};
  // SystemParametersInfoW relies on cbSize to know the structure's layout, so it is set before the
  // call.
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  if (bold) m.lfMenuFont.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&m.lfMenuFont);
}

}  // namespace

int CheckWidth(DWORD style) { return (style & MNS_NOCHECK) ? 4 : GetSystemMetrics(SM_CXMENUCHECK) + 6; }
int ArrowWidth() { return GetSystemMetrics(SM_CXMENUCHECK) + 4; }

HFONT MenuFont(bool bold) {
  // Made once for the process; a static's initialisation is safe against racing threads.
  static const HFONT fonts[2] = {MakeFont(false), MakeFont(true)};
  return fonts[bold ? 1 : 0];
}

// Returns the lower-cased character after the first single '&', or 0 if there is none. A doubled
// '&' stands for a literal one and is skipped as a pair: "A&&B&C" gives 'c'. The loop stops one
// short of the end, so a trailing '&' is ignored.
char16_t Mnemonic(const std::u16string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    WCHAR c = text[i + 1];
    CharLowerBuffW(&c, 1);
    return c;
  }
  return 0;
}

SIZE LayoutPopup(HMENU handle, HWND owner) {
  std::vector<Item> items = Snapshot(handle);
  Menu shape;
  {
    Guard g(Lock());
    if (Menu *m = Get(handle)) shape.style = m->style;
  }
  HDC dc = GetDC(nullptr);
  std::vector<Measured> sizes;
  for (const Item &item : items) sizes.push_back(Measure(dc, item, owner));
  ReleaseDC(nullptr, dc);

  int check = CheckWidth(shape.style);
  std::vector<Column> columns(1);
  for (size_t i = 0; i < items.size(); ++i) {
    // A break flag on the very first item is ignored, otherwise the popup would begin with an
    // empty column.
    if (i > 0 && (items[i].type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
      columns.back().last = i;
      columns.push_back(Column{i, i});
    }
    Column &c = columns.back();
    const Measured &s = sizes[i];
    bool textual = !(items[i].type & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_BITMAP));
    // Owner-drawn items add nothing here; their width is applied to the whole column during
    // placement.
    c.label = std::max<int>(c.label, textual ? s.label.cx : (items[i].type & MFT_BITMAP) ? s.width : 0);
    c.shortcut = std::max<int>(c.shortcut, s.shortcut.cx);
    c.arrow = c.arrow || items[i].submenu;
  }
  columns.back().last = items.size();

  std::vector<RECT> rects(items.size());
  std::vector<int> tabs(items.size());
  int x = kPopupFrame, bottom = 0;
  for (Column &c : columns) {
    int width = ColumnWidth(c, check);
    int y = kPopupFrame;
    for (size_t i = c.first; i < c.last; ++i) {
      const Item &item = items[i];
      int h = (item.type & (MFT_OWNERDRAW | MFT_SEPARATOR)) ? sizes[i].height
              : (item.type & MFT_BITMAP)                  ? std::max(sizes[i].height, TextItemHeight())
                                                          : TextItemHeight();
      // An owner-drawn item can still widen the column: a reported 200 with a check mark metric of
      // 15 asks for 214.
      if (item.type & MFT_OWNERDRAW) width = std::max(width, sizes[i].width + GetSystemMetrics(SM_CXMENUCHECK) - 1);
      // The right edge is provisional, since a later owner-drawn item may increase the width. The
      // next loop sets it for the whole column.
      rects[i] = {x, y, x, y + h};
      y += h;
    }
    for (size_t i = c.first; i < c.last; ++i) {
      rects[i].right = x + width;
      // Shortcuts line up within a column: at x = 100 with check 21 and label 80 they start at 100
      // + 21 + 80 + 12 = 213.
      tabs[i] = x + check + c.label + kShortcutGap;
    }
    x += width;
    bottom = std::max(bottom, y);
  }
  SIZE size{x + kPopupFrame, bottom + kPopupFrame};
  // An empty menu still gets a small visible size, half a text row high inside the frame.
  if (items.empty()) size = {2 * kPopupFrame + check + ArrowWidth(), 2 * kPopupFrame + TextItemHeight() / 2};
  StoreRects(handle, rects, tabs, size);
  return size;
}

void LayoutBar(HMENU handle, HWND owner, const RECT &bar) {
  std::vector<Item> items = Snapshot(handle);
  HDC dc = GetDC(nullptr);
  std::vector<RECT> rects(items.size());
  // Items end one pixel above the bottom of the bar.
  int x = bar.left, height = bar.bottom - bar.top - 1;
  size_t rightFrom = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    Measured s = Measure(dc, items[i], owner);
    bool textual = !(items[i].type & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_BITMAP));
    // A 30 pixel label takes 30 + 2 * 6 = 42. Shortcut text is measured but takes no room in a
    // bar.
    int w = textual ? s.label.cx + 2 * kBarPadding : s.width + ((items[i].type & MFT_SEPARATOR) ? kBarPadding : 0);
    rects[i] = {x, bar.top, x + w, bar.top + height};
    x += w;
    if ((items[i].type & MFT_RIGHTJUSTIFY) && rightFrom == items.size()) rightFrom = i;
  }
  ReleaseDC(nullptr, dc);
  // Right-justified items and those after them move to the right end of the bar.
  if (rightFrom < items.size()) {
    // The last item decides the shift: if it ends at 250 in a bar ending at 400, the group moves
    // by 150. If the items already fill or overrun the bar, they stay where they are.
    int shift = bar.right - rects.back().right;
    if (shift > 0)
      for (size_t i = rightFrom; i < items.size(); ++i) OffsetRect(&rects[i], shift, 0);
  }
  StoreRects(handle, rects, {}, SIZE{bar.right - bar.left, bar.bottom - bar.top});
}

// The point must be in the coordinates the rectangles were placed in. PtInRect leaves out the
// right and bottom edges, so neighbours sharing an edge don't both match. Items not yet placed
// have empty rectangles and can't be hit.
int ItemAt(HMENU handle, POINT p) {
  Guard g(Lock());
  Menu *m = Get(handle);
  if (!m) return -1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (PtInRect(&m->items[i].rect, p)) return static_cast<int>(i);
  return -1;
}

bool ItemRect(HMENU handle, int index, RECT &out) {
  Guard g(Lock());
  Menu *m = Get(handle);
  // The sign is tested before the cast, which would turn -1 into a huge index. On failure `out` is
  // left untouched.
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return false;
  out = m->items[static_cast<size_t>(index)].rect;
  return true;
}

}  // namespace qv::user::menu
