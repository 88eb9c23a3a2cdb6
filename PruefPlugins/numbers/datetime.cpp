// The date and time validator: locale set-up, the scan of dates and times, their values,
// the checks of their form and the written form of a value.
#include "datetime.h"

#include <win32/win32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <win32/nls.h>
#include "objects/alloc.h"
#include "settings/settingstext.h"
#include "texts.h"

namespace {

// Turns a locale's formats and names into tables, splits text into date and time parts by them,
// and writes values out again. SetLanguage has to come first, as it fills the name index, part
// orders and field widths the rest reads. ParseAt and ParseValue both run Scan, which collects up
// to three date and three time parts in a RECORD. ParseAt has character classes and reports where
// a match lies; ParseValue has none and works out value, certainty and error code. Options and
// year limits come from LoadSettings or the settings page and steer the checks.
constexpr DWORD kDigitClass = 0x100;
// Contains the digit bit 0x100, so a date cannot start in the middle of a longer number.
constexpr DWORD kBeforeClasses = 0x11C;
constexpr DWORD kTimeZoneBias = 0x1001D;
constexpr WCHAR kListSeparator = u',';
// Indexed by month, so entry 0 is only a filler. February has 29 days because IsDay is given no
// year to decide by.
constexpr int kDaysInMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
enum { kNone = 0, kDate = 1, kTime = 2 };
enum { kNoMarker = 0, kAm = 1, kPm = 2 };

// Any result but S_OK gives an empty string. The terminator is set at the returned size and the
// length then measured up to the first null, so it does not matter whether that size counts the
// terminator.
std::u16string ReadText(IParseTable *language, DWORD type, ULONG capacity = 128) {
  WCHAR buffer[128];
  ULONG size = std::min<ULONG>(capacity, 128);
  if (!language || language->GetLocaleInfo(type, buffer, &size) != S_OK) return std::u16string();
  size = std::min<ULONG>(size, 127);
  buffer[size] = 0;
  return std::u16string(buffer, std::char_traits<char16_t>::length(buffer));
}

// Reads the leading digits after an optional minus and ignores what follows. On false, value is
// left untouched, which lets callers preset a default.
bool ReadInt(IParseTable *language, DWORD type, int *value) {
  std::u16string text = ReadText(language, type, 32);
  bool negative = !text.empty() && text[0] == u'-';
  size_t i = negative ? 1 : 0;
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
  int n = 0;
  // Growth stops once n has six digits, so a long digit string cannot overflow the int; the
  // remaining digits are only skipped.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (n < 100000) n = n * 10 + (text[i] - u'0');
  *value = negative ? -n : n;
  return true;
}

// The order a format's fields show: "Mdy", "dMy" or "yMd" as 0, 1, 2; -1 otherwise.
int OrderOf(const std::u16string &format) {
  // Each field once, in the order it first appears; quoted text is literal, and "ddd" and
  // "dddd" name the day of the week, which says nothing about the order.
  std::u16string letters;
  // Example: in "dddd, d. MMMM yyyy" the run of four d is passed over, then d, M and y are
  // collected, which gives "dMy" and the result 1.
  bool quoted = false;
  for (size_t i = 0; i < format.size();) {
    const WCHAR c = format[i];
    if (c == u'\'') {
      quoted = !quoted;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    const bool field = c == u'M' || c == u'y' || (c == u'd' && run <= 2);
    if (!quoted && field && letters.find(c) == std::u16string::npos) letters += c;
    i += run;
  }
  if (letters == u"Mdy") return 0;
  if (letters == u"dMy") return 1;
  if (letters == u"yMd") return 2;
  return -1;
}

// The month test stands before the table access and keeps the index within 1 to 12.
bool IsDay(int day, int month) { return month >= 1 && month <= 12 && day >= 1 && day <= kDaysInMonth[month]; }

// The format must take exactly one int. Its output is plain ASCII, so each char can be widened on
// its own.
void Append(std::u16string &out, const char *format, int value) {
  char temp[32];
  std::snprintf(temp, sizeof temp, format, value);
  for (const char *p = temp; *p; ++p) out += static_cast<char16_t>(*p);
}

}  // namespace

HRESULT iNVdateandtime::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(204), buffer, length); }

HRESULT iNVdateandtime::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVdateandtime;
  return S_OK;
}

HRESULT iNVdateandtime::GetErrorText(unsigned code, WCHAR *buffer, int *length) {
  if (code < 100) return E_INVALIDARG;
  return CopyName(NumberText(1300 + code), buffer, length);
}

