// iExchangeData, iRecordMsSQL, iExchangeDataDB and iCommitNotifier.
#include "datasource.h"

#include <cstring>
#include <new>

#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "lang/multilang.h"
#include "passwords.h"
#include "plugin.h"
#include "texts.h"
#include "windows/resize.h"
#include "windows/connfields.h"

namespace {

// `length` characters of `text` (-1: up to its zero).
std::u16string Taken(const WCHAR *text, LONG length) {
  // With a length given, exactly that many characters are copied and no closing zero is needed.
  // Any negative length, not just -1, means a zero-terminated text. The text itself must not be
  // null.
  return length < 0 ? std::u16string(text) : std::u16string(text, size_t(length));
}

}  // namespace

// Copies a text into memory of the caller's allocator, which the caller then frees. The length
// leaves out the two closing zeros: "abc" takes 5 characters, or 10 bytes, and reports 3. An empty
// text still gives a buffer, with length 0, so null means failure.
HRESULT HandOutPart(const std::u16string &part, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((part.size() + 2) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  if (!part.empty()) std::memcpy(copy, part.data(), part.size() * sizeof(WCHAR));
  copy[part.size()] = 0;
  copy[part.size() + 1] = 0;
  *text = copy;
  *length = ULONG(part.size());
  return S_OK;
}

// ---- iCommitNotifier ----

HRESULT iCommitNotifier::OnCommit() {
  // The lock is held through the call into the plugin, so Detach waits until the call is over and
  // the plugin cannot go away in the middle. The mutex is not recursive: FlushSources must not
  // come back to this notifier on the same thread.
  std::lock_guard<std::mutex> held(lock);
  if (!plugin) return E_FAIL;
  plugin->FlushSources();
  return S_OK;
}

void iCommitNotifier::ReportError(const std::u16string &text) {
  std::lock_guard<std::mutex> held(lock);
  if (plugin) plugin->SetErrorText(text);
}

// Data objects may keep the notifier longer than the plugin lives. After this call OnCommit
// answers E_FAIL and ReportError does nothing.
void iCommitNotifier::Detach() {
  std::lock_guard<std::mutex> held(lock);
  plugin = nullptr;
}

// ---- iExchangeData ----

iExchangeData::iExchangeData(const WCHAR *connection, iCommitNotifier *owner)
    : biTextsPage(u"exmssql", SqlServerTexts(), IDD_SQL_SOURCE), scan(SqlServerText(IDS_SQL_SCAN_HOST)),
      notifier(owner) {
  if (notifier) notifier->AddRef();
  // Without a text nothing is queried. iExchangeDataDB::Run depends on this when it makes an empty
  // data object and fills it itself.
  if (!connection || !*connection) return;
  values.Parse(connection);
  if (values.Host().empty()) return;
  // The time-out goes to the runner before the query, so that it already applies to this first
  // one.
  if (values.timeOutGiven) runner.SetTimeOut(values.timeOut);
  std::lock_guard<std::mutex> held(lock);
  // The outcome is not returned, as a constructor cannot; a failure shows in the runner's error
  // text and in the missing rows.
  runner.Query(values.Host().c_str(), values.DataBase().c_str(), values.SQL().c_str(), values.User().c_str(),
               values.Password().c_str());
}

iExchangeData::~iExchangeData() {
  {
    std::lock_guard<std::mutex> held(lock);
    // These are the references taken in UpdateRecord.
    for (IRecordQV *record : pending) record->Release();
    pending.clear();
  }
  if (cached) {
    // A script may still hold the record. Detaching it first makes its later reads fail with
    // E_FAIL instead of reaching into a deleted object.
    cached->Detach();
    cached->Release();
  }
  if (notifier) notifier->Release();
  runner.Reset();
}

// The order of the tests matters. The page base is asked before the data interfaces, but not for
// IUnknown, IDispatch or IDispatchEx, which fall through to bDispatch so that scripts reach this
// object's members. Requests answered by a base return directly and skip the AddRef at the end.
HRESULT iExchangeData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
    *ppv = static_cast<IExchangeDataInfo *>(this);
  } else if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch) &&
             !IsEqualGuid(riid, IID_IDispatchEx) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) {
    return S_OK;
  } else if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
  } else if (IsEqualGuid(riid, IID_IRecordSetQV)) {
    *ppv = static_cast<IRecordSetQV *>(this);
  } else if (IsEqualGuid(riid, IID_IDataBaseCommandQV)) {
    *ppv = static_cast<IDataBaseCommandQV *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataDB) || IsEqualGuid(riid, IID_IExchangeDataParams)) {
    // A new object over a copy of the parts (built without options and read back).
    CConnectText copy;
    copy.Parse(values.Build(false));
    // This is a separate object, not another face of this one: changing its parts leaves the
    // values here as they are.
    auto *made = new (std::nothrow) iExchangeDataDB(copy, notifier);
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, ppv);
    // The creating reference is dropped. After a successful query the caller's reference keeps the
    // object; after a failed one the object goes away here.
    made->Release();
    return hr;
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeData::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iExchangeData::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  // The script members by index: 0 gives the object's name, 1 goes back to the first row, 2
  // fetches the next record.
  switch (IndexFromDispId(id)) {
    case 0:
      return result ? VariantSetString(result, u"ExchangeMSSQL") : S_OK;
    case 1: {
      // True means that there is a first row; with an empty result the move fails and the script
      // gets false.
      const bool ok = MoveTo(0) == S_OK;
      if (!result) return S_OK;
      result->vt = VT_BOOL;
      result->boolVal = ok ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case 2: {
      IRecordQV *record = nullptr;
      HRESULT hr = GetNextRecord(&record);
      // GetRecord makes no other kind of record than iRecordMsSQL, which is what this cast relies
      // on.
      IDispatch *object = SUCCEEDED(hr) ? static_cast<iRecordMsSQL *>(record)->AsDispatch() : nullptr;
      // The error code of GetNextRecord is replaced here: past the last row the script gets a null
      // object instead of an exception, and can end its loop on that. Without a result variable
      // the row still moves on.
      hr = result ? VariantSetDispatch(result, object) : S_OK;
      if (record) record->Release();
      return hr;
    }
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
}

HRESULT iExchangeData::ToString(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  return Guarded([&]() -> HRESULT {
    // A copy is written, so that the runner's present time-out gets into the text without changing
    // the values of the page. GetConnectionText builds its text the same way.
    CConnectText written = values;
    written.timeOut = runner.TimeOut();
    qvsqlserver::KeptPasswords().Keep(written);
    return VariantSetString(result, written.Build(true, false).c_str());
  });
}

const WCHAR *iExchangeData::Title() { return SqlServerText(IDS_SQL_SOURCE_TITLE); }

namespace {
// Identifies the page's own timer; OnTimer passes other numbers to the base class.
constexpr UINT_PTR kScanTimer = 200;
constexpr CONNECTION_FIELDS kFields{IDC_SRC_HOST, IDC_SRC_DATABASE, IDC_SRC_USER, IDC_SRC_PASSWORD, IDC_SRC_QUERY};
}  // namespace

HRESULT iExchangeData::Validate() {
  return Guarded([&]() -> HRESULT {
    // With no result shown there is nothing to check, and the answer is the same S_FALSE as for a
    // failed query.
    if (!IsResultShown()) return S_FALSE;
    std::lock_guard<std::mutex> held(lock);
    return runner.Query(values.Host().c_str(), values.DataBase().c_str(), values.SQL().c_str(),
                        values.User().c_str(), values.Password().c_str())
               ? S_OK
               : S_FALSE;
  });
}

// Direction 0 reads the fields into the values; any other direction writes the values and the
// runner's last error text to the window. Without a window it does nothing.
void iExchangeData::UpdateControls(int direction) {
  HWND window = PageWindow();
  if (!window) return;
  if (direction == 0) {
    ReadConnectionFields(window, kFields, values);
    return;
  }
  ShowConnectionFields(window, kFields, values);
  SetDlgItemTextW(window, IDC_SRC_ERROR, runner.ErrorText().c_str());
}

void iExchangeData::Requery() {
  {
    // The block ends the lock before the controls are updated, so messages that the controls send
    // to the page meanwhile find it free.
    std::lock_guard<std::mutex> held(lock);
    runner.Query(values.Host().c_str(), values.DataBase().c_str(), values.SQL().c_str(), values.User().c_str(),
                 values.Password().c_str());
  }
  UpdateControls(1);
}

void iExchangeData::FillControls(HWND window) {
  // The fields follow the page's width, the SQL text every edge, the error box and its
  // label the bottom.
  static const struct {
    UINT id;
    DWORD anchors;
  } kAnchors[] = {
      {IDC_SRC_HOST, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SRC_USER, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SRC_PASSWORD, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SRC_DATABASE, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SRC_QUERY, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM},
      {IDC_SRC_ERROR_LABEL, RESIZE_LEFT | RESIZE_RIGHT | RESIZE_BOTTOM},
      {IDC_SRC_ERROR, RESIZE_LEFT | RESIZE_RIGHT | RESIZE_BOTTOM},
  };
  // A control missing from the dialog is skipped.
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(window, int(anchor.id))) AddResizeItem(control, anchor.anchors);
  SetFixedPitch(GetDlgItem(window, IDC_SRC_QUERY), GetStockFont(ANSI_FIXED_FONT), true);
  // The stored values are shown first; the host list follows later, when OnTimer finds the scan
  // finished.
  UpdateControls(1);
  scan.StartServerScan();
  // The scan is polled every 100 milliseconds, so the list is filled on the window's own thread.
  SetTimer(window, kScanTimer, 100, nullptr);
  // The host field stays disabled until the scan is over, because filling its list resets the
  // field.
  EnableWindow(GetDlgItem(window, IDC_SRC_HOST), FALSE);
}

