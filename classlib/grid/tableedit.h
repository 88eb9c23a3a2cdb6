// iTableEdit: a grid that edits a CSV table held in memory, handed out by the core's class
// factory for ITableEdit. Its data is also offered as ITableDataW.
#pragma once
#include <vector>
#include <interfaces/tabledata.h>

#include "csv/csvio.h"
#include "grid/chart.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include <interfaces/treelist.h>

class iTableEdit : public bUnk, public ITableEdit, public CChartControl, public vChartDataDefaults {
 public:
  iTableEdit();
  ~iTableEdit() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ITableEdit
  HRESULT GetWindow(HWND *window) override;
  HRESULT CreateWindowed() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(const RECT *rect) override;
  HRESULT Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) override;
  HRESULT TranslateAccelerator(MSG *message) override;
  HRESULT Load(IStream *stream) override;
  HRESULT Save(ISequentialStream *stream, DWORD flags, DWORD reserved, WCHAR separator) override;
  HRESULT Clear() override;
  HRESULT FindOrAddColumn(const WCHAR *title, int *column) override;
  HRESULT AddRow(int *row) override;
  HRESULT GetRowCount(int *count) override;
  HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  HRESULT SortByColumn(int column) override;
  HRESULT FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) override;
  HRESULT IsModified() override { return modified ? S_OK : S_FALSE; }
  HRESULT SetModified(BOOL flag) override;

  // vChartDataHandler
  void GetSize(int *columns, int *rows) override;
  int SetSize(unsigned columns, unsigned rows) override;
  int SetText(unsigned column, unsigned row, const WCHAR *text) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned) override { return pool.Empty(); }
  int GetColumnInfo(unsigned index, int kind) override;

 private:
  void Refresh() { SetDataHandler(static_cast<vChartDataHandler *>(this)); }
  bool RemoveEmptyRows();
  // Sorted rows that name rows beyond the table are dropped.
  void PruneSortedRows();

  tStrPool<WCHAR> pool;
  dbcsvIO table;
  int sortColumn = -1;
  std::vector<UINT> sortedRows;
  iChartTableData *tableData;
  int modified = 0;
};

// The core's creation of the table editor.
HRESULT CreateTableEdit(IUnknown *outer, REFIID riid, void **ppv);
