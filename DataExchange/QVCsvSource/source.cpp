// iExchangeCSV: loading and saving the file, record numbering, the record view, records,
// numbered values, commands and table edits.
#include "source.h"
#include "propenum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <interfaces/logfile.h>
#include "filters.h"
#include "editor.h"
#include "grid.h"
#include "recorddata.h"
#include "recordset.h"
#include <new>
#include "automation/dispargs.h"
#include <win32/error.h>
#include <win32/sync.h>
#include "objects/guarded.h"
#include "objects/strings.h"
#include "streams/streamfile.h"
#include "texts.h"

namespace {

const WCHAR kTrue[] = u"true";
const WCHAR kFalse[] = u"false";
const WCHAR kSourceProhibited[] = u"SourceProhibited";
const WCHAR kTargetProhibited[] = u"TargetProhibited";

HRESULT CopyOut(IMalloc *allocator, const WCHAR *text, WCHAR **out, ULONG *length) {
  if (!out) return E_POINTER;
  int n = 0;
  HRESULT hr = AllocStringCopy(out, &n, allocator, text ? text : u"", -1);
  if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
  return hr;
}

}  // namespace

// ---- the connection ----

int CCsvURI::Number(const WCHAR *name, int fallback) const {
  const WCHAR *text = GetValue(name);
  if (!text || !*text) return fallback;
  long long value = 0;
  bool negative = *text == u'-';
  for (const WCHAR *p = negative ? text + 1 : text; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return int(negative ? -value : value);
}

int CCsvURI::FirstDataRow() const {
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

// ---- the record ----

iRecordCSV::iRecordCSV(iExchangeCSV *source, LONG record) : source(source), record(record) {
  if (source && record >= 0) Fill(record);
  else if (source) {
    values.assign(source->FieldCount(), std::u16string());
    present.assign(values.size(), true);
  }
}

HRESULT iRecordCSV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordQV)) {
    *ppv = static_cast<IRecordQV *>(this);
  } else if (IsEqualGuid(riid, IID_CsvRecordIdentity)) {
    *ppv = this;
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

void iRecordCSV::Fill(LONG number) {
  record = number;
  values.clear();
  present.clear();
  if (!source) return;
  ULONG fields = source->FieldCount();
  values.resize(fields);
  present.assign(fields, true);
  for (ULONG f = 0; f < fields; ++f) values[f] = source->FieldText(f, ULONG(number));
}

void iRecordCSV::Detach() {
  source = nullptr;
}

HRESULT iRecordCSV::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!allocator) return E_INVALIDARG;
  if (field < 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    size_t at = size_t(field);
    if (at >= values.size() || !present[at]) {
      if (!source) return E_FAIL;
      if (at >= values.size()) {
        values.resize(at + 1);
        present.resize(at + 1, false);
      }
      CCsvLock lock(source);
      values[at] = record >= 0 ? source->FieldText(ULONG(at), ULONG(record)) : u"";
      present[at] = true;
    }
    return CopyOut(allocator, values[at].c_str(), text, length);
  });
}

HRESULT iRecordCSV::SetValue(LONG field, const WCHAR *text, ULONG length) {
  if (!text) return E_INVALIDARG;
  if (field < 0 || size_t(field) >= values.size()) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    size_t n = 0;
    while (n < length && text[n]) ++n;
    values[size_t(field)].assign(text, n);
    present[size_t(field)] = true;
    return S_OK;
  });
}

// ---- the data source ----

iExchangeCSV::iExchangeCSV() : biPropertyPage(u"impcsv"), table(&pool, nullptr) {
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
  if (mutex) CloseHandle(mutex);
}

