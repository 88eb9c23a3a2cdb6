// Reading, writing and positioning file handles. Transfers with an OVERLAPPED record
// complete before the call returns: the record and its event are set as on completion.
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/file.h>

#include "file/file_object.h"
#include "file/guard.h"
#include "file/names.h"

// Events belong to the wait functions; until they are linked in, nothing is set.
extern "C" QV_PLATFORM_API BOOL SetEvent(HANDLE event) __attribute__((weak));

namespace qv::file {
namespace {

constexpr ULONG_PTR kStatusEndOfFile = 0xC0000011;
constexpr ULONG_PTR kStatusPending = 0x103;
// The base for failures kept in OVERLAPPED::Internal: the low 16 bits carry the Win32 error.
// ERROR_ACCESS_DENIED (5) is stored as 0xC0070005, and GetOverlappedResult takes the 5 out again.
constexpr ULONG_PTR kStatusFromWin32 = 0xC0070000;

// The high half is widened before the shift, so OffsetHigh 1 with Offset 0x10 gives 0x100000010.
off_t OffsetOf(const OVERLAPPED &ov) { return static_cast<off_t>((uint64_t{ov.OffsetHigh} << 32) | ov.Offset); }

// The record is filled before the event is set, because a waiting thread may read it as soon as it
// wakes.
void Complete(OVERLAPPED *ov, ULONG_PTR status, size_t transferred) {
  ov->Internal = status;
  ov->InternalHigh = transferred;
  if (ov->hEvent && SetEvent) SetEvent(ov->hEvent);
}

// Stores the failure in the record, if there is one, so that GetOverlappedResult can repeat it
// later. The last error is set after Complete, so nothing that SetEvent does can overwrite it.
BOOL Failed(OVERLAPPED *ov, DWORD error) {
  if (ov) Complete(ov, kStatusFromWin32 | error, 0);
  return Fail(error);
}

// Reads until `size` bytes or the end; a pipe or terminal answers with what it has.
ssize_t ReadAll(int fd, char *buffer, size_t size, off_t offset, bool positioned, bool regular) {
  size_t total = 0;
  while (total < size) {
    ssize_t got = positioned ? pread(fd, buffer + total, size - total, offset + static_cast<off_t>(total))
                             : read(fd, buffer + total, size - total);
    // A signal interrupted the call before any byte was moved; the same request is simply
    // repeated.
    if (got < 0 && errno == EINTR) continue;
    // An error after some data still delivers that data. Only a failure on the first bytes is
    // returned as -1, with errno left for the caller.
    if (got < 0) return total ? static_cast<ssize_t>(total) : -1;
    total += static_cast<size_t>(got);
    // Anything but a regular file stops after one successful read. Asked for 4096 bytes, a pipe
    // holding 10 answers 10 instead of blocking for the rest.
    if (got == 0 || !regular) break;
  }
  return static_cast<ssize_t>(total);
}

// Continues short writes where they stopped, so a result other than -1 is the full `size`. With
// `positioned` the descriptor's own position is neither used nor moved.
ssize_t WriteAll(int fd, const char *data, size_t size, off_t offset, bool positioned) {
  size_t total = 0;
  while (total < size) {
    ssize_t put = positioned ? pwrite(fd, data + total, size - total, offset + static_cast<off_t>(total))
                             : write(fd, data + total, size - total);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    total += static_cast<size_t>(put);
  }
  return static_cast<ssize_t>(total);
}

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

BOOL Read(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED ov) {
  // Cleared before any check, so the failures below leave a count of 0 and not a stale value.
  if (read) *read = 0;
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  // The position of an overlapped handle is not kept up to date by transfers, so the offset has to
  // come from a record.
  if (file->Overlapped() && !ov) return Fail(ERROR_INVALID_PARAMETER);
  if (file->Directory()) return Failed(ov, ERROR_INVALID_FUNCTION);
  if (!file->CanRead()) return Failed(ov, ERROR_ACCESS_DENIED);
  // A null buffer is accepted as long as no bytes are asked for.
  if (!buffer && toRead) return Failed(ov, ERROR_NOACCESS);
  off_t offset = ov ? OffsetOf(*ov) : 0;
  ssize_t got = ReadAll(file->Fd(), static_cast<char *>(buffer), toRead, offset, ov != nullptr, IsRegular(file->Fd()));
  if (got < 0) return Failed(ov, ErrorFromErrno(errno));
  if (read) *read = static_cast<DWORD>(got);
  // Without a record the end of the file is a success with zero bytes; only the positioned read
  // below turns it into ERROR_HANDLE_EOF.
  if (!ov) return TRUE;
  // A synchronous handle's position follows a positioned transfer.
  if (!file->Overlapped()) lseek(file->Fd(), offset + got, SEEK_SET);
  // A request for zero bytes also gets zero, but that is not the end of the file, hence the check
  // of toRead.
  if (got == 0 && toRead > 0) {
    Complete(ov, kStatusEndOfFile, 0);
    return Fail(ERROR_HANDLE_EOF);
  }
  Complete(ov, 0, static_cast<size_t>(got));
  return TRUE;
}

BOOL Write(HANDLE handle, LPCVOID data, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov) {
  if (written) *written = 0;
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (file->Overlapped() && !ov) return Fail(ERROR_INVALID_PARAMETER);
  if (file->Directory()) return Failed(ov, ERROR_INVALID_FUNCTION);
  if (!file->CanWrite()) return Failed(ov, ERROR_ACCESS_DENIED);
  if (!data && toWrite) return Failed(ov, ERROR_NOACCESS);
  off_t offset = ov ? OffsetOf(*ov) : 0;
  bool positioned = ov != nullptr;
  // Offset 0xFFFFFFFF:0xFFFFFFFF writes at the end of the file.
  if (ov && ov->Offset == 0xFFFFFFFF && ov->OffsetHigh == 0xFFFFFFFF) {
    struct stat st;
    if (fstat(file->Fd(), &st) != 0) return Failed(ov, ErrorFromErrno(errno));
    // OffsetOf made -1 of this marker, which pwrite() would refuse, so the current size takes its
    // place. The position and the transfer below then work from the real offset.
    offset = st.st_size;
  }
  ssize_t put = WriteAll(file->Fd(), static_cast<const char *>(data), toWrite, offset, positioned);
  if (put < 0) return Failed(ov, ErrorFromErrno(errno));
  if (written) *written = static_cast<DWORD>(put);
  if (!ov) return TRUE;
  if (!file->Overlapped()) lseek(file->Fd(), offset + put, SEEK_SET);
  Complete(ov, 0, static_cast<size_t>(put));
  return TRUE;
}

// Turns each kind of move into an absolute offset, so that a target before the start can be
// reported as ERROR_NEGATIVE_SEEK instead of a plain EINVAL. In a file of 100 bytes, -30 from
// FILE_END finds base 100 and goes to 70, while -130 is refused.
bool Seek(HANDLE handle, int64_t distance, DWORD method, int64_t *position) {
  auto file = LookupFile(handle);
  if (!file) return false;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  off_t base = 0;
  if (whence != SEEK_SET) {
    base = lseek(file->Fd(), 0, whence);
    if (base < 0) return FailErrno();
  }
  if ((distance < 0 && base + distance < 0)) return Fail(ERROR_NEGATIVE_SEEK);
  // A target past the end is accepted. The file itself does not grow until something is written
  // there or SetEndOfFile is called.
  off_t now = lseek(file->Fd(), base + distance, SEEK_SET);
  if (now < 0) return FailErrno();
  *position = now;
  return true;
}

// Guards g_std_handles, which is indexed by descriptor (0 to 2) and filled on first use.
std::mutex g_std_lock;
HANDLE g_std_handles[3];

}  // namespace
}  // namespace qv::file

