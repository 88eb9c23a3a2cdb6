// Visitors over one side of an XLIFF segment. bXLFNodeWalk classifies the inline
// elements once and hands its subclasses three kinds of content: plain text (of text
// nodes and CDATA sections alike), the native code of a tag element, and a tag mark
// (U+25BA opening, U+25C4 closing, U+2666 standalone). From these come the plain text of
// the check run, the coded text of the editor with its position map, and the description
// of the tag at an editor position.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "objects/alloc.h"
#include "objects/unk.h"

inline constexpr WCHAR kMarkOpen = 0x25BA;
inline constexpr WCHAR kMarkClose = 0x25C4;
inline constexpr WCHAR kMarkAlone = 0x2666;
// Attribute word of a tag character (plain-text tag code, coded-text mark).
inline constexpr DWORD kTagAttribute = 0x000A0000;

class bXLFNodeWalk : public bUnk, public INodeWalk {
 public:
  // Element classes.
  enum Class : DWORD {
    kSide = 1,  // source, target; also the node a walk starts at
    kG = 2,
    kX = 3,
    kBx = 4,
    kEx = 5,
    kBpt = 6,
    kEpt = 7,
    kPh = 8,
    kIt = 9,
    kMrk = 10,
    kSub = 11,
    kRaw = 12,
    kOther = 13,
  };
  static DWORD Classify(const WCHAR *name);
  static bool IsTagContent(DWORD c) { return (c >= kBpt && c <= kIt) || c == kSub; }

  // allocator: for node texts (null: an own heap).
  explicit bXLFNodeWalk(IMalloc *allocator = nullptr);
  ~bXLFNodeWalk() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // Walk flags. kSdlRevisions: text inside mrk elements of mtype "x-sdl-deleted" is left
  // out (the marks of tags there stay), and x, bx and ex give only a standalone mark.
  enum : DWORD { kSdlRevisions = 1 };
  void SetFlags(DWORD walkFlags) { flags = walkFlags; }

 protected:
  virtual void OnText(IQVXmlNode *node, const WCHAR *text, ULONG length) = 0;
  virtual void OnTagContent(IQVXmlNode *node, const WCHAR *text, ULONG length) = 0;
  virtual void OnMark(IQVXmlNode *node, WCHAR mark) = 0;
  // Back to the state before a walk, for a walker used again.
  void Restart();

  IMalloc *heap;
  std::vector<DWORD> classes;  // bottom entry kOther
  std::vector<IQVXmlNode *> elements;  // the element of each pushed class (not held)
  std::vector<bool> skipping;          // text of each pushed level is left out
  WCHAR name[256] = {};
  DWORD flags = 0;

 private:
  HRESULT EnterRevisions(IQVXmlNode *x, DWORD c);
};

// Plain text for the check run: text as it is, tag content marked, marks left out.
class CWalkGetRawData final : public bXLFNodeWalk {
 public:
  using bXLFNodeWalk::bXLFNodeWalk;
  // Walks the node; text with a closing zero, attribute words length + 4 (zeroed tail),
  // from the allocator. E_FAIL for a null node or a failed walk.
  HRESULT Extract(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, DWORD **marks, ULONG *length);
  const std::u16string &Text() const { return text; }

 protected:
  void OnText(IQVXmlNode *, const WCHAR *t, ULONG n) override;
  void OnTagContent(IQVXmlNode *, const WCHAR *t, ULONG n) override;
  void OnMark(IQVXmlNode *, WCHAR) override {}

 private:
  std::u16string text;
  std::vector<DWORD> words;
};

// Span list mapping plain-text positions of one side to coded-text positions.
class CSegmentPosMap {
 public:
  struct SPAN {
    uint32_t codedStart, codedLength, plainStart, plainLength;
  };
  void Clear() {
    spans.clear();
    segment = -1;
  }
  ULONG Map(ULONG plain) const;
  std::vector<SPAN> spans;
  LONG segment = -1;
};

// The base of the walkers that see the coded side (reading, tag view, writing).
class bWalkEditData : public bXLFNodeWalk {
 public:
  using bXLFNodeWalk::bXLFNodeWalk;
};

// Coded text with its attribute and tag words and the spans of its position map.
class CWalkGetEditData final : public bWalkEditData {
 public:
  using bWalkEditData::bWalkEditData;
  // Walks the node into the texts; false when the walk failed.
  bool Build(IQVXmlNode *node);
  const std::u16string &Text() const { return text; }
  const std::vector<DWORD> &Attributes() const { return attributes; }
  const std::vector<DWORD> &Tags() const { return tags; }
  std::vector<CSegmentPosMap::SPAN> &Spans() { return spans; }

 protected:
  void OnText(IQVXmlNode *, const WCHAR *t, ULONG n) override;
  void OnTagContent(IQVXmlNode *node, const WCHAR *t, ULONG n) override;
  void OnMark(IQVXmlNode *, WCHAR mark) override;

 private:
  std::u16string text;
  std::vector<DWORD> attributes, tags;
  std::vector<CSegmentPosMap::SPAN> spans;
  uint32_t plain = 0;
};

// The element of the last item that overlaps a coded range.
class CWalkGetTag final : public bWalkEditData {
 public:
  CWalkGetTag(ULONG position, ULONG length, IMalloc *allocator = nullptr);
  ~CWalkGetTag() override;
  // The element's name and, when it has text of its own, a blank and the quoted text.
  HRESULT Describe(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, ULONG *length);
  // Walks the side: the element of the last item in the range (held) and, for a tag
  // mark, the mark (0 for text and tag content). E_FAIL when nothing is in the range.
  HRESULT Locate(IQVXmlNode *side, IQVXmlNode **element, WCHAR *mark);

 protected:
  void OnText(IQVXmlNode *node, const WCHAR *, ULONG n) override { Item(node, n, 0); }
  void OnTagContent(IQVXmlNode *node, const WCHAR *, ULONG) override { Item(node, 1, 0); }
  void OnMark(IQVXmlNode *node, WCHAR mark) override { Item(node, 1, mark); }

 private:
  void Item(IQVXmlNode *node, ULONG n, WCHAR mark);
  ULONG from, to, coded = 0;
  WCHAR foundMark = 0;
  IQVXmlNode *found = nullptr;  // held
};

// The k-th element of a name (exact) in document order at and below a node.
class CWalkFindNode final : public bUnk, public INodeWalk {
 public:
  CWalkFindNode(const WCHAR *name, ULONG passOver);
  ~CWalkFindNode() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return 0; }
  // S_OK with a held reference, E_FAIL when none.
  HRESULT Find(IQVXmlNode *start, IQVXmlNode **out);

 private:
  const WCHAR *sought;
  ULONG skip;
  IQVXmlNode *found = nullptr;
};

// A CDATA section (named "CDATA" and answering IQVXmlCData; an element of that name is
// none) is text: true with its content from the allocator (null, length 0, when it is
// empty); false, nothing allocated, for any other node.
bool CDataContent(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, ULONG *length);
bool IsCDataNode(IQVXmlNode *node);
// The text a node holds as its own: GetText's, or a CDATA section's content. S_OK with
// the text from the allocator, S_FALSE (nothing allocated) when it has none.
HRESULT OwnText(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, ULONG *length);

// Copies text into memory of the allocator: length + 1 characters (closing zero).
HRESULT CopyOutText(IMalloc *allocator, const std::u16string &text, WCHAR **out);
// Words into memory of the allocator: count + extra words, the extra ones zero.
HRESULT CopyOutWords(IMalloc *allocator, const std::vector<DWORD> &words, size_t extra, DWORD **out);
