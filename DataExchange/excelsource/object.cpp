// iExchangeXLS as an object: its interfaces, scripting, package and settings-tree parts, and
// the binding of the script filter with the filter pass over the view.
#include "source.h"

#include <algorithm>
#include <new>
#include <string_view>
#include "../QVCsvSource/filters.h"  // the row objects of the filter scripts, the module loader
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "texts.h"
#include "view.h"

namespace {

// This table, kFilterParts and kFlagBits share one index, so their order must be changed together.
// Even entries belong to the source side and odd ones to the target side; entries 0 and 1 decide
// whether a record stays, entries 2 to 5 only set flags.
const GUID *const kFilterKinds[6] = {&GUID_SourceTermFilter,  &GUID_TargetTermFilter,       &GUID_SourceProhibited,
                                     &GUID_TargetProhibited,  &GUID_SourceCaseSensitive,    &GUID_TargetCaseSensitive};
const WCHAR *const kFilterParts[6] = {u"stf", u"ttf", u"spr", u"tpr", u"scs", u"tcs"};
// The view's flag bit of each flag filter (kinds 3 to 6).
const DWORD kFlagBits[6] = {0, 0, iExchangeXLSfiltered::kSourceProhibited, iExchangeXLSfiltered::kTargetProhibited,
                            iExchangeXLSfiltered::kSourceCase, iExchangeXLSfiltered::kTargetCase};

// A filter's value: 0 for VT_BOOL false, 1 for VT_BOOL true, -1 otherwise (no filter, a failed
// run, another type).
int Verdict(IQVScriptFilter *filter) {
  if (!filter) return -1;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = filter->Evaluate(&value);
  // The value counts only after a successful run. With -1 a failing script neither drops a record
  // nor sets a flag, as the callers test for exactly 0 or 1.
  int verdict = SUCCEEDED(hr) && value.vt == VT_BOOL ? (value.boolVal != VARIANT_FALSE ? 1 : 0) : -1;
  VariantClear(&value);
  return verdict;
}

// The factory's expression of a kind: the needed count asked first, then the text.
std::u16string ReadExpression(IQVScriptFilterFactory *factory, REFGUID kind) {
  ULONG count = 0;
  std::u16string text;
  // Any answer but "buffer too small" with a count above 0 is taken as no expression and gives an
  // empty text.
  if (factory->GetExpression(kind, nullptr, &count) == TYPE_E_BUFFERTOOSMALL && count) {
    std::u16string buffer(count, u'\0');
    ULONG got = count;
    // The second call may report another length than the first, so the smaller of the two keeps
    // the copy inside the buffer.
    if (SUCCEEDED(factory->GetExpression(kind, buffer.data(), &got))) text.assign(buffer.data(), std::min(got, count));
  }
  return text;
}

}  // namespace

// ---- QueryInterface ----

HRESULT iExchangeXLS::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&]() -> HRESULT {
    // The record interfaces belong to the filtered view, not to this object, and are missing until
    // RefreshView has made one. The lock keeps RefreshView from replacing the view during the
    // call.
    if (IsEqualGuid(riid, IID_IRecordSetQV) || IsEqualGuid(riid, IID_ITableDataW)) {
      CLock lock(this);
      return view ? view->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    // With several base classes each interface has its own address inside the object, so each
    // branch needs its cast. Asking for the class id yields the object itself.
    if (IsEqualGuid(riid, IID_IRecordSetQVUpdate)) *ppv = static_cast<IRecordSetQVUpdate *>(this);
    else if (IsEqualGuid(riid, IID_ITableEditSettings)) *ppv = static_cast<ITableEditSettings *>(this);
    else if (IsEqualGuid(riid, CLSID_XlsDataSource)) *ppv = this;
    else if (IsEqualGuid(riid, IID_IPreparePack)) *ppv = static_cast<IPreparePack *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataInfo)) *ppv = static_cast<IExchangeDataInfo *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataCommand)) *ppv = static_cast<IExchangeDataCommand *>(this);
    else if (IsEqualGuid(riid, IID_INode)) *ppv = static_cast<INode *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<bHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IQVScriptFilterNotify)) *ppv = static_cast<IQVScriptFilterNotify *>(this);
    else {
      // The base classes count the reference they hand out, so these two ways out must not reach
      // the AddRef below.
      if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
      *ppv = nullptr;
      return bDispatch::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  });
}

// ---- scripting ----

HRESULT iExchangeXLS::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The object adds a single name, "Name", at index 0; InvokeEx recognizes it by that index and
  // leaves other ids to bDispatch.
  return FindDispIDInList(name, grfdex, id, 0, u"Name");
}

HRESULT iExchangeXLS::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller) {
  if (IndexFromDispId(id) != 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  // A caller that wants no value still gets success, as the property exists.
  if (!result) return S_OK;
  return Guarded([&] { return VariantSetString(result, u"DataSourceXML"); });
}

HRESULT iExchangeXLS::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    auto *made = new (std::nothrow) iExchangeXLS;
    if (!made) return E_OUTOFMEMORY;
    // The variant is overwritten without being cleared, so it must not hold a value that needs
    // freeing.
    result->vt = VT_DISPATCH;
    result->pdispVal = static_cast<IDispatchEx *>(made);  // the new object's one reference
    return S_OK;
  });
}

