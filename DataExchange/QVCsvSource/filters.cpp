// The filter scripts' objects of the CSV source and the script filter module's factory.
#include "filters.h"

#include <new>
#include <string_view>
#include <win32/module.h>
#include "automation/dispargs.h"
#include "objects/factory.h"
#include "objects/guarded.h"
#include "objects/unk.h"

namespace {

// Gives filter scripts read access to the current record and creates objects from modules that are
// loaded by name. A script starts at iFilterExternal, whose source and target members lead to
// iLanguage objects made on first request; these look up a column by its title and read its text
// through the shared provider. SetRecord moves the row object and its sides to another record, and
// Forget cuts them all off from the provider. The factory functions share one module table, which
// takes the candidate function when it is made and lasts until CloseCsvModules.
PFN_CANDIDATE_PATH g_candidates = nullptr;
// Made on first need and let go only at the module's detach: a table destroyed among the
// static destructors at exit would unload modules whose own statics are already gone, so
// that their detach could not run.
DependentModules *g_modules = nullptr;

DependentModules &Modules() {
  // The candidate function is read only here, so a change by SetCsvModuleCandidates takes effect
  // only for a table made afterwards.
  if (!g_modules) g_modules = new DependentModules(g_candidates);
  return *g_modules;
}

// Member flags of a read-only property: can get; cannot put, call, construct or source events.
constexpr DWORD kReadOnlyMask = 0x2A69;

}  // namespace

void SetCsvModuleCandidates(PFN_CANDIDATE_PATH candidates) { g_candidates = candidates; }

void CloseCsvModules() {
  delete g_modules;
  // With the pointer back at null, a second close does nothing and a later request makes a new
  // table.
  g_modules = nullptr;
}

HRESULT CreateFilterFactory(IQVScriptFilterFactory **factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  Modules().SetHost(GetModuleInstance());
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(u"QVScriptFilter.dll");
  if (!get) return E_FAIL;
  HRESULT hr = get(GUID_NULL, IID_IQVScriptFilterFactory, reinterpret_cast<void **>(factory));
  // Evens out the result for callers: a failure always comes with a null pointer, and a success
  // without an object becomes E_FAIL.
  if (FAILED(hr)) *factory = nullptr;
  else if (!*factory) hr = E_FAIL;
  return hr;
}

HRESULT CreateModuleObject(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The interface asked for decides which module is loaded. Any other interface is turned down
  // before a load is tried.
  const WCHAR *name = IsEqualGuid(riid, IID_IQVScriptFilterFactory) ? u"QVScriptFilter.dll"
                      : IsEqualGuid(riid, IID_ITableEdit)           ? u"QVWidgets.dll"
                                                                    : nullptr;
  if (!name) return E_NOINTERFACE;
  Modules().SetHost(GetModuleInstance());
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(name);
  if (!get) return E_FAIL;
  HRESULT hr = get(GUID_NULL, riid, out);
  if (FAILED(hr)) *out = nullptr;
  else if (!*out) hr = E_FAIL;
  return hr;
}

// ---- iLanguage ----

int iLanguage::ColumnCount() {
  int columns = 0, rows = 0;
  // A count of 0 for a missing or failing provider also protects the callers: their loops and
  // range checks then let no column through, so the provider is not used after Forget.
  if (!provider || FAILED(provider->GetSize(&columns, &rows)) || columns < 0) return 0;
  return columns;
}

HRESULT iLanguage::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  if (name) {
    std::u16string_view wanted(name);
    // The comparison is exact, including case, and when two columns share a title the first one
    // wins.
    for (int c = 0, n = ColumnCount(); c < n; ++c) {
      const WCHAR *title = provider->GetColumnTitle(c);
      if (title && wanted == std::u16string_view(title)) {
        *id = kFirstColumn + c;
        return S_OK;
      }
    }
    if (row && (wanted == u"source" || wanted == u"target")) {
      *id = wanted == u"source" ? kSourceSide : kTargetSide;
      return S_OK;
    }
  }
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iLanguage::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  bool own = id == kSourceSide || id == kTargetSide || (member >= 23 && member < ColumnCount() + 24);
  // Scripts read the record; they never write it.
  if (own && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) return DISP_E_MEMBERNOTFOUND;
  if (id == kSourceSide || id == kTargetSide) {
    if (!result) return S_OK;
    // After Forget there is no row object, and the script gets a null object instead of a side.
    iLanguage *side = row ? row->Side(id == kTargetSide) : nullptr;
    return VariantSetDispatch(result, side ? static_cast<IDispatchEx *>(side) : nullptr);
  }
  int index = IndexFromDispId(id);
  int columns = ColumnCount();
  // Column c has index 24 + c. With 3 columns, DISPID 28 is index 25 and so column 1, while index
  // 27 and above go to the base class.
  if (index < 0 || index >= columns + 24) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!result) return S_OK;
  // Before a record is set, or once the provider is gone, a read gives the empty text and not an
  // error, so a script can run on.
  if (index < 24 || !provider || current < 0) return VariantSetString(result, u"");
  return VariantSetString(result, provider->GetText(index - 24, int(current)));
}

