// The term index of one language side: terms and segment words broken into words,
// transformed and pooled per language term behaviour, so that matching compares pooled
// pointers only. Every operation runs on the check run's thread; the scratch buffers
// are the index's own, so a segment look-up allocates nothing per word.
#pragma once
#include <interfaces/language.h>
#include <win32/types.h>
#include "behaviour.h"
#include "objects/alloc.h"
#include "objects/arr.h"
#include "objects/strpool.h"
#include "varianten.h"

class CTermWordIndex;

// A cursor over one classified text.
class vWordBreak {
 public:
  virtual ~vWordBreak() = default;
  virtual bool NextWordStart(UINT from, UINT *start) = 0;
  virtual UINT WordEnd(UINT start, UINT *end, bool joinHyphens) = 0;
};

class CWordBreak : public vWordBreak {
 public:
  CWordBreak(const WCHAR *t, UINT n, const DWORD *c) : text(t), length(n), classes(c) {}
  bool NextWordStart(UINT from, UINT *start) override;
  UINT WordEnd(UINT start, UINT *end, bool joinHyphens) override;
  void SetEatChars(const WCHAR *chars);

  const WCHAR *text;
  UINT length;
  const DWORD *classes;
  // The behaviour's eat characters (not copied: they outlive the cursor).
  const WCHAR *eatChars = u"";
  UINT eatCount = 0;

 private:
  bool IsEat(WCHAR c) const;
};

bool IsHyphenChar(WCHAR c);

// Word iterators: 0 when a word was found, 1 when none starts at or after from.
UINT NextWord(CWordBreak &wb, UINT from, UINT *start, UINT *end);
UINT NextWordJoinHyphens(CWordBreak &wb, UINT from, UINT *start, UINT *end);

enum BASE_SEARCH : UINT { BASE_WHOLE, BASE_LEADING, BASE_PARTIAL, BASE_ALLPARTS };

struct _STR_PAIR {
  int sourceLength;
  const WCHAR *source;
  int replacementLength;
  const WCHAR *replacement;
};

// The candidates of one look-up: result entries from 0, the join buffer for affixed forms.
struct LOOKUP_CONTEXT {
  tArr<PTERMWORD> *result;
  UINT count;
  tArr<WCHAR> *join;
  // Pool look-ups made through this context (read by tests of the searches' cost).
  unsigned long long probes = 0;
  void Push(PTERMWORD w) {
    if (count >= result->Count()) result->SetSize(count * 2 + 32);
    (*result)[count++] = w;
  }
};

class CTransformTerm {
 public:
  typedef UINT (*PFN_NEXTWORD)(CWordBreak &, UINT, UINT *, UINT *);
  struct _CHAIN_ELEMENT;
  typedef const WCHAR *(*PFN_TRANSFORM)(const _CHAIN_ELEMENT &, const WCHAR *, UINT *, tArr<WCHAR> &);
  typedef UINT (*PFN_LOOKUP)(const WCHAR *, UINT, LOOKUP_CONTEXT &, const _CHAIN_ELEMENT &, int minLen);
  struct _CHAIN_ELEMENT {
    PFN_LOOKUP lookup;
    PFN_NEXTWORD nextWord;
    PFN_TRANSFORM transform;
    tStrPool<WCHAR> *wordPool;
    tStrPool<WCHAR> *listPool;
    const WCHAR **suffixes;
    UINT suffixCount;
    const WCHAR **prefixes;
    UINT prefixCount;
    // This element's morphology pairs (block memory), sorted by source.
    _STR_PAIR *pairs;
    UINT pairCount;
    UINT baseSearch;  // BASE_SEARCH
    // The longest word in wordPool: no longer part of a segment word can match.
    UINT longestWord;
    // The lengths of wordPool's words, bit min(length, 63) for each: a part of a segment word
    // of any other length matches none (a small book has few lengths).
    unsigned long long wordLengths;
  };

  CTransformTerm();
  ~CTransformTerm();
  CTransformTerm(const CTransformTerm &) = delete;
  CTransformTerm &operator=(const CTransformTerm &) = delete;

  _CHAIN_ELEMENT &At(UINT i);  // grows the array (and count) as needed
  _CHAIN_ELEMENT &ElementAt(UINT i) { return i < count ? elements[i] : defaultElement; }
  UINT Count() const { return count; }
  bool IsDefault(const _CHAIN_ELEMENT &e) const { return &e == &defaultElement; }

 private:
  static void Construct(_CHAIN_ELEMENT *e);
  tArr<_CHAIN_ELEMENT> elements;
  UINT count = 0;
  _CHAIN_ELEMENT defaultElement;
};

