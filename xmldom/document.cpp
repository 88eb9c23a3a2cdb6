// The document's interfaces: clearing, the root, creating and removing nodes, text
// conversions and the host.
#include "document.h"

#include <new>
#include <vector>

namespace {
// The returned context carries one reference, which belongs to the caller; the store's only
// lasting reference is the context's.
CNodeContext *NewContext(IUnknown *connector) {
  auto *store = new iStringHolder(4);
  CNodeContext *context = nullptr;
  // A throwing constructor leaves no context to own the store, so its creation reference has to be
  // dropped here.
  try {
    context = new CNodeContext(connector, store);
  } catch (...) {
    store->Release();
    throw;
  }
  store->Release();  // the context holds it
  return context;
}
}  // namespace

iQVXmlDocument::iQVXmlDocument(IUnknown *outer) : bUnkAgg(outer) {
  connector = new CHostConn::iHostConnector(static_cast<IQVXmlDocument *>(this));
  // The destructor does not run when a constructor throws, so the connector must be released by
  // hand.
  try {
    context = NewContext(connector);
  } catch (...) {
    ReleaseHostConnector(connector);
    throw;
  }
}

iQVXmlDocument::~iQVXmlDocument() {
  if (host) host->Release();
  // The tree goes first, while the context its nodes were made with is still held; the connector,
  // which the context was built on, goes last.
  ResetContents();
  context->Release();
  ReleaseHostConnector(connector);
}

