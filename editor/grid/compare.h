// iEditView part, correction compare: the merged text of the row-selection mode's current row.
// The correction compare of the segment grid's current row in row-selection mode: the
// current target and the original the comments module recorded, merged into one text whose
// passages are numbered as the compare document styles them.
#pragma once
#include <vector>
#include <win32/types.h>
#include <interfaces/language.h>

// Style numbers of the merged text (the compare document's styles).
enum : DWORD { COMPARE_DELETED = 0, COMPARE_INSERTED = 1, COMPARE_UNCHANGED = 2 };
// Kinds of a difference item as the grid asks for them (current text first, original
// second): a common passage (position in the current text), a passage only the current
// text has (position there) and one only the original has (position in the original).
enum : DWORD { COMPARE_COMMON = 0, COMPARE_ONLY_CURRENT = QVDELTA_DELETED, COMPARE_ONLY_ORIGINAL = QVDELTA_INSERTED };

// The item's position and length held in its text (the original for a passage only the
// original has, else the current text): a position past the end becomes the end, a length
// of -1 or past the end reaches to the end. Other kinds stay as they are.
void ClampCompareItem(DELTA_ITEM *item, UINT currentLength, UINT originalLength);

struct COMPARE_TEXT {
  std::vector<WCHAR> text;    // closed by a zero character (not counted)
  std::vector<DWORD> styles;  // one per character
  UINT Length() const { return static_cast<UINT>(styles.size()); }
};

// The merged text of the items taken in order, each held in its text first: passages both
// texts have as unchanged, a passage only the current text has as inserted, one only the
// original has as deleted; what the original has after the last item is unchanged. Items
// of another kind are passed over.
void MergeCompareText(const WCHAR *current, UINT currentLength, const WCHAR *original, UINT originalLength,
                      const DELTA_ITEM *items, ULONG count, COMPARE_TEXT *out);
