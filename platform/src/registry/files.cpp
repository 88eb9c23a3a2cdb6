// Descriptors, locks and atomic replacement of registry store files.
#include "registry/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv::registry {
namespace {
bool WriteFully(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

FileIdentity FileIdentity::Of(const struct stat &st) {
  return FileIdentity{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool FileIdentity::operator==(const FileIdentity &o) const {
  if (exists != o.exists) return false;
  return !exists || (device == o.device && inode == o.inode && size == o.size &&
                     modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec);
}

FileLock::FileLock(int fd, bool exclusive) : fd_(fd) {
  int r;
  do {
    r = flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (r < 0 && errno == EINTR);
  held_ = r == 0;
}

FileLock::~FileLock() {
  if (held_) flock(fd_, LOCK_UN);
}

bool ReadAll(int fd, off_t size, std::string &out) {
  out.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shrank while reading: the parse reports the truncation
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return true;
}

bool WriteAtomically(const std::string &path, const std::string &bytes, UniqueFd &written) {
  // Callers hold the store's exclusive lock, so one temporary name is enough.
  const std::string temp = path + ".tmp";
  UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return false;
  if (!WriteFully(fd.Get(), bytes.data(), bytes.size()) || fsync(fd.Get()) < 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) < 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  if (UniqueFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) fsync(folder.Get());
  written = std::move(fd);
  return true;
}

}  // namespace qv::registry
