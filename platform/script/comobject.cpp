// COM objects seen from script: a Proxy per object whose traps turn property reads, writes,
// calls and `new` into IDispatch(Ex) calls.
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "runtime.h"
#include "text.h"

namespace qv::jscript {

// What a wrapper holds: the object, its IDispatchEx when it has one, and the DISPIDs found so far.
struct ComRef {
  IUnknown *unk = nullptr;
  IDispatch *disp = nullptr;
  IDispatchEx *ex = nullptr;
  std::vector<std::pair<std::string, DISPID>> ids;  // names found so far (few: a linear search)

  ~ComRef() {
    if (ex) ex->Release();
    if (disp) disp->Release();
    if (unk) unk->Release();
  }
};

namespace {

constexpr const char *kRefKey = "\xFF" "qvCom";
constexpr const char *kHandlerKey = "\xFF" "qvHandler";

// Every trap starts here: the proxy's target is found in the runtime's table without a property
// read; the proxy itself (a wrapper handed back from script) falls back on the hidden property.
ComRef *RefOf(duk_context *ctx, duk_idx_t idx) {
  if (!duk_is_object(ctx, idx)) return nullptr;
  Runtime *rt = Runtime::From(ctx);
  void *target = duk_get_heapptr(ctx, idx);
  if (target == rt->lastTarget) return rt->lastRef;  // a filter reads its row object over and over
  if (auto known = rt->comTargets.find(target); known != rt->comTargets.end()) {
    rt->lastTarget = target;
    rt->lastRef = known->second;
    return known->second;
  }
  duk_get_prop_string(ctx, idx, kRefKey);
  auto *ref = static_cast<ComRef *>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return ref;
}

duk_ret_t Finalize(duk_context *ctx) {
  Runtime *rt = Runtime::From(ctx);
  void *target = duk_get_heapptr(ctx, 0);
  rt->comTargets.erase(target);  // before the address can be reused
  if (rt->lastTarget == target) rt->lastTarget = nullptr, rt->lastRef = nullptr;
  duk_get_prop_string(ctx, 0, kRefKey);
  delete static_cast<ComRef *>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kRefKey);
  return 0;
}

// Holds a VARIANT, DISPPARAMS and EXCEPINFO of one call and clears them on every exit.
struct CallFrame {
  std::vector<VARIANT> args;  // last argument first, as DISPPARAMS wants them
  DISPID named = DISPID_PROPERTYPUT;
  VARIANT result;
  EXCEPINFO excep{};

  CallFrame() { VariantInit(&result); }
  ~CallFrame() {
    for (auto &v : args) VariantClear(&v);
    if (result.vt != VT_EMPTY) VariantClear(&result);
    // Every member read ends here; most have no exception text to free.
    if (excep.bstrSource) SysFreeString(excep.bstrSource);
    if (excep.bstrDescription) SysFreeString(excep.bstrDescription);
    if (excep.bstrHelpFile) SysFreeString(excep.bstrHelpFile);
  }
  // Converts the script values [first, first + count) into arguments.
  void TakeArgs(duk_context *ctx, duk_idx_t first, duk_idx_t count) {
    args.resize(size_t(count));
    for (auto &v : args) VariantInit(&v);
    for (duk_idx_t i = 0; i < count; ++i)
      if (FAILED(ToVariant(ctx, first + i, &args[size_t(count - 1 - i)]))) throw std::bad_alloc();
  }
};

// Invokes a member; pushes the result or throws the object's error.
void Invoke(duk_context *ctx, ComRef *ref, DISPID id, WORD flags, CallFrame &frame) {
  DISPPARAMS params{frame.args.data(), nullptr, UINT(frame.args.size()), 0};
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &frame.named;
    params.cNamedArgs = 1;
  }
  HRESULT hr;
  if (ref->ex) {
    hr = ref->ex->InvokeEx(id, 0, flags, &params, &frame.result, &frame.excep, nullptr);
  } else if (ref->disp) {
    UINT argErr = 0;
    hr = ref->disp->Invoke(id, IID_NULL, 0, flags, &params, &frame.result, &frame.excep, &argErr);
  } else {
    hr = E_NOINTERFACE;
  }
  if (FAILED(hr)) {
    PushComError(ctx, hr, &frame.excep);
    (void)duk_throw(ctx);
  }
  PushVariant(ctx, &frame.result);
}

