// Grid helper (row layout): the row table's bottoms as prefix sums, found by binary search.
#include "grid/rowtable.h"

#include <algorithm>
#include <cstdint>

// Storage grows in blocks of 256 rows and does not shrink: 300 rows make room for 512. The vectors
// can therefore be longer than the table, and loops must stop at count, not at size().
void CRowTable::Reset(UINT rows, int height) {
  if (rows > bottoms.size()) {
    size_t room = (size_t(rows) + 255) / 256 * 256;
    bottoms.resize(room);
    measured.resize(room);
  }
  count = rows;
  for (UINT i = 0; i < rows; ++i) {
    bottoms[i] = int((int64_t(i) + 1) * height);
    measured[i] = 0;
  }
}

void CRowTable::InvalidateAll() {
  // Only the measured bit goes; the old heights keep serving as estimates until SetHeights
  // replaces them.
  for (UINT i = 0; i < count; ++i) measured[i] &= ~1u;
}

void CRowTable::Invalidate(UINT first, UINT end) {
  for (UINT i = first; i < std::min(end, count); ++i) measured[i] &= ~1u;
}

bool CRowTable::ClampRange(UINT *first, UINT *end) const {
  *first = std::min(*first, count);
  *end = std::min(*end, count);
  return *first < *end;
}

int CRowTable::GetTop(UINT row) const {
  // A row at or past the count yields the bottom of the last row, the total height; GetBottom
  // gives 0 there.
  row = std::min(row, count);
  return row == 0 ? 0 : bottoms[row - 1];
}

int CRowTable::GetBottom(UINT row) const { return row < count ? bottoms[row] : 0; }

void CRowTable::GetTopAt(UINT row, int base, UINT *rowOut, int *y) const {
  if (rowOut) *rowOut = row;
  if (y) *y = base + GetTop(row);
}

int CRowTable::GetOffset(UINT row, int y) const { return row < count ? GetTop(row) - y : 0; }

UINT CRowTable::GetHeights(UINT first, UINT end, int *out) const {
  if (!ClampRange(&first, &end) || !out) return 0;
  for (UINT i = first; i < end; ++i) out[i - first] = (measured[i] & 1) ? bottoms[i] - GetTop(i) : 0;
  return end - first;
}

UINT CRowTable::SetHeights(UINT first, UINT end, UINT anchorY, const int *heights, ROW_HEIGHTS_RESULT *result) {
  ROW_HEIGHTS_RESULT r{0, false, 0};
  if (!heights || !ClampRange(&first, &end)) {
    if (result) *result = r;
    return 0;
  }
  int oldTotal = count ? bottoms[count - 1] : 0;
  int oldLast = bottoms[end - 1];
  int y = GetTop(first);
  for (UINT i = first; i < end; ++i) {
    y = int(std::clamp<int64_t>(int64_t(y) + heights[i - first], INT32_MIN, INT32_MAX));
    // Must run before bottoms[i] is overwritten, as it compares with the old bottom. With bottoms
    // 20, 40, 60, anchor 25 and a new height of 30 for row 0, the anchor shift is 10.
    if (anchorY >= UINT(bottoms[i])) r.anchorShift = int(std::clamp<int64_t>(int64_t(y) - bottoms[i], INT32_MIN, INT32_MAX));
    if (y != bottoms[i]) {
      bottoms[i] = y;
      ++r.changes;
    }
    measured[i] |= 1;
  }
  int64_t shift = int64_t(bottoms[end - 1]) - oldLast;
  // Later rows move by the same amount, here to 50 and 70, and together count as one change.
  if (shift != 0) {
    for (UINT i = end; i < count; ++i) bottoms[i] = int(std::clamp<int64_t>(int64_t(bottoms[i]) + shift, INT32_MIN, INT32_MAX));
    ++r.changes;
  }
  r.totalChanged = (count ? bottoms[count - 1] : 0) != oldTotal;
  if (result) *result = r;
  return r.changes;
}

bool CRowTable::FindBottom(int y, UINT *row) const {
  auto at = std::lower_bound(bottoms.begin(), bottoms.begin() + count, y);
  UINT found = UINT(at - bottoms.begin());
  if (row) *row = found;
  return found < count && bottoms[found] == y;
}

UINT CRowTable::RowsIn(int y0, int y1, UINT *first, UINT *end) const {
  UINT a = 0, b = 0;
  // A row ending exactly at y0 lies above the range. With bottoms 20, 40, 60, asking for 20 to 40
  // yields row 1 alone.
  if (FindBottom(y0, &a)) ++a;
  FindBottom(y1, &b);
  // The row below y1's row ends the range, never beyond the table.
  b = std::min(b + 1, count);
  // When y0 lies at or below the last bottom, this leaves an empty range at the count.
  a = std::min(a, b);
  if (first) *first = a;
  if (end) *end = b;
  return b - a;
}
