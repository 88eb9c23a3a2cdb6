// The event reader over the XML document module and the processor dispatch.
#include "xml/xmlreader.h"

#include <new>
#include <win32/file.h>
#include <win32/nls.h>
#include "objects/alloc.h"
#include "objects/unk.h"
#include "streams/streammem.h"
#include "streams/textfile.h"
#include "xml/xmldocument.h"

namespace {

// Owns one reference; moves hand it on.
template <class I>
struct CRef {
  // One owned reference or null. It must be null before &p is passed as an out parameter, or the
  // held reference would be lost.
  I *p = nullptr;
  CRef() = default;
  // Takes over the caller's reference without adding one, as for a freshly created object.
  explicit CRef(I *held) : p(held) {}
  CRef(const CRef &) = delete;
  CRef &operator=(const CRef &) = delete;
  CRef(CRef &&other) noexcept : p(other.p) { other.p = nullptr; }
  // In child = Next(child.p) the old node is released only here, after it was asked for its
  // successor.
  CRef &operator=(CRef &&other) noexcept {
    if (this != &other) {
      ReleaseAndNull(p);
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }
  ~CRef() { ReleaseAndNull(p); }
};

bool IsXmlSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllSpace(const WCHAR *text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!IsXmlSpace(text[i])) return false;
  return true;
}

std::u16string NameOf(IQVXmlNode *node) {
  WCHAR stack[128];
  ULONG size = 128;
  // size goes in as the room and comes out as the length, or as the room needed when the buffer is
  // too small. Any other failure gives an empty name, which KindOf sorts under Other.
  HRESULT hr = node->GetName(stack, &size);
  if (hr == S_OK) return std::u16string(stack, size);
  if (hr != TYPE_E_BUFFERTOOSMALL) return std::u16string();
  std::u16string name(size, u'\0');
  ULONG room = size;
  if (node->GetName(name.data(), &room) != S_OK) return std::u16string();
  name.resize(room);
  return name;
}

// The node's own text (decoded by the parser); false when it has none.
bool TextOf(IQVXmlNode *node, IMalloc *heap, std::u16string &text) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (node->GetText(heap, &value, &length) != S_OK || !value) return false;
  text.assign(value, length);
  heap->Free(value);
  return true;
}

enum class Kind { Element, Text, Other };

Kind KindOf(const std::u16string &name) {
  if (name == u"$Raw") return Kind::Text;
  // Such nodes send no event and do not make their element count as non-empty.
  if (name.empty() || name[0] == '!' || name[0] == '?' || name == u"CDATA" || name == u"$") return Kind::Other;
  return Kind::Element;
}

class CTreeWalk {
 public:
  CTreeWalk(vXmlContentEvents &events, IMalloc *heap) : events(events), heap(heap) {}

