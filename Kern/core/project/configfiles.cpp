// Configuration files: the path rule, the "config" marker and the merge of a configuration's
// settings pages into a project document.
#include "project/configfiles.h"

#include <new>
#include <string>
#include <vector>
#include "objects/alloc.h"
#include "settings/settingstext.h"

namespace {
constexpr const WCHAR kExtension[] = u"qvconfig";
constexpr const WCHAR kRawNodeName[] = u"$Raw";
// The length of kExtension without its closing zero; the two have to change together.
constexpr UINT kExtensionLength = 8;

// Owns one allocator for the length of a call. Get() is null when it could not be made, so the
// public functions test it before they read or copy anything.
class Heap {
 public:
  Heap() : heap(new (std::nothrow) iMallocHeap) {}
  ~Heap() {
    if (heap) heap->Release();
  }
  // A copy would release the same allocator a second time.
  Heap(const Heap &) = delete;
  Heap &operator=(const Heap &) = delete;
  IMalloc *Get() const { return heap; }

 private:
  iMallocHeap *heap;
};

// The node as an element (one reference), or null for text runs, comments and sections.
IQVXmlNode *AsElement(INode *node) {
  IQVXmlNode *xml = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&xml))) || !xml) return nullptr;
  WCHAR name[8];
  ULONG size = 8;
  HRESULT hr = xml->GetName(name, &size);
  // A name that does not fit the small buffer counts as an element without a look at its first
  // character; only names that fit are tested for the markers.
  bool element = hr == TYPE_E_BUFFERTOOSMALL ||
                 (hr == S_OK && name[0] && name[0] != '!' && name[0] != '$' && name[0] != '?' && !SameText(name, u"CDATA"));
  if (!element) {
    xml->Release();
    return nullptr;
  }
  return xml;
}

bool ElementName(IQVXmlNode *node, std::u16string &out) {
  ULONG size = 0;
  WCHAR probe[1];
  // The first call only asks for the size. S_OK is accepted as well as the too-small answer, and
  // the name is then read into a buffer with one character to spare.
  HRESULT hr = node->GetName(probe, &size);
  if (hr != TYPE_E_BUFFERTOOSMALL && hr != S_OK) return false;
  std::vector<WCHAR> buffer(size + 1);
  ULONG room = static_cast<ULONG>(buffer.size());
  if (node->GetName(buffer.data(), &room) != S_OK) return false;
  out.assign(buffer.data());
  return true;
}

// A missing attribute and an empty one both give an empty string, so a caller cannot tell them
// apart.
std::u16string Attribute(IQVXmlNode *node, const WCHAR *name, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  std::u16string value;
  // Up to the first zero, as the element searches compare.
  if (node->GetAttribute(name, heap, &text, &length) == S_OK && text) value.assign(text);
  if (text) heap->Free(text);
  return value;
}

// The children of a node that are elements, each with one reference; with raw set, the
// runs of text between them too (nodes named "$Raw").
std::vector<IQVXmlNode *> ChildElements(IQVXmlNode *node, bool raw = false) {
  std::vector<IQVXmlNode *> out;
  INode *child = nullptr;
  if (FAILED(node->GetFirstChild(&child))) child = nullptr;
  while (child) {
    // AsElement takes a reference of its own, so child can be released below whether or not it was
    // kept.
    if (IQVXmlNode *element = AsElement(child)) {
      out.push_back(element);
    } else if (raw) {
      IQVXmlNode *xml = nullptr;
      std::u16string name;
      if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&xml))) && xml) {
        if (ElementName(xml, name) && name == kRawNodeName) out.push_back(xml);
        else xml->Release();
      }
    }
    // The next sibling is fetched before child is let go, since child is the way to it.
    INode *next = nullptr;
    if (FAILED(child->GetNext(&next))) next = nullptr;
    child->Release();
    child = next;
  }
  return out;
}

// Null slots are skipped, because CollectPages leaves one wherever it has handed an element on.
void ReleaseAll(std::vector<IQVXmlNode *> &nodes) {
  for (IQVXmlNode *n : nodes)
    if (n) n->Release();
  nodes.clear();
}

