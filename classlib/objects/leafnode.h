// vLeafNode: the node of a plug-in object that stands alone in the plug-in tree: no
// parent, previous sibling or children, and no changes to the tree through it. The next
// sibling is the owner's (GetNext).
#pragma once
#include <interfaces/node.h>

class vLeafNode : public INode {
 public:
  HRESULT GetRoot(INode **node) override;
  HRESULT GetParent(INode **node) override { return None(node, E_NOINTERFACE); }
  HRESULT GetPrevious(INode **node) override { return None(node, E_NOINTERFACE); }
  HRESULT GetFirstChild(INode **node) override { return None(node, E_NOINTERFACE); }
  HRESULT RemoveNext(INode **node) override { return None(node, E_NOTIMPL); }
  HRESULT RemoveChildren(INode **node) override { return None(node, E_NOTIMPL); }
  HRESULT AddChild(INode *node) override { return node ? E_NOTIMPL : E_POINTER; }
  HRESULT AddNext(INode *node) override { return node ? E_NOTIMPL : E_POINTER; }
  // Enter, and Leave when Enter answered 0.
  HRESULT Walk(INodeWalk *walker) override;

 protected:
  ~vLeafNode() = default;
  // Null into *node and the answer; E_POINTER for a null node.
  static HRESULT None(INode **node, HRESULT answer) {
    if (!node) return E_POINTER;
    *node = nullptr;
    return answer;
  }
  // The node into *node with a reference; E_POINTER for a null node.
  static HRESULT Hand(INode *next, INode **node) {
    if (!node) return E_POINTER;
    *node = next;
    if (!next) return E_NOINTERFACE;
    next->AddRef();
    return S_OK;
  }
};
