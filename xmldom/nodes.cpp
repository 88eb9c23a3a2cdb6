// The nodes of a document: reference counting, linking and the node interfaces.
#include "nodes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <new>
#include <thread>
#include <vector>
#include "convert.h"
#include "objects/node.h"

// A document's nodes live in pool slots of one CNodeContext and name each other by NodeRef, which
// At and RefOf turn into pointers and back. Every firstChild or next link holds one reference on
// the node it names, so splicing moves references along with links, and a node whose count reaches
// zero takes its unshared subtree with it. Names and text are kept in the stored form of the
// iStringHolder: setters encode on the way in, getters decode into memory of the caller's heap.
// Nodes hold no parent link, so parent and previous sibling are searched from the document's root,
// reached through the connector.
CNodeContext::CNodeContext(IUnknown *link, iStringHolder *holder) : connector(link), store(holder) {
  connector->AddRef();
  store->AddRef();
}

CNodeContext::~CNodeContext() {
  store->Release();
  connector->Release();
}

namespace qvxml {
// One counter serves all documents: a last-child hint carries the count it was stored under and is
// believed only while the two are equal. A cut in one document therefore voids the hints of the
// others too, which costs them no more than one walk of the chain.
std::atomic<unsigned long long> gChainCuts{0};
}

namespace {
// Held for a few instructions only, by whoever appends to the document's nodes.
class CHintLock {
 public:
  explicit CHintLock(std::atomic<bool> &flag) : flag(flag) {
    // The exchange is tried again only after a plain read has seen the flag clear, so waiting
    // threads do not keep writing to it. Its acquire pairs with the release in the destructor,
    // which makes the slots written by the last holder visible here.
    while (flag.exchange(true, std::memory_order_acquire))
      while (flag.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  ~CHintLock() { flag.store(false, std::memory_order_release); }
  CHintLock(const CHintLock &) = delete;
  CHintLock &operator=(const CHintLock &) = delete;

 private:
  std::atomic<bool> &flag;
};
}  // namespace

// Gives 0 when the parent has no slot or its hint is void; AppendChild then walks from the first
// child. The child given need not be the last any more, since InsertNext and AddNext add nodes
// without a word to the hints, so the caller has to follow next from it.
qvxml::NodeRef CNodeContext::LastChildOf(qvxml::NodeRef parent) {
  CHintLock guard(lastChildLock);
  for (CLastChild &slot : lastChildren) {
    if (slot.parent != parent) continue;
    // A cut since the hint was stored may have taken this very child out and freed its slot, so
    // the reference must not be followed.
    if (slot.cuts != qvxml::gChainCuts.load(std::memory_order_relaxed)) return 0;
    slot.used = ++lastChildClock;
    return slot.last;
  }
  return 0;
}

// Reuses the parent's own slot if it has one, so that a parent never stands in two; otherwise the
// least recently used slot is overwritten. With used values 5, 2 and 9 the slot with 2 is taken.
void CNodeContext::SetLastChild(qvxml::NodeRef parent, qvxml::NodeRef last) {
  CHintLock guard(lastChildLock);
  CLastChild *chosen = &lastChildren[0];
  for (CLastChild &slot : lastChildren) {
    if (slot.parent == parent) {
      chosen = &slot;
      break;
    }
    if (slot.used < chosen->used) chosen = &slot;
  }
  *chosen = {parent, last, qvxml::gChainCuts.load(std::memory_order_relaxed), ++lastChildClock};
}

void CNodeContext::ForgetLastChild(qvxml::NodeRef parent) {
  CHintLock guard(lastChildLock);
  for (CLastChild &slot : lastChildren)
    if (slot.parent == parent) slot = {};
}

// The node is built in a pool slot, so it must end through Destroy and never through delete. The
// caller owns the first reference; AddText, for one, passes it on to the chain by adopting.
biQVXmlNode *biQVXmlNode::New(Kind kind, CNodeContext *context, TextRef name, LONG position) {
  return new (context->pool.Take()) biQVXmlNode(kind, name, position);
}

biQVXmlNode::~biQVXmlNode() {
  // Links are cut by Release before the node is destroyed.
  if (attrs) Context()->pool.FreeList(attrs);
}

void biQVXmlNode::Destroy() {
  // The context is found through the node, so it is fetched before the destructor runs; it is
  // needed afterwards to give the slot back.
  CNodeContext *context = Context();
  context->ForgetLastChild(RefOf(this));  // the slot may hold another parent next
  this->~biQVXmlNode();
  context->pool.Give(this);
}

// At zero the node's two links are cut and each linked node loses the reference that the link
// held; those that reach zero join the work list. For a parent with children A and B, A is queued
// by the parent and B by A's next link. If someone still holds B, it survives together with its
// own followers.
ULONG biQVXmlNode::Release() {
  LONG n = --refs;
  if (n) return static_cast<ULONG>(n);
  // The subtree and the following siblings that die with this node are destroyed from
  // a work list, so that neither depth nor chain length recurses. The context stays
  // until the end, since the last slot given back may release it.
  CNodeContext *context = Context();
  context->AddRef();
  // The work list starts on the stack: a small tree needs no allocation for it.
  biQVXmlNode *near[32];
  size_t nearCount = 0;
  std::vector<biQVXmlNode *> dying;
  biQVXmlNode *node = this;
  for (;;) {
    // A dying node stands in no chain (each link holds a reference): cutting its own
    // links voids no other parent's last-child hint.
    biQVXmlNode *links[2] = {At(node->firstChild), At(node->next)};
    node->firstChild = 0;
    node->next = 0;
    for (biQVXmlNode *link : links) {
      // The count is lowered directly, because a call of Release here would recurse.
      if (!link || --link->refs != 0) continue;
      if (nearCount < std::size(near))
        near[nearCount++] = link;
      else
        dying.push_back(link);
    }
    node->Destroy();
    // Nodes that overflowed into the vector are taken first, which frees up no array place but
    // keeps the order last in, first out.
    if (!dying.empty()) {
      node = dying.back();
      dying.pop_back();
    } else if (nearCount) {
      node = near[--nearCount];
    } else {
      break;
    }
  }
  context->Release();
  return 0;
}

void biQVXmlNode::ReleaseChain(biQVXmlNode *head) {
  while (head) {
    // ExchangeNext hands over the reference the link held, so every node of the chain loses
    // exactly one. Releasing the head alone would leave the followers attached whenever someone
    // else still holds the head.
    biQVXmlNode *rest = head->ExchangeNext(nullptr);
    head->Release();
    head = rest;
  }
}

namespace {
// IQVXmlNodePropEnum of one node; everything else is the node's.
class CPropEnum final : public IQVXmlNodePropEnum {
 public:
  // The enumerator counts its own references, so it holds one on the node for as long as it lives.
  explicit CPropEnum(biQVXmlNode *node) : node(node) { node->AddRef(); }
  ~CPropEnum() { node->Release(); }
  CPropEnum(const CPropEnum &) = delete;
  CPropEnum &operator=(const CPropEnum &) = delete;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IQVXmlNodePropEnum)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // All other identifiers, IUnknown among them, are answered by the node, so the identity a
    // caller compares is the node's and not this object's.
    return node->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    LONG n = --refs;
    if (!n) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT GetCount(ULONG *count) override { return node->GetCount(count); }
  HRESULT GetAt(ULONG i, IMalloc *heap, WCHAR **name, ULONG *nameLength, WCHAR **value, ULONG *valueLength) override {
    return node->GetAt(i, heap, name, nameLength, value, valueLength);
  }
  HRESULT GetNameAt(ULONG i, IMalloc *heap, WCHAR **name, ULONG *length) override {
    return node->GetNameAt(i, heap, name, length);
  }
  HRESULT GetValueAt(ULONG i, IMalloc *heap, WCHAR **value, ULONG *length) override {
    return node->GetValueAt(i, heap, value, length);
  }