// A null language returns before any table is touched. Otherwise the locale's numeric settings are
// read first as fallbacks, and the format strings, where they can be understood, override them
// further down.
HRESULT iNVdateandtime::SetLanguage(IParseTable *next, BOOL sourceSide) try {
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  if (!next) return hr;
  shortOrder = longOrder = 0;
  int value = 0;
  if (ReadInt(next, LOCALE_IDATE, &value)) shortOrder = value;
  if (ReadInt(next, LOCALE_ILDATE, &value)) longOrder = value;
  int itime = 0;
  ReadInt(next, LOCALE_ITIME, &itime);
  // Only a fallback: when there is a time format, the presence of a "t" field in it decides
  // instead.
  hour24 = itime != 0;
  timeFormat = ReadText(next, LOCALE_STIMEFORMAT);
  shortDate = ReadText(next, LOCALE_SSHORTDATE);
  longDate = ReadText(next, LOCALE_SLONGDATE);
  bias = 0;
  if (ReadInt(next, kTimeZoneBias, &value)) bias = value;
  am.clear();
  pm.clear();
  if (itime == 0) {
    am = ReadText(next, LOCALE_S1159, 32);
    pm = ReadText(next, LOCALE_S2359, 32);
  }
  // Each index entry pairs a name with a code whose high byte is the kind and whose low byte is
  // the number: 0x1xx weekday, 0x2xx month, 0x300 and 0x301 the two designators. July, for
  // example, is 0x207. Scan branches on the high byte. Names the locale lacks go in as empty
  // strings, which the readers of the index skip.
  index.clear();
  for (int i = 1; i <= 7; ++i) {
    names[0][i] = ReadText(next, LOCALE_SDAYNAME1 + i - 1);
    names[1][i] = ReadText(next, LOCALE_SABBREVDAYNAME1 + i - 1);
    names[2][i] = ReadText(next, LOCALE_SSHORTESTDAYNAME1 + i - 1);
    for (int t = 0; t < 3; ++t) index.emplace_back(names[t][i], 0x100 + i);
  }
  for (int i = 1; i <= 12; ++i) {
    names[3][i] = ReadText(next, LOCALE_SMONTHNAME1 + i - 1);
    names[4][i] = ReadText(next, LOCALE_SABBREVMONTHNAME1 + i - 1);
    for (int t = 3; t < 5; ++t) index.emplace_back(names[t][i], 0x200 + i);
  }
  // The designators as texts also write them: in small letters, with points, with points
  // and a blank ("PM": "pm", "P.M.", "p.m.", "p. m.").
  const std::u16string *designators[2] = {&am, &pm};
  for (int k = 0; k < 2; ++k) {
    const std::u16string &designator = *designators[k];
    const int code = 0x300 + k;
    if (designator.empty()) continue;
    index.emplace_back(designator, code);
    // Other designators, such as longer ones or ones with non-letters, are indexed only as the
    // locale writes them.
    if (designator.size() != 2 || !IsCharAlphaW(designator[0]) || !IsCharAlphaW(designator[1])) continue;
    for (bool small : {false, true}) {
      WCHAR a = designator[0], b = designator[1];
      if (small) CharLowerBuffW(&a, 1), CharLowerBuffW(&b, 1);
      const std::u16string forms[] = {std::u16string{a, b}, std::u16string{a, u'.', b, u'.'},
                                      std::u16string{a, u'.', u' ', b, u'.'}};
      // For "AM" the two rounds build six forms; the one equal to the designator is left out,
      // since it is in the index already, and five are added.
      for (const std::u16string &form : forms)
        if (form != designator) index.emplace_back(form, code);
    }
  }
  // LookupName's binary search depends on this order. The sort is stable and compares names only,
  // so for equal names the one inserted first stays in front, and LookupName then takes that one.
  std::stable_sort(index.begin(), index.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  // The time format: field widths, and the literal right before the designator.
  hourWidth = minuteWidth = secondWidth = markerWidth = 0;
  markerBefore = 0;
  bool marker = false;
  // Example: "h:mm tt" gives hour width 1, minute width 2, second width 0, designator width 2 and
  // a blank as markerBefore. A width of 0 means the format has no such field.
  for (size_t i = 0; i < timeFormat.size();) {
    WCHAR c = timeFormat[i];
    size_t run = 1;
    while (i + run < timeFormat.size() && timeFormat[i + run] == c) ++run;
    if (c == u'H' || c == u'h') {
      hourWidth = static_cast<int>(run);
    } else if (c == u'm') {
      minuteWidth = static_cast<int>(run);
    } else if (c == u's') {
      secondWidth = static_cast<int>(run);
    } else if (c == u't') {
      markerWidth = static_cast<int>(run);
      marker = true;
      WCHAR before = i > 0 ? timeFormat[i - 1] : 0;
      // A designator directly after a time field, as in "h:mmtt", has no literal before it;
      // markerBefore then stays 0 and is not checked.
      bool literal = before && before != u'H' && before != u'h' && before != u'm' && before != u's';
      markerBefore = literal ? before : 0;
    }
    i += run;
  }
  if (!timeFormat.empty()) hour24 = !marker;
  // 1 for a short time such as "H:mm", 2 for "HH:mm", 0 when the locale gives none. ParseValue
  // uses it to allow a single-digit hour.
  shortHourWidth = 0;
  const std::u16string shortTime = ReadText(next, LOCALE_SSHORTTIME);
  for (size_t i = 0; i < shortTime.size() && !shortHourWidth; ++i)
    if (shortTime[i] == u'H' || shortTime[i] == u'h')
      shortHourWidth = shortTime.size() > i + 1 && shortTime[i + 1] == shortTime[i] ? 2 : 1;
  // An order that cannot be recognised is -1 and leaves the locale's numeric setting in force.
  if (int order = OrderOf(shortDate); order >= 0) shortOrder = order;
  if (int order = OrderOf(longDate); order >= 0) longOrder = order;
  return hr;
} catch (...) {
  // Keeps a C++ exception from crossing the interface; members filled before it keep their new
  // contents.
  return E_OUTOFMEMORY;
}

HRESULT iNVdateandtime::SetSourceLanguage(IParseTable *source, BOOL) {
  int value = 0;
  // -1 means that no source order is known; ParseAt and ParseValue then stay with their own order.
  sourceLongOrder = source && ReadInt(source, LOCALE_ILDATE, &value) ? value : -1;
  if (source) {
    // The source's own long format decides as it does for the side's own order.
    if (int order = OrderOf(ReadText(source, LOCALE_SLONGDATE)); order >= 0) sourceLongOrder = order;
  }
  return S_OK;
}

// A missing or unreadable value is set to its default rather than left as it was, so nothing of an
// earlier configuration remains in these four fields.
HRESULT iNVdateandtime::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  struct {
    const WCHAR *key;
    int *value;
    int byDefault;
  } keys[] = {{u"loYear", &loYear, 1900}, {u"hiYear", &hiYear, 2999}, {u"ApproxYear", &approxYear, 1950}};
  WCHAR text[32];
  options = ReadValue(node, u"options", text, 32) == S_OK ? static_cast<DWORD>(ParseDecimalUnsigned(text))
                                                           : kDefaultOptions;
  for (const auto &k : keys)
    *k.value = ReadValue(node, k.key, text, 32) == S_OK ? static_cast<int>(ParseDecimalUnsigned(text)) : k.byDefault;
  return S_OK;
}

