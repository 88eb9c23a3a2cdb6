// The JScript globals: ActiveXObject, GetObject, Enumerator, VBArray and the engine's version.
#include <vector>

#include "runtime.h"
#include "text.h"

namespace qv::jscript {
namespace {

// The leading 0xFF byte makes these Duktape hidden symbols, which don't show up when a script
// enumerates properties. Two of them hold native pointers that the code casts back without a type
// check, so each key must keep to one pointer type.
constexpr const char *kEnumKey = "\xFF" "qvEnum";
constexpr const char *kItemKey = "\xFF" "qvItem";
constexpr const char *kEndKey = "\xFF" "qvAtEnd";
constexpr const char *kArrayKey = "\xFF" "qvArray";

// duk_throw doesn't return, so code after a failed check can count on the check having passed. COM
// references and VARIANTs held in locals must be released before the call.
[[noreturn]] void Throw(duk_context *ctx, HRESULT hr, std::u16string_view text) {
  PushError(ctx, hr, text);
  (void)duk_throw(ctx);
  __builtin_unreachable();
}

// Either flag is enough. The options are read from the runtime at each call, so a change applies
// to constructors that a script already holds.
bool Restricted(duk_context *ctx) {
  return (Runtime::From(ctx)->safety & (INTERFACESAFE_FOR_UNTRUSTED_DATA | INTERFACESAFE_FOR_UNTRUSTED_CALLER)) != 0;
}

// An empty name fails here with CO_E_CLASSSTRING and never reaches the lookup.
HRESULT ClassOf(duk_context *ctx, duk_idx_t idx, CLSID *clsid) {
  std::u16string name = GetText(ctx, idx);
  return name.empty() ? CO_E_CLASSSTRING : CLSIDFromString(name.c_str(), clsid);
}

// new ActiveXObject(progid [, server])
duk_ret_t ActiveXObject(duk_context *ctx) {
  // Tested before the arguments are read, so a restricted engine doesn't even look up the class.
  if (Restricted(ctx)) Throw(ctx, E_ACCESSDENIED, u"Automation server can't create object");
  // The function is registered with two arguments, so an omitted server arrives as undefined.
  // Undefined and empty text mean this machine; any other server name raises the error.
  if (!duk_is_undefined(ctx, 1) && !GetText(ctx, 1).empty())
    Throw(ctx, REGDB_E_CLASSNOTREG, u"The remote server machine does not exist or is unavailable");
  CLSID clsid;
  HRESULT hr = ClassOf(ctx, 0, &clsid);
  IDispatch *disp = nullptr;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void **>(&disp));
  // Catches a failed class lookup as well as a failed creation, because `hr` carries over from
  // ClassOf when CoCreateInstance is skipped.
  if (FAILED(hr) || !disp) Throw(ctx, hr, u"Automation server can't create object");
  PushDispatch(ctx, disp);
  // Gives up the reference CoCreateInstance returned, so the pushed value can't rely on it.
  disp->Release();
  return 1;
}

// GetObject(path, progid): the running object of the class (running object table).
// Binding a file by its path is not offered: a non-empty path fails.
duk_ret_t GetObject(duk_context *ctx) {
  if (Restricted(ctx)) Throw(ctx, E_ACCESSDENIED, u"Automation server can't create object");
  // Undefined, null and empty text all count as no path: GetObject("", progid) goes on to the
  // class, while GetObject("a.txt") raises E_NOTIMPL.
  bool noPath = duk_is_undefined(ctx, 0) || duk_is_null(ctx, 0) || GetText(ctx, 0).empty();
  if (!noPath) Throw(ctx, E_NOTIMPL, u"File name or class name not found during Automation operation");
  if (duk_is_undefined(ctx, 1)) Throw(ctx, CO_E_CLASSSTRING, u"Invalid class string");
  CLSID clsid;
  HRESULT hr = ClassOf(ctx, 1, &clsid);
  if (FAILED(hr)) Throw(ctx, hr, u"Invalid class string");
  IUnknown *unk = nullptr;
  // Finds an instance that is already running and doesn't start one, unlike ActiveXObject.
  hr = GetActiveObject(clsid, nullptr, &unk);
  if (FAILED(hr) || !unk) Throw(ctx, hr, u"Automation server can't create object");
  PushUnknown(ctx, unk);
  unk->Release();
  return 1;
}

// ---- Enumerator over IEnumVARIANT ----------------------------------------------------------
IEnumVARIANT *EnumOf(duk_context *ctx) {
  duk_push_this(ctx);
  // On an object without the slot the lookup gives undefined, and duk_get_pointer turns that into
  // null, so callers must accept a null enumerator.
  duk_get_prop_string(ctx, -1, kEnumKey);
  auto *e = static_cast<IEnumVARIANT *>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);  // leaves `this` on the stack
  return e;
}

