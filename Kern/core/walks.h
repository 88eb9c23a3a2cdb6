// The finders of the plug-in tree: a chain of interfaces asked in turn, an optional
// class identifier, and the matches with their nodes.
#pragma once
#include <vector>
#include "plugins.h"

class iFindWalk final : public bUnk, public INodeWalk, public IEnumPlugin {
 public:
  // activeOnly: a node whose element is not both checked and enabled is skipped with
  // everything below it.
  iFindWalk(const IID *const *iids, ULONG count, const CLSID *clsid, bool activeOnly);
  ~iFindWalk() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG index, IUnknown **out) override;

  // The caller's list and identifier are not kept beyond the walk.
  void ForgetRequest() {
    iids = nullptr;
    count = 0;
    clsid = nullptr;
  }
  const PlugInWalkResult &Results() const { return results; }

 private:
  bool Accepts(INode *node) const;

  const IID *const *iids;
  ULONG count;
  const CLSID *clsid;
  bool activeOnly;
  PlugInWalkResult results;
};

// One match: the interface itself; several: the finder's IEnumPlugin; none: E_NOINTERFACE.
HRESULT FindInTree(INode *root, const IID *const *iids, ULONG count, const CLSID *clsid, bool activeOnly,
                   IUnknown **out);

// The plug-ins of the tree (in tree order, each once) that answer iid, one reference each; with
// activeOnly, inactive nodes are skipped with everything below them.
std::vector<IUnknown *> PlugInsAnswering(IUnknown *plugIns, REFIID iid, bool activeOnly = true);
// Releases every entry and empties the list.
void ReleaseAll(std::vector<IUnknown *> &list);
