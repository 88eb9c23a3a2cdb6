// Corrections of coded targets from arbitrary bytes: a coded text with marks (or none), a
// span and a new text go through the new-text builder; the result is checked against what a
// correction promises (the text before the span, the kept tags in order, the rest behind),
// then compared with the original as the change log compares, and its visible text taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "correction.h"

namespace {
class CReader {
 public:
  CReader(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool Empty() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Unit() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t Word() { return static_cast<uint32_t>(Unit()) | (static_cast<uint32_t>(Unit()) << 16); }

 private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

// Marks mostly from the bits that mean something, sometimes any word.
DWORD Mark(CReader &in) {
  const uint8_t pick = in.Byte();
  switch (pick & 7) {
    case 0: return kMarkProtected;
    case 1: return kMarkHidden;
    case 2: return kMarkTextEnd;
    case 3: return in.Word();
    default: return 0;
  }
}

bool KeptMark(DWORD mark) { return (mark & (kMarkProtected | kMarkHidden)) != 0; }

void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CReader in(data, size);
  const uint8_t flags = in.Byte();
  const size_t length = in.Byte() % 64;
  std::u16string text;
  std::vector<DWORD> marks;
  marks.reserve(64);  // an empty coded text with marks still has its (empty) mark array
  for (size_t i = 0; i < length; ++i) {
    text += static_cast<char16_t>(in.Unit() % 8 == 0 ? u'<' : 0x41 + in.Byte() % 26);
    marks.push_back(Mark(in));
  }
  const bool withMarks = (flags & 1) != 0;
  int32_t key1 = static_cast<int32_t>(in.Byte() % 72) - 4;
  int32_t key2 = key1 + static_cast<int32_t>(in.Byte() % 72) - 4;
  if (flags & 2) key1 = static_cast<int32_t>(in.Word());
  if (flags & 4) key2 = static_cast<int32_t>(in.Word());
  std::u16string replacement;
  for (size_t n = in.Byte() % 16; n > 0 && !in.Empty(); --n) replacement += static_cast<char16_t>(in.Unit());
  replacement.erase(std::find(replacement.begin(), replacement.end(), u'\0'), replacement.end());

  const CODED_TEXT coded{text.c_str(), withMarks ? marks.data() : nullptr, text.size()};
  std::u16string built;
  std::vector<DWORD> builtMarks;
  const bool fits = key1 >= 0 && key2 >= key1 && static_cast<size_t>(key2) <= length;
  Check(BuildCorrectedText(coded, key1, key2, replacement.c_str(), built, builtMarks) == fits);
  Check(!CodedTargetsDiffer(coded, coded));
  const std::u16string visible = VisibleText(coded);
  Check(visible.size() <= length);
  if (!fits) {
    Check(built.empty() && builtMarks.empty());
    return 0;
  }
  // The text before the span and the new text stand first.
  const size_t start = static_cast<size_t>(key1);
  Check(built.compare(0, start, text, 0, start) == 0);
  Check(built.compare(start, replacement.size(), replacement) == 0);
  Check(built.size() >= start + replacement.size());
  if (withMarks) {
    Check(builtMarks.size() == built.size());
    // Every kept character of the original survives, in order.
    size_t keptBefore = 0, keptAfter = 0;
    for (DWORD m : marks) keptBefore += KeptMark(m);
    for (size_t i = start + replacement.size(); i < builtMarks.size(); ++i) keptAfter += KeptMark(builtMarks[i]);
    for (size_t i = 0; i < start; ++i) keptAfter += KeptMark(builtMarks[i]);
    Check(keptAfter == keptBefore);
  } else {
    Check(builtMarks.empty());
    const size_t removed = static_cast<size_t>(key2 - key1);
    Check(built.size() == length - removed + replacement.size());
  }
  const CODED_TEXT after{built.c_str(), withMarks ? builtMarks.data() : nullptr, built.size()};
  Check(CodedTargetsDiffer(coded, after) == CodedTargetsDiffer(after, coded));
  Check(!CodedTargetsDiffer(after, after));
  Check(VisibleText(after).size() <= built.size());
  return 0;
}
