// Time and system: clocks, FILETIME/SYSTEMTIME/OLE date conversions, time zones,
// user and computer names, environment variables, the version answer and MulDiv.
#pragma once
#include "types.h"

#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_SUITE_SINGLEUSERTS 0x00000100

// Biases are minutes: UTC = local time + bias. A transition date with wYear 0 is a rule:
// the wDay-th (5 = last) wDayOfWeek of wMonth at the given local time.
typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;
typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);

QV_BEGIN_EXTERN_C
// ---- clocks -----------------------------------------------------------------
QV_PLATFORM_API void GetLocalTime(LPSYSTEMTIME time);
QV_PLATFORM_API void GetSystemTime(LPSYSTEMTIME time);
QV_PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME time);
// Milliseconds since an arbitrary start, never going back.
QV_PLATFORM_API DWORD GetTickCount(void);
QV_PLATFORM_API ULONGLONG GetTickCount64(void);
// Nanosecond ticks: the frequency is 1000000000.
QV_PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
QV_PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);
// Sleep(0) gives up the rest of the time slice.
QV_PLATFORM_API void Sleep(DWORD milliseconds);

// ---- conversions: invalid fields give FALSE and ERROR_INVALID_PARAMETER -------
QV_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME *fileTime, LPSYSTEMTIME systemTime);
QV_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME *systemTime, LPFILETIME fileTime);
// With the zone's current offset, as Windows does.
QV_PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME *fileTime, LPFILETIME localFileTime);
QV_PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME *localFileTime, LPFILETIME fileTime);
// A null zone is the current one, with its rules for the date converted.
QV_PLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *zone, const SYSTEMTIME *universal,
                                                     LPSYSTEMTIME local);
QV_PLATFORM_API BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *zone, const SYSTEMTIME *local,
                                                     LPSYSTEMTIME universal);
// The zone from the time-zone database (TZ); names are its abbreviations ("CET").
QV_PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);
// OLE dates: days since 1899-12-30, the fraction the time of day (for dates before,
// -1.25 is 1899-12-29 06:00). Years 100 to 9999; milliseconds are ignored, and a date
// converts to the nearest second.
QV_PLATFORM_API INT SystemTimeToVariantTime(const SYSTEMTIME *systemTime, DOUBLE *variantTime);
QV_PLATFORM_API INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME systemTime);

// ---- the system ---------------------------------------------------------------
// *size: in, the buffer's characters; out, the characters written with the terminator,
// or those needed (ERROR_INSUFFICIENT_BUFFER).
QV_PLATFORM_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// The host name's first label in capitals, at most MAX_COMPUTERNAME_LENGTH characters.
// *size: out, the length without terminator, or the size needed (ERROR_BUFFER_OVERFLOW).
QV_PLATFORM_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
// Names compare without case. Answers the length, or the size needed with the
// terminator; 0 and ERROR_ENVVAR_NOT_FOUND for a missing variable.
QV_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable.
QV_PLATFORM_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// %NAME% replaced by the variable's value; unknown names stay as written. Answers the
// size with the terminator (also when the buffer is too small; it then stays untouched).
QV_PLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR buffer, DWORD size);
// Always Windows 10.0, build 19045, a workstation.
QV_PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW info);
// a * b / c with the product in 64 bits, rounded half away from zero; -1 when c is 0
// or the result does not fit in 32 bits.
QV_PLATFORM_API int MulDiv(int number, int numerator, int denominator);
QV_END_EXTERN_C