// Builds the copy from the top down inside the target document: the element, its attributes, its
// text, then its children by recursion. The first failure lands in hr and the later steps are
// skipped. On success a caller that passes out receives a reference to the copy and must release
// it.
HRESULT CopyInto(IQVXmlNode *from, IQVXmlDocument *to, IQVXmlNode *parent, IMalloc *heap, int depth,
                 IQVXmlNode **out) {
  // The element first passed in has depth 0. The limit keeps the recursion, and with it the stack,
  // bounded.
  if (depth > QVXML_MAX_DEPTH) return QVXML_E_TOODEEP;
  std::u16string name;
  if (!ElementName(from, name)) return E_FAIL;
  IQVXmlNode *copy = nullptr;
  HRESULT hr = to->CreateElement(name.c_str(), parent, &copy);
  if (FAILED(hr) || !copy) return FAILED(hr) ? hr : E_FAIL;
  IQVXmlNodePropEnum *attributes = nullptr;
  if (SUCCEEDED(from->QueryInterface(IID_IQVXmlNodePropEnum, reinterpret_cast<void **>(&attributes))) && attributes) {
    ULONG count = 0;
    if (FAILED(attributes->GetCount(&count))) count = 0;
    for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
      WCHAR *key = nullptr, *value = nullptr;
      ULONG keyLength = 0, valueLength = 0;
      // An attribute that cannot be read is skipped, while one that cannot be written ends the
      // copy. A null value is written as empty text.
      if (attributes->GetAt(i, heap, &key, &keyLength, &value, &valueLength) == S_OK && key)
        hr = copy->SetAttribute(key, value ? value : u"", value ? static_cast<int>(valueLength) : 0);
      if (key) heap->Free(key);
      if (value) heap->Free(value);
    }
    attributes->Release();
  }
  if (SUCCEEDED(hr)) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (from->GetText(heap, &text, &length) == S_OK && text && length) hr = copy->SetText(text, static_cast<int>(length));
    if (text) heap->Free(text);
  }
  if (SUCCEEDED(hr)) {
    // Text between child elements comes as runs of its own, copied in their place.
    IQVXmlDocumentCreate *create = nullptr;
    if (FAILED(to->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create)))) create = nullptr;
    // Runs of text are collected only when the target can make them, so create is not null where a
    // run is copied below.
    std::vector<IQVXmlNode *> children = ChildElements(from, create != nullptr);
    // The sibling copied most recently. It stays referenced because CreateRawNode needs it to
    // place the next run of text.
    IQVXmlNode *last = nullptr;
    for (IQVXmlNode *child : children) {
      if (FAILED(hr)) break;
      IQVXmlNode *made = nullptr;
      std::u16string name;
      if (ElementName(child, name) && name == kRawNodeName) {
        WCHAR *text = nullptr;
        ULONG length = 0;
        HRESULT got = child->GetText(heap, &text, &length);
        // An empty run makes no node, so made stays null and last keeps its value.
        if (got == S_OK && text && length) {
          hr = create->CreateRawNode(copy, last, &made);
          if (SUCCEEDED(hr) && made) hr = made->SetText(text, static_cast<int>(length));
        }
        if (text) heap->Free(text);
      } else {
        hr = CopyInto(child, to, copy, heap, depth + 1, &made);
      }
      if (made) {
        if (last) last->Release();
        last = made;
      }
    }
    if (last) last->Release();
    // Also reached when the loop stopped early, so children that were not copied are released too.
    ReleaseAll(children);
    if (create) create->Release();
  }
  if (SUCCEEDED(hr) && out) {
    *out = copy;
    return S_OK;
  }
  // Success without out ends here as well: only the reference goes, and the element stays in the
  // document.
  copy->Release();
  return FAILED(hr) ? hr : S_OK;
}

