// The Duktape heap of one engine and what the COM bridge shares about it.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <win32/activscp.h>

#include "duk_unit.h"

namespace qv::jscript {

class Engine;
struct ComRef;

// Owns the heap. Script objects handed to COM keep the runtime alive; Close() destroys the
// heap early (breaking cycles between script and COM objects) and leaves those objects dead.
struct Runtime {
  qvduk_limits limits{};  // first member: the heap's user data points here
  std::atomic<ULONG> refs{1};
  duk_context *heap = nullptr;  // the heap's first thread
  duk_context *ctx = nullptr;   // thread of the current global environment
  Engine *engine = nullptr;     // cleared when the engine goes
  DWORD safety = 0;             // INTERFACESAFE_* options in force
  uint32_t nextStashId = 1;
  // Proxy targets of live COM wrappers (entries leave in the target's finalizer).
  std::unordered_map<void *, ComRef *> comTargets;
  void *lastTarget = nullptr;  // the entry found last
  ComRef *lastRef = nullptr;

  static Runtime *Create();
  static Runtime *From(duk_context *ctx);
  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  void DestroyHeap();
  // A fresh global environment (globals of earlier scripts gone); false when out of memory.
  bool NewGlobalEnvironment();

  // Values kept for COM: stash["r"][id].
  uint32_t Keep(duk_context *c, duk_idx_t idx);
  void PushKept(duk_context *c, uint32_t id);
  void Drop(uint32_t id);
};

// Runs fn(ctx) inside a protected call, for anything that may run script code (getters,
// proxies) or allocate in the heap from outside script; false when it threw (`error`: the
// thrown value's error code). The stack is as before either way.
template <class F>
bool Protect(duk_context *ctx, F &&fn, duk_errcode_t *error = nullptr) {
  using Fn = std::remove_reference_t<F>;
  auto body = [](duk_context *c, void *udata) -> duk_ret_t {
    (*static_cast<Fn *>(udata))(c);
    return 0;
  };
  bool ok = duk_safe_call(ctx, body, &fn, 0, 1) == DUK_EXEC_SUCCESS;
  if (!ok && error) *error = duk_get_error_code(ctx, -1);
  duk_pop(ctx);
  return ok;
}

// The edge of every COM entry of the engine: body() answers the entry's HRESULT, and a C++
// exception it throws ends here as E_OUTOFMEMORY (allocation) or E_FAIL. Given the heap's
// current thread, the body runs inside a protected call on it, so that a Duktape error
// outside script code (the heap out of memory, a value stack at its limit) ends as
// E_OUTOFMEMORY too instead of as a fatal error. Script code runs inside protected calls of
// its own, which report its errors.
template <class F>
HRESULT Guard(duk_context *ctx, F &&body) noexcept {
  HRESULT hr = E_FAIL;
  auto run = [&] {
    try {
      hr = body();
    } catch (const std::bad_alloc &) {
      hr = E_OUTOFMEMORY;
    } catch (const std::exception &) {
      hr = E_FAIL;
    }
  };
  if (!ctx) {
    try {  // no heap involved: anything else thrown is ours to end here too
      run();
    } catch (...) {
      hr = E_FAIL;
    }
    return hr;
  }
  duk_errcode_t error = DUK_ERR_NONE;
  if (!Protect(ctx, [&](duk_context *) { run(); }, &error))
    hr = error == DUK_ERR_ERROR || error == DUK_ERR_RANGE_ERROR ? E_OUTOFMEMORY : E_FAIL;
  return hr;
}

// Test support: on the calling thread, heap allocations fail once `count` more have been made
// (-1: none fails). Answers how many were left of the count set before (-1: none was set).
long FailHeapAllocationsAfter(long count);

// Pushes an Error with the text, the HRESULT as its "number" and, when given, a source.
void PushError(duk_context *ctx, HRESULT hr, std::u16string_view description, std::u16string_view source = {});
// Pushes the error a failed COM call reports (EXCEPINFO with DISP_E_EXCEPTION, or the HRESULT alone).
void PushComError(duk_context *ctx, HRESULT hr, EXCEPINFO *excep);
// A readable text for an HRESULT without exception information.
std::u16string HresultText(HRESULT hr);

// COM -> script: a proxy object over an IDispatch (or a holder of a plain IUnknown).
void PushDispatch(duk_context *ctx, IDispatch *disp);
void PushUnknown(duk_context *ctx, IUnknown *unk);
// wrapper[key] pushed; `forCall`: the value is about to be called (a method is not invoked
// as a property read but handed out as a function). Throws the object's errors.
void PushMemberValue(duk_context *ctx, duk_idx_t wrapper, duk_idx_t key, bool forCall);
bool HasMember(duk_context *ctx, duk_idx_t wrapper, duk_idx_t key);
// The COM object behind a wrapper value (no reference added), or nullptr.
IUnknown *WrappedUnknown(duk_context *ctx, duk_idx_t idx);
// Installs the proxy handler and the hidden functions the bridge uses; once per global environment.
void InstallBridge(duk_context *ctx);

// Values both ways. ToVariant never throws; it fails only for lack of memory.
void PushVariant(duk_context *ctx, const VARIANT *v);
HRESULT ToVariant(duk_context *ctx, duk_idx_t idx, VARIANT *out);

// Script -> COM: an IDispatchEx over the script value at idx (an object or function).
HRESULT NewScriptObject(duk_context *ctx, duk_idx_t idx, IDispatch **out);

// JScript globals: ActiveXObject, GetObject, Enumerator, VBArray, ScriptEngine...
void InstallGlobals(duk_context *ctx);
// VBArray over a copy of a SAFEARRAY; pushes undefined when the copy fails.
void PushVBArray(duk_context *ctx, SAFEARRAY *array);
SAFEARRAY *VBArrayOf(duk_context *ctx, duk_idx_t idx);

}  // namespace qv::jscript
