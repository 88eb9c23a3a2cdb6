// Preparing a segment's two texts for the completeness check: untranslatable characters
// removed, markup collapsed, character sets removed or counted, words found and paired,
// and positions of the prepared text mapped back to the received one.
#pragma once
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include "objects/arr.h"

// Where each character of a prepared text came from in the received text. After Reset
// both maps are the identity, written out only when a step or a caller needs the items.
class bCharPosition {
 public:
  void Reset(const SEGMENT_DATA &segment);
  void SetSourceMap(const DWORD *indexes, UINT n) { Copy(source, indexes, n); }
  void SetTargetMap(const DWORD *indexes, UINT n) { Copy(target, indexes, n); }
  const DWORD *GetSourceMap(UINT *n) { return Items(source, n); }
  const DWORD *GetTargetMap(UINT *n) { return Items(target, n); }
  // An index past the end maps to one behind the last mapped character (0 for an empty map).
  void MapSourceRange(UINT first, UINT last, UINT *outFirst, UINT *outLast) const {
    *outFirst = Map(source, first);
    *outLast = Map(source, last);
  }
  void MapTargetRange(UINT first, UINT last, UINT *outFirst, UINT *outLast) const {
    *outFirst = Map(target, first);
    *outLast = Map(target, last);
  }

 private:
  struct MAP {
    tArr<DWORD> items;
    UINT count = 0;
    bool identity = false;  // items not written: character i came from i
  };
  static void Copy(MAP &map, const DWORD *indexes, UINT n);
  static const DWORD *Items(MAP &map, UINT *n);
  // Room for n items, to be written by a step (the map is no longer the identity).
  static DWORD *Writable(MAP &map, UINT n);
  static UINT Map(const MAP &map, UINT index) {
    if (index < map.count) return map.identity ? index : map.items[index];
    if (!map.count) return 0;
    return map.identity ? map.count : map.items[map.count - 1] + 1;
  }

  friend class bRemoveUT;        // narrows the maps in place
  friend class bStripForCount;   // writes them

  MAP source, target;
};

// The output record of a preparation step and the buffers its texts live in: source
// text at 0, target text at source length + 2; source flags at 0, target flags at
// source length + 4; both texts closed by a zero character with a zero flag.
class bSegmentBuffer {
 protected:
  // Sizes the buffers for the input and starts the output record as a copy of its fields.
  void Begin(const SEGMENT_DATA &in);
  WCHAR *SourceText() { return text.Items(); }
  WCHAR *TargetText() { return text.Items() + inSourceLength + 2; }
  DWORD *SourceFlags() { return flags.Items(); }
  DWORD *TargetFlags() { return flags.Items() + inSourceLength + 4; }
  // Fixes the lengths (the target's place depends on the input's source length).
  void Finish(UINT sourceLength, UINT targetLength) {
    FinishSource(sourceLength);
    FinishTarget(targetLength);
  }
  // One side's text from the buffers (the other keeps what Begin copied).
  void FinishSource(UINT length);
  void FinishTarget(UINT length);

  tArr<WCHAR> text;
  tArr<DWORD> flags;
  SEGMENT_DATA out{};
  UINT inSourceLength = 0;
};

class bRemoveUT : private bSegmentBuffer {
 public:
  // The segment without its untranslatable characters (flag SEGCHAR_UNTRANSLATABLE);
  // with maps given, their maps follow the characters kept.
  const SEGMENT_DATA &RemoveFlaggedChars(const SEGMENT_DATA &in, bCharPosition *maps);
};

class bRemoveTags : private bSegmentBuffer {
 public:
  // Runs between open and close characters (nested) removed; before the character that
  // follows a removed run the replacement character is put, when one is set.
  const SEGMENT_DATA &CollapseMarkup(WCHAR open, WCHAR close, const SEGMENT_DATA &in);
  void SetReplacement(WCHAR c, DWORD flag) {
    replacement = c;
    replacementFlag = flag;
  }

