// CLDR date, number and currency patterns turned into the forms Windows reports.
#include "patterns.h"
#include <algorithm>
#include <cstring>
#include <unicode/uchar.h>

namespace localegen {
namespace {

// Direction marks are invisible but would break exact comparisons of text, so Clean drops them.
bool IsBidiMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }

// One picture piece for a CLDR field of `count` letters; empty = dropped.
std::u16string Field(char16_t letter, int count) {
  auto repeat = [](char16_t c, int n) { return std::u16string(static_cast<size_t>(n), c); };
  switch (letter) {
    case u'y':
    case u'Y':
    case u'u':
      // Every year width gives the four-digit form, so a CLDR "yy" also becomes "yyyy".
      return u"yyyy";
    case u'M':
    case u'L':
      // The longest month picture has four letters, so the five-letter narrow form falls back to
      // the full name.
      return repeat(u'M', std::min(count, 4));
    case u'd':
      return repeat(u'd', std::min(count, 2));
    case u'E':
    case u'c':
    case u'e':
      // One or two letters of E still mean a short day name, but with c or e they mean a weekday
      // number, which has no picture and is dropped.
      if (count < 3) return letter == u'E' ? u"ddd" : u"";
      return count == 4 ? u"dddd" : u"ddd";
    case u'G':
      return count == 4 ? u"gg" : u"g";
    case u'a':
    case u'b':
    case u'B':
      return u"tt";
    case u'H':
    case u'k':
      return repeat(u'H', std::min(count, 2));
    case u'h':
    case u'K':
      return repeat(u'h', std::min(count, 2));
    case u'm':
      return repeat(u'm', std::min(count, 2));
    case u's':
      return repeat(u's', std::min(count, 2));
    default:
      // Letters without a picture, such as time zones, come back empty, which tells DatePicture to
      // drop the field.
      return u"";
  }
}

// u_isalpha also accepts ideographs, so a year sign like 年 is quoted just as Latin words are. An
// apostrophe counts because a bare one would open a quoted run.
bool NeedsQuotes(const std::u16string &literal) {
  return std::any_of(literal.begin(), literal.end(), [](char16_t c) { return u_isalpha(c) || c == u'\''; });
}

// Quoted when it holds letters (which a picture would read as fields).
void AppendLiteral(std::u16string &out, const std::u16string &literal) {
  if (literal.empty()) return;
  if (!NeedsQuotes(literal)) {
    out += literal;
    return;
  }
  out += u'\'';
  for (char16_t c : literal) {
    // Inside quotes an apostrophe is written twice: o'clock becomes 'o''clock'.
    if (c == u'\'') out += u'\'';
    out += c;
  }
  out += u'\'';
}

// Commas are cut only at the end, spaces at both ends. A leading space is left when the first
// field was dropped: "z HH:mm" gives " HH:mm" before this step.
void Trim(std::u16string &s) {
  while (!s.empty() && (s.back() == u' ' || s.back() == u',')) s.pop_back();
  size_t start = 0;
  while (start < s.size() && s[start] == u' ') ++start;
  s.erase(0, start);
}

// Pattern shape: '$' currency, 'n' the number, '-' minus, '(' ')', ' ' a space; the rest dropped.
std::u16string Shape(const icu::UnicodeString &pattern) {
  // Examples: "¤#,##0.00" gives "$n" and "#,##0.00 ¤" gives "n $", whichever of the three kinds of
  // space is used. Quotes only stop digits and number signs from counting; a quoted minus, bracket
  // or space still enters the shape.
  std::u16string shape;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    char16_t s = 0;
    if (c == 0x00A4) s = u'$';
    else if (!quoted && (c == u'#' || c == u'0' || c == u',' || c == u'.' || (c >= u'1' && c <= u'9'))) s = u'n';
    else if (c == u'-') s = u'-';
    else if (c == u'(' || c == u')') s = c;
    else if (c == u' ' || c == 0x00A0 || c == 0x202F) s = u' ';
    // A run of number characters collapses into one 'n', so grouping and decimals don't affect the
    // comparison.
    if (!s || (s == u'n' && !shape.empty() && shape.back() == u'n')) continue;
    shape += s;
  }
  return shape;
}

