// The JScript engine object: IActiveScript, IActiveScriptParse(32/64) and IObjectSafety over one Duktape heap.
#pragma once
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>
#include <win32/activscp.h>

#include "qvcom/unknown.h"
#include "runtime.h"

namespace qv::jscript {

// What the engine reports through IActiveScriptError.
struct ErrorRecord {
  HRESULT scode = E_FAIL;
  std::u16string description;
  std::u16string source;
  DWORDLONG cookie = 0;
  ULONG line = 0;   // 0-based, counted from the text's starting line number
  LONG column = 0;  // 0-based UTF-16 units
  std::u16string lineText;
};

// Live engines and class-object locks: the module may unload at 0.
extern std::atomic<LONG> gModuleLocks;

IActiveScriptError *NewScriptError(const ErrorRecord &record);  // nullptr when out of memory
void FillExcepInfo(const ErrorRecord &record, EXCEPINFO *info);
// Milliseconds an expression may run (HKCU\Software\Quorvix\Script, ExpressionTimeout; 0: no limit).
DWORD ExpressionTimeLimit();
// Bytes an expression's run may add to its engine's heap (HKCU\Software\Quorvix\Script,
// ExpressionMemoryLimit; 0: no limit).
DWORD ExpressionMemoryLimit();

class Engine final : public qv::com::Object<qv::com::Answers<IActiveScript, IID_IActiveScript>,
                                           qv::com::Answers<IActiveScriptParse64, IID_IActiveScriptParse64>,
                                           qv::com::Answers<IObjectSafety, IID_IObjectSafety>> {
 public:
  Engine();

  // IUnknown: the list above, and the 32-bit parser (a part of its own)
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // IActiveScript
  HRESULT SetScriptSite(IActiveScriptSite *site) override;
  HRESULT GetScriptSite(REFIID riid, void **ppv) override;
  HRESULT SetScriptState(SCRIPTSTATE state) override;
  HRESULT GetScriptState(SCRIPTSTATE *state) override;
  HRESULT Close() override;
  HRESULT AddNamedItem(LPCOLESTR name, DWORD flags) override;
  HRESULT AddTypeLib(REFGUID, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT GetScriptDispatch(LPCOLESTR itemName, IDispatch **dispatch) override;
  HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID *id) override;
  HRESULT GetScriptThreadID(DWORD win32ThreadId, SCRIPTTHREADID *id) override;
  HRESULT GetScriptThreadState(SCRIPTTHREADID id, SCRIPTTHREADSTATE *state) override;
  HRESULT InterruptScriptThread(SCRIPTTHREADID id, const EXCEPINFO *excepInfo, DWORD flags) override;
  HRESULT Clone(IActiveScript **) override { return E_NOTIMPL; }

  // IActiveScriptParse64
  HRESULT InitNew() override;
  HRESULT AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, DWORDLONG, ULONG, DWORD, BSTR *,
                       EXCEPINFO *) override {
    return E_NOTIMPL;
  }
  HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown *context, LPCOLESTR delimiter,
                          DWORDLONG cookie, ULONG startingLine, DWORD flags, VARIANT *result,
                          EXCEPINFO *excepInfo) override;

  // IObjectSafety
  HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD *supported, DWORD *enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) override;

  // Runs `run(ctx)` (a protected call leaving one value) as a call into script: the site hears
  // OnEnterScript/OnLeaveScript around the outermost call and OnScriptError for its errors.
  template <class F>
  HRESULT CallIntoScript(F &&run, VARIANT *result, EXCEPINFO *excep) {
    duk_context *ctx = rt_ ? rt_->ctx : nullptr;
    if (!ctx) return E_UNEXPECTED;
    bool outer = Enter();
    duk_int_t rc = run(ctx);
    return Leave(ctx, rc, outer, result, excep);
  }

  // The item's object (GetItemInfo on first need), pushed; undefined when the site has none.
  void PushItem(duk_context *ctx, const std::u16string &name);
  // Names of the items whose members are globals, in the order they were added.
  std::vector<std::u16string> GlobalMemberItems() const;

 private:
  class Parse32;
  struct Item {
    std::u16string name;
    DWORD flags = 0;
    IDispatch *object = nullptr;  // from the site, on first need
    bool installed = false;       // its global exists in the current environment
    void *wrapper = nullptr;      // its script object (kept in the heap stash), once made
  };
  struct Compiled {
    uint32_t id;  // kept in the heap stash
    void *function;
  };
  struct Source {
    std::u16string text;
    ULONG startLine = 0;
    DWORDLONG cookie = 0;
    size_t prefix = 0;  // units of the wrapper before the text on its first line
  };

  ~Engine() override;
  duk_context *Heap() const { return rt_ ? rt_->ctx : nullptr; }
  HRESULT EnsureRuntime();
  HRESULT EnsureEnvironment();
  void InstallItems();
  bool ItemsInstalled() const;
  // Runs body() guarded in the current global environment (made first when due), its items installed.
  template <class F>
  HRESULT InEnvironment(F &&body);
  HRESULT ChangeSite(IActiveScriptSite *site);
  void InstallItem(Item &item);
  void InstallGlobalMembers();
  void Reset(bool keepSite);
  void ForgetItemGlobals();
  void ChangeState(SCRIPTSTATE state);
  HRESULT RunPending();
  void Remember(const std::u16string &item, std::u16string_view code, Compiled function);
  HRESULT Parse(const char16_t *code, const char16_t *itemName, DWORDLONG cookie, ULONG startingLine, DWORD flags,
                VARIANT *result, EXCEPINFO *excep);
  static std::u16string ExpressionKey(const std::u16string &item, std::u16string_view code);
  bool FindExpression(const char16_t *code, const char16_t *itemName, Compiled *function, Item **item);
  void CacheExpression(const std::u16string &item, std::u16string_view code, Compiled function);
  HRESULT Compile(const char16_t *code, const std::u16string &item, bool expression, ULONG startingLine,
                  DWORDLONG cookie, Compiled *function, size_t *index, EXCEPINFO *excep);
  HRESULT RunOrQueue(Compiled function, size_t index, Item *item, VARIANT *result, EXCEPINFO *excep);
  // `item`: the named item the code runs for (`this`), or nullptr.
  HRESULT Execute(Compiled function, Item *item, bool expression, VARIANT *result,
                  EXCEPINFO *excep);
  bool Enter();
  HRESULT Leave(duk_context *ctx, duk_int_t rc, bool outer, VARIANT *result, EXCEPINFO *excep);
  ErrorRecord Describe(duk_context *ctx, duk_idx_t error, bool compiling, size_t sourceIndex);
  HRESULT Report(const ErrorRecord &error, bool toSite, EXCEPINFO *excep);
  // When the running script was interrupted or passed its heap or time bound: the error
  // that says so in `error` (its code and description), and true.
  bool PastBounds(ErrorRecord &error) const;
  Item *FindItem(const char16_t *name);
  bool SafetyApplies(REFIID riid);

  Parse32 *parse32_ = nullptr;
  Runtime *rt_ = nullptr;
  IActiveScriptSite *site_ = nullptr;
  SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
  bool initialized_ = false;  // InitNew done since the last reset
  bool envStale_ = false;     // the global environment has seen code since the last reset
  bool touched_ = false;      // code ran or items were installed in the current environment
  bool envDirty_ = false;     // code that may have changed globals ran in it
  std::atomic<int> depth_{0};
  DWORD safety_ = 0;
  DWORD thread_ = 0;
  DWORD timeLimit_ = 1000;
  DWORD memoryLimit_ = 0;
  std::vector<Item> items_;
  std::vector<Source> sources_;
  // Compiled code waiting for STARTED, its source and the item it was parsed for (its `this`).
  struct Pending {
    uint32_t function;
    size_t source;
    std::u16string item;
  };
  std::vector<Pending> pending_;
  std::unordered_map<std::u16string, Compiled> expressions_;  // compiled expressions by item and text
  size_t runningSource_ = 0;
  std::u16string lastItem_, lastCode_;  // the expression run last, found without the table
  Compiled lastExpression_{0, nullptr};
};

}  // namespace qv::jscript
