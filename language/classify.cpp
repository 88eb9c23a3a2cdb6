// The hot path of every check: class words and word counts of a segment.
#include "classify.h"

#include "objects/scriptmarks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr DWORD kWordBits = 0x1C;
constexpr DWORD kRunClass = QVCLS_WORD | QVCLS_DIGIT;
static_assert(QVCLS_IDEOGRAPH == 0x100000, "the class library's East Asian mark");
}  // namespace

CCharTable::CCharTable() : entries(new DWORD[65536]) { Init(); }

void CCharTable::Init() {
  std::memcpy(entries.get(), kBaseClassTable, 65536 * sizeof(DWORD));
  MarkEastAsianScripts(entries.get(), 65536);
  entries[0] |= QVCLS_END;
}

void CCharTable::AddAll(const WCHAR *text, DWORD bits) {
  for (; text && *text; ++text) entries[*text] |= bits;
}

// Classification runs in two passes over a segment that stays in the first-level cache:
// the table look-up alone, then word ends and the union of the words four at a time.
// Word boundaries are too frequent to predict, so neither pass branches on them.
namespace {
// A word ends where a word character is followed by a different class that is no word
// character, or where an ideograph is followed by anything else.
inline ULONG EndsWord(DWORD prev, DWORD cur) {
  return static_cast<ULONG>((cur != prev) & ((prev & kWordBits) != 0) &
                            (((cur & kWordBits) == 0) | ((prev & QVCLS_IDEOGRAPH) != 0)));
}

#if defined(__SSE2__)
__m128i Load4(const DWORD *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Word ends between words[i - 1] and words[i] for i in [1, *next), as far as whole groups
// of four reach; *next is where the rest starts.
ULONG CountEnds4(const DWORD *words, ULONG n, ULONG *next, DWORD *all) {
  const __m128i wordBits = _mm_set1_epi32(kWordBits), ideograph = _mm_set1_epi32(QVCLS_IDEOGRAPH);
  const __m128i zero = _mm_setzero_si128();
  __m128i kept = zero, joined = zero;
  ULONG i = 1;
  for (; i + 4 <= n; i += 4) {
    __m128i cur = Load4(words + i), prev = Load4(words + i - 1);
    __m128i same = _mm_cmpeq_epi32(cur, prev);
    __m128i prevNoWord = _mm_cmpeq_epi32(_mm_and_si128(prev, wordBits), zero);
    __m128i curNoWord = _mm_cmpeq_epi32(_mm_and_si128(cur, wordBits), zero);
    __m128i prevNoIdeograph = _mm_cmpeq_epi32(_mm_and_si128(prev, ideograph), zero);
    __m128i noEnd = _mm_or_si128(_mm_or_si128(same, prevNoWord), _mm_andnot_si128(curNoWord, prevNoIdeograph));
    kept = _mm_sub_epi32(kept, noEnd);  // all ones per lane without an end: counts up
    joined = _mm_or_si128(joined, cur);
  }
  alignas(16) DWORD lanes[4], unions[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(lanes), kept);
  _mm_store_si128(reinterpret_cast<__m128i *>(unions), joined);
  *next = i;
  *all |= unions[0] | unions[1] | unions[2] | unions[3];
  return (i - 1) - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

// The words of words[0, n) and their union.
ULONG CountWords(const DWORD *words, ULONG n, DWORD *all) {
  *all = 0;
  if (n == 0) return 0;
  DWORD acc = words[0];
  ULONG ends = 0, i = 1;
#if defined(__SSE2__)
  ends = CountEnds4(words, n, &i, &acc);
#endif
  for (; i < n; ++i) {
    ends += EndsWord(words[i - 1], words[i]);
    acc |= words[i];
  }
  *all = acc;
  return ends + ((words[n - 1] & kWordBits) != 0);
}
}  // namespace

ULONG CCharTable::Classify(const WCHAR *text, ULONG count, DWORD *out, DWORD *all) const {
  const DWORD *table = entries.get();
  for (ULONG i = 0; i < count; ++i) out[i] = table[text[i]];
  return CountWords(out, count, all);
}

ULONG CCharTable::ClassifyToEnd(const WCHAR *text, DWORD *out, DWORD *all, ULONG *count) const {
  const DWORD *table = entries.get();
  ULONG i = 0;
  for (WCHAR c; (c = text[i]) != 0; ++i) out[i] = table[c];
  *count = i;
  return CountWords(out, i, all);
}

namespace {
// Bit k set where words[k] is a word character, for n <= 64.
uint64_t RunBits(const DWORD *words, ULONG n) {
  uint64_t bits = 0;
  ULONG k = 0;
#if defined(__SSE2__)
  const __m128i runClass = _mm_set1_epi32(kRunClass), zero = _mm_setzero_si128();
  auto gap = [&](ULONG at) { return _mm_cmpeq_epi32(_mm_and_si128(Load4(words + at), runClass), zero); };
  for (; k + 16 <= n; k += 16) {
    __m128i low = _mm_packs_epi32(gap(k), gap(k + 4)), high = _mm_packs_epi32(gap(k + 8), gap(k + 12));
    bits |= static_cast<uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(low, high)) & 0xFFFF) << k;
  }
  for (; k + 4 <= n; k += 4)
    bits |= static_cast<uint64_t>(~_mm_movemask_ps(_mm_castsi128_ps(gap(k))) & 0xF) << k;
#endif
  for (; k < n; ++k) bits |= static_cast<uint64_t>((words[k] & kRunClass) != 0) << k;
  return bits;
}
}  // namespace

// The word bits of 64 positions at a time: a run ends at every change between them, so
// the work follows the number of runs, not of positions.
ULONG CSplitWords::Split(const DWORD *classWords, ULONG count) {
  if (count == 0) return size;
  if (capacity - size < count) {
    ULONG grown = std::max<ULONG>(size + count, size + capacity / 2 + 32);
    std::unique_ptr<_SAS[]> bigger(new _SAS[grown]);
    std::copy(runs.get(), runs.get() + size, bigger.get());
    runs = std::move(bigger);
    capacity = grown;
  }
  _SAS *out = runs.get() + size;
  ULONG n = 0;
  DWORD start = 0;
  uint64_t carry = (classWords[0] & kRunClass) != 0;  // the word bit before each block
  for (ULONG base = 0; base < count; base += 64) {
    ULONG length = std::min<ULONG>(64, count - base);
    uint64_t bits = RunBits(classWords + base, length);
    uint64_t changes = bits ^ ((bits << 1) | carry);
    if (length < 64) changes &= (uint64_t{1} << length) - 1;
    carry = bits >> 63;
    for (; changes; changes &= changes - 1) {
      DWORD at = base + static_cast<DWORD>(std::countr_zero(changes));
      out[n++] = {start, at - start};
      start = at;
    }
  }
  out[n++] = {start, count - start};
  size += n;
  return size;
}
