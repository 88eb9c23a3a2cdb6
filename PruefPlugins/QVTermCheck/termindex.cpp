// Term index: word breaking, transformations, affix and morphology lists, look-up levels.
#include "termindex.h"

#include <algorithm>
#include <cstring>
#include <interfaces/tabledata.h>

namespace {
// A null string counts as length 0, so callers can measure it without a test of their own.
UINT Len(const WCHAR *s) {
  UINT n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Orders by the value of the code units, with no locale rules, so "Z" (0x5A) sorts before "a"
// (0x61).
int Compare(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Equal when the first n units agree or both strings end together before that. A text that stands
// inside a longer buffer can be compared, since nothing at or past n is read.
int CompareN(const WCHAR *a, const WCHAR *b, UINT n) {
  for (UINT i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

void Room(tArr<WCHAR> &a, UINT n) {
  if (a.Count() < n) a.SetSize(n + 8);
}

void PutChar(tArr<WCHAR> &a, UINT &at, WCHAR c) {
  // Grows while one unit is still free, so after each call there is room for a closing zero at
  // position at. Starting from an empty buffer the sizes run 32, 96, 224. The text built so far
  // must survive SetSize.
  if (at + 1 >= a.Count()) a.SetSize(a.Count() * 2 + 32);
  a[at++] = c;
}

void PutText(tArr<WCHAR> &a, UINT &at, const WCHAR *t, UINT n) {
  for (UINT i = 0; i < n; ++i) PutChar(a, at, t[i]);
}
}  // namespace

bool IsHyphenChar(WCHAR c) {
  // The en dash U+2013 is not in the set, so dehyphenation leaves it in a word.
  switch (c) {
    case 0x002D: case 0x00AD: case 0x058A: case 0x1400: case 0x1806: case 0x2010: case 0x2011:
      return true;
    default:
      return false;
  }
}

// ---- word breaking ----

void CWordBreak::SetEatChars(const WCHAR *chars) {
  eatChars = chars ? chars : u"";
  eatCount = Len(eatChars);
}

bool CWordBreak::IsEat(WCHAR c) const {
  for (UINT i = 0; i < eatCount; ++i)
    if (eatChars[i] == c) return true;
  return false;
}

bool CWordBreak::NextWordStart(UINT from, UINT *start) {
  UINT i = from;
  for (; i < length; ++i) {
    // Three masked values open a word: 0x4, 0x100000 and both together. Bit 0x40 bars a start
    // whatever else is set, so a unit with 0x44 is passed over.
    DWORD c = classes[i] & 0x100044;
    if (c == 0x4 || c == 0x100000 || c == 0x100004) break;
  }
  *start = i;
  return i < length;
}

// Returns 0 and leaves *end alone when start lies past the text, else 1 with *end one past the
// word's last unit.
UINT CWordBreak::WordEnd(UINT start, UINT *end, bool joinHyphens) {
  if (start >= length) return 0;
  // A unit with bit 0x100000 is a word of its own, one unit long, and never joins its neighbours.
  if ((classes[start] & 0x100044) != 0x4) {
    *end = start + 1;
    return 1;
  }
  // The end moves on at word units alone, while eat characters and joined hyphens are just passed
  // over. They therefore count when word units follow: with hyphens joined "re-do" ends at 5, but
  // in "re- do" the blank stops the scan and the word ends at 2.
  UINT last = start + 1;
  for (UINT i = start + 1; i < length; ++i) {
    // The mask has one bit more than the one for starts: a unit with 0x40004 can open a word, but
    // it does not extend one that is already running.
    if ((classes[i] & 0x140044) == 0x4) last = i + 1;
    else if (IsEat(text[i]) || (joinHyphens && IsHyphenChar(text[i]))) continue;
    else break;
  }
  *end = last;
  return 1;
}

namespace {
// A word found has *end greater than *start, so a caller that goes on from *end is sure to
// advance. When none is left both outputs are set to from.
UINT Next(CWordBreak &wb, UINT from, UINT *start, UINT *end, bool join) {
  UINT s;
  if (!wb.NextWordStart(from, &s)) {
    *start = *end = from;
    return 1;
  }
  UINT e = s + 1;
  wb.WordEnd(s, &e, join);
  *start = s;
  *end = e;
  return 0;
}
}  // namespace

UINT NextWord(CWordBreak &wb, UINT from, UINT *start, UINT *end) { return Next(wb, from, start, end, false); }
UINT NextWordJoinHyphens(CWordBreak &wb, UINT from, UINT *start, UINT *end) { return Next(wb, from, start, end, true); }

// ---- transformations ----

const WCHAR *TransformNone(const TERM_ELEMENT &, const WCHAR *w, UINT *, tArr<WCHAR> &) { return w; }

// A word without hyphens is returned as it stands, not copied and not zero-terminated at *len, so
// callers must go by the length. Otherwise the result lies in scratch until that buffer is used
// again: "e-mail" with length 6 becomes "email" with length 5. A word of hyphens alone comes back
// with length 0.
const WCHAR *TransformDehyphen(const TERM_ELEMENT &, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch) {
  UINT n = *len, i = 0;
  while (i < n && !IsHyphenChar(w[i])) ++i;
  if (i == n) return w;
  Room(scratch, n + 1);
  UINT out = 0;
  for (UINT k = 0; k < n; ++k)
    if (!IsHyphenChar(w[k])) scratch[out++] = w[k];
  scratch[out] = 0;
  *len = out;
  return scratch.Items();
}

namespace {
// The pair whose source stands at text (rem units left), or null.
const _STR_PAIR *FindPair(const TERM_ELEMENT &e, const WCHAR *text, UINT rem) {
  UINT lo = 0, hi = e.pairCount;
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    const _STR_PAIR &p = e.pairs[mid];
    // The word usually stands inside a longer text, so the comparison is cut to the units left in
    // it. With 2 units left, a source of length 3 is compared over 2 and may look equal here.
    UINT n = std::min(rem, static_cast<UINT>(p.sourceLength));
    if (CompareN(p.source, text, n) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= e.pairCount) return nullptr;
  const _STR_PAIR &p = e.pairs[lo];
  UINT sl = static_cast<UINT>(p.sourceLength);
  // The search yields just a position. The pair there still has to fit into the rest of the word
  // and match over its full source length.
  if (sl > rem || CompareN(p.source, text, sl) != 0) return nullptr;
  return &p;
}

// Walks the word once and copies unchanged stretches in one go: last marks the first unit not yet
// written. With a pair "ph" to "f", "phono" becomes "fono"; with dehyphen set, "ab-cd" is written
// as "ab" and then "cd".
const WCHAR *Morph(const TERM_ELEMENT &e, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch, bool dehyphen) {
  const UINT n = *len;
  if (!e.pairCount && !dehyphen) return w;
  UINT i = 0, last = 0, out = 0;
  bool changed = false;
  while (i < n) {
    // The hyphen test comes before the pairs, so with dehyphen set a pair whose source begins with
    // a hyphen is never applied.
    if (dehyphen && IsHyphenChar(w[i])) {
      PutText(scratch, out, w + last, i - last);
      ++i;
      last = i;
      changed = true;
      continue;
    }
    const _STR_PAIR *p = e.pairCount ? FindPair(e, w + i, n - i) : nullptr;
    if (p) {
      PutText(scratch, out, w + last, i - last);
      PutText(scratch, out, p->replacement, static_cast<UINT>(p->replacementLength));
      // Goes on behind the source, so a replacement is not searched for further pairs. The source
      // length must be above 0 or the loop would stand still; LoadMorphology keeps empty sources
      // out.
      i += static_cast<UINT>(p->sourceLength);
      last = i;
      changed = true;
    } else {
      ++i;
    }
  }
  if (!changed) return w;
  PutText(scratch, out, w + last, n - last);
  // Needed for a word of hyphens alone: nothing was written then, and scratch may still have no
  // room for the closing zero.
  Room(scratch, out + 1);
  scratch[out] = 0;
  *len = out;
  return scratch.Items();
}
}  // namespace

const WCHAR *TransformMorph(const TERM_ELEMENT &e, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch) {
  return Morph(e, w, len, scratch, false);
}
const WCHAR *TransformDehyphenMorph(const TERM_ELEMENT &e, const WCHAR *w, UINT *len, tArr<WCHAR> &scratch) {
  return Morph(e, w, len, scratch, true);
}

// ---- searches ----

namespace {
// One look-up of one word in one chain element. The searches form parts and variants of the word
// and push each pooled word they hit; repeated hits are not removed here, so one pooled word can
// be pushed by several searches.
struct CSearch {
  const TERM_ELEMENT &e;
  LOOKUP_CONTEXT &ctx;
  UINT lo;  // the minimum length of a looked-up text, at least 1
  int m;

  bool Found(const WCHAR *t, UINT n, PTERMWORD *out) const {
    // Rejects a length that no pooled word has before the pool is asked. Lengths from 63 on share
    // bit 63: with pooled words of 4 and 70 units, a part of 5 is refused at once, while one of 65
    // passes and goes to the pool.
    if (!n || n > e.longestWord || !(e.wordLengths & (1ull << std::min(n, 63u)))) return false;
    ++ctx.probes;
    const WCHAR *r = e.wordPool->FindN(t, static_cast<int>(n));
    // A null result and an empty string both mean that the pool does not hold the word.
    if (!r || !*r) return false;
    *out = r;
    return true;
  }
  void Look(const WCHAR *t, UINT n) {
    PTERMWORD w;
    if (Found(t, n, &w)) ctx.Push(w);
  }
  // a (na units) followed by b (nb units).
  void LookJoined(const WCHAR *a, UINT na, const WCHAR *b, UINT nb) {
    // Neither part may point into the join buffer, because Room can resize it before the copy. The
    // joined form gets no closing zero, as the look-up goes by length.
    tArr<WCHAR> &j = *ctx.join;
    Room(j, na + nb + 1);
    std::memcpy(j.Items(), a, na * sizeof(WCHAR));
    std::memcpy(j.Items() + na, b, nb * sizeof(WCHAR));
    Look(j.Items(), na + nb);
  }
  // A minimum of 0 or less means no limit. The wide signed type keeps a large length from turning
  // negative in the comparison.
  bool MinOk(UINT rest) const { return m <= 0 || static_cast<long long>(rest) >= m; }

  void Whole(const WCHAR *w, UINT n) { Look(w, n); }
  // The longest part at a start that a pooled word can match.
  UINT Longest(UINT rest) const { return std::min(rest, e.longestWord); }

  // Finds the longest pooled start of the word, then takes shorter ones just as long as each next
  // shorter start is pooled too. With "hausboot" and "haus" pooled, "hausboote" gives "hausboot";
  // "hausboo" is not pooled, so the search ends there and "haus" is not reported. As lo is at
  // least 1, k cannot wrap below 0.
  void Leading(const WCHAR *w, UINT n) {
    PTERMWORD f;
    UINT k = Longest(n);
    while (k >= lo && !Found(w, k, &f)) --k;
    if (k < lo) return;
    ctx.Push(f);
    for (--k; k >= lo && Found(w, k, &f); --k) ctx.Push(f);
  }
  // Does what Leading does, but from each start position that leaves at least lo units, so a gap
  // in the lengths ends the search for that position alone.
  void Partial(const WCHAR *w, UINT n) {
    for (UINT j = 0; j < n && n - j >= lo; ++j) {
      PTERMWORD f;
      UINT k = Longest(n - j);
      while (k >= lo && !Found(w + j, k, &f)) --k;
      if (k < lo) continue;
      ctx.Push(f);
      for (--k; k >= lo && Found(w + j, k, &f); --k) ctx.Push(f);
    }
  }
  void AllParts(const WCHAR *w, UINT n) {
    // Tries each length at each start and does not stop at gaps. The longest pooled word bounds
    // the cost: 10 units with lo 1 and a longest word of 3 take 27 tries, where all parts would be
    // 55.
    for (UINT j = 0; j < n && n - j >= lo; ++j)
      for (UINT k = Longest(n - j); k >= lo; --k) Look(w + j, k);
  }
  void Base(const WCHAR *w, UINT n) {
    switch (e.baseSearch) {
      case BASE_LEADING: Leading(w, n); break;
      case BASE_PARTIAL: Partial(w, n); break;
      case BASE_ALLPARTS: AllParts(w, n); break;
      default: Whole(w, n); break;
    }
  }
  // The strict comparison makes sure that something is left after stripping: a word equal to the
  // prefix does not count as having it. HasSuffix keeps the same rule.
  static bool HasPrefix(const WCHAR *w, UINT n, const WCHAR *p, UINT pl) {
    return pl < n && CompareN(p, w, pl) == 0;
  }
  static bool HasSuffix(const WCHAR *w, UINT n, const WCHAR *s, UINT sl) {
    return sl < n && CompareN(s, w + n - sl, sl) == 0;
  }
  // Each fitting prefix is tried, not just the first or the longest. With "un" in the list
  // "unreal" looks up "real", but not when the minimum length is 5, because 4 units are left.
  void StripPrefix(const WCHAR *w, UINT n) {
    for (UINT i = 0; i < e.prefixCount; ++i) {
      UINT pl = Len(e.prefixes[i]);
      if (pl && HasPrefix(w, n, e.prefixes[i], pl) && MinOk(n - pl)) Look(w + pl, n - pl);
    }
  }
  void StripSuffix(const WCHAR *w, UINT n) {
    for (UINT i = 0; i < e.suffixCount; ++i) {
      UINT sl = Len(e.suffixes[i]);
      if (sl && HasSuffix(w, n, e.suffixes[i], sl) && MinOk(n - sl)) Look(w, n - sl);
    }
  }
  // Calls f(middle start, middle length, suffix index) for each prefix and suffix pair.
  template <class F>
  void EachBoth(const WCHAR *w, UINT n, F f) {
    for (UINT i = 0; i < e.prefixCount; ++i) {
      UINT pl = Len(e.prefixes[i]);
      if (!pl || !HasPrefix(w, n, e.prefixes[i], pl) || !MinOk(n - pl)) continue;
      for (UINT k = 0; k < e.suffixCount; ++k) {
        UINT sl = Len(e.suffixes[k]);
        if (!sl || !HasSuffix(w, n, e.suffixes[k], sl)) continue;
        // Drops pairs that overlap, leave nothing or leave less than the minimum; without this the
        // middle length n - pl - sl could wrap. In "under" the prefix "und" and the suffix "der"
        // need 6 units of 5, so the pair is skipped.
        if (static_cast<long long>(pl) + sl + (m > 0 ? m : 0) > n || pl + sl >= n) continue;
        f(w + pl, n - pl - sl, k);
      }
    }
  }
  void StripBoth(const WCHAR *w, UINT n) {
    EachBoth(w, n, [&](const WCHAR *mid, UINT ml, UINT) { Look(mid, ml); });
  }
  // The suffix at index skip is left out; kNoSkip leaves none out.
  void AppendSuffix(const WCHAR *w, UINT n, UINT skip) {
    for (UINT i = 0; i < e.suffixCount; ++i)
      if (i != skip) LookJoined(w, n, e.suffixes[i], Len(e.suffixes[i]));
  }
  // Swaps one listed suffix for each of the others. With "ed", "ing" and "s" listed, "walked"
  // looks up "walking" and "walks"; the stripped "ed" is skipped since it would only rebuild the
  // word.
  void ReplaceSuffix(const WCHAR *w, UINT n) {
    for (UINT i = 0; i < e.suffixCount; ++i) {
      UINT sl = Len(e.suffixes[i]);
      if (sl && HasSuffix(w, n, e.suffixes[i], sl) && MinOk(n - sl)) AppendSuffix(w, n - sl, i);
    }
  }
  void StripPrefixAppendSuffix(const WCHAR *w, UINT n) {
    for (UINT i = 0; i < e.prefixCount; ++i) {
      UINT pl = Len(e.prefixes[i]);
      if (!pl || !HasPrefix(w, n, e.prefixes[i], pl)) continue;
      for (UINT k = 0; k < e.suffixCount; ++k) LookJoined(w + pl, n - pl, e.suffixes[k], Len(e.suffixes[k]));
    }
  }
  // The middle alone is not looked up here, only with another suffix: given "un", "ed" and "ing",
  // "unlocked" yields "locking".
  void StripBothReplaceSuffix(const WCHAR *w, UINT n) {
    EachBoth(w, n, [&](const WCHAR *mid, UINT ml, UINT stripped) {
      for (UINT k = 0; k < e.suffixCount; ++k)
        if (k != stripped) LookJoined(mid, ml, e.suffixes[k], Len(e.suffixes[k]));
    });
  }
};

// Runs the level's searches when the element has pools and the word is long enough.
template <class F>
UINT RunLevel(const WCHAR *w, UINT n, LOOKUP_CONTEXT &ctx, const TERM_ELEMENT &e, int m, F searches) {
  const UINT before = ctx.count;
  // The default element and the one used without a chain have no pool, so a look-up through them
  // ends here with no candidates.
  if (!e.wordPool || !n) return 0;
  if (m > 0 && static_cast<long long>(n) < m) return 0;
  // The smallest part length is at least 1 even without a minimum; the counting-down loops of the
  // base searches rely on that to end.
  CSearch s{e, ctx, m > 1 ? static_cast<UINT>(m) : 1u, m};
  // The base search runs at every level and comes first, so its candidates precede those of the
  // affixed forms.
  s.Base(w, n);
  searches(s);
  return ctx.count - before;
}
}  // namespace

// Stands for no index in the suffix list, so AppendSuffix tries them all.
constexpr UINT kNoSkip = 0xFFFFFFFFu;

UINT LevelBase(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [](CSearch &) {});
}
UINT LevelPrefix(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) { s.StripPrefix(w, n); });
}
// The Level functions differ just in the searches they add to the base search. Their order here is
// the order of the candidates in the context.
UINT LevelSuffix(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) { s.StripSuffix(w, n); });
}
UINT LevelAffix(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripPrefix(w, n);
    s.StripSuffix(w, n);
    s.StripBoth(w, n);
  });
}
UINT LevelSuffixAppend(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripSuffix(w, n);
    s.AppendSuffix(w, n, kNoSkip);
  });
}
UINT LevelAffixAppend(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripPrefix(w, n);
    s.StripSuffix(w, n);
    s.AppendSuffix(w, n, kNoSkip);
    s.StripBoth(w, n);
    s.StripPrefixAppendSuffix(w, n);
  });
}
UINT LevelSuffixReplace(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripSuffix(w, n);
    s.ReplaceSuffix(w, n);
  });
}
UINT LevelAffixReplace(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripPrefix(w, n);
    s.StripSuffix(w, n);
    s.ReplaceSuffix(w, n);
    s.StripBothReplaceSuffix(w, n);
  });
}
UINT LevelSuffixReplaceAppend(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripSuffix(w, n);
    s.ReplaceSuffix(w, n);
    s.AppendSuffix(w, n, kNoSkip);
  });
}
UINT LevelAll(const WCHAR *w, UINT n, LOOKUP_CONTEXT &c, const TERM_ELEMENT &e, int m) {
  return RunLevel(w, n, c, e, m, [&](CSearch &s) {
    s.StripPrefix(w, n);
    s.StripSuffix(w, n);
    s.AppendSuffix(w, n, kNoSkip);
    s.ReplaceSuffix(w, n);
    s.StripBothReplaceSuffix(w, n);
  });
}

