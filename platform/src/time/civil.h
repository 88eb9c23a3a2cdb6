// Calendar arithmetic for SYSTEMTIME: days, weekdays and 100-ns ticks since 1601.
#pragma once
#include <cstdint>
#include <win32/types.h>

namespace qv::time {

inline constexpr int64_t kTicksPerDay = 864000000000LL;

// Days since 1970-01-01 (negative before) for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t *year, unsigned *month, unsigned *day);
unsigned DaysInMonth(int64_t year, unsigned month);
// 0 = Sunday.
unsigned WeekdayOf(int64_t days);

// The fields of a SYSTEMTIME are within their ranges (year 1601 to 30827).
bool ValidSystemTime(const SYSTEMTIME &st);
// Ticks since 1601-01-01 for valid fields (wDayOfWeek ignored).
int64_t TicksOf(const SYSTEMTIME &st);
// Fields for ticks since 1601 (0 <= ticks <= INT64_MAX).
SYSTEMTIME SystemTimeOf(int64_t ticks);

}  // namespace qv::time