void iExchangeCSV::LogUnsavedEdits(const std::u16string &path, HRESULT reason) {
  ILogFile *log = nullptr;
  if (FAILED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log))) || !log) return;
  Guarded([&]() -> HRESULT {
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
  if (mutex) WaitForSingleObject(mutex, INFINITE);
}

void iExchangeCSV::Unlock() const {
  if (mutex) ReleaseMutex(mutex);
}

HRESULT iExchangeCSV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_IRecordSetQV2)) {
    // A set of its own, over copies of the view and the record flags as they are now.
    iExchangeCSVRecordSet *set = nullptr;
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
  if (IndexFromDispId(id) != 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    IDispatch *editor = nullptr;
    if (FAILED(GetObject(EXCHANGE_OBJECT_EDITOR, IID_IDispatch, reinterpret_cast<void **>(&editor)))) editor = nullptr;
    if (!result) {
      if (editor) editor->Release();
      return S_OK;
    }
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
  if (cachedRecord) {
    cachedRecord->Detach();
    cachedRecord->Release();
    cachedRecord = nullptr;
  }
  sourceColumn = 0;
  targetColumn = 1;
  sourceLanguage = targetLanguage = 0;
  pending.clear();
  table.Clear();
  pool.Clear(false);
  view.clear();
  recordFlags.clear();
  currentRecord = -1;
}

ULONG iExchangeCSV::RecordCount() const {
  ULONG rows = table.RowCount();
  ULONG skipped = ULONG(edited.FirstDataRow() - 1);
  return skipped < rows ? rows - skipped : 0;
}

bool iExchangeCSV::ProhibitedColumnsAvailable() {
  return !(flags & 1) && SUCCEEDED(EnsureFilterFactory(true));
}

ULONG iExchangeCSV::FieldCount() {
  return table.ColumnCount() + (ProhibitedColumnsAvailable() ? 2 : 0);
}

const WCHAR *iExchangeCSV::FieldText(ULONG field, ULONG record) {
  ULONG columns = table.ColumnCount();
  if (field < columns) {
    if (record >= RecordCount()) return u"";
    const WCHAR *cell = table.Cell(record + ULONG(edited.FirstDataRow() - 1), field);
    return cell ? cell : u"";
  }
  if (!ProhibitedColumnsAvailable() || field >= columns + 2 || record >= recordFlags.size()) return u"";
  return recordFlags[record] & (1u << (field - columns)) ? kTrue : kFalse;
}

void iExchangeCSV::FillRecordData(iRecordData *data, const std::u16string &sourceTerm,
                                  const std::u16string &targetTerm) {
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
  for (UINT c = 0; c < table.ColumnCount(); ++c)
    if (table.Name(c) && wanted == std::u16string_view(table.Name(c))) return int(c);
  return -1;
}

// ---- filters ----

namespace {

const GUID *const kFilterKinds[4] = {&GUID_SourceTermFilter, &GUID_TargetTermFilter, &GUID_SourceProhibited,
                                     &GUID_TargetProhibited};
const WCHAR *const kFilterParts[4] = {u"stf", u"ttf", u"spr", u"tpr"};

// 0 false, 1 true, -1 anything else (a failed run, no filter, another type).
int Verdict(IQVScriptFilter *filter) {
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
  if (!rowObject) rowObject = new (std::nothrow) iFilterExternal(static_cast<ITableDataW *>(this));
  return rowObject;
}

void iExchangeCSV::SetExpressions(const CCsvURI &filters) {
  if (!factory) return;
  for (int k = 0; k < 4; ++k) {
    const WCHAR *text = filters.GetValue(kFilterParts[k]);
    factory->SetExpression(*kFilterKinds[k], text, LONG(std::u16string_view(text).size()));
  }
}

void iExchangeCSV::SetFilterFactory(IQVScriptFilterFactory *given, bool setExpressions) {
  if (factory) {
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
    depends->SetHost(static_cast<IHostDepends *>(GetConnector()));
    depends->Release();
  }
  if (setExpressions) SetExpressions(current);
}

HRESULT iExchangeCSV::EnsureFilterFactory(bool setExpressions) {
  if (factory) return S_OK;
  if (factoryTried) return E_FAIL;
  factoryTried = true;
  IQVScriptFilterFactory *made = nullptr;
  HRESULT hr = CreateFilterFactory(&made);
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
  SetFilterFactory(made, setExpressions);
  made->Release();
  return factory ? S_OK : E_FAIL;
}

void iExchangeCSV::ApplyFilters(const CCsvURI &filters) {
  ULONG records = RecordCount();
  if (!filters.HasFilters()) {
    view.resize(records);
    for (ULONG i = 0; i < records; ++i) view[i] = i;
    return;
  }
  // Without the script filter the view is left as it is (no records after a load), so that
  // no line passes a filter that was not run.
  if (FAILED(EnsureFilterFactory(true)) || !RowObject()) return;
  SetExpressions(filters);
  IQVScriptFilter *filter[4] = {};
  for (int k = 0; k < 4; ++k) {
    if (!*filters.GetValue(kFilterParts[k]) || FAILED(factory->CreateFilter(*kFilterKinds[k], &filter[k])))
      filter[k] = nullptr;
  }
  for (int k = 0; k < 4; ++k)
    if (filter[k]) filter[k]->Attach(static_cast<IDispatchEx *>(rowObject->Side(k % 2 == 1)));
  view.clear();
  view.reserve(records);
  recordFlags.assign(records, 0);
  for (ULONG i = 0; i < records; ++i) {
    rowObject->SetRecord(LONG(i));
    if (Verdict(filter[0]) == 0 || Verdict(filter[1]) == 0) continue;
    recordFlags[i] = (Verdict(filter[3]) == 1 ? 2 : 0) | (Verdict(filter[2]) == 1 ? 1 : 0);
    view.push_back(i);
  }
  for (IQVScriptFilter *one : filter) {
    if (!one) continue;
    one->Detach();
    one->Release();
  }
}

HRESULT iExchangeCSV::FilterChanged(REFGUID kind) {
  return Guarded([&]() -> HRESULT {
    // The watch may be reloading: the expressions are read and applied under the lock.
    CCsvLock lock(this);
    if (!factory) return E_FAIL;
    int only = -1;
    for (int k = 0; k < 4; ++k)
      if (IsEqualGuid(kind, *kFilterKinds[k])) only = k;
    if (only < 0 && !IsEqualGuid(kind, GUID_NULL)) return E_INVALIDARG;
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
      if (only >= 0 && k != only) continue;
      ULONG count = 0;
      std::u16string text;
      if (factory->GetExpression(*kFilterKinds[k], nullptr, &count) == TYPE_E_BUFFERTOOSMALL && count) {
        std::u16string buffer(count, u'\0');
        ULONG got = count;
        if (SUCCEEDED(factory->GetExpression(*kFilterKinds[k], buffer.data(), &got))) text.assign(buffer.data(), got);
      }
      changed = current.SetValue(kFilterParts[k], text.c_str(), int(text.size())) == 1 || changed;
      edited.SetValue(kFilterParts[k], text.c_str(), int(text.size()));
    }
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
    row->SetRecord(currentRecord);
    return row->QueryInterface(riid, ppv);
  }
  if (IsEqualGuid(riid, IID_IQVScriptFilterNotify) || IsEqualGuid(riid, IID_IRecordSetQV))
    return QueryInterface(riid, ppv);
  return bHostDepends::QueryHostInterface(riid, ppv);
}

void iExchangeCSV::SetCurrentRecord(ULONG position) {
  currentRecord = position < view.size() ? LONG(view[position]) : -1;
  if (rowObject) rowObject->SetRecord(currentRecord);
}

HRESULT iExchangeCSV::OpenFile(const WCHAR *path, const CCsvURI &filters) {
  if (!path || !*path) return E_FAIL;
  auto *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) return E_OUTOFMEMORY;
  if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    file->Release();
    return E_FAIL;
  }
  HRESULT hr = Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The grid keeps the widths of the columns that are still there.
    std::vector<int> widths(grid ? size_t(grid->ColumnCount()) : 0, 0);
    if (!widths.empty()) grid->GetColumnWidths(widths.data(), 0, int(widths.size()) - 1);
    ClearTable();
    HRESULT loaded = table.Load(file);
    misreadFrom = loaded == S_OK && table.Misread() ? path : u"";
    modified = false;
    sortColumn = -1;
    ApplyFilters(filters);
    SetCurrentRecord(0);
    RefreshGrid();
    if (grid)
      for (int c = 0; c < int(widths.size()) && c < grid->ColumnCount(); ++c) grid->SetColumnWidth(c, widths[size_t(c)], FALSE);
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
    if (&connection != &current) current.Copy(connection);
    path = current.GetMainText();
  }
  Watch(path.c_str(), 30);
  return S_OK;
}

