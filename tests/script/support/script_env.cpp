// Test helpers for the script engine.
#include "support/script_env.h"

#include <gtest/gtest.h>
#include <qvcom/textenum.h>

namespace qvtest {

std::string Utf8(const std::u16string &text) { return qv::ToUtf8(text); }
// The length comes from the BSTR itself, so text with embedded nulls is kept whole. A value of
// another type, a null BSTR and an empty string all give empty text, so a test that must tell them
// apart has to check vt as well. The VARIANT keeps its string.
std::u16string Text(const VARIANT &v) {
  return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
}

TestSite::TestSite() = default;
// Gives back the reference AddItem took on each item and the strings of the last recorded error,
// which the log owns.
TestSite::~TestSite() {
  for (auto &item : items_) item.second->Release();
  SysFreeString(log.excep.bstrSource);
  SysFreeString(log.excep.bstrDescription);
  SysFreeString(log.excep.bstrHelpFile);
}

void TestSite::AddItem(const std::u16string &name, IUnknown *object) {
  // Taking the new reference before dropping the old one keeps the object alive when the same
  // object is added again under its own name. The caller keeps its own reference.
  object->AddRef();
  if (auto it = items_.find(name); it != items_.end()) it->second->Release();
  items_[name] = object;
}

HRESULT TestSite::GetItemInfo(LPCOLESTR name, DWORD, IUnknown **item, ITypeInfo **info) {
  // Logged before the lookup, so a request for an unknown name also shows up among the events.
  log.events.push_back("item " + Utf8(name));
  if (info) *info = nullptr;
  auto it = items_.find(name);
  if (it == items_.end()) return TYPE_E_ELEMENTNOTFOUND;
  *item = it->second;
  (*item)->AddRef();
  return S_OK;
}

HRESULT TestSite::OnStateChange(SCRIPTSTATE state) {
  log.events.push_back("state " + std::to_string(int(state)));
  return S_OK;
}

HRESULT TestSite::OnScriptError(IActiveScriptError *error) {
  log.events.push_back("error");
  ++log.errors;
  // GetExceptionInfo overwrites the structure, so the previous error's strings are freed first; on
  // the first error they are null, which SysFreeString accepts. The log thus describes only the
  // latest error, while errors counts them all.
  SysFreeString(log.excep.bstrSource);
  SysFreeString(log.excep.bstrDescription);
  SysFreeString(log.excep.bstrHelpFile);
  error->GetExceptionInfo(&log.excep);
  DWORD context = 0;
  error->GetSourcePosition(&context, &log.line, &log.column);
  BSTR text = nullptr;
  log.lineText.clear();
  if (SUCCEEDED(error->GetSourceLineText(&text)) && text) log.lineText.assign(text, SysStringLen(text));
  SysFreeString(text);
  return S_OK;
}

HRESULT TestSite::OnEnterScript() {
  log.events.push_back("enter");
  return S_OK;
}

HRESULT TestSite::OnLeaveScript() {
  log.events.push_back("leave");
  return S_OK;
}

void TestObject::Add(const std::u16string &name, Member member) { members_.emplace_back(name, std::move(member)); }

HRESULT TestObject::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The id is the position plus one, which keeps members clear of DISPID_VALUE (0) and the
  // negative reserved ids. With fdexNameCaseInsensitive the first member that matches in any case
  // wins, even if a later one matches exactly.
  for (size_t i = 0; i < members_.size(); ++i) {
    const auto &m = members_[i].first;
    bool same = m == name;
    if (!same && (grfdex & fdexNameCaseInsensitive)) same = _wcsicmp(m.c_str(), name) == 0;
    if (same) return *id = DISPID(i + 1), S_OK;
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT TestObject::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *) {
  ++calls;
  std::vector<VARIANT *> args;
  // Positional arguments first to last; a property put's value (the named argument) last.
  if (params)
    for (UINT i = params->cArgs; i > params->cNamedArgs; --i) args.push_back(&params->rgvarg[i - 1]);
  // COM passes arguments last to first. For a put of 9 with index 5, rgvarg is {9, 5} with one
  // named argument: the loop stops after pushing 5, and this line adds 9. The pointers refer to
  // the caller's own VARIANTs.
  if (params && (flags & DISPATCH_PROPERTYPUT) && params->cNamedArgs == 1) args.push_back(&params->rgvarg[0]);
  VARIANT scratch;
  VariantInit(&scratch);
  // Members write through result unchecked, so a caller that wants no value gets the scratch one,
  // cleared at the end. Otherwise scratch stays empty and clearing it does nothing.
  if (!result) result = &scratch;
  HRESULT hr;
  if (id == DISPID_NEWENUM) {
    result->vt = VT_UNKNOWN;
    result->punkVal = new qv::com::TextEnum(enumItems_);
    hr = S_OK;
  } else if (id == DISPID_VALUE) {
    // Calling an empty std::function would throw, so an object without SetValue answers with an
    // error code instead.
    hr = value_ ? value_(flags, args, result, excep) : DISP_E_MEMBERNOTFOUND;
  } else if (id >= 1 && size_t(id) <= members_.size()) {
    hr = members_[size_t(id - 1)].second(flags, args, result, excep);
  } else {
    hr = DISP_E_MEMBERNOTFOUND;
  }
  VariantClear(&scratch);
  return hr;
}

IActiveScript *NewEngine() {
  HMODULE module = LoadLibraryW(u"jscript.dll");
  if (!module) return nullptr;
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  IClassFactory *factory = nullptr;
  IActiveScript *engine = nullptr;
  if (get && SUCCEEDED(get(CLSID_JScript, IID_IClassFactory, reinterpret_cast<void **>(&factory)))) {
    factory->CreateInstance(nullptr, IID_IActiveScript, reinterpret_cast<void **>(&engine));
    factory->Release();
  }
  return engine;  // the module stays loaded for the test process
}

Script::Script() {
  engine = NewEngine();
  // Without an engine, parse and site stay null, so Eval and Run must not be called; the
  // destructor copes with it.
  if (!engine) return;
  site = new TestSite;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  engine->SetScriptSite(site);
  parse->InitNew();
  engine->SetScriptState(SCRIPTSTATE_CONNECTED);
}

Script::~Script() {
  if (parse) parse->Release();
  if (engine) {
    engine->Close();
    engine->Release();
  }
  // The site's own reference goes last, so the site is still there for calls the engine makes
  // during Close.
  if (site) site->Release();
}

HRESULT Script::Eval(const std::u16string &code, VARIANT *result, const char16_t *item) {
  return parse->ParseScriptText(code.c_str(), item, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, result, nullptr);
}

std::u16string Script::EvalText(const std::u16string &code) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(Eval(code, &v))) return u"failed";
  VARIANT text;
  VariantInit(&text);
  VariantChangeType(&text, &v, 0, VT_BSTR);
  // VariantChangeType cannot turn VT_NULL into a string, so null is picked out by its type. Any
  // other failed conversion leaves text empty and yields an empty string, not "failed".
  std::u16string out = v.vt == VT_NULL ? u"null" : Text(text);
  VariantClear(&text);
  VariantClear(&v);
  return out;
}

HRESULT Script::Run(const std::u16string &code, const char16_t *item) {
  return parse->ParseScriptText(code.c_str(), item, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
}

}  // namespace qvtest
