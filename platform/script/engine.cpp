// The engine object: states, named items, parsing and running texts, error reports to the site.
#include "engine.h"

#include <cstdio>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

#include "text.h"

namespace qv::jscript {

std::atomic<LONG> gModuleLocks{0};

namespace {

// Code parsed for a named item runs with the item as `this` and its members as names.
constexpr std::u16string_view kItemPrefix = u"with(this){";
constexpr std::u16string_view kItemSuffix = u"\n}";
constexpr size_t kExpressionCacheSize = 256;
// JScript's error numbers (facility control, 0x800A....).
constexpr HRESULT kSyntaxError = HRESULT(0x800A03EA);
constexpr HRESULT kUndefined = HRESULT(0x800A1391);
constexpr HRESULT kNoSuchMember = HRESULT(0x800A01B6);
constexpr HRESULT kTypeError = HRESULT(0x800A138A);
constexpr HRESULT kRangeError = HRESULT(0x800A13A3);
constexpr HRESULT kUncaught = HRESULT(0x800A139E);
constexpr HRESULT kTimeout = HRESULT(0x800705B4);  // HRESULT_FROM_WIN32(ERROR_TIMEOUT)

DWORD ThreadId() { return DWORD(syscall(SYS_gettid)); }

// `known` equals the terminated `text`. Filters hand the same text for every row, so this runs
// per evaluation: one pass, no length counted first, four units a round. A unit of `text` is
// read only after the one before it matched, so never past its end (`known` holds no zero).
bool SameText(const std::u16string &known, const char16_t *text) {
  const char16_t *k = known.data();
  size_t n = known.size(), i = 0;
  for (; i + 4 <= n; i += 4)
    if (text[i] != k[i] || text[i + 1] != k[i + 1] || text[i + 2] != k[i + 2] || text[i + 3] != k[i + 3]) return false;
  for (; i < n; ++i)
    if (text[i] != k[i]) return false;
  return text[n] == 0;
}

bool IdentifierStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$'; }
bool IdentifierPart(char16_t c) { return IdentifierStart(c) || (c >= u'0' && c <= u'9'); }

// True when the text's brackets balance outside string literals and it has no comment or
// regular expression, so that wrapping it as `return (text)` cannot end the wrapper early.
bool Balanced(std::u16string_view code) {
  int depth = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char16_t c = code[i];
    if (c == u'"' || c == u'\'') {
      for (++i; i < code.size() && code[i] != c; ++i) {
        if (code[i] == u'\n') return false;
        if (code[i] == u'\\') ++i;
      }
      if (i >= code.size()) return false;
      continue;
    }
    if (c == u'/' || c == u';') return false;
    if (c == u'(' || c == u'[' || c == u'{') ++depth;
    if ((c == u')' || c == u']' || c == u'}') && --depth < 0) return false;
  }
  return depth == 0;
}

// False when the text certainly names nothing but member names after '.', literals and a few
// keywords, so that running it without the item's scope (`with`) gives the same result faster.
// Anything unusual (comments, regular expressions, other names, non-ASCII) answers true.
bool NeedsItemScope(std::u16string_view code) {
  static const std::u16string_view kWords[] = {u"this", u"true", u"false", u"null", u"typeof", u"instanceof", u"in", u"void"};
  bool afterDot = false;
  for (size_t i = 0; i < code.size();) {
    char16_t c = code[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++i;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      for (++i; i < code.size() && code[i] != c; ++i) {
        if (code[i] == u'\n') return true;
        if (code[i] == u'\\') ++i;
      }
      ++i;
      afterDot = false;
      continue;
    }
    if (c >= u'0' && c <= u'9') {
      while (i < code.size() && (IdentifierPart(code[i]) || code[i] == u'.')) ++i;
      afterDot = false;
      continue;
    }
    if (IdentifierStart(c)) {
      size_t start = i;
      while (i < code.size() && IdentifierPart(code[i])) ++i;
      if (i < code.size() && code[i] >= 0x80) return true;
      std::u16string_view word = code.substr(start, i - start);
      bool keyword = false;
      for (auto k : kWords) keyword = keyword || word == k;
      if (!afterDot && !keyword) return true;
      afterDot = false;
      continue;
    }
    if (c == u'/' || c >= 0x80) return true;
    afterDot = c == u'.';
    ++i;
  }
  return false;
}

// Duktape's "identifier 'x' undefined" reads as JScript's "'x' is undefined".
std::u16string JScriptMessage(std::u16string message) {
  constexpr std::u16string_view kIdentifier = u"identifier '";
  if (message.rfind(kIdentifier, 0) == 0 && message.size() > kIdentifier.size() + 10 &&
      message.compare(message.size() - 10, 10, u" undefined") == 0)
    return message.substr(kIdentifier.size() - 1, message.size() - 10 - kIdentifier.size() + 1) + u" is undefined";
  // Compile errors end in " (line N)", which the position already tells.
  if (auto at = message.rfind(u" (line "); at != std::u16string::npos && message.back() == u')')
    message.erase(at);
  return message;
}

// Line (0-based) and column of a CESU-8 byte offset into `text`.
void PositionOf(std::u16string_view text, size_t offset, ULONG *line, LONG *column) {
  size_t bytes = 0, unit = 0;
  for (; unit < text.size() && bytes < offset; ++unit) bytes += text[unit] < 0x80 ? 1 : text[unit] < 0x800 ? 2 : 3;
  ULONG lines = 0;
  size_t lineStart = 0;
  for (size_t i = 0; i < unit; ++i)
    if (text[i] == u'\n') ++lines, lineStart = i + 1;
  *line = lines;
  *column = LONG(unit - lineStart);
}

std::u16string LineOf(std::u16string_view text, ULONG line) {
  size_t start = 0;
  for (ULONG n = 0; n < line; ++n) {
    size_t lf = text.find(u'\n', start);
    if (lf == std::u16string_view::npos) return {};
    start = lf + 1;
  }
  size_t end = text.find(u'\n', start);
  std::u16string_view out = text.substr(start, end == std::u16string_view::npos ? text.size() - start : end - start);
  if (!out.empty() && out.back() == u'\r') out.remove_suffix(1);
  return std::u16string(out);
}

// Global object getter of a visible named item.
duk_ret_t ItemGetter(duk_context *ctx) {
  Runtime *rt = Runtime::From(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, "\xFF" "qvItem");
  std::u16string name = GetText(ctx, -1);
  if (!rt->engine) return 0;
  rt->engine->PushItem(ctx, name);
  return 1;
}

// Once an item has GLOBALMEMBERS, a scope outside the global scope holds the members of those
// items: a proxy whose traps ask the items, so script globals win over item members.
bool FindGlobalMember(duk_context *ctx, duk_idx_t key) {
  Runtime *rt = Runtime::From(ctx);
  if (!rt->engine || duk_is_symbol(ctx, key)) return false;
  for (const auto &name : rt->engine->GlobalMemberItems()) {
    rt->engine->PushItem(ctx, name);
    if (HasMember(ctx, -1, key)) return true;  // leaves the item on the stack
    duk_pop(ctx);
  }
  return false;
}

duk_ret_t MembersHas(duk_context *ctx) {
  duk_push_boolean(ctx, FindGlobalMember(ctx, 1));
  return 1;
}

duk_ret_t MembersGet(duk_context *ctx) {
  bool forCall = qvduk_caller_reads_for_call(ctx);
  if (!FindGlobalMember(ctx, 1)) return 0;
  PushMemberValue(ctx, -1, 1, forCall);
  return 1;
}

duk_ret_t MembersSet(duk_context *ctx) {
  if (FindGlobalMember(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_dup(ctx, 2);
    duk_put_prop(ctx, -3);
  }
  duk_push_true(ctx);
  return 1;
}

}  // namespace

// ---- IActiveScriptParse32: the same parser with a 32-bit source cookie --------------------------
class Engine::Parse32 final : public IActiveScriptParse32 {
 public:
  explicit Parse32(Engine *engine) : engine_(engine) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    return static_cast<IActiveScript *>(engine_)->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return static_cast<IActiveScript *>(engine_)->AddRef(); }
  ULONG Release() override { return static_cast<IActiveScript *>(engine_)->Release(); }
  HRESULT InitNew() override { return engine_->InitNew(); }
  HRESULT AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, DWORD, ULONG, DWORD, BSTR *,
                       EXCEPINFO *) override {
    return E_NOTIMPL;
  }
  HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown *context, LPCOLESTR delimiter, DWORD cookie,
                          ULONG startingLine, DWORD flags, VARIANT *result, EXCEPINFO *excepInfo) override {
    return engine_->ParseScriptText(code, itemName, context, delimiter, cookie, startingLine, flags, result,
                                    excepInfo);
  }

 private:
  Engine *engine_;
};

