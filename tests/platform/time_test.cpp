// Time and system: MulDiv, FILETIME/SYSTEMTIME/OLE date conversions, time zones,
// environment variables, names and the version answer.
#include <win32/win32.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Checks the Win32 time, environment and system-name functions, mostly against tables of inputs
// and expected answers. Make builds a SYSTEMTIME from plain numbers and Show turns one into text,
// so that times compare as strings and a failure prints readably. UseZone changes the time zone of
// the whole process and the setting stays in force afterwards, so a test whose answer depends on
// the zone must choose its own first.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// The weekday is left out, so a test that cares about it checks it apart. Even seven five-digit
// WORD values with six separators need only 42 characters with the terminator, so the buffer
// cannot overflow.
std::string Show(const SYSTEMTIME &st) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds);
  return text;
}

void UseZone(const char *tz) {
  setenv("TZ", tz, 1);
  // Makes the C library read TZ again, so that the new zone is in effect from here on.
  tzset();
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  // 3 * 1 / 2 is 1.5 and gives 2, -1.5 gives -2, and 100 * 96 / 72 is 133.3 and gives 133. A zero
  // divisor or a result outside int gives -1, which also occurs as a real result (-1 * 1 / 2).
  // INT_MAX * INT_MAX / INT_MAX must work although the product needs more than 32 bits.
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {1, 1, 2, 1},        {-1, 1, 2, -1},   {3, 1, 2, 2},          {-3, 1, 2, -2},
      {5, 2, 4, 3},        {-5, 2, 4, -3},   {5, -2, 4, -3},        {-5, -2, -4, -3},
      {1, 1, 3, 0},        {2, 1, 3, 1},     {100, 96, 72, 133},    {7, 0, 3, 0},
      {5, 5, 0, -1},       {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN}, {INT_MIN, -1, 1, -1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
  };
  for (const auto &c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(FileTimes, RoundTripsAndValidation) {
  struct Case {
    SYSTEMTIME st;
    // Units of 100 ns since the start of 1601, which is why the first case is 0.
    uint64_t ticks;
    // Sunday is 0, so 1601 began on a Monday and 1970 on a Thursday. Make leaves wDayOfWeek at 0,
    // so the conversion must work the weekday out from the date.
    WORD weekday;
  } cases[] = {
      {Make(1601, 1, 1), 0, 1},
      {Make(1970, 1, 1), 116444736000000000ULL, 4},
      {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
      {Make(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.st));
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    EXPECT_EQ(ticks, c.ticks);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Show(back), Show(c.st));
    EXPECT_EQ(back.wDayOfWeek, c.weekday);
  }
  // Each entry has one thing wrong: a month or day outside the calendar, February 29 in a common
  // year (1900 is one, 2000 is not), a time field one past its range, or a date before 1601.
  SYSTEMTIME invalid[] = {Make(2001, 13, 1),        Make(2001, 1, 0),        Make(2001, 2, 29),
                          Make(1900, 2, 29),        Make(2001, 1, 1, 24),    Make(2001, 1, 1, 0, 60),
                          Make(2001, 1, 1, 0, 0, 60), Make(2001, 1, 1, 0, 0, 0, 1000), Make(1600, 12, 31)};
  for (const auto &st : invalid) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Show(st);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // The initialiser gives the low half first, so this sets the top bit of the 64-bit count, which
  // as a signed number would be negative.
  FILETIME tooLarge = {0, 0x80000000};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(VariantTimes, OleDates) {
  struct Case {
    SYSTEMTIME st;
    // The whole part counts days from 1899-12-30 and the fraction is the time of day, also below
    // zero: 06:00 on the day before is day -1 with 0.25, written -1.25 and not -0.75.
    double date;
  } cases[] = {
      {Make(1899, 12, 30), 0.0},
      {Make(1899, 12, 29, 6), -1.25},  // before day 0 the time counts away from zero
      {Make(1900, 1, 1), 2.0},
      {Make(2000, 1, 1, 12), 36526.5},
      {Make(100, 1, 1), -657434.0},
      {Make(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.st));
    double date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &date));
    // The last case has a fraction of 86399 / 86400, which a double cannot hold exactly, so a tiny
    // difference is allowed.
    EXPECT_DOUBLE_EQ(date, c.date);
    SYSTEMTIME back;
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(Show(back), Show(c.st));
  }
  double date = 0;
  SYSTEMTIME withMs = Make(2000, 1, 1, 0, 0, 0, 999);
  ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &date));
  EXPECT_EQ(date, 36526.0) << "milliseconds are ignored";
  struct Rounding {
    // Times go to the nearest second, and the carry may reach the date. 1.9999999999 is about 9
    // microseconds short of day 2 and becomes 1900-01-01; -1.9999999999 is as close to the end of
    // 1899-12-29 and becomes the 30th.
    double date;
    const char *expected;
  } rounding[] = {
      {36526.0 + 0.4 / 86400, "2000-01-01 00:00:00.000"},
      {36526.0 + 0.6 / 86400, "2000-01-01 00:00:01.000"},
      {1.9999999999, "1900-01-01 00:00:00.000"},
      {-1.9999999999, "1899-12-30 00:00:00.000"},
  };
  for (const auto &r : rounding) {
    SYSTEMTIME st;
    ASSERT_TRUE(VariantTimeToSystemTime(r.date, &st));
    EXPECT_EQ(Show(st), r.expected) << r.date;
  }
  SYSTEMTIME invalid[] = {Make(2000, 0, 1), Make(99, 12, 31), Make(2000, 2, 30), Make(2000, 1, 1, 25)};
  for (const auto &st : invalid) EXPECT_FALSE(SystemTimeToVariantTime(&st, &date)) << Show(st);
  SYSTEMTIME st;
  // 3e6 lies after 2958465, the day of 9999-12-31, and -700000 before -657434, the day of
  // 0100-01-01.
  EXPECT_FALSE(VariantTimeToSystemTime(3e6, &st));
  EXPECT_FALSE(VariantTimeToSystemTime(-700000.0, &st));
}

