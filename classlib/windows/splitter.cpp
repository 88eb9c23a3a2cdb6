// The splitter tree: limits, clamping, layout, visibility and moving panes.
#include "windows/splitter.h"

#include <algorithm>

namespace {

// Sums of limits stop at the unlimited value.
int Sum(int a, int b) {
  // Added in 64 bits, because two limits near the unlimited value could overflow an int; a
  // negative sum counts as 0.
  int64_t s = int64_t(a) + int64_t(b);
  return s >= kSplitterUnlimited ? kSplitterUnlimited : int(s < 0 ? 0 : s);
}

bool Visible(CSplitter *node) { return node && node->IsVisible(); }

// All four edges count as inside, so neighbouring rectangles share an edge and the order of the
// tests in HitTest decides who gets it.
bool InRect(const RECT &r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

}  // namespace

CSplitter::CSplitter() = default;

// Deleting a node also destroys the pane windows below it. Code that hands a window on must clear
// view first, as NewFrom and CollapseIntoParent do.
CSplitter::~CSplitter() { DestroyPanes(true); }

CSplitter *CSplitter::NewPane(CSplitter *owner, HWND window, UINT paneId) {
  auto *pane = new CSplitter;
  pane->parent = owner;
  pane->ResetPaneLimits();
  pane->flags = SPLIT_PANE;
  pane->view = window;
  pane->id = paneId;
  int a, b, c, d;
  // Called for its side effects: it fills limits from the window and sets the fixed-size flags.
  // The parent must be set by now, because the query climbs the tree to find the split direction.
  pane->GetMinMax(&a, &b, &c, &d);
  return pane;
}

// Moves the content of node into a new child of it: the window and limits of a pane, or the parts
// and bar position of a split. The caller must link the result into node, which is left without
// id, window and parts but keeps its flags.
CSplitter *CSplitter::NewFrom(CSplitter *node) {
  auto *n = new CSplitter;
  n->parent = node;
  n->flags = node->flags;
  n->rect = node->rect;
  n->id = node->id;
  node->id = 0;
  if (node->IsPane()) {
    n->view = node->view;
    node->view = nullptr;
    std::copy(node->limits, node->limits + 4, n->limits);
  } else {
    n->first = node->first;
    n->second = node->second;
    if (n->first) n->first->parent = n;
    if (n->second) n->second->parent = n;
    n->wanted = node->wanted;
    n->barPos = node->barPos;
    node->first = node->second = nullptr;
  }
  return n;
}

// Empties the node but keeps it. With destroyWindows false the windows survive, because each pane
// below forgets its view before it is deleted and its destructor then finds nothing to destroy.
void CSplitter::DestroyPanes(bool destroyWindows) {
  if (IsPane()) {
    if (destroyWindows && view && IsWindow(view)) DestroyWindow(view);
    view = nullptr;
    return;
  }
  for (CSplitter **child : {&first, &second}) {
    if (!*child) continue;
    (*child)->DestroyPanes(destroyWindows);
    delete *child;
    *child = nullptr;
  }
}

// The parent link stays, so the node keeps its place in the tree and becomes an empty split that
// the next added pane can fill.
void CSplitter::Clear(bool destroyWindows) {
  DestroyPanes(destroyWindows);
  first = second = nullptr;
  ResetPaneLimits();
  wanted = -1;
  barPos = 0;
  view = nullptr;
  id = 0;
  rect = RECT{};
  flags = 0;
}

// The state is the top byte of flags. Bits outside mask keep their value: state 0x05 with bits
// 0x02 and mask 0x03 becomes 0x06.
DWORD CSplitter::SetState(DWORD bits, DWORD mask) {
  DWORD old = flags >> 24;
  DWORD state = ((old & ~mask) | (bits & mask)) & 0xFF;
  flags = (flags & 0x00FFFFFF) | (state << 24);
  return bits ^ old;
}

// The previous window is neither destroyed nor hidden; it stays the caller's concern. Both change
// flags are set so that the next Layout counts the pane.
DWORD CSplitter::SetView(HWND window) {
  if (!IsPane()) return flags;
  view = window;
  flags |= SPLIT_SIZECHANGED | SPLIT_POSCHANGED;
  return flags;
}

CSplitter *CSplitter::Other(const CSplitter *child) const {
  if (first == child) return second;
  if (second == child) return first;
  return nullptr;
}

UINT CSplitter::GetSiblingId() {
  CSplitter *other = parent ? parent->Other(this) : nullptr;
  return other && other->IsPane() ? other->GetId() : 0;
}

// These do nothing here. DrawBars calls the drawing ones on the root only, so an override in any
// other node has no effect; the 0 of SetPaneIcon tells the caller that it still owns the icon.
void CSplitter::DrawBar(HDC, const RECT *, const RECT *) {}
void CSplitter::DrawBarH(HDC, const RECT *, const RECT *) {}
int CSplitter::SetPaneIcon(UINT, HICON) { return 0; }
void CSplitter::DrawPaneCaption(HDC, const RECT *, const RECT *, UINT) {}

// Climbs to the nearest ancestor that shows another part beside this branch and answers by its
// direction. Splits whose other part is hidden are skipped, since they divide nothing at the
// moment.
bool CSplitter::InLeftRightSplit() {
  CSplitter *node = this;
  for (CSplitter *p = parent; p; node = p, p = p->parent)
    if (Visible(p->Other(node))) return !p->IsTopBottom();
  return false;
}

int CSplitter::GetPaneMinMax(HWND window, UINT, int out[4]) {
  if (!window || !IsWindow(window)) return 0;
  MINMAXINFO info{};
  // The maxima start as unlimited and the minima as 0, so a window that ignores the message is not
  // restricted.
  info.ptMaxSize = POINT{kSplitterUnlimited, kSplitterUnlimited};
  info.ptMaxTrackSize = POINT{kSplitterUnlimited, kSplitterUnlimited};
  SendMessageW(window, WM_GETMINMAXINFO, InLeftRightSplit() ? 23 : 24, LPARAM(&info));
  out[0] = info.ptMinTrackSize.x;
  out[1] = info.ptMaxTrackSize.x;
  out[2] = info.ptMinTrackSize.y;
  out[3] = info.ptMaxTrackSize.y;
  return 1;
}

CSplitter *CSplitter::AddPane(vSplitterViewHost *creator, UINT paneId, bool asFirst, DWORD set, DWORD clear) {
  RECT area = rect;
  HWND window = creator ? creator->CreateView(paneId, &area) : nullptr;
  // The window is made before the tree is touched, so a failed creation leaves the layout as it
  // was and answers this node.
  if (!window) return this;
  CSplitter *pane = asFirst ? AddPaneFirst(window, paneId, set, clear) : AddPaneSecond(window, paneId, set, clear);
  pane->id = paneId;
  int a, b, c, d;
  // Refreshes the cached limits and fixed-size flags of this branch, which now includes the new
  // pane.
  GetMinMax(&a, &b, &c, &d);
  return pane;
}

// Above and below set 0x02 and clear 0x01, left and right do the reverse; above and left make the
// new pane the first part.
CSplitter *CSplitter::AddPaneAbove(vSplitterViewHost *c, UINT i) { return AddPane(c, i, true, 0x02, 0x01); }
CSplitter *CSplitter::AddPaneBelow(vSplitterViewHost *c, UINT i) { return AddPane(c, i, false, 0x02, 0x01); }
CSplitter *CSplitter::AddPaneLeft(vSplitterViewHost *c, UINT i) { return AddPane(c, i, true, 0x01, 0x02); }
CSplitter *CSplitter::AddPaneRight(vSplitterViewHost *c, UINT i) { return AddPane(c, i, false, 0x01, 0x02); }

CSplitter *CSplitter::AddPaneFirst(HWND window, UINT paneId, DWORD set, DWORD clear) {
  // An empty node becomes the pane itself, so the first pane of a tree adds no split and the
  // answer is this node.
  if (!IsPane() && !first && !second) {
    view = window;
    id = paneId;
    flags = set | (flags & ~clear) | SPLIT_PANE;
    wanted = -1;
    ResetPaneLimits();
    return this;
  }
  CSplitter *pane = NewPane(this, window, paneId);
  CSplitter *placed = InsertFirst(pane, set, clear);
  // A different answer means the pane was not linked into the tree, so it is still owned here.
  if (placed != pane) delete pane;
  return placed;
}

CSplitter *CSplitter::AddPaneSecond(HWND window, UINT paneId, DWORD set, DWORD clear) {
  if (!IsPane() && !first && !second) return AddPaneFirst(window, paneId, set, clear);
  CSplitter *pane = NewPane(this, window, paneId);
  CSplitter *placed = InsertSecond(pane, set, clear);
  if (placed != pane) delete pane;
  return placed;
}

// Makes this node a split with the new node first and the old content second. This node keeps its
// address and its place under its parent, so links from above stay valid. An empty node is
// refused: it answers itself and leaves the new node to the caller.
CSplitter *CSplitter::InsertFirst(CSplitter *node, DWORD set, DWORD clear) {
  CSplitter *existing = nullptr;
  if (IsPane()) {
    existing = new CSplitter;
    existing->parent = this;
    existing->view = view;
    existing->id = id;
    existing->rect = rect;
    std::copy(limits, limits + 4, existing->limits);
    // The old pane takes the state byte and its other flags along, but no split direction; this
    // node gives up its state byte below.
    existing->flags = (flags & ~DWORD(SPLIT_LEFTRIGHT | SPLIT_TOPBOTTOM)) | SPLIT_PANE;
    view = nullptr;
    id = 0;
    flags &= ~(DWORD(SPLIT_PANE) | 0xFF000000u);
  } else if (first && second) {
    existing = NewFrom(this);
    id = 0;
    flags &= 0x00FFFFFF;
  } else if (first || second) {
    // With a single part there is a free place, so no extra level is made.
    existing = first ? first : second;
  } else {
    return this;
  }
  first = node;
  second = existing;
  node->parent = this;
  flags = set | (flags & ~clear);
  // An unset position: the next Layout puts the bar in the middle. No layout runs here.
  wanted = -1;
  return node;
}

CSplitter *CSplitter::InsertSecond(CSplitter *node, DWORD set, DWORD clear) {
  CSplitter *placed = InsertFirst(node, set, clear);
  // Both parts already have this node as parent, so swapping the two pointers is enough.
  if (placed == node) std::swap(first, second);
  return placed;
}

CSplitter *CSplitter::GetRoot() {
  CSplitter *node = this;
  while (node->parent) node = node->parent;
  return node;
}

namespace {

class FindWalk : public vWalkSplitter {
 public:
  FindWalk(UINT id, HWND window, bool byWindow) : id(id), window(window), byWindow(byWindow) {}
  bool Enter(CSplitter *node) override {
    // The node is tested before its parts, and a match ends the walk, so the outermost and then
    // the first match wins.
    if (byWindow ? node->GetView() == window : node->GetId() == id) found = node;
    return !found;
  }
  void Leave(CSplitter *) override {}
  CSplitter *found = nullptr;

