// The application's script host: one JScript engine, the application as its named items,
// and the description of the last failing run.
#include "script/scripthost.h"

#include <win32/message.h>
#include <win32/wstring.h>
#include "objects/guarded.h"
#include "objects/module.h"

namespace {
// Item names the engine knows the application by; "global" also lends its members to
// unqualified names.
constexpr const WCHAR *kThis = u"this";
constexpr const WCHAR *kGlobal = u"global";
constexpr const WCHAR *kLocal = u"local";

// The pointer is reset after freeing, so a second call on the same field does nothing.
void FreeText(BSTR &text) {
  if (text) SysFreeString(text);
  text = nullptr;
}

// Appends text at *at, never past capacity - 1 (room for the closing zero).
void Append(WCHAR *buffer, ULONG capacity, ULONG *at, const WCHAR *text) {
  // A null text leaves the buffer and the position as they are.
  if (!text) return;
  while (*text && *at + 1 < capacity) buffer[(*at)++] = *text++;
  // With capacity 4 and "abcde" at 0 the loop stops at position 3 and the zero takes the last
  // place; with capacity 0 nothing is written.
  if (capacity) buffer[*at] = 0;
}
}  // namespace

// A failure at any step leaves engine null, which Run answers with E_FAIL, so creating the object
// itself reports nothing.
iScript::iScript(IUnknown *app) : application(app) {
  if (application) application->AddRef();
  modules.SetHost(GetModuleInstance());
  CLSID clsid{};
  if (FAILED(CLSIDFromString(u"jscript", &clsid))) return;
  // The class factory is first sought straight from the DLL's own entry point; only if that yields
  // none is the class registered with COM used.
  PFN_DLLGETCLASSOBJECT getClassObject = modules.LoadDependentModule(u"jscript.dll");
  if (!getClassObject || FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory))) ||
      !factory) {
    factory = nullptr;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void **>(&factory))))
      factory = nullptr;
  }
  if (!factory) return;
  if (FAILED(factory->CreateInstance(nullptr, IID_IActiveScript, reinterpret_cast<void **>(&engine))) || !engine) {
    engine = nullptr;
    factory->Release();
    factory = nullptr;
    return;
  }
  engine->SetScriptState(SCRIPTSTATE_INITIALIZED);
  // The engine holds a reference to its site, this object, while the object holds the engine.
  // CloseEngine has to break that circle.
  engine->SetScriptSite(static_cast<IActiveScriptSite *>(this));
}

iScript::~iScript() {
  CloseEngine();
  if (factory) factory->Release();
  factory = nullptr;
  if (application) application->Release();
  application = nullptr;
  ClearError();
}

// Gives up the application and the engine before the caller's own reference. Release comes last
// because it may destroy the object, so no member may be touched after it.
void iScript::Detach() {
  if (application) application->Release();
  application = nullptr;
  CloseEngine();
  if (factory) factory->Release();
  factory = nullptr;
  Release();
}

// The member is emptied before the engine is shut down, so a call that comes back in meanwhile
// finds no engine, and the destructor may run this again after Detach.
void iScript::CloseEngine() {
  if (!engine) return;
  IActiveScript *closing = engine;
  engine = nullptr;
  closing->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
  closing->SetScriptSite(nullptr);
  closing->Close();
  closing->Release();
}

HRESULT iScript::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch)) {
    *ppv = static_cast<IDispatchEx *>(this);
  } else if (IsEqualGuid(riid, IID_IActiveScriptSite)) {
    *ppv = static_cast<IActiveScriptSite *>(this);
  } else {
    // IScriptApp01 only through the application's look-up.
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

void iScript::ClearError() {
  FreeText(error.bstrSource);
  FreeText(error.bstrDescription);
  FreeText(error.bstrHelpFile);
  // Resets scode and the deferred fill-in pointer too; the texts must be freed before this or
  // their pointers would be lost.
  error = EXCEPINFO{};
  lineText.clear();
  line = 0;
  column = 0;
}

// Gives the index just after the next line feed, or length if there is none: in "a\nbc" (length
// 4), 0 leads to 2 and 2 leads to 4.
ULONG iScript::NextLineStart(const WCHAR *text, ULONG length, ULONG at) {
  for (; at < length; ++at)
    if (text[at] == u'\n') return at + 1;
  return length;
}

// ---- IScriptApp01 ----

HRESULT iScript::Run(const WCHAR *text, ULONG length) {
  if (!engine) return E_FAIL;
  if (!text) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Drops what an earlier run left, so GetErrorText can't mix its source, description or line
    // with the new result.
    ClearError();
    lastParse = S_OK;
    IActiveScriptParse64 *parser = nullptr;
    if (FAILED(engine->QueryInterface(IID_IActiveScriptParse64, reinterpret_cast<void **>(&parser))) || !parser)
      return E_FAIL;
    parser->InitNew();  // a second run finds the engine initialised already
    engine->AddNamedItem(kThis, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    engine->AddNamedItem(kGlobal, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE | SCRIPTITEM_GLOBALMEMBERS);
    if (FAILED(engine->AddNamedItem(kLocal, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE))) {
      parser->Release();
      return E_FAIL;
    }
    VARIANT result;
    VariantInit(&result);
    // Source line numbering starts at 0 here, so the line OnScriptError stores during this call
    // counts from the start of text and can be used directly below.
    lastParse = parser->ParseScriptText(text, kThis, nullptr, nullptr, 0, 0, 0, &result, &error);
    if (FAILED(lastParse)) {
      // The failing line as the caller wrote it, line feed included.
      ULONG size = static_cast<ULONG>(wcsnlen(text, length));
      ULONG start = 0;
      for (ULONG i = 0; i < line && start < size; ++i) start = NextLineStart(text, size, start);
      ULONG end = NextLineStart(text, size, start);
      lineText.assign(text + start, end - start);
    }
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    parser->Release();
    VariantClear(&result);
    return lastParse;
  });
}

