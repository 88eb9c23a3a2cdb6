// The scriptable object base: reference count, built-in members and member lookup.
#include "automation/dispatch.h"

#include <climits>
#include "automation/dispargs.h"
#include "objects/strings.h"
#include "objects/unk.h"

// Gives scripts a COM object with one reference count, a few built-in members and name lookup. A
// call comes in by name through GetIDsOfNames, which asks GetDispID for the number, then by number
// through Invoke, which hands nearly all ids to InvokeEx. InvokeEx picks by DISPID and flags and
// ends in small virtual methods such as ValueOf. The free functions below turn a member name into
// its DISPID for classes that keep a member list.
bDispatch::bDispatch() { ModuleLock(); }
bDispatch::~bDispatch() = default;

HRESULT bDispatch::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The count is already 0 while Release deletes the object. Refusing here keeps code run by a
  // destructor from taking a new reference, whose release would bring the count to 0 again and
  // delete the object twice.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IVariantChangeType)) {
    *ppv = static_cast<IVariantChangeType *>(this);
  } else if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch) ||
             IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IDispatchEx *>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG bDispatch::AddRef() { return static_cast<ULONG>(++refcount); }

ULONG bDispatch::Release() {
  // The decision rests on the result of this one decrement; reading refcount again could see
  // another thread's change.
  LONG n = --refcount;
  if (n != 0) return static_cast<ULONG>(n);
  delete this;
  // Follows the delete so that the module stays locked while the destructors run. It answers the
  // ModuleLock of the constructor only on this path, so an object has to be made with new and end
  // through Release.
  ModuleUnlock();
  return 0;
}

HRESULT bDispatch::GetTypeInfoCount(UINT *) { return E_NOTIMPL; }
HRESULT bDispatch::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }
// GetIDsOfNames relies on this method, so a class that does not override it resolves no names at
// all.
HRESULT bDispatch::GetDispID(BSTR, DWORD, DISPID *) { return E_NOTIMPL; }
HRESULT bDispatch::DeleteMemberByName(BSTR, DWORD) { return E_NOTIMPL; }
HRESULT bDispatch::DeleteMemberByDispID(DISPID) { return E_NOTIMPL; }
HRESULT bDispatch::GetMemberProperties(DISPID, DWORD, DWORD *) { return E_NOTIMPL; }
HRESULT bDispatch::GetMemberName(DISPID, BSTR *) { return E_NOTIMPL; }
HRESULT bDispatch::GetNextDispID(DWORD, DISPID, DISPID *) { return E_NOTIMPL; }
HRESULT bDispatch::GetNameSpaceParent(IUnknown **) { return E_NOTIMPL; }

HRESULT bDispatch::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (count && (!names || !ids)) return E_POINTER;
  for (UINT k = 0; k < count; ++k) {
    // The name can be a plain string without a BSTR length prefix (LookUp in dispcall.cpp passes
    // one), so a GetDispID override must measure it by its terminator, not with SysStringLen.
    HRESULT hr = GetDispID(names[k], 0, &ids[k]);
    if (FAILED(hr)) {
      // Entries after the failing one are not written.
      ids[k] = DISPID_UNKNOWN;
      return hr;
    }
  }
  return S_OK;
}

HRESULT bDispatch::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                          EXCEPINFO *excep, UINT *argErr) {
  if (argErr) *argErr = 0;
  switch (id) {
    case DISPID_DESTRUCTOR:
      // Destruct only reports a result; the lifetime of the object still depends on Release alone.
      return Destruct(params, result);
    case DISPID_CONSTRUCTOR:
      // The caller's flags are dropped: this id means construction whatever they say.
      return InvokeEx(DISPID_VALUE, lcid, DISPATCH_CONSTRUCT, params, result, excep, nullptr);
    case DISPID_UNKNOWN:
      return DISP_E_MEMBERNOTFOUND;
    default:
      return InvokeEx(id, lcid, flags, params, result, excep, nullptr);
  }
}

