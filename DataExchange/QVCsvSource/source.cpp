// iExchangeCSV: the connection, loading and saving the file, filters and table edits.
#include "source.h"

#include <algorithm>
#include <cstdio>
#include <interfaces/logfile.h>
#include "filters.h"
#include "editor.h"
#include "grid.h"
#include "recorddata.h"
#include "recordset.h"
#include "sourcecommon.h"
#include <new>
#include <win32/error.h>
#include <win32/sync.h>
#include "objects/guarded.h"
#include "streams/streamfile.h"
#include "texts.h"

// ---- the connection ----

int CCsvURI::Number(const WCHAR *name, int fallback) const {
  // Only a missing or empty value gives the fallback. Reading stops at the first character that is
  // not a digit, so "-12x" is -12 and "abc" is 0.
  const WCHAR *text = GetValue(name);
  if (!text || !*text) return fallback;
  long long value = 0;
  bool negative = *text == u'-';
  for (const WCHAR *p = negative ? text + 1 : text; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    // Capped after each digit, so the next multiplication by ten cannot overflow the 64-bit value
    // and the result fits an int: "99999999999" gives 2147483647.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return int(negative ? -value : value);
}

int CCsvURI::FirstDataRow() const {
  // Counted from 1, so the users of this number subtract one to get the rows to skip; a value
  // below 1 would make that negative.
  int dr = Number(u"dr", 1);
  return dr < 1 ? 1 : dr;
}

int CCsvURI::HeadlineRow() const {
  int hr = Number(u"hr", 0);
  return hr < 0 ? 0 : hr;
}

bool CCsvURI::HasFilters() const {
  for (const WCHAR *name : {u"stf", u"ttf", u"spr", u"tpr"})
    if (*GetValue(name)) return true;
  return false;
}

// ---- the data source ----

iExchangeCSV::iExchangeCSV() : biPropertyPage(u"impcsv"), table(&pool, nullptr) {
  // A Windows mutex can be taken again by the thread that owns it. The methods here rely on that,
  // as QueryInterface does when it calls EnsureGrid with the lock already held.
  mutex = CreateMutexW(nullptr, FALSE, nullptr);
}

iTableEditControl *iExchangeCSV::EnsureGrid() {
  // Made on first need: a source read only through its records never measures a grid's fonts.
  // Under the lock: the watch thread looks at the grid.
  CCsvLock lock(this);
  if (!grid) {
    grid = new (std::nothrow) iTableEditControl(this);
    RefreshGrid();
  }
  return grid;
}

// The order matters: first the watch stops, then the editor and the grid are cut off, then unsaved
// edits are written while the table still exists, and only then is it cleared.
iExchangeCSV::~iExchangeCSV() {
  // The watch thread ends before anything it reads goes.
  FullStop();
  // An editor that lives on edits nothing.
  if (editor) {
    editor->SetHost(nullptr);
    editor->SetDataSource(nullptr);
    editor->Release();
    editor = nullptr;
  }
  // A caller that still holds the grid keeps a window without table.
  if (grid) {
    grid->Detach();
    grid->SetDataHandler(nullptr);
    grid->Release();
    grid = nullptr;
  }
  // Unsaved edits reach the file without being asked; when they cannot, the log says so.
  if (modified && current.HasMainText() && *current.GetMainText()) {
    std::u16string path = current.GetMainText();
    // No new watch is wanted for an object that is going away, hence the false.
    HRESULT saved = SaveToFile(path.c_str(), false);
    if (FAILED(saved)) LogUnsavedEdits(path, saved);
  }
  ClearTable();
  // Scripts that still hold a side object read empty texts from now on.
  if (rowObject) {
    rowObject->Forget();
    rowObject->Release();
    rowObject = nullptr;
  }
  if (factory) factory->Release();
  factory = nullptr;
  // Closed last, because SaveToFile and ClearTable above still take the lock.
  if (mutex) CloseHandle(mutex);
}

void iExchangeCSV::LogUnsavedEdits(const std::u16string &path, HRESULT reason) {
  ILogFile *log = nullptr;
  if (FAILED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) || !log) return;
  Guarded([&]() -> HRESULT {
    // The code is "0x" and eight digits, ten characters and the terminator. It is widened one by
    // one below, because the log line is UTF-16.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(reason));
    std::u16string line = u"Error: the unsaved changes of the term list \"" + path + u"\" could not be saved (";
    for (const char *c = code; *c; ++c) line += static_cast<WCHAR>(*c);
    line += u")\r\n";
    return log->Write(10, line.c_str(), static_cast<LONG>(line.size()));
  });
  log->Release();
}

