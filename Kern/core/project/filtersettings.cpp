// CWalkFindImportFilter: the settings-tree visitor of "Import settings...".
#include "project/filtersettings.h"

#include <algorithm>
#include <new>
#include <interfaces/xmldom.h>
#include "windows/xmlfind.h"

// Walks a settings tree for the node that shares the filter's property page and is hidden itself
// or through an ancestor, and looks up a filter's element in a settings document by class id.
// FindHiddenFilterNode starts the visitor at the tree's root; Enter pushes a node's visibility and
// Leave pops it, so the stack describes the way down to the current node. Once a node is found,
// further Enter calls answer S_FALSE. A filter without a property page matches no node.
CWalkFindImportFilter::CWalkFindImportFilter(IUnknown *filter) {
  if (filter && FAILED(filter->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)))) page = nullptr;
}

CWalkFindImportFilter::~CWalkFindImportFilter() {
  if (found) found->Release();
  if (page) page->Release();
}

HRESULT CWalkFindImportFilter::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CWalkFindImportFilter::Enter(INode *node) {
  if (found) return S_FALSE;
  if (!node) return S_OK;
  DWORD shown = 1;
  IOptionalElement *optional = nullptr;
  if (SUCCEEDED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&optional))) && optional) {
    // Only S_FALSE hides the node; one with another answer or without IOptionalElement counts as
    // shown.
    if (optional->IsAvailable() == S_FALSE) shown = 0;
    optional->Release();
  }
  try {
    available.push_back(shown);
  } catch (const std::bad_alloc &) {
    return S_FALSE;
  }
  IPropertyPage *nodePage = nullptr;
  if (page && SUCCEEDED(node->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&nodePage))) && nodePage) {
    // Only the pointers are compared, so the node's page can be released at once.
    const bool same = nodePage == page;
    nodePage->Release();
    // A 0 at any level is enough: with 1, 1, 0, 1 the node itself is shown but lies below a hidden
    // one.
    if (same && std::find(available.begin(), available.end(), 0u) != available.end()) {
      found = node;
      found->AddRef();
    }
  }
  return found ? S_FALSE : S_OK;
}

HRESULT CWalkFindImportFilter::Leave(INode *) {
  if (!available.empty()) available.pop_back();
  return S_OK;
}

INode *FindHiddenFilterNode(IUnknown *filter, IPropertyPageSite *site) {
  if (!filter || !site) return nullptr;
  INode *siteNode = nullptr, *root = nullptr, *result = nullptr;
  if (FAILED(site->QueryInterface(IID_INode, reinterpret_cast<void **>(&siteNode))) || !siteNode) return nullptr;
  if (SUCCEEDED(siteNode->GetRoot(&root)) && root) {
    if (auto *walk = new (std::nothrow) CWalkFindImportFilter(filter)) {
      root->Walk(walk);
      result = walk->Found();
      // The visitor's reference goes with the visitor, so the caller's own is taken before the
      // release.
      if (result) result->AddRef();
      walk->Release();
    }
    root->Release();
  }
  siteNode->Release();
  return result;
}

IQVXmlNode *FindFilterSettingsElement(IUnknown *filter, IQVXmlDocument *settings) {
  if (!filter || !settings) return nullptr;
  IPersist *persist = nullptr;
  CLSID classId{};
  if (FAILED(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return nullptr;
  HRESULT known = persist->GetClassID(&classId);
  persist->Release();
  if (FAILED(known)) return nullptr;
  IQVXmlNode *root = nullptr, *result = nullptr;
  if (FAILED(settings->GetRoot(&root)) || !root) return nullptr;
  INode *rootNode = nullptr;
  if (SUCCEEDED(root->QueryInterface(IID_INode, reinterpret_cast<void **>(&rootNode))) && rootNode) {
    if (auto *walk = new (std::nothrow) xwFindNodeByCLSID(&classId)) {
      rootNode->Walk(walk);
      result = walk->Result();
      if (result) result->AddRef();
      walk->Release();
    }
    rootNode->Release();
  }
  root->Release();
  return result;
}
