// Named objects: the namespaces of the session (the home) and of the user ("Global\"),
// names that exist, kinds that clash, a mutex, event and mapping shared with a second
// process (started with CreateProcessW), the same name in processes of two homes, an
// abandoned mutex of a killed process, and nothing left once all handles closed.
#include <win32/sync.h>

#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/kernel.h>
#include <win32/mapping.h>
#include <win32/process.h>
#include <win32/wstring.h>

#include "support/test_env.h"

// Checks named kernel objects by their results and last errors, by the files that stand for them
// in a per-user folder, and by what a second process sees. The helpers work out those file paths
// and start this same program again with a role in its environment. The Child test reads the role,
// plays its part and reports through its exit code, while events and waits with a time limit keep
// both sides in step. Names contain the parent's process id, so the child is handed the finished
// base name. Handles close with their scope, or earlier where a test looks for leftovers.
extern char **environ;

namespace {

// Environment variable that carries the role; when it is absent, the Child test returns at once.
const char *const kChildRole = "QV_NAMED_CHILD";

// Owns one handle and closes it once. It cannot be copied, as two owners would close the same
// handle twice.
struct Handle {
  HANDLE h = nullptr;
  explicit Handle(HANDLE handle = nullptr) : h(handle) {}
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle() { Close(); }
  void Close() {
    if (h) CloseHandle(h);
    // Lets the destructor run harmlessly after an early Close.
    h = nullptr;
  }
  operator HANDLE() const { return h; }
};

// Names unique to this test process: tests run in parallel and share the namespace.
std::u16string Name(const char *what) {
  // Process 1234 asking for "event" gets "QvTest-1234-event".
  return qv::FromUtf8("QvTest-" + std::to_string(getpid()) + "-" + what);
}

// The user's namespace folder ("Global\" names).
std::string UserFolder() {
  // Has to agree with the folder the library itself picks, or the file checks would look in the
  // wrong place. User 1000 gets /dev/shm/quorvix-1000, or the same name under /tmp when /dev/shm
  // is not writable.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return base + "/quorvix-" + std::to_string(geteuid());
}

// The folder of this home's session inside the user's, found through an object made in it.
std::string SessionFolder() {
  // The lambda runs on the first call only, and later calls reuse its result.
  static const std::string folder = [] {
    std::u16string probe = Name("probe");
    // Has to stay open until the search is over, because the file disappears with the last handle.
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, probe.c_str());
    std::string found;
    glob_t matches{};
    // Exactly one match is accepted; none or several leave the result empty, as it would be
    // unclear which home is ours.
    if (glob((UserFolder() + "/.home-*/" + qv::ToUtf8(probe)).c_str(), 0, nullptr, &matches) == 0 &&
        matches.gl_pathc == 1) {
      found = matches.gl_pathv[0];
      // Cuts the probe's file name off and keeps the folder. The path was copied before globfree
      // releases the matches.
      found.resize(found.rfind('/'));
    }
    globfree(&matches);
    if (made) CloseHandle(made);
    return found;
  }();
  return folder;
}

