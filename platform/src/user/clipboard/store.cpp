// The clipboard file: a fixed head, then per format a record head and its bytes at
// 8-byte boundaries. Written to a temporary name and renamed over the old file.
#include "user/clipboard/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kernel/home.h"

namespace qv::user::clip {
namespace {

// Stores clipboard content in one file, reads it back, and hands out the lock that marks the
// clipboard as open. WriteContent builds the head and records in memory, writes them to a
// temporary file and renames it into place, so a reader meets either the old content or the new,
// not a mixture. ReadContent takes the same layout apart through Parse. Both give back a Stamp,
// which a caller can compare with CurrentStamp to learn whether the file was replaced. Neither
// takes the lock itself.
constexpr uint32_t kMagic = 0x42435651;  // "QVCB"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kDelayed = 1;

struct Head {
  uint32_t magic;
  uint32_t version;
  uint64_t sequence;
  uint32_t ownerPid;
  uint32_t count;
  uint64_t ownerWindow;
};
// The structs are copied to and from the file byte for byte, so a change of size would make
// existing files unreadable.
static_assert(sizeof(Head) == 32);

struct ItemHead {
  uint32_t format;
  uint32_t flags;
  uint64_t size;
};
static_assert(sizeof(ItemHead) == 16);

std::string Folder() { return platform::HomeSubdir("clipboard"); }
std::string DataPath() { return Folder() + "/data"; }

// Rounds up to a multiple of 8: 5 gives 12 & ~7 = 8, while 8 gives 15 & ~7 and stays 8.
size_t Padded(size_t n) { return (n + 7) & ~size_t{7}; }

Stamp StampOf(const struct stat &st) {
  return Stamp{st.st_ino, st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool ReadFile(int fd, std::vector<BYTE> &out) {
  BYTE buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), buffer, buffer + n);
  }
}

bool Parse(const std::vector<BYTE> &data, Content &out) {
  Head head;
  if (data.size() < sizeof head) return false;
  std::memcpy(&head, data.data(), sizeof head);
  if (head.magic != kMagic || head.version != kVersion) return false;
  out.sequence = head.sequence;
  out.ownerPid = head.ownerPid;
  out.ownerWindow = head.ownerWindow;
  size_t at = sizeof head;
  for (uint32_t i = 0; i < head.count; ++i) {
    ItemHead item;
    // The offset never passes data.size(), so this subtraction and the one that checks item.size
    // cannot wrap around.
    if (data.size() - at < sizeof item) return false;
    std::memcpy(&item, data.data() + at, sizeof item);
    at += sizeof item;
    if (item.size > data.size() - at) return false;
    Item parsed{item.format, (item.flags & kDelayed) != 0, {}};
    parsed.bytes.assign(data.begin() + static_cast<ptrdiff_t>(at),
                        data.begin() + static_cast<ptrdiff_t>(at + item.size));
    out.items.push_back(std::move(parsed));
    // The cap keeps the offset inside the data when the last record lacks its padding.
    at = std::min(data.size(), at + Padded(item.size));
  }
  return true;
}

void Append(std::vector<BYTE> &out, const void *data, size_t size) {
  const auto *bytes = static_cast<const BYTE *>(data);
  out.insert(out.end(), bytes, bytes + size);
}

bool WriteAll(int fd, const std::vector<BYTE> &data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Stamp CurrentStamp() {
  struct stat st;
  if (stat(DataPath().c_str(), &st) != 0) return Stamp{};
  return StampOf(st);
}

Content ReadContent(Stamp &stamp) {
  Content content;
  kernel::UniqueFd fd(open(DataPath().c_str(), O_RDONLY | O_CLOEXEC));
  stamp = Stamp{};
  if (!fd) return content;
  struct stat st;
  std::vector<BYTE> data;
  if (fstat(fd.Get(), &st) != 0 || !ReadFile(fd.Get(), data)) return content;
  stamp = StampOf(st);
  if (!Parse(data, content)) {
    platform::LogMessage("clipboard", "damaged clipboard file read as empty: " + DataPath());
    // Items read before the damage are dropped, but the sequence is kept if the head was readable,
    // so numbering can go on from it.
    return Content{content.sequence, 0, 0, {}};
  }
  return content;
}

bool WriteContent(const Content &content, Stamp &stamp) {
  std::vector<BYTE> data;
  Head head{kMagic, kVersion, content.sequence, content.ownerPid, static_cast<uint32_t>(content.items.size()),
            content.ownerWindow};
  Append(data, &head, sizeof head);
  for (const Item &item : content.items) {
    ItemHead ih{item.format, item.delayed ? kDelayed : 0, item.bytes.size()};
    Append(data, &ih, sizeof ih);
    Append(data, item.bytes.data(), item.bytes.size());
    // One item of 5 bytes ends at 32 + 16 + 5 = 53 and is padded to 56, where the next record head
    // starts.
    data.resize(Padded(data.size()), 0);
  }
  std::string path = DataPath(), temp = path + "." + std::to_string(getpid()) + ".tmp";
  kernel::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd || !WriteAll(fd.Get(), data) || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  struct stat st;
  // The descriptor still refers to the renamed file, so the stamp describes the version written
  // here even if the path has been replaced since.
  stamp = fstat(fd.Get(), &st) == 0 ? StampOf(st) : Stamp{};
  return true;
}

kernel::UniqueFd TryLock() {
  kernel::UniqueFd fd(open((Folder() + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Fails at once instead of waiting. The lock lasts as long as the descriptor stays open, so the
  // caller must keep it for the whole session.
  if (fd && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) fd.Reset();
  return fd;
}

}  // namespace qv::user::clip