HRESULT bDispatch::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                            IServiceProvider *) {
  if (id == DISPID_THIS) return VariantSetDispatch(result, AsDispatch());
  if (id == DISPID_VALUE) {
    // The flags are matched as a whole, not bit by bit, so a combination not listed here is
    // refused even when it contains a listed flag.
    switch (flags) {
      case DISPATCH_METHOD:
      case DISPATCH_METHOD | DISPATCH_PROPERTYGET:
        return CallValue(params, result);
      case DISPATCH_PROPERTYGET:
        return result ? ValueOf(params, result) : E_INVALIDARG;
      case DISPATCH_PROPERTYPUT:
        return PutValue(params, result);
      case DISPATCH_CONSTRUCT:
        return Construct(params, result);
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
  // Unlike the value member, these two test single bits, so extra flags do no harm. A result is
  // required, as producing one is all they do.
  if (id == 1 || id == 2) {
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) || !result) return DISP_E_BADCALLEE;
    return id == 1 ? ValueOf(params, result) : ToString(params, result);
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT bDispatch::Construct(DISPPARAMS *, VARIANT *result) { return VariantSetDispatch(result, AsDispatch()); }
HRESULT bDispatch::Destruct(DISPPARAMS *, VARIANT *result) { return VariantSetInt(result, 0); }
HRESULT bDispatch::ValueOf(DISPPARAMS *, VARIANT *result) { return VariantSetDispatch(result, AsDispatch()); }
HRESULT bDispatch::PutValue(DISPPARAMS *, VARIANT *) { return E_FAIL; }
HRESULT bDispatch::CallValue(DISPPARAMS *, VARIANT *) { return DISP_E_MEMBERNOTFOUND; }

HRESULT bDispatch::ToString(DISPPARAMS *params, VARIANT *result) {
  // The virtual ValueOf decides the text: an override that yields the number 42 gives "42", while
  // the default yields the object itself and so "(object)". With no result the value is still
  // asked for, but nothing is converted.
  HRESULT hr = ValueOf(params, result);
  if (FAILED(hr) || !result) return hr;
  return ChangeType(result, result, 0, VT_BSTR);
}

HRESULT bDispatch::ChangeType(VARIANT *dst, VARIANT *src, LCID, VARTYPE vt) {
  if (!dst || !src) return E_POINTER;
  if (src->vt != VT_DISPATCH && src->vt != VT_UNKNOWN) return VariantChangeType(dst, src, 0, vt);
  // For an object the requested type is not looked at: the outcome is a VT_BSTR even when vt asks
  // for a number.
  BSTR text = SysAllocString(u"(object)");
  if (!text) return E_OUTOFMEMORY;
  // Clearing waits until the text exists, so running out of memory leaves an in-place source
  // intact. A separate dst is overwritten without being cleared and must own nothing on entry.
  if (dst == src) VariantClear(dst);
  dst->vt = VT_BSTR;
  dst->bstrVal = text;
  return S_OK;
}

// ---- member lookup ----

int CompareTokenExact(const WCHAR *a, const WCHAR *b, int n) { return WcsCompareN(a, b, static_cast<size_t>(n)); }

namespace {
// Letters only: the other characters below 256 stay apart ("@" is not "`", "_" not DEL).
int FoldLatin(WCHAR c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  // 0xF7 is the division sign and would otherwise fold onto the multiplication sign at 0xD7. 0xFF
  // is left out because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1 letters
  return c;
}
}  // namespace

int CompareWideNoCaseLatin(const WCHAR *a, const WCHAR *b, int n) {
  for (int k = 0; k < n; ++k) {
    int x = FoldLatin(a[k]), y = FoldLatin(b[k]);
    if (x != y) return x - y;
  }
  return 0;
}

int FindTokenInList(const WCHAR *word, int length, const WCHAR *list, WCHAR separator, PFN_TOKEN_COMPARE compare) {
  if (!word || !list || !compare || length < 0) return -1;
  int position = 0;
  for (const WCHAR *entry = list;; ++position) {
    const WCHAR *end = entry;
    while (*end && *end != separator) ++end;
    // The lengths are compared first, so "value" does not match the entry "valueOf", and compare
    // never reads beyond the entry.
    if (end - entry == length && compare(entry, word, length) == 0) return position;
    if (!*end) return -1;
    entry = end + 1;
  }
}

HRESULT FindDispIDInList(const WCHAR *name, DWORD flags, DISPID *out, DISPID base, const WCHAR *list,
                         WCHAR separator) {
  if (!name || !out) return E_POINTER;
  PFN_TOKEN_COMPARE compare = (flags & fdexNameCaseInsensitive) ? CompareWideNoCaseLatin : CompareTokenExact;
  // With base 0 and the list "open,close", "close" is at position 1 and gets DISPID 4. The 3 keeps
  // a list with base 0 clear of the built-in ids 0 to 2. The class's list is searched first, so
  // its own "toString" hides the built-in one.
  int i = FindTokenInList(name, static_cast<int>(StrLenW(name)), list, separator, compare);
  if (i >= 0) {
    *out = base + i + 3;
    return S_OK;
  }
  return FindBuiltInDispID(name, out, compare);
}

HRESULT FindBuiltInDispID(const WCHAR *name, DISPID *out, PFN_TOKEN_COMPARE compare) {
  if (!name || !out) return E_POINTER;
  int i = FindTokenInList(name, static_cast<int>(StrLenW(name)), u"valueOf,toString", u',',
                          compare ? compare : CompareTokenExact);
  if (i < 0) return DISP_E_UNKNOWNNAME;
  *out = i + 1;
  return S_OK;
}

HRESULT DispIdFromIndex(int i, DISPID *out) {
  if (!out) return E_POINTER;
  *out = i + 3;
  return S_OK;
}

bool DispIdFromNumber(const WCHAR *name, DISPID offset, DISPID *out) {
  if (!name || !out || *name < u'0' || *name > u'9') return false;
  long long n = 0;
  for (; *name >= u'0' && *name <= u'9'; ++name) {
    n = n * 10 + (*name - u'0');
    // Checked after each digit, so n cannot overflow however long the name is.
    if (n > INT_MAX) return false;
  }
  // "12" with offset 0 gives 15. Reading stops at the first character that is no digit, so "12px"
  // gives 15 too. The sum is made in 64 bits and checked before it is narrowed.
  n += static_cast<long long>(offset) + 3;
  if (n > INT_MAX || n < INT_MIN) return false;
  *out = static_cast<DISPID>(n);
  return true;
}
