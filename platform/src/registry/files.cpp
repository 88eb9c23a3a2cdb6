// Descriptors, locks and atomic replacement of registry store files.
#include "registry/files.h"

#include "file/safesave.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv::registry {

// Gives the registry stores change detection, whole-file locks, complete reads and atomic
// replacement. An identity built from a stat result is compared with another to notice a changed
// file. FileLock unlocks its descriptor but does not close it, and ReadAll reads by offset,
// leaving the descriptor's file position alone.
FileIdentity FileIdentity::Of(const struct stat &st) {
  return FileIdentity{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Two missing files are equal whatever their other fields hold.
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
  // Failures other than an interrupting signal leave the lock unheld without an exception, so
  // callers must ask Held().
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
  return file::SafeSave(path, bytes, 0600, &written);
}

}  // namespace qv::registry
