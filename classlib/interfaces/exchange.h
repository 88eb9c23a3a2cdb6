// The data-exchange contract between callers and the term-source modules: opening a
// source by connection text, numbered values, objects and commands, and the table-save
// object that writes any table into the module's file format. IID_IExchangeData: plugin.h
// (the interface decides a plug-in's kind).
#pragma once
#include <win32/com.h>
#include <interfaces/objectcaps.h>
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

// ---- record sets, records, file-based sources, properties, capabilities, export, modify ----

QV_DEFINE_GUID(IID_IExchangeDataFileBased, 0xFED1ADC7, 0xA5D2, 0x45F1, 0xB9, 0x5D, 0x2B, 0x32, 0x43, 0xC1, 0x5A, 0xBC);
QV_DEFINE_GUID(IID_IRecordSetQV, 0x466C30C5, 0x4561, 0x4A37, 0x95, 0x20, 0x71, 0xFF, 0x41, 0xB6, 0xCB, 0x49);
QV_DEFINE_GUID(IID_IRecordSetQV2, 0x9E319214, 0x5003, 0x4453, 0xB9, 0x91, 0xE4, 0xC0, 0xF5, 0x0C, 0x2F, 0x97);
QV_DEFINE_GUID(IID_IRecordQV, 0xF33C2B14, 0xAC70, 0x48DE, 0x88, 0x46, 0x1A, 0x59, 0x99, 0xD3, 0x83, 0x76);
QV_DEFINE_GUID(IID_IPropertyENUM, 0x9D94CDEB, 0xD958, 0x4E6C, 0xAA, 0x90, 0x31, 0x2E, 0x01, 0xFB, 0x10, 0x4A);
QV_DEFINE_GUID(IID_IPropertiesOfItem, 0x0F7E9993, 0xCDBC, 0x4237, 0xA6, 0xC0, 0xBB, 0x62, 0x78, 0x15, 0xB1, 0x22);
QV_DEFINE_GUID(IID_IExchangeDataExport, 0xD2DAD8D8, 0x506D, 0x935F, 0xBD, 0xE6, 0xEF, 0xDA, 0x1F, 0x94, 0xBA, 0x15);
QV_DEFINE_GUID(IID_IExchangeDataModify, 0x0E883BBF, 0x56EB, 0xF0C4, 0x57, 0xA9, 0x1C, 0x98, 0xD3, 0x88, 0x29, 0x0C);

// Numbered values of IExchangeDataCommand (integers as 4 bytes, texts as UTF-16 counted in
// bytes without the closing zero).
enum : DWORD {
  EXCHANGE_VALUE_EDITOR = 1,             // source: term-entry editor offered; plug-in: command 1 offered
  EXCHANGE_VALUE_REFRESH = 4,            // source: can be refreshed (command 1)
  EXCHANGE_VALUE_SOURCE_TERM = 5,        // the entry to describe: source term
  EXCHANGE_VALUE_TARGET_TERM = 6,        // and target term
  EXCHANGE_VALUE_SOURCE_LANGUAGE = 11,
  EXCHANGE_VALUE_TARGET_LANGUAGE = 12,
  EXCHANGE_VALUE_SOURCE_COLUMN = 13,     // by index
  EXCHANGE_VALUE_TARGET_COLUMN = 14,
  EXCHANGE_VALUE_SOURCE_COLUMN_NAME = 15,
  EXCHANGE_VALUE_TARGET_COLUMN_NAME = 16,
  EXCHANGE_VALUE_TABLESAVE = 17,         // plug-in: table-save object offered
  EXCHANGE_VALUE_ENTRY_PROPERTIES = 18,  // entry properties available
  EXCHANGE_VALUE_RESERVED_19 = 19,       // answered 0
  EXCHANGE_VALUE_PAIR_PROPERTIES = 20,   // term-pair properties available
  EXCHANGE_VALUE_SOURCE_PROHIBITED_FIELD = 21,
  EXCHANGE_VALUE_TARGET_PROHIBITED_FIELD = 22,
  EXCHANGE_VALUE_SOURCE_PROHIBITED_VALUE = 23,
  EXCHANGE_VALUE_TARGET_PROHIBITED_VALUE = 24,
  EXCHANGE_VALUE_SEPARATOR = 25,         // below 33: none
  EXCHANGE_VALUE_SOURCE_CASE_FIELD = 26,
  EXCHANGE_VALUE_TARGET_CASE_FIELD = 27,
  EXCHANGE_VALUE_SOURCE_CASE_VALUE = 28,
  EXCHANGE_VALUE_TARGET_CASE_VALUE = 29,
  EXCHANGE_VALUE_PREFERRED_FIELD = 30,
  EXCHANGE_VALUE_PREFERRED_VALUE = 31,
  EXCHANGE_VALUE_MODIFY = 32,            // the modify interface is offered
  EXCHANGE_VALUE_PROHIBITED_OFF = 33,    // CSV source: prohibited fields switched off (bit 0)
  EXCHANGE_VALUE_UNSAVED = 37,           // unsaved changes
};