void iExchangeCSV::Lock() const {
  // When the mutex could not be created, Lock and Unlock do nothing.
  if (mutex) WaitForSingleObject(mutex, INFINITE);
}

void iExchangeCSV::Unlock() const {
  if (mutex) ReleaseMutex(mutex);
}

// Branches that set a pointer to this object meet at the AddRef at the end. The record set and the
// grid are other objects with their own counts, so these branches return before it.
HRESULT iExchangeCSV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IRecordSetQV2)) {
    // A set of its own, over copies of the view and the record flags as they are now.
    iExchangeCSVRecordSet *set = nullptr;
    // Copying the two vectors can throw, and no exception may leave a COM method. Each request
    // makes a new set, so two calls give different pointers.
    try {
      CCsvLock lock(this);
      set = new iExchangeCSVRecordSet(this, view, recordFlags);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IRecordSetQV2 *>(set);
    return S_OK;
  } else if (IsEqualGuid(riid, IID_ITableEdit)) {
    CCsvLock lock(this);
    if (!EnsureGrid()) return E_OUTOFMEMORY;
    MergePending();
    *ppv = static_cast<ITableEdit *>(grid);
    // The caller's reference is on the grid and not on the source; the destructor detaches a grid
    // that is still held.
    grid->AddRef();
    return S_OK;
  } else if (IsEqualGuid(riid, IID_ITableEditSettings))
    *ppv = static_cast<ITableEditSettings *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW)) {
    CCsvLock lock(this);
    MergePending();
    *ppv = static_cast<ITableDataW *>(this);
  }
  else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IPreparePack))
    *ppv = static_cast<IPreparePack *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataFileBased))
    *ppv = static_cast<IExchangeDataFileBased *>(this);
  else if (IsEqualGuid(riid, IID_IQVScriptFilterNotify))
    *ppv = static_cast<IQVScriptFilterNotify *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<bHostDepends *>(this);
  else {
    // The page's interfaces (IPropertyPage, validation, window), then the scripting part's.
    if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
    *ppv = nullptr;
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iExchangeCSV::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, u"Edit");
}

HRESULT iExchangeCSV::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  // "Edit" is the only name in this class's list, hence index 0; other ids belong to bDispatch.
  if (IndexFromDispId(id) != 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    IDispatch *editor = nullptr;
    if (FAILED(GetObject(EXCHANGE_OBJECT_EDITOR, IID_IDispatch, reinterpret_cast<void **>(&editor)))) editor = nullptr;
    if (!result) {
      // GetObject gave a reference, which has to be dropped when there is no result to carry it.
      if (editor) editor->Release();
      return S_OK;
    }
    // A script gets null when there is no editor, not an error.
    result->vt = VT_NULL;
    if (editor) {
      result->vt = VT_DISPATCH;
      result->pdispVal = editor;  // the reference GetObject gave
    }
    return S_OK;
  });
}

HRESULT iExchangeCSV::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_CsvDataSource;
  return S_OK;
}

HRESULT iExchangeCSV::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (index != 0) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  CCsvLock lock(this);
  std::u16string_view path(current.GetMainText());
  // On entry *size is the room in characters, terminator included; on success it becomes the
  // length without it. A path of 10 characters needs 11: with 10 the call fails and sets *size to
  // 11.
  if (path.size() >= *size) {
    *size = ULONG(path.size() + 1);
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  *size = ULONG(path.size());
  return S_OK;
}

HRESULT iExchangeCSV::SetFileName(ULONG index, const WCHAR *path) {
  if (index != 0) return E_INVALIDARG;
  if (!path) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    bool changed;
    {
      CCsvLock lock(this);
      // A result of 1 means that the text differs. An unchanged path is neither read nor watched
      // again, and a file that cannot be opened still leaves the new path in the connection.
      changed = current.SetMainText(path) == 1;
    }
    // The package moved the file: read from its new place and watched there.
    if (changed && SUCCEEDED(OpenFile(path, current))) Watch(path, 30);
    return S_OK;
  });
}