 private:
  // Starts at one: the QueryInterface of the node that creates this object passes that reference
  // to its caller without an AddRef.
  std::atomic<LONG> refs{1};
  biQVXmlNode *node;
};

// IQVXmlCData of one CDATA section; everything else is the node's.
class CCDataContent final : public IQVXmlCData {
 public:
  explicit CCDataContent(biQVXmlNode *node) : node(node) { node->AddRef(); }
  ~CCDataContent() { node->Release(); }
  CCDataContent(const CCDataContent &) = delete;
  CCDataContent &operator=(const CCDataContent &) = delete;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IQVXmlCData)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // As with the property enumerator, IUnknown leads back to the node.
    return node->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    LONG n = --refs;
    if (!n) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT GetContent(IMalloc *heap, WCHAR **text, ULONG *length) override {
    return node->GetContent(heap, text, length);
  }

 private:
  std::atomic<LONG> refs{1};
  biQVXmlNode *node;
};
}  // namespace

HRESULT biQVXmlNode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  bool content = IsEqualGuid(riid, IID_IQVXmlCData);
  // A node that is not a CDATA section falls through to E_NOINTERFACE when asked for
  // IID_IQVXmlCData.
  if (IsEqualGuid(riid, IID_IQVXmlNodePropEnum) || (content && kind == kCDATA)) {
    try {
      if (content)
        *ppv = static_cast<IQVXmlCData *>(new CCDataContent(this));
      else
        *ppv = static_cast<IQVXmlNodePropEnum *>(new CPropEnum(this));
    } catch (const std::bad_alloc &) {
      *ppv = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  // One pointer answers all four identifiers, so IQVXmlNodePos has to remain derived from the
  // other interfaces. IID_IQVXmlNodeSelf stores the plain node pointer instead, which FromUnknown
  // casts straight back; the two must agree on that type.
  if (IsEqualGuid(riid, IID_IQVXmlNode) || IsEqualGuid(riid, IID_IQVXmlNodePos) || IsEqualGuid(riid, IID_INode) ||
      IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IQVXmlNodePos *>(this);
  } else if (IsEqualGuid(riid, IID_IQVXmlNodeSelf)) {
    *ppv = this;
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// Gives null for null and for objects that do not know IID_IQVXmlNodeSelf, which is how nodes of
// other modules are told apart. The pointer is borrowed. An enumerator or CDATA object of a node
// also works here, since it forwards the question to its node.
biQVXmlNode *biQVXmlNode::FromUnknown(IUnknown *unknown) {
  void *self = nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(IID_IQVXmlNodeSelf, &self)) || !self) return nullptr;
  auto *node = static_cast<biQVXmlNode *>(self);
  node->Release();  // the caller holds its own reference through `unknown`
  return node;
}

// ---- linking -------------------------------------------------------------------

bool biQVXmlNode::AppendToChain(qvxml::NodeRef &head, biQVXmlNode *node, bool adopt) {
  // With adopt the chain takes over the caller's reference, without it the chain adds its own. On
  // false nothing was linked and no reference changed hands, so an adopting caller still owns the
  // node.
  if (!head) {
    if (!adopt) node->AddRef();
    head = RefOf(node);
    return true;
  }
  biQVXmlNode *last = At(head);
  for (;;) {
    // The walk to the end doubles as the check for a node already present; linking it again would
    // close the chain into a ring.
    if (last == node) return false;
    if (!last->next) break;
    last = At(last->next);
  }
  if (!adopt) node->AddRef();
  last->next = RefOf(node);
  return true;
}

bool biQVXmlNode::AppendChild(biQVXmlNode *node, bool adopt) {
  if (node == this) return false;
  CNodeContext *context = Context();
  qvxml::NodeRef self = RefOf(this);
  // A node without a follower can stand in the chain only as its last child, so the
  // chain is walked from the last child known rather than from its start.
  biQVXmlNode *last = firstChild && !node->next ? At(context->LastChildOf(self)) : nullptr;
  // Without the hint, appending the 1000th child would pass 999 others; with it the walk starts at
  // the child appended before. Only the end needs comparing with the node, for the reason given
  // above.
  if (last) {
    while (last->next) last = At(last->next);
    if (last == node) return false;
    if (!adopt) node->AddRef();
    last->next = RefOf(node);
  } else if (!AppendToChain(firstChild, node, adopt)) {
    return false;
  }
  // A node that brings followers is noted although it is not the last; the next append follows
  // them from here.
  context->SetLastChild(self, RefOf(node));
  return true;
}

// The node may head a chain of its own, which is spliced in whole. The reference held by the old
// next passes to the end of that chain, so only the head gains one: this to X, with A to B
// inserted, becomes this, A, B, X, and A alone is counted up.
void biQVXmlNode::InsertNext(biQVXmlNode *node) {
  biQVXmlNode *last = node;
  while (last->next) last = At(last->next);
  last->next = next;
  next = RefOf(node);
  node->AddRef();
}

// The same splice in front of the first child. Nothing leaves the chain, so no cut is noted and an
// existing last-child hint still leads to the end.
void biQVXmlNode::InsertFirst(biQVXmlNode *node) {
  biQVXmlNode *last = node;
  while (last->next) last = At(last->next);
  last->next = firstChild;
  firstChild = RefOf(node);
  node->AddRef();
}

void biQVXmlNode::RemoveRawChildren() {
  // Walking by the address of the link lets the first child and a later one be taken out in the
  // same way.
  qvxml::NodeRef *link = &firstChild;
  while (*link) {
    biQVXmlNode *child = At(*link);
    if (!child->IsRaw()) {
      link = &child->next;
      continue;
    }
    qvxml::NoteChainCut();
    *link = child->next;
    // The reference this link held has just moved to the link before it. Were it left set, Release
    // would drop it a second time and could destroy the remaining siblings.
    child->next = 0;
    child->Release();
  }
}

// ---- INode -----------------------------------------------------------------------

HRESULT biQVXmlNode::GetRoot(INode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IQVXmlDocument *doc = nullptr;
  if (FAILED(Context()->connector->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc))) || !doc)
    return E_NOINTERFACE;
  // The reference that the document gives on its root passes on to the caller.
  IQVXmlNode *root = nullptr;
  HRESULT hr = doc->GetRoot(&root);
  doc->Release();
  if (FAILED(hr) || !root) return E_NOINTERFACE;
  *out = root;  // IQVXmlNode is an INode
  return S_OK;
}

