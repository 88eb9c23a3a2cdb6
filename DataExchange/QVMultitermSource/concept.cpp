// Concept texts and documents: the text stream, load and save, and the language properties.
#include "concept.h"

#include <cstring>
#include <new>

#include "objects/guarded.h"
#include "resources.h"
#include "streams/streammem.h"

// ---- iXMLStream ----

ULONG iXMLStream::Release() {
  // The new count is kept in a local because delete this ends the object, so refs must not be read
  // afterwards. A surplus Release reports 0 rather than a wrapped negative number.
  LONG left = --refs;
  if (left == 0) delete this;
  return ULONG(left < 0 ? 0 : left);
}

// The mark and the text are read as one byte range: positions 0 and 1 come from kMark, position p
// from text[p - kHeader]. For a text of 4 bytes the end is 6: a Read of 3 gives FF, FE and the
// first text byte, and a following Read of 10 gives the remaining 3. When nothing is copied, at
// the end or for a count of 0, the answer is S_FALSE.
HRESULT iXMLStream::Read(void *buffer, ULONG count, ULONG *read) {
  if (read) *read = 0;
  if (!buffer && count) return E_POINTER;
  auto *out = static_cast<BYTE *>(buffer);
  ULONG copied = 0;
  const ULONG end = kHeader + length;
  while (copied < count && position < end) {
    if (position < kHeader) {
      out[copied++] = kMark[position++];
      continue;
    }
    ULONG n = std::min(count - copied, end - position);
    std::memcpy(out + copied, text + (position - kHeader), n);
    copied += n;
    position += n;
  }
  if (read) *read = copied;
  return copied ? S_OK : S_FALSE;
}

HRESULT iXMLStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) {
  const ULONGLONG end = ULONGLONG(kHeader) + length;
  if (origin == STREAM_SEEK_SET || origin == STREAM_SEEK_CUR) {
    // A negative move becomes a huge unsigned number here and fails the range check, so a step
    // back is reached with an absolute position or from the end. Positions past the end are
    // clamped to it.
    const ULONGLONG offset = ULONGLONG(move.QuadPart);
    if (offset > 0xFFFFFFFFull) return E_FAIL;
    ULONGLONG at = origin == STREAM_SEEK_SET ? offset : position + offset;
    position = ULONG(std::min(at, end));
  } else if (origin == STREAM_SEEK_END) {
    if (move.QuadPart > LONGLONG(0xFFFFFFFF)) return E_FAIL;
    // The sum is signed so that it can fall below zero. With 4 text bytes the end is 6, and a move
    // of -4 gives 2, the first byte after the mark.
    LONGLONG at = LONGLONG(end) + move.QuadPart;
    // A position before the start is the start; one past the end reads nothing.
    position = at < 0 ? 0 : ULONG(std::min<ULONGLONG>(ULONGLONG(at), 0xFFFFFFFFull));
  }
  if (newPosition) newPosition->QuadPart = position;
  return S_OK;
}

// ---- CConceptDocument ----

void CConceptDocument::Reset() {
  if (document) document->Release();
  document = nullptr;
}

