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
  source.count = segment.sourceLength;
  source.identity = true;
  target.count = segment.targetLength;
  target.identity = true;
}

void bCharPosition::Copy(MAP &map, const DWORD *indexes, UINT n) {
  DWORD *to = Writable(map, n);
  if (n) std::memcpy(to, indexes, n * sizeof(DWORD));
  map.count = n;
}

DWORD *bCharPosition::Writable(MAP &map, UINT n) {
  map.identity = false;
  return Room(map.items, n + 1);
}

const DWORD *bCharPosition::Items(MAP &map, UINT *n) {
  if (map.identity) {
    DWORD *to = Writable(map, map.count);
    for (UINT i = 0; i < map.count; ++i) to[i] = i;
  }
  *n = map.count;
  return map.items.Items();
}

// ---- output buffers ----
void bSegmentBuffer::Begin(const SEGMENT_DATA &in) {
  inSourceLength = in.sourceLength;
  UINT both = in.sourceLength + in.targetLength;
  Room(text, both + 4);
  Room(flags, both + 8);
  out = in;
  out.size = sizeof(SEGMENT_DATA);
}

void bSegmentBuffer::FinishSource(UINT length) {
  WCHAR *source = text.Items();
  DWORD *sourceFlags = flags.Items();
  source[length] = 0;
  sourceFlags[length] = 0;
  out.source = source;
  out.sourceClasses = sourceFlags;
  out.sourceLength = length;
}

void bSegmentBuffer::FinishTarget(UINT length) {
  WCHAR *target = text.Items() + inSourceLength + 2;
  DWORD *targetFlags = flags.Items() + inSourceLength + 4;
  target[length] = 0;
  targetFlags[length] = 0;
  out.target = target;
  out.targetClasses = targetFlags;
  out.targetLength = length;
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
  // An identity map has nothing to move: every kept character's own index is written.
  UINT sourceOld = maps && !maps->source.identity ? maps->source.count : 0;
  UINT targetOld = maps && !maps->target.identity ? maps->target.count : 0;
  DWORD *sourceMap = maps ? bCharPosition::Writable(maps->source, in.sourceLength) : nullptr;
  DWORD *targetMap = maps ? bCharPosition::Writable(maps->target, in.targetLength) : nullptr;
  UINT sourceKept = strip(in.source, in.sourceClasses, in.sourceLength, SourceText(), SourceFlags(), sourceMap,
                          sourceOld);
  UINT targetKept = strip(in.target, in.targetClasses, in.targetLength, TargetText(), TargetFlags(), targetMap,
                          targetOld);
  if (maps) {
    maps->source.count = sourceKept;
    maps->target.count = targetKept;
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

// ---- bStripForCount ----
UINT bStripForCount::Strip(WCHAR open, WCHAR close, const WCHAR *from, const DWORD *classes, UINT n, WCHAR *to,
                           DWORD *toFlags, DWORD *map, bool *changed) {
  CCharSet opens, marks;
  opens.Add(open);
  marks.Add(open);
  marks.Add(close);
  // Up to the first untranslatable or open character nothing changes.
  UINT flagged = FindFlags(classes, 0, n, 0, SEGCHAR_UNTRANSLATABLE);
  UINT i = static_cast<UINT>(opens.Find(from, from + flagged) - from);
  *changed = i < n;
  if (!*changed) return n;
  UINT kept = 0, depth = 0;
  auto keep = [&](UINT first, UINT end) {
    std::memcpy(to + kept, from + first, (end - first) * sizeof(WCHAR));
    std::memcpy(toFlags + kept, classes + first, (end - first) * sizeof(DWORD));
    for (UINT k = first; k < end; ++k) map[kept++] = k;
  };
  keep(0, i);
  while (i < n) {
    // A run of translatable characters goes through the markup rules: outside markup it
    // is copied up to the next open character, inside only open and close characters count.
    UINT end = FindFlags(classes, i, n, 0, SEGCHAR_UNTRANSLATABLE);
    while (i < end) {
      if (depth == 0) {
        UINT stop = static_cast<UINT>(opens.Find(from + i, from + end) - from);
        keep(i, stop);
        if (stop == end) break;
        depth = 1;
        i = stop + 1;
        continue;
      }
      i = static_cast<UINT>(marks.Find(from + i, from + end) - from);
      if (i == end) break;
      if (from[i++] == open)
        ++depth;
      else
        --depth;
    }
    i = FindFlags(classes, end, n, SEGCHAR_UNTRANSLATABLE, SEGCHAR_UNTRANSLATABLE);  // the next translatable
  }
  return kept;
}

const SEGMENT_DATA &bStripForCount::StripForCount(WCHAR open, WCHAR close, const SEGMENT_DATA &in,
                                                  bCharPosition &maps) {
  Begin(in);
  bool sourceChanged = false, targetChanged = false;
  UINT sourceLength = Strip(open, close, in.source, in.sourceClasses, in.sourceLength, SourceText(), SourceFlags(),
                            bCharPosition::Writable(maps.source, in.sourceLength), &sourceChanged);
  UINT targetLength = Strip(open, close, in.target, in.targetClasses, in.targetLength, TargetText(), TargetFlags(),
                            bCharPosition::Writable(maps.target, in.targetLength), &targetChanged);
  maps.source.identity = !sourceChanged;
  maps.source.count = sourceLength;
  maps.target.identity = !targetChanged;
  maps.target.count = targetLength;
  if (sourceChanged) FinishSource(sourceLength);
  if (targetChanged) FinishTarget(targetLength);
  return out;
}

// ---- character sets ----
UINT RemoveCharSet(const WCHAR *text, UINT length, tArr<WCHAR> &out, const WCHAR *set, UINT setSize, WCHAR replacement,
                   UINT *removed, UINT most) {
  WCHAR *to = Room(out, length + 1);
  // Characters below 64 (spaces and most punctuation) are looked up in a bit mask;
  // others outside the rest of the set's smallest and largest (most letters) are kept
  // without a look at the set.
  uint64_t low = 0;
  WCHAR lowest = 0xFFFF, highest = 0;
  for (UINT k = 0; k < setSize; ++k) {
    WCHAR c = set[k];
    if (c < 64) {
      low |= uint64_t{1} << c;
      continue;
    }
    lowest = c < lowest ? c : lowest;
    highest = c > highest ? c : highest;
  }
  UINT kept = 0, run = 0;
  for (UINT i = 0; i < length; ++i) {
    WCHAR c = text[i];
    bool inSet;
    if (c < 64) {
      inSet = (low >> c) & 1;
    } else {
      inSet = false;
      if (c >= lowest && c <= highest)
        for (UINT k = 0; k < setSize && !inSet; ++k) inSet = set[k] == c;
    }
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
    if (kept > most) {
      to[most + 1] = 0;
      return most + 1;
    }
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

namespace {
// Two bit masks of up to 64 flags from flags[0]: W, the word characters, and C, the
// word characters a word goes on after (no word end bit). 16 flags at a time where
// SSE2 is there.
void WordBits(const DWORD *flags, UINT n, uint64_t *w, uint64_t *c) {
  uint64_t word = 0, goesOn = 0;
  UINT i = 0;
#if defined(__SSE2__)
  const __m128i wordBit = _mm_set1_epi32(static_cast<int>(SEGCHAR_WORD));
  const __m128i both = _mm_set1_epi32(static_cast<int>(SEGCHAR_WORD | SEGCHAR_WORDEND));
  for (; n - i >= 16; i += 16) {
    const __m128i *p = reinterpret_cast<const __m128i *>(flags + i);
    __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), x = _mm_loadu_si128(p + 2),
            y = _mm_loadu_si128(p + 3);
    auto bits = [&](__m128i mask) {
      auto is = [&](__m128i v) { return _mm_cmpeq_epi32(_mm_and_si128(v, mask), wordBit); };
      __m128i low = _mm_packs_epi32(is(a), is(b)), high = _mm_packs_epi32(is(x), is(y));
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))));
    };
    word |= bits(wordBit) << i;
    goesOn |= bits(both) << i;
  }
#endif
  for (; i < n; ++i) {
    if (!(flags[i] & SEGCHAR_WORD)) continue;
    word |= uint64_t{1} << i;
    if (!(flags[i] & SEGCHAR_WORDEND)) goesOn |= uint64_t{1} << i;
  }
  *w = word;
  *c = goesOn;
}
}  // namespace