// Objects of IExchangeDataCommand::GetObject (17, the table-save object, above).
enum : DWORD {
  EXCHANGE_OBJECT_EDITOR = 1,             // IPropertyPage
  EXCHANGE_OBJECT_ENTRY_PROPERTIES = 18,  // IPropertyENUM
  EXCHANGE_OBJECT_SOURCE_PROPERTIES = 19,
  EXCHANGE_OBJECT_TARGET_PROPERTIES = 20,
  EXCHANGE_OBJECT_MODIFY = 32,            // IExchangeDataModify
};

// Commands of IExchangeDataCommand::Execute: on a plug-in object closes all its sources; on a
// source writes a changed table back, else re-reads it.
enum : DWORD { EXCHANGE_COMMAND_REFRESH = 1 };

struct IExchangeDataFileBased : IUnknown {
  // The extension of the index-th file type (E_FAIL past the last), from the allocator.
  virtual HRESULT GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
};

struct IRecordQV : IUnknown {
  // Texts from the allocator; a field that does not exist (also -1) answers non-zero.
  virtual HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) = 0;
};

// Takes rows of FindRecord while it answers 0: (cell text, text searched, user data).
typedef int (*PFN_RECORD_MATCH)(const WCHAR *cell, const WCHAR *text, void *user);

struct IRecordSetQV : IUnknown {
  // Name of field 0..n-1; fails past the last.
  virtual HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                             IRecordSetQV **records) = 0;
  virtual HRESULT NewRecord(IRecordQV **record) = 0;
  virtual HRESULT UpdateRecord(IRecordQV *record) = 0;
  virtual HRESULT AddRecord(IRecordQV *record) = 0;
  virtual HRESULT GetRecordCount(ULONG *count) = 0;
  virtual HRESULT MoveTo(ULONG position) = 0;  // an error past the end
  virtual HRESULT GetRecord(IRecordQV **record) = 0;
  virtual HRESULT GetNextRecord(IRecordQV **record) = 0;  // gives the current one and advances
};

// A term source's languages: slot 7 gives the index of a language (0 source, 1 target).
QV_DEFINE_GUID(IID_IRecordSetTerminology, 0xD191EA03, 0x23C1, 0x491C, 0x8F, 0xB8, 0x2F, 0x06, 0xD7, 0xB7, 0x60, 0x50);
struct IRecordSetTerminology : IUnknown {
  virtual HRESULT GetEntryCount(ULONG *count) = 0;
  virtual HRESULT GetEntry(ULONG index, IRecordQV **entry) = 0;
  virtual HRESULT GetLanguageCount(ULONG *count) = 0;
  virtual HRESULT GetLanguage(ULONG index, LONG *lcid) = 0;
  virtual HRESULT GetLanguageIndex(LONG lcid, LONG *index) = 0;
};

// What a term source offers the relations of its terms: its whole term list and the relations
// between its entries, each as a record set.
QV_DEFINE_GUID(IID_IRelationsTerminology, 0x035B7946, 0x7839, 0x0920, 0x8C, 0xDF, 0xAE, 0xEA, 0x4A, 0x9A, 0x85, 0xD4);
struct IRelationsTerminology : IUnknown {
  virtual HRESULT GetTermList(IRecordSetQV **out) = 0;
  virtual HRESULT GetRelations(IRecordSetQV **out) = 0;
};

struct IRecordSetQV2 : IRecordSetQV {
  virtual HRESULT RemoveRecord(IRecordQV *record) = 0;
};

// Named properties of an entry or a term; Next answers 1 past the end.
struct IPropertyENUM : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT Next() = 0;
  virtual HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) = 0;
  virtual HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) = 0;
};

struct IPropertiesOfItem : IUnknown {
  // The source-language term always comes first.
  virtual HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **source,
                                    IPropertyENUM **target) = 0;
};

// The export flavour of a file-based source: a new file from a term list.
struct IExchangeDataExport : IUnknown {
  virtual HRESULT Clear() = 0;
  virtual HRESULT SaveToStream(IStream *stream) = 0;
  virtual HRESULT Export(const WCHAR *connection) = 0;
  virtual HRESULT AddColumns(const WCHAR *const *names, ULONG count) = 0;
};

