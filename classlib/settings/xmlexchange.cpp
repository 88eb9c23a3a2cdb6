// CXMLExchange: construction, selection and the reads and writes of the selected child.
#include "settings/xmlexchange.h"

#include <new>
#include "objects/alloc.h"
#include "settings/settingstext.h"

namespace {
// FindChildElement matches names against this attribute and Create writes it, so both must use the
// same constant to find created children again.
constexpr WCHAR kName[] = u"Name";

// Takes the reference that the exchange later releases; null passes through, which lets the
// constructors use it on optional pointers.
template <class I>
I *Held(I *p) {
  if (p) p->AddRef();
  return p;
}

// May return null when memory is short, so methods that search or read test heap first.
IMalloc *NewHeap() { return new (std::nothrow) iMallocHeap; }
}  // namespace

CXMLExchange::CXMLExchange(IQVXmlDocument *doc, IQVXmlNode *at)
    : heap(NewHeap()), document(Held(doc)), node(Held(at)) {}

// With adopt no reference is added: the one the caller held is released by this exchange.
CXMLExchange::CXMLExchange(IQVXmlDocument *doc, IQVXmlNode *at, IQVXmlNode *first, BOOL adopt)
    : heap(NewHeap()), document(Held(doc)), node(Held(at)), selected(adopt ? first : Held(first)) {}

// The tag is kept as a pointer, not copied, so its text must outlive the exchange.
CXMLExchange::CXMLExchange(const CXMLExchange &parent, const WCHAR *tag)
    : heap(Held(parent.heap)), document(Held(parent.document)), defaultTag(tag) {
  // A parent that has a default tag but no selection stands for a missing element. Using its node
  // instead would work one level too high.
  IQVXmlNode *at = parent.selected ? parent.selected : (parent.defaultTag ? nullptr : parent.node);
  node = Held(at);
}

// lastText is left null in the copy, because two exchanges holding the same text would both free
// it.
CXMLExchange::CXMLExchange(const CXMLExchange &other)
    : heap(Held(other.heap)),
      document(Held(other.document)),
      node(Held(other.node)),
      selected(Held(other.selected)),
      defaultTag(other.defaultTag) {}

CXMLExchange::~CXMLExchange() { Reset(nullptr, nullptr, nullptr); }

void CXMLExchange::Reset(IMalloc *h, IQVXmlDocument *doc, IQVXmlNode *at) {
  // Must come first, as the text has to go back to the heap it came from, which is replaced below.
  FreeLastText();
  ReleaseAndNull(selected);
  IQVXmlNode *oldNode = node;
  IQVXmlDocument *oldDocument = document;
  IMalloc *oldHeap = heap;
  // The new references are taken before the old ones are released, so passing an object already
  // held here does not destroy it.
  node = Held(at);
  document = Held(doc);
  heap = Held(h);
  if (oldNode) oldNode->Release();
  if (oldDocument) oldDocument->Release();
  if (oldHeap) oldHeap->Release();
  defaultTag = nullptr;
}

// Takes over the caller's reference to element without adding one; null just clears the selection.
void CXMLExchange::Select(IQVXmlNode *element) {
  IQVXmlNode *old = selected;
  selected = element;
  if (old) old->Release();
}

// The caller owns the returned reference and normally hands it to Select. Null means that nothing
// was created.
IQVXmlNode *CXMLExchange::Create(const WCHAR *tag, const WCHAR *name) {
  if (!document || !node || !tag) return nullptr;
  IQVXmlNode *element = nullptr;
  // The document appends the new element as the node's last child.
  if (FAILED(document->CreateElement(tag, node, &element)) || !element) return nullptr;
  if (name) element->SetAttribute(kName, name, -1);
  return element;
}

// A created element also answers 0, so a caller that needs to know whether creation worked has to
// look at Selected().
int CXMLExchange::SelectChild(const WCHAR *tag, const WCHAR *name, BOOL create) {
  Select(nullptr);
  if (!heap) return 0;
  IQVXmlNode *found = FindChildElement(node, nullptr, tag, kName, name, heap);
  if (found) {
    Select(found);
    return 1;
  }
  if (create) Select(Create(tag, name));
  return 0;
}

CXMLExchange &CXMLExchange::OpenChild(const WCHAR *tag, const WCHAR *name) {
  SelectChild(tag, name, TRUE);
  return *this;
}