void iExchangeCSV::OnFileChanged(const std::u16string &path) {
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
  if (HANDLE notice = changeNotice) SetEvent(notice);
}

void iExchangeCSV::ReloadWatchedFile() {
  Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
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
    if (separator) table.SetSeparator(separator);
    HRESULT hr = table.SaveFile(path, 0, u"\r\n");
    if (FAILED(hr)) return hr;
    modified = false;
    return S_OK;
  });
  if (rewatch) Watch(path, 30);
  return saved;
}

void iExchangeCSV::Close() {
  // Stopped before the lock is taken, as for a save.
  IdleStop();
  CCsvLock lock(this);
  ClearTable();
  modified = false;
}

HRESULT iExchangeCSV::LoadFromStream(IStream *stream) {
  if (!stream) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    Close();
    CCsvLock lock(this);
    HRESULT loaded = table.Load(stream, u"\r\n");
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
    return table.Save(stream, 0, u"\r\n");
  });
}

HRESULT iExchangeCSV::AppendRow(ULONG *row) {
  if (!row) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (!table.ColumnCount()) return E_FAIL;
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
    return RemoveRow(UINT(record) + UINT(edited.FirstDataRow() - 1));
  });
}

HRESULT iExchangeCSV::GetRowCount(ULONG *rows) {
  if (!rows) return E_POINTER;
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
  const WCHAR *pooled = pool.Add(name);
  if (!pooled) return -1;
  table.AddColumns(&pooled, 1, TRUE);
  modified = true;
  sortColumn = -1;
  RefreshGrid();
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

// ---- IRecordSetQV2 ----

HRESULT iExchangeCSV::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    ULONG columns = table.ColumnCount();
    if (field >= 0 && ULONG(field) < columns) return CopyOut(allocator, table.Name(ULONG(field)), text, length);
    if (field >= 0 && ProhibitedColumnsAvailable() && ULONG(field) < columns + 2)
      return CopyOut(allocator, ULONG(field) == columns ? kSourceProhibited : kTargetProhibited, text, length);
    return S_FALSE;
  });
}

