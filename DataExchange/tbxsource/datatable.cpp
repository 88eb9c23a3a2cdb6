// The TBX term table and its property list.
#include "datatable.h"

#include <algorithm>
#include <string_view>
#include "objects/unk.h"

namespace {
// Null reads as an empty text, so both compare as equal throughout the table.
std::u16string_view View(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Orders by first text, then by second. Add and Find search by halving, so the list must stay in
// this order.
bool Less(const _ELEMENT &a, const _ELEMENT &b) {
  int first = View(a.first).compare(View(b.first));
  if (first) return first < 0;
  return View(a.second).compare(View(b.second)) < 0;
}
}  // namespace

// ---- CDataProperties ----

int CDataProperties::Add(const WCHAR *first, const WCHAR *second) {
  _ELEMENT item{first, second};
  auto at = std::lower_bound(items.begin(), items.end(), item, Less);
  // The found place is not less than the item; if the item is not less either, they are equal and
  // the existing index is the answer.
  if (at != items.end() && !Less(item, *at)) return int(at - items.begin());
  size_t index = size_t(at - items.begin());
  // Shifts later items: with (de,a) and (en,b), adding (de,c) gives 1 and moves (en,b) to 2, so
  // indexes kept from before may be stale. The pointers are stored as given, and their texts must
  // outlive the list.
  items.insert(at, item);
  return int(index);
}

int CDataProperties::Find(const WCHAR *first, std::vector<int> &indexes) const {
  indexes.clear();
  std::u16string_view wanted = View(first);
  auto at = std::lower_bound(items.begin(), items.end(), wanted,
                             [](const _ELEMENT &e, std::u16string_view w) { return View(e.first) < w; });
  // Equal first texts lie side by side in the sorted list, so the run ends at the first different
  // one.
  for (; at != items.end() && View(at->first) == wanted; ++at) indexes.push_back(int(at - items.begin()));
  return int(indexes.size());
}

// ---- iDataTable ----

iDataTable::iDataTable() {
  // One shared pointer for every blank cell; it must exist before any column grows.
  empty = pool.Add(u"");
  ModuleLock();
}

iDataTable::~iDataTable() { ModuleUnlock(); }

HRESULT iDataTable::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  AddRef();
  *ppv = this;
  return S_OK;
}

ULONG iDataTable::AddRef() { return ULONG(++refcount); }

ULONG iDataTable::Release() {
  // Copied because the member is gone once the object is deleted.
  LONG left = --refcount;
  if (left == 0) delete this;
  return ULONG(left);
}

void iDataTable::ClearAll() {
  columns.clear();
  names.clear();
  properties.Clear();
  // Names, cells and properties point into the pool, so they are dropped before it. The shared
  // empty text lived there too and is taken anew. Pointers handed out earlier must not be used
  // afterwards.
  pool.Clear(false);
  empty = pool.Add(u"");
  rows = 0;
}

const WCHAR *iDataTable::Pool(const WCHAR *text) { return text && *text ? pool.Add(text) : empty; }

const WCHAR *iDataTable::PoolN(const WCHAR *text, size_t length) {
  return text && length ? pool.AddN(text, int(length)) : empty;
}

// Lengthens a column but does not shorten it. Growing to 10 cells reserves 52, so adding rows
// singly seldom moves the cells.
void iDataTable::Grow(std::vector<const WCHAR *> &cells, int n) {
  if (int(cells.size()) >= n) return;
  if (int(cells.capacity()) < n) cells.reserve(size_t(n) * 2 + 32);
  cells.resize(size_t(n), empty);
}

// Does not look for an equal name; with duplicates, FindColumn answers the first. The new column
// is filled to the current row count, as all columns must cover every row.
int iDataTable::AppendColumn(const WCHAR *name) {
  names.push_back(Pool(name));
  columns.emplace_back();
  Grow(columns.back(), rows);
  return int(names.size()) - 1;
}

