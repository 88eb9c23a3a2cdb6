// Node trees: biNode, biOptional and their helper functions.
#include "objects/node.h"

#include <cstring>
#include "objects/ask.h"

// Builds and walks trees of reference-counted nodes and keeps the state, texts and values of
// switchable entries. A node owns one reference to its next sibling and one to its first child, so
// a parent reaches its other children through the sibling chain. Linking or unlinking goes through
// SetNodeParent, which matters only to nodes that answer INodeEx. The optional-element helpers ask
// an object for the interface, make their calls and release it, so callers need not know the
// object's class.
void SetNodeParent(INode *node, INode *parent) {
  if (!node) return;
  INodeEx *ex = nullptr;
  if (FAILED(node->QueryInterface(IID_INodeEx, reinterpret_cast<void **>(&ex))) || !ex) return;
  ex->SetParent(parent);
  ex->Release();
}

namespace {
}  // namespace

void SetOptionalState(IUnknown *object, BOOL available, BOOL checked, BOOL enabled) {
  IOptionalElement *e = Ask<IOptionalElement>(object, IID_IOptionalElement);
  if (!e) return;
  e->Enable(enabled);
  e->Check(checked);
  e->SetAvailable(available);
  e->Release();
}

// Leaves the outputs untouched when the object does not offer the interface, so the caller should
// set them beforehand.
void GetOptionalState(IUnknown *object, BOOL *available, BOOL *checked, BOOL *enabled) {
  IOptionalElement *e = Ask<IOptionalElement>(object, IID_IOptionalElement);
  if (!e) return;
  if (enabled) *enabled = e->IsEnabled() == S_OK;
  if (checked) *checked = e->IsChecked() == S_OK;
  if (available) *available = e->IsAvailable() == S_OK;
  e->Release();
}

HRESULT SetOptionalValue(IUnknown *object, int kind, const void *data, ULONG size) {
  IOptionalElementInfo *e = Ask<IOptionalElementInfo>(object, IID_IOptionalElementInfo);
  if (!e) return E_FAIL;
  HRESULT hr = e->SetValue(kind, data, size);
  e->Release();
  return hr;
}

HRESULT GetOptionalValue(IUnknown *object, int kind, void *data, ULONG size) {
  IOptionalElementInfo *e = Ask<IOptionalElementInfo>(object, IID_IOptionalElementInfo);
  if (!e) return E_FAIL;
  // The element writes its size into the local copy; the caller sees only the result code.
  HRESULT hr = e->GetValue(kind, data, &size);
  e->Release();
  return hr;
}

// ---- biNode ----------------------------------------------------------------

void ReleaseNodeChain(INode *&head) {
  INode *node = head;
  head = nullptr;
  while (node) {
    INode *rest = nullptr;
    // RemoveNext passes on the node's own reference to its successor, so the Release below frees
    // this node without taking the rest along. A node that cannot hand over its successor ends the
    // loop.
    if (node->RemoveNext(&rest) != S_OK) rest = nullptr;
    node->Release();
    node = rest;
  }
}

// Destruction recurses with the depth of the tree, not with the number of siblings, because each
// chain is released in a loop.
biNode::~biNode() {
  ReleaseNodeChain(firstChild);
  ReleaseNodeChain(next);
}

HRESULT biNode::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return E_NOINTERFACE;
}

HRESULT biNode::GetParent(INode **node) { return node ? E_NOTIMPL : E_POINTER; }
HRESULT biNode::GetPrevious(INode **node) { return node ? E_NOTIMPL : E_POINTER; }

HRESULT biNode::GetNext(INode **node) {
  if (!node) return E_POINTER;
  return ReturnInterface(node, next, S_FALSE);
}

HRESULT biNode::GetFirstChild(INode **node) {
  if (!node) return E_POINTER;
  return ReturnInterface(node, firstChild, S_FALSE);
}

// The link's reference moves to the caller, hence neither AddRef nor Release. The nodes behind the
// removed one stay attached to it.
HRESULT biNode::RemoveNext(INode **node) {
  if (!node) return E_POINTER;
  *node = next;
  next = nullptr;
  if (!*node) return S_FALSE;
  SetNodeParent(*node, nullptr);
  return S_OK;
}

HRESULT biNode::RemoveChildren(INode **node) {
  if (!node) return E_POINTER;
  *node = firstChild;
  firstChild = nullptr;
  if (!*node) return S_FALSE;
  // Walk the chain without keeping references beyond the one handed out.
  INode *n = *node;
  // This extra reference is the one the loop releases; the chain's own reference stays with the
  // caller in *node.
  n->AddRef();
  while (n) {
    SetNodeParent(n, nullptr);
    INode *following = nullptr;
    if (n->GetNext(&following) != S_OK) following = nullptr;
    n->Release();
    n = following;
  }
  return S_OK;
}

HRESULT biNode::AddChild(INode *node) {
  if (!node) return E_POINTER;
  // AddNext on the first child compares only the nodes after it, so the first child itself must be
  // ruled out here.
  if (node == firstChild) return E_FAIL;
  if (!firstChild) {
    node->AddRef();
    firstChild = node;
  } else if (firstChild->AddNext(node) != S_OK) {
    return E_FAIL;
  }
  // The parent is set only once the node is linked; a refused node keeps the parent it had.
  SetNodeParent(node, this);
  return S_OK;
}

