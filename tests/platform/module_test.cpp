// Module loading: search folders and name rules, load counts and DllMain, data files, queries.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <win32/win32.h>

#include "support/test_env.h"
#include "test_module.h"

namespace fs = std::filesystem;

namespace {

// Runs the library's Windows loader calls against the real test modules of the build, in place or
// as renamed copies under the test home. The modules' DllMain functions append their events to an
// environment variable, so comparing that log before and after a load or a free shows whether
// module code ran, how often and in which order. Log, load counts and DLL directory belong to the
// whole process, so a test depends on the earlier ones having given their loads back. Tests that
// must not meet a module loaded under the usual name work on a copy with a name of its own.
class ModuleTest : public ::testing::Test {
 protected:
  // The environment outlives a test: an old log would stand in front of the new events, and a
  // leftover fail flag would make QVTestModule refuse the next load.
  void SetUp() override {
    unsetenv(QV_TEST_MODULE_LOG);
    unsetenv(QV_TEST_FAIL_ATTACH);
  }

  // The modules run in this process and write with setenv, so their events are visible here at
  // once. An unset variable reads as "", which is how a test sees that no DllMain ran.
  static std::string Log() {
    const char *log = std::getenv(QV_TEST_MODULE_LOG);
    return log ? log : "";
  }

  // The link leads to the running executable, so the result does not depend on the current folder.
  static fs::path ProgramDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

  // A fresh folder with copies of the test modules (under other names if asked).
  static fs::path CopyModules(const char *moduleName = "QVTestModule.dll", const char *helperName = "QVTestHelper.dll") {
    fs::path folder = fs::path(qvtest::Home()) / "modules";
    fs::create_directories(folder);
    // copy_file throws when the target exists, so one name can be copied only once into the same
    // home.
    fs::copy_file(fs::path(QV_BIN_DIR) / "QVTestModule.dll", folder / moduleName);
    // Without a helper beside it, the module's own load of the helper falls back to the bin
    // folder, so "+H" is still logged.
    if (helperName) fs::copy_file(fs::path(QV_BIN_DIR) / "QVTestHelper.dll", folder / helperName);
    return folder;
  }

  static std::u16string Wide(const fs::path &path) { return qv::FromUtf8(path.string()); }

  static std::u16string FileNameOf(HMODULE module) {
    char16_t buffer[4096];
    DWORD length = GetModuleFileNameW(module, buffer, 4096);
    // The returned length bounds the string, so a call that fails with 0 gives an empty name that
    // no expected path equals.
    return std::u16string(buffer, length);
  }

