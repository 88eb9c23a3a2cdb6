// The log file: its levels, its folders and byte-order mark, its lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <win32/kernel.h>
#include <win32/sync.h>
#include <win32/wstring.h>
#include "logfile.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// Opened in binary so the byte-order mark and the zero high bytes arrive unchanged. A file that
// cannot be opened gives an empty string, so a missing log shows up as a failed comparison.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string Wide(const std::string &text) { return qv::FromUtf8(text); }

struct LevelCase {
  DWORD set;
  DWORD kept;
};
void PrintTo(const LevelCase &c, std::ostream *os) { *os << "level " << c.set; }
class LogLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogLevels, AboveOneHundredBecomesForty) {
  iLogFile *log = new iLogFile;
  log->SetLevel(GetParam().set);
  EXPECT_EQ(log->Level(), GetParam().kept);
  log->Release();
}
// The pair 100 and 101 marks the edge: 100 is kept as it is, while 101, like 250, reads back as
// 40.
INSTANTIATE_TEST_SUITE_P(Set, LogLevels,
                         ::testing::Values(LevelCase{0, 0}, LevelCase{40, 40}, LevelCase{100, 100},
                                           LevelCase{101, 40}, LevelCase{250, 40}),
                         [](const auto &info) { return "level" + std::to_string(info.param.set); });

TEST(LogFile, MakesItsFoldersWritesOneMarkAndAppends) {
  fs::path file = fs::path(qvtest::Home()) / "logs" / "a" / "b.txt";
  iLogFile *log = new iLogFile;
  ASSERT_EQ(log->Open(Wide(file.string()).c_str()), S_OK);
  log->SetLevel(20);
  EXPECT_EQ(log->Write(30, u"hidden", 6), S_FALSE);  // above the level
  EXPECT_EQ(log->Write(0, u"v", 1), S_OK);            // level 0 is always written
  EXPECT_EQ(log->Write(10, u"e", 1), S_OK);
  log->Release();
  // The length 6 is given because the text holds zero bytes, at which a plain C string would end:
  // two bytes of mark, then two each for "v" and "e". The hidden entry adds nothing.
  EXPECT_EQ(ReadBytes(file), std::string("\xFF\xFE" "v\0e\0", 6));

  log = new iLogFile;
  ASSERT_EQ(log->Open(Wide(file.string()).c_str()), S_OK);
  log->SetLevel(30);
  EXPECT_EQ(log->Write(30, u"i", 1), S_OK);
  log->Release();
  EXPECT_EQ(ReadBytes(file), std::string("\xFF\xFE" "v\0e\0i\0", 8));  // no second mark
}

TEST(LogFile, BackslashesSeparateFoldersToo) {
  std::string home = qvtest::Home();
  std::u16string path = Wide(home) + u"\\back\\slashed\\log.txt";
  iLogFile *log = new iLogFile;
  EXPECT_EQ(log->Open(path.c_str()), S_OK);
  log->Release();
  EXPECT_TRUE(fs::is_directory(fs::path(home) / "back" / "slashed"));
}

TEST(LogFile, WritesWithoutFileFail) {
  iLogFile *log = new iLogFile;
  log->SetLevel(40);
  EXPECT_EQ(log->Write(10, u"x", 1), E_FAIL);
  log->Release();
}

TEST(LogFile, LockNameIsTheFirst515CharactersWithSlashes) {
  std::u16string path = Wide(qvtest::Home()) + u"/" + std::u16string(600, u'x');
  // Every fiftieth character from index 10 on becomes a backslash, so several fall within the
  // first 515 and the slash conversion has something to convert.
  for (size_t i = 10; i < path.size(); i += 50) path[i] = u'\\';
  iLogFile *log = new iLogFile;
  log->Open(path.c_str());  // the name is too long for a file; the lock is named all the same
  std::u16string expected = path.substr(0, 515);
  for (auto &c : expected)
    if (c == u'\\') c = u'/';
  EXPECT_EQ(std::u16string(log->LockName()), expected);
  log->Release();
}

TEST(LogFile, AnAbandonedLockIsTakenOver) {
  fs::path file = fs::path(qvtest::Home()) / "abandoned.log";
  iLogFile *log = new iLogFile;
  ASSERT_EQ(log->Open(Wide(file.string()).c_str()), S_OK);
  log->SetLevel(30);
  std::u16string name(log->LockName());
  std::thread owner([&] {
    // The thread owns the mutex from its creation, and closing a handle does not give up
    // ownership. When the thread ends, Windows marks the mutex as abandoned.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());  // ends without releasing it
    CloseHandle(mutex);
  });
  // Joined before the write, so that the owner has really ended; with a living owner the lock
  // would be merely held, not abandoned.
  owner.join();
  EXPECT_EQ(log->Write(30, u"after", 5), S_OK);
  log->Release();
}
}  // namespace