HRESULT iExchangeCSV::GetNext(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The factory is the one node below this source, and it is made here when nothing has needed
    // it before.
    if (FAILED(EnsureFilterFactory(true)) || !factory) return E_FAIL;
    return factory->QueryInterface(IID_INode, reinterpret_cast<void **>(node));
  });
}

HRESULT iExchangeCSV::GetExtension(ULONG index, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  if (index != 0) return E_INVALIDARG;
  return Guarded([&] { return CopyOut(allocator, CsvText(IDS_CSV_EXTENSION), text, length); });
}

HRESULT iExchangeCSV::GetTypeName(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  return Guarded([&] { return CopyOut(allocator, CsvText(IDS_CSV_TYPE_NAME), text, length); });
}

void iExchangeCSV::ClearTable() {
  CCsvLock lock(this);
  // A caller may still hold the cached record, so it is detached before the reference goes.
  if (cachedRecord) {
    cachedRecord->Detach();
    cachedRecord->Release();
    cachedRecord = nullptr;
  }
  sourceColumn = 0;
  targetColumn = 1;
  sourceLanguage = targetLanguage = 0;
  // The pool comes after the table, which is built on it and refers to its texts. The modified
  // mark is left alone here; callers that drop edits on purpose reset it themselves.
  pending.clear();
  table.Clear();
  pool.Clear(false);
  view.clear();
  recordFlags.clear();
  currentRecord = -1;
}

ULONG iExchangeCSV::RecordCount() const {
  // Rows above the first data row are not records. With 10 rows and dr=3 two are skipped and 8
  // records remain; a dr past the end gives 0 and not an unsigned wrap.
  ULONG rows = table.RowCount();
  ULONG skipped = ULONG(edited.FirstDataRow() - 1);
  return skipped < rows ? rows - skipped : 0;
}

bool iExchangeCSV::ProhibitedColumnsAvailable() {
  // Asking can create the filter factory, so a mere field count may do so too. Bit 0 of the flags
  // switches the computed columns off without trying.
  return !(flags & 1) && SUCCEEDED(EnsureFilterFactory(true));
}

ULONG iExchangeCSV::FieldCount() {
  return table.ColumnCount() + (ProhibitedColumnsAvailable() ? 2 : 0);
}

// Record 0 is table row dr - 1. Numbers out of range give the empty text, so callers need no
// bounds check of their own.
const WCHAR *iExchangeCSV::FieldText(ULONG field, ULONG record) {
  ULONG columns = table.ColumnCount();
  if (field < columns) {
    if (record >= RecordCount()) return u"";
    const WCHAR *cell = table.Cell(record + ULONG(edited.FirstDataRow() - 1), field);
    return cell ? cell : u"";
  }
  // With three table columns, field 3 tests bit 0 (source) and field 4 bit 1 (target). The flags
  // are indexed by record number and filled by ApplyFilters when it runs filters; without an entry
  // the answer is the empty text.
  if (!ProhibitedColumnsAvailable() || field >= columns + 2 || record >= recordFlags.size()) return u"";
  return recordFlags[record] & (1u << (field - columns)) ? kTrue : kFalse;
}

void iExchangeCSV::FillRecordData(iRecordData *data, const std::u16string &sourceTerm,
                                  const std::u16string &targetTerm) {
  // Held over the whole fill: the two functions hand out pointers into the table, which Fill
  // copies before it returns. The local view hides the member of the same name, so all records are
  // offered and not only the filtered ones.
  CCsvLock lock(this);
  MergePending();
  iRecordData::Table view;
  view.columns = table.ColumnCount();
  view.records = RecordCount();
  view.cell = [this](ULONG column, ULONG record) { return FieldText(column, record); };
  view.title = [this](ULONG column) { return GetColumnTitle(int(column)); };
  data->Fill(view, sourceTerm, targetTerm, sourceColumn, targetColumn);
}

HRESULT iExchangeCSV::RecordAt(LONG record, IRecordQV **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // Takes a record number, not a position in the view; the sign is tested before the cast.
    if (record < 0 || ULONG(record) >= RecordCount()) return E_FAIL;
    auto *made = new (std::nothrow) iRecordCSV(this, record);
    if (!made) return E_OUTOFMEMORY;
    *out = made;
    return S_OK;
  });
}