using TERM_ELEMENT = CTransformTerm::_CHAIN_ELEMENT;

// Transformations.
const WCHAR *TransformNone(const TERM_ELEMENT &, const WCHAR *w, UINT *len, tArr<WCHAR> &);
const WCHAR *TransformDehyphen(const TERM_ELEMENT &, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch);
const WCHAR *TransformMorph(const TERM_ELEMENT &e, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch);
const WCHAR *TransformDehyphenMorph(const TERM_ELEMENT &e, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch);

// Look-up levels and searches (candidates appended to the context).
UINT LevelBase(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelPrefix(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelSuffix(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelAffix(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelSuffixAppend(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelAffixAppend(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelSuffixReplace(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelAffixReplace(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelSuffixReplaceAppend(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);
UINT LevelAll(const WCHAR *, UINT, LOOKUP_CONTEXT &, const TERM_ELEMENT &, int);

// The level and the base search a flag word chooses (for tests and the chain).
CTransformTerm::PFN_LOOKUP LevelOf(DWORD flags);
BASE_SEARCH BaseSearchOf(DWORD flags);

// A link of a chain of holds; deleting one deletes the next too.
class vHold {
 public:
  virtual ~vHold() { delete next; }
  vHold *next = nullptr;
};

class CHoldPrepareProcess : public vHold {
 public:
  CHoldPrepareProcess(CTransformTerm &chain, UINT index, DWORD flags);
  ~CHoldPrepareProcess() override;

 private:
  CTransformTerm &chain;
  UINT index;
  CTransformTerm::PFN_TRANSFORM saved;
};

class CTermWordIndex {
 public:
  CTermWordIndex();
  ~CTermWordIndex();
  CTermWordIndex(const CTermWordIndex &) = delete;
  CTermWordIndex &operator=(const CTermWordIndex &) = delete;

  void SetParser(IParseTable *p);
  IParseTable *Parser() const { return parser; }
  int GetLocaleValue() const { return localeValue; }
  void Clear();

  void BuildChain(vEnumLangTermBehaviour &behaviours);
  void LoadPrefixes(IParseTable *language, vEnumLangTermBehaviour &behaviours);
  void LoadSuffixes(IParseTable *language, vEnumLangTermBehaviour &behaviours);
  void LoadMorphology(IParseTable *language, vEnumLangTermBehaviour &behaviours);
  // Appends one hold per behaviour to the chain that starts at head.
  void HoldForLoading(vHold &head, vEnumLangTermBehaviour &behaviours);

  TERM_ELEMENT &ElementAt(UINT i);
  TERM_ELEMENT &ElementOf(DWORD code);
  UINT ChainCount() const { return chain ? chain->Count() : 0; }

  // lengths[0] shortest, lengths[1] longest transformed word; the word count.
  UINT AddTermWords(const WCHAR *text, UINT length, IParseTable *language, tArr<PTERMWORD> &words, UINT lengths[2],
                    const CLangTermBehaviour &behaviour);
  UINT AddTermWordsLower(const WCHAR *text, UINT length, IParseTable *language, tArr<PTERMWORD> &words,
                         UINT lengths[2], const CLangTermBehaviour &behaviour);

  UINT LookupSegment(const WCHAR *text, UINT length, const DWORD *classes, CTermVarianten &exact,
                     CTermVarianten &lower, vEnumLangTermBehaviour &behaviours);

  const WCHAR *Lower(const WCHAR *text, UINT length, tArr<WCHAR> &scratch);
  const WCHAR *LowerZ(const WCHAR *text, tArr<WCHAR> &scratch);
  void *AllocBlock(size_t bytes);

 private:
  struct BLOCK {
    size_t capacity, used;
    BLOCK *next;
    alignas(16) unsigned char data[1];
  };
  UINT AddWords(const WCHAR *text, UINT length, IParseTable *language, tArr<PTERMWORD> &words, UINT lengths[2],
                const CLangTermBehaviour &behaviour, bool lower);
  void LoadAffixes(IParseTable *language, vEnumLangTermBehaviour &behaviours, bool suffixes);

  IParseTable *parser = nullptr;
  int localeValue = 0;
  iMallocHeap *heap;
  CTransformTerm *chain = nullptr;
  TERM_ELEMENT noChain{};  // stands for every element while there is no chain
  BLOCK *blocks = nullptr;
  // Scratch buffers reused by every call.
  tArr<WCHAR> transformScratch, lowerScratch, joinScratch;
  tArr<PTERMWORD> candidates;
};