// Where a plain name lives in the session's namespace folder.
std::string FileOf(const std::u16string &name) { return SessionFolder() + "/" + qv::ToUtf8(name); }

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Starts this test program again as NamedProcesses.Child with a role, through
// CreateProcessW with a UTF-16 environment block; it shares our $QUORVIX_HOME.
struct Child {
  PROCESS_INFORMATION info{};
  // Under `home` when one is given, else under ours.
  explicit Child(const std::string &role, const std::string &home = qvtest::Home()) {
    std::u16string block;
    // A UTF-16 environment block is a run of entries that each end in a null character, with one
    // more null after the last entry.
    for (char **entry = environ; *entry; ++entry) block += qv::FromUtf8(*entry) + u'\0';
    block += qv::FromUtf8(std::string(kChildRole) + "=" + role) + u'\0';
    // Names the home the child is to work in, which decides the session its plain names belong to.
    block += qv::FromUtf8("QV_TEST_KEEP_HOME=" + home) + u'\0';
    block += u'\0';
    char exe[4096];
    // readlink writes no terminator, so the string is built from the returned length; a failure
    // gives an empty path.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::u16string program = qv::FromUtf8(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0));
    // The quotes keep a path with spaces in one piece. The line is a variable because
    // CreateProcessW takes a writable buffer.
    std::u16string line = u"\"" + program + u"\" --gtest_filter=NamedProcesses.Child";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                             block.data(), nullptr, &startup, &info);
  }
  // A test that stops at a failed assertion may leave the child running, so it is ended here. If
  // the start failed, there are no handles to close.
  ~Child() {
    if (!started) return;
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  // Gives the child's exit code, 0 when all its checks passed. A child still running after 20
  // seconds gives 0xdead and an unreadable code 0xbad, so neither looks like success.
  DWORD Finish() {
    if (WaitForSingleObject(info.hProcess, 20000) != WAIT_OBJECT_0) return 0xdead;
    DWORD code = 0xbad;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
  }
  BOOL started = FALSE;
};

}  // namespace

// What a second process does; a no-op when run directly. The role is
// "<what>:<base name>".
TEST(NamedProcesses, Child) {
  const char *role = std::getenv(kChildRole);
  if (!role) return;
  // Splits at the first colon, and base is taken before what is cut: "take:QvTest-7-homes" gives
  // "take" and "QvTest-7-homes".
  std::string what(role), base = what.substr(what.find(':') + 1);
  what = what.substr(0, what.find(':'));
  auto name = [&](const char *suffix) { return qv::FromUtf8(base + suffix); };
  if (what == "share") {
    Handle mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name("-map").c_str()));
    ASSERT_NE(mapping.h, nullptr);
    // A size of zero maps everything from the offset to the end.
    auto *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "from parent");
    // Written at offset 100 so that the parent's text at the start stays as it is.
    std::strcpy(view + 100, "from child");
    UnmapViewOfFile(view);
    Handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name("-mutex").c_str()));
    Handle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, name("-ready").c_str()));
    ASSERT_TRUE(mutex.h && ready.h);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the parent holds it
    // Must come after the timeout check: the parent releases the mutex as soon as this event
    // arrives, and the check would then find it free.
    ASSERT_TRUE(SetEvent(ready));
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
  } else if (what == "hold") {
    Handle mutex(CreateMutexW(nullptr, FALSE, name("-mutex").c_str()));
    Handle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, name("-held").c_str()));
    ASSERT_TRUE(mutex.h && held.h);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // Signalled only once the mutex is owned, so the parent can rely on that when it ends this
    // process.
    SetEvent(held);
    // Unnamed and never set, so the wait on it can only run out. The limit ends the process even
    // if the parent never kills it.
    Handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WaitForSingleObject(never, 20000);  // until killed
  } else if (what == "take" || what == "find") {
    // "take": the name is new here and the mutex ours; "find": another process holds it.
    const bool fresh = what == "take";
    Handle mutex(CreateMutexW(nullptr, FALSE, qv::FromUtf8(base).c_str()));
    ASSERT_NE(mutex.h, nullptr);
    // Read directly after the creation, before another call can change it. This code is what tells
    // a new object from an existing one, as both give a valid handle.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(fresh ? WAIT_OBJECT_0 : WAIT_TIMEOUT));
    // Only the owner may release, and in the "find" case that is the parent.
    if (fresh) {
      EXPECT_TRUE(ReleaseMutex(mutex));
    }
  } else {
    FAIL() << "unknown role " << role;
  }
}

