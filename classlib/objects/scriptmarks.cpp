// The script mark of East Asian characters in character-class tables.
#include "objects/scriptmarks.h"

namespace {
constexpr DWORD kEastAsianMark = 0x100000;
constexpr struct {
  UINT first, last;
} kRanges[] = {{0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x4E00, 0x9FCB}, {0xAC00, 0xD7A3}};
}  // namespace

void MarkEastAsianScripts(DWORD *table, UINT length) {
  if (!table) return;
  for (const auto &r : kRanges)
    for (UINT c = r.first; c <= r.last && c < length; ++c) table[c] |= kEastAsianMark;
}