// Undoes what FillControls started, in case the page is left during the scan. The fields are read
// first, so the last input is kept even if no field lost the focus.
void iExchangeData::ReadControls(HWND window) {
  UpdateControls(0);
  scan.StopServerScan();
  KillTimer(window, kScanTimer);
  EnableWindow(GetDlgItem(window, IDC_SRC_HOST), TRUE);
}

void iExchangeData::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // A field is checked when it loses focus (not at every keystroke: each change of a part
  // would start a connection attempt).
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  const bool field = id == IDC_SRC_USER || id == IDC_SRC_PASSWORD || id == IDC_SRC_QUERY || id == IDC_SRC_DATABASE;
  // The host is a combo box and reports the loss of focus with another code than the edit fields,
  // hence the two tests.
  if ((field && code == EN_KILLFOCUS) || (id == IDC_SRC_HOST && code == CBN_KILLFOCUS)) {
    Guarded([&]() -> HRESULT {
      // The fields must be read before the query; otherwise it would run with the old values and
      // then write them back over the new input.
      UpdateControls(0);
      Requery();
      return S_OK;
    });
    return;
  }
  biTextsPage::OnCommand(wParam, lParam);
}

void iExchangeData::OnTimer(WPARAM *wParam, LPARAM *lParam) {
  if (*wParam != kScanTimer) {
    biTextsPage::OnTimer(wParam, lParam);
    return;
  }
  // The timer keeps running, so the next tick looks again.
  if (scan.Running()) return;
  HWND window = PageWindow();
  Guarded([&]() -> HRESULT {
    // Scan and timer are stopped before the list is filled, which makes this part run once for
    // each scan.
    scan.StopServerScan();
    KillTimer(window, kScanTimer);
    // Clearing the combo box also clears its edit text. The fields are therefore read into the
    // values first and written back after the list is filled.
    UpdateControls(0);
    HWND hosts = GetDlgItem(window, IDC_SRC_HOST);
    SendMessageW(hosts, CB_RESETCONTENT, 0, 0);
    for (const std::u16string &host : scan.Hosts())
      SendMessageW(hosts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(host.c_str()));
    UpdateControls(1);  // a host the user typed stays
    EnableWindow(hosts, TRUE);
    return S_OK;
  });
}

