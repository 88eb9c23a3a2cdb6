/*
 * Finds a node by position, title or class identifier by sending a visitor through the nodes.
 * FindNodeByName copies the request into a CFindNodeByName and passes it to the start node's Walk.
 * Enter tests a node and records the requested details, and TakeResult copies them back into the
 * caller's structure. The flags therefore have two meanings: on entry what is wanted, on return
 * what was found.
 */
#include "windows/nodefind.h"

#include <new>
#include "windows/proppage.h"

// The requested flags move to wanted so that search.flags can collect results. Clearing the node
// keeps the destructor from releasing a pointer that this object never referenced.
CFindNodeByName::CFindNodeByName(const NODE_SEARCH &from) : search(from), wanted(from.flags) {
  search.flags = 0;
  search.node = nullptr;
}

CFindNodeByName::~CFindNodeByName() {
  if (search.node) search.node->Release();
}

HRESULT CFindNodeByName::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

bool CFindNodeByName::Matches(INode *node) {
  switch (search.mode) {
    case NODE_SEARCH_POSITION:
      return counter == search.position;
    case NODE_SEARCH_TITLE: {
      IPropertyPage *page = nullptr;
      if (!search.title || FAILED(node->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page)
        return false;
      PROPPAGEINFO info{};
      info.cb = sizeof info;
      bool same = SUCCEEDED(page->GetPageInfo(&info)) && info.pszTitle && lstrcmpW(info.pszTitle, search.title) == 0;
      // The title belongs to the page information, so it is compared before that is freed.
      FreePropPageInfo(&info);
      page->Release();
      return same;
    }
    case NODE_SEARCH_CLSID: {
      IPersist *persist = nullptr;
      if (FAILED(node->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return false;
      CLSID clsid{};
      bool same = SUCCEEDED(persist->GetClassID(&clsid)) && IsEqualGuid(clsid, search.clsid);
      persist->Release();
      return same;
    }
    default:
      return false;
  }
}

HRESULT CFindNodeByName::Enter(INode *node) {
  if (node && Matches(node)) {
    if (wanted & NODE_SEARCH_POSITION) {
      search.position = counter;
      search.flags |= NODE_SEARCH_POSITION;
    }
    if (wanted & NODE_SEARCH_NODE) {
      if (search.node) search.node->Release();
      search.node = node;
      node->AddRef();
      search.flags |= NODE_SEARCH_NODE;
    }
    if (wanted & NODE_SEARCH_CLSID) {
      IPersist *persist = nullptr;
      if (SUCCEEDED(node->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
        if (SUCCEEDED(persist->GetClassID(&search.clsid))) search.flags |= NODE_SEARCH_CLSID;
        persist->Release();
      }
    }
  }
  // Nodes that do not match count too, so the position is the place in the visiting order.
  ++counter;
  return search.flags ? 1 : 0;
}

void CFindNodeByName::TakeResult(NODE_SEARCH &out) {
  out = search;
  // The node's reference passes to the caller. Without this line the destructor would release it
  // as well.
  search.node = nullptr;
}

HRESULT FindNodeByName(INode *start, NODE_SEARCH *search) {
  if (!start || !search) return E_POINTER;
  CFindNodeByName *walker = new (std::nothrow) CFindNodeByName(*search);
  if (!walker) return E_FAIL;
  start->Walk(walker);
  walker->TakeResult(*search);
  walker->Release();
  return search->flags ? S_OK : E_FAIL;
}