using namespace qv::file;

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  return Guarded(FALSE, [&] { return Read(file, buffer, toRead, read, overlapped); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  return Guarded(FALSE, [&] { return Write(file, buffer, toWrite, written, overlapped); });
}

// The wait flag has no use, since Read and Write fill the record before they return. The handle is
// only checked for validity; the answer is rebuilt from the record alone, and the byte count is
// stored even when the call goes on to report a failure.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED ov, LPDWORD transferred, BOOL) {
  if (!ov || !transferred) return Fail(ERROR_INVALID_PARAMETER);
  if (!LookupFile(file)) return FALSE;
  if (ov->Internal == kStatusPending) return Fail(ERROR_IO_INCOMPLETE);
  *transferred = static_cast<DWORD>(ov->InternalHigh);
  if (ov->Internal == 0) return TRUE;
  if (ov->Internal == kStatusEndOfFile) return Fail(ERROR_HANDLE_EOF);
  if ((ov->Internal & 0xFFFF0000u) == kStatusFromWin32) return Fail(static_cast<DWORD>(ov->Internal & 0xFFFF));
  return Fail(ERROR_GEN_FAILURE);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  return Guarded(INVALID_SET_FILE_POINTER, [&]() -> DWORD {
    // Both halves go through uint32_t so that the low one is not sign-extended over the high one:
    // high 0 with low 0x80000000 is +2 GiB, and high -1 with low 0xFFFFFFF0 is -16. Without a high
    // part the distance is an ordinary signed 32-bit number.
    int64_t move = distanceHigh ? static_cast<int64_t>((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                                : distance;
    // Without a high part the new position must fit in 32 bits.
    int64_t position = 0;
    if (!Seek(file, move, method, &position)) return INVALID_SET_FILE_POINTER;
    // The limit is one below the 32-bit maximum because 0xFFFFFFFF is INVALID_SET_FILE_POINTER
    // itself.
    if (!distanceHigh && position > 0xFFFFFFFE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(position >> 32);
    // With a high part, a valid low half can equal INVALID_SET_FILE_POINTER. The cleared last
    // error is how the caller tells that from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
  });
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  return Guarded(FALSE, [&]() -> BOOL {
    int64_t position = 0;
    if (!Seek(file, distance.QuadPart, method, &position)) return FALSE;
    if (newPosition) newPosition->QuadPart = position;
    return TRUE;
  });
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  // Cuts or extends the file at the descriptor's current position, so callers seek first. At
  // position 100 a file of 40 bytes grows to 100, and the gap reads as zeros.
  off_t here = lseek(file->Fd(), 0, SEEK_CUR);
  if (here < 0 || ftruncate(file->Fd(), here) != 0) return FailErrno();
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = LookupFile(handle);
  struct stat st;
  if (!file) return INVALID_FILE_SIZE;
  if (fstat(file->Fd(), &st) != 0) {
    FailErrno();
    return INVALID_FILE_SIZE;
  }
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(uint64_t(st.st_size) >> 32);
  // A low half of 0xFFFFFFFF looks like INVALID_FILE_SIZE; the cleared last error marks it as a
  // real size.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  auto file = LookupFile(handle);
  struct stat st;
  if (!file) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  if (fstat(file->Fd(), &st) != 0) return FailErrno();
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileType(HANDLE handle) {
  auto file = LookupFile(handle);
  struct stat st;
  if (!file || fstat(file->Fd(), &st) != 0) return FILE_TYPE_UNKNOWN;
  // FILE_TYPE_UNKNOWN is also the answer for kinds not listed below, and a last error of zero
  // tells that case from a failure.
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(file->Fd()) != 0 && errno != EINVAL) return FailErrno();  // EINVAL: a pipe or terminal
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  if (which != STD_INPUT_HANDLE && which != STD_OUTPUT_HANDLE && which != STD_ERROR_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  return Guarded(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : 2;
    // Held over both the check and the creation, so two threads asking for the same stream get one
    // handle.
    std::lock_guard guard(g_std_lock);
    HANDLE &slot = g_std_handles[fd];
    // A cached handle may have been closed since. It is looked up again, and a new one is made for
    // the same descriptor if it is gone.
    if (slot && LookupFile(slot)) return slot;
    if (fcntl(fd, F_GETFD) < 0) return nullptr;  // no such stream: Windows answers NULL
    FileObject::Options options;
    options.access = fd == 0 ? FILE_GENERIC_READ : FILE_GENERIC_WRITE;
    // Descriptors 0 to 2 belong to the process and not to this object, so it is marked as not
    // owning them.
    options.owned = false;
    slot = qv::kernel::Insert(std::make_shared<FileObject>(qv::kernel::UniqueFd(fd), ShareLock(), std::move(options)));
    return slot;
  });
}
