// CDispCall and CDispProperty: DISPPARAMS built from a first-first argument list.
#include "automation/dispcall.h"

#include "automation/dispargs.h"
#include "objects/strings.h"

// Calls methods and properties of an IDispatch object by name, looking the name up once at binding
// and reusing the DISPID. CDispCall collects arguments it owns in call order; Run turns them round
// for Invoke and keeps the result and the exception texts until the next run. CDispProperty does
// the same for a single property: Put sends one value, Read fetches and converts one, and the
// getters build on Read. Both hold a reference to their object, and pointers taken from a result
// last only while that result is kept.
void CVariantArray::ConstructItems(UINT first, UINT n) {
  for (UINT k = first; k < first + n; ++k) VariantInit(&items[k]);
}

void CVariantArray::DestroyItems(UINT first, UINT n) {
  for (UINT k = first; k < first + n; ++k) VariantClear(&items[k]);
}

// Zeroing after the frees lets this run again on the same structure, as happens before each call
// and in the destructors; SysFreeString accepts null.
void ClearExcepInfo(EXCEPINFO *excep) {
  SysFreeString(excep->bstrSource);
  SysFreeString(excep->bstrDescription);
  SysFreeString(excep->bstrHelpFile);
  *excep = EXCEPINFO{};
}

namespace {
DISPID LookUp(IDispatch *object, const WCHAR *name) {
  if (!object || !name) return DISPID_UNKNOWN;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // Every failure becomes DISPID_UNKNOWN, whatever the object may have written to id.
  return SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) ? id : DISPID_UNKNOWN;
}

// The pointer comes with the reference QueryInterface added; the caller has to release it.
IDispatch *DispatchOf(IUnknown *object) {
  IDispatch *dispatch = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) return nullptr;
  return dispatch;
}
}  // namespace

// ---- CDispCall ----
CDispCall::CDispCall(IDispatch *object_, const WCHAR *name) { Bind(object_, name); }

CDispCall::CDispCall(IDispatch *object_, DISPID id) {
  if (object_) object_->AddRef();
  object = object_;
  // Without an object the given id is dropped, so Member() does not report a number that cannot be
  // called.
  member = object ? id : DISPID_UNKNOWN;
}

CDispCall::~CDispCall() {
  ClearExcepInfo(&excep);
  ClearArgs();
  if (object) object->Release();
}

void CDispCall::Bind(IDispatch *object_, const WCHAR *name) {
  // The new reference is taken before the old one is dropped; binding again to the same object
  // could otherwise destroy it in between.
  if (object_) object_->AddRef();
  if (object) object->Release();
  object = object_;
  member = LookUp(object, name);
}

void CDispCall::ConstructFromUnknown(IUnknown *unknown, const WCHAR *name) {
  IDispatch *dispatch = DispatchOf(unknown);
  Bind(dispatch, name);
  // Bind took its own reference, so the one from DispatchOf is given back.
  if (dispatch) dispatch->Release();
}

VARIANT *CDispCall::ArgSlot(UINT i) {
  // An index at the end or beyond it grows the list, so ArgSlot(args.Count()) appends. ArgSlot(4)
  // on a list of two makes five, with 2 and 3 left empty. An existing argument is cleared first,
  // and the setters can write into the slot without leaking the old value.
  if (i >= args.Count()) args.SetSize(i + 1);
  else VariantClear(&args[i]);
  return &args[i];
}

CDispCall &CDispCall::AddInt(INT n) {
  VariantSetInt(ArgSlot(args.Count()), n);
  return *this;
}

CDispCall &CDispCall::AddString(const WCHAR *text) {
  VariantSetString(ArgSlot(args.Count()), text);
  return *this;
}

CDispCall &CDispCall::AddObject(IDispatch *dispatch) {
  VariantSetDispatch(ArgSlot(args.Count()), dispatch);
  return *this;
}

CDispCall &CDispCall::AddBool(bool value) {
  VARIANT *v = ArgSlot(args.Count());
  v->vt = VT_BOOL;
  v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return *this;
}

CDispCall &CDispCall::AddMissing() {
  VARIANT *v = ArgSlot(args.Count());
  v->vt = VT_ERROR;
  // This error code is the Automation convention for an optional argument that was left out, so
  // the callee uses its default and later arguments keep their positions.
  v->scode = DISP_E_PARAMNOTFOUND;
  return *this;
}

