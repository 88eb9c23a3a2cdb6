// A property page site that counts the changes a page tells it of.
#pragma once
#include <win32/proppage.h>
#include <win32/win32.h>
#include "objects/unk.h"

namespace qvtest {

// Counts in changes the status reports that carry the dirty flag. AddRef and Release return fixed
// numbers and free nothing, so a test can keep the site on its stack, but must take it off the
// page before it goes out of scope.
class CountingSite final : public IPropertyPageSite {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyPageSite) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD flags) override {
    if (flags & PROPPAGESTATUS_DIRTY) ++changes;
    return S_OK;
  }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  int changes = 0;
};

}  // namespace qvtest
