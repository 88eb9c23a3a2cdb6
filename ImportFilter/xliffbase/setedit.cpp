// Target writing: the run-by-run replacement in an old target and the copy of the
// source's tags into a new one.
#include "setedit.h"

#include <cstring>
#include <string_view>

// The reference from GetParent is given back once QueryInterface has taken its own, so the caller
// releases just the returned element. A null node and a failed step both give null, which NewRaw
// accepts as a parent and answers with null.
IQVXmlNode *ParentOf(IQVXmlNode *node) {
  INode *parent = nullptr;
  if (!node || FAILED(node->GetParent(&parent)) || !parent) return nullptr;
  IQVXmlNode *element = nullptr;
  if (FAILED(parent->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)))) element = nullptr;
  parent->Release();
  return element;
}

namespace {
bool IsRawNode(IQVXmlNode *node) {
  WCHAR name[8];
  ULONG size = 8;
  return SUCCEEDED(node->GetName(name, &size)) && std::u16string_view(name) == u"$Raw";
}

bool IsMark(WCHAR c) { return c == kMarkOpen || c == kMarkClose || c == kMarkAlone; }

// The name alone does not settle it, since an ordinary element may also be called CDATA;
// IsCDataNode has to agree.
bool IsCData(IQVXmlNode *node) {
  WCHAR name[8];
  ULONG size = 8;
  return SUCCEEDED(node->GetName(name, &size)) && std::u16string_view(name) == u"CDATA" && IsCDataNode(node);
}
}  // namespace

// ---- CWalkSetEditData -----------------------------------------------------------------

CWalkSetEditData::CWalkSetEditData(IQVXmlDocumentCreate *documentCreate) : create(documentCreate) {
  if (create) create->AddRef();
}

CWalkSetEditData::~CWalkSetEditData() {
  for (COLLECT &item : items) item.node->Release();
  if (create) create->Release();
}

// Each item holds its own reference, because the tree may drop the node while Write is still
// working through the list.
void CWalkSetEditData::Collect(IQVXmlNode *node, DWORD kind) {
  if (!node) return;
  node->AddRef();
  items.push_back(COLLECT{node, kind});
}

// A character that is none of the three marks is filed as kText, so the step then treats the node
// as a place for text.
void CWalkSetEditData::OnMark(IQVXmlNode *node, WCHAR mark) {
  Collect(node, mark == kMarkAlone ? kAlone : mark == kMarkOpen ? kOpen : mark == kMarkClose ? kClose : kText);
}

// Only measures and leaves p alone; the caller moves on. With two plain characters before a tag
// character the result is 2, and at the tag character itself or at the end of the text it is 0.
size_t CWalkSetEditData::RunLength() const {
  size_t q = p;
  while (q < text.size() && !(attributes[q] & kTagAttribute)) ++q;
  return q - p;
}

// Both tests are needed: a mark character without the tag attribute is ordinary text and belongs
// to a run.
bool CWalkSetEditData::AtMark() const {
  return p < text.size() && (attributes[p] & kTagAttribute) && IsMark(text[p]);
}

// The new node comes back with one reference for the caller. Without a creator or a parent the
// result is null, so the result of ParentOf can be passed in unchecked.
IQVXmlNode *CWalkSetEditData::NewRaw(IQVXmlNode *parent, IQVXmlNode *after, const WCHAR *t, size_t n) {
  IQVXmlNode *raw = nullptr;
  if (!create || !parent || FAILED(create->CreateRawNode(parent, after, &raw)) || !raw) return nullptr;
  raw->SetText(t, static_cast<int>(n));
  return raw;
}

