// The node of a plug-in object that stands alone in the plug-in tree.
#include "objects/leafnode.h"

#include "objects/guarded.h"

HRESULT vLeafNode::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = this;
  AddRef();
  return S_OK;
}

HRESULT vLeafNode::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  return Guarded([&] {
    if (walker->Enter(this) == S_OK) walker->Leave(this);
    return S_OK;
  });
}
