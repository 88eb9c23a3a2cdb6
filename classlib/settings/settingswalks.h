// The settings walks: visitors that load, save, apply and check every page of a settings
// tree, switch unchecked nodes off, hand pages their objects, and the functions that find a
// page's own "page" element (attributes "Name" and "clsid") in a settings document.
#pragma once
#include <vector>
#include <interfaces/node.h>
#include <interfaces/proppage.h>
#include <interfaces/xmldom.h>
#include <win32/proppage.h>
#include "objects/unk.h"

// The walks over a root; 1 (and nothing done) for a null root, else the walk's result.
HRESULT LoadSettings(INode *root);
// Checked and unchecked optional nodes are stored alike, unless skipUnchecked leaves an
// unchecked one out together with everything below it.
HRESULT SaveSettings(INode *root, bool skipUnchecked = false);
HRESULT SavePluginSettings(INode *root);
HRESULT ApplyPageSettings(INode *root);
// 1 when no checked page is invalid (unchecked or disabled branches count as valid); 0 else
// and for a null root.
int AreSettingsValid(INode *root);
// Disables every optional node that is not checked; the number of nodes that are not
// optional or are checked (0 for a null root).
int DisableUnchecked(INode *root);

// The first "page" element at any depth below node whose "clsid" names the class.
HRESULT FindPageNode(const GUID *clsid, IQVXmlNode *node, IQVXmlNode **out);
// The page's element among the parent's children (by class identifier, else by title, which
// the page's class identifier then claims); made when missing and a document is given.
HRESULT GetPageXmlNode(IPropertyPage *page, IQVXmlDocument *document, IQVXmlNode *parent, IQVXmlNode **out);
HRESULT MatchPageNode(IQVXmlNode *parent, const WCHAR *title, const WCHAR *clsidText, IQVXmlNode **out);
// The page's class identifier as braced text; its length, 0 (and "") without one.
int GetPageClassIdText(IUnknown *page, WCHAR *buffer, int size);

// Base of the visitors: reference-counted, answers INodeWalk; Leave does nothing.
class bSettingsWalk : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Leave(INode *) override { return S_OK; }
};

class CINWLoadSettingsWalk : public bSettingsWalk {
 public:
  HRESULT Enter(INode *node) override;
};

class CINWSaveSettingsWalk : public bSettingsWalk {
 public:
  explicit CINWSaveSettingsWalk(bool skipUnchecked = false) : skipUnchecked(skipUnchecked) {}
  HRESULT Enter(INode *node) override;

 protected:
  virtual bool Passes(INode *) { return true; }
  bool skipUnchecked;
};

class CINWSaveSettingsWalkOnlyPlugins : public CINWSaveSettingsWalk {
 protected:
  bool Passes(INode *node) override;
};

class CINWApplySettingsWalk : public bSettingsWalk {
 public:
  HRESULT Enter(INode *node) override;
};

class CSettingsValidWalk : public bSettingsWalk {
 public:
  HRESULT Enter(INode *node) override;
  LONG invalid = 0;
};

class CDisableUnCheckedWalk : public bSettingsWalk {
 public:
  HRESULT Enter(INode *node) override;
  LONG counted = 0;
};

// Hands every page its host, its page site and the object list {host, site}.
class CxApplyObjects : public bSettingsWalk {
 public:
  CxApplyObjects(IUnknown *host, IPropertyPageSite *site);
  ~CxApplyObjects() override;
  HRESULT Enter(INode *node) override;

 protected:
  virtual bool Filter(IPropertyPage *) { return true; }
  void Attach(IPropertyPage *page, const std::vector<IUnknown *> &objects);

  IUnknown *host;
  IPropertyPageSite *site;
  std::vector<IUnknown *> objects;  // up to 8, counted
};

// The list restricts the pages attached only when `restrict` is set (compared by pointer).
class CxApplyObjectsArray : public CxApplyObjects {
 public:
  CxApplyObjectsArray(IUnknown *host, IPropertyPageSite *site, IPropertyPage **pages, ULONG count,
                      bool restrict = false)
      : CxApplyObjects(host, site), pages(pages), count(count), restrict(restrict) {}

 protected:
  bool Filter(IPropertyPage *page) override;

  IPropertyPage **pages;  // not owned
  ULONG count;
  bool restrict;
};

// As CxApplyObjects, with the document and each page's own element added to the objects;
// a page that shares its parent's element gets exactly what its parent got.
class CxApplyObjectsAndXML : public bSettingsWalk {
 public:
  CxApplyObjectsAndXML(IQVXmlDocument *document, IQVXmlNode *root, IUnknown *host, IPropertyPageSite *site);
  ~CxApplyObjectsAndXML() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

 protected:
  virtual bool Filter(IPropertyPage *) { return true; }

  IQVXmlDocument *document;
  IUnknown *host;
  IPropertyPageSite *site;
  // Where the pages below search (counted), and whether it is the page's own element.
  struct Level {
    IQVXmlNode *search;
    bool own;
  };
  std::vector<Level> elements;
  std::vector<unsigned> counts;
  std::vector<IUnknown *> objects;     // up to 32, counted
};

class CxApplyObjectsAndXMLArray : public CxApplyObjectsAndXML {
 public:
  CxApplyObjectsAndXMLArray(IQVXmlDocument *document, IQVXmlNode *root, IUnknown *host, IPropertyPageSite *site,
                            IPropertyPage **pages, ULONG count)
      : CxApplyObjectsAndXML(document, root, host, site), pages(pages), count(count) {}

 protected:
  bool Filter(IPropertyPage *page) override;

  IPropertyPage **pages;  // not owned
  ULONG count;
};