// The negative half is empty when the pattern has no ';', and callers then derive a form
// themselves. tempSubString aliases the buffer of the pattern, so the result must not outlive it.
icu::UnicodeString Part(const icu::UnicodeString &pattern, bool negative) {
  const int32_t semi = pattern.indexOf(u';');
  if (semi < 0) return negative ? icu::UnicodeString() : pattern;
  return negative ? pattern.tempSubString(semi + 1) : pattern.tempSubString(0, semi);
}

// The position in the table is itself the Windows value, so the order of the entries matters; -1
// leaves the default to the caller.
int IndexOf(const char16_t *const *table, int n, const std::u16string &shape) {
  for (int i = 0; i < n; ++i)
    if (shape == table[i]) return i;
  return -1;
}

}  // namespace

// The narrow no-break space becomes a plain space here, while U+00A0 stays as it is.
std::u16string Clean(const icu::UnicodeString &text) {
  std::u16string out;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    if (IsBidiMark(c)) continue;
    out += c == 0x202F ? u' ' : c;
  }
  return out;
}

std::u16string DatePicture(const icu::UnicodeString &cldr) {
  // Cleaning comes first because the space handling below and in Trim tests for the plain space
  // only.
  const std::u16string p = Clean(cldr);
  std::u16string out, literal;
  for (size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    if (c == u'\'') {
      if (i + 1 < p.size() && p[i + 1] == u'\'') {
        literal += u'\'';
        i += 2;
        continue;
      }
      const size_t end = p.find(u'\'', i + 1);
      // An unclosed quote takes the rest of the pattern, and the index then moves to the end so
      // the loop stops.
      literal += p.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1);
      i = end == std::u16string::npos ? p.size() : end + 1;
      continue;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      const std::u16string field = Field(c, static_cast<int>(j - i));
      if (field.empty()) {
        // A dropped field takes the space before it along.
        while (!literal.empty() && literal.back() == u' ') literal.pop_back();
      } else {
        // Literal text waits until a kept field follows, so a dropped field can still remove the
        // spaces before it: "h:mm:ss a zzzz" ends as "h:mm:ss tt".
        AppendLiteral(out, literal);
        literal.clear();
        out += field;
      }
      i = j;
      continue;
    }
    literal += c;
    ++i;
  }
  // Text after the last field stays only if it needs quotes: the 日 of "y年M月d日" is kept, the final
  // dot of "d.M.y." is not.
  if (!literal.empty() && NeedsQuotes(literal)) AppendLiteral(out, literal);
  Trim(out);
  return out;
}

// "#,##0.00" gives "3;0". "#,##,##0.###" has a second group of another size and gives "3;2;0".
// Sizes are written as one character, so they must stay below ten.
std::u16string Grouping(const icu::UnicodeString &pattern) {
  const icu::UnicodeString positive = Part(pattern, false);
  std::u16string digits;
  for (int32_t i = 0; i < positive.length(); ++i) {
    const char16_t c = positive.charAt(i);
    if (c == u'#' || c == u'0' || c == u',' || c == u'.') digits += c;
  }
  digits = digits.substr(0, digits.find(u'.'));
  const size_t last = digits.rfind(u',');
  if (last == std::u16string::npos) return u"0;0";  // no grouping
  const size_t primary = digits.size() - last - 1;
  // If the only comma is at index 0, last - 1 wraps round and the search finds that same comma
  // again; the before < last test below rejects it.
  const size_t before = digits.rfind(u',', last - 1);
  std::u16string out = std::u16string(1, static_cast<char16_t>(u'0' + primary));
  if (before != std::u16string::npos && before < last && last - before - 1 != primary)
    out += u";" + std::u16string(1, static_cast<char16_t>(u'0' + (last - before - 1)));
  return out + u";0";
}

int PositiveCurrency(const icu::UnicodeString &pattern) {
  static const char16_t *const kShapes[] = {u"$n", u"n$", u"$ n", u"n $"};
  const int i = IndexOf(kShapes, 4, Shape(Part(pattern, false)));
  // The result stays within 0 to 3, which NegativeCurrency needs to index its table.
  return i < 0 ? 0 : i;
}

