// tPlugInFactory: the module factory of a plug-in module whose one object is the plug-in.
// IPlugIn and IDispatch make a new object T and ask it for that interface (aggregation is
// refused, a failed allocation answers E_OUTOFMEMORY); every other interface goes to the
// class factory's base. At attach the module's interface texts are bound to the module.
#pragma once
#include "lang/multilang.h"
#include "objects/factory.h"
#include "objects/unk.h"
#include <interfaces/plugin.h>

template <class T, bMultiLangModule &(*Texts)()>
class tPlugInFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatch))
      return bClassFactory::CreateInstance(outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<T>(riid, ppv);
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    const BOOL ok = bClassFactory::ProcessAttach(instance);
    Texts().Bind(instance);
    return ok;
  }
};