CTransformTerm::PFN_LOOKUP LevelOf(DWORD flags) {
  // Bit 0x1 strips prefixes, 0x2 strips suffixes, 0x8 appends and 0x10 replaces them. Appending
  // and replacing count only together with 0x2: 0x08 or 0x09 falls to LevelBase. Bits outside the
  // mask do not matter, so 0x07 gives LevelAffix like 0x03.
  switch (flags & 0x1B) {
    case 0x01: return &LevelPrefix;
    case 0x02: return &LevelSuffix;
    case 0x03: return &LevelAffix;
    case 0x0A: return &LevelSuffixAppend;
    case 0x0B: return &LevelAffixAppend;
    case 0x12: return &LevelSuffixReplace;
    case 0x13: return &LevelAffixReplace;
    case 0x1A: return &LevelSuffixReplaceAppend;
    case 0x1B: return &LevelAll;
    default: return &LevelBase;
  }
}

BASE_SEARCH BaseSearchOf(DWORD flags) {
  // The masked value must match as a whole: 0x080 alone, 0x300, or a value with 0x400 or 0x800 set
  // means whole words.
  switch (flags & 0xF80) {
    case 0x100: case 0x180: return BASE_LEADING;
    case 0x200: return BASE_PARTIAL;
    case 0x280: return BASE_ALLPARTS;
    default: return BASE_WHOLE;
  }
}