// An existing document object is loaded again rather than replaced. Success is exactly S_OK:
// S_FALSE from Load drops the document as well and is reported as E_FAIL, so a caller never sees
// S_OK without a document.
HRESULT CConceptDocument::LoadXml(const WCHAR *text, int length) {
  if (!text || length < 0) {
    Reset();
    return E_POINTER;
  }
  auto *stream = new (std::nothrow) iXMLStream(text, ULONG(length) * sizeof(WCHAR));
  if (!stream) {
    Reset();
    return E_OUTOFMEMORY;
  }
  HRESULT hr = document ? S_OK : CreateSiblingObject(IID_IQVXmlDocument, reinterpret_cast<void **>(&document));
  if (SUCCEEDED(hr) && document) hr = document->Load(stream, CONCEPT_LOAD_TEXT);
  else if (SUCCEEDED(hr)) hr = E_FAIL;
  // The text belongs to the caller and may be gone soon after. Should the loader still hold a
  // reference to the stream, a later read finds no text instead of a dead pointer.
  stream->DetachText();
  stream->Release();
  // A concept that did not load whole is not used in part.
  if (hr != S_OK) Reset();
  return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

std::u16string ConceptTextOfSaved(const WCHAR *text, size_t length) {
  size_t at = 0;
  if (length * sizeof(WCHAR) > 2 && text[0] == 0xFEFF) at = 1;
  // Each round removes one leading block between its question marks, then the blanks behind it.
  // For a block holding "xml", rest starts after the 2 opening characters, close is 3, and at
  // moves on by 2 + 3 + 2 = 7, right behind the block.
  while (length - at > 4 && text[at] == u'<' && text[at + 1] == u'?') {
    std::u16string_view rest(text + at + 2, length - at - 2);
    size_t close = rest.find(u"?>");
    if (close == std::u16string_view::npos) {
      // A block that is never closed leaves no usable text, so the result is empty.
      at = length;
      break;
    }
    at += 2 + close + 2;
    while (at < length && (text[at] == u'\t' || text[at] == u'\n' || text[at] == u'\r' || text[at] == u' ')) ++at;
  }
  return std::u16string(text + at, length - at);
}

HRESULT SaveDocumentText(IQVXmlDocument *document, std::u16string &out) {
  out.clear();
  // No document is not an error here: the text is empty and the answer S_OK.
  if (!document) return S_OK;
  iMallocHeap *heap = new iMallocHeap;
  auto *stream = new (std::nothrow) iStreamMem(heap, nullptr);
  heap->Release();
  if (!stream) return E_OUTOFMEMORY;
  HRESULT hr = document->Save(stream);
  if (SUCCEEDED(hr)) {
    ULONG size = 0;
    const BYTE *bytes = stream->GetBuffer(&size);
    if (bytes && size >= sizeof(WCHAR)) {
      // Only whole UTF-16 units are taken: 7 bytes give 3 units and the odd byte is dropped. The
      // bytes are copied out before the stream is released below.
      std::u16string units(size / sizeof(WCHAR), u'\0');
      std::memcpy(units.data(), bytes, units.size() * sizeof(WCHAR));
      out = ConceptTextOfSaved(units.data(), units.size());
    }
  }
  stream->Release();
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT LoadDocumentText(IQVXmlDocument *document, const std::u16string &text) {
  if (!document) return E_POINTER;
  auto *stream = new (std::nothrow) iXMLStream(text.c_str(), ULONG(text.size() * sizeof(WCHAR)));
  if (!stream) return E_OUTOFMEMORY;
  // The old content goes before the load, so after a failure it is not there any more. Callers
  // that need it must keep its text themselves.
  document->Clear();
  HRESULT hr = document->Load(stream, CONCEPT_LOAD_TEXT);
  stream->DetachText();
  stream->Release();
  return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

HRESULT CConceptDocument::SaveXml(std::u16string &out) const { return SaveDocumentText(document, out); }

// ---- iConceptProperties ----

namespace {
// The element's name, or false when it does not fit the walk's buffer or cannot be read.
template <size_t N>
bool ElementName(IQVXmlNode *element, WCHAR (&buffer)[N]) {
  ULONG size = N;
  return element && element->GetName(buffer, &size) == S_OK;
}

bool Named(const WCHAR *name, const char16_t *wanted) { return std::u16string_view(name) == wanted; }
}  // namespace

iConceptProperties::iConceptProperties(const WCHAR *language, const WCHAR *term, LONG conceptId,
                                       IQVXmlDocument *document)
    : language(language ? language : u""),
      term(term ? term : u""),
      conceptId(conceptId),
      document(document),
      heap(new iMallocHeap) {
  // The walk runs to its end in the constructor and calls back Enter and Leave, so nodes is
  // complete before the first Next or GetCurrent. The state fields and heap must be set by then.
  // Without a document or a root the list stays empty.
  if (!document) return;
  document->AddRef();
  IQVXmlNode *root = nullptr;
  if (document->GetRoot(&root) == S_OK && root) {
    root->Walk(this);
    root->Release();
  }
}

iConceptProperties::~iConceptProperties() {
  for (IQVXmlNode *node : nodes) node->Release();
  if (document) document->Release();
  heap->Release();
}

HRESULT iConceptProperties::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyENUM))
    *ppv = static_cast<IPropertyENUM *>(this);
  else if (IsEqualGuid(riid, IID_INodeWalk))
    *ppv = static_cast<INodeWalk *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT iConceptProperties::Next() {
  // The position moves on even at the end, after which GetCurrent answers E_FAIL until Reset sets
  // it back to 0.
  ++position;
  return position >= nodes.size() ? S_FALSE : S_OK;
}

HRESULT iConceptProperties::GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) {
  if (!allocator || !name || !length) return E_POINTER;
  *name = nullptr;
  *length = 0;
  if (position >= nodes.size()) return E_FAIL;
  return nodes[position]->GetAttribute(u"type", allocator, name, length);
}

