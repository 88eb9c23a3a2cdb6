// The rows of a pattern table as the page's table view shows them: the grid's column logic
// (ChartData) and the tree-list view's data interface answering through it (TreeData).
// The columns 3, 4 and 5 show the row flag bits 0x1, 0x2 and 0x4 as drawn check boxes.
#pragma once
#include <interfaces/treelist.h>
#include "objects/unk.h"
#include "rows.h"

// Draws one check-box cell: the cell filled with `brush` (none: nothing filled), then a
// check box as wide as the cell and as high as a menu check mark, centred vertically.
void DrawCheckCell(HDC dc, HBRUSH brush, const RECT &cell, bool checked);

class ChartData : public vChartDataDefaults {
 public:
  explicit ChartData(CExpressionData &table) : table(table) {}
  ~ChartData() override { EndDraw(nullptr); }
  ChartData(const ChartData &) = delete;
  ChartData &operator=(const ChartData &) = delete;

  // The bit of the row flags that a check-box column shows; 0 for the other columns.
  static DWORD CheckBit(UINT id) { return id >= 3 && id <= 5 ? DWORD(1) << (id - 3) : 0; }
  UINT ColumnId(unsigned column) const { return table.ColumnId(column); }
  bool IsCheckColumn(unsigned column) const { return CheckBit(ColumnId(column)) != 0; }
  bool RowChecked(unsigned column, unsigned row) const;
  HBRUSH CellBrush() const { return brush; }

  void GetSize(int *columns, int *rows) override;
  int SetText(unsigned column, unsigned row, const WCHAR *text) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  int GetCellFlags(unsigned column, unsigned row) override;
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned) override;
  int GetColumnInfo(unsigned index, int kind) override { return (void)index, kind == 8 ? 32 : 0; }
  void DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) override;
  void BeginDraw(HDC) override;
  void EndDraw(HDC) override;

 private:
  CExpressionData &table;
  HBRUSH brush = nullptr;
};

// The interface the tree-list view is given. Lives as long as its owner keeps it; the
// view's references only keep the object, not the table (the owner outlives the view).
class TreeData final : public bUnk, public ITreeListDataW, public ITreeListDataDraw {
 public:
  explicit TreeData(ChartData &chart) : chart(chart) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *parent) override { return parent ? E_NOTIMPL : E_POINTER; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *color) override { return color ? E_NOTIMPL : E_POINTER; }
  HRESULT GetExtent(unsigned, unsigned, int size[2]) override { return size ? E_NOTIMPL : E_POINTER; }
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  // PreDrawCell makes the cell brush of the check-box cells (S_FALSE: the view keeps its own
  // text attributes); PostDrawCell deletes it.
  HRESULT PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;
  HRESULT PostDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override;

 private:
  ChartData &chart;
};
