// The tree view's rows: which items show, where their parts lie, hit testing, scrolling, and
// the selection and expansion that change them.
#include <algorithm>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

// Walks depth first, so each item comes directly before its shown descendants: an expanded A
// holding B and C, followed by D, gives A, B, C, D. The parent passed in is not added, which keeps
// the hidden root off the rows.
void Collect(Item *parent, std::vector<Item *> &rows) {
  for (Item *c = parent->first; c; c = c->next) {
    rows.push_back(c);
    // A collapsed item hides its whole subtree, even where items further down are themselves
    // marked expanded.
    if (c->state & TVIS_EXPANDED) Collect(c, rows);
  }
}

int RootColumn(HWND h) { return (StyleOf(h) & TVS_LINESATROOT) ? 1 : 0; }

// A null list measures 0 by 0, so callers can add or compare sizes without testing for one.
SIZE ListSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return {cx, cy};
}

void UpdateScroll(HWND h, State &s) {
  // SetScrollInfo can show or hide a bar, which resizes the client area and leads back here
  // through WM_SIZE and Changed. The flag stops that inner call.
  if (s.inScroll) return;
  s.inScroll = true;
  DWORD style = StyleOf(h);
  RECT client;
  GetClientRect(h, &client);
  int rows = static_cast<int>(Rows(s).size());
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  bool noScroll = style & TVS_NOSCROLL;
  // The range is inclusive. With 10 rows and a page of 4 it runs from 0 to 9, and Windows then
  // limits the position to 6, the same limit Changed and ScrollTo apply to `top`. An empty range
  // with no page hides the bar.
  si.nMax = noScroll ? 0 : rows - 1;
  si.nPage = noScroll ? 0 : static_cast<UINT>(VisibleCount(h, s));
  si.nPos = s.top;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  SCROLLINFO sx{sizeof sx, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  bool noH = noScroll || (style & TVS_NOHSCROLL);
  // When Changed calls, contentWidth may still be the previous measurement. RefreshWidth updates
  // the bar again once it has measured.
  sx.nMax = noH ? 0 : s.contentWidth - 1;
  sx.nPage = noH ? 0 : static_cast<UINT>(std::max<LONG>(0, client.right));
  sx.nPos = s.scrollX;
  SetScrollInfo(h, SB_HORZ, &sx, TRUE);
  s.inScroll = false;
}

bool PartsAt(HWND h, State &s, Item *item, int row, Parts *parts);

int ContentWidth(HWND h, State &s) {
  int width = 0, row = 0;
  Parts parts;
  // The row number is counted along because PartsOf would search for every item again. Label edges
  // are client coordinates, so scrollX is added back: a label ending at 250 with 50 pixels
  // scrolled off reaches 300.
  for (Item *item : Rows(s))
    if (PartsAt(h, s, item, row++, &parts)) width = std::max<int>(width, parts.label.right + s.scrollX);
  return width;
}

// Opens every collapsed ancestor so that the item gets a row. On failure, ancestors opened before
// the refusal stay open; `expanded` is set only if something was opened.
bool Ancestors(HWND h, State &s, Item *item, bool *expanded) {
  std::vector<Item *> chain;
  for (Item *p = item->parent; p && p != &s.root; p = p->parent) chain.push_back(p);
  // The chain was gathered from the item upwards, so walking it backwards opens the outermost
  // ancestor first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->state & TVIS_EXPANDED) continue;
    // Expanding notifies the parent window, whose handler may refuse or may delete the item, so
    // its presence is checked after each step.
    if (!Expand(h, s, *it, TVE_EXPAND, false) || !s.live.count(item)) return false;
    *expanded = true;
  }
  return true;
}

}  // namespace

// The list is rebuilt only on demand. The reference points at the stored vector, whose contents
// change at the next rebuild, so it should not be kept across anything that can alter the tree.
const std::vector<Item *> &Rows(State &s) {
  if (s.rowsStale) {
    s.rows.clear();
    Collect(&s.root, s.rows);
    s.rowsStale = false;
  }
  return s.rows;
}