TEST(TimeZones, CurrentZoneRulesAndConversions) {
  // In this POSIX form the offset counts westwards, so -1 is one hour east. Daylight time runs
  // from the last Sunday of March, at the default hour 2, to the last Sunday of October at 3.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
  TIME_ZONE_INFORMATION zone;
  DWORD id = GetTimeZoneInformation(&zone);
  // Which of the two it is depends on the day the test runs.
  EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
  // Biases are minutes to add to local time to get UTC, hence negative in the east. In summer -60
  // and -60 add up to two hours ahead.
  EXPECT_EQ(zone.Bias, -60);
  EXPECT_EQ(zone.StandardBias, 0);
  EXPECT_EQ(zone.DaylightBias, -60);
  EXPECT_EQ(std::u16string(zone.StandardName), u"CET");
  EXPECT_EQ(std::u16string(zone.DaylightName), u"CEST");
  EXPECT_EQ(zone.DaylightDate.wMonth, 3);
  EXPECT_EQ(zone.DaylightDate.wDay, 5);  // the last
  EXPECT_EQ(zone.DaylightDate.wDayOfWeek, 0);
  EXPECT_EQ(zone.DaylightDate.wHour, 2);
  EXPECT_EQ(zone.StandardDate.wMonth, 10);
  EXPECT_EQ(zone.StandardDate.wHour, 3);

  // Both changes fall at 01:00 UTC. In March local time jumps from 01:59:59 to 03:00; in October
  // 02:59 is followed by 02:00, so that local hour occurs twice.
  struct Case {
    SYSTEMTIME utc;
    const char *local;
  } cases[] = {
      {Make(2024, 7, 1, 12), "2024-07-01 14:00:00.000"},
      {Make(2024, 1, 15, 12), "2024-01-15 13:00:00.000"},
      {Make(2024, 3, 31, 0, 59, 59), "2024-03-31 01:59:59.000"},
      {Make(2024, 3, 31, 1), "2024-03-31 03:00:00.000"},
      {Make(2024, 10, 27, 0, 59), "2024-10-27 02:59:00.000"},
      {Make(2024, 10, 27, 1), "2024-10-27 02:00:00.000"},
  };
  for (const auto &c : cases) {
    SYSTEMTIME given, current;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &c.utc, &given));
    // A null zone means the current one, which UseZone has given the same rules.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &current));
    EXPECT_EQ(Show(given), c.local) << Show(c.utc);
    EXPECT_EQ(Show(current), c.local) << Show(c.utc);
  }
  SYSTEMTIME local = Make(2024, 7, 1, 14, 0, 0, 250), utc;
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&zone, &local, &utc));
  EXPECT_EQ(Show(utc), "2024-07-01 12:00:00.250");
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  EXPECT_EQ(Show(utc), "2024-07-01 12:00:00.250");

  // The zeroed dates mean no daylight time. A bias of -330 is five and a half hours east, so 12:00
  // becomes 17:30.
  TIME_ZONE_INFORMATION india = {};
  india.Bias = -330;
  SYSTEMTIME noon = Make(2024, 7, 1, 12), there;
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&india, &noon, &there));
  EXPECT_EQ(Show(there), "2024-07-01 17:30:00.000");
  SYSTEMTIME bad = Make(2024, 2, 30);
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&india, &bad, &there));
}

