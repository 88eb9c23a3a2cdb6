// LCMapStringW (case, width, kana, Chinese forms, sort keys) and FoldStringW.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <win32/error.h>
#include "locale/locale.h"
#include "nls/text.h"
#include "nls/output.h"

namespace {
using qv::nls::Fail;


// Maps and folds text, or turns it into a collation key. LCMapStringW validates and copies the
// source, then Map either hands it to SortKey or applies the requested mappings in a fixed order
// before CopyOut. FoldStringW follows its own path of digits first, then one normalization, and
// ends in CopyOut as well. A destination length of 0 asks for the size throughout, and exceptions
// are turned into an error at the two exported functions.
constexpr DWORD kMapFlags = LCMAP_LOWERCASE | LCMAP_UPPERCASE | LCMAP_SORTKEY | LCMAP_BYTEREV | LCMAP_HIRAGANA |
                            LCMAP_KATAKANA | LCMAP_HALFWIDTH | LCMAP_FULLWIDTH | LCMAP_LINGUISTIC_CASING |
                            LCMAP_SIMPLIFIED_CHINESE | LCMAP_TRADITIONAL_CHINESE;
// Accepted only together with LCMAP_SORTKEY; in an ordinary mapping these flags are refused.
constexpr DWORD kNormFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_DIGITSASNUMBERS |
                             LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT |
                             NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

bool Both(DWORD flags, DWORD a, DWORD b) { return (flags & a) && (flags & b); }

bool IsTurkic(LCID lcid) {
  const qv::locale::Record *r = qv::locale::Find(lcid);
  if (!r) return false;
  const std::u16string_view name = qv::locale::Text(*r, qv::locale::kName);
  // The hyphen is part of the test, so a longer language code that merely begins with the same two
  // letters does not match.
  return name.substr(0, 3) == u"tr-" || name.substr(0, 3) == u"az-";
}

std::u16string Cased(std::u16string text, DWORD flags, LCID lcid) {
  const bool upper = (flags & LCMAP_UPPERCASE) != 0;
  // Turkic rules need both the flag and the locale. Then 'i' becomes U+0130 in upper case; without
  // the flag it becomes a plain 'I' even for a Turkic locale.
  const bool turkic = (flags & LCMAP_LINGUISTIC_CASING) && IsTurkic(lcid);
  for (char16_t &c : text) {
    // The pairs are dotted i with U+0130 and dotless U+0131 with I. Every replacement is one unit
    // for one, so the length does not change.
    if (turkic && upper && (c == u'i' || c == 0x0131)) c = c == u'i' ? 0x0130 : u'I';
    else if (turkic && !upper && (c == u'I' || c == 0x0130)) c = c == u'I' ? 0x0131 : u'i';
    else c = upper ? qv::nls::SimpleUpper(c) : qv::nls::SimpleLower(c);
  }
  return text;
}

std::u16string TitleCased(const std::u16string &text, LCID lcid) {
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  std::string id;
  qv::nls::CollationLocale(lcid, id);
  UErrorCode err = U_ZERO_ERROR;
  const icu::Locale loc = icu::Locale::forLanguageTag(id, err);
  // Title casing needs word boundaries and may change the length, so it works on the whole string,
  // unlike Cased.
  s.toTitle(nullptr, loc);
  return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

std::u16string Transliterated(const std::u16string &text, const char *id) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV), UTRANS_FORWARD, err));
  // If ICU has no such transliterator, the text is returned unchanged and the mapping still
  // succeeds.
  if (U_FAILURE(err) || !t) return text;
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  t->transliterate(s);
  return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

int CopyOut(const std::u16string &text, LPWSTR dst, int dst_len) {
  if (text.size() > INT32_MAX) return Fail(ERROR_ARITHMETIC_OVERFLOW);
  const int needed = static_cast<int>(text.size());
  if (dst_len == 0) return needed;
  // Nothing is written when the text does not fit. No terminator is added either: it is in the
  // output only if the source length counted it.
  if (dst_len < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), dst);
  return needed;
}

int SortKey(LCID lcid, DWORD flags, const std::u16string &text, LPWSTR dst, int dst_len) {
  // CollatorFor ignores flag bits it does not know, so LCMAP_SORTKEY can stay set.
  icu::Collator *coll = qv::nls::CollatorFor(lcid, flags);
  if (!coll) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string input = text;
  if (!input.empty() && input.back() == 0) input.pop_back();  // the terminator is not part of the key
  if (flags & NORM_IGNOREWIDTH) input = qv::nls::ToHalfwidth(qv::nls::ToFullwidth(qv::nls::ToHalfwidth(input)));
  if (flags & NORM_IGNOREKANATYPE) input = qv::nls::ToHiragana(input);
  const int32_t len = coll->getSortKey(input.data(), static_cast<int32_t>(input.size()), nullptr, 0);
  // The size is in bytes, not characters, and includes the zero byte that ends an ICU key; dst_len
  // is compared in the same unit although dst is a wide pointer.
  if (dst_len == 0) return len;
  if (dst_len < len) return Fail(ERROR_INSUFFICIENT_BUFFER);
  coll->getSortKey(input.data(), static_cast<int32_t>(input.size()), reinterpret_cast<uint8_t *>(dst), dst_len);
  return len;
}

