// iTableEditControl: the grid window of a CSV data source, handed out as ITableEdit. The grid
// shows the source's table; the table operations of ITableEdit are the source's own.
#pragma once
#include <atomic>
#include <interfaces/proppage.h>
#include <interfaces/tabledata.h>
#include "grid/chart.h"

class iExchangeCSV;

class iTableEditControl : public ITableEdit, public CChartControl {
 public:
  // The source owns the control (one reference) and detaches it before it goes.
  explicit iTableEditControl(iExchangeCSV *source);
  ~iTableEditControl() override;
  void Detach() { source = nullptr; }

  // From the watch thread: asks the grid's window to reload the source's file on the thread
  // that paints it, so that no text it paints is freed under it. False without a window.
  bool PostReload();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- ITableEdit: the window ----
  HRESULT GetWindow(HWND *window) override;
  HRESULT CreateWindowed() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(const RECT *rect) override;
  HRESULT Create(DWORD windowStyle, DWORD gridStyle, HWND parent, const RECT *rect) override;
  HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }
  // ---- ITableEdit: the source's table (E_FAIL once the source is gone) ----
  HRESULT Load(IStream *stream) override;
  HRESULT Save(ISequentialStream *stream, DWORD flags, DWORD reserved, WCHAR separator) override;
  HRESULT Clear() override;
  HRESULT FindOrAddColumn(const WCHAR *title, int *column) override;
  HRESULT AddRow(int *row) override;
  HRESULT GetRowCount(int *count) override;
  HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  // Columns cannot be sorted or removed through the grid: E_NOTIMPL for a column, else E_FAIL.
  HRESULT SortByColumn(int column) override;
  HRESULT FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) override;
  HRESULT IsModified() override;
  HRESULT SetModified(BOOL flag) override;

 private:
  enum : UINT { kReloadMessage = WM_APP + 0x1C5 };
  std::atomic<LONG> count{1};
  std::atomic<HWND> window{nullptr};  // read by the watch thread
  iExchangeCSV *source;
};
