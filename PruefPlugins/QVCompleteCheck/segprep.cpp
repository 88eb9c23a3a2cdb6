// The completeness check's text preparation.
#include "segprep.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "csv/csvscan.h"

namespace {
template <class T>
T *Room(tArr<T> &array, UINT n) {
  if (array.Count() < n) array.SetSize(n);
  return array.Items();
}

// The first index in [i, n) whose flags, with the bits of flip inverted, have any of
// bits; n when there is none. Four flags at a time where SSE2 is there.
UINT FindFlags(const DWORD *flags, UINT i, UINT n, DWORD flip, DWORD bits) {
#if defined(__SSE2__)
  const __m128i x = _mm_set1_epi32(static_cast<int>(flip)), b = _mm_set1_epi32(static_cast<int>(bits));
  const __m128i zero = _mm_setzero_si128();
  for (; n - i >= 4; i += 4) {
    __m128i v = _mm_and_si128(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + i)), x), b);
    if (int none = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero))) ^ 0xF)
      return i + static_cast<UINT>(__builtin_ctz(static_cast<unsigned>(none)));
  }
#endif
  for (; i < n; ++i)
    if ((flags[i] ^ flip) & bits) return i;
  return n;
}
}  // namespace

// ---- bCharPosition ----
void bCharPosition::Reset(const SEGMENT_DATA &segment) {
  DWORD *s = Room(sourceMap, segment.sourceLength + 1);
  for (UINT i = 0; i < segment.sourceLength; ++i) s[i] = i;
  sourceCount = segment.sourceLength;
  DWORD *t = Room(targetMap, segment.targetLength + 1);
  for (UINT i = 0; i < segment.targetLength; ++i) t[i] = i;
  targetCount = segment.targetLength;
}

void bCharPosition::Copy(tArr<DWORD> &map, UINT &count, const DWORD *indexes, UINT n) {
  DWORD *to = Room(map, n + 1);
  if (n) std::memcpy(to, indexes, n * sizeof(DWORD));
  count = n;
}

// ---- output buffers ----
void bSegmentBuffer::Begin(const SEGMENT_DATA &in) {
  inSourceLength = in.sourceLength;
  UINT both = in.sourceLength + in.targetLength;
  Room(text, both + 4);
  Room(flags, both + 8);
  out = in;
  out.size = sizeof(SEGMENT_DATA);
  out.sourceLength = in.sourceLength;  // places the target part until Finish
}

void bSegmentBuffer::Finish(UINT sourceLength, UINT targetLength) {
  WCHAR *source = text.Items();
  WCHAR *target = text.Items() + inSourceLength + 2;
  DWORD *sourceFlags = flags.Items();
  DWORD *targetFlags = flags.Items() + inSourceLength + 4;
  source[sourceLength] = 0;
  sourceFlags[sourceLength] = 0;
  target[targetLength] = 0;
  targetFlags[targetLength] = 0;
  out.source = source;
  out.sourceClasses = sourceFlags;
  out.sourceLength = sourceLength;
  out.target = target;
  out.targetClasses = targetFlags;
  out.targetLength = targetLength;
}

// ---- bRemoveUT ----
const SEGMENT_DATA &bRemoveUT::RemoveFlaggedChars(const SEGMENT_DATA &in, bCharPosition *maps) {
  Begin(in);
  // Runs of kept characters are copied as blocks, with their part of the old map; the
  // map is narrowed in place, as a kept character never moves to a higher index.
  auto strip = [](const WCHAR *from, const DWORD *classes, UINT n, WCHAR *to, DWORD *toFlags, DWORD *map,
                  UINT oldCount) {
    UINT kept = 0, i = 0;
    while (i < n) {
      UINT start = i;
      i = FindFlags(classes, i, n, 0, SEGCHAR_UNTRANSLATABLE);  // the next untranslatable
      UINT length = i - start;
      if (length) {
        std::memcpy(to + kept, from + start, length * sizeof(WCHAR));
        std::memcpy(toFlags + kept, classes + start, length * sizeof(DWORD));
        if (map) {
          UINT mapped = start >= oldCount ? 0 : (oldCount - start < length ? oldCount - start : length);
          if (mapped && kept != start) std::memmove(map + kept, map + start, mapped * sizeof(DWORD));
          for (UINT k = mapped; k < length; ++k) map[kept + k] = start + k;
        }
        kept += length;
      }
      i = FindFlags(classes, i, n, SEGCHAR_UNTRANSLATABLE, SEGCHAR_UNTRANSLATABLE);  // the next kept
    }
    return kept;
  };
  DWORD *sourceMap = maps ? Room(maps->sourceMap, in.sourceLength + 1) : nullptr;
  DWORD *targetMap = maps ? Room(maps->targetMap, in.targetLength + 1) : nullptr;
  UINT sourceKept = strip(in.source, in.sourceClasses, in.sourceLength, SourceText(), SourceFlags(), sourceMap,
                          maps ? maps->sourceCount : 0);
  UINT targetKept = strip(in.target, in.targetClasses, in.targetLength, TargetText(), TargetFlags(), targetMap,
                          maps ? maps->targetCount : 0);
  if (maps) {
    maps->sourceCount = sourceKept;
    maps->targetCount = targetKept;
  }
  Finish(sourceKept, targetKept);
  return out;
}

