// GetDateFormatW and GetTimeFormatW: Windows picture strings over the locale's names.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>
#include <win32/error.h>
#include "locale/locale.h"
#include "nls/output.h"

namespace {
using qv::nls::Fail;
using qv::nls::CopyOut;


using qv::locale::Field;
using qv::locale::Record;

// A picture split into fields ("dd", "MMMM", "tt") and literal text.
struct Token {
  // The picture functions switch on field and use count, the length of the letter run, to choose
  // the form: "dd" is {'d', 2}. Text is filled only for literals.
  char16_t field = 0;  // 0 for literal text
  int count = 0;
  std::u16string text;
};

// Letters in `fields` become fields, case-sensitively, and all others stay literal; the date and
// time pictures pass different sets.
std::vector<Token> Tokenize(std::u16string_view picture, std::u16string_view fields) {
  std::vector<Token> tokens;
  // Extends the last token if it is literal, so two literals never stand side by side. Drop counts
  // on this to remove a whole separator as one token.
  auto literal = [&]() -> std::u16string & {
    if (tokens.empty() || tokens.back().field) tokens.push_back({});
    return tokens.back().text;
  };
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      size_t j = i + 1;
      for (; j < picture.size(); ++j) {
        if (picture[j] != u'\'') {
          literal() += picture[j];
        } else if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
          literal() += u'\'';
          ++j;
        } else {
          break;
        }
      }
      // A quote closed at once stands for a quote character. Inside quoted text the loop handles
      // the doubled form, so "h 'o''clock'" yields the field h and the literal " o'clock".
      if (j == i + 1 && j < picture.size()) literal() += u'\'';  // '' outside quotes
      // With no closing quote j is at the end, so the rest of the picture has become literal text
      // and the scan stops.
      i = j + 1;
      continue;
    }
    if (fields.find(c) != std::u16string_view::npos) {
      size_t j = i;
      while (j < picture.size() && picture[j] == c) ++j;
      tokens.push_back({c, static_cast<int>(j - i), {}});
      i = j;
      continue;
    }
    literal() += c;
    ++i;
  }
  return tokens;
}

// The width is a minimum and nothing is cut: 7 at width 2 gives "07", 2024 at width 1 gives
// "2024".
std::u16string Digits(int value, int width) {
  std::u16string out;
  for (const char c : std::to_string(value)) out += static_cast<char16_t>(c);
  while (static_cast<int>(out.size()) < width) out.insert(out.begin(), u'0');
  return out;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Indexes the table with m, so m must already be 1 to 12.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday, as SYSTEMTIME counts.
int DayOfWeek(int y, int m, int d) {
  static constexpr int kOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 is
  // 5, a Friday.
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kOffset[m - 1] + d) % 7;
}

// Local time to the second; the milliseconds stay 0.
SYSTEMTIME Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  return st;
}

std::u16string DayName(const Record &r, int dow, bool abbreviated) {
  // Sunday (0) becomes 6 and Monday (1) becomes 0.
  const int index = (dow + 6) % 7;  // the table starts on Monday
  return std::u16string(qv::locale::Text(r, static_cast<Field>((abbreviated ? qv::locale::kAbbrevDayName1
                                                                             : qv::locale::kDayName1) + index)));
}

std::u16string MonthName(const Record &r, int month, bool abbreviated, bool genitive) {
  // Picks the first field of one of four month tables and adds month - 1, so the twelve names of
  // each table must have consecutive Field values.
  int base = abbreviated ? qv::locale::kAbbrevMonthName1 : qv::locale::kMonthName1;
  if (genitive) base = abbreviated ? qv::locale::kGenitiveAbbrevMonthName1 : qv::locale::kGenitiveMonthName1;
  return std::u16string(qv::locale::Text(r, static_cast<Field>(base + month - 1)));
}

std::u16string FormatDate(const Record &r, const SYSTEMTIME &st, std::u16string_view picture) {
  const std::vector<Token> tokens = Tokenize(picture, u"dMyg");
  // A day number in the picture asks for the genitive month names.
  bool genitive = false;
  // Scans the whole picture before any output, because the day may follow the month, as in "MMMM
  // d". Day names ("ddd" and longer) do not count as a day number.
  for (const Token &t : tokens) genitive = genitive || (t.field == u'd' && t.count <= 2);
  std::u16string out;
  // The weekday is worked out from the date, so the caller's wDayOfWeek has no effect.
  const int dow = DayOfWeek(st.wYear, st.wMonth, st.wDay);
  for (const Token &t : tokens) {
    switch (t.field) {
      case 0: out += t.text; break;
      case u'd':
        out += t.count <= 2 ? Digits(st.wDay, t.count) : DayName(r, dow, t.count == 3);
        break;
      case u'M':
        out += t.count <= 2 ? Digits(st.wMonth, t.count) : MonthName(r, st.wMonth, t.count == 3, genitive);
        break;
      case u'y':
        // For 2005, "y" gives "5", "yy" gives "05" and longer runs give "2005".
        out += t.count <= 2 ? Digits(st.wYear % 100, t.count) : Digits(st.wYear, 1);
        break;
      case u'g': out += u"A.D."; break;
    }
  }
  return out;
}

// Removes a field and the literal that ties it to the field before it.
void Drop(std::vector<Token> &tokens, char16_t field) {
  for (size_t i = 0; i < tokens.size();) {
    if (tokens[i].field != field) {
      ++i;
      continue;
    }
    tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(i));
    // Takes the literal before the dropped field when another token stands ahead of it: "h:mm:ss
    // tt" without 's' becomes "h:mm tt". For a field at the front the literal after it goes
    // instead, so "tt h:mm" without 't' becomes "h:mm".
    if (i > 0 && !tokens[i - 1].field && i > 1) {
      tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(i - 1));
      --i;
    } else if (i < tokens.size() && !tokens[i].field) {
      tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(i));
    }
  }
}

