// Durable replacement of files: every save of the platform, and QvSaveFileSafely for the
// modules, goes through SafeSave.
#include "file/safesave.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/wstring.h>

#include "file/guard.h"
#include "file/names.h"
#include "file/security.h"

namespace qv::file {
namespace {

// The umask, read without changing it (umask() would, for every thread at once).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// A link is saved through: its target is replaced (or created, when it does not exist yet)
// and the link stays. False with errno when the links lead nowhere (round in a circle).
bool Target(const std::string &path, std::string *target) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    if (char *real = realpath(at.c_str(), nullptr)) {
      *target = real;
      std::free(real);
      return true;
    }
    // A link to a name not there yet: followed by hand, to where the new file goes.
    std::string to(PATH_MAX, '\0');
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n < 0) return false;
    if (n == 0 || static_cast<size_t>(n) >= to.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    to.resize(static_cast<size_t>(n));
    at = to.front() == '/' ? to : ParentOf(at) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

// Removes the temporary file on every way out but success; keeps errno.
class Temp {
 public:
  explicit Temp(const std::string &target) : path_(TemporaryBeside(target, ".XXXXXX")) {
    fd_.Reset(mkostemp(path_.data(), O_CLOEXEC));
    if (!fd_) path_.clear();
  }
  ~Temp() {
    if (path_.empty()) return;
    int saved = errno;
    unlink(path_.c_str());
    errno = saved;
  }
  Temp(const Temp &) = delete;
  Temp &operator=(const Temp &) = delete;
  kernel::UniqueFd &Fd() { return fd_; }
  const std::string &Path() const { return path_; }
  void Committed() { path_.clear(); }

 private:
  std::string path_;
  kernel::UniqueFd fd_;
};

// The descriptor of what is now at the temporary path: a writer may have put another file there.
bool Current(Temp &temp) {
  struct stat held, named;
  if (fstat(temp.Fd().Get(), &held) != 0 || stat(temp.Path().c_str(), &named) != 0) return false;
  if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return true;
  temp.Fd().Reset(open(temp.Path().c_str(), O_RDONLY | O_CLOEXEC));
  return temp.Fd().Valid();
}

void SyncFolder(const std::string &path) {
  // The rename has happened: a folder that cannot be flushed leaves the new file in place.
  if (kernel::UniqueFd folder(open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
    fsync(folder.Get());
  }
}

}  // namespace

bool WriteFully(int fd, const void *data, size_t size) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SafeSave(const std::string &path, const SaveWriter &write, mode_t mode, kernel::UniqueFd *kept) {
  std::string target;
  if (!Target(path, &target)) return false;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A rename would put a file in the place of a folder, pipe or device.
    errno = S_ISDIR(old.st_mode) ? EISDIR : EACCES;
    return false;
  }
  mode_t keep = exists ? (old.st_mode & 07777) : (mode & ~CurrentUmask() & 07777);
  Temp temp(target);
  if (!temp.Fd()) return false;
  errno = 0;
  if (!write(temp.Fd().Get(), temp.Path())) {
    if (errno == 0) errno = EIO;
    return false;
  }
  if (!Current(temp) || fchmod(temp.Fd().Get(), keep) != 0 || fsync(temp.Fd().Get()) != 0) return false;
  if (rename(temp.Path().c_str(), target.c_str()) != 0) return false;
  temp.Committed();
  SyncFolder(target);
  if (kept) *kept = std::move(temp.Fd());
  return true;
}

bool SafeSave(const std::string &path, std::string_view bytes, mode_t mode, kernel::UniqueFd *kept) {
  return SafeSave(
      path, [&](int fd, const std::string &) { return WriteFully(fd, bytes.data(), bytes.size()); }, mode, kept);
}

}  // namespace qv::file

using namespace qv::file;

HRESULT QvSaveFileSafely(LPCWSTR path, QVSAVEPROC write, void *context) {
  return QvSaveFileSafelyEx(path, write, context, nullptr);
}

HRESULT QvSaveFileSafelyEx(LPCWSTR path, QVSAVEPROC write, void *context, LPSECURITY_ATTRIBUTES security) {
  if (!path || !*path || !write) return E_INVALIDARG;
  HRESULT written = S_OK;
  BOOL saved = Guarded(FALSE, [&]() -> BOOL {
    std::string target = Resolve(UnixPath(path));
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || IsReadOnly(st))) return Fail(ERROR_ACCESS_DENIED);
    auto fill = [&](int, const std::string &temp) {
      std::u16string name = qv::FromUtf8(temp);
      written = write(name.c_str(), context);
      return SUCCEEDED(written);
    };
    if (SafeSave(target, fill, IsOwnerOnly(security) ? 0600 : 0666)) return TRUE;
    return FAILED(written) ? FALSE : FailErrno(target);
  });
  if (FAILED(written)) return written;
  return saved ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}