HRESULT iExchangeData::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  std::lock_guard<std::mutex> held(lock);
  *columns = int(runner.ColumnCount());
  *rows = int(runner.RowCount());
  return S_OK;
}

// The table cannot be edited: the text is refused with S_FALSE.
HRESULT iExchangeData::SetText(int, int, const WCHAR *text) {
  if (!text) return E_POINTER;
  std::lock_guard<std::mutex> held(lock);
  return S_FALSE;
}

const WCHAR *iExchangeData::GetText(int column, int row) {
  // Negative numbers are turned away before the conversion to unsigned, where -1 would become
  // 4294967295.
  if (column < 0 || row < 0) return u"";
  std::lock_guard<std::mutex> held(lock);
  return runner.Cell(unsigned(column), unsigned(row)).c_str();
}

const WCHAR *iExchangeData::GetColumnTitle(int column) {
  if (column < 0) return u"";
  std::lock_guard<std::mutex> held(lock);
  return runner.ColumnName(unsigned(column)).c_str();
}

HRESULT iExchangeData::GetConnectionText(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The text is stored by its callers: the password stays in the module's memory.
    CConnectText written = values;
    written.timeOut = runner.TimeOut();
    qvsqlserver::KeptPasswords().Keep(written);
    return HandOutPart(written.Build(true, false), allocator, text, length);
  });
}

