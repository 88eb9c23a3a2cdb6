// The hot path of every check: class words and word counts of a segment.
#include "classify.h"

#include <cstring>

namespace {
constexpr DWORD kWordBits = 0x1C;
constexpr struct {
  WCHAR first, last;
} kIdeographRanges[] = {{0x3040, 0x30FF}, {0x4E00, 0x9FCB}, {0xAC00, 0xD7A3}};
}  // namespace

CCharTable::CCharTable() : entries(new DWORD[65536]) { Init(); }

void CCharTable::Init() {
  std::memset(entries.get(), 0, 65536 * sizeof(DWORD));
  for (const auto &r : kIdeographRanges)
    for (unsigned c = r.first; c <= r.last; ++c) entries[c] = QVCLS_IDEOGRAPH;
  entries[0] = QVCLS_END;
}

void CCharTable::AddAll(const WCHAR *text, DWORD bits) {
  for (; text && *text; ++text) entries[*text] |= bits;
}

// A word ends where a word character is followed by a different class that is no word
// character, or where an ideograph is followed by anything else.
ULONG CCharTable::Classify(const WCHAR *text, ULONG count, DWORD *out, DWORD *all) const {
  const DWORD *table = entries.get();
  ULONG words = 0;
  DWORD prev = 0, acc = 0;
  for (ULONG i = 0; i < count; ++i) {
    WCHAR c = text[i];
    DWORD cur = kBaseClassTable[c] | table[c];
    out[i] = cur;
    acc |= cur;
    if (cur != prev) {
      if ((prev & kWordBits) && (!(cur & kWordBits) || (prev & QVCLS_IDEOGRAPH))) ++words;
      prev = cur;
    }
  }
  if (prev & kWordBits) ++words;
  *all = acc;
  return words;
}

ULONG CSplitWords::Split(const DWORD *classWords, ULONG count) {
  if (count == 0) return static_cast<ULONG>(runs.size());
  if (runs.size() == runs.capacity()) runs.reserve(runs.size() + runs.capacity() / 2 + 32);
  DWORD start = 0;
  bool word = (classWords[0] & (QVCLS_WORD | QVCLS_DIGIT)) != 0;
  for (ULONG i = 1; i < count; ++i) {
    bool next = (classWords[i] & (QVCLS_WORD | QVCLS_DIGIT)) != 0;
    if (next == word) continue;
    runs.push_back({start, i - start});
    start = i;
    word = next;
  }
  runs.push_back({start, count - start});
  return static_cast<ULONG>(runs.size());
}
