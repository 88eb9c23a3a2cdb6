// What reaches a file's old name has been flushed to disk first: with fsync() failing (as a
// disk that cannot write back reports it), copies and saves fail, leave the old file as it was
// and leave no temporary file behind.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>

#include <win32/error.h>
#include <win32/file.h>
#include <win32/wstring.h>

#include "support/test_env.h"

namespace {
bool g_fsync_fails = false;
}  // namespace

// Stands in for the C library's fsync() in the whole process (the program exports its
// symbols, so the platform's calls land here).
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (g_fsync_fails) {
    errno = EIO;
    return -1;
  }
  return real ? real(fd) : 0;
}

namespace {

// fsync() fails while it lives.
class FailingFsync {
 public:
  FailingFsync() { g_fsync_fails = true; }
  ~FailingFsync() { g_fsync_fails = false; }
  FailingFsync(const FailingFsync &) = delete;
  FailingFsync &operator=(const FailingFsync &) = delete;
};

std::string Read(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

HRESULT WriteNew(LPCWSTR temp, void *) {
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD n = 0;
  BOOL ok = WriteFile(f, "new", 3, &n, nullptr);
  CloseHandle(f);
  return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

bool CopyOver(const std::filesystem::path &source, const std::filesystem::path &target) {
  return CopyFileW(qv::FromUtf8(source.string()).c_str(), qv::FromUtf8(target.string()).c_str(), FALSE) != FALSE;
}

bool SaveOver(const std::filesystem::path &, const std::filesystem::path &target) {
  return SUCCEEDED(QvSaveFileSafely(qv::FromUtf8(target.string()).c_str(), WriteNew, nullptr));
}

struct FlushCase {
  const char *name;
  // Puts "new" (the content of `source`) at `target`.
  bool (*put)(const std::filesystem::path &source, const std::filesystem::path &target);
  bool targetExists;
};
void PrintTo(const FlushCase &c, std::ostream *os) { *os << c.name; }

class UnflushedData : public ::testing::TestWithParam<FlushCase> {};

TEST_P(UnflushedData, NeverTakesTheFilesName) {
  const FlushCase &c = GetParam();
  std::filesystem::path folder = qvtest::FreshFolder(std::string("durability_") + c.name);
  std::filesystem::path source = folder / "source.txt", target = folder / "target.txt";
  std::ofstream(source) << "new";
  if (c.targetExists) std::ofstream(target) << "old";
  {
    FailingFsync failing;
    EXPECT_FALSE(c.put(source, target));
  }
  if (c.targetExists) {
    EXPECT_EQ(Read(target), "old");
  } else {
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  // Nothing but the two files: no temporary file is left.
  int others = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder)) {
    others += e.path() == source || e.path() == target ? 0 : 1;
  }
  EXPECT_EQ(others, 0);
  // With a disk that writes back, the same call succeeds.
  EXPECT_TRUE(c.put(source, target));
  EXPECT_EQ(Read(target), "new");
}

const FlushCase kFlushCases[] = {
    {"CopyOverAFile", CopyOver, true},
    {"CopyToANewName", CopyOver, false},
    {"SaveOverAFile", SaveOver, true},
    {"SaveToANewName", SaveOver, false},
};
INSTANTIATE_TEST_SUITE_P(Calls, UnflushedData, ::testing::ValuesIn(kFlushCases),
                         [](const ::testing::TestParamInfo<FlushCase> &info) { return std::string(info.param.name); });

}  // namespace
