// Preparing a segment's two texts for the completeness check: untranslatable characters
// removed, markup collapsed, character sets removed or counted, words found and paired,
// and positions of the prepared text mapped back to the received one.
#pragma once
#include <interfaces/checkrun.h>
#include "objects/arr.h"

// Where each character of a prepared text came from in the received text.
class bCharPosition {
 public:
  void Reset(const SEGMENT_DATA &segment);
  void SetSourceMap(const DWORD *indexes, UINT n) { Copy(sourceMap, sourceCount, indexes, n); }
  void SetTargetMap(const DWORD *indexes, UINT n) { Copy(targetMap, targetCount, indexes, n); }
  const DWORD *GetSourceMap(UINT *n) const {
    *n = sourceCount;
    return sourceMap.Items();
  }
  const DWORD *GetTargetMap(UINT *n) const {
    *n = targetCount;
    return targetMap.Items();
  }
  // An index past the end maps to one behind the last mapped character (0 for an empty map).
  void MapSourceRange(UINT first, UINT last, UINT *outFirst, UINT *outLast) const {
    *outFirst = Map(sourceMap, sourceCount, first);
    *outLast = Map(sourceMap, sourceCount, last);
  }
  void MapTargetRange(UINT first, UINT last, UINT *outFirst, UINT *outLast) const {
    *outFirst = Map(targetMap, targetCount, first);
    *outLast = Map(targetMap, targetCount, last);
  }

 private:
  static void Copy(tArr<DWORD> &map, UINT &count, const DWORD *indexes, UINT n);
  static UINT Map(const tArr<DWORD> &map, UINT count, UINT index) {
    if (index < count) return map[index];
    return count ? map[count - 1] + 1 : 0;
  }

  friend class bRemoveUT;  // narrows the maps in place

  tArr<DWORD> sourceMap, targetMap;
  UINT sourceCount = 0, targetCount = 0;
};

// The output record of a preparation step and the buffers its texts live in: source
// text at 0, target text at source length + 2; source flags at 0, target flags at
// source length + 4; both texts closed by a zero character with a zero flag.
class bSegmentBuffer {
 protected:
  // Sizes the buffers for the input and starts the output record as a copy of its fields.
  void Begin(const SEGMENT_DATA &in);
  WCHAR *SourceText() { return text.Items(); }
  WCHAR *TargetText() { return text.Items() + out.sourceLength + 2; }
  DWORD *SourceFlags() { return flags.Items(); }
  DWORD *TargetFlags() { return flags.Items() + out.sourceLength + 4; }
  // Fixes the lengths (the target's place depends on the input's source length).
  void Finish(UINT sourceLength, UINT targetLength);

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

// The text without the characters of the set (runs of them, each run counted in
// *removed and replaced by the replacement when it is not 0); answers the new length.
// An empty set copies the text.
UINT RemoveCharSet(const WCHAR *text, UINT length, tArr<WCHAR> &out, const WCHAR *set, UINT setSize, WCHAR replacement,
                   UINT *removed);

class bSplitWords {
 public:
  struct _SAS {
    UINT start;
    UINT length;
    DWORD reserved;
  };
  typedef int (*PFN_CHAR_COMPARE)(WCHAR c, WCHAR element);
  typedef int (*PFN_WORD_COMPARE)(const WCHAR *a, const WCHAR *b, UINT length);

  // Characters not found (binary search) in the sorted set.
  static UINT CountOutsideSet(const WCHAR *text, UINT length, const WCHAR *set, UINT setSize, PFN_CHAR_COMPARE compare);
  // Words: runs of SEGCHAR_WORD characters, also ended after a SEGCHAR_WORDEND character.
  static UINT FindWords(const WCHAR *text, const DWORD *flags, UINT length, tArr<_SAS> &spans);
  // Each source word in order takes the first unused target word of its length whose
  // text compares equal; answers the number of pairs.
  UINT MatchWords(const WCHAR *source, const tArr<_SAS> &sourceSpans, UINT sourceCount, const WCHAR *target,
                  const tArr<_SAS> &targetSpans, UINT targetCount, PFN_WORD_COMPARE compare, tArr<UINT> &sourceIndexes,
                  tArr<UINT> &targetIndexes);

 private:
  tArr<BYTE> used;  // one mark per target word
};
