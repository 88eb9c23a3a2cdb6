/*
 * Searches a settings document for one element by means of two walkers, which the node walk calls
 * back through Enter and Leave. Enter answers 0 to go on below a node and 1 not to, and once a
 * result is held further nodes are refused. XmlFindNode builds the path walker, runs it from the
 * start node or the root and hands out the result with a reference of its own. When creation is
 * asked for, Leave builds the missing rest of the path on the way back up. The class identifier
 * walker owns its result and parent, so both must be read before it is released.
 */
#include "windows/xmlfind.h"

#include <new>
#include <win32/win32.h>
#include "objects/alloc.h"

namespace {

IMalloc *NewHeap() { return new (std::nothrow) iMallocHeap; }

bool Same(const WCHAR *a, const WCHAR *b) { return lstrcmpW(a, b) == 0; }

// The element's attribute equals value exactly (a missing attribute never does).
bool AttributeIs(IQVXmlNode *element, const WCHAR *name, const WCHAR *value, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  bool equal = false;
  if (SUCCEEDED(element->GetAttribute(name, heap, &text, &length)) && text) equal = Same(text, value);
  if (text) heap->Free(text);
  return equal;
}

}  // namespace

// The count is cut to whole triples: 7 becomes 6, and a negative count becomes 0. path and
// document are kept as bare pointers, so both must outlive the walk.
iXMLFindNode::iXMLFindNode(IQVXmlDocument *document, const WCHAR *const *path, int count, BOOL create)
    : create(create), count(count < 0 ? 0 : count - count % 3), path(path), document(document), heap(NewHeap()) {
  name[0] = 0;
}

iXMLFindNode::~iXMLFindNode() {
  if (result) result->Release();
  if (heap) heap->Release();
}

HRESULT iXMLFindNode::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iXMLFindNode::Enter(INode *node) {
  if (result || !path || position + 3 > count) return 1;
  if (depth == 0) {
    depth = 1;
    return 0;
  }
  IQVXmlNode *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) || !element)
    return 1;
  HRESULT answer = 1;
  ULONG size = 256;
  const WCHAR *const *triple = path + position;
  if (SUCCEEDED(element->GetName(name, &size)) && size < 256 && triple[0] && Same(name, triple[0]) &&
      (!triple[1] || !triple[2] || (heap && AttributeIs(element, triple[1], triple[2], heap)))) {
    // With two triples (count 6), a match at position 0 moves on to position 3 and answers 0; a
    // match at position 3 completes the path and becomes the result.
    if (position + 3 == count) {
      result = element;
      element->AddRef();
    } else {
      ++depth;
      position += 3;
      answer = 0;
    }
  }
  element->Release();
  return answer;
}

HRESULT iXMLFindNode::Leave(INode *node) {
  if (depth > 0) --depth;
  // Must run before position steps back, while it still names the first triple not found below
  // this node. The innermost matched node is left first, so the rest is built there and not higher
  // up.
  if (!result && create) CreateRest(node);
  if (position >= 3) position -= 3;
  return S_OK;
}

void iXMLFindNode::CreateRest(INode *below) {
  if (!document || !below) return;
  IQVXmlNode *parent = nullptr;
  if (FAILED(below->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&parent))) || !parent) return;
  for (int at = position; at + 3 <= count; at += 3) {
    IQVXmlNode *element = nullptr;
    if (!path[at] || FAILED(document->CreateElement(path[at], parent, &element)) || !element) break;
    // Set under the same condition that Enter tests, so a later search for this path matches the
    // new element.
    if (path[at + 1] && path[at + 2]) element->SetAttribute(path[at + 1], path[at + 2], -1);
    parent->Release();
    parent = element;
    if (at + 3 == count) {
      result = element;
      result->AddRef();
    }
  }
  parent->Release();
}

HRESULT XmlFindNode(IQVXmlDocument *document, IQVXmlNode *start, const WCHAR *const *path, int count,
                    IQVXmlNode **out, BOOL create) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!document) return E_INVALIDARG;
  IQVXmlNode *from = start;
  if (from) {
    from->AddRef();
  } else if (FAILED(document->GetRoot(&from)) || !from) {
    return E_NOINTERFACE;
  }
  iXMLFindNode *walker = new (std::nothrow) iXMLFindNode(document, path, count, create);
  HRESULT hr = E_OUTOFMEMORY;
  if (walker) {
    from->Walk(walker);
    hr = E_NOINTERFACE;
    if (walker->Result()) {
      *out = walker->Result();
      (*out)->AddRef();
      hr = S_OK;
    }
    walker->Release();
  }
  from->Release();
  return hr;
}

xwFindNodeByCLSID::xwFindNodeByCLSID(const CLSID *clsid) : clsid(clsid), heap(NewHeap()) {}

xwFindNodeByCLSID::~xwFindNodeByCLSID() {
  if (result) result->Release();
  if (parent) parent->Release();
  if (heap) heap->Release();
}

HRESULT xwFindNodeByCLSID::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT xwFindNodeByCLSID::Enter(INode *node) {
  if (!heap) return E_OUTOFMEMORY;
  if (result) return 1;
  IQVXmlNode *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) || !element)
    return 1;
  WCHAR *text = nullptr;
  ULONG length = 0;
  CLSID found{};
  if (clsid && SUCCEEDED(element->GetAttribute(u"clsid", heap, &text, &length)) && text &&
      SUCCEEDED(CLSIDFromString(text, &found)) && IsEqualGuid(found, *clsid)) {
    result = element;
    result->AddRef();
  }
  if (text) heap->Free(text);
  element->Release();
  return result ? 1 : 0;
}

HRESULT xwFindNodeByCLSID::Leave(INode *node) {
  // The walk does not go below the match, so the next node left is taken for its parent.
  if (result && !parent && node) node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&parent));
  return S_OK;
}