void iExchangeCSV::SortRecords(UINT column) {
  UINT first = UINT(edited.FirstDataRow() - 1), rows = table.RowCount();
  int headline = edited.HeadlineRow() - 1;
  std::vector<UINT> order;
  for (UINT r = first; r < rows; ++r)
    if (int(r) != headline) order.push_back(r);
  auto cell = [&](UINT row) {
    const WCHAR *text = table.Cell(row, column);
    return std::u16string_view(text ? text : u"");
  };
  std::vector<UINT> sorted = order;
  std::stable_sort(sorted.begin(), sorted.end(), [&](UINT a, UINT b) { return cell(a) < cell(b); });
  for (UINT c = 0; c < table.ColumnCount(); ++c) {
    CCsvColumn *cells = table.Column(c);
    if (!cells) continue;
    std::vector<const WCHAR *> moved;
    moved.reserve(sorted.size());
    for (UINT row : sorted) moved.push_back(row < cells->Count() ? (*cells)[row] : nullptr);
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] < cells->Count()) (*cells)[order[i]] = moved[i];
  }
  sortColumn = int(column);
  ApplyFilters(current);
}

HRESULT iExchangeCSV::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                 IRecordSetQV **records) {
  if (!records) return E_POINTER;
  *records = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The computed fields have no cells to sort or search.
    if (field < 0 || ULONG(field) >= table.ColumnCount()) return E_INVALIDARG;
    if (field != sortColumn) {
      MergePending();
      SortRecords(UINT(field));
    }
    std::u16string_view wanted(text ? text : u"");
    int headline = edited.HeadlineRow() - 1;
    UINT first = UINT(edited.FirstDataRow() - 1);
    // The records are in sort order around the headline row, which keeps its place when it is
    // among them and is no record: position k is record k, or k + 1 from the headline on.
    const ULONG total = RecordCount();
    const long skipped = long(headline) - long(first);
    const bool among = headline >= 0 && skipped >= 0 && ULONG(skipped) < total;
    const ULONG count = among ? total - 1 : total;
    auto record = [&](ULONG k) { return among && long(k) >= skipped ? k + 1 : k; };
    // The connection's rows are read once for the search, not once per cell.
    auto cell = [&](ULONG k) {
      const WCHAR *found = table.Cell(UINT(record(k) + first), UINT(field));
      return std::u16string_view(found ? found : u"");
    };
    ULONG low = 0, high = count;  // binary search for the first position not below the text
    while (low < high) {
      const ULONG middle = low + (high - low) / 2;
      if (cell(middle) < wanted) low = middle + 1;
      else high = middle;
    }
    std::vector<ULONG> found;
    for (ULONG k = low; k < count && cell(k) == wanted; ++k) {
      if (match && match(cell(k).data(), text ? text : u"", user) != 0) break;
      found.push_back(record(k));
    }
    if (found.empty()) return S_FALSE;
    auto *set = new (std::nothrow) iRecordSetCSV(this, std::move(found));
    if (!set) return E_OUTOFMEMORY;
    *records = set;
    return S_OK;
  });
}

HRESULT iExchangeCSV::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    auto *made = new (std::nothrow) iRecordCSV(this, -1);
    if (!made) return E_OUTOFMEMORY;
    *record = made;
    return S_OK;
  });
}

iRecordCSV *iExchangeCSV::OwnRecord(IRecordQV *record) {
  void *own = nullptr;
  if (!record || FAILED(record->QueryInterface(IID_CsvRecordIdentity, &own)) || !own) return nullptr;
  auto *found = static_cast<iRecordCSV *>(own);
  found->Release();  // the caller holds the record
  return found;
}

void iExchangeCSV::AddRow(const std::vector<const WCHAR *> &values) {
  std::vector<const WCHAR *> row(table.ColumnCount(), pool.Empty());
  for (size_t i = 0; i < row.size() && i < values.size(); ++i)
    if (values[i]) row[i] = pool.Add(values[i]);
  pending.push_back(std::move(row));
  sortColumn = -1;
  modified = true;
}

void iExchangeCSV::MergePending() {
  if (pending.empty()) return;
  UINT rows = table.RowCount();
  table.SetRowCount(rows + UINT(pending.size()), TRUE);
  for (size_t r = 0; r < pending.size(); ++r)
    for (UINT c = 0; c < table.ColumnCount() && c < pending[r].size(); ++c)
      table.SetCell(rows + UINT(r), c, pending[r][c] ? pending[r][c] : pool.Empty());
  pending.clear();
  sortColumn = -1;
  modified = true;
  RefreshGrid();
}

HRESULT iExchangeCSV::RemoveRow(UINT tableRow) {
  if (tableRow >= table.RowCount()) return E_INVALIDARG;
  for (UINT c = 0; c < table.ColumnCount(); ++c)
    if (CCsvColumn *cells = table.Column(c); cells && tableRow < cells->Count()) cells->RemoveAt(tableRow);
  ApplyFilters(current);
  modified = true;
  return table.ColumnCount() ? S_OK : S_FALSE;
}

