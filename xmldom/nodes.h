// The nodes of a document: one class for elements, comments and other "<!" constructs,
// CDATA sections, runs of text, the root and declaration nodes, told apart by kind.
#pragma once
#include <atomic>
#include <interfaces/xmldom.h>
#include "objects/unk.h"
#include "textstore.h"

// What the nodes of one document share: the link to the document (which does not keep
// it alive) and the text store. Holds the module lock for all of them.
class CNodeContext : public bUnk {
 public:
  CNodeContext(IUnknown *connector, iStringHolder *store);
  ~CNodeContext() override;
  LONG Count() const { return refcount.load(); }
  IUnknown *const connector;
  iStringHolder *const store;
};

// Attribute names and values of an element or declaration node, in stored form.
struct CAttrList {
  UINT count;
  UINT capacity;
  const WCHAR *items[1];  // name, value, name, value, ...
};

// Every node answers IQVXmlNodePropEnum through a small object made on request, so
// that the many nodes of a large document carry one interface table, not two.
class biQVXmlNode final : public IQVXmlNodePos {
 public:
  enum Kind : BYTE { kElement, kComment, kCDATA, kRaw, kRoot, kDocProp };
  static const WCHAR kRawName[];  // "$Raw": raw-data nodes are known by this pointer

  biQVXmlNode(Kind kind, CNodeContext *context, const WCHAR *name, LONG position);
  ~biQVXmlNode();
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

  // ---- the module's own operations ----
  INode *AsNode() { return static_cast<IQVXmlNodePos *>(this); }
  IQVXmlNode *AsXmlNode() { return static_cast<IQVXmlNodePos *>(this); }
  // This module's node behind an interface pointer, or null for a foreign one (no reference).
  static biQVXmlNode *FromUnknown(IUnknown *unknown);

  Kind NodeKind() const { return kind; }
  bool IsRaw() const { return kind == kRaw; }
  bool HasAttributes() const { return kind == kElement || kind == kDocProp; }
  const WCHAR *Name() const { return name; }
  const WCHAR *Data() const { return data; }
  UINT DataLength() const { return dataLength; }
  void SetData(const WCHAR *d, UINT n) {
    data = d;
    dataLength = n;
  }
  biQVXmlNode *Next() const { return next; }
  biQVXmlNode *FirstChild() const { return firstChild; }
  LONG Position() const { return position; }
  CNodeContext *Context() const { return context; }
  UINT AttributeCount() const { return attrs ? attrs->count : 0; }
  const WCHAR *AttributeName(UINT i) const { return attrs->items[2 * i]; }
  const WCHAR *AttributeValue(UINT i) const { return attrs->items[2 * i + 1]; }
  // An element without text and without children is written as an empty-element tag.
  bool IsEmpty() const { return kind == kElement && !firstChild && !data; }

  // The reader: an attribute with an empty value (an existing one is emptied and keeps
  // its place); its index, -1 for kinds without attributes.
  int AddAttributeName(const WCHAR *attributeName);
  void SetAttributeValue(int index, const WCHAR *value);
  // Text before an end tag: the element's text, or a raw-data child once it has some
  // (that child is answered).
  biQVXmlNode *AddText(const WCHAR *text, UINT length, LONG position);

  // Appends at the end of the child chain (nothing when the node stands in it or is
  // this node); takes a reference unless `adopt` hands over the caller's one.
  bool AppendChild(biQVXmlNode *node, bool adopt);
  // Links behind this node; the old next sibling follows the inserted chain.
  void InsertNext(biQVXmlNode *node);
  void InsertFirst(biQVXmlNode *node);
  biQVXmlNode *TakeNext() { return ExchangeNext(nullptr); }
  biQVXmlNode *ExchangeNext(biQVXmlNode *n) {
    biQVXmlNode *old = next;
    next = n;
    return old;
  }
  biQVXmlNode *ExchangeFirstChild(biQVXmlNode *n) {
    biQVXmlNode *old = firstChild;
    firstChild = n;
    return old;
  }
  void RemoveRawChildren();
  // Releases a chain node by node, never recursing along it.
  static void ReleaseChain(biQVXmlNode *head);

 private:
  bool AppendToChain(biQVXmlNode *&head, biQVXmlNode *node, bool adopt);
  HRESULT CopyOut(IMalloc *heap, const WCHAR *text, bool value, WCHAR **out, ULONG *length);
  int FindAttribute(const WCHAR *storedName) const;
  void AppendAttribute(const WCHAR *attributeName, const WCHAR *value);

  std::atomic<LONG> refs{1};
  LONG position;
  biQVXmlNode *next = nullptr;
  biQVXmlNode *firstChild = nullptr;
  CNodeContext *context;
  const WCHAR *name;
  const WCHAR *data = nullptr;
  UINT dataLength = 0;
  Kind kind;
  CAttrList *attrs = nullptr;
};
