// File mappings: a descriptor (a file's, an unnamed memfd, or a named segment of the
// per-user namespace) mapped as views that keep their mapping alive.
#include <win32/mapping.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/wstring.h>

#include "kernel/object.h"
#include "kernel/fd.h"
#include "sync/named.h"

namespace {

using qv::kernel::UniqueFd;
using qv::sync::named::Segment;

// Implements the Windows file-mapping calls on top of mmap. CreateFileMappingW and
// OpenFileMappingW fill a Mapping with a descriptor, a size and a writable mark, by way of
// FromFile, Unnamed or Attach, and Publish turns it into a handle. MapViewOfFileEx checks a
// request against that object, maps the range and records it in a process-wide table keyed by base
// address. Unmapping and flushing work from that table alone, so a view stays usable after its
// mapping handle is closed.
constexpr uint64_t kGranularity = 65536;  // view offsets are multiples of this, as on Windows

class Mapping : public qv::kernel::Object {
 public:
  qv::kernel::ObjectType Type() const override { return qv::kernel::ObjectType::FileMapping; }

  UniqueFd fd;
  uint64_t dataOffset = 0;  // where the mapped bytes begin in fd
  uint64_t size = 0;
  bool writable = false;
  std::shared_ptr<Segment> segment;  // keeps a named mapping's name alive
};

// The shared pointer keeps descriptor and segment alive for as long as the view is recorded. The
// length is kept for munmap, since UnmapViewOfFile gets only an address.
struct View {
  std::shared_ptr<Mapping> mapping;
  size_t length;
};

struct Views {
  std::mutex lock;
  std::map<uintptr_t, View> byBase;
};
Views &AllViews() {
  // Allocated once and left undeleted, so views can still be unmapped or flushed while static
  // destructors run at exit.
  static auto *views = new Views;
  return *views;
}

// The low byte holds the page protection; higher bits such as SEC_COMMIT are masked off, so
// 0x08000004 still counts as PAGE_READWRITE. Copy-on-write protections give false, because writes
// through them do not reach the shared bytes.
bool WritableProtect(DWORD protect) {
  DWORD page = protect & 0xFF;
  return page == PAGE_READWRITE || page == PAGE_EXECUTE_READWRITE;
}

bool ValidProtect(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
  }
}