HRESULT iExchangeCSV::UpdateRecord(IRecordQV *record) {
  iRecordCSV *own = OwnRecord(record);
  if (!own) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (own->Record() < 0 || ULONG(own->Record()) >= RecordCount()) return S_FALSE;
    int stored = 0;
    for (size_t f = 0; f < table.ColumnCount() && f < own->ValueCount(); ++f)
      if (const std::u16string *value = own->Value(f))
        stored += SetText(int(f), int(own->Record()), value->c_str()) == S_OK ? 1 : 0;
    if (!stored) return S_FALSE;
    sortColumn = -1;
    modified = true;
    return S_OK;
  });
}

HRESULT iExchangeCSV::AddRecord(IRecordQV *record) {
  iRecordCSV *own = OwnRecord(record);
  if (!own) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    std::vector<const WCHAR *> values;
    for (size_t f = 0; f < own->ValueCount(); ++f) {
      const std::u16string *value = own->Value(f);
      values.push_back(value ? value->c_str() : nullptr);
    }
    AddRow(values);
    return S_OK;
  });
}

// Removes the record's own line (record numbers, never a line before the first record).
HRESULT iExchangeCSV::RemoveRecord(IRecordQV *record) {
  if (!record) return E_INVALIDARG;
  iRecordCSV *own = OwnRecord(record);
  if (!own) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (own->Record() < 0 || ULONG(own->Record()) >= RecordCount()) return E_INVALIDARG;
    MergePending();
    HRESULT hr = RemoveRow(UINT(own->Record()) + UINT(edited.FirstDataRow() - 1));
    own->SetRecord(-1);
    return hr;
  });
}

// The view is read under the lock as well: the watch thread may be rebuilding it.
HRESULT iExchangeCSV::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  CCsvLock lock(this);
  *count = ULONG(view.size());
  return S_OK;
}

HRESULT iExchangeCSV::MoveTo(ULONG position) {
  CCsvLock lock(this);
  SetCurrentRecord(position);
  return currentRecord >= 0 && ULONG(currentRecord) < RecordCount() ? S_OK : E_FAIL;
}

HRESULT iExchangeCSV::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (currentRecord < 0 || ULONG(currentRecord) >= RecordCount()) return E_FAIL;
    // The cached record is filled again while nobody else holds it.
    if (cachedRecord && cachedRecord->AddRef() == 2) {
      cachedRecord->Release();
      cachedRecord->Fill(currentRecord);
    } else {
      if (cachedRecord) {
        cachedRecord->Release();
        cachedRecord->Detach();
        cachedRecord->Release();
      }
      cachedRecord = new (std::nothrow) iRecordCSV(this, currentRecord);
      if (!cachedRecord) return E_OUTOFMEMORY;
    }
    cachedRecord->AddRef();
    *record = cachedRecord;
    return S_OK;
  });
}

HRESULT iExchangeCSV::GetNextRecord(IRecordQV **record) {
  CCsvLock lock(this);
  HRESULT hr = GetRecord(record);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  ++currentRecord;
  return S_OK;
}

// ---- ITableDataW ----

HRESULT iExchangeCSV::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  CCsvLock lock(this);
  *columns = int(table.ColumnCount());
  *rows = int(RecordCount());
  return S_OK;
}

HRESULT iExchangeCSV::SetText(int column, int row, const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (column < 0 || row < 0 || UINT(column) >= table.ColumnCount() || ULONG(row) >= RecordCount())
      return E_INVALIDARG;
    UINT tableRow = UINT(row) + UINT(edited.FirstDataRow() - 1);
    const WCHAR *now = table.Cell(tableRow, UINT(column));
    if (now && std::u16string_view(now) == std::u16string_view(text)) return S_FALSE;
    const WCHAR *pooled = pool.Add(text);
    if (!pooled || !table.SetCell(tableRow, UINT(column), pooled)) return E_OUTOFMEMORY;
    modified = true;
    if (column == sortColumn) sortColumn = -1;
    return S_OK;
  });
}

const WCHAR *iExchangeCSV::GetText(int column, int row) {
  if (column < 0 || row < 0) return u"";
  CCsvLock lock(this);
  return ULONG(column) < table.ColumnCount() ? FieldText(ULONG(column), ULONG(row)) : u"";
}

const WCHAR *iExchangeCSV::GetColumnTitle(int column) {
  CCsvLock lock(this);
  if (column < 0 || UINT(column) >= table.ColumnCount()) return u"";
  int hr = edited.HeadlineRow();
  if (hr >= 1 && UINT(hr - 1) < table.RowCount())
    if (const WCHAR *cell = table.Cell(UINT(hr - 1), UINT(column))) return cell;
  const WCHAR *name = table.Name(UINT(column));
  return name ? name : u"";
}

