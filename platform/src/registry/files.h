// File primitives of the registry stores: descriptors, identities, locks, atomic writes.
#pragma once
#include <string>
#include <sys/stat.h>

#include "kernel/fd.h"

namespace qv::registry {

using kernel::UniqueFd;

// What tells one version of a store file from another. The store keeps the file it
// read open, so its inode number cannot be reused by a later version.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity Of(const struct stat &st);
  bool operator==(const FileIdentity &other) const;
};

// flock on a descriptor for the lifetime of the guard.
class FileLock {
 public:
  FileLock(int fd, bool exclusive);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Far above any real registry: a larger file is not taken for a store.
inline constexpr off_t kMaxStoreSize = off_t{1} << 30;

// The whole content of an open file (at most `size` bytes); false on a read error.
bool ReadAll(int fd, off_t size, std::string &out);

// Writes bytes to `path` through the platform's safe save (file::SafeSave; a new store is
// private to the user). On success `written` is the new file, opened.
// On failure the old file is untouched; errno tells why.
bool WriteAtomically(const std::string &path, const std::string &bytes, UniqueFd &written);

}  // namespace qv::registry