const WCHAR *iExchangeCSV::HeaderName(ULONG column) const {
  const WCHAR *name = column < table.ColumnCount() ? table.Name(UINT(column)) : nullptr;
  return name ? name : u"";
}

int iExchangeCSV::FindColumnExact(const WCHAR *name) const {
  if (!name) return -1;
  std::u16string_view wanted(name);
  // Compares case and all, skips columns without a name, and returns the first of several equal
  // names.
  for (UINT c = 0; c < table.ColumnCount(); ++c)
    if (table.Name(c) && wanted == std::u16string_view(table.Name(c))) return int(c);
  return -1;
}

// ---- filters ----

namespace {

// The two arrays run in parallel, and the order carries meaning: 0 and 1 decide whether a record
// is shown, 2 and 3 mark it as prohibited, and odd entries belong to the target side. ApplyFilters
// depends on these positions.
const GUID *const kFilterKinds[4] = {&GUID_SourceTermFilter, &GUID_TargetTermFilter, &GUID_SourceProhibited,
                                     &GUID_TargetProhibited};
const WCHAR *const kFilterParts[4] = {u"stf", u"ttf", u"spr", u"tpr"};

// 0 false, 1 true, -1 anything else (a failed run, no filter, another type).
int Verdict(IQVScriptFilter *filter) {
  // The third answer lets each caller choose its default: a record is hidden only by a clear false
  // and marked only by a clear true, so a failing script does neither.
  if (!filter) return -1;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = filter->Evaluate(&value);
  int verdict = SUCCEEDED(hr) && value.vt == VT_BOOL ? (value.boolVal != VARIANT_FALSE ? 1 : 0) : -1;
  VariantClear(&value);
  return verdict;
}

}  // namespace

iFilterExternal *iExchangeCSV::RowObject() {
  // Made once and shared by the filters and the host interface. It reads through this source, so
  // the destructor tells it to forget the source.
  if (!rowObject) rowObject = new (std::nothrow) iFilterExternal(static_cast<ITableDataW *>(this));
  return rowObject;
}

void iExchangeCSV::SetExpressions(const CCsvURI &filters) {
  if (!factory) return;
  for (int k = 0; k < 4; ++k) {
    // Empty texts are sent as well, so an expression left from an earlier connection is replaced.
    const WCHAR *text = filters.GetValue(kFilterParts[k]);
    factory->SetExpression(*kFilterKinds[k], text, LONG(std::u16string_view(text).size()));
  }
}

void iExchangeCSV::SetFilterFactory(IQVScriptFilterFactory *given, bool setExpressions) {
  if (factory) {
    // Others may still hold the old factory, so its way back to this source is cut before the
    // reference is released. Passing null only removes the old one.
    IHostDepends *old = nullptr;
    if (SUCCEEDED(factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&old))) && old) {
      old->SetHost(nullptr);
      old->Release();
    }
    factory->Release();
  }
  factory = given;
  if (!factory) return;
  factory->AddRef();
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    // Given the connector, the factory can ask this source for its host interfaces, among them the
    // row object in QueryHostInterface.
    depends->SetHost(static_cast<IHostDepends *>(GetConnector()));
    depends->Release();
  }
  if (setExpressions) SetExpressions(current);
}

HRESULT iExchangeCSV::EnsureFilterFactory(bool setExpressions) {
  if (factory) return S_OK;
  // One attempt only: after a failure later calls fail at once instead of trying again for each
  // field. A factory set from outside is still found by the test above.
  if (factoryTried) return E_FAIL;
  factoryTried = true;
  IQVScriptFilterFactory *made = nullptr;
  HRESULT hr = CreateFilterFactory(&made);
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
  SetFilterFactory(made, setExpressions);
  // SetFilterFactory took a reference of its own, so the one from the creation is dropped.
  made->Release();
  return factory ? S_OK : E_FAIL;
}

