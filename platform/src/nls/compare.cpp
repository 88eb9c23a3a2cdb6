// CompareStringW and friends: ICU collation of the locale with strength set from the flags.
//
// Windows' default "word sort" treats the hyphen and the apostrophe as almost ignorable:
// strings are compared without them first and only a tie looks at them (SORT_STRINGSORT
// compares them as ordinary punctuation). NORM_IGNOREWIDTH and NORM_IGNOREKANATYPE fold
// the strings before collation.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unicode/coll.h>
#include <win32/error.h>
#include "locale/locale.h"
#include "nls/text.h"
#include "nls/output.h"

namespace qv::nls {

// Compares UTF-16 strings either by a locale's collation rules or, in CompareStringOrdinal, by
// bare code units with no locale. A linguistic call checks its flags against this mask, takes a
// collator from CollatorFor, runs both inputs through Folded and hands them to Collate, up to
// twice. CompareStringEx, lstrcmpW and lstrcmpiW only translate their arguments or results around
// CompareStringW. The one state that outlives a call is the collator cache, which lives per
// thread.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_DIGITSASNUMBERS |
                                LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT |
                                NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

// The collator of a locale configured for the flags; cached per thread (collators
// are not to be changed while another thread uses them).
icu::Collator *CollatorFor(LCID lcid, DWORD flags) {
  thread_local std::map<std::pair<LCID, DWORD>, std::unique_ptr<icu::Collator>> cache;
  // Flags left out of the key do not change the collator: width and kana folding and the string
  // sort are handled on the strings by CompareStringW. Calls that differ only in those share one
  // cache entry.
  const DWORD relevant = flags & (NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_DIGITSASNUMBERS |
                                  LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC);
  const auto key = std::make_pair(lcid, relevant);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  std::string id;
  if (!CollationLocale(lcid, id)) return nullptr;
  // ICU calls do nothing once err holds a failure, so the attribute calls below can share it and
  // be checked once at the end. A collator that fails is not cached, and the next call tries
  // again.
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale::forLanguageTag(id, err), err));
  if (U_FAILURE(err) || !coll) return nullptr;
  const bool no_case = relevant & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
  const bool no_accents = relevant & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC);
  coll->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, err);
  // Primary strength drops accents and case together, so the case level has to bring case back
  // when only accents are ignored: "résumé" then equals "resume", but "Resume" does not. With
  // accents kept, secondary strength ignores case and tertiary sees both.
  if (no_accents) {
    coll->setAttribute(UCOL_STRENGTH, UCOL_PRIMARY, err);
    if (!no_case) coll->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, err);
  } else {
    coll->setAttribute(UCOL_STRENGTH, no_case ? UCOL_SECONDARY : UCOL_TERTIARY, err);
  }
  // Shifted handling makes characters up to the maximum variable group ignorable. Raising that
  // group to currency covers symbols as well as spaces and punctuation, so "a$b" equals "ab".
  if (relevant & NORM_IGNORESYMBOLS) {
    coll->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, err);
    coll->setMaxVariable(UCOL_REORDER_CODE_CURRENCY, err);
  }
  if (relevant & SORT_DIGITSASNUMBERS) coll->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, err);
  if (U_FAILURE(err)) return nullptr;
  // The cache keeps ownership. The pointer stays valid until the calling thread ends and must not
  // be deleted or passed to another thread.
  return cache.emplace(key, std::move(coll)).first->second.get();
}

std::u16string Folded(std::u16string_view text, DWORD flags) {
  std::u16string out(text);
  // SortKey in lcmap.cpp applies the same chain in the same order. Change both together, or sort
  // keys and comparisons will fold differently.
  if (flags & NORM_IGNOREWIDTH) out = ToHalfwidth(ToFullwidth(ToHalfwidth(out)));
  if (flags & NORM_IGNOREKANATYPE) out = ToHiragana(out);
  return out;
}

// Both the ASCII and the typographic forms count, so "can't" is treated alike with either
// apostrophe.
bool IsWordMark(char16_t c) { return c == u'-' || c == u'\'' || c == 0x2010 || c == 0x2019; }

