// Walkers over the tree of a TTX document: the raw text of one Tuv with its attribute
// words, and the one pass that finds the translation units, the position keys of their
// Tuv elements and the stretches of text outside any unit.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "objects/strpool.h"
#include "objects/unk.h"

// Position key of one Tuv: the pass's line (1) and column counters when it was recorded.
struct TAGEDPOS {
  int32_t line;
  int32_t column;
};

// One stretch of text outside units (or, after the SRX pass, one sentence of it).
struct MISSINGSEG {
  const WCHAR *text;  // pooled; trailing CR, LF and spaces removed
  uint32_t unit;      // the number of units before the stretch
  int32_t line;
  int32_t column;
};

// Element access shared by the walkers: the node's element face and name.
bool NodeName(INode *node, IQVXmlNode **element, WCHAR (&name)[256]);

// The node's own text (for a raw text node its characters); false when unreadable.
bool ReadText(IQVXmlNode *node, IMalloc *heap, std::u16string &out);

// Base of the walkers: a counted object that answers INodeWalk besides IUnknown.
class bNodeWalk : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
};

// All text of a node in document order, the text of "ut" tags included and marked 0x20000.
class CWalkGetRawData final : public bNodeWalk {
 public:
  explicit CWalkGetRawData(IMalloc *allocator);
  ~CWalkGetRawData() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // Text with room for n + 1 characters, words with n + 4 (zeroed), from the allocator.
  HRESULT Extract(IQVXmlNode *node, WCHAR **text, DWORD **marks, ULONG *length);

 private:
  IMalloc *allocator;
  std::u16string text;
  std::vector<DWORD> marks;
  std::vector<DWORD> stack{0};
};

// Replaces the raw-text range [start, end) below a node: the first node the range
// touches takes the whole replacement, later ones only lose the characters in range.
class CWalkReplace final : public bNodeWalk {
 public:
  CWalkReplace();
  ~CWalkReplace() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return 0; }

  HRESULT Replace(IQVXmlNode *node, ULONG start, ULONG end, const WCHAR *text);

 private:
  ULONG position = 0, placed = 0, from = 0, to = 0;
  std::u16string replacement;
  iMallocHeap *heap;
};

// One step of a path of element names: the occurrence-th element of that name.
struct NODE_PATH {
  const WCHAR *name;
  int32_t occurrence;
};
// The element at the end of the path below the start node: S_OK with a reference,
// E_NOINTERFACE when none matches, E_POINTER for a null start or out.
HRESULT FindNodeByPath(IQVXmlNode *start, const NODE_PATH *steps, ULONG count, IQVXmlNode **out);

// The unit pass over a whole TTX tree.
class CWalkBuildArray final : public bNodeWalk {
 public:
  explicit CWalkBuildArray(tStrPool<WCHAR> *pool);
  ~CWalkBuildArray() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // Hands the arrays over (references included): n entries each, plus the stretches.
  void TakeArrays(std::vector<IQVXmlNode *> &units, std::vector<IQVXmlNode *> &sources,
                  std::vector<IQVXmlNode *> &targets, std::vector<TAGEDPOS> &sourceKeys,
                  std::vector<TAGEDPOS> &targetKeys, std::vector<MISSINGSEG> &missing);

  enum State : int {
    kStart,
    kRoot,
    kTag,
    kBody,
    kRaw,
    kRawDf,
    kTagInRaw,
    kUnit,       // no Tuv yet
    kUnitFirst,  // the source was recorded
    kUnitDone,   // both, or a rejected one: further Tuv elements are passed
    kInTuv,
  };

 private:
  void Collect(IQVXmlNode *node, State state);
  void RecordTuv(IQVXmlNode *tuv, State &unitState);
  static void ReleaseAll(std::vector<IQVXmlNode *> &nodes);

  tStrPool<WCHAR> *pool;
  iMallocHeap *heap;
  std::vector<State> states;
  IQVXmlNode *unit = nullptr;
  std::vector<IQVXmlNode *> units, sources, targets;
  std::vector<TAGEDPOS> sourceKeys, targetKeys;
  std::vector<MISSINGSEG> missing;
  size_t n = 0;
  int32_t line = 1, column = 1;
};
