// The grid's data: the default in-memory data (ccData) and the two bridges between a
// data handler and the COM table-data interface, one for each direction.
#pragma once
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>

#include "objects/arr.h"
#include "objects/unk.h"

// The grid's default data: columns of strings, titles are the index numbers.
class ccData : public vChartDataDefaults {
 public:
  ccData(unsigned columns, unsigned rows);
  ~ccData() override;
  ccData(const ccData &) = delete;
  ccData &operator=(const ccData &) = delete;

  void GetSize(int *columns, int *rows) override;
  // Non-zero when the column count or any row count changed.
  int SetSize(unsigned columns, unsigned rows) override;
  int SetText(unsigned column, unsigned row, const WCHAR *text) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  // The index in decimal, written into the one title buffer.
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned row) override;

 private:
  const WCHAR *Title(unsigned index);
  tArr<CStrArray *> columns;
  WCHAR title[256] = {};
};

// A data handler offered as ITableDataW. The wrapper does not own the handler; Detach
// forgets it, after which every operation fails (the text getters answer the empty text).
class iChartTableData : public bUnk, public ITableDataW {
 public:
  explicit iChartTableData(vChartDataHandler *handler) : handler(handler) {}
  void Detach() { handler = nullptr; }

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int columns, int rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT PasteCell(int column, int row, IDataObject *data) override;
  HRESULT Reserved2(void **out) override;
  HRESULT SetCellState(int column, int row, int state) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
  const WCHAR *GetRowTitle(int row) override;
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  HRESULT DrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) override;
  HRESULT Sort(int column) override;
  HRESULT DeleteRow(int row) override;
  HRESULT BeginEdit(int column, int row, const RECT *rect) override;
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return S_OK; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return S_OK; }
  HRESULT ResetView() override { return S_OK; }
  HRESULT SaveView() override { return S_OK; }

 private:
  vChartDataHandler *handler;
};

// An ITableDataW shown in a grid: a failed size counts as an empty table, failed flags and
// information as 0, a missing text as the empty text, a failed operation as 0. Holds one
// reference on the data.
class cTableDataHandler : public vChartDataHandler {
 public:
  explicit cTableDataHandler(ITableDataW *data);
  ~cTableDataHandler() override;
  cTableDataHandler(const cTableDataHandler &) = delete;
  cTableDataHandler &operator=(const cTableDataHandler &) = delete;

  void GetSize(int *columns, int *rows) override;
  int SetSize(unsigned columns, unsigned rows) override;
  int SetText(unsigned column, unsigned row, const WCHAR *text) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  int Reserved1(UINT_PTR a, UINT_PTR b, UINT_PTR c) override;
  void *Reserved2(UINT_PTR a, UINT_PTR b, void **out) override;
  void Reserved3(UINT_PTR a, UINT_PTR b, UINT_PTR c) override;
  int GetCellFlags(unsigned column, unsigned row) override;
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned row) override;
  int GetColumnInfo(unsigned index, int kind) override;
  void DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) override;
  // The interface sorts the data by the column itself; the rows keep their numbers.
  int Sort(unsigned column, unsigned *rows, unsigned count, int one, int command) override;
  int BeginEdit(unsigned column, unsigned row, const RECT *rect) override;

 private:
  ITableDataW *data;
};
