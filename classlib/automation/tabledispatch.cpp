// bTableDispatch: scriptable objects from sorted method and property tables.
#include "automation/tabledispatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <win32/nls.h>
#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "objects/strings.h"

// Makes scriptable objects out of two tables whose rows pair a name with handlers, and reads the
// arguments scripts pass to them. The tables are sorted once at construction, and a DISPID is
// simply a position: methods first, properties after them. Invoke and InvokeEx choose by flags
// between method, get and put; an id outside the matching table goes to a fallback for unknown
// members. iTypeInfo describes one member at a time. The argument readers fall back to a current
// value when an argument is absent or cannot be converted.
int CompareRowNames(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    // Code units are compared as unsigned numbers, so capitals sort before small letters: "Zoom"
    // comes before "add".
    auto x = static_cast<uint16_t>(*a), y = static_cast<uint16_t>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

namespace {
template <class Row>
void SortRows(Row *rows, UINT count) {
  if (!rows || count < 2) return;
  auto less = [](const Row &a, const Row &b) { return CompareRowNames(a.name, b.name) < 0; };
  // Sorting moves rows and so changes DISPIDs, which is why it happens before any id is given out.
  // A table already in order is only read, so further objects built on the same table leave it as
  // it is.
  if (!std::is_sorted(rows, rows + count, less)) std::sort(rows, rows + count, less);
}

template <class Row>
int Halve(const Row *rows, UINT count, const WCHAR *name) {
  UINT low = 0, high = count;
  // The match, if there is one, lies in low up to but not including high. With rows a, c, e and
  // the name e: mid 1 is too small, low becomes 2, and mid 2 matches. This holds only for rows in
  // CompareRowNames order.
  while (low < high) {
    UINT mid = (low + high) / 2;
    int c = CompareRowNames(rows[mid].name, name);
    if (c == 0) return static_cast<int>(mid);
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  return -1;
}

// Only A to Z are folded; accented letters have to match exactly here, unlike in
// CompareWideNoCaseLatin.
WCHAR FoldAscii(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c + 32) : c; }

bool EqualNoCase(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    // When one name is shorter, its terminator differs from the other's character and ends the
    // loop, so neither name is read past its end.
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    if (!*a) return true;
  }
}
}  // namespace

bTableDispatch::bTableDispatch(DISP_METHOD_ROW *methods, UINT methodCount, DISP_PROPERTY_ROW *properties,
                               UINT propertyCount)
    : methods(methods),
      methodCount(methods ? methodCount : 0),
      properties(properties),
      propertyCount(properties ? propertyCount : 0) {
  // this-> is needed because the parameters hide the members: a null table has a member count of
  // 0, whatever the parameter says. The rows are used in place, not copied, so the tables must
  // outlive the object.
  SortRows(this->methods, this->methodCount);
  SortRows(this->properties, this->propertyCount);
}

// Hands out the pointer without adding a reference, and does not answer IID_IUnknown.
HRESULT bTableDispatch::QueryDispatchInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch)) {
    *ppv = static_cast<IDispatchEx *>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

DISPID bTableDispatch::FindExact(const WCHAR *name) const {
  if (!name) return DISPID_UNKNOWN;
  // Methods are searched first, so a method hides a property of the same name. With 3 methods,
  // property row 1 has DISPID 4.
  int i = Halve(methods, methodCount, name);
  if (i >= 0) return i;
  i = Halve(properties, propertyCount, name);
  return i >= 0 ? static_cast<DISPID>(methodCount) + i : DISPID_UNKNOWN;
}

// Every member is compared, methods first and each table in its order: the halving
// search of an ordinal table cannot find a name that folds into another place.
DISPID bTableDispatch::FindNoCase(const WCHAR *name) const {
  if (!name) return DISPID_UNKNOWN;
  // Where two names differ only in case, the first row wins: "Open" is found before "open", as
  // capitals sort first.
  for (UINT i = 0; i < methodCount; ++i)
    if (EqualNoCase(methods[i].name, name)) return static_cast<DISPID>(i);
  for (UINT j = 0; j < propertyCount; ++j)
    if (EqualNoCase(properties[j].name, name)) return static_cast<DISPID>(methodCount + j);
  return DISPID_UNKNOWN;
}

// Counts members, not type descriptions: 2 methods and 3 properties answer 5. GetTypeInfo takes an
// index below this number, which is also the member's DISPID.
HRESULT bTableDispatch::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = methodCount + propertyCount;
  return S_OK;
}