void iExchangeCSV::ApplyFilters(const CCsvURI &filters) {
  ULONG records = RecordCount();
  if (!filters.HasFilters()) {
    // Without filters the view is the identity: position i shows record i.
    view.resize(records);
    for (ULONG i = 0; i < records; ++i) view[i] = i;
    return;
  }
  // Without the script filter the view is left as it is (no records after a load), so that
  // no line passes a filter that was not run.
  if (FAILED(EnsureFilterFactory(true)) || !RowObject()) return;
  // The given filters can be those of a connection that is not yet the current one, as in Reopen,
  // so they are sent to the factory again.
  SetExpressions(filters);
  IQVScriptFilter *filter[4] = {};
  for (int k = 0; k < 4; ++k) {
    // An empty expression or a failed creation leaves null, which Verdict answers with -1: such a
    // filter neither hides nor marks a record.
    if (!*filters.GetValue(kFilterParts[k]) || FAILED(factory->CreateFilter(*kFilterKinds[k], &filter[k])))
      filter[k] = nullptr;
  }
  for (int k = 0; k < 4; ++k)
    if (filter[k]) filter[k]->Attach(static_cast<IDispatchEx *>(rowObject->Side(k % 2 == 1)));
  view.clear();
  view.reserve(records);
  recordFlags.assign(records, 0);
  for (ULONG i = 0; i < records; ++i) {
    // Moves the row object that the attached filters read from, so it has to come before the
    // verdicts.
    rowObject->SetRecord(LONG(i));
    if (Verdict(filter[0]) == 0 || Verdict(filter[1]) == 0) continue;
    // The flags keep one entry per record, while the view holds only those that passed. If record
    // 1 of three is hidden, the view is {0, 2} and the flags still have three entries.
    recordFlags[i] = (Verdict(filter[3]) == 1 ? 2 : 0) | (Verdict(filter[2]) == 1 ? 1 : 0);
    view.push_back(i);
  }
  for (IQVScriptFilter *one : filter) {
    if (!one) continue;
    // Detached before the release, so a filter held elsewhere does not keep the row object
    // attached.
    one->Detach();
    one->Release();
  }
}

HRESULT iExchangeCSV::FilterChanged(REFGUID kind) {
  return Guarded([&]() -> HRESULT {
    // The watch may be reloading: the expressions are read and applied under the lock.
    CCsvLock lock(this);
    if (!factory) return E_FAIL;
    // A known kind limits the update to its own expression; GUID_NULL means all four; another kind
    // is refused.
    int only = -1;
    for (int k = 0; k < 4; ++k)
      if (IsEqualGuid(kind, *kFilterKinds[k])) only = k;
    if (only < 0 && !IsEqualGuid(kind, GUID_NULL)) return E_INVALIDARG;
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
      if (only >= 0 && k != only) continue;
      ULONG count = 0;
      std::u16string text;
      // The first call, without a buffer, only asks for the size, and the second one reads. If
      // either does not deliver, the text stays empty and the filter is removed from the
      // connection.
      if (factory->GetExpression(*kFilterKinds[k], nullptr, &count) == TYPE_E_BUFFERTOOSMALL && count) {
        std::u16string buffer(count, u'\0');
        ULONG got = count;
        if (SUCCEEDED(factory->GetExpression(*kFilterKinds[k], buffer.data(), &got))) text.assign(buffer.data(), got);
      }
      // The call stands left of the ||, so it runs for each kind even after an earlier one has
      // changed.
      changed = current.SetValue(kFilterParts[k], text.c_str(), int(text.size())) == 1 || changed;
      edited.SetValue(kFilterParts[k], text.c_str(), int(text.size()));
    }
    // The filters run over all records, so this is done once after the loop and only for a real
    // change.
    if (changed) ApplyFilters(current);
    return S_OK;
  });
}

HRESULT iExchangeCSV::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) {
    CCsvLock lock(this);
    iFilterExternal *row = RowObject();
    if (!row) return E_OUTOFMEMORY;
    // Set to the current record first, so a script that asks for the row object outside a filter
    // run reads that record.
    row->SetRecord(currentRecord);
    return row->QueryInterface(riid, ppv);
  }
  if (IsEqualGuid(riid, IID_IQVScriptFilterNotify) || IsEqualGuid(riid, IID_IRecordSetQV))
    return QueryInterface(riid, ppv);
  return bHostDepends::QueryHostInterface(riid, ppv);
}

void iExchangeCSV::SetCurrentRecord(ULONG position) {
  // Turns a position in the view into a record number: with the view {0, 2}, position 1 is record
  // 2. A position past the end, or an empty view, gives -1 for no record.
  currentRecord = position < view.size() ? LONG(view[position]) : -1;
  if (rowObject) rowObject->SetRecord(currentRecord);
}