std::string PathOf(int fd) {
  char path[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The file behind a file handle, sized as asked.
DWORD FromFile(HANDLE file, uint64_t size, Mapping *m) {
  int fd = qv::kernel::FileDescriptorOf(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return ERROR_INVALID_HANDLE;
  uint64_t length = static_cast<uint64_t>(st.st_size);
  // Zero asks for the whole file. A size beyond the end grows the file, which only a writable
  // mapping may do: for a 1000-byte file, 4096 extends it when m->writable is set and fails
  // otherwise.
  if (size == 0) size = length;
  if (size == 0) return ERROR_FILE_INVALID;  // nothing to map
  if (size > length) {
    if (!m->writable) return ERROR_NOT_ENOUGH_MEMORY;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return ERROR_DISK_FULL;
  }
  m->fd.Reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  m->size = size;
  return m->fd.Valid() ? ERROR_SUCCESS : ERROR_TOO_MANY_OPEN_FILES;
}

DWORD Unnamed(uint64_t size, Mapping *m) {
  if (size == 0) return ERROR_INVALID_PARAMETER;
  m->fd.Reset(memfd_create("qv-mapping", MFD_CLOEXEC));
  if (!m->fd.Valid()) return ERROR_NOT_ENOUGH_MEMORY;
  if (ftruncate(m->fd.Get(), static_cast<off_t>(size)) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  m->size = size;
  return ERROR_SUCCESS;
}

// Attaches a mapping to a named segment: memory in the segment after its head, or
// the file whose path the segment records.
DWORD Attach(Segment::Result opened, Mapping *m) {
  if (!opened.segment) return opened.status;
  auto &head = opened.segment->Head().mapping;
  // Size and access come from the head, not from the caller, so everyone who opens the name works
  // with the same values.
  m->size = head.size;
  m->writable = WritableProtect(head.protect);
  if (head.fromFile) {
    std::string path(head.path, strnlen(head.path, sizeof head.path));
    m->fd.Reset(open(path.c_str(), (m->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  } else {
    m->fd.Reset(fcntl(opened.segment->Descriptor(), F_DUPFD_CLOEXEC, 0));
    m->dataOffset = qv::sync::named::kHeaderSize;
  }
  if (!m->fd.Valid()) return ERROR_FILE_NOT_FOUND;
  // Views past the end of the file would fault on access: the recorded size must fit.
  struct stat st;
  if (fstat(m->fd.Get(), &st) != 0 || static_cast<uint64_t>(st.st_size) < m->dataOffset + m->size) {
    return ERROR_INVALID_HANDLE;
  }
  // Taken over last: on an earlier return the segment reference goes with `opened`. The status is
  // passed on because ERROR_ALREADY_EXISTS also comes with a usable segment.
  m->segment = std::move(opened.segment);
  return opened.status;
}

// With a file, FromFile first validates it, extends it if needed and settles the size. Only the
// path is then recorded, and Attach opens it again, so creator and later openers take the same
// route.
DWORD Named(HANDLE file, uint64_t size, DWORD protect, LPCWSTR name, Mapping *m) {
  std::string path;
  if (file != INVALID_HANDLE_VALUE) {
    if (DWORD status = FromFile(file, size, m); status != ERROR_SUCCESS) return status;
    path = PathOf(m->fd.Get());
    if (path.empty() || path.size() >= sizeof(qv::sync::named::Shared::mapping.path)) return ERROR_INVALID_HANDLE;
    size = m->size;
  } else if (size == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  auto init = [&](qv::sync::named::Shared &head) {
    head.mapping.size = size;
    head.mapping.protect = protect;
    head.mapping.fromFile = !path.empty();
    path.copy(head.mapping.path, sizeof head.mapping.path - 1);
  };
  uint64_t data = path.empty() ? size : 0;
  m->fd.Reset();
  return Attach(Segment::Open(name, qv::sync::named::Kind::Mapping, data, init), m);
}

HANDLE Publish(std::shared_ptr<Mapping> mapping, DWORD status) {
  if (status != ERROR_SUCCESS && status != ERROR_ALREADY_EXISTS) {
    SetLastError(status);
    return nullptr;
  }
  HANDLE handle = qv::kernel::Insert(std::move(mapping));
  // Set after Insert and on success too: callers tell a new mapping from an existing one by
  // whether the last error is ERROR_ALREADY_EXISTS.
  SetLastError(status);
  return handle;
}

int Protection(DWORD access, bool *shared) {
  // FILE_MAP_ALL_ACCESS holds the copy bit too: copy-on-write only without write access.
  *shared = !(access & FILE_MAP_COPY) || (access & FILE_MAP_WRITE);
  // FILE_MAP_COPY without the write bit gives a private view that may be written, which mmap
  // allows even over a read-only descriptor.
  int prot = PROT_READ;
  if (access & (FILE_MAP_WRITE | FILE_MAP_COPY)) prot |= PROT_WRITE;
  if (access & FILE_MAP_EXECUTE) prot |= PROT_EXEC;
  return prot;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (!ValidProtect(protect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto mapping = std::make_shared<Mapping>();
    // FromFile reads this mark to decide whether the file may grow, so it is set before the
    // dispatch below.
    mapping->writable = WritableProtect(protect);
    uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    DWORD status;
    if (name && *name) {
      status = Named(file, size, protect, name, mapping.get());
    } else if (file == INVALID_HANDLE_VALUE) {
      status = Unnamed(size, mapping.get());
    } else {
      status = FromFile(file, size, mapping.get());
    }
    return Publish(std::move(mapping), status);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto mapping = std::make_shared<Mapping>();
    DWORD status = Attach(Segment::Open(name, qv::sync::named::Kind::Mapping, 0, nullptr), mapping.get());
    return Publish(std::move(mapping), status == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : status);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  return MapViewOfFileEx(mapping, access, offsetHigh, offsetLow, bytes, nullptr);
}

LPVOID MapViewOfFileEx(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes,
                       LPVOID baseAddress) {
  auto mapping = qv::kernel::LookupAs<Mapping>(handle, qv::kernel::ObjectType::FileMapping);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % kGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // Testing the offset first keeps the subtraction from wrapping: a size of 100000 with offset
  // 65536 leaves at most 34464 bytes.
  if (offset >= mapping->size || bytes > mapping->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (bytes == 0) bytes = mapping->size - offset;
  bool shared;
  int prot = Protection(access, &shared);
  if (shared && (prot & PROT_WRITE) && !mapping->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int flags = (shared ? MAP_SHARED : MAP_PRIVATE) | (baseAddress ? MAP_FIXED_NOREPLACE : 0);
  void *view = mmap(baseAddress, bytes, prot, flags, mapping->fd.Get(), static_cast<off_t>(mapping->dataOffset + offset));
  // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a hint and may map
  // elsewhere; such a view is undone.
  if (view == MAP_FAILED || (baseAddress && view != baseAddress)) {
    if (view != MAP_FAILED) munmap(view, bytes);
    SetLastError(baseAddress ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    auto &views = AllViews();
    std::lock_guard guard(views.lock);
    views.byBase[reinterpret_cast<uintptr_t>(view)] = View{mapping, bytes};
  } catch (const std::bad_alloc &) {
    munmap(view, bytes);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  View view;
  {
    auto &views = AllViews();
    std::lock_guard guard(views.lock);
    auto it = views.byBase.find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == views.byBase.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // The entry is removed before munmap. The other way round, another thread could be given the
    // same address and record its view, which this erase would then drop.
    view = std::move(it->second);
    views.byBase.erase(it);
  }
  munmap(const_cast<void *>(baseAddress), view.length);
  return TRUE;  // the mapping goes with `view` when this was its last hold
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes) {
  auto address = reinterpret_cast<uintptr_t>(baseAddress);
  auto &views = AllViews();
  // Held through msync, so a concurrent UnmapViewOfFile cannot take this view out of the table and
  // unmap it midway.
  std::lock_guard guard(views.lock);
  // The view that can hold the address is the one just before the first base above it.
  auto it = views.byBase.upper_bound(address);
  if (it == views.byBase.begin() || address >= std::prev(it)->first + std::prev(it)->second.length) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  --it;
  uintptr_t end = it->first + it->second.length;
  if (bytes == 0 || bytes > end - address) bytes = end - address;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // msync wants a page-aligned start, so the length grows by the part stepped back: with 4096-byte
  // pages, address 0x12345 and 16 bytes become 0x12000 and 0x355 bytes.
  uintptr_t start = address / page * page;
  if (msync(reinterpret_cast<void *>(start), address + bytes - start, MS_SYNC) != 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