namespace {
CTransformTerm::PFN_TRANSFORM TransformOf(DWORD flags) {
  // Bit 0x20 turns on the pair replacement and 0x40 the removal of hyphens. BuildChain picks the
  // hyphen-joining iterator by the same 0x40, so hyphens that were joined over are taken out again
  // here.
  switch (flags & 0x60) {
    case 0x20: return &TransformMorph;
    case 0x40: return &TransformDehyphen;
    case 0x60: return &TransformDehyphenMorph;
    default: return &TransformNone;
  }
}
}  // namespace

// ---- the chain ----

void CTransformTerm::Construct(_CHAIN_ELEMENT *e) {
  *e = _CHAIN_ELEMENT{};
  e->lookup = &LevelBase;
  e->nextWord = &NextWord;
  e->transform = &TransformNone;
  // The element owns both pools; ~CTransformTerm deletes them.
  e->wordPool = new tStrPool<WCHAR>;
  e->listPool = new tStrPool<WCHAR>;
}

CTransformTerm::CTransformTerm() {
  // The default element gets no pools on purpose: AddWords takes no terms for it and RunLevel
  // finds nothing, so an index past the chain needs no special case.
  defaultElement = _CHAIN_ELEMENT{};
  defaultElement.lookup = &LevelBase;
  defaultElement.nextWord = &NextWord;
  defaultElement.transform = &TransformNone;
}

