// bWalkTBX: the visitor base over TBX documents held by QVXmlDom. A small state machine
// says where in the TBX structure the visited element lies; derived walkers act on states.
#pragma once
#include <string>
#include <interfaces/node.h>
#include <interfaces/xmldom.h>
#include "objects/alloc.h"
#include "objects/unk.h"

// Element states (see TbxChildState). 2 and 7 are where callers start a walk.
enum : DWORD {
  TBX_SKIP = 0,
  TBX_RAW = 1,
  TBX_DOCUMENT = 2,
  TBX_MARTIF = 3,
  TBX_HEADER = 4,
  TBX_TEXT = 5,
  TBX_BODY = 6,
  TBX_ENTRY = 7,
  TBX_LANGSET = 8,
  TBX_TIG = 9,
  TBX_NTIG = 10,
  TBX_TIG_TERM = 11,
  TBX_NTIG_TERM = 12,
  TBX_GROUP_TERM = 13,
  TBX_TIG_DESCRIPGRP = 14,
  TBX_TIG_DESCRIP = 15,
  TBX_TIG_NOTE = 16,
  TBX_NTIG_NOTE = 17,
  TBX_GROUP_NOTE = 18,
  TBX_NTIG_DESCRIPGRP = 19,
  TBX_NTIG_DESCRIP = 20,
  TBX_TERMGRP = 21,
};

// Mode flags of a walker.
enum : DWORD {
  TBX_MODE_EXTRAS = 1,      // descriptive fields as extra columns
  TBX_MODE_ID = 2,          // an "ID" column from the entry's id
  TBX_MODE_PROPERTIES = 4,  // (language, field type) pairs into the property list
  TBX_MODE_CHOSEN = 8,      // only the field type chosen per language
  TBX_MODE_DESCRIPTIVE = TBX_MODE_EXTRAS | TBX_MODE_PROPERTIES | TBX_MODE_CHOSEN,
};

// The state of a child named `name` (`length` characters) under a parent in state
// `parent`: "$" keeps the parent's state, "$Raw" is 1, unknown elements 0. Element names
// compare without case (ASCII letters only); descriptive elements only under `mode` & 0xD.
DWORD TbxChildState(DWORD parent, const WCHAR *name, size_t length, DWORD mode);
// The state that leaving a node in `state` returns to.
DWORD TbxParentState(DWORD state);

class bWalkTBX : public bUnk, public INodeWalk {
 public:
  static constexpr ULONG kNameRoom = 256;
  explicit bWalkTBX(DWORD mode);
  ~bWalkTBX() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Walks `node` as an element of state `state` (2: a document's root, 7: a termEntry).
  virtual HRESULT Walk(INode *node, DWORD state);
  // Hooks: 0 enters the node (its children are visited), non-zero skips it.
  virtual HRESULT OnEnter(IQVXmlNode *node, DWORD state);
  virtual HRESULT OnLeave(DWORD state);

  // ---- INodeWalk ----
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  DWORD State() const { return state; }
  DWORD Mode() const { return mode; }
  void SetMode(DWORD value) { mode = value; }

 protected:
  // The node's attribute or text into `out`; false (out empty) when it has none.
  bool ReadAttribute(IQVXmlNode *node, const WCHAR *name, std::u16string &out);
  bool ReadText(IQVXmlNode *node, std::u16string &out);
  // The langSet's language: xml:lang, else Lang, else empty.
  std::u16string LanguageOf(IQVXmlNode *node);
  // xml:lang equal to the language, or else Lang (case-sensitive, whole).
  bool LanguageMatches(IQVXmlNode *node, const std::u16string &language);
  bool TextMatches(IQVXmlNode *node, const std::u16string &text);

  iMallocHeap *heap;
  DWORD state = TBX_DOCUMENT;
  DWORD mode;
  WCHAR name[kNameRoom] = {};
};