Engine::Engine() : parse32_(new Parse32(this)), thread_(ThreadId()) { ++gModuleLocks; }

Engine::~Engine() {
  Close();
  delete parse32_;
  --gModuleLocks;
}

HRESULT Engine::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv || riid != IID_IActiveScriptParse32) return Object::QueryInterface(riid, ppv);
  *ppv = parse32_;
  AddRef();
  return S_OK;
}

// ---- states and site --------------------------------------------------------------------------
void Engine::ChangeState(SCRIPTSTATE state) {
  if (state == state_) return;
  state_ = state;
  if (site_) site_->OnStateChange(state);
}

HRESULT Engine::SetScriptSite(IActiveScriptSite *site) {
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  return Guard(nullptr, [&] { return ChangeSite(site); });
}

HRESULT Engine::ChangeSite(IActiveScriptSite *site) {
  if (!site) {
    if (site_) site_->Release();
    site_ = nullptr;
    return S_OK;
  }
  if (site_) return E_UNEXPECTED;
  site->AddRef();
  site_ = site;
  thread_ = ThreadId();
  if (state_ == SCRIPTSTATE_UNINITIALIZED && initialized_) ChangeState(SCRIPTSTATE_INITIALIZED);
  return S_OK;
}

HRESULT Engine::GetScriptSite(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!site_) return S_FALSE;
  return site_->QueryInterface(riid, ppv);
}