HRESULT iExchangeData::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  // The sign is tested before the conversion. With 3 columns the fields 0 to 2 are valid, and 3
  // gives E_INVALIDARG.
  if (field < 0 || unsigned(field) >= runner.ColumnCount()) return E_INVALIDARG;
  return Guarded([&]() { return HandOutPart(runner.ColumnName(unsigned(field)), allocator, text, length); });
}

HRESULT iExchangeData::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = new (std::nothrow) iChangeRecordMsSQL(runner.ColumnCount());
  return S_OK;
}

// Passes the commit to the plugin through the notifier. The notifier's answer is not returned, so
// the caller gets S_OK even when the plugin is already detached.
HRESULT iExchangeData::Commit() {
  if (notifier) notifier->OnCommit();
  return S_OK;
}

HRESULT iExchangeData::ExecuteSQL(const WCHAR *text, ULONG length, EXCEPINFO *excep) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::mutex> held(lock);
    // The parts are set again for each command, since the page may have changed the values after
    // the last query.
    runner.SetParts(values.Host().c_str(), values.DataBase().c_str(), values.SQL().c_str(), values.User().c_str(),
                    values.Password().c_str());
    return runner.ExecuteCommand(text, length, excep);
  });
}

HRESULT iExchangeData::UpdateRecord(IRecordQV *record) {
  if (!record) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::mutex> held(lock);
    // The list grows before the reference is taken: if push_back runs out of memory, the record's
    // count is unchanged. The reference is released in the destructor.
    pending.push_back(record);
    record->AddRef();
    return S_OK;
  });
}

HRESULT iExchangeData::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = runner.RowCount();
  return S_OK;
}

HRESULT iExchangeData::MoveTo(ULONG position) {
  // The position is stored even when it is out of range. With 3 rows MoveTo(3) returns E_FAIL, and
  // a following GetRecord fails as well until a valid move.
  runner.currentRow = position;
  return position < runner.RowCount() ? S_OK : E_FAIL;
}

// Hands out one record object again and again, pointed at the current row, as long as nobody else
// holds it. A caller that keeps a record while asking for the next gets a new object, and the kept
// one stops working; values must be read before the next call.
HRESULT iExchangeData::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (runner.currentRow >= runner.RowCount()) return E_FAIL;
  if (cached && cached->Shared()) {
    cached->Detach();  // its holder reads no more values
    cached->Release();
    cached = nullptr;
  }
  if (!cached) {
    cached = new (std::nothrow) iRecordMsSQL(this, LONG(runner.currentRow));
    if (!cached) return E_OUTOFMEMORY;
  } else {
    // The record stores only the row number and reads its values from the runner, so moving it is
    // enough.
    cached->PointAt(LONG(runner.currentRow));
  }
  // One reference is the caller's, the other stays with `cached`.
  cached->AddRef();
  *record = cached;
  return S_OK;
}

HRESULT iExchangeData::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  // The row advances only after a record was handed out. With 2 rows the calls give rows 0 and 1,
  // then E_FAIL, and the position remains at 2.
  if (SUCCEEDED(hr)) ++runner.currentRow;
  return hr;
}

// ---- iRecordMsSQL ----

