// User and computer names, the version answer and MulDiv.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <win32/error.h>
#include <win32/systime.h>
#include <win32/wstring.h>

namespace {

std::u16string UserName() {
  std::vector<char> buffer(4096);
  passwd entry, *found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
  // strings of the entry lie in buffer, which must live until the name is converted.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return qv::FromUtf8(found->pw_name);
  }
  const char *user = std::getenv("USER");
  return qv::FromUtf8(user && *user ? user : "user");
}

std::u16string ComputerName() {
  char host[256] = {};
  // The zeroed array and the size less one keep the name terminated even if gethostname truncates
  // it.
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
  // Only the part before the first dot is kept: "alpha.lan" becomes "alpha". Without a dot, find
  // gives npos and the whole name stays.
  std::u16string name = qv::FromUtf8(std::string(host).substr(0, std::string(host).find('.')));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (auto &c : name) {
    // Only ASCII letters are raised, so the result doesn't depend on the locale.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return name;
}

}  // namespace

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    std::u16string name = UserName();
    // The size counts the terminating null, both when the buffer is too small and on success.
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
      *size = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = needed;
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    std::u16string name = ComputerName();
    // The required size reported here includes the terminating null, while the size reported on
    // success below leaves it out. A five-letter name asks for 6 and then answers 5.
    if (!buffer || *size < name.size() + 1) {
      *size = static_cast<DWORD>(name.size() + 1);
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD given = info->dwOSVersionInfoSize;
  // Clearing starts after the size field, which keeps the caller's value, and ends at the size the
  // caller declared, so the shorter structure isn't overrun.
  std::memset(reinterpret_cast<char *>(info) + sizeof(DWORD), 0, given - sizeof(DWORD));
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19045;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // The extended fields exist only when the caller declared the larger structure.
  if (given == sizeof(OSVERSIONINFOEXW)) {
    auto *ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
  }
  return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t divisor = denominator;
  bool negative = (product < 0) != (divisor < 0);
  // |INT_MIN * INT_MIN| = 2^62 and |divisor| <= 2^31: no 64-bit overflow below.
  uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  uint64_t by = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
  // Adding half the divisor to the magnitude rounds to nearest, with halves going away from zero:
  // MulDiv(-5, 1, 2) computes (5 + 1) / 2 = 3 and returns -3.
  uint64_t quotient = (magnitude + by / 2) / by;
  // A negative result may reach 2^31, which is INT_MIN, while a positive one stops at INT_MAX.
  // Anything larger returns -1, the same answer as for a zero denominator.
  if (negative ? quotient > uint64_t{1} << 31 : quotient > INT_MAX) return -1;
  return negative ? static_cast<int>(-static_cast<int64_t>(quotient)) : static_cast<int>(quotient);
}
