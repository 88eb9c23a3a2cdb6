// The user book as a term source: opening by connection text, its numbered values and
// objects, its record set and records, and its connection object with that object's page.
#include <new>
#include <win32/user.h>
#include <win32/wstring.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "plugin.h"
#include "tabledef.h"
#include "objects/ask.h"

namespace {
// Gives hosts access to the open book through numbered values, records and a connection object.
// Once a book is open, the field and record calls translate a logical field number through
// columnMap into a table column and read the table anew. MoveTo sets currentRow, GetRecord hands
// out a record for it and GetNextRecord then advances it. One record is cached and reused while no
// client holds it, and a record in a client's hands keeps the plug-in alive. The connection object
// passes its calls on to the plug-in and shows the book's path on its page.
HRESULT CopyOut(IMalloc *allocator, const WCHAR *text, WCHAR **out, ULONG *length) {
  if (!allocator || !out) return E_POINTER;
  *out = nullptr;
  int n = 0;
  const HRESULT hr = AllocStringCopy(out, &n, allocator, text ? text : u"", -1);
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}

HRESULT NumberValue(LONG value, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (*size < sizeof value) return TYPE_E_BUFFERTOOSMALL;
  *static_cast<LONG *>(buffer) = value;
  *size = sizeof value;
  return S_OK;
}

std::u16string WindowTextOf(HWND window) {
  const int n = window ? GetWindowTextLengthW(window) : 0;
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  if (n > 0) GetWindowTextW(window, text.data(), n + 1);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}
}  // namespace

// ---- IExchangeData ----

HRESULT iQVUserLexiconPlugIn::ConnectionObject(void **out) {
  // The object is made on the first request and kept; a caller gets a reference of its own besides
  // the plug-in's.
  if (!connection) connection = new (std::nothrow) iQVUserLexiconExchangeDataInfo(this);
  if (!connection) return E_OUTOFMEMORY;
  *out = static_cast<IExchangeDataInfo *>(connection);
  connection->AddRef();
  return S_OK;
}

// With an empty text the book that is already open is kept and only the interface is looked up.
// The connection object can be had without an open book, so a client can set the book through it;
// the other interfaces need one.
HRESULT iQVUserLexiconPlugIn::OpenSource(const WCHAR *text, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    DropDefinition();
    if (text && *text) {
      CBookURI uri;
      uri.Parse(text);
      const std::u16string extension = uri.GetExtension();
      if (_wcsicmp(extension.c_str(), u"csv") != 0 && _wcsicmp(extension.c_str(), u"book-csv") != 0) return E_FAIL;
      OpenBook(uri);
    }
    if (IsEqualGuid(riid, IID_IExchangeDataInfo)) return ConnectionObject(out);
    if (!IsOpen()) return E_NOINTERFACE;
    if (IsEqualGuid(riid, IID_IExchangeData))
      *out = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IRecordSetQV))
      *out = static_cast<IRecordSetQV *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  });
}

// A file dialog without a choice, a missing CSV module and a file that does not open as a table
// all answer E_NOTIMPL, with the text null and the length 0.
HRESULT iQVUserLexiconPlugIn::ChooseSource(HWND owner, IMalloc *caller, const WCHAR *current, WCHAR **text,
                                           ULONG *length) {
  if (!caller || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() -> HRESULT {
    EnsureModules();
    if (!csvModule) return E_NOTIMPL;
    std::u16string path;
    if (AskFileName(owner, false, current, path) != S_OK) return E_NOTIMPL;
    IUnknown *table = OpenBookTable(path.c_str());
    if (!table) return E_NOTIMPL;
    CBookURI uri;
    uri.Parse(path.c_str());
    AttachTable(table, uri);
    // The local reference from OpenBookTable is let go after the attach, not before, so the table
    // stays alive throughout.
    table->Release();
    return CopyOut(caller, path.c_str(), text, length);
  });
}

// ---- IExchangeDataCommand ----

HRESULT iQVUserLexiconPlugIn::SetValue(DWORD code, const void *data, ULONG size) {
  // Codes 11 and 12 are accepted without effect, 15, 16 and 25 answer S_FALSE, and 32 and 33
  // belong to the open table, which is asked for its own command interface.
  switch (code) {
    case 11:
    case 12: return S_OK;
    case 15:
    case 16:
    case 25: return S_FALSE;
    case 32:
    case 33: {
      IExchangeDataCommand *command = Ask<IExchangeDataCommand>(openTable, IID_IExchangeDataCommand);
      if (!command) return E_FAIL;
      const HRESULT hr = command->SetValue(code, data, size);
      command->Release();
      return hr;
    }
    default: return E_INVALIDARG;
  }
}

// The size goes in as bytes and comes back as characters without the terminator: "Source" needs 14
// bytes and returns 6. A buffer that is too small is left untouched.
HRESULT iQVUserLexiconPlugIn::TextValue(const WCHAR *text, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  const size_t n = std::char_traits<char16_t>::length(text);
  if (*size < 2 * (n + 1)) return TYPE_E_BUFFERTOOSMALL;
  std::char_traits<char16_t>::copy(static_cast<WCHAR *>(buffer), text, n + 1);
  *size = ULONG(n);
  return S_OK;
}

