// The script filter's factory object (expressions, filters, plug-in identity, scriptable
// members) and its compiled filters.
#include "filter.h"

#include <cstring>
#include <new>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "objects/guid.h"
#include "texts.h"

// The names stand in the order of the Member enum, from CLSID as kClsid (3) to TargetCaseSensitive
// as kTargetCaseSensitive (13). GetDispID looks names up here while InvokeEx switches on the enum,
// so a member has to be added to both at the same place.
const WCHAR iQVDataFilter::kMemberList[] =
    u"CLSID,PropertyPage,Load,Save,SelectTab,SourceTermFilter,TargetTermFilter,SourceProhibited,TargetProhibited,"
    u"SourceCaseSensitive,TargetCaseSensitive";

namespace {
// The position fixes the kind number: index 0 is kind 1. The script members and the expressions
// array follow the same order, so reordering this table would attach expressions to the wrong
// kinds.
const GUID *const kKinds[kFilterKinds] = {&GUID_SourceTermFilter,    &GUID_TargetTermFilter,
                                          &GUID_SourceProhibited,    &GUID_TargetProhibited,
                                          &GUID_SourceCaseSensitive, &GUID_TargetCaseSensitive};

bool HasArgument(const DISPPARAMS *params) { return params && params->cArgs > 0 && params->rgvarg; }
}  // namespace

// GUID_SourceProhibited sits at index 2 and gives 3. Callers subtract 1 to index the expressions,
// so they have to turn away 0 first.
int FilterKindOf(REFGUID kind) {
  for (int i = 0; i < kFilterKinds; ++i)
    if (IsEqualGuid(kind, *kKinds[i])) return i + 1;
  return 0;
}

const GUID &FilterKindId(int kind) { return kind >= 1 && kind <= kFilterKinds ? *kKinds[kind - 1] : GUID_NULL; }

bool FilterKindDefault(int kind) { return kind == 1 || kind == 2; }

// Only a real VT_BOOL counts as an answer; nothing is converted. A script returning the number 1
// for kind 3 yields false, the default of that kind, and a failed evaluation for kind 1 yields
// true.
bool FilterVerdict(int kind, HRESULT evaluated, const VARIANT &value) {
  if (SUCCEEDED(evaluated) && value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  return FilterKindDefault(kind);
}

// ---- construction and identity ----

iQVDataFilter::iQVDataFilter() : biPropertyPage(u"scriptfilter") {
  LinkMessageMap(map_, entries_);
  auto *allocator = new iMallocHeap;
  heap = allocator;
}

// Runs only after the last compiled filter has gone, since each one holds a reference to this
// object. The engine can therefore be closed here without a filter still using it.
iQVDataFilter::~iQVDataFilter() {
  DestroyTooltip();
  for (CPageDlg *&dialog : dialogs) DeleteDialog(dialog);
  // A script may keep the page object longer than the factory lives. Its pointer to the page is
  // not counted, so it is cleared before the reference is dropped.
  if (pageScript) {
    pageScript->Forget();
    pageScript->Release();
  }
  pageScript = nullptr;
  biPropertyPage::SetHost(nullptr);
  if (engine) {
    engine->Close();
    engine->Release();
  }
  engine = nullptr;
  if (heap) heap->Release();
  heap = nullptr;
}

HRESULT iQVDataFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IQVScriptFilterFactory))
    part = static_cast<IQVScriptFilterFactory *>(this);
  else if (IsEqualGuid(riid, IID_IOleInPlaceActiveObject))
    part = static_cast<IOleInPlaceActiveObject *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  HRESULT hr = bDispatch::QueryInterface(riid, ppv);
  // Only E_NOINTERFACE passes the request on to the page base; any other failure is final.
  if (SUCCEEDED(hr) || hr != E_NOINTERFACE) return hr;
  if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
    AddRef();
    return S_OK;
  }
  return biPropertyPage::QueryInterface(riid, ppv);
}

HRESULT iQVDataFilter::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    HRESULT hr = biPropertyPage::SetHost(newHost);
    // A language of 0 from the host leaves the current texts as they are.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return hr == S_FALSE ? S_OK : hr;
  });
}

HRESULT iQVDataFilter::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    ScriptFilterTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVDataFilter::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVDataFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVScriptFilter;
  return S_OK;
}

HRESULT iQVDataFilter::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  return hwnd ? S_OK : S_FALSE;
}

// ---- the expressions ----

IActiveScript *iQVDataFilter::Engine() {
  // One attempt only: a failure is remembered, and later calls return null without trying again.
  // The pointer returned is not counted for the caller.
  if (!engine && !engineTried) {
    engineTried = true;
    if (FAILED(NewModuleEngine(&engine))) engine = nullptr;
  }
  return engine;
}

HRESULT iQVDataFilter::CreateFilter(REFGUID kind, IQVScriptFilter **filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  int number = FilterKindOf(kind);
  if (!number) return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    // The filter copies the expression as it stands now, so a later SetExpression does not reach
    // filters already made.
    auto *made = new (std::nothrow) iQVScriptFilter(this, number);
    if (!made) return E_OUTOFMEMORY;
    *filter = made;
    return S_OK;
  });
}

HRESULT iQVDataFilter::SetExpression(REFGUID kind, const WCHAR *text, LONG length) {
  if (!text) return E_POINTER;
  int number = FilterKindOf(kind);
  if (!number) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::u16string &stored = expressions[number - 1];
    // A negative length means the text ends at its null; otherwise exactly that many characters
    // are taken. Unchanged text of a given length returns early, which spares the open page a
    // refresh.
    if (length >= 0) {
      if (size_t(length) == stored.size() && std::memcmp(stored.data(), text, size_t(length) * sizeof(WCHAR)) == 0)
        return S_OK;
      stored.assign(text, size_t(length));
    } else {
      stored.assign(text);
    }
    if (hwnd) PushPage();
    return S_OK;
  });
}

