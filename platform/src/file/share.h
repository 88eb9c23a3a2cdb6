// Share modes: which opens of one file may coexist. Held in a table for the handles of
// this process and as open-file-description locks for other processes.
#pragma once
#include <cstdint>
#include <sys/stat.h>
#include <win32/file.h>

namespace qv::file {

// The kinds of data access that share modes govern.
enum ShareKind : unsigned { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

// The kinds an access mask asks for (generic rights included).
unsigned ShareKindsOf(DWORD access);

// One recorded open; releasing it (or closing the descriptor) lets others in.
class ShareLock {
 public:
  ShareLock() = default;
  ShareLock(ShareLock &&other) noexcept;
  ShareLock &operator=(ShareLock &&other) noexcept;
  ShareLock(const ShareLock &) = delete;
  ShareLock &operator=(const ShareLock &) = delete;
  ~ShareLock();

  // Records an open of the file behind `fd` for `kinds` that lets others share `share`.
  // False with ERROR_SHARING_VIOLATION when an open of this or another process
  // conflicts. An open without data access records nothing. `hold` = false only
  // checks (deleting or renaming a file that nobody else may touch).
  static bool Acquire(int fd, const struct stat &st, unsigned kinds, DWORD share, bool hold, ShareLock *out);

 private:
  void Release();
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uint64_t id_ = 0;
};

}  // namespace qv::file