namespace {
// The node of this module whose child chain holds `target`, searched from `from`
// without recursion; null when not found.
biQVXmlNode *FindParent(biQVXmlNode *from, biQVXmlNode *target, biQVXmlNode **previous) {
  // Holds nodes whose children are still to be looked through; childless nodes are not queued, and
  // the tree's depth costs no stack.
  std::vector<biQVXmlNode *> pending{from};
  while (!pending.empty()) {
    biQVXmlNode *node = pending.back();
    pending.pop_back();
    biQVXmlNode *before = nullptr;
    for (biQVXmlNode *c = node->FirstChild(); c; before = c, c = c->Next()) {
      if (c == target) {
        // Null when the target is the first child; GetPrevious reads that as no previous sibling.
        if (previous) *previous = before;
        return node;
      }
      if (c->FirstChild()) pending.push_back(c);
    }
  }
  return nullptr;
}

biQVXmlNode *RootOf(CNodeContext *context) {
  INode *root = nullptr;
  IQVXmlDocument *doc = nullptr;
  if (FAILED(context->connector->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&doc))) || !doc)
    return nullptr;
  IQVXmlNode *r = nullptr;
  doc->GetRoot(&r);
  doc->Release();
  root = r;
  // Null if there is no root or it is not a node of this module; callers check for it.
  biQVXmlNode *node = biQVXmlNode::FromUnknown(root);
  if (root) root->Release();  // the document keeps the root alive
  return node;
}
}  // namespace