// A linear search that gives -1 for null and for items below a collapsed parent.
int RowOf(State &s, const Item *item) {
  const std::vector<Item *> &rows = Rows(s);
  auto it = std::find(rows.begin(), rows.end(), item);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

HFONT FontOf(State &s, bool bold) {
  HFONT base = user::controls::DrawFont(s.font);
  if (!bold) return base;
  // The bold variant copies the base font with only the weight changed and is cached in the state,
  // so callers must not delete it. If it can't be created, bold items use the base font.
  if (!s.bold) {
    LOGFONTW lf{};
    GetObjectW(base, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    s.bold = CreateFontIndirectW(&lf);
  }
  return s.bold ? s.bold : base;
}

int ItemHeight(HWND h, State &s) {
  // A fixed height wins over the cached one, and the font is measured only when neither is set.
  if (s.height > 0) return s.height;
  if (s.autoHeight > 0) return s.autoHeight;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, FontOf(s, false));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // The tallest of text and images decides: a 16-pixel font without images gives 19, rounded to 18
  // unless TVS_NONEVENHEIGHT is set. The minimum of 4 keeps the result above zero for the
  // divisions by it.
  int height = std::max<int>({tm.tmHeight + 3, ListSize(s.normal).cy + 1, ListSize(s.states).cy + 1, 4});
  if (!(StyleOf(h) & TVS_NONEVENHEIGHT)) height &= ~1;
  s.autoHeight = height;
  return height;
}

int VisibleCount(HWND h, State &s) {
  RECT client;
  GetClientRect(h, &client);
  // Only whole rows count: 100 pixels at 18 per row give 5. A client area shorter than one row
  // gives 0.
  return std::max(0, static_cast<int>(client.bottom) / ItemHeight(h, s));
}

int LabelWidth(HWND h, State &s, Item *item) {
  std::u16string text = TextOf(h, s, item);
  HDC dc = GetDC(h);
  // Bold text usually runs wider, so the item has to be measured in the font chosen for its own
  // state.
  HGDIOBJ old = SelectObject(dc, FontOf(s, item->state & TVIS_BOLD));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return size.cx + 4;
}

namespace {

bool PartsAt(HWND h, State &s, Item *item, int row, Parts *parts) {
  RECT client;
  GetClientRect(h, &client);
  int height = ItemHeight(h, s);
  // Rows above the first one shown get negative coordinates.
  int top = (row - s.top) * height, bottom = top + height;
  // With an indent of 19, an item at level 1 under TVS_LINESATROOT starts at 38 and its button
  // spans 19 to 38. Without that style a top-level item starts at 0, which puts its button off the
  // left edge.
  int x = -s.scrollX + (item->level + RootColumn(h)) * s.indent;
  parts->row = {client.left, top, client.right, bottom};
  parts->button = {x - s.indent, top, x, bottom};
  // An absent part keeps a rectangle of zero width, and HitTest relies on that to skip it.
  int stateWidth = s.states && StateImage(item) ? ListSize(s.states).cx : 0;
  parts->state = {x, top, x + stateWidth, bottom};
  x += stateWidth;
  // The icon column is reserved for every item once a normal list is set, with one pixel of space
  // after it.
  int iconWidth = s.normal ? ListSize(s.normal).cx + 1 : 0;
  parts->icon = {x, top, x + iconWidth, bottom};
  x += iconWidth;
  parts->label = {x, top, x + LabelWidth(h, s, item), bottom};
  return true;
}

}  // namespace

bool PartsOf(HWND h, State &s, Item *item, Parts *parts) {
  int row = RowOf(s, item);
  return row >= 0 && PartsAt(h, s, item, row, parts);
}

// The widest label decides the horizontal range; measured when painting or scrolling needs
// it, so that filling a tree item by item does not measure every row each time.
void RefreshWidth(HWND h, State &s) {
  if (!s.widthStale) return;
  // The flag is cleared first so that a Changed arriving during the measurement or the scroll bar
  // update can mark the width stale again without being overwritten.
  s.widthStale = false;
  s.contentWidth = ContentWidth(h, s);
  UpdateScroll(h, s);
}

Item *HitTest(HWND h, State &s, POINT p, UINT *flags) {
  RECT client;
  GetClientRect(h, &client);
  // Outside flags combine, so a point beyond a corner reports both sides.
  UINT outside = 0;
  if (p.x < client.left) outside |= TVHT_TOLEFT;
  if (p.x >= client.right) outside |= TVHT_TORIGHT;
  if (p.y < client.top) outside |= TVHT_ABOVE;
  if (p.y >= client.bottom) outside |= TVHT_BELOW;
  *flags = outside;
  if (outside) return nullptr;
  const std::vector<Item *> &rows = Rows(s);
  // With row 10 at the top and rows 18 high, y = 40 falls on row 12. The result can lie past the
  // last row when the items don't fill the window.
  int row = s.top + p.y / ItemHeight(h, s);
  if (row < 0 || row >= static_cast<int>(rows.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  Item *item = rows[size_t(row)];
  Parts parts;
  PartsOf(h, s, item, &parts);
  // The parts are tested from right to left, so each needs only its left edge. State and icon also
  // need a width above zero. A button counts only where the item has children and a column to show
  // it in.
  if (p.x >= parts.label.right) *flags = TVHT_ONITEMRIGHT;
  else if (p.x >= parts.label.left) *flags = TVHT_ONITEMLABEL;
  else if (p.x >= parts.icon.left && parts.icon.right > parts.icon.left) *flags = TVHT_ONITEMICON;
  else if (p.x >= parts.state.left && parts.state.right > parts.state.left) *flags = TVHT_ONITEMSTATEICON;
  else if (p.x >= parts.button.left && (StyleOf(h) & TVS_HASBUTTONS) && (item->level > 0 || RootColumn(h)) &&
           HasChildren(h, s, item))
    *flags = TVHT_ONITEMBUTTON;
  else *flags = TVHT_ONITEMINDENT;
  return item;
}

void Changed(HWND h, State &s) {
  s.rowsStale = true;
  int rows = static_cast<int>(Rows(s).size());
  // Fewer rows or a taller window can leave the old position past the end. This comes before
  // UpdateScroll, which copies `top` into the scroll bar.
  s.top = std::clamp(s.top, 0, std::max(0, rows - VisibleCount(h, s)));
  s.widthStale = true;
  UpdateScroll(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

void ScrollTo(HWND h, State &s, int top, int x) {
  // The horizontal limit depends on the content width, so a stale width is measured before
  // clamping.
  RefreshWidth(h, s);
  RECT client;
  GetClientRect(h, &client);
  int rows = static_cast<int>(Rows(s).size());
  top = std::clamp(top, 0, std::max(0, rows - VisibleCount(h, s)));
  x = (StyleOf(h) & (TVS_NOHSCROLL | TVS_NOSCROLL)) ? 0 : std::clamp(x, 0, std::max(0, s.contentWidth - int(client.right)));
  // An unchanged position returns early, which also leaves an open label edit alone.
  if (top == s.top && x == s.scrollX) return;
  s.top = top;
  s.scrollX = x;
  // The edit window sits over a label that has just moved, so it is closed and its text kept.
  if (s.edit) EndEdit(h, s, false);
  UpdateScroll(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

bool EnsureVisible(HWND h, State &s, Item *item) {
  bool expanded = false;
  if (!Ancestors(h, s, item, &expanded)) return false;
  // At least one row is assumed. With 0, the test below would always push `top` one past the item.
  int row = RowOf(s, item), visible = std::max(1, VisibleCount(h, s));
  int top = s.top;
  if (row < top) top = row;
  else if (row >= top + visible) top = row - visible + 1;
  bool scrolled = top != s.top;
  ScrollTo(h, s, top, s.scrollX);
  // True means the view scrolled without opening anything, which is the answer TVM_ENSUREVISIBLE
  // defines.
  return scrolled && !expanded;
}

bool Expand(HWND h, State &s, Item *item, UINT code, bool byUser) {
  UINT action = code & TVE_TOGGLE;
  bool expanded = item->state & TVIS_EXPANDED;
  // TVE_TOGGLE is both action bits together, so it is resolved into one of them before any test
  // below.
  if (action == TVE_TOGGLE) action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  if (action == 0) return false;
  bool reset = action == TVE_COLLAPSE && (code & TVE_COLLAPSERESET);
  if (action == TVE_EXPAND && expanded && !(code & TVE_EXPANDPARTIAL)) return true;
  // A collapse with reset continues on a collapsed item, because its children still have to be
  // removed.
  if (action == TVE_COLLAPSE && !expanded && !reset) return false;
  if (action == TVE_EXPAND && !HasChildren(h, s, item)) return false;
  // Messages notify once per item until a TVE_COLLAPSERESET; the user's actions always do.
  bool notify = byUser || !(item->state & TVIS_EXPANDEDONCE);
  UINT reported = action | (code & (TVE_COLLAPSERESET | TVE_EXPANDPARTIAL));
  if (notify && NotifyTree(h, s, TVN_ITEMEXPANDINGW, nullptr, item, reported)) return false;
  // The handler of the notification may have deleted the item.
  if (!s.live.count(item)) return false;
  if (action == TVE_EXPAND) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    if (code & TVE_EXPANDPARTIAL) item->state |= TVIS_EXPANDPARTIAL;
    else item->state &= ~TVIS_EXPANDPARTIAL;
  } else {
    item->state &= ~(TVIS_EXPANDED | TVIS_EXPANDPARTIAL);
    bool caretInside = false;
    // The walk starts at the caret's parent, so a caret on the collapsing item itself stays put. A
    // caret further down would lose its row and moves up to the item, before a reset deletes the
    // children.
    for (Item *p = s.caret ? s.caret->parent : nullptr; p; p = p->parent) caretInside |= p == item;
    if (caretInside) Select(h, s, item, TVGN_CARET, TVC_UNKNOWN);
    if (reset) {
      // Clearing this bit makes the next expansion notify again, so a parent can refill the
      // children.
      item->state &= ~TVIS_EXPANDEDONCE;
      while (item->first) Delete(h, s, item->first);
    }
  }
  Changed(h, s);
  if (notify && s.live.count(item)) NotifyTree(h, s, TVN_ITEMEXPANDEDW, nullptr, item, reported);
  return true;
}

void InvalidateItem(HWND h, State &s, Item *item) {
  Parts parts;
  // The live test comes before any use of the item, so null and deleted items are ignored, as are
  // those without a row.
  if (item && s.live.count(item) && PartsOf(h, s, item, &parts)) InvalidateRect(h, &parts.row, TRUE);
}

bool Select(HWND h, State &s, Item *item, UINT code, UINT action) {
  switch (code & ~TVSI_NOSINGLEEXPAND) {
    case TVGN_CARET: {
      // Selecting the caret again sends no notifications, but still brings it into view.
      if (item == s.caret) {
        if (item) EnsureVisible(h, s, item);
        return true;
      }
      Item *old = s.caret;
      if (NotifyTree(h, s, TVN_SELCHANGINGW, old, item, action)) return false;
      if (item && !s.live.count(item)) return false;
      // The TVN_SELCHANGING handler may have deleted the old item; the later steps then see null
      // in its place.
      if (old && s.live.count(old)) old->state &= ~TVIS_SELECTED, InvalidateItem(h, s, old);
      else old = nullptr;
      s.caret = item;
      if (item) {
        item->state |= TVIS_SELECTED;
        EnsureVisible(h, s, item);
        InvalidateItem(h, s, item);
      }
      // Single expansion follows only a known action, so a selection made by message, which passes
      // TVC_UNKNOWN, opens nothing. The old item is collapsed only when it is a sibling of the new
      // one.
      if ((StyleOf(h) & TVS_SINGLEEXPAND) && item && !(code & TVSI_NOSINGLEEXPAND) && action != TVC_UNKNOWN) {
        if (old && old->parent == item->parent && s.live.count(old)) Expand(h, s, old, TVE_COLLAPSE, true);
        if (s.live.count(item)) Expand(h, s, item, TVE_EXPAND, true);
      }
      NotifyTree(h, s, TVN_SELCHANGEDW, old, s.live.count(item) ? item : nullptr, action);
      return true;
    }
    case TVGN_DROPHILITE:
      if (s.drop && s.live.count(s.drop)) s.drop->state &= ~TVIS_DROPHILITED, InvalidateItem(h, s, s.drop);
      s.drop = item;
      if (item) item->state |= TVIS_DROPHILITED, InvalidateItem(h, s, item);
      return true;
    case TVGN_FIRSTVISIBLE: {
      if (!item) return false;
      bool expanded = false;
      if (!Ancestors(h, s, item, &expanded)) return false;
      // ScrollTo clamps the row, so an item near the end may not reach the top: with 20 rows and 8
      // visible, row 18 gives a top of 12.
      ScrollTo(h, s, RowOf(s, item), s.scrollX);
      return true;
    }
  }
  return false;
}

}  // namespace qv::commctl::tree