HRESULT bTableDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo **info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  const WCHAR *name = nullptr;
  DWORD kinds = 0;
  if (index < methodCount) {
    name = methods[index].name;
    kinds = iTypeInfo::kMethod;
  } else if (index - methodCount < propertyCount) {
    name = properties[index - methodCount].name;
    kinds = iTypeInfo::kGet;
  } else {
    return E_INVALIDARG;
  }
  iTypeInfo *made = nullptr;
  // An exception from the allocation or the constructor is turned into an HRESULT here, as it must
  // not pass through a COM call.
  try {
    made = new iTypeInfo(name, static_cast<DISPID>(index), kinds);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *info = static_cast<ITypeInfo *>(made);  // with the construction reference
  return S_OK;
}

HRESULT bTableDispatch::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (count && (!names || !ids)) return E_POINTER;
  HRESULT hr = S_OK;
  // Goes on after an unknown name, so every slot is filled and the failure is reported at the end;
  // bDispatch stops at the first one.
  for (UINT i = 0; i < count; ++i) {
    ids[i] = FindExact(names[i]);
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// Case is ignored unless fdexNameCaseSensitive asks otherwise, while GetIDsOfNames always matches
// exactly. The two also report an unknown name with different codes.
HRESULT bTableDispatch::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  *id = (grfdex & fdexNameCaseSensitive) ? FindExact(name) : FindNoCase(name);
  return *id == DISPID_UNKNOWN ? DISP_E_MEMBERNOTFOUND : S_OK;
}

HRESULT bTableDispatch::Call(DISP_HANDLER handler, DISPPARAMS *params, VARIANT *result) {
  if (!handler) return DISP_E_MEMBERNOTFOUND;  // a property without that direction
  return Guarded([&] { return (this->*handler)(params, result); });
}

HRESULT bTableDispatch::InvokeMethod(DISPID id, DISPPARAMS *params, VARIANT *result) {
  // The cast turns negative ids into very large numbers (-1 becomes 4294967295), so one comparison
  // sends them to the fallback as well.
  if (static_cast<UINT>(id) < methodCount) return Call(methods[id].handler, params, result);
  return Guarded([&] { return InvokeUnknownMethod(id, params, result); });
}

HRESULT bTableDispatch::InvokeGet(DISPID id, DISPPARAMS *params, VARIANT *result) {
  // With 3 methods, id 4 gives property row 1. For a method's id the subtraction wraps round to a
  // huge number, so asking for a method as a property ends in the fallback and not in a wrong row.
  UINT j = static_cast<UINT>(id) - methodCount;
  if (j < propertyCount) return Call(properties[j].getter, params, result);
  return Guarded([&] { return GetUnknownProperty(id, params, result); });
}

HRESULT bTableDispatch::InvokePut(DISPID id, DISPPARAMS *params, VARIANT *result) {
  UINT j = static_cast<UINT>(id) - methodCount;
  // A row without a setter is answered by Call with DISP_E_MEMBERNOTFOUND; the fallback sees only
  // ids outside the property table.
  if (j < propertyCount) return Call(properties[j].setter, params, result);
  return Guarded([&] { return PutUnknownProperty(id, params, result); });
}

HRESULT bTableDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *, UINT *) {
  switch (flags) {
    case DISPATCH_METHOD:
    // The combined flags count as a method call, so a property's id sent with them goes to
    // InvokeUnknownMethod and not to the getter.
    case DISPATCH_METHOD | DISPATCH_PROPERTYGET:
      return InvokeMethod(id, params, result);
    case DISPATCH_PROPERTYGET:
      return InvokeGet(id, params, result);
    case DISPATCH_PROPERTYPUT:
      return InvokePut(id, params, result);
    default:
      // S_FALSE is a success code, so a caller that tests with SUCCEEDED does not notice the
      // unsupported flags; InvokeEx answers them with an error.
      return S_FALSE;
  }
}