CTransformTerm::~CTransformTerm() {
  // Runs over the array's own size and not over count, so slots past count must hold constructed
  // pools or null.
  for (UINT k = 0; k < elements.Count(); ++k) {
    delete elements[k].wordPool;
    delete elements[k].listPool;
  }
}

CTransformTerm::_CHAIN_ELEMENT &CTransformTerm::At(UINT i) {
  _CHAIN_ELEMENT *e = elements.At(i, &Construct);
  if (i >= count) count = i + 1;
  return *e;
}

CHoldPrepareProcess::CHoldPrepareProcess(CTransformTerm &c, UINT i, DWORD flags) : chain(c), index(i) {
  TERM_ELEMENT &e = chain.At(index);
  saved = e.transform;
  // Terms are pooled as segment words are looked up: with morphology replacement and,
  // when hyphens join words, without the hyphens.
  e.transform = TransformOf(flags);
}

// Puts back the transformation that was set when the hold was made. The chain must still exist, so
// holds have to be deleted before BuildChain or Clear deletes it. Along a chain of holds the head
// is undone first, as this body runs before ~vHold deletes the next.
CHoldPrepareProcess::~CHoldPrepareProcess() { chain.ElementAt(index).transform = saved; }

// ---- the index ----

CTermWordIndex::CTermWordIndex() : heap(new iMallocHeap) {
  noChain.lookup = &LevelBase;
  noChain.nextWord = &NextWord;
  noChain.transform = &TransformNone;
}