// Fetches the next item into the hidden slots of `this` (on the stack top).
void Fetch(duk_context *ctx, IEnumVARIANT *e) {
  VARIANT item;
  VariantInit(&item);
  ULONG got = 0;
  // A null enumerator, a failure and S_FALSE all count as the end.
  bool ok = e && e->Next(1, &item, &got) == S_OK && got == 1;
  // Both slots are written on each fetch, so past the end the item reads as undefined instead of
  // the previous element.
  duk_push_boolean(ctx, !ok);
  duk_put_prop_string(ctx, -2, kEndKey);
  if (ok) PushVariant(ctx, &item);
  else duk_push_undefined(ctx);
  duk_put_prop_string(ctx, -2, kItemKey);
  VariantClear(&item);
}

// Releases the reference that the constructor stored. The slot is then set to null, so a second
// finalizer run on the same object finds nothing to release.
duk_ret_t EnumFinalize(duk_context *ctx) {
  duk_get_prop_string(ctx, 0, kEnumKey);
  if (auto *e = static_cast<IEnumVARIANT *>(duk_get_pointer(ctx, -1))) e->Release();
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kEnumKey);
  return 0;
}

duk_ret_t EnumAtEnd(duk_context *ctx) {
  EnumOf(ctx);
  duk_get_prop_string(ctx, -1, kEndKey);
  // A missing flag reads as true, so a loop on !atEnd() stops instead of running forever.
  duk_push_boolean(ctx, duk_get_boolean_default(ctx, -1, true));
  return 1;
}

duk_ret_t EnumMoveNext(duk_context *ctx) {
  // EnumOf runs first, as the argument, and leaves `this` on the stack top, where Fetch expects
  // it.
  Fetch(ctx, EnumOf(ctx));
  return 0;
}

duk_ret_t EnumMoveFirst(duk_context *ctx) {
  IEnumVARIANT *e = EnumOf(ctx);
  if (e) e->Reset();
  Fetch(ctx, e);
  return 0;
}

// Returns the element fetched earlier, so repeated calls give the same one until moveNext or
// moveFirst.
duk_ret_t EnumItem(duk_context *ctx) {
  EnumOf(ctx);
  duk_get_prop_string(ctx, -1, kItemKey);
  return 1;
}