// ---- IPersist, IPreparePack, INode ----

HRESULT iExchangeXLS::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_XlsDataSource;
  return S_OK;
}

// On entry the size is the buffer's capacity including the closing zero, on return the length
// without it. A path of 8 characters needs a size of at least 9 and comes back as 8. The path is
// that of the loaded connection, while SetFileName starts from the edited one.
HRESULT iExchangeXLS::GetFileName(ULONG index, WCHAR *buffer, ULONG *size) {
  if (index != 0) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  CLock lock(this);
  std::u16string_view path(loaded.GetMainText());
  if (*size <= path.size()) return TYPE_E_BUFFERTOOSMALL;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  *size = ULONG(path.size());
  return S_OK;
}

HRESULT iExchangeXLS::SetFileName(ULONG index, const WCHAR *path) {
  if (index != 0 || !path) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::u16string whole;
    {
      CLock lock(this);
      edited.SetMainText(path);
      // The whole connection is formatted, not just the path, so the other edited parts go along
      // into SetConnection. The local copy lets that call run after this lock is released.
      whole = edited.Format();
    }
    SetConnection(whole.c_str());
    return S_OK;
  });
}

HRESULT iExchangeXLS::GetNext(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return Guarded([&]() -> HRESULT {
    CLock lock(this);
    // The filter factory is the next node of the settings tree, and asking for it creates it or
    // renews its expressions from the loaded connection.
    if (FAILED(EnsureFilterFactory()) || !factory) return E_FAIL;
    return factory->QueryInterface(IID_INode, reinterpret_cast<void **>(node));
  });
}

// ---- the host ----

HRESULT iExchangeXLS::SetHost(IUnknown *given) {
  return Guarded([&] { return biPropertyPage::SetHost(given); });
}

// A filter script finds the current record through its host: this one interface is answered by the
// row object, anything else by the page's own host.
HRESULT iExchangeXLS::QueryHostInterface(REFIID riid, void **ppv) {
  if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return Guarded([&]() -> HRESULT {
      CLock lock(this);
      iFilterExternal *row = RowObject();
      if (!row) return E_OUTOFMEMORY;
      // The row object is shared with the filter pass in RefreshView, which moves it from record
      // to record, so it is set to the current position on each request.
      row->SetRecord(LONG(recordPosition));
      return row->QueryInterface(riid, ppv);
    });
  }
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

// ---- the page's hooks ----

bool iExchangeXLS::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iExchangeXLS::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = XlsTexts().LoadDialogTemplate(IDD_XLS_SOURCE_PAGE, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// Without a buffer the full length is returned, otherwise the number of characters copied. A title
// of 12 characters in a buffer of 10 is cut to 9 plus the closing zero, and 9 is returned.
int iExchangeXLS::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  std::u16string_view title(XlsText(IDS_XLS_PAGE_TITLE));
  if (!buffer || capacity <= 0) return int(title.size());
  size_t n = std::min(title.size(), size_t(capacity - 1));
  std::copy_n(title.begin(), n, buffer);
  buffer[n] = 0;
  return int(n);
}

void iExchangeXLS::TellSiteChanged() {
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

// ---- the script filter ----

iFilterExternal *iExchangeXLS::RowObject() {
  // Made on first use and then kept. It may be null when memory is short, which both callers test.
  if (!rowObject) rowObject = new (std::nothrow) iFilterExternal(static_cast<ITableDataW *>(this));
  return rowObject;
}

bool iExchangeXLS::HasFilterParts() const {
  for (const WCHAR *part : kFilterParts)
    if (*loaded.GetValue(part)) return true;
  return false;
}

// All six parts are passed on, empty ones too, so that the factory keeps no expression the loaded
// connection no longer has.
void iExchangeXLS::ApplyExpressions() {
  if (!factory) return;
  for (int k = 0; k < 6; ++k) {
    const WCHAR *text = loaded.GetValue(kFilterParts[k]);
    factory->SetExpression(*kFilterKinds[k], text, LONG(std::u16string_view(text).size()));
  }
}

// Exchanges the held factory, taking a reference of its own on the new one; null just drops the
// old one. With give false the new factory keeps the expressions it came with.
void iExchangeXLS::SetFilterFactory(IQVScriptFilterFactory *given, bool give) {
  if (given) given->AddRef();  // the given one may be the held one
  if (factory) {
    IHostDepends *old = nullptr;
    if (SUCCEEDED(factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&old))) && old) {
      // Others may still hold the old factory, so it is told to forget its host before this
      // reference goes.
      old->SetHost(nullptr);
      old->Release();
    }
    factory->Release();
  }
  factory = given;
  if (!factory) return;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(factory->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(static_cast<IHostDepends *>(GetConnector()));
    depends->Release();
  }
  if (give) ApplyExpressions();
}