HRESULT iScript::GetErrorText(WCHAR *buffer, ULONG *size) {
  // After a successful run there is nothing to tell, and neither buffer nor size is touched.
  if (lastParse == S_OK) return S_FALSE;
  if (!buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // On entry size is the room in characters including the closing zero; on return it is the
    // length written without it. Text that doesn't fit is cut off.
    ULONG capacity = *size, at = 0;
    if (capacity) buffer[0] = 0;
    if (error.bstrSource && *error.bstrSource) {
      Append(buffer, capacity, &at, error.bstrSource);
      Append(buffer, capacity, &at, u": ");
    }
    if (error.bstrDescription && *error.bstrDescription) {
      Append(buffer, capacity, &at, error.bstrDescription);
    } else {
      // Without a description the message comes from the exception's own code, or from the parse
      // result when that code is 0.
      HRESULT code = error.scode ? error.scode : lastParse;
      WCHAR message[512];
      DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(code), 0, message, 512, nullptr);
      // The system's texts end in a line break: not wanted inside this one.
      while (n > 0 && (message[n - 1] == u'\n' || message[n - 1] == u'\r' || message[n - 1] == u' ')) --n;
      message[n < 512 ? n : 511] = 0;
      // Reached when the system knows no text for the code, and also when trimming left nothing of
      // it.
      if (n == 0)
        swprintf(message, 512, u"hresult = 0x%08X, scode = 0x%08X", static_cast<unsigned>(lastParse),
                 static_cast<unsigned>(error.scode));
      Append(buffer, capacity, &at, message);
    }
    if (!lineText.empty()) {
      // The parts join as "source: description: failing line"; the separator is left out when
      // nothing precedes the line.
      if (at > 0) Append(buffer, capacity, &at, u": ");
      Append(buffer, capacity, &at, lineText.c_str());
    }
    *size = at;
    return S_OK;
  });
}

// ---- IActiveScriptSite ----

HRESULT iScript::GetItemInfo(LPCOLESTR name, DWORD, IUnknown **item, ITypeInfo **typeInfo) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (typeInfo) *typeInfo = nullptr;
  if (!application || !name) return E_NOINTERFACE;
  // The view makes the comparisons below go by content, with case, rather than by pointer.
  std::u16string_view asked(name);
  if (asked != kThis && asked != kGlobal && asked != kLocal) return E_NOINTERFACE;
  *item = UnkOf(this);
  // All three names lead to this object, not to the application itself; member look-ups then pass
  // through GetDispID and InvokeEx below. The reference belongs to the caller.
  AddRef();
  return S_OK;
}

HRESULT iScript::OnScriptError(IActiveScriptError *reported) {
  if (!reported) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Must precede GetExceptionInfo, which overwrites the text pointers in error without freeing
    // them.
    ClearError();
    reported->GetExceptionInfo(&error);
    // A source may postpone its texts until asked; they are fetched now because GetErrorText reads
    // the fields only later. Clearing the pointer keeps it from being called twice.
    if (error.pfnDeferredFillIn) {
      error.pfnDeferredFillIn(&error);
      error.pfnDeferredFillIn = nullptr;
    }
    DWORD context = 0;
    ULONG at = 0;
    LONG character = 0;
    if (SUCCEEDED(reported->GetSourcePosition(&context, &at, &character))) {
      line = at;
      // A negative position becomes 0, as column is unsigned.
      column = character > 0 ? static_cast<ULONG>(character) : 0;
    }
    // The host cuts the line out of the script text itself.
    BSTR engineLine = nullptr;
    if (SUCCEEDED(reported->GetSourceLineText(&engineLine))) FreeText(engineLine);
    return S_OK;
  });
}

// ---- IDispatchEx: everything goes to the application ----

IDispatchEx *iScript::Application() {
  // Hands out a new reference the caller must release, or null once Detach has dropped the
  // application.
  IDispatchEx *dispatch = nullptr;
  if (!application || FAILED(application->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&dispatch))))
    return nullptr;
  return dispatch;
}

HRESULT iScript::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  IDispatchEx *app = Application();
  if (!app) return E_INVALIDARG;
  // The reference in app keeps the application alive through the call, even if Detach runs in the
  // course of it.
  HRESULT hr = Guarded([&] { return app->GetDispID(name, grfdex, id); });
  app->Release();
  return hr;
}

HRESULT iScript::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                          IServiceProvider *caller) {
  IDispatchEx *app = Application();
  if (!app) return E_INVALIDARG;
  HRESULT hr = Guarded([&] { return app->InvokeEx(id, lcid, flags, params, result, excep, caller); });
  app->Release();
  return hr;
}

HRESULT iScript::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (count && (!names || !ids)) return E_POINTER;
  // Stops at the first name that fails, whatever its error: if the second of three is unknown,
  // ids[0] is filled and ids[2] is never looked up.
  for (UINT i = 0; i < count; ++i)
    if (FAILED(GetDispID(names[i], 0, &ids[i]))) return E_INVALIDARG;
  return S_OK;
}

HRESULT iScript::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *excep, UINT *argErr) {
  if (argErr) *argErr = 0;
  // Plain IDispatch callers have no service provider to pass on, hence the null.
  return InvokeEx(id, lcid, flags, params, result, excep, nullptr);
}

HRESULT iScript::GetNameSpaceParent(IUnknown **parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (!application) return E_NOINTERFACE;
  *parent = application;
  // The caller gets its own reference, apart from the one this object keeps until Detach or
  // destruction.
  application->AddRef();
  return S_OK;
}
