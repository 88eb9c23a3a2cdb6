// The broker protocol's client: creation (with one start of the broker), the member calls and
// the read-only view of the result table.
#include "brokerclient.h"

#include <win32/com.h>
#include <win32/kernel.h>
#include <win32/mapping.h>
#include <win32/process.h>
#include <win32/shellapi.h>
#include <win32/sync.h>
#include <win32/systime.h>

#include "broker.h"

#ifndef SEE_MASK_UNICODE
#define SEE_MASK_UNICODE 0x00004000u
#endif

namespace jet {
namespace {

struct Unknown {
  IUnknown *p = nullptr;
  ~Unknown() {
    if (p) p->Release();
  }
};

HRESULT CallWithText(IDispatch *object, const char16_t *name, const std::u16string &text, IDispatch **out) {
  *out = nullptr;
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
  if (!arg.bstrVal) return E_OUTOFMEMORY;
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = CallMember(object, name, &arg, 1, &result);
  VariantClear(&arg);
  if (SUCCEEDED(hr)) {
    VARIANT object;
    VariantInit(&object);
    hr = VariantChangeType(&object, &result, 0, VT_DISPATCH);
    if (SUCCEEDED(hr) && object.vt == VT_DISPATCH && object.pdispVal) {
      *out = object.pdispVal;
    } else {
      VariantClear(&object);
      if (SUCCEEDED(hr)) hr = E_FAIL;
    }
  }
  VariantClear(&result);
  return hr;
}

HRESULT CreateRoot(IDispatch **root) {
  return CoCreateInstance(kBrokerClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                          IID_IDispatch, reinterpret_cast<void **>(root));
}

}  // namespace

HRESULT CallMember(IDispatch *object, const char16_t *name, VARIANT *args, UINT count, VARIANT *result) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, nullptr, nullptr);
}

bool StartBroker(const std::u16string &folder) {
  std::u16string file = folder + kBrokerFileName;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess) {
    WaitForInputIdle(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
  }
  return true;
}

void CBrokerQuery::Release() {
  table_ = CSharedTableReader();
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  if (section_) CloseHandle(section_);
  section_ = nullptr;
  if (result_) result_->Release();
  result_ = nullptr;
  section_name_.clear();
}

HRESULT CBrokerQuery::Attempt(const std::u16string &folder, const std::u16string &database,
                              const std::u16string &statement, HRESULT *databaseCall) {
  *databaseCall = S_OK;
  IDispatch *root = nullptr;
  HRESULT hr = CreateRoot(&root);
  if (hr == REGDB_E_CLASSNOTREG) {
    ++starts_;
    if (!StartBroker(folder)) return E_FAIL;
    // The program registers its class before it first waits for messages, but the wait for
    // that moment can end early (an idle mark of an ended process that had the same number):
    // the class is looked for a little longer (at most 5 s).
    hr = CreateRoot(&root);
    for (int i = 0; hr == REGDB_E_CLASSNOTREG && i < 100; ++i) {
      Sleep(50);
      hr = CreateRoot(&root);
    }
  }
  if (FAILED(hr) || !root) return E_FAIL;
  Unknown rootHolder{root};
  IDispatch *db = nullptr;
  *databaseCall = CallWithText(root, u"Database", database, &db);
  if (FAILED(*databaseCall)) return E_FAIL;
  Unknown dbHolder{db};
  IDispatch *result = nullptr;
  if (FAILED(CallWithText(db, u"SQL", statement, &result))) return E_FAIL;
  result_ = result;
  VARIANT name;
  VariantInit(&name);
  VARIANT text;
  VariantInit(&text);
  hr = CallMember(result, u"CLSID", nullptr, 0, &name);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&text, &name, 0, VT_BSTR);
  VariantClear(&name);
  if (FAILED(hr) || text.vt != VT_BSTR || !text.bstrVal) {
    VariantClear(&text);
    return E_FAIL;
  }
  section_name_.assign(text.bstrVal, SysStringLen(text.bstrVal));
  VariantClear(&text);
  // The section is the user's own (named objects live in the user's private folder) and is
  // only read here.
  section_ = OpenFileMappingW(FILE_MAP_READ, FALSE, section_name_.c_str());
  if (!section_) return E_FAIL;
  // The header first, then exactly the size it claims: a view never reaches past the section.
  void *head = MapViewOfFile(section_, FILE_MAP_READ, 0, 0, kTableHeaderBytes);
  if (!head) return E_FAIL;
  uint64_t size = CSharedTableReader::ClaimedSize(head);
  UnmapViewOfFile(head);
  if (size == 0 || size > SIZE_MAX) return E_FAIL;
  view_ = MapViewOfFile(section_, FILE_MAP_READ, 0, 0, SIZE_T(size));
  if (!view_) return E_FAIL;
  std::string error;
  if (!table_.Open(view_, size_t(size), &error)) return E_FAIL;
  return S_OK;
}

HRESULT CBrokerQuery::Run(const std::u16string &folder, const std::u16string &database,
                          const std::u16string &statement) {
  try {
    Release();
    HRESULT databaseCall = S_OK;
    HRESULT hr = Attempt(folder, database, statement, &databaseCall);
    // The broker ended between the creation and the first call: once more, from the start.
    if (FAILED(hr) && databaseCall == RPC_E_DISCONNECTED) {
      Release();
      hr = Attempt(folder, database, statement, &databaseCall);
    }
    if (FAILED(hr)) Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
  } catch (...) {
    Release();
    return E_FAIL;
  }
}

}  // namespace jet
