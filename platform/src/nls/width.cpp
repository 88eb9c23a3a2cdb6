// Fullwidth/halfwidth and hiragana/katakana conversion of East Asian text.
#include <iterator>
#include <unicode/normalizer2.h>
#include "locale/locale.h"
#include "nls/text.h"

namespace qv::nls {
namespace {

// Halfwidth katakana U+FF61..U+FF9F and their fullwidth forms.
constexpr char16_t kHalfKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
// Entry i of kHalfKana belongs to U+FF61 + i, so the table's order must not change.
constexpr char16_t kHalfKanaFirst = 0xFF61;

// Symbols with their own fullwidth forms at U+FFE0..U+FFE6.
constexpr char16_t kWideSymbols[][2] = {{0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x00AF, 0xFFE3},
                                        {0x00A6, 0xFFE4}, {0x00A5, 0xFFE5}, {0x20A9, 0xFFE6}};

// Searches the table backwards, from full to half. 0 can mean "none" because no halfwidth form is
// 0.
char16_t HalfKanaOf(char16_t full) {
  for (size_t i = 0; i < std::size(kHalfKana); ++i)
    if (kHalfKana[i] == full) return static_cast<char16_t>(kHalfKanaFirst + i);
  return 0;
}

const icu::Normalizer2 *Nfc() {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(err);
  // On null both width conversions still work, but voiced kana are neither split nor joined.
  return U_SUCCESS(err) ? n : nullptr;
}

}  // namespace

// The result can be longer than the input, since a voiced kana becomes two units.
std::u16string ToHalfwidth(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const icu::Normalizer2 *nfc = Nfc();
  for (char16_t c : text) {
    if (c >= 0xFF01 && c <= 0xFF5E) {
      // The fullwidth forms lie 0xFEE0 above ASCII: U+FF21 becomes U+0041.
      out += static_cast<char16_t>(c - 0xFEE0);
    } else if (c == 0x3000) {
      out += u' ';
    } else if (const char16_t half = HalfKanaOf(c)) {
      out += half;
    } else if (c >= 0x30A1 && c <= 0x30FA && nfc) {
      // A voiced kana: its base and a separate voicing mark.
      icu::UnicodeString parts;
      char16_t half_base = 0;
      // U+30AC splits into U+30AB and U+3099 and comes out as U+FF76 U+FF9E. A kana whose base has
      // no halfwidth form is kept as it is.
      if (nfc->getDecomposition(c, parts) && parts.length() == 2) half_base = HalfKanaOf(parts.charAt(0));
      if (half_base && parts.charAt(1) == 0x3099) out += {half_base, u'\xFF9E'};
      else if (half_base && parts.charAt(1) == 0x309A) out += {half_base, u'\xFF9F'};
      else out += c;
    } else {
      bool mapped = false;
      for (const auto &pair : kWideSymbols)
        if (pair[1] == c) out += pair[0], mapped = true;
      if (!mapped) out += c;
    }
  }
  return out;
}

std::u16string ToFullwidth(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const icu::Normalizer2 *nfc = Nfc();
  // Runs by index because a voicing mark after a kana may be consumed together with it.
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x21 && c <= 0x7E) {
      out += static_cast<char16_t>(c + 0xFEE0);
    } else if (c == u' ') {
      out += u'\x3000';
    } else if (c >= kHalfKanaFirst && c < kHalfKanaFirst + std::size(kHalfKana)) {
      char16_t full = kHalfKana[c - kHalfKanaFirst];
      const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
      if ((next == 0xFF9E || next == 0xFF9F) && nfc) {
        // U+FF76 U+FF9E becomes U+30AB with U+3099 and composes to U+30AC. composePair returns a
        // negative value if the pair has no composite.
        const UChar32 voiced = nfc->composePair(full, next == 0xFF9E ? 0x3099 : 0x309A);
        // The mark is skipped only when it was merged. After U+FF71, which has no voiced form, it
        // stays and the next round turns it into U+309B.
        if (voiced > 0 && voiced <= 0xFFFF) full = static_cast<char16_t>(voiced), ++i;
      }
      out += full;
    } else {
      bool mapped = false;
      for (const auto &pair : kWideSymbols)
        if (pair[0] == c) out += pair[1], mapped = true;
      if (!mapped) out += c;
    }
  }
  return out;
}

std::u16string ToHiragana(std::u16string_view text) {
  std::u16string out(text);
  // The two kana blocks run in parallel 0x60 apart. U+30F7..U+30FA have no hiragana partner and
  // pass through, and the iteration marks U+30FD and U+30FE are handled separately.
  for (char16_t &c : out)
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) c = static_cast<char16_t>(c - 0x60);
  return out;
}

std::u16string ToKatakana(std::u16string_view text) {
  std::u16string out(text);
  // The exact inverse of the ranges in ToHiragana, so hiragana survives a round trip.
  for (char16_t &c : out)
    if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) c = static_cast<char16_t>(c + 0x60);
  return out;
}

// On an unknown identifier returns false and leaves icu_id untouched.
bool CollationLocale(LCID lcid, std::string &icu_id) {
  const qv::locale::Record *r = qv::locale::Find(lcid);
  if (!r) return false;
  std::u16string_view name = qv::locale::Text(*r, qv::locale::kName);
  icu_id.clear();
  // This Windows name is not a valid language tag, so it is replaced by Spanish with ICU's
  // traditional collation.
  if (name == u"es-ES_tradnl") {
    icu_id = "es-ES-u-co-trad";
    return true;
  }
  for (char16_t c : name) icu_id += static_cast<char>(c);
  // The phone book sort counts only for German names: de-DE becomes "de-DE-u-co-phonebk".
  if (SORTIDFROMLCID(lcid) == SORT_GERMAN_PHONE_BOOK && name.substr(0, 3) == u"de-") icu_id += "-u-co-phonebk";
  // A locale without a name gets ICU's root collation.
  if (icu_id.empty()) icu_id = "und";
  return true;
}

}  // namespace qv::nls
