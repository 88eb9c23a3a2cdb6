// The walk over a Transit NXT language file: a state machine over the element names
// that calls one hook per thing it meets (segments, their text runs and inline
// elements), with a one-block allocator for node texts; the two walks over a whole
// document (segments, format test); and the file object that keeps one loaded file.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "settings/xmlwalk.h"

struct XML_REFUSAL;

class iXMLWalkNXT : public iXMLWalk, public IMalloc {
 public:
  // Element types, by the position of the name in the type list.
  enum Type : int {
    kOther = 0,  // any other element, or a name of 128 characters or more
    kDocument,
    kText,
    kTransit,
    kHeader,
    kBody,
    kTag,
    kWS,
    kSeg,
    kTab,
    kFontTag,
    kUT,
    kNU,
    kNL,
    kHyphen,
    kMarkup,  // comments, CDATA sections and processing instructions
  };
  // Walk states: outside, in Transit, in Body, in a Body Tag, in WS, in Seg, then one
  // state per inline element type (Tag, Tab, FontTag, UT, NU, NL, Hyphen, other).
  enum State : int { kOutside, kInTransit, kInBody, kInTagDefinition, kInWS, kInSeg, kInInline, kInOther = 13 };
  // Text flags: the last thing seen in the segment was text; it was the start or an inline element.
  enum : DWORD { kSawText = 1, kSawStartOrInline = 2 };

  iXMLWalkNXT() = default;
  ~iXMLWalkNXT() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // ---- IMalloc: one block at a time, for node texts ----
  void *Alloc(SIZE_T size) override;
  void *Realloc(void *block, SIZE_T size) override;
  void Free(void *block) override;
  SIZE_T GetSize(void *block) override;
  int DidAlloc(void *block) override;
  void HeapMinimize() override {}

  // Walks from the node in state 0 (Begin, the walk, End); the walk's result, or
  // E_OUTOFMEMORY when a hook ran out of memory.
  HRESULT Run(IQVXmlNode *node);

  static Type TypeOfName(const WCHAR *name, ULONG length);

 protected:
  HRESULT EnterElement(IQVXmlNode *node) override;
  HRESULT LeaveElement(IQVXmlNode *node) override;
  HRESULT Step(Type type, IQVXmlNode *node);

  virtual void Begin() {}
  virtual void End() {}
  virtual void OnTransit(IQVXmlNode *) {}
  virtual void OnTagDefinition(IQVXmlNode *) {}
  virtual void OnWS(IQVXmlNode *) {}
  virtual void OnSeg(IQVXmlNode *) {}
  virtual void OnTagDefinitionText(IQVXmlNode *) {}
  virtual void OnWSText(IQVXmlNode *) {}
  virtual void OnSegText(IQVXmlNode *) {}
  virtual void OnInline(IQVXmlNode *) {}
  // Before OnInline for an inline element at the segment's start or right behind another.
  virtual void OnInlineWithoutText(IQVXmlNode *) {}

  // The node's text in the walker's block, valid until the next fetch; empty when the
  // node has none or it cannot be read.
  std::u16string_view FetchText(IQVXmlNode *node);

  int state = kOutside;
  DWORD textFlags = 0;
  bool outOfMemory = false;

 private:
  WCHAR name[128] = {};
  BYTE *block = nullptr;
  SIZE_T capacity = 0;
  bool inUse = false;
};

// Hands each segment element to its sink.
class vAddNode {
 public:
  virtual void AddNode(IQVXmlNode *node) = 0;

 protected:
  ~vAddNode() = default;
};

class iWalkFetchNodes final : public iXMLWalkNXT {
 public:
  explicit iWalkFetchNodes(vAddNode *sink) : sink(sink) {}

 protected:
  void OnSeg(IQVXmlNode *node) override { sink->AddNode(node); }

 private:
  vAddNode *sink;
};

// S_OK after a walk that met a segment of a Transit / Body structure, else E_FAIL.
class iWalkPrefetch final : public iXMLWalkNXT {
 public:
  HRESULT Result() const { return result; }

 protected:
  void Begin() override { result = E_FAIL; }
  void OnSeg(IQVXmlNode *) override { result = S_OK; }
  void OnInline(IQVXmlNode *) override { result = S_OK; }

 private:
  HRESULT result = E_FAIL;
};

// Load options that give every byte of a file back on saving.
inline constexpr DWORD kNxtLoadOptions = 0x6A | QVXML_KEEP_BYTES;

// A new document of the XML module read whole from the file, its root element Transit:
// S_OK; E_POINTER; E_FAIL when the file cannot be opened, is not read whole or has another
// root, and then *why (when given) tells the reason.
HRESULT LoadNxtDocument(const WCHAR *path, IQVXmlDocument **document, XML_REFUSAL *why = nullptr);

class iWalkSegmentData;
class iWalkSegmentDataSet;
class iWalkSegmentTaginfo;

// One language file: its document, its name and language, and its segment elements.
class CFileNXT final : public vAddNode {
 public:
  CFileNXT() = default;
  CFileNXT(const CFileNXT &) = delete;
  CFileNXT &operator=(const CFileNXT &) = delete;
  ~CFileNXT();

  // A document is loaded and was loaded from this path (compared without case).
  bool IsFile(const WCHAR *path) const;
  // Closes the file and keeps the document (a reference added).
  void Attach(IQVXmlDocument *doc);
  // Names the file (its language from the extension) and collects its segments.
  HRESULT SetFile(const WCHAR *path);
  HRESULT CollectSegments();
  void AddNode(IQVXmlNode *node) override;
  void ReleaseNodes();
  // Drops the segments and the document; name and language stay.
  void Close();
  // Exchanges document, name and language; both lose their collected segments.
  void SwapWith(CFileNXT &other);

  IQVXmlDocument *Document() const { return document; }
  const std::u16string &FileName() const { return fileName; }
  ULONG Count() const { return static_cast<ULONG>(segments.size()); }
  LCID Language() const { return language; }
  void SetLanguage(LCID lcid) { language = lcid; }

  // The segment's text (n + 2 characters, closed by a 0), its attribute words
  // (n + 4, 0xA0000 on each marker) and, when asked, the zeroed second array (n + 2).
  HRESULT GetSegmentText(ULONG index, IMalloc *allocator, WCHAR **text, DWORD **attributes, DWORD **second,
                         ULONG *length);
  // The texts of the inline elements whose markers lie at positions first to first + count - 1.
  HRESULT GetTags(ULONG index, ULONG first, ULONG count, IMalloc *allocator, WCHAR **text, ULONG *length);
  // Writes a new text into the segment around its inline elements; the words are not read.
  HRESULT SetSegmentText(ULONG index, const WCHAR *text, const DWORD *attributes, ULONG length);

 private:
  LCID language = 0;
  IQVXmlDocument *document = nullptr;
  std::u16string fileName;
  iWalkSegmentData *reader = nullptr;
  iWalkSegmentDataSet *writer = nullptr;
  iWalkSegmentTaginfo *tagReader = nullptr;
  std::vector<IQVXmlNode *> segments;
};