HRESULT biQVXmlNode::GetParent(INode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  biQVXmlNode *root = RootOf(Context());
  if (!root) return E_NOINTERFACE;
  // The root is its own parent, so a caller climbing the tree has to stop when parent and node are
  // the same. A node that hangs in no tree is not found and gives E_NOINTERFACE. The search may
  // visit the whole document.
  biQVXmlNode *parent = root == this ? root : FindParent(root, this, nullptr);
  if (!parent) return E_NOINTERFACE;
  parent->AddRef();
  *out = parent->AsNode();
  return S_OK;
}

HRESULT biQVXmlNode::GetPrevious(INode **out) {
  if (!out) return E_POINTER;
  biQVXmlNode *root = RootOf(Context());
  biQVXmlNode *before = nullptr;
  // The root, a first child and a node outside the tree all end here.
  if (!root || root == this || !FindParent(root, this, &before) || !before) return S_FALSE;
  before->AddRef();
  *out = before->AsNode();
  return S_OK;
}

HRESULT biQVXmlNode::GetNext(INode **out) {
  if (!out) return E_POINTER;
  biQVXmlNode *n = Next();
  *out = n ? n->AsNode() : nullptr;
  if (!n) return S_FALSE;
  n->AddRef();
  return S_OK;
}

HRESULT biQVXmlNode::GetFirstChild(INode **out) {
  if (!out) return E_POINTER;
  biQVXmlNode *n = FirstChild();
  *out = n ? n->AsNode() : nullptr;
  if (!n) return S_FALSE;
  n->AddRef();
  return S_OK;
}

