// Times, sizes and attributes of files, by handle and by name.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <win32/error.h>
#include <win32/file.h>

#include "file/file_object.h"
#include "file/guard.h"
#include "file/names.h"
#include "time/filetime.h"

namespace qv::file {
namespace {

// Null, all zeros and all ones each mean that the caller leaves this time alone; SetFileTime then
// passes UTIME_OMIT for it.
bool Unchanged(const FILETIME *ft) {
  return !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
         (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
}

// Widened to 64 bits before the shift: a size of 0x100000005 gives high 1 and low 5.
void SplitSize(off_t size, DWORD *high, DWORD *low) {
  *high = static_cast<DWORD>(uint64_t(size) >> 32);
  *low = static_cast<DWORD>(size);
}

// stat() of a name, found without case when needed.
bool StatName(LPCWSTR name, std::string *path, struct stat *st) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  if (!*name) return Fail(ERROR_PATH_NOT_FOUND);
  *path = Resolve(UnixPath(name));
  // stat() follows links, so the callers report on a link's target, and a link that leads nowhere
  // fails here. The path goes along so that ENOENT can be told apart as a missing file or a
  // missing folder.
  if (stat(path->c_str(), st) != 0) return FailErrno(*path);
  return true;
}

}  // namespace
}  // namespace qv::file

using namespace qv::file;

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto file = LookupFile(handle);
  struct stat st;
  if (!file) return FALSE;
  if (fstat(file->Fd(), &st) != 0) return FailErrno();
  // With a null path CreationTimeOf asks about the descriptor itself.
  if (creation) *creation = CreationTimeOf(file->Fd(), nullptr, st);
  if (lastAccess) *lastAccess = qv::time::FileTimeFromUnix(st.st_atim);
  if (lastWrite) *lastWrite = qv::time::FileTimeFromUnix(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME *, const FILETIME *lastAccess, const FILETIME *lastWrite) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!(file->Access() & FILE_WRITE_ATTRIBUTES)) return Fail(ERROR_ACCESS_DENIED);
  timespec times[2];
  // futimens() keeps a time whose nanosecond field is UTIME_OMIT and ignores its seconds, so one
  // time can be set without touching the other.
  times[0] = Unchanged(lastAccess) ? timespec{0, UTIME_OMIT} : qv::time::UnixFromFileTime(*lastAccess);
  times[1] = Unchanged(lastWrite) ? timespec{0, UTIME_OMIT} : qv::time::UnixFromFileTime(*lastWrite);
  if (futimens(file->Fd(), times) != 0) return FailErrno();
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
  auto file = LookupFile(handle);
  struct stat st;
  if (!file) return FALSE;
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  if (fstat(file->Fd(), &st) != 0) return FailErrno();
  // The name is not known here; only the mode decides the attributes.
  info->dwFileAttributes = AttributesOf(st, {});
  info->ftCreationTime = CreationTimeOf(file->Fd(), nullptr, st);
  info->ftLastAccessTime = qv::time::FileTimeFromUnix(st.st_atim);
  info->ftLastWriteTime = qv::time::FileTimeFromUnix(st.st_mtim);
  info->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  SplitSize(st.st_size, &info->nFileSizeHigh, &info->nFileSizeLow);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  // The inode number is split like the size. A caller needs both halves together with the volume
  // number to tell whether two handles are the same file.
  info->nFileIndexHigh = static_cast<DWORD>(uint64_t(st.st_ino) >> 32);
  info->nFileIndexLow = static_cast<DWORD>(st.st_ino);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  return Guarded(INVALID_FILE_ATTRIBUTES, [&]() -> DWORD {
    std::string path;
    struct stat st;
    if (!StatName(name, &path, &st)) return INVALID_FILE_ATTRIBUTES;
    // The leaf comes from the resolved path, so the name on disk decides about HIDDEN, not the
    // caller's spelling.
    return AttributesOf(st, LeafOf(path));
  });
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  return Guarded(FALSE, [&]() -> BOOL {
    if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
    std::string path;
    struct stat st;
    if (!StatName(name, &path, &st)) return FALSE;
    auto *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(info);
    data->dwFileAttributes = AttributesOf(st, LeafOf(path));
    data->ftCreationTime = CreationTimeOf(AT_FDCWD, path.c_str(), st);
    data->ftLastAccessTime = qv::time::FileTimeFromUnix(st.st_atim);
    data->ftLastWriteTime = qv::time::FileTimeFromUnix(st.st_mtim);
    // Folders report size 0 here, whatever st_size the file system keeps for them.
    SplitSize(S_ISDIR(st.st_mode) ? 0 : st.st_size, &data->nFileSizeHigh, &data->nFileSizeLow);
    return TRUE;
  });
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  return Guarded(FALSE, [&]() -> BOOL {
    std::string path;
    struct stat st;
    if (!StatName(name, &path, &st)) return FALSE;
    // Folders succeed unchanged: IsReadOnly never reports one as read-only, so there is no bit to
    // set or clear.
    if (S_ISDIR(st.st_mode)) return TRUE;
    mode_t mode = st.st_mode & 07777;
    // Setting read-only takes write permission from everybody, clearing it gives it back to the
    // owner alone: 0664 becomes 0444, and then 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    // With nothing to change chmod() is skipped, so a caller who does not own the file, and would
    // get EPERM, still succeeds.
    if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return FailErrno(path);
    return TRUE;
  });
}
