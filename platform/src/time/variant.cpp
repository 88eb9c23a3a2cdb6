// OLE automation dates <-> SYSTEMTIME.
#include <cmath>
#include <win32/systime.h>

#include "time/civil.h"

namespace qv::time {
namespace {

// Days between 1970-01-01 and 1899-12-30, the OLE day 0.
const int64_t kOleDay0 = DaysFromCivil(1899, 12, 30);
constexpr double kFirst = -657434.0;  // 0100-01-01
constexpr double kLast = 2958466.0;   // 10000-01-01, excluded

bool ValidDate(const SYSTEMTIME &st) {
  // The month is tested before DaysInMonth uses it. Milliseconds are not tested because the
  // conversion ignores them.
  return st.wYear >= 100 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
}

}  // namespace
}  // namespace qv::time

using namespace qv::time;

INT SystemTimeToVariantTime(const SYSTEMTIME *st, DOUBLE *variantTime) {
  if (!st || !variantTime || !ValidDate(*st)) return FALSE;
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kOleDay0;
  double fraction = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
  // Before day 0 the time of day counts away from zero: -1.25 is the day before at 06:00.
  *variantTime = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME st) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!st || !(variantTime >= kFirst && variantTime < kLast)) return FALSE;
  // Truncation goes toward zero, so the fraction counts forward within the day on both sides of
  // day 0: -1.25 gives day -1 and 0.25 * 86400 = 21600 seconds, or 06:00.
  double whole = std::trunc(variantTime);
  auto days = static_cast<int64_t>(whole);
  auto seconds = static_cast<int64_t>(std::floor(std::fabs(variantTime - whole) * 86400.0 + 0.5));
  // Rounding to the nearest second can fill the whole day: 1.999999 gives 86400 seconds, which
  // becomes day 2 at 00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  int64_t year;
  unsigned month, day;
  CivilFromDays(days + kOleDay0, &year, &month, &day);
  // That carry can push the last day of 9999 into year 10000, so the year is tested again before
  // anything is written.
  if (year > 9999) return FALSE;
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  st->wDayOfWeek = static_cast<WORD>(WeekdayOf(days + kOleDay0));
  st->wHour = static_cast<WORD>(seconds / 3600);
  st->wMinute = static_cast<WORD>(seconds / 60 % 60);
  st->wSecond = static_cast<WORD>(seconds % 60);
  st->wMilliseconds = 0;
  return TRUE;
}