HRESULT iQVUserLexiconPlugIn::GetValue(DWORD code, void *buffer, ULONG *size) {
  switch (code) {
    case 4:
    case 13:
    case 25: return NumberValue(0, buffer, size);
    case 14: return NumberValue(1, buffer, size);
    case 15:
    case 16:
    case 26:
    case 27: {
      // Two runs of codes meet in one index: 15 and 16 give 0 and 1, 26 and 27 give 2 and 3, which
      // name "Source", "Target", "CaseSource" and "CaseTarget". An index the map does not count
      // yields an empty text.
      const UINT logical = code <= 16 ? code - 15 : code - 24;
      return TextValue(logical < columnMap.Count() ? BookColumnMap::kNames[logical] : u"", buffer, size);
    }
    case 28:
    case 29: return TextValue(u"1", buffer, size);
    case 32:
    case 33:
    case 37: {
      IExchangeDataCommand *command = Ask<IExchangeDataCommand>(openTable, IID_IExchangeDataCommand);
      if (!command) return E_FAIL;
      const HRESULT hr = command->GetValue(code, buffer, size);
      command->Release();
      return hr;
    }
    default: return E_INVALIDARG;
  }
}

HRESULT iQVUserLexiconPlugIn::GetObject(DWORD code, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    if (code == 32) {
      IExchangeDataCommand *command = Ask<IExchangeDataCommand>(openTable, IID_IExchangeDataCommand);
      if (!command) return E_NOINTERFACE;
      const HRESULT hr = command->GetObject(code, riid, out);
      command->Release();
      return hr;
    }
    if (code != 36) return E_INVALIDARG;
    const HRESULT made = EnsureDefinition();
    if (made != S_OK) return made;
    // Refresh runs before the interface is handed out, so that a changed definition path brings a
    // new tree first.
    if (definition->Refresh() != S_OK) return E_FAIL;
    return definition->QueryInterface(riid, out);
  });
}

// ---- IRecordSetQV ----

HRESULT iQVUserLexiconPlugIn::GetFieldName(LONG field, IMalloc *caller, WCHAR **text, ULONG *length) {
  if (!caller || !text) return E_POINTER;
  *text = nullptr;
  const int column = columnMap.Column(field);
  ITableDataW *table = IsOpen() && column >= 0 ? TableData() : nullptr;
  if (!table) return E_INVALIDARG;
  const HRESULT hr = CopyOut(caller, table->GetColumnTitle(column), text, length);
  table->Release();
  return hr;
}

HRESULT iQVUserLexiconPlugIn::MoveTo(ULONG position) {
  // The position is stored even when a check below fails; S_FALSE means the row lies past the last
  // one. With 3 rows, positions 0 to 2 give S_OK and 3 gives S_FALSE.
  currentRow = position;
  if (!IsOpen()) return E_FAIL;
  ITableDataW *table = TableData();
  if (!table) return E_FAIL;
  int columns = 0, rows = 0;
  const HRESULT hr = table->GetSize(&columns, &rows);
  table->Release();
  if (FAILED(hr)) return E_FAIL;
  return position < ULONG(rows > 0 ? rows : 0) ? S_OK : S_FALSE;
}

HRESULT iQVUserLexiconPlugIn::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  // A count of 1 is the cache's own reference, so the record can be moved to another row unseen.
  // With a higher count it is given up and a new one made, as moving it would change the row under
  // its holder.
  if (cachedRecord && cachedRecord->Count() == 1) {
    cachedRecord->SetRow(currentRow);
  } else {
    if (cachedRecord) {
      // A client still holds it: it keeps this plug-in until it ends.
      cachedRecord->Orphan();
      cachedRecord->Release();
      cachedRecord = nullptr;
    }
    cachedRecord = new (std::nothrow) iRecordQV(this, currentRow);
    if (!cachedRecord) return E_OUTOFMEMORY;
  }
  cachedRecord->HandOut();
  *record = cachedRecord;
  return S_OK;
}

HRESULT iQVUserLexiconPlugIn::GetNextRecord(IRecordQV **record) {
  const HRESULT hr = GetRecord(record);
  if (hr == S_OK) ++currentRow;
  return hr;
}

// ---- iRecordQV ----

void iRecordQV::HandOut() {
  // A record in a client's hands needs the plug-in for its reads, so it takes one owner reference,
  // once per stay outside the cache, however many references the client adds.
  ++refcount;
  if (!holding && owner) {
    holding = true;
    owner->AddRef();
  }
}

