// vSourceNode: the node of a data source, whose only neighbour is the node that follows it
// (GetNext, the derived object's: its script filter's page). Root, parent, previous node and
// first child are none (a null node and E_FAIL); the tree is neither changed nor walked
// through it (E_NOTIMPL).
#pragma once
#include <interfaces/node.h>

class vSourceNode : public INode {
 public:
  HRESULT GetRoot(INode **node) override { return None(node); }
  HRESULT GetParent(INode **node) override { return None(node); }
  HRESULT GetPrevious(INode **node) override { return None(node); }
  HRESULT GetFirstChild(INode **node) override { return None(node); }
  HRESULT RemoveNext(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveChildren(INode **) override { return E_NOTIMPL; }
  HRESULT AddChild(INode *) override { return E_NOTIMPL; }
  HRESULT AddNext(INode *) override { return E_NOTIMPL; }
  HRESULT Walk(INodeWalk *) override { return E_NOTIMPL; }

 protected:
  ~vSourceNode() = default;
  static HRESULT None(INode **node) {
    if (node) *node = nullptr;
    return E_FAIL;
  }
};
