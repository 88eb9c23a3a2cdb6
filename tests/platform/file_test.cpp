// Files: dispositions, share modes (also between processes), transfers, positions,
// attributes, names, temporary names and change notifications.
// (win32.h first: <fcntl.h> defines LOCK_WRITE, a name com.h uses.)
#include <win32/win32.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/object.h"
#include "support/test_env.h"

extern char **environ;

namespace {

// Used where an open should put no limit of its own on others, so that a refusal must come from
// the other handle or from the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Gives each test a fresh folder and keeps the handles that Open returned, so that a test which
// stops early at an ASSERT still has them closed.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qvtest::FreshFolder("files").string();
  }
  void TearDown() override {
    for (HANDLE h : open_) CloseHandle(h);
  }

  std::string Disk(const std::string &name) const { return dir_ + "/" + name; }
  // Names as module code writes them: with backslashes.
  std::u16string Name(const std::string &name) const { return qv::FromUtf8(dir_ + "\\" + name); }

  // Writes with the standard library rather than the calls under test. The temporary stream closes
  // at the end of the statement, so the content is in the file on return; an existing file is
  // replaced.
  void Put(const std::string &name, const std::string &content) {
    std::ofstream(Disk(name), std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so a test for empty content needs
  // Exists as well.
  std::string Get(const std::string &name) {
    std::ifstream in(Disk(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Asks the file system directly, with the exact spelling of the name, which lets tests tell "A"
  // from "a". A symbolic link counts by itself, even if its target is gone.
  bool Exists(const std::string &name) {
    struct stat st;
    return lstat(Disk(name).c_str(), &st) == 0;
  }

  HANDLE Open(const std::string &name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    HANDLE h = CreateFileW(Name(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
    // Failed opens stay out of the list, or TearDown would try to close an invalid handle.
    if (h != INVALID_HANDLE_VALUE) open_.push_back(h);
    return h;
  }
  void Close(HANDLE h) {
    // The handle leaves the list before it is closed, otherwise TearDown would close it a second
    // time.
    std::erase(open_, h);
    EXPECT_TRUE(CloseHandle(h));
  }

  std::string dir_;
  std::vector<HANDLE> open_;
};

// Runs each disposition against an absent and a present file, then checks the handle, the last
// error and what is left on disk.
TEST_F(Files, Dispositions) {
  struct Case {
    DWORD disposition;
    bool present;
    bool opens;
    DWORD error;
    std::string content;  // afterwards
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "hello"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "hello"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "hello"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string name = "d" + std::to_string(n++);
    SCOPED_TRACE(name);
    if (c.present) Put(name, "hello");
    // A marker value: the rows that expect ERROR_SUCCESS pass only if a successful open resets the
    // last error instead of leaving the old one.
    SetLastError(12345);
    HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    // Read before Close and the other checks, which could change the last error.
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) Close(h);
    // The file is absent afterwards in just two rows, OPEN_EXISTING and TRUNCATE_EXISTING on a
    // missing name.
    EXPECT_EQ(Exists(name), c.opens || c.present);
    if (Exists(name)) {
      EXPECT_EQ(Get(name), c.content);
    }
  }
  // A missing parent folder is told apart from a missing file by its own error code.
  EXPECT_EQ(Open("none/x", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // The loop left d0 on disk, so the refusal is due to 7, which is no valid disposition.
  EXPECT_EQ(Open("d0", GENERIC_READ, 0, 7), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(mkdir(Disk("folder").c_str(), 0700), 0);
  // A folder is refused without FILE_FLAG_BACKUP_SEMANTICS, even though everything is shared; the
  // same call with the flag succeeds below.
  EXPECT_EQ(Open("folder", GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  HANDLE folder = Open("folder", GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(folder, &info));
  EXPECT_NE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// Sharing is checked in both directions: the second open's access must be allowed by the first's
// share mode, and the first's access by the second's.
TEST_F(Files, ShareModes) {
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},        // the first does not share writing
      {W, SR, R, SR | SW, true},
      {W, SR, R, SR, false},             // the second would not share the first's writing
      {R, 0, R, kShareAll, false},
      {FILE_READ_ATTRIBUTES, 0, R, 0, true},  // no data access: no share mode
      {R | W, kShareAll, R | W, kShareAll, true},
      {DELETE, SR, R, SR, false},        // the second does not share delete
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string name = "s" + std::to_string(n++);
    SCOPED_TRACE(name);
    Put(name, "x");
    HANDLE first = Open(name, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Both handles stay open together, and each row has its own file, so handles left from earlier
    // rows cannot interfere.
    HANDLE second = Open(name, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
      Close(first);
      // The same arguments are tried again, which shows that the conflict with the first handle
      // was the reason for the refusal.
      second = Open(name, c.access2, c.share2, OPEN_EXISTING);
      EXPECT_NE(second, INVALID_HANDLE_VALUE) << "closing the first lets the second in";
    }
  }
  // Deleting needs the holders to share delete access.
  Put("del", "x");
  HANDLE held = Open("del", GENERIC_READ, SR | SW, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileW(Name("del").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  Close(held);
  // Now the holder shares delete access, so the file can be deleted while this handle is still
  // open. TearDown closes it.
  held = Open("del", GENERIC_READ, kShareAll, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(Name("del").c_str()));
}

// Runs this test program again with only the probe below, which opens `path` and
// reports through its exit status whether a sharing violation stopped it.
int RunProbe(const std::string &path) {
  std::string filter = "--gtest_filter=FileShareProbe.OpenFromOtherProcess";
  std::string variable = "QV_SHARE_PROBE=" + path;
  // The child gets this process's environment plus the variable. The list holds bare pointers, so
  // the strings must live until the spawn, and a null pointer has to end it.
  std::vector<char *> env;
  for (char **e = environ; *e; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  // The link leads to the running program in the child as well, so no path to the test binary is
  // needed.
  char self[] = "/proc/self/exe";
  char *argv[] = {self, filter.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A spawn that fails or a child ended by a signal gives -1, which differs from the 0 of a probe
  // whose expectations held.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Skipped in a normal run, where the variable is not set. When started by RunProbe it passes only
// if the open is refused, so exit status 0 means that the other process's share mode held.
TEST(FileShareProbe, OpenFromOtherProcess) {
  const char *path = std::getenv("QV_SHARE_PROBE");
  if (!path) GTEST_SKIP() << "run by Files.ShareModesHoldBetweenProcesses";
  // Asks for reading and shares everything, so the refusal has to come from the holder's share
  // mode.
  HANDLE h = CreateFileW(qv::FromUtf8(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST_F(Files, ShareModesHoldBetweenProcesses) {
  Put("shared", "x");
  HANDLE h = Open("shared", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunProbe(Disk("shared")), 0);
  Close(h);
  // With the file free the probe's open succeeds, its expectations fail and the status is not 0.
  // This shows that the first result came from the holder.
  EXPECT_NE(RunProbe(Disk("shared")), 0) << "without the holder the other process opens the file";
}

TEST_F(Files, ReadWriteAndEndOfFile) {
  HANDLE h = Open("rw", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "abcdef", 6, &done, nullptr));
  EXPECT_EQ(done, 6u);
  char buffer[16] = {};
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));  // at the end: TRUE, nothing read
  EXPECT_EQ(done, 0u);
  // Three bytes from position 2 of "abcdef" are "cde".
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  ASSERT_TRUE(ReadFile(h, buffer, 3, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "cde");
  // A positioned transfer on a synchronous handle moves its position too.
  OVERLAPPED ov = {};
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buffer, 2, &done, &ov));
  EXPECT_EQ(std::string(buffer, done), "bc");
  // Moving by 0 from the current position just reports it: offset 1 plus the 2 bytes read gives 3.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 3u);
  // Offset 6 is the end of the file. With an OVERLAPPED this is an error, whereas the plain read
  // at the end above returned TRUE with 0 bytes.
  ov.Offset = 6;
  EXPECT_FALSE(ReadFile(h, buffer, 2, &done, &ov));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
  HANDLE reader = Open("rw", GENERIC_READ, kShareAll, OPEN_EXISTING);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << "the writer shares nothing";
  Close(h);
  reader = Open("rw", GENERIC_READ, kShareAll, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Sharing is no obstacle here; the handle was opened for reading only.
  EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(Files, OverlappedHandle) {
  HANDLE h = Open("ov", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // An overlapped handle keeps no position of its own, so a transfer without an OVERLAPPED does
  // not say where to write.
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  OVERLAPPED ov = {};
  // The second half is written first, at offset 4, and "head" then fills bytes 0 to 3, so the file
  // becomes "headtail". This shows that the offset decides the place, not the order of the calls.
  ov.Offset = 4;
  ASSERT_TRUE(WriteFile(h, "tail", 4, &done, &ov));
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &done, TRUE));
  EXPECT_EQ(done, 4u);
  ov = {};
  // No count is asked for here or in the read below, which leaves GetOverlappedResult to supply it
  // from the OVERLAPPED.
  ASSERT_TRUE(WriteFile(h, "head", 4, nullptr, &ov));
  char buffer[8];
  ov = {};
  // From offset 2 of the 8 bytes only 6 remain, so a request for 8 gives the short result
  // "adtail".
  ov.Offset = 2;
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, nullptr, &ov));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &done, FALSE));
  EXPECT_EQ(std::string(buffer, done), "adtail");
  ov = {};
  ov.Offset = 8;
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &done, &ov));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
  // The failed read leaves its outcome in the OVERLAPPED, so asking for the result reports the
  // same error again.
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &done, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
}

TEST_F(Files, PositionsSizesAndDuplicates) {
  HANDLE h = Open("pos", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LONG high = 1;  // 4 GiB + 16: past 32 bits without writing data
  // The high part goes in and comes out: 1 and 16 together mean 4294967296 + 16, and the return
  // value carries only the low 32 bits.
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 16u);
  EXPECT_EQ(sizeHigh, 1u);
  LARGE_INTEGER size, move, now;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, (LONGLONG{1} << 32) + 16);
  // The end lies at a position whose high part is 1, and with a null pointer there is nowhere to
  // return it.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER) << "does not fit without a high part";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  move.QuadPart = 10;
  ASSERT_TRUE(SetFilePointerEx(h, move, &now, FILE_BEGIN));
  // Cuts the file at the current position, from 4 GiB + 16 down to 10 bytes, so the call shrinks
  // as well as extends.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_DISK));
  // A duplicate names the same open file: one position.
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  // This handle did not come from Open, so it is added by hand for TearDown to close.
  open_.push_back(copy);
  EXPECT_EQ(SetFilePointer(copy, 3, nullptr, FILE_BEGIN), 3u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 3u);
  EXPECT_EQ(qv::kernel::FileDescriptorOf(copy), qv::kernel::FileDescriptorOf(h));
  Close(h);
  // Closing the original must not close the file underneath while the duplicate still refers to
  // it.
  EXPECT_TRUE(WriteFile(copy, "x", 1, nullptr, nullptr));
  FILETIME write = {}, set = {0x12345600, 0x01D00000};
  // Null pointers leave the creation and access times out. Both halves of the write time must come
  // back exactly, so a time rounded to whole seconds would not do if it changed the value.
  ASSERT_TRUE(SetFileTime(copy, nullptr, nullptr, &set));
  ASSERT_TRUE(GetFileTime(copy, nullptr, nullptr, &write));
  EXPECT_EQ(write.dwHighDateTime, set.dwHighDateTime);
  EXPECT_EQ(write.dwLowDateTime, set.dwLowDateTime);
  EXPECT_TRUE(FlushFileBuffers(copy));
}

TEST_F(Files, DeleteOnClose) {
  HANDLE h = Open("gone", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The name stays visible while the handle is open; it goes with the close, not with the open.
  EXPECT_TRUE(Exists("gone"));
  Close(h);
  EXPECT_FALSE(Exists("gone"));
}

TEST_F(Files, AttributesAndCase) {
  Put("Mixed.TXT", "1");
  Put(".hidden", "");
  ASSERT_EQ(mkdir(Disk("Sub").c_str(), 0700), 0);
  // Names are looked up without regard to case, though the file on disk keeps its own spelling.
  // NORMAL is reported when no other attribute applies, and a leading dot makes a file hidden.
  EXPECT_EQ(GetFileAttributesW(Name("mixed.txt").c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(Name(".hidden").c_str()), DWORD(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(Name("SUB").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(Name("absent").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(Open("MIXED.txt", GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  std::u16string longName(MAX_PATH, u'\0');
  Put("Sub/Inner.txt", "");
  // Both the folder and the file come back in the spelling they have on disk, joined with forward
  // slashes.
  DWORD length = GetLongPathNameW(Name("sub\\inner.TXT").c_str(), longName.data(), MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(longName.substr(0, length), qv::FromUtf8(Disk("Sub/Inner.txt")));

  // Set through one spelling and read back through another. The read handle opened above shares
  // everything, so the refusals that follow come from the attribute and not from sharing.
  ASSERT_TRUE(SetFileAttributesW(Name("mixed.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(Name("Mixed.TXT").c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Open("Mixed.TXT", GENERIC_WRITE, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(Name("Mixed.TXT").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // The attribute has to go before the file can be deleted at the end.
  ASSERT_TRUE(SetFileAttributesW(Name("Mixed.TXT").c_str(), FILE_ATTRIBUTE_NORMAL));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(Name("mixed.TXT").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 1u);
  for (HANDLE h : open_) CloseHandle(h);
  // Emptying the list keeps TearDown from closing these handles a second time.
  open_.clear();
  EXPECT_TRUE(DeleteFileW(Name("mixed.txt").c_str()));
  EXPECT_FALSE(Exists("Mixed.TXT"));
}

TEST_F(Files, MoveCopyReplace) {
  Put("a", "old");
  Put("b", "new");
  // Without the replace flag an existing target stops the move. Both files must survive the
  // failure, as the next call moves the same pair.
  EXPECT_FALSE(MoveFileExW(Name("b").c_str(), Name("a").c_str(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(Name("b").c_str(), Name("a").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get("a"), "new");
  EXPECT_FALSE(Exists("b"));
  EXPECT_FALSE(MoveFileW(Name("b").c_str(), Name("c").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // The lookup ignores case, so "A" finds the source itself; that must not count as a target
  // already in the way.
  EXPECT_TRUE(MoveFileW(Name("a").c_str(), Name("A").c_str())) << "a change of case renames";
  EXPECT_TRUE(Exists("A"));
  EXPECT_FALSE(Exists("a"));

  // TRUE means fail if the target exists, so this first copy succeeds and the same call repeated
  // below is refused.
  EXPECT_TRUE(CopyFileW(Name("A").c_str(), Name("copy").c_str(), TRUE));
  EXPECT_EQ(Get("copy"), "new");
  EXPECT_FALSE(CopyFileW(Name("A").c_str(), Name("copy").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  // The copy is altered first; otherwise reading "new" afterwards would not prove that the file
  // was overwritten.
  Put("copy", "changed");
  EXPECT_TRUE(CopyFileW(Name("A").c_str(), Name("copy").c_str(), FALSE));
  EXPECT_EQ(Get("copy"), "new");

  Put("doc", "version 1");
  Put("doc.tmp", "version 2");
  // The contents move in a chain: doc goes to doc.bak, doc.tmp becomes doc, and the name doc.tmp
  // disappears.
  ASSERT_TRUE(ReplaceFileW(Name("doc").c_str(), Name("doc.tmp").c_str(), Name("doc.bak").c_str(), 0, nullptr,
                           nullptr));
  EXPECT_EQ(Get("doc"), "version 2");
  EXPECT_EQ(Get("doc.bak"), "version 1");
  EXPECT_FALSE(Exists("doc.tmp"));

  EXPECT_TRUE(CreateDirectoryW(Name("dir").c_str(), nullptr));
  // "DIR" meets the existing "dir" because case is ignored, so no second folder appears beside it.
  EXPECT_FALSE(CreateDirectoryW(Name("DIR").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(Name("no\\dir").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  Put("dir/inside", "");
  // A folder must be empty to be removed; once the file inside is deleted, the same call succeeds.
  EXPECT_FALSE(RemoveDirectoryW(Name("dir").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileW(Name("dir\\inside").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(Name("dir").c_str()));
}

TEST_F(Files, FullNamesAndCurrentFolder) {
  // The process's folder is put back: later tests of the binary empty this one.
  struct Restore {
    // Taken when the object is made, before the test changes the folder. The destructor also runs
    // when an ASSERT leaves the test early.
    std::u16string folder = qv::FromUtf8(std::filesystem::current_path().string());
    ~Restore() { SetCurrentDirectoryW(folder.c_str()); }
  } restore;
  ASSERT_TRUE(SetCurrentDirectoryW(qv::FromUtf8(dir_).c_str()));
  std::u16string buffer(MAX_PATH, u'\0');
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer.data());
  EXPECT_EQ(buffer.substr(0, length), qv::FromUtf8(dir_));
  // On success the length leaves out the closing null, but the size needed includes it, hence one
  // more.
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer.data()), length + 1) << "too small: the size needed";
  LPWSTR part = nullptr;
  // The ".." removes "x" from the text of the path, as no folder of that name was made. The part
  // pointer then refers to the last name inside the buffer.
  length = GetFullPathNameW(u"x\\..\\y\\file.txt", MAX_PATH, buffer.data(), &part);
  EXPECT_EQ(buffer.substr(0, length), qv::FromUtf8(dir_ + "/y/file.txt"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"file.txt");
  // The drive letter falls away and the path starts at the root. It ends in a separator, so there
  // is no file name and the part pointer is null.
  length = GetFullPathNameW(u"C:\\a\\.\\b\\", MAX_PATH, buffer.data(), &part);
  EXPECT_EQ(buffer.substr(0, length), u"/a/b/");
  EXPECT_EQ(part, nullptr);
  EXPECT_FALSE(SetCurrentDirectoryW(Name("missing").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, TemporaryNames) {
  std::u16string temp(MAX_PATH, u'\0');
  DWORD length = GetTempPathW(MAX_PATH, temp.data());
  ASSERT_GT(length, 0u);
  // Drops the unused padding, so that back() and the comparison see just the path.
  temp.resize(length);
  EXPECT_EQ(temp.back(), u'/');
  EXPECT_EQ(temp, qv::FromUtf8(qvtest::Home() + "/temp/"));
  struct stat st;
  ASSERT_EQ(stat(qv::ToUtf8(temp).c_str(), &st), 0);
  // The folder must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetTempPathW(3, temp.data()), length + 1);

  std::u16string name(MAX_PATH, u'\0');
  // Number 0 asks for an unused name and creates the file to reserve it. At most three characters
  // of the prefix are used, so "prefix" becomes "pre".
  UINT unique = GetTempFileNameW(qv::FromUtf8(dir_).c_str(), u"prefix", 0, name.data());
  ASSERT_NE(unique, 0u);
  std::string created = qv::ToUtf8(name.c_str());
  EXPECT_TRUE(created.starts_with(dir_ + "/pre")) << created;
  EXPECT_TRUE(created.ends_with(".tmp"));
  EXPECT_EQ(stat(created.c_str(), &st), 0);
  // A number other than 0 is returned unchanged and written in hexadecimal: 0x1A with prefix "q"
  // forms "q1A.tmp".
  EXPECT_EQ(GetTempFileNameW(qv::FromUtf8(dir_).c_str(), u"q", 0x1A, name.data()), 0x1Au);
  // Name joins with a backslash right after the folder, and that one character is swapped because
  // the call returns forward slashes.
  EXPECT_EQ(std::u16string(name.c_str()), Name("q1A.tmp").replace(dir_.size(), 1, u"/"));
  EXPECT_FALSE(Exists("q1A.tmp")) << "a given number only forms the name";
  EXPECT_EQ(GetTempFileNameW(Name("missing").c_str(), u"q", 0, name.data()), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

// Looks at the object's state instead of waiting on the handle, so a check for "no change" needs
// no timeout. A lookup that finds nothing counts as not signalled.
bool Signaled(HANDLE change) {
  auto object = qv::kernel::Lookup(change);
  return object && object->Waitable() && object->IsSignaled();
}

TEST_F(Files, ChangeNotificationFiresOnWrite) {
  // File and subfolder are made before the watch starts, so that preparing them is not taken for a
  // change.
  Put("watched", "");
  ASSERT_EQ(mkdir(Disk("sub").c_str(), 0700), 0);
  HANDLE change = FindFirstChangeNotificationW(qv::FromUtf8(dir_).c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Signaled(change));
  HANDLE h = Open("watched", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_TRUE(WriteFile(h, "data", 4, nullptr, nullptr));
  EXPECT_TRUE(Signaled(change));
  EXPECT_TRUE(Signaled(change)) << "stays signalled until re-armed";
  // Re-arming uses up the change already reported, and the handle is quiet until the next one.
  ASSERT_TRUE(FindNextChangeNotification(change));
  EXPECT_FALSE(Signaled(change));
  Put("sub/deeper", "x");
  EXPECT_FALSE(Signaled(change)) << "without the subtree, changes below are not seen";
  EXPECT_TRUE(FindCloseChangeNotification(change));

  change = FindFirstChangeNotificationW(qv::FromUtf8(dir_).c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  // The object offers a valid descriptor to wait on, in addition to the state that Signaled reads.
  EXPECT_GE(qv::kernel::Lookup(change)->WaitFd(), 0);
  // This folder is created after the watch began, so the watch has to take it in for the file made
  // inside it to be noticed.
  ASSERT_EQ(mkdir(Disk("sub/new").c_str(), 0700), 0);
  EXPECT_FALSE(Signaled(change)) << "a new folder is not a file name change";
  Put("sub/new/file", "x");
  EXPECT_TRUE(Signaled(change)) << "new subfolders are watched too";
  EXPECT_TRUE(FindCloseChangeNotification(change));
  // A watch needs a folder; the name of a file is refused.
  EXPECT_EQ(FindFirstChangeNotificationW(Name("watched").c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
            INVALID_HANDLE_VALUE);
  // The folder is valid here, so the error is due to the filter, a bit that none of the
  // FILE_NOTIFY_CHANGE_ flags uses.
  EXPECT_EQ(FindFirstChangeNotificationW(qv::FromUtf8(dir_).c_str(), FALSE, 0x80000000), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace

namespace {
TEST_F(Files, SearchesReportLinksAsReparsePoints) {
  ASSERT_EQ(mkdir(Disk("Target").c_str(), 0700), 0);
  Put("plain.txt", "1");
  ASSERT_EQ(symlink(Disk("Target").c_str(), Disk("Linked").c_str()), 0);
  ASSERT_EQ(symlink(Disk("plain.txt").c_str(), Disk("linked.txt").c_str()), 0);
  // Searches for one exact name and returns its attributes. The data starts zeroed, so a failed
  // search yields 0, which matches none of the values expected below.
  auto found = [&](const std::string &name) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(Name(name).c_str(), &data);
    EXPECT_NE(find, INVALID_HANDLE_VALUE) << name;
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    return data.dwFileAttributes;
  };
  // The directory bit comes from the link's target and the reparse bit from the link itself, so a
  // search must look at both.
  EXPECT_EQ(found("Linked"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  // A link to a plain file has the reparse bit alone, since NORMAL is valid only without other
  // attributes.
  EXPECT_EQ(found("linked.txt"), DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(found("Target"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(found("plain.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
}
}  // namespace
