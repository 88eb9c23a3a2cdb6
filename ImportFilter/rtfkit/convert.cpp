// The segment converter of the translation-memory filters.
#include "rtfparser.h"
#include "rtfclass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace rtfkit {
namespace {

// The reader's byte classes; CR and LF are delimiters here like space and TAB.
enum : uint32_t { kLetter = kClsLetter, kWordChar = kClsWord, kSpace = kClsDelimiter };

uint32_t ClassOf(WCHAR c) { return c > 255 ? 0 : kRtfClass[c]; }

int HexValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct FIXED_WORD {
  std::string_view word;
  const char16_t *replacement;
  uint32_t flags;
};
constexpr FIXED_WORD kFixedWords[] = {
    {"line", u"\r\n", 0},     {"enspace", u"\u00A0", 0},   {"qmspace", u"", 0},      {"bullet", u"\u2022", 0},
    {"emdash", u"\u2014", 0}, {"endash", u"\u2013", 0},    {"ldblquote", u"\u201C", 0}, {"rdblquote", u"\u201D", 0},
    {"lquote", u"\u2018", 0}, {"rquote", u"\u2019", 0},    {"tab", u"\t", 0},        {"column", u"\t", 0},
    {"row", u"\r\n", 0},      {"par", u"\r\n", 0},         {"sect", u"\r\n", 0},     {"v", u"", CRTFParser::kHidden},
    {"xe", u"", CRTFParser::kHidden},
};

// Whether word is a prefix of the control word name[0..length) (its letters and digits).
bool IsPrefixOf(std::string_view word, const WCHAR *name, size_t length) {
  if (word.size() > length) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (name[i] != static_cast<WCHAR>(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// Per first letter a to z, the entries of kFixedWords starting with it (bit i: entry i).
struct FIRST_LETTERS {
  uint32_t entries[26] = {};
  constexpr FIRST_LETTERS() {
    for (uint32_t i = 0; i < sizeof(kFixedWords) / sizeof(kFixedWords[0]); ++i)
      entries[kFixedWords[i].word[0] - 'a'] |= 1u << i;
  }
};
constexpr FIRST_LETTERS kFirstLetters;
static_assert(sizeof(kFixedWords) / sizeof(kFixedWords[0]) <= 32);

bool IsPlain(WCHAR c) { return c != '{' && c != '}' && c != '\\'; }

// A control word read as name and number: \u and \uc are the converter's own.
struct UNICODE_WORD {
  enum Kind { kOther, kCharacter, kFallbackCount } kind = kOther;
  int32_t number = 0;
};
UNICODE_WORD ReadUnicodeWord(const WCHAR *name, size_t length) {
  size_t letters = 0;
  while (letters < length && (ClassOf(name[letters]) & kLetter)) ++letters;
  const bool character = letters == 1 && name[0] == 'u';
  const bool count = letters == 2 && name[0] == 'u' && name[1] == 'c';
  if (!character && !count) return {};
  size_t i = letters;
  const bool negative = i < length && name[i] == '-';
  if (negative) ++i;
  if (i >= length || name[i] < '0' || name[i] > '9') return {};
  int64_t n = 0;
  for (; i < length && name[i] >= '0' && name[i] <= '9'; ++i) n = std::min<int64_t>(n * 10 + (name[i] - '0'), 1 << 20);
  if (negative) n = -n;
  return {character ? UNICODE_WORD::kCharacter : UNICODE_WORD::kFallbackCount, static_cast<int32_t>(n)};
}

// The character of \uN: N is a signed 16-bit number (negative for units above U+7FFF).
WCHAR UnicodeOf(int32_t n) {
  if (n < 0) n += 65536;
  return n < 0 || n > 0xFFFF ? static_cast<WCHAR>(0xFFFD) : static_cast<WCHAR>(n);
}

}  // namespace

void CRTFParser::AddControlWord(const std::string &word, DWORD bits) {
  for (auto &entry : controlWords) {
    if (word.compare(0, entry.word.size(), entry.word) == 0 && entry.word.size() <= word.size()) {
      entry.bits = bits;
      return;
    }
  }
  controlWords.insert(controlWords.begin(), CODEPF{word, bits});
}

void CRTFParser::ApplyWord(const WCHAR *text, uint32_t start, uint32_t end, DWORD inputFormat, uint64_t &state,
                           WCHAR *out, DWORD *formats, uint32_t &o) {
  DWORD format = inputFormat | static_cast<DWORD>(state >> 32);
  // Both tables are matched before a replacement is written: it may overwrite the word's
  // first letters. The word's characters are all below 128.
  const WCHAR *name = text + start;
  size_t length = end - start;
  const FIXED_WORD *found = nullptr;
  // A word starts with a letter; only the table's entries with that letter can match, and
  // the first of them that does is taken, as in table order.
  uint32_t candidates = length && name[0] >= 'a' && name[0] <= 'z' ? kFirstLetters.entries[name[0] - 'a'] : 0;
  for (; candidates; candidates &= candidates - 1) {
    const FIXED_WORD &fixed = kFixedWords[std::countr_zero(candidates)];
    if (IsPrefixOf(fixed.word, name, length)) {
      found = &fixed;
      break;
    }
  }
  const CODEPF *style = nullptr;
  for (const auto &entry : controlWords)
    if (IsPrefixOf(entry.word, name, length)) {
      style = &entry;
      break;
    }
  if (found) {
    for (const char16_t *r = found->replacement; *r; ++r) {
      out[o] = *r;
      formats[o++] = format;
    }
    state |= found->flags;
  }
  if (style) {
    state |= kInUtStyle;
    state |= static_cast<uint64_t>(style->bits) << 32;
  }
}

uint32_t CRTFParser::Convert(WCHAR *text, uint32_t length, DWORD *formats) {
  uint64_t state = 0;
  uint32_t fallback = 1;  // \ucN of the current group
  uint32_t skipping = 0;  // fallback characters of the last \uN still to pass over
  stack.clear();
  uint32_t o = 0, j = 0;
  auto write = [&](WCHAR c, DWORD inputFormat) {
    text[o] = c;
    formats[o++] = inputFormat | static_cast<DWORD>(state >> 32);
  };
  // One escape, symbol or control word met while a fallback is passed over counts as one
  // character of it.
  auto passedOver = [&]() {
    if (!skipping) return false;
    --skipping;
    return true;
  };
  while (j < length) {
    WCHAR c = text[j];
    if (c == '{') {
      stack.push_back({state, fallback});
      skipping = 0;
      ++j;
    } else if (c == '}') {
      if (stack.empty()) {
        state = 0;
        fallback = 1;
      } else {
        state = stack.back().state;
        fallback = stack.back().fallback;
        stack.pop_back();
      }
      skipping = 0;
      ++j;
    } else if (c == '\\') {
      // A run of control sequences.
      while (j < length && (text[j] == '\\' || text[j] == '{')) {
        if (text[j] == '{') {
          skipping = 0;
          if (j + 2 < length && text[j + 1] == '\\' && text[j + 2] == '*') {
            // A destination group: up to the first '}' after an even number of backslashes.
            uint32_t k = j + 3;
            uint32_t backslashes = 0;
            while (k < length && !(text[k] == '}' && backslashes % 2 == 0)) {
              backslashes = text[k] == '\\' ? backslashes + 1 : 0;
              ++k;
            }
            j = k < length ? k + 1 : length;
          } else {
            ++j;
          }
          continue;
        }
        // text[j] is a backslash.
        if (j + 1 >= length) {  // a backslash at the end: nothing follows
          j = length;
          break;
        }
        WCHAR next = text[j + 1];
        DWORD inputFormat = formats[j + 1];
        if (next == '\'') {
          // Two hex digits inside the text; anything short of them reads nothing past it.
          int high = j + 2 < length ? HexValue(text[j + 2]) : -1;
          int low = j + 3 < length ? HexValue(text[j + 3]) : -1;
          if (high >= 0 && low >= 0) {
            if (!passedOver()) write(static_cast<WCHAR>(high * 16 + low), inputFormat);
            j += 4;
          } else if (j + 4 > length) {  // cut off by the end of the text
            j = length;
          } else {
            j += 2;
          }
        } else if (next == '\\' || next == '{' || next == '}') {
          if (!passedOver()) write(next, inputFormat);
          j += 2;
        } else if (ClassOf(next) & kLetter) {
          uint32_t end = j + 1;
          while (end < length && (ClassOf(text[end]) & kWordChar)) ++end;
          const UNICODE_WORD word = ReadUnicodeWord(text + j + 1, end - j - 1);
          if (passedOver()) {
            // A control word inside the fallback has no effect.
          } else if (word.kind == UNICODE_WORD::kCharacter) {
            const WCHAR unit = UnicodeOf(word.number);
            if (unit) write(unit, inputFormat);
            skipping = fallback;
          } else if (word.kind == UNICODE_WORD::kFallbackCount) {
            fallback = static_cast<uint32_t>(std::clamp(word.number, 0, 16));
          } else {
            ApplyWord(text, j + 1, end, inputFormat, state, text, formats, o);
          }
          j = end;
        } else if (next == '-' || next == '_' || next == '~') {
          if (!passedOver()) write(next == '-' ? 0x00AD : next == '_' ? 0x2011 : 0x00A0, inputFormat);
          j += 2;
        } else {
          passedOver();
          j += 2;
        }
      }
      if (j < length && (ClassOf(text[j]) & kSpace)) ++j;
    } else if (skipping) {
      // A plain character of a fallback.
      --skipping;
      ++j;
    } else {
      // A run of plain characters, copied down with the state's format word.
      uint32_t end = j + 1;
      while (end < length && IsPlain(text[end])) ++end;
      if (!(state & kHidden)) {
        DWORD add = static_cast<DWORD>(state >> 32);
        uint32_t to = o;
        if (to == j && !add) {
          to = end;  // already in place
        } else if (!add) {
          std::memmove(text + to, text + j, (end - j) * sizeof(WCHAR));
          std::memmove(formats + to, formats + j, (end - j) * sizeof(DWORD));
          to += end - j;
        } else {
          for (uint32_t k = j; k < end; ++k, ++to) {
            text[to] = text[k];
            formats[to] = formats[k] | add;
          }
        }
        o = to;
      }
      j = end;
    }
  }
  text[o] = 0;
  formats[o] = 0;
  return o;
}

}  // namespace rtfkit