int Map(LCID lcid, DWORD flags, const std::u16string &src, LPWSTR dst, int dst_len) {
  if (flags & LCMAP_SORTKEY) {
    // A key cannot be combined with any mapping, not even a case mapping.
    if (flags & ~(LCMAP_SORTKEY | kNormFlags)) return Fail(ERROR_INVALID_FLAGS);
    return SortKey(lcid, flags, src, dst, dst_len);
  }
  // Opposite mappings are refused in pairs. The last test catches 0 as well as
  // LCMAP_LINGUISTIC_CASING alone, which only modifies a case mapping and does nothing itself.
  if ((flags & ~kMapFlags) || Both(flags, LCMAP_HIRAGANA, LCMAP_KATAKANA) ||
      Both(flags, LCMAP_HALFWIDTH, LCMAP_FULLWIDTH) ||
      Both(flags, LCMAP_SIMPLIFIED_CHINESE, LCMAP_TRADITIONAL_CHINESE) || !(flags & ~LCMAP_LINGUISTIC_CASING))
    return Fail(ERROR_INVALID_FLAGS);
  std::u16string text = src;
  if (flags & LCMAP_HIRAGANA) text = qv::nls::ToHiragana(text);
  // Kana come before width for a reason: hiragana has no halfwidth forms, so katakana plus
  // halfwidth works only if the text is katakana by then.
  if (flags & LCMAP_KATAKANA) text = qv::nls::ToKatakana(text);
  if (flags & LCMAP_HALFWIDTH) text = qv::nls::ToHalfwidth(text);
  if (flags & LCMAP_FULLWIDTH) text = qv::nls::ToFullwidth(text);
  if (flags & LCMAP_SIMPLIFIED_CHINESE) text = Transliterated(text, "Hant-Hans");
  if (flags & LCMAP_TRADITIONAL_CHINESE) text = Transliterated(text, "Hans-Hant");
  // LCMAP_TITLECASE is the upper and lower bits together, so it needs the full mask comparison and
  // must be tested before either single bit.
  if ((flags & LCMAP_TITLECASE) == LCMAP_TITLECASE) text = TitleCased(text, lcid);
  else if (flags & (LCMAP_UPPERCASE | LCMAP_LOWERCASE)) text = Cased(std::move(text), flags, lcid);
  // Must stay last, since the other steps could not recognise swapped units: 'A' is 0x0041 before
  // and 0x4100 after.
  if (flags & LCMAP_BYTEREV)
    for (char16_t &c : text) c = static_cast<char16_t>((c << 8) | (c >> 8));
  return CopyOut(text, dst, dst_len);
}

const icu::Normalizer2 *NormalizerFor(DWORD flags) {
  UErrorCode err = U_ZERO_ERROR;
  if (flags & MAP_PRECOMPOSED) return icu::Normalizer2::getNFCInstance(err);
  if (flags & MAP_COMPOSITE) return icu::Normalizer2::getNFDInstance(err);
  if (flags & MAP_FOLDCZONE) return icu::Normalizer2::getNFKCInstance(err);
  if (flags & MAP_EXPAND_LIGATURES) return icu::Normalizer2::getNFKDInstance(err);
  // Null means that no normalization was asked for, as with MAP_FOLDDIGITS alone.
  return nullptr;
}

}  // namespace

int LCMapStringW(LCID locale, DWORD flags, LPCWSTR src, int src_len, LPWSTR dst, int dst_len) {
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len && !dst)) return Fail(ERROR_INVALID_PARAMETER);
  if (!qv::locale::Find(locale)) return Fail(ERROR_INVALID_PARAMETER);
  // The same buffer both ways is only allowed for plain case mapping.
  if (dst == src && dst_len && (flags & ~(LCMAP_UPPERCASE | LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING)))
    return Fail(ERROR_INVALID_FLAGS);
  try {
    const size_t n = src_len == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(src_len);
    // Mapping works on this copy, which is what lets dst and src be the same buffer for case
    // mapping.
    return Map(locale, flags, std::u16string(src, n), dst, dst_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int LCMapStringEx(LPCWSTR locale_name, DWORD flags, LPCWSTR src, int src_len, LPWSTR dst, int dst_len, void *,
                  LPVOID, LPARAM) {
  // An LCID of 0 marks a name that was not found. The last three parameters are ignored.
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return LCMapStringW(lcid, flags, src, src_len, dst, dst_len);
}

int FoldStringW(DWORD flags, LPCWSTR src, int src_len, LPWSTR dst, int dst_len) {
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len && !dst) || (dst_len && dst == src))
    return Fail(ERROR_INVALID_PARAMETER);
  constexpr DWORD kKnown = MAP_FOLDCZONE | MAP_PRECOMPOSED | MAP_COMPOSITE | MAP_FOLDDIGITS | MAP_EXPAND_LIGATURES;
  // At least one flag is required, and composing excludes decomposing. Expanding ligatures brings
  // its own normalization form, so it cannot join either.
  if (!flags || (flags & ~kKnown) || Both(flags, MAP_PRECOMPOSED, MAP_COMPOSITE) ||
      Both(flags, MAP_EXPAND_LIGATURES, MAP_PRECOMPOSED | MAP_COMPOSITE))
    return Fail(ERROR_INVALID_FLAGS);
  try {
    const size_t n = src_len == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(src_len);
    std::u16string text(src, n);
    // Digits of any script become ASCII, U+0663 for example '3'. The loop sees single units, so
    // digits stored as surrogate pairs stay as they are.
    if (flags & MAP_FOLDDIGITS)
      for (char16_t &c : text)
        if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) c = static_cast<char16_t>(u'0' + u_charDigitValue(c));
    if (const icu::Normalizer2 *norm = NormalizerFor(flags)) {
      UErrorCode err = U_ZERO_ERROR;
      const icu::UnicodeString out =
          norm->normalize(icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())), err);
      // The input only aliases text, so the result is built separately and copied back. If
      // normalization fails, the text keeps the changes made so far.
      if (U_SUCCESS(err)) text.assign(out.getBuffer(), static_cast<size_t>(out.length()));
    }
    return CopyOut(text, dst, dst_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}
