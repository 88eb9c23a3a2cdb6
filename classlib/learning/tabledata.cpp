// The learning modules' grid table over a CSV table.
#include "learning/tabledata.h"
#include <new>
#include <vector>
#include "objects/unk.h"

namespace {
// Backs the learning modules' tree-list grid with a ';' separated table stored as one array of
// text pointers per column. Requests from the grid pass through MapColumn and MapRow, while Cell,
// SetCell and the sorting work on table positions. SetCell and AddColumn put the text into the
// pool first and give the table the pooled pointer. Edits, removals and sorts end in CountChange,
// from which the owner learns that there is something to save. Loading sets the misread mark, and
// saving leaves out the empty rows that the grid's automatic rows add.
int AllFieldsEmpty(const WCHAR *const *values, UINT count, void *) {
  for (UINT i = 0; i < count; ++i)
    if (values[i] && values[i][0]) return 0;
  return 1;
}
}  // namespace

// The table is built on the pool, and the pool on its allocator, so the header must keep declaring
// the allocators first, then the pool, then the table. Destruction runs the other way round.
iTableData::iTableData() : pool(false, nullptr, &poolAllocator), table(&pool, &tableAllocator) {
  table.SetSeparator(';');
}

iTableData::~iTableData() = default;

HRESULT iTableData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The two grid interfaces are separate bases, so the cast must pick the matching one. Other ids
  // return straight from the base class, and the AddRef below counts for these two alone.
  if (IsEqualGuid(riid, IID_ITreeListData))
    *ppv = static_cast<ITreeListDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListEvents))
    *ppv = static_cast<ITreeListEvents *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iTableData::GetSize(int *columns, int *items) {
  // A table without columns gets no automatic rows. One loaded row is filled up to two here,
  // before the size is reported.
  if (AutomaticRows() && table.ColumnCount()) {
    while (table.RowCount() < 2) AddRow();
  }
  if (columns) *columns = static_cast<int>(table.ColumnCount());
  if (items) *items = static_cast<int>(table.RowCount());
  return S_OK;
}

HRESULT iTableData::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The range is checked after mapping, because a derived table may answer a negative number for a
  // column that it does not show.
  const int c = MapColumn(static_cast<int>(column));
  if (c < 0 || static_cast<UINT>(c) >= table.ColumnCount()) return E_FAIL;
  *text = table.Name(static_cast<UINT>(c));
  return S_OK;
}

HRESULT iTableData::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  const int c = MapColumn(static_cast<int>(column)), r = MapRow(static_cast<int>(item));
  if (c < 0 || r < 0) return E_FAIL;
  // Just negative positions are refused above; a row or column past the end comes back from Cell
  // as null and fails below.
  const WCHAR *cell = table.Cell(static_cast<UINT>(r), static_cast<UINT>(c));
  if (!cell) return E_FAIL;
  *text = cell;
  return S_OK;
}

HRESULT iTableData::SetText(unsigned column, unsigned item, const WCHAR *text) {
  const int c = MapColumn(static_cast<int>(column)), r = MapRow(static_cast<int>(item));
  if (c < 0 || r < 0) return E_FAIL;
  return SetCell(static_cast<UINT>(r), static_cast<UINT>(c), text) ? S_OK : E_FAIL;
}

HRESULT iTableData::GetItemInfo(unsigned, unsigned, int *flags) {
  if (!flags) return E_POINTER;
  *flags = 8198;
  return S_OK;
}

HRESULT iTableData::GetParent(unsigned, unsigned *) { return S_FALSE; }
HRESULT iTableData::GetTextColor(unsigned, unsigned, COLORREF *) { return S_FALSE; }

HRESULT iTableData::GetExtent(unsigned, unsigned, int size[2]) {
  if (!size) return E_POINTER;
  const UINT n = table.ColumnCount();
  // size[0] holds the offered width on entry and the cell's share on return: 100 pixels over 3
  // columns give 33. With no columns it stays as it was, which also avoids dividing by zero.
  if (n) size[0] /= static_cast<int>(n);
  return S_OK;
}

HRESULT iTableData::DrawCell(HDC, unsigned, unsigned, const RECT *) { return S_FALSE; }

HRESULT iTableData::OnUnselect(ITreeListView *, unsigned) { return S_OK; }
HRESULT iTableData::OnSelectItem(ITreeListView *, unsigned) { return S_OK; }
HRESULT iTableData::OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) { return S_OK; }

