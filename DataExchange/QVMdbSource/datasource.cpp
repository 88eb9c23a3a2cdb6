// iDataSource: the query through the broker, the result as grid table and record set, the
// packer's file and the scripting members; iDataRecord, one data row of the result.
#include "datasource.h"

#include <atomic>
#include <cstring>
#include <new>

#include <win32/error.h>
#include <win32/module.h>

#include "automation/dispargs.h"
#include "objects/guarded.h"

namespace {

// Runs the parts' query and serves one result to grids, record readers and scripts. RunQuery
// replaces the shared result; GetSize, GetFieldName, GetRecordCount and GetRecord reach it through
// EnsureResult, while GetText, GetColumnTitle, MoveTo and CallValue answer from what is already
// there. So a reader asks for the size or the count first and for cells afterwards. Records hold
// the source and a row number and look their text up when asked. g_instance has to be set before
// the first query, since the folder handed to the broker is derived from it.
HINSTANCE g_instance = nullptr;

// A view without data becomes an empty text, so callers get no null pointer. The length is dropped
// here: users of GetText read up to the ending zero.
const WCHAR *InPlace(std::u16string_view text) { return text.data() ? text.data() : u""; }

// One data row; it reads its texts from the data source's result when asked, so a record read
// after a new query gives the new result's texts at its row. Not a live object of the module:
// the data source it holds is.
class iDataRecord final : public IRecordQV {
 public:
  // The record keeps the data source alive with one reference, given back when its own count falls
  // to zero.
  iDataRecord(iDataSource *source, ULONG row) : source(source), row(row) { source->AsDispatch()->AddRef(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IRecordQV) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IRecordQV *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++count); }
  ULONG Release() override {
    LONG left = --count;
    if (left == 0) {
      source->AsDispatch()->Release();
      delete this;
    }
    return ULONG(left);
  }
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    if (!allocator || !text || !length) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      // Without a result GetText answers an empty text, so a late read hands out length 0 and does
      // not fail.
      return HandOutText(source->GetText(int(field), int(row)), allocator, text, length);
    });
  }
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }

 private:
  // Private, so that the object ends through Release and cannot be put on the stack.
  ~iDataRecord() = default;
  std::atomic<LONG> count{1};
  iDataSource *source;
  ULONG row;
};

}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

std::u16string ModuleFolder() {
  WCHAR path[1024] = {};
  DWORD n = GetModuleFileNameW(g_instance, path, 1024);
  // A return as large as the buffer means a cut path, which could name a wrong folder; it gives an
  // empty text, as a failure does.
  if (n == 0 || n >= 1024) return {};
  std::u16string file(path, n);
  size_t slash = file.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
}

iDataSource::iDataSource(const WCHAR *connection) {
  if (connection) ParseConnectionText(connection, &parts);
}

HRESULT iDataSource::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The base takes the reference itself when it succeeds, so this path returns without reaching
  // AddRef.
  if (bDispatch::QueryInterface(riid, ppv) == S_OK) return S_OK;
  if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataDB))
    *ppv = static_cast<IExchangeDataDB *>(this);
  else if (IsEqualGuid(riid, IID_IPreparePack))
    *ppv = static_cast<IPreparePack *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// ---- the query ----

void iDataSource::ReleaseResult() {
  // Texts from GetText point into this result and must not be used after this call.
  query.Release();
  hasResult = false;
  position = 0;
}

HRESULT iDataSource::RunQuery() {
  return Guarded([&]() -> HRESULT {
    // The old result goes first and does not come back when the new query fails.
    ReleaseResult();
    // The user name and the password are not handed on: the broker opens files without them.
    ++queryRuns;
    hasResult = query.Run(ModuleFolder(), parts.database, parts.sql) == S_OK;
    // Without this flag each request for a size, a count or a record would run the query again
    // after a failure.
    queryFailed = !hasResult;
    return hasResult ? S_OK : E_FAIL;
  });
}

void iDataSource::EnsureResult() {
  if (!hasResult && !queryFailed) RunQuery();
}

// ---- ITableDataW ----

HRESULT iDataSource::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  EnsureResult();
  *columns = hasResult ? int(query.Table().Columns()) : 0;
  *rows = int(RecordCount());
  return S_OK;
}

const WCHAR *iDataSource::GetText(int column, int row) {
  // Negative numbers are turned away before the casts, which would make -1 the row 4294967295. No
  // query is run here.
  if (!hasResult || column < 0 || row < 0) return u"";
  return InPlace(query.Table().Cell(uint32_t(row), uint32_t(column)));
}

