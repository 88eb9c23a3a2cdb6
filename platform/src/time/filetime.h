// FILETIME <-> Unix time: 100-ns intervals since 1601-01-01 UTC.
#pragma once
#include <ctime>
#include <win32/types.h>

namespace qv::time {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
inline constexpr int64_t kTicksPerSecond = 10000000LL;

inline uint64_t TicksOf(const FILETIME &ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME FileTimeOf(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline FILETIME FileTimeFromUnix(const timespec &ts) {
  // Whole seconds and nanoseconds both become 100-ns ticks; the division drops any remainder below
  // 100 ns, so 250 ns counts as 2 ticks.
  int64_t ticks = kUnixEpochTicks + static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
  // FILETIME is unsigned, so a time before 1601 becomes 0 instead of wrapping to a huge value.
  return FileTimeOf(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

inline timespec UnixFromFileTime(const FILETIME &ft) {
  int64_t rel = static_cast<int64_t>(TicksOf(ft)) - kUnixEpochTicks;
  int64_t sec = rel / kTicksPerSecond, rest = rel % kTicksPerSecond;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. Borrowing one
  // second keeps tv_nsec non-negative: rel = -1 gives sec -1 and 999999900 ns.
  if (rest < 0) rest += kTicksPerSecond, --sec;
  return timespec{static_cast<time_t>(sec), static_cast<long>(rest * 100)};
}

}  // namespace qv::time