HRESULT Engine::GetScriptState(SCRIPTSTATE *state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT Engine::SetScriptState(SCRIPTSTATE state) {
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  return Guard(Heap(), [&]() -> HRESULT {
    switch (state) {
      case SCRIPTSTATE_UNINITIALIZED:
        ChangeState(state);
        Reset(false);
        return S_OK;
      case SCRIPTSTATE_INITIALIZED:
      case SCRIPTSTATE_DISCONNECTED:
        ChangeState(state);
        return S_OK;
      case SCRIPTSTATE_STARTED:
      case SCRIPTSTATE_CONNECTED:
        ChangeState(state);
        return RunPending();
      default: return E_INVALIDARG;
    }
  });
}

HRESULT Engine::Close() {
  if (state_ == SCRIPTSTATE_CLOSED) return S_OK;
  Reset(true);  // protects its own heap work: items are released whatever fails there
  ChangeState(SCRIPTSTATE_CLOSED);
  if (site_) site_->Release();
  site_ = nullptr;
  if (rt_) {
    rt_->engine = nullptr;
    rt_->DestroyHeap();
    rt_->Release();
    rt_ = nullptr;
  }
  return S_OK;
}

HRESULT Engine::InitNew() {
  if (state_ == SCRIPTSTATE_CLOSED || initialized_) return E_UNEXPECTED;
  initialized_ = true;
  return Guard(Heap(), [&] {
    Reset(true);
    if (site_) ChangeState(SCRIPTSTATE_INITIALIZED);
    return S_OK;
  });
}

// Forgets items and queued code. The global environment is kept when only pure item expressions
// ran in it (they reach no global); otherwise the next code gets a fresh one. Either way the
// items' objects are let go now: a dropped environment goes only when the next code runs, and
// an object released then (a site's own object, which may reset the engine as it goes) would
// be released inside that run.
void Engine::Reset(bool keepSite) {
  bool keepEnvironment = rt_ && rt_->ctx && !envDirty_ && !envStale_;
  if (rt_ && rt_->ctx) ForgetItemGlobals();
  for (auto &item : items_)
    if (item.object) item.object->Release();
  items_.clear();
  if (rt_) {
    for (auto &p : pending_) rt_->Drop(p.function);
    if (!keepEnvironment)
      for (auto &e : expressions_) rt_->Drop(e.second.id);
  }
  if (!keepEnvironment) lastExpression_ = Compiled{0, nullptr};
  pending_.clear();
  if (!keepEnvironment) {
    expressions_.clear();
    sources_.clear();
    if (touched_) envStale_ = true;
  }
  touched_ = false;
  if (!keepSite) {
    initialized_ = false;
    if (site_) site_->Release();
    site_ = nullptr;
  }
}

void Engine::ForgetItemGlobals() {
  duk_context *ctx = rt_->ctx;
  for (const auto &item : items_) {
    if (!item.installed || !(item.flags & SCRIPTITEM_ISVISIBLE)) continue;
    Protect(ctx, [&](duk_context *c) {
      duk_push_global_object(c);
      PushText(c, item.name);
      duk_del_prop(c, -2);
    });
  }
  Protect(ctx, [](duk_context *c) {
    duk_push_heap_stash(c);
    duk_del_prop_string(c, -1, "items");  // the wrappers go, releasing the items' objects
    duk_pop(c);
  });
}

// ---- named items -------------------------------------------------------------------------------
Engine::Item *Engine::FindItem(const char16_t *name) {
  for (auto &item : items_)
    if (SameText(item.name, name)) return &item;
  return nullptr;
}

std::vector<std::u16string> Engine::GlobalMemberItems() const {
  std::vector<std::u16string> names;
  for (const auto &item : items_)
    if (item.flags & SCRIPTITEM_GLOBALMEMBERS) names.push_back(item.name);
  return names;
}

HRESULT Engine::AddNamedItem(LPCOLESTR name, DWORD flags) {
  if (!name || !*name) return E_INVALIDARG;
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  return Guard(Heap(), [&] {
    Item *item = FindItem(name);
    if (!item) {
      items_.push_back(Item{name, flags});
      item = &items_.back();
    } else {
      if (item->object) item->object->Release();
      item->object = nullptr;
      item->wrapper = nullptr;
      item->flags = flags;
      item->installed = false;
      if (rt_ && rt_->ctx) {  // forget the object cached for the old item
        duk_push_heap_stash(rt_->ctx);
        if (duk_get_prop_string(rt_->ctx, -1, "items")) {
          PushText(rt_->ctx, name);
          duk_del_prop(rt_->ctx, -2);
        }
        duk_pop_2(rt_->ctx);
      }
    }
    return S_OK;
  });
}

void Engine::PushItem(duk_context *ctx, const std::u16string &name) {
  Item *known = FindItem(name.c_str());
  if (known && known->wrapper) {
    duk_push_heapptr(ctx, known->wrapper);
    return;
  }
  duk_push_heap_stash(ctx);
  if (!duk_get_prop_string(ctx, -1, "items")) {
    duk_pop(ctx);
    duk_push_bare_object(ctx);
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, "items");
  }
  PushText(ctx, name);
  if (duk_get_prop(ctx, -2)) {
    duk_replace(ctx, -3);
    duk_pop(ctx);
    return;
  }
  duk_pop(ctx);  // [ stash items ]
  Item *item = FindItem(name.c_str());
  if (item && !item->object && site_) {
    IUnknown *unk = nullptr;
    if (SUCCEEDED(site_->GetItemInfo(name.c_str(), SCRIPTINFO_IUNKNOWN, &unk, nullptr)) && unk) {
      void *disp = nullptr;
      if (SUCCEEDED(unk->QueryInterface(IID_IDispatch, &disp))) item->object = static_cast<IDispatch *>(disp);
      unk->Release();
    }
  }
  if (!item || !item->object) {
    duk_pop_2(ctx);
    duk_push_undefined(ctx);
    return;
  }
  PushDispatch(ctx, item->object);
  PushText(ctx, name);
  duk_dup(ctx, -2);
  duk_put_prop(ctx, -4);  // items[name] = wrapper
  // Remembered only once the table keeps it alive: a failure above leaves no pointer behind.
  item->wrapper = duk_get_heapptr(ctx, -1);
  duk_replace(ctx, -3);
  duk_pop(ctx);
}

