// iDispatchTableView: the widgets' table view: the class library's grid fed by an outside
// ITableDataW, telling an optional ITableDataNotify of selection and mouse events; a script
// object ("Name,DataSource,Events,Font,Style,ColumnWidths"), ITableEdit and an in-place OLE
// object at once. It is itself the grid's data handler and notify handler.
#pragma once
#include <interfaces/tabledata.h>

#include "automation/dispatch.h"
#include "grid/chart.h"
#include "objects/unk.h"
#include "olewindow.h"

class iDispatchTableView : public bDispatch,
                           public ITableEdit,
                           public biOleWindow,
                           public CChartControl,
                           public vChartDataHandler,
                           public vChartNotifyHandler {
 public:
  static constexpr DWORD kDefaultStyle = 0x1082080;

  iDispatchTableView();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ITableEdit's window operations (and IOleWindow's GetWindow).
  HRESULT GetWindow(HWND *out) override;
  HRESULT CreateWindowed() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(const RECT *rect) override;
  HRESULT Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) override;
  HRESULT TranslateAccelerator(MSG *message) override;
  // The table-content operations are not offered.
  HRESULT Load(IStream *) override { return E_NOTIMPL; }
  HRESULT Save(ISequentialStream *, DWORD, DWORD, WCHAR) override { return E_NOTIMPL; }
  HRESULT Clear() override { return E_NOTIMPL; }
  HRESULT FindOrAddColumn(const WCHAR *, int *) override { return E_NOTIMPL; }
  HRESULT AddRow(int *) override { return E_NOTIMPL; }
  HRESULT GetRowCount(int *) override { return E_NOTIMPL; }
  HRESULT GetText(int, int, IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SortByColumn(int) override { return E_NOTIMPL; }
  HRESULT FindRow(const WCHAR *, int, int, const WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsModified() override { return E_NOTIMPL; }
  HRESULT SetModified(BOOL) override { return E_NOTIMPL; }

  // IOleObject
  HRESULT DoVerb(LONG verb, MSG *message, IOleClientSite *site, LONG index, HWND parent, LPCRECT rect) override;

  // vChartDataHandler: the data source's, with the fallbacks of an empty table.
  void GetSize(int *columns, int *rows) override;
  int SetSize(unsigned columns, unsigned rows) override;
  int SetText(unsigned column, unsigned row, const WCHAR *text) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  int Reserved1(UINT_PTR column, UINT_PTR row, UINT_PTR data) override;
  void *Reserved2(UINT_PTR, UINT_PTR, void **out) override;
  void Reserved3(UINT_PTR column, UINT_PTR row, UINT_PTR state) override;
  int GetCellFlags(unsigned column, unsigned row) override;
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned row) override;
  int GetColumnInfo(unsigned index, int kind) override;
  void DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) override;
  int Sort(unsigned column, unsigned *rows, unsigned count, int one, int command) override;
  int BeginEdit(unsigned column, unsigned row, const RECT *rect) override;

  // vChartNotifyHandler: to the data notify.
  void OnFocus(int focused) override;
  void OnMouse(const tagCELL cell, UINT message) override;
  void OnDblClick(const tagCELL cell) override;
  void OnSelChange(const tagCELL *cells, int count, const tagCELL *old, int oldCount) override;
  int OnContextMenu(const tagCELL, int) override { return 0; }
  void OnCellChanged(const tagCELL, const WCHAR *) override {}
  const WCHAR *Complete(const tagCELL, const WCHAR *, int *, int *) override { return nullptr; }
  void OnCreate(HWND window) override;
  void OnDestroy(HWND window) override;
  void OnChar(WCHAR) override {}

  ITableDataW *Source() const { return source; }
  ITableDataNotify *DataNotify() const { return dataNotify; }
  DWORD StoredStyle() const { return storedStyle; }

  // Widths from the compact number text: a count, then as many widths; reading stops at the
  // text's end and nothing is set past the grid's columns.
  void SetColumnWidthsText(const WCHAR *text);
  void GetColumnWidthsText(String &text);

  static constexpr const WCHAR *kMembers = u"Name,DataSource,Events,Font,Style,ColumnWidths";

 protected:
  ~iDispatchTableView() override;

 private:
  void Bind(DISPPARAMS *params);

  ITableDataW *source = nullptr;
  ITableDataNotify *dataNotify = nullptr;
  DWORD storedStyle = kDefaultStyle;
  bool fontTaken = false;
};
