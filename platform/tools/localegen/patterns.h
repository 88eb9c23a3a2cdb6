// CLDR pattern conversions of the locale table generator: date/time patterns to
// Windows picture strings, number and currency patterns to Windows format codes.
#pragma once
#include <string>
#include <unicode/unistr.h>

namespace localegen {

// "EEEE, d. MMMM y" -> "dddd, d. MMMM yyyy"; time zones and unknown fields are dropped,
// literal text with letters is quoted.
std::u16string DatePicture(const icu::UnicodeString &cldr);

// Grouping of a decimal pattern: "3;0" or "3;2;0".
std::u16string Grouping(const icu::UnicodeString &pattern);

// Windows codes: ICURRENCY (0..3), INEGCURR (0..15), INEGNUMBER (0..4), percent forms.
int PositiveCurrency(const icu::UnicodeString &pattern);
int NegativeCurrency(const icu::UnicodeString &pattern, int positive);
int NegativeNumber(const icu::UnicodeString &pattern);
int PositivePercent(const icu::UnicodeString &pattern);
int NegativePercent(int positive);

// Values derived from the picture strings.
std::u16string FirstSeparator(const std::u16string &picture, const std::u16string &fields);
int DateOrder(const std::u16string &picture);

// Removes bidi marks and turns narrow no-break spaces into spaces (for pictures).
std::u16string Clean(const icu::UnicodeString &text);

}  // namespace localegen
