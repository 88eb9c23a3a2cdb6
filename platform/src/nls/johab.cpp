// Code page 1361 (Johab): Hangul composed from its jamo bits; symbols and Hanja
// are KS X 1001 rows re-arranged, converted through code page 949.
#include <algorithm>
#include <iterator>
#include "nls/codec.h"

namespace qv::nls {
namespace {

// Converts between Johab and UTF-16 along two routes. Hangul pairs are split into three 5-bit jamo
// codes and computed by DecodeHangul and EncodeHangul, while the other pairs are moved to a KS X
// 1001 row and column and looked up through the codec for page 949. The codec tries Hangul first
// when encoding and picks the route by lead byte when decoding. In both directions 0 from a helper
// means that the pair or character has no mapping.
constexpr int kFill = -1;
// Differs from kFill, which is a legal code for an absent jamo; a bad code makes the whole pair
// invalid.
constexpr int kBad = -2;

// 5-bit jamo codes of Johab to the index of the jamo in Unicode's syllable formula.
int InitialIndex(int code) { return code == 1 ? kFill : code >= 2 && code <= 20 ? code - 2 : kBad; }
int VowelIndex(int code) {
  // The codes have gaps, so a table is used: code 7 is index 4, but index 5 is code 10. The
  // argument must be 0 to 31, which the caller's mask ensures.
  static constexpr int kVowel[32] = {kBad, kBad, kFill, 0,    1,    2,    3,    4,    kBad, kBad, 5,
                                     6,    7,    8,     9,    10,   kBad, kBad, 11,   12,   13,   14,
                                     15,   16,   kBad,  kBad, 17,   18,   19,   20,   kBad, kBad};
  return kVowel[code];
}
int FinalIndex(int code) {
  // No final is index 0 rather than kFill, as the syllable formula counts it as a value. Code 18
  // is unused, so 17 gives 16 and 19 gives 17.
  if (code == 1) return 0;
  if (code >= 2 && code <= 17) return code - 1;
  if (code >= 19 && code <= 29) return code - 2;
  return kBad;
}
int VowelCode(int index) {
  // Inverse of VowelIndex; the two tables must be changed together.
  static constexpr int kCode[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
  return kCode[index];
}
int FinalCode(int index) { return index == 0 ? 1 : index <= 16 ? index + 1 : index + 2; }

// Compatibility jamo (U+3131..) of initials and finals.
constexpr char16_t kInitialJamo[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
                                       0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// Slot 0 stands for no final and is no character, which is why EncodeHangul starts its search at
// slot 1.
constexpr char16_t kFinalJamo[28] = {0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
                                     0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
                                     0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

char16_t DecodeHangul(unsigned code) {
  const int i = InitialIndex((code >> 10) & 31), v = VowelIndex((code >> 5) & 31), f = FinalIndex(code & 31);
  if (i == kBad || v == kBad || f == kBad) return 0;
  // Example: 0x8861 splits into codes 2, 3 and 1, which are indexes 0, 0 and 0, giving U+AC00.
  if (i >= 0 && v >= 0) return static_cast<char16_t>(0xAC00 + (i * 21 + v) * 28 + f);
  // Without both initial and vowel there is no syllable. A single jamo with fillers elsewhere
  // becomes a compatibility jamo, all fillers become U+3164, and other mixtures such as initial
  // plus final are invalid.
  if (i >= 0) return v == kFill && f == 0 ? kInitialJamo[i] : 0;
  if (v >= 0) return f == 0 ? static_cast<char16_t>(0x314F + v) : 0;
  return f == 0 ? u'\x3164' : kFinalJamo[f];
}

unsigned EncodeHangul(char16_t c) {
  if (c >= 0xAC00 && c <= 0xD7A3) {
    const int s = c - 0xAC00;
    // 588 is 21 vowels times 28 finals. U+D55C is offset 10588, so initial 18, vowel 0 and final
    // 4; their codes 20, 3 and 5 make 0xD065.
    return 0x8000 | ((s / 588 + 2) << 10) | (VowelCode(s % 588 / 28) << 5) | FinalCode(s % 28);
  }
  if (c == 0x3164) return 0x8441;
  if (c >= 0x314F && c <= 0x3163) return 0x8000 | (1 << 10) | (VowelCode(c - 0x314F) << 5) | 1;
  // A consonant in both tables takes its initial form, U+3131 as 0x8841. Clusters found only among
  // the finals, such as U+3133, go to the next search and become 0x8444.
  if (const auto *p = std::find(std::begin(kInitialJamo), std::end(kInitialJamo), c); p != std::end(kInitialJamo))
    return 0x8000 | ((p - kInitialJamo + 2) << 10) | (2 << 5) | 1;
  if (const auto *p = std::find(std::begin(kFinalJamo) + 1, std::end(kFinalJamo), c); p != std::end(kFinalJamo))
    return 0x8000 | (1 << 10) | (2 << 5) | FinalCode(static_cast<int>(p - kFinalJamo));
  return 0;
}

// Johab symbol/Hanja pair <-> KS X 1001 row and column (0x21..0x7E each).
bool JohabToKs(uint8_t lead, uint8_t trail, int &row, int &col) {
  int first;
  if (lead >= 0xD9 && lead <= 0xDE) first = 0x21 + (lead - 0xD9) * 2;
  else if (lead >= 0xE0 && lead <= 0xF9) first = 0x4A + (lead - 0xE0) * 2;
  else return false;
  // Each lead byte holds two rows of 94 columns. Trails from 0xA1 are the second row; the first is
  // split in two, 0x31..0x7E giving columns 0x21..0x6E and 0x91..0xA0 giving 0x6F..0x7E.
  if (trail >= 0xA1 && trail <= 0xFE) row = first + 1, col = trail - 0x80;
  else if (trail >= 0x31 && trail <= 0x7E) row = first, col = trail - 0x10;
  else if (trail >= 0x91 && trail <= 0xA0) row = first, col = trail - 0x22;
  else return false;
  return true;
}

bool KsToJohab(int row, int col, uint8_t &lead, uint8_t &trail) {
  int base;
  if (row >= 0x21 && row <= 0x2C) base = 0x21, lead = static_cast<uint8_t>(0xD9 + (row - 0x21) / 2);
  else if (row >= 0x4A && row <= 0x7D) base = 0x4A, lead = static_cast<uint8_t>(0xE0 + (row - 0x4A) / 2);
  else return false;
  // An odd distance from the base is the second row of the lead: rows 0x21 and 0x22 share 0xD9.
  // The caller must have checked that col is within 0x21..0x7E.
  if ((row - base) % 2) trail = static_cast<uint8_t>(col + 0x80);
  else trail = static_cast<uint8_t>(col <= 0x6E ? col + 0x10 : col + 0x22);
  return true;
}

class JohabCodec final : public Codec {
 public:
  ptrdiff_t ToWide(const uint8_t *src, size_t n, char16_t *dst, size_t cap, bool strict) const override {
    size_t out = 0;
    auto put = [&](char16_t c) {
      // Counting goes on past the capacity, so one loop serves size queries and lets the caller
      // detect a short buffer.
      if (dst && out < cap) dst[out] = c;
      ++out;
    };
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = src[i];
      if (b < 0x80) {
        put(b);
        continue;
      }
      char16_t c = 0;
      // A lead byte at the very end has no trail and counts as invalid.
      if (i + 1 < n) c = DecodePair(b, src[i + 1]);
      if (!c) {
        if (strict) return kInvalid;
        put(u'\xFFFD');
        // Only the lead is consumed, so the next byte is read afresh: 0x84 0x20 gives U+FFFD and
        // then a space.
        continue;
      }
      ++i;
      put(c);
    }
    return static_cast<ptrdiff_t>(out);
  }

  ptrdiff_t FromWide(const char16_t *src, size_t n, char *dst, size_t cap, FromWideOptions &opt) const override {
    size_t out = 0;
    auto put = [&](unsigned b) {
      if (dst && out < cap) dst[out] = static_cast<char>(b);
      ++out;
    };
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = src[i];
      if (c < 0x80) {
        put(c);
        continue;
      }
      unsigned code = EncodeHangul(c);
      if (!code) code = EncodeOther(c);
      if (code) {
        put(code >> 8);
        put(code & 0xFF);
        continue;
      }
      if (opt.strict) return kInvalid;
      opt.used_default = true;
      // An absent or empty default falls back to '?'. A second default byte, if present, is
      // written too, so one character may take two bytes.
      put(opt.default_char && opt.default_char[0] ? static_cast<uint8_t>(opt.default_char[0]) : '?');
      if (opt.default_char && opt.default_char[0] && opt.default_char[1]) put(static_cast<uint8_t>(opt.default_char[1]));
    }
    return static_cast<ptrdiff_t>(out);
  }

  void Describe(CPINFO &info) const override {
    static constexpr BYTE kLeads[] = {0x84, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9};
    info.MaxCharSize = 2;
    info.DefaultChar[0] = '?';
    std::copy(std::begin(kLeads), std::end(kLeads), info.LeadByte);
  }

 private:
  static char16_t DecodePair(uint8_t lead, uint8_t trail) {
    if (lead >= 0x84 && lead <= 0xD3) {
      // The gap at 0x7F and 0x80 and the values outside the ranges are refused before the bits are
      // split.
      if (!((trail >= 0x41 && trail <= 0x7E) || (trail >= 0x81 && trail <= 0xFE))) return 0;
      return DecodeHangul((static_cast<unsigned>(lead) << 8) | trail);
    }
    int row, col;
    if (!JohabToKs(lead, trail, row, col)) return 0;
    const Codec *korean = FindCodec(949);
    if (!korean) return 0;
    const uint8_t euc[2] = {static_cast<uint8_t>(row | 0x80), static_cast<uint8_t>(col | 0x80)};
    char16_t c[2];
    // Strict mode makes an undefined pair fail instead of yielding a replacement character that
    // would look like a real result.
    return korean->ToWide(euc, 2, c, 2, true) == 1 ? c[0] : 0;
  }

  static unsigned EncodeOther(char16_t c) {
    const Codec *korean = FindCodec(949);
    if (!korean) return 0;
    FromWideOptions strict;
    strict.strict = true;
    // Without this a lookalike could be encoded silently instead of reaching the caller's default
    // handling.
    strict.best_fit = false;
    char euc[4];
    if (korean->FromWide(&c, 1, euc, sizeof(euc), strict) != 2) return 0;
    uint8_t lead, trail;
    const int row = static_cast<uint8_t>(euc[0]) - 0x80, col = static_cast<uint8_t>(euc[1]) - 0x80;
    // Page 949 also has pairs outside the KS X 1001 grid. A trail of 0x41, for instance, gives a
    // negative column and is refused.
    if (col < 0x21 || col > 0x7E || !KsToJohab(row, col, lead, trail)) return 0;
    return (static_cast<unsigned>(lead) << 8) | trail;
  }
};

}  // namespace

// The caller owns the new object. It has no fields, so one instance can serve many calls.
const Codec *MakeJohabCodec() { return new JohabCodec; }

}  // namespace qv::nls
