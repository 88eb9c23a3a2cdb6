// Coded text: attributed copies, the tag-keeping splice and the coded-text editor.
#include "codedtext.h"

#include <algorithm>
#include <cstring>

namespace {
// Start is limited first and end is then raised to it, so a reversed range becomes empty. For
// length 10, 4..20 becomes 4..10, 7..3 becomes 7..7 and 12..5 becomes 10..10.
void ClampRange(UINT length, UINT *start, UINT *end) {
  *start = std::min(*start, length);
  *end = std::min(std::max(*end, *start), length);
}
}  // namespace

CODED_TEXT CopyAttributedRange(const WCHAR *text, const DWORD *marks, UINT length, UINT start, UINT end) {
  CODED_TEXT copy;
  if (!text) return copy;
  ClampRange(length, &start, &end);
  copy.text.assign(text + start, end - start);
  if (marks)
    copy.marks.assign(marks + start, marks + end);
  else
    copy.marks.assign(end - start, 0);
  return copy;
}

UINT SpliceKeepingTags(CODED_TEXT &coded, UINT start, UINT end, const WCHAR *fresh, UINT freshLength,
                       DWORD defaultAttribute) {
  // One mark per character must hold before the range is cut, since the same bounds are used on
  // both arrays.
  coded.marks.resize(coded.text.size(), 0);
  ClampRange(coded.Length(), &start, &end);
  CODED_TEXT middle;
  if (fresh) middle.text.assign(fresh, freshLength);
  middle.marks.assign(middle.text.size(), defaultAttribute);
  // Tags are gathered before the range is overwritten, in their old order and with their full
  // marks. Replacing "ab", a tag T and "c" by "xy" gives "xyT" and returns 3.
  for (UINT i = start; i < end; ++i) {
    if (!(coded.marks[i] & kTagAttribute)) continue;
    middle.text.push_back(coded.text[i]);
    middle.marks.push_back(coded.marks[i]);
  }
  coded.text.replace(start, end - start, middle.text);
  coded.marks.erase(coded.marks.begin() + start, coded.marks.begin() + end);
  coded.marks.insert(coded.marks.begin() + start, middle.marks.begin(), middle.marks.end());
  return middle.Length();
}

void CCodedTextEditor::Assign(const WCHAR *text, const DWORD *marks, UINT length) {
  // A null text is taken as empty, and its length is then ignored.
  coded = CopyAttributedRange(text ? text : u"", marks, text ? length : 0, 0, length);
}

CODED_TEXT CCodedTextEditor::FromPlain(const WCHAR *text, UINT length) {
  CODED_TEXT plain;
  if (text) plain.text.assign(text, length);
  plain.marks.assign(plain.text.size(), 0);
  return plain;
}

void CCodedTextEditor::Clamp(UINT *start, UINT *end) const { ClampRange(coded.Length(), start, end); }

void CCodedTextEditor::ReplaceKeepingTags(UINT start, UINT end, const WCHAR *fresh, UINT freshLength, UINT *newEnd) {
  Clamp(&start, &end);
  UINT n = 0;
  if (hidden == kTagAttribute) {
    n = SpliceKeepingTags(coded, start, end, fresh, freshLength);
  } else {
    // Another hidden attribute: the same splice over that bit.
    CODED_TEXT middle = FromPlain(fresh, freshLength);
    // The range was clamped above, so each index has a mark.
    for (UINT i = start; i < end; ++i)
      if (coded.marks[i] & hidden) {
        middle.text.push_back(coded.text[i]);
        middle.marks.push_back(coded.marks[i]);
      }
    ReplaceCoded(start, end, middle, nullptr);
    n = middle.Length();
  }
  if (newEnd) *newEnd = start + n;
}