// Writes the same keys that LoadSettings reads, after the base class has written its own, and
// stops at the first failure.
HRESULT iNVdateandtime::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  struct {
    const WCHAR *key;
    // Wider than the DWORD options, so a set top bit is not written as a negative number.
    long long value;
  } keys[] = {{u"options", options}, {u"loYear", loYear}, {u"hiYear", hiYear}, {u"ApproxYear", approxYear}};
  for (const auto &k : keys) {
    std::u16string text;
    for (char c : std::to_string(k.value)) text += static_cast<char16_t>(c);
    if (FAILED(hr = WriteValue(document, node, k.key, text.c_str()))) return hr;
  }
  return S_OK;
}

// Finds the longest name that text begins with, comparing case-sensitively, and returns its code,
// or 0 with length 0. For "March 5" the entry "Mar" matches first and is then replaced by "March".
int iNVdateandtime::LookupName(const WCHAR *text, int length, int *nameLength) const {
  int best = 0, bestLength = 0;
  // The index is sorted by name: only the names beginning with the text's first character
  // can match, and they stand together.
  auto from = index.end();
  if (length > 0)
    from = std::lower_bound(index.begin(), index.end(), text[0], [](const auto &entry, WCHAR c) {
      // Empty names sort to the front and count as smaller here, so the search never stops on one.
      return entry.first.empty() || entry.first[0] < c;
    });
  for (auto at = from; at != index.end() && at->first[0] == text[0]; ++at) {
    const auto &entry = *at;
    int n = static_cast<int>(entry.first.size());
    // Checking n against length before comparing keeps the read inside the text. Shorter or
    // equally long matches are skipped, so the first of two equal names wins.
    if (n == 0 || n > length || n <= bestLength) continue;
    if (std::char_traits<char16_t>::compare(entry.first.data(), text, static_cast<size_t>(n)) == 0) {
      best = entry.second;
      bestLength = n;
    }
  }
  if (nameLength) *nameLength = bestLength;
  return best;
}

int iNVdateandtime::Digit(WCHAR c) const {
  if (c >= u'0' && c <= u'9') return c - u'0';
  // Digits of another script count by their digit value.
  if (numberFlags && (numberFlags->Flags(c) & NF_DIGIT)) {
    double v = numberFlags->NumericValue(c);
    // A character whose numeric value is a fraction or above 9 is not a digit, even if flagged as
    // one.
    if (v >= 0 && v <= 9 && v == static_cast<int>(v)) return static_cast<int>(v);
  }
  return -1;
}