// On entry the count is the buffer's capacity in characters, on return the number copied. With an
// open page the controls are read first, so the answer includes what was just typed there.
HRESULT iQVDataFilter::GetExpression(REFGUID kind, WCHAR *buffer, ULONG *count) {
  if (!count) return E_POINTER;
  ULONG capacity = *count;
  *count = 0;
  return Guarded([&]() -> HRESULT {
    if (hwnd) PullPage();
    int number = FilterKindOf(kind);
    if (!number) return E_INVALIDARG;
    const std::u16string &text = expressions[number - 1];
    if (!buffer) {
      *count = ULONG(text.size() + 2);
      return TYPE_E_BUFFERTOOSMALL;
    }
    ULONG copied = ULONG(std::min<size_t>(text.size(), capacity));
    if (copied) std::memcpy(buffer, text.data(), copied * sizeof(WCHAR));
    if (copied < capacity) buffer[copied] = 0;
    *count = copied;
    // Success needs two characters beyond the text, matching the size reported for a null buffer.
    // For 5 characters, capacity 7 gives S_OK; 6 still copies and terminates everything but
    // reports too small; 5 leaves no room for the null.
    return copied + 1 < capacity ? S_OK : TYPE_E_BUFFERTOOSMALL;
  });
}

// ---- scriptable members ----

HRESULT iQVDataFilter::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMemberList);
}

// Reads and writes in one: an argument replaces the expression first, and the value now stored is
// returned either way. An argument that can't be turned into text empties the expression.
HRESULT iQVDataFilter::KindMember(int kind, DISPPARAMS *params, VARIANT *result) {
  if (HasArgument(params)) {
    String text;
    if (FAILED(GetDispArgText(0, params, text, u""))) expressions[kind - 1].clear();
    else expressions[kind - 1].assign(text.Text() ? text.Text() : u"");
  }
  const std::u16string &expression = expressions[kind - 1];
  return VariantSetStringLen(result, expression.data(), UINT(expression.size()));
}

HRESULT iQVDataFilter::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (id) {
      case kClsid: {
        WCHAR text[40] = {};
        StringFromGUID2(CLSID_QVScriptFilter, text, 40);
        return VariantSetString(result, text);
      }
      case kSelectTab: {
        DISPARG_HOLDER holder{};
        if (VARIANT *number = HasArgument(params) ? GetDispArgAs(0, params, &holder, VT_UI4) : nullptr) {
          // The number is read out before the holder is cleared, because the converted value may
          // live in it.
          ULONG tab = number->ulVal;
          ClearConvertedVariant(&holder);
          SelectKind(int(tab) + 1);
        }
        // Scripts count tabs from 0, kinds from 1: SelectTab(2) selects kind 3 and answers 2. With
        // no kind shown, the recorded one answers; with neither, 0.
        int kind = currentKind ? currentKind : recordedKind;
        return VariantSetUInt(result, UINT(kind > 0 ? kind - 1 : 0));
      }
      case kSourceTermFilter:
      case kTargetTermFilter:
      case kSourceProhibited:
      case kTargetProhibited:
      case kSourceCaseSensitive:
      case kTargetCaseSensitive:
        // Relies on the six ids being consecutive: kSourceProhibited is 10, kSourceTermFilter 8,
        // so the kind is 3.
        return KindMember(int(id - kSourceTermFilter) + 1, params, result);
      default:
        return PageMember(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iQVDataFilter::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iQVDataFilter;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, static_cast<IDispatchEx *>(made));
  // Gives up the creating reference; if the variant could not take the object, this destroys it.
  made->Release();
  return hr;
}

// ---- compiled filters ----

iQVScriptFilter::iQVScriptFilter(iQVDataFilter *filterOwner, int filterKind)
    : owner(filterOwner), kind(filterKind), expression(filterOwner->Expression(filterKind)) {
  owner->AddRef();
  // Without an engine the code stays null, the filter still exists, and Attach and Evaluate answer
  // E_FAIL.
  if (IActiveScript *engine = owner->Engine()) code = new (std::nothrow) iScriptCode(engine);
}

iQVScriptFilter::~iQVScriptFilter() {
  if (row) row->Release();
  row = nullptr;
  if (code) code->Release();
  code = nullptr;
  // Comes last, since this may be the owner's final reference and its destructor closes the engine
  // the code was made with.
  owner->Release();
}

HRESULT iQVScriptFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IQVScriptFilter)) {
    *ppv = static_cast<IQVScriptFilter *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iQVScriptFilter::Attach(IDispatch *newRow) {
  // The new row is counted before the old one is released, so attaching the same row again can't
  // destroy it in between. The row is kept even when E_FAIL is returned.
  if (newRow) newRow->AddRef();
  if (row) row->Release();
  row = newRow;
  return code ? S_OK : E_FAIL;
}

HRESULT iQVScriptFilter::Detach() {
  if (row) row->Release();
  row = nullptr;
  return S_OK;
}

HRESULT iQVScriptFilter::Evaluate(VARIANT *result) {
  if (!code) return E_FAIL;
  if (!result) return E_POINTER;
  // The row is null when none is attached, and the expression is run all the same.
  return Guarded([&]() -> HRESULT { return code->Run(expression.c_str(), row, result); });
}
