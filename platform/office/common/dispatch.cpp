/*
 * Gives C++ objects a late-bound COM face: a derived class lists its members and implements Call,
 * and this base does the name lookup, argument handling and error reporting. InvokeEx finds the
 * member, wraps the raw DISPPARAMS in an Args view and lets Call fill a local VARIANT through the
 * Set functions. Code below it reports errors by calling Refuse, whose exception InvokeEx turns
 * into an EXCEPINFO. Args borrows the caller's array, so it must not outlive the call.
 */
#include "office/common/dispatch.h"

#include <new>
#include <win32/wstring.h>

namespace qv::office {

// Does not return: the exception unwinds to InvokeEx, which reports the text and code to the
// caller.
void Refuse(std::u16string text, HRESULT code) { throw Refusal{std::move(text), code}; }

// One counter, created on first use, that the Dispatch constructor raises and the destructor
// lowers.
std::atomic<long> &ModuleLocks() {
  static std::atomic<long> locks{0};
  return locks;
}

namespace {

// Automation marks an omitted argument with VT_ERROR and DISP_E_PARAMNOTFOUND. VT_NULL is not in
// this test and counts as given.
bool Missing(const VARIANT &v) {
  return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

// A copy with references read through, changed to `vt`; refused when it does not convert.
struct Coerced {
  // Refuse throws out of the constructor, so ~Coerced does not run then; `plain` is cleared before
  // the check for that reason.
  Coerced(const VARIANT &from, VARTYPE vt) {
    VariantInit(&value);
    VARIANT plain;
    VariantInit(&plain);
    HRESULT hr = VariantCopyInd(&plain, &from);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &plain, 0, vt);
    VariantClear(&plain);
    if (FAILED(hr)) Refuse(u"The argument has the wrong type.", DISP_E_TYPEMISMATCH);
  }
  ~Coerced() { VariantClear(&value); }
  VARIANT value;
};

// Follows one level of VT_BYREF | VT_VARIANT. Other references, such as VT_BYREF | VT_I4, pass
// unchanged and are read through by Coerced.
const VARIANT &ThroughReference(const VARIANT &v) {
  if ((v.vt & VT_BYREF) && (v.vt & ~VT_BYREF) == VT_VARIANT && v.pvarVal) return *v.pvarVal;
  return v;
}

}  // namespace

// For a put of 9 with the indexes 1 and 2, rgvarg is {9, 2, 1} with one named argument: value_
// points at the 9, args_ moves on to the 2, and count_ is 2.
Args::Args(const DISPPARAMS *params, bool put) {
  if (!params || !params->rgvarg) return;
  args_ = params->rgvarg;
  size_t named = params->cNamedArgs;
  size_t total = params->cArgs;
  // Keeps total - named below from wrapping around when the counts disagree.
  if (named > total) named = total;
  for (size_t i = 0; i < named; ++i)
    if (params->rgdispidNamedArgs && params->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) value_ = &args_[i];
  // Positional arguments follow the named ones in rgvarg, the last one first.
  args_ += named;
  count_ = total - named;
  if (put && !value_ && count_ > 0) {  // a put without the named value: the last argument is it
    value_ = &args_[0];
    ++args_;
    --count_;
  }
}

// Turns call order into storage order: with three arguments, At(0) reads args_[2]. Past the end it
// gives a shared empty VARIANT, which Missing recognises.
const VARIANT &Args::At(size_t i) const {
  static const VARIANT kMissing = [] {
    VARIANT v;
    VariantInit(&v);
    return v;
  }();
  if (i >= count_) return kMissing;
  return ThroughReference(args_[count_ - 1 - i]);
}

bool Args::Has(size_t i) const { return i < count_ && !Missing(At(i)); }

const VARIANT &Args::Value() const {
  if (!value_) Refuse(u"No value was given.", DISP_E_PARAMNOTFOUND);
  return ThroughReference(*value_);
}

int32_t Args::AsLong(const VARIANT &v) { return Coerced(v, VT_I4).value.lVal; }
double Args::AsReal(const VARIANT &v) { return Coerced(v, VT_R8).value.dblVal; }
bool Args::AsBool(const VARIANT &v) { return Coerced(v, VT_BOOL).value.boolVal != VARIANT_FALSE; }
// Uses the stored length, so embedded zero units survive; a null BSTR is an empty text.
std::u16string Args::AsText(const VARIANT &v) {
  Coerced c(v, VT_BSTR);
  return c.value.bstrVal ? std::u16string(c.value.bstrVal, SysStringLen(c.value.bstrVal)) : std::u16string();
}

// The typed getters test Has first, because a conversion would quietly turn an empty VARIANT into
// 0.
int32_t Args::Long(size_t i) const {
  if (!Has(i)) Refuse(u"An argument is missing.", DISP_E_PARAMNOTFOUND);
  return AsLong(At(i));
}
double Args::Real(size_t i) const {
  if (!Has(i)) Refuse(u"An argument is missing.", DISP_E_PARAMNOTFOUND);
  return AsReal(At(i));
}
bool Args::Bool(size_t i) const {
  if (!Has(i)) Refuse(u"An argument is missing.", DISP_E_PARAMNOTFOUND);
  return AsBool(At(i));
}
std::u16string Args::Text(size_t i) const {
  if (!Has(i)) Refuse(u"An argument is missing.", DISP_E_PARAMNOTFOUND);
  return AsText(At(i));
}

// Of three arguments, From(1) keeps two: its At(0) reads args_[1], which was At(1) before. The put
// value is not carried over.
Args Args::From(size_t first) const {
  Args rest;
  rest.args_ = args_;
  rest.count_ = first < count_ ? count_ - first : 0;
  return rest;  // rgvarg holds the last argument first: the tail keeps the same start
}

Dispatch::Dispatch(std::shared_ptr<Session> session) : session_(std::move(session)) { ++ModuleLocks(); }
Dispatch::~Dispatch() { --ModuleLocks(); }

const Member *Dispatch::Find(DISPID id) const {
  for (const Member &m : Members())
    if (m.id == id) return &m;
  return nullptr;
}

// Names match without regard to ASCII case, and the first match in Members() wins.
HRESULT Dispatch::GetDispID(BSTR name, DWORD, DISPID *id) {
  if (!id) return E_POINTER;
  *id = DISPID_UNKNOWN;
  if (!name) return DISP_E_UNKNOWNNAME;
  for (const Member &m : Members()) {
    if (_wcsicmp(name, m.name) == 0) {
      *id = m.id;
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT Dispatch::GetMemberName(DISPID id, BSTR *name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const Member *m = Find(id);
  if (!m) return DISP_E_UNKNOWNNAME;
  *name = SysAllocString(m->name);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT Dispatch::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                           IServiceProvider *) {
  VARIANT local;
  VariantInit(&local);
  // Initialised, not cleared: what the caller's VARIANT held before is treated as garbage and is
  // not released.
  if (result) VariantInit(result);
  // The caller sees DISP_E_EXCEPTION, and the actual code travels in scode. `result` stays empty,
  // as it is filled just on success.
  auto fail = [&](const std::u16string &text, HRESULT code) -> HRESULT {
    VariantClear(&local);
    if (excep) {
      *excep = EXCEPINFO{};
      excep->bstrSource = SysAllocString(session_->program.c_str());
      excep->bstrDescription = SysAllocString(text.c_str());
      excep->scode = code;
    }
    return DISP_E_EXCEPTION;
  };
  try {
    if (session_->ended.load()) return RPC_E_DISCONNECTED;
    const Member *member = Find(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (!put && !(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
    Args args(params, put);
    // A put skips the arity check, so its index arguments reach Call whatever their number.
    if (put || args.Count() <= member->arity) {
      Call(id, put, args, &local);
    } else {
      // More arguments than the member takes: they go to the default member of its result.
      Call(id, false, args, &local);
      if (local.vt != VT_DISPATCH || !local.pdispVal)
        return fail(u"The result takes no arguments.", DISP_E_BADPARAMCOUNT);
      // If the member takes one argument and gets a, b, c, rgvarg is {c, b, a}; a count of 2 from
      // the same start passes on c and b.
      Args rest = args.From(member->arity);
      DISPPARAMS inner{};
      inner.cArgs = UINT(rest.Count());
      inner.rgvarg = params->rgvarg + params->cNamedArgs;  // the last arguments come first
      VARIANT next;
      VariantInit(&next);
      HRESULT hr = local.pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &inner,
                                          &next, excep, nullptr);
      // Releases the intermediate object on success and failure alike. A failure code goes back
      // unchanged, since the inner call was given `excep` to fill.
      VariantClear(&local);
      if (FAILED(hr)) return hr;
      local = next;
    }
    // A plain struct copy hands the contents over, so `local` must not be cleared afterwards.
    if (result) *result = local;
    else VariantClear(&local);
    return S_OK;
  } catch (const Refusal &refusal) {
    return fail(refusal.text, refusal.code);
  } catch (const std::bad_alloc &) {
    VariantClear(&local);
    return E_OUTOFMEMORY;
  } catch (...) {
    // No C++ exception may cross the COM boundary, so unknown ones become E_FAIL here.
    return fail(u"The call failed.", E_FAIL);
  }
}

// Takes over the caller's reference: there is no AddRef, and clearing the VARIANT later releases
// the object.
void SetObject(VARIANT *result, Dispatch *object) {
  VariantClear(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = static_cast<IDispatchEx *>(object);
}
// The type is set after the allocation succeeds, so on bad_alloc the VARIANT is still a valid
// empty one.
void SetText(VARIANT *result, const std::u16string &text) {
  VariantClear(result);
  BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!b) throw std::bad_alloc();
  result->vt = VT_BSTR;
  result->bstrVal = b;
}
void SetLong(VARIANT *result, int32_t value) {
  VariantClear(result);
  result->vt = VT_I4;
  result->lVal = value;
}
void SetReal(VARIANT *result, double value) {
  VariantClear(result);
  result->vt = VT_R8;
  result->dblVal = value;
}
void SetBool(VARIANT *result, bool value) {
  VariantClear(result);
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace qv::office
