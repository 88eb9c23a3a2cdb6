// IEnumVARIANT over a list of texts: what a collection of texts hands out as DISPID_NEWENUM.
#pragma once
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <win32/oleauto.h>

#include "qvcom/unknown.h"

namespace qv::com {

class TextEnum final : public Object<Answers<IEnumVARIANT, IID_IEnumVARIANT>> {
 public:
  explicit TextEnum(std::vector<std::u16string> items)
      : items_(std::make_shared<const std::vector<std::u16string>>(std::move(items))) {}

  HRESULT Next(ULONG count, VARIANT *out, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    if (!out) return E_POINTER;
    ULONG n = 0;
    for (; n < count && at_ < items_->size(); ++n, ++at_) {
      const std::u16string &text = (*items_)[at_];
      VariantInit(&out[n]);
      out[n].bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
      if (!out[n].bstrVal) {
        for (ULONG i = 0; i < n; ++i) VariantClear(&out[i]);
        at_ -= n;
        return E_OUTOFMEMORY;
      }
      out[n].vt = VT_BSTR;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = items_->size() - at_;
    at_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumVARIANT **copy) override {
    if (!copy) return E_POINTER;
    auto *e = new (std::nothrow) TextEnum(items_, at_);
    *copy = e;
    return e ? S_OK : E_OUTOFMEMORY;
  }

 private:
  TextEnum(std::shared_ptr<const std::vector<std::u16string>> items, size_t at) : items_(std::move(items)), at_(at) {}
  std::shared_ptr<const std::vector<std::u16string>> items_;
  size_t at_ = 0;
};

}  // namespace qv::com