int iDataTable::FindColumn(const WCHAR *name, bool create) {
  std::u16string_view wanted = View(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (View(names[i]) == wanted) return int(i);
  return create ? AppendColumn(name) : -1;
}

int iDataTable::FindColumns(const WCHAR *const *list, int n, int *indexes) {
  for (int i = 0; i < n; ++i) {
    int found = FindColumn(list[i], true);
    if (indexes) indexes[i] = found;
  }
  return n;
}

int iDataTable::AddColumns(const WCHAR *const *list, int n) {
  for (int i = 0; i < n; ++i) AppendColumn(list ? list[i] : nullptr);
  return ColumnCount();
}

int iDataTable::SetRowCount(int n) {
  if (n < 0) n = 0;
  for (auto &cells : columns) {
    Grow(cells, n);
    // Shrinking leaves old cells behind. Going from 5 rows to 2 and then to 4 would bring rows 2
    // and 3 back with their old texts, so they are blanked here, using the old count before it is
    // replaced.
    for (int r = rows; r < n; ++r) cells[size_t(r)] = empty;
  }
  rows = n;
  return n;
}

int iDataTable::AddRow(const WCHAR *column, const WCHAR *text) {
  // Done before the row is added, so that a column created here grows with the others.
  int c = FindColumn(column, true);
  int row = rows;
  SetRowCount(rows + 1);
  columns[size_t(c)][size_t(row)] = Pool(text);
  return row;
}

int iDataTable::SetCell(const WCHAR *column, int row, const WCHAR *text) {
  // Tested before the column lookup, so a bad row creates no column.
  if (row < 0 || row >= rows) return -1;
  int c = FindColumn(column, true);
  columns[size_t(c)][size_t(row)] = Pool(text);
  return row;
}

int iDataTable::FillColumn(const WCHAR *column, const WCHAR *text, int from, int to) {
  int c = FindColumn(column, true);
  const WCHAR *pooled = Pool(text);
  int set = 0;
  // The range includes from and excludes to, cut to the existing rows: -1 to 9 in a table of 3
  // rows sets 3 cells.
  for (int r = std::max(from, 0); r < to && r < rows; ++r, ++set) columns[size_t(c)][size_t(r)] = pooled;
  return set;
}

int iDataTable::ColumnsNotIn(const WCHAR *const *list, int n, std::vector<int> &indexes) const {
  indexes.clear();
  for (size_t c = 0; c < names.size(); ++c) {
    bool listed = false;
    for (int i = 0; i < n && !listed; ++i) listed = View(names[c]) == View(list[i]);
    if (!listed) indexes.push_back(int(c));
  }
  return int(indexes.size());
}

// Counts cells, not rows: two other columns over three rows give 6.
int iDataTable::FillOtherColumns(const WCHAR *const *list, int n, const WCHAR *text, int from, int to) {
  std::vector<int> others;
  ColumnsNotIn(list, n, others);
  const WCHAR *pooled = Pool(text);
  int set = 0;
  for (int c : others)
    for (int r = std::max(from, 0); r < to && r < rows; ++r, ++set) columns[size_t(c)][size_t(r)] = pooled;
  return set;
}

int iDataTable::AppendTable(const iDataTable *other) {
  if (!other || other == this) return rows;
  int first = rows;
  std::vector<int> map(other->names.size());
  // Columns are matched by name, and missing ones are created before the rows are added. Columns
  // the other table lacks stay blank in the new rows.
  for (size_t c = 0; c < other->names.size(); ++c) map[c] = FindColumn(other->names[c], true);
  SetRowCount(rows + other->rows);
  for (size_t c = 0; c < other->names.size(); ++c) {
    auto &cells = columns[size_t(map[c])];
    const auto &from = other->columns[c];
    // Equal texts of the other table are pooled once here.
    const WCHAR *lastIn = nullptr, *lastOut = empty;
    for (int r = 0; r < other->rows; ++r) {
      const WCHAR *text = from[size_t(r)];
      // Compares pointers, so a run of the same pooled text is looked up in this pool once.
      if (text != lastIn) {
        lastIn = text;
        lastOut = Pool(text);
      }
      cells[size_t(first + r)] = lastOut;
    }
  }
  return rows;
}

const WCHAR *iDataTable::GetColumnName(int i) const {
  return i >= 0 && i < ColumnCount() ? names[size_t(i)] : empty;
}

// After shrinking, the column may hold more cells than there are rows; read it up to the row
// count. Adding a column can make the pointer invalid.
const std::vector<const WCHAR *> *iDataTable::GetColumn(int i) const {
  return i >= 0 && i < ColumnCount() ? &columns[size_t(i)] : nullptr;
}

const WCHAR *iDataTable::GetCell(int column, int row) const {
  if (column < 0 || column >= ColumnCount() || row < 0 || row >= rows) return empty;
  return columns[size_t(column)][size_t(row)];
}

int iDataTable::GetRow(int row, std::vector<const WCHAR *> &texts) const {
  texts.clear();
  if (row < 0 || row >= rows) return 0;
  for (const auto &cells : columns) texts.push_back(cells[size_t(row)]);
  return ColumnCount();
}

// Leaves the table as it is and gives row numbers in sorted order: cells b, a, c give 1, 0, 2.
// Rows with equal texts may come in any order.
int iDataTable::SortRows(int column, std::vector<int> &order) const {
  order.clear();
  if (column < 0 || column >= ColumnCount()) return 0;
  order.resize(size_t(rows));
  for (int r = 0; r < rows; ++r) order[size_t(r)] = r;
  const auto &cells = columns[size_t(column)];
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return View(cells[size_t(a)]) < View(cells[size_t(b)]); });
  return rows;
}

int iDataTable::AddProperty(const WCHAR *first, const WCHAR *second) {
  // The list keeps bare pointers, so both texts are pooled first to live as long as the table's
  // contents.
  return properties.Add(Pool(first), Pool(second));
}

const WCHAR *iDataTable::GetPropertyValue(int i) const {
  return i >= 0 && i < properties.Count() ? properties.At(i).second : empty;
}

const WCHAR *iDataTable::GetPropertyName(int i) const {
  return i >= 0 && i < properties.Count() ? properties.At(i).first : empty;
}