CDispCall &CDispCall::AddVariant(const VARIANT &value) {
  VARIANT *v = ArgSlot(args.Count());
  // A failed copy leaves an empty argument in place, so the number of arguments and the positions
  // of the others do not change.
  if (FAILED(VariantCopy(v, &value))) VariantInit(v);
  return *this;
}

void CDispCall::SetIntArg(UINT i, INT n) { VariantSetInt(ArgSlot(i), n); }
void CDispCall::SetStringArg(UINT i, const WCHAR *text) { VariantSetString(ArgSlot(i), text); }

void CDispCall::ClearArgs() {
  // The result goes too, which ends any pointer taken from ResultDispatch. The ids in named stay.
  args.RemoveAll();
  VariantClear(&result);
}

HRESULT CDispCall::Run(WORD flags) {
  if (!IsValid()) return E_FAIL;
  if (flags == DISPATCH_PROPERTYPUT && args.Count() == 0) return E_INVALIDARG;
  // DISPPARAMS holds the arguments last first; the copies are views, the list owns them.
  UINT n = args.Count();
  // A plain tArr and not a CVariantArray, which would clear the borrowed values on leaving and
  // free them a second time.
  tArr<VARIANT> reversed;
  reversed.SetSize(n);
  // Arguments a, b, c are sent as c, b, a. Invoke matches named ids to the front of that array, so
  // the ids in named belong to the arguments added last.
  for (UINT k = 0; k < n; ++k) reversed[k] = args[n - 1 - k];
  DISPPARAMS params{reversed.Items(), named.Items(), n, named.Count()};
  VariantClear(&result);
  ClearExcepInfo(&excep);
  argErr = 0;
  return object->Invoke(member, IID_NULL, 0, flags, &params, &result, &excep, &argErr);
}

HRESULT CDispCall::Call() { return Run(DISPATCH_METHOD); }
HRESULT CDispCall::CallGet() { return Run(DISPATCH_METHOD | DISPATCH_PROPERTYGET); }

HRESULT CDispCall::Put() {
  // Only the value is named; other named arguments of this call are not sent with a put.
  tArr<DISPID> saved;
  for (UINT k = 0; k < named.Count(); ++k) saved.Add(named[k]);
  named.RemoveAll();
  DISPID putId = DISPID_PROPERTYPUT;
  // The put value is the last argument and so lands at the front after the reversal, where this
  // single id labels it. Arguments before it go unnamed, as the indexes of an indexed property do.
  named.Add(putId);
  HRESULT hr = Run(DISPATCH_PROPERTYPUT);
  named.RemoveAll();
  for (UINT k = 0; k < saved.Count(); ++k) named.Add(saved[k]);
  return hr;
}

IDispatch *CDispCall::ResultDispatch() const {
  return result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
}

HRESULT CDispCall::CallAs(VARTYPE vt) {
  HRESULT hr = CallGet();
  // Success codes other than S_OK also stop here, without a conversion; the callers then leave
  // their output alone.
  if (hr != S_OK) return hr;
  return VariantChangeType(&result, &result, 0, vt);
}

HRESULT CDispCall::CallInt(INT *out) {
  HRESULT hr = CallAs(VT_I4);
  if (hr == S_OK && out) *out = result.lVal;
  return hr;
}

HRESULT CDispCall::CallUInt(UINT *out) {
  HRESULT hr = CallAs(VT_UI4);
  if (hr == S_OK && out) *out = result.ulVal;
  return hr;
}

HRESULT CDispCall::CallString(String &out) {
  HRESULT hr = CallAs(VT_BSTR);
  // The length comes from the BSTR, not from a terminator, and SysStringLen gives 0 for a null
  // one.
  if (hr == S_OK) SetStringText(out, result.bstrVal, SysStringLen(result.bstrVal));
  return hr;
}

// ---- CDispProperty ----
CDispProperty::CDispProperty(IDispatch *object_, const WCHAR *name) { Bind(object_, name); }

CDispProperty::~CDispProperty() {
  ClearExcepInfo(&excep);
  VariantClear(&result);
  if (object) object->Release();
}

