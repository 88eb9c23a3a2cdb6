// The engine's Duktape heap: creation, global environments, values kept for COM, error objects.
#include "runtime.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <win32/wstring.h>

#include "text.h"

namespace qv::jscript {
namespace {

[[noreturn]] void Fatal(void *, const char *message) {
  // Duktape calls this only for errors outside any protected call, which the module never makes.
  std::fprintf(stderr, "jscript: fatal script engine error: %s\n", message ? message : "");
  std::abort();
}

// Keeps error positions of compile errors (Duktape.errCreate runs while the compiler still stands
// on the failing token).
duk_ret_t OnErrorCreate(duk_context *ctx) {
  duk_size_t offset = 0;
  duk_int_t line = 0;
  if (duk_is_object(ctx, 0) && qvduk_compile_position(ctx, &offset, &line)) {
    duk_push_number(ctx, double(offset));
    duk_put_prop_string(ctx, 0, "\xFF" "qvOffset");
  }
  duk_dup(ctx, 0);
  return 1;
}

// Allocations left before the next one fails, on this thread (-1: none fails).
thread_local long tAllocationsLeft = -1;

bool AllocationFails() {
  if (tAllocationsLeft < 0) return false;
  if (tAllocationsLeft == 0) return true;
  --tAllocationsLeft;
  return false;
}

// Every block starts with its size, so that the heap's bytes can be counted and bounded.
struct alignas(std::max_align_t) BlockHeader {
  duk_size_t size;
};
constexpr size_t kHeader = sizeof(BlockHeader);

BlockHeader *HeaderOf(void *ptr) { return reinterpret_cast<BlockHeader *>(static_cast<char *>(ptr) - kHeader); }

// A run gets no memory past its heap ceiling; the refusal is marked, so that the interrupt
// check stops the script even when it catches the error.
bool Refused(qvduk_limits *limits, duk_size_t growth) {
  if (!limits || !limits->heap_ceiling) return false;
  if (growth <= limits->heap_ceiling && limits->heap_used <= limits->heap_ceiling - growth) return false;
  limits->heap_passed = 1;
  return true;
}

void *HeapAlloc(void *udata, duk_size_t size) {
  auto *limits = static_cast<qvduk_limits *>(udata);
  if (AllocationFails() || Refused(limits, size) || size > SIZE_MAX - kHeader) return nullptr;
  void *block = std::malloc(kHeader + size);
  if (!block) return nullptr;
  static_cast<BlockHeader *>(block)->size = size;
  if (limits) limits->heap_used += size;
  return static_cast<char *>(block) + kHeader;
}
void HeapFree(void *udata, void *ptr) {
  if (!ptr) return;
  auto *limits = static_cast<qvduk_limits *>(udata);
  BlockHeader *header = HeaderOf(ptr);
  if (limits) limits->heap_used -= header->size;
  std::free(header);
}
void *HeapRealloc(void *udata, void *ptr, duk_size_t size) {
  if (!ptr) return HeapAlloc(udata, size);
  if (!size) {
    HeapFree(udata, ptr);
    return nullptr;
  }
  // Shrinking always succeeds, as the library expects (but for the fault injection of tests).
  if (AllocationFails()) return nullptr;
  auto *limits = static_cast<qvduk_limits *>(udata);
  BlockHeader *header = HeaderOf(ptr);
  const duk_size_t old = header->size;
  if ((size > old && Refused(limits, size - old)) || size > SIZE_MAX - kHeader) return nullptr;
  auto *moved = static_cast<BlockHeader *>(std::realloc(header, kHeader + size));
  if (!moved) return nullptr;
  moved->size = size;
  if (limits) limits->heap_used = limits->heap_used - old + size;
  return reinterpret_cast<char *>(moved) + kHeader;
}

}  // namespace

long FailHeapAllocationsAfter(long count) {
  long left = tAllocationsLeft;
  tAllocationsLeft = count;
  return left;
}

Runtime *Runtime::Create() {
  auto *rt = new (std::nothrow) Runtime;
  if (!rt) return nullptr;
  rt->heap = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, &rt->limits, Fatal);
  if (!rt->heap || !rt->NewGlobalEnvironment()) {
    rt->Release();
    return nullptr;
  }
  return rt;
}

Runtime *Runtime::From(duk_context *ctx) {
  duk_memory_functions funcs;
  duk_get_memory_functions(ctx, &funcs);
  return reinterpret_cast<Runtime *>(funcs.udata);
}

void Runtime::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  DestroyHeap();
  delete this;
}

void Runtime::DestroyHeap() {
  if (!heap) return;
  duk_context *h = heap;
  heap = nullptr;
  ctx = nullptr;
  duk_destroy_heap(h);  // finalizers release the COM objects scripts still held
  comTargets.clear();
  lastTarget = nullptr;
  lastRef = nullptr;
}