HRESULT iTableData::OnMouse(ITreeListView *view, unsigned message, unsigned, unsigned) {
  if (message == WM_LBUTTONDOWN && view) {
    HWND window = nullptr;
    if (view->GetWindow(&window) == S_OK && window) SetFocus(window);
  }
  // The answer is the same whether or not the focus was moved.
  return S_FALSE;
}

HRESULT iTableData::OnCollapsed(ITreeListView *, unsigned) { return S_OK; }
HRESULT iTableData::OnExpanded(ITreeListView *, unsigned) { return S_OK; }

HRESULT iTableData::CellEvent(ITreeListView *view, unsigned, unsigned item) {
  // With 5 rows, an edit of item 4 appends the sixth. The test for a non-zero row count matters
  // because item + 1 can wrap to 0, which would match an empty table.
  if (AutomaticRows() && table.RowCount() && item + 1 == table.RowCount()) {
    AddRow();
    // The row is appended before the table is handed over, so the grid meets the new size.
    if (view) view->SetData(static_cast<ITreeListDataW *>(this));
  }
  return S_OK;
}

HRESULT iTableData::OnHeaderClick(ITreeListView *, unsigned) { return S_OK; }
HRESULT iTableData::OnCreated(HWND) { return S_OK; }
HRESULT iTableData::OnDestroyed(HWND) { return S_OK; }
HRESULT iTableData::OnBeforeLayout(ITreeListView *, ITreeListDataW *) { return S_OK; }
HRESULT iTableData::OnAfterLayout(ITreeListView *, ITreeListDataW *) { return S_OK; }

HRESULT iTableData::Load(IStream *stream) {
  if (!stream) return E_POINTER;
  return Loaded(table.Load(stream, u"\r\n"));
}

HRESULT iTableData::LoadFile(const WCHAR *path) {
  if (!path || !*path) return E_INVALIDARG;
  return Loaded(table.LoadFile(path, u"\r\n"));
}

// A text without a usable header is no table: the owner must not take it for an empty one.
// A table read with another separator than the one it is written with would be split
// anew by the next write, so it counts as misread as well.
HRESULT iTableData::Loaded(HRESULT hr) {
  // The separator has to be compared before the next line resets it. After a failed read the
  // earlier mark stays.
  if (hr == S_OK) misread = table.Misread() || table.Separator() != ';';
  table.SetSeparator(';');
  return hr == S_OK ? S_OK : E_FAIL;
}

HRESULT iTableData::Save(ISequentialStream *stream) {
  if (!stream) return E_POINTER;
  table.SetSeparator(';');
  // The predicate keeps the blank rows appended for the grid out of the stream. Saving does not
  // reset the change mark; that takes a call of SetUnchanged.
  return FAILED(table.Save(stream, 0, u"\r\n", &AllFieldsEmpty, nullptr)) ? E_FAIL : S_OK;
}

void iTableData::Clear() {
  // The cells point into the pool, so the table drops them before the pool is emptied.
  table.Clear();
  pool.Clear(false);
  table.SetSeparator(';');
  changes = 0;
  changed = false;
  misread = false;
}

int iTableData::AddColumn(const WCHAR *name) {
  const WCHAR *pooled = pool.Add(name ? name : u"");
  // A name the header holds already is not added twice: its position is answered.
  const int present = table.FindColumn(pooled);
  if (present >= 0) return present;
  // The count before the insertion is the position of the new column.
  const UINT before = table.ColumnCount();
  table.AddColumns(&pooled, 1, TRUE);
  CountChange();
  return static_cast<int>(before);
}

// Appending a row does not count as a change, so merely showing a table in the grid does not mark
// it for saving.
int iTableData::AddRow() {
  const UINT row = table.RowCount();
  table.SetRowCount(row + 1, TRUE);
  return static_cast<int>(row);
}

bool iTableData::SetCell(UINT row, UINT column, const WCHAR *text) {
  // The position is checked before the text is pooled, so a refused call adds nothing to the pool.
  // A null text is stored as an empty one, and storing the same text again still counts as a
  // change.
  if (row >= table.RowCount() || column >= table.ColumnCount()) return false;
  if (!table.SetCell(row, column, pool.Add(text ? text : u""))) return false;
  CountChange();
  return true;
}

