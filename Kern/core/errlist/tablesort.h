// The error table's row logic that needs no list object: the column identifiers, the
// number-aware text order, the sort mode a header click asks for, the comment cell text,
// the orders of the rows and the tree of a grouping.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>
#include <win32/types.h>

// The fixed columns of the error table; the title of column c is interface text 1302 + c.
enum ERROR_COL_INDEX : int {
  ECI_NUMBER = 0,
  ECI_SEGMENT = 1,
  ECI_ERRORTYPE = 2,
  ECI_ERRORMESSAGE = 3,
  ECI_ERRORVALUE = 4,
  ECI_WEIGHT = 5,
  ECI_STATE = 6,
  ECI_COMMENT = 7,
  ECI_IMPORTFILE = 8,
  ECI_EXTERNALMATCH = 9,
  ECI_ERRORGROUP = 10,
  ECI_DISPLAYVALUE = 11,
  ECI_SOURCE = 12,
  ECI_TARGET = 13,
  ECI_EID = 14,
  ECI_GROUPED = 15,  // the group column while the rows are grouped
  ECI_COUNT = 16,
};

// The shown columns of a table without a layout of its own, in display order.
constexpr int kDefaultErrorColumns[] = {ECI_NUMBER,     ECI_SEGMENT, ECI_ERRORTYPE, ECI_ERRORMESSAGE,
                                        ECI_ERRORVALUE, ECI_WEIGHT,  ECI_STATE,     ECI_IMPORTFILE};

// The columns whose cell texts are made once per rebuild (one text per entry).
bool HasCellTextArray(int column);

// Sort modes.
enum : int { kSortAscending = 0, kSortDescending = 1, kSortGrouped = 2 };

// Ascending order of two texts by their leading decimal numbers (read as wcstol reads them),
// a text with a number before one without, then the rest code unit by code unit. Negative,
// zero or positive. Null counts as the empty text.
int CompareNumberAware(const WCHAR *a, const WCHAR *b);

// Texts compared code unit by code unit, unsigned; null counts as the empty text.
int CompareCodeUnits(const WCHAR *a, const WCHAR *b);

// What a header click on the column `column` asks for: the column to sort and its mode.
// `clicks` is the click count the view reports, `sortColumn` the column of the last sort.
struct SORT_REQUEST {
  int column;
  int mode;
};
SORT_REQUEST SortForClick(int column, int sortColumn, int clicks);

// The comment column's text: cut at the first line end and after 127 characters; when 127
// were taken, the last three become full stops. The buffer holds 128 characters.
constexpr size_t kCommentCellChars = 128;
void CommentCellText(const WCHAR *comment, WCHAR (&buffer)[kCommentCellChars]);

// The text colour of an entry's row by its state.
COLORREF StateColor(int32_t state);

// The cell flags of the grid face from the tree-list item flags.
int GridCellFlags(int itemFlags);

// Reorders entry rows by the texts of one column (texts[v] for entry v; equal pointers are
// equal texts), descending when asked; ties keep the entry order.
void SortRowsByTexts(std::vector<uint32_t> &rows, const std::vector<const WCHAR *> &texts, bool descending);

// One row of a grouped table.
struct _LINKITEM {
  int32_t parent;  // row position of the group header, -1 at the top
  uint32_t value;  // entry index, or entry count + group number for a header
  uint8_t flags;
};

struct GROUP_TREE {
  std::vector<uint32_t> rows;
  std::vector<_LINKITEM> links;
  std::vector<const WCHAR *> headers;  // text of group header g
};

// The key texts of the grouping levels: keys[level][entry].
using GroupKeys = std::vector<const std::vector<const WCHAR *> *>;

// Orders the rows for a grouping: by the key texts level by level, then by segment.
void SortRowsForGrouping(std::vector<uint32_t> &rows, const GroupKeys &keys,
                         const std::function<int32_t(uint32_t)> &segmentOf);

// Builds the tree over rows sorted for the grouping. A key that only one row has on the
// deepest level gets no header of its own. `deepest` (one text per entry) receives each
// entry's deepest key text.
void BuildGroupTree(const std::vector<uint32_t> &rows, const GroupKeys &keys, uint32_t entryCount, GROUP_TREE &tree,
                    std::vector<const WCHAR *> &deepest);