HRESULT biNode::AddNext(INode *node) {
  if (!node) return E_POINTER;
  if (!next) {
    node->AddRef();
    next = node;
    return S_OK;
  }
  INode *last = next;
  last->AddRef();
  for (;;) {
    // A node already in the chain is refused, since linking it again would close the chain into a
    // ring.
    if (last == node) {
      last->Release();
      return E_FAIL;
    }
    INode *following = nullptr;
    // Leaves the loop with the reference on the last node still held, for the AddNext and Release
    // below. For A, B, C and a call on A, that node is C.
    if (last->GetNext(&following) != S_OK || !following) break;
    last->Release();
    last = following;
  }
  last->AddNext(node);
  last->Release();
  return S_OK;
}

HRESULT biNode::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  // A nonzero answer from Enter skips both the children and the matching Leave, yet the siblings
  // are still visited because the result is S_OK.
  if (walker->Enter(this) != 0) return S_OK;
  INode *child = nullptr;
  if (GetFirstChild(&child) == S_OK) {
    while (child) {
      HRESULT hr = child->Walk(walker);
      INode *following = nullptr;
      // The next sibling is fetched before the child is released. A child whose Walk returns
      // nonzero ends the visit of its siblings, but Leave is still called for this node.
      HRESULT got = hr == 0 ? child->GetNext(&following) : S_FALSE;
      child->Release();
      child = got == S_OK ? following : nullptr;
      if (got != S_OK && following) following->Release();
    }
  }
  walker->Leave(this);
  return S_OK;
}

// Keeps nothing, as there is no parent link; a derived class that needs its parent overrides this.
HRESULT biNode::SetParent(INode *) { return S_OK; }

// ---- biOptional --------------------------------------------------------------

HRESULT biOptional::GetName(IMalloc *allocator, WCHAR **out) {
  if (!allocator) return E_INVALIDARG;
  if (!out) return E_POINTER;
  UINT n = name.Count();
  if (n == 0 || name[0] == 0) return E_FAIL;
  size_t length = StrLenW(name.Items());
  if (length >= n) length = n;  // a name without its closing zero
  // The copy belongs to the caller, who frees it through the same allocator.
  WCHAR *copy = static_cast<WCHAR *>(allocator->Alloc((length + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, name.Items(), length * sizeof(WCHAR));
  copy[length] = 0;
  *out = copy;
  return S_OK;
}

HRESULT biOptional::GetFileName(IMalloc *, WCHAR **) { return E_NOTIMPL; }

HRESULT biOptional::Enable(BOOL on) {
  if (!(flags & (kMandatory | kFixed))) SetFlag(kEnabled, on);
  return IsEnabled();
}

HRESULT biOptional::Check(BOOL on) {
  // Fixed is tested before mandatory: a fixed entry keeps its state even if unchecked, while a
  // mandatory one becomes checked whatever was asked.
  if (flags & kFixed) return IsChecked();
  if (flags & kMandatory) {
    flags |= kChecked;
    return S_OK;
  }
  SetFlag(kChecked, on);
  return on ? S_OK : S_FALSE;
}

HRESULT biOptional::SetAvailable(BOOL on) {
  SetFlag(kAvailable, on);
  return IsAvailable();
}

String *biOptional::TextOfKind(int kind) {
  if (kind == 1) return &caption;
  if (kind == 4) return &hint;
  return nullptr;
}

HRESULT biOptional::SetText(int kind, const WCHAR *text, int length) {
  String *target = TextOfKind(kind);
  if (!target) return E_INVALIDARG;
  StoreText(*target, text, length);
  return S_OK;
}

void biOptional::StoreText(String &target, const WCHAR *text, int length) {
  // A null text is stored as an empty one. "Ab" with length -1 gives n = 2 and a count of 3 with
  // the zero.
  size_t n = !text ? 0 : length < 0 ? StrLenW(text) : static_cast<size_t>(length);
  target.SetSize(static_cast<UINT>(n + 1));
  if (n) std::memcpy(target.Items(), text, n * sizeof(WCHAR));
  target[static_cast<UINT>(n)] = 0;
}

HRESULT biOptional::GetText(int kind, WCHAR *buffer, ULONG *size) {
  String *source = TextOfKind(kind);
  if (!source) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  ULONG length = source->Count() ? source->Count() - 1 : 0;
  // On entry *size is the room in characters, zero included. For "Ab", room 2 fails and sets *size
  // to 3; room 3 succeeds and sets it to 2, the length without the zero.
  if (length >= *size) {
    *size = length + 1;
    return TYPE_E_BUFFERTOOSMALL;
  }
  if (length) std::memcpy(buffer, source->Items(), length * sizeof(WCHAR));
  buffer[length] = 0;
  *size = length;
  return S_OK;
}

HRESULT biOptional::SetValue(int kind, const void *data, ULONG size) {
  if (kind != 2 && kind != 3 && kind != 5) return E_INVALIDARG;
  if (!data) return E_POINTER;
  if (size != 4) return E_INVALIDARG;
  LONG value;
  std::memcpy(&value, data, 4);
  if (kind == 5)
    number = value;
  else
    SetFlag(kind == 2 ? kSwitch2 : kSwitch3, value != 0);
  return S_OK;
}

HRESULT biOptional::GetValue(int kind, void *data, ULONG *size) {
  LONG value;
  if (kind == 2 || kind == 3) {
    // A switch reads back as -1 or 0, not as the number stored: setting 7 returns -1.
    value = (flags & (kind == 2 ? kSwitch2 : kSwitch3)) ? -1 : 0;
  } else if (kind == 5) {
    // Zero counts as no value: S_FALSE comes back and the buffer is not written.
    if (number == 0) return S_FALSE;
    value = number;
  } else {
    return E_INVALIDARG;
  }
  if (!size) return E_POINTER;
  // A null buffer asks for the size needed.
  if (!data) {
    *size = 4;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::memcpy(data, &value, 4);
  return S_OK;
}
