// The kernel object behind a file handle.
#pragma once
#include <memory>
#include <string>

#include "kernel/fd.h"
#include "file/share.h"
#include "kernel/object.h"

namespace qv::file {

class FileObject : public kernel::Object {
 public:
  struct Options {
    DWORD access = 0;      // rights granted (generic rights mapped)
    DWORD flags = 0;       // FILE_FLAG_*
    bool directory = false;
    bool owned = true;     // false for the standard handles: their descriptors stay open
    std::string path;      // for FILE_FLAG_DELETE_ON_CLOSE
  };
  FileObject(kernel::UniqueFd fd, ShareLock share, Options options);
  ~FileObject() override;

  kernel::ObjectType Type() const override { return kernel::ObjectType::File; }
  int Fd() const { return fd_.Get(); }
  DWORD Access() const { return options_.access; }
  bool CanRead() const;
  bool CanWrite() const;
  bool Overlapped() const { return (options_.flags & FILE_FLAG_OVERLAPPED) != 0; }
  bool Directory() const { return options_.directory; }

 private:
  kernel::UniqueFd fd_;
  ShareLock share_;
  Options options_;
};

// The file object of a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<FileObject> LookupFile(HANDLE handle);

// The rights an access mask grants, generic rights replaced by the file rights.
DWORD MapFileAccess(DWORD access);

}  // namespace qv::file
