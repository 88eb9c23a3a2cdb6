// The error list's table of documents: paths, named values, reference counts.
#include "filetable.h"

#include <algorithm>

namespace {
const WCHAR kEmpty[] = u"";

// Orders by raw code unit, so case matters. A text that is a prefix of another sorts first,
// because its terminating zero is the smaller unit.
int Compare(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}
}  // namespace

const WCHAR *CErrorFileTable::Empty() { return kEmpty; }

const WCHAR *CErrorFileTable::GetPath(DWORD index) const {
  return index < count ? columns[0][index] : kEmpty;
}

namespace {
// Bisection over n texts in ascending order: the position of the key, or where it would go.
template <class TextAt>
DWORD BisectTexts(DWORD n, const WCHAR *key, TextAt textAt, bool &found) {
  DWORD low = 0, high = n;
  found = false;
  while (low < high) {
    // Halving the difference rather than the sum keeps the midpoint from overflowing DWORD.
    DWORD mid = low + (high - low) / 2;
    int c = Compare(textAt(mid), key);
    if (c == 0) {
      found = true;
      return mid;
    }
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}
}  // namespace

DWORD CErrorFileTable::Bisect(const WCHAR *path, bool &found) const {
  // The search runs over sorted positions, so the result is a slot in order, not a document index;
  // callers map it through order.
  return BisectTexts(count, path, [this](DWORD k) { return columns[0][order[k]]; }, found);
}

DWORD CErrorFileTable::BisectName(const WCHAR *name, bool &found) const {
  return BisectTexts(static_cast<DWORD>(names.size()), name, [this](DWORD k) { return names[k]; }, found);
}

DWORD CErrorFileTable::FindPath(const WCHAR *path) const {
  if (!path || count == 0) return kNone;
  bool found = false;
  DWORD at = Bisect(path, found);
  return found ? order[at] : kNone;
}

// The rounding always leaves a spare row: with a step of 16, 15 documents give 16 rows and 16 give
// 32. New rows start with empty texts and count 0, which PlaceAt relies on when it skips ahead.
void CErrorFileTable::Grow(DWORD documents) {
  if (documents <= Capacity()) return;
  DWORD room = (documents + kGrowStep) / kGrowStep * kGrowStep;
  if (columns.empty()) columns.emplace_back();
  for (auto &column : columns) column.resize(room, Empty());
  order.resize(room, kNone);
  counts.resize(room, 0);
}

// A known path only gains a reference. A new one goes in the last row, so existing indexes stay
// valid.
DWORD CErrorFileTable::AddPath(const WCHAR *path) {
  if (!path) path = kEmpty;
  bool found = false;
  DWORD at = count ? Bisect(path, found) : 0;
  if (found) {
    ++counts[order[at]];
    return order[at];
  }
  Grow(count + 1);
  DWORD index = count;
  // Only the sorted view shifts: with order 2, 0, 1 and at = 1, document 3 gives 2, 3, 0, 1.
  std::copy_backward(order.begin() + at, order.begin() + count, order.begin() + count + 1);
  order[at] = index;
  counts[index] = 1;
  columns[0][index] = store.Add(path);
  ++count;
  modified = true;
  return index;
}

// Inserting below count moves later documents up by one, so indexes held for them go stale. At or
// past count, the table extends to index, and skipped rows keep empty paths. The new row's count
// is 0, so Compact drops it unless a reference is added.
DWORD CErrorFileTable::PlaceAt(const WCHAR *path, DWORD index) {
  if (!path) path = kEmpty;
  const WCHAR *stored = store.Add(path);
  if (index < count) {
    Grow(count + 1);
    for (auto &column : columns) {
      std::copy_backward(column.begin() + index, column.begin() + count, column.begin() + count + 1);
      column[index] = Empty();
    }
    std::copy_backward(counts.begin() + index, counts.begin() + count, counts.begin() + count + 1);
    counts[index] = 0;
    ++count;
  } else {
    Grow(index + 1);
    count = index + 1;
  }
  columns[0][index] = stored;
  RebuildOrder();
  modified = true;
  return index;
}

DWORD CErrorFileTable::RenamePath(DWORD index, const WCHAR *path) {
  if (index >= count) return index;
  columns[0][index] = store.Add(path ? path : kEmpty);
  RebuildOrder();
  modified = true;
  return index;
}

const WCHAR *CErrorFileTable::GetValue(DWORD index, const WCHAR *name) const {
  if (index >= count || !name) return kEmpty;
  bool found = false;
  DWORD at = BisectName(name, found);
  // Column 0 holds the paths, so the values for names[k] are in column k + 1.
  return found ? columns[at + 1][index] : kEmpty;
}

DWORD CErrorFileTable::SetValue(DWORD index, const WCHAR *name, const WCHAR *value) {
  if (index >= count || !name) return kNone;
  if (!value) value = kEmpty;
  bool found = false;
  DWORD at = BisectName(name, found);
  if (!found) {
    names.insert(names.begin() + at, store.Add(name));
    // The insert position matches the one in names, keeping both in step; the full capacity makes
    // the new column as long as the others.
    columns.insert(columns.begin() + at + 1, std::vector<const WCHAR *>(Capacity(), Empty()));
    modified = true;
  }
  std::vector<const WCHAR *> &column = columns[at + 1];
  if (Compare(column[index], value) != 0) {
    column[index] = store.Add(value);
    modified = true;
  }
  return index;
}

// Afterwards, Compact removes every document whose count has not been raised again.
void CErrorFileTable::ResetCounts() { std::fill(counts.begin(), counts.end(), 0); }

// Slides referenced rows down in their old order and renumbers them: counts 1, 0, 2 leave two
// rows, and document 2 becomes 1.
void CErrorFileTable::Compact() {
  DWORD w = 0;
  for (DWORD j = 0; j < count; ++j) {
    if (counts[j] == 0) continue;
    if (w != j) {
      for (auto &column : columns) column[w] = column[j];
      counts[w] = counts[j];
    }
    ++w;
  }
  if (w == count) return;
  // Vacated rows return to the blank state that later additions expect.
  for (DWORD j = w; j < count; ++j) {
    for (auto &column : columns) column[j] = Empty();
    counts[j] = 0;
  }
  count = w;
  RebuildOrder();
  modified = true;
}

// Needed whenever paths change or rows move, since bisection requires sorted order. Equal paths
// stay in index order.
void CErrorFileTable::RebuildOrder() {
  for (DWORD k = 0; k < count; ++k) order[k] = k;
  std::fill(order.begin() + count, order.end(), kNone);
  const auto &paths = columns[0];
  std::stable_sort(order.begin(), order.begin() + count,
                   [&paths](DWORD a, DWORD b) { return Compare(paths[a], paths[b]) < 0; });
}

void CErrorFileTable::ClearFiles() {
  count = 0;
  columns.clear();
  names.clear();
  order.clear();
  counts.clear();
  store.Clear(false);
  modified = false;
}
