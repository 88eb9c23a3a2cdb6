// The module QVMysqlSource: its factory hands out the plug-in object (IPlugIn, IExchangeData and
// the scripting interfaces); the client library is loaded at start and freed at the end.
#include "lang/multilang.h"
#include "mysqlclient.h"
#include "objects/module.h"
#include "passwords.h"
#include "plugin.h"
#include "texts.h"

namespace {
class CMysqlSourceFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGuid(riid, IID_IPlugIn) && !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IDispatch) &&
        !IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IExchangeData))
      return E_NOINTERFACE;
    auto *made = new (std::nothrow) iExchangeMySQLPlugIn;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
  }
  BOOL ProcessAttach(HINSTANCE instance) override {
    BOOL ok = bClassFactory::ProcessAttach(instance);
    MysqlTexts().Bind(instance);
    qvmysql::LoadClientLibraryBesideModule(instance);
    return ok;
  }
  void ProcessDetach() override {
    qvmysql::KeptPasswords().Forget();
    qvmysql::UnloadClientLibrary();
    bClassFactory::ProcessDetach();
  }
};
}  // namespace

QV_MODULE(CMysqlSourceFactory, CLSID_QVMysqlSource)
