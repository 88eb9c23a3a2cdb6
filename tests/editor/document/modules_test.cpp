// The editor's import-filter module list over the test modules of a folder of their own:
// the folder scan, modules that give no filter, fresh instances, the filter choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <win32/module.h>
#include "document/filtermodules.h"
#include "fakes.h"
#include "modules/testfilter.h"
#include "objects/module.h"
#include "support/test_env.h"

using namespace edtest;

namespace {

// Runs the filter module list against real modules: scanning a folder, adding single modules,
// making instances and choosing a filter for a path. This helper reads a module's own call
// counters by loading it again, which yields the copy already in the process, so the numbers
// include the calls the list made. The load is not paired with a free, so the module and its
// counts stay between two readings. Lists are reference counted and end with Release.
int CallsOf(const char16_t *module, int which) {
  HMODULE handle = LoadLibraryW(EditFilterPath(module).c_str());
  auto calls = ProcAs<PFN_EDITFILTERCALLS>(GetProcAddress(handle, "TestEditFilterCalls"));
  return calls ? calls(which) : -1;
}

TEST(EditorDocumentModules, TheScanKeepsImportFiltersAndPassesOverAFolderNamedLikeAModule) {
  // The folder must give the same result with and without a slash at its end.
  for (std::u16string folder : {EditFilterFolder(), EditFilterFolder() + u"/"}) {
    CFilterModules *list = nullptr;
    ASSERT_EQ(ScanFolder(folder.c_str(), &list), S_OK);
    UINT count = 0;
    EXPECT_EQ(GetModuleCount(list, &count), S_OK);
    EXPECT_EQ(count, 2u) << "the two filters; the plug-in without a filter and x.dll are not kept";
    list->Release();
  }
  CFilterModules *list = nullptr;
  // A missing input and a missing place for the result are told apart by their error codes.
  EXPECT_EQ(ScanFolder(nullptr, &list), E_INVALIDARG);
  EXPECT_EQ(ScanFolder(EditFilterFolder().c_str(), nullptr), E_POINTER);
  std::filesystem::path empty = qvtest::FreshFolder("editfilters-empty");
  std::u16string emptyFolder = empty.u16string();
  // A folder without modules is an error, not an empty list, and the result pointer stays null.
  EXPECT_EQ(ScanFolder(emptyFolder.c_str(), &list), E_INVALIDARG) << "no module file at all";
  EXPECT_EQ(list, nullptr);
  iFilterModuleHolder *holder = nullptr;
  EXPECT_EQ(LoadModule((EditFilterFolder() + u"/x.dll").c_str(), &holder), E_INVALIDARG) << "a folder";
  EXPECT_EQ(LoadModule((EditFilterFolder() + u"/missing.dll").c_str(), &holder), E_INVALIDARG);
  EXPECT_EQ(LoadModule(nullptr, &holder), E_INVALIDARG);
  EXPECT_EQ(LoadModule(EditFilterPath(u"QVTestEditFilterA.dll").c_str(), nullptr), E_POINTER);
}

TEST(EditorDocumentModules, AModuleThatGivesNoFilterIsToldToCleanUp) {
  int before = CallsOf(u"QVTestEditNoFilter.dll", kEditFilterCleanUp);
  // A reading of -1 means the counter export was not found; comparing two such readings would
  // prove nothing.
  ASSERT_GE(before, 0);
  auto *list = new CFilterModules;
  // Asking this module for its plug-in object makes it busy. The add then fails for want of a
  // filter, and the module must be told to clean up exactly once although nothing was kept.
  EXPECT_EQ(AddModule(list, EditFilterPath(u"QVTestEditNoFilter.dll").c_str()), E_NOINTERFACE);
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_EQ(CallsOf(u"QVTestEditNoFilter.dll", kEditFilterCleanUp), before + 1)
      << "idle when loaded, busy after its plug-in object was asked for";
  list->Release();
}

TEST(EditorDocumentModules, InstancesAreFreshAndTheIndexIsChecked) {
  auto *list = new CFilterModules;
  ASSERT_EQ(AddModule(list, EditFilterPath(u"QVTestEditFilterA.dll").c_str()), S_OK);
  IImportFilter *one = nullptr, *two = nullptr;
  ASSERT_EQ(CreateInstance(list, 0, IID_IImportFilter, reinterpret_cast<void **>(&one)), S_OK);
  ASSERT_EQ(CreateInstance(list, 0, IID_IImportFilter, reinterpret_cast<void **>(&two)), S_OK);
  // Both instances are still alive here, so different addresses prove two objects; after a release
  // the same address could be used again.
  EXPECT_NE(one, two);
  EXPECT_NE(one, list->Entry(0).filter) << "not the stored object";
  one->Release();
  two->Release();
  // Starts as a value that is not null, so the check below proves that the failing call cleared
  // it.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(CreateInstance(list, 1, IID_IImportFilter, &out), E_INVALIDARG) << "an index equal to the count";
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CreateInstance(list, 0, IID_IImportFilter, nullptr), E_POINTER);
  EXPECT_EQ(CreateInstance(list, 0, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(QueryModuleEntry(list, 1, IID_IImportFilter, &out), E_INVALIDARG);
  ASSERT_EQ(QueryModuleEntry(list, 0, IID_IImportFilter, &out), S_OK);
  // Unlike CreateInstance, this hands out the stored object itself. The Release that follows gives
  // back the query's reference, not the list's.
  EXPECT_EQ(out, list->Entry(0).filter);
  static_cast<IUnknown *>(out)->Release();
  list->Release();

  auto *empty = new CFilterModules;
  // Starts at 9 to show that zero is really written. S_FALSE is a success code, so a caller that
  // tests only for failure must still look at the count.
  UINT count = 9;
  EXPECT_EQ(GetModuleCount(empty, &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  empty->Release();
}

TEST(EditorDocumentModules, TheChoiceTakesTheRequestedClassElseTheLaterOfEqualScores) {
  auto *list = new CFilterModules;
  ASSERT_EQ(AddModule(list, EditFilterPath(u"QVTestEditFilterA.dll").c_str()), S_OK);
  // The order of adding matters: both modules score 50 for "*.edtest", and B wins the tie because
  // it comes later.
  ASSERT_EQ(AddModule(list, EditFilterPath(u"QVTestEditFilterB.dll").c_str()), S_OK);
  struct Case {
    const WCHAR *path;
    // Null and GUID_NULL both mean that no class is requested, so the score decides. Any other id
    // must match a module's class, with no falling back to the score: the last row fails although
    // its path suits both filters.
    const GUID *requested;
    HRESULT result;
    const GUID *chosen;
  } cases[] = {
      {u"/d/a.edtest", nullptr, S_OK, &kEditFilterClsidB},
      {u"/d/a.edtest", &GUID_NULL, S_OK, &kEditFilterClsidB},
      {u"/d/a.edtest", &kEditFilterClsidA, S_OK, &kEditFilterClsidA},
      {u"/d/a.other", &kEditFilterClsidA, S_OK, &kEditFilterClsidA},  // the score is not asked then
      {u"/d/a.other", nullptr, E_NOINTERFACE, nullptr},
      {u"/d/a.edtest", &IID_IDispatch, E_NOINTERFACE, nullptr},  // no module of that class
  };
  for (const Case &c : cases) {
    IUnknown *filter = nullptr;
    EXPECT_EQ(ChooseImportFilter(list, c.path, u"", c.requested, IID_IUnknown, reinterpret_cast<void **>(&filter)),
              c.result);
    // A row without a chosen class expects failure, and the result must then be null, so there is
    // nothing to release.
    if (!c.chosen) {
      EXPECT_EQ(filter, nullptr);
      continue;
    }
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(IsEqualGuid(ClassOf(filter), *c.chosen));
    // The choice must be a fresh instance, whichever module won, and not one of the objects the
    // list keeps for itself.
    EXPECT_NE(filter, static_cast<IUnknown *>(list->Entry(0).filter));
    EXPECT_NE(filter, static_cast<IUnknown *>(list->Entry(1).filter));
    filter->Release();
  }
  list->Release();
}

}  // namespace
