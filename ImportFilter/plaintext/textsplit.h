// Text split into segment pairs: the escape notation of the separator settings and the
// splitting of a loaded text at the field and record separators and right parentheses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plaintext {

// The escape notation of the settings: "\\" a backslash, "\t" TAB, "\n" and "\r" CR LF
// (nothing when the output already ends with CR LF), a backslash before any other
// character nothing; a last backslash and every other character stay.
std::u16string UnescapeSeparator(std::u16string_view setting);

// The decoded separators and parentheses of one split.
struct SPLIT_SETTINGS {
  std::u16string field;         // S, ends the source
  std::u16string record;        // R, ends the target
  std::u16string sourceRight;   // SR
  std::u16string targetRight;   // TR
  std::u16string sourceLeft;    // marked in the table only
  std::u16string targetLeft;
  bool multiple = false;        // split at the middle one of several field separators
};

// One pair as positions into the text.
struct SPLIT_PAIR {
  uint32_t sourceStart, sourceLength;
  uint32_t targetStart, targetLength;
  bool separated;  // a field separator stands before the target
};

// Splits the first n characters of the text (trailing zero characters are dropped
// first). Needs non-empty field and record separators (no pairs otherwise). A record
// separator of CR LF (the line end, as every new-line setting decodes) ends a record at
// CR LF, LF or CR, whichever the file has there.
std::vector<SPLIT_PAIR> SplitTextPairs(const char16_t *text, uint32_t n, const SPLIT_SETTINGS &settings);

}  // namespace plaintext
