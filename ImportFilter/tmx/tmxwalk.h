// Walkers over a TMX document: the rows of its translation units, and per seg element the
// raw text of the check run (inline tag characters flagged), the edit text of the editor
// (one placeholder per inline element) and the writing of an edited text back into the seg.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "objects/strpool.h"
#include "objects/unk.h"

namespace tmx {

inline constexpr WCHAR kMarkOpen = 0x25BA;
inline constexpr WCHAR kMarkClose = 0x25C4;
inline constexpr WCHAR kMarkAlone = 0x2666;
inline constexpr DWORD kTagBit = 0x20000;
inline constexpr DWORD kPlaceholderBit = 0x80000;
inline constexpr DWORD kPlaceholderWord = kTagBit | kPlaceholderBit;

// Node kinds: 1 seg, 2 bpt, 3 ept, 4 it, 5 ph, 6 sub, 7 a text node, 8 any other element,
// 9 a comment, processing instruction or document type (no inline element), 10 a CDATA
// section (text, like a text node).
enum WALK_POS : DWORD { kSeg = 1, kBpt, kEpt, kIt, kPh, kSub, kRaw, kOther, kNote, kCData };
// The kind of an element or text node by its name (with case); 0 when the name is unreadable.
DWORD KindOf(INode *node, IQVXmlNode **xml);

// The rows of a TMX document, one per translation unit holding a seg. The walk gathers the
// segs of each unit with the languages of their tuv elements; Pair then makes the rows for
// a pair of languages: the seg of the source language is the source and that of the
// target language the target, a code matching exactly before one whose primary language
// matches; a side no seg's language matches takes the unit's first other seg, so that a
// unit none of whose segs is of either language pairs its first two segs.
class CWalkBuildArray final : public bUnk, public INodeWalk {
 public:
  explicit CWalkBuildArray(tStrPool<WCHAR> *pool);
  ~CWalkBuildArray() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // Makes the rows below anew for the language tags ("de-DE"; empty: unknown). Throws
  // std::bad_alloc.
  void Pair(std::u16string_view sourceTag, std::u16string_view targetTag);
  // The walk ran out of memory: the rows would miss segs.
  bool Failed() const { return failed; }

  // The rows; the caller takes the node references.
  std::vector<IQVXmlNode *> sources, targets;
  std::vector<const WCHAR *> sourceLanguages, targetLanguages;
  // The header's "datatype" attribute ("" when none).
  std::u16string dataType;

 private:
  // The language of a tuv, interned; the last few codes are answered without a look-up.
  const WCHAR *LanguageOf(IQVXmlNode *tuv);
  void ReleaseRows();

  tStrPool<WCHAR> *pool;
  IMalloc *heap;                  // attribute values, freed at once
  IQVXmlNode *unit = nullptr;     // the current tu (held)
  IQVXmlNode *variant = nullptr;  // the current tuv (held)
  // The two as the walk hands them to Enter and Leave, so that Leave compares pointers.
  INode *unitNode = nullptr, *variantNode = nullptr;
  const WCHAR *variantLanguage = u"";
  const WCHAR *recentLanguages[4] = {};  // codes LanguageOf interned last
  unsigned nextRecent = 0;
  bool unitHasSeg = false;
  // The segs of all units in document order (held), their languages, and where each
  // unit's segs start.
  std::vector<IQVXmlNode *> segs;
  std::vector<const WCHAR *> segLanguages;
  std::vector<size_t> unitStarts;
  bool failed = false;  // the walk ran out of memory
};

// The raw text of a seg with one flag word per character. One walker serves any number of
// segs in turn (one at a time), keeping its buffers.
class CWalkGetRawData final : public bUnk, public INodeWalk {
 public:
  CWalkGetRawData();
  ~CWalkGetRawData() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  // S_OK with the text (a NUL after it) and length + 4 flag words (a 0 after the last
  // character's) in the allocator's memory; E_FAIL with null outputs for no seg, a walk
  // that fails or an empty result.
  HRESULT GetRaw(IQVXmlNode *seg, IMalloc *allocator, WCHAR **text, DWORD **flags, ULONG *length);

 private:
  IMalloc *heap;
  std::u16string text;
  std::vector<DWORD> flags;
  std::vector<DWORD> flagStack;
};

// The edit text of a seg: its text, and one placeholder for each inline element standing in
// it (bpt U+25BA, ept U+25C4, it, ph, hi, ut and any other U+2666). An inline element is
// whole code to the editor: nothing inside it (a sub's text, a hi's text) is edit text.
class CWalkGetEditData final : public bUnk, public INodeWalk {
 public:
  explicit CWalkGetEditData(IMalloc *allocator) : allocator(allocator) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  HRESULT Collect(IQVXmlNode *seg, WCHAR **text, DWORD **flags, DWORD **tags, uint32_t *length);

 private:
  IMalloc *allocator;
  std::u16string text;
  std::vector<DWORD> flags, tags;
  bool entered = false;  // the seg has been entered; the nodes after it are its children
};

// Writes an edited text into a seg so that its inline elements stay where they were: the
// text between two placeholders goes between the two elements they stand for. Placeholders
// are matched to the seg's elements in order; one standing for no element is passed over,
// and an element without its placeholder stays in place with no text behind it.
class CWalkSetEditData final : public bUnk, public INodeWalk {
 public:
  CWalkSetEditData();
  ~CWalkSetEditData() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  // S_OK when the seg holds the text (also when it held it already); E_FAIL when the seg
  // cannot be read or a change of it fails.
  HRESULT Apply(IQVXmlDocument *document, IQVXmlNode *seg, const WCHAR *text, const DWORD *flags, ULONG length);

 private:
  // A child of the seg: a text node or CDATA section (mark 0), a note (mark 1) or an inline
  // element (its placeholder).
  struct CHILD {
    IQVXmlNode *node;  // held
    WCHAR mark;
    bool cdata;
  };
  // Writes the text of gap g (before the first element, between two, after the last).
  HRESULT WriteGap(size_t g, const std::vector<size_t> &elements, const std::u16string &text);
  HRESULT SetOwnText(const std::u16string &text);
  void Reset();

  IMalloc *heap;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *seg = nullptr;
  std::vector<CHILD> children;
  bool entered = false, failed = false;
};

}  // namespace tmx
