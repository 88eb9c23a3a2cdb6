// Running one filter expression through the JScript engine: the module's engine source
// (iModuleScript) and the code object (iScriptCode) that is the engine's site and the
// expression's `this`. Every engine instance runs sandboxed: no object creation or binding
// from a script, and the engine's expression time limit bounds every run.
#pragma once
#include <atomic>
#include <win32/activscp.h>
#include "automation/dispatch.h"
#include <string>

// Gives the engine the safety options for untrusted data and callers, so that it refuses
// ActiveXObject and GetObject. false when the engine does not take them.
bool SandboxEngine(IActiveScript *engine);

// The engine source: the JScript engine's class factory, one per loaded module.
class iModuleScript : public IUnknown {
 public:
  // Gets the class factory of "jscript": from jscript.dll loaded by full path, else through
  // the registration. *result: S_OK with a factory, E_FAIL without.
  explicit iModuleScript(HRESULT *result);
  iModuleScript(const iModuleScript &) = delete;
  iModuleScript &operator=(const iModuleScript &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetHost(IUnknown *) { return S_OK; }
  // A new sandboxed engine for IID_IActiveScript: E_FAIL without a class factory or when the
  // engine refuses the safety options, E_NOINTERFACE for any other interface.
  HRESULT QueryHostInterface(REFIID riid, void **ppv);
  bool HasFactory() const { return factory != nullptr; }

 private:
  virtual ~iModuleScript();
  std::atomic<LONG> refs{1};
  IClassFactory *factory = nullptr;
};

// The module's engine source (made on first need; null when it cannot be had), and the
// module's attach and detach of it.
iModuleScript *ModuleScriptSource();
void AttachModuleScript();
void DetachModuleScript();
// A new sandboxed engine from the module's source.
HRESULT NewModuleEngine(IActiveScript **engine);

// The code object over one engine instance.
class iScriptCode : public bDispatch, public IActiveScriptSite {
 public:
  static constexpr DISPID kRowOffset = 26;
  static constexpr DISPID kExtern = 3;

  explicit iScriptCode(IActiveScript *engine);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // Runs the expression with the row object (may be null); the expression's value in
  // *result (VT_EMPTY when it gave none). The engine's HRESULT; E_FAIL without a parser.
  HRESULT Run(const WCHAR *expression, IDispatch *row, VARIANT *result);
  // Appends the last error (description, then " (source)") at `at`; the new end.
  size_t AppendErrorText(std::u16string &text, size_t at) const;
  const EXCEPINFO &LastError() const { return error; }

  // ---- IDispatchEx: the row object's fields, then `extern` ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IActiveScriptSite ----
  HRESULT GetLCID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **info) override;
  HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return E_NOTIMPL; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return E_NOTIMPL; }
  HRESULT OnScriptError(IActiveScriptError *scriptError) override;
  HRESULT OnEnterScript() override { return E_NOTIMPL; }
  HRESULT OnLeaveScript() override { return E_NOTIMPL; }

 protected:
  ~iScriptCode() override;

 private:
  void CleanUp(bool clearError);
  void ClearError();

  IActiveScript *engine;
  IActiveScriptParse64 *parse = nullptr;
  IDispatch *row = nullptr;
  EXCEPINFO error{};
};