bool iTableData::RemoveRow(int row) {
  const int r = MapRow(row);
  if (r < 0 || static_cast<UINT>(r) >= table.RowCount()) return false;
  // A row exists just as the same index in the separate columns, so it must be taken out of every
  // one of them or the texts below it would slip into other rows.
  for (UINT c = 0; c < table.ColumnCount(); ++c) table.Column(c)->RemoveAt(static_cast<UINT>(r));
  CountChange();
  return true;
}

void iTableData::RowTexts(UINT row, const WCHAR **buffer) const {
  for (UINT c = 0; c < table.ColumnCount(); ++c) {
    // Predicates and comparisons receive the table's empty text in place of a null cell.
    const WCHAR *cell = table.Cell(row, c);
    buffer[c] = cell ? cell : table.Empty();
  }
}

UINT iTableData::RemoveRows(PFN_ROWPREDICATE predicate, void *user) {
  if (!predicate) return 0;
  const UINT rows = table.RowCount(), columns = table.ColumnCount();
  // The extra element gives the buffer an address even when the table has no columns.
  std::vector<const WCHAR *> texts(columns + 1);
  std::vector<UINT> keep;
  keep.reserve(rows);
  for (UINT r = 0; r < rows; ++r) {
    RowTexts(r, texts.data());
    // The predicate sees the whole table untouched, since rows are moved after the last answer is
    // in.
    if (!predicate(texts.data(), columns, user)) keep.push_back(r);
  }
  const UINT removed = rows - static_cast<UINT>(keep.size());
  if (!removed) return 0;
  for (UINT c = 0; c < columns; ++c) {
    CCsvColumn *column = table.Column(c);
    // The kept numbers ascend and keep[k] is at least k, so no text is overwritten before it is
    // read. Removing rows 1 and 3 of 5 leaves keep as 0, 2, 4; these move to positions 0, 1, 2 and
    // the size becomes 3.
    for (UINT k = 0; k < keep.size(); ++k) (*column)[k] = (*column)[keep[k]];
    column->SetSize(static_cast<UINT>(keep.size()));
  }
  CountChange();
  return removed;
}

void iTableData::SortedIndex(PFN_ROWCOMPARE compare, void *user, tArr<UINT> &index) const {
  const UINT rows = table.RowCount(), columns = table.ColumnCount();
  index.SetSize(rows);
  for (UINT r = 0; r < rows; ++r) index[r] = r;
  // Without a comparison, or with fewer than two rows, the index stays in table order.
  if (!compare || rows < 2) return;
  std::vector<UINT> work(rows);
  // Two buffers are needed because both rows must be readable during one comparison.
  std::vector<const WCHAR *> a(columns + 1), b(columns + 1);
  MergeSortRowNumbers(index.Items(), rows, work.data(), [&](UINT x, UINT y) {
    RowTexts(x, a.data());
    RowTexts(y, b.data());
    return compare(a.data(), b.data(), columns, user);
  });
}

void iTableData::Reorder(const UINT *order) {
  const UINT rows = table.RowCount();
  std::vector<const WCHAR *> copy(rows);
  for (UINT c = 0; c < table.ColumnCount(); ++c) {
    CCsvColumn *column = table.Column(c);
    // order[r] names the old row that moves to position r: A, B, C with the order 2, 0, 1 become
    // C, A, B. The copy is needed because a row may be wanted after its place was overwritten. The
    // order must hold one valid entry per row.
    for (UINT r = 0; r < rows; ++r) copy[r] = (*column)[order[r]];
    for (UINT r = 0; r < rows; ++r) (*column)[r] = copy[r];
  }
}

bool iTableData::SortRows(PFN_ROWCOMPARE compare, void *user) {
  tArr<UINT> order;
  SortedIndex(compare, user, order);
  bool moved = false;
  // Rows that compare equal can change places: two equal rows yield the order 1, 0, which counts
  // as moved.
  for (UINT r = 0; r < order.Count() && !moved; ++r) moved = order[r] != r;
  if (!moved) return false;
  Reorder(order.Items());
  CountChange();
  return true;
}

const WCHAR *const *iTableData::ColumnTexts(int column) {
  const int c = MapColumn(column);
  if (c < 0 || static_cast<UINT>(c) >= table.ColumnCount()) return nullptr;
  CCsvColumn *texts = table.Column(static_cast<UINT>(c));
  // This is the column's own array, so its cells come as stored, without the replacement of nulls
  // that RowTexts makes.
  return texts ? texts->Items() : nullptr;
}