// The node's SetText drops the text children of an element; they are made again at
// their places and the collected items follow them, so no text of the target is lost.
bool CWalkSetEditData::SetOwnText(IQVXmlNode *element, const WCHAR *t, int n) {
  struct CHILD {
    IQVXmlNode *node;
    bool raw;
    std::u16string text;
  };
  // The children and their texts are copied before SetText runs, because afterwards the text nodes
  // are no longer in the element to be read.
  std::vector<CHILD> children;
  INode *child = nullptr;
  element->GetFirstChild(&child);
  while (child) {
    IQVXmlNode *x = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) && x) {
      CHILD entry{x, IsRawNode(x), {}};
      WCHAR *own = nullptr;
      ULONG length = 0;
      if (entry.raw && x->GetText(heap, &own, &length) == S_OK && own) {
        entry.text.assign(own, length);
        heap->Free(own);
      }
      children.push_back(std::move(entry));
    }
    // The next sibling is fetched before the current child is given up.
    INode *next = nullptr;
    child->GetNext(&next);
    child->Release();
    child = next;
  }
  bool done = SUCCEEDED(element->SetText(t, n));
  IQVXmlNode *previous = nullptr;
  // Element children stay in place and serve as anchors: for a child element followed by the text
  // "b", the element becomes previous and "b" is made again right behind it.
  for (CHILD &entry : children) {
    if (!entry.raw) {
      previous = entry.node;
      continue;
    }
    if (!done) continue;
    IQVXmlNode *fresh = NewRaw(element, previous, entry.text.c_str(), entry.text.size());
    if (!fresh) continue;
    // The items still to come must point at the new node, or later steps would write into one that
    // has left the tree. The comparison by address holds because the list keeps every old child
    // alive until the end, so no new node can get an old address.
    for (COLLECT &item : items) {
      if (item.node != entry.node) continue;
      fresh->AddRef();
      item.node->Release();
      item.node = fresh;
    }
    previous = fresh;
    fresh->Release();
  }
  for (CHILD &entry : children) entry.node->Release();
  return done;
}

// A CDATA section whose text changed becomes a text node with the new text (written
// escaped, so any text stays well-formed); the collected items follow the new node.
bool CWalkSetEditData::ReplaceCData(IQVXmlNode *cdata, const WCHAR *run, size_t n) {
  IQVXmlDocument *document = nullptr;
  if (!create || FAILED(create->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document))) ||
      !document)
    return false;
  IQVXmlNode *parent = ParentOf(cdata);
  // The new node goes in while the old section still stands, since that section marks the place;
  // only then is the old one removed.
  IQVXmlNode *fresh = NewRaw(parent, cdata, run, n);
  bool done = fresh && document->RemoveNode(parent, cdata) == S_OK;
  // Without the old section gone the new text would stand twice.
  if (fresh && !done) document->RemoveNode(parent, fresh);
  document->Release();
  if (done) {
    // Each item takes its own reference to the new node before it gives up the old one. When the
    // removal failed, the items keep the old section.
    for (COLLECT &item : items) {
      if (item.node != cdata) continue;
      fresh->AddRef();
      item.node->Release();
      item.node = fresh;
    }
  }
  if (fresh) fresh->Release();
  if (parent) parent->Release();
  return done;
}

// Replaces the text of a text node, a CDATA section or an element with the n characters at p.
bool CWalkSetEditData::PlaceText(IQVXmlNode *node, size_t n) {
  const WCHAR *run = text.c_str() + p;
  WCHAR *own = nullptr;
  ULONG length = 0;
  // Unchanged content returns early, so a CDATA section whose text stays the same also stays a
  // CDATA section.
  if (IsCData(node)) {
    CDataContent(node, heap, &own, &length);
    // Lengths are in characters and memcmp wants bytes. The test for n == 0 keeps memcmp away from
    // a null pointer when the section is empty.
    bool equal = length == n && (n == 0 || std::memcmp(own, run, n * sizeof(WCHAR)) == 0);
    if (own) heap->Free(own);
    return equal || ReplaceCData(node, run, n);
  }
  if (node->GetText(heap, &own, &length) == S_OK && own) {
    bool equal = length == n && std::memcmp(own, run, n * sizeof(WCHAR)) == 0;
    heap->Free(own);
    // Text that already matches is left untouched but still counts as placed, so a Write that
    // changes nothing can return S_OK.
    if (equal) return true;
    if (IsRawNode(node)) return SUCCEEDED(node->SetText(run, static_cast<int>(n)));
    // An element may have children collected as later items, so it goes through SetOwnText, which
    // keeps those items valid; a text node has no such children.
    return SetOwnText(node, run, static_cast<int>(n));
  }
  if (n == 0) return false;
  INode *first = nullptr;
  if (SUCCEEDED(node->GetFirstChild(&first)) && first) {
    first->Release();
    return false;
  }
  return SUCCEEDED(node->SetText(run, static_cast<int>(n)));
}

