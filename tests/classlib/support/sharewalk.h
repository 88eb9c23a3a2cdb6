// The plug-in collection's walk over shared objects, as test hosts hand it out: the items in
// their order, each asked for the wanted interface; an item that lacks it, or that Takes turns
// down, is passed over. The items are not owned.
#pragma once
#include <vector>
#include <interfaces/plugin.h>
#include "objects/unk.h"

namespace qvtest {

class CShareDataWalk : public bUnk, public IEnumShareData {
 public:
  explicit CShareDataWalk(std::vector<IUnknown *> items) : items(std::move(items)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumShareData)) {
      *ppv = static_cast<IEnumShareData *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    while (position < items.size()) {
      IUnknown *item = items[position++];
      if (Takes(item) && SUCCEEDED(item->QueryInterface(riid, out))) {
        *fetched = 1;
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }

 protected:
  virtual bool Takes(IUnknown *) const { return true; }

 private:
  std::vector<IUnknown *> items;
  size_t position = 0;
};

}  // namespace qvtest