int NegativeCurrency(const icu::UnicodeString &pattern, int positive) {
  static const char16_t *const kShapes[] = {u"($n)", u"-$n",   u"$-n",   u"$n-",  u"(n$)",  u"-n$",
                                            u"n-$",  u"n$-",   u"-n $",  u"-$ n", u"n $-",  u"$ n-",
                                            u"$ -n", u"n- $",  u"($ n)", u"(n $)"};
  // An explicit negative half wins if its shape is known. The order of the 16 shapes must hold, as
  // AddDerived indexes its sign and symbol tables with this result.
  const icu::UnicodeString negative = Part(pattern, true);
  if (!negative.isEmpty()) {
    const int i = IndexOf(kShapes, 16, Shape(negative));
    if (i >= 0) return i;
  }
  static constexpr int kMinusFirst[] = {1, 5, 9, 8};  // "-" before the positive form
  // For example positive form 2, "$ n", gives 9, "-$ n".
  return kMinusFirst[positive];
}

int NegativeNumber(const icu::UnicodeString &pattern) {
  static const char16_t *const kShapes[] = {u"(n)", u"-n", u"- n", u"n-", u"n -"};
  const icu::UnicodeString negative = Part(pattern, true);
  const int i = negative.isEmpty() ? -1 : IndexOf(kShapes, 5, Shape(negative));
  // A missing or unknown negative half means a minus directly before the number, form 1.
  return i < 0 ? 1 : i;
}

int PositivePercent(const icu::UnicodeString &pattern) {
  std::u16string shape = Shape(Part(pattern, false));
  icu::UnicodeString p = Part(pattern, false);
  const int32_t pct = p.indexOf(u'%');
  const int32_t num = p.indexOf(u'#') >= 0 ? p.indexOf(u'#') : p.indexOf(u'0');
  // Shape drops the percent sign but keeps spaces, so it serves only to detect a space; the order
  // comes from the positions in the pattern. "#,##0 %" gives 0, "#,##0%" 1, "%#,##0" 2 and "%
  // #,##0" 3.
  const bool space = shape.find(u' ') != std::u16string::npos;
  if (pct < 0 || num < 0) return 1;
  if (pct > num) return space ? 0 : 1;
  return space ? 3 : 2;
}

int NegativePercent(int positive) {
  // Indexed by the 0 to 3 of PositivePercent; the form with a space after a leading percent sign
  // is 7, out of sequence.
  static constexpr int kMinusFirst[] = {0, 1, 2, 7};
  return kMinusFirst[positive];
}

// Collects what stands between the first field and the next: "d. M. yyyy" gives ". ". Text before
// the first field is ignored, so "tt h:mm" gives ":". The result is empty if nothing follows the
// field.
std::u16string FirstSeparator(const std::u16string &picture, const std::u16string &fields) {
  bool seen_field = false;
  std::u16string sep;
  bool quoted = false;
  for (char16_t c : picture) {
    if (c == u'\'') {
      quoted = !quoted;
      // The closing quote ends the separator, so a quoted word is returned without its quotes or
      // what follows.
      if (seen_field && !sep.empty() && !quoted) break;
      continue;
    }
    const bool is_field = !quoted && fields.find(c) != std::u16string::npos;
    if (is_field) {
      if (!sep.empty()) break;
      seen_field = true;
    } else if (seen_field) {
      sep += c;
    }
  }
  return sep;
}

int DateOrder(const std::u16string &picture) {
  // The order of the day, month and year fields: text in quotes is literal, and "ddd" and
  // "dddd" are the day of the week, not the day.
  size_t y = std::u16string::npos, m = y, d = y;
  bool quoted = false;
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      quoted = !quoted;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (!quoted) {
      if (c == u'y' && y == std::u16string::npos) y = i;
      if (c == u'M' && m == std::u16string::npos) m = i;
      // Only the first run of each field counts, and a run of three or more d is skipped: in
      // "dddd, MMMM d, yyyy" the month is at 6 and the day at 11, so the result is 0.
      if (c == u'd' && run <= 2 && d == std::u16string::npos) d = i;
    }
    i += run;
  }
  // A missing month or day counts as coming later, so a year alone gives 2. "d/M/yyyy" fails this
  // test and gives 1 below.
  if (y != std::u16string::npos && (m == std::u16string::npos || y < m) && (d == std::u16string::npos || y < d))
    return 2;
  if (d != std::u16string::npos && m != std::u16string::npos && d < m) return 1;
  return 0;
}

}  // namespace localegen