void Engine::InstallItem(Item &item) {
  duk_context *ctx = rt_->ctx;
  touched_ = true;
  if (item.flags & SCRIPTITEM_GLOBALMEMBERS) InstallGlobalMembers();
  if (!(item.flags & SCRIPTITEM_ISVISIBLE)) {
    item.installed = true;
    return;
  }
  // Scripts may have locked the global object: a refused definition (a TypeError) leaves the item
  // unnamed. One that ran out of memory is tried again with the next code.
  duk_errcode_t error = DUK_ERR_NONE;
  item.installed = Protect(ctx, [&](duk_context *c) {
    duk_push_global_object(c);
    PushText(c, item.name);
    duk_push_c_function(c, ItemGetter, 0);
    PushText(c, item.name);
    duk_put_prop_string(c, -2, "\xFF" "qvItem");
    duk_def_prop(c, -3, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
  }, &error) || error == DUK_ERR_TYPE_ERROR;
}

void Engine::InstallGlobalMembers() {
  duk_context *ctx = rt_->ctx;
  duk_push_heap_stash(ctx);
  envDirty_ = true;  // the scope stays with the environment
  if (duk_has_prop_string(ctx, -1, "members")) {
    duk_pop(ctx);
    return;
  }
  static const duk_function_list_entry kTraps[] = {
      {"has", MembersHas, 2}, {"get", MembersGet, 3}, {"set", MembersSet, 4}, {nullptr, nullptr, 0}};
  duk_push_bare_object(ctx);
  duk_push_bare_object(ctx);
  duk_put_function_list(ctx, -1, kTraps);
  duk_push_proxy(ctx, 0);
  qvduk_set_global_fallback(ctx, -1);
  duk_put_prop_string(ctx, -2, "members");
  duk_pop(ctx);
}

HRESULT Engine::EnsureRuntime() {
  if (rt_) return rt_->ctx ? S_OK : E_UNEXPECTED;
  rt_ = Runtime::Create();
  if (!rt_) return E_OUTOFMEMORY;
  rt_->engine = this;
  rt_->safety = safety_;
  timeLimit_ = ExpressionTimeLimit();
  memoryLimit_ = ExpressionMemoryLimit();
  return S_OK;
}

// The runtime and a fresh global environment when one is due; both protect their own building.
HRESULT Engine::EnsureEnvironment() {
  HRESULT hr = EnsureRuntime();
  if (FAILED(hr)) return hr;
  if (envStale_) {
    if (!rt_->NewGlobalEnvironment()) return E_OUTOFMEMORY;
    envStale_ = false;
    envDirty_ = false;
    for (auto &item : items_) item.installed = false, item.wrapper = nullptr;
  }
  return S_OK;
}

void Engine::InstallItems() {
  for (auto &item : items_)
    if (!item.installed) InstallItem(item);
}

template <class F>
HRESULT Engine::InEnvironment(F &&body) {
  return Guard(nullptr, [&] {
    HRESULT hr = EnsureEnvironment();
    if (FAILED(hr)) return hr;
    return Guard(rt_->ctx, [&] {
      InstallItems();
      return body();
    });
  });
}

HRESULT Engine::GetScriptDispatch(LPCOLESTR, IDispatch **dispatch) {
  if (!dispatch) return E_POINTER;
  *dispatch = nullptr;
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  return InEnvironment([&] {
    envDirty_ = true;  // the caller may change globals through it
    duk_context *ctx = rt_->ctx;
    duk_push_global_object(ctx);
    HRESULT hr = NewScriptObject(ctx, -1, dispatch);
    duk_pop(ctx);
    return hr;
  });
}

// ---- threads ----------------------------------------------------------------------------------
HRESULT Engine::GetCurrentScriptThreadID(SCRIPTTHREADID *id) {
  if (!id) return E_POINTER;
  *id = ThreadId();
  return S_OK;
}

HRESULT Engine::GetScriptThreadID(DWORD win32ThreadId, SCRIPTTHREADID *id) {
  if (!id) return E_POINTER;
  *id = win32ThreadId;
  return S_OK;
}

HRESULT Engine::GetScriptThreadState(SCRIPTTHREADID, SCRIPTTHREADSTATE *state) {
  if (!state) return E_POINTER;
  *state = depth_.load() > 0 ? SCRIPTTHREADSTATE_RUNNING : SCRIPTTHREADSTATE_NOTINSCRIPT;
  return S_OK;
}

// May come from another thread: only the interrupt flag, which the interpreter polls, is touched.
HRESULT Engine::InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO *, DWORD) {
  Runtime *rt = rt_;
  if (rt && depth_.load() > 0) __atomic_store_n(&rt->limits.interrupt, 1, __ATOMIC_RELAXED);
  return S_OK;
}

