// CreateFileW: dispositions, access rights, share modes and the flags that matter here.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <win32/error.h>
#include <win32/file.h>

#include "file/file_object.h"
#include "file/guard.h"
#include "file/names.h"
#include "file/security.h"

namespace qv::file {
namespace {

// Turns a CreateFileW call into an open descriptor plus a share lock, wrapped in a kernel handle.
// CreateFileW checks the arguments and packs them into a Request. Create then stats the path and
// hands over to OpenDirectory, OpenExisting or CreateNew, and a successful open ends in Publish,
// which builds the FileObject. The share lock is taken on the opened descriptor before the
// contents are touched. Failures return INVALID_HANDLE_VALUE, with the reason in the last error.
HANDLE Invalid(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

struct Request {
  std::string path;
  DWORD rights;
  // Derived from `rights` by ShareKindsOf. Zero means the caller wants no access that takes part
  // in sharing, which lets OpenFd fall back to a path-only descriptor.
  unsigned kinds;
  DWORD share;
  DWORD disposition;
  DWORD flags;  // flags and attributes as given
  bool ownerOnly = false;
};

bool Truncates(const Request &r) { return r.disposition == CREATE_ALWAYS || r.disposition == TRUNCATE_EXISTING; }

// The descriptor is opened read-write whenever writing is asked for, so that it can hold
// the read locks that publish its share mode to other processes.
kernel::UniqueFd OpenFd(const Request &r, int extra, mode_t mode) {
  // Truncation counts as writing even when the caller asked only to read, because ftruncate needs
  // a writable descriptor: CREATE_ALWAYS with GENERIC_READ still opens O_RDWR.
  bool write = (r.kinds & kShareWrite) || Truncates(r);
  int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | extra;
  // Only append access without write access forces writes to the end. GENERIC_WRITE maps to both
  // rights, so it leaves the caller free to choose the position.
  if ((r.rights & FILE_APPEND_DATA) && !(r.rights & FILE_WRITE_DATA)) flags |= O_APPEND;
  if (r.flags & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  int fd = open(r.path.c_str(), flags, mode);
  // The file may allow writing but not reading. If the caller did not ask to read, write-only is
  // enough; O_RDWR has to be cleared first because the access mode is a single field, not
  // independent bits.
  if (fd < 0 && errno == EACCES && write && !(r.kinds & kShareRead)) {
    fd = open(r.path.c_str(), (flags & ~O_RDWR) | O_WRONLY, mode);
  } else if (fd < 0 && errno == EACCES && r.kinds == 0) {
    // O_PATH needs no permission on the file itself. Such a descriptor still answers fstat but
    // cannot read or write, which suits a caller that asked for neither.
    fd = open(r.path.c_str(), O_PATH | O_CLOEXEC);
  }
  return kernel::UniqueFd(fd);
}

// Offset 0 with length 0 covers the whole file. These are only hints, so a failure is ignored.
void Advise(int fd, DWORD flags) {
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (flags & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

HANDLE Publish(kernel::UniqueFd fd, ShareLock lock, const Request &r, bool directory, DWORD lastError) {
  FileObject::Options options;
  options.access = r.rights;
  // Keeps the upper 12 bits, so FILE_FLAG_DELETE_ON_CLOSE survives while attributes such as
  // FILE_ATTRIBUTE_READONLY drop out.
  options.flags = r.flags & 0xFFF00000u;
  options.directory = directory;
  if (r.flags & FILE_FLAG_DELETE_ON_CLOSE) options.path = r.path;
  HANDLE handle = kernel::Insert(std::make_shared<FileObject>(std::move(fd), std::move(lock), std::move(options)));
  // Set last, so that nothing done while building and inserting the object overwrites the value
  // the caller is meant to see.
  SetLastError(lastError);
  return handle;
}

// Folders open only with FILE_FLAG_BACKUP_SEMANTICS, as on Windows, and can't be created or
// truncated here. They carry an empty ShareLock, so the requested share mode is not enforced for
// them.
HANDLE OpenDirectory(const Request &r) {
  if (!(r.flags & FILE_FLAG_BACKUP_SEMANTICS)) return Invalid(ERROR_ACCESS_DENIED);
  if (r.disposition == CREATE_NEW) return Invalid(ERROR_FILE_EXISTS);
  if (Truncates(r)) return Invalid(ERROR_ACCESS_DENIED);
  int fd = open(r.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = open(r.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Invalid(ErrorFromErrno(errno, r.path));
  return Publish(kernel::UniqueFd(fd), ShareLock(), r, true,
                 r.disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

HANDLE OpenExisting(const Request &r, const struct stat &st) {
  if (r.disposition == CREATE_NEW) return Invalid(ERROR_FILE_EXISTS);
  // Read-only files refuse writers even to root, as the attribute does on Windows.
  if (IsReadOnly(st) && ((r.kinds & (kShareWrite | kShareDelete)) || Truncates(r))) {
    return Invalid(ERROR_ACCESS_DENIED);
  }
  kernel::UniqueFd fd = OpenFd(r, 0, 0);
  if (!fd.Valid()) return Invalid(ErrorFromErrno(errno, r.path));
  struct stat now;
  // Looks at the descriptor rather than reusing `st`: the name may have come to mean another file
  // since Create called stat, and the lock must belong to the file actually opened.
  if (fstat(fd.Get(), &now) != 0) return Invalid(ErrorFromErrno(errno));
  ShareLock lock;
  if (!ShareLock::Acquire(fd.Get(), now, r.kinds, r.share, true, &lock)) return INVALID_HANDLE_VALUE;
  // Truncating by hand after the lock, instead of with O_TRUNC, leaves the contents intact when
  // another holder's share mode refuses this open.
  if (Truncates(r) && ftruncate(fd.Get(), 0) != 0) return Invalid(ErrorFromErrno(errno));
  // Clears the write bits, for example 0644 to 0444. The descriptor is already open, so this
  // handle can still write.
  if (r.disposition == CREATE_ALWAYS && (r.flags & FILE_ATTRIBUTE_READONLY)) fchmod(fd.Get(), now.st_mode & ~0222);
  Advise(fd.Get(), r.flags);
  bool reported = r.disposition == OPEN_ALWAYS || r.disposition == CREATE_ALWAYS;
  return Publish(std::move(fd), std::move(lock), r, false, reported ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

// Creates the file exclusively; ERROR_FILE_EXISTS when it appeared meanwhile.
HANDLE CreateNew(const Request &r) {
  // The mode governs later opens, not this one, so a file created 0444 is still writable through
  // the new descriptor. With `ownerOnly` the modes become 0400 and 0600.
  mode_t mode = (r.flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (r.ownerOnly) mode &= 0600;
  kernel::UniqueFd fd = OpenFd(r, O_CREAT | O_EXCL, mode);
  if (!fd.Valid()) return Invalid(ErrorFromErrno(errno, r.path));
  struct stat st;
  ShareLock lock;
  if (fstat(fd.Get(), &st) != 0 || !ShareLock::Acquire(fd.Get(), st, r.kinds, r.share, true, &lock)) {
    DWORD error = GetLastError();
    unlink(r.path.c_str());
    return Invalid(error);
  }
  Advise(fd.Get(), r.flags);
  return Publish(std::move(fd), std::move(lock), r, false, ERROR_SUCCESS);
}

// The file can appear between stat and the exclusive create. With OPEN_ALWAYS, CreateNew then
// fails with ERROR_FILE_EXISTS and the next turn finds the file and opens it. CREATE_NEW returns
// at once, since for it that error is the answer. Four turns bound the loop if the name keeps
// changing.
HANDLE Create(const Request &r) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    struct stat st;
    if (stat(r.path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? OpenDirectory(r) : OpenExisting(r, st);
    if (errno != ENOENT) return Invalid(ErrorFromErrno(errno, r.path));
    if (r.disposition == OPEN_EXISTING || r.disposition == TRUNCATE_EXISTING) {
      return Invalid(ErrorFromErrno(ENOENT, r.path));
    }
    HANDLE handle = CreateNew(r);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS || r.disposition == CREATE_NEW) {
      return handle;
    }
  }
  return Invalid(ERROR_FILE_EXISTS);
}

}  // namespace
}  // namespace qv::file

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  using namespace qv::file;
  return Guarded(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    if (!name || !*name) return Invalid(ERROR_PATH_NOT_FOUND);
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Invalid(ERROR_INVALID_PARAMETER);
    Request r;
    r.rights = MapFileAccess(access);
    // Must come before ShareKindsOf, so that the pending deletion is part of the access checked
    // against other holders.
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) r.rights |= DELETE;
    r.kinds = ShareKindsOf(r.rights);
    // TRUNCATE_EXISTING requires write access from the caller; CREATE_ALWAYS does not, and OpenFd
    // widens the descriptor for it.
    if (disposition == TRUNCATE_EXISTING && !(r.kinds & kShareWrite)) return Invalid(ERROR_INVALID_PARAMETER);
    r.share = share;
    r.disposition = disposition;
    r.flags = flagsAndAttributes;
    r.ownerOnly = IsOwnerOnly(security);
    r.path = Resolve(UnixPath(name));
    return Create(r);
  });
}