HRESULT iLanguage::GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) {
  if (!props) return E_POINTER;
  *props = 0;
  if (id == kSourceSide || id == kTargetSide) {
    *props = fetch & kReadOnlyMask;
    return S_OK;
  }
  int index = IndexFromDispId(id);
  if (index < 0 || index >= ColumnCount() + 24) return E_INVALIDARG;
  *props = fetch & kReadOnlyMask;
  return S_OK;
}

HRESULT iLanguage::GetMemberName(DISPID id, BSTR *name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  int index = IndexFromDispId(id);
  // This check must come before the provider is used: without a provider the column count is 0 and
  // every index is turned away here.
  if (index < 24 || index >= ColumnCount() + 24) return E_INVALIDARG;
  const WCHAR *title = provider->GetColumnTitle(index - 24);
  if (!title || !*title) return E_INVALIDARG;
  *name = SysAllocString(title);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT iLanguage::GetNextDispID(DWORD, DISPID id, DISPID *next) {
  if (!next) return E_POINTER;
  // The walk covers the columns only. With 3 columns it gives 27, 28 and 29; then 30 - 27 is no
  // longer below 3 and it ends. The two side members are found by name but not listed.
  DISPID candidate = (id == 0 || id == DISPID_STARTENUM) ? kFirstColumn : id + 1;
  if (candidate < kFirstColumn || candidate - kFirstColumn >= ColumnCount()) return E_INVALIDARG;
  *next = candidate;
  return S_OK;
}

// ---- iFilterExternal ----

iFilterExternal::~iFilterExternal() { Forget(); }

void iFilterExternal::Forget() {
  provider = nullptr;
  for (iLanguage *&side : sides) {
    if (!side) continue;
    // A script may still hold a side after this release, so the side must first drop its pointers
    // to the provider and to this row object.
    side->Forget();
    side->Release();
    side = nullptr;
  }
}

HRESULT iFilterExternal::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IQVScriptFilterDispatch)) {
    *ppv = static_cast<IQVScriptFilterDispatch *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

iLanguage *iFilterExternal::Side(bool target) {
  // A reference to the array element, so that the new object is stored and later calls return the
  // same one.
  iLanguage *&side = sides[target ? 1 : 0];
  if (!side && provider) {
    side = new (std::nothrow) iLanguage(provider, this);
    // SetRecord reaches only sides that already exist, so one made later must be given the current
    // record here.
    if (side) side->SetRecord(current);
  }
  return side;
}

void iFilterExternal::SetRecord(LONG record) {
  current = record;
  for (iLanguage *side : sides)
    if (side) side->SetRecord(record);
}

HRESULT iFilterExternal::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, u"source,target");
}

HRESULT iFilterExternal::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  // Members 0 and 1 are source and target, in the order of the name list in GetDispID.
  if (member != 0 && member != 1) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!result) return S_OK;
  iLanguage *side = Side(member == 1);
  return VariantSetDispatch(result, side ? static_cast<IDispatchEx *>(side) : nullptr);
}

HRESULT iFilterExternal::GetRowObject(REFGUID kind, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bool target;
  if (IsEqualGuid(kind, GUID_SourceTermFilter) || IsEqualGuid(kind, GUID_SourceProhibited) ||
      IsEqualGuid(kind, GUID_SourceCaseSensitive))
    target = false;
  else if (IsEqualGuid(kind, GUID_TargetTermFilter) || IsEqualGuid(kind, GUID_TargetProhibited) ||
           IsEqualGuid(kind, GUID_TargetCaseSensitive))
    target = true;
  else
    return E_NOINTERFACE;
  iLanguage *side = Side(target);
  if (!side) return E_NOINTERFACE;
  // Side returns a pointer without a reference of its own, while the caller of this method will
  // release what it gets.
  side->AddRef();
  *out = static_cast<IDispatchEx *>(side);
  return S_OK;
}
