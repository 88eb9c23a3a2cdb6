// The engine source and the code object of the script filter.
#include "script.h"

#include <new>
#include <win32/module.h>
#include <win32/wstring.h>
#include "automation/dispargs.h"
#include "objects/depmod.h"
#include "objects/factory.h"
#include "objects/guarded.h"

namespace {

// The modules this one loads by name (jscript.dll), from full paths only.
DependentModules &Modules() {
  // The object is built on the first call, so no loader work happens while the module's static
  // data is being set up.
  static DependentModules modules;
  return modules;
}

// The source and the note that it was tried belong together: a failed attempt leaves g_source null
// with g_sourceTried set, and that pair stops ModuleScriptSource from trying again.
iModuleScript *g_source = nullptr;
bool g_sourceTried = false;

// The pointer is nulled after the free, so a second call on the same field does nothing instead of
// freeing the string twice.
void FreeText(BSTR &text) {
  if (text) SysFreeString(text);
  text = nullptr;
}

}  // namespace

bool SandboxEngine(IActiveScript *engine) {
  if (!engine) return false;
  IObjectSafety *safety = nullptr;
  if (FAILED(engine->QueryInterface(IID_IObjectSafety, reinterpret_cast<void **>(&safety))) || !safety) return false;
  // Both option bits are asked for together, with values 1 and 2, so kSafe is 3.
  constexpr DWORD kSafe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  bool ok = SUCCEEDED(safety->SetInterfaceSafetyOptions(IID_IActiveScript, kSafe, kSafe));
  DWORD supported = 0, enabled = 0;
  // The options are read back because a successful set call alone does not show that both took
  // effect. An engine that reports only bit 1 gives 1 & 3 = 1, not 3, and is refused.
  ok = ok && SUCCEEDED(safety->GetInterfaceSafetyOptions(IID_IActiveScript, &supported, &enabled)) &&
       (enabled & kSafe) == kSafe;
  safety->Release();
  return ok;
}

// ---- iModuleScript ----

iModuleScript::iModuleScript(HRESULT *result) {
  CLSID clsid{};
  if (SUCCEEDED(CLSIDFromString(u"jscript", &clsid))) {
    // The host module is set before the load, which searches from full paths only.
    Modules().SetHost(GetModuleInstance());
    PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(u"jscript.dll");
    if (!get || FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory))) || !factory) {
      // The pointer is reset before the second attempt, so that a value left by a failed call is
      // not taken for a factory and released later.
      factory = nullptr;
      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_HANDLER, IID_IClassFactory,
                                  reinterpret_cast<void **>(&factory))))
        factory = nullptr;
    }
  }
  // The constructor cannot return a failure, so the caller must look at *result; the object exists
  // either way and still has to be released.
  if (result) *result = factory ? S_OK : E_FAIL;
}

iModuleScript::~iModuleScript() {
  if (factory) factory->Release();
  factory = nullptr;
}

HRESULT iModuleScript::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only IUnknown is answered here. The engine is a separate object and comes from
  // QueryHostInterface.
  if (!IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IUnknown *>(this);
  AddRef();
  return S_OK;
}

ULONG iModuleScript::AddRef() { return ULONG(++refs); }

ULONG iModuleScript::Release() {
  // The count is kept in a local because refs is gone once the object has deleted itself.
  LONG left = --refs;
  if (left == 0) delete this;
  return ULONG(left);
}

// Makes a new engine at each call and hands it out only after SandboxEngine has accepted it. The
// caller owns the one reference returned; on every failure *ppv stays null.
HRESULT iModuleScript::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!factory) return E_FAIL;
  if (!IsEqualGuid(riid, IID_IActiveScript)) return E_NOINTERFACE;
  IActiveScript *engine = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IActiveScript, reinterpret_cast<void **>(&engine));
  // A success code without an engine counts as a failure too, so S_OK here means a usable pointer.
  if (FAILED(hr) || !engine) return FAILED(hr) ? hr : E_FAIL;
  // An engine that cannot be sandboxed is not used: expressions come from project files.
  if (!SandboxEngine(engine)) {
    // The engine is closed before its last reference goes, so that it drops its state and the
    // interfaces it holds.
    engine->Close();
    engine->Release();
    return E_FAIL;
  }
  *ppv = engine;
  return S_OK;
}

