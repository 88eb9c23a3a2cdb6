// iXMLWalk: base of the visitors that walk the nodes of an XML document.
#pragma once
#include <interfaces/xmldom.h>
#include "objects/unk.h"

// A node that is not of an XML document answers 1, so that Walk skips it and its subtree.
class iXMLWalk : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

 protected:
  // 0 goes on; non-zero from EnterElement skips the element's subtree and its Leave.
  // Comments, CDATA and runs of text come here too, named "!-", "CDATA" and "$Raw".
  virtual HRESULT EnterElement(IQVXmlNode *node) = 0;
  virtual HRESULT LeaveElement(IQVXmlNode *node) = 0;
};
