// iScript: the application's one JScript engine. Other modules (the editor) run script
// texts through IScriptApp01; inside a script the application's members are reachable
// unqualified and as members of "this", "global" and "local".
#pragma once
#include <string>
#include <interfaces/scriptapp.h>
#include <win32/activscp.h>
#include "objects/depmod.h"
#include "objects/unk.h"

class iScript final : public bUnk, public IActiveScriptSite, public IScriptApp01, public IDispatchEx {
 public:
  // application: the application's connector (forwards to the application while it lives).
  explicit iScript(IUnknown *application);
  ~iScript() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IActiveScriptSite ----
  HRESULT GetLCID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **typeInfo) override;
  HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return E_NOTIMPL; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError *error) override;
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }

  // ---- IScriptApp01 ----
  HRESULT Run(const WCHAR *text, ULONG length) override;
  HRESULT GetErrorText(WCHAR *buffer, ULONG *size) override;

  // ---- IDispatchEx: the application's members ----
  HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                 EXCEPINFO *excep, UINT *argErr) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR *) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID *) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown **parent) override;

  IScriptApp01 *ScriptApp() { return this; }
  bool HasEngine() const { return engine != nullptr; }
  // At the application's shut-down: the application is let go and the engine closed; the
  // caller's reference is released.
  void Detach();

 private:
  void ClearError();
  void CloseEngine();
  IDispatchEx *Application();  // a new reference, or null
  // Index behind the next line feed at or after `at`, or the length when none comes first.
  static ULONG NextLineStart(const WCHAR *text, ULONG length, ULONG at);

  DependentModules modules;
  IClassFactory *factory = nullptr;
  IActiveScript *engine = nullptr;
  IUnknown *application = nullptr;  // held with a reference until Detach
  EXCEPINFO error{};
  HRESULT lastParse = S_OK;
  std::u16string lineText;
  ULONG line = 0;
  ULONG column = 0;
};
