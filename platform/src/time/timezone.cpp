// Time zones: the current zone from the time-zone database, and conversions with the
// current zone or with a given TIME_ZONE_INFORMATION and its transition rules.
#include <cstring>
#include <ctime>
#include <win32/error.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "time/civil.h"

namespace qv::time {
namespace {

constexpr int64_t kTicksPerMinute = 600000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochSeconds = 11644473600LL;

BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The local time (ticks since 1601) of a transition rule in `year`.
int64_t TransitionTicks(const SYSTEMTIME &rule, int64_t year) {
  SYSTEMTIME at = rule;
  at.wYear = static_cast<WORD>(year);
  // With year 0 the rule recurs: wDay is then the week of the month and wDayOfWeek the weekday.
  // With a year given, wDay is already a day of the month.
  if (rule.wYear == 0) {
    unsigned first = WeekdayOf(DaysFromCivil(year, rule.wMonth, 1));
    // The first matching weekday plus whole weeks. For the second Sunday of March 2024, the 1st is
    // a Friday (5), so 1 + (0 + 7 - 5) % 7 + 7 = 10. Week 5 may pass the end of the month, and the
    // loop below steps back to the last such weekday.
    unsigned day = 1 + (rule.wDayOfWeek + 7 - first) % 7 + (rule.wDay - 1u) * 7;
    while (day > DaysInMonth(year, rule.wMonth)) day -= 7;
    at.wDay = static_cast<WORD>(day);
  }
  at.wHour = at.wHour > 23 ? 23 : at.wHour;
  return TicksOf(at);
}

bool HasDaylight(const TIME_ZONE_INFORMATION &zone) {
  // A month of 0 means the zone has no daylight time. The checks also protect TransitionTicks,
  // which looks up the length of the month and subtracts 1 from the unsigned week.
  return zone.DaylightDate.wMonth >= 1 && zone.DaylightDate.wMonth <= 12 && zone.StandardDate.wMonth >= 1 &&
         zone.StandardDate.wMonth <= 12 && zone.DaylightDate.wDay >= 1 && zone.StandardDate.wDay >= 1;
}

bool InPeriod(int64_t t, int64_t start, int64_t end) {
  // Where daylight time spans the new year, start lies after end, and the period is the two outer
  // parts of the year. The start belongs to the period and the end doesn't.
  return start < end ? (t >= start && t < end) : (t < end || t >= start);
}

// Bias in minutes for a universal time (`local` false) or a local time under the zone.
LONG BiasAt(const TIME_ZONE_INFORMATION &zone, int64_t ticks, bool local) {
  LONG standard = zone.Bias + zone.StandardBias, daylight = zone.Bias + zone.DaylightBias;
  if (!HasDaylight(zone)) return standard;
  int64_t year = SystemTimeOf(ticks).wYear;
  // The daylight rule is in local standard time, the standard rule in local daylight time.
  int64_t start = TransitionTicks(zone.DaylightDate, year), end = TransitionTicks(zone.StandardDate, year);
  if (!local) {
    // A bias is universal time minus local time in minutes, so adding it turns a local rule into
    // universal time. With biases 300 and 240, a start at 02:00 becomes 07:00 and an end at 02:00
    // becomes 06:00.
    start += standard * kTicksPerMinute;
    end += daylight * kTicksPerMinute;
  }
  return InPeriod(ticks, start, end) ? daylight : standard;
}

std::tm LocalTm(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// A transition instant as a recurring rule in the local time before it.
SYSTEMTIME RuleOf(int64_t unixSeconds, int64_t offsetBefore) {
  // The offset in force before the switch gives the wall-clock time at which it happens, which is
  // how BiasAt reads the rule.
  SYSTEMTIME st = SystemTimeOf((unixSeconds + offsetBefore + kEpochSeconds) * kTicksPerSecond);
  WORD week = static_cast<WORD>((st.wDay - 1) / 7 + 1);
  // A day in the last seven of its month is stored as week 5, meaning the last such weekday. In a
  // 31-day month the 25th counts as week 4 but becomes 5, so the rule still fits other years.
  if (st.wDay + 7 > static_cast<int>(DaysInMonth(st.wYear, st.wMonth))) week = 5;
  st.wYear = 0;
  st.wDay = week;
  st.wMilliseconds = 0;
  return st;
}

// The instant in [from, to) where daylight time switches, found by bisection.
int64_t FindSwitch(int64_t from, int64_t to) {
  bool initial = LocalTm(from).tm_isdst > 0;
  // The state at from stays the initial one and the state at to stays the other, so the two ends
  // must differ on entry. When they are one second apart, to is the first second after the switch.
  while (to - from > 1) {
    int64_t mid = from + (to - from) / 2;
    ((LocalTm(mid).tm_isdst > 0) == initial ? from : to) = mid;
  }
  return to;
}

void CopyName(const char *name, WCHAR (&out)[32]) {
  std::u16string text = FromUtf8(name ? name : "");
  // The field holds 32 units; a longer name is cut at 31 to leave room for the terminating null.
  size_t n = text.size() < 31 ? text.size() : 31;
  text.copy(out, n);
  out[n] = 0;
}

DWORD ZoneInformation(LPTIME_ZONE_INFORMATION zone) {
  // The early return below leaves the transition dates at zero, which HasDaylight reads as a zone
  // without daylight time.
  std::memset(zone, 0, sizeof *zone);
  time_t now = std::time(nullptr);
  std::tm current = LocalTm(now);
  int64_t year = current.tm_year + 1900;
  int64_t begin = (DaysFromCivil(year, 1, 1)) * 86400, end = DaysFromCivil(year + 1, 1, 1) * 86400;
  std::tm standard = current, daylight{};
  // The present moment supplies one of the two kinds of time. The scan of the year supplies the
  // other from the first day on which it is in force.
  bool hasStandard = current.tm_isdst <= 0, hasDaylight = current.tm_isdst > 0;
  if (hasDaylight) daylight = current;
  int64_t toDaylight = 0, toStandard = 0;
  for (int64_t day = begin; day < end; day += 86400) {
    std::tm a = LocalTm(day), b = LocalTm(day + 86400);
    if (a.tm_isdst <= 0 && !hasStandard) standard = a, hasStandard = true;
    if (a.tm_isdst > 0 && !hasDaylight) daylight = a, hasDaylight = true;
    // Days whose two ends agree hold no switch to find; only a day whose ends differ goes to
    // FindSwitch, which needs that.
    if ((a.tm_isdst > 0) == (b.tm_isdst > 0)) continue;
    (b.tm_isdst > 0 ? toDaylight : toStandard) = FindSwitch(day, day + 86400);
  }
  // tm_gmtoff counts seconds east of UTC and Bias counts minutes the other way, so -18000 becomes
  // 300.
  zone->Bias = static_cast<LONG>(-standard.tm_gmtoff / 60);
  CopyName(standard.tm_zone, zone->StandardName);
  // Daylight rules are given only when both switches fall in this year; a zone that changed just
  // once is reported by its standard time alone.
  if (!hasDaylight || !toDaylight || !toStandard) return TIME_ZONE_ID_UNKNOWN;
  // This bias is relative to the standard one: offsets of -14400 and -18000 give -(3600) / 60 =
  // -60.
  zone->DaylightBias = static_cast<LONG>(-(daylight.tm_gmtoff - standard.tm_gmtoff) / 60);
  CopyName(daylight.tm_zone, zone->DaylightName);
  zone->DaylightDate = RuleOf(toDaylight, standard.tm_gmtoff);
  zone->StandardDate = RuleOf(toStandard, daylight.tm_gmtoff);
  return current.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL ToLocal(const TIME_ZONE_INFORMATION *zone, const SYSTEMTIME *universal, LPSYSTEMTIME local) {
  if (!universal || !local || !ValidSystemTime(*universal)) return Invalid();
  int64_t ticks = TicksOf(*universal);
  int64_t shifted;
  if (zone) {
    shifted = ticks - BiasAt(*zone, ticks, false) * kTicksPerMinute;
  } else {
    // Whole seconds suffice to look up the offset. The shift is applied to the full tick count, so
    // the milliseconds survive.
    int64_t seconds = ticks / kTicksPerSecond - kEpochSeconds;
    shifted = ticks + LocalTm(seconds).tm_gmtoff * kTicksPerSecond;
  }
  // A result before 1601 has no SYSTEMTIME, so it is refused before the output is written.
  if (shifted < 0) return Invalid();
  *local = SystemTimeOf(shifted);
  return TRUE;
}

BOOL ToUniversal(const TIME_ZONE_INFORMATION *zone, const SYSTEMTIME *local, LPSYSTEMTIME universal) {
  if (!local || !universal || !ValidSystemTime(*local)) return Invalid();
  int64_t ticks = TicksOf(*local);
  int64_t shifted;
  if (zone) {
    shifted = ticks + BiasAt(*zone, ticks, true) * kTicksPerMinute;
  } else {
    std::tm tm{};
    tm.tm_year = local->wYear - 1900;
    tm.tm_mon = local->wMonth - 1;
    tm.tm_mday = local->wDay;
    tm.tm_hour = local->wHour;
    tm.tm_min = local->wMinute;
    tm.tm_sec = local->wSecond;
    // A negative value makes mktime decide from the zone's rules whether daylight time applies.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // mktime works in whole seconds, so the milliseconds are added back at 10000 ticks each.
    shifted = (static_cast<int64_t>(t) + kEpochSeconds) * kTicksPerSecond + local->wMilliseconds * 10000LL;
  }
  if (shifted < 0) return Invalid();
  *universal = SystemTimeOf(shifted);
  return TRUE;
}

}  // namespace
}  // namespace qv::time

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
  if (!zone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  return qv::time::ZoneInformation(zone);
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *zone, const SYSTEMTIME *universal,
                                     LPSYSTEMTIME local) {
  return qv::time::ToLocal(zone, universal, local);
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *zone, const SYSTEMTIME *local,
                                     LPSYSTEMTIME universal) {
  return qv::time::ToUniversal(zone, local, universal);
}
