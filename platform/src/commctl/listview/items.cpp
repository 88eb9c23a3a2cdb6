// List-view items: inserting, changing, reading and deleting them and their sub-items, with
// LVN_GETDISPINFOW for callback fields; searching and sorting.
#include <algorithm>
#include <cstring>

#include "commctl/listview/listview.h"

namespace qv::commctl::listview {
namespace {

// A marker value, not an address: text equal to it means the parent supplies the string on
// request. It must be compared and never read through.
const LPWSTR kCallback = LPSTR_TEXTCALLBACKW;

// `room` counts the terminator: "abcdef" with room 4 is copied as "abc".
void CopyOut(const std::u16string &text, LPWSTR out, int room) {
  if (!out || out == kCallback || room <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(room - 1));
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Asks the parent for the masked fields of an item; the text lands in `text`.
void AskDispInfo(State &s, int index, int sub, UINT mask, std::u16string *text, int *image, LVITEMW *extra = nullptr) {
  WCHAR buffer[1024] = {};
  NMLVDISPINFOW di{};
  di.item.mask = mask;
  di.item.iItem = index;
  di.item.iSubItem = sub;
  // The parent may write into this buffer or point pszText at a string of its own, so the answer
  // is read through the returned pointer.
  di.item.pszText = buffer;
  di.item.cchTextMax = 1024;
  if (Valid(s, index) && !OwnerData(s.self)) di.item.lParam = s.items[size_t(index)].param;
  if (extra) di.item.stateMask = extra->stateMask;
  // The parent's handler can change the list, so the index is checked again before an answer is
  // stored in the item.
  SendNotify(s.self, s, LVN_GETDISPINFOW, &di.hdr);
  if (text && (mask & LVIF_TEXT)) {
    LPCWSTR answer = di.item.pszText && di.item.pszText != kCallback ? di.item.pszText : u"";
    // Reading stops at the terminator or after 65536 characters, whichever comes first.
    size_t n = 0;
    while (n < 1024 * 64 && answer[n]) ++n;
    *text = std::u16string(answer, n);
  }
  if (image && (mask & LVIF_IMAGE)) *image = di.item.iImage;
  if (extra) *extra = di.item;
  // LVIF_DI_SETITEM: the list keeps the answer from now on.
  if ((di.item.mask & LVIF_DI_SETITEM) && Valid(s, index) && !OwnerData(s.self)) {
    Item &item = s.items[size_t(index)];
    // With the callback flag off, TextOf returns the stored text and doesn't ask again. Answers
    // for sub-items are not kept.
    if (sub == 0 && text && (mask & LVIF_TEXT)) item.text = *text, item.textCallback = false;
    if (sub == 0 && image && (mask & LVIF_IMAGE)) item.image = *image;
  }
}

// Grows the item's sub-item vector as needed: asking for sub-item 3 of an item with none creates
// three. The pointer is good only until that vector or the item list changes. Sub-item 0 is the
// item itself and gives null.
SubItem *SubOf(State &s, int index, int sub) {
  Item &item = s.items[size_t(index)];
  if (sub <= 0) return nullptr;
  if (item.subs.size() < static_cast<size_t>(sub)) item.subs.resize(size_t(sub));
  return &item.subs[size_t(sub - 1)];
}

// Returns true only if something changed, which lets SetItem skip its changed notification. Null
// text is stored as an empty string.
bool SetTextField(std::u16string &text, bool &callback, LPCWSTR in) {
  bool cb = in == kCallback;
  std::u16string next = in && !cb ? std::u16string(in) : std::u16string();
  if (cb == callback && next == text) return false;
  callback = cb;
  text = std::move(next);
  return true;
}

// Where a sorted list puts a new text.
int SortedPosition(State &s, const std::u16string &text) {
  bool down = StyleOf(s.self) & LVS_SORTDESCENDING;
  int n = Count(s);
  // The strict comparison puts a new text after equal ones: "b" added to a, b, c gets index 2 in
  // an ascending list.
  for (int i = 0; i < n; ++i) {
    int c = lstrcmpiW(text.c_str(), TextOf(s, i, 0).c_str());
    if (down ? c > 0 : c < 0) return i;
  }
  return n;
}

// Applies text, image, parameter and indent of a SETITEM to item 0 or a sub-item; the
// LVIF_* bits that changed.
UINT ApplyFields(State &s, const LVITEMW &in) {
  UINT changed = 0;
  if (in.iSubItem > 0) {
    // SubOf can't return null here, as the sub-item number is above 0.
    SubItem *sub = SubOf(s, in.iItem, in.iSubItem);
    if ((in.mask & LVIF_TEXT) && SetTextField(sub->text, sub->callback, in.pszText)) changed |= LVIF_TEXT;
    if ((in.mask & LVIF_IMAGE) && sub->image != in.iImage) sub->image = in.iImage, changed |= LVIF_IMAGE;
    return changed;
  }
  Item &item = s.items[size_t(in.iItem)];
  if ((in.mask & LVIF_TEXT) && SetTextField(item.text, item.textCallback, in.pszText)) changed |= LVIF_TEXT;
  if ((in.mask & LVIF_IMAGE) && item.image != in.iImage) item.image = in.iImage, changed |= LVIF_IMAGE;
  if ((in.mask & LVIF_PARAM) && item.param != in.lParam) item.param = in.lParam, changed |= LVIF_PARAM;
  if ((in.mask & LVIF_INDENT) && item.indent != in.iIndent) item.indent = in.iIndent, changed |= LVIF_INDENT;
  return changed;
}

void Relayout(State &s) {
  Remeasure(s);
  UpdateScrollBars(s);
  InvalidateRect(s.self, nullptr, TRUE);
}

// LVFI_PARAM takes precedence over any text flag. Text is compared with the first column and
// without regard to case.
bool Matches(State &s, int i, const LVFINDINFOW &find) {
  if (find.flags & LVFI_PARAM) return ParamOf(s, i) == find.lParam;
  if (!(find.flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) || !find.psz) return false;
  std::u16string text = TextOf(s, i, 0);
  std::u16string want = find.psz;
  // Both flags are handled as a prefix test: "Report" is cut to "Re" before it is compared with
  // "Re".
  if (find.flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) {
    if (text.size() < want.size()) return false;
    text.resize(want.size());
  }
  return lstrcmpiW(text.c_str(), want.c_str()) == 0;
}

}  // namespace

// An owner-data list has no Item objects, so its size is that of the state array.
int Count(const State &s) {
  return static_cast<int>(OwnerData(s.self) ? s.odStates.size() : s.items.size());
}

LPARAM ParamOf(const State &s, int index) {
  if (!Valid(s, index) || OwnerData(s.self)) return 0;
  return s.items[size_t(index)].param;
}

// Owner-data lists ask the parent each time. Otherwise stored text is returned unless the field is
// marked as callback, and a sub-item never set reads as empty.
std::u16string TextOf(State &s, int index, int sub) {
  if (!Valid(s, index)) return {};
  std::u16string text;
  if (OwnerData(s.self)) {
    AskDispInfo(s, index, sub, LVIF_TEXT, &text, nullptr);
    return text;
  }
  // This reference isn't used after AskDispInfo, whose notification may change the item list.
  const Item &item = s.items[size_t(index)];
  bool callback = sub == 0 ? item.textCallback : (size_t(sub) <= item.subs.size() && item.subs[size_t(sub - 1)].callback);
  if (callback) {
    AskDispInfo(s, index, sub, LVIF_TEXT, &text, nullptr);
    return text;
  }
  if (sub == 0) return item.text;
  return size_t(sub) <= item.subs.size() ? item.subs[size_t(sub - 1)].text : std::u16string();
}

int ImageOf(State &s, int index, int sub) {
  if (!Valid(s, index)) return I_IMAGENONE;
  int image = I_IMAGENONE;
  if (!OwnerData(s.self)) {
    const Item &item = s.items[size_t(index)];
    if (sub == 0) image = item.image;
    else if (size_t(sub) <= item.subs.size()) image = item.subs[size_t(sub - 1)].image;
    // A stored image number is final; only I_IMAGECALLBACK goes on to ask the parent.
    if (image != I_IMAGECALLBACK) return image;
  }
  AskDispInfo(s, index, sub, LVIF_IMAGE, nullptr, &image);
  return image;
}

// An item of -1 is allowed, as for a column click, and is sent with an lParam of 0.
LRESULT NotifyList(State &s, UINT code, int item, int sub, UINT changed, UINT newState, UINT oldState) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uChanged = changed;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.lParam = ParamOf(s, item);
  return SendNotify(s.self, s, code, &nm.hdr);
}

LRESULT InsertItem(State &s, const LVITEMW *in) {
  if (!in || in->iItem < 0 || in->iSubItem != 0) return -1;
  HWND h = s.self;
  // An index past the end means append.
  int index = std::min(in->iItem, Count(s));
  if (OwnerData(h)) {
    // The new row starts with no state; its text and image come from the parent on request.
    s.odStates.insert(s.odStates.begin() + index, 0u);
    Relayout(s);
    return index;
  }
  Item item;
  if (in->mask & LVIF_TEXT) SetTextField(item.text, item.textCallback, in->pszText);
  if (in->mask & LVIF_IMAGE) item.image = in->iImage;
  if (in->mask & LVIF_PARAM) item.param = in->lParam;
  if (in->mask & LVIF_INDENT) item.indent = in->iIndent;
  UINT state = (in->mask & LVIF_STATE) ? in->state & in->stateMask : 0;
  // With check boxes on, an item that brings no state image starts out unchecked, which is state
  // image 1.
  if ((s.exStyle & LVS_EX_CHECKBOXES) && !(state & LVIS_STATEIMAGEMASK)) state |= INDEXTOSTATEIMAGEMASK(1);
  // Selection and focus go through SetState so the list keeps its rules.
  item.state = state & ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
  // In a sorted list the text decides the position and the caller's index is dropped, which is why
  // the real index is returned.
  if (StyleOf(h) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) index = SortedPosition(s, item.text);
  s.items.insert(s.items.begin() + index, std::move(item));
  // Stored indices at or after the new item move up with their items. The unset value -1 is below
  // any index and stays.
  if (s.mark >= index) ++s.mark;
  if (s.editItem >= index) ++s.editItem;
  // Sent once the item is in the list, so the parent can already query it, and before any
  // selection notification about it.
  NotifyList(s, LVN_INSERTITEM, index, 0);
  if (state & (LVIS_SELECTED | LVIS_FOCUSED)) SetState(s, index, state, LVIS_SELECTED | LVIS_FOCUSED);
  Relayout(s);
  return index;
}

LRESULT SetItem(State &s, const LVITEMW *in) {
  if (!in || !Valid(s, in->iItem) || in->iSubItem < 0) return FALSE;
  if (OwnerData(s.self)) {
    // Owner-data lists keep only states; everything else is the parent's.
    if ((in->mask & LVIF_STATE) && in->iSubItem == 0) SetState(s, in->iItem, in->state, in->stateMask);
    InvalidateItem(s, in->iItem);
    return TRUE;
  }
  // A sub-item needs an existing column, while item 0 can be set even in a list without columns.
  if (in->iSubItem > 0 && in->iSubItem >= static_cast<int>(s.columns.size())) return FALSE;
  UINT fields = in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
  if (fields) {
    NMLISTVIEW nm{};
    nm.iItem = in->iItem;
    nm.iSubItem = in->iSubItem;
    nm.uChanged = fields;
    nm.lParam = s.items[size_t(in->iItem)].param;
    // A non-zero answer from the parent vetoes the change, and nothing has been written yet.
    if (SendNotify(s.self, s, LVN_ITEMCHANGING, &nm.hdr)) return FALSE;
    // The parent may have deleted items while handling the notification.
    if (!Valid(s, in->iItem)) return FALSE;
    UINT changed = ApplyFields(s, *in);
    // Image and parameter changes skip the new measurement.
    if (changed & (LVIF_TEXT | LVIF_INDENT)) Remeasure(s);
    // Reports only the fields whose value really changed; setting the same text again sends
    // nothing.
    if (changed) NotifyList(s, LVN_ITEMCHANGED, in->iItem, in->iSubItem, changed);
  }
  if ((in->mask & LVIF_STATE) && in->iSubItem == 0 && !SetState(s, in->iItem, in->state, in->stateMask)) return FALSE;
  if (Valid(s, in->iItem)) InvalidateItem(s, in->iItem);
  return TRUE;
}

LRESULT GetItem(State &s, LVITEMW *io) {
  if (!io || !Valid(s, io->iItem) || io->iSubItem < 0) return FALSE;
  int index = io->iItem, sub = io->iSubItem;
  if (io->mask & LVIF_TEXT) CopyOut(TextOf(s, index, sub), io->pszText, io->cchTextMax);
  if (io->mask & LVIF_IMAGE) io->iImage = ImageOf(s, index, sub);
  if (io->mask & LVIF_STATE) {
    UINT state = GetState(s, index);
    // States in the callback mask belong to the parent. With a callback mask of 0xF00 and a
    // request for 0xF02, 0xF00 is asked for and the 0x2 bit comes from the list.
    UINT asked = io->stateMask & s.callbackMask;
    if (asked) {
      LVITEMW extra{};
      extra.stateMask = asked;
      AskDispInfo(s, index, 0, LVIF_STATE, nullptr, nullptr, &extra);
      state = (state & ~asked) | (extra.state & asked);
    }
    io->state = state & io->stateMask;
  }
  if (OwnerData(s.self)) {
    // An owner-data list stores neither parameter nor indent, so both come from the parent in one
    // request.
    if (io->mask & (LVIF_PARAM | LVIF_INDENT)) {
      LVITEMW extra{};
      AskDispInfo(s, index, sub, io->mask & (LVIF_PARAM | LVIF_INDENT), nullptr, nullptr, &extra);
      if (io->mask & LVIF_PARAM) io->lParam = extra.lParam;
      if (io->mask & LVIF_INDENT) io->iIndent = extra.iIndent;
    }
    return TRUE;
  }
  const Item &item = s.items[size_t(index)];
  if (io->mask & LVIF_PARAM) io->lParam = item.param;
  if (io->mask & LVIF_INDENT) io->iIndent = item.indent;
  return TRUE;
}

// Returns the number of characters copied without the terminator, so a cut text gives cchTextMax -
// 1.
LRESULT GetItemText(State &s, int index, LVITEMW *io) {
  if (!io || !io->pszText || io->cchTextMax <= 0 || !Valid(s, index)) return 0;
  std::u16string text = TextOf(s, index, io->iSubItem);
  CopyOut(text, io->pszText, io->cchTextMax);
  return static_cast<LRESULT>(std::min(text.size(), static_cast<size_t>(io->cchTextMax - 1)));
}

LRESULT DeleteItem(State &s, int index) {
  if (!Valid(s, index)) return FALSE;
  // The edit is cancelled while its item still exists.
  if (s.editItem == index) EndEdit(s, false);
  // Sent before the erase, so the parent can still read the item and release what its parameter
  // refers to.
  if (!OwnerData(s.self)) NotifyList(s, LVN_DELETEITEM, index, 0);
  // The handler may itself have deleted items, so the index is checked again.
  if (!Valid(s, index)) return FALSE;
  if (OwnerData(s.self))
    s.odStates.erase(s.odStates.begin() + index);
  else
    s.items.erase(s.items.begin() + index);
  // The mark is dropped with its item, or moves down by one with a later item. An open edit on a
  // later item moves the same way.
  if (s.mark == index) s.mark = -1;
  else if (s.mark > index) --s.mark;
  if (s.editItem > index) --s.editItem;
  s.hot = s.tipItem = -1;
  Relayout(s);
  return TRUE;
}

LRESULT DeleteAll(State &s) {
  EndEdit(s, false);
  if (!OwnerData(s.self) && !s.items.empty()) {
    // A non-zero answer spares the parent one LVN_DELETEITEM per item.
    if (!NotifyList(s, LVN_DELETEALLITEMS, -1, 0))
      for (int i = 0; i < Count(s); ++i) NotifyList(s, LVN_DELETEITEM, i, 0);
  }
  s.items.clear();
  s.odStates.clear();
  s.mark = s.hot = s.tipItem = -1;
  // With no items left, the view goes back to its scroll origin.
  s.origin = {0, 0};
  Relayout(s);
  return TRUE;
}

LRESULT SetItemCount(State &s, WPARAM count) {
  if (!OwnerData(s.self)) {
    // For a list that stores its items the count is just a hint. Memory is reserved for at most
    // 65536 items and the number of items doesn't change.
    s.items.reserve(std::min<size_t>(count, 1u << 16));
    return TRUE;
  }
  if (count > (1u << 26)) return FALSE;
  // Rows that remain keep their state and new ones start with none.
  s.odStates.resize(count, 0u);
  if (s.mark >= static_cast<int>(count)) s.mark = -1;
  Relayout(s);
  return TRUE;
}

// `start` itself is not tested, so -1 begins at item 0. With no state flags, any item matches.
LRESULT GetNextItem(State &s, int start, UINT flags) {
  UINT want = flags & LVNI_STATEMASK;
  if (UINT direction = flags & LVNI_DIRECTIONMASK) {
    for (int i = Neighbour(s, start, direction); Valid(s, i); i = Neighbour(s, i, direction))
      if ((GetState(s, i) & want) == want) return i;
    return -1;
  }
  // A lone request for the focus is answered directly, which avoids walking through a very large
  // list.
  if (OwnerData(s.self) && want == LVNI_FOCUSED) {
    int f = FocusedItem(s);
    return f > start ? f : -1;
  }
  for (int i = std::max(start + 1, 0); i < Count(s); ++i)
    if ((GetState(s, i) & want) == want) return i;
  return -1;
}

LRESULT FindItem(State &s, int start, const LVFINDINFOW *find) {
  if (!find || Count(s) == 0) return -1;
  if (OwnerData(s.self)) {
    NMLVFINDITEMW nm{};
    // The parent holds the texts, so it does the search; iStart names the first item to look at,
    // as in the loop further down.
    nm.iStart = start + 1;
    nm.lvfi = *find;
    LRESULT r = SendNotify(s.self, s, LVN_ODFINDITEMW, &nm.hdr);
    // The parent's answer is accepted only if it is a real item index.
    return Valid(s, static_cast<int>(r)) ? r : -1;
  }
  if (find->flags & LVFI_NEARESTXY) {
    int best = -1;
    long long bestDistance = -1;
    for (int i = 0; i < Count(s); ++i) {
      RECT r;
      ItemRect(s, i, LVIR_BOUNDS, &r);
      // Squared distances order items the same way as real ones, so no root is needed. They are
      // compared from top-left corners, and the first item wins a tie.
      long long dx = r.left - find->pt.x, dy = r.top - find->pt.y, d = dx * dx + dy * dy;
      if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
  }
  int n = Count(s), first = std::max(start + 1, 0);
  for (int i = first; i < n; ++i)
    if (Matches(s, i, *find)) return i;
  // Wrapping covers what the first pass left out, including the start item: with 5 items and start
  // 2, the order is 3, 4, 0, 1, 2.
  if (find->flags & LVFI_WRAP)
    for (int i = 0; i < std::min(first, n); ++i)
      if (Matches(s, i, *find)) return i;
  return -1;
}

LRESULT SortItems(State &s, PFNLVCOMPARE compare, LPARAM data, bool byIndex) {
  if (!compare || OwnerData(s.self)) return FALSE;
  EndEdit(s, false);
  // Positions are sorted rather than items, so the list stays intact while the caller's function
  // runs.
  std::vector<int> order(s.items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Callers get indices (SORTITEMSEX) or item data of the list as it was before the sort, so
  // their look-ups stay valid while it runs.
  MergeSort(order, [&](int a, int b) {
    LPARAM x = byIndex ? a : s.items[size_t(a)].param, y = byIndex ? b : s.items[size_t(b)].param;
    return compare(x, y, data) < 0;
  });
  // The caller's compare function could have added or removed items; the order would then no
  // longer fit, and the list is left unsorted.
  if (order.size() != s.items.size()) return FALSE;
  std::vector<Item> sorted;
  sorted.reserve(order.size());
  int mark = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    // The mark follows its item to the new position. If item 4 was marked and now comes first, the
    // mark becomes 0.
    if (order[i] == s.mark) mark = static_cast<int>(i);
    sorted.push_back(std::move(s.items[size_t(order[i])]));
  }
  s.items = std::move(sorted);
  s.mark = mark;
  InvalidateRect(s.self, nullptr, TRUE);
  return TRUE;
}

}  // namespace qv::commctl::listview
