// The word-list and typography table object: cells, rows, sorting, look-up and the
// "table" element of a definition file.
#include "tabledata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "xmlnode.h"

using langxml::Ref;

namespace {
// The column a table gets when it has none: Clear and FillColumn create it.
constexpr WCHAR kWord[] = u"Word";

// Orders by code unit, without regard to language: "Z" (90) comes before "a" (97), and "a" before
// "ab" because the closing zero is smaller than 'b'. Zero means equal, case included. Neither
// pointer may be null.
int Compare(const WCHAR *a, const WCHAR *b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

bool IsTrimmed(WCHAR c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0; }

// A text that is not in the list gives 0, the same as the first item, so the first item of each
// list serves as the default.
int PositionIn(const std::u16string &text, std::initializer_list<const char16_t *> list) {
  int i = 0;
  for (const char16_t *item : list) {
    if (text == item) return i;
    ++i;
  }
  return 0;
}
}  // namespace

iParseTable_TableData::iParseTable_TableData() = default;
iParseTable_TableData::~iParseTable_TableData() = default;

HRESULT iParseTable_TableData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITableEdit)) {
    *ppv = static_cast<ITableEdit *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// A position outside the table reads as the empty text, so callers can use the result without a
// null test.
const WCHAR *iParseTable_TableData::Cell(int column, int row) const {
  return InRange(column, row) ? columns[column][row] : pool.Empty();
}

// Drops names, cells, look-up index and mark together, since the last two refer to positions that
// no longer exist. The string pool and `modified` are left alone; callers set the flag themselves.
void iParseTable_TableData::Empty() {
  names.clear();
  columns.clear();
  index.clear();
  indexedColumn = -1;
  markedColumn = markedRow = -1;
}

// With duplicate names the leftmost column wins.
int iParseTable_TableData::ColumnNamed(const WCHAR *name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (Compare(names[i], name) == 0) return static_cast<int>(i);
  return -1;
}

int iParseTable_TableData::AddColumn(const WCHAR *name) {
  names.push_back(pool.Add(name));
  // The new column starts with as many empty cells as there are rows, because all columns must
  // keep the same length: rows are addressed by one index across them.
  columns.emplace_back(static_cast<size_t>(Rows()), pool.Empty());
  return Columns() - 1;
}

// ---- ITableDataW ---------------------------------------------------------------------

HRESULT iParseTable_TableData::GetSize(int *cols, int *rows) {
  if (!cols || !rows) return E_POINTER;
  *cols = Columns();
  *rows = Rows();
  return S_OK;
}

// Only the number of rows can be set; the column count is ignored. New rows are empty, and
// shrinking drops rows from the end.
HRESULT iParseTable_TableData::SetSize(int, int rows) try {
  if (rows < 0) return E_INVALIDARG;
  for (auto &column : columns) column.resize(static_cast<size_t>(rows), pool.Empty());
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::SetText(int column, int row, const WCHAR *text) try {
  if (!InRange(column, row)) return S_FALSE;
  if (!text) text = pool.Empty();
  // S_OK means that the cell changed. Writing the same text again returns S_FALSE and leaves
  // `modified` alone.
  if (Compare(columns[column][row], text) == 0) return S_FALSE;
  columns[column][row] = pool.Add(text);
  modified = true;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

const WCHAR *iParseTable_TableData::GetText(int column, int row) { return Cell(column, row); }

HRESULT iParseTable_TableData::SetCellState(int column, int row, int state) {
  // One cell at most is marked: state 2 moves the mark here, and another state removes it only
  // when this very cell carries it.
  if (state == 2) {
    markedColumn = column;
    markedRow = row;
  } else if (column == markedColumn && row == markedRow) {
    markedColumn = markedRow = -1;
  }
  return S_OK;
}

HRESULT iParseTable_TableData::GetCellFlags(int column, int row, int *flags) {
  if (!flags) return E_POINTER;
  *flags = (column == markedColumn && row == markedRow) ? 18 : 16;
  return S_OK;
}

const WCHAR *iParseTable_TableData::GetColumnTitle(int column) {
  return column >= 0 && column < Columns() ? names[column] : pool.Empty();
}

HRESULT iParseTable_TableData::GetColumnInfo(int, int kind, int *value) {
  if (!value || (kind != 15 && kind != 17)) return E_INVALIDARG;
  *value = kind == 15 ? 4 : 1;
  return S_OK;
}

HRESULT iParseTable_TableData::Sort(int column) try {
  if (column < 0 || column >= Columns()) return S_FALSE;
  // Row numbers are sorted first and then applied to each column, which keeps the cells of a row
  // together. Keys "c", "a", "b" give the order 1, 2, 0, so new row 0 is taken from old row 1.
  std::vector<int> order(static_cast<size_t>(Rows()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  const auto &key = columns[column];
  // std::sort is not stable: rows with equal keys may come out in any order among themselves.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return Compare(key[a], key[b]) < 0; });
  bool changed = false;
  for (size_t i = 0; i < order.size(); ++i) changed = changed || order[i] != static_cast<int>(i);
  // Rows already in order are not rewritten, and the table does not count as modified.
  if (!changed) return S_FALSE;
  for (auto &col : columns) {
    std::vector<const WCHAR *> sorted(col.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = col[order[i]];
    col.swap(sorted);
  }
  modified = true;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::DeleteRow(int row) {
  if (row < 0 || row >= Rows()) return S_FALSE;
  // The row is taken out of each column, so that their lengths stay equal.
  for (auto &col : columns) col.erase(col.begin() + row);
  modified = true;
  return S_FALSE;
}

// ---- ITableEdit ----------------------------------------------------------------------

HRESULT iParseTable_TableData::Clear() try {
  // Leaves the smallest usable table, one column "Word" with one empty row. AddColumn finds no
  // rows after Empty, so the row has to be added separately.
  Empty();
  AddColumn(kWord);
  columns[0].push_back(pool.Empty());
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::FindOrAddColumn(const WCHAR *title, int *column) try {
  if (!column) return E_POINTER;
  if (!title) return E_INVALIDARG;
  *column = ColumnNamed(title);
  if (*column >= 0) return S_OK;
  *column = AddColumn(title);
  // Only adding a column counts as a change; finding one does not.
  modified = true;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::AddRow(int *row) try {
  if (!row) return E_POINTER;
  *row = Rows();
  // Each column grows by one empty cell; the count stored above is the index of this new row.
  for (auto &col : columns) col.push_back(pool.Empty());
  modified = true;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::GetRowCount(int *count) {
  if (!count) return E_POINTER;
  *count = Rows();
  return S_OK;
}

HRESULT iParseTable_TableData::GetText(int column, int row, IMalloc *allocator, WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // *text is already null here, so each failure from this point on leaves the caller with a null
  // pointer.
  if (!allocator) return E_INVALIDARG;
  if (!InRange(column, row)) return E_FAIL;
  const WCHAR *cell = columns[column][row];
  // The size includes the closing zero: "abc" takes (3 + 1) * 2 = 8 bytes. The copy belongs to the
  // caller, who frees it through the same allocator.
  size_t bytes = (std::char_traits<char16_t>::length(cell) + 1) * sizeof(WCHAR);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, cell, bytes);
  *text = copy;
  return S_OK;
}

// Unlike Sort this moves no rows: it builds `index`, the row numbers in key order, for FindRow.
// The index describes the table at the time of the call, so it has to be built again after rows or
// keys change.
HRESULT iParseTable_TableData::SortByColumn(int column) try {
  if (column < 0 || column >= Columns()) return E_FAIL;
  index.resize(static_cast<size_t>(Rows()));
  for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int>(i);
  const auto &key = columns[column];
  std::sort(index.begin(), index.end(), [&](int a, int b) { return Compare(key[a], key[b]) < 0; });
  indexedColumn = column;
  return S_OK;
} catch (const std::bad_alloc &) {
  // The index may be half built; without an indexed column FindRow refuses to use it.
  indexedColumn = -1;
  return E_OUTOFMEMORY;
}

// Looks the key up in the column last given to SortByColumn and returns the text of `column` in
// the same row. `occurrence` counts rows with an equal key from 0. The pointer returned is the
// table's own and is not to be freed.
HRESULT iParseTable_TableData::FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) {
  if (!text) return E_POINTER;
  if (!key || indexedColumn < 0 || indexedColumn >= Columns() || column < 0 || column >= Columns()) return E_FAIL;
  // A different size means that rows came or went since SortByColumn, and the row numbers could
  // then lie outside the columns.
  if (index.size() != static_cast<size_t>(Rows()) || occurrence < 0) return E_FAIL;
  const auto &indexed = columns[indexedColumn];
  // The binary search depends on the same Compare that ordered the index. For keys "a", "b", "b",
  // "c" and the key "b" it stops at 1; occurrence 1 gives position 2, which matches, and
  // occurrence 2 gives position 3, "c", which fails the test below.
  auto first = std::lower_bound(index.begin(), index.end(), key,
                                [&](int row, const WCHAR *k) { return Compare(indexed[row], k) < 0; });
  size_t at = static_cast<size_t>(first - index.begin()) + static_cast<size_t>(occurrence);
  if (at >= index.size() || Compare(indexed[index[at]], key) != 0) return E_FAIL;
  *text = columns[column][index[at]];
  return S_OK;
}

HRESULT iParseTable_TableData::SetModified(BOOL flag) {
  modified = flag != 0;
  return S_OK;
}

// ---- table operations ----------------------------------------------------------------

void iParseTable_TableData::SetColumnNames(const WCHAR *const *given, int count) {
  // A table that already has enough columns keeps its names. With one column and three names
  // given, the first is renamed and two are added.
  if (Columns() >= count) return;
  for (int i = 0; i < count; ++i) {
    if (i < Columns())
      names[i] = pool.Add(given[i]);
    else
      AddColumn(given[i]);
  }
}

HRESULT iParseTable_TableData::FillColumn(int column, const WCHAR *const *texts, int count, bool onlyEmpty) {
  // Gives an empty table its first column, so that column 0 can be filled at once.
  if (Columns() == 0) AddColumn(kWord);
  if (column < 0 || column >= Columns()) return S_FALSE;
  // All columns grow together, not just the one filled. The table never shrinks here: rows beyond
  // `count` keep their text.
  if (Rows() < count)
    for (auto &col : columns) col.resize(static_cast<size_t>(count), pool.Empty());
  // With onlyEmpty set, cells that hold text are kept; a null entry in `texts` counts as empty
  // text.
  for (int row = 0; row < count; ++row)
    if (!onlyEmpty || !*columns[column][row]) columns[column][row] = pool.Add(texts[row] ? texts[row] : u"");
  return S_OK;
}

// Turns one cell with several parts into several rows: the first part stays in its row, and each
// further part goes to a new row at the end that repeats the other columns.
void iParseTable_TableData::SplitColumnCells(int column, WCHAR separator) {
  if (column < 0 || column >= Columns()) return;
  // Counted before the loop, so the rows appended during it are not visited.
  int rows = Rows();
  for (int row = 0; row < rows; ++row) {
    // A copy, because the cell is overwritten with its first part while the others are still being
    // cut out.
    std::u16string cell = columns[column][row];
    if (cell.find(separator) == std::u16string::npos) continue;
    size_t start = 0;
    bool first = true;
    // `<=` lets a separator at the end produce a last empty part: "a;b;" has size 4, start takes
    // 0, 2 and 4, and the parts are "a", "b" and "". The next start, 5, ends the loop.
    while (start <= cell.size()) {
      size_t end = cell.find(separator, start);
      if (end == std::u16string::npos) end = cell.size();
      size_t a = start, b = end;
      while (a < b && IsTrimmed(cell[a])) ++a;
      while (b > a && IsTrimmed(cell[b - 1])) --b;
      const WCHAR *part = pool.AddN(cell.data() + a, static_cast<int>(b - a));
      if (first) {
        columns[column][row] = part;
        first = false;
      } else {
        int added = 0;
        AddRow(&added);
        // Copies the whole row, including the first part already stored; the next line then
        // replaces the cell of the split column.
        for (int c = 0; c < Columns(); ++c) columns[c][added] = columns[c][row];
        columns[column][added] = part;
      }
      start = end + 1;
    }
  }
}

void iParseTable_TableData::RemoveEmptyRows() {
  int rows = Rows(), kept = 0;
  for (int row = 0; row < rows; ++row) {
    bool empty = true;
    for (const auto &col : columns) empty = empty && !*col[row];
    if (empty) continue;
    // Rows move up in place. `kept` never exceeds `row`, so no row is overwritten before it was
    // read: "a", "", "b" becomes "a", "b" with kept = 2.
    for (auto &col : columns) col[kept] = col[row];
    ++kept;
  }
  // A table whose rows are all empty keeps one of them; a table without rows stays that way.
  if (kept == 0 && rows > 0) kept = 1;
  for (auto &col : columns) col.resize(static_cast<size_t>(kept));
}

void iParseTable_TableData::AppendRowByNames(const std::vector<const WCHAR *> &rowNames,
                                             const std::vector<const WCHAR *> &values) {
  // The columns are found or added before the row is, so the new row reaches the new columns too.
  // Earlier rows read as empty in a column added here.
  std::vector<int> mapped(rowNames.size());
  for (size_t i = 0; i < rowNames.size(); ++i) {
    int c = ColumnNamed(rowNames[i]);
    mapped[i] = c >= 0 ? c : AddColumn(rowNames[i]);
  }
  for (auto &col : columns) col.push_back(pool.Empty());
  int row = Rows() - 1;
  // Columns without a value in this row stay empty. When a name occurs twice, both values go to
  // the same column and the later one stays.
  for (size_t i = 0; i < mapped.size() && i < values.size(); ++i) columns[mapped[i]][row] = pool.Add(values[i]);
  modified = true;
}

bool iParseTable_TableData::FindCharTypeSpace(WCHAR character, _CHAR_TYPE_SPACE *record) const {
  // Looked up once for all rows; a missing column gives -1 and leaves its field at 0.
  int c = ColumnNamed(u"C"), t = ColumnNamed(u"T"), s = ColumnNamed(u"S"), o = ColumnNamed(u"O");
  for (int row = 0; row < Rows(); ++row) {
    _CHAR_TYPE_SPACE r{};
    // Only the first code unit counts. An empty cell gives its closing zero, as does a missing
    // column, so such rows match only the character 0.
    r.character = c >= 0 ? columns[c][row][0] : 0;
    if (r.character != character) continue;
    r.other = o >= 0 ? columns[o][row][0] : 0;
    // The position in the list is the value stored: "segleft" gives 4, and an empty or unknown
    // word gives 0, like "both".
    if (t >= 0)
      r.type = static_cast<DWORD>(
          PositionIn(columns[t][row], {u"both", u"left", u"right", u"ignore", u"segleft", u"segright"}));
    if (s >= 0)
      r.spacing = static_cast<DWORD>(PositionIn(columns[s][row], {u"none", u"left", u"right", u"both", u"ignore"}));
    *record = r;
    return true;
  }
  return false;
}

// ---- the "table" element ---------------------------------------------------------------

namespace {
// State shared by the whole walk. `names` grows as new columns turn up and is never reset,
// `values` runs parallel to it, and `present` says which values belong to the current row.
struct CRowCollector {
  std::vector<std::u16string> names;
  std::vector<std::u16string> values;  // per name; kept for the current row
  std::vector<bool> present;
};

// Walks the children recursively: a tr collects its cells and becomes a table row, a td stores one
// cell, and other elements with a name under 64 characters are searched too, so rows may sit
// inside groups such as tbody.
void WalkTable(IQVXmlNode *parent, CRowCollector &rows, iParseTable_TableData &table) {
  for (IQVXmlNode *child = langxml::FirstChild(parent); child;) {
    std::u16string name = langxml::Name(child);
    if (name == u"tr") {
      // Forgets the previous row's cells before the recursion collects those of this one.
      rows.present.assign(rows.names.size(), false);
      WalkTable(child, rows, table);
      std::vector<const WCHAR *> names, values;
      for (size_t i = 0; i < rows.names.size(); ++i) {
        names.push_back(rows.names[i].c_str());
        // `values` still holds text from earlier rows. If row 1 had A and B and row 2 has only B,
        // A must come out empty and not repeat row 1.
        values.push_back(i < rows.present.size() && rows.present[i] ? rows.values[i].c_str() : u"");
      }
      table.AppendRowByNames(names, values);
    } else if (name == u"td") {
      std::u16string column, text;
      langxml::Text(child, text);
      // A td without a name attribute has no column to go to and is skipped.
      if (langxml::Attribute(child, u"name", column)) {
        auto at = std::find(rows.names.begin(), rows.names.end(), column);
        size_t i = static_cast<size_t>(at - rows.names.begin());
        if (at == rows.names.end()) {
          rows.names.push_back(column);
          rows.values.emplace_back();
        }
        // Brings `present` up to the length of `names` before it is indexed, after a new name or
        // for a td met before the first tr.
        rows.present.resize(rows.names.size(), false);
        rows.values[i] = text;
        rows.present[i] = true;
      }
    } else if (!name.empty() && name.size() < 64) {
      WalkTable(child, rows, table);
    }
    // The next sibling is fetched while the child is still held; after Release the child may be
    // gone.
    IQVXmlNode *next = langxml::NextSibling(child);
    child->Release();
    child = next;
  }
}
}  // namespace

HRESULT iParseTable_TableData::LoadTableXml(IQVXmlDocument *doc, IQVXmlNode *element, bool withDefault) try {
  Empty();
  Ref<IQVXmlNode> table;
  HRESULT found = langxml::FindChild(doc, element, u"table", nullptr, nullptr, false, &table);
  if (SUCCEEDED(found)) {
    CRowCollector rows;
    WalkTable(table, rows, *this);
  }
  bool read = Rows() > 0;
  // The default table also stands in when no table element was found, although the result is then
  // E_FAIL. Without the default the table stays empty.
  if (!read && withDefault) Clear();
  modified = false;
  if (FAILED(found)) return E_FAIL;
  return read ? S_OK : S_FALSE;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::SaveTableXml(IQVXmlDocument *doc, IQVXmlNode *element) try {
  if (!doc || !element) return E_INVALIDARG;
  // Drops the empty rows from the table in memory as well as from the output.
  RemoveEmptyRows();
  Ref<IQVXmlNode> table;
  HRESULT hr = langxml::FindChild(doc, element, u"table", nullptr, nullptr, true, &table);
  if (FAILED(hr)) return hr;
  INode *old = nullptr;
  // The old content is taken out first, or the new rows would join the old ones. The removed nodes
  // come back with a reference that is given up here.
  if (table->RemoveChildren(&old) == S_OK && old) old->Release();
  for (int row = 0; row < Rows(); ++row) {
    Ref<IQVXmlNode> tr;
    // A failure part way returns at once: the old content is gone by then, and the rows already
    // written stay in the element.
    if (FAILED(hr = doc->CreateElement(u"tr", table, &tr))) return hr;
    for (int c = 0; c < Columns(); ++c) {
      Ref<IQVXmlNode> td;
      if (FAILED(hr = doc->CreateElement(u"td", tr, &td))) return hr;
      // The column name goes on each cell, empty ones included, because WalkTable assigns cells by
      // this attribute and not by position.
      td->SetAttribute(u"name", names[c], -1);
      td->SetText(columns[c][row], -1);
    }
  }
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
