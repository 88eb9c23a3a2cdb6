// iXMLWalk: the walker part that turns tree nodes into XML nodes.
#include "settings/xmlwalk.h"

// Adds INodeWalk to the interfaces of bUnk; the reference given to the caller is counted before
// the return.
HRESULT iXMLWalk::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iXMLWalk::Enter(INode *node) {
  IQVXmlNode *x = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 1;
  // The reference from QueryInterface lasts only for this call, so an EnterElement that keeps the
  // node must add its own.
  HRESULT hr = EnterElement(x);
  x->Release();
  return hr;
}

HRESULT iXMLWalk::Leave(INode *node) {
  IQVXmlNode *x = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 1;
  HRESULT hr = LeaveElement(x);
  x->Release();
  return hr;
}
