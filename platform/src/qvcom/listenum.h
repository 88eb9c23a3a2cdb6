// The enumerators of the platform (IEnumFORMATETC, IEnumVARIANT, ...): a position in a list that
// clones share. `Put` hands one item out (false: out of memory), `Clear` takes it back.
#pragma once
#include <memory>
#include <new>
#include <vector>

#include "qvcom/unknown.h"

namespace qv::com {

template <class Interface, const IID &iid, class Item, class Out, bool (*Put)(const Item &, Out *),
          void (*Clear)(Out *)>
class ListEnum final : public Object<Answers<Interface, iid>> {
 public:
  explicit ListEnum(std::vector<Item> items) : items_(std::make_shared<const std::vector<Item>>(std::move(items))) {}

  // `fetched` may be null only when one item is asked for.
  HRESULT Next(ULONG count, Out *out, ULONG *fetched) override {
    if (!out || (count > 1 && !fetched)) return E_INVALIDARG;
    ULONG n = 0;
    for (; n < count && at_ < items_->size(); ++n, ++at_) {
      if (Put((*items_)[at_], &out[n])) continue;
      for (ULONG i = 0; i < n; ++i) Clear(&out[i]);
      at_ -= n;
      if (fetched) *fetched = 0;
      return E_OUTOFMEMORY;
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
  HRESULT Clone(Interface **copy) override {
    if (!copy) return E_INVALIDARG;
    auto *e = new (std::nothrow) ListEnum(items_, at_);
    *copy = e;
    return e ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ListEnum(std::shared_ptr<const std::vector<Item>> items, size_t at) : items_(std::move(items)), at_(at) {}
  std::shared_ptr<const std::vector<Item>> items_;
  size_t at_ = 0;
};

}  // namespace qv::com
