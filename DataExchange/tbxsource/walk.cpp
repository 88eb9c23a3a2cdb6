// The TBX state machine and the walker base.
#include "walk.h"

#include <string_view>
#include "objects/guarded.h"

namespace {

// One row of the state table: the child's name under a parent state gives the child's state.
struct STATE_ROW {
  DWORD parent;
  const char16_t *name;
  DWORD state;
  bool descriptive;
};

// The same name can lead to different states: "term" gives 11, 12 or 13 depending on its parent. A
// new row also needs its case in TbxParentState, or leaving the element would not step back up.
constexpr STATE_ROW kStates[] = {
    {TBX_DOCUMENT, u"martif", TBX_MARTIF, false},
    {TBX_MARTIF, u"martifHeader", TBX_HEADER, false},
    {TBX_MARTIF, u"text", TBX_TEXT, false},
    {TBX_TEXT, u"body", TBX_BODY, false},
    {TBX_BODY, u"termEntry", TBX_ENTRY, false},
    {TBX_ENTRY, u"langSet", TBX_LANGSET, false},
    {TBX_LANGSET, u"tig", TBX_TIG, false},
    {TBX_LANGSET, u"ntig", TBX_NTIG, false},
    {TBX_TIG, u"term", TBX_TIG_TERM, false},
    {TBX_NTIG, u"term", TBX_NTIG_TERM, false},
    {TBX_TERMGRP, u"term", TBX_GROUP_TERM, false},
    {TBX_TIG, u"descripGrp", TBX_TIG_DESCRIPGRP, true},
    {TBX_TIG_DESCRIPGRP, u"descrip", TBX_TIG_DESCRIP, true},
    {TBX_TIG, u"termNote", TBX_TIG_NOTE, true},
    {TBX_NTIG, u"termNote", TBX_NTIG_NOTE, true},
    {TBX_TERMGRP, u"termNote", TBX_GROUP_NOTE, true},
    {TBX_NTIG, u"descripGrp", TBX_NTIG_DESCRIPGRP, true},
    {TBX_NTIG_DESCRIPGRP, u"descrip", TBX_NTIG_DESCRIP, true},
    {TBX_NTIG, u"termGrp", TBX_TERMGRP, false},
};

WCHAR AsciiLower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; }

