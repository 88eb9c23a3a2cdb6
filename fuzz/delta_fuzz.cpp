// Fuzz target: arbitrary bytes cut into two UTF-16 texts and compared by characters and
// by words; what the records leave out of both texts must read the same, ignoring case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <win32/nls.h>
#include "languageobject.h"
#include "objects/alloc.h"

namespace {
// The text without the ranges of its kind, lower-cased; aborts on a range that is out
// of order or outside the text.
std::u16string Kept(const std::u16string &text, DWORD kind, const DELTA_ITEM *items, ULONG count) {
  std::u16string kept;
  size_t at = 0;
  for (ULONG i = 0; i < count; ++i) {
    if (items[i].kind != 1 && items[i].kind != 2) std::abort();
    if (items[i].kind != kind) continue;
    if (items[i].start < at || items[i].length == 0 || items[i].start + items[i].length > text.size()) std::abort();
    kept.append(text, at, items[i].start - at);
    at = items[i].start + items[i].length;
  }
  kept.append(text, at, std::u16string::npos);
  CharLowerBuffW(kept.data(), static_cast<DWORD>(kept.size()));
  return kept;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iParseTable *parser = qvfuzz::Language();
  static iMallocHeap heap;
  if (size < 1 || size > 8192) return 0;
  // The first byte says which share of the rest is the first text.
  size_t cut = (size - 1) * data[0] / 255;
  std::u16string one(cut / 2, u'\0'), two((size - 1 - cut) / 2, u'\0');
  std::memcpy(one.data(), data + 1, one.size() * 2);
  std::memcpy(two.data(), data + 1 + cut, two.size() * 2);
  for (DWORD mode : {QVDELTA_CHARS, QVDELTA_WORDS}) {
    DELTA_ITEM *items = nullptr;
    ULONG count = 0;
    if (parser->Compare(mode, one.data(), static_cast<int>(one.size()), two.data(), static_cast<int>(two.size()),
                        &heap, &items, &count) != S_OK)
      std::abort();
    if (Kept(one, 1, items, count) != Kept(two, 2, items, count)) std::abort();
    heap.Free(items);
  }
  return 0;
}
