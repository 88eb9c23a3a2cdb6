// Locale look-up shared by the locale functions: identifiers, names and defaults.
#pragma once
#include <string>
#include <string_view>
#include "locale/table.h"

namespace qv::locale {

// The record of a locale identifier: defaults (LOCALE_USER_DEFAULT, ...) and neutral
// identifiers resolve to the locale they stand for; null when there is none.
const Record *Find(LCID lcid);

// The record of a locale name (case-insensitive; "" is the invariant locale). A neutral
// name ("de") resolves to its default locale; *neutral (optional) is then set to true.
const Record *FindByName(std::u16string_view name, bool *neutral = nullptr);

// The neutral identifier of a neutral name ("de" -> 0x0007), 0 when it has none.
LCID NeutralLcid(const Record &record);
// The neutral name of a record's language ("de-DE" -> "de", "zh-CN" -> "zh-Hans").
std::u16string NeutralName(const Record &record);

// The default locale: $LC_ALL, $LC_MESSAGES or $LANG mapped to a locale, else en-US.
LCID UserDefault();

// Resolves a locale name argument of the ...Ex functions to an identifier (0 if unknown).
LCID LcidFromName(const char16_t *name);

// Text of a field; never null.
inline std::u16string_view Text(const Record &r, Field f) { return r.values[f]; }
int Number(const Record &r, Field f);

}  // namespace qv::locale
