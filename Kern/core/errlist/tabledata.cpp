// The error list as a table: column titles, cell texts, the rows and their order, grouping,
// and the two data faces through which a tree-list view or a grid reads the list.
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <interfaces/frame.h>
#include <win32/icon.h>
#include "coretexts.h"
#include "errlist.h"
#include "objects/guarded.h"
#include "objects/strings.h"

namespace {

// Holds the list as one array of texts per stored column, indexed by entry number, and a separate
// order of rows that sorting changes without moving the entries. RebuildTable fills both, SortBy
// reorders the rows, and GroupBy swaps them for a tree in which numbers from entries.size()
// upwards stand for group headers, until Ungroup takes them out. The two data faces speak in
// positions: ColumnAt turns a column position into a column id and rows gives the entry number,
// with which CellText finds or makes the text.
constexpr size_t kMaxGroupKeys = 32;

}  // namespace

// ---- presentation state ----

IFrameTable *iErrorList::FrameTable() {
  IFrameHost *frame = nullptr;
  // A null answer means there is no frame or no table to show the list. Otherwise the caller owns
  // a reference and must release it; the frame's own reference ends here.
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return nullptr;
  IFrameTable *table = nullptr;
  if (FAILED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table)))) table = nullptr;
  frame->Release();
  return table;
}

void iErrorList::ResetPresentation() {
  currentEntry = -1;
  selectedRows = 0;
  sortColumn = -1;
  sortMode = 0;
  // Ungroup brings back the visible columns saved by GroupBy, so it runs while the grouped state
  // is still whole, before rows and titles are cleared.
  Ungroup();
  rows.clear();
  for (int c = 0; c < ECI_COUNT; ++c) {
    titles[c] = nullptr;
    hasCellTexts[c] = false;
    cellTexts[c].clear();
  }
  segmentCache.clear();
  visibleRows = 0;
  // A list being destroyed hands itself to nobody.
  if (refcount.load() <= 0) return;
  IFrameTable *table = FrameTable();
  if (!table) return;
  table->SetData(static_cast<ITableDataW *>(this));
  table->SetSelection(-1, -1);
  table->Release();
  EmptySegmentDisplays();
}

void iErrorList::BuildTitles() {
  // The title strings are numbered in a row from IDS_COLUMN_FIRST, so the order of the column ids
  // before ECI_GROUPED must match the order of those strings.
  for (int c = 0; c < ECI_GROUPED; ++c) titles[c] = Intern(CoreTexts().GetString(IDS_COLUMN_FIRST + static_cast<UINT>(c)));
  // The grouped column takes its title from GroupBy; here it only gets an empty text if it has
  // none.
  if (!titles[ECI_GROUPED]) titles[ECI_GROUPED] = pool.Empty();
}