HRESULT iRecordMsSQL::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordQV)) {
    *ppv = static_cast<IRecordQV *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// Resolves a script's member name in a fixed order: "length", then a column number, then a column
// title, then the base's members. The index is 0 for "length" and the column plus one otherwise,
// which InvokeEx reverses. A column titled "length" can be reached by its number only.
HRESULT iRecordMsSQL::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  const std::u16string member(name);
  if (member == u"length") return DispIdFromIndex(0, id);
  if (data) {
    CMiniDB &runner = data->Runner();
    // At most 8 digits are taken as a number, so the largest, 99999999, fits an unsigned without
    // overflow.
    bool number = !member.empty() && member.size() < 9;
    unsigned column = 0;
    for (char16_t c : member) {
      if (c < u'0' || c > u'9') number = false;
      // For a name with other characters this sum is meaningless, but `number` is false by then
      // and it is not used.
      column = column * 10 + unsigned(c - u'0');
    }
    // With 5 columns "2" is the column at position 2 and gets index 3, even if another column has
    // the title "2". "7" is out of range and is looked up as a title.
    if (number && column < runner.ColumnCount()) return DispIdFromIndex(int(column) + 1, id);
    // Titles are compared exactly, whatever grfdex asks for, and of several equal titles the first
    // one wins.
    for (unsigned i = 0; i < runner.ColumnCount(); ++i)
      if (runner.ColumnName(i) == member) return DispIdFromIndex(int(i) + 1, id);
  }
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iRecordMsSQL::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  const int index = IndexFromDispId(id);
  if (index < 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  // The record was detached from its data object, by a newer record or by the end of that object.
  if (!data) return E_FAIL;
  CMiniDB &runner = data->Runner();
  if (index == 0) return result ? VariantSetInt(result, INT(runner.ColumnCount())) : S_OK;
  // The range is tested again because an id can outlive a query: the next result may have fewer
  // columns than the one it was given for.
  if (unsigned(index - 1) >= runner.ColumnCount()) return DISP_E_MEMBERNOTFOUND;
  if (!result) return S_OK;
  // A negative row stands for no row and gives an empty text, as in GetValue.
  return VariantSetString(result, row < 0 ? u"" : runner.Cell(unsigned(index - 1), unsigned(row)).c_str());
}

HRESULT iRecordMsSQL::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  // A detached record fails here as it does for scripts, before the data object would be touched.
  if (!data) return E_FAIL;
  CMiniDB &runner = data->Runner();
  if (field < 0 || unsigned(field) >= runner.ColumnCount()) return E_INVALIDARG;
  return Guarded([&]() {
    return HandOutPart(row < 0 ? std::u16string() : runner.Cell(unsigned(field), unsigned(row)), allocator, text,
                       length);
  });
}

// ---- iChangeRecordMsSQL ----

HRESULT iChangeRecordMsSQL::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Both interfaces give the same pointer; this record has no script side, so everything else is
  // refused.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IRecordQV)) {
    *ppv = static_cast<IRecordQV *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT iChangeRecordMsSQL::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  // The number of values is the limit: SetValue never adds a field, and both methods refuse the
  // same numbers.
  if (field < 0 || size_t(field) >= values.size()) return E_INVALIDARG;
  return Guarded([&]() { return HandOutPart(values[size_t(field)], allocator, text, length); });
}

HRESULT iChangeRecordMsSQL::SetValue(LONG field, const WCHAR *text, ULONG length) {
  if (!text) return E_POINTER;
  if (field < 0 || size_t(field) >= values.size()) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Exactly `length` characters are taken, so the text needs no closing zero and may contain
    // zeros.
    values[size_t(field)].assign(text, length);
    return S_OK;
  });
}

// ---- iExchangeDataDB ----

iExchangeDataDB::iExchangeDataDB(const CConnectText &from, iCommitNotifier *owner) : parts(from), notifier(owner) {
  // The notifier is shared with the data object this one came from and may outlive it, hence a
  // reference of its own.
  if (notifier) notifier->AddRef();
}

iExchangeDataDB::~iExchangeDataDB() {
  // The parameters own strings that the vector's destructor would not free.
  ClearParameters();
  if (notifier) notifier->Release();
}

HRESULT iExchangeDataDB::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<bUnk *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataDB)) {
    *ppv = static_cast<IExchangeDataDB *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataParams)) {
    *ppv = static_cast<IExchangeDataParams *>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeDataDB::GetDatabasePart(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  return Guarded([&]() { return HandOutPart(parts.Build(false), allocator, text, length); });
}

HRESULT iExchangeDataDB::SetConnection(const WCHAR *text, LONG length) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The text is copied before it is parsed, so the caller may free it after the call.
    parts.Parse(Taken(text, length));
    return S_OK;
  });
}

