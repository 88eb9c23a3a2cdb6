// Helpers of the word processor's tests: calls through IDispatch as the filters make them.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/oleauto.h>
#include <win32/wstring.h>

namespace wordtest {

// Owns one reference and takes it over without AddRef, so the pointer passed in must not be
// released by the caller as well. The declared move constructor rules out copies.
struct Obj {
  IDispatch *p = nullptr;
  explicit Obj(IDispatch *d = nullptr) : p(d) {}
  Obj(Obj &&o) noexcept : p(o.p) { o.p = nullptr; }
  ~Obj() {
    if (p) p->Release();
  }
};

inline HRESULT Invoke(IDispatch *d, const char16_t *name, WORD flags, std::vector<VARIANT> args, VARIANT *out) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // IDispatch expects the arguments last first: (a, b) is passed as {b, a}. The copies are shallow
  // and share their strings with args, so clearing args alone after the call frees each one once.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  // A property put must name its new value with DISPID_PROPERTYPUT; the reversal has placed the
  // last argument first, where named arguments belong.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  VariantInit(out);
  hr = d->Invoke(id, IID_NULL, 0, flags, &params, out, &excep, nullptr);
  // The strings of the exception record belong to the caller; they are null when nothing was
  // reported.
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  for (auto &a : args) VariantClear(&a);
  return hr;
}

inline VARIANT Text(const std::string &t) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(qv::FromUtf8(t).c_str());
  return v;
}
inline VARIANT Long(int32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

inline Obj Get(IDispatch *d, const char16_t *name, std::vector<VARIANT> args = {}) {
  VARIANT out;
  HRESULT hr = Invoke(d, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &out);
  EXPECT_EQ(hr, S_OK) << qv::ToUtf8(name);
  // The reference moves from the variant into Obj, so the variant is deliberately not cleared on
  // this path. Other results are dropped and give an empty Obj.
  if (out.vt == VT_DISPATCH) return Obj(out.pdispVal);
  VariantClear(&out);
  return Obj();
}

inline HRESULT Do(IDispatch *d, const char16_t *name, std::vector<VARIANT> args = {}) {
  VARIANT out;
  HRESULT hr = Invoke(d, name, DISPATCH_METHOD, std::move(args), &out);
  VariantClear(&out);
  return hr;
}

inline std::u16string TextOf(IDispatch *range) {
  VARIANT out;
  EXPECT_EQ(Invoke(range, u"Text", DISPATCH_PROPERTYGET, {}, &out), S_OK);
  std::u16string text = out.vt == VT_BSTR && out.bstrVal ? std::u16string(out.bstrVal) : std::u16string();
  VariantClear(&out);
  return text;
}

}  // namespace wordtest