  // The root element's events go out as soon as it is met, so a second element or stray text
  // behind it turns the answer false after they were sent.
  bool Document(IQVXmlNode *root) {
    int elements = 0;
    for (CRef<INode> child = FirstChild(root); child.p; child = Next(child.p)) {
      CRef<IQVXmlNode> node;
      if (FAILED(child.p->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node.p)))) return false;
      std::u16string name = NameOf(node.p);
      switch (KindOf(name)) {
        case Kind::Element:
          if (++elements > 1) return false;
          Element(node.p, name);
          break;
        case Kind::Text: {
          std::u16string text;
          if (TextOf(node.p, heap, text) && !AllSpace(text.data(), text.size())) return false;
          break;
        }
        case Kind::Other:
          break;
      }
    }
    return elements == 1;
  }

 private:
  static CRef<INode> FirstChild(IQVXmlNode *node) {
    CRef<INode> child;
    if (node->GetFirstChild(&child.p) != S_OK) child.p = nullptr;
    return child;
  }
  static CRef<INode> Next(INode *node) {
    CRef<INode> next;
    if (node->GetNext(&next.p) != S_OK) next.p = nullptr;
    return next;
  }

  // Sends the start, then the children in list order (recursing for elements), then the node's own
  // text, and the end last. A child element or any non-empty text, even white space alone, makes
  // the element non-empty.
  void Element(IQVXmlNode *node, const std::u16string &name) {
    std::vector<vXmlContentEvents::ATTRIBUTE> attributes;
    ReadAttributes(node, attributes);
    events.StartElement(name, attributes);
    bool empty = true;
    for (CRef<INode> child = FirstChild(node); child.p; child = Next(child.p)) {
      CRef<IQVXmlNode> inner;
      if (FAILED(child.p->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&inner.p)))) continue;
      std::u16string innerName = NameOf(inner.p);
      Kind kind = KindOf(innerName);
      if (kind == Kind::Element) {
        empty = false;
        Element(inner.p, innerName);
      } else if (kind == Kind::Text) {
        std::u16string text;
        if (TextOf(inner.p, heap, text) && !text.empty()) {
          empty = false;
          events.Characters(text.data(), text.size());
        }
      }
    }
    std::u16string own;
    if (TextOf(node, heap, own) && !own.empty()) {
      empty = false;
      events.Characters(own.data(), own.size());
    }
    events.EndElement(name, empty);
  }

  void ReadAttributes(IQVXmlNode *node, std::vector<vXmlContentEvents::ATTRIBUTE> &attributes) {
    CRef<IQVXmlNodePropEnum> list;
    if (FAILED(node->QueryInterface(IID_IQVXmlNodePropEnum, reinterpret_cast<void **>(&list.p))) || !list.p) return;
    ULONG count = 0;
    if (list.p->GetCount(&count) != S_OK) return;
    for (ULONG i = 0; i < count; ++i) {
      WCHAR *name = nullptr, *value = nullptr;
      ULONG nameLength = 0, valueLength = 0;
      if (list.p->GetAt(i, heap, &name, &nameLength, &value, &valueLength) != S_OK) continue;
      attributes.push_back({std::u16string(name ? name : u"", name ? nameLength : 0),
                            std::u16string(value ? value : u"", value ? valueLength : 0)});
      if (name) heap->Free(name);
      if (value) heap->Free(value);
    }
  }

  vXmlContentEvents &events;
  IMalloc *heap;
};

}  // namespace

bool ParseXmlEvents(const WCHAR *text, size_t length, vXmlContentEvents &events) {
  // The limit keeps the byte count within 31 bits: 0x3FFFFFF0 characters are 0x7FFFFFE0 bytes, and
  // the mark adds 2.
  if (!text || !length || length > 0x3FFFFFF0) return false;
  CRef<IQVXmlDocument> document;
  if (NewXmlDocument(&document.p) != S_OK) return false;
  CRef<iMallocHeap> heap(new iMallocHeap);
  CRef<iStreamMem> stream(new iStreamMem(heap.p, nullptr));
  // Written ahead of the text to mark the stream as UTF-16, so the text must arrive without a mark
  // of its own.
  static const WCHAR kMark = 0xFEFF;
  ULONG written = 0;
  if (stream.p->Write(&kMark, sizeof(kMark), &written) != S_OK ||
      stream.p->Write(text, static_cast<ULONG>(length * sizeof(WCHAR)), &written) != S_OK)
    return false;
  LARGE_INTEGER start{};
  stream.p->Seek(start, STREAM_SEEK_SET, nullptr);
  // Loading comes before the walk, so a text refused here has sent no event at all.
  if (document.p->Load(stream.p, QVXML_STRICT | QVXML_KEEP_SPACE | QVXML_KEEP_TEXT) != S_OK) return false;
  CRef<IQVXmlNode> root;
  if (document.p->GetRoot(&root.p) != S_OK || !root.p) return false;
  CTreeWalk walk(events, heap.p);
  return walk.Document(root.p);
}

// ---- the reader ----

// Collects each element's text and hands the reader whole element texts.
class CXMLReader::CHandler final : public vXmlContentEvents {
 public:
  explicit CHandler(CXMLReader &reader) : reader(reader) {}
  void StartElement(const std::u16string &name, const std::vector<ATTRIBUTE> &attributes) override {
    buffer.clear();
    lastStarted = name;
    ++depth;
    reader.OnStart(name, attributes);
  }
  void Characters(const WCHAR *text, size_t length) override {
    buffer.append(text, length);
    reader.OnCharacters(text, length);
  }
  void EndElement(const std::u16string &name, bool empty) override {
    // An element whose name was the last one started is taken for one without child elements, and
    // its collected text is delivered. Say a holds x, then b with text y, then z: b ends as OnText
    // with y, while a ends as OnEnd because lastStarted is still b. The x was dropped when b
    // started and z is dropped here; both reached the processor only through OnCharacters.
    if (name == lastStarted)
      reader.OnText(name, buffer, empty);
    else
      reader.OnEnd(name, empty);
    buffer.clear();
    --depth;
  }