// The DISPID of a name: exact first, then (IDispatchEx) without regard to case.
HRESULT FindId(ComRef *ref, duk_context *ctx, duk_idx_t keyIdx, DWORD extra, DISPID *id) {
  duk_size_t len = 0;
  const char *key = duk_get_lstring(ctx, keyIdx, &len);
  std::string_view name(key, len);
  for (const auto &known : ref->ids) {
    if (known.first == name) {
      *id = known.second;
      return S_OK;
    }
  }
  BSTR bstr = GetBstr(ctx, keyIdx);
  if (!bstr) return E_OUTOFMEMORY;
  HRESULT hr;
  if (ref->ex) {
    hr = ref->ex->GetDispID(bstr, fdexNameCaseSensitive | extra, id);
    if (FAILED(hr)) hr = ref->ex->GetDispID(bstr, fdexNameCaseInsensitive | extra, id);
  } else if (ref->disp) {
    LPOLESTR names[1] = {bstr};
    hr = ref->disp->GetIDsOfNames(IID_NULL, names, 1, 0, id);
  } else {
    hr = DISP_E_UNKNOWNNAME;
  }
  SysFreeString(bstr);
  if (SUCCEEDED(hr) && ref->ids.size() < 64) ref->ids.emplace_back(std::string(name), *id);
  return hr;
}

// A member function handed to script: calls (or constructs) member `id` of the wrapper it
// was read from.
duk_ret_t CallMember(duk_context *ctx) {
  duk_idx_t argc = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, "\xFF" "qvOwner");
  ComRef *ref = RefOf(ctx, -1);
  duk_get_prop_string(ctx, -2, "\xFF" "qvId");
  auto id = DISPID(duk_get_int(ctx, -1));
  duk_pop_3(ctx);
  if (!ref) return DUK_RET_TYPE_ERROR;
  CallFrame frame;
  frame.TakeArgs(ctx, 0, argc);
  WORD flags = duk_is_constructor_call(ctx) ? WORD(DISPATCH_CONSTRUCT) : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  Invoke(ctx, ref, id, flags, frame);
  return 1;
}

void PushMember(duk_context *ctx, duk_idx_t owner, DISPID id, duk_idx_t keyIdx) {
  owner = duk_normalize_index(ctx, owner);
  keyIdx = duk_normalize_index(ctx, keyIdx);
  duk_push_c_function(ctx, CallMember, DUK_VARARGS);
  duk_dup(ctx, owner);
  duk_put_prop_string(ctx, -2, "\xFF" "qvOwner");
  duk_push_int(ctx, id);
  duk_put_prop_string(ctx, -2, "\xFF" "qvId");
  duk_push_string(ctx, "name");
  duk_dup(ctx, keyIdx);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
}

// valueOf/toString of a wrapper: the object's value (DISPID_VALUE), as text for toString.
duk_ret_t ValueOf(duk_context *ctx) {
  duk_push_this(ctx);
  ComRef *ref = RefOf(ctx, -1);
  if (!ref || !ref->disp) return DUK_RET_TYPE_ERROR;
  CallFrame frame;
  DISPPARAMS none{};
  HRESULT hr = ref->disp->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &frame.result, nullptr, nullptr);
  bool text = duk_get_current_magic(ctx) == 1;
  if (FAILED(hr) || frame.result.vt == VT_DISPATCH || frame.result.vt == VT_UNKNOWN) {
    if (!text) return 1;  // the object itself: ToPrimitive moves on to toString
    duk_push_string(ctx, "[object]");
    return 1;
  }
  PushVariant(ctx, &frame.result);
  if (text) duk_to_string(ctx, -1);
  return 1;
}

bool IsSpecial(duk_context *ctx, duk_idx_t key, const char *name) {
  return duk_is_string(ctx, key) && !duk_is_symbol(ctx, key) && std::string_view(duk_get_string(ctx, key)) == name;
}

// get(target, key, receiver)
duk_ret_t TrapGet(duk_context *ctx) {
  PushMemberValue(ctx, 0, 1, qvduk_caller_reads_for_call(ctx));
  return 1;
}

