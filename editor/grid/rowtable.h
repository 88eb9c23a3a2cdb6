// Grid helper (row layout): CRowTable, the rows' heights and bottoms, which are measured.
// CRowTable: the vertical geometry of the segment grid: each row's bottom edge (prefix sums
// of the heights, the first row starting at 0) and whether its height was measured.
#pragma once
#include <vector>
#include <win32/types.h>

// What SetHeights changed.
struct ROW_HEIGHTS_RESULT {
  UINT changes;
  bool totalChanged;
  int anchorShift;  // how far the content at the anchor moved
};

class CRowTable {
 public:
  // `count` rows of `height`, none measured.
  void Reset(UINT count, int height);
  void InvalidateAll();
  void Invalidate(UINT first, UINT end);
  // Both lowered to the count; true when a range is left.
  bool ClampRange(UINT *first, UINT *end) const;
  int GetTop(UINT row) const;
  int GetBottom(UINT row) const;
  void GetTopAt(UINT row, int base, UINT *rowOut, int *y) const;
  int GetOffset(UINT row, int y) const;
  // The measured heights of the rows (0 for unmeasured ones), clipped to the table; the
  // number written.
  UINT GetHeights(UINT first, UINT end, int *out) const;
  // Replaces the heights of rows first to end - 1 (clipped to the table) and moves every
  // later row; the number of changes.
  UINT SetHeights(UINT first, UINT end, UINT anchorY, const int *heights, ROW_HEIGHTS_RESULT *result);
  // The first row whose bottom is at or below y (the count when none); true when it is y.
  bool FindBottom(int y, UINT *row) const;
  // The rows y0 to y1 touch (the row containing y0 to the one after y1's, within the
  // table). The number.
  UINT RowsIn(int y0, int y1, UINT *first, UINT *end) const;

  UINT Count() const { return count; }
  bool IsMeasured(UINT row) const { return row < count && (measured[row] & 1); }

 private:
  std::vector<int> bottoms;
  std::vector<unsigned char> measured;
  UINT count = 0;
};