std::u16string WithoutWordMarks(const std::u16string &text) {
  std::u16string out;
  for (char16_t c : text)
    if (!IsWordMark(c)) out += c;
  return out;
}

// Word sort: marks only break ties, and then the string with more of them sorts after.
int CompareMarks(const std::u16string &a, const std::u16string &b) {
  // Only the number of marks matters here, not their place. "co-op" has one and "coop" none, so
  // "co-op" is greater; "co-op" and "coo-p" tie and are left to the full collation.
  const auto x = std::count_if(a.begin(), a.end(), IsWordMark), y = std::count_if(b.begin(), b.end(), IsWordMark);
  return x == y ? CSTR_EQUAL : x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

int Collate(icu::Collator &coll, const std::u16string &a, const std::u16string &b) {
  UErrorCode err = U_ZERO_ERROR;
  // Lengths are passed explicitly, so an embedded NUL does not end the comparison.
  const UCollationResult r = coll.compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), err);
  return r == UCOL_LESS ? CSTR_LESS_THAN : r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

}  // namespace qv::nls

namespace {
using qv::nls::Fail;


size_t LengthOf(LPCWSTR s, int len) {
  // The result excludes the terminator. Callers must have refused null pointers and lengths below
  // -1 first; a length of 0 is valid and gives an empty string.
  return len < 0 ? std::char_traits<char16_t>::length(s) : static_cast<size_t>(len);
}

}  // namespace

int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int a_len, LPCWSTR b, int b_len) {
  if (!a || !b || a_len < -1 || b_len < -1) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~qv::nls::kCompareFlags) return Fail(ERROR_INVALID_FLAGS);
  try {
    icu::Collator *coll = qv::nls::CollatorFor(locale, flags);
    if (!coll) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string x = qv::nls::Folded({a, LengthOf(a, a_len)}, flags);
    const std::u16string y = qv::nls::Folded({b, LengthOf(b, b_len)}, flags);
    if (!(flags & SORT_STRINGSORT)) {
      // A difference without the marks is final: "co-op" against "cop" is decided as "coop"
      // against "cop", which is less.
      const int word = qv::nls::Collate(*coll, qv::nls::WithoutWordMarks(x), qv::nls::WithoutWordMarks(y));
      if (word != CSTR_EQUAL) return word;
      const int marks = qv::nls::CompareMarks(x, y);
      if (marks != CSTR_EQUAL) return marks;
    }
    // Reached directly for SORT_STRINGSORT, otherwise only when the stripped strings and the mark
    // counts both tie; then the position of the marks can still decide.
    return qv::nls::Collate(*coll, x, y);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int CompareStringEx(LPCWSTR locale_name, DWORD flags, LPCWSTR a, int a_len, LPCWSTR b, int b_len, void *, LPVOID,
                    LPARAM) {
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return CompareStringW(lcid, flags, a, a_len, b, b_len);
}

int CompareStringOrdinal(LPCWSTR a, int a_len, LPCWSTR b, int b_len, BOOL ignore_case) {
  if (!a || !b || a_len < -1 || b_len < -1) return Fail(ERROR_INVALID_PARAMETER);
  const size_t n = LengthOf(a, a_len), m = LengthOf(b, b_len);
  for (size_t i = 0; i < n && i < m; ++i) {
    char16_t x = a[i], y = b[i];
    // Folding to upper case rather than lower matters for characters between the two ASCII ranges:
    // 'a' becomes 0x41 and sorts before '_' (0x5F), while unfolded 0x61 sorts after it.
    if (ignore_case) x = qv::nls::SimpleUpper(x), y = qv::nls::SimpleUpper(y);
    if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  // All shared units matched, so a string that is a prefix of the other sorts first.
  return n == m ? CSTR_EQUAL : n < m ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // Null equals null and sorts before every real string, even an empty one.
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  // Subtracting CSTR_EQUAL turns the results 1, 2 and 3 into the C style -1, 0 and 1.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, a, -1, b, -1) - CSTR_EQUAL;
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) - CSTR_EQUAL;
}
