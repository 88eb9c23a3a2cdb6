// Walks of the plug-in tree: the collecting visitor and the finders.
#include <algorithm>
#include "plugins.h"

#include "walks.h"

PlugInWalkResult::~PlugInWalkResult() { Clear(); }

// Items and nodes each hold a reference and must be released before their arrays are emptied; the
// flags are plain bytes. The result can be filled again afterwards.
void PlugInWalkResult::Clear() {
  for (UINT i = 0; i < items.Count(); ++i) items[i]->Release();
  for (UINT i = 0; i < nodes.Count(); ++i) nodes[i]->Release();
  items.RemoveAll();
  flags.RemoveAll();
  nodes.RemoveAll();
}

namespace {
// The node's state: checked and enabled when it has no switchable element.
BYTE NodeFlags(INode *node) {
  IOptionalElement *element = nullptr;
  if (FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) || !element) return 3;
  // Bit 0 is checked and bit 1 is enabled: a checked but disabled node gives 1, an enabled but
  // unchecked one 2, and both together 3.
  BYTE flags = static_cast<BYTE>((element->IsChecked() == S_OK ? 1 : 0) | (element->IsEnabled() == S_OK ? 2 : 0));
  element->Release();
  return flags;
}

// Lives for one walk only. It keeps references to the caller's interface ids and result instead of
// copies, so it must not be used after WalkFindNodes returns.
class CWalkFindNodes final : public bUnk, public INodeWalk {
 public:
  CWalkFindNodes(REFIID wanted, const IID *second, bool withNodes, PlugInWalkResult &result)
      : wanted(wanted), second(second), withNodes(withNodes), result(result) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    IPlugIn *plugIn = nullptr;
    if (!node || FAILED(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn)
      return S_OK;
    IUnknown *found = nullptr;
    // The second interface is tried only when the first is refused, so a plug-in that answers for
    // both is still added once for this node.
    if (FAILED(plugIn->QueryInterface(wanted, reinterpret_cast<void **>(&found))) || !found) {
      found = nullptr;
      if (second && (FAILED(plugIn->QueryInterface(*second, reinterpret_cast<void **>(&found))) || !found))
        found = nullptr;
    }
    plugIn->Release();
    if (!found) return S_OK;
    // The reference from QueryInterface passes to the result, whose Clear releases it. The flags,
    // and the nodes if wanted, are added in step, so one index fits them all.
    result.items.Add(found);
    result.flags.Add(NodeFlags(node));
    if (withNodes) {
      node->AddRef();
      result.nodes.Add(node);
    }
    return S_OK;
  }
  HRESULT Leave(INode *) override { return S_OK; }

 private:
  const IID &wanted;
  const IID *second;
  bool withNodes;
  PlugInWalkResult &result;
};
}  // namespace

// Does not filter by state: switched-off nodes are found as well, and the caller judges by the
// flags. The result is not emptied first, so new finds follow what it already holds.
HRESULT WalkFindNodes(INode *root, REFIID wanted, const IID *second, bool withNodes, PlugInWalkResult &result) {
  if (!root) return E_POINTER;
  CWalkFindNodes *walker = nullptr;
  try {
    walker = new CWalkFindNodes(wanted, second, withNodes, result);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = root->Walk(walker);
  walker->Release();
  return hr;
}

// ---- finders ----
iFindWalk::iFindWalk(const IID *const *iids, ULONG count, const CLSID *clsid, bool activeOnly)
    : iids(iids), count(count), clsid(clsid), activeOnly(activeOnly) {}

iFindWalk::~iFindWalk() { results.Clear(); }

HRESULT iFindWalk::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumPlugin)) {
    *ppv = static_cast<IEnumPlugin *>(this);
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// A node without a switchable element counts as active. One that has it must be both checked and
// enabled.
bool iFindWalk::Accepts(INode *node) const {
  if (!activeOnly) return true;
  IOptionalElement *element = nullptr;
  if (FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) || !element)
    return true;
  bool on = element->IsChecked() == S_OK && element->IsEnabled() == S_OK;
  element->Release();
  return on;
}

