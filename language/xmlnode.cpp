// Node helpers of the language module over QVXmlDom.
#include "xmlnode.h"

#include <cstdlib>

namespace langxml {

namespace {
// The C heap as an IMalloc that is never counted: texts come and go within one call.
class CCrtHeap final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The constant counts mean that no Release can destroy the heap, which is a static object.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void *Alloc(SIZE_T size) override { return std::malloc(size); }
  void *Realloc(void *block, SIZE_T size) override { return std::realloc(block, size); }
  void Free(void *block) override { std::free(block); }
  SIZE_T GetSize(void *) override { return static_cast<SIZE_T>(-1); }
  int DidAlloc(void *) override { return -1; }
  void HeapMinimize() override {}
};

// Copies a text that a node allocated through Heap() and frees the block with std::free, the
// counterpart of CCrtHeap::Alloc. Other success codes than S_OK count as no text.
bool TakeText(HRESULT hr, WCHAR *text, ULONG length, std::u16string &out) {
  if (hr != S_OK || !text) return false;
  out.assign(text, length);
  std::free(text);
  return true;
}
}  // namespace

// One shared instance, created on first use; callers need not release it.
IMalloc *Heap() {
  static CCrtHeap heap;
  return &heap;
}

std::u16string Name(IQVXmlNode *node) {
  WCHAR buffer[256];
  // Goes in as the buffer's capacity and is read afterwards as the length of the name.
  ULONG size = 256;
  if (!node || node->GetName(buffer, &size) != S_OK) return {};
  return std::u16string(buffer, size);
}

bool Text(IQVXmlNode *node, std::u16string &text) {
  WCHAR *raw = nullptr;
  ULONG length = 0;
  // Cleared first, so a false result leaves no earlier text behind.
  text.clear();
  if (!node) return false;
  HRESULT hr = node->GetText(Heap(), &raw, &length);
  return TakeText(hr, raw, length, text);
}

bool Attribute(IQVXmlNode *node, const WCHAR *name, std::u16string &value) {
  WCHAR *raw = nullptr;
  ULONG length = 0;
  value.clear();
  if (!node) return false;
  HRESULT hr = node->GetAttribute(name, Heap(), &raw, &length);
  return TakeText(hr, raw, length, value);
}

// The element returned carries its own reference from QueryInterface, which the caller releases;
// the reference to node stays with its holder.
IQVXmlNode *AsElement(INode *node) {
  IQVXmlNode *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)))) return nullptr;
  return element;
}

IQVXmlNode *FirstChild(IQVXmlNode *node) {
  INode *child = nullptr;
  if (!node || node->GetFirstChild(&child) != S_OK || !child) return nullptr;
  IQVXmlNode *element = AsElement(child);
  child->Release();
  return element;
}

IQVXmlNode *NextSibling(IQVXmlNode *node) {
  INode *next = nullptr;
  if (!node || node->GetNext(&next) != S_OK || !next) return nullptr;
  IQVXmlNode *element = AsElement(next);
  next->Release();
  return element;
}

// Without attr the first child of that name matches. On success the caller owns a reference to the
// element in out; on failure out is null.
HRESULT FindChild(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *name, const WCHAR *attr,
                  const WCHAR *value, bool create, IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!doc || !parent || !name) return E_POINTER;
  for (IQVXmlNode *child = FirstChild(parent); child;) {
    std::u16string seen;
    if (Name(child) == name && (!attr || (Attribute(child, attr, seen) && seen == value))) {
      *out = child;
      // The child is not released here: the reference held by the walk passes to the caller.
      return S_OK;
    }
    // The sibling has to be fetched before the release, since it is reached through child.
    IQVXmlNode *next = NextSibling(child);
    child->Release();
    child = next;
  }
  if (!create) return E_FAIL;
  IQVXmlNode *made = nullptr;
  HRESULT hr = doc->CreateElement(name, parent, &made);
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
  // Lets a later search with the same arguments find this element instead of creating another.
  if (attr) made->SetAttribute(attr, value, -1);
  *out = made;
  return S_OK;
}

HRESULT FindTop(IQVXmlDocument *doc, const WCHAR *name, bool create, IQVXmlNode **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!doc) return E_FAIL;
  Ref<IQVXmlNode> root;
  HRESULT hr = doc->GetRoot(&root);
  if (FAILED(hr)) return hr;
  // No attribute is given, so top elements are told apart by name alone.
  return FindChild(doc, root, name, nullptr, nullptr, create, out);
}

}  // namespace langxml
