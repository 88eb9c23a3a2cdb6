// The data-exchange contract between callers and the term-source modules: opening a
// source by connection text, numbered values, objects and commands, and the table-save
// object that writes any table into the module's file format. IID_IExchangeData: plugin.h
// (the interface decides a plug-in's kind).
#pragma once
#include <win32/com.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>

QV_DEFINE_GUID(IID_IExchangeDataInfo, 0x0C4574A1, 0x4CC0, 0x41E1, 0x8C, 0xF0, 0x47, 0xDF, 0xAE, 0x37, 0xE1, 0x1C);
QV_DEFINE_GUID(IID_IExchangeDataCommand, 0x49074234, 0xD436, 0x4697, 0xB9, 0x5A, 0xB5, 0x8E, 0xB5, 0x4A, 0xDC, 0x14);
QV_DEFINE_GUID(IID_ITableDataSave, 0x071B54A9, 0xB131, 0x458A, 0x9C, 0x81, 0x89, 0x47, 0x24, 0x90, 0x81, 0x3C);

// A module's plug-in object: sources by connection text (one object per exact text).
struct IExchangeData : IUnknown {
  virtual HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) = 0;
  // 0 with a new connection text from the allocator, 1 when the user cancelled or kept it.
  virtual HRESULT ChooseSource(HWND owner, IMalloc *allocator, const WCHAR *current, WCHAR **text,
                               ULONG *length) = 0;
};

struct IExchangeDataInfo : IUnknown {
  virtual HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetConnection(const WCHAR *text) = 0;
};

// Numbered values (integers as 4 bytes, texts as UTF-16 counted in bytes without the
// closing zero), objects and commands of a module or source.
enum : DWORD { EXCHANGE_OBJECT_TABLESAVE = 17 };
struct IExchangeDataCommand : IUnknown {
  virtual HRESULT SetValue(DWORD code, const void *data, ULONG size) = 0;
  virtual HRESULT GetValue(DWORD code, void *buffer, ULONG *size) = 0;
  virtual HRESULT GetObject(DWORD kind, REFIID riid, void **out) = 0;
  virtual HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) = 0;
};

// Writes a whole table into the module's file: its columns by GetSize and GetColumnTitle,
// its cells by GetText row by row from row 0.
enum : DWORD { TABLESAVE_FOLDER = 0, TABLESAVE_FILENAME = 1, TABLESAVE_FULLNAME = 2, TABLESAVE_OWNER = 4 };
struct ITableDataSave : IUnknown {
  virtual HRESULT SetValue(DWORD what, const void *data, ULONG size) = 0;
  virtual HRESULT GetValue(DWORD what, void *buffer, ULONG *size) = 0;
  virtual HRESULT Save(ITableDataW *table) = 0;
};
