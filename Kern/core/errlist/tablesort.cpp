// The error table's row logic: text order, header clicks, comment cells, sorting and grouping.
#include "tablesort.h"

#include <algorithm>
#include <interfaces/treelist.h>
#include <win32/gdi.h>
#include <win32/wstring.h>

namespace {

const WCHAR *OrEmpty(const WCHAR *text) { return text ? text : u""; }

// Neither text may be null. A text that is the beginning of a longer one sorts first, because its
// terminator 0 is below any other unit.
int CompareUnits(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    const auto x = static_cast<uint16_t>(*a), y = static_cast<uint16_t>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

bool SameText(const WCHAR *a, const WCHAR *b) { return a == b || CompareCodeUnits(a, b) == 0; }

const WCHAR *TextAt(const std::vector<const WCHAR *> &texts, uint32_t v) {
  return v < texts.size() ? OrEmpty(texts[v]) : u"";
}

}  // namespace

int CompareCodeUnits(const WCHAR *a, const WCHAR *b) { return CompareUnits(OrEmpty(a), OrEmpty(b)); }

bool HasCellTextArray(int column) {
  return (column >= ECI_SEGMENT && column <= ECI_STATE) || (column >= ECI_IMPORTFILE && column <= ECI_DISPLAYVALUE) ||
         column == ECI_GROUPED;
}

int CompareNumberAware(const WCHAR *a, const WCHAR *b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  WCHAR *endA = nullptr, *endB = nullptr;
  const LONG numberA = wcstol(a, &endA, 10), numberB = wcstol(b, &endB, 10);
  // wcstol leaves the end pointer at the start when it finds no digits. That tells "0" from a text
  // without a number, as both give the value 0.
  const bool hasA = endA && endA != a, hasB = endB && endB != b;
  if (hasA && hasB) {
    if (numberA != numberB) return numberA < numberB ? -1 : 1;
    // Only the rest after the digits decides now: "7a" comes before "7b", while "007" and "7"
    // compare as equal.
    return CompareUnits(endA, endB);
  }
  if (hasA != hasB) return hasA ? -1 : 1;
  return CompareUnits(a, b);
}

SORT_REQUEST SortForClick(int column, int sortColumn, int clicks) {
  // The count belongs to the column sorted last; a click on another column starts at 0, ascending.
  const int m = column == sortColumn ? clicks : 0;
  switch (column) {
    case ECI_ERRORTYPE:
      // Counts 0, 1 and 2 pass through as ascending, descending and grouped; 3 or more, or a
      // negative count, starts again at ascending.
      return {column, m >= 3 || m < 0 ? 0 : m};
    case ECI_ERRORMESSAGE:
      return {column, m > 2 || m < 0 ? 0 : m};
    case ECI_GROUPED:
      return {ECI_ERRORTYPE, kSortAscending};
    default:
      return {column, m == 1 ? kSortDescending : kSortAscending};
  }
}

void CommentCellText(const WCHAR *comment, WCHAR (&buffer)[kCommentCellChars]) {
  size_t n = 0;
  for (const WCHAR *p = OrEmpty(comment); *p && *p != u'\r' && *p != u'\n' && n < kCommentCellChars - 1; ++p)
    buffer[n++] = *p;
  if (n == kCommentCellChars - 1)
    for (size_t i = n - 3; i < n; ++i) buffer[i] = u'.';
  buffer[n] = 0;
}

COLORREF StateColor(int32_t state) {
  switch (state) {
    case 1:  // an error
      return 0x0000FF;
    case 2:  // no error
    case 7:  // a reference
      return 0x00C000;
    case 3:  // a KO error
      return 0x0000C0;
    case 6:  // potentially
      return 0x8B008B;
    default:
      return GetSysColor(COLOR_WINDOWTEXT);
  }
}

int GridCellFlags(int itemFlags) {
  int flags = 0;
  if (!(itemFlags & (2 | 4)) || (itemFlags & 1)) flags |= CCF_NOEDIT;
  if (itemFlags & TLIF_OWNERDRAW) flags |= CCF_OWNERDRAW;
  if (!(itemFlags & TLIF_EDITABLE)) flags |= CCF_READONLY;
  return flags;
}

void SortRowsByTexts(std::vector<uint32_t> &rows, const std::vector<const WCHAR *> &texts, bool descending) {
  std::sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
    const WCHAR *a = TextAt(texts, x), *b = TextAt(texts, y);
    // Descending swaps the arguments instead of reversing the final result, so ties still go to
    // the lower entry index. That tie-break also gives std::sort, which is not stable, one
    // definite order.
    const int order = a == b ? 0 : (descending ? CompareNumberAware(b, a) : CompareNumberAware(a, b));
    return order != 0 ? order < 0 : x < y;
  });
}

void SortRowsForGrouping(std::vector<uint32_t> &rows, const GroupKeys &keys,
                         const std::function<int32_t(uint32_t)> &segmentOf) {
  std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
    for (const auto *level : keys) {
      const WCHAR *a = TextAt(*level, x), *b = TextAt(*level, y);
      if (a == b) continue;
      if (const int order = CompareNumberAware(a, b)) return order < 0;
    }
    return segmentOf(x) < segmentOf(y);
  });
}

void BuildGroupTree(const std::vector<uint32_t> &rows, const GroupKeys &keys, uint32_t entryCount, GROUP_TREE &tree,
                    std::vector<const WCHAR *> &deepest) {
  tree = GROUP_TREE{};
  const size_t depth = keys.size();
  // The number of leading levels in which two rows agree.
  auto agreeing = [&](uint32_t x, uint32_t y) {
    size_t n = 0;
    while (n < depth && SameText(TextAt(*keys[n], x), TextAt(*keys[n], y))) ++n;
    return n;
  };
  std::vector<int32_t> chain;  // row positions of the open group headers
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint32_t v = rows[i];
    // up counts the leading levels shared with the row above, down those shared with the row
    // below. This needs rows already in grouping order, where equal keys are neighbours.
    const size_t up = i > 0 ? agreeing(rows[i - 1], v) : 0;
    const size_t down = i + 1 < rows.size() ? agreeing(v, rows[i + 1]) : 0;
    if (chain.size() > up) chain.resize(up);
    // With two levels and the keys (A,x), (A,x), (A,y): row one has down 2 and opens A and x; row
    // two has down 1 but up 2, so x stays open for it; row three has up 1, which closes x, and
    // down 0, so it sits directly under A.
    const size_t levels = depth == 0 ? 0 : (down == depth ? depth : depth - 1);
    while (chain.size() < levels) {
      // rows and links grow together, so a row position serves as parent index in both. Values
      // below entryCount are entries; with 10 entries, header 0 has the value 10.
      const auto group = static_cast<uint32_t>(tree.headers.size());
      tree.headers.push_back(TextAt(*keys[chain.size()], v));
      tree.links.push_back({chain.empty() ? -1 : chain.back(), entryCount + group, TLIF_COLLAPSED});
      tree.rows.push_back(entryCount + group);
      chain.push_back(static_cast<int32_t>(tree.rows.size() - 1));
    }
    tree.links.push_back({chain.empty() ? -1 : chain.back(), v, TLIF_COLLAPSED});
    tree.rows.push_back(v);
    if (depth > 0 && v < deepest.size()) deepest[v] = TextAt(*keys[depth - 1], v);
  }
}