TEST(NamedObjects, ExistingNamesKindsAndNothingLeft) {
  auto name = Name("event");
  // Worked out first, because finding the session folder creates and closes a probe event of its
  // own.
  std::string file = FileOf(name);
  {
    Handle first(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_NE(first.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The objects are private to the user: read and write for the owner on the file, and nobody
    // else may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(SessionFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // The same object under "Local\"; "Global\" names another one, the user's.
    Handle local(OpenEventW(SYNCHRONIZE, FALSE, (u"Local\\" + name).c_str()));
    ASSERT_NE(local.h, nullptr);
    ASSERT_TRUE(SetEvent(first));
    // Setting the event through one handle is seen through the other, so both names reach one
    // object. It is a manual-reset event and stays set after the wait.
    EXPECT_EQ(WaitForSingleObject(local, 0), WAIT_OBJECT_0);
    Handle global(CreateEventW(nullptr, TRUE, FALSE, (u"Global\\" + name).c_str()));
    ASSERT_NE(global.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The plain event is set at this point; the global one is not, which proves that it is a
    // separate object.
    EXPECT_EQ(WaitForSingleObject(global, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(Exists(UserFolder() + "/" + qv::ToUtf8(name)));
    // Another kind under that name.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
    // The name is taken by an event, so creating another kind fails instead of opening it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // The closing brace above released the last handles, and the file has to go with them.
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, Name("none").c_str()), nullptr);
}

TEST(NamedObjects, NamesStayInTheirFolder) {
  std::u16string names[] = {u"../" + Name("up"), u"a/b\\" + Name("slashes"), u".hidden" + Name("dot"),
                            u"%" + Name("percent") + u" \u00e9"};
  for (auto &name : names) {
    Handle semaphore(CreateSemaphoreW(nullptr, 0, 2, name.c_str()));
    ASSERT_NE(semaphore.h, nullptr) << qv::ToUtf8(name);
    Handle again(OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str()));
    ASSERT_NE(again.h, nullptr);
    // The count starts at 0, so the wait through the second handle can succeed only if both
    // handles share one semaphore.
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(Exists(FileOf(name)));  // escaped, never the name as a path
  }
  // Where the name would end up if "../" were followed out of the user's folder.
  EXPECT_FALSE(Exists("/dev/shm/" + qv::ToUtf8(Name("up"))));
}

TEST(NamedObjects, NamedSemaphoreAndMutexInOneProcess) {
  Handle semaphore(CreateSemaphoreW(nullptr, 1, 2, Name("sem").c_str()));
  Handle same(CreateSemaphoreW(nullptr, 0, 9, Name("sem").c_str()));  // found: the counts stay
  ASSERT_TRUE(semaphore.h && same.h);
  LONG previous = -1;
  // Raises the count from 1 to its limit of 2 and reports the 1 from before. The next release
  // would make it 3 and has to fail.
  ASSERT_TRUE(ReleaseSemaphore(same, 1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(same, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));

  Handle mutex(CreateMutexW(nullptr, TRUE, Name("mutex").c_str()));
  ASSERT_NE(mutex.h, nullptr);
  // The mutex was created as owned, so this wait makes it owned twice and two releases are needed
  // below.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive
  DWORD other = 0;
  HANDLE both[] = {semaphore, mutex};
  // A mutex belongs to a thread, so another thread is needed to see it as taken.
  std::thread([&] {
    other = WaitForMultipleObjects(2, both, TRUE, 0);  // the mutex is ours: nothing taken
    // Adds both outcomes into one number: 258 for the timeout plus 288 for the refused release.
    // The main thread checks it after the join.
    if (!ReleaseMutex(mutex)) other += GetLastError();
  }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT) + ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Both are free now, so the wait takes the mutex and lowers the semaphore from 2 to 1, which the
  // next release reports.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  LONG count = -1;
  ReleaseSemaphore(semaphore, 1, &count);
  EXPECT_EQ(count, 1);  // wait-all took one of the two
  EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(NamedObjects, MutexEventAndMappingSharedWithSecondProcess) {
  std::string base = "QvTest-" + std::to_string(getpid()) + "-share";
  auto name = [&](const char *suffix) { return qv::FromUtf8(base + suffix); };
  Handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, name("-map").c_str()));
  // Owned from the start, before the child exists, so the child's first try has to time out.
  Handle mutex(CreateMutexW(nullptr, TRUE, name("-mutex").c_str()));
  Handle ready(CreateEventW(nullptr, FALSE, FALSE, name("-ready").c_str()));
  ASSERT_TRUE(mapping.h && mutex.h && ready.h);
  auto *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from parent");

  Child child("share:" + base);
  ASSERT_TRUE(child.started) << GetLastError();
  // The child sets this event after it has found the mutex taken; releasing earlier would spoil
  // that check.
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(child.Finish(), 0u);
  // Read after the child has ended, so its write is complete.
  EXPECT_STREQ(view + 100, "from child");
  EXPECT_TRUE(FlushViewOfFile(view + 100, 0));
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address is no longer a view, so a second unmap has to fail.
  EXPECT_FALSE(UnmapViewOfFile(view));

  // All three are closed by hand, as the files are checked while these variables are still in
  // scope.
  mapping.Close();
  mutex.Close();
  ready.Close();
  for (const char *suffix : {"-map", "-mutex", "-ready"}) EXPECT_FALSE(Exists(FileOf(name(suffix)))) << suffix;
}

TEST(NamedProcesses, AMutexNameIsOneObjectPerHomeAndGlobalPerUser) {
  std::string base = "QvTest-" + std::to_string(getpid()) + "-homes";
  std::string other = qvtest::HomeFolder("other-home").string();
  std::string alias = qvtest::Home() + "/alias-of-home";
  // A second path to the same folder; it must count as the same home.
  ASSERT_EQ(symlink(qvtest::Home().c_str(), alias.c_str()), 0);
  struct Case {
    const char *what;
    std::string name, home;
    const char *role;  // what the second process finds
  } cases[] = {
      {"another home has a mutex of its own", base, other, "take"},
      {"the same home meets the held mutex", base, qvtest::Home(), "find"},
      {"another spelling of the home is the same home", base, alias, "find"},
      {"a global name is the user's in every home", "Global\\" + base + "-global", other, "find"},
  };
  // The parent owns the mutex while each child runs, so "find" has to time out, and "take"
  // succeeds only on a different object. The handle closes at the end of each round, so the next
  // one creates the mutex anew and owns it, although three rows use the same name.
  for (const Case &c : cases) {
    Handle mutex(CreateMutexW(nullptr, TRUE, qv::FromUtf8(c.name).c_str()));
    ASSERT_NE(mutex.h, nullptr) << c.what;
    Child child(std::string(c.role) + ":" + c.name, c.home);
    ASSERT_TRUE(child.started) << c.what;
    EXPECT_EQ(child.Finish(), 0u) << c.what;
    EXPECT_TRUE(ReleaseMutex(mutex)) << c.what;
  }
}

TEST(NamedObjects, MutexOfAKilledProcessIsAbandoned) {
  std::string base = "QvTest-" + std::to_string(getpid()) + "-hold";
  auto name = [&](const char *suffix) { return qv::FromUtf8(base + suffix); };
  // Created before the child starts, because the child only opens it.
  Handle held(CreateEventW(nullptr, TRUE, FALSE, name("-held").c_str()));
  ASSERT_NE(held.h, nullptr);
  Child child("hold:" + base);
  ASSERT_TRUE(child.started);
  ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);
  // Opened while the child is alive, so the object outlasts its owner and the abandonment can be
  // observed.
  Handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name("-mutex").c_str()));
  ASSERT_NE(mutex.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(TerminateProcess(child.info.hProcess, 3));
  EXPECT_EQ(child.Finish(), 3u);
  // An abandoned mutex still passes to the waiter, which is why the release afterwards succeeds.
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  mutex.Close();
  held.Close();
  // The killed process never closed its handles; its leftovers go with ours.
  EXPECT_FALSE(Exists(FileOf(name("-mutex"))));
  // This process held the last live handles, so closing them has to remove the files although the
  // child never closed its own.
  EXPECT_FALSE(Exists(FileOf(name("-held"))));
}

TEST(Mappings, UnnamedViewsOffsetsAndCopies) {
  Handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536, nullptr));
  ASSERT_NE(mapping.h, nullptr);
  auto *whole = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // Starts at the second 64 KiB block, as view offsets have to be multiples of 65536.
  auto *second = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 100));
  auto *copy = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 65536));
  ASSERT_TRUE(whole && second && copy);
  mapping.Close();  // views keep the mapping
  std::strcpy(whole + 65536, "shared");
  EXPECT_STREQ(second, "shared");
  // Writing to a copy view changes private pages only, so the first byte seen through the whole
  // view is still zero.
  std::strcpy(copy, "private");
  EXPECT_EQ(whole[0], 0);
  for (void *view : {static_cast<void *>(whole), static_cast<void *>(second), static_cast<void *>(copy)}) {
    EXPECT_TRUE(UnmapViewOfFile(view));
  }

  struct Case {
    DWORD protect, sizeLow, access, offset;
    SIZE_T bytes;
    DWORD error;
  } cases[] = {
      {PAGE_READWRITE, 65536, FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {PAGE_READWRITE, 65536, FILE_MAP_READ, 65536, 0, ERROR_ACCESS_DENIED},
      {PAGE_READWRITE, 65536, FILE_MAP_READ, 0, 65537, ERROR_ACCESS_DENIED},
      {PAGE_READONLY, 65536, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
  };
  // Offset 4096 is misaligned. Offset 65536 is aligned but already the end of the mapping, 65537
  // bytes are one too many, and a read-only mapping gives no writable view.
  for (auto &c : cases) {
    Handle m(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, c.protect, 0, c.sizeLow, nullptr));
    ASSERT_NE(m.h, nullptr);
    EXPECT_EQ(MapViewOfFile(m, c.access, 0, c.offset, c.bytes), nullptr) << c.offset << " " << c.bytes;
    EXPECT_EQ(GetLastError(), c.error) << c.offset << " " << c.bytes;
  }
  // Without a file there is no size to fall back on, so zero is invalid here.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Mappings, FilesAsMemoryAlsoByName) {
  std::u16string path = qv::FromUtf8(qvtest::Home() + "/mapped.bin");
  Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // CreateFileW reports failure with this value, not with null.
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  // An empty size maps the file as it is; a larger one grows it.
  Handle whole(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
  ASSERT_NE(whole.h, nullptr);
  auto *text = static_cast<const char *>(MapViewOfFile(whole, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(text, nullptr);
  // The file holds three bytes and no terminator, so the length is given.
  EXPECT_EQ(std::string(text, 3), "abc");
  EXPECT_TRUE(UnmapViewOfFile(text));
  // A read-only mapping cannot grow the three-byte file to 100.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 100, nullptr), nullptr);

  auto name = Name("filemap");
  Handle named(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 70000, name.c_str()));
  ASSERT_NE(named.h, nullptr);
  Handle opened(OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()));
  ASSERT_NE(opened.h, nullptr);
  // A size of zero reaches to the end of the mapping: 70000 - 65536 = 4464 bytes.
  auto *view = static_cast<char *>(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 65536, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "tail");
  EXPECT_TRUE(FlushViewOfFile(view, 5));
  EXPECT_TRUE(UnmapViewOfFile(view));
  char back[5] = {};
  DWORD read = 0;
  // Reading the same bytes through the file handle shows that the view is the file's content and
  // not a copy.
  ASSERT_NE(SetFilePointer(file, 65536, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  ASSERT_TRUE(ReadFile(file, back, 5, &read, nullptr));
  EXPECT_STREQ(back, "tail");
  EXPECT_EQ(GetFileSize(file, nullptr), 70000u);

  Handle empty(CreateFileW(qv::FromUtf8(qvtest::Home() + "/empty.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, CREATE_ALWAYS, 0, nullptr));
  // The size is taken from the file, which is empty, so there is nothing to map. The error differs
  // from that of a zero size without a file.
  EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
}