// Tries once and remembers the outcome. After a failure later calls return null at once, without
// another load, until DetachModuleScript resets both variables. The returned pointer carries no
// reference of its own for the caller.
iModuleScript *ModuleScriptSource() {
  if (!g_source && !g_sourceTried) {
    g_sourceTried = true;
    HRESULT hr = E_FAIL;
    auto *source = new (std::nothrow) iModuleScript(&hr);
    if (source && FAILED(hr)) {
      source->Release();
      source = nullptr;
    }
    g_source = source;
  }
  return g_source;
}

void AttachModuleScript() { ModuleScriptSource(); }

void DetachModuleScript() {
  // This drops the module's own reference, the one the constructor started with. Clearing
  // g_sourceTried as well lets a later attach try again.
  if (g_source) g_source->Release();
  g_source = nullptr;
  g_sourceTried = false;
}

HRESULT NewModuleEngine(IActiveScript **engine) {
  if (!engine) return E_POINTER;
  *engine = nullptr;
  iModuleScript *source = ModuleScriptSource();
  if (!source) return E_FAIL;
  return source->QueryHostInterface(IID_IActiveScript, reinterpret_cast<void **>(engine));
}

// ---- iScriptCode ----

iScriptCode::iScriptCode(IActiveScript *scriptEngine) : engine(scriptEngine) {
  if (engine) {
    // The object takes its own reference, so the caller still has to release the one it got from
    // NewModuleEngine.
    engine->AddRef();
    engine->SetScriptState(SCRIPTSTATE_INITIALIZED);
  }
}

iScriptCode::~iScriptCode() {
  // CleanUp still calls the engine, so it must come before the engine's release.
  CleanUp(true);
  if (engine) engine->Release();
  engine = nullptr;
}

HRESULT iScriptCode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The site interface is answered here because the class has it from a second base, which
  // bDispatch does not know.
  if (IsEqualGuid(riid, IID_IActiveScriptSite)) {
    *ppv = static_cast<IActiveScriptSite *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

void iScriptCode::ClearError() {
  FreeText(error.bstrSource);
  FreeText(error.bstrDescription);
  FreeText(error.bstrHelpFile);
  // The whole structure is emptied, so that no error code of an earlier run stays behind the freed
  // strings.
  error = EXCEPINFO{};
}

// Takes the object back to the state before a run: parser, site and row are let go, while the
// engine stays for the next expression. It may be called repeatedly, since each pointer is tested
// and then nulled. With clearError false the error strings survive for AppendErrorText and
// LastError.
void iScriptCode::CleanUp(bool clearError) {
  if (parse) {
    parse->InitNew();
    parse->Release();
    parse = nullptr;
  }
  if (engine) {
    engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    engine->SetScriptSite(nullptr);
  }
  if (row) row->Release();
  row = nullptr;
  if (clearError) ClearError();
}

HRESULT iScriptCode::Run(const WCHAR *expression, IDispatch *rowObject, VARIANT *result) {
  if (!result) return E_POINTER;
  if (!engine) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // A run starts from a clean state, so neither the row nor the error of the previous expression
    // can show up in this one.
    CleanUp(true);
    if (FAILED(engine->QueryInterface(IID_IActiveScriptParse64, reinterpret_cast<void **>(&parse))) || !parse) {
      parse = nullptr;
      return E_FAIL;
    }
    row = rowObject;
    if (row) row->AddRef();
    // The variant is initialized, not cleared: the caller must not pass one that still owns a
    // string or an object.
    VariantInit(result);
    // The site has to be in place before the item is named and the engine connected, because the
    // engine asks GetItemInfo of the site for the object behind "this".
    engine->SetScriptSite(static_cast<IActiveScriptSite *>(this));
    parse->InitNew();
    engine->AddNamedItem(u"this", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    EXCEPINFO thrown{};
    HRESULT hr = parse->ParseScriptText(expression ? expression : u"", u"this", nullptr, nullptr, 0, 0,
                                        SCRIPTTEXT_ISEXPRESSION, result, &thrown);
    // An error the engine returned instead of reporting it to the site is this run's error too.
    if (!error.bstrDescription && !error.bstrSource && (thrown.bstrDescription || thrown.bstrSource)) {
      error = thrown;
    } else {
      FreeText(thrown.bstrSource);
      FreeText(thrown.bstrDescription);
      FreeText(thrown.bstrHelpFile);
    }
    // The row and the site are released as soon as the expression is done; only the error is kept
    // for the caller.
    CleanUp(false);
    return hr;
  });
}