// Returns with a factory that carries the loaded connection's expressions. After one failed
// attempt only a factory given through SetFilterFactory makes it succeed again.
HRESULT iExchangeXLS::EnsureFilterFactory() {
  CLock lock(this);
  if (factory) {
    ApplyExpressions();
    return S_OK;
  }
  // A module that could not be had once is not looked for on every value asked.
  if (factoryTried) return E_FAIL;
  factoryTried = true;
  IQVScriptFilterFactory *made = nullptr;
  HRESULT hr = CreateFilterFactory(&made);
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
  SetFilterFactory(made, true);
  // SetFilterFactory holds its own reference by now, so the one from the creation is given back.
  made->Release();
  return factory ? S_OK : E_FAIL;
}

// Takes changed expressions from the factory back into both connections. GUID_NULL stands for all
// six kinds; an unknown kind is refused before anything is read.
HRESULT iExchangeXLS::FilterChanged(REFGUID kind) {
  return Guarded([&]() -> HRESULT {
    CLock lock(this);
    if (!factory) return E_FAIL;
    int only = -1;
    for (int k = 0; k < 6; ++k)
      if (IsEqualGuid(kind, *kFilterKinds[k])) only = k;
    if (only < 0 && !IsEqualGuid(kind, GUID_NULL)) return E_INVALIDARG;
    bool editedChanged = false, loadedChanged = false;
    for (int k = 0; k < 6; ++k) {
      if (only >= 0 && k != only) continue;
      std::u16string text = ReadExpression(factory, *kFilterKinds[k]);
      // The old result stands last in the "or" so that SetValue runs for each kind, even when an
      // earlier one has already changed.
      editedChanged = edited.SetValue(kFilterParts[k], text.c_str(), int(text.size())) == 1 || editedChanged;
      loadedChanged = loaded.SetValue(kFilterParts[k], text.c_str(), int(text.size())) == 1 || loadedChanged;
    }
    if (editedChanged) NotifyDirty();
    // The records shown follow the loaded connection, so a change in the edited one alone needs no
    // new filter pass.
    if (loadedChanged) RefreshView();
    return S_OK;
  });
}

// Rebuilds the view and runs the script filters over each record. S_FALSE means that no filter
// pass took place and the view stays as it was just reset or created.
HRESULT iExchangeXLS::RefreshView() {
  CLock lock(this);
  // A view held only here can be reused. If others hold it too, it is detached and left to them,
  // and a new one takes its place.
  if (view && view->OnlyHeldOnce()) {
    view->Reset();
  } else {
    if (view) {
      view->Detach();
      view->Release();
    }
    view = new (std::nothrow) iExchangeXLSfiltered(this);
    if (!view) return E_OUTOFMEMORY;
  }
  if (!HasFilterParts() || FAILED(EnsureFilterFactory()) || !RowObject()) return S_FALSE;
  IQVScriptFilter *filters[6] = {};
  // A kind without expression stays absent: the script filter makes a filter of an empty
  // expression too, which would give every view all four extra columns.
  for (int k = 0; k < 6; ++k)
    if (!*loaded.GetValue(kFilterParts[k]) || FAILED(factory->CreateFilter(*kFilterKinds[k], &filters[k])))
      filters[k] = nullptr;
  int columnCount = 0, dataRows = 0;
  if (SUCCEEDED(GetSize(&columnCount, &dataRows))) {
    DWORD extra = 0;
    for (int k = 0; k < 6; ++k) {
      if (!filters[k]) continue;
      // The odd entries 1, 3 and 5 get the target side of the row object, the even ones the source
      // side.
      filters[k]->Attach(static_cast<IDispatchEx *>(rowObject->Side(k % 2 == 1)));
      extra |= kFlagBits[k];
    }
    std::vector<UINT> taken;
    std::vector<DWORD> takenFlags;
    taken.reserve(size_t(std::max(dataRows, 0)));
    takenFlags.reserve(taken.capacity());
    // The row object is moved to the record first, because all attached filters read their values
    // through it.
    for (int i = 0; i < dataRows; ++i) {
      rowObject->SetRecord(LONG(i));
      // Only a clear "false" of a term filter drops the record; a missing or failing filter gives
      // -1 and keeps it. With verdicts 1 and -1 the record stays, with 1 and 0 it goes.
      if (Verdict(filters[0]) == 0 || Verdict(filters[1]) == 0) continue;
      DWORD bits = 0;
      for (int k = 2; k < 6; ++k)
        if (Verdict(filters[k]) == 1) bits |= kFlagBits[k];
      // Both lists grow together, so entry n of the flags belongs to entry n of the rows.
      taken.push_back(TableRowOf(0, UINT(i)));
      takenFlags.push_back(bits);
    }
    view->SetRows(std::move(taken), std::move(takenFlags), extra);
    for (IQVScriptFilter *filter : filters)
      if (filter) filter->Detach();
  }
  // Filters are released here even when GetSize failed and they were never attached.
  for (IQVScriptFilter *filter : filters)
    if (filter) filter->Release();
  return S_OK;
}