HRESULT iExchangeCSV::OpenFile(const WCHAR *path, const CCsvURI &filters) {
  if (!path || !*path) return E_FAIL;
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) return E_OUTOFMEMORY;
  // Sharing for writing lets another program keep the file open. A file that cannot be opened ends
  // the call here, with the old table still in place.
  if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    file->Release();
    return E_FAIL;
  }
  HRESULT hr = Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The grid keeps the widths of the columns that are still there.
    std::vector<int> widths(grid ? size_t(grid->ColumnCount()) : 0, 0);
    // Read before the table is cleared; the last argument is the last column, not a count.
    if (!widths.empty()) grid->GetColumnWidths(widths.data(), 0, int(widths.size()) - 1);
    ClearTable();
    HRESULT loaded = table.Load(file);
    // SaveToFile compares its target with this path, so a file that was not read whole is not
    // overwritten with the partial result, while saving under another name remains possible.
    misreadFrom = loaded == S_OK && table.Misread() ? path : u"";
    modified = false;
    sortColumn = -1;
    // The view has to exist before the current record is set, because SetCurrentRecord looks the
    // position up in it; the grid is refreshed when both are right.
    ApplyFilters(filters);
    SetCurrentRecord(0);
    RefreshGrid();
    if (grid)
      for (int c = 0; c < int(widths.size()) && c < grid->ColumnCount(); ++c) grid->SetColumnWidth(c, widths[size_t(c)], FALSE);
    // A file that yields no column counts as a failure, but the old table has gone by then.
    return loaded == S_OK && table.ColumnCount() > 0 ? S_OK : E_FAIL;
  });
  file->Release();
  return hr;
}

HRESULT iExchangeCSV::Reopen(CCsvURI &connection) {
  // The load runs with the new connection's filters; a failed load keeps the current one.
  HRESULT hr = OpenFile(connection.GetMainText(), connection);
  if (FAILED(hr)) return hr;
  std::u16string path;
  {
    CCsvLock lock(this);
    // The caller may pass the current connection itself, which needs no copy.
    if (&connection != &current) current.Copy(connection);
    path = current.GetMainText();
  }
  // Runs after the lock is released, with a copy of the path, since the connection may change
  // meanwhile.
  Watch(path.c_str(), 30);
  return S_OK;
}

void iExchangeCSV::OnFileChanged(const std::u16string &path) {
  // Tells whether the reload was handed to the grid's thread. In that case ReloadWatchedFile
  // signals the notice after its own reload, and signalling here would announce it too early.
  bool posted = false;
  Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // A grid window paints the table's own texts: the reload runs on its thread, between
    // two paints, instead of freeing texts it may be drawing.
    if (grid && grid->PostReload()) {
      posted = true;
      return S_OK;
    }
    // Unsaved edits are not dropped by a reload.
    if (!modified) OpenFile(path.c_str(), current);
    return S_OK;
  });
  if (posted) return;
  // Signalled even when unsaved edits kept the file from being read: the notice tells that the
  // file changed, not that the table did.
  if (HANDLE notice = changeNotice) SetEvent(notice);
}

void iExchangeCSV::ReloadWatchedFile() {
  Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The path and the modified mark are read now, under the lock, because either may have changed
    // since the reload was posted.
    const std::u16string path = WatchedPath();
    if (!modified && !path.empty()) OpenFile(path.c_str(), current);
    return S_OK;
  });
  if (HANDLE notice = changeNotice) SetEvent(notice);
}

HRESULT iExchangeCSV::SaveToFile(const WCHAR *path, bool rewatch) {
  if (!path || !*path) return E_FAIL;
  // Stopped before the lock is taken: a handler waiting for it is never waited for.
  IdleStop();
  HRESULT saved = Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // A header alone is written (every row deleted stays deleted); a table without columns never.
    if (!table.ColumnCount()) return E_FAIL;
    // What the reading rules made of a file they could not take whole is not written back
    // over it as if it were the user's.
    if (table.Misread() && !misreadFrom.empty() && misreadFrom == path)
      return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    MergePending();
    // A separator of 0 means that none was set, and the table keeps the one it has.
    if (separator) table.SetSeparator(separator);
    HRESULT hr = table.SaveFile(path, 0, u"\r\n");
    if (FAILED(hr)) return hr;
    // Reached only after a successful write, so a failed save leaves the edits marked and the
    // destructor tries once more.
    modified = false;
    return S_OK;
  });
  // The watch was stopped at the start, so it is started again after a failed save as well.
  if (rewatch) Watch(path, 30);
  return saved;
}

