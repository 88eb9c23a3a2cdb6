// The documents node of the project for package walks.
#include "package/docnode.h"

#include <new>
#include <interfaces/plugin.h>
#include "objects/guarded.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "project/projsettings.h"

namespace {
// Shows a project's document list as one node of a package walk. Walk enters this node, passes
// through the children of the project's component tree and leaves again, while the file name calls
// go to the project's Documents(). Interfaces the node lacks, IUnknown among them, are answered by
// the project and count there. The node holds one reference on the project from its constructor to
// its destructor.
class iDocumentsPackNode final : public bUnk, public biNode, public IPersist, public IPreparePack {
 public:
  explicit iDocumentsPackNode(iDlgProjectSettings *project) : project(project) { project->AddRef(); }

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
      *ppv = static_cast<INodeEx *>(this);
    } else if (IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
    } else if (IsEqualGuid(riid, IID_IPreparePack)) {
      *ppv = static_cast<IPreparePack *>(this);
    } else {
      return project->QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  // The documents, then the project's pages and plug-ins below them (each page and
  // plug-in that names files of its own gives them too).
  HRESULT Walk(INodeWalk *walker) override {
    if (!walker) return E_POINTER;
    return Guarded([&]() -> HRESULT {
      // A walker that answers Enter with anything but 0 skips the whole subtree and gets no Leave
      // for it.
      if (walker->Enter(static_cast<INodeEx *>(this)) != 0) return S_OK;
      INode *tree = nullptr;
      if (project->GetComponentTree(&tree) == S_OK && tree) {
        // The tree's top is the documents page, which this node stands for.
        INode *child = nullptr;
        if (tree->GetFirstChild(&child) == S_OK) {
          while (child) {
            // Any answer other than S_OK from a child ends the walk over its siblings, but Leave
            // below still follows.
            HRESULT hr = child->Walk(walker);
            INode *following = nullptr;
            // The next sibling has to be asked for before the child is released.
            HRESULT got = hr == S_OK ? child->GetNext(&following) : S_FALSE;
            child->Release();
            child = got == S_OK ? following : nullptr;
            // A pointer that came with an answer other than S_OK is not walked, but its reference
            // is still given back.
            if (got != S_OK && following) following->Release();
          }
        }
        // The tree goes back to the project through its own call, not through Release.
        project->ReleaseComponentTree(tree);
      }
      walker->Leave(static_cast<INodeEx *>(this));
      return S_OK;
    });
  }

  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_PageAppSettings;
    return S_OK;
  }

  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override {
    return project->Documents().GetFileName(index, buffer, size);
  }
  HRESULT SetFileName(ULONG index, const WCHAR *path) override {
    return Guarded([&] { return project->Documents().SetFileName(index, path, nullptr); });
  }

 private:
  ~iDocumentsPackNode() override { project->Release(); }
  iDlgProjectSettings *project;
};
}  // namespace

HRESULT CreateDocumentsPackNode(iDlgProjectSettings *project, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!project) return E_INVALIDARG;
  auto *node = new (std::nothrow) iDocumentsPackNode(project);
  if (!node) return E_OUTOFMEMORY;
  // The query takes the caller's reference and the release below drops the first one. If the query
  // fails or the project answers it, the node is destroyed at once.
  HRESULT hr = node->QueryInterface(riid, ppv);
  node->Release();
  return hr;
}
