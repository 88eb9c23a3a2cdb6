// Finding elements of settings documents: by a path of element names (each optionally
// qualified by one attribute), creating what is missing when asked, and by the class
// identifier in a "clsid" attribute.
#pragma once
#include <interfaces/node.h>
#include <interfaces/xmldom.h>
#include "objects/unk.h"

// Path: triples (element name, attribute name, attribute value); a null attribute name or
// value matches any element of that name. Each triple is matched one level below the
// previous match; the start node itself is not compared.
class iXMLFindNode : public bUnk, public INodeWalk {
 public:
  iXMLFindNode(IQVXmlDocument *document, const WCHAR *const *path, int count, BOOL create);
  ~iXMLFindNode() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // The element found or created (no reference added); null when none.
  IQVXmlNode *Result() const { return result; }

 private:
  void CreateRest(INode *below);

  BOOL create;
  int depth = 0;
  int position = 0;
  int count;
  const WCHAR *const *path;
  IQVXmlDocument *document;  // not counted
  IQVXmlNode *result = nullptr;
  IMalloc *heap;
  WCHAR name[256];
};

// S_OK with *out (one reference) holding the element at the path below start (the root
// when start is null); E_NOINTERFACE when there is none and it was not created.
HRESULT XmlFindNode(IQVXmlDocument *document, IQVXmlNode *start, const WCHAR *const *path, int count,
                    IQVXmlNode **out, BOOL create);

// The first element in walk order whose "clsid" attribute names clsid, and its parent.
class xwFindNodeByCLSID : public bUnk, public INodeWalk {
 public:
  explicit xwFindNodeByCLSID(const CLSID *clsid);
  ~xwFindNodeByCLSID() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  IQVXmlNode *Result() const { return result; }  // no reference added
  IQVXmlNode *Parent() const { return parent; }  // no reference added

 private:
  const CLSID *clsid;
  IQVXmlNode *result = nullptr;
  IQVXmlNode *parent = nullptr;
  IMalloc *heap;
};
