// The nodes of a document: one class for elements, comments and other "<!" constructs,
// CDATA sections, runs of text, the root and declaration nodes, told apart by kind.
// Nodes live in the slots of their document's pool and link to each other by 32-bit
// references; names and texts are references into the text store.
#pragma once
#include <atomic>
#include <string_view>
#include <interfaces/xmldom.h>
#include "objects/unk.h"
#include "pool.h"
#include "textstore.h"

// What the nodes of one document share: the link to the document (which does not keep
// it alive), the text store and the pool of node slots and attribute lists. Holds the
// module lock for all of them; the pool holds one reference while any node lives.
class CNodeContext : public bUnk {
 public:
  CNodeContext(IUnknown *connector, iStringHolder *store);
  ~CNodeContext() override;
  LONG Count() const { return refcount.load(); }
  IUnknown *const connector;
  iStringHolder *const store;
  qvxml::CNodePool pool{this};

  // The last child appended to a few parents, so that appending to a node with many
  // children does not walk them all. A hint is only a place to start walking from: it
  // holds while no link of any chain was cut since it was taken (a child that was last
  // may have been followed since).
  // The parents last appended to are kept, the one used longest ago giving way: a build
  // appends to the few parents on its path down the tree, one of them (a long list) after
  // every few appends to its new child.
  struct CLastChild {
    qvxml::NodeRef parent = 0;
    qvxml::NodeRef last = 0;
    unsigned long long cuts = 0;
    unsigned long long used = 0;
  };
  static constexpr UINT kLastChildSlots = 16;
  qvxml::NodeRef LastChildOf(qvxml::NodeRef parent);
  void SetLastChild(qvxml::NodeRef parent, qvxml::NodeRef last);
  void ForgetLastChild(qvxml::NodeRef parent);

 private:
  CLastChild lastChildren[kLastChildSlots];
  unsigned long long lastChildClock = 0;
  std::atomic<bool> lastChildLock{false};
};

namespace qvxml {
// Counts every link of a chain that is cut or replaced, in all documents (a node may
// stand in the tree of another document): a last-child hint taken before is void.
extern std::atomic<unsigned long long> gChainCuts;
inline void NoteChainCut() { gChainCuts.fetch_add(1, std::memory_order_relaxed); }
}  // namespace qvxml

// Every node answers IQVXmlNodePropEnum through a small object made on request, so
// that the many nodes of a large document carry one interface table, not two.
class biQVXmlNode final : public IQVXmlNodePos {
 public:
  enum Kind : BYTE { kElement, kComment, kCDATA, kRaw, kRoot, kDocProp };
  static constexpr const WCHAR *kRawName = kRawNodeName;  // "$Raw"

  // A new node in a slot of the context's pool, with one reference (throws std::bad_alloc).
  static biQVXmlNode *New(Kind kind, CNodeContext *context, TextRef name, LONG position);
  static biQVXmlNode *New(Kind kind, CNodeContext *context, const WCHAR *name, LONG position) {
    return New(kind, context, context->store->RefOf(name ? name : u""), position);
  }
  biQVXmlNode(const biQVXmlNode &) = delete;
  biQVXmlNode &operator=(const biQVXmlNode &) = delete;

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override;
  // ---- INode ----
  HRESULT GetRoot(INode **node) override;
  HRESULT GetParent(INode **node) override;
  HRESULT GetNext(INode **node) override;
  HRESULT GetPrevious(INode **node) override;
  HRESULT GetFirstChild(INode **node) override;
  HRESULT RemoveNext(INode **node) override;
  HRESULT RemoveChildren(INode **node) override;
  HRESULT AddChild(INode *node) override;
  HRESULT AddNext(INode *node) override;
  HRESULT Walk(INodeWalk *walker) override;
  // ---- IQVXmlNode, IQVXmlNodePos ----
  HRESULT GetName(WCHAR *buffer, ULONG *size) override;
  HRESULT GetText(IMalloc *heap, WCHAR **text, ULONG *length) override;
  HRESULT SetText(const WCHAR *text, int length) override;
  HRESULT GetAttribute(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) override;
  HRESULT SetAttribute(const WCHAR *name, const WCHAR *value, int length) override;
  HRESULT GetSourcePosition(LONG *position) override;
  // ---- IQVXmlNodePropEnum (answered by the tear-off) ----
  HRESULT GetCount(ULONG *count);
  HRESULT GetAt(ULONG index, IMalloc *heap, WCHAR **name, ULONG *nameLength, WCHAR **value, ULONG *valueLength);
  HRESULT GetNameAt(ULONG index, IMalloc *heap, WCHAR **name, ULONG *length);
  HRESULT GetValueAt(ULONG index, IMalloc *heap, WCHAR **value, ULONG *length);
  // ---- IQVXmlCData (answered by a tear-off, for CDATA sections only) ----
  HRESULT GetContent(IMalloc *heap, WCHAR **text, ULONG *length);

