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

// Node kinds: 1 seg, 2 bpt, 3 ept, 4 it, 5 ph, 6 sub, 7 a text node, 8 anything else.
enum WALK_POS : DWORD { kSeg = 1, kBpt, kEpt, kIt, kPh, kSub, kRaw, kOther };
// The kind of an element or text node by its name (with case); 0 when the name is unreadable.
DWORD KindOf(INode *node, IQVXmlNode **xml);

// The rows of a TMX document: per translation unit its first seg is the source, its second
// the target, with the language of the tuv each comes from.
class CWalkBuildArray final : public bUnk, public INodeWalk {
 public:
  explicit CWalkBuildArray(tStrPool<WCHAR> *pool);
  ~CWalkBuildArray() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // The rows; the caller takes the node references.
  std::vector<IQVXmlNode *> sources, targets;
  std::vector<const WCHAR *> sourceLanguages, targetLanguages;
  // The header's "datatype" attribute ("" when none).
  std::u16string dataType;

 private:
  // The language of a tuv, interned; the last few codes are answered without a look-up.
  const WCHAR *LanguageOf(IQVXmlNode *tuv);

  tStrPool<WCHAR> *pool;
  IMalloc *heap;                  // attribute values, freed at once
  IQVXmlNode *unit = nullptr;     // the current tu (held)
  IQVXmlNode *variant = nullptr;  // the current tuv (held)
  // The two as the walk hands them to Enter and Leave, so that Leave compares pointers.
  INode *unitNode = nullptr, *variantNode = nullptr;
  const WCHAR *variantLanguage = u"";
  const WCHAR *recentLanguages[4] = {};  // codes LanguageOf interned last
  unsigned nextRecent = 0;
  int step = 0;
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

// The edit text of a seg: text, and a placeholder for each inline element.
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
  std::vector<DWORD> kinds;
};

// Writes an edited text into a seg so that its inline elements stay where they were.
class CWalkSetEditData final : public bUnk, public INodeWalk {
 public:
  CWalkSetEditData();
  ~CWalkSetEditData() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  HRESULT Apply(IQVXmlDocument *document, IQVXmlNode *seg, const WCHAR *text, const DWORD *flags, ULONG length);

 private:
  struct TAG_ITEM {
    IQVXmlNode *node;  // held
    DWORD type;
    IQVXmlNode *parent;  // the element the node stands in (not held; lives as long as the node)
  };
  struct ITEMRAWS {
    size_t item;
    ULONG textNodes;
  };
  size_t EmitRun(size_t k, const WCHAR *run, ULONG length, bool insert);
  void Reset();

  IMalloc *heap;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *seg = nullptr;
  std::vector<TAG_ITEM> items;
  std::vector<DWORD> kinds;
  std::vector<ITEMRAWS> open;
  std::vector<IQVXmlNode *> elements;  // the open elements (not held)
  bool insertMode = false;
};

}  // namespace tmx