// Takes text[from, to) as the next date part. The separator is the character that ended it, or 0
// when there was none; the first one given is kept, and a different one later refuses the part.
// The record changes only when the part is accepted.
bool iNVdateandtime::AddDatePart(const WCHAR *text, int from, int to, WCHAR separator, RECORD &r) const {
  if (r.dateCount >= 3) return false;
  if (r.dateSeparator && separator && separator != r.dateSeparator) return false;
  int n = to - from;
  if (n < 1 || n > 4) return false;
  int value = 0, digits = 0;
  for (int i = from; i < to; ++i) {
    int d = Digit(text[i]);
    // Only the leading digits count. Without classes, Scan can pass a run such as "5,", which is
    // read as 5 with one digit.
    if (d < 0) break;
    value = value * 10 + d;
    ++digits;
  }
  // Zero also results when the run has no leading digit, so both cases are refused by this one
  // test.
  if (value == 0) return false;
  r.date[r.dateCount] = value;
  r.dateDigits[r.dateCount] = digits;
  ++r.dateCount;
  if (separator) r.dateSeparator = separator;
  return true;
}

// Works like AddDatePart, but for one or two characters and with 0 allowed, as in "00:15". Upper
// limits are not tested here but by the callers of Scan.
bool iNVdateandtime::AddTimePart(const WCHAR *text, int from, int to, WCHAR separator, RECORD &r) const {
  if (r.timeCount >= 3) return false;
  if (r.timeSeparator && separator && separator != r.timeSeparator) return false;
  int n = to - from;
  if (n < 1 || n > 2) return false;
  int value = 0, digits = 0;
  for (int i = from; i < to; ++i) {
    int d = Digit(text[i]);
    if (d < 0) break;
    value = value * 10 + d;
    ++digits;
  }
  if (digits == 0) return false;  // a part is at least one digit
  r.time[r.timeCount] = value;
  r.timeDigits[r.timeCount] = digits;
  ++r.timeCount;
  if (separator) r.timeSeparator = separator;
  return true;
}

// Places a run that no date or time separator ended, such as one before a blank. It continues the
// kind last seen and moves to the other kind once that has three parts. With no kind seen yet it
// is refused.
bool iNVdateandtime::AddPart(const WCHAR *text, int from, int to, int lastKind, RECORD &r) const {
  if (lastKind == kDate) {
    if (r.dateCount < 3) return AddDatePart(text, from, to, 0, r);
    if (r.timeCount < 3) return AddTimePart(text, from, to, 0, r);
  } else if (lastKind == kTime) {
    if (r.timeCount < 3) return AddTimePart(text, from, to, 0, r);
    if (r.dateCount < 3) return AddDatePart(text, from, to, 0, r);
  }
  return false;
}

// Reads the numbers behind a month name and returns where Scan goes on. With a month-first long
// order, "March 5, 2024" has 3 stored already; 5 and 2024 follow, giving the parts 3, 5, 2024. The
// long format's order applies from here on, as a month name belongs to the long form.
int iNVdateandtime::MonthFollowUp(const WCHAR *text, int at, int end, const DWORD *classes, RECORD &r) const {
  r.order = longOrder;
  auto isSeparator = [&](int i) {
    WCHAR c = text[i];
    return (numberFlags && (numberFlags->Flags(c) & NF_SPACE)) || c == u' ' || c == u',' || c == u'.' ||
           c == kListSeparator;
  };
  while (at < end && isSeparator(at)) ++at;
  // Digits cannot be told apart by class here, so they are left to Scan, which collects them as a
  // pending run.
  if (!classes) return at;
  while (at < end && r.dateCount < 3) {
    int run = at;
    while (at < end && (classes[at] & kDigitClass)) ++at;
    // No digits follow, or the part was refused: Scan resumes at the start of this run and may
    // still place it itself.
    if (at == run) return run;
    WCHAR separator = at < end ? text[at] : 0;
    if (!AddDatePart(text, run, at, separator, r)) return run;
    if (at >= end || r.dateCount >= 3) return at;
    if (!isSeparator(at)) return at;
    while (at < end && isSeparator(at)) ++at;
  }
  return at;
}

