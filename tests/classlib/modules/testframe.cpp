// A test module: the class library's frame with one object class; built twice (A and B).
#include "testframe.h"

#include "objects/depmod.h"
#include "objects/module.h"
#include "treelist/treelistview.h"
#include "windows/blind.h"

namespace {
int g_cleanUps = 0;
HMODULE g_closedPeer = nullptr;
DependentModules &Peers() {
  static DependentModules peers;
  return peers;
}

class CTestObject : public bUnk, public ITestFrameObject {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITestFrameObject)) {
      *ppv = static_cast<ITestFrameObject *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  int Module() override { return QV_TEST_MODULE_LETTER; }
  HRESULT LoadPeer(const WCHAR *name, ITestFrameObject **peer) override {
    // Whatever *peer held is released first, as CreateFromGetClassObject does.
    return CreateFromGetClassObject(peer, Peers().LoadDependentModule(name), IID_ITestFrameObject);
  }
  UINT DependantCount() override { return Dependants().Count(); }
  HMODULE Dependant(UINT i) override { return i < Dependants().Count() ? Dependants()[i] : nullptr; }
  HMODULE ClosedPeer() override { return g_closedPeer; }
  void MakeWindowObjects() override {
    (new iTreeListView)->Release();
    CBlind blind(nullptr);
  }
};

class CTestFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!outer && IsEqualGuid(riid, IID_ITestFrameObject)) return CreateObject<CTestObject>(riid, ppv);
    if (!outer && IsEqualGuid(riid, IID_IObjectSafety)) return CreateObject<iObjectSafety>(riid, ppv);
    return bClassFactory::CreateInstance(outer, riid, ppv);
  }
  HRESULT ReleaseGlobals() override {
    ++g_cleanUps;
    return S_OK;
  }
  int OnModuleClosing(HMODULE module) override {
    for (const WCHAR *name : {u"QVTestFrameA", u"QVTestFrameB"})
      if (Peers().IsLoadedModule(name, module)) g_closedPeer = module;
    return 0;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    Peers().SetHost(instance);
    return bClassFactory::ProcessAttach(instance);
  }
};
}  // namespace

QV_MODULE(CTestFactory, QV_TEST_MODULE_CLSID)

QV_EXPORT int TestCleanUpCount() { return g_cleanUps; }
