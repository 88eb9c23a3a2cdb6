// Test helpers for the script engine: a recording site, a scriptable test object, engine creation.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <qvcom/dispatchex.h>
#include <win32/win32.h>

namespace qvtest {

// What the site heard, in order ("enter", "leave", "state 2", "item this", "error").
struct SiteLog {
  std::vector<std::string> events;
  EXCEPINFO excep{};
  ULONG line = 0;
  LONG column = 0;
  std::u16string lineText;
  int errors = 0;
};

class TestSite : public qv::com::Object<qv::com::Answers<IActiveScriptSite, IID_IActiveScriptSite>> {
 public:
  TestSite();
  void AddItem(const std::u16string &name, IUnknown *object);
  SiteLog log;

  HRESULT GetLCID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **info) override;
  HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE state) override;
  HRESULT OnScriptError(IActiveScriptError *error) override;
  HRESULT OnEnterScript() override;
  HRESULT OnLeaveScript() override;

 protected:
  ~TestSite() override;

 private:
  std::map<std::u16string, IUnknown *> items_;
};

// A scriptable object whose members are functions of (flags, arguments first-to-last) -> result.
// Like the system's own objects, it does not look at the kind of call.
class TestObject : public qv::com::DispatchEx {
 public:
  using Member = std::function<HRESULT(WORD flags, std::vector<VARIANT *> &args, VARIANT *result, EXCEPINFO *excep)>;
  TestObject() = default;
  void Add(const std::u16string &name, Member member);  // DISPIDs 1, 2, ... in order
  void SetValue(Member member) { value_ = std::move(member); }
  void SetEnum(std::vector<std::u16string> items) { enumItems_ = std::move(items); }
  int calls = 0;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *) override;

 protected:
  ~TestObject() override = default;

 private:
  std::vector<std::pair<std::u16string, Member>> members_;
  Member value_;
  std::vector<std::u16string> enumItems_;
};

// An engine made through jscript.dll's DllGetClassObject.
IActiveScript *NewEngine();
// Engine + site with the engine started; parse helpers.
struct Script {
  Script();
  ~Script();
  // Parses an expression for `item` (may be empty) and returns its value (VT_EMPTY on failure).
  HRESULT Eval(const std::u16string &code, VARIANT *result, const char16_t *item = nullptr);
  // The expression's value as text: "null" for null, "failed" when it does not run.
  std::u16string EvalText(const std::u16string &code);
  HRESULT Run(const std::u16string &code, const char16_t *item = nullptr);
  IActiveScript *engine = nullptr;
  IActiveScriptParse *parse = nullptr;
  TestSite *site = nullptr;
};

std::string Utf8(const std::u16string &text);
std::u16string Text(const VARIANT &v);  // BSTR contents

}  // namespace qvtest