// ---- IExchangeDataInfo ----

HRESULT iExchangeCSV::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    return CopyOut(allocator, edited.Format().c_str(), text, length);
  });
}

HRESULT iExchangeCSV::SetConnection(const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    {
      CCsvLock lock(this);
      edited.Parse(text);
    }
    return Reopen(edited);
  });
}

// ---- IExchangeDataCommand ----

HRESULT iExchangeCSV::GetTextValue(const std::u16string &text, void *buffer, ULONG *size) {
  ULONG needed = ULONG((text.size() + 1) * sizeof(WCHAR));
  if (!buffer || *size < needed) {
    *size = needed;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed - sizeof(WCHAR);
  return S_OK;
}

HRESULT iExchangeCSV::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    auto integer = [&](LONG value) -> HRESULT {
      if (!buffer || *size < sizeof(LONG)) {
        *size = sizeof(LONG);
        return TYPE_E_BUFFERTOOSMALL;
      }
      std::memcpy(buffer, &value, sizeof value);
      *size = sizeof(LONG);
      return S_OK;
    };
    switch (code) {
      case EXCHANGE_VALUE_REFRESH:
      case EXCHANGE_VALUE_MODIFY:
        return integer(1);
      case EXCHANGE_VALUE_EDITOR: return integer(1);
      case EXCHANGE_VALUE_ENTRY_PROPERTIES:
      case EXCHANGE_VALUE_PAIR_PROPERTIES:
        return integer(1);
      case EXCHANGE_VALUE_SOURCE_COLUMN: return integer(sourceColumn);
      case EXCHANGE_VALUE_TARGET_COLUMN: return integer(targetColumn);
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME:
        return GetTextValue(GetColumnTitle(sourceColumn), buffer, size);
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME:
        return GetTextValue(GetColumnTitle(targetColumn), buffer, size);
      case EXCHANGE_VALUE_RESERVED_19: return integer(0);
      case EXCHANGE_VALUE_SOURCE_PROHIBITED_FIELD:
        return ProhibitedColumnsAvailable() ? GetTextValue(kSourceProhibited, buffer, size) : E_FAIL;
      case EXCHANGE_VALUE_TARGET_PROHIBITED_FIELD:
        return ProhibitedColumnsAvailable() ? GetTextValue(kTargetProhibited, buffer, size) : E_FAIL;
      case EXCHANGE_VALUE_SOURCE_PROHIBITED_VALUE:
      case EXCHANGE_VALUE_TARGET_PROHIBITED_VALUE:
        return ProhibitedColumnsAvailable() ? GetTextValue(kTrue, buffer, size) : E_FAIL;
      case EXCHANGE_VALUE_SEPARATOR: return integer(LONG(separator));
      case EXCHANGE_VALUE_PROHIBITED_OFF: return integer(LONG(flags & 1));
      case EXCHANGE_VALUE_UNSAVED: return integer(modified ? 1 : 0);
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeCSV::SetValue(DWORD code, const void *data, ULONG size) {
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    auto integer = [&](LONG *value) -> bool {
      if (size < sizeof(LONG)) return false;
      std::memcpy(value, data, sizeof(LONG));
      return true;
    };
    auto byName = [&](int *column) -> HRESULT {
      std::u16string name(static_cast<const WCHAR *>(data), size / sizeof(WCHAR));
      if (size_t zero = name.find(u'\0'); zero != std::u16string::npos) name.resize(zero);
      CCsvLock lock(this);
      *column = FindColumnExact(name.c_str());
      return S_OK;
    };
    LONG value = 0;
    switch (code) {
      case EXCHANGE_VALUE_SOURCE_LANGUAGE:
        if (!integer(&value)) return E_INVALIDARG;
        sourceLanguage = LCID(value);
        return S_OK;
      case EXCHANGE_VALUE_TARGET_LANGUAGE:
        if (!integer(&value)) return E_INVALIDARG;
        targetLanguage = LCID(value);
        return S_OK;
      case EXCHANGE_VALUE_SOURCE_COLUMN:
        if (!integer(&value)) return E_INVALIDARG;
        sourceColumn = int(value);
        return S_OK;
      case EXCHANGE_VALUE_TARGET_COLUMN:
        if (!integer(&value)) return E_INVALIDARG;
        targetColumn = int(value);
        return S_OK;
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME: return byName(&sourceColumn);
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME: return byName(&targetColumn);
      case EXCHANGE_VALUE_SEPARATOR:
        if (!integer(&value)) return E_INVALIDARG;
        separator = value < 33 || value > 0xFFFF ? 0 : WCHAR(value);
        return S_OK;
      case EXCHANGE_VALUE_PROHIBITED_OFF:
        if (!integer(&value)) return E_INVALIDARG;
        flags = value ? flags | 1 : flags & ~1u;
        return S_OK;
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeCSV::GetObject(DWORD kind, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  switch (kind) {
    case EXCHANGE_OBJECT_MODIFY:
      if (!IsEqualGuid(riid, IID_IExchangeDataModify)) return E_NOINTERFACE;
      *out = static_cast<IExchangeDataModify *>(this);
      AddRef();
      return S_OK;
    case EXCHANGE_OBJECT_ENTRY_PROPERTIES:
    case EXCHANGE_OBJECT_TARGET_PROPERTIES: {
      if (!IsEqualGuid(riid, IID_IPropertyENUM)) return E_INVALIDARG;
      return Guarded([&]() -> HRESULT {
        CCsvLock lock(this);
        // The entry's enumerator lists nothing; the pair's lists the property columns.
        const WCHAR *term = kind == EXCHANGE_OBJECT_TARGET_PROPERTIES ? u"" : nullptr;
        auto *made = new (std::nothrow) iCsvPropertyEnum(this, sourceColumn, targetColumn, term, term);
        if (!made) return E_OUTOFMEMORY;
        *out = static_cast<IPropertyENUM *>(made);
        return S_OK;
      });
    }
    case EXCHANGE_OBJECT_EDITOR:
      return Guarded([&]() -> HRESULT {
        // Kept while only this source holds it; an editor someone else holds is let go.
        if (editor && editor->AddRef() == 2) {
          editor->Release();
        } else if (editor) {
          editor->Release();
          editor->SetHost(nullptr);
          editor->SetDataSource(nullptr);
          editor->Release();
          editor = nullptr;
        }
        if (!editor) {
          editor = new (std::nothrow) iExchangeDataEdit;
          if (!editor) return E_OUTOFMEMORY;
        }
        editor->SetDataSource(this);
        return editor->QueryInterface(riid, out);
      });
    default: return E_INVALIDARG;
  }
}

HRESULT iExchangeCSV::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != EXCHANGE_COMMAND_REFRESH) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    if (modified) {
      std::u16string path;
      {
        CCsvLock lock(this);
        path = current.GetMainText();
      }
      return SaveToFile(path.c_str());
    }
    {
      CCsvLock lock(this);
      edited.Copy(current);
    }
    return Reopen(edited);
  });
}