void CDispProperty::Bind(IDispatch *object_, const WCHAR *name) {
  if (object_) object_->AddRef();
  // Unbind may release the last reference to the old object, so the new one is already counted by
  // now in case both are the same.
  Unbind();
  object = object_;
  DISPID id = LookUp(object, name);
  // A failed lookup is stored as kUnbound, the one value IsBound tests for.
  property = id == DISPID_UNKNOWN ? kUnbound : id;
}

void CDispProperty::Unbind() {
  if (object) object->Release();
  object = nullptr;
  property = kUnbound;
}

void CDispProperty::ConstructFromUnknown(IUnknown *unknown, const WCHAR *name) {
  IDispatch *dispatch = DispatchOf(unknown);
  Bind(dispatch, name);
  if (dispatch) dispatch->Release();
}

// Consumes the value: it is cleared whether or not the call succeeds. The object is used without a
// check, so each caller tests IsBound first.
HRESULT CDispProperty::Put(VARIANT &value) {
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &putId, 1, 1};
  VARIANT ignored;
  VariantInit(&ignored);
  ClearExcepInfo(&excep);
  HRESULT hr = object->Invoke(property, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, &ignored, &excep, &argErr);
  VariantClear(&value);
  VariantClear(&ignored);
  return hr;
}

HRESULT CDispProperty::PutString(const WCHAR *value) {
  if (!IsBound()) return E_FAIL;
  VARIANT v;
  VariantInit(&v);
  if (FAILED(VariantSetString(&v, value))) return E_OUTOFMEMORY;
  return Put(v);
}

HRESULT CDispProperty::PutInt(INT n) {
  if (!IsBound()) return E_FAIL;
  VARIANT v;
  VariantSetInt(&v, n);
  return Put(v);
}

HRESULT CDispProperty::PutObject(IUnknown *value) {
  if (!IsBound()) return E_FAIL;
  VARIANT v;
  VariantInit(&v);
  if (value) {
    v.vt = VT_UNKNOWN;
    v.punkVal = value;
    value->AddRef();  // Put clears the argument
  } else {
    v.vt = VT_NULL;
  }
  return Put(v);
}

HRESULT CDispProperty::Read(VARTYPE vt) {
  if (!IsBound()) return E_FAIL;
  // Drops the previous value, so a pointer from an earlier GetDispatch is no longer valid after
  // any further read.
  VariantClear(&result);
  ClearExcepInfo(&excep);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr = object->Invoke(property, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &excep, &argErr);
  if (FAILED(hr)) return hr;
  hr = VariantChangeType(&result, &result, 0, vt);
  // A value of the wrong type is not kept, so a failed conversion does not hold on to an object.
  if (FAILED(hr)) VariantClear(&result);
  return hr;
}

INT CDispProperty::GetInt() { return SUCCEEDED(Read(VT_I4)) ? result.lVal : 0; }

IDispatch *CDispProperty::GetDispatch() { return SUCCEEDED(Read(VT_DISPATCH)) ? result.pdispVal : nullptr; }

const WCHAR *CDispProperty::GetString() {
  // The text lives in the holder, so the returned pointer is good only until the next GetString.
  if (FAILED(GetStringTo(text))) SetStringText(text, g_emptyText, 0);
  return text.Text();
}

HRESULT CDispProperty::GetStringTo(String &out) {
  HRESULT hr = Read(VT_BSTR);
  if (FAILED(hr)) return E_FAIL;
  SetStringText(out, result.bstrVal, SysStringLen(result.bstrVal));
  return S_OK;
}

void CDispProperty::GetObject(CDispProperty &out, const WCHAR *name) {
  IDispatch *inner = GetDispatch();
  if (!inner) {
    out.Unbind();
    return;
  }
  // inner is borrowed from this holder's result; Bind takes its own reference, and out stays bound
  // after this property is read again or destroyed.
  out.Bind(inner, name);
}

HRESULT CDispProperty::QueryResult(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IDispatch *value = GetDispatch();
  if (!value) return E_NOINTERFACE;
  // The caller gets a reference of its own here, independent of the result kept in this holder.
  return value->QueryInterface(riid, out);
}