HRESULT biQVXmlNode::RemoveNext(INode **out) {
  if (!out) return E_POINTER;
  // The link's reference passes to the caller, hence no AddRef as in GetNext. The node keeps its
  // own followers, so the whole rest of the chain comes off, not one node.
  biQVXmlNode *n = ExchangeNext(nullptr);
  *out = n ? n->AsNode() : nullptr;
  return n ? S_OK : S_FALSE;
}

HRESULT biQVXmlNode::RemoveChildren(INode **out) {
  if (!out) return E_POINTER;
  // Takes off the whole child chain, headed by the first child, on the same terms as RemoveNext.
  biQVXmlNode *n = ExchangeFirstChild(nullptr);
  *out = n ? n->AsNode() : nullptr;
  return n ? S_OK : S_FALSE;
}

HRESULT biQVXmlNode::AddChild(INode *node) {
  // A node of another module cannot be linked by NodeRef and is turned down with S_FALSE. The
  // chain adds its own reference, so the caller keeps the one it has.
  biQVXmlNode *n = FromUnknown(node);
  if (!n) return S_FALSE;
  AppendChild(n, false);
  return S_OK;
}

HRESULT biQVXmlNode::AddNext(INode *node) {
  biQVXmlNode *n = FromUnknown(node);
  if (!n) return S_FALSE;
  // The node goes to the end of the sibling chain, not directly behind this one as with
  // InsertNext. The walk starts at next and would not meet this node itself, so that case is
  // tested here.
  if (n != this) AppendToChain(next, n, false);
  return S_OK;
}

HRESULT biQVXmlNode::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  // A refusal by Enter skips the children and Leave of this node only: the parent's loop ignores
  // the child's result and goes on with the next sibling.
  if (walker->Enter(AsNode()) != 0) return E_FAIL;
  // The chain may change under the walker: hold each child while it is walked.
  biQVXmlNode *child = FirstChild();
  if (child) child->AddRef();
  while (child) {
    child->Walk(walker);
    // The follower is read and held before the child is released, because that release may destroy
    // the child and its link.
    biQVXmlNode *following = child->Next();
    if (following) following->AddRef();
    child->Release();
    child = following;
  }
  return walker->Leave(AsNode());
}

// ---- IQVXmlNode --------------------------------------------------------------------

