// tNodeNone: a node (INode, or an interface built on it) that offers no tree: every node
// operation answers E_NOTIMPL unless the derived object takes it over.
#pragma once
#include <interfaces/node.h>

template <class Face = INode>
class tNodeNone : public Face {
 public:
  HRESULT GetRoot(INode **) override { return E_NOTIMPL; }
  HRESULT GetParent(INode **) override { return E_NOTIMPL; }
  HRESULT GetNext(INode **) override { return E_NOTIMPL; }
  HRESULT GetPrevious(INode **) override { return E_NOTIMPL; }
  HRESULT GetFirstChild(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveNext(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveChildren(INode **) override { return E_NOTIMPL; }
  HRESULT AddChild(INode *) override { return E_NOTIMPL; }
  HRESULT AddNext(INode *) override { return E_NOTIMPL; }
  HRESULT Walk(INodeWalk *) override { return E_NOTIMPL; }

 protected:
  ~tNodeNone() = default;
};