// ---- bRemoveTags ----
UINT bRemoveTags::Collapse(WCHAR open, WCHAR close, const WCHAR *from, const DWORD *classes, UINT n, WCHAR *to,
                           DWORD *toFlags) {
  CCharSet opens, marks;
  opens.Add(open);
  marks.Add(open);
  marks.Add(close);
  const WCHAR *end = from + n;
  UINT kept = 0, depth = 0, i = 0;
  bool pending = false;
  while (i < n) {
    if (depth == 0) {
      // Outside markup: the run up to the next open character is copied as a block.
      UINT stop = static_cast<UINT>(opens.Find(from + i, end) - from);
      if (stop > i) {
        if (pending && replacement) {
          to[kept] = replacement;
          toFlags[kept++] = replacementFlag;
        }
        pending = false;
        std::memcpy(to + kept, from + i, (stop - i) * sizeof(WCHAR));
        std::memcpy(toFlags + kept, classes + i, (stop - i) * sizeof(DWORD));
        kept += stop - i;
      }
      if (stop == n) break;
      depth = 1;
      i = stop + 1;
      continue;
    }
    // Inside markup only open and close characters matter.
    i = static_cast<UINT>(marks.Find(from + i, end) - from);
    if (i == n) break;
    WCHAR c = from[i++];
    if (c == open) {
      ++depth;
    } else if (--depth == 0) {
      pending = true;
    }
  }
  return kept;
}

const SEGMENT_DATA &bRemoveTags::CollapseMarkup(WCHAR open, WCHAR close, const SEGMENT_DATA &in) {
  // A replacement is only ever put in place of at least one removed character, so the
  // prepared texts are never longer than the received ones.
  Begin(in);
  UINT sourceKept = Collapse(open, close, in.source, in.sourceClasses, in.sourceLength, SourceText(), SourceFlags());
  UINT targetKept = Collapse(open, close, in.target, in.targetClasses, in.targetLength, TargetText(), TargetFlags());
  Finish(sourceKept, targetKept);
  return out;
}

// ---- character sets ----
UINT RemoveCharSet(const WCHAR *text, UINT length, tArr<WCHAR> &out, const WCHAR *set, UINT setSize, WCHAR replacement,
                   UINT *removed) {
  WCHAR *to = Room(out, length + 1);
  // Characters outside the set's smallest and largest (most letters for a set of
  // punctuation) are kept without a look at the set.
  WCHAR lowest = 0xFFFF, highest = 0;
  for (UINT k = 0; k < setSize; ++k) {
    lowest = set[k] < lowest ? set[k] : lowest;
    highest = set[k] > highest ? set[k] : highest;
  }
  UINT kept = 0, run = 0;
  for (UINT i = 0; i < length; ++i) {
    WCHAR c = text[i];
    bool inSet = false;
    if (c >= lowest && c <= highest)
      for (UINT k = 0; k < setSize && !inSet; ++k) inSet = set[k] == c;
    if (inSet) {
      ++run;
      continue;
    }
    if (run) {
      if (removed) *removed += run;
      if (replacement) to[kept++] = replacement;
      run = 0;
    }
    to[kept++] = c;
  }
  to[kept] = 0;
  return kept;
}

UINT bSplitWords::CountOutsideSet(const WCHAR *text, UINT length, const WCHAR *set, UINT setSize,
                                  PFN_CHAR_COMPARE compare) {
  UINT outside = 0;
  for (UINT i = 0; i < length; ++i) {
    UINT lo = 0, hi = setSize;
    bool found = false;
    while (lo < hi && !found) {
      UINT mid = lo + (hi - lo) / 2;
      int c = compare(text[i], set[mid]);
      if (c == 0) found = true;
      else if (c > 0) lo = mid + 1;
      else hi = mid;
    }
    if (!found) ++outside;
  }
  return outside;
}

UINT bSplitWords::FindWords(const WCHAR *, const DWORD *flags, UINT length, tArr<_SAS> &spans) {
  _SAS *to = Room(spans, length / 2 + 2);
  UINT words = 0;
  UINT i = 0;
  while ((i = FindFlags(flags, i, length, 0, SEGCHAR_WORD)) < length) {
    // The word ends before a character without the word bit or after one with the end bit.
    UINT start = i;
    i = FindFlags(flags, i, length, SEGCHAR_WORD, SEGCHAR_WORD | SEGCHAR_WORDEND);
    if (i < length && (flags[i] & SEGCHAR_WORD)) ++i;
    if (words == spans.Count()) to = Room(spans, words * 2 + 2);
    to[words++] = {start, i - start, 0};
  }
  return words;
}

UINT bSplitWords::MatchWords(const WCHAR *source, const tArr<_SAS> &sourceSpans, UINT sourceCount,
                             const WCHAR *target, const tArr<_SAS> &targetSpans, UINT targetCount,
                             PFN_WORD_COMPARE compare, tArr<UINT> &sourceIndexes, tArr<UINT> &targetIndexes) {
  BYTE *taken = Room(used, targetCount + 1);
  std::memset(taken, 0, targetCount);
  UINT most = sourceCount < targetCount ? sourceCount : targetCount;
  UINT *sourceOut = Room(sourceIndexes, most + 1);
  UINT *targetOut = Room(targetIndexes, most + 1);
  UINT pairs = 0;
  for (UINT s = 0; s < sourceCount; ++s) {
    const _SAS &word = sourceSpans[s];
    for (UINT t = 0; t < targetCount; ++t) {
      const _SAS &other = targetSpans[t];
      if (taken[t] || other.length != word.length) continue;
      if (compare(source + word.start, target + other.start, word.length) != 0) continue;
      taken[t] = 1;
      sourceOut[pairs] = s;
      targetOut[pairs++] = t;
      break;
    }
  }
  return pairs;
}