const WCHAR *iDataSource::GetColumnTitle(int column) {
  if (!hasResult || column < 0) return u"";
  return InPlace(query.Table().ColumnName(uint32_t(column)));
}

// ---- IRecordSetQV ----

HRESULT iDataSource::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  EnsureResult();
  // Failures, so that callers walking the names until one fails stop: no result, or a field
  // past the last.
  if (!hasResult) return E_FAIL;
  if (field < 0 || ULONG(field) >= query.Table().Columns() || query.Table().Rows() == 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    return HandOutText(std::u16string(query.Table().ColumnName(uint32_t(field))), allocator, text, length);
  });
}

HRESULT iDataSource::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  EnsureResult();
  *count = RecordCount();
  // No result (the broker could not be reached or refused the query) is no count of none.
  return hasResult ? S_OK : E_FAIL;
}

HRESULT iDataSource::MoveTo(ULONG to) {
  // The position is kept even past the end, where GetRecord then fails. A query that runs later
  // sets it back to 0, so run the query before moving.
  position = to;
  return hasResult && to < RecordCount() ? S_OK : S_FALSE;
}

HRESULT iDataSource::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  EnsureResult();
  if (!hasResult || position >= RecordCount()) return E_FAIL;
  // The record starts with a count of one, which becomes the caller's reference.
  auto *made = new (std::nothrow) iDataRecord(this, position);
  if (!made) return E_OUTOFMEMORY;
  *record = made;
  return S_OK;
}

HRESULT iDataSource::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  // Moves on after a success alone, so a call at the end leaves the position as it is.
  if (hr == S_OK) ++position;
  return hr;
}

// ---- IPreparePack ----

HRESULT iDataSource::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (index != 0) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  const ULONG n = ULONG(parts.database.size());
  // The ending zero needs room too: a path of 10 characters with a size of 10 fails and reports
  // 12. On success the size handed back is the length without the zero.
  if (n >= *size) {
    *size = n + 2;
    return TYPE_E_BUFFERTOOSMALL;
  }
  if (n) std::memcpy(buffer, parts.database.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  *size = n;
  return S_OK;
}

HRESULT iDataSource::SetFileName(ULONG index, const WCHAR *path) {
  if (index != 0) return E_INVALIDARG;
  if (!path) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The new path stays in the parts even when the query that follows fails.
    parts.database = path;
    return RunQuery();
  });
}

// ---- scripting ----

HRESULT iDataSource::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The index in kMembers is what InvokeEx compares with Member, so both lists must keep the same
  // order.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

// An argument sets the part first, and the result then carries the new value; without one the call
// reads. Setting runs nothing: a result at hand stays until the next query, but a query that
// failed may be tried again.
HRESULT iDataSource::PartMember(std::u16string &part, DISPPARAMS *params, VARIANT *result) {
  std::u16string text;
  if (params && params->cArgs > 0 && GetDispArgString(0, params, text)) {
    part = text;
    queryFailed = false;
  }
  return result ? VariantSetStringLen(result, part.c_str(), UINT(part.size())) : S_OK;
}

HRESULT iDataSource::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kDataBase || member > kErrorTable)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kDataBase: return PartMember(parts.database, params, result);
      case kSql: return PartMember(parts.sql, params, result);
      case kConnect: {
        // A failed query is no script error: the call answers S_OK and the result is a null
        // object.
        const bool ok = RunQuery() == S_OK;
        if (result) VariantSetDispatch(result, ok ? AsDispatch() : nullptr);
        return S_OK;
      }
      default:  // kErrorTable: no error texts cross from the broker
        if (result) VariantSetDispatch(result, nullptr);
        return S_OK;
    }
  });
}

HRESULT iDataSource::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iDataSource;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
  // Gives up the creation reference. With a result the variant keeps the object; without one it is
  // destroyed here.
  made->Release();
  return hr;
}

HRESULT iDataSource::CallValue(DISPPARAMS *params, VARIANT *result) {
  if (!result) return S_OK;
  // Starts no query: the count is 0 until there is a result.
  if (!params || params->cArgs == 0) return VariantSetInt(result, INT(RecordCount()));
  LONG column = -1, row = -1;
  if (!GetDispArgLong(0, params, column) || !GetDispArgLong(1, params, row)) return DISP_E_BADPARAMCOUNT;
  return VariantSetString(result, GetText(int(column), int(row)));
}