 private:
  UINT id;
  HWND window;
  bool byWindow;
};

}  // namespace

CSplitter *CSplitter::FindById(UINT paneId) {
  FindWalk walk(paneId, nullptr, false);
  Walk(&walk);
  return walk.found;
}

CSplitter *CSplitter::FindByWindow(HWND window) {
  // Splits have a null view, so a null window would match the first of them.
  if (!window) return nullptr;
  FindWalk walk(0, window, true);
  Walk(&walk);
  return walk.found;
}

// Visits a node, then its first and second part. A visitor that refuses in Enter stops the whole
// walk; Leave is still called for the ancestors already entered, but not for the node that
// refused.
bool CSplitter::Walk(vWalkSplitter *visitor) {
  if (!visitor->Enter(this)) return false;
  bool going = true;
  if (first) going = first->Walk(visitor);
  if (going && second) going = second->Walk(visitor);
  visitor->Leave(this);
  return going;
}

// Climbs from node, so a node contains itself, and null is contained nowhere.
bool CSplitter::Contains(const CSplitter *node) const {
  for (; node; node = node->parent)
    if (node == this) return true;
  return false;
}

void CSplitter::ResetPaneLimits() {
  limits[0] = 0;
  limits[1] = kSplitterUnlimited;
  limits[2] = 0;
  limits[3] = kSplitterUnlimited;
}

// A bar exists only between two visible parts that can both change size along the split. This
// reads the fixed-size flags left by the last GetMinMax; the width itself comes from the root.
int CSplitter::EffectiveBarWidth() {
  if (IsPane()) return 0;
  DWORD fixed = IsTopBottom() ? SPLIT_FIXEDHEIGHT : SPLIT_FIXEDWIDTH;
  if (!Visible(first) || !Visible(second) || (first->flags & fixed) || (second->flags & fixed)) return 0;
  return GetRoot()->GetBarWidth();
}

// Asks the windows again, from the panes upwards, and renews cached limits and fixed-size flags on
// the way. Limit later answers from that cache without sending messages, so it is only as fresh as
// the last call here.
void CSplitter::GetMinMax(int *minWidth, int *maxWidth, int *minHeight, int *maxHeight) {
  int out[4] = {0, kSplitterUnlimited, 0, kSplitterUnlimited};
  if (IsPane()) {
    if (IsVisible()) {
      if (!GetPaneMinMax(view, id, limits)) ResetPaneLimits();
      std::copy(limits, limits + 4, out);
    }
  } else {
    int a[4] = {0, kSplitterUnlimited, 0, kSplitterUnlimited}, b[4] = {0, kSplitterUnlimited, 0, kSplitterUnlimited};
    // Both parts come before the bar, whose width depends on the fixed-size flags they set.
    if (first) first->GetMinMax(&a[0], &a[1], &a[2], &a[3]);
    if (second) second->GetMinMax(&b[0], &b[1], &b[2], &b[3]);
    int bar = EffectiveBarWidth();
    int along = IsTopBottom() ? 2 : 0, across = IsTopBottom() ? 0 : 2;
    // Across the split both parts share one size, so the larger minimum and the smaller maximum
    // count. Along it sizes add up: minimum widths of 100 and 150 with a bar of 4 make 254.
    out[across] = std::max(a[across], b[across]);
    out[across + 1] = std::min(a[across + 1], b[across + 1]);
    out[along] = Sum(Sum(a[along], b[along]), bar);
    out[along + 1] = Sum(Sum(a[along + 1], b[along + 1]), bar);
  }
  for (int d = 0; d < 4; d += 2) {
    DWORD fixed = d == 0 ? SPLIT_FIXEDWIDTH : SPLIT_FIXEDHEIGHT;
    // A minimum that reaches the maximum wins and fixes the size: a minimum of 200 with a maximum
    // of 100 becomes 200 for both.
    if (out[d] >= out[d + 1]) {
      out[d + 1] = out[d];
      flags |= fixed;
    } else {
      flags &= ~fixed;
    }
  }
  *minWidth = out[0];
  *maxWidth = out[1];
  *minHeight = out[2];
  *maxHeight = out[3];
}

int CSplitter::Limit(bool width, bool maximum) {
  // A hidden node restricts nothing; hidden parts are likewise left out of the sums below.
  if (!IsVisible()) return maximum ? kSplitterUnlimited : 0;
  if (IsPane()) return limits[(width ? 0 : 2) + (maximum ? 1 : 0)];
  CSplitter *parts[2];
  int count = 0;
  for (CSplitter *child : {first, second})
    if (Visible(child)) parts[count++] = child;
  if (count == 0) return maximum ? kSplitterUnlimited : 0;
  // Width runs along a left-right split and height along a top-bottom one.
  bool along = width != IsTopBottom();
  if (along) {
    int sum = EffectiveBarWidth();
    for (int i = 0; i < count; ++i) sum = Sum(sum, parts[i]->Limit(width, maximum));
    return sum;
  }
  int value = parts[0]->Limit(width, maximum);
  for (int i = 1; i < count; ++i) {
    int v = parts[i]->Limit(width, maximum);
    value = maximum ? std::min(value, v) : std::max(value, v);
  }
  return value;
}

int CSplitter::MinWidth() { return Limit(true, false); }
int CSplitter::MinHeight() { return Limit(false, false); }
int CSplitter::MaxWidth() { return Limit(true, true); }
int CSplitter::MaxHeight() { return Limit(false, true); }

int CSplitter::Extent(const RECT &area) const {
  return IsTopBottom() ? area.bottom - area.top : area.right - area.left;
}

// Turns a wanted position into one the limits allow. The bounds are applied in rising priority:
// maximum of the second part, maximum of the first, minimum of the second, minimum of the first.
// The last one wins even where it pushes the bar past the end of the area.
int CSplitter::ClampSplitPos(const RECT *area, int wantedPos) {
  if (IsPane() || !area) return 0;
  bool tb = IsTopBottom();
  // An area smaller than the bar above it comes inverted: it has no room at all.
  uint32_t e = uint32_t(std::max(0, Extent(*area))), bar = uint32_t(EffectiveBarWidth());
  if (flags & SPLIT_FROMEND) {  // a distance from the far edge: turned into one from the near edge
    // With an extent of 300, a bar of 4 and a wanted distance of 100 from the far edge, the
    // position is 196.
    int64_t room = int64_t(e) - int64_t(bar);
    wantedPos = room < int64_t(wantedPos) ? 0 : int(room - wantedPos);
  }
  uint32_t p = uint32_t(wantedPos);
  uint32_t max2 = second ? uint32_t(tb ? second->MaxHeight() : second->MaxWidth()) : uint32_t(kSplitterUnlimited);
  uint32_t m2Sum = uint32_t(Sum(int(max2), int(bar)));
  // The bar may not leave the second part more than its maximum: an extent of 500, a maximum of
  // 100 and a bar of 4 give at least 396.
  if (m2Sum < e) p = std::max(p, e - m2Sum);
  uint32_t max1 = first ? uint32_t(tb ? first->MaxHeight() : first->MaxWidth()) : uint32_t(kSplitterUnlimited);
  p = std::min(p, max1);
  uint32_t min2 = second ? uint32_t(tb ? second->MinHeight() : second->MinWidth()) : 0;
  // The comparisons come before the subtraction because the values are unsigned and would wrap.
  // With an extent of 100, a minimum of 30 and a bar of 4 the position ends at 66; without room
  // for both it falls to 0.
  if (min2 < e && e - min2 > bar)
    p = std::min(p, e - min2 - bar);
  else
    p = 0;
  if (first) p = std::max(p, uint32_t(tb ? first->MinHeight() : first->MinWidth()));
  return int(p);
}

// For a split, size is the bar's distance from the near edge; a pane turns its size into such a
// distance and passes it to its parent. Only the stored position changes, so a Layout must follow
// to give the parts new rectangles.
int CSplitter::SetExtent(int size) {
  if (IsPane()) {
    if (!parent) return 0;
    int e = parent->Extent(parent->rect);
    int want = parent->first == this ? size : (size >= e ? 0 : e - size);
    return parent->SetExtent(want);
  }
  int e = Extent(rect), bar = EffectiveBarWidth();
  int available = bar >= e ? 0 : e - bar;
  wanted = std::clamp(size, 0, available);
  // Stored as a distance from the far edge, which ClampSplitPos turns back: size 100 of 296
  // available is kept as 196 and yields 100 again.
  if (flags & SPLIT_FROMEND) wanted = available - wanted;
  barPos = ClampSplitPos(&rect, wanted);
  return barPos;
}

// Keeps the bar where it was asked to be but measures from the far edge, so on later resizing the
// second part keeps its size, within the limits.
void CSplitter::SetPositionFromEnd() {
  if (IsPane() || (flags & SPLIT_FROMEND)) return;
  flags |= SPLIT_FROMEND;
  if (wanted < 0) return;  // unset stays unset: the middle either way
  int room = Extent(rect) - EffectiveBarWidth();
  wanted = room < wanted ? 0 : room - wanted;
}

void CSplitter::SetPositionFromStart() {
  if (IsPane() || !(flags & SPLIT_FROMEND)) return;
  flags &= ~DWORD(SPLIT_FROMEND);
  if (wanted < 0) return;
  int room = Extent(rect) - EffectiveBarWidth();
  // The same subtraction undoes the one in SetPositionFromEnd: with room 296, 100 became 196 and
  // becomes 100 again.
  wanted = room < wanted ? 0 : room - wanted;
}

namespace {

// An edge moved by a distance, kept within the range of a coordinate.
LONG Edge(LONG from, int64_t by) {
  int64_t v = int64_t(from) + by;
  return LONG(std::clamp<int64_t>(v, -kSplitterUnlimited, kSplitterUnlimited));
}

}  // namespace

RECT CSplitter::FirstRect() const {
  RECT r = rect;
  if (IsTopBottom())
    r.bottom = Edge(rect.top, barPos);
  else
    r.right = Edge(rect.left, barPos);
  return r;
}

RECT CSplitter::BarRect() {
  int bar = EffectiveBarWidth();
  RECT r = rect;
  if (bar == 0 || IsPane()) return RECT{};
  if (IsTopBottom()) {
    r.top = Edge(rect.top, barPos);
    r.bottom = Edge(r.top, bar);
  } else {
    r.left = Edge(rect.left, barPos);
    r.right = Edge(r.left, bar);
  }
  return r;
}

// Only the near edge moves, so the rectangle can come out inverted: in an area from 0 to 100, a
// bar of 4 at 120 gives a second part from 124 to 100.
RECT CSplitter::SecondRect() {
  int bar = EffectiveBarWidth();
  RECT r = rect;
  if (IsTopBottom())
    r.top = Edge(rect.top, int64_t(barPos) + bar);
  else
    r.left = Edge(rect.left, int64_t(barPos) + bar);
  return r;
}

// The flags add up over several layouts until DeferPositions clears them.
void CSplitter::UpdateRect(const RECT &area) {
  if (area.left != rect.left || area.top != rect.top) flags |= SPLIT_POSCHANGED;
  if (area.right != rect.right || area.bottom != rect.bottom) flags |= SPLIT_SIZECHANGED | SPLIT_POSCHANGED;
  rect = area;
}

// Computes rectangles only; the windows move in DeferPositions. The answer counts the visible
// nodes with a pending change, including changes left from earlier layouts.
int CSplitter::Layout(const RECT *area) {
  if (!area || !IsVisible()) return 0;
  UpdateRect(*area);
  int count = 0;
  if (!IsPane()) {
    // An unset position puts the bar in the middle; the stored value stays unset.
    barPos = ClampSplitPos(area, wanted < 0 ? Extent(*area) >> 1 : wanted);
    bool one = Visible(first), two = Visible(second);
    // Two visible parts share the area; a single one gets all of it, without a bar.
    if (one && two) {
      RECT a = FirstRect(), b = SecondRect();
      count += first->Layout(&a) + second->Layout(&b);
    } else if (one) {
      count += first->Layout(area);
    } else if (two) {
      count += second->Layout(area);
    }
  }
  return count + ((flags & (SPLIT_SIZECHANGED | SPLIT_POSCHANGED)) ? 1 : 0);
}

// DeferWindowPos may answer a new handle, so callers must go on with the returned batch. Hidden
// nodes are skipped and keep their change flags until they are shown.
HDWP CSplitter::DeferPositions(HDWP batch, UINT extraFlags) {
  if (!IsVisible()) return batch;
  if (IsPane()) {
    // A handle that is no window any more would fail the whole batch.
    if (view && IsWindow(view))
      batch = DeferWindowPos(batch, view, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             SWP_NOZORDER | extraFlags);
  } else {
    if (first) batch = first->DeferPositions(batch, extraFlags);
    if (second) batch = second->DeferPositions(batch, extraFlags);
  }
  flags &= ~DWORD(SPLIT_SIZECHANGED | SPLIT_POSCHANGED);
  return batch;
}

void CSplitter::ShowPanes(int command) {
  if (IsPane()) {
    // A pane hidden by its own flag stays hidden when a split above it is shown.
    if (view && IsWindow(view)) ShowWindow(view, IsVisible() ? command : SW_HIDE);
    return;
  }
  if (first) first->ShowPanes(command);
  if (second) second->ShowPanes(command);
}

BOOL CSplitter::Show(BOOL show) {
  BOOL was = IsVisible();
  if (show)
    flags &= ~DWORD(SPLIT_HIDDEN);
  else
    flags |= SPLIT_HIDDEN;
  ShowPanes(show ? SW_SHOW : SW_HIDE);
  // The parent may now have nothing left to show, or something again; it updates its own flag or
  // shares out its area anew.
  if (parent) parent->UpdateHidden();
  return was;
}

// Climbs while the hidden state of a split changes. The first split whose state stays the same
// lays out its parts again in its present rectangle, and the climb ends there.
void CSplitter::UpdateHidden() {
  bool hidden = !Visible(first) && !Visible(second);
  if (hidden == !IsVisible()) {
    RECT area = rect;
    Layout(&area);
    return;
  }
  if (hidden)
    flags |= SPLIT_HIDDEN;
  else
    flags &= ~DWORD(SPLIT_HIDDEN);
  if (parent) parent->UpdateHidden();
}

CSplitter *CSplitter::HitTest(int x, int y, int *code) {
  if (!IsVisible() || !InRect(rect, x, y)) return nullptr;
  if (IsPane()) {
    if (code) *code = HTCLIENT;
    return this;
  }
  // The bar goes first because it shares its edges with the parts: a bar from 100 to 104 wins at
  // 100, where the first part ends. Without a bar the first part gets the shared edge.
  if (EffectiveBarWidth() > 0 && InRect(BarRect(), x, y)) {
    if (code) *code = IsTopBottom() ? HTTOP : HTLEFT;
    return this;
  }
  CSplitter *hit = first ? first->HitTest(x, y, code) : nullptr;
  if (!hit && second) hit = second->HitTest(x, y, code);
  return hit;
}

// A pane with a live window paints itself, so painting is needed only for bars and for panes
// without a window.
BOOL CSplitter::NeedsPaint() {
  if (IsPane()) return !view || !IsWindow(view);
  if (EffectiveBarWidth() > 0) return TRUE;
  return (first && first->NeedsPaint()) || (second && second->NeedsPaint());
}

void CSplitter::DrawBars(HDC dc, const RECT *clip, BOOL paneFrames) {
  if (!IsVisible()) return;
  CSplitter *root = GetRoot();
  if (IsPane()) {
    if (paneFrames) root->DrawPaneCaption(dc, &rect, clip, id);
    return;
  }
  RECT bar = BarRect(), part{};
  // Without a clip rectangle no bar is drawn, while pane captions still are.
  if (EffectiveBarWidth() > 0 && clip && IntersectRect(&part, &bar, clip)) {
    if (IsTopBottom())
      root->DrawBar(dc, &bar, &part);
    else
      root->DrawBarH(dc, &bar, &part);
  }
  if (first) first->DrawBars(dc, clip, paneFrames);
  if (second) second->DrawBars(dc, clip, paneFrames);
}

// Moves this node's content into its parent and deletes this node, so callers must not use it
// afterwards. The other part must already be unlinked, because both links of the parent are
// overwritten.
void CSplitter::CollapseIntoParent() {
  CSplitter *p = parent;
  if (!p) return;
  if (IsPane()) {
    p->first = p->second = nullptr;
    p->view = view;
    p->id = id;
    std::copy(limits, limits + 4, p->limits);
    p->flags = (flags & ~DWORD(SPLIT_LEFTRIGHT | SPLIT_TOPBOTTOM)) | SPLIT_PANE;
    // Cleared so that the destructor does not destroy the window that the parent now holds.
    view = nullptr;
  } else {
    p->first = first;
    p->second = second;
    if (first) first->parent = p;
    if (second) second->parent = p;
    p->wanted = wanted;
    p->barPos = barPos;
    p->id = id;
    p->flags = flags;
    first = second = nullptr;
  }
  p->flags |= SPLIT_SIZECHANGED | SPLIT_POSCHANGED;
  parent = nullptr;
  delete this;
}

// Docks this branch beside target: side 0 is left, 1 above, 2 right, 3 below. Answers 0 with the
// tree unchanged for a root, for a target inside this branch and for a place it already has.
int CSplitter::MoveTo(CSplitter *target, int side) {
  if (!target || target == this || !parent || side < 0 || side > 3 || Contains(target)) return 0;
  if (!target->IsPane() && !target->first && !target->second) return 0;  // nothing to dock beside
  CSplitter *p = parent;
  if (target->parent == p) {
    bool targetSecond = p->second == target;
    if (p->IsTopBottom() ? (side == 1 && targetSecond) || (side == 3 && !targetSecond)
                         : (side == 0 && targetSecond) || (side == 2 && !targetSecond))
      return 0;
  }
  CSplitter *sibling = p->Other(this);
  if (p->first == this) p->first = nullptr;
  if (p->second == this) p->second = nullptr;
  parent = nullptr;
  if (sibling) {
    // The sibling is about to be deleted and its content to live on in p, so a move beside it must
    // aim at p.
    if (target == sibling) target = p;
    sibling->CollapseIntoParent();
  } else {
    p->flags &= 0xFF000000u;
  }
  RECT area = p->rect;
  // The remaining parts take up the freed space first, so that the target's rectangle is current
  // before it is divided.
  p->Layout(&area);
  static const DWORD kSet[4] = {0x01, 0x02, 0x01, 0x02};
  if (side < 2)
    target->InsertFirst(this, kSet[side], kSet[side] ^ 3);
  else
    target->InsertSecond(this, kSet[side], kSet[side] ^ 3);
  RECT targetArea = target->rect;
  target->Layout(&targetArea);
  return 1;
}

namespace {

void PutWord(std::vector<uint8_t> &out, uint32_t value, size_t n) {
  // Capacity grows in steps of 256 bytes: 254 bytes plus 4 reserve 512.
  if (out.size() + n > out.capacity()) out.reserve((out.size() + n + 255) / 256 * 256);
  for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Up to n bytes of a little-endian field; bytes the buffer lacks keep the field's old ones.
uint32_t TakeWord(const uint8_t *bytes, size_t length, size_t *used, uint32_t old, size_t n) {
  // If only AA BB remain for a field holding 0x11223344, the result is 0x1122BBAA.
  for (size_t i = 0; i < n && *used < length; ++i, ++*used)
    old = (old & ~(uint32_t(0xFF) << (8 * i))) | (uint32_t(bytes[*used]) << (8 * i));
  return old;
}

}  // namespace

// Writes the node before its parts, in the order Load reads. A pane takes 8 bytes and a split 9
// plus its parts, so a split of two panes takes 25.
void CSplitter::Store(std::vector<uint8_t> &out) {
  // The two bits that say what the last layout changed describe no layout: equal trees
  // would write different bytes after different layouts.
  PutWord(out, flags & ~DWORD(SPLIT_SIZECHANGED | SPLIT_POSCHANGED), 4);
  if (IsPane()) {
    PutWord(out, id, 4);
    return;
  }
  PutWord(out, uint32_t(wanted), 4);
  PutWord(out, (first ? 1u : 0u) | (second ? 2u : 0u), 1);
  if (first) first->Store(out);
  if (second) second->Store(out);
}

size_t CSplitter::SaveLayout(std::vector<uint8_t> &out, size_t offset) {
  // Anything after offset is dropped. This overload answers the total size, the appending one just
  // the bytes added.
  out.resize(offset);
  Store(out);
  return out.size();
}

size_t CSplitter::SaveLayout(std::vector<uint8_t> &out) {
  size_t start = out.size();
  return SaveLayout(out, start) - start;
}

size_t CSplitter::LoadLayout(vSplitterViewHost *creator, const uint8_t *bytes, size_t length) {
  // The node budget and the list of pane ids are shared by the whole tree, not counted per branch.
  int budget = kMaxLayoutNodes;
  std::vector<UINT> made;
  return Load(creator, bytes, bytes ? length : 0, 0, &budget, &made);
}

size_t CSplitter::Load(vSplitterViewHost *creator, const uint8_t *bytes, size_t length, int depth, int *budget,
                       std::vector<UINT> *made) {
  --*budget;
  size_t used = 0;
  flags = TakeWord(bytes, length, &used, flags, 4);
  // The node's content follows its new kind: a pane has no parts, a split no window.
  if (IsPane()) {
    for (CSplitter **child : {&first, &second}) {
      // Deleting a part also destroys the windows below it.
      delete *child;
      *child = nullptr;
    }
  } else if (view) {
    if (IsWindow(view)) DestroyWindow(view);
    view = nullptr;
    id = 0;
  }
  // Fields the bytes do not reach keep their values; the node is still made whole from
  // them, so that what it writes reads back alike.
  if (IsPane()) {
    ResetPaneLimits();
    id = TakeWord(bytes, length, &used, id, 4);
    RECT area = rect;
    // Bytes from a profile may name a pane twice: its view is made for the first only.
    bool again = std::find(made->begin(), made->end(), id) != made->end();
    // A repeated id still makes a pane, but one without a window.
    if (!again) made->push_back(id);
    HWND window = creator && !again ? creator->CreateView(id, &area) : nullptr;
    // The creator may hand back the window the pane already has, which must then survive.
    if (view && view != window && IsWindow(view)) DestroyWindow(view);
    view = window;
    int a, b, c, d;
    GetMinMax(&a, &b, &c, &d);
    if (view && IsWindow(view)) ShowWindow(view, (flags & SPLIT_HIDDEN) ? SW_HIDE : SW_SHOWNA);
    if (parent) parent->UpdateHidden();
    return used;
  }
  wanted = int(TakeWord(bytes, length, &used, uint32_t(wanted), 4));
  // Where the bytes end early, the mask defaults to the parts that exist now, so they stay.
  uint32_t mask = TakeWord(bytes, length, &used, (first ? 1u : 0u) | (second ? 2u : 0u), 1);
  CSplitter **parts[2] = {&first, &second};
  // Both parts are settled and linked before either is loaded, because a loading pane calls
  // UpdateHidden on its parent, which looks at both.
  for (int i = 0; i < 2; ++i) {
    CSplitter *&child = *parts[i];
    if (mask & (1u << i)) {
      if (!child) child = new CSplitter;
      child->parent = this;
    } else if (child) {
      delete child;
      child = nullptr;
    }
  }
  for (int i = 0; i < 2; ++i) {
    CSplitter *&child = *parts[i];
    if (!child) continue;
    // Bytes kept in a profile may nest without end: deeper or further parts are left out.
    if (depth + 1 >= kMaxLayoutDepth || *budget <= 0) {
      delete child;
      child = nullptr;
      continue;
    }
    used += child->Load(creator, bytes + used, length - used, depth + 1, budget, made);
  }
  // The parts decide whether the split is hidden, whatever the bytes said and in whatever
  // order the panes below told it.
  if (!Visible(first) && !Visible(second))
    flags |= SPLIT_HIDDEN;
  else
    flags &= ~DWORD(SPLIT_HIDDEN);
  return used;
}

// The two diagonals cut the rectangle into four triangles, and the answer uses the side numbers of
// MoveTo. In a 200 by 100 rectangle at the origin, (20, 50) is below the first and left of the
// second, giving 0; (100, 10) gives 1, (180, 50) gives 2 and (100, 90) gives 3.
int SideOfRect(POINT point, const RECT *r) {
  int w = r->right - r->left, h = r->bottom - r->top, x = point.x - r->left;
  // The tests on y avoid a zero divisor, for which MulDiv answers -1 and the comparison would
  // wrongly hold.
  bool belowFirst = point.y != r->top && MulDiv(x, h, point.y - r->top) < w;
  bool leftOfSecond = point.y != r->bottom && MulDiv(x, r->top - r->bottom, point.y - r->bottom) < w;
  if (belowFirst && leftOfSecond) return 0;
  if (belowFirst) return 3;
  if (leftOfSecond) return 1;
  return 2;
}