// Walks the text once, keeping a pending run from runStart that a separator, blank or the end
// turns into a part. In "31.12.2024 10:30" with a point and colon as separators, the points add 31
// and 12, the blank adds 2024 as a date part, the colon adds 10 and the end adds 30 as a time
// part. Returns where the date or time ends, or 0 when the last run fits nowhere.
int iNVdateandtime::Scan(const WCHAR *text, int start, int end, const DWORD *classes, RECORD &r) const {
  int runStart = start, lastKind = kNone, marker = kNoMarker;
  int stop = end;
  const WCHAR ownDate = numberFlags ? numberFlags->DateSeparator() : u'.';
  const WCHAR ownTime = numberFlags ? numberFlags->TimeSeparator() : u':';
  for (int i = start; i < end; ++i) {
    const WCHAR c = text[i];
    const DWORD f = numberFlags ? numberFlags->Flags(c) : 0;
    if (classes && (classes[i] & kDigitClass)) continue;
    // Tested before the time separators, so a character that could be either counts as a date
    // separator. The source's separators are accepted only until the first one in the text has
    // settled which is used.
    if ((f & NF_DATE) || c == ownDate || (r.dateSeparator && c == r.dateSeparator) ||
        (!r.dateSeparator && (f & NF_SRCDATE))) {
      if (!AddDatePart(text, runStart, i, c, r)) return i;
      lastKind = kDate;
      runStart = i + 1;
      if (r.dateCount >= 3) {
        // The separator behind a third part is not included in the match.
        stop = i;
        break;
      }
      continue;
    }
    if ((f & NF_TIME) || c == ownTime || (r.timeSeparator && c == r.timeSeparator) ||
        (!r.timeSeparator && (f & NF_SRCTIME))) {
      if (!AddTimePart(text, runStart, i, c, r)) return i;
      lastKind = kTime;
      runStart = i + 1;
      if (r.timeCount >= 3) {
        stop = i;
        break;
      }
      continue;
    }
    if (f & NF_SPACE) {
      // Nothing is pending, so this blank follows another blank, a separator or a name and is only
      // stepped over.
      if (runStart == i) {
        runStart = i + 1;
        continue;
      }
      if (!AddPart(text, runStart, i, lastKind, r)) return i;
      runStart = i + 1;
      continue;
    }
    int length = 0;
    int code = LookupName(text + i, end - i, &length);
    if (!code) {
      // With classes, an unknown character ends the date. Without them, digits arrive here too, so
      // the character has to stay in the run.
      if (classes) {
        stop = i;
        break;
      }
      continue;  // stays in the pending run
    }
    int after = i + length;
    // A weekday adds no part; it is skipped together with the blanks and commas after it.
    if ((code >> 8) == 1) {
      while (after < end && ((numberFlags && (numberFlags->Flags(text[after]) & NF_SPACE)) || text[after] == u' ' ||
                             text[after] == kListSeparator))
        ++after;
      runStart = after;
      // One less than the next position, because the loop increments i.
      i = after - 1;
    } else if ((code >> 8) == 2) {
      if (r.dateCount < 3) {
        r.date[r.dateCount] = code & 0xFF;
        // Zero digits mark a part given by name. IsYear refuses it, so a month name cannot pass as
        // a year.
        r.dateDigits[r.dateCount] = 0;
        ++r.dateCount;
        lastKind = kDate;
        after = MonthFollowUp(text, after, end, classes, r);
      }
      runStart = after;
      i = after - 1;
    } else {
      marker = code == 0x300 ? kAm : kPm;
      r.markerLength = length;
      r.markerBefore = i > 0 ? text[i - 1] : 0;
      lastKind = kTime;
      runStart = after;
      i = after - 1;
    }
  }
  // Returning 0 makes both callers fail: ParseAt because 0 is not beyond its start, ParseValue by
  // testing for it.
  if (stop > runStart && lastKind != kNone && !AddPart(text, runStart, stop, lastKind, r)) return 0;
  // Done after the walk, when the hour is known wherever the designator stood: 12:05 AM becomes
  // 0:05, 3:15 PM becomes 15:15, and 12:15 PM stays as it is.
  if (marker == kAm && r.timeCount > 0 && r.time[0] == 12) r.time[0] = 0;
  if (marker == kPm && r.timeCount > 0 && r.time[0] < 12) r.time[0] += 12;
  return stop;
}

// Two digits pass without a range check, since their century is still open; longer years must lie
// within loYear and hiYear.
bool iNVdateandtime::IsYear(int value, int digits) const {
  if (digits < 2) return false;
  if (digits == 2) return value < 100;
  return value >= loYear && value <= hiYear;
}

// Counts the parts that do not fit the given order. An impossible month also fails the day test
// that depends on it, so 31.13.2024 read as day, month, year counts 2.
int iNVdateandtime::BadParts(const RECORD &r, int order) const {
  int bad = 0;
  const int n = r.dateCount;
  const int *p = r.date, *d = r.dateDigits;
  auto year = [&](int k) { return IsYear(p[k], d[k]) ? 0 : 1; };
  switch (order) {
    case kMonthDayYear:
      if (n >= 1 && (p[0] < 1 || p[0] > 12)) ++bad;
      if (n >= 2 && !IsDay(p[1], p[0])) ++bad;
      if (n >= 3) bad += year(2);
      break;
    case kDayMonthYear:
      if (n == 1) ++bad;
      if (n >= 2) {
        if (!IsDay(p[0], p[1])) ++bad;
        if (p[1] < 1 || p[1] > 12) ++bad;
      }
      if (n >= 3) bad += year(2);
      break;
    case kYearMonthDay:
      if (n >= 1) bad += year(0);
      if (n >= 2 && (p[1] < 1 || p[1] > 12)) ++bad;
      if (n >= 3 && !IsDay(p[2], p[1])) ++bad;
      break;
    default:
      bad += n;
  }
  return bad;
}