// set(target, key, value, receiver)
duk_ret_t TrapSet(duk_context *ctx) {
  ComRef *ref = RefOf(ctx, 0);
  if (!ref || duk_is_symbol(ctx, 1) || !ref->disp) return DUK_RET_TYPE_ERROR;
  if (!duk_is_string(ctx, 1)) duk_to_string(ctx, 1);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = FindId(ref, ctx, 1, fdexNameEnsure, &id);
  if (FAILED(hr)) {
    PushError(ctx, hr, u"Object doesn't support this property or method");
    return duk_throw(ctx);
  }
  CallFrame frame;
  frame.TakeArgs(ctx, 2, 1);
  Invoke(ctx, ref, id, DISPATCH_PROPERTYPUT, frame);
  duk_push_true(ctx);
  return 1;
}

// has(target, key): `name in o` and unqualified names inside `with (o)`.
duk_ret_t TrapHas(duk_context *ctx) {
  duk_push_boolean(ctx, HasMember(ctx, 0, 1));
  return 1;
}

// deleteProperty(target, key)
duk_ret_t TrapDelete(duk_context *ctx) {
  ComRef *ref = RefOf(ctx, 0);
  bool done = false;
  if (ref && ref->ex && !duk_is_symbol(ctx, 1)) {
    duk_to_string(ctx, 1);
    if (BSTR name = GetBstr(ctx, 1)) {
      done = SUCCEEDED(ref->ex->DeleteMemberByName(name, fdexNameCaseSensitive));
      SysFreeString(name);
    }
    duk_size_t len = 0;
    const char *key = duk_get_lstring(ctx, 1, &len);
    std::erase_if(ref->ids, [&](const auto &known) { return known.first == std::string_view(key, len); });
  }
  duk_push_boolean(ctx, done);
  return 1;
}

// apply(target, this, args): o(...) calls the default member.
duk_ret_t TrapApply(duk_context *ctx) {
  ComRef *ref = RefOf(ctx, 0);
  if (!ref || !ref->disp) return DUK_RET_TYPE_ERROR;
  duk_idx_t argc = duk_idx_t(duk_get_length(ctx, 2));
  for (duk_idx_t i = 0; i < argc; ++i) duk_get_prop_index(ctx, 2, duk_uarridx_t(i));
  CallFrame frame;
  frame.TakeArgs(ctx, 3, argc);
  Invoke(ctx, ref, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, frame);
  return 1;
}

// construct(target, args, newTarget): `new o(...)`.
duk_ret_t TrapConstruct(duk_context *ctx) {
  ComRef *ref = RefOf(ctx, 0);
  if (!ref || !ref->disp) return DUK_RET_TYPE_ERROR;
  duk_idx_t argc = duk_idx_t(duk_get_length(ctx, 1));
  for (duk_idx_t i = 0; i < argc; ++i) duk_get_prop_index(ctx, 1, duk_uarridx_t(i));
  CallFrame frame;
  frame.TakeArgs(ctx, 3, argc);
  Invoke(ctx, ref, DISPID_VALUE, DISPATCH_CONSTRUCT, frame);
  if (!duk_is_object(ctx, -1)) {
    PushError(ctx, E_FAIL, u"Object expected");
    return duk_throw(ctx);
  }
  return 1;
}

// The target: a function (so that the proxy can be called and constructed) owning the reference.
duk_ret_t TargetBody(duk_context *) { return 0; }

// The target owns the reference once its finalizer and property are in place; a failure before
// that (the heap out of memory) leaves it to `ref`.
void PushWrapper(duk_context *ctx, std::unique_ptr<ComRef> ref) {
  duk_push_c_function(ctx, TargetBody, 0);
  duk_push_c_function(ctx, Finalize, 1);
  duk_set_finalizer(ctx, -2);
  duk_push_pointer(ctx, ref.get());
  duk_put_prop_string(ctx, -2, kRefKey);
  ComRef *held = ref.release();
  try {  // only a shortcut: without its entry the target is still found by its property
    Runtime::From(ctx)->comTargets.insert_or_assign(duk_get_heapptr(ctx, -1), held);
  } catch (const std::bad_alloc &) {
  }
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kHandlerKey);
  duk_remove(ctx, -2);
  duk_push_proxy(ctx, 0);
}

}  // namespace