UINT bSplitWords::FindWords(const WCHAR *, const DWORD *flags, UINT length, tArr<_SAS> &spans) {
  // Each character may be a word of its own.
  _SAS *to = Room(spans, length + 2);
  // Per block of 64 characters: a word starts at a word character unless the one before
  // goes on, and ends after a word character unless it goes on into a word character.
  UINT starts = 0, ends = 0;
  uint64_t w = 0, c = 0, before = 0;
  if (length) WordBits(flags, length < 64 ? length : 64, &w, &c);
  for (UINT base = 0; base < length; base += 64) {
    uint64_t nextW = 0, nextC = 0;
    if (length - base > 64) WordBits(flags + base + 64, length - base - 64 < 64 ? length - base - 64 : 64, &nextW, &nextC);
    for (uint64_t first = w & ~((c << 1) | before); first; first &= first - 1)
      to[starts++].start = base + static_cast<UINT>(__builtin_ctzll(first));
    for (uint64_t last = w & ~(c & ((w >> 1) | (nextW << 63))); last; last &= last - 1, ++ends) {
      to[ends].length = base + static_cast<UINT>(__builtin_ctzll(last)) + 1 - to[ends].start;
      to[ends].reserved = 0;
    }
    before = c >> 63;
    w = nextW;
    c = nextC;
  }
  return starts;
}

UINT bSplitWords::RemoveWordsWith(const DWORD *flags, UINT length, tArr<_SAS> &words, UINT count, DWORD bits) {
  // Only the words that hold the next flagged character (found four flags at a time) go;
  // without one in the text nothing moves.
  UINT flagged = FindFlags(flags, 0, length, 0, bits);
  if (flagged == length) return count;
  UINT kept = 0;
  for (UINT w = 0; w < count; ++w) {
    const _SAS word = words[w];
    UINT end = word.start + word.length < length ? word.start + word.length : length;
    if (word.start < end) {
      if (flagged < word.start) flagged = FindFlags(flags, word.start, length, 0, bits);
      if (flagged < end) continue;
    }
    words[kept++] = word;
  }
  return kept;
}