// ---- IExchangeDataModify: in record numbers, never the lines before the first record ----

HRESULT iExchangeCSV::FindRows(const WCHAR *sourceText, const WCHAR *targetText, EXCHANGE_ROWS *rows) {
  if (!rows) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    UINT columns = table.ColumnCount();
    if (sourceColumn < 0 || targetColumn < 0 || UINT(sourceColumn) >= columns || UINT(targetColumn) >= columns)
      return E_FAIL;
    bool bySource = sourceText && *sourceText, byTarget = targetText && *targetText;
    if (!bySource && !byTarget) return E_FAIL;
    ULONG first = 0, found = 0;
    for (ULONG r = 0, n = RecordCount(); r < n; ++r) {
      if (bySource && std::u16string_view(FieldText(ULONG(sourceColumn), r)) != sourceText) continue;
      if (byTarget && std::u16string_view(FieldText(ULONG(targetColumn), r)) != targetText) continue;
      if (!found) first = r;
      ++found;
    }
    if (!found) return E_FAIL;
    rows->first = first;
    rows->count = found;
    return S_OK;
  });
}

HRESULT iExchangeCSV::SetFieldValue(const EXCHANGE_ROWS *rows, const WCHAR *column, const WCHAR *text) {
  if (!rows || !column || !text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (rows->first >= RecordCount() || rows->count == 0) return E_INVALIDARG;
    int index = FindColumnExact(column);
    if (index < 0) index = EnsureColumn(column);
    if (index < 0) return S_FALSE;
    HRESULT hr = SetText(index, int(rows->first), text);
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT iExchangeCSV::RemoveColumn(const EXCHANGE_ROWS *rows, const WCHAR *column, BOOL confirm) {
  if (!rows || !column) return E_POINTER;
  if (!confirm) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    const int index = FindColumnExact(column);
    if (index < 0) return E_INVALIDARG;
    MergePending();  // pending rows hold one text per column
    if (!table.RemoveColumn(UINT(index))) return E_FAIL;
    // The column roles keep naming the same columns; a removed one names none (-1).
    for (int *role : {&sourceColumn, &targetColumn}) {
      if (*role == index) *role = -1;
      else if (*role > index) --*role;
    }
    sortColumn = -1;
    modified = true;
    return S_OK;
  });
}