  // The cast checks nothing: F has to match the signature of the export. A null result stays null,
  // so callers assert on it before the call.
  template <class F>
  static F Export(HMODULE module, const char *name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
  }
};

TEST_F(ModuleTest, LoadsByBareNameFromTheBinFolderAndCallsDllMain) {
  HMODULE module = LoadLibraryW(u"QVTestModule");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(Log(), "+M+H");  // DllMain loaded the helper by a name of other case, no extension
  EXPECT_EQ(FileNameOf(module), Wide(ProgramDir() / "bin" / "QVTestModule.dll"));
  auto instance = Export<PFN_QVTESTINSTANCE>(module, "QVTestInstance");
  ASSERT_NE(instance, nullptr);
  // The module hands back what its DllMain received, which must be the very handle LoadLibraryW
  // returned.
  EXPECT_EQ(instance(), module);
  EXPECT_EQ(GetModuleHandleW(u"qvtestmodule.dll"), module);

  // GetModuleHandleW added no load, so this single free is the last one. The module logs "-M"
  // before it frees its helper, hence "-H" at the end.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), "+M+H-M-H");
  EXPECT_EQ(GetModuleHandleW(u"QVTestModule"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, CountsLoadsOfOneFileUnderEverySpelling) {
  HMODULE first = LoadLibraryW(u"QVTestModule.dll");
  HMODULE caseDifferent = LoadLibraryW(u"qvtestmodule.DLL");
  // The build's bin folder itself: another path to the same file.
  HMODULE fullPath = LoadLibraryW(Wide(fs::path(QV_BIN_DIR) / "QVTestModule.dll").c_str());
  HMODULE pinnedLookup = nullptr;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(caseDifferent, first);
  EXPECT_EQ(fullPath, first);
  EXPECT_TRUE(GetModuleHandleExW(0, u"QVTestModule", &pinnedLookup));  // counts as a load too
  EXPECT_EQ(pinnedLookup, first);
  EXPECT_EQ(Log(), "+M+H");
  // Four loads are open: three by LoadLibraryW and one by GetModuleHandleExW. Three frees leave
  // one, so the log must not change until the fourth.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(Log(), "+M+H");
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(Log(), "+M+H-M-H");
  // The handle is stale by now, and one free too many has to be refused.
  EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(ModuleTest, LoadsFromAnotherFolderAndResolvesItsOwnNamesThere) {
  fs::path folder = CopyModules();
  // Windows separators, "." and ".." (taken lexically) are accepted; the file name comes out clean.
  std::u16string path = Wide(folder / "." / "nowhere" / ".." / "QVTestModule.dll");
  // The folder "nowhere" does not exist, so the path only works if ".." is resolved in the text,
  // not on the disk.
  for (char16_t &c : path) {
    if (c == u'/') c = u'\\';
  }
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  // The module's DllMain loaded the helper by bare name, so the path of that handle shows which
  // folder is searched first for a load made from inside the module.
  auto helper = Export<PFN_QVTESTHELPERHANDLE>(module, "QVTestHelperHandle");
  ASSERT_NE(helper, nullptr);
  // The calling module's folder comes before the program's bin/ folder.
  EXPECT_EQ(FileNameOf(helper()), Wide(folder / "QVTestHelper.dll"));
  EXPECT_EQ(FileNameOf(module), Wide(folder / "QVTestModule.dll"));
  // The program's own bare-name search does not look there first.
  HMODULE fromBin = LoadLibraryW(u"QVTestModule");
  // Two files of the same name are loaded side by side here. Identity follows the file, so the
  // handles differ and each needs its own free.
  EXPECT_NE(fromBin, module);
  EXPECT_TRUE(FreeLibrary(fromBin));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, AppliesTheExtensionRules) {
  // The file on disk is named exactly "NoExtension", so only a lookup that appends nothing can
  // find it.
  fs::path folder = CopyModules("NoExtension", nullptr);
  std::u16string base = Wide(folder / "NoExtension");
  // No dot: ".dll" is appended, so the file without extension is not found.
  EXPECT_EQ(LoadLibraryW(base.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  // A trailing dot means "no extension".
  HMODULE module = LoadLibraryW((base + u".").c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, ReportsMissingAndUnloadableFiles) {
  fs::path folder = fs::path(qvtest::Home()) / "bad";
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // first load tries it.
  std::ofstream(folder / "Text.dll") << "not a module\n";
  struct Case {
    std::u16string name;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {u"NoSuchModule", 0, ERROR_MOD_NOT_FOUND},
      {u"/no/such/folder/QVTestModule.dll", 0, ERROR_MOD_NOT_FOUND},
      {Wide(folder), 0, ERROR_MOD_NOT_FOUND},  // a folder is no module
      {Wide(folder / "Text.dll"), 0, ERROR_BAD_EXE_FORMAT},
      {Wide(folder / "Text.dll"), LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
  };
  // Text.dll appears with and without the data-file flag: asking for data only does not lift the
  // format check.
  for (const Case &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.name));
    // Clears the error of the previous row, which could otherwise pass for the one expected here.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.name.c_str(), nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(ModuleTest, RefusedAttachUnloadsTheModule) {
  // Stays set after this test; the next SetUp removes it.
  setenv(QV_TEST_FAIL_ATTACH, "1", 1);
  EXPECT_EQ(LoadLibraryW(u"QVTestModule"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
  // DllMain refuses before it reaches the helper's load, so no "+H" appears, and the detach finds
  // no helper to free, so no "-H" either.
  EXPECT_EQ(Log(), "!M-M");  // the detach follows, as on Windows
  EXPECT_EQ(GetModuleHandleW(u"QVTestModule"), nullptr);
}

// A module's static objects are destroyed inside the unload; a question one of them asks about
// its own module must not keep a stale entry behind, or the next load would get the unloaded
// module back without running its DllMain.
TEST_F(ModuleTest, AModuleAskedAboutDuringItsUnloadLoadsAfreshLater) {
  fs::path folder = CopyModules("QVProbeModule.dll", nullptr);
  std::u16string path = Wide(folder / "QVProbeModule.dll");
  // The probe reads this variable in its destructor, so it has to be set until FreeLibrary has
  // returned.
  setenv(QV_TEST_ASK_AT_UNLOAD, "1", 1);
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), "+M+H-M-H~1");  // still found while its destructors run

  HMODULE again = LoadLibraryW(path.c_str());
  // Cleared before the second unload, whose destructors then log nothing more.
  unsetenv(QV_TEST_ASK_AT_UNLOAD);
  ASSERT_NE(again, nullptr) << GetLastError();
  EXPECT_EQ(Log(), "+M+H-M-H~1+M+H");  // attached anew
  auto instance = Export<PFN_QVTESTINSTANCE>(again, "QVTestInstance");
  ASSERT_NE(instance, nullptr);
  // A fresh load has run DllMain again, so the stored instance is the new handle and not one left
  // over from the first load.
  EXPECT_EQ(instance(), again);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(ModuleTest, DataFilesRunNoCode) {
  std::u16string path = Wide(fs::path(QV_BIN_DIR) / "QVTestModule.dll");
  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  // A data handle is the address of the mapped file with a tag in its two low bits: 1 for a data
  // file, 2 for an image resource. A base of 0x7000 would give 0x7001 and 0x7002, and masking with
  // ~3 leads back to the base, as checked below.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) & 3, 1u);
  HMODULE resource = LoadLibraryExW(u"QVTestModule", nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(resource) & 3, 2u);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(GetProcAddress(data, "DllMain"), nullptr);
  // A file loaded as data does not count as a loaded module, so a lookup by name must not find it.
  EXPECT_EQ(GetModuleHandleW(u"QVTestModule"), nullptr);

  qv::module::Info info{};
  ASSERT_TRUE(qv::module::Query(data, &info));
  EXPECT_EQ(info.kind, qv::module::Kind::DataFile);
  EXPECT_EQ(info.size, fs::file_size(fs::path(QV_BIN_DIR) / "QVTestModule.dll"));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(info.base), reinterpret_cast<uintptr_t>(data) & ~uintptr_t(3));
  // The literal is split because a hex escape takes every hex digit that follows, and "E" is one:
  // "\x7fELF" would not start with the byte 0x7f.
  EXPECT_EQ(std::memcmp(info.base, "\x7f" "ELF", 4), 0);
  EXPECT_EQ(std::u16string(info.path), path);

  EXPECT_TRUE(FreeLibrary(data));
  // Both handles came from the same file, yet each has a life of its own: freeing the first leaves
  // the second valid until its own free.
  EXPECT_TRUE(qv::module::Query(resource, &info));
  EXPECT_TRUE(FreeLibrary(resource));
  EXPECT_FALSE(qv::module::Query(resource, &info));
}

TEST_F(ModuleTest, DataFileLoadOfALoadedImageGivesTheImage) {
  HMODULE image = LoadLibraryW(u"QVTestModule");
  ASSERT_NE(image, nullptr);
  // The image is already there, so the call returns its untagged handle and adds a load, bringing
  // the count to two.
  EXPECT_EQ(LoadLibraryExW(u"QVTestModule", nullptr, LOAD_LIBRARY_AS_DATAFILE), image);
  qv::module::Info info{};
  ASSERT_TRUE(qv::module::Query(image, &info));
  EXPECT_EQ(info.kind, qv::module::Kind::Image);
  EXPECT_EQ(info.base, static_cast<const void *>(image));
  EXPECT_TRUE(FreeLibrary(image));
  EXPECT_EQ(Log(), "+M+H");  // still counted once for the data-file load
  EXPECT_TRUE(FreeLibrary(image));
  EXPECT_EQ(Log(), "+M+H-M-H");
}

TEST_F(ModuleTest, ExportsOnlyWhatIsMarked) {
  HMODULE module = LoadLibraryW(u"QVTestModule");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "DllGetClassObject"), nullptr);
  EXPECT_NE(GetProcAddress(module, "DllCanUnloadNow"), nullptr);
  const char *hidden[] = {"QVTestHiddenFunction", "LoadLibraryW" /* a dependency's export */, "NoSuchExport"};
  // Each name fails for a reason of its own: not marked for export, exported by another library,
  // or not there at all. The second matters because dlsym on a handle also searches the
  // dependencies of that library.
  for (const char *name : hidden) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetProcAddress(module, name), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  }
  // MAKEINTRESOURCEA puts a small number where the name pointer goes, so the lookup has to
  // recognise it before it reads any characters.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);  // no ordinals
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
  // The unload made the handle stale, so even a name that was found above gives null.
  EXPECT_EQ(GetProcAddress(module, "DllGetClassObject"), nullptr);
}

TEST_F(ModuleTest, HandlesFromAddresses) {
  HMODULE module = LoadLibraryW(u"QVTestModule");
  ASSERT_NE(module, nullptr);
  // With the FROM_ADDRESS flag the name parameter carries an address, hence the cast of a function
  // pointer to a string type.
  auto address = reinterpret_cast<LPCWSTR>(GetProcAddress(module, "DllCanUnloadNow"));
  HMODULE found = nullptr;
  // UNCHANGED_REFCOUNT leaves the count at one. The same query without that flag, further down,
  // raises it to two, which is why two frees follow.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 address, &found));
  EXPECT_EQ(found, module);
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &found));  // a second load
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), "+M+H");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), "+M+H-M-H");

  // An address in the program gives the program's handle.
  static int inProgram;
  // Asked without adding a load, so nothing has to be freed for the program itself.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&inProgram), &found));
  EXPECT_EQ(found, GetModuleHandleW(nullptr));
  EXPECT_EQ(reinterpret_cast<const char *>(found)[1], 'E');  // the program's ELF header

  // Pinning and leaving the count alone contradict each other. The variable still holds the
  // program's handle from above, so the null check afterwards proves that a failed call clears it.
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  nullptr, &found));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(found, nullptr);
}

