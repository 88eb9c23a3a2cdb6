// List-view item states: selection, focus, cut, drop highlight, overlay and state images,
// with the rules for one focused item and single selection.
#include <algorithm>

#include "commctl/listview/listview.h"

namespace qv::commctl::listview {
namespace {

UINT &StateRef(State &s, int index) {
  return OwnerData(s.self) ? s.odStates[size_t(index)] : s.items[size_t(index)].state;
}

bool SetOne(State &s, int index, UINT state, UINT mask);

// Takes `bits` off every item but `keep`.
void ClearOthers(State &s, int keep, UINT bits) {
  for (int i = 0; i < Count(s); ++i)
    if (i != keep && (GetState(s, i) & bits)) SetOne(s, i, 0, bits);
}

bool SetOne(State &s, int index, UINT state, UINT mask) {
  if (!Valid(s, index)) return false;
  UINT old = GetState(s, index);
  UINT next = (old & ~mask) | (state & mask);
  if (next == old) return true;
  // Owner-data lists are not asked before a change.
  if (!OwnerData(s.self) && NotifyList(s, LVN_ITEMCHANGING, index, 0, LVIF_STATE, next, old)) return false;
  // The handler of LVN_ITEMCHANGING may have deleted items, so the index is checked again. The
  // same holds after ClearOthers, which sends notifications of its own.
  if (!Valid(s, index)) return false;
  // ClearOthers comes back into SetOne with state 0, so the inner call gains no bit and the
  // recursion ends there.
  if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) ClearOthers(s, index, LVIS_FOCUSED);
  if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (StyleOf(s.self) & LVS_SINGLESEL))
    ClearOthers(s, index, LVIS_SELECTED);
  if (!Valid(s, index)) return false;
  StateRef(s, index) = next;
  NotifyList(s, LVN_ITEMCHANGED, index, 0, LVIF_STATE, next, old);
  if (Valid(s, index)) InvalidateItem(s, index);
  return true;
}

}  // namespace

UINT GetState(const State &s, int index) {
  if (!Valid(s, index)) return 0;
  return OwnerData(s.self) ? s.odStates[size_t(index)] : s.items[size_t(index)].state;
}

bool SetState(State &s, int index, UINT state, UINT mask) {
  if (index != -1) return SetOne(s, index, state, mask);
  // Every item at once: focus belongs to one item only, so it is left alone.
  mask &= ~static_cast<UINT>(LVIS_FOCUSED);
  // With single selection, a request to select every item loses its selection bit, while one to
  // deselect every item still passes.
  if ((StyleOf(s.self) & LVS_SINGLESEL) && (state & LVIS_SELECTED)) mask &= ~static_cast<UINT>(LVIS_SELECTED);
  if (OwnerData(s.self)) {
    UINT oldAll = 0;
    for (UINT &st : s.odStates) oldAll |= st & mask, st = (st & ~mask) | (state & mask);
    NotifyList(s, LVN_ITEMCHANGED, -1, 0, LVIF_STATE, state & mask, oldAll);
    InvalidateRect(s.self, nullptr, TRUE);
    return true;
  }
  bool ok = true;
  // SetOne stands before ok in the &&, so the loop still reaches the remaining items after one has
  // refused.
  for (int i = 0; i < Count(s); ++i) ok = SetOne(s, i, state, mask) && ok;
  return ok;
}

void SelectOnly(State &s, int index) {
  for (int i = 0; i < Count(s); ++i)
    if (i != index && (GetState(s, i) & LVIS_SELECTED)) SetOne(s, i, 0, LVIS_SELECTED);
  if (Valid(s, index)) {
    SetOne(s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    s.mark = index;
  }
}

void SelectRange(State &s, int from, int to, bool keepOthers) {
  if (StyleOf(s.self) & LVS_SINGLESEL) return SelectOnly(s, to);
  // The ends may come in either order: from 5 to 2 selects items 2 to 5 and puts the focus on 2.
  int lo = std::min(from, to), hi = std::max(from, to);
  for (int i = 0; i < Count(s); ++i) {
    bool in = i >= lo && i <= hi;
    if (in) SetOne(s, i, LVIS_SELECTED, LVIS_SELECTED);
    else if (!keepOthers && (GetState(s, i) & LVIS_SELECTED)) SetOne(s, i, 0, LVIS_SELECTED);
  }
  SetOne(s, to, LVIS_FOCUSED, LVIS_FOCUSED);
}

int FocusedItem(const State &s) {
  for (int i = 0; i < Count(s); ++i)
    if (GetState(s, i) & LVIS_FOCUSED) return i;
  return -1;
}

int SelectedCount(const State &s) {
  int n = 0;
  for (int i = 0; i < Count(s); ++i) n += (GetState(s, i) & LVIS_SELECTED) != 0;
  return n;
}

void ToggleCheck(State &s, int index) {
  // The state image index sits in bits 12 to 15: 0x2000 gives 2, which becomes 1, and any other
  // image, 0 included, becomes 2.
  UINT image = (GetState(s, index) & LVIS_STATEIMAGEMASK) >> 12;
  SetOne(s, index, INDEXTOSTATEIMAGEMASK(image == 2 ? 1u : 2u), LVIS_STATEIMAGEMASK);
}

}  // namespace qv::commctl::listview
