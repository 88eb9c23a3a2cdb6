// Share modes between the handles of this process (a table keyed by device and inode)
// and between processes (read locks on bytes far beyond any data: one byte per kind of
// access held, one per kind of access refused to others).
#include "file/share.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <win32/error.h>

namespace qv::file {
namespace {

struct Entry {
  uint64_t id;
  unsigned kinds;
  DWORD share;
};

struct Table {
  std::mutex lock;
  std::map<std::pair<dev_t, ino_t>, std::vector<Entry>> files;
  uint64_t next_id = 1;
};

Table &Opens() {
  static auto *table = new Table;  // handles may close during static destruction
  return *table;
}

constexpr off_t kLockBase = off_t{1} << 62;
constexpr unsigned kKinds[] = {kShareRead, kShareWrite, kShareDelete};

off_t HeldByte(unsigned kind) { return kLockBase + (kind == kShareRead ? 0 : kind == kShareWrite ? 1 : 2); }
off_t DeniedByte(unsigned kind) { return HeldByte(kind) + 3; }

unsigned SharedKinds(DWORD share) {
  return (share & FILE_SHARE_READ ? kShareRead : 0u) | (share & FILE_SHARE_WRITE ? kShareWrite : 0u) |
         (share & FILE_SHARE_DELETE ? kShareDelete : 0u);
}

bool Conflicts(unsigned kinds_a, unsigned shared_a, unsigned kinds_b, unsigned shared_b) {
  return (kinds_a & ~shared_b) != 0 || (kinds_b & ~shared_a) != 0;
}

// Some other open file description holds a lock on the byte.
bool LockedByOther(int fd, off_t byte) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;  // no locks on this file system
  return fl.l_type != F_UNLCK;
}

void HoldByte(int fd, off_t byte) {
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &fl);  // a descriptor without read access cannot hold: best effort
}

// A program outside this layer may hold an flock for long: the gate is then skipped
// after a short while rather than blocking the open.
bool TakeGate(int fd) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    usleep(1000);
  }
  return false;
}

// The other processes' opens, checked and (with `hold`) recorded under a short
// exclusive flock so that two processes cannot both pass the check.
bool CheckOtherProcesses(int fd, unsigned kinds, unsigned shared, bool hold) {
  bool gate = TakeGate(fd);
  bool ok = true;
  for (unsigned kind : kKinds) {
    if ((kinds & kind) && LockedByOther(fd, DeniedByte(kind))) ok = false;
    if (!(shared & kind) && LockedByOther(fd, HeldByte(kind))) ok = false;
  }
  if (ok && hold) {
    for (unsigned kind : kKinds) {
      if (kinds & kind) HoldByte(fd, HeldByte(kind));
      if (!(shared & kind)) HoldByte(fd, DeniedByte(kind));
    }
  }
  if (gate) flock(fd, LOCK_UN);
  return ok;
}

}  // namespace

unsigned ShareKindsOf(DWORD access) {
  unsigned kinds = 0;
  if (access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_READ_DATA | FILE_EXECUTE)) {
    kinds |= kShareRead;
  }
  if (access & (GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_WRITE_DATA | FILE_APPEND_DATA)) {
    kinds |= kShareWrite;
  }
  if (access & (GENERIC_ALL | DELETE)) kinds |= kShareDelete;
  return kinds;
}

bool ShareLock::Acquire(int fd, const struct stat &st, unsigned kinds, DWORD share, bool hold, ShareLock *out) {
  if (kinds == 0) return true;
  unsigned shared = SharedKinds(share);
  auto &table = Opens();
  std::lock_guard guard(table.lock);
  auto key = std::make_pair(st.st_dev, st.st_ino);
  if (auto it = table.files.find(key); it != table.files.end()) {
    for (const Entry &entry : it->second) {
      if (Conflicts(kinds, shared, entry.kinds, SharedKinds(entry.share))) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
      }
    }
  }
  if (!CheckOtherProcesses(fd, kinds, shared, hold)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  if (!hold) return true;
  uint64_t id = table.next_id++;
  table.files[key].push_back(Entry{id, kinds, share});
  out->Release();
  out->dev_ = st.st_dev;
  out->ino_ = st.st_ino;
  out->id_ = id;
  return true;
}

ShareLock::ShareLock(ShareLock &&other) noexcept
    : dev_(other.dev_), ino_(other.ino_), id_(std::exchange(other.id_, 0)) {}

ShareLock &ShareLock::operator=(ShareLock &&other) noexcept {
  if (this != &other) {
    Release();
    dev_ = other.dev_;
    ino_ = other.ino_;
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ShareLock::~ShareLock() { Release(); }

void ShareLock::Release() {
  if (id_ == 0) return;
  auto &table = Opens();
  std::lock_guard guard(table.lock);
  auto it = table.files.find({dev_, ino_});
  if (it != table.files.end()) {
    std::erase_if(it->second, [this](const Entry &e) { return e.id == id_; });
    if (it->second.empty()) table.files.erase(it);
  }
  id_ = 0;
}

}  // namespace qv::file