TEST(TimeZones, LocalFileTimesUseTheCurrentOffset) {
  UseZone("XST-5");  // five hours east, no daylight time
  SYSTEMTIME st = Make(2024, 1, 1, 10);
  FILETIME utc, local, back;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &utc));
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  // st is reused for the local time: 10:00 plus five hours is 15:00.
  ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
  EXPECT_EQ(st.wHour, 15);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(back.dwLowDateTime, utc.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, utc.dwHighDateTime);
  TIME_ZONE_INFORMATION zone;
  // TIME_ZONE_ID_UNKNOWN is the answer for a zone without daylight time, not a failure; the bias
  // is still filled in, -5 * 60.
  EXPECT_EQ(GetTimeZoneInformation(&zone), DWORD(TIME_ZONE_ID_UNKNOWN));
  EXPECT_EQ(zone.Bias, -300);
}

TEST(Clocks, Basics) {
  LARGE_INTEGER frequency, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 1000000000);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  ULONGLONG t1 = GetTickCount64();
  Sleep(0);
  ULONGLONG t2 = GetTickCount64();
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  // Equal readings are allowed, since Sleep(0) need not last a whole tick.
  EXPECT_LE(t1, t2);
  EXPECT_LE(a.QuadPart, b.QuadPart);
  SYSTEMTIME now;
  FILETIME ft;
  GetSystemTime(&now);
  // The conversion refuses fields out of range, so it serves as a check of the whole structure.
  EXPECT_TRUE(SystemTimeToFileTime(&now, &ft));
  GetLocalTime(&now);
  EXPECT_TRUE(SystemTimeToFileTime(&now, &ft));
  EXPECT_GE(now.wYear, 2024);
}

TEST(Environment, VariablesAndExpansion) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_Test_Var", u"value"));
  char16_t buffer[16];
  EXPECT_EQ(GetEnvironmentVariableW(u"qv_test_var", buffer, 16), 5u) << "names compare without case";
  EXPECT_EQ(std::u16string(buffer), u"value");
  // Success returns the length without the terminator, 5, but a buffer too small returns the size
  // needed with it, 6.
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_TEST_VAR", buffer, 5), 6u) << "too small: the size needed";
  struct Case {
    // An unknown name stays as written, percent signs included, and %% is not reduced to one. The
    // percent sign that closes an unknown name may open the next: in the last case %x stays and
    // %QV_TEST_VAR% is still replaced.
    const char16_t *source, *expected;
  } cases[] = {
      {u"%QV_TEST_VAR%/x", u"value/x"},
      {u"a%UNKNOWN_QV%b", u"a%UNKNOWN_QV%b"},
      {u"100%% %qv_test_var%", u"100%% value"},
      {u"50% off", u"50% off"},
      {u"%x%QV_TEST_VAR%", u"%xvalue"},
  };
  for (const auto &c : cases) {
    char16_t out[64];
    DWORD needed = ExpandEnvironmentStringsW(c.source, out, 64);
    EXPECT_EQ(std::u16string(out), c.expected);
    EXPECT_EQ(needed, std::u16string(c.expected).size() + 1);
    // Two characters are too few for any of these results, and the size returned must not depend
    // on the buffer.
    EXPECT_EQ(ExpandEnvironmentStringsW(c.source, out, 2), needed);
  }
  // A null value removes the variable, again without regard to case.
  ASSERT_TRUE(SetEnvironmentVariableW(u"qv_TEST_var", nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_Test_Var", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
}

TEST(SystemNames, SizesAndVersion) {
  DWORD size = 0;
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(size, 1u);
  std::u16string user(size, u'#');
  DWORD given = size;
  ASSERT_TRUE(GetUserNameW(user.data(), &given));
  // GetUserNameW counts the terminator both when it fails and when it succeeds.
  EXPECT_EQ(given, size);
  EXPECT_EQ(std::u16string(user.c_str()).size() + 1, size);

  size = 1;
  char16_t computer[MAX_COMPUTERNAME_LENGTH + 1];
  EXPECT_FALSE(GetComputerNameW(computer, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  DWORD needed = size;
  size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  // GetComputerNameW counts differently: the size needed includes the terminator, the size after
  // success does not.
  EXPECT_EQ(size + 1, needed);
  EXPECT_LE(size, DWORD(MAX_COMPUTERNAME_LENGTH));
  // The name must come without lower-case ASCII letters, whatever the host calls itself.
  for (DWORD i = 0; i < size; ++i) EXPECT_FALSE(computer[i] >= u'a' && computer[i] <= u'z');

  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 19045u);
  EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
  // 12 is smaller than either version structure, so the call must refuse it.
  info.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
}

}  // namespace
