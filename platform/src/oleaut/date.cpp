// DATE values (days since 30 Dec 1899, time of day as the fraction) and their English text forms.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>
#include "oleaut/internal.h"

namespace qv::oleaut {
namespace {

// Reads English date and time text into day numbers and prints day numbers back as text. Parsing
// runs in one direction: the text is split into tokens, a time is cut out of the token list, and
// the numbers and words that remain are read as a date. Calendar arithmetic converts between year,
// month and day and a count in which 30 Dec 1899 is 0. Both directions share one convention: the
// fraction is the time of day by size, also for negative days.
constexpr int64_t kEpochShift = 25569;  // 1 Jan 1970 as a DATE
constexpr int kSecondsPerDay = 86400;

struct Civil {
  int year, month, day;
};

// Proleptic Gregorian calendar over plain day numbers (H. Hinnant's formulas).
int64_t DayFromCivil(int year, int month, int day) {
  // January and February count as months of the previous year, so the leap day comes last and
  // needs no special case. For 1 Jan 1970 the year becomes 1969, giving era 4, yoe 369, doy 306
  // and doe 135080; 584388 + 135080 - 719468 is 0, and the shift makes it 25569.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kEpochShift;
}

Civil CivilFromDay(int64_t day) {
  const int64_t z = day - kEpochShift + 719468;
  // Subtracting 146096 first makes the division round down for negative z, so doe stays in
  // 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March-based year: January and February belong to the next calendar year. Day 0
  // comes out as 30 Dec 1899.
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1..12, since it indexes the table directly.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

void Append(std::u16string *text, const char *ascii) {
  for (; *ascii; ++ascii) *text += static_cast<char16_t>(*ascii);
}

// ---- parsing -------------------------------------------------------------------------
struct Token {
  enum Kind { Number, Word, Separator } kind = Number;
  int value = 0;       // Number: its value (clamped); Separator: the character
  int digits = 0;      // Number: how many digits were written
  std::u16string word;  // Word: upper case
};

// Blanks separate tokens and are dropped; a character outside digits, ASCII letters, blanks and
// the five separators rejects the whole text.
bool Tokenize(const OLECHAR *text, size_t length, std::vector<Token> *tokens) {
  for (size_t i = 0; i < length;) {
    const OLECHAR c = text[i];
    if (c == u' ' || c == u'\t') {
      ++i;
    } else if (c >= u'0' && c <= u'9') {
      Token t;
      t.kind = Token::Number;
      for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++t.digits) {
        // Growth stops once the value reaches 100000, so a long run of digits cannot overflow the
        // int, while `digits` still counts them all.
        if (t.value < 100000) t.value = t.value * 10 + (text[i] - u'0');
      }
      tokens->push_back(t);
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      Token t;
      t.kind = Token::Word;
      for (; i < length && ((text[i] | 0x20) >= u'a' && (text[i] | 0x20) <= u'z'); ++i) {
        t.word += static_cast<char16_t>(text[i] & ~0x20);
      }
      tokens->push_back(t);
    } else if (c == u'/' || c == u'-' || c == u'.' || c == u',' || c == u':') {
      Token t;
      t.kind = Token::Separator;
      t.value = c;
      tokens->push_back(t);
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// 1..12 for an English month name or its three-letter abbreviation; 0 otherwise.
int MonthOf(const std::u16string &word) {
  static const char16_t *const kMonths[] = {u"JANUARY", u"FEBRUARY", u"MARCH",     u"APRIL",   u"MAY",      u"JUNE",
                                            u"JULY",    u"AUGUST",   u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER"};
  for (int m = 0; m < 12; ++m) {
    const std::u16string_view name = kMonths[m];
    // A prefix of three letters or more matches, so "SEPT" gives 9 as well as "SEP".
    if (word == name || (word.size() >= 3 && name.substr(0, word.size()) == word)) return m + 1;
  }
  return 0;
}

bool IsWeekday(const std::u16string &word) {
  static const char16_t *const kDays[] = {u"SUNDAY", u"MONDAY", u"TUESDAY", u"WEDNESDAY",
                                          u"THURSDAY", u"FRIDAY", u"SATURDAY"};
  for (const char16_t *day : kDays) {
    const std::u16string_view name = day;
    if (word == name || (word.size() >= 3 && name.substr(0, word.size()) == word)) return true;
  }
  return false;
}

// Takes "h:mm[:ss]" or "h" followed by AM/PM out of `tokens`; seconds of the day in *seconds.
bool TakeTime(std::vector<Token> *tokens, int *seconds, bool *found) {
  auto &t = *tokens;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Token::Number) continue;
    // A number starts a time if a colon and one more token follow it, or if AM or PM does. Other
    // numbers are left for the date.
    const bool colon = i + 2 < t.size() && t[i + 1].kind == Token::Separator && t[i + 1].value == u':';
    const bool meridian = i + 1 < t.size() && t[i + 1].kind == Token::Word &&
                          (t[i + 1].word == u"AM" || t[i + 1].word == u"PM");
    if (!colon && !meridian) continue;
    int parts[3] = {t[i].value, 0, 0};
    size_t end = i + 1;
    for (int p = 1; p < 3 && colon; ++p) {
      if (end + 1 >= t.size() || t[end].kind != Token::Separator || t[end].value != u':' ||
          t[end + 1].kind != Token::Number) {
        // The minutes are required after the first colon; without a number for the seconds, the
        // time simply ends at the minutes.
        if (p == 1) return false;
        break;
      }
      parts[p] = t[end + 1].value;
      end += 2;
    }
    int hour = parts[0];
    if (end < t.size() && t[end].kind == Token::Word && (t[end].word == u"AM" || t[end].word == u"PM")) {
      if (hour < 1 || hour > 12) return false;
      // The remainder turns 12 into 0, so 12 AM is hour 0 and 12 PM is hour 12. "10:30 PM" gives
      // hour 22 and 81000 seconds.
      hour = hour % 12 + (t[end].word == u"PM" ? 12 : 0);
      ++end;
    }
    if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
    *seconds = hour * 3600 + parts[1] * 60 + parts[2];
    *found = true;
    // The time's tokens must go, or TakeDate would count its numbers as parts of the date.
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
  }
  *found = false;
  return true;
}

// Up to two written digits are a short year: 29 becomes 2029 and 30 becomes 1930. Three or more
// digits are taken as they stand.
int ExpandYear(const Token &t) { return t.digits <= 2 ? (t.value < 30 ? 2000 + t.value : 1900 + t.value) : t.value; }

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// The month is checked before DaysInMonth is called, because that function does not check its
// index.
bool Valid(const Civil &c) {
  return c.year >= 100 && c.year <= 9999 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
         c.day <= DaysInMonth(c.year, c.month);
}

// The date from what is left once the time is gone: numbers, perhaps a month name.
bool TakeDate(const std::vector<Token> &tokens, Civil *out) {
  std::vector<Token> numbers;
  int month = 0;
  for (const Token &t : tokens) {
    if (t.kind == Token::Number) {
      numbers.push_back(t);
    } else if (t.kind == Token::Word) {
      const int m = MonthOf(t.word);
      if (m && !month) {
        // The first month name is kept; a second one is rejected unless it is also a weekday,
        // which none is. Weekdays are accepted but not compared with the date, and a lone "T" may
        // join date and time, as in 2024-01-15T10:30.
        month = m;
      } else if (!IsWeekday(t.word) && t.word != u"T") {
        return false;
      }
    }
  }
  if (month) {
    if (numbers.size() == 2) {
      const bool yearFirst = numbers[0].digits > 2;
      const Token &day = yearFirst ? numbers[1] : numbers[0];
      const Token &year = yearFirst ? numbers[0] : numbers[1];
      *out = {ExpandYear(year), month, day.value};
    } else if (numbers.size() == 1) {
      // With one number beside the month, "Jan 2024" and "Jan 45" mean the first of that month in
      // 2024 and 1945, while "Jan 15" is a day in the current year.
      const bool isYear = numbers[0].digits > 2 || numbers[0].value > 31;
      *out = isYear ? Civil{ExpandYear(numbers[0]), month, 1} : Civil{CurrentYear(), month, numbers[0].value};
    } else {
      return false;
    }
    return Valid(*out);
  }
  if (numbers.size() == 3) {
    // More than two digits in front mean year, month, day. Otherwise the year comes last and month
    // first is tried before day first: 25/12/99 fails as month 25 and becomes 25 Dec 1999.
    if (numbers[0].digits > 2) {
      *out = {numbers[0].value, numbers[1].value, numbers[2].value};
      return Valid(*out);
    }
    const int year = ExpandYear(numbers[2]);
    *out = {year, numbers[0].value, numbers[1].value};
    if (Valid(*out)) return true;
    *out = {year, numbers[1].value, numbers[0].value};  // day first when month first cannot be
    return Valid(*out);
  }
  if (numbers.size() == 2) {
    // "3/2024" is 1 Mar 2024 and "3/15" is 15 March of the current year. There is no day-first
    // retry here, so "15/3" fails.
    if (numbers[1].digits > 2 || numbers[1].value > 31) {
      *out = {ExpandYear(numbers[1]), numbers[0].value, 1};
    } else {
      *out = {CurrentYear(), numbers[0].value, numbers[1].value};
    }
    return Valid(*out);
  }
  return false;
}

}  // namespace

// Both bounds are exclusive so that times on the first and last day pass: -657434.75 is still 1
// Jan 100. NaN fails both comparisons.
bool IsValidDate(double date) { return date > -657435.0 && date < 2958466.0; }

std::u16string DateText(double date) {
  double whole = std::trunc(date);
  int64_t day = static_cast<int64_t>(whole);
  // The fraction's size is the time even before the epoch: -1.25 is 29 Dec 1899, 6:00:00 AM.
  // Rounding can reach 86400, which the next step carries into the following day.
  int64_t seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    ++day;
  }
  std::u16string text;
  char buffer[48];
  // Day 0 stands for a bare time, so no date is printed; other days at midnight print the date
  // alone.
  if (day != 0) {
    const Civil c = CivilFromDay(day);
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", c.month, c.day, c.year);
    Append(&text, buffer);
    if (seconds == 0) return text;
    text += u' ';
  }
  const int hour = static_cast<int>(seconds / 3600);
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60), hour < 12 ? "AM" : "PM");
  Append(&text, buffer);
  return text;
}

bool ParseDate(const OLECHAR *text, size_t length, double *out) {
  std::vector<Token> tokens;
  if (!text || !Tokenize(text, length, &tokens) || tokens.empty()) return false;
  int seconds = 0;
  bool haveTime = false;
  if (!TakeTime(&tokens, &seconds, &haveTime)) return false;
  bool anyLeft = false;
  // Leftover separators do not make a date, so a text holding just a time gets day 0.
  for (const Token &t : tokens) anyLeft = anyLeft || t.kind != Token::Separator;
  int64_t day = 0;
  if (anyLeft) {
    Civil c{};
    if (!TakeDate(tokens, &c)) return false;
    day = DayFromCivil(c.year, c.month, c.day);
  } else if (!haveTime) {
    return false;
  }
  // For negative days the fraction is subtracted, which matches how DateText reads it: day -1 at
  // 6:00 is stored as -1.25.
  const double fraction = static_cast<double>(seconds) / kSecondsPerDay;
  *out = day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
  return true;
}

}  // namespace qv::oleaut