HRESULT iQVXmlDocument::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IQVXmlDocument)) {
    *ppv = static_cast<IQVXmlDocument *>(this);
  } else if (IsEqualGuid(riid, IID_IQVXmlDocumentCreate)) {
    *ppv = static_cast<IQVXmlDocumentCreate *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IStringHolder)) {
    // The store is a separate object that counts its own references, so this path returns before
    // the AddRef below. A holder fetched before Clear may no longer be the document's store
    // afterwards.
    return context->store->QueryInterface(riid, ppv);
  } else {
    return bUnkAgg::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

void iQVXmlDocument::ResetContents() {
  // The field is emptied before the release, so code running during it finds no root instead of
  // one being torn down.
  biQVXmlNode *r = root;
  root = nullptr;
  if (r) r->Release();
  biQVXmlNode::ReleaseChain(declarations);
  declarations = nullptr;
}

HRESULT iQVXmlDocument::Clear() {
  ResetContents();
  // Both counts at 1 mean that only the document holds the context and only the context holds the
  // store. Just then may the pool and the texts be reused.
  if (context->Count() == 1 && context->store->RefCount() == 1) {
    context->pool.Reset();
    context->store->Empty();
    context->store->SelectEncoding(4);
  } else {
    // Nodes still held elsewhere keep the old store and its texts.
    CNodeContext *fresh = nullptr;
    // The new context is made before the old one is let go, so a failure still leaves the document
    // with a context, though its tree is already gone.
    try {
      fresh = NewContext(connector);
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
    context->Release();
    context = fresh;
  }
  // These must agree with the store, which both branches leave at encoding 4.
  encoding = 4;
  versionMajor = 1;
  versionMinor = 0;
  return S_OK;
}

HRESULT iQVXmlDocument::GetRoot(IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The root is made on first request. Its creation reference stays with the document, and the
  // AddRef below is the caller's.
  if (!root) {
    try {
      root = biQVXmlNode::New(biQVXmlNode::kRoot, context, kRefEmpty, -1);
    } catch (const std::bad_alloc &) {
      return E_NOINTERFACE;
    }
  }
  root->AddRef();
  *out = root->AsXmlNode();
  return S_OK;
}

// Expects a name already in stored form; a leading '?' selects a declaration node.
biQVXmlNode *iQVXmlDocument::NewNode(const WCHAR *name, LONG position) {
  return biQVXmlNode::New(name[0] == '?' ? biQVXmlNode::kDocProp : biQVXmlNode::kElement, context, name, position);
}

// "$Raw" makes a raw-data node; any other name an element or declaration node.
biQVXmlNode *iQVXmlDocument::NewChild(const WCHAR *name) {
  // Compared in plain form, before encoding; a raw node takes the fixed name reference and adds no
  // name to the store.
  if (std::u16string_view(name) == biQVXmlNode::kRawName)
    return biQVXmlNode::New(biQVXmlNode::kRaw, context, kRefRawName, -1);
  return NewNode(context->store->EncodeName(name), -1);
}

HRESULT iQVXmlDocument::CreateElement(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!parent || !name) return E_POINTER;
  biQVXmlNode *p = biQVXmlNode::FromUnknown(parent);
  if (!p) return E_NOINTERFACE;
  try {
    biQVXmlNode *node = NewChild(name);
    p->AppendChild(node, false);
    *out = node->AsXmlNode();  // the creation reference is the caller's
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT iQVXmlDocument::AppendNewNode(IQVXmlNode *parent, IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!parent) return E_POINTER;
  biQVXmlNode *p = biQVXmlNode::FromUnknown(parent);
  if (!p) return E_NOINTERFACE;
  try {
    // The new node is a CDATA section, placed as the parent's last child.
    auto *node = biQVXmlNode::New(biQVXmlNode::kCDATA, context, kRefCData, -1);
    p->AppendChild(node, false);
    *out = node->AsXmlNode();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT iQVXmlDocument::CreateNode(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode *after, IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!parent || !name) return E_POINTER;
  biQVXmlNode *p = biQVXmlNode::FromUnknown(parent);
  if (!p) return E_NOTIMPL;
  try {
    biQVXmlNode *node = NewChild(name);
    biQVXmlNode *anchor = nullptr;
    // With children a, b, c: after = b gives a, b, new, c; a node that is no child of the parent
    // gives a, b, c, new; null gives new, a, b, c.
    if (after) {
      for (biQVXmlNode *c = p->FirstChild(); c; c = c->Next()) {
        anchor = c;  // the last child when none matches
        if (c->AsXmlNode() == after) break;
      }
    }
    if (anchor)
      anchor->InsertNext(node);
    else
      p->InsertFirst(node);
    *out = node->AsXmlNode();  // InsertNext took the tree's reference; this one is the caller's
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT iQVXmlDocument::CreateRawNode(IQVXmlNode *parent, IQVXmlNode *after, IQVXmlNode **out) {
  return CreateNode(biQVXmlNode::kRawName, parent, after, out);
}

HRESULT iQVXmlDocument::RemoveNode(IQVXmlNode *start, IQVXmlNode *node) {
  // A null start searches from the root, but naming the root itself as start is refused, as is
  // null while no root exists.
  if (start == (root ? root->AsXmlNode() : nullptr)) return E_FAIL;
  if (!node) return E_INVALIDARG;
  biQVXmlNode *target = biQVXmlNode::FromUnknown(node);
  if (!target) return E_FAIL;
  biQVXmlNode *from = start ? biQVXmlNode::FromUnknown(start) : root;
  if (!from) return E_FAIL;
  // The parent and the child before the node, searched in the subtree of `from`.
  std::vector<biQVXmlNode *> pending{from};
  // An explicit stack replaces recursion, so deep trees do not use up the call stack. Only
  // children are compared, so `from` itself is never removed.
  while (!pending.empty()) {
    biQVXmlNode *parent = pending.back();
    pending.pop_back();
    biQVXmlNode *before = nullptr;
    for (biQVXmlNode *c = parent->FirstChild(); c; before = c, c = c->Next()) {
      if (c != target) {
        if (c->FirstChild()) pending.push_back(c);
        continue;
      }
      // Removing b from a, b, c: b gives up its link to c, then a takes it over. Without the cut,
      // b would still point into the tree after leaving it.
      biQVXmlNode *rest = target->ExchangeNext(nullptr);
      if (before)
        before->ExchangeNext(rest);
      else
        parent->ExchangeFirstChild(rest);
      target->Release();  // the chain's reference; the caller's own stays valid
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT iQVXmlDocument::ConvertText(const WCHAR *text, IMalloc *heap, WCHAR **out, ULONG *length) {
  if (!heap || !out || !length) return E_POINTER;
  // The store's selection can differ from the document's encoding, so it is set before each
  // conversion.
  context->store->SelectEncoding(encoding);
  *out = context->store->EncodeTo(heap, text, -1, length);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT iQVXmlDocument::ConvertText2(const WCHAR *text, IMalloc *heap, WCHAR **out, ULONG *length) {
  if (!heap || !out || !length) return E_POINTER;
  context->store->SelectEncoding(encoding);
  *out = context->store->DecodeTo(heap, text, -1, length);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT iQVXmlDocument::SetHost(IUnknown *fresh) {
  // Taking the new reference before dropping the old one keeps the host alive when the same one is
  // set again.
  if (fresh) fresh->AddRef();
  IUnknown *old = host;
  host = fresh;
  if (old) old->Release();
  return S_OK;
}

HRESULT iQVXmlDocument::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
}