// ---- safety -------------------------------------------------------------------------------------
constexpr DWORD kSafetySupported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA |
                                   INTERFACE_USES_DISPEX | INTERFACE_USES_SECURITY_MANAGER;

// Options are asked for the engine's own interfaces and for the dispatch interfaces of its objects.
bool Engine::SafetyApplies(REFIID riid) {
  if (riid == IID_IDispatch || riid == IID_IDispatchEx) return true;
  void *probe = nullptr;
  if (FAILED(QueryInterface(riid, &probe))) return false;
  static_cast<IUnknown *>(probe)->Release();
  return true;
}

HRESULT Engine::GetInterfaceSafetyOptions(REFIID riid, DWORD *supported, DWORD *enabled) {
  if (!supported || !enabled) return E_POINTER;
  if (!SafetyApplies(riid)) return E_NOINTERFACE;
  *supported = kSafetySupported;
  *enabled = safety_;
  return S_OK;
}

HRESULT Engine::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
  if (!SafetyApplies(riid)) return E_NOINTERFACE;
  if (mask & ~kSafetySupported) return E_FAIL;
  safety_ = (safety_ & ~mask) | (enabled & mask);
  if (rt_) rt_->safety = safety_;
  return S_OK;
}

// ---- parsing and running ----------------------------------------------------------------------
HRESULT Engine::ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown *, LPCOLESTR, DWORDLONG cookie,
                                ULONG startingLine, DWORD flags, VARIANT *result, EXCEPINFO *excepInfo) {
  if (result) VariantInit(result);
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  const char16_t *text = code ? code : u"";
  if (flags & SCRIPTTEXT_ISEXPRESSION) {
    // Filters evaluate one expression over and over. Found compiled, in the current environment
    // with its item's object at hand, it makes no heap call outside its own protected call, so
    // the entry needs no second one.
    Compiled function{0, nullptr};
    Item *item = nullptr;
    bool ran = false;
    HRESULT hr = Guard(nullptr, [&] {
      if (!rt_ || !rt_->ctx || envStale_ || !ItemsInstalled() || !FindExpression(text, itemName, &function, &item) ||
          (item && !item->wrapper))
        return S_OK;
      ran = true;
      touched_ = true;
      return Execute(function, item, true, result, excepInfo);
    });
    if (ran || FAILED(hr)) return hr;
  }
  return InEnvironment([&] { return Parse(text, itemName, cookie, startingLine, flags, result, excepInfo); });
}

bool Engine::ItemsInstalled() const {
  for (const auto &item : items_)
    if (!item.installed) return false;
  return true;
}