  // ---- the module's own operations ----
  INode *AsNode() { return static_cast<IQVXmlNodePos *>(this); }
  IQVXmlNode *AsXmlNode() { return static_cast<IQVXmlNodePos *>(this); }
  // This module's node behind an interface pointer, or null for a foreign one (no reference).
  static biQVXmlNode *FromUnknown(IUnknown *unknown);

  Kind NodeKind() const { return kind; }
  bool IsRaw() const { return kind == kRaw; }
  bool HasAttributes() const { return kind == kElement || kind == kDocProp; }
  CNodeContext *Context() const { return qvxml::HeaderOf(this)->owner; }
  iStringHolder *Store() const { return Context()->store; }
  const WCHAR *Name() const { return Store()->At(name); }
  const WCHAR *Data() const { return Store()->At(data); }
  bool HasData() const { return data != 0; }
  UINT DataLength() const { return dataLength; }
  void SetDataRef(TextRef d, UINT n) {
    data = d;
    dataLength = n;
  }
  biQVXmlNode *Next() const { return At(next); }
  biQVXmlNode *FirstChild() const { return At(firstChild); }
  bool HasChildren() const { return firstChild != 0; }
  bool HasNext() const { return next != 0; }
  LONG Position() const { return position; }
  UINT AttributeCount() const { return attrs ? List()[0] : 0; }
  const WCHAR *AttributeName(UINT i) const { return Store()->At(List()[2 + 2 * i]); }
  const WCHAR *AttributeValue(UINT i) const { return Store()->At(List()[3 + 2 * i]); }
  // An element without text and without children is written as an empty-element tag.
  bool IsEmpty() const { return kind == kElement && !firstChild && !data; }

  // The reader: room for n attributes on a node that has none yet.
  void ReserveAttributes(UINT n);
  // The reader: an attribute with an empty value (an existing one is emptied and keeps
  // its place); its index, -1 for kinds without attributes.
  int AddAttributeName(TextRef attributeName);
  void SetAttributeValue(int index, TextRef value);
  // Text before an end tag: the element's text, or a raw-data child once it has some
  // (that child is answered).
  biQVXmlNode *AddText(TextRef text, UINT length, LONG position);

  // Appends at the end of the child chain (nothing when the node stands in it or is
  // this node); takes a reference unless `adopt` hands over the caller's one.
  bool AppendChild(biQVXmlNode *node, bool adopt);
  // Links behind this node; the old next sibling follows the inserted chain.
  void InsertNext(biQVXmlNode *node);
  void InsertFirst(biQVXmlNode *node);
  biQVXmlNode *TakeNext() { return ExchangeNext(nullptr); }
  biQVXmlNode *ExchangeNext(biQVXmlNode *n) {
    biQVXmlNode *old = At(next);
    if (old) qvxml::NoteChainCut();
    next = RefOf(n);
    return old;
  }
  biQVXmlNode *ExchangeFirstChild(biQVXmlNode *n) {
    biQVXmlNode *old = At(firstChild);
    if (old) qvxml::NoteChainCut();
    firstChild = RefOf(n);
    return old;
  }
  void RemoveRawChildren();

  // The tags as they were read, for loads that keep every byte: the text behind the
  // name of the start tag (up to its '>') and of the end tag. A start tag whose
  // attributes change afterwards, or whose element changes between empty and not, is
  // written in the usual form again.
  struct TagLayout {
    std::u16string_view start;  // empty: the usual form
    bool startEmpty = false;    // the start tag closed the element ("/>")
    std::u16string_view end;    // empty: ">"
  };
  TagLayout Layout() const;
  void SetStartLayout(std::u16string_view rest, bool empty);
  void SetEndLayout(std::u16string_view rest);
  void DropStartLayout();
  // Releases a chain node by node, never recursing along it.
  static void ReleaseChain(biQVXmlNode *head);

 private:
  biQVXmlNode(Kind kind, TextRef name, LONG position) : position(position), name(name), kind(kind) {}
  ~biQVXmlNode();
  // Destroys the node and gives its slot back.
  void Destroy();

  static biQVXmlNode *At(qvxml::NodeRef ref) { return ref ? static_cast<biQVXmlNode *>(qvxml::SlotAt(ref)) : nullptr; }
  static qvxml::NodeRef RefOf(const biQVXmlNode *node) { return node ? qvxml::RefOf(node) : 0; }
  UINT *List() const { return Context()->pool.List(attrs); }

  bool AppendToChain(qvxml::NodeRef &head, biQVXmlNode *node, bool adopt);
  HRESULT CopyOut(IMalloc *heap, const WCHAR *text, bool value, WCHAR **out, ULONG *length);
  int FindAttribute(const WCHAR *storedName) const;
  void AppendAttribute(TextRef attributeName, TextRef value);

  std::atomic<LONG> refs{1};
  LONG position;
  qvxml::NodeRef next = 0;
  qvxml::NodeRef firstChild = 0;
  TextRef name;
  TextRef data = 0;
  UINT dataLength = 0;
  UINT attrs = 0;  // the attribute list in the pool, 0 for none
  TextRef layout = 0;  // see Layout(); 0 for none
  Kind kind;
};
static_assert(sizeof(biQVXmlNode) <= qvxml::kSlotBytes);
