// The child "page" whose "clsid" names a page object: where IPropertyValidateStore keeps
// the object's values below the node a settings store hands over.
#pragma once
#include <interfaces/proppage.h>
#include <interfaces/xmldom.h>
#include "objects/guid.h"
#include "settings/xmlprops.h"

// Runs use(document, page) on the page element (made when create is set): E_INVALIDARG
// for non-zero flags, E_FAIL without a node or page, E_OUTOFMEMORY when use throws.
template <class Use>
HRESULT UseStorePage(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags, REFCLSID clsid, BOOL create, Use use) {
  if (flags) return E_INVALIDARG;
  if (!node || (create && !document)) return E_FAIL;
  try {
    WCHAR text[40];
    GuidToString(clsid, text, 40);
    CXmlProps pages(u"page", u"clsid");
    IQVXmlNode *page = nullptr;
    if (FAILED(pages.FindOrCreate(document, node, text, &page, create)) || !page) return E_FAIL;
    use(document, page);
    page->Release();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