// One text: an expression found compiled runs at once; anything else is compiled first, then an
// expression is cached and run, and statements run or wait for the start.
HRESULT Engine::Parse(const char16_t *code, const char16_t *itemName, DWORDLONG cookie, ULONG startingLine,
                      DWORD flags, VARIANT *result, EXCEPINFO *excep) {
  touched_ = true;
  bool expression = (flags & SCRIPTTEXT_ISEXPRESSION) != 0;
  Compiled function{0, nullptr};
  Item *item = nullptr;
  if (expression && FindExpression(code, itemName, &function, &item)) return Execute(function, item, true, result, excep);
  std::u16string itemKey = itemName && FindItem(itemName) ? std::u16string(itemName) : std::u16string();
  size_t index = 0;
  HRESULT hr = Compile(code, itemKey, expression, startingLine, cookie, &function, &index, excep);
  if (FAILED(hr)) return hr;
  item = itemName ? FindItem(itemName) : nullptr;
  if (expression) {
    CacheExpression(itemKey, code, function);
    return Execute(function, item, true, result, excep);
  }
  return RunOrQueue(function, index, item, result, excep);
}

// ---- the expression cache ------------------------------------------------------------------
std::u16string Engine::ExpressionKey(const std::u16string &item, std::u16string_view code) {
  std::u16string key = item;
  key += u'\0';
  key += code;
  return key;
}

// The expression compiled before for the text and item (unknown items count as none).
bool Engine::FindExpression(const char16_t *code, const char16_t *itemName, Compiled *function, Item **item) {
  // Filters evaluate one text over and over: the last one is checked before anything else.
  if (lastExpression_.id && SameText(lastCode_, code)) {
    Item *last = nullptr;
    if (itemName ? SameText(lastItem_, itemName) && (lastItem_.empty() || (last = FindItem(itemName))) : lastItem_.empty()) {
      *function = lastExpression_;
      *item = last;
      return true;
    }
  }
  Item *found = itemName ? FindItem(itemName) : nullptr;
  std::u16string itemKey = found ? std::u16string(itemName) : std::u16string();
  auto it = expressions_.find(ExpressionKey(itemKey, code));
  if (it == expressions_.end()) return false;
  Remember(itemKey, code, it->second);
  *function = it->second;
  *item = found;
  return true;
}

// A full table is emptied at once: filters use a few expressions, so it fills only when texts vary.
void Engine::CacheExpression(const std::u16string &item, std::u16string_view code, Compiled function) {
  if (expressions_.size() >= kExpressionCacheSize) {
    for (auto &e : expressions_) rt_->Drop(e.second.id);
    expressions_.clear();
    lastExpression_ = Compiled{0, nullptr};
  }
  expressions_.emplace(ExpressionKey(item, code), function);
  Remember(item, code, function);
}

// ---- the compile strategy --------------------------------------------------------------------
// Compiles the text, kept as source `*index` for error positions; the function is kept in the
// heap stash. A syntax error is reported (to the site, else in `excep`).
HRESULT Engine::Compile(const char16_t *code, const std::u16string &item, bool expression, ULONG startingLine,
                        DWORDLONG cookie, Compiled *function, size_t *index, EXCEPINFO *excep) {
  duk_context *ctx = rt_->ctx;
  bool scoped = !item.empty() && NeedsItemScope(code);
  Source source{code, startingLine, cookie, scoped ? kItemPrefix.size() : 0};
  std::u16string text = scoped ? std::u16string(kItemPrefix) + source.text + std::u16string(kItemSuffix) : source.text;
  *index = sources_.size();
  sources_.push_back(std::move(source));
  char name[32];
  std::snprintf(name, sizeof(name), "#%zu", *index);
  // A plain expression compiles to a function, which runs faster than eval code; anything
  // else (statements, empty text) is eval code, which also gives the syntax errors.
  bool compiled = false;
  if (expression && Balanced(code)) {
    std::string wrapped = ToCesu8(scoped ? u"function(){with(this){return(" : u"function(){return(") + ToCesu8(code) +
                          (scoped ? "\n)}}" : "\n)}");
    duk_push_string(ctx, name);
    compiled = duk_pcompile_lstring_filename(ctx, DUK_COMPILE_FUNCTION, wrapped.data(), wrapped.size()) == 0;
    if (!compiled) duk_pop(ctx);
  }
  // Only an item expression without free names (a function, `this` the item) leaves globals alone.
  if (!(compiled && !scoped && !item.empty())) envDirty_ = true;
  if (!compiled) {
    std::string bytes = ToCesu8(text);
    duk_push_string(ctx, name);
    if (duk_pcompile_lstring_filename(ctx, expression ? DUK_COMPILE_EVAL : 0, bytes.data(), bytes.size()) != 0) {
      ErrorRecord error = Describe(ctx, -1, true, *index);
      duk_pop(ctx);
      return Report(error, true, excep);
    }
  }
  *function = Compiled{rt_->Keep(ctx, -1), duk_get_heapptr(ctx, -1)};
  duk_pop(ctx);
  return S_OK;
}