ULONG iRecordQV::Release() {
  const LONG n = --refcount;
  if (n == 0) {
    // The owner is copied out before the delete, because the members are gone afterwards; it is
    // released last, as that can destroy the plug-in.
    iQVUserLexiconPlugIn *held = holding ? owner : nullptr;
    delete this;
    if (held) held->Release();
    return 0;
  }
  // With one client on a cached record the count is 2; the client's Release brings it to 1 and the
  // owner is let go. Once orphaned, a remaining 1 is a client's reference, so the owner has to
  // stay held.
  if (n == 1 && !orphaned && holding) {
    // Back in the plug-in's cache alone: the owner is let go (which may end both).
    holding = false;
    if (owner) owner->Release();
  }
  return ULONG(n);
}

HRESULT iRecordQV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IRecordQV) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IRecordQV *>(this);
  AddRef();
  return S_OK;
}

HRESULT iRecordQV::GetValue(LONG field, IMalloc *caller, WCHAR **text, ULONG *length) {
  if (!caller || !text) return E_POINTER;
  *text = nullptr;
  if (!owner || !owner->IsOpen()) return E_INVALIDARG;
  const int column = owner->ColumnMap().Column(field);
  ITableDataW *table = column >= 0 ? owner->TableData() : nullptr;
  if (!table) return E_INVALIDARG;
  int columns = 0, rows = 0;
  HRESULT hr = E_FAIL;
  // The record holds a row number, not the texts, so the row is checked against the table's size
  // at each read.
  if (SUCCEEDED(table->GetSize(&columns, &rows)) && row < ULONG(rows > 0 ? rows : 0))
    hr = CopyOut(caller, table->GetText(column, int(row)), text, length);
  table->Release();
  return hr;
}

// ---- the connection object ----

iQVUserLexiconExchangeDataInfo::iQVUserLexiconExchangeDataInfo(iQVUserLexiconPlugIn *plugIn)
    : biPropertyPage(u"QVUserLexicon"), plugIn(plugIn) {}

HRESULT iQVUserLexiconExchangeDataInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  // IUnknown skips the property page and is answered by bUnk below, so the object shows one
  // identity whichever interface is asked.
  if (!IsEqualGuid(riid, IID_IUnknown) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iQVUserLexiconExchangeDataInfo::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!plugIn) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    return CopyOut(allocator, plugIn->BookConnection().c_str(), text, length);
  });
}

HRESULT iQVUserLexiconExchangeDataInfo::SetConnection(const WCHAR *text) {
  if (!plugIn || !text) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    CBookURI uri;
    uri.Parse(text);
    plugIn->OpenBook(uri);
    return S_OK;
  });
}

// The command calls from here to Execute pass straight to the plug-in and answer E_FAIL when its
// pointer is null.
HRESULT iQVUserLexiconExchangeDataInfo::SetValue(DWORD code, const void *data, ULONG size) {
  return plugIn ? plugIn->SetValue(code, data, size) : E_FAIL;
}
HRESULT iQVUserLexiconExchangeDataInfo::GetValue(DWORD code, void *buffer, ULONG *size) {
  return plugIn ? plugIn->GetValue(code, buffer, size) : E_FAIL;
}
HRESULT iQVUserLexiconExchangeDataInfo::GetObject(DWORD code, REFIID riid, void **out) {
  return plugIn ? plugIn->GetObject(code, riid, out) : E_FAIL;
}
HRESULT iQVUserLexiconExchangeDataInfo::Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) {
  return plugIn ? plugIn->Execute(command, first, second) : E_FAIL;
}

HRESULT iQVUserLexiconExchangeDataInfo::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVUserLexiconConnection;
  return S_OK;
}

bool iQVUserLexiconExchangeDataInfo::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVUserLexiconExchangeDataInfo::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = UserLexiconTexts().LoadDialogTemplate(103, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iQVUserLexiconExchangeDataInfo::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, UserLexiconTexts().GetString(101, u"User terminology wordbook"), capacity);
}

int iQVUserLexiconExchangeDataInfo::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVUserLexiconExchangeDataInfo::FillControls(HWND window) {
  // FillControls runs again after a book is loaded, so the old resize entries go first; otherwise
  // the controls would be entered a second time.
  ClearResizeItems();
  for (int id : {102, 103})
    if (HWND control = GetDlgItem(window, id)) {
      EnableWindow(control, plugIn ? TRUE : FALSE);
      AddResizeItem(control, 7);
    }
  if (HWND edit = GetDlgItem(window, 102)) SetWindowTextW(edit, plugIn ? plugIn->BookURI().GetMainText() : u"");
}

void iQVUserLexiconExchangeDataInfo::ReadControls(HWND window) {
  if (!plugIn) return;
  if (HWND edit = GetDlgItem(window, 102))
    plugIn->SetBookPath(WindowTextOf(edit).c_str());
}

void iQVUserLexiconExchangeDataInfo::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  Guarded([&]() -> HRESULT {
    // Only the control id in the low word is looked at. LoadBook may have changed the book, so the
    // path field is filled again afterwards.
    if (LOWORD(*wParam) == 103 && plugIn) {
      plugIn->LoadBook(hwnd);
      FillControls(hwnd);
      return S_OK;
    }
    biPropertyPage::OnCommand(wParam, lParam);
    return S_OK;
  });
}
