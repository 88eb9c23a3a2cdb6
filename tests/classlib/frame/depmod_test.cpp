// The table of dependent modules: which candidate paths it tries, in which order, and
// how it finds recorded names again. The candidates come from a table of the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <win32/com.h>
#include <win32/file.h>
#include <win32/wstring.h>
#include "modules/testframe.h"
#include "objects/depmod.h"

namespace {
std::u16string ModulePath(const char *file) { return qv::FromUtf8(std::string(QV_BIN_DIR) + "/" + file); }

// Where a requested name is found: at candidate `index`, the path `path`.
struct Place {
  std::u16string name;
  int index;
  std::u16string path;
};
std::vector<Place> g_places;
// The candidate index and the name asked for, in the order of the calls. The tests compare this
// whole list, so it shows both what was tried and what was not.
std::vector<std::pair<int, std::u16string>> g_attempts;

// Stands in for the real source of candidate paths. A name and index without a Place get a path in
// a folder that does not exist, so that loading fails there and the search moves on.
const WCHAR *TableCandidate(int index, const WCHAR *name, WCHAR *buffer) {
  // Null ends the candidates. It is returned before the call is noted, so g_attempts holds indexes
  // 0 to 2 and not the probe that finds the end.
  if (index > 2) return nullptr;
  g_attempts.emplace_back(index, name);
  std::u16string path = u"/no-such-folder/" + std::u16string(name);
  for (const Place &place : g_places)
    if (place.name == name && place.index == index) path = place.path;
  // A path of exactly kPathRoom characters is refused as well, because the terminator needs a
  // place in the buffer.
  if (path.size() >= DependentModules::kPathRoom) return nullptr;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return buffer;
}

class DependentModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The places and attempts are globals, as the candidate function has no context argument;
    // without clearing them one test's entries would show up in the next.
    g_places.clear();
    g_attempts.clear();
  }
  // Tells which module a class-object function belongs to by creating an object through it and
  // asking for its letter. Gives 0 when no object can be made, which matches none of the letters.
  static int ModuleOf(PFN_DLLGETCLASSOBJECT get) {
    ITestFrameObject *object = nullptr;
    if (FAILED(CreateFromGetClassObject(&object, get, IID_ITestFrameObject))) return 0;
    int letter = object->Module();
    object->Release();
    return letter;
  }
};

TEST_F(DependentModulesTest, CandidatesInOrderUntilOneLoads) {
  // Candidate 0 has no place and so fails. Both 1 and 2 could load, and the different files reveal
  // which one was taken.
  g_places = {{u"A", 1, ModulePath("QVTestFrameA.dll")}, {u"A", 2, ModulePath("QVTestFrameB.dll")}};
  WCHAR before[1024], after[1024];
  // The current directory is process-wide, so a load that changed it must have put it back by the
  // time it returns.
  ASSERT_GT(GetCurrentDirectoryW(1024, before), 0u);
  DependentModules modules(&TableCandidate);
  PFN_DLLGETCLASSOBJECT get = modules.LoadDependentModule(u"A");
  EXPECT_EQ(ModuleOf(get), 'A');  // candidate 1; candidate 2 is never tried
  decltype(g_attempts) expected = {{0, u"A"}, {1, u"A"}};
  EXPECT_EQ(g_attempts, expected);
  ASSERT_GT(GetCurrentDirectoryW(1024, after), 0u);
  EXPECT_EQ(std::u16string(before), std::u16string(after));

  EXPECT_EQ(modules.LoadDependentModule(u"A"), get);  // recorded: nothing is tried again
  EXPECT_EQ(g_attempts, expected);
  EXPECT_EQ(modules.Count(), 1u);
}