// Everything from `at` on is replaced, and an `at` past the end means the end. With text "abc", at
// 1, description "x" and source "S" the text becomes "ax (S)" and the result is 6.
size_t iScriptCode::AppendErrorText(std::u16string &text, size_t at) const {
  if (at > text.size()) at = text.size();
  text.resize(at);
  if (error.bstrDescription) text += error.bstrDescription;
  if (error.bstrSource && *error.bstrSource) {
    text += u" (";
    text += error.bstrSource;
    text += u")";
  }
  return text.size();
}

HRESULT iScriptCode::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The row is asked first, so a row field named "extern" hides this object's own member of that
  // name.
  if (row) {
    IDispatchEx *rowEx = nullptr;
    DISPID found = DISPID_UNKNOWN;
    HRESULT hr = E_FAIL;
    if (SUCCEEDED(row->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&rowEx))) && rowEx) {
      hr = rowEx->GetDispID(name, grfdex, &found);
      rowEx->Release();
    } else {
      LPOLESTR names[1] = {name};
      // A row with plain IDispatch has no place for the grfdex flags, so its own rules decide
      // about upper and lower case.
      hr = row->GetIDsOfNames(IID_NULL, names, 1, 0, &found);
    }
    if (SUCCEEDED(hr)) {
      *id = found + kRowOffset;
      return S_OK;
    }
  }
  return FindDispIDInList(name, grfdex, id, 0, u"extern");
}

HRESULT iScriptCode::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  // This id is tested before the row's, because with a row present all other ids are passed on to
  // it.
  if (id == kExtern) {
    if (!result) return S_OK;
    VariantInit(result);
    return VariantSetDispatch(result, row);
  }
  if (row) {
    IDispatchEx *rowEx = nullptr;
    HRESULT hr;
    if (SUCCEEDED(row->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&rowEx))) && rowEx) {
      // The offset added in GetDispID is taken off again: the row's id 5 is known to the engine as
      // 31 and comes back here as 5.
      hr = rowEx->InvokeEx(id - kRowOffset, lcid, flags, params, result, excep, caller);
      rowEx->Release();
    } else {
      hr = row->Invoke(id - kRowOffset, IID_NULL, lcid, flags, params, result, excep, nullptr);
    }
    return hr;
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

HRESULT iScriptCode::GetItemInfo(LPCOLESTR name, DWORD, IUnknown **item, ITypeInfo **info) {
  if (info) *info = nullptr;
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!name) return E_FAIL;
  std::u16string_view asked(name);
  // Run names only "this", and both names lead to this object, whose members are the row's fields
  // and `extern`.
  if (asked == u"this" || asked == u"local") {
    *item = static_cast<IDispatchEx *>(this);
    AddRef();
    return S_OK;
  }
  if (asked == u"extern") {
    if (!row) return E_NOINTERFACE;
    return row->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(item));
  }
  return E_FAIL;
}

HRESULT iScriptCode::OnScriptError(IActiveScriptError *scriptError) {
  if (!scriptError) return E_POINTER;
  // The old strings are freed first, since GetExceptionInfo overwrites the structure without
  // looking at them.
  ClearError();
  if (FAILED(scriptError->GetExceptionInfo(&error))) error = EXCEPINFO{};
  return S_OK;
}