void iErrorList::RebuildTable() {
  MakePages();
  filterDocuments.clear();
  std::vector<const WCHAR *> documentLabels;
  Ungroup();
  titles[ECI_GROUPED] = nullptr;
  BuildTitles();
  for (int c = 0; c < ECI_COUNT; ++c) {
    cellTexts[c].clear();
    hasCellTexts[c] = HasCellTextArray(c);
  }
  rows.clear();
  // One label per document: the project look-up is asked once for each.
  std::map<std::pair<const WCHAR *, const WCHAR *>, const WCHAR *> labels;
  std::u16string text;
  for (ULONG v = 0; v < entries.size(); ++v) {
    const ERROR_ITEM &e = entries[v];
    // The map compares pointers, not characters, so the look-up is saved only for entries that
    // share the same file name pointers.
    auto &label = labels[{e.sourceFile, e.targetFile}];
    if (!label) {
      DocumentText(e, text);
      label = Intern(text.c_str());
    }
    // Both lists grow together, so a filter document and its label share an index. Only the source
    // file counts: entries with the same source and different targets get one filter item, with
    // the label met first.
    if (FilterDocument(e.sourceFile) < 0) {
      filterDocuments.push_back(e.sourceFile);
      documentLabels.push_back(label);
    }
    // Each array filled here gets exactly one text per entry, even an empty one, so that index v
    // means the same entry in all of them. Columns without a push here, such as number or comment,
    // are worked out in CellText.
    cellTexts[ECI_SEGMENT].push_back(pool.Empty());
    cellTexts[ECI_ERRORTYPE].push_back(e.errorType ? e.errorType : pool.Empty());
    cellTexts[ECI_ERRORMESSAGE].push_back(e.message ? e.message : pool.Empty());
    cellTexts[ECI_ERRORVALUE].push_back(e.value ? e.value : pool.Empty());
    WeightText(e, text);
    cellTexts[ECI_WEIGHT].push_back(Intern(text.c_str()));
    cellTexts[ECI_STATE].push_back(Intern(StateText(e.state)));
    cellTexts[ECI_IMPORTFILE].push_back(label);
    ExternalMatchText(e, text);
    cellTexts[ECI_EXTERNALMATCH].push_back(Intern(text.c_str()));
    GroupText(e, text);
    cellTexts[ECI_ERRORGROUP].push_back(Intern(text.c_str()));
    cellTexts[ECI_DISPLAYVALUE].push_back(e.displayValue ? e.displayValue : pool.Empty());
    cellTexts[ECI_GROUPED].push_back(pool.Empty());
    rows.push_back(v);
  }
  FillFilterPage(documentLabels);
  visibleRows = static_cast<ULONG>(entries.size());
  // Until this is set, CellText answers an empty text for the segment column.
  segmentFormat = true;
  WriteStatusPanes();
  // The layout goes onto the main window's table once the rows are there to show.
  IFrameTable *table = FrameTable();
  LoadLayout(table);
  if (table) table->Release();
}

void iErrorList::AppendTableRow(ULONG index) {
  // ResetPresentation clears this mark, so between a reset and the next rebuild no row is added;
  // RebuildTable then takes the entry in with the others.
  if (!hasCellTexts[ECI_ERRORTYPE] || index >= entries.size()) return;
  const ERROR_ITEM &e = entries[index];
  std::u16string text;
  const auto put = [&](int c, const WCHAR *value) {
    // Brings the array to exactly index texts first, so the value lands at its entry's number.
    // With 5 texts and index 7, places 5 and 6 are filled with empty texts; with 9 texts, the last
    // two are cut off.
    cellTexts[c].resize(index, pool.Empty());
    cellTexts[c].push_back(value ? value : pool.Empty());
  };
  put(ECI_SEGMENT, nullptr);
  put(ECI_ERRORTYPE, e.errorType);
  put(ECI_ERRORMESSAGE, e.message);
  put(ECI_ERRORVALUE, e.value);
  WeightText(e, text);
  put(ECI_WEIGHT, Intern(text.c_str()));
  put(ECI_STATE, Intern(StateText(e.state)));
  DocumentText(e, text);
  put(ECI_IMPORTFILE, Intern(text.c_str()));
  ExternalMatchText(e, text);
  put(ECI_EXTERNALMATCH, Intern(text.c_str()));
  GroupText(e, text);
  put(ECI_ERRORGROUP, Intern(text.c_str()));
  put(ECI_DISPLAYVALUE, e.displayValue);
  put(ECI_GROUPED, nullptr);
  rows.push_back(static_cast<uint32_t>(index));
}

LONG iErrorList::RowEntry(ULONG row) const {
  // In a grouped table a header row has a value past the entries and answers -1, which callers
  // take as "no entry".
  if (grouped) return row < links.size() && links[row].value < entries.size() ? static_cast<LONG>(links[row].value) : -1;
  return row < rows.size() ? static_cast<LONG>(rows[row]) : -1;
}

// ---- cell texts ----