HRESULT iExchangeCSV::RenameColumn(const EXCHANGE_ROWS *rows, const WCHAR *oldName, const WCHAR *newName) {
  if (!rows || !oldName || !newName) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (rows->first >= RecordCount() || rows->count == 0) return E_INVALIDARG;
    const int index = FindColumnExact(oldName);
    if (index < 0) return S_FALSE;
    const WCHAR *pooled = pool.Add(newName);
    if (!pooled || !table.SetName(UINT(index), pooled)) return E_OUTOFMEMORY;
    modified = true;
    return S_OK;
  });
}

// ---- the records of a search ----

iRecordSetCSV::iRecordSetCSV(iExchangeCSV *source, std::vector<ULONG> found) : source(source), records(std::move(found)) {
  source->AddRef();
}

iRecordSetCSV::~iRecordSetCSV() {
  if (cached) {
    cached->Detach();
    cached->Release();
  }
  source->Release();
}

HRESULT iRecordSetCSV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IRecordSetQV) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IRecordSetQV *>(this);
  AddRef();
  return S_OK;
}

HRESULT iRecordSetCSV::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  return source->GetFieldName(field, allocator, text, length);
}
HRESULT iRecordSetCSV::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                  IRecordSetQV **found) {
  return source->FindRecord(field, text, match, user, found);
}
HRESULT iRecordSetCSV::NewRecord(IRecordQV **record) { return source->NewRecord(record); }
HRESULT iRecordSetCSV::UpdateRecord(IRecordQV *record) { return source->UpdateRecord(record); }
HRESULT iRecordSetCSV::AddRecord(IRecordQV *record) { return source->AddRecord(record); }

HRESULT iRecordSetCSV::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = ULONG(records.size());
  return S_OK;
}

HRESULT iRecordSetCSV::MoveTo(ULONG position) {
  cursor = position;
  return cursor < records.size() ? S_OK : S_FALSE;
}

HRESULT iRecordSetCSV::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (cursor >= records.size()) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(source);
    if (cached && cached->AddRef() == 2) {
      cached->Release();
      cached->Fill(LONG(records[cursor]));
    } else {
      if (cached) {
        cached->Release();
        cached->Detach();
        cached->Release();
      }
      cached = new (std::nothrow) iRecordCSV(source, LONG(records[cursor]));
      if (!cached) return E_OUTOFMEMORY;
    }
    cached->AddRef();
    *record = cached;
    return S_OK;
  });
}

HRESULT iRecordSetCSV::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  if (hr == S_OK) ++cursor;
  return hr;
}

// ---- the export flavour ----

HRESULT iExchangeCSVExport::QueryInterface(REFIID riid, void **ppv) {
  HRESULT hr = iExchangeCSV::QueryInterface(riid, ppv);
  if (SUCCEEDED(hr) || !ppv || !IsEqualGuid(riid, IID_IExchangeDataExport)) return hr;
  *ppv = static_cast<IExchangeDataExport *>(this);
  AddRef();
  return S_OK;
}

HRESULT iExchangeCSVExport::Clear() {
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    ClearTable();
    SetModified(false);
    return S_OK;
  });
}

HRESULT iExchangeCSVExport::Export(const WCHAR *connection) {
  if (!connection) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string path;
    {
      CCsvLock lock(this);
      CCsvURI parsed;
      parsed.Parse(connection);
      if (!parsed.HasMainText() || !*parsed.GetMainText()) return E_INVALIDARG;  // no file to write
      current.Copy(parsed);
      edited.Copy(current);
      path = current.GetMainText();
      // A file read as 8-bit text is written back as 8-bit text (the user book writes its
      // file back at every end of the program).
      KeepLoadedEncoding();
    }
    // Watched again only when a watch ran; the save stops it first either way.
    const bool watching = Running();
    return SaveToFile(path.c_str(), watching);
  });
}

HRESULT iExchangeCSVExport::AddColumns(const WCHAR *const *names, ULONG count) {
  if (!count) return E_INVALIDARG;
  if (!names) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    for (ULONG i = 0; i < count; ++i)
      if (names[i] && *names[i] && EnsureColumn(names[i]) < 0) return E_OUTOFMEMORY;
    return S_OK;
  });
}

HRESULT iExchangeCSV::SetRecordCount(ULONG records) {
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (!table.ColumnCount()) return E_FAIL;  // rows need columns
    MergePending();
    // In records, as GetSize answers them: the lines before the first record stay.
    UINT before = UINT(edited.FirstDataRow() - 1);
    if (table.RowCount() < before) before = table.RowCount();
    table.SetRowCount(before + UINT(records), TRUE);
    modified = true;
    sortColumn = -1;
    RefreshGrid();
    ApplyFilters(current);
    return S_OK;
  });
}

HRESULT iExchangeCSVExport::SetSize(int, int rows) {
  if (rows < 0) return E_INVALIDARG;
  return SetRecordCount(ULONG(rows));
}

HRESULT iExchangeCSVExport::DeleteRow(int record) {
  if (record < 0) return E_INVALIDARG;
  return RemoveRecordAt(ULONG(record));
}