void PushMemberValue(duk_context *ctx, duk_idx_t wrapper, duk_idx_t key, bool forCall) {
  wrapper = duk_normalize_index(ctx, wrapper);
  key = duk_normalize_index(ctx, key);
  ComRef *ref = RefOf(ctx, wrapper);
  if (!ref || duk_is_symbol(ctx, key) || !ref->disp) {
    duk_push_undefined(ctx);
    return;
  }
  if (!duk_is_string(ctx, key)) duk_to_string(ctx, key);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = FindId(ref, ctx, key, 0, &id);
  if (FAILED(hr)) {
    bool value = IsSpecial(ctx, key, "valueOf"), text = IsSpecial(ctx, key, "toString");
    if (value || text) {
      duk_push_c_function(ctx, ValueOf, 0);
      duk_set_magic(ctx, -1, text ? 1 : 0);
      return;
    }
    if (!forCall) {  // unknown property: undefined
      duk_push_undefined(ctx);
      return;
    }
    PushError(ctx, hr, u"Object doesn't support this property or method");
    (void)duk_throw(ctx);
  }
  if (forCall) {
    PushMember(ctx, wrapper, id, key);
    return;
  }
  CallFrame frame;
  DISPPARAMS none{};
  HRESULT got = ref->ex ? ref->ex->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &frame.result, &frame.excep, nullptr)
                        : ref->disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &frame.result,
                                            &frame.excep, nullptr);
  if (got == DISP_E_MEMBERNOTFOUND || got == DISP_E_BADPARAMCOUNT || got == DISP_E_PARAMNOTOPTIONAL) {
    PushMember(ctx, wrapper, id, key);  // a method read as a value: `var f = o.Method`
    return;
  }
  if (FAILED(got)) {
    PushComError(ctx, got, &frame.excep);
    (void)duk_throw(ctx);
  }
  PushVariant(ctx, &frame.result);
}

bool HasMember(duk_context *ctx, duk_idx_t wrapper, duk_idx_t key) {
  ComRef *ref = RefOf(ctx, wrapper);
  if (!ref || duk_is_symbol(ctx, key) || !ref->disp) return false;
  if (!duk_is_string(ctx, key)) duk_to_string(ctx, key);
  DISPID id;
  return SUCCEEDED(FindId(ref, ctx, key, 0, &id));
}

void InstallBridge(duk_context *ctx) {
  static const duk_function_list_entry kTraps[] = {
      {"get", TrapGet, 3},         {"set", TrapSet, 4},           {"has", TrapHas, 2},
      {"deleteProperty", TrapDelete, 2}, {"apply", TrapApply, 3}, {"construct", TrapConstruct, 3},
      {nullptr, nullptr, 0}};
  duk_push_heap_stash(ctx);
  duk_push_bare_object(ctx);
  duk_put_function_list(ctx, -1, kTraps);
  duk_put_prop_string(ctx, -2, kHandlerKey);
  duk_pop(ctx);
}

void PushDispatch(duk_context *ctx, IDispatch *disp) {
  if (!disp) {
    duk_push_null(ctx);
    return;
  }
  auto ref = std::make_unique<ComRef>();
  disp->AddRef();
  ref->disp = disp;
  void *ex = nullptr;
  if (SUCCEEDED(disp->QueryInterface(IID_IDispatchEx, &ex))) ref->ex = static_cast<IDispatchEx *>(ex);
  PushWrapper(ctx, std::move(ref));
}

void PushUnknown(duk_context *ctx, IUnknown *unk) {
  if (!unk) {
    duk_push_null(ctx);
    return;
  }
  void *disp = nullptr;
  if (SUCCEEDED(unk->QueryInterface(IID_IDispatch, &disp)) && disp) {
    PushDispatch(ctx, static_cast<IDispatch *>(disp));
    static_cast<IDispatch *>(disp)->Release();
    return;
  }
  auto ref = std::make_unique<ComRef>();
  unk->AddRef();
  ref->unk = unk;
  PushWrapper(ctx, std::move(ref));
}

IUnknown *WrappedUnknown(duk_context *ctx, duk_idx_t idx) {
  ComRef *ref = RefOf(ctx, idx);
  if (!ref) return nullptr;
  return ref->disp ? static_cast<IUnknown *>(ref->disp) : ref->unk;
}

}  // namespace qv::jscript
