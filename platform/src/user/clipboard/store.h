// The user's clipboard on disk: one file of formats and bytes, replaced as a whole, and
// the lock file whose holder has the clipboard open.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/fd.h"
#include <win32/types.h>

namespace qv::user::clip {

struct Item {
  UINT format = 0;
  bool delayed = false;  // offered, to be rendered by the owner
  std::vector<BYTE> bytes;
};

struct Content {
  uint64_t sequence = 0;
  uint32_t ownerPid = 0;
  uint64_t ownerWindow = 0;
  std::vector<Item> items;
};

// Identifies one version of the file: a replaced file has a new inode.
struct Stamp {
  ino_t inode = 0;
  off_t size = -1;
  int64_t modified = 0;
  bool operator==(const Stamp &) const = default;
};

Stamp CurrentStamp();
// A missing file is an empty clipboard; a damaged one is reported and read as empty.
Content ReadContent(Stamp &stamp);
bool WriteContent(const Content &content, Stamp &stamp);
// The lock of an open clipboard, or an invalid descriptor when another process holds it.
kernel::UniqueFd TryLock();

}  // namespace qv::user::clip
