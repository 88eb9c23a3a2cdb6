// CWalkFindImportFilter: finds the settings-tree node of an import filter's page while that
// node (or one of its ancestors) is hidden, so that "Import settings..." opens only the
// settings of filters that the ordinary settings dialogs do not show.
#pragma once
#include <vector>
#include <interfaces/node.h>
#include <win32/proppage.h>
#include "objects/unk.h"

class CWalkFindImportFilter final : public bUnk, public INodeWalk {
 public:
  // filter: not owned; its IPropertyPage is held for the walk.
  explicit CWalkFindImportFilter(IUnknown *filter);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // The node found (no reference added), or null.
  INode *Found() const { return found; }

 private:
  ~CWalkFindImportFilter() override;

  IPropertyPage *page = nullptr;
  INode *found = nullptr;
  std::vector<DWORD> available{1};
};

struct IQVXmlDocument;
struct IQVXmlNode;

// The hidden settings-tree node of the filter's page, walked from the root of the page
// site's tree (one reference), or null: no site, no tree, or the filter's node is shown.
INode *FindHiddenFilterNode(IUnknown *filter, IPropertyPageSite *site);
// The settings element of the filter in the project's settings document: the element whose
// "clsid" names the filter's class (one reference), or null.
IQVXmlNode *FindFilterSettingsElement(IUnknown *filter, IQVXmlDocument *settings);