TEST_F(ModuleTest, PinnedModulesStayLoaded) {
  // A copy under its own name: the pinned module stays for the rest of the process.
  std::u16string path = Wide(CopyModules("QVPinnedModule.dll", nullptr) / "QVPinnedModule.dll");
  HMODULE module = LoadLibraryW(path.c_str());
  HMODULE pinned = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, u"QVPinnedModule.dll", &pinned));
  EXPECT_EQ(pinned, module);
  // If the pin were just one more load, the count would be two and these two frees would unload
  // the module. The log without "-M" shows that it is not.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), "+M+H");
  EXPECT_EQ(GetModuleHandleW(u"QVPinnedModule"), module);
}

TEST_F(ModuleTest, FileNamesAndTruncation) {
  std::u16string program = Wide(fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(FileNameOf(nullptr), program);
  EXPECT_EQ(FileNameOf(GetModuleHandleW(nullptr)), program);

  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  SetLastError(0);
  // Five places hold four characters and the terminator. The call returns the buffer size, 5, to
  // signal truncation, and the "#" at index 5 shows that nothing was written past the given size.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(buffer), program.substr(0, 4));
  EXPECT_EQ(buffer[5], u'#');

  std::vector<char16_t> exact(program.size());  // no room for the terminator
  // With a path of 20 characters a buffer of 20 returns 20 and is truncated, while one of 21 also
  // returns 20 and is complete. Only comparing the result with the buffer size tells the two
  // apart.
  EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), DWORD(exact.size())), DWORD(exact.size()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  std::vector<char16_t> fits(program.size() + 1);
  EXPECT_EQ(GetModuleFileNameW(nullptr, fits.data(), DWORD(fits.size())), DWORD(program.size()));

  qv::module::Info info{};
  ASSERT_TRUE(qv::module::Query(nullptr, &info));
  EXPECT_EQ(std::u16string(info.path), program);
  EXPECT_EQ(info.base, static_cast<const void *>(GetModuleHandleW(nullptr)));
  // A number that belongs to no module must be rejected by lookup: zero characters and an error.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, SearchesTheDllDirectoryLast) {
  fs::path folder = CopyModules("Elsewhere.dll", nullptr);
  // The copy's name is not in the bin folder, so this failure shows that the later success is due
  // to SetDllDirectoryW.
  EXPECT_EQ(LoadLibraryW(u"Elsewhere"), nullptr);
  ASSERT_TRUE(SetDllDirectoryW(Wide(folder).c_str()));
  HMODULE module = LoadLibraryW(u"elsewhere.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(FileNameOf(module), Wide(folder / "Elsewhere.dll"));
  EXPECT_TRUE(FreeLibrary(module));
  // Null takes the extra folder out again. The setting holds for the process, so later tests would
  // otherwise search it too.
  ASSERT_TRUE(SetDllDirectoryW(nullptr));
  EXPECT_EQ(LoadLibraryW(u"Elsewhere"), nullptr);
}

TEST_F(ModuleTest, LoadsAndFreesFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 50; ++i) {
        HMODULE module = LoadLibraryW(u"QVTestModule");
        // The order of the operands is the test: load, look up an export, free. The load is held
        // during the lookup, so another thread's free must not unload the module in between.
        if (!module || !GetProcAddress(module, "DllCanUnloadNow") || !FreeLibrary(module)) ++failures;
      }
    });
  }
  // Every worker must be done before the log and the module's absence are checked.
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(GetModuleHandleW(u"QVTestModule"), nullptr);
  // Every attach was followed by its detach, never two attaches in a row.
  std::string log = Log();
  ASSERT_FALSE(log.empty());
  // Loads that overlap share one attach, so there may be fewer than 4 * 50 = 200 rounds, but each
  // is the same eight characters: a log of 24 holds three. The size check after the loop catches a
  // partial round at the end, which the loop skips.
  for (size_t i = 0; i + 8 <= log.size(); i += 8) EXPECT_EQ(log.substr(i, 8), "+M+H-M-H") << i;
  EXPECT_EQ(log.size() % 8, 0u);
}

}  // namespace