// The settings pages of the configuration, outermost first, each with one reference.
void CollectPages(IQVXmlNode *node, const std::u16string &documentsPage, IMalloc *heap, int depth,
                  std::vector<IQVXmlNode *> &out) {
  // Pages nested deeper than the limit are passed over without an error, whereas CopyInto fails
  // there.
  if (depth > QVXML_MAX_DEPTH) return;
  std::vector<IQVXmlNode *> children = ChildElements(node);
  // Taken by reference so that a slot can be emptied when its element moves to out.
  for (IQVXmlNode *&child : children) {
    std::u16string name;
    bool page = ElementName(child, name) && name == u"page";
    std::u16string clsid = page ? Attribute(child, u"clsid", heap) : std::u16string();
    // The comparison is exact, letter case included. The documents page and pages without a clsid
    // are not taken, but the search goes on inside them.
    if (page && !clsid.empty() && clsid != documentsPage) {
      out.push_back(child);
      child = nullptr;  // taken whole: its nested pages travel with it
      continue;
    }
    CollectPages(child, documentsPage, heap, depth + 1, out);
  }
  ReleaseAll(children);
}

// The element's parent as an element (one reference).
IQVXmlNode *ParentElement(IQVXmlNode *node) {
  INode *parent = nullptr;
  if (FAILED(node->GetParent(&parent)) || !parent) return nullptr;
  IQVXmlNode *xml = nullptr;
  if (FAILED(parent->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&xml)))) xml = nullptr;
  parent->Release();
  return xml;
}
}  // namespace

bool IsConfigFileName(const WCHAR *path) {
  if (!path) return false;
  UINT n = 0;
  while (path[n]) ++n;
  // The two extra characters are the dot and at least one before it: "a.qvconfig" has 10 and
  // passes, ".qvconfig" has 9 and does not. The letters are compared exactly, so "a.QVCONFIG" is
  // refused.
  if (n < kExtensionLength + 2) return false;
  for (UINT i = 0; i < kExtensionLength; ++i)
    if (path[n - kExtensionLength + i] != kExtension[i]) return false;
  return path[n - kExtensionLength - 1] == '.';
}

// The mark is the "config" attribute of the "Settings" page inside the root's first page. Without
// create, a document lacking that page is left as it is and the answer is S_FALSE; with create,
// the missing levels are made.
HRESULT MarkConfiguration(IQVXmlDocument *document, bool configuration, bool create) {
  if (!document) return E_POINTER;
  Heap heap;
  if (!heap.Get()) return E_OUTOFMEMORY;
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  HRESULT hr = S_FALSE;
  IQVXmlNode *top = FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap.Get());
  if (!top && create && FAILED(document->CreateElement(u"page", root, &top))) top = nullptr;
  IQVXmlNode *settings = top ? FindChildElement(top, nullptr, u"page", u"Name", u"Settings", heap.Get()) : nullptr;
  // The new page needs its Name at once, as the lookup above finds it by that attribute; without
  // it the next call would make another page.
  if (top && !settings && create && SUCCEEDED(document->CreateElement(u"page", top, &settings)) && settings)
    settings->SetAttribute(u"Name", u"Settings", -1);
  if (settings) {
    hr = settings->SetAttribute(u"config", configuration ? u"1" : u"0", -1);
    settings->Release();
  } else if (create) {
    hr = E_FAIL;
  }
  if (top) top->Release();
  root->Release();
  return hr;
}

int IsConfigurationFile(IQVXmlDocument *document) {
  Heap heap;
  IQVXmlNode *root = nullptr;
  if (!document || !heap.Get() || FAILED(document->GetRoot(&root)) || !root) return 0;
  int mark = 0;
  IQVXmlNode *top = FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap.Get());
  IQVXmlNode *settings = top ? FindChildElement(top, nullptr, u"page", u"Name", u"Settings", heap.Get()) : nullptr;
  if (settings) {
    std::u16string value = Attribute(settings, u"config", heap.Get());
    // Reads leading digits only, so "12x" gives 12 and "x" gives 0. At most nine are read, and
    // 999999999 still fits an int.
    for (size_t i = 0; i < value.size() && i < 9 && value[i] >= u'0' && value[i] <= u'9'; ++i)
      mark = mark * 10 + (value[i] - u'0');
    settings->Release();
  }
  if (top) top->Release();
  root->Release();
  return mark;
}