HRESULT bTableDispatch::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                                 IServiceProvider *) {
  switch (flags) {
    case DISPATCH_METHOD:
    case DISPATCH_METHOD | DISPATCH_PROPERTYGET:
      return InvokeMethod(id, params, result);
    case DISPATCH_PROPERTYGET:
      return InvokeGet(id, params, result);
    case DISPATCH_PROPERTYPUT:
    // Assigning an object by reference takes the same path as a plain put; Invoke does not accept
    // this combination.
    case DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF:
      return InvokePut(id, params, result);
    case DISPATCH_CONSTRUCT:
      // The id plays no part in construction. Null params skip Construct, so Construct can count
      // on having them.
      return Guarded([&] { return params ? Construct(params, result) : DefaultValue(result); });
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT bTableDispatch::DeleteMemberByName(BSTR, DWORD) { return E_NOTIMPL; }
HRESULT bTableDispatch::DeleteMemberByDispID(DISPID) { return E_NOTIMPL; }
HRESULT bTableDispatch::GetMemberProperties(DISPID, DWORD, DWORD *) { return E_NOTIMPL; }
HRESULT bTableDispatch::GetMemberName(DISPID, BSTR *) { return E_NOTIMPL; }
HRESULT bTableDispatch::GetNextDispID(DWORD, DISPID, DISPID *) { return E_NOTIMPL; }
HRESULT bTableDispatch::GetNameSpaceParent(IUnknown **parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  return E_NOINTERFACE;
}

// Both routes of a construct call end in DefaultValue, which answers E_NOTIMPL as it stands here.
HRESULT bTableDispatch::Construct(DISPPARAMS *, VARIANT *result) { return DefaultValue(result); }
HRESULT bTableDispatch::DefaultValue(VARIANT *) { return E_NOTIMPL; }

HRESULT bTableDispatch::InvokeUnknownMethod(DISPID id, DISPPARAMS *, VARIANT *result) {
  // Checked before the id, so a call without a result gets E_POINTER even for an id that is not
  // known.
  if (!result) return E_POINTER;
  if (id == kDispIdOne || id == kDispIdMethodOne) return VariantSetInt(result, 1);
  return S_FALSE;
}

HRESULT bTableDispatch::GetUnknownProperty(DISPID id, DISPPARAMS *, VARIANT *result) {
  if (id == kDispIdSelf) {
    // Unlike the method fallback, a get accepts a null result and still answers S_OK for the ids
    // it knows.
    if (result) VariantSetDispatch(result, static_cast<IDispatchEx *>(this));
    return S_OK;
  }
  if (id == kDispIdOne) {
    if (result) VariantSetInt(result, 1);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT bTableDispatch::PutUnknownProperty(DISPID, DISPPARAMS *, VARIANT *) { return E_INVALIDARG; }

// ---- iTypeInfo ----

iTypeInfo::iTypeInfo(const WCHAR *name, DISPID id, DWORD kinds) : name(name), id(id), kinds(kinds) {}

HRESULT iTypeInfo::QueryInterface(REFIID riid, void **ppv) {
  // A null ppv is left to bUnk, together with all other interfaces.
  if (ppv && IsEqualGuid(riid, IID_ITypeInfo)) {
    *ppv = static_cast<ITypeInfo *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iTypeInfo::GetTypeAttr(TYPEATTR **attr) {
  if (!attr) return E_POINTER;
  *attr = static_cast<TYPEATTR *>(std::calloc(1, sizeof(TYPEATTR)));
  // The block comes from calloc, so fields not set here read as zero. The caller gives it back
  // through ReleaseTypeAttr.
  if (!*attr) return E_OUTOFMEMORY;
  (*attr)->cFuncs = static_cast<WORD>(((kinds & kMethod) ? 1 : 0) + ((kinds & kGet) ? 1 : 0) + ((kinds & kPut) ? 1 : 0));
  return S_OK;
}

HRESULT iTypeInfo::GetFuncDesc(UINT index, FUNCDESC **desc) {
  if (!desc) return E_POINTER;
  // Descriptions are numbered method, get, put, leaving out kinds the member lacks. This counts
  // those ahead of put: with get and put only, get is 0 and put is 1.
  UINT before = ((kinds & kMethod) ? 1 : 0) + ((kinds & kGet) ? 1 : 0);
  DWORD kind = 0;
  // The get test below uses kinds & kMethod as an index, which works only while kMethod is 1. The
  // single-kind case passes the bit on as the invkind, so the bits have to equal the INVOKE_
  // values; such a member gives its one description for any index.
  if ((kinds & kPut) && index == before) kind = INVOKE_PROPERTYPUT;
  else if ((kinds & kGet) && index == (kinds & kMethod)) kind = INVOKE_PROPERTYGET;
  else if ((kinds & kMethod) && index == 0) kind = INVOKE_FUNC;
  else if (kinds == kMethod || kinds == kGet || kinds == kPut) kind = kinds;
  else return E_INVALIDARG;
  *desc = static_cast<FUNCDESC *>(std::calloc(1, sizeof(FUNCDESC)));
  if (!*desc) return E_OUTOFMEMORY;
  (*desc)->memid = id;
  (*desc)->funckind = FUNC_DISPATCH;
  (*desc)->invkind = static_cast<INVOKEKIND>(kind);
  (*desc)->callconv = CC_STDCALL;
  return S_OK;
}

HRESULT iTypeInfo::GetNames(MEMBERID memid, BSTR *names, UINT maxNames, UINT *count) {
  if (!names) return E_POINTER;
  if (memid != id || maxNames == 0) return E_INVALIDARG;
  // The caller owns this string and frees it with SysFreeString. count is written only on success.
  names[0] = SysAllocString(name);
  if (!names[0]) return E_OUTOFMEMORY;
  if (count) *count = 1;
  return S_OK;
}

HRESULT iTypeInfo::GetTypeComp(ITypeComp **) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetVarDesc(UINT, VARDESC **) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetRefTypeOfImplType(UINT, HREFTYPE *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetImplTypeFlags(UINT, INT *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetIDsOfNames(LPOLESTR *, UINT, MEMBERID *) { return E_NOTIMPL; }
HRESULT iTypeInfo::Invoke(PVOID, MEMBERID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetDocumentation(MEMBERID, BSTR *, BSTR *, DWORD *, BSTR *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetDllEntry(MEMBERID, INVOKEKIND, BSTR *, BSTR *, WORD *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetRefTypeInfo(HREFTYPE, ITypeInfo **) { return E_NOTIMPL; }
HRESULT iTypeInfo::AddressOfMember(MEMBERID, INVOKEKIND, PVOID *) { return E_NOTIMPL; }
HRESULT iTypeInfo::CreateInstance(IUnknown *, REFIID, PVOID *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetMops(MEMBERID, BSTR *) { return E_NOTIMPL; }
HRESULT iTypeInfo::GetContainingTypeLib(ITypeLib **, UINT *) { return E_NOTIMPL; }
// Matches the calloc in GetTypeAttr, as ReleaseFuncDesc does for GetFuncDesc; the allocator has to
// change on both sides together.
void iTypeInfo::ReleaseTypeAttr(TYPEATTR *attr) { std::free(attr); }
void iTypeInfo::ReleaseFuncDesc(FUNCDESC *desc) { std::free(desc); }
void iTypeInfo::ReleaseVarDesc(VARDESC *desc) { std::free(desc); }

// ---- VARIANT readers and script arguments ----

HRESULT VariantGetInt(const VARIANT *v, INT *out) {
  if (!v || !out) return E_POINTER;
  if (v->vt == VT_I4) {
    *out = v->lVal;
    return S_OK;
  }
  // VARIANT_TRUE is -1 and the Automation conversion would keep that, so booleans are handled here
  // to give scripts' true as 1.
  if (v->vt == VT_BOOL) {
    *out = v->boolVal ? 1 : 0;
    return S_OK;
  }
  VARIANT converted;
  VariantInit(&converted);
  // VARIANT_NOVALUEPROP stops the conversion from asking an object for its default value, so
  // reading an argument does not run the object's code that way. The text "12" gives 12; on
  // failure out is not touched.
  if (FAILED(VariantChangeType(&converted, v, VARIANT_NOVALUEPROP, VT_I4))) return E_FAIL;
  *out = converted.lVal;
  VariantClear(&converted);
  return S_OK;
}

HRESULT VariantGetString(const VARIANT *v, String &out) {
  if (!v) return E_POINTER;
  if (v->vt == VT_BSTR) {
    // A null BSTR counts as the empty text.
    SetStringText(out, v->bstrVal ? v->bstrVal : u"", v->bstrVal ? SysStringLen(v->bstrVal) : 0);
    return S_OK;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, v, VARIANT_NOVALUEPROP, VT_BSTR))) return E_FAIL;
  SetStringText(out, converted.bstrVal ? converted.bstrVal : u"", converted.bstrVal ? SysStringLen(converted.bstrVal) : 0);
  VariantClear(&converted);
  return S_OK;
}

namespace {
const VARIANT *ScriptArg(DISPPARAMS *params, UINT i) {
  if (!params || !params->rgvarg || i >= params->cArgs) return nullptr;
  // Arguments are stored last first: of three, script argument 0 is rgvarg[2].
  return &params->rgvarg[params->cArgs - 1 - i];
}
}  // namespace

int ReadDispArgInt(DISPPARAMS *params, UINT i, INT *out, INT current, PFN_INT_CHANGED changed, void *user) {
  // Without an out nothing is read and changed is not called.
  if (!out) return 1;
  const VARIANT *arg = ScriptArg(params, i);
  INT value = 0;
  if (!arg || VariantGetInt(arg, &value) != S_OK) {
    *out = current;
    return 1;
  }
  *out = value;
  // Called only for a real difference, with the new value first and the old one second. out
  // already holds the new value by then.
  if (changed && value != current) changed(user, value, current);
  return 0;
}

int ReadDispArgText(DISPPARAMS *params, UINT i, String &out, const WCHAR *current, PFN_TEXT_CHANGED changed,
                    void *user) {
  const VARIANT *arg = ScriptArg(params, i);
  // A null current is treated as empty, both as the fallback and in the comparison below.
  if (!current) current = u"";
  String value;
  if (!arg || VariantGetString(arg, value) != S_OK) {
    SetStringText(out, current, static_cast<UINT>(StrLenW(current)));
    return 1;
  }
  const WCHAR *text = value.Text();
  // Runs before out is written, so a current that points into out still shows the old text to the
  // callback. The comparison is exact: a change of case alone counts as a change.
  if (changed && CompareRowNames(text, current) != 0) changed(user, text, current);
  // The length is measured to the first zero, so text after an embedded zero is dropped here.
  SetStringText(out, text, static_cast<UINT>(StrLenW(text)));
  return 0;
}

int ReadDispArgTextN(DISPPARAMS *params, UINT i, WCHAR *buffer, int capacity, const WCHAR *current,
                     PFN_TEXT_CHANGED changed, void *user) {
  String text;
  int answer = ReadDispArgText(params, i, text, current, changed, user);
  // Without a usable buffer the argument is still read, changed still runs and the answer is the
  // same. The callback sees the full text even when the buffer is too short for it.
  if (buffer && capacity > 0) {
    int n = WcsPutText(buffer, capacity, 0, text.Text(), -1);
    // A text that fills the buffer gives up its last place to the terminator: capacity 4 holds at
    // most 3 characters.
    if (n >= capacity) buffer[capacity - 1] = 0;
  }
  return answer;
}

HRESULT CallDispatchMember(IDispatch *object, const WCHAR *name, DISPPARAMS *params, VARIANT *result) {
  if (!object) return E_POINTER;
  if (!name) return E_INVALIDARG;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  // Any lookup failure is reported as E_INVALIDARG; the object's own code is not passed on.
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, GetUserDefaultLCID(), &id))) return E_INVALIDARG;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The property-get bit is added only when the caller wants a value, so the name may then also be
  // a property.
  WORD flags = result ? static_cast<WORD>(DISPATCH_METHOD | DISPATCH_PROPERTYGET) : static_cast<WORD>(DISPATCH_METHOD);
  // Given params are passed on as they are, so their arguments must already be last first.
  // Exception details are not collected; only the HRESULT comes back.
  return object->Invoke(id, IID_NULL, GetUserDefaultLCID(), flags, params ? params : &none, result, nullptr, nullptr);
}
