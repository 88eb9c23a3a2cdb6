// Clocks and the FILETIME/SYSTEMTIME conversions, universal and local.
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/systime.h>

#include "kernel/object.h"

#include "time/civil.h"
#include "time/filetime.h"

namespace qv::time {
namespace {

timespec Now(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts;
}

// The local zone's offset from UTC now, in seconds east.
int64_t CurrentOffset() {
  // This is the offset in force at the moment of the call, daylight saving included, whatever date
  // the caller is converting.
  time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_gmtoff;
}

BOOL Shift(const FILETIME *in, LPFILETIME out, int64_t seconds) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A FILETIME of 2^63 or more turns negative here and is refused below.
  int64_t ticks = static_cast<int64_t>(qv::time::TicksOf(*in));
  int64_t shifted = 0;
  // Also refuses results that overflow or fall before 1601, such as tick 0 moved west. The output
  // is left untouched on failure.
  if (ticks < 0 || __builtin_add_overflow(ticks, seconds * kTicksPerSecond, &shifted) || shifted < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = FileTimeOf(static_cast<uint64_t>(shifted));
  return TRUE;
}

}  // namespace
}  // namespace qv::time

using namespace qv::time;

void GetSystemTimeAsFileTime(LPFILETIME time) {
  if (time) *time = FileTimeFromUnix(Now(CLOCK_REALTIME));
}

void GetSystemTime(LPSYSTEMTIME time) {
  if (time) *time = SystemTimeOf(static_cast<int64_t>(qv::time::TicksOf(FileTimeFromUnix(Now(CLOCK_REALTIME)))));
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  timespec now = Now(CLOCK_REALTIME);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  // Adding the offset and then converting as if the time were UTC yields local fields. The offset
  // comes from the same instant as the time, so the two agree even around a daylight saving
  // change.
  now.tv_sec += tm.tm_gmtoff;
  *time = SystemTimeOf(static_cast<int64_t>(qv::time::TicksOf(FileTimeFromUnix(now))));
}

// Keeps the low 32 bits, so it wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64(void) {
  // The monotonic clock does not jump when someone sets the system time, so differences between
  // two calls stay meaningful.
  timespec now = Now(CLOCK_MONOTONIC);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec) / 1000000;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
  if (!count) return FALSE;
  timespec now = Now(CLOCK_MONOTONIC);
  // Counts nanoseconds, which must match the 1000000000 per second reported by
  // QueryPerformanceFrequency.
  count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000;
  return TRUE;
}

// Sleeps in short slices so that a thread marked by TerminateThread ends at its
// next check rather than after the whole sleep (or never, for INFINITE).
void Sleep(DWORD milliseconds) {
  // Checked before the zero case too, so that a thread looping on Sleep(0) can still be ended.
  qv::kernel::CheckTermination();
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  constexpr DWORD kSlice = 50;
  const bool forever = milliseconds == INFINITE;
  DWORD left = milliseconds;
  while (forever || left > 0) {
    // Sleep(120) rests 50, 50 and 20 ms, with a termination check after each.
    const DWORD step = forever ? kSlice : std::min(left, kSlice);
    timespec rest{0, static_cast<long>(step) * 1000000};
    // When a signal interrupts it, nanosleep writes the remaining time back into rest, so the
    // repeat sleeps only what is left.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    if (!forever) left -= step;
    qv::kernel::CheckTermination();
  }
}

BOOL FileTimeToSystemTime(const FILETIME *fileTime, LPSYSTEMTIME systemTime) {
  // With the top bit set, the ticks would be negative as int64_t, which SystemTimeOf does not
  // accept.
  if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *systemTime = SystemTimeOf(static_cast<int64_t>(qv::time::TicksOf(*fileTime)));
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *systemTime, LPFILETIME fileTime) {
  // ValidSystemTime does not look at wDayOfWeek, so a wrong weekday is accepted and has no effect
  // on the result.
  if (!systemTime || !fileTime || !ValidSystemTime(*systemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fileTime = FileTimeOf(static_cast<uint64_t>(qv::time::TicksOf(*systemTime)));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME *fileTime, LPFILETIME localFileTime) {
  return Shift(fileTime, localFileTime, CurrentOffset());
}

BOOL LocalFileTimeToFileTime(const FILETIME *localFileTime, LPFILETIME fileTime) {
  // Undoes FileTimeToLocalFileTime exactly as long as the zone's offset has not changed between
  // the two calls.
  return Shift(localFileTime, fileTime, -CurrentOffset());
}
