// Language tags of locale numbers for the files the import filters write.
#pragma once
#include <string>
#include <win32/nls.h>

// The ISO 639 language and ISO 3166 country names of the locale joined by "-" ("de-DE");
// empty for 0 or a locale without them.
std::u16string LanguageTag(LCID lcid);
