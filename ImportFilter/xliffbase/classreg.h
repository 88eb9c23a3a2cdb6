// The class factory and the registration of an XLIFF-family filter class: the factory
// makes one filter per request (no aggregation) and binds the module's texts when the
// module is attached; the registration writes an in-process server (or control) with its
// ProgID, whose "CLSID" subkey names the class; unregistration removes both keys.
#pragma once
#include "interfaces/plugin.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "objects/unk.h"

// pluginOnly: a new filter only for IPlugIn, IDispatch and IDispatchEx; other interfaces are
// the factory base's.
template <class Filter, bMultiLangModule &(*Texts)(), bool pluginOnly = false>
class tFilterFactory final : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (pluginOnly && !IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch) &&
        !IsEqualGuid(riid, IID_IDispatchEx))
      return bClassFactory::CreateInstance(outer, riid, ppv);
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
  // control: the class is registered as a control (with its "Control" subkey).
  CFilterClassReg(REFGUID clsid, const WCHAR *progId, bool control = false)
      : bClassFactoryReg(clsid), clsid(clsid), progId(progId), control(control) {}
  int Register(HINSTANCE instance) override;
  int Unregister(HINSTANCE instance) override;

 private:
  const GUID &clsid;
  const WCHAR *progId;
  bool control;
};
