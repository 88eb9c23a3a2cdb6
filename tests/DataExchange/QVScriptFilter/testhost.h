// The host a term source gives the script filter's page: row objects by kind, the change
// notification, and a record set (with or without a table view) over the same rows.
#pragma once
#include <string>
#include <vector>
#include <interfaces/drawframe.h>
#include "objects/unk.h"
#include "testrow.h"

namespace sftest {

// ITableDataW over a table: only what the page reads.
class CTestTable : public bUnk, public ITableDataW {
 public:
  // The table arrives by value and is moved into data, so the object owns its rows and later
  // changes to a caller's own table do not show here.
  explicit CTestTable(Table table) : data(std::move(table)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The table interface is the one answered here. A null ppv falls through to bUnk, so nothing
    // is written through it in this function.
    if (ppv && IsEqualGuid(riid, IID_ITableDataW)) {
      *ppv = static_cast<ITableDataW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(int *columns, int *rows) override {
    *columns = int(data.columns.size());
    *rows = int(data.rows.size());
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  // The pointer leads into data: the caller must not free it, and it lasts as long as this object
  // and the cell stay unchanged. Both indices must lie inside what GetSize reports.
  const WCHAR *GetText(int column, int row) override { return data.rows[size_t(row)][size_t(column)].c_str(); }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int column) override { return data.columns[size_t(column)].c_str(); }
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }
  Table data;
};

// A record set over a table; field names as given (a source may pad them with blanks).
class CTestRecords : public bUnk, public IRecordSetQV {
 public:
  explicit CTestRecords(Table table) : data(std::move(table)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IRecordSetQV)) {
      *ppv = static_cast<IRecordSetQV *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  static HRESULT Copy(IMalloc *heap, const std::u16string &text, WCHAR **out, ULONG *length) {
    *out = static_cast<WCHAR *>(heap->Alloc((text.size() + 1) * sizeof(WCHAR)));
    // A failed allocation leaves *out null and *length untouched.
    if (!*out) return E_OUTOFMEMORY;
    // std::copy adds no terminator, so the extra unit allocated above is set to zero afterwards.
    // The length leaves it out: "clot" takes 5 units and reports 4.
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = 0;
    *length = ULONG(text.size());
    return S_OK;
  }
  // One row with its own copy of the cells, so it stays readable after the record set has moved on
  // or been released.
  class CRecord : public bUnk, public IRecordQV {
   public:
    explicit CRecord(std::vector<std::u16string> cells) : cells(std::move(cells)) {}
    // No interface is added here; the record is used through the typed pointer that GetRecord
    // hands out.
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetValue(LONG field, IMalloc *heap, WCHAR **text, ULONG *length) override {
      // A field past the last cell is an error and not an empty text, so a reader can count up
      // from 0 until the call fails.
      if (field < 0 || size_t(field) >= cells.size()) return E_INVALIDARG;
      return Copy(heap, cells[size_t(field)], text, length);
    }
    HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }
    std::vector<std::u16string> cells;
  };
  HRESULT GetFieldName(LONG field, IMalloc *heap, WCHAR **text, ULONG *length) override {
    // Checked against the column list and not against a row, so the names can be read when the
    // table has no rows.
    if (field < 0 || size_t(field) >= data.columns.size()) return E_INVALIDARG;
    return Copy(heap, data.columns[size_t(field)], text, length);
  }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    *count = ULONG(data.rows.size());
    return S_OK;
  }
  HRESULT MoveTo(ULONG position) override {
    // The row count itself is accepted as the end position, from which GetRecord fails. With 2
    // rows, positions 0 to 2 pass and 3 is refused.
    if (position > data.rows.size()) return E_INVALIDARG;
    at = position;
    return S_OK;
  }
  HRESULT GetRecord(IRecordQV **record) override {
    // At the end position no record is made and *record keeps what the caller had in it.
    if (at >= data.rows.size()) return E_FAIL;
    *record = new CRecord(data.rows[at]);
    // No AddRef follows the creation: the caller takes over the reference the new record starts
    // with.
    return S_OK;
  }
  HRESULT GetNextRecord(IRecordQV **record) override {
    HRESULT hr = GetRecord(record);
    // The position advances only after a record was given, so repeated calls at the end keep
    // failing and the position stays at the row count.
    if (SUCCEEDED(hr)) ++at;
    return hr;
  }
  Table data;
  // Index of the row GetRecord reads, from 0 to rows.size(); the upper end means there is no
  // record.
  size_t at = 0;
};

// The term source's dispatch object: one row object for both sides.
class CTestDispatch : public bUnk, public IQVScriptFilterDispatch {
 public:
  // The row must not be null. The reference taken here is given back by the destructor, so the row
  // outlives this object.
  explicit CTestDispatch(CTestRow *row) : row(row) { row->AddRef(); }
  ~CTestDispatch() override { row->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // IQVScriptFilterDispatch derives from both automation interfaces, so one pointer serves all
    // three ids.
    if (ppv && (IsEqualGuid(riid, IID_IQVScriptFilterDispatch) || IsEqualGuid(riid, IID_IDispatchEx) ||
                IsEqualGuid(riid, IID_IDispatch))) {
      *ppv = static_cast<IQVScriptFilterDispatch *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  // Name lookup and calls are refused on this object; the fields a script reads belong to the row
  // object that GetRowObject returns.
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }
  HRESULT GetDispID(BSTR, DWORD, DISPID *) override { return E_NOTIMPL; }
  HRESULT InvokeEx(DISPID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, IServiceProvider *) override {
    return E_NOTIMPL;
  }
  HRESULT DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR *) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID *) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown **) override { return E_NOTIMPL; }
  // The kind is ignored. Callers share one row object, so when a test changes its current row,
  // every holder sees the new row.
  HRESULT GetRowObject(REFGUID, IDispatch **out) override {
    if (!out) return E_POINTER;
    *out = static_cast<IDispatchEx *>(row);
    // This reference is the caller's own, apart from the one held since the constructor.
    row->AddRef();
    return S_OK;
  }
  CTestRow *row;
};

// The host: the dispatch object, the notification (counted) and optionally a record set.
class CTestHost : public bUnk, public IQVScriptFilterNotify {
 public:
  // The host keeps the reference the dispatch object is created with. Records may be null: the
  // host then leaves requests for a record set to bUnk.
  CTestHost(CTestRow *row, IUnknown *records) : dispatch(new CTestDispatch(row)), records(records) {
    if (records) records->AddRef();
  }
  ~CTestHost() override {
    dispatch->Release();
    if (records) records->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The host implements just the notification itself. The other interfaces below come from
    // separate objects, whose own QueryInterface fills ppv and counts the reference.
    if (IsEqualGuid(riid, IID_IQVScriptFilterNotify)) {
      *ppv = static_cast<IQVScriptFilterNotify *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) return dispatch->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IRecordSetQV) && records) return records->QueryInterface(riid, ppv);
    // Read at the time of the request, so a test can set the frame after building the host.
    if (IsEqualGuid(riid, IID_IDrawFrame) && frame) return frame->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT FilterChanged(REFGUID kind) override {
    // Each notification is counted, and one with a kind other than GUID_NULL is counted a second
    // time in otherKinds. A test can so check how often the page reported and for what.
    ++changes;
    if (!IsEqualGuid(kind, GUID_NULL)) ++otherKinds;
    return S_OK;
  }
  CTestDispatch *dispatch;
  IUnknown *records;
  IUnknown *frame = nullptr;  // the look's draw frame, when the test gives one (not owned)
  int changes = 0, otherKinds = 0;
};

}  // namespace sftest