bool Runtime::NewGlobalEnvironment() {
  if (!heap) return false;
  // Built on the side and put in place last: a failure leaves the current environment as it was.
  duk_context *env = nullptr;
  return Protect(heap, [&](duk_context *h) {
    duk_push_thread_new_globalenv(h);
    env = duk_get_context(h, -1);
    duk_push_global_object(env);
    duk_get_prop_string(env, -1, "Duktape");
    duk_push_c_function(env, OnErrorCreate, 1);
    duk_put_prop_string(env, -2, "errCreate");
    duk_pop(env);
    duk_del_prop_string(env, -1, "Duktape");  // not part of JScript
    duk_get_prop_string(env, -1, "Date");       // the constructor, safe from scripts that replace it
    duk_push_heap_stash(env);
    duk_swap_top(env, -2);
    duk_put_prop_string(env, -2, "Date");
    duk_pop_2(env);
    InstallBridge(env);
    InstallGlobals(env);
    duk_push_heap_stash(h);
    duk_dup(h, -2);
    duk_put_prop_string(h, -2, "env");  // keeps the thread alive; the old one may go
    ctx = env;
    duk_del_prop_string(h, -1, "items");    // objects of the old environment's named items
    duk_del_prop_string(h, -1, "members");  // the scope of its items' members
    duk_pop_2(h);
  });
}

uint32_t Runtime::Keep(duk_context *c, duk_idx_t idx) {
  idx = duk_normalize_index(c, idx);
  uint32_t id = nextStashId++;
  duk_push_heap_stash(c);
  if (!duk_get_prop_string(c, -1, "r")) {
    duk_pop(c);
    duk_push_bare_object(c);
    duk_dup_top(c);
    duk_put_prop_string(c, -3, "r");
  }
  duk_dup(c, idx);
  duk_put_prop_index(c, -2, id);
  duk_pop_2(c);
  return id;
}

void Runtime::PushKept(duk_context *c, uint32_t id) {
  duk_push_heap_stash(c);
  duk_get_prop_string(c, -1, "r");
  duk_get_prop_index(c, -1, id);
  duk_replace(c, -3);
  duk_pop(c);
}

void Runtime::Drop(uint32_t id) {
  if (!ctx) return;
  // Also reached from Release outside any entry's guard; a failure leaves the value until the heap goes.
  Protect(ctx, [&](duk_context *c) {
    duk_push_heap_stash(c);
    if (duk_get_prop_string(c, -1, "r")) duk_del_prop_index(c, -1, id);
    duk_pop_2(c);
  });
}

std::u16string HresultText(HRESULT hr) {
  struct Known {
    HRESULT hr;
    const char16_t *text;
  };
  static const Known kKnown[] = {
      {E_NOTIMPL, u"Not implemented"},
      {E_NOINTERFACE, u"No such interface supported"},
      {E_POINTER, u"Invalid pointer"},
      {E_ABORT, u"Operation aborted"},
      {E_FAIL, u"Unspecified error"},
      {E_UNEXPECTED, u"Catastrophic failure"},
      {E_ACCESSDENIED, u"Access is denied"},
      {E_OUTOFMEMORY, u"Out of memory"},
      {E_INVALIDARG, u"The parameter is incorrect"},
      {DISP_E_MEMBERNOTFOUND, u"Member not found"},
      {DISP_E_UNKNOWNNAME, u"Unknown name"},
      {DISP_E_TYPEMISMATCH, u"Type mismatch"},
      {DISP_E_BADPARAMCOUNT, u"Invalid number of parameters"},
      {DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional"},
      {DISP_E_OVERFLOW, u"Overflow"},
      {DISP_E_BADINDEX, u"Invalid index"},
      {DISP_E_NONAMEDARGS, u"Does not support named arguments"},
      {DISP_E_BADVARTYPE, u"Bad variable type"},
      {DISP_E_DIVBYZERO, u"Division by zero"},
      {REGDB_E_CLASSNOTREG, u"Class not registered"},
      {CO_E_CLASSSTRING, u"Invalid class string"},
      {CLASS_E_NOAGGREGATION, u"Class does not support aggregation"},
  };
  for (const auto &k : kKnown)
    if (k.hr == hr) return k.text;
  char16_t buf[40];
  swprintf(buf, 40, u"Error 0x%08X", unsigned(hr));
  return buf;
}

void PushError(duk_context *ctx, HRESULT hr, std::u16string_view description, std::u16string_view source) {
  std::string text = ToCesu8(description);
  // Blamed on the script line that called, not on this C++ line.
  duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", text.c_str());
  duk_push_int(ctx, int32_t(hr));
  duk_put_prop_string(ctx, -2, "number");
  duk_push_lstring(ctx, text.data(), text.size());
  duk_put_prop_string(ctx, -2, "description");
  if (!source.empty()) {
    PushText(ctx, source);
    duk_put_prop_string(ctx, -2, "\xFF" "qvSource");
  }
}

void PushComError(duk_context *ctx, HRESULT hr, EXCEPINFO *excep) {
  if (hr != DISP_E_EXCEPTION || !excep) {
    PushError(ctx, hr, HresultText(hr));
    return;
  }
  if (excep->pfnDeferredFillIn) excep->pfnDeferredFillIn(excep);
  HRESULT code = excep->scode ? excep->scode : excep->wCode ? HRESULT(0x80040200u + excep->wCode) : hr;
  std::u16string description = excep->bstrDescription ? std::u16string(excep->bstrDescription, SysStringLen(excep->bstrDescription))
                                                      : HresultText(code);
  std::u16string source = excep->bstrSource ? std::u16string(excep->bstrSource, SysStringLen(excep->bstrSource))
                                            : std::u16string();
  SysFreeString(excep->bstrSource);
  SysFreeString(excep->bstrDescription);
  SysFreeString(excep->bstrHelpFile);
  *excep = EXCEPINFO{};
  PushError(ctx, code, description, source);
}

}  // namespace qv::jscript
