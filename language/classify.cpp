// The hot path of every check: class words and word counts of a segment.
#include "classify.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kWordBits = 0x1C;
constexpr struct {
  WCHAR first, last;
} kIdeographRanges[] = {{0x3040, 0x30FF}, {0x4E00, 0x9FCB}, {0xAC00, 0xD7A3}};
}  // namespace

CCharTable::CCharTable() : entries(new DWORD[65536]) { Init(); }

void CCharTable::Init() {
  std::memcpy(entries.get(), kBaseClassTable, 65536 * sizeof(DWORD));
  for (const auto &r : kIdeographRanges)
    for (unsigned c = r.first; c <= r.last; ++c) entries[c] |= QVCLS_IDEOGRAPH;
  entries[0] |= QVCLS_END;
}

void CCharTable::AddAll(const WCHAR *text, DWORD bits) {
  for (; text && *text; ++text) entries[*text] |= bits;
}

// A word ends where a word character is followed by a different class that is no word
// character, or where an ideograph is followed by anything else. Counted without
// branches: word boundaries are too frequent to predict.
namespace {
// One loop for both ends of a text: a length, or U+0000.
template <bool kToEnd>
ULONG ClassifyLoop(const DWORD *table, const WCHAR *text, ULONG count, DWORD *out, DWORD *all, ULONG *length) {
  ULONG words = 0;
  DWORD prev = 0, acc = 0;
  ULONG i = 0;
  for (; kToEnd || i < count; ++i) {
    WCHAR c = text[i];
    if (kToEnd && c == 0) break;
    DWORD cur = table[c];
    out[i] = cur;
    acc |= cur;
    words += static_cast<ULONG>((cur != prev) & ((prev & kWordBits) != 0) &
                                (((cur & kWordBits) == 0) | ((prev & QVCLS_IDEOGRAPH) != 0)));
    prev = cur;
  }
  if (prev & kWordBits) ++words;
  *all = acc;
  *length = i;
  return words;
}
}  // namespace

ULONG CCharTable::Classify(const WCHAR *text, ULONG count, DWORD *out, DWORD *all) const {
  ULONG length = 0;
  return ClassifyLoop<false>(entries.get(), text, count, out, all, &length);
}

ULONG CCharTable::ClassifyToEnd(const WCHAR *text, DWORD *out, DWORD *all, ULONG *count) const {
  return ClassifyLoop<true>(entries.get(), text, 0, out, all, count);
}

// Every position writes the run that would end there; the end only advances at a change
// of word class, so the loop has no branch on the text.
ULONG CSplitWords::Split(const DWORD *classWords, ULONG count) {
  if (count == 0) return size;
  if (capacity - size < count) {
    ULONG grown = std::max<ULONG>(size + count, size + capacity / 2 + 32);
    std::unique_ptr<_SAS[]> bigger(new _SAS[grown]);
    std::copy(runs.get(), runs.get() + size, bigger.get());
    runs = std::move(bigger);
    capacity = grown;
  }
  constexpr DWORD kWordClass = QVCLS_WORD | QVCLS_DIGIT;
  _SAS *out = runs.get() + size;
  ULONG n = 0;
  DWORD start = 0;
  bool word = (classWords[0] & kWordClass) != 0;
  for (ULONG i = 1; i < count; ++i) {
    bool next = (classWords[i] & kWordClass) != 0;
    out[n] = {start, i - start};
    bool change = next != word;
    n += change;
    start = change ? i : start;
    word = next;
  }
  out[n++] = {start, count - start};
  size += n;
  return size;
}
