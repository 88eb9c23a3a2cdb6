// Small helpers over QVXmlDom nodes: names, texts, attributes, and finding or creating
// a child element by name and attribute.
#pragma once
#include <string>
#include <interfaces/xmldom.h>

namespace langxml {

// A heap for texts that the XML nodes hand out (freed right after copying).
IMalloc *Heap();

std::u16string Name(IQVXmlNode *node);
// False when the node has no text (or it cannot be read).
bool Text(IQVXmlNode *node, std::u16string &text);
bool Attribute(IQVXmlNode *node, const WCHAR *name, std::u16string &value);
// The element itself when the node is one, else null (with a reference).
IQVXmlNode *AsElement(INode *node);
// Next sibling / first child as an XML node, with a reference; null at the end.
IQVXmlNode *FirstChild(IQVXmlNode *node);
IQVXmlNode *NextSibling(IQVXmlNode *node);

// The first child element `name` (whose attribute `attr` equals `value` when attr is
// given); created at the end of the children when missing and `create` is set.
HRESULT FindChild(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *name, const WCHAR *attr,
                  const WCHAR *value, bool create, IQVXmlNode **out);
// The top element `name` below the document's root.
HRESULT FindTop(IQVXmlDocument *doc, const WCHAR *name, bool create, IQVXmlNode **out);

// Releases on scope exit.
template <class I>
struct Ref {
  I *p = nullptr;
  Ref() = default;
  explicit Ref(I *q) : p(q) {}
  ~Ref() {
    if (p) p->Release();
  }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  void Reset(I *q = nullptr) {
    if (p) p->Release();
    p = q;
  }
  I *Detach() {
    I *q = p;
    p = nullptr;
    return q;
  }
  I *operator->() const { return p; }
  I **operator&() { return &p; }
  operator I *() const { return p; }
};

}  // namespace langxml
