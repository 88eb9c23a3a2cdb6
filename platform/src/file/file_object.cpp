// The file kernel object: closing it removes a delete-on-close file, releases its
// share mode and closes the descriptor.
#include "file/file_object.h"

#include <sys/stat.h>
#include <win32/error.h>

namespace qv::file {

// Owns an open file's descriptor, share lock and options for as long as the handle's object lives.
// Deletion on close happens in the destructor body, while the descriptor and lock are still held;
// the members then go in reverse order, so the lock is released before the descriptor closes. The
// lookups turn a handle back into this object.
FileObject::FileObject(kernel::UniqueFd fd, ShareLock share, Options options)
    : fd_(std::move(fd)), share_(std::move(share)), options_(std::move(options)) {}

FileObject::~FileObject() {
  if ((options_.flags & FILE_FLAG_DELETE_ON_CLOSE) && !options_.path.empty()) {
    // Only the file this handle opened: the name may have been reused meanwhile.
    struct stat mine, named;
    if (fstat(fd_.Get(), &mine) == 0 && lstat(options_.path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      if (options_.directory) {
        // rmdir removes only an empty folder; the result is ignored, so a folder with contents
        // stays.
        rmdir(options_.path.c_str());
      } else {
        unlink(options_.path.c_str());
      }
    }
  }
  // Gives up the descriptor so that the member's destructor does not close it.
  if (!options_.owned) fd_.Release();
}

bool FileObject::CanRead() const { return (options_.access & (FILE_READ_DATA | FILE_EXECUTE)) != 0; }
bool FileObject::CanWrite() const { return (options_.access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0; }

std::shared_ptr<FileObject> LookupFile(HANDLE handle) {
  auto file = kernel::LookupAs<FileObject>(handle, kernel::ObjectType::File);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Other bits pass through unchanged: GENERIC_READ | DELETE becomes FILE_GENERIC_READ | DELETE.
// MAXIMUM_ALLOWED is treated as full access, without looking at the file.
DWORD MapFileAccess(DWORD access) {
  DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) mapped |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) mapped |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) mapped |= FILE_GENERIC_EXECUTE;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= FILE_ALL_ACCESS;
  return mapped;
}

}  // namespace qv::file

namespace qv::kernel {

int FileDescriptorOf(HANDLE handle) {
  // Not LookupFile, which would also set the last error.
  auto file = LookupAs<file::FileObject>(handle, ObjectType::File);
  return file ? file->Fd() : -1;
}

}  // namespace qv::kernel