 private:
  CXMLReader &reader;
  std::u16string buffer, lastStarted;
  int depth = 0;
};

void CXMLReader::OnStart(const std::u16string &name, const std::vector<vXmlContentEvents::ATTRIBUTE> &attributes) {
  // The first registered processor of that name wins. An element that names none leaves current
  // alone, so its events go to the processor of the enclosing element.
  for (CXMLAbstractProcessor *processor : processors) {
    if (processor->Name() != name) continue;
    current = processor;
    stack.push_back(processor);
    break;
  }
  if (current) current->StartElement(name, attributes);
}

void CXMLReader::OnText(const std::u16string &name, const std::u16string &value, bool empty) {
  if (current) current->ElementText(name, value, empty);
}

void CXMLReader::OnEnd(const std::u16string &name, bool empty) {
  // current is either null or the top of the stack, so the pop always finds an entry. The
  // processor's own end only hands control back to the outer processor; its EndElement is not
  // called.
  if (current && current->Name() == name) {
    stack.pop_back();
    current = stack.empty() ? nullptr : stack.back();
    return;
  }
  if (current) current->EndElement(name, empty);
}

void CXMLReader::OnCharacters(const WCHAR *chunk, size_t length) {
  if (current) current->Characters(chunk, length);
}

bool CXMLReader::ParseText(const WCHAR *parsed, size_t length) {
  // An earlier parse may have left a processor on the stack, and ParseBytes can run two parses on
  // one reader.
  stack.clear();
  current = nullptr;
  CHandler handler(*this);
  return ParseXmlEvents(parsed, length, handler);
}

bool CXMLReader::ParseBytes(const BYTE *bytes, size_t n) {
  // First as UTF-16 little endian; the first unit is taken for the byte-order mark.
  size_t units = n / 2;
  std::u16string wide;
  // Bytes FF FE 3C 00 make two units; the first is skipped unchecked and the second gives 0x003C.
  // Fewer than 4 bytes leave wide empty, and an odd last byte is ignored.
  if (units > 1) {
    wide.resize(units - 1);
    for (size_t i = 1; i < units; ++i) wide[i - 1] = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  // Control characters that the reader refuses.
  std::u16string cleaned;
  cleaned.reserve(wide.size());
  for (WCHAR c : wide) {
    if (c == 0x2 || c == 0x4 || c == 0x7 || c == 0x1F) continue;
    cleaned += c == 0x8 ? u' ' : c;
  }
  if (ParseText(cleaned.data(), cleaned.size())) return true;
  // Then as UTF-8, when it is valid UTF-8.
  if (!n || n > 0x3FFFFFF0) return false;
  const char *from = reinterpret_cast<const char *>(bytes);
  // Invalid UTF-8 makes the count 0 and ends the attempt. The length is passed explicitly, so
  // count includes no closing zero.
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, from, static_cast<int>(n), nullptr, 0);
  if (count <= 0) return false;
  std::u16string converted(static_cast<size_t>(count), u'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, from, static_cast<int>(n), converted.data(), count);
  // A leading byte-order mark decodes to the single unit 0xFEFF, and ParseXmlEvents writes its
  // own.
  size_t skip = !converted.empty() && converted[0] == 0xFEFF ? 1 : 0;
  return ParseText(converted.data() + skip, converted.size() - skip);
}

bool CXMLReader::Parse() {
  try {
    if (fromText) return ParseText(text.data(), text.size());
    tArr<BYTE> bytes;
    size_t n = 0;
    return ReadFileBytes(path.c_str(), 0, bytes, &n) && ParseBytes(bytes.Items(), n);
  } catch (...) {
    return false;
  }
}