HRESULT iExchangeDataDB::Put(CConnectText::Part part, const WCHAR *text, LONG length) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    parts.Set(part, Taken(text, length));
    return S_OK;
  });
}

namespace {
// Numbers start at 1: 1 is the host, 2 the database, 3 the user and 4 the password. So 3 reads
// kParts[2]. For 0 or 5 the result is false and *part is not written, so callers must test the
// result first.
bool PartOfNumber(ULONG number, CConnectText::Part *part) {
  static const CConnectText::Part kParts[] = {CConnectText::kHost, CConnectText::kDataBase, CConnectText::kUser,
                                              CConnectText::kPassword};
  if (number < 1 || number > 4) return false;
  *part = kParts[number - 1];
  return true;
}
}  // namespace

HRESULT iExchangeDataDB::GetPart(ULONG number, IMalloc *allocator, WCHAR **text, ULONG *length) {
  CConnectText::Part part;
  if (!PartOfNumber(number, &part)) return E_INVALIDARG;
  return Guarded([&]() { return HandOutPart(parts.Get(part), allocator, text, length); });
}

HRESULT iExchangeDataDB::SetPart(ULONG number, const WCHAR *text, LONG length) {
  CConnectText::Part part;
  // The number is checked before the text, so a wrong number with a null text gives E_INVALIDARG,
  // not E_POINTER.
  if (!PartOfNumber(number, &part)) return E_INVALIDARG;
  return Put(part, text, length);
}

void iExchangeDataDB::ClearParameters() {
  // VariantClear frees the strings; emptying the vector alone would leak them.
  for (VARIANT &v : parameters) VariantClear(&v);
  parameters.clear();
}

// Replaces the whole parameter list or, on any failure, leaves the old one as it was. Only
// integers, strings, empty and null values are accepted. A count of 0 is valid and removes all
// parameters.
HRESULT iExchangeDataDB::SetParameters(ULONG count, const VARIANT *values) {
  if (count && !values) return E_POINTER;
  for (ULONG i = 0; i < count; ++i)
    if (values[i].vt != VT_I4 && values[i].vt != VT_BSTR && values[i].vt != VT_EMPTY && values[i].vt != VT_NULL)
      return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::vector<VARIANT> copies(count);
    for (ULONG i = 0; i < count; ++i) {
      VariantInit(&copies[i]);
      if (FAILED(VariantCopy(&copies[i], &values[i]))) {
        // The vector's elements start zeroed, which is VT_EMPTY, so those not yet copied can be
        // cleared too.
        for (VARIANT &v : copies) VariantClear(&v);
        return E_OUTOFMEMORY;
      }
    }
    // The old values are cleared before the move, which would otherwise drop their strings without
    // freeing them. After the move `parameters` owns the copies.
    ClearParameters();
    parameters = std::move(copies);
    return S_OK;
  });
}

// Runs the stored SQL with the parameters set before and returns the rows as a new data object,
// asked for the wanted interface. Parts and parameters stay, so it can be called again.
HRESULT iExchangeDataDB::Run(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    // A data object of its own, made without a text (nothing runs) and never cached.
    auto *result = new (std::nothrow) iExchangeData(nullptr, notifier);
    if (!result) return E_OUTOFMEMORY;
    CMiniDB &runner = result->Runner();
    runner.SetParts(parts.Host().c_str(), parts.DataBase().c_str(), parts.SQL().c_str(), parts.User().c_str(),
                    parts.Password().c_str());
    HRESULT hr = runner.RunWithParameters(parts.SQL(), parameters);
    if (SUCCEEDED(hr)) {
      // An empty text removes the error of an earlier run from the plugin.
      if (notifier) notifier->ReportError(u"");
      hr = result->QueryInterface(riid, out);
    } else {
      // The error text is passed on before the data object, and the runner in it, is released.
      if (notifier) notifier->ReportError(runner.ErrorText());
      // The caller gets a plain E_FAIL; the details are in the reported text.
      hr = E_FAIL;
    }
    // Drops the creating reference: on success the caller's reference in *out keeps the object
    // alive, otherwise it is deleted here.
    result->Release();
    return hr;
  });
}