int ReadConfigurationMark(IQVXmlDocument *document) {
  Heap heap;
  IQVXmlNode *root = nullptr;
  if (!document || !heap.Get() || FAILED(document->GetRoot(&root)) || !root) return -1;
  int mark = -1;
  IQVXmlNode *top = FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap.Get());
  IQVXmlNode *settings = top ? FindChildElement(top, nullptr, u"page", u"Name", u"Settings", heap.Get()) : nullptr;
  if (settings) {
    std::u16string value = Attribute(settings, u"config", heap.Get());
    // Only the exact texts count, so "01" gives -1 here although IsConfigurationFile reads it as
    // 1. The value -1 keeps "no clear mark" apart from a written 0.
    if (value == u"1") mark = 1;
    else if (value == u"0") mark = 0;
    settings->Release();
  }
  if (top) top->Release();
  root->Release();
  return mark;
}

HRESULT CopyXmlElement(IQVXmlNode *from, IQVXmlDocument *to, IQVXmlNode *parent, IQVXmlNode **out) {
  // Cleared before the checks, so the caller finds null after any failure.
  if (out) *out = nullptr;
  if (!from || !to || !parent) return E_POINTER;
  Heap heap;
  if (!heap.Get()) return E_OUTOFMEMORY;
  try {
    // The strings and vectors used in the copy can throw; the exception is turned into an error
    // code here.
    return CopyInto(from, to, parent, heap.Get(), 0, out);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

// Copies each collected page into the project, replacing the page with the same clsid or, with
// onlyMissing, leaving that one alone. The configuration is only read. The first failure ends the
// loop, and pages merged before it stay merged.
HRESULT MergeConfigurationPages(IQVXmlDocument *configuration, IQVXmlDocument *project, IQVXmlNode *fallbackParent,
                                const WCHAR *documentsPage, bool onlyMissing, UINT *taken) {
  if (taken) *taken = 0;
  if (!configuration || !project || !fallbackParent) return E_POINTER;
  Heap heap;
  if (!heap.Get()) return E_OUTOFMEMORY;
  IQVXmlNode *from = nullptr, *into = nullptr;
  if (FAILED(configuration->GetRoot(&from)) || !from) return E_FAIL;
  if (FAILED(project->GetRoot(&into)) || !into) {
    from->Release();
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  try {
    std::vector<IQVXmlNode *> pages;
    // A null documentsPage becomes an empty text, which excludes nothing, since pages without a
    // clsid are not collected anyway.
    CollectPages(from, documentsPage ? documentsPage : u"", heap.Get(), 0, pages);
    for (IQVXmlNode *page : pages) {
      if (FAILED(hr)) break;
      std::u16string clsid = Attribute(page, u"clsid", heap.Get());
      // The whole project tree is searched, copies made in earlier rounds included. If two
      // collected pages share a clsid, the second replaces the first, or is skipped with
      // onlyMissing.
      IQVXmlNode *old = FindDescendantElement(into, u"page", u"clsid", clsid.c_str(), heap.Get());
      if (old && onlyMissing) {
        old->Release();
        continue;
      }
      // A replacement goes under the same parent as the page it replaces; a page new to the
      // project goes under fallbackParent.
      IQVXmlNode *parent = old ? ParentElement(old) : nullptr;
      if (!parent) {
        parent = fallbackParent;
        // Balances the release at the end of the round, which is the same for a parent found by
        // ParentElement.
        parent->AddRef();
      }
      // The copy first: a copy that fails leaves the project's element in place.
      IQVXmlNode *copy = nullptr;
      hr = CopyInto(page, project, parent, heap.Get(), 0, &copy);
      if (SUCCEEDED(hr)) {
        if (old) hr = project->RemoveNode(nullptr, old);
        if (taken) ++*taken;
      }
      if (copy) {
        // Here the copy worked but the old page could not be removed, so the copy is taken out
        // again to avoid two pages with one clsid.
        if (FAILED(hr)) project->RemoveNode(nullptr, copy);
        copy->Release();
      }
      parent->Release();
      if (old) old->Release();
    }
    ReleaseAll(pages);
  } catch (const std::bad_alloc &) {
    hr = E_OUTOFMEMORY;
  }
  into->Release();
  from->Release();
  return hr;
}