CTermWordIndex::~CTermWordIndex() {
  Clear();
  heap->Release();
  if (parser) parser->Release();
  while (blocks) {
    BLOCK *next = blocks->next;
    std::free(blocks);
    blocks = next;
  }
}

// Takes a reference of its own and gives up the one to the parser held before. Null just drops the
// parser, after which Lower returns texts unchanged. The locale value stays 0 when the parser does
// not answer S_OK.
void CTermWordIndex::SetParser(IParseTable *p) {
  if (p == parser) return;
  if (parser) parser->Release();
  parser = p;
  localeValue = 0;
  if (!parser) return;
  parser->AddRef();
  DWORD v = 0;
  if (parser->GetLocaleInt(1, &v) == S_OK) localeValue = static_cast<int>(v);
}

// Deletes the chain with its pools and lists. The parser and the memory blocks stay until the
// destructor.
void CTermWordIndex::Clear() {
  localeValue = 0;
  delete chain;
  chain = nullptr;
}

TERM_ELEMENT &CTermWordIndex::ElementAt(UINT i) { return chain ? chain->ElementAt(i) : noChain; }

TERM_ELEMENT &CTermWordIndex::ElementOf(DWORD code) {
  // Otherwise the lowest set bit chooses the element: 0x4 gives element 2 and 0x6 gives element 1.
  // Zero has to be caught first, as the search for a set bit would find none.
  if (!code) return ElementAt(0);
  UINT i = 0;
  while (!(code & (DWORD(1) << i))) ++i;
  return ElementAt(i);
}