TEST_F(DependentModulesTest, DllIsAppendedOnlyToNamesWithoutExtension) {
  struct Case {
    std::u16string name;
    std::vector<std::u16string> tried;  // each name tried with candidates 0, 1, 2
  } cases[] = {
      {u"QVNoSuch", {u"QVNoSuch", u"QVNoSuch.dll"}},
      {u"QVNo.Such", {u"QVNo.Such"}},
      {u"QVNoSuch.dll", {u"QVNoSuch.dll"}},
      {u"sub.d\\QVNoSuch", {u"sub.d\\QVNoSuch", u"sub.d\\QVNoSuch.dll"}},  // the dot is the folder's
      {u"sub.d/QVNoSuch", {u"sub.d/QVNoSuch", u"sub.d/QVNoSuch.dll"}},
  };
  for (const Case &c : cases) {
    g_attempts.clear();
    // A new table for each case, so that nothing recorded for an earlier name can shorten the
    // search.
    DependentModules modules(&TableCandidate);
    // A failed load gives the standby function instead of null, and it leaves no record, so the
    // count stays at 0.
    EXPECT_EQ(modules.LoadDependentModule(c.name.c_str()), &StandbyGetClassObject);
    EXPECT_EQ(modules.Count(), 0u);
    // The name runs through all its candidates before the next form of it is tried: "QVNoSuch"
    // gives indexes 0, 1, 2 with the bare name and then 0, 1, 2 with "QVNoSuch.dll", six attempts
    // in all.
    decltype(g_attempts) expected;
    for (const std::u16string &name : c.tried)
      for (int index = 0; index < 3; ++index) expected.emplace_back(index, name);
    EXPECT_EQ(g_attempts, expected) << qv::ToUtf8(c.name);
  }
}

TEST_F(DependentModulesTest, TheNameWithDllLoadsWhenTheNameAsGivenDoesNot) {
  g_places = {{u"C.dll", 0, ModulePath("QVTestFrameC.dll")}};
  DependentModules modules(&TableCandidate);
  EXPECT_EQ(ModuleOf(modules.LoadDependentModule(u"C")), 'C');
  // Three attempts fail with the bare name, then the first one with ".dll" succeeds and ends the
  // search.
  decltype(g_attempts) expected = {{0, u"C"}, {1, u"C"}, {2, u"C"}, {0, u"C.dll"}};
  EXPECT_EQ(g_attempts, expected);
  EXPECT_EQ(modules.Count(), 1u);
  // The record answers to the name as it was asked for, "C", although the file was found under
  // "C.dll". GetModuleHandleW adds no reference, so the handle needs no FreeLibrary.
  EXPECT_EQ(modules.IsLoadedModule(u"C", GetModuleHandleW(ModulePath("QVTestFrameC.dll").c_str())), 1);
}

TEST_F(DependentModulesTest, CandidatesThatAreNoFullPathsAreNotLoaded) {
  // A bare or relative name would be looked for through a search.
  g_places = {{u"B", 0, u"QVTestFrameB.dll"}, {u"B", 1, u"bin/QVTestFrameB.dll"}};
  DependentModules modules(&TableCandidate);
  // Both listed candidates name a file that exists among the test modules, so a standby result
  // shows that the form of the path was what ruled them out.
  EXPECT_EQ(modules.LoadDependentModule(u"B"), &StandbyGetClassObject);
  EXPECT_EQ(modules.Count(), 0u);
}

