// Table data between modules: ITableDataW (a grid's cells, titles and flags) and
// ITableEdit (reading, searching and changing a CSV-backed table).
#pragma once
#include <win32/com.h>
#include <win32/gdi.h>
#include <win32/winmsg.h>

QV_DEFINE_GUID(IID_ITableDataW, 0x7E2F1BF9, 0x9BE5, 0x470B, 0x85, 0x5B, 0x79, 0x8C, 0xE7, 0x8F, 0xE7, 0x9C);
QV_DEFINE_GUID(IID_ITableDataNotify, 0x73792F65, 0x36E3, 0x43E0, 0x89, 0xB0, 0x0C, 0xDA, 0xDD, 0x33, 0x3A, 0xBE);
QV_DEFINE_GUID(IID_ITableEdit, 0xEC465B29, 0x79F8, 0x42C7, 0x89, 0x1A, 0x24, 0x75, 0x72, 0x7A, 0x1D, 0xE1);
QV_DEFINE_GUID(IID_ITableEditSettings, 0x0AFDDE47, 0x9E2C, 0x4CB9, 0xA1, 0xE1, 0xAC, 0x00, 0xC1, 0x14, 0xD6, 0x39);

struct IDataObject;

// Columns and rows count from 0. Text answers are the table's own texts (not copies).
struct ITableDataW : IUnknown {
  virtual HRESULT GetSize(int *columns, int *rows) = 0;
  virtual HRESULT SetSize(int columns, int rows) = 0;
  virtual HRESULT SetText(int column, int row, const WCHAR *text) = 0;
  virtual const WCHAR *GetText(int column, int row) = 0;
  virtual HRESULT PasteCell(int column, int row, IDataObject *data) = 0;
  virtual HRESULT Reserved2(void **out) = 0;
  virtual HRESULT SetCellState(int column, int row, int state) = 0;
  virtual HRESULT GetCellFlags(int column, int row, int *flags) = 0;
  virtual const WCHAR *GetColumnTitle(int column) = 0;
  virtual const WCHAR *GetRowTitle(int row) = 0;
  virtual HRESULT GetColumnInfo(int column, int kind, int *value) = 0;
  virtual HRESULT DrawCell(HDC dc, const RECT *rect, int column, int row, DWORD state) = 0;
  virtual HRESULT Sort(int column) = 0;
  virtual HRESULT DeleteRow(int row) = 0;
  virtual HRESULT BeginEdit(int column, int row, const RECT *rect) = 0;
  virtual HRESULT PreDrawCell(HDC dc, int column, int row, const RECT *rect) = 0;
  virtual HRESULT PostDrawCell(HDC dc, int column, int row, const RECT *rect) = 0;
  virtual HRESULT ResetView() = 0;
  virtual HRESULT SaveView() = 0;
};

// What a table tells a data object that does not take tree-list events itself. Columns and
// rows are positions; row -1 is the header.
struct ITableDataNotify : IUnknown {
  virtual HRESULT OnSelectCell(int column, int row) = 0;
  virtual HRESULT OnUnselect(int column, int row) = 0;
  virtual HRESULT OnSelectionChanged(const unsigned *columns, const unsigned *rows, unsigned count) = 0;
  // A mouse-button message on a cell, or on a header with row -1.
  virtual HRESULT OnMouse(int column, int row, unsigned message) = 0;
  virtual HRESULT OnDoubleClick(int column, int row) = 0;
  virtual HRESULT ReservedNotify() = 0;
};

// The window operations come first (a table editor shows a grid); data-only tables
// answer them E_NOTIMPL.
struct ITableEdit : IUnknown {
  virtual HRESULT GetWindow(HWND *window) = 0;
  virtual HRESULT CreateWindowed() = 0;
  virtual HRESULT GetWindowRect(RECT *rect) = 0;
  virtual HRESULT Move(const RECT *rect) = 0;
  virtual HRESULT Create(DWORD style, DWORD gridStyle, HWND parent, const RECT *rect) = 0;
  virtual HRESULT TranslateAccelerator(MSG *message) = 0;
  virtual HRESULT Load(IStream *stream) = 0;
  // flags bit 0: empty rows removed first; separator 0: the table's own.
  virtual HRESULT Save(ISequentialStream *stream, DWORD flags, DWORD reserved, WCHAR separator) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT FindOrAddColumn(const WCHAR *title, int *column) = 0;
  virtual HRESULT AddRow(int *row) = 0;
  virtual HRESULT GetRowCount(int *count) = 0;
  virtual HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) = 0;
  virtual HRESULT SetText(int column, int row, const WCHAR *text) = 0;
  virtual HRESULT SortByColumn(int column) = 0;
  virtual HRESULT FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) = 0;
  virtual HRESULT IsModified() = 0;
  virtual HRESULT SetModified(BOOL flag) = 0;
};

// The column widths of a table's grid, in pixels, from column 0 on.
struct ITableEditSettings : IUnknown {
  virtual HRESULT GetColumnWidths(int *widths, int count) = 0;
  virtual HRESULT SetColumnWidths(const int *widths, int count) = 0;
};