// ---- statements: run now, or when the engine is started -------------------------------------
HRESULT Engine::RunOrQueue(Compiled function, size_t index, Item *item, VARIANT *result, EXCEPINFO *excep) {
  if (state_ != SCRIPTSTATE_STARTED && state_ != SCRIPTSTATE_CONNECTED) {
    pending_.push_back(Pending{function.id, index, item ? item->name : std::u16string()});
    return S_OK;
  }
  runningSource_ = index;
  HRESULT hr = Execute(function, item, false, result, excep);
  rt_->Drop(function.id);
  return hr;
}

void Engine::Remember(const std::u16string &item, std::u16string_view code, Compiled function) {
  lastItem_ = item;
  lastCode_.assign(code);
  lastExpression_ = function;
}

HRESULT Engine::RunPending() {
  HRESULT hr = S_OK;
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto &[function, index, itemName] : pending) {
    if (!rt_ || !rt_->ctx) break;
    runningSource_ = index;
    rt_->PushKept(rt_->ctx, function);
    Compiled compiled{function, duk_get_heapptr(rt_->ctx, -1)};
    duk_pop(rt_->ctx);
    // Code parsed for an item runs with the item as `this`, as it would have run at once.
    Item *item = itemName.empty() ? nullptr : FindItem(itemName.c_str());
    HRESULT one = Execute(compiled, item, false, nullptr, nullptr);
    if (FAILED(one) && SUCCEEDED(hr)) hr = one;
    rt_->Drop(function);
  }
  return hr;
}

HRESULT Engine::Execute(Compiled function, Item *item, bool expression, VARIANT *result,
                        EXCEPINFO *excep) {

  if (expression && depth_.load(std::memory_order_relaxed) == 0) {
    if (timeLimit_)
      __atomic_store_n(&rt_->limits.deadline_ms, qvduk_now_ms() + duk_int64_t(timeLimit_), __ATOMIC_RELAXED);
    // The heap may grow by the limit over what it holds as the run starts.
    if (memoryLimit_) rt_->limits.heap_ceiling = rt_->limits.heap_used + memoryLimit_;
  }
  // The function and `this` are pushed without running code (heap pointers, stack checked), so
  // nothing can throw outside the protected call.
  return CallIntoScript(
      [&](duk_context *c) -> duk_int_t {
        if (!duk_check_stack(c, 2)) {
          duk_push_string(c, "out of memory");
          return DUK_EXEC_ERROR;
        }
        duk_push_heapptr(c, function.function);
        if (!item) duk_push_undefined(c);
        else if (item->wrapper) duk_push_heapptr(c, item->wrapper);
        else PushItem(c, std::u16string(item->name));  // a copy: the site may add items meanwhile
        return duk_pcall_method(c, 0);
      },
      result, excep);
}

// Only the script thread changes the depth (other threads just read it), so a plain store does
// without the locked update that would cost every evaluation.
bool Engine::Enter() {
  int depth = depth_.load(std::memory_order_relaxed);
  depth_.store(depth + 1, std::memory_order_release);
  bool outer = depth == 0;
  if (outer && site_) site_->OnEnterScript();
  return outer;
}