// The new chain starts with empty pools and lists, so affixes, morphology and term words must be
// loaded again afterwards. The list of behaviours ends at the first null.
void CTermWordIndex::BuildChain(vEnumLangTermBehaviour &behaviours) {
  delete chain;
  chain = new CTransformTerm;
  for (UINT i = 0;; ++i) {
    CLangTermBehaviour *b = behaviours.At(i);
    if (!b) break;
    TERM_ELEMENT &e = chain->At(i);
    const DWORD flags = b->Flags();
    e.transform = TransformOf(flags);
    e.nextWord = (flags & 0x40) ? &NextWordJoinHyphens : &NextWord;
    e.lookup = LevelOf(flags);
    e.baseSearch = BaseSearchOf(flags);
  }
}

void CTermWordIndex::HoldForLoading(vHold &head, vEnumLangTermBehaviour &behaviours) {
  // Elements created here, without BuildChain, keep LevelBase and whole-word search.
  if (!chain) chain = new CTransformTerm;
  vHold *tail = &head;
  while (tail->next) tail = tail->next;
  for (UINT i = 0;; ++i) {
    CLangTermBehaviour *b = behaviours.At(i);
    if (!b) break;
    tail->next = new CHoldPrepareProcess(*chain, i, b->Flags());
    tail = tail->next;
  }
}

// Memory for the affix and pair arrays. Pieces are not freed singly; the blocks go in the
// destructor, after the chain whose elements point into them. Null when malloc fails.
void *CTermWordIndex::AllocBlock(size_t bytes) {
  // Rounds up to 16 so that the next piece in the block stays aligned: three pointers of 8 bytes
  // take 32 instead of 24.
  bytes = (bytes + 15) & ~size_t(15);
  BLOCK **link = &blocks;
  for (BLOCK *b = blocks; b; b = b->next) {
    if (b->capacity - b->used >= bytes) {
      void *p = b->data + b->used;
      b->used += bytes;
      return p;
    }
    link = &b->next;
  }
  auto *b = static_cast<BLOCK *>(std::malloc(offsetof(BLOCK, data) + (bytes ? bytes : 16)));
  if (!b) return nullptr;
  b->capacity = bytes;
  b->used = bytes;
  b->next = nullptr;
  *link = b;
  return b->data;
}

// Works on a copy and leaves the text as it was. Without a parser or on failure the text itself is
// returned, which may have no zero at length, so callers keep using their own length. The text
// must not lie in scratch; that is why transformed words and lowered words have separate buffers.
const WCHAR *CTermWordIndex::Lower(const WCHAR *text, UINT length, tArr<WCHAR> &scratch) {
  if (!parser) return text;
  Room(scratch, length + 1);
  if (length) std::memcpy(scratch.Items(), text, length * sizeof(WCHAR));
  scratch[length] = 0;
  if (FAILED(parser->ToLower(scratch.Items(), length))) return text;
  return scratch.Items();
}

const WCHAR *CTermWordIndex::LowerZ(const WCHAR *text, tArr<WCHAR> &scratch) { return Lower(text, Len(text), scratch); }