HRESULT biQVXmlNode::GetName(WCHAR *buffer, ULONG *size) {
  // On entry size is the room in units, closing zero included. On success it becomes the length
  // without the zero, on TYPE_E_BUFFERTOOSMALL the room needed with it: for a plain name abc, room
  // 3 comes back as 4 and room 4 as 3. Room is checked before the buffer, so a null buffer with
  // size 0 can ask for the need.
  if (!size) return E_POINTER;
  const WCHAR *name = Name();
  if (!name) name = u"";  // a node made without a name reads back an empty one
  iStringHolder *store = Store();
  size_t stored = StrLenW(name);
  if (store->NameIsPlain(name, stored)) {
    // Nothing to decode: the stored name is copied as it is.
    if (*size < stored + 1) {
      *size = static_cast<ULONG>(stored + 1);
      return TYPE_E_BUFFERTOOSMALL;
    }
    if (!buffer) return E_POINTER;
    std::memcpy(buffer, name, (stored + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(stored);
    return S_OK;
  }
  WCHAR stack[128];
  // Names of up to 127 units fit the stack with their zero. The room relies on a decoded name
  // being no longer than the stored one.
  WCHAR *plain = stored < 128 ? stack : static_cast<WCHAR *>(std::malloc((stored + 1) * sizeof(WCHAR)));
  if (!plain) return E_OUTOFMEMORY;
  size_t len = store->DecodeName(name, stored, plain);
  HRESULT hr = S_OK;
  if (*size < len + 1) {
    *size = static_cast<ULONG>(len + 1);
    // Kept in hr rather than returned, so that a buffer from malloc is freed below.
    hr = TYPE_E_BUFFERTOOSMALL;
  } else if (!buffer) {
    hr = E_POINTER;
  } else {
    std::memcpy(buffer, plain, (len + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(len);
  }
  if (plain != stack) std::free(plain);
  return hr;
}

HRESULT biQVXmlNode::CopyOut(IMalloc *heap, const WCHAR *text, bool, WCHAR **out, ULONG *length) {
  // The attribute list keeps no length for a value, so -1 is passed in its place; GetText passes
  // the stored length.
  WCHAR *copy = Store()->DecodeTo(heap, text, -1, length);
  if (!copy) return E_OUTOFMEMORY;
  *out = copy;
  return S_OK;
}

HRESULT biQVXmlNode::GetText(IMalloc *heap, WCHAR **text, ULONG *length) {
  // The kind decides before the arguments are looked at, so a comment gives E_NOTIMPL even for
  // null pointers. The content of a CDATA section is read through GetContent.
  switch (kind) {
    case kComment:
    case kCDATA:
      return E_NOTIMPL;
    case kRoot:
    case kDocProp:
      return S_FALSE;
    default:
      break;
  }
  if (!heap || !text || !length) return E_POINTER;
  if (!data || !dataLength) return S_FALSE;
  WCHAR *copy = Store()->DecodeTo(heap, Data(), static_cast<int>(dataLength), length);
  if (!copy) return E_OUTOFMEMORY;
  *text = copy;
  return S_OK;
}

HRESULT biQVXmlNode::GetContent(IMalloc *heap, WCHAR **text, ULONG *length) {
  if (kind != kCDATA) return E_NOTIMPL;
  if (!heap || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  if (!data || !dataLength) return S_FALSE;
  // Decoding works in place on the copy, so room for the stored length and a zero is enough. The
  // memory belongs to the caller's heap.
  auto *copy = static_cast<WCHAR *>(heap->Alloc((static_cast<size_t>(dataLength) + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, Data(), dataLength * sizeof(WCHAR));
  size_t n = qvxml::DecodeCharactersInPlace(Store()->Encoding(), copy, dataLength);
  copy[n] = 0;
  *text = copy;
  *length = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT biQVXmlNode::SetText(const WCHAR *text, int length) {
  switch (kind) {
    case kComment:
    case kCDATA:
      return E_NOTIMPL;
    case kRoot:
    case kDocProp:
      return S_FALSE;
    default:
      break;
  }
  ULONG n = 0;
  iStringHolder *store = Store();
  // A null text counts as length 0, whatever length was passed.
  const WCHAR *stored = store->Encode(text, text ? length : 0, &n);
  SetDataRef(store->RefOf(stored), n);
  // AddText keeps later runs of text in raw children; left in place, they would follow the new
  // text with pieces of the old.
  if (kind == kElement) RemoveRawChildren();
  return S_OK;
}

// Compares stored forms, so a name from outside has to be encoded first. Gives the index of the
// first match, or -1.
int biQVXmlNode::FindAttribute(const WCHAR *storedName) const {
  for (UINT i = 0, n = AttributeCount(); i < n; ++i)
    if (std::u16string_view(AttributeName(i)) == storedName) return static_cast<int>(i);
  return -1;
}

void biQVXmlNode::ReserveAttributes(UINT n) {
  if (!attrs && n) attrs = Context()->pool.NewList(n);
}

void biQVXmlNode::AppendAttribute(TextRef attributeName, TextRef value) {
  qvxml::CNodePool &pool = Context()->pool;
  UINT n = AttributeCount();
  // The list holds its count in [0], its capacity in [1], then pairs of name and value: attribute
  // i has its name at 2 + 2i and its value at 3 + 2i, so the third sits at 6 and 7. A full list is
  // replaced by one of twice the capacity: 1, 2, 4, 8. Duplicates are not looked for here; callers
  // use FindAttribute first.
  if (!attrs || n == List()[1]) {
    UINT capacity = attrs ? List()[1] * 2 : 1;  // most elements have one attribute
    UINT grown = pool.NewList(capacity);
    if (attrs) {
      // Only the pairs are copied: the new list has its own capacity in the header, and the count
      // is written below.
      std::memcpy(pool.List(grown) + 2, List() + 2, 2 * static_cast<size_t>(n) * sizeof(UINT));
      pool.FreeList(attrs);
    }
    attrs = grown;
  }
  UINT *list = List();
  list[2 + 2 * n] = attributeName;
  list[3 + 2 * n] = value;
  list[0] = n + 1;
}

HRESULT biQVXmlNode::GetAttribute(const WCHAR *attributeName, IMalloc *heap, WCHAR **value, ULONG *length) {
  if (!HasAttributes()) return S_FALSE;
  if (!attributeName || !heap || !value || !length) return E_POINTER;
  iStringHolder *store = Store();
  // A name with all units below 0x80 is looked up as given and saves the encoding; any other is
  // first brought to its stored form.
  bool ascii = true;
  for (const WCHAR *p = attributeName; *p; ++p) ascii = ascii && *p < 0x80;
  int i = FindAttribute(ascii ? attributeName : store->EncodeName(attributeName));
  if (i < 0) return S_FALSE;
  return CopyOut(heap, AttributeValue(static_cast<UINT>(i)), true, value, length);
}

HRESULT biQVXmlNode::SetAttribute(const WCHAR *attributeName, const WCHAR *value, int length) {
  if (!HasAttributes()) return S_FALSE;
  if (!attributeName || !value) return E_POINTER;
  try {
    iStringHolder *store = Store();
    const WCHAR *storedName = store->EncodeName(attributeName);
    TextRef storedValue = store->RefOf(store->Encode(value, length, nullptr));
    int i = FindAttribute(storedName);
    // An existing attribute keeps its place in the order and only its value reference changes.
    if (i >= 0)
      List()[3 + 2 * i] = storedValue;
    else
      AppendAttribute(store->RefOf(storedName), storedValue);
    // The kept text of the start tag still shows the old attributes, so it has to go; the end
    // tag's text remains valid.
    DropStartLayout();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The layout text: one unit 1 when the start tag has the usual form, else
// 2 + 2 * length + (1 when it closed the element); then the start tag's text, then the
// end tag's. Tags whose text is too long for that unit or holds a zero keep the usual form.
namespace {
// Gives 32766, the longest text whose first unit still fits 16 bits: 2 + 2 * 32766 + 1 = 65535.
constexpr size_t kMaxLayout = (0xFFFF - 3) / 2;
bool Keepable(std::u16string_view rest) {
  // Layout reads the text back up to its closing zero, so a zero inside would cut it short.
  return rest.size() <= kMaxLayout && rest.find(u'\0') == std::u16string_view::npos;
}
}  // namespace

biQVXmlNode::TagLayout biQVXmlNode::Layout() const {
  TagLayout result;
  if (!layout) return result;
  std::u16string_view all(Store()->At(layout));
  if (all.empty()) return result;
  size_t head = all[0];
  all.remove_prefix(1);
  if (head >= 2) {
    // A start text of 6 units that closed the element has the head 2 + 12 + 1 = 15: (15 - 2) / 2
    // gives 6 again and the low bit gives startEmpty. A head of 1 leaves everything to the end
    // tag. The views point into the store's text and own nothing.
    size_t n = std::min((head - 2) / 2, all.size());
    result.start = all.substr(0, n);
    result.startEmpty = (head & 1) != 0;
    all.remove_prefix(n);
  }
  result.end = all;
  return result;
}

namespace {
void StoreLayout(iStringHolder *store, TextRef &layout, std::u16string_view start, bool empty,
                 std::u16string_view end) {
  if (start.empty() && end.empty()) {
    layout = 0;
    return;
  }
  // The start or end given may be a view of the layout being replaced, so the new text is put
  // together in a string of its own before the store is called.
  std::u16string text;
  text.reserve(1 + start.size() + end.size());
  text.push_back(start.empty() ? u'\1' : static_cast<WCHAR>(2 + 2 * start.size() + (empty ? 1 : 0)));
  text.append(start);
  text.append(end);
  const WCHAR *kept = store->Keep(text.c_str(), static_cast<int>(text.size()));
  // If the store keeps nothing, the reference 0 makes both tags read as the usual form.
  layout = kept ? store->RefOf(kept) : 0;
}
}  // namespace

void biQVXmlNode::SetStartLayout(std::u16string_view rest, bool empty) {
  if (!HasAttributes() || !Keepable(rest)) return;
  // Both halves share one text, so each setter reads the half it does not change and writes it
  // back.
  TagLayout now = Layout();
  StoreLayout(Store(), layout, rest, empty, now.end);
}

void biQVXmlNode::SetEndLayout(std::u16string_view rest) {
  if (kind != kElement || !Keepable(rest)) return;
  TagLayout now = Layout();
  StoreLayout(Store(), layout, now.start, now.startEmpty, rest);
}

void biQVXmlNode::DropStartLayout() {
  if (!layout) return;
  TagLayout now = Layout();
  // Without an end text this sets the layout to 0.
  StoreLayout(Store(), layout, {}, false, now.end);
}

HRESULT biQVXmlNode::GetSourcePosition(LONG *out) {
  if (!out) return E_POINTER;
  *out = position;
  // A position of -1 is written out too, but reported as S_FALSE.
  return position == -1 ? S_FALSE : S_OK;
}

int biQVXmlNode::AddAttributeName(TextRef attributeName) {
  if (!HasAttributes()) return -1;
  // A name met again gives its old index with the value emptied, so the value set next replaces
  // the first one. The index is meant for SetAttributeValue, which ignores the -1 given for nodes
  // without attributes.
  int i = attrs ? FindAttribute(Store()->At(attributeName)) : -1;
  if (i >= 0) {
    List()[3 + 2 * i] = kRefEmpty;
    return i;
  }
  AppendAttribute(attributeName, kRefEmpty);
  return static_cast<int>(List()[0] - 1);
}

void biQVXmlNode::SetAttributeValue(int index, TextRef value) {
  if (index < 0 || static_cast<UINT>(index) >= AttributeCount()) return;
  List()[3 + 2 * index] = value;
}

biQVXmlNode *biQVXmlNode::AddText(TextRef text, UINT length, LONG pos) {
  if (kind != kElement) return nullptr;
  // The first text of an element without children is held by the element itself and null is
  // returned, which is no failure. Later text becomes a raw child, so that it keeps its place: in
  // a, element b, c, the a goes into the element and c into a raw node behind b.
  if (!data && !firstChild) {
    SetDataRef(text, length);
    return nullptr;
  }
  auto *raw = New(kRaw, Context(), kRefRawName, pos);
  raw->SetDataRef(text, length);
  // The chain adopts the reference from New, so the pointer returned is borrowed.
  AppendChild(raw, true);
  return raw;
}

// ---- IQVXmlNodePropEnum ----------------------------------------------------------

HRESULT biQVXmlNode::GetCount(ULONG *count) {
  if (kind != kElement) return E_NOTIMPL;
  if (!count) return E_POINTER;
  *count = AttributeCount();
  // An element without attributes sets the count to 0 and gives S_FALSE.
  return *count ? S_OK : S_FALSE;
}

HRESULT biQVXmlNode::GetAt(ULONG index, IMalloc *heap, WCHAR **outName, ULONG *nameLength, WCHAR **value,
                           ULONG *valueLength) {
  if (kind != kElement) return E_NOTIMPL;
  if (!heap || !outName || !nameLength || !value || !valueLength) return E_POINTER;
  if (index >= AttributeCount()) return E_INVALIDARG;
  WCHAR *n = Store()->DecodeNameTo(heap, AttributeName(index), nameLength);
  if (!n) return E_OUTOFMEMORY;
  HRESULT hr = CopyOut(heap, AttributeValue(index), true, value, valueLength);
  if (FAILED(hr)) {
    // The name was already allocated when the value failed. It is freed here, and outName is set
    // only once both copies exist, so a failure leaves the caller no name to free.
    heap->Free(n);
    return hr;
  }
  *outName = n;
  return S_OK;
}

HRESULT biQVXmlNode::GetNameAt(ULONG index, IMalloc *heap, WCHAR **outName, ULONG *length) {
  if (kind != kElement) return E_NOTIMPL;
  if (!heap || !outName || !length) return E_POINTER;
  if (index >= AttributeCount()) return E_INVALIDARG;
  // The copy comes from the caller's heap, and outName is written only when it was made.
  WCHAR *n = Store()->DecodeNameTo(heap, AttributeName(index), length);
  if (!n) return E_OUTOFMEMORY;
  *outName = n;
  return S_OK;
}

HRESULT biQVXmlNode::GetValueAt(ULONG index, IMalloc *heap, WCHAR **value, ULONG *length) {
  if (kind != kElement) return E_NOTIMPL;
  if (!heap || !value || !length) return E_POINTER;
  if (index >= AttributeCount()) return E_INVALIDARG;
  // The value alone is decoded, which saves the name's allocation that GetAt makes.
  return CopyOut(heap, AttributeValue(index), true, value, length);
}