// Rows of a table found by FindRows: the first row and how many follow it.
struct EXCHANGE_ROWS {
  ULONG first;
  ULONG count;
};

// Edits of a file-based source's table (GetObject with EXCHANGE_OBJECT_MODIFY).
struct IExchangeDataModify : IUnknown {
  virtual HRESULT FindRows(const WCHAR *sourceText, const WCHAR *targetText, EXCHANGE_ROWS *rows) = 0;
  virtual HRESULT SetFieldValue(const EXCHANGE_ROWS *rows, const WCHAR *column, const WCHAR *text) = 0;
  virtual HRESULT RemoveColumn(const EXCHANGE_ROWS *rows, const WCHAR *column, BOOL confirm) = 0;
  virtual HRESULT RenameColumn(const EXCHANGE_ROWS *rows, const WCHAR *oldName, const WCHAR *newName) = 0;
};

// The connection parts of a database term source: callers set the database, the statement,
// the user name and the password, read the source's connection text through the same object's
// IExchangeDataInfo::GetConnection and open it with IExchangeData::OpenSource. A get hands out
// a zero-ended copy of the part from the allocator with its length in characters; a set copies
// `length` characters (-1: up to the closing zero). E_POINTER for a null pointer argument.
// Parts by number (GetPart/SetPart): 1 host, 2 database, 3 user, 4 password, where a source has
// them; E_NOTIMPL where it does not.
QV_DEFINE_GUID(IID_IExchangeDataDB, 0x00A756BE, 0x4A8F, 0x465F, 0xAB, 0x2C, 0xDC, 0x85, 0x6B, 0xBC, 0x53, 0x10);
QV_DEFINE_GUID(CLSID_QVMdbSource, 0xF18A66E5, 0xA921, 0x4AA5, 0xA5, 0x9C, 0x96, 0x12, 0xB9, 0xE1, 0xFB, 0x35);
struct IExchangeDataDB : IUnknown {
  virtual HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;  // the database
  virtual HRESULT SetConnection(const WCHAR *text, LONG length) = 0;
  virtual HRESULT GetSQL(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetSQL(const WCHAR *text, LONG length) = 0;
  virtual HRESULT GetUser(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetUser(const WCHAR *text, LONG length) = 0;
  virtual HRESULT GetPassword(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetPassword(const WCHAR *text, LONG length) = 0;
  virtual HRESULT GetPart(ULONG part, IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT SetPart(ULONG part, const WCHAR *text, LONG length) = 0;
  virtual HRESULT Reserved13() = 0;
  virtual HRESULT Reserved14() = 0;
};

// Commands on a database term source's data object: Commit lets the module's cached sources
// go (the next open reads the database again); ExecuteSQL runs one statement without rows over
// the object's connection (S_OK when it ran, E_FAIL otherwise; `excep`, when given, is
// cleared). Slots 3, 4, 6 and 8 have no use here.
QV_DEFINE_GUID(IID_IDataBaseCommandQV, 0x27D7ABD5, 0x8B0A, 0x44E8, 0xAD, 0xE7, 0x82, 0xCC, 0x28, 0x81, 0x67, 0xB8);
struct IDataBaseCommandQV : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT ExecuteSQL(const WCHAR *text, ULONG length, EXCEPINFO *excep) = 0;
  virtual HRESULT Reserved8() = 0;
};

// Statements with values, answered by the SQL Server module's connection object beside
// IExchangeDataDB: SetParameters keeps copies of `count` values (VT_I4 or VT_BSTR; VT_EMPTY
// and VT_NULL bind NULL; any other type E_INVALIDARG), Run runs the object's SQL text with those
// values bound to its "?" markers in order (the values never enter the text) and hands out
// its result (no rows for a statement that gives none). Every call runs on the server; no
// cached source is used or kept. A failure answers E_FAIL and leaves its text for the
// plug-in object's IExchangeDataCommand::GetValue kind 2.
QV_DEFINE_GUID(IID_IExchangeDataParams, 0x28DB11D0, 0x7DF7, 0x4153, 0x8C, 0x09, 0x52, 0x23, 0x5F, 0xF7, 0x83, 0xB9);
QV_DEFINE_GUID(CLSID_QVSqlServerSource, 0x34B7CA1D, 0x1375, 0x497C, 0x86, 0x97, 0xF5, 0x11, 0x21, 0x47, 0x7C, 0xBE);
struct IExchangeDataParams : IUnknown {
  virtual HRESULT SetParameters(ULONG count, const VARIANT *values) = 0;
  virtual HRESULT Run(REFIID riid, void **out) = 0;
};