void CTermWordIndex::LoadAffixes(IParseTable *language, vEnumLangTermBehaviour &behaviours, bool suffixes) {
  if (!chain || !language) return;
  const DWORD bit = suffixes ? 0x2 : 0x1;
  tArr<const WCHAR *> list;
  for (UINT i = 0;; ++i) {
    CLangTermBehaviour *b = behaviours.At(i);
    if (!b) break;
    TERM_ELEMENT &e = chain->ElementAt(i);
    // The default element is shared by all indexes past the chain and must not receive lists.
    if (chain->IsDefault(e)) continue;
    const WCHAR **&items = suffixes ? e.suffixes : e.prefixes;
    UINT &count = suffixes ? e.suffixCount : e.prefixCount;
    // Emptied before any test, so a behaviour without the flag, a missing table or failed memory
    // leaves an empty list and not a stale one.
    items = nullptr;
    count = 0;
    if (!(b->Flags() & bit)) continue;
    ITableDataW *table = nullptr;
    if (FAILED(language->QueryTable(suffixes ? 0x10008 : 0x10007, IID_ITableDataW, reinterpret_cast<void **>(&table))) ||
        !table)
      continue;
    int columns = 0, rows = 0;
    UINT n = 0;
    if (table->GetSize(&columns, &rows) == S_OK && rows > 0 && columns > 0) {
      list.SetSize(static_cast<UINT>(rows));
      for (int r = 0; r < rows; ++r) {
        const WCHAR *text = table->GetText(0, r);
        if (!text) continue;
        // Without flag 0x4 LookupSegment also looks words up in lower case, so the affixes must be
        // in lower case to fit them.
        if (!(b->Flags() & 0x4)) text = LowerZ(text, lowerScratch);
        if (!*text) continue;
        // The pooled text is listed and not the lowered one, since the next row overwrites
        // lowerScratch.
        list[n++] = e.listPool->Add(text);
      }
    }
    table->Release();
    if (!n) continue;
    // The searches walk the list from front to back, so this is also the order in which affixes
    // are tried.
    std::sort(list.Items(), list.Items() + n, [](const WCHAR *a, const WCHAR *b) { return Compare(a, b) < 0; });
    // The working list is reused for the next behaviour, so the element needs an array of its own.
    auto *block = static_cast<const WCHAR **>(AllocBlock(n * sizeof(const WCHAR *)));
    if (!block) continue;
    std::memcpy(block, list.Items(), n * sizeof(const WCHAR *));
    items = block;
    count = n;
  }
}

void CTermWordIndex::LoadPrefixes(IParseTable *language, vEnumLangTermBehaviour &behaviours) {
  LoadAffixes(language, behaviours, false);
}
void CTermWordIndex::LoadSuffixes(IParseTable *language, vEnumLangTermBehaviour &behaviours) {
  LoadAffixes(language, behaviours, true);
}