const WCHAR *iErrorList::CellText(int column, uint32_t v) {
  // A number past the entries stands for a group header, which has text only in the grouped
  // column.
  const bool entry = v < entries.size();
  switch (column) {
    case ECI_NUMBER:
      if (!entry) return u"";
      // Number and segment cells share cellBuffer, so the answer holds only until the next such
      // call. Numbers are shown from 1: entry 0 gives "1".
      WcsFormat(cellBuffer, static_cast<int>(std::size(cellBuffer)), u"%i", static_cast<int>(v) + 1);
      return cellBuffer;
    case ECI_SEGMENT:
      if (!entry || !segmentFormat) return u"";
      WcsFormat(cellBuffer, static_cast<int>(std::size(cellBuffer)), u"%i ", entries[v].segment + 1);
      return cellBuffer;
    case ECI_COMMENT: {
      WCHAR *comment = nullptr;
      // When comments are not shown as text the cell stays empty here, and GridDrawCell draws a
      // mark instead.
      if (!entry || !CommentsAsText() || FAILED(GetComment(v, allocator, &comment)) || !comment) return u"";
      CommentCellText(comment, commentBuffer);
      allocator->Free(comment);
      return commentBuffer;
    }
    case ECI_SOURCE:
    case ECI_TARGET: {
      WCHAR *segment = nullptr;
      const HRESULT hr = column == ECI_SOURCE ? GetSourceSegment(v, allocator, &segment)
                                              : GetTargetSegment(v, allocator, &segment);
      if (!entry || FAILED(hr) || !segment) return u"";
      // The segment belongs to the allocator and is freed right away, so the kept copy is what the
      // caller gets.
      const WCHAR *kept = Intern(segment);
      allocator->Free(segment);
      return kept;
    }
    case ECI_EID:
      return entry && entries[v].errorId ? entries[v].errorId : u"";
    default:
      break;
  }
  if (column == ECI_GROUPED && !entry) {
    // With 10 entries, value 12 is header 2.
    const size_t group = v - entries.size();
    return group < groupHeaders.size() && groupHeaders[group] ? groupHeaders[group] : u"";
  }
  if (column < 0 || column >= ECI_COUNT) return u"";
  const auto &texts = cellTexts[column];
  return v < texts.size() && texts[v] ? texts[v] : u"";
}

const WCHAR *iErrorList::PositionText(int column, ULONG row) {
  const int c = column < 0 ? -1 : ColumnAt(static_cast<unsigned>(column));
  if (c < 0 || row >= rows.size()) return u"";
  return CellText(c, rows[row]);
}

// ---- the tree-list view's data ----

HRESULT iErrorList::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = static_cast<int>(visibleColumns.size());
  *items = static_cast<int>(rows.size());
  return S_OK;
}

HRESULT iErrorList::TreeColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = GridColumnTitle(static_cast<int>(column));
  return S_OK;
}

HRESULT iErrorList::TreeGetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  // The empty text is set before the look-up, so the caller has a valid pointer even if
  // PositionText throws.
  return Guarded([&] {
    *text = u"";
    *text = PositionText(static_cast<int>(column), item);
    return S_OK;
  });
}

HRESULT iErrorList::StoreCellText(int column, int item, const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    const int c = column < 0 ? -1 : ColumnAt(static_cast<unsigned>(column));
    // Columns without a text array are worked out on request and cannot be stored into.
    if (c < 0 || !hasCellTexts[c] || item < 0 || static_cast<size_t>(item) >= rows.size()) return E_FAIL;
    const uint32_t v = rows[static_cast<size_t>(item)];
    if (v >= cellTexts[c].size()) return E_FAIL;
    // Only the table's copy changes, not the entry, so the next RebuildTable replaces it with the
    // entry's own text.
    cellTexts[c][v] = Intern(text);
    return S_OK;
  });
}

HRESULT iErrorList::GetItemInfo(unsigned column, unsigned item, int *flags) {
  if (!flags) return E_POINTER;
  int f = grouped && item < links.size() ? static_cast<int>(links[item].flags) : static_cast<int>(TLIF_COLLAPSED);
  const int c = ColumnAt(column);
  if (c == ECI_GROUPED) f |= TLIF_TREE;
  if (c == ECI_COMMENT && !CommentsAsText()) f |= TLIF_OWNERDRAW;
  *flags = f;
  // These three columns answer S_OK for any item, as they need no text array; the others need one
  // and an existing row. The flags are set in both cases.
  if (c == ECI_NUMBER || c == ECI_COMMENT || c == ECI_GROUPED) return S_OK;
  return c >= 0 && hasCellTexts[c] && item < rows.size() ? S_OK : E_FAIL;
}