void iExchangeCSV::Close() {
  // Stopped before the lock is taken, as for a save.
  IdleStop();
  CCsvLock lock(this);
  ClearTable();
  // Edits that were not saved are dropped here, and the destructor will not write them.
  modified = false;
}

HRESULT iExchangeCSV::LoadFromStream(IStream *stream) {
  if (!stream) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Called before the lock is taken, because Close stops the watch and that must not happen
    // while holding the lock.
    Close();
    CCsvLock lock(this);
    HRESULT loaded = table.Load(stream, u"\r\n");
    // Only S_OK counts as loaded; another success code, or a table without columns, is cleared
    // again.
    if (loaded != S_OK || !table.ColumnCount()) {
      ClearTable();
      return E_FAIL;
    }
    modified = false;
    sortColumn = -1;
    return S_OK;
  });
}

HRESULT iExchangeCSV::SaveToStream(ISequentialStream *stream) {
  if (!stream) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (!table.ColumnCount()) return E_FAIL;
    MergePending();
    if (separator) table.SetSeparator(separator);
    // The modified mark stays as it is, because the file itself has not been written.
    return table.Save(stream, 0, u"\r\n");
  });
}

HRESULT iExchangeCSV::AppendRow(ULONG *row) {
  if (!row) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (!table.ColumnCount()) return E_FAIL;
    // Merged before the count is taken, because the count becomes the new row's index: a table of
    // 5 rows gives index 5 and grows to 6. The index is a table row, not a record number.
    MergePending();
    *row = table.RowCount();
    table.SetRowCount(*row + 1, TRUE);
    modified = true;
    RefreshGrid();
    return S_OK;
  });
}

HRESULT iExchangeCSV::RemoveRecordAt(ULONG record) {
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (record >= RecordCount()) return E_INVALIDARG;
    MergePending();
    // RemoveRow wants a table row, so the skipped rows are added: with dr=2, record 0 is row 1.
    return RemoveRow(UINT(record) + UINT(edited.FirstDataRow() - 1));
  });
}

HRESULT iExchangeCSV::GetRowCount(ULONG *rows) {
  if (!rows) return E_POINTER;
  // Counts the rows above the first data row too, unlike RecordCount.
  CCsvLock lock(this);
  *rows = table.RowCount();
  return S_OK;
}

HRESULT iExchangeCSV::SetCell(int column, int record, const WCHAR *text) {
  CCsvLock lock(this);
  return SetText(column, record, text);
}

HRESULT iExchangeCSV::GetCell(int column, int record, IMalloc *allocator, WCHAR **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!allocator) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // Tested here because FieldText would answer a bad number with an empty text that looks like
    // an empty cell. The column limit also leaves out the computed fields.
    if (column < 0 || record < 0 || UINT(column) >= table.ColumnCount() || ULONG(record) >= RecordCount())
      return E_FAIL;
    return CopyOut(allocator, FieldText(ULONG(column), ULONG(record)), text, nullptr);
  });
}

int iExchangeCSV::EnsureColumn(const WCHAR *name) {
  if (!name || !*name) return -1;
  CCsvLock lock(this);
  int found = FindColumnExact(name);
  if (found >= 0) return found;
  MergePending();
  // The table is given a pointer, so the name must live in the pool and not in the caller's
  // buffer.
  const WCHAR *pooled = pool.Add(name);
  if (!pooled) return -1;
  table.AddColumns(&pooled, 1, TRUE);
  modified = true;
  sortColumn = -1;
  RefreshGrid();
  // Looked up again instead of being worked out from the count, so a column that could not be
  // added gives -1, which AddColumn reports as a failure.
  return FindColumnExact(name);
}

HRESULT iExchangeCSV::AddColumn(const WCHAR *name, int *index) {
  if (!index) return E_POINTER;
  *index = -1;
  if (!name || !*name) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    *index = EnsureColumn(name);
    return *index >= 0 ? S_OK : E_OUTOFMEMORY;
  });
}