HRESULT Engine::Leave(duk_context *ctx, duk_int_t rc, bool outer, VARIANT *result, EXCEPINFO *excep) {
  HRESULT hr = S_OK;
  ErrorRecord bound;
  if (rc == DUK_EXEC_SUCCESS && outer && rt_->limits.heap_passed && PastBounds(bound)) {
    // A run whose heap passed its limit fails even when the script caught the engine's
    // error. (Time spent in calls out of the script, a modal dialog say, is no script's
    // running time: the time limit stops the script itself only.)
    hr = Report(bound, outer, excep);
  } else if (rc == DUK_EXEC_SUCCESS) {
    if (result) hr = ToVariant(ctx, -1, result);
  } else {
    ErrorRecord error = Describe(ctx, -1, false, runningSource_);
    hr = Report(error, outer, excep);
  }
  duk_pop(ctx);
  depth_.store(depth_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  if (outer) {
    __atomic_store_n(&rt_->limits.deadline_ms, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&rt_->limits.interrupt, 0, __ATOMIC_RELAXED);
    rt_->limits.heap_ceiling = 0;
    rt_->limits.heap_passed = 0;
    if (site_) site_->OnLeaveScript();
  }
  return hr;
}

namespace {

// What a thrown value says about itself. Its properties may be getters that throw, so they are
// read inside a protected call, and whatever could be read is used.
struct ThrownValue {
  bool isError = false;
  std::u16string text, name, description, message, source, file;
  bool hasNumber = false;
  int number = 0, line = 0;
  double offset = -1;
};

ThrownValue ReadThrown(duk_context *ctx, duk_idx_t idx) {
  ThrownValue v;
  duk_dup(ctx, idx);
  Protect(ctx, [&](duk_context *c) {
    auto text = [&](const char *key) {
      std::u16string out;
      if (duk_get_prop_string(c, -1, key) && !duk_is_undefined(c, -1)) out = GetText(c, -1);
      duk_pop(c);
      return out;
    };
    v.isError = duk_is_error(c, -1);
    if (!v.isError) {
      duk_dup_top(c);
      v.text = GetText(c, -1);
      duk_pop(c);
      return;
    }
    v.name = text("name");
    v.source = text("\xFF" "qvSource");
    v.file = text("fileName");
    if (duk_get_prop_string(c, -1, "\xFF" "qvOffset") && duk_is_number(c, -1)) v.offset = duk_get_number(c, -1);
    duk_pop(c);
    if (duk_get_prop_string(c, -1, "lineNumber") && duk_is_number(c, -1)) v.line = duk_get_int(c, -1);
    duk_pop(c);
    if (duk_get_prop_string(c, -1, "number") && duk_is_number(c, -1)) v.hasNumber = true, v.number = duk_get_int(c, -1);
    duk_pop(c);
    v.message = text("message");
    v.description = text("description");
  });
  duk_pop(ctx);
  return v;
}

// "#12" -> 12; anything else -> npos.
size_t SourceIndexOf(const std::u16string &file) {
  if (file.size() < 2 || file.size() > 10 || file[0] != u'#') return std::string::npos;
  size_t n = 0;
  for (size_t i = 1; i < file.size(); ++i) {
    if (file[i] < u'0' || file[i] > u'9') return std::string::npos;
    n = n * 10 + size_t(file[i] - u'0');
  }
  return n;
}

}  // namespace

ErrorRecord Engine::Describe(duk_context *ctx, duk_idx_t idx, bool compiling, size_t sourceIndex) {
  ErrorRecord error;
  error.source = compiling ? u"JScript compilation error" : u"JScript runtime error";
  ThrownValue thrown = ReadThrown(ctx, idx);
  if (!thrown.isError) {
    error.description = thrown.text;
    error.scode = kUncaught;
  } else {
    error.description = JScriptMessage(thrown.description.empty() ? thrown.message : thrown.description);
    if (!thrown.source.empty()) error.source = thrown.source;
    const std::u16string &name = thrown.name;
    if (thrown.hasNumber) error.scode = HRESULT(thrown.number);
    else error.scode = compiling || name == u"SyntaxError" ? kSyntaxError
                     : name == u"ReferenceError"           ? kUndefined
                     : name == u"TypeError"                ? (error.description.find(u"not callable") != std::u16string::npos ? kNoSuchMember : kTypeError)
                     : name == u"RangeError"               ? kRangeError
                                                           : kUncaught;
    if (!compiling) {
      if (size_t index = SourceIndexOf(thrown.file); index != std::string::npos) sourceIndex = index;
      error.line = ULONG(std::max(1, thrown.line) - 1);
    }
  }
  if (!compiling) PastBounds(error);
  if (sourceIndex >= sources_.size()) return error;
  const Source &source = sources_[sourceIndex];
  if (compiling && thrown.offset >= 0) {
    std::u16string text = source.prefix ? std::u16string(kItemPrefix) + source.text : source.text;
    PositionOf(text, size_t(thrown.offset), &error.line, &error.column);
    if (error.line == 0) error.column = std::max<LONG>(0, error.column - LONG(source.prefix));
  }
  error.lineText = LineOf(source.text, error.line);
  if (error.line == 0 && source.prefix && error.lineText.empty()) error.lineText = LineOf(source.text, 0);
  error.line += source.startLine;
  error.cookie = source.cookie;
  return error;
}

bool Engine::PastBounds(ErrorRecord &error) const {
  if (__atomic_load_n(&rt_->limits.interrupt, __ATOMIC_RELAXED)) {
    error.scode = E_ABORT;
    error.description = u"Script interrupted";
  } else if (rt_->limits.heap_passed) {
    error.scode = E_OUTOFMEMORY;
    error.description = u"Script needed more memory than its limit";
  } else if (rt_->limits.deadline_ms && qvduk_now_ms() >= rt_->limits.deadline_ms) {
    error.scode = kTimeout;
    error.description = u"Script ran longer than its time limit";
  } else {
    return false;
  }
  if (error.source.empty()) error.source = u"JScript runtime error";
  return true;
}

HRESULT Engine::Report(const ErrorRecord &error, bool toSite, EXCEPINFO *excep) {
  if (toSite && site_) {
    if (IActiveScriptError *report = NewScriptError(error)) {
      HRESULT taken = site_->OnScriptError(report);
      report->Release();
      if (SUCCEEDED(taken)) return SCRIPT_E_REPORTED;
    }
  }
  if (excep) FillExcepInfo(error, excep);
  return DISP_E_EXCEPTION;
}

}  // namespace qv::jscript