HRESULT iErrorList::GetParent(unsigned item, unsigned *parent) {
  if (!parent) return E_POINTER;
  // Without grouping there are no links, so any item is refused. A row at the top level answers
  // S_FALSE and leaves parent untouched.
  if (item >= links.size()) return E_INVALIDARG;
  const int32_t p = links[item].parent;
  if (p < 0 || static_cast<size_t>(p) >= rows.size()) return S_FALSE;
  *parent = static_cast<unsigned>(p);
  return S_OK;
}

HRESULT iErrorList::GetTextColor(unsigned, unsigned item, COLORREF *color) {
  if (!color) return E_POINTER;
  const LONG v = RowEntry(item);
  // Group headers have no entry and so no state to take a colour from.
  if (v < 0 || static_cast<ULONG>(v) >= entries.size()) return E_NOTIMPL;
  *color = StateColor(entries[static_cast<ULONG>(v)].state);
  return S_OK;
}

HRESULT iErrorList::GetExtent(unsigned column, unsigned, int size[2]) {
  if (!size) return E_POINTER;
  // The comment mark needs a fixed width, 20 for the icon of 16. Other columns have no extent of
  // their own, which GetColumnInfo reports as width 0.
  if (ColumnAt(column) == ECI_COMMENT && !CommentsAsText()) {
    size[0] = 20;
    size[1] = 0;
    return S_OK;
  }
  size[0] = size[1] = 0;
  return E_INVALIDARG;
}

// ---- the grid's data ----

const WCHAR *iErrorList::GridGetText(int column, int row) {
  if (row < 0) return u"";
  // The grid gets a plain pointer and no error code, so an exception ends here as an empty text.
  try {
    return PositionText(column, static_cast<ULONG>(row));
  } catch (...) {
    return u"";
  }
}

const WCHAR *iErrorList::GridColumnTitle(int column) {
  const int c = column < 0 ? -1 : ColumnAt(static_cast<unsigned>(column));
  return c >= 0 && titles[c] ? titles[c] : u"";
}

HRESULT iErrorList::GetCellFlags(int column, int row, int *flags) {
  if (!flags) return E_POINTER;
  int itemFlags = 0;
  // Negative positions are caught before the casts, which would turn -1 into a huge unsigned
  // number. GetItemInfo may set flags and still fail, so they are put back to 0 in that case.
  if (column < 0 || row < 0 ||
      FAILED(GetItemInfo(static_cast<unsigned>(column), static_cast<unsigned>(row), &itemFlags))) {
    *flags = 0;
    return E_FAIL;
  }
  *flags = GridCellFlags(itemFlags);
  return S_OK;
}

const WCHAR *iErrorList::GetRowTitle(int row) {
  WcsFormat(rowTitle, static_cast<int>(std::size(rowTitle)), u"%i", row);
  return rowTitle;
}

HRESULT iErrorList::GetColumnInfo(int column, int kind, int *value) {
  if (!value) return E_POINTER;
  if (kind < 1 || kind > CCI_SELECTIONFRAME || kind == CCI_TEXTMARGIN || kind == CCI_ROWEXTRA) return E_INVALIDARG;
  const int c = column < 0 ? -1 : ColumnAt(static_cast<unsigned>(column));
  switch (kind) {
    case CCI_WIDTH: {
      int size[2] = {};
      *value = column >= 0 && SUCCEEDED(GetExtent(static_cast<unsigned>(column), 0, size)) ? size[0] : 0;
      break;
    }
    case CCI_EXTRAWIDTH:
      *value = 16;
      break;
    case CCI_ENTERCOMMAND:
      *value = 102;
      break;
    case CCI_ALIGN:
      *value = c == ECI_SEGMENT || c == ECI_WEIGHT ? 2 : 0;
      break;
    default:
      *value = 0;
      break;
  }
  return S_OK;
}

