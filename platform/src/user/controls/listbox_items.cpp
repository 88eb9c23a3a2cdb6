// The items of a list box: inserting (sorted by text or through WM_COMPAREITEM), deleting with
// WM_DELETEITEM, finding by prefix or whole text, and the selection records.
#include <algorithm>
#include <cstring>

#include "user/controls/listbox.h"
#include <win32/langid.h>
#include <win32/nls.h>

namespace qv::user::controls {
namespace {

// Keeps a list box's item vector and the indexes that point into it in step. Insertion picks a
// place, by binary search when sorted, then shifts the selected, anchor and caret indexes;
// deletion tells the owner first, then repairs the same indexes. Both end by refreshing the scroll
// bar and invalidating the window. The owner can change the list while it handles WM_DELETEITEM,
// so indexes are checked again afterwards. Selection lives both in a flag per item and in one
// index: SelectSingle keeps the two together, SelectRange touches only the flags.
LCID LocaleOf(const ListBox &lb) { return lb.locale ? lb.locale : LOCALE_USER_DEFAULT; }

// Orders texts as the list box sorts them: by the user's collation, without case.
int CompareTexts(const ListBox &lb, const std::u16string &a, const std::u16string &b) {
  // CompareStringW returns 1, 2 or 3 for less, equal or greater, so subtracting CSTR_EQUAL (2)
  // gives -1, 0 or 1. Its failure value 0 would come out as -2, so it is treated as equal instead.
  int r = CompareStringW(LocaleOf(lb), NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                         static_cast<int>(b.size()));
  return r ? r - CSTR_EQUAL : 0;
}

// Owner-drawn items without strings are ordered by their owner.
int CompareData(const ListBox &lb, ULONG_PTR newData, int index) {
  COMPAREITEMSTRUCT cis{};
  cis.CtlType = lb.combo ? ODT_COMBOBOX : ODT_LISTBOX;
  cis.CtlID = lb.id;
  cis.hwndItem = lb.combo ? lb.combo : lb.self;
  cis.itemID1 = static_cast<UINT>(-1);
  cis.itemData1 = newData;
  cis.itemID2 = static_cast<UINT>(index);
  cis.itemData2 = lb.items[static_cast<size_t>(index)].data;
  cis.dwLocaleId = LocaleOf(lb);
  return static_cast<int>(SendMessageW(lb.owner, WM_COMPAREITEM, lb.id, reinterpret_cast<LPARAM>(&cis)));
}

// The place of a new item in a sorted list: after the items that compare equal.
int SortedPlace(const ListBox &lb, const ListItem &item) {
  int lo = 0, hi = Count(lb);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = HasStrings(lb) ? CompareTexts(lb, item.text, lb.items[static_cast<size_t>(mid)].text)
                           : CompareData(lb, item.data, mid);
    // A tie goes right, which puts the new item after its equals: with keys 1, 2, 2, 3, a new 2
    // meets mid 2 (equal, lo becomes 3), then mid 3 (less, hi becomes 3), and lands at 3.
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

void SendDeleteItem(const ListBox &lb, int index) {
  const ListItem &item = lb.items[static_cast<size_t>(index)];
  if (!item.data || !lb.owner) return;
  DELETEITEMSTRUCT dis{};
  dis.CtlType = lb.combo ? ODT_COMBOBOX : ODT_LISTBOX;
  dis.CtlID = lb.id;
  dis.itemID = static_cast<UINT>(index);
  dis.hwndItem = lb.combo ? lb.combo : lb.self;
  dis.itemData = item.data;
  SendMessageW(lb.owner, WM_DELETEITEM, lb.id, reinterpret_cast<LPARAM>(&dis));
}

// Indexes that follow an item move with it.
void Shift(int &index, int at, int by) {
  if (index >= at) index += by;
}

bool Matches(const ListBox &lb, const ListItem &item, LPARAM value, bool exact) {
  if (!HasStrings(lb)) return item.data == static_cast<ULONG_PTR>(value);
  auto text = reinterpret_cast<LPCWSTR>(value);
  int n = static_cast<int>(std::char_traits<char16_t>::length(text));
  int have = static_cast<int>(item.text.size());
  // A prefix search needs the item to be at least as long as the text, and only its first n
  // characters are compared: "app" finds "Apple", while an exact search rejects it on length.
  if (exact ? have != n : have < n) return false;
  return CompareStringW(LocaleOf(lb), NORM_IGNORECASE, item.text.c_str(), n, text, n) == CSTR_EQUAL;
}

}  // namespace

LRESULT InsertItem(ListBox &lb, int index, LPARAM value, bool sorted) {
  if (index < -1 || index > Count(lb)) return LB_ERR;
  ListItem item;
  if (HasStrings(lb)) {
    auto text = reinterpret_cast<LPCWSTR>(value);
    if (text) item.text = text;
  } else {
    item.data = static_cast<ULONG_PTR>(value);
  }
  int at = sorted ? SortedPlace(lb, item) : index < 0 ? Count(lb) : index;
  lb.items.insert(lb.items.begin() + at, std::move(item));
  Shift(lb.selected, at, 1);
  Shift(lb.anchor, at, 1);
  // The first item put into an empty list leaves the caret alone, so a caret already at 0 stays on
  // it.
  if (lb.caret >= at && Count(lb) > 1) ++lb.caret;
  if (Variable(lb)) MeasureItem(lb, at);
  UpdateScroll(lb);
  Invalidate(lb);
  return at;
}

LRESULT DeleteItem(ListBox &lb, int index) {
  if (!Valid(lb, index)) return LB_ERR;
  SendDeleteItem(lb, index);
  if (!Valid(lb, index)) return LB_ERR;  // the owner changed the list meanwhile
  lb.items.erase(lb.items.begin() + index);
  for (int *i : {&lb.selected, &lb.anchor, &lb.caret}) {
    // Deleting the caret's item leaves the caret on the one that takes its place, or on the new
    // last item; a list that is now empty gives -1. Selection and anchor are dropped instead.
    if (*i == index)
      *i = i == &lb.caret ? std::min(index, Count(lb) - 1) : -1;
    else if (*i > index)
      --*i;
  }
  SetTop(lb, lb.top);
  UpdateScroll(lb);
  Invalidate(lb);
  return Count(lb);
}

void ResetItems(ListBox &lb) {
  // Runs from the end and checks each index anew, because the owner may shorten the list while it
  // handles the message.
  for (int i = Count(lb) - 1; i >= 0; --i)
    if (Valid(lb, i)) SendDeleteItem(lb, i);
  lb.items.clear();
  lb.selected = lb.anchor = lb.caret = -1;
  lb.top = 0;
  UpdateScroll(lb);
  Invalidate(lb);
}

LRESULT FindItem(const ListBox &lb, int start, LPARAM value, bool exact) {
  int n = Count(lb);
  if (!n || (HasStrings(lb) && !value)) return LB_ERR;
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    // Begins after `start`, wraps, and tries `start` itself last: 5 items and start 3 give 4, 0,
    // 1, 2, 3. A start of -1 gives 0 to 4.
    int i = (start + k) % n;
    if (Matches(lb, lb.items[static_cast<size_t>(i)], value, exact)) return i;
  }
  return LB_ERR;
}

LRESULT GetItemText(const ListBox &lb, int index, LPWSTR buffer) {
  if (!Valid(lb, index) || !buffer) return LB_ERR;
  const ListItem &item = lb.items[static_cast<size_t>(index)];
  if (!HasStrings(lb)) {
    std::memcpy(buffer, &item.data, sizeof item.data);
    return sizeof item.data;
  }
  std::memcpy(buffer, item.text.c_str(), (item.text.size() + 1) * sizeof(WCHAR));
  return static_cast<LRESULT>(item.text.size());
}

LRESULT GetItemTextLength(const ListBox &lb, int index) {
  if (!Valid(lb, index)) return LB_ERR;
  if (!HasStrings(lb)) return sizeof(ULONG_PTR);
  return static_cast<LRESULT>(lb.items[static_cast<size_t>(index)].text.size());
}

bool SelectSingle(ListBox &lb, int index) {
  // An index outside the list clears the selection; the caret then keeps its place.
  if (!Valid(lb, index)) index = -1;
  if (lb.selected == index) return false;
  InvalidateItem(lb, lb.selected);
  if (Valid(lb, lb.selected)) lb.items[static_cast<size_t>(lb.selected)].selected = false;
  lb.selected = index;
  if (index >= 0) {
    lb.items[static_cast<size_t>(index)].selected = true;
    InvalidateItem(lb, lb.caret);
    lb.caret = index;
  }
  InvalidateItem(lb, index);
  return true;
}

bool SelectRange(ListBox &lb, int from, int to, bool on) {
  if (from > to) std::swap(from, to);
  // Clamping after the swap also covers an empty list: ClearSelection passes 0 and -1, which are
  // swapped to -1 and 0, then clamped to 0 and -1, and the loop does not run.
  from = std::max(from, 0);
  to = std::min(to, Count(lb) - 1);
  bool changed = false;
  for (int i = from; i <= to; ++i) {
    ListItem &item = lb.items[static_cast<size_t>(i)];
    if (item.selected == on) continue;
    item.selected = on;
    changed = true;
    InvalidateItem(lb, i);
  }
  return changed;
}

bool ClearSelection(ListBox &lb) { return SelectRange(lb, 0, Count(lb) - 1, false); }

int SelectedCount(const ListBox &lb) {
  return static_cast<int>(std::count_if(lb.items.begin(), lb.items.end(), [](const ListItem &i) { return i.selected; }));
}

}  // namespace qv::user::controls