// new Enumerator(collection): the collection's DISPID_NEWENUM gives an IEnumVARIANT.
duk_ret_t Enumerator(duk_context *ctx) {
  // The hidden slots go on `this`, so a plain call without `new` is refused.
  if (!duk_is_constructor_call(ctx)) return DUK_RET_TYPE_ERROR;
  IEnumVARIANT *e = nullptr;
  // Without an argument `e` stays null, which makes an enumerator that is at its end from the
  // start.
  if (!duk_is_undefined(ctx, 0)) {
    IUnknown *unk = WrappedUnknown(ctx, 0);
    IDispatch *disp = nullptr;
    if (!unk || FAILED(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&disp))))
      Throw(ctx, DISP_E_NOTACOLLECTION, u"Object is not a collection");
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    // Both flags are passed because collections expose DISPID_NEWENUM either as a method or as a
    // property.
    HRESULT hr = disp->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr);
    disp->Release();
    // Reading punkVal is right for VT_DISPATCH too: the union members share storage and IDispatch
    // derives from IUnknown.
    if (SUCCEEDED(hr) && (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) && result.punkVal)
      hr = result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&e));
    else if (SUCCEEDED(hr))
      hr = DISP_E_NOTACOLLECTION;
    // `e` has its own reference from QueryInterface, so the result can go now. It has to be
    // cleared before the Throw below.
    VariantClear(&result);
    if (FAILED(hr)) Throw(ctx, DISP_E_NOTACOLLECTION, u"Object is not a collection");
  }
  duk_push_this(ctx);
  // From here the script object owns `e`. The finalizer is set before the first Fetch, so an error
  // raised there still gets the enumerator released.
  duk_push_pointer(ctx, e);
  duk_put_prop_string(ctx, -2, kEnumKey);
  duk_push_c_function(ctx, EnumFinalize, 1);
  duk_set_finalizer(ctx, -2);
  Fetch(ctx, e);
  return 0;
}

// ---- VBArray over a SAFEARRAY ---------------------------------------------------------------
SAFEARRAY *ThisArray(duk_context *ctx) {
  // The result is borrowed: it belongs to `this`, and callers must not destroy it. It is never
  // null, because Throw doesn't return.
  duk_push_this(ctx);
  SAFEARRAY *array = VBArrayOf(ctx, -1);
  duk_pop(ctx);
  if (!array) Throw(ctx, E_INVALIDARG, u"VBArray expected");
  return array;
}

// Dimensions count from 1, and an omitted one means 1. For a two-dimensional array 1 and 2 pass,
// while 0 and 3 raise the error.
LONG Dimension(duk_context *ctx, duk_idx_t idx, SAFEARRAY *array) {
  LONG dim = duk_is_undefined(ctx, idx) ? 1 : LONG(duk_to_int(ctx, idx));
  if (dim < 1 || UINT(dim) > SafeArrayGetDim(array)) Throw(ctx, DISP_E_BADINDEX, u"Subscript out of range");
  return dim;
}

duk_ret_t VBDimensions(duk_context *ctx) {
  duk_push_uint(ctx, SafeArrayGetDim(ThisArray(ctx)));
  return 1;
}

duk_ret_t VBBound(duk_context *ctx) {
  SAFEARRAY *array = ThisArray(ctx);
  LONG dim = Dimension(ctx, 0, array), bound = 0;
  // The magic number set by InstallGlobals picks the bound: 1 for ubound, 0 for lbound.
  if (duk_get_current_magic(ctx)) SafeArrayGetUBound(array, UINT(dim), &bound);
  else SafeArrayGetLBound(array, UINT(dim), &bound);
  duk_push_int(ctx, bound);
  return 1;
}

// Pushes the element at the indices (first dimension first).
void PushElement(duk_context *ctx, SAFEARRAY *array, std::vector<LONG> &indices) {
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(array, &vt);
  void *data = nullptr;
  // `data` points into the array's own storage, so it is valid only while the array lives.
  if (FAILED(SafeArrayPtrOfIndex(array, indices.data(), &data))) Throw(ctx, DISP_E_BADINDEX, u"Subscript out of range");
  if (vt == VT_VARIANT) {
    PushVariant(ctx, static_cast<VARIANT *>(data));
    return;
  }
  VARIANT ref;
  VariantInit(&ref);
  // Other element types are passed by reference: VT_I4 (3) becomes 0x4003. `ref` owns nothing, so
  // it needs no VariantClear.
  ref.vt = VARTYPE(vt | VT_BYREF);
  ref.byref = data;
  PushVariant(ctx, &ref);
}