namespace {
constexpr UINT kNoWord = 0xFFFFFFFFu;

// Two characters at a time, mixed and finished so that the low bits (the slot) depend
// on every character.
UINT HashWord(const WCHAR *text, UINT length) {
  UINT hash = length * 0x9E3779B1u;
  UINT i = 0;
  for (; i + 1 < length; i += 2) {
    hash ^= (text[i] | (static_cast<UINT>(text[i + 1]) << 16)) * 0xCC9E2D51u;
    hash = ((hash << 13) | (hash >> 19)) * 5 + 0xE6546B64u;
  }
  if (i < length) hash ^= text[i] * 0x1B873593u;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  return hash;
}

// Only the length and three characters, for the small tables of one segment's words:
// words that share them are told apart by comparing, at worst as without a table.
UINT QuickHash(const WCHAR *text, UINT length) {
  if (!length) return 0;
  UINT mix = (length << 16) ^ text[0] ^ (static_cast<UINT>(text[length - 1]) << 7) ^
             (static_cast<UINT>(text[length / 2]) << 21);
  return (mix * 0x9E3779B1u) >> 8;
}

bool SameWord(const WCHAR *a, const WCHAR *b, UINT length) {
  for (UINT i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

// ---- CWordSet ----
void CWordSet::Clear() {
  list = nullptr;
  slots.clear();
  hashes.clear();
  longest = 0;
}

void CWordSet::Build(const std::vector<std::u16string> &words) {
  Clear();
  list = &words;
  size_t size = 16;
  while (size < words.size() * 2) size *= 2;
  slots.assign(size, 0);
  hashes.assign(size, 0);
  for (size_t w = 0; w < words.size(); ++w) {
    const std::u16string &word = words[w];
    longest = word.size() > longest ? word.size() : longest;
    UINT hash = HashWord(word.data(), static_cast<UINT>(word.size()));
    size_t k = hash & (size - 1);
    while (slots[k] && (*list)[slots[k] - 1] != word) k = (k + 1) & (size - 1);
    if (slots[k]) continue;  // the same word twice
    slots[k] = static_cast<UINT>(w + 1);
    hashes[k] = hash;
  }
}

bool CWordSet::Has(const WCHAR *text, size_t length) const {
  if (!list || list->empty() || length > longest) return false;
  size_t size = slots.size();
  UINT hash = HashWord(text, static_cast<UINT>(length));
  for (size_t k = hash & (size - 1); slots[k]; k = (k + 1) & (size - 1)) {
    const std::u16string &word = (*list)[slots[k] - 1];
    if (hashes[k] == hash && word.size() == length && SameWord(text, word.data(), static_cast<UINT>(length)))
      return true;
  }
  return false;
}

// ---- pairing ----
UINT bSplitWords::MatchWords(const WCHAR *source, const tArr<_SAS> &sourceSpans, UINT sourceCount,
                             const WCHAR *target, const tArr<_SAS> &targetSpans, UINT targetCount,
                             tArr<UINT> &sourceIndexes, tArr<UINT> &targetIndexes) {
  UINT most = sourceCount < targetCount ? sourceCount : targetCount;
  UINT *sourceOut = Room(sourceIndexes, most + 1);
  UINT *targetOut = Room(targetIndexes, most + 1);
  if (!most) return 0;
  // A table at most half full; each group lists its target words in order.
  UINT size = 16;
  while (size < targetCount * 2) size *= 2;
  GROUP *slots = Room(table, size);
  for (UINT k = 0; k < size; ++k) slots[k].word = kNoWord;
  UINT *next = Room(following, targetCount);
  auto find = [&](const WCHAR *text, UINT length, UINT hash) {
    for (UINT k = hash & (size - 1);; k = (k + 1) & (size - 1)) {
      GROUP &slot = slots[k];
      if (slot.word == kNoWord) return &slot;
      const _SAS &other = targetSpans[slot.word];
      if (slot.hash == hash && other.length == length && SameWord(text, target + other.start, length)) return &slot;
    }
  };
  for (UINT t = 0; t < targetCount; ++t) {
    const _SAS &word = targetSpans[t];
    UINT hash = QuickHash(target + word.start, word.length);
    GROUP *group = find(target + word.start, word.length, hash);
    next[t] = kNoWord;
    if (group->word == kNoWord)
      *group = GROUP{hash, t, t, t};
    else
      group->last = next[group->last] = t;
  }
  UINT pairs = 0;
  for (UINT s = 0; s < sourceCount && pairs < most; ++s) {
    const _SAS &word = sourceSpans[s];
    GROUP *group = find(source + word.start, word.length, QuickHash(source + word.start, word.length));
    if (group->word == kNoWord || group->unused == kNoWord) continue;
    sourceOut[pairs] = s;
    targetOut[pairs++] = group->unused;
    group->unused = next[group->unused];
  }
  return pairs;
}
