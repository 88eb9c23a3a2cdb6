// The book page's grid: the open table served to QVWidgets' tree-list view, with a row order
// of its own for sorting, the case-mark columns as check boxes and a context menu that adds
// and deletes rows; and the window the grid's adapters reach the page through.
#pragma once
#include <atomic>
#include <interfaces/proppage.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "objects/arr.h"
#include "plugin.h"

struct IDrawFrame;

// View rows and columns to the table's and back (-1: none).
class vColRowMapper {
 public:
  virtual int ViewToTableRow(int row) = 0;
  virtual int TableToViewRow(int row) = 0;
  virtual int ViewToTableColumn(int column) = 0;

 protected:
  ~vColRowMapper() = default;
};

// The book page's window for the grid's adapters while the page lives: it holds no reference
// to the page, which cuts it off before it lets go of it; after that every call fails.
class iDelegateIWindow final : public IWindow {
 public:
  explicit iDelegateIWindow(IWindow *target) : target(target) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;
  HRESULT GetWindow(HWND *window) override { return target ? target->GetWindow(window) : E_FAIL; }
  HRESULT Create() override { return target ? target->Create() : E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override { return target ? target->GetWindowRect(rect) : E_FAIL; }
  HRESULT Move(RECT *rect) override { return target ? target->Move(rect) : E_FAIL; }
  void CutOff() { target = nullptr; }

 private:
  std::atomic<LONG> refcount{1};
  IWindow *target;
};

class iTableData2TreeListData final : public ITreeListDataW, public ITreeListEvents, public vColRowMapper {
 public:
  enum : UINT { kMenu = 101, kAddRow = 1001, kDeleteRow = 1002 };
  // The window and the table get a reference each; the column map is copied.
  iTableData2TreeListData(iDelegateIWindow *window, ITableDataW *table, const BookColumnMap &columns);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ULONG(++refcount); }
  ULONG Release() override;

  // ---- tree-list data ----
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override { return E_NOTIMPL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

  // ---- tree-list events ----
  HRESULT OnUnselect(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnSelectItem(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
  HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
  HRESULT OnHeaderClick(ITreeListView *view, unsigned column) override;
  HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
  HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
  HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
  HRESULT OnAfterLayout(ITreeListView *view, ITreeListDataW *data) override;

  // ---- rows and columns ----
  int ViewToTableRow(int row) override;
  int TableToViewRow(int row) override;
  int ViewToTableColumn(int column) override { return column; }
  int SortColumn() const { return sortColumn; }

 private:
  ~iTableData2TreeListData();
  bool IsCaseColumn(unsigned column) const;
  // The order back to 0 .. rows-1.
  void ResetOrder(int rows);
  void SortBy(int column, bool descending);
  // Add row or delete row from the context menu, with the view row clicked.
  void RowCommand(ITreeListView *view, UINT command, unsigned item);

  std::atomic<LONG> refcount{1};
  iDelegateIWindow *window;
  ITableDataW *table;
  BookColumnMap columnMap;
  IDrawFrame *frame = nullptr;
  int sortColumn = -1;
  tArr<int> order;
};