// Accepts a date that fits any of the three orders, so 12/31/2024 is found even where the day
// comes first. ParseValue counts strictly by the chosen order and lowers the certainty instead.
int iNVdateandtime::TolerantBadParts(const RECORD &r) const {
  int bad = BadParts(r, r.order);
  if (bad > 0)
    for (int order = 0; order < 3; ++order)
      if (order != r.order && BadParts(r, order) == 0) bad = 0;
  const int limits[3] = {24, 60, 60};
  for (int k = 0; k < r.timeCount; ++k)
    if (r.time[k] >= limits[k]) ++bad;
  return bad;
}

HRESULT iNVdateandtime::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  const int p = clip->position;
  if (p < 0 || p >= clip->length) return S_FALSE;
  // At the lower bound itself the preceding character is not looked at; above it, a digit or sign
  // in front rules out a start.
  if (p > clip->lowerBound && p > 0) {
    DWORD before = clip->classes ? clip->classes[p - 1] : 0;
    if ((before & kBeforeClasses) || (numberFlags && (numberFlags->Flags(clip->text[p - 1]) & NF_SIGN)))
      return S_FALSE;
  }
  RECORD r;
  r.order = shortOrder;
  int end = Scan(clip->text, p, clip->length, clip->classes, r);
  // Blanks the walk passed after the last part are not the date's.
  while (end > p && numberFlags && (numberFlags->Flags(clip->text[end - 1]) & NF_SPACE)) --end;
  if (end <= p) return S_FALSE;
  if (r.dateCount < 2 && r.timeCount < 2) return S_FALSE;
  // A kind is either absent or has at least two parts; a single leftover number spoils the match.
  if (r.dateCount == 1 || r.timeCount == 1) return S_FALSE;
  // Where the point separates dates, a number like 12.5 has two date parts, so it is taken only if
  // dates without a year are allowed.
  if (r.dateCount == 2 && !(options & kWithoutYear)) return S_FALSE;
  // A separator that is not the side's own but the source's suggests a date left in the source
  // form, so it is read in the source's order.
  if (r.dateSeparator && numberFlags && r.dateSeparator != numberFlags->DateSeparator() &&
      (numberFlags->Flags(r.dateSeparator) & NF_SRCDATE) && sourceLongOrder >= 0)
    r.order = sourceLongOrder;
  if (TolerantBadParts(r) != 0) return S_FALSE;
  clip->match.start = p;
  clip->match.length = end - p;
  std::fill(std::begin(clip->match.marks), std::end(clip->match.marks), WORD(0));
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// The result is reset before the text is checked, so a failure leaves no earlier value in it. A
// value in the wrong form is still returned with S_OK; ev and certainty tell about it.
HRESULT iNVdateandtime::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) try {
  if (!result) return E_POINTER;
  ResetResult(result);
  if (!text || length <= 0) return E_FAIL;
  RECORD r;
  r.order = shortOrder;
  int end = Scan(text, 0, length, nullptr, r);
  if (end == 0 || (r.dateCount < 2 && r.timeCount < 2)) return E_FAIL;
  const WCHAR ownDate = numberFlags ? numberFlags->DateSeparator() : u'.';
  const WCHAR ownTime = numberFlags ? numberFlags->TimeSeparator() : u':';
  if (r.dateSeparator && r.dateSeparator != ownDate && numberFlags &&
      (numberFlags->Flags(r.dateSeparator) & NF_SRCDATE) && sourceLongOrder >= 0)
    r.order = sourceLongOrder;
  int bad = BadParts(r, r.order);
  const int limits[3] = {24, 60, 60};
  for (int k = 0; k < r.timeCount; ++k)
    if (r.time[k] >= limits[k]) ++bad;
  int ev = kValidValue;
  DWORD format = 0x1;
  SYSTEMTIME when{};
  if (r.dateCount > 0) {
    format |= 0x200;
    // Positions of year, month and day among the parts: 2, 0, 1 for month first, 2, 1, 0 for day
    // first and 0, 1, 2 for year first. A part the text lacks becomes 0.
    int yearPart = r.order == kYearMonthDay ? 0 : 2;
    int monthPart = r.order == kMonthDayYear ? 0 : 1;
    int dayPart = r.order == kMonthDayYear ? 1 : r.order == kDayMonthYear ? 0 : 2;
    int year = yearPart < r.dateCount ? r.date[yearPart] : 0;
    int month = monthPart < r.dateCount ? r.date[monthPart] : 0;
    int day = dayPart < r.dateCount ? r.date[dayPart] : 0;
    // Two-digit years fall into the hundred years starting at approxYear. With 1950 the base is
    // 1900: 75 gives 1975, 50 gives 1950, and 24, being below 50, gives 2024.
    if (year < 100 && !(options & kKeepTwoDigitYears) && yearPart < r.dateCount) {
      int base = approxYear - approxYear % 100;
      year = base + year + (year < approxYear % 100 ? 100 : 0);
    }
    when.wYear = static_cast<WORD>(std::clamp(year, 0, 0xFFFF));
    when.wMonth = static_cast<WORD>(std::clamp(month, 0, 0xFFFF));
    when.wDay = static_cast<WORD>(std::clamp(day, 0, 0xFFFF));
    if (r.dateSeparator != ownDate || r.order != shortOrder || ((options & kExactFormat) && (r.order < 0 || r.order > 2)))
      ev = kDateError;
  }
  if (r.timeCount > 0) {
    format |= 0x100;
    when.wHour = static_cast<WORD>(r.time[0]);
    when.wMinute = static_cast<WORD>(r.timeCount > 1 ? r.time[1] : 0);
    when.wSecond = static_cast<WORD>(r.timeCount > 2 ? r.time[2] : 0);
    bool timeError = r.timeSeparator != ownTime;
    if (options & kExactFormat) {
      // An hour without its leading zero is right where the short time format writes it so.
      const int hourDigits = shortHourWidth == 1 ? std::min(hourWidth, 1) : hourWidth;
      // More hour digits than required are accepted, but minutes and seconds must match their
      // widths exactly. A designator must be present exactly when the format has one, behind the
      // same literal.
      timeError = timeError || r.timeDigits[0] < hourDigits || (r.timeCount >= 2 && r.timeDigits[1] != minuteWidth) ||
                  (r.timeCount >= 3 && r.timeDigits[2] != secondWidth) || (!markerWidth && r.markerLength) ||
                  (markerWidth && !r.markerLength) || (markerBefore && markerBefore != r.markerBefore);
    }
    if (timeError) ev = kTimeError;
    // Only a value with a time part is moved to universal time: a date alone stays the
    // day it names.
    if ((options & kAdjustTimeZone) && bias != 0) {
      // Only the bias in minutes is set. The zeroed transition dates mean no daylight saving time,
      // so a bias of -60 always takes one hour off: 00:30 on 1 January becomes 23:30 on 31
      // December.
      TIME_ZONE_INFORMATION zone{};
      zone.Bias = bias;
      SYSTEMTIME universal{};
      SYSTEMTIME local = when;
      if (r.dateCount == 0) {
        local.wYear = 2000;  // a time alone: moved on a day of its own, its date left out
        local.wMonth = local.wDay = 1;
      }
      // If the conversion fails, the local time is kept.
      if (TzSpecificLocalTimeToSystemTime(&zone, &local, &universal)) {
        if (r.dateCount > 0) {
          when = universal;
        } else {
          when.wHour = universal.wHour;
          when.wMinute = universal.wMinute;
          when.wSecond = universal.wSecond;
        }
      }
    }
  }
  result->value.kind = r.dateCount > 0 && r.timeCount > 0 ? NK_DATETIME : r.dateCount > 0 ? NK_DATE : NK_TIME;
  WORD fields[8] = {when.wYear, when.wMonth, when.wDayOfWeek, when.wDay, when.wHour, when.wMinute, when.wSecond, 0};
  if (r.timeCount == 0 || !(options & kAdjustTimeZone) || bias == 0) fields[2] = 0;
  std::copy(fields, fields + 8, result->value.date);
  const int parts = r.dateCount + r.timeCount;
  // The percentage of bad parts, rounded in integer arithmetic, is taken off 100: 2 bad of 3 gives
  // (200 + 1) / 3 = 67 and a certainty of 33.
  result->certainty = parts ? 100.0 - (100 * bad + parts / 2) / parts : 100.0;
  result->typeName = NumberText(result->value.kind == NK_DATETIME ? 310 : result->value.kind == NK_DATE ? 309 : 308);
  result->formatFlags = format;
  result->ev = ev;
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// Gives one first character per non-empty name, so a letter can occur repeatedly. The array comes
// from the caller's allocator and ends with a null that count leaves out.
HRESULT iNVdateandtime::GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) {
  if (!allocator || !chars || !count) return E_FAIL;
  *chars = static_cast<WCHAR *>(allocator->Alloc((index.size() + 8) * sizeof(WCHAR)));
  if (!*chars) return E_OUTOFMEMORY;
  unsigned n = 0;
  for (const auto &entry : index)
    if (!entry.first.empty()) (*chars)[n++] = entry.first[0];
  (*chars)[n] = 0;
  *count = n;
  return S_OK;
}

