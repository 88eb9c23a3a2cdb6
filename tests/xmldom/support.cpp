// Helpers of the XML document tests.
#include "support.h"

#include <fstream>
#include <sstream>
#include <win32/module.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "objects/module.h"
#include "streams/streammem.h"

namespace xmltest {

// Gets documents from the module's class-object export, passes bytes in and out through memory
// streams, and turns nodes into strings that tests can compare. NewDocument comes first; LoadBytes
// and SaveBytes then work on its result. Child is the one way to walk the tree, and TopElement and
// Dump build on it. The document and node pointers returned carry a reference that the caller must
// release, usually by putting them in a Ptr. The module handle is a function static, fetched on
// the first call and kept after that.
HMODULE XmlDomModule() {
  static HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  return module;
}

IQVXmlDocument *NewDocument() {
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(XmlDomModule(), "DllGetClassObject"));
  if (!get) return nullptr;
  IQVXmlDocument *doc = nullptr;
  // The export is asked for the document interface itself, with a null class id, so no class
  // factory stands in between.
  if (FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc)))) return nullptr;
  return doc;
}

HRESULT LoadBytes(IQVXmlDocument *doc, const std::string &bytes, DWORD options) {
  Ptr<IStream> stream;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the stream position behind the last byte; without this step Load would start
  // reading at the end.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return doc->Load(stream, options);
}

std::string SaveBytes(IQVXmlDocument *doc, HRESULT *result) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *mem = new iStreamMem(heap, nullptr);
  // The stream holds the heap from here on, so the local reference can go at once.
  heap->Release();
  HRESULT hr = doc->Save(mem);
  if (result) *result = hr;
  ULONG size = 0;
  BYTE *data = mem->GetBuffer(&size);
  // The buffer belongs to the stream, so its bytes are copied before the stream is released.
  std::string out(reinterpret_cast<const char *>(data), size);
  mem->Release();
  return out;
}

std::string Utf8(const std::u16string &text) { return qv::ToUtf8(text); }

std::u16string Name(IQVXmlNode *node) {
  WCHAR buffer[256];
  // Goes in as the buffer's capacity and comes back as the name's length, which is why the string
  // is built from both.
  ULONG size = 256;
  if (node->GetName(buffer, &size) != S_OK) return u"<?>";
  return std::u16string(buffer, size);
}

std::u16string Text(IQVXmlNode *node) {
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  HRESULT hr = node->GetText(&heap, &text, &length);
  if (hr == S_FALSE) return u"<none>";
  if (hr == E_NOTIMPL) return u"<E_NOTIMPL>";
  if (hr != S_OK) return u"<failed>";
  std::u16string out(text, length);
  heap.Free(text);
  return out;
}

std::u16string Attribute(IQVXmlNode *node, const WCHAR *name) {
  iMallocHeap heap;
  WCHAR *value = nullptr;
  ULONG length = 0;
  HRESULT hr = node->GetAttribute(name, &heap, &value, &length);
  if (hr != S_OK) return u"<none>";
  std::u16string out(value, length);
  heap.Free(value);
  return out;
}

// Walks from the first child, releasing each sibling it leaves: i = 2 takes two GetNext steps.
// Running out of siblings returns null with nothing still held.
IQVXmlNode *Child(IQVXmlNode *node, int i) {
  INode *c = nullptr;
  if (node->GetFirstChild(&c) != S_OK) return nullptr;
  while (i-- > 0) {
    INode *next = nullptr;
    HRESULT hr = c->GetNext(&next);
    c->Release();
    if (hr != S_OK) return nullptr;
    c = next;
  }
  IQVXmlNode *x = nullptr;
  c->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x));
  c->Release();
  return x;
}

IQVXmlNode *TopElement(IQVXmlDocument *doc) {
  Ptr<IQVXmlNode> root;
  if (doc->GetRoot(&root) != S_OK) return nullptr;
  return Child(root, 0);
}

namespace {
void DumpNode(IQVXmlNode *node, std::string &out) {
  std::u16string name = Name(node);
  // Raw data ends here, without brackets or braces: "<a>x<b/>y</a>" gives "a{#x b #y}".
  if (name == u"$Raw") {
    std::u16string text = Text(node);
    out += "#" + (text == u"<none>" ? std::string() : Utf8(text));
    return;
  }
  out += name.empty() ? std::string("<!>") : Utf8(name);
  IQVXmlNodePropEnum *props = nullptr;
  ULONG count = 0;
  if (node->QueryInterface(IID_IQVXmlNodePropEnum, reinterpret_cast<void **>(&props)) == S_OK) {
    // The brackets appear only when the count is answered with S_OK, so "<a x=1/>" gives "a[x=1]"
    // and a plain "<a/>" just "a".
    if (props->GetCount(&count) == S_OK) {
      iMallocHeap heap;
      out += "[";
      for (ULONG i = 0; i < count; ++i) {
        WCHAR *n = nullptr, *v = nullptr;
        ULONG nl = 0, vl = 0;
        props->GetAt(i, &heap, &n, &nl, &v, &vl);
        out += (i ? "," : "") + Utf8(std::u16string(n, nl)) + "=" + Utf8(std::u16string(v, vl));
        heap.Free(n);
        heap.Free(v);
      }
      out += "]";
    }
    props->Release();
  }
  std::u16string text = Text(node);
  if (text != u"<none>" && text != u"<E_NOTIMPL>") out += "(" + Utf8(text) + ")";
  IQVXmlNode *child = Child(node, 0);
  if (!child) return;
  out += "{";
  for (int i = 0; child; ++i) {
    if (i) out += " ";
    DumpNode(child, out);
    child->Release();
    // Each sibling is counted from the first child again, so the cost grows with the square of the
    // number of children.
    child = Child(node, i + 1);
  }
  out += "}";
}
}  // namespace

std::string Dump(IQVXmlDocument *doc) {
  Ptr<IQVXmlNode> root;
  if (doc->GetRoot(&root) != S_OK) return "<no root>";
  std::string out;
  for (int i = 0;; ++i) {
    Ptr<IQVXmlNode> child(Child(root, i));
    if (!child) break;
    if (i) out += " ";
    DumpNode(child, out);
  }
  return out;
}

std::string ReadFile(const std::string &path) {
  // Binary mode keeps CR LF pairs as they are stored; a file that cannot be opened gives an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace xmltest