HRESULT iConceptProperties::GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) {
  if (!name || !allocator || !value || !length) return E_POINTER;
  *value = nullptr;
  *length = 0;
  if (!*name) return E_INVALIDARG;
  // The first node with an equal type wins, in document order; later ones of the same type are
  // reachable only by stepping. The text is read with the object's own heap and then copied with
  // its terminator into the caller's allocator; the length given back leaves the terminator out.
  return Guarded([&]() -> HRESULT {
    for (IQVXmlNode *node : nodes) {
      WCHAR *type = nullptr;
      ULONG n = 0;
      bool match = node->GetAttribute(u"type", heap, &type, &n) == S_OK && type && std::u16string_view(type, n) == name;
      if (type) heap->Free(type);
      if (!match) continue;
      WCHAR *content = nullptr;
      HRESULT hr = node->GetText(heap, &content, &n);
      std::u16string text = hr == S_OK && content ? std::u16string(content, n) : std::u16string();
      if (content) heap->Free(content);
      if (FAILED(hr)) return hr;
      auto *copy = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
      if (!copy) return E_OUTOFMEMORY;
      std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      *value = copy;
      *length = ULONG(text.size());
      return S_OK;
    }
    return E_FAIL;
  });
}

void iConceptProperties::DropSinceMark() {
  // Nodes before mark belong to earlier accepted language groups and stay. With mark 3 and 5
  // nodes, numbers 3 and 4 are released and 3 nodes remain.
  for (size_t i = mark; i < nodes.size(); ++i) nodes[i]->Release();
  nodes.resize(std::min(mark, nodes.size()));
}

bool iConceptProperties::NamesLanguage(IQVXmlNode *element, const WCHAR *attribute) {
  WCHAR *value = nullptr;
  ULONG n = 0;
  bool equal = element->GetAttribute(attribute, heap, &value, &n) == S_OK && value &&
               std::u16string_view(value, n) == language;
  if (value) heap->Free(value);
  return equal;
}

// A state machine over the nesting: 0 outside the concept, 1 in "cG", 2 in "lG", 3 in "tG", 4 in
// "dG", 5 in "trG". Despite its name, skip holds S_OK for the containers to be entered. Leave
// steps back one level per call, so the walk has to pair it with the Enter calls that answered
// S_OK; otherwise the state drifts.
HRESULT iConceptProperties::Enter(INode *node) {
  IQVXmlNode *element = nullptr;
  if (!node || node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) != S_OK || !element)
    return S_FALSE;
  WCHAR name[128];
  HRESULT skip = S_FALSE;
  if (ElementName(element, name)) {
    switch (state) {
      case 0:
        if (Named(name, u"$")) {
          skip = S_OK;
        } else if (Named(name, u"cG")) {
          state = 1;
          skip = S_OK;
        }
        break;
      case 1:
        if (Named(name, u"lG")) {
          // A group counts as accepted until its "l" says otherwise. The mark remembers where its
          // nodes begin, for the case that "l" follows the terms.
          accepted = true;
          mark = nodes.size();
          state = 2;
          skip = S_OK;
        }
        break;
      case 2:
        if (Named(name, u"l")) {
          if (!NamesLanguage(element, u"type") && !NamesLanguage(element, u"lang")) {
            DropSinceMark();
            accepted = false;
          }
        } else if (Named(name, u"tG")) {
          state = 3;
          skip = S_OK;
        }
        break;
      case 3:
        if (Named(name, u"dG")) {
          state = 4;
          skip = S_OK;
        } else if (Named(name, u"trG")) {
          state = 5;
          skip = S_OK;
        }
        break;
      case 4:
      case 5:
        if (accepted && Named(name, state == 4 ? u"d" : u"tr")) {
          // The list holds its own reference to each node, released in DropSinceMark or the
          // destructor. If push_back throws, the reference is given back and the node is left out.
          element->AddRef();
          try {
            nodes.push_back(element);
          } catch (...) {
            element->Release();
          }
        }
        break;
      default:
        break;
    }
  }
  element->Release();
  return skip;
}

HRESULT iConceptProperties::Leave(INode *) {
  // The table gives the enclosing state: 5 ("trG") and 4 ("dG") return to 3, 3 to 2, and so on; 0
  // stays 0.
  static constexpr int kOuter[] = {0, 0, 1, 2, 3, 3};
  if (state >= 0 && state <= 5) state = kOuter[state];
  return S_OK;
}