std::u16string FormatTime(const Record &r, const SYSTEMTIME &st, std::u16string_view picture, DWORD flags) {
  std::vector<Token> tokens = Tokenize(picture, u"hHmst");
  // Leaving out minutes leaves out seconds as well: "h:mm:ss tt" loses "mm", then "ss", and ends
  // as "h tt".
  if (flags & TIME_NOMINUTESORSECONDS) Drop(tokens, u'm');
  if (flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS)) Drop(tokens, u's');
  if (flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) Drop(tokens, u't');
  std::u16string out;
  const bool pm = st.wHour >= 12;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
  for (const Token &t : tokens) {
    // Runs longer than two letters print like two.
    const int width = std::min(t.count, 2);
    switch (t.field) {
      case 0: out += t.text; break;
      case u'h':
        out += Digits((flags & TIME_FORCE24HOURFORMAT) ? st.wHour : hour12, width);
        break;
      case u'H': out += Digits(st.wHour, width); break;
      case u'm': out += Digits(st.wMinute, width); break;
      case u's': out += Digits(st.wSecond, width); break;
      case u't': {
        const std::u16string_view marker = qv::locale::Text(r, pm ? qv::locale::kPM : qv::locale::kAM);
        out += t.count == 1 ? marker.substr(0, 1) : marker;
        break;
      }
    }
  }
  return out;
}

// Counts the flags that choose one of the locale's own pictures. More than one is a conflict, and
// so is even one next to an explicit format.
int Count(DWORD flags) {
  int n = 0;
  for (DWORD f : {DATE_SHORTDATE, DATE_LONGDATE, DATE_YEARMONTH, DATE_MONTHDAY}) n += (flags & f) ? 1 : 0;
  return n;
}

}  // namespace

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME *date, LPCWSTR format, LPWSTR out, int out_len) {
  if (out_len < 0 || (out_len && !out)) return Fail(ERROR_INVALID_PARAMETER);
  const Record *r = qv::locale::Find(locale);
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  constexpr DWORD kKnown = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | DATE_YEARMONTH | DATE_LTRREADING |
                           DATE_RTLREADING | DATE_AUTOLAYOUT | DATE_MONTHDAY | LOCALE_NOUSEROVERRIDE;
  if ((flags & ~kKnown) || Count(flags) > 1 || (format && Count(flags)) ||
      ((flags & DATE_LTRREADING) && (flags & DATE_RTLREADING)))
    return Fail(ERROR_INVALID_FLAGS);
  const SYSTEMTIME st = date ? *date : Now();
  // Besides validating the date, this protects the table lookups: the month is checked before
  // DaysInMonth and the month names index with it.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth))
    return Fail(ERROR_INVALID_PARAMETER);
  // Building the strings can throw, and no exception may leave this C-style API, so each one
  // becomes an error code.
  try {
    std::u16string_view picture;
    // An explicit picture wins; with none and no choosing flag, the locale's short date is used.
    if (format) picture = format;
    else if (flags & DATE_LONGDATE) picture = qv::locale::Text(*r, qv::locale::kLongDate);
    else if (flags & DATE_YEARMONTH) picture = qv::locale::Text(*r, qv::locale::kYearMonth);
    else if (flags & DATE_MONTHDAY) picture = qv::locale::Text(*r, qv::locale::kMonthDay);
    else picture = qv::locale::Text(*r, qv::locale::kShortDate);
    return CopyOut(FormatDate(*r, st, picture), out, out_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME *time, LPCWSTR format, LPWSTR out, int out_len) {
  if (out_len < 0 || (out_len && !out)) return Fail(ERROR_INVALID_PARAMETER);
  const Record *r = qv::locale::Find(locale);
  if (!r) return Fail(ERROR_INVALID_PARAMETER);
  constexpr DWORD kKnown = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                           LOCALE_NOUSEROVERRIDE;
  if ((flags & ~kKnown) || (format && (flags & LOCALE_NOUSEROVERRIDE))) return Fail(ERROR_INVALID_FLAGS);
  const SYSTEMTIME st = time ? *time : Now();
  // The date members go unchecked, as a time picture has no fields that read them.
  if (st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
    return Fail(ERROR_INVALID_PARAMETER);
  try {
    const std::u16string_view picture = format ? std::u16string_view(format) : qv::locale::Text(*r, qv::locale::kTimeFormat);
    return CopyOut(FormatTime(*r, st, picture, flags), out, out_len);
  } catch (...) {
    return Fail(ERROR_OUTOFMEMORY);
  }
}

int GetDateFormatEx(LPCWSTR locale_name, DWORD flags, const SYSTEMTIME *date, LPCWSTR format, LPWSTR out,
                    int out_len, LPCWSTR calendar) {
  // The calendar argument must be null.
  if (calendar) return Fail(ERROR_INVALID_PARAMETER);
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  // An LCID of 0 is taken to mean that the name was not resolved.
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return GetDateFormatW(lcid, flags, date, format, out, out_len);
}

int GetTimeFormatEx(LPCWSTR locale_name, DWORD flags, const SYSTEMTIME *time, LPCWSTR format, LPWSTR out,
                    int out_len) {
  const LCID lcid = qv::locale::LcidFromName(locale_name);
  if (!lcid) return Fail(ERROR_INVALID_PARAMETER);
  return GetTimeFormatW(lcid, flags, time, format, out, out_len);
}