duk_ret_t VBGetItem(duk_context *ctx) {
  SAFEARRAY *array = ThisArray(ctx);
  UINT dims = SafeArrayGetDim(array);
  // Registered with DUK_VARARGS, so the stack top is the real argument count. Extra arguments are
  // ignored.
  if (UINT(duk_get_top(ctx)) < dims) Throw(ctx, DISP_E_BADPARAMCOUNT, u"Wrong number of arguments");
  std::vector<LONG> indices(dims);
  for (UINT i = 0; i < dims; ++i) indices[i] = LONG(duk_to_int(ctx, duk_idx_t(i)));
  PushElement(ctx, array, indices);
  return 1;
}

// All elements, first dimension fastest, as a script array.
duk_ret_t VBToArray(duk_context *ctx) {
  SAFEARRAY *array = ThisArray(ctx);
  UINT dims = SafeArrayGetDim(array);
  std::vector<LONG> lower(dims), upper(dims), at(dims);
  for (UINT d = 0; d < dims; ++d) {
    SafeArrayGetLBound(array, d + 1, &lower[d]);
    SafeArrayGetUBound(array, d + 1, &upper[d]);
    // One empty dimension makes the whole array empty. This must be caught here, because the loop
    // below pushes an element before it tests for the end.
    if (upper[d] < lower[d]) {
      duk_push_array(ctx);
      return 1;
    }
  }
  at = lower;
  duk_push_array(ctx);
  for (duk_uarridx_t n = 0;; ++n) {
    PushElement(ctx, array, at);
    duk_put_prop_index(ctx, -2, n);
    // Steps the indices like an odometer. With bounds 0..1 and 0..2 the order is (0,0), (1,0),
    // (0,1), (1,1), (0,2), (1,2). After the last one both dimensions wrap, `d` reaches 2 and the
    // loop ends with six elements.
    UINT d = 0;
    while (d < dims && ++at[d] > upper[d]) at[d] = lower[d], ++d;
    if (d == dims) break;
  }
  return 1;
}

// Destroys the copy made by PushVBArray and empties the slot, for the same reason as EnumFinalize.
duk_ret_t VBFinalize(duk_context *ctx) {
  duk_get_prop_string(ctx, 0, kArrayKey);
  if (auto *array = static_cast<SAFEARRAY *>(duk_get_pointer(ctx, -1))) SafeArrayDestroy(array);
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kArrayKey);
  return 0;
}

// new VBArray(vbarray): a copy of the array another VBArray holds.
duk_ret_t VBArray(duk_context *ctx) {
  // Reads the argument, not `this`. The object pushed below replaces the one `new` created, so
  // calling without `new` works as well.
  SAFEARRAY *array = VBArrayOf(ctx, 0);
  if (!array) Throw(ctx, E_INVALIDARG, u"VBArray expected");
  PushVBArray(ctx, array);
  return 1;
}

duk_ret_t EngineName(duk_context *ctx) {
  duk_push_string(ctx, "JScript");
  return 1;
}
duk_ret_t EngineVersion(duk_context *ctx) {
  static const int kVersion[] = {5, 8, 1};
  // The magic number is the index: ScriptEngineMinorVersion is installed with 1 and returns 8.
  duk_push_int(ctx, kVersion[duk_get_current_magic(ctx)]);
  return 1;
}
duk_ret_t CollectGarbage(duk_context *ctx) {
  // Reference counting leaves cycles behind; this mark-and-sweep pass collects them, and their
  // finalizers then release the COM objects and arrays they hold.
  duk_gc(ctx, 0);
  return 0;
}

// Expects the target object on the stack top and leaves it there. With a fixed `nargs` Duktape
// pads or cuts the arguments to that count, so `fn` may read all those indices.
void PutFunction(duk_context *ctx, const char *name, duk_c_function fn, duk_idx_t nargs, int magic = 0) {
  duk_push_c_function(ctx, fn, nargs);
  duk_set_magic(ctx, -1, magic);
  duk_put_prop_string(ctx, -2, name);
}

}  // namespace