// The comment mark (icon 5 of the interface texts), 16 x 16 in the middle of the cell.
HRESULT iErrorList::GridDrawCell(HDC dc, const RECT *rect, int column, int row, DWORD) {
  const int c = column < 0 ? -1 : ColumnAt(static_cast<unsigned>(column));
  if (c != ECI_COMMENT) return E_INVALIDARG;
  const LONG v = row < 0 ? -1 : RowEntry(static_cast<ULONG>(row));
  // A comment cell with nothing to draw, such as a group header, still answers S_OK; E_INVALIDARG
  // is kept for other columns.
  if (!dc || !rect || CommentsAsText() || v < 0 || static_cast<ULONG>(v) >= entries.size()) return S_OK;
  const WCHAR *comment = entries[static_cast<ULONG>(v)].comment;
  if (!comment || !*comment) return S_OK;
  if (!commentIcon) commentIcon = CoreTexts().LoadIconImage(kCommentIcon, 16, 16, 0);
  // The icon is loaded at the first need and then reused. In a cell from 0 to 40 its left edge is
  // (0 + 40 - 16) / 2 = 12.
  if (commentIcon)
    DrawIconEx(dc, (rect->left + rect->right - 16) / 2, (rect->top + rect->bottom - 16) / 2, commentIcon, 16, 16, 0,
               nullptr, DI_NORMAL);
  return S_OK;
}

HRESULT iErrorList::ResetView() {
  return Guarded([&] {
    ResetPresentation();
    CloseKeptDocument();
    // A list without findings keeps no documents and no segment texts.
    if (entries.empty() && pending.empty()) {
      files.ClearFiles();
      segmentPool.Clear(false);
    }
    // While this is set SaveView does nothing, so the layout just reset is not saved over the
    // stored one.
    layoutPending = true;
    Commit();
    RebuildTable();
    return S_OK;
  });
}

HRESULT iErrorList::SaveView() {
  return Guarded([&] {
    if (layoutPending) return S_OK;
    if (IFrameTable *table = FrameTable()) {
      SaveLayout(table);
      table->Release();
    }
    return S_OK;
  });
}

// ---- order and grouping ----

void iErrorList::HeaderClick(int position, int clicks) {
  const int c = position < 0 ? -1 : ColumnAt(static_cast<unsigned>(position));
  if (c < 0) return;
  const SORT_REQUEST request = SortForClick(c, sortColumn, clicks);
  SortBy(request.column, request.mode, true);
}

void iErrorList::SortBy(int column, int mode, bool refresh) {
  if (column < 0 || column >= ECI_COUNT) return;
  // Columns without a text array can be sorted only if they have a case of their own below.
  if (!hasCellTexts[column] && column != ECI_NUMBER && column != ECI_SEGMENT && column != ECI_COMMENT) return;
  const int previous = sortColumn;
  sortColumn = column;
  IFrameTable *table = refresh ? FrameTable() : nullptr;
  LONG selectedRow = -1, selectedColumn = -1, remembered = -1;
  // The selection is remembered as an entry number, since row numbers lose their meaning in the
  // new order. A selected group header gives -1 and is not selected again.
  if (table && SUCCEEDED(table->GetSelection(&selectedRow, &selectedColumn)) && selectedRow >= 0)
    remembered = RowEntry(static_cast<ULONG>(selectedRow));
  // Headers must be gone before sorting, because the comparisons below index entries with the row
  // values.
  Ungroup();
  // Rows of entries dropped since the last rebuild leave the order.
  std::erase_if(rows, [&](uint32_t v) { return v >= entries.size(); });
  // The mode counts only for the column already sorted by; a change of column starts ascending.
  // After a reset sortColumn is -1, so the first sort is ascending whatever mode was asked for.
  const int effective = column == previous ? mode : kSortAscending;
  const bool descending = effective == kSortDescending;
  switch (column) {
    case ECI_NUMBER:
      // Row values are entry numbers, so sorting them by value brings back the order of the
      // entries.
      std::sort(rows.begin(), rows.end());
      if (descending) std::reverse(rows.begin(), rows.end());
      break;
    case ECI_SEGMENT:
      // Entries of the same segment keep their earlier order. Descending swaps the operands
      // instead of reversing the result, which would turn those ties round.
      std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
        return descending ? entries[y].segment < entries[x].segment : entries[x].segment < entries[y].segment;
      });
      break;
    case ECI_COMMENT:
      std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
        const WCHAR *a = entries[x].comment, *b = entries[y].comment;
        // When only the mark is shown, having a comment is all that counts: ascending puts rows
        // without one first.
        const int order = CommentsAsText() ? CompareCodeUnits(a, b) : (a != nullptr) - (b != nullptr);
        return descending ? order > 0 : order < 0;
      });
      break;
    case ECI_WEIGHT:
      SortRowsByTexts(rows, cellTexts[column], false);
      break;
    default:
      // Grouping exists for these two columns only; elsewhere the grouped mode ends as an
      // ascending text sort.
      if (effective == kSortGrouped && (column == ECI_ERRORTYPE || column == ECI_ERRORMESSAGE))
        GroupBy(column);
      else
        SortRowsByTexts(rows, cellTexts[column], descending);
      break;
  }
  sortMode = effective;
  if (!table) return;
  table->SetData(static_cast<ITableDataW *>(this));
  if (remembered >= 0)
    for (ULONG r = 0; r < rows.size(); ++r)
      if (RowEntry(r) == remembered) {
        table->SetSelection(static_cast<LONG>(r), selectedColumn);
        break;
      }
  table->Release();
}