void CCodedTextEditor::ReplaceCoded(UINT start, UINT end, const CODED_TEXT &fresh, UINT *newEnd) {
  Clamp(&start, &end);
  coded.text.replace(start, end - start, fresh.text);
  coded.marks.erase(coded.marks.begin() + start, coded.marks.begin() + end);
  // Padded with 0 or cut to the length of the text, so that a fresh text with too few or too many
  // marks cannot shift those behind it.
  std::vector<DWORD> marks = fresh.marks;
  marks.resize(fresh.text.size(), 0);
  coded.marks.insert(coded.marks.begin() + start, marks.begin(), marks.end());
  if (newEnd) *newEnd = start + fresh.Length();
}

UINT CCodedTextEditor::Move(UINT start, UINT end, UINT position) {
  Clamp(&start, &end);
  position = std::min(position, coded.Length());
  // A target inside the range or at either edge would change nothing.
  if (position >= start && position <= end) return start;
  CODED_TEXT moved = CopyAttributedRange(coded.text.data(), coded.marks.data(), coded.Length(), start, end);
  ReplaceCoded(start, end, CODED_TEXT{}, nullptr);
  // Removing the range shifts everything behind it. Moving 1..3 of "abcdef" to 5 leaves "adef",
  // the target becomes 3, and the result is "adebcf".
  if (position > end) position -= end - start;
  ReplaceCoded(position, position, moved, nullptr);
  return position;
}

UINT CCodedTextEditor::CountHidden(UINT start, UINT end) const {
  Clamp(&start, &end);
  UINT n = 0;
  for (UINT i = start; i < end; ++i)
    if (coded.marks[i] & hidden) ++n;
  return n;
}

bool CCodedTextEditor::CopyOut(IMalloc *allocator, WCHAR **text, DWORD **marks) const {
  *text = nullptr;
  *marks = nullptr;
  // The extra element closes both blocks and keeps them from being empty for an empty text.
  const size_t n = coded.text.size();
  *text = static_cast<WCHAR *>(allocator->Alloc((n + 1) * sizeof(WCHAR)));
  *marks = static_cast<DWORD *>(allocator->Alloc((n + 1) * sizeof(DWORD)));
  // The caller gets both blocks or neither, so there is nothing to free after false.
  if (!*text || !*marks) {
    if (*text) allocator->Free(*text);
    if (*marks) allocator->Free(*marks);
    *text = nullptr;
    *marks = nullptr;
    return false;
  }
  if (n) std::memcpy(*text, coded.text.data(), n * sizeof(WCHAR));
  (*text)[n] = 0;
  if (n) std::memcpy(*marks, coded.marks.data(), n * sizeof(DWORD));
  (*marks)[n] = 0;
  return true;
}

namespace {
// Items are moved as raw bytes, so they must not hold pointers into themselves.
struct ITEM40 {
  unsigned char bytes[40];
};
static_assert(sizeof(ITEM40) == 40);

void Sort40(ITEM40 *items, ptrdiff_t lo, ptrdiff_t hi, int (*compare)(const void *, const void *)) {
  while (lo < hi) {
    // A copy, because the swaps below may move the middle item while it is still compared against.
    ITEM40 pivot = items[lo + (hi - lo) / 2];
    ptrdiff_t i = lo, j = hi;
    while (i <= j) {
      while (compare(&items[i], &pivot) < 0) ++i;
      while (compare(&items[j], &pivot) > 0) --j;
      // Both indexes step on even when they meet; otherwise the loop would not end. Equal items
      // are swapped too, so their order is not kept.
      if (i <= j) {
        if (i != j) std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    }
    // The smaller part recursively, the larger in the loop: the depth stays logarithmic.
    if (j - lo < hi - i) {
      // Now lo..j holds nothing greater than the pivot and i..hi nothing smaller; an item left
      // between them is already in place.
      Sort40(items, lo, j, compare);
      lo = i;
    } else {
      Sort40(items, i, hi, compare);
      hi = j;
    }
  }
}
}  // namespace

void QuickSortItems40(void *items, UINT count, int (*compare)(const void *, const void *)) {
  if (!items || count < 2 || !compare) return;
  // The bounds are signed because j can drop to -1 when the pivot ends up first.
  Sort40(static_cast<ITEM40 *>(items), 0, static_cast<ptrdiff_t>(count) - 1, compare);
}