 private:
  UINT Collapse(WCHAR open, WCHAR close, const WCHAR *text, const DWORD *classes, UINT n, WCHAR *to, DWORD *toFlags);

  WCHAR replacement = 0;
  DWORD replacementFlag = 0;
};

// Untranslatable characters removed and then runs between open and close characters
// (nested; an unclosed open takes the rest) removed, as bRemoveUT and bRemoveTags without
// a replacement would leave the segment, but in one pass over each text; the maps start
// from the identity. A text without anything to remove is not copied: the output points
// to the received text, and its map stays the identity.
class bStripForCount : private bSegmentBuffer {
 public:
  const SEGMENT_DATA &StripForCount(WCHAR open, WCHAR close, const SEGMENT_DATA &in, bCharPosition &maps);

 private:
  // One text: its new length, written to the buffers and the map; n with nothing
  // written when nothing is removed.
  static UINT Strip(WCHAR open, WCHAR close, const WCHAR *from, const DWORD *classes, UINT n, WCHAR *to,
                    DWORD *toFlags, DWORD *map, bool *changed);
};

// The text without the characters of the set (runs of them, each run counted in
// *removed and replaced by the replacement when it is not 0; a run at the end is
// dropped); answers the new length. An empty set copies the text. With `most` given,
// stops once more than that many characters are made, answering most + 1.
UINT RemoveCharSet(const WCHAR *text, UINT length, tArr<WCHAR> &out, const WCHAR *set, UINT setSize, WCHAR replacement,
                   UINT *removed, UINT most = 0xFFFFFFFFu);

// Words kept for look-ups: built once, then only read, so threads may look up at the
// same time. The words stay in the caller's vector, which must not change meanwhile.
class CWordSet {
 public:
  void Build(const std::vector<std::u16string> &words);
  void Clear();
  bool Has(const WCHAR *text, size_t length) const;
  // The length of the longest word: no longer text is in the set.
  size_t Longest() const { return longest; }

 private:
  const std::vector<std::u16string> *list = nullptr;
  std::vector<UINT> slots;  // 1 + the index of a word, 0 for an empty slot
  std::vector<UINT> hashes;
  size_t longest = 0;
};

class bSplitWords {
 public:
  struct _SAS {
    UINT start;
    UINT length;
    DWORD reserved;
  };
  typedef int (*PFN_CHAR_COMPARE)(WCHAR c, WCHAR element);

  // Characters not found (binary search) in the sorted set.
  static UINT CountOutsideSet(const WCHAR *text, UINT length, const WCHAR *set, UINT setSize, PFN_CHAR_COMPARE compare);
  // Words: runs of SEGCHAR_WORD characters, also ended after a SEGCHAR_WORDEND character.
  static UINT FindWords(const WCHAR *text, const DWORD *flags, UINT length, tArr<_SAS> &spans);
  // Words (in text order) holding a character with any of the bits removed from the
  // array, the others kept in order; the new count.
  static UINT RemoveWordsWith(const DWORD *flags, UINT length, tArr<_SAS> &words, UINT count, DWORD bits);
  // Each source word in order takes the first unused target word with the same
  // characters; answers the number of pairs. The target words are grouped by their text
  // in a hash table first, so each source word looks at its own group only.
  UINT MatchWords(const WCHAR *source, const tArr<_SAS> &sourceSpans, UINT sourceCount, const WCHAR *target,
                  const tArr<_SAS> &targetSpans, UINT targetCount, tArr<UINT> &sourceIndexes,
                  tArr<UINT> &targetIndexes);

 private:
  // One text of the target words: the next unused word (none when all are used) and
  // the word that stands for the text in comparisons.
  struct GROUP {
    UINT hash;
    UINT word;    // kNoWord marks an empty slot
    UINT unused;  // kNoWord when every word of the group is paired
    UINT last;    // the group's last word, while the table is filled
  };
  tArr<GROUP> table;
  tArr<UINT> following;  // per target word: the next word of its group
};
