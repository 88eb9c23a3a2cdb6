// Words of a text over the platform's word boundaries and character types.
#include "objects/words.h"

#include <algorithm>
#include <win32/win32.h>

// Finds word starts and ends by taking the platform's break marks for the whole text and scanning
// them from the given position. No marks are kept between calls, so a search that passes its
// argument checks splits the full text again. WordStartOf and WordEndOf also turn the marks into a
// flag per character, which tells words from the gaps between them.
std::vector<BYTE> WordMarksOf(const WCHAR *text, UINT length) {
  std::vector<BYTE> marks(size_t(length) + 1, 0);
  if (!text || length > UINT(INT32_MAX - 1) || !GetWordBreaks(text, int(length), marks.data()))
    std::fill(marks.begin(), marks.end(), BYTE(0));
  return marks;
}

UINT NextWordStartOf(const WCHAR *text, UINT length, UINT pos) {
  if (!text || pos >= length) return std::min(pos, length);
  const std::vector<BYTE> marks = WordMarksOf(text, length);
  // The scan begins after pos, so a pos that is itself a word start still moves on to the next
  // word.
  for (UINT k = pos + 1; k < length; ++k)
    if (marks[k] & WORDBREAK_START) return k;
  return length;
}

UINT PrevWordStartOf(const WCHAR *text, UINT length, UINT pos) {
  if (!text || pos == 0) return 0;
  pos = std::min(pos, length);
  const std::vector<BYTE> marks = WordMarksOf(text, length);
  for (UINT k = pos - 1; k >= 1; --k)
    if (marks[k] & WORDBREAK_START) return k;
  return 0;
}

namespace {
// For each character: whether it belongs to a word.
std::vector<bool> InWords(const std::vector<BYTE> &marks, UINT length) {
  std::vector<bool> in(length, false);
  bool inside = false;
  for (UINT i = 0; i < length; ++i) {
    // The end mark is handled before the start mark: where one word ends and the next starts at
    // the same position, the character must count as inside. "ab cd", with starts at 0 and 3 and
    // ends at 2 and 5, gives 1 1 0 1 1.
    if (marks[i] & WORDBREAK_END) inside = false;
    if (marks[i] & WORDBREAK_START) inside = true;
    in[i] = inside;
  }
  return in;
}
}  // namespace

UINT WordStartOf(const WCHAR *text, UINT length, UINT pos) {
  if (!text || pos == 0 || pos > length) return pos;
  const std::vector<BYTE> marks = WordMarksOf(text, length);
  const std::vector<bool> in = InWords(marks, length);
  UINT j = pos;
  // pos may equal length here, which is valid because the marks have length + 1 entries.
  if (marks[j] & WORDBREAK_START) return j;
  // Looks at the character before j, so a pos just behind a word still finds it: in "ab cd", pos 5
  // steps to 4, then to 3, where the start mark stops it.
  while (j > 0 && in[j - 1]) {
    --j;
    if (marks[j] & WORDBREAK_START) break;
  }
  return j;
}

UINT WordEndOf(const WCHAR *text, UINT length, UINT pos) {
  if (!text || pos >= length) return pos;
  const std::vector<BYTE> marks = WordMarksOf(text, length);
  const std::vector<bool> in = InWords(marks, length);
  if (!in[pos]) return pos;
  UINT j = pos + 1;
  while (j < length && !(marks[j] & WORDBREAK_END)) ++j;
  return j;
}

bool IsDictionaryScriptAbove(WCHAR c) {
  struct Range {
    WCHAR first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0E00, 0x0EFF},  // Thai, Lao
      {0x1000, 0x109F},  // Myanmar
      {0x1780, 0x17FF},  // Khmer
      {0x19E0, 0x19FF},  // Khmer symbols
      {0x3005, 0x3007},  // ideographic iteration and number marks
      {0x3040, 0x30FF},  // Hiragana, Katakana
      {0x31F0, 0x31FF},  // Katakana extensions
      {0x3400, 0x4DBF},  // CJK extension A
      {0x4E00, 0x9FFF},  // CJK ideographs
      {0xF900, 0xFAFF},  // CJK compatibility ideographs
      {0xFF66, 0xFF9F},  // half-width Katakana
  };
  for (const Range &r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

bool IsLetterOrDigit(WCHAR c) { return IsCharAlphaNumericW(c) != FALSE; }
bool IsLetter(WCHAR c) { return IsCharAlphaW(c) != FALSE; }
bool IsUpperLetter(WCHAR c) { return IsCharUpperW(c) != FALSE; }
bool IsLowerLetter(WCHAR c) { return IsCharLowerW(c) != FALSE; }

WCHAR ToUpperChar(WCHAR c) {
  // The buffer function takes a count, so a single unit needs no closing zero.
  WCHAR one[1] = {c};
  CharUpperBuffW(one, 1);
  return one[0];
}

WCHAR ToLowerChar(WCHAR c) {
  WCHAR one[1] = {c};
  CharLowerBuffW(one, 1);
  return one[0];
}
