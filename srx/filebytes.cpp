// Reading a whole rule file through the platform's file functions.
#include "filebytes.h"

#if __has_include(<win32/file.h>)
#include <win32/file.h>
#include <win32/kernel.h>

namespace srx {
namespace {

struct CFileHandle {
  HANDLE handle;
  ~CFileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

bool ReadFileBytes(const WCHAR *path, std::vector<BYTE> *bytes) {
  CFileHandle file{CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  BYTE chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.handle, chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
}

}  // namespace srx

#else
// Stand-in until the platform's file functions are available: the same contract over the
// standard library.
#include <win32/wstring.h>

#include <fstream>
#include <iterator>

namespace srx {

bool ReadFileBytes(const WCHAR *path, std::vector<BYTE> *bytes) {
  std::ifstream in(qv::ToUtf8(path), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace srx
#endif