// Pushes exactly one value: undefined for a null array or a failed copy, otherwise an object with
// its own copy. The caller keeps ownership of `array`.
void PushVBArray(duk_context *ctx, SAFEARRAY *array) {
  SAFEARRAY *copy = nullptr;
  if (!array || FAILED(SafeArrayCopy(array, &copy))) {
    duk_push_undefined(ctx);
    return;
  }
  duk_push_object(ctx);
  duk_push_pointer(ctx, copy);
  duk_put_prop_string(ctx, -2, kArrayKey);
  duk_push_c_function(ctx, VBFinalize, 1);
  duk_set_finalizer(ctx, -2);
  // The prototype comes from the heap stash, so a script that replaces the VBArray global doesn't
  // affect it. InstallGlobals must have run on this heap first.
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, "VBArrayPrototype");
  // The stack is object, stash, prototype, hence -3. This call pops the prototype and the next
  // line pops the stash, leaving the object.
  duk_set_prototype(ctx, -3);
  duk_pop(ctx);
}

// Returns null for non-objects and for objects without the slot. The pointer stays owned by the
// script object.
SAFEARRAY *VBArrayOf(duk_context *ctx, duk_idx_t idx) {
  if (!duk_is_object(ctx, idx)) return nullptr;
  duk_get_prop_string(ctx, idx, kArrayKey);
  auto *array = static_cast<SAFEARRAY *>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return array;
}

// Installs into the global object of `ctx` and leaves the stack as it found it. Running it again
// for a new environment replaces the stashed prototype, which VBArrays made later will use.
void InstallGlobals(duk_context *ctx) {
  duk_push_global_object(ctx);
  PutFunction(ctx, "ActiveXObject", ActiveXObject, 2);
  PutFunction(ctx, "GetObject", GetObject, 2);
  PutFunction(ctx, "ScriptEngine", EngineName, 0);
  PutFunction(ctx, "ScriptEngineMajorVersion", EngineVersion, 0, 0);
  PutFunction(ctx, "ScriptEngineMinorVersion", EngineVersion, 0, 1);
  PutFunction(ctx, "ScriptEngineBuildVersion", EngineVersion, 0, 2);
  PutFunction(ctx, "CollectGarbage", CollectGarbage, 0);

  duk_push_c_function(ctx, Enumerator, 1);
  duk_push_object(ctx);
  PutFunction(ctx, "atEnd", EnumAtEnd, 0);
  PutFunction(ctx, "moveNext", EnumMoveNext, 0);
  PutFunction(ctx, "moveFirst", EnumMoveFirst, 0);
  PutFunction(ctx, "item", EnumItem, 0);
  duk_put_prop_string(ctx, -2, "prototype");
  duk_put_prop_string(ctx, -2, "Enumerator");

  duk_push_c_function(ctx, VBArray, 1);
  duk_push_object(ctx);
  PutFunction(ctx, "dimensions", VBDimensions, 0);
  PutFunction(ctx, "lbound", VBBound, 1, 0);
  PutFunction(ctx, "ubound", VBBound, 1, 1);
  PutFunction(ctx, "getItem", VBGetItem, DUK_VARARGS);
  PutFunction(ctx, "toArray", VBToArray, 0);
  duk_push_heap_stash(ctx);
  // The stash gets a duplicate, because the original must stay on the stack to become the
  // constructor's `prototype`.
  duk_dup(ctx, -2);
  duk_put_prop_string(ctx, -2, "VBArrayPrototype");
  duk_pop(ctx);
  duk_put_prop_string(ctx, -2, "prototype");
  duk_put_prop_string(ctx, -2, "VBArray");
  duk_pop(ctx);
}

}  // namespace qv::jscript