void iErrorList::GroupBy(int column) {
  const auto at = std::find(visibleColumns.begin(), visibleColumns.end(), column);
  // A column that is not visible cannot be grouped by; rows and columns then stay as they are.
  if (at == visibleColumns.end()) return;
  // Saved whole before the key columns are taken out, as Ungroup puts this copy back.
  savedVisible = visibleColumns;
  std::vector<int> keyColumns;
  // The keys are the unbroken run of visible columns from the chosen one onwards whose ids lie
  // between ECI_ERRORTYPE and ECI_ERRORVALUE, kMaxGroupKeys at most. A column outside that range
  // ends the run, so the user's column order decides the depth of the tree.
  for (auto k = at; k != visibleColumns.end() && *k >= ECI_ERRORTYPE && *k <= ECI_ERRORVALUE &&
                    keyColumns.size() < kMaxGroupKeys;
       ++k)
    keyColumns.push_back(*k);
  std::u16string title;
  GroupKeys keys;
  for (int k : keyColumns) {
    if (!title.empty()) title += u" / ";
    if (titles[k]) title += titles[k];
    keys.push_back(&cellTexts[k]);
  }
  titles[ECI_GROUPED] = Intern(title.c_str());
  // Kept as an index because the erase makes the iterator unusable. Visible columns A, K1, K2, B
  // grouped from K1 become A, grouped, B.
  const auto first = at - visibleColumns.begin();
  visibleColumns.erase(at, at + static_cast<std::ptrdiff_t>(keyColumns.size()));
  visibleColumns.insert(visibleColumns.begin() + first, ECI_GROUPED);
  if (!keys.empty() && !cellTexts[ECI_ERRORTYPE].empty() && !rows.empty())
    SortRowsForGrouping(rows, keys, [&](uint32_t v) { return v < entries.size() ? entries[v].segment : -1; });
  cellTexts[ECI_GROUPED].resize(entries.size(), pool.Empty());
  GROUP_TREE tree;
  // The number of entries is passed along because header values start there; CellText and Ungroup
  // tell headers from entries by the same limit.
  BuildGroupTree(rows, keys, static_cast<uint32_t>(entries.size()), tree, cellTexts[ECI_GROUPED]);
  rows = std::move(tree.rows);
  links = std::move(tree.links);
  groupHeaders = std::move(tree.headers);
  grouped = true;
}

void iErrorList::Ungroup() {
  // The grouped column among the visible ones is the sign of grouping, so a call on an ungrouped
  // table changes nothing.
  const auto at = std::find(visibleColumns.begin(), visibleColumns.end(), static_cast<int>(ECI_GROUPED));
  if (at == visibleColumns.end()) return;
  links.clear();
  groupHeaders.clear();
  // Takes out the header rows only; the entries keep the order the grouping gave them until the
  // next sort.
  std::erase_if(rows, [&](uint32_t v) { return v >= entries.size(); });
  if (savedVisible.empty())
    visibleColumns.assign(std::begin(kDefaultErrorColumns), std::end(kDefaultErrorColumns));
  else
    visibleColumns = savedVisible;
  // Emptied so that an old set of columns cannot come back after a later grouping.
  savedVisible.clear();
  titles[ECI_GROUPED] = titles[ECI_GROUPED] ? pool.Empty() : nullptr;
  grouped = false;
}