HRESULT iNVdateandtime::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) try {
  if (!value) return E_INVALIDARG;
  if (!buffer || !length) return E_POINTER;
  const int kind = value->value.kind;
  if (kind != NK_DATE && kind != NK_TIME && kind != NK_DATETIME) return E_INVALIDARG;
  const WORD *d = value->value.date;
  std::u16string out;
  // Hands each run of one repeated character to field; when that returns false, the run is copied
  // to the output as it stands.
  auto walk = [&](const std::u16string &format, auto &&field) {
    for (size_t i = 0; i < format.size();) {
      WCHAR c = format[i];
      size_t run = 1;
      while (i + run < format.size() && format[i + run] == c) ++run;
      if (!field(c, static_cast<int>(run))) out.append(format, i, run);
      i += run;
    }
  };
  if (kind != NK_TIME) {
    walk(shortDate, [&](WCHAR c, int run) {
      if (c == u'M') {
        int month = d[1] >= 1 && d[1] <= 12 ? d[1] : 0;
        if (run == 3 && month) out += names[4][month];
        else if (run == 4 && month) out += names[3][month];
        else Append(out, run == 2 ? "%02i" : "%i", d[1]);
        return true;
      }
      if (c == u'd') {
        int weekday = d[2] == 0 ? 7 : d[2];  // 0 = Sunday in the value, 7 in the tables
        if (run == 3 && weekday <= 7) out += names[1][weekday];
        else if (run == 4 && weekday <= 7) out += names[0][weekday];
        else Append(out, run == 2 ? "%02i" : "%i", d[3]);
        return true;
      }
      if (c == u'y') {
        // Two places keep only the year within its century: 2005 is written as "05".
        Append(out, run == 2 ? "%02i" : run == 4 ? "%04i" : "%i", run == 2 ? d[0] % 100 : d[0]);
        return true;
      }
      return false;
    });
  }
  if (kind != NK_DATE) {
    if (!out.empty()) out += u' ';
    walk(timeFormat, [&](WCHAR c, int run) {
      if (c == u'H' || c == u'h') {
        // On the 12-hour clock 0 and 12 are both written as 12, and 13 as 1.
        int hour = hour24 ? d[4] : (d[4] % 12 == 0 ? 12 : d[4] % 12);
        Append(out, run == 1 ? "%i" : "%02i", hour);
        return true;
      }
      if (c == u'm' || c == u's') {
        Append(out, run == 1 ? "%i" : "%02i", c == u'm' ? d[5] : d[6]);
        return true;
      }
      if (c == u't') {
        // One blank before the designator, also when the format writes one itself.
        if (!hour24) out += (out.empty() || out.back() != u' ' ? u" " : u"") + (d[4] >= 12 ? pm : am);
        return true;
      }
      return false;
    });
  }
  // On entry length is the buffer size including the terminator, on return the characters written
  // without it. Text that does not fit is cut off and still returns S_OK.
  int capacity = *length - 1;
  if (capacity < 0) return E_POINTER;
  int n = std::min(capacity, static_cast<int>(out.size()));
  std::memcpy(buffer, out.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// ---- the settings page ----

HRESULT iNVdateandtime::Activate(HWND parent, LPCRECT, BOOL modal) {
  if (modal) return E_FAIL;
  // Taken before CreatePage, which may set page. Controls are filled only on a new page, so
  // calling this again does not overwrite what the user has entered.
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  CheckDlgButton(page, kExact, (options & kExactFormat) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kNoYear, (options & kWithoutYear) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kTimeZone, (options & kAdjustTimeZone) ? BST_CHECKED : BST_UNCHECKED);
  // The box is the inverse of its option: checked means that two-digit years are completed. Apply
  // turns it round again.
  CheckDlgButton(page, kCentury, (options & kKeepTwoDigitYears) ? BST_UNCHECKED : BST_CHECKED);
  SetDlgItemInt(page, kLowYear, static_cast<UINT>(loYear), TRUE);
  SetDlgItemInt(page, kHighYear, static_cast<UINT>(hiYear), TRUE);
  SetDlgItemInt(page, kApprox, static_cast<UINT>(approxYear), TRUE);
  return S_OK;
}

HRESULT iNVdateandtime::Apply() {
  if (!page || !IsWindow(page)) return S_OK;
  // Clears only the four bits the page shows; other option bits keep their loaded values.
  DWORD next = options & ~DWORD(kAdjustTimeZone | kWithoutYear | kExactFormat | kKeepTwoDigitYears);
  if (IsDlgButtonChecked(page, kTimeZone) == BST_CHECKED) next |= kAdjustTimeZone;
  if (IsDlgButtonChecked(page, kNoYear) == BST_CHECKED) next |= kWithoutYear;
  if (IsDlgButtonChecked(page, kExact) == BST_CHECKED) next |= kExactFormat;
  if (IsDlgButtonChecked(page, kCentury) != BST_CHECKED) next |= kKeepTwoDigitYears;
  options = next;
  loYear = static_cast<int>(ItemNumber(page, kLowYear, loYear));
  hiYear = static_cast<int>(ItemNumber(page, kHighYear, hiYear));
  approxYear = static_cast<int>(ItemNumber(page, kApprox, approxYear));
  return S_OK;
}
