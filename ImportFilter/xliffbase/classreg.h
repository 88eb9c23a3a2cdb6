// The class factory and the registration of an XLIFF-family filter class: the factory
// makes one filter per request (no aggregation) and binds the module's texts when the
// module is attached; the registration writes an in-process server with its ProgID,
// whose "CLSID" subkey names the class; unregistration removes both keys.
#pragma once
#include "lang/multilang.h"
#include "objects/module.h"
#include "objects/unk.h"

template <class Filter, bMultiLangModule &(*Texts)()>
class tFilterFactory final : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<Filter>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    Texts().Bind(instance);
    return ok;
  }
};

class CFilterClassReg : public bClassFactoryReg {
 public:
  CFilterClassReg(REFGUID clsid, const WCHAR *progId) : bClassFactoryReg(clsid), clsid(clsid), progId(progId) {}
  int Register(HINSTANCE instance) override;
  int Unregister(HINSTANCE instance) override;

 private:
  const GUID &clsid;
  const WCHAR *progId;
};