TEST_F(DependentModulesTest, NamesOfDifferentLengthsAreFoundAgain) {
  // The names have 4, 1 and 12 characters and are asked for in an order that is neither ascending
  // nor descending, so finding them again cannot depend on equal lengths or on sorting.
  struct Entry {
    const char16_t *name;
    const char *file;
    int letter;
  } entries[] = {{u"BBBB", "QVTestFrameB.dll", 'B'}, {u"C", "QVTestFrameC.dll", 'C'}, {u"QVTestFrameA", "QVTestFrameA.dll", 'A'}};
  for (const Entry &e : entries) g_places.push_back({e.name, 0, ModulePath(e.file)});
  DependentModules modules(&TableCandidate);
  std::vector<PFN_DLLGETCLASSOBJECT> functions;
  for (const Entry &e : entries) {
    functions.push_back(modules.LoadDependentModule(e.name));
    EXPECT_EQ(ModuleOf(functions.back()), e.letter);
  }
  ASSERT_EQ(modules.Count(), 3u);
  // Taken after the three loads, so that any later growth of the list would mean that a recorded
  // name was searched for again.
  size_t attempts = g_attempts.size();
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(modules.LoadDependentModule(entries[k].name), functions[k]) << k;
    HMODULE handle = GetModuleHandleW(ModulePath(entries[k].file).c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(modules.IsLoadedModule(entries[k].name, handle), 1) << k;
    // The next entry's module, wrapping from the last to the first: it is loaded and recorded too,
    // but under another name, so the pair must not match.
    HMODULE other = GetModuleHandleW(ModulePath(entries[(k + 1) % 3].file).c_str());
    EXPECT_EQ(modules.IsLoadedModule(entries[k].name, other), 0) << k;
  }
  EXPECT_EQ(g_attempts.size(), attempts);  // all found without loading
  HMODULE b = GetModuleHandleW(ModulePath("QVTestFrameB.dll").c_str());
  HMODULE a = GetModuleHandleW(ModulePath("QVTestFrameA.dll").c_str());
  // Near misses of "BBBB": shorter, longer, in other case and empty. The comparison has to cover
  // the full length and be case-sensitive.
  for (const char16_t *near : {u"BBB", u"BBBBB", u"B", u"bbbb", u""}) EXPECT_EQ(modules.IsLoadedModule(near, b), 0);
  for (const char16_t *near : {u"QVTestFrame", u"QVTestFrameAB", u"QVTestFrameA.dll"})
    EXPECT_EQ(modules.IsLoadedModule(near, a), 0);
}
}  // namespace

namespace {
// Siblings are looked for in the module's own folder only: the test program lies in
// tests/, the test modules in bin/ below it.
TEST(SiblingModules, OnlyTheOwnFolderIsSearched) {
  ITestFrameObject *object = nullptr;
  // The same file loads below with its folder given, so this failure comes from where it was
  // looked for and not from the module.
  EXPECT_EQ(LoadSiblingModule(u"QVTestFrameB.dll", IID_ITestFrameObject, reinterpret_cast<void **>(&object)),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(LoadSiblingModule(u"bin/QVTestFrameB.dll", IID_ITestFrameObject, reinterpret_cast<void **>(&object)),
            S_OK);
  EXPECT_EQ(object->Module(), 'B');
  object->Release();
  // A null name is reported as a bad argument, distinct from the E_NOINTERFACE of a file that is
  // not found.
  EXPECT_EQ(LoadSiblingModule(nullptr, IID_ITestFrameObject, reinterpret_cast<void **>(&object)), E_INVALIDARG);
}
// A table made on one thread and let go on another: the other thread's own COM
// initialisation stays as it was.
TEST_F(DependentModulesTest, LetGoOnAnotherThreadLeavesThatThreadsComAlone) {
  std::unique_ptr<DependentModules> modules;
  std::thread maker([&] { modules = std::make_unique<DependentModules>(&TableCandidate); });
  // Joining before the other thread starts keeps the two from touching the table at the same time.
  maker.join();
  HRESULT own = E_FAIL, afterwards = E_FAIL;
  std::thread other([&] {
    // S_OK here means that this thread was not in COM before. If letting the table go called
    // CoUninitialize on this thread, the second call would give S_OK again instead of S_FALSE.
    own = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    modules.reset();
    afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // S_FALSE: still in COM
    // S_FALSE counts as a successful initialisation as well, so two calls are needed to balance
    // the two above.
    CoUninitialize();
    CoUninitialize();
  });
  other.join();
  EXPECT_EQ(own, S_OK);
  EXPECT_EQ(afterwards, S_FALSE);
}

}  // namespace