void CXMLExchange::Child(CXMLExchange &out, const WCHAR *tag, const WCHAR *name) {
  // Held across Reset, in case `out` is this exchange.
  IQVXmlNode *at = Held(selected);
  IMalloc *h = Held(heap);
  IQVXmlDocument *doc = Held(document);
  out.Reset(h, doc, at);
  // If nothing was selected here, `out` has no node, and Create then makes no element.
  out.SelectChild(tag, name, TRUE);
  if (at) at->Release();
  if (doc) doc->Release();
  if (h) h->Release();
}

int CXMLExchange::FindNext(const WCHAR *tag, const WCHAR *name) {
  IQVXmlNode *after = selected;
  // The field is emptied without a release because the search still needs the old element as its
  // starting point; its reference is dropped after the search. After a 0 the selection is empty,
  // so the next call starts again at the first child.
  selected = nullptr;
  IQVXmlNode *found = heap ? FindChildElement(node, after, tag, kName, name, heap) : nullptr;
  if (after) after->Release();
  Select(found);
  return found ? 1 : 0;
}

// Doesn't look for an existing child, so repeated calls with the same tag and name append
// duplicates.
CXMLExchange &CXMLExchange::AddChild(const WCHAR *tag, const WCHAR *name) {
  Select(nullptr);
  Select(Create(tag, name));
  return *this;
}

void CXMLExchange::RemoveChildren() {
  // The selected element is one of the children about to be removed, so it is let go first.
  Select(nullptr);
  INode *chain = nullptr;
  if (node && node->RemoveChildren(&chain) == S_OK && chain) chain->Release();  // the chain goes with it
}

// Empties the selected element but keeps it selected, ready to be filled again.
void CXMLExchange::ClearSelected() {
  INode *chain = nullptr;
  if (selected && selected->RemoveChildren(&chain) == S_OK && chain) chain->Release();
}

void CXMLExchange::Descend() {
  if (!selected) return;
  IQVXmlNode *old = node;
  // The reference moves from selected to node, so no AddRef is needed; only the old node is
  // released. The default tag belonged to the level just left and is dropped.
  node = selected;
  selected = nullptr;
  if (old) old->Release();
  defaultTag = nullptr;
}

void CXMLExchange::SelectDefault() {
  if (!selected && defaultTag) FindNext(defaultTag, nullptr);
}

void CXMLExchange::SetText(const WCHAR *text) {
  // Unlike SetAttribute, this does not search for an existing default element but appends a new
  // one. It stays selected, so a second SetText overwrites it.
  if (!selected && defaultTag) Select(Create(defaultTag, nullptr));
  if (selected) selected->SetText(text ? text : u"", -1);
}

void CXMLExchange::SetInt(LONG value) {
  if (!selected) return;
  String text;
  text.Printf(u"%d", static_cast<int>(value));
  selected->SetText(text.Text(), -1);
}

void CXMLExchange::SetAttribute(const WCHAR *attribute, const WCHAR *value) {
  if (!attribute || !value) return;
  // Finds an existing default element but creates none; without one the call does nothing.
  SelectDefault();
  if (selected) selected->SetAttribute(attribute, value, -1);
}

// The result is either the caller's own defaultValue pointer or lastText, which this exchange
// owns, so the caller frees neither.
const WCHAR *CXMLExchange::GetAttribute(const WCHAR *attribute, const WCHAR *defaultValue) {
  FreeLastText();
  SelectDefault();
  if (!selected || !heap || !attribute) return defaultValue;
  ULONG length = 0;
  if (selected->GetAttribute(attribute, heap, &lastText, &length) != S_OK || !lastText) {
    lastText = nullptr;
    return defaultValue;
  }
  return lastText;
}

void CXMLExchange::FreeLastText() {
  if (lastText && heap) heap->Free(lastText);
  lastText = nullptr;
}

// On success the caller must give the text back with heap->Free.
WCHAR *CXMLExchange::ReadText(ULONG *length) {
  WCHAR *text = nullptr;
  if (!selected || !heap || selected->GetText(heap, &text, length) != S_OK) return nullptr;
  return text;
}

// The answer is the length of the text, not the number: "-12" returns 3. An empty text returns 0
// although *out has been written.
int CXMLExchange::GetInt(LONG *out) {
  if (!out) return 0;
  ULONG length = 0;
  WCHAR *text = ReadText(&length);
  if (!text) return 0;
  *out = ParseDecimal(text);
  heap->Free(text);
  return static_cast<int>(length);
}

int CXMLExchange::GetText(String &out) {
  ULONG length = 0;
  WCHAR *text = ReadText(&length);
  if (!text) return 0;
  out.Assign(text, static_cast<int>(length));
  out.SetSize(length + 1);
  out[length] = 0;
  heap->Free(text);
  return static_cast<int>(length);
}
