// File copies through a temporary file renamed into place, and the checks that a file
// may be removed.
#include "file/copy.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/file.h>

#include "kernel/fd.h"
#include "file/names.h"
#include "file/share.h"

namespace qv::file {
namespace {

// A temporary file that is removed unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string &target) {
    std::string pattern = TemporaryBeside(target, ".XXXXXX");
    fd_.Reset(mkostemp(pattern.data(), O_CLOEXEC));
    if (fd_.Valid()) path_ = pattern;
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  int Fd() const { return fd_.Get(); }
  const std::string &Path() const { return path_; }
  void Committed() { path_.clear(); }

 private:
  kernel::UniqueFd fd_;
  std::string path_;
};

bool CopyBytes(int from, int to) {
  for (;;) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

// The target may be replaced: not a folder, not read-only, not the source itself, and
// nobody holds it without sharing write and delete access.
BOOL CheckTarget(const std::string &to, const struct stat &source, bool failIfExists) {
  struct stat st;
  if (lstat(to.c_str(), &st) != 0) return TRUE;
  if (failIfExists) return Fail(ERROR_FILE_EXISTS);
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (st.st_dev == source.st_dev && st.st_ino == source.st_ino) return Fail(ERROR_SHARING_VIOLATION);
  return MayRemove(to);
}

// The rename is done: a folder that cannot be flushed leaves the copy in place.
void SyncFolder(const std::string &path) {
  kernel::UniqueFd folder(open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Valid()) fsync(folder.Get());
}

}  // namespace

int RenameNoReplace(const std::string &from, const std::string &to) {
  int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  // A file system without the flag: check, then rename (a race remains there).
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

bool MayRemove(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) fd = open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  kernel::UniqueFd holder(fd);
  struct stat st;
  if (!holder.Valid() || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  ShareLock unused;
  return ShareLock::Acquire(fd, st, kShareDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false,
                            &unused);
}

BOOL CopyPath(const std::string &from, const std::string &to, bool failIfExists) {
  kernel::UniqueFd source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!source.Valid()) return FailErrno(from);
  if (fstat(source.Get(), &st) != 0) return FailErrno();
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  ShareLock reading;
  if (!ShareLock::Acquire(source.Get(), st, kShareRead, FILE_SHARE_READ | FILE_SHARE_DELETE, true, &reading)) {
    return FALSE;
  }
  if (!CheckTarget(to, st, failIfExists)) return FALSE;
  TempFile temp(to);
  if (temp.Fd() < 0) return FailErrno(to);
  if (!CopyBytes(source.Get(), temp.Fd())) return FailErrno();
  fchmod(temp.Fd(), st.st_mode & 07777);
  timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(temp.Fd(), times);
  // On disk before it takes the target's name: a crash must not leave an empty file in the
  // place of the old one (and a move removes its source right after).
  if (fsync(temp.Fd()) != 0) return FailErrno(to);
  int renamed = failIfExists ? RenameNoReplace(temp.Path(), to) : rename(temp.Path().c_str(), to.c_str());
  if (renamed != 0) return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno, to));
  temp.Committed();
  SyncFolder(to);
  return TRUE;
}

}  // namespace qv::file
