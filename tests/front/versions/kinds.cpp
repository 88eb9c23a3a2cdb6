// A plug-in module for the module versions dialog's tests. Its plug-in object answers the
// check and report interfaces; the node build (QV_TEST_KINDS_NODES) answers INode instead and
// chains a second node, the single checks on the first, an import filter and data exchange
// on the second. Two exports count the module's clean-ups and its living objects.
#include <atomic>
#include <new>
#include <win32/com.h>
#include <win32/module.h>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>

namespace {

std::atomic<int> g_objects{0};
std::atomic<int> g_cleanUps{0};

bool Same(REFIID a, REFIID b) { return IsEqualGUID(a, b) != 0; }

// One object of the chain: which interfaces it answers depends on its place.
class Node final : public INode {
 public:
  explicit Node(int place) : place(place) { ++g_objects; }
  ~Node() { --g_objects; }

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!Answers(riid)) return E_NOINTERFACE;
    *ppv = static_cast<INode *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  HRESULT GetRoot(INode **) override { return E_NOTIMPL; }
  HRESULT GetParent(INode **) override { return E_NOTIMPL; }
  HRESULT GetNext(INode **node) override {
    if (!node) return E_POINTER;
    *node = place == 0 ? new (std::nothrow) Node(1) : nullptr;
    return *node ? S_OK : S_FALSE;
  }
  HRESULT GetPrevious(INode **) override { return E_NOTIMPL; }
  HRESULT GetFirstChild(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveNext(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveChildren(INode **) override { return E_NOTIMPL; }
  HRESULT AddChild(INode *) override { return E_NOTIMPL; }
  HRESULT AddNext(INode *) override { return E_NOTIMPL; }
  HRESULT Walk(INodeWalk *) override { return E_NOTIMPL; }

 private:
  bool Answers(REFIID riid) const {
    if (Same(riid, IID_IUnknown)) return true;
#ifdef QV_TEST_KINDS_NODES
    if (Same(riid, IID_INode)) return true;
    if (place == 0)
      return Same(riid, IID_IPlugIn) || Same(riid, IID_IProcessSegments) || Same(riid, IID_ISingleProcessSegments);
    return Same(riid, IID_IImportFilter) || Same(riid, IID_IExchangeData);
#else
    return Same(riid, IID_IPlugIn) || Same(riid, IID_IProcessSegments) || Same(riid, IID_IReport);
#endif
  }

  std::atomic<ULONG> refs{1};
  int place;
};

}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!Same(riid, IID_IPlugIn)) return E_NOINTERFACE;
  Node *plugin = new (std::nothrow) Node(0);
  if (!plugin) return E_OUTOFMEMORY;
  *ppv = static_cast<INode *>(plugin);
  return S_OK;
}

QV_EXPORT HRESULT DllCanUnloadNow() { return g_objects.load() == 0 ? S_OK : S_FALSE; }
QV_EXPORT HRESULT DllCleanUp() {
  ++g_cleanUps;
  return S_OK;
}
QV_EXPORT int TestKindsCleanUps() { return g_cleanUps.load(); }
QV_EXPORT int TestKindsObjects() { return g_objects.load(); }