// Must run before terms are added: the pairs change how words are pooled, and words pooled without
// them would miss segment words transformed with them. Sources keep the case of the table, because
// the transformation is applied before Lower.
void CTermWordIndex::LoadMorphology(IParseTable *language, vEnumLangTermBehaviour &behaviours) {
  if (!chain || !language) return;
  tArr<_STR_PAIR> pairs;
  for (UINT i = 0;; ++i) {
    CLangTermBehaviour *b = behaviours.At(i);
    if (!b) break;
    TERM_ELEMENT &e = chain->ElementAt(i);
    if (chain->IsDefault(e)) continue;
    // Each element keeps the pairs of its own behaviour.
    e.pairs = nullptr;
    e.pairCount = 0;
    if (!(b->Flags() & 0x20)) continue;
    ITableDataW *table = nullptr;
    if (FAILED(language->QueryTable(0x10020, IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table) continue;
    int columns = 0, rows = 0;
    UINT n = 0;
    if (table->GetSize(&columns, &rows) == S_OK && rows > 0 && columns > 1) {
      pairs.SetSize(static_cast<UINT>(rows));
      for (int r = 0; r < rows; ++r) {
        const WCHAR *src = table->GetText(0, r);
        const WCHAR *rep = table->GetText(1, r);
        if (!src || !rep || !*src || !*rep) continue;
        const WCHAR *ps = e.listPool->Add(src);
        const WCHAR *pr = e.listPool->Add(rep);
        pairs[n++] = _STR_PAIR{static_cast<int>(Len(ps)), ps, static_cast<int>(Len(pr)), pr};
      }
    }
    table->Release();
    if (!n) continue;
    // Sorts by source, with a shorter source before a longer one it begins: "ab", "abc", "b". The
    // binary search in FindPair works on this order.
    std::sort(pairs.Items(), pairs.Items() + n, [](const _STR_PAIR &a, const _STR_PAIR &b) {
      UINT k = static_cast<UINT>(std::min(a.sourceLength, b.sourceLength));
      int c = CompareN(a.source, b.source, k);
      if (c) return c < 0;
      return a.sourceLength < b.sourceLength;
    });
    auto *block = static_cast<_STR_PAIR *>(AllocBlock(n * sizeof(_STR_PAIR)));
    if (!block) continue;
    std::memcpy(static_cast<void *>(block), pairs.Items(), n * sizeof(_STR_PAIR));
    e.pairs = block;
    e.pairCount = n;
  }
}

// Splits a term into words, transforms and pools them and lists the pooled pointers in text order,
// closed by null. The early returns of 0 leave words untouched, without that null, and lengths at
// 0x7FFFFFFF and 0, so callers must go by the count.
UINT CTermWordIndex::AddWords(const WCHAR *text, UINT length, IParseTable *language, tArr<PTERMWORD> &words,
                              UINT lengths[2], const CLangTermBehaviour &behaviour, bool lower) {
  lengths[0] = 0x7FFFFFFF;
  lengths[1] = 0;
  const int m = behaviour.effectiveMinWordLen;
  if (!text || !language || !length) return 0;
  if (m > 0 && static_cast<long long>(length) < m) return 0;
  TERM_ELEMENT &e = ElementOf(behaviour.code);
  // An element without pools (past the chain) takes no terms.
  if (!e.wordPool) return 0;
  DWORD *classes = nullptr;
  ULONG count = 0;
  if (FAILED(language->ClassifyText(text, static_cast<int>(length), heap, &classes, &count)) || !classes) return 0;
  // The cursor reads one class per unit, so a shorter array would be read past its end.
  if (count < length) {
    heap->Free(classes);
    return 0;
  }
  CWordBreak wb(text, length, classes);
  wb.SetEatChars(behaviour.EatChars());
  // Each word takes at least one unit, so length entries and the closing null are enough.
  if (words.Count() < length + 1) words.SetSize(length + 1);
  UINT n = 0, pos = 0;
  while (pos < length) {
    UINT s, end;
    if (e.nextWord(wb, pos, &s, &end) != 0) break;
    // Moved on before the tests below, so a skipped word cannot be found again.
    pos = end;
    UINT wl = end - s;
    if (m > 0 && static_cast<long long>(wl) < m) continue;
    const WCHAR *w = e.transform(e, text + s, &wl, transformScratch);
    // A word that consisted of hyphens alone is empty after dehyphenation and is not pooled.
    if (!wl) continue;
    if (wl < lengths[0]) lengths[0] = wl;
    if (wl > lengths[1]) lengths[1] = wl;
    if (lower) w = Lower(w, wl, lowerScratch);
    words[n++] = e.wordPool->AddN(w, static_cast<int>(wl));
    // Both values must be kept up with each pooled word, because Found refuses lengths not
    // recorded here. A word of 4 units sets bit 4 and raises the longest length to at least 4.
    if (wl > e.longestWord) e.longestWord = wl;
    e.wordLengths |= 1ull << std::min(wl, 63u);
  }
  words[n] = nullptr;
  heap->Free(classes);
  return n;
}

UINT CTermWordIndex::AddTermWords(const WCHAR *text, UINT length, IParseTable *language, tArr<PTERMWORD> &words,
                                  UINT lengths[2], const CLangTermBehaviour &behaviour) {
  return AddWords(text, length, language, words, lengths, behaviour, false);
}

UINT CTermWordIndex::AddTermWordsLower(const WCHAR *text, UINT length, IParseTable *language, tArr<PTERMWORD> &words,
                                       UINT lengths[2], const CLangTermBehaviour &behaviour) {
  return AddWords(text, length, language, words, lengths, behaviour, true);
}

// Goes through the whole segment once per chain element, since each may split and transform it
// differently. The return value counts words over all passes: 5 words split alike by 2 behaviours
// give 10. Both result lists are emptied first, so they are empty on an early return too.
UINT CTermWordIndex::LookupSegment(const WCHAR *text, UINT length, const DWORD *classes, CTermVarianten &exact,
                                   CTermVarianten &lower, vEnumLangTermBehaviour &behaviours) {
  exact.Reset();
  lower.Reset();
  if (!text || !classes || !chain) return 0;
  UINT words = 0;
  CWordBreak wb(text, length, classes);
  LOOKUP_CONTEXT ctx{&candidates, 0, &joinScratch};
  for (UINT i = 0; i < chain->Count(); ++i) {
    CLangTermBehaviour *b = behaviours.At(i);
    if (!b) break;
    TERM_ELEMENT &e = chain->ElementAt(i);
    const DWORD code = BookCode(i);
    const int m = b->effectiveMinWordLen;
    const bool caseSensitive = (b->Flags() & 0x4) != 0;
    // One cursor serves all passes, so the eat characters must be set anew for each behaviour.
    wb.SetEatChars(b->EatChars());
    UINT pos = 0;
    while (pos < length) {
      UINT s, end;
      if (e.nextWord(wb, pos, &s, &end) != 0) break;
      UINT wl = end - s;
      const WCHAR *w = e.transform(e, text + s, &wl, transformScratch);
      ctx.count = 0;
      e.lookup(w, wl, ctx, e, m);
      // Position and length refer to the segment as it stands, not to the transformed word:
      // "e-mail" looked up as "email" is recorded with length 6.
      exact.Append(candidates.Items(), ctx.count, s, end - s, code);
      if (!caseSensitive) {
        const WCHAR *lw = Lower(w, wl, lowerScratch);
        // Starts the candidates at 0 again; the look-up in lower case overwrites the entries just
        // passed to exact.
        ctx.count = 0;
        e.lookup(lw, wl, ctx, e, m);
        lower.Append(candidates.Items(), ctx.count, s, end - s, code);
      }
      pos = end;
      ++words;
    }
  }
  return words;
}