bool SameNoCase(const WCHAR *a, size_t length, std::u16string_view b) {
  // Lengths must agree first, so "termNote" is never taken for "term".
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

// For example "TERMNOTE" under TBX_TIG gives TBX_TIG_NOTE with mode 4, but TBX_SKIP with mode 2,
// since its row is descriptive. The two "$" names are compared with case.
DWORD TbxChildState(DWORD parent, const WCHAR *name, size_t length, DWORD mode) {
  std::u16string_view whole(name, length);
  if (whole == u"$") return parent;
  if (whole == u"$Raw") return TBX_RAW;
  bool descriptive = (mode & TBX_MODE_DESCRIPTIVE) != 0;
  for (const STATE_ROW &row : kStates) {
    if (row.parent != parent || (row.descriptive && !descriptive)) continue;
    if (SameNoCase(name, length, row.name)) return row.state;
  }
  return TBX_SKIP;
}

DWORD TbxParentState(DWORD state) {
  switch (state) {
    case TBX_DOCUMENT:
    case TBX_MARTIF:
      return TBX_DOCUMENT;
    case TBX_HEADER:
    case TBX_TEXT:
      return TBX_MARTIF;
    case TBX_BODY:
      return TBX_TEXT;
    case TBX_ENTRY:
      return TBX_BODY;
    case TBX_LANGSET:
      return TBX_ENTRY;
    case TBX_TIG:
    case TBX_NTIG:
      return TBX_LANGSET;
    case TBX_TIG_TERM:
    case TBX_TIG_DESCRIPGRP:
    case TBX_TIG_NOTE:
      return TBX_TIG;
    case TBX_NTIG_TERM:
    case TBX_NTIG_NOTE:
    case TBX_NTIG_DESCRIPGRP:
    case TBX_TERMGRP:
      return TBX_NTIG;
    case TBX_GROUP_TERM:
    case TBX_GROUP_NOTE:
      return TBX_TERMGRP;
    case TBX_TIG_DESCRIP:
      return TBX_TIG_DESCRIPGRP;
    case TBX_NTIG_DESCRIP:
      return TBX_NTIG_DESCRIPGRP;
    // Skipped and raw states have no parent here and come back unchanged.
    default:
      return state;
  }
}

bWalkTBX::bWalkTBX(DWORD mode) : heap(new iMallocHeap), mode(mode) {}

bWalkTBX::~bWalkTBX() { heap->Release(); }

HRESULT bWalkTBX::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Sets the state one level up and lets the node call back Enter and Leave. Started with
// TBX_LANGSET, the state is TBX_ENTRY, so Enter finds the "langSet" row and arrives at
// TBX_LANGSET.
HRESULT bWalkTBX::Walk(INode *node, DWORD start) {
  if (!node) return E_POINTER;
  // The start node is classified under its parent's state (an ntig's parent is a langSet).
  state = start <= TBX_DOCUMENT ? start : TbxParentState(start);
  return node->Walk(this);
}

HRESULT bWalkTBX::OnEnter(IQVXmlNode *, DWORD) { return 0; }
HRESULT bWalkTBX::OnLeave(DWORD) { return 0; }

HRESULT bWalkTBX::Enter(INode *node) {
  return Guarded([&]() -> HRESULT {
    IQVXmlNode *element = nullptr;
    if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element))) || !element)
      return E_FAIL;
    // Goes in as the room in the buffer and comes back as the name's length.
    ULONG size = kNameRoom;
    name[0] = 0;
    DWORD next = TBX_SKIP;
    // A name that does not fit the buffer is no TBX element.
    if (SUCCEEDED(element->GetName(name, &size)) && size < kNameRoom) next = TbxChildState(state, name, size, mode);
    HRESULT hr = E_FAIL;
    // Skipped and raw nodes never reach the hook and answer E_FAIL.
    if (next > TBX_RAW) {
      hr = OnEnter(element, next);
      // The state moves down only when the hook accepts the node, so during OnEnter State() still
      // gives the parent's state and a refused node leaves it untouched.
      if (hr == 0) state = next;
    }
    element->Release();
    return hr;
  });
}

HRESULT bWalkTBX::Leave(INode *) {
  return Guarded([&]() -> HRESULT {
    // The hook gets the state of the element being left, so it must run before the step up; its
    // result is not used.
    OnLeave(state);
    state = TbxParentState(state);
    return 0;
  });
}

bool bWalkTBX::ReadAttribute(IQVXmlNode *node, const WCHAR *attribute, std::u16string &out) {
  out.clear();
  WCHAR *value = nullptr;
  ULONG length = 0;
  // Only S_OK counts as found, so another success code such as S_FALSE also reads as no attribute.
  // One that is present but empty can still give true.
  if (node->GetAttribute(attribute, heap, &value, &length) != S_OK || !value) return false;
  out.assign(value, length);
  // The text was allocated from this heap, so it goes back to the same one once copied.
  heap->Free(value);
  return true;
}

bool bWalkTBX::ReadText(IQVXmlNode *node, std::u16string &out) {
  out.clear();
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (node->GetText(heap, &value, &length) != S_OK || !value) return false;
  out.assign(value, length);
  heap->Free(value);
  return true;
}

std::u16string bWalkTBX::LanguageOf(IQVXmlNode *node) {
  std::u16string language;
  // Lang is consulted only when xml:lang is absent, even if xml:lang is empty.
  if (!ReadAttribute(node, u"xml:lang", language)) ReadAttribute(node, u"Lang", language);
  return language;
}

// Unlike LanguageOf, this also tries Lang when xml:lang is present but different: a node with
// xml:lang "en" and Lang "de" matches both languages, while LanguageOf gives "en".
bool bWalkTBX::LanguageMatches(IQVXmlNode *node, const std::u16string &language) {
  std::u16string value;
  if (ReadAttribute(node, u"xml:lang", value) && value == language) return true;
  return ReadAttribute(node, u"Lang", value) && value == language;
}

bool bWalkTBX::TextMatches(IQVXmlNode *node, const std::u16string &text) {
  std::u16string value;
  // The result can be ignored: a node without text leaves value empty and so matches an empty
  // text.
  ReadText(node, value);
  return value == text;
}
