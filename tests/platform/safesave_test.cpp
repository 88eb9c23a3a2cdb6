// The durable save every save of the system takes: permissions kept, links written
// through, and a failure that leaves the old file and says why.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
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

HRESULT WriteNew(LPCWSTR temp, void *) {
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD n = 0;
  BOOL ok = WriteFile(f, "new", 3, &n, nullptr);
  CloseHandle(f);
  return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT WriteThenFail(LPCWSTR temp, void *) {
  WriteNew(temp, nullptr);
  return STG_E_MEDIUMFULL;  // as a full disk reports itself
}

std::string Read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t ModeOf(const std::string &path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

mode_t Umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

struct SaveCase {
  const char *name;
  mode_t mode;  // of the old file; 0: there is none
  QVSAVEPROC write;
  HRESULT result;
  const char *content;  // afterwards
};
// The case by its name in test listings.
void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

class SafeSave : public ::testing::TestWithParam<SaveCase> {
 protected:
  void SetUp() override {
    folder_ = qvtest::Home() + "/safesave_" + GetParam().name;
    std::filesystem::create_directories(folder_);
    path_ = folder_ + "/file.txt";
    if (GetParam().mode) {
      std::ofstream(path_) << "old";
      chmod(path_.c_str(), GetParam().mode);
    }
  }
  std::string folder_, path_;
};

TEST_P(SafeSave, KeepsPermissionsAndTheOldFileOnFailure) {
  const SaveCase &c = GetParam();
  EXPECT_EQ(QvSaveFileSafely(qv::FromUtf8(path_).c_str(), c.write, nullptr), c.result);
  EXPECT_EQ(Read(path_), c.content);
  EXPECT_EQ(ModeOf(path_), c.mode ? c.mode : (0666 & ~Umask()));
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder_)) entries += e.path().filename() == "file.txt" ? 0 : 1;
  EXPECT_EQ(entries, 0);
}

const SaveCase kSaveCases[] = {
    {"Mode0640Kept", 0640, WriteNew, S_OK, "new"},
    {"Mode0755Kept", 0755, WriteNew, S_OK, "new"},
    {"Mode0600Kept", 0600, WriteNew, S_OK, "new"},
    {"NewFileGetsTheUmask", 0, WriteNew, S_OK, "new"},
    {"FailedWriteKeepsOldFile", 0640, WriteThenFail, STG_E_MEDIUMFULL, "old"},
    {"ReadOnlyFileRefused", 0444, WriteNew, E_ACCESSDENIED, "old"},
};
INSTANTIATE_TEST_SUITE_P(Files, SafeSave, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

TEST(SafeSaveTarget, MissingFolderFailsAndCreatesNothing) {
  std::string path = qvtest::Home() + "/no_such_folder/file.txt";
  EXPECT_EQ(QvSaveFileSafely(qv::FromUtf8(path).c_str(), WriteNew, nullptr),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(std::filesystem::exists(qvtest::Home() + "/no_such_folder"));
}

TEST(SafeSaveTarget, LinkIsWrittenThroughAndStays) {
  std::string folder = qvtest::Home() + "/safesave_link";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/real.txt") << "old";
  std::filesystem::create_symlink("real.txt", folder + "/link.txt");
  EXPECT_EQ(QvSaveFileSafely(qv::FromUtf8(folder + "/link.txt").c_str(), WriteNew, nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.txt"));
  EXPECT_EQ(Read(folder + "/real.txt"), "new");
}

// A link whose target does not exist yet is written through too: the target is created and
// the link stays, also through a second link and across folders.
TEST(SafeSaveTarget, LinkToAFileNotYetThereCreatesItsTarget) {
  std::string folder = qvtest::FreshFolder("safesave_dangling").string();
  std::filesystem::create_directories(folder + "/data");
  std::filesystem::create_symlink("data/real.txt", folder + "/inner.txt");
  std::filesystem::create_symlink(folder + "/inner.txt", folder + "/link.txt");
  EXPECT_EQ(QvSaveFileSafely(qv::FromUtf8(folder + "/link.txt").c_str(), WriteNew, nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/inner.txt"));
  EXPECT_EQ(Read(folder + "/data/real.txt"), "new");
}

// Links that lead round in a circle name no file: the save fails and the links stay.
TEST(SafeSaveTarget, LinksInACircleAreRefusedAndStay) {
  std::string folder = qvtest::FreshFolder("safesave_circle").string();
  std::filesystem::create_symlink("b.txt", folder + "/a.txt");
  std::filesystem::create_symlink("a.txt", folder + "/b.txt");
  EXPECT_TRUE(FAILED(QvSaveFileSafely(qv::FromUtf8(folder + "/a.txt").c_str(), WriteNew, nullptr)));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/a.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/b.txt"));
  size_t entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder)) entries += e.is_symlink() ? 0 : 1;
  EXPECT_EQ(entries, 0u);
}

// A name as long as a folder entry may be (255 bytes) is saved and copied to as any other: the
// temporary file beside it takes a shortened name. Here with two-byte characters, so that the
// name is shortened between characters.
TEST(SafeSaveTarget, LongestNameIsSavedAndCopiedTo) {
  std::string folder = qvtest::FreshFolder("safesave_long").string();
  std::string leaf;
  for (int i = 0; i < 125; ++i) leaf += "\xC3\xA9";  // U+00E9
  leaf += "a.txt";
  ASSERT_EQ(leaf.size(), 255u);
  std::string path = folder + "/" + leaf;
  std::ofstream(path) << "old";
  EXPECT_EQ(QvSaveFileSafely(qv::FromUtf8(path).c_str(), WriteNew, nullptr), S_OK);
  EXPECT_EQ(Read(path), "new");
  std::ofstream(folder + "/source.txt") << "copied";
  EXPECT_TRUE(CopyFileW(qv::FromUtf8(folder + "/source.txt").c_str(), qv::FromUtf8(path).c_str(), FALSE));
  EXPECT_EQ(Read(path), "copied");
  auto entries = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 2);
}

// A save never puts a file in the place of something that is not one: a pipe, a device or a
// socket at the path stays what it is (as root a rename would replace even /dev/full).
TEST(SafeSaveTarget, WhatIsNotAFileIsRefusedAndStays) {
  std::string folder = qvtest::Home() + "/safesave_special";
  std::filesystem::create_directories(folder);
  std::string pipe = folder + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(QvSaveFileSafely(qv::FromUtf8(pipe).c_str(), WriteNew, nullptr), E_ACCESSDENIED);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  size_t entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder)) entries += e.path().filename() == "pipe" ? 0 : 1;
  EXPECT_EQ(entries, 0u);
}

}  // namespace
