// ccNotify: the grid's default relay of its notify hooks: each becomes a WM_NOTIFY message
// to the grid's parent window with the grid's notification block.
#pragma once
#include "grid/chart.h"

class ccNotify final : public vChartNotifyHandler {
 public:
  ccNotify(CChartControl *grid, HWND parent) : grid(grid), parent(parent) {}

  void OnFocus(int focused) override;
  void OnMouse(const tagCELL cell, UINT message) override;
  void OnDblClick(const tagCELL cell) override;
  void OnSelChange(const tagCELL *cells, int count, const tagCELL *old, int oldCount) override;
  int OnContextMenu(const tagCELL cell, int reserved) override;
  // The block holds the cell; the parent reads the cell's text from the data (no part of
  // the text's address goes into the 32-bit extra field, which stays 0).
  void OnCellChanged(const tagCELL cell, const WCHAR *text) override;
  const WCHAR *Complete(const tagCELL, const WCHAR *, int *, int *) override { return nullptr; }
  void OnCreate(HWND) override {}
  void OnDestroy(HWND) override {}
  void OnChar(WCHAR) override {}

  HWND Parent() const { return parent; }
  const NMCHART &Block() const { return block; }

 private:
  // Refreshes the block and sends it; 0 without a parent.
  LRESULT Send(int code, const tagCELL *firstCells, int firstCount, const tagCELL *secondCells, int secondCount,
               DWORD extra = 0);

  CChartControl *grid;
  HWND parent;
  NMCHART block{};
};
