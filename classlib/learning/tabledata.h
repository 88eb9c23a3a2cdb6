// iTableData: a CSV table (column names and rows of texts, kept column by column) shown in
// the tree-list grid, shared by the learning modules. Texts set through the table live in
// its string pool. A derived table may turn off the rows the grid appends by itself and
// map the grid's column and row numbers onto the table's.
#pragma once
#include <new>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "csv/csvio.h"
#include "objects/alloc.h"
#include "objects/strpool.h"

// Bottom-up merge sort of row numbers with runs of 1, 2, 4, ... into a work buffer of the
// same size, the buffers swapping roles after each pass. Of two compared elements the left
// run's is taken only when compare answers less than 0: on a tie the right run's comes
// first. compare(a, b) compares row a with row b.
template <class Compare>
void MergeSortRowNumbers(UINT *rows, UINT n, UINT *work, Compare compare) {
  UINT *from = rows, *to = work;
  for (UINT width = 1; width < n; width = width > n / 2 ? n : width * 2) {
    for (UINT left = 0; left < n; left += 2 * width) {
      const UINT middle = left + width < n ? left + width : n;
      const UINT end = middle + width < n ? middle + width : n;
      UINT i = left, j = middle, k = left;
      while (i < middle && j < end) to[k++] = compare(from[i], from[j]) < 0 ? from[i++] : from[j++];
      while (i < middle) to[k++] = from[i++];
      while (j < end) to[k++] = from[j++];
    }
    UINT *swap = from;
    from = to;
    to = swap;
  }
  if (from != rows)
    for (UINT k = 0; k < n; ++k) rows[k] = from[k];
}

class iTableData;

// A new table of type T (iTableData or a derived one) with a reference count of 1:
// E_POINTER for a null out, E_OUTOFMEMORY when the table or its storage cannot be made.
template <class T>
HRESULT NewTableData(T **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    *out = new T();
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

class iTableData : public bDispatch, public ITreeListDataW, public ITreeListEvents {
 public:
  // The row's texts, the column count and the caller's data.
  typedef int (*PFN_ROWPREDICATE)(const WCHAR *const *texts, UINT columns, void *user);
  typedef int (*PFN_ROWCOMPARE)(const WCHAR *const *a, const WCHAR *const *b, UINT columns, void *user);

  iTableData();
  ~iTableData() override;

  // tITreeListData, ITreeListEvents, else the scripting object's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- tITreeListData ----
  // With automatic rows, empty rows are appended first until there are at least 2.
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned item, unsigned *parent) override;
  HRESULT GetTextColor(unsigned column, unsigned item, COLORREF *color) override;
  // The offered width divided by the number of columns.
  HRESULT GetExtent(unsigned column, unsigned item, int size[2]) override;
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

  // ---- ITreeListEvents ----
  HRESULT OnUnselect(ITreeListView *view, unsigned item) override;
  HRESULT OnSelectItem(ITreeListView *view, unsigned item) override;
  HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override;
  // A left-button press gives the focus to the grid's window.
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
  HRESULT OnCollapsed(ITreeListView *view, unsigned item) override;
  HRESULT OnExpanded(ITreeListView *view, unsigned item) override;
  // A cell of the last row edited: with automatic rows an empty row is appended and the
  // table handed to the grid again.
  HRESULT CellEvent(ITreeListView *view, unsigned column, unsigned item) override;
  HRESULT OnHeaderClick(ITreeListView *view, unsigned column) override;
  HRESULT OnCreated(HWND window) override;
  HRESULT OnDestroyed(HWND window) override;
  HRESULT OnBeforeLayout(ITreeListView *view, ITreeListDataW *data) override;
  HRESULT OnAfterLayout(ITreeListView *view, ITreeListDataW *data) override;

  // ---- hooks of a derived table ----
  virtual bool AutomaticRows() { return true; }
  virtual int MapColumn(int column) { return column; }
  virtual int MapRow(int row) { return row; }

  // ---- the table ----
  // CSV with ';' and CR LF. E_FAIL when the read fails (the table is left as it was) or
  // the text has no usable header (empty, or an empty first field). A read that the table could not take whole still answers S_OK
  // and marks the table misread.
  HRESULT Load(IStream *stream);
  HRESULT LoadFile(const WCHAR *path);
  // The last load passed text over, or found another separator than ';': the table is
  // not what its file says, and must not be written back over it. Cleared by Clear.
  bool Misread() const { return misread; }
  // After the table was written to a file whole: that file is what the table holds.
  void SetReadWhole() { misread = false; }
  // CSV with ';' and CR LF, rows whose fields are all empty left out; E_FAIL on a failed write.
  HRESULT Save(ISequentialStream *stream);
  // Every row and column removed, change counter 0, unchanged.
  void Clear();
  int AddColumn(const WCHAR *name);
  int AddRow();
  // Through the row map; false outside the table.
  bool RemoveRow(int row);
  // Removes the rows for which the predicate answers non-zero; the number removed.
  UINT RemoveRows(PFN_ROWPREDICATE predicate, void *user);
  // Orders the rows by the merge sort; true when the order changed.
  bool SortRows(PFN_ROWCOMPARE compare, void *user);
  // The row numbers ordered by the comparison (rows stay where they are).
  void SortedIndex(PFN_ROWCOMPARE compare, void *user, tArr<UINT> &index) const;
  // The texts of a mapped column; null past the last column.
  const WCHAR *const *ColumnTexts(int column);

  // Table positions, no maps: null outside the table.
  const WCHAR *Cell(UINT row, UINT column) const { return table.Cell(row, column); }
  // The text pooled and stored; false outside the table.
  bool SetCell(UINT row, UINT column, const WCHAR *text);
  UINT ColumnCount() const { return table.ColumnCount(); }
  UINT RowCount() const { return table.RowCount(); }
  dbcsvIO &Table() { return table; }
  bool IsChanged() const { return changed; }
  void SetUnchanged() { changed = false; }
  ULONG ChangeCount() const { return changes; }
  void CountChange() {
    ++changes;
    changed = true;
  }

 private:
  // The row's texts into the buffer (one per column).
  void RowTexts(UINT row, const WCHAR **buffer) const;
  HRESULT Loaded(HRESULT hr);
  void Reorder(const UINT *order);

  vAllocMem poolAllocator, tableAllocator;
  tStrPool<WCHAR> pool;
  dbcsvIO table;
  ULONG changes = 0;
  bool changed = false;
  bool misread = false;
};