// Places a run for which the old target had no text node before item j. Only the item directly
// before j decides: behind an opening tag the run becomes that element's own text, otherwise a new
// text node follows that item. For j = 0 there is none, and the node is made directly in the
// target.
bool CWalkSetEditData::InsertBefore(size_t j, size_t n) {
  const WCHAR *run = text.c_str() + p;
  IQVXmlNode *parent = ParentOf(items[j].node);
  IQVXmlNode *predecessor = nullptr;
  bool done = false, decided = false;
  for (size_t k = j; k-- > 0 && !decided;) {
    const COLLECT &item = items[k];
    if (item.kind == kOpen) {
      done = SetOwnText(item.node, run, static_cast<int>(n));
      decided = true;
      if (parent) parent->Release();
      return done;
    }
    predecessor = item.node == parent ? nullptr : item.node;
    decided = true;
  }
  if (parent) parent->Release();
  IQVXmlNode *raw = nullptr;
  if (predecessor) {
    IQVXmlNode *holder = ParentOf(predecessor);
    raw = NewRaw(holder, predecessor, run, n);
    if (holder) holder->Release();
  } else {
    raw = NewRaw(target, nullptr, run, n);
  }
  if (!raw) return false;
  raw->Release();
  return true;
}

// The text left after the last item, marks left over dropped.
bool CWalkSetEditData::WriteTail() {
  std::u16string rest;
  // Only marks that carry the tag attribute are dropped; a mark character in plain text is kept.
  // Left over "a", a closing mark and "b" give "ab".
  for (size_t q = p; q < text.size(); ++q)
    if (!((attributes[q] & kTagAttribute) && IsMark(text[q]))) rest.push_back(text[q]);
  p = text.size();
  if (rest.empty()) return false;
  IQVXmlNode *raw = nullptr;
  if (items.empty()) {
    raw = NewRaw(target, nullptr, rest.c_str(), rest.size());
  } else {
    IQVXmlNode *last = items.back().node;
    if (items.back().kind == kText && !IsRawNode(last) && !IsCData(last)) {
      // The own text of an element: the rest follows it inside that element.
      raw = NewRaw(last, last, rest.c_str(), rest.size());
    } else {
      IQVXmlNode *holder = ParentOf(last);
      raw = NewRaw(holder, last, rest.c_str(), rest.size());
      if (holder) holder->Release();
    }
  }
  if (!raw) return false;
  raw->Release();
  return true;
}

// The walk fills items through OnText, OnTagContent and OnMark, then p moves forward through the
// new text beside them. For "Hi ", an opening mark, "you", a closing mark and "!" against text,
// open, text, close, text, p goes 0, 3, 4, 7, 8, 9 and no tail is left. Both arrays need length
// entries. The items are not cleared here, so one object serves one call.
HRESULT CWalkSetEditData::Write(IQVXmlNode *node, const WCHAR *newText, const DWORD *newAttributes, ULONG length) {
  target = node;
  text.assign(newText, length);
  attributes.assign(newAttributes, newAttributes + length);
  p = 0;
  bool walked = node->Walk(this) != E_FAIL;
  ULONG placed = 0;
  for (size_t j = 0; j < items.size(); ++j) {
    // Items are read by index in each step, because SetOwnText and ReplaceCData may have swapped
    // the node of a later item.
    DWORD kind = items[j].kind;
    size_t run = RunLength();
    if (run && kind != kText) {
      if (InsertBefore(j, run)) ++placed;
      p += run;
    }
    switch (kind) {
      case kText:
        // The run may be empty; then old text in this place is replaced by nothing.
        run = RunLength();
        if (PlaceText(items[j].node, run)) ++placed;
        p += run;
        break;
      case kAlone:
      case kClose:
        // The mark is passed only if it is really there, so a tag missing from the new text uses
        // up none of it.
        if (AtMark()) ++p;
        break;
      case kOpen:
        if (AtMark()) ++p;
        // Without a text item next, nothing later would take the run as this element's own text,
        // so it is set here. After an opening tag that is the last item, the text is left to
        // WriteTail.
        if (j + 1 < items.size() && items[j + 1].kind != kText) {
          run = RunLength();
          if (run && SetOwnText(items[j].node, text.c_str() + p, static_cast<int>(run))) ++placed;
          p += run;
        }
        break;
    }
  }
  if (p < text.size() && WriteTail()) ++placed;
  target = nullptr;
  if (!walked) return E_FAIL;
  return placed ? S_OK : S_FALSE;
}

// ---- CWalkCopyNode --------------------------------------------------------------------

CWalkCopyNode::CWalkCopyNode(IQVXmlDocumentCreate *documentCreate, IQVXmlNode *target)
    : create(documentCreate), heap(new iMallocHeap) {
  // Both pointers must be non-null. The target forms the bottom level, which Leave never removes.
  create->AddRef();
  target->AddRef();
  levels.push_back(LEVEL{target, nullptr, false});
}

