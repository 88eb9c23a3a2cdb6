// Full and long path names, the current folder, the temporary folder and temporary names.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/wstring.h>

#include "kernel/fd.h"
#include "file/guard.h"
#include "file/names.h"
#include "file/textout.h"
#include "kernel/home.h"

namespace qv::file {
namespace {

// Answers the Win32 queries about full and long names, the current folder and temporary files. The
// exported functions run their bodies inside Guarded, convert incoming names with UnixPath, work
// on UTF-8 paths and hand results back as UTF-16 through CopyOut or CopyTruncated. The current
// folder is the process's own, so SetCurrentDirectoryW changes what CurrentFolder, and through it
// Absolute, return afterwards. Only GetTempFileNameW creates a file, and GetTempPathW may create
// its folder.
std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and on. Any other
  // failure, such as a current folder that was deleted, answers "/".
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The absolute form of a path: joined to the current folder, "." and ".." resolved,
// repeated separators folded; a trailing separator stays.
std::string Absolute(const std::string &path) {
  // Works on the text alone: nothing has to exist and symbolic links are not followed. With the
  // current folder "/home", "x/../y/" becomes "/home/x/../y/", the parts reduce to "home" and "y",
  // and the result is "/home/y/".
  std::string full = path.empty() ? CurrentFolder() : path[0] == '/' ? path : CurrentFolder() + "/" + path;
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t end = full.find('/', pos);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to drop, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out;
  for (const auto &part : parts) out += "/" + part;
  if (out.empty()) return "/";
  if (full.back() == '/') out += '/';
  return out;
}

DWORD FullPathName(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR *filePart) {
  if (filePart) *filePart = nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string full = FromUtf8(Absolute(UnixPath(name)));
  DWORD result = CopyOut(full, buffer, size);
  // A result below `size` means the text was copied, so a pointer into `buffer` is valid. For
  // "/a/bc" the last '/' is at 2 and the file part starts at 3. A path ending in '/' has no file
  // part and leaves null.
  if (result < size && filePart && full.back() != u'/') *filePart = buffer + full.rfind(u'/') + 1;
  return result;
}

DWORD LongPathName(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
  if (!shortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!*shortPath) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::string path = Resolve(UnixPath(shortPath));
  struct stat st;
  // lstat, so a symbolic link counts as existing even when its target is gone.
  if (lstat(path.c_str(), &st) != 0) {
    FailErrno(path);
    return 0;
  }
  return CopyOut(FromUtf8(path), longPath, size);
}

// The private temporary folder, with a trailing '/'; empty when it cannot be made safe.
std::string TempFolder() {
  std::string dir;
  const char *home = std::getenv("QUORVIX_HOME");
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // QUORVIX_HOME wins over XDG_RUNTIME_DIR, and a runtime folder that is not absolute is ignored.
  if (home && *home) {
    dir = platform::HomeSubdir("temp");
  } else if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/quorvix-temp";
    // The result is ignored because the folder usually exists already; the checks below decide
    // whether it can be used.
    mkdir(dir.c_str(), 0700);
  } else {
    dir = platform::HomeSubdir("temp");
  }
  struct stat st;
  // lstat refuses a symbolic link planted under this name, and the folder must belong to the
  // effective user.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  // Any group or other permission is removed: 0755 & 077 is 055, so the mode is set to 0700.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return {};
  return dir + "/";
}

// Joins the folder, at most three units of the prefix and the number in hexadecimal without
// padding: "report" with 0x1F gives "rep1F.tmp". Zero would give no digits, and TempFileName never
// passes it.
std::u16string TempName(const std::u16string &folder, LPCWSTR prefix, UINT unique) {
  std::u16string name = folder;
  if (prefix) name += std::u16string_view(prefix).substr(0, 3);
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string digits;
  for (UINT n = unique; n; n >>= 4) digits.insert(digits.begin(), kHex[n & 15]);
  return name + digits + u".tmp";
}

UINT TempFileName(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!path || !out) return Fail(ERROR_INVALID_PARAMETER);
  std::string folder = Resolve(UnixPath(*path ? path : u"."));
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (folder.back() != '/') folder += '/';
  std::u16string folder16 = FromUtf8(folder);
  // Only the low 16 bits count, so 0x10000 becomes 0 and asks for a free number to be found.
  unique &= 0xFFFF;
  // A number chosen by the caller only forms the name; no file is created and an existing one is
  // not noticed.
  if (unique) {
    std::u16string name = TempName(folder16, prefix, unique);
    if (!CopyTruncated(name, out, MAX_PATH)) return Fail(ERROR_BUFFER_OVERFLOW);
    return unique;
  }
  // The starting point only spreads callers apart; a clash costs another turn of the loop. The
  // 65536 turns reach each 16-bit value once, and 0 is skipped because returning it means failure.
  UINT start = static_cast<UINT>(getpid() ^ std::time(nullptr) ^ reinterpret_cast<uintptr_t>(out));
  for (UINT i = 0; i <= 0xFFFF; ++i) {
    UINT n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::u16string name = TempName(folder16, prefix, n);
    // MAX_PATH includes the terminator. Checking before the open avoids leaving behind a file
    // whose name cannot be returned.
    if (name.size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW);
    // O_EXCL tests and claims the name in one step, so two processes cannot get the same one. The
    // empty file stays to hold the name for the caller.
    int fd = open(ToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return FailErrno();
    close(fd);
    CopyTruncated(name, out, MAX_PATH);
    return n;
  }
  return Fail(ERROR_FILE_EXISTS);
}

}  // namespace
}  // namespace qv::file

using namespace qv::file;

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR *filePart) {
  return Guarded(DWORD{0}, [&] { return FullPathName(name, size, buffer, filePart); });
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
  return Guarded(DWORD{0}, [&] { return LongPathName(shortPath, longPath, size); });
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  return Guarded(DWORD{0}, [&] { return CopyOut(qv::FromUtf8(CurrentFolder()), buffer, size); });
}

BOOL SetCurrentDirectoryW(LPCWSTR name) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (!name || !*name) return Fail(ERROR_INVALID_PARAMETER);
    std::string path = Resolve(UnixPath(name));
    // The change applies to the whole process, all threads included.
    if (chdir(path.c_str()) != 0) return errno == ENOTDIR ? Fail(ERROR_DIRECTORY) : FailErrno(path);
    return TRUE;
  });
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return Guarded(DWORD{0}, [&]() -> DWORD {
    std::string folder = TempFolder();
    if (folder.empty()) return Fail(ERROR_ACCESS_DENIED);
    return CopyOut(qv::FromUtf8(folder), buffer, size);
  });
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  return Guarded(UINT{0}, [&] { return TempFileName(path, prefix, unique, tempFileName); });
}
