// Concept texts and their documents: iXMLStream (a read-only stream over a caller's UTF-16
// text, with the byte-order mark in front), loading and saving a concept document, and
// iConceptProperties, the descriptions and transactions of one language of a concept.
#pragma once
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/xmldom.h>

#include "objects/alloc.h"
#include "objects/unk.h"

// A stream over a text it does not own: FF FE, then the text's bytes. It answers no
// QueryInterface request: only its maker uses it, directly.
class iXMLStream final : public IStream {
 public:
  // `bytes`: the text's length in bytes.
  iXMLStream(const WCHAR *text, ULONG bytes) : text(reinterpret_cast<const BYTE *>(text)), length(text ? bytes : 0) {}
  iXMLStream(const iXMLStream &) = delete;
  iXMLStream &operator=(const iXMLStream &) = delete;

  HRESULT QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  ULONG Release() override;

  HRESULT Read(void *buffer, ULONG count, ULONG *read) override;
  HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }

  // The text is no longer read (the caller is about to free it).
  void DetachText() {
    text = nullptr;
    length = 0;
  }

 private:
  ~iXMLStream() = default;
  static constexpr ULONG kHeader = 2;
  static constexpr BYTE kMark[kHeader] = {0xFF, 0xFE};
  LONG refs = 1;
  const BYTE *text;
  ULONG length;
  ULONG position = 0;
};

// Load options of concept texts: the byte-order mark decides the decoding.
enum : DWORD { CONCEPT_LOAD_TEXT = 8, CONCEPT_LOAD_BUFFER = 11 };

// The document of one concept text. A text that does not load whole leaves no document: a
// concept from the termbase is outside input, and part of it is never used as the concept.
class CConceptDocument {
 public:
  CConceptDocument() = default;
  CConceptDocument(const CConceptDocument &) = delete;
  CConceptDocument &operator=(const CConceptDocument &) = delete;
  ~CConceptDocument() { Reset(); }

  // S_OK with the document loaded; otherwise the failure and no document.
  HRESULT LoadXml(const WCHAR *text, int length);
  // The document as text without byte-order mark, declaration or the blanks after it; the
  // empty text without a document.
  HRESULT SaveXml(std::u16string &out) const;
  IQVXmlDocument *Document() const { return document; }
  void Reset();

 private:
  IQVXmlDocument *document = nullptr;
};

// A document as a concept text (as CConceptDocument::SaveXml writes it), and a document
// emptied and loaded again from such a text (S_OK only when it loaded whole).
HRESULT SaveDocumentText(IQVXmlDocument *document, std::u16string &out);
HRESULT LoadDocumentText(IQVXmlDocument *document, const std::u16string &text);

// The concept text of a saved document buffer (UTF-16): byte-order mark, XML declarations
// and processing instructions in front, and the blanks after them, dropped.
std::u16string ConceptTextOfSaved(const WCHAR *text, size_t length);

// The term-level descriptions ("d" in "dG") and transactions ("tr" in "trG") of every term
// of the language groups whose "l" names the language by `type` or `lang`, in document order.
class iConceptProperties final : public bUnk, public IPropertyENUM, public INodeWalk {
 public:
  iConceptProperties(const WCHAR *language, const WCHAR *term, LONG conceptId, IQVXmlDocument *document);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPropertyENUM ----
  HRESULT Reset() override { position = 0; return nodes.empty() ? S_FALSE : S_OK; }
  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) override;
  // ---- INodeWalk ----
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  size_t Count() const { return nodes.size(); }

 private:
  ~iConceptProperties() override;
  void DropSinceMark();
  bool NamesLanguage(IQVXmlNode *element, const WCHAR *attribute);

  std::u16string language, term;
  LONG conceptId;
  IQVXmlDocument *document;
  iMallocHeap *heap;
  std::vector<IQVXmlNode *> nodes;
  size_t position = 0;
  int state = 0;
  bool accepted = false;
  size_t mark = 0;
};
