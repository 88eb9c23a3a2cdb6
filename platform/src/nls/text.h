// Text mappings shared by CompareString, LCMapString and FoldString.
#pragma once
#include <string>
#include <string_view>
#include <unicode/coll.h>
#include <win32/nls.h>

namespace qv::nls {

// Simple one-unit case mapping (CharUpperW's).
char16_t SimpleUpper(char16_t c);
char16_t SimpleLower(char16_t c);

// Width and kana: LCMAP_HALFWIDTH/FULLWIDTH and LCMAP_HIRAGANA/KATAKANA.
std::u16string ToHalfwidth(std::u16string_view text);
std::u16string ToFullwidth(std::u16string_view text);
std::u16string ToHiragana(std::u16string_view text);
std::u16string ToKatakana(std::u16string_view text);

// The ICU locale id of a locale identifier (with its sort), or null if the identifier is invalid.
bool CollationLocale(LCID lcid, std::string &icu_id);

// The collator of a locale set up for CompareString flags (cached per thread); null if
// the identifier is invalid.
icu::Collator *CollatorFor(LCID lcid, DWORD flags);

}  // namespace qv::nls