CWalkCopyNode::~CWalkCopyNode() {
  // Levels above the target are still here if the walk ended early, so all of them are released.
  for (LEVEL &level : levels) {
    level.parent->Release();
    if (level.last) level.last->Release();
  }
  create->Release();
  heap->Release();
}

HRESULT CWalkCopyNode::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Returns 0 only for the source element and for elements that pushed a level, and 1 where nothing
// was pushed. Leave pops one level per call, so it must not be called for a node answered with 1.
HRESULT CWalkCopyNode::Enter(INode *node) {
  if (!started) {  // the source element itself only opens the copy
    started = true;
    return 0;
  }
  IQVXmlNode *x = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 1;
  WCHAR name[256];
  ULONG size = 256;
  if (FAILED(x->GetName(name, &size)) || levels.empty()) {
    x->Release();
    return 1;
  }
  name[255] = 0;
  LEVEL &level = levels.back();
  bool raw = std::u16string_view(name) == u"$Raw";
  bool cdata = !raw && std::u16string_view(name) == u"CDATA" && IsCDataNode(x);
  if (raw || cdata || name[0] == '!' || name[0] == '$' || name[0] == '?') {
    // Text (a CDATA section too) is not copied, except the native code inside a tag element.
    if ((raw || cdata) && level.tagCode) {
      WCHAR *own = nullptr;
      ULONG n = 0;
      IQVXmlNode *fresh = nullptr;
      if (OwnText(x, heap, &own, &n) == S_OK && own &&
          SUCCEEDED(create->CreateRawNode(level.parent, level.last, &fresh)) && fresh) {
        fresh->SetText(own, static_cast<int>(n));
        if (level.last) level.last->Release();
        // The reference from CreateRawNode moves into last, so the next sibling is made behind
        // this text.
        level.last = fresh;
      }
      if (own) heap->Free(own);
    }
    x->Release();
    return 1;
  }
  IQVXmlNode *fresh = nullptr;
  if (FAILED(create->CreateNode(name, level.parent, level.last, &fresh)) || !fresh) {
    x->Release();
    return 1;
  }
  IQVXmlNodePropEnum *properties = nullptr;
  if (SUCCEEDED(x->QueryInterface(IID_IQVXmlNodePropEnum, reinterpret_cast<void **>(&properties))) && properties) {
    ULONG count = 0;
    properties->GetCount(&count);
    for (ULONG i = 0; i < count; ++i) {
      WCHAR *key = nullptr, *value = nullptr;
      ULONG keyLength = 0, valueLength = 0;
      if (SUCCEEDED(properties->GetAt(i, heap, &key, &keyLength, &value, &valueLength)) && key)
        fresh->SetAttribute(key, value ? value : u"", static_cast<int>(valueLength));
      // Both strings are freed in every round, including one where GetAt failed after handing out
      // a string.
      if (key) heap->Free(key);
      if (value) heap->Free(value);
    }
    properties->Release();
  }
  // The flag is inherited: everything below a tag element counts as its native code, however deep.
  bool tagCode = level.tagCode || bXLFNodeWalk::IsTagContent(bXLFNodeWalk::Classify(name));
  if (tagCode) {
    WCHAR *own = nullptr;
    ULONG n = 0;
    if (x->GetText(heap, &own, &n) == S_OK && own) {
      // Set before any child is copied, because SetText drops the text children an element already
      // has.
      fresh->SetText(own, static_cast<int>(n));
      heap->Free(own);
    }
  }
  x->Release();
  // The reference from CreateNode moves into the new level. The push may move the vector's
  // storage, so the variable level must not be used after it.
  levels.push_back(LEVEL{fresh, nullptr, tagCode});
  return 0;
}

// The finished element becomes the last one of the level above, so the next sibling lands behind
// it. For a g holding an x, followed by a ph, leaving g releases x and makes g the anchor for ph.
// With only the target's level left, the call belongs to the source element and does nothing.
HRESULT CWalkCopyNode::Leave(INode *) {
  if (levels.size() <= 1) return 0;
  LEVEL finished = levels.back();
  levels.pop_back();
  LEVEL &level = levels.back();
  if (level.last) level.last->Release();
  level.last = finished.parent;  // the reference moves
  if (finished.last) finished.last->Release();
  return 0;
}