HRESULT iFindWalk::Enter(INode *node) {
  if (!node) return S_OK;
  if (!Accepts(node)) return E_FAIL;  // skips the node's children
  IUnknown *current = node;
  current->AddRef();
  // Each interface is asked of the previous answer, not of the node. With two ids the node is
  // asked for the first and that object for the second, and the last answer is what gets
  // collected. A refusal or a null id ends the chain with nothing.
  for (ULONG i = 0; i < count && current; ++i) {
    IUnknown *next = nullptr;
    if (!iids[i] || FAILED(current->QueryInterface(*iids[i], reinterpret_cast<void **>(&next)))) next = nullptr;
    current->Release();
    current = next;
  }
  if (!current) return S_OK;
  // The class id is compared with that of the object at the end of the chain; one that does not
  // answer for IPersist is no match.
  if (clsid) {
    IPersist *persist = nullptr;
    CLSID own;
    bool match = SUCCEEDED(current->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) &&
                 persist && persist->GetClassID(&own) == S_OK && IsEqualGuid(own, *clsid);
    if (persist) persist->Release();
    if (!match) {
      current->Release();
      return S_OK;
    }
  }
  results.items.Add(current);
  // The finder does not record the state; the 0 only keeps the flags as long as the items.
  results.flags.Add(0);
  node->AddRef();
  results.nodes.Add(node);
  return S_OK;
}

HRESULT iFindWalk::GetCount(ULONG *out) {
  if (!out) return E_POINTER;
  *out = results.items.Count();
  return S_OK;
}

HRESULT iFindWalk::GetItem(ULONG index, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index >= results.items.Count()) return E_NOINTERFACE;
  *out = results.items[index];
  (*out)->AddRef();
  return S_OK;
}

// What comes out depends on the number found: none gives E_NOINTERFACE and null, one gives the
// object itself, and more give an IEnumPlugin over all of them. The caller releases what it gets.
HRESULT FindInTree(INode *root, const IID *const *iids, ULONG count, const CLSID *clsid, bool activeOnly,
                   IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!root) return E_NOINTERFACE;
  iFindWalk *finder = nullptr;
  try {
    finder = new iFindWalk(iids, count, clsid, activeOnly);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  root->Walk(finder);
  // The ids belong to the caller, but the finder may outlive this call as the enumerator, so it
  // must not hold on to them after the walk.
  finder->ForgetRequest();
  HRESULT hr = E_NOINTERFACE;
  ULONG found = finder->Results().items.Count();
  if (found == 1) {
    hr = finder->GetItem(0, out);
  } else if (found > 1) {
    *out = static_cast<IEnumPlugin *>(finder);
    finder->AddRef();
    hr = S_OK;
  }
  finder->Release();
  return hr;
}

// The caller owns a reference to each plug-in in the vector and can give them back with
// ReleaseAll. A null or unsuitable collection gives an empty vector.
std::vector<IUnknown *> PlugInsAnswering(IUnknown *plugIns, REFIID iid, bool activeOnly) {
  std::vector<IUnknown *> found;
  INode *root = nullptr;
  if (!plugIns || FAILED(plugIns->QueryInterface(IID_INode, reinterpret_cast<void **>(&root))) || !root) return found;
  const IID *chain[] = {&iid};
  iFindWalk *finder = new iFindWalk(chain, 1, nullptr, activeOnly);
  root->Walk(finder);
  finder->ForgetRequest();
  const PlugInWalkResult &results = finder->Results();
  for (UINT i = 0; i < results.items.Count(); ++i) {
    // The collection's root answers for its segment filter, which has a node of its own:
    // every plug-in comes once.
    if (std::find(found.begin(), found.end(), results.items[i]) != found.end()) continue;
    // The finder releases its own references when it goes, so the vector needs one for itself.
    results.items[i]->AddRef();
    found.push_back(results.items[i]);
  }
  finder->Release();
  root->Release();
  return found;
}

void ReleaseAll(std::vector<IUnknown *> &list) {
  for (IUnknown *p : list) p->Release();
  list.clear();
}
