// Finding a page node in a settings tree by its position in walk order, its page title or
// its class identifier.
#pragma once
#include <win32/win32.h>
#include "interfaces/node.h"
#include "objects/unk.h"

enum : DWORD {
  NODE_SEARCH_POSITION = 1,  // mode, and the position output
  NODE_SEARCH_NODE = 2,      // output: the node (one reference for the caller)
  NODE_SEARCH_TITLE = 4,     // mode
  NODE_SEARCH_CLSID = 8,     // mode, and the class identifier output
};

struct NODE_SEARCH {
  DWORD mode;         // NODE_SEARCH_POSITION, NODE_SEARCH_TITLE or NODE_SEARCH_CLSID
  DWORD flags;        // in: the outputs wanted; out: the outputs found
  DWORD position;     // in (position mode): wanted; out: of the node found
  IUnknown *node;     // out, counted
  const WCHAR *title; // title mode: compared exactly
  GUID clsid;         // class identifier mode: sought; out: of the node found
};

class CFindNodeByName : public bUnk, public INodeWalk {
 public:
  explicit CFindNodeByName(const NODE_SEARCH &search);
  ~CFindNodeByName() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }

  // The completed record; the node reference passes to the caller.
  void TakeResult(NODE_SEARCH &search);

 private:
  bool Matches(INode *node);

  NODE_SEARCH search;
  DWORD wanted;
  DWORD counter = 0;
};

// S_OK when any wanted output was found; E_FAIL when none, E_POINTER for a null node.
HRESULT FindNodeByName(INode *start, NODE_SEARCH *search);
