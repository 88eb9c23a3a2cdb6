// The active plug-ins page over the plug-in collection of the test plug-in folder: a check
// switched off on the page is no longer among the checks a run takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <interfaces/checkrun.h>
#include <win32/wstring.h>
#include "objects/guid.h"
#include "objects/unk.h"
#include "plugins.h"
#include "plugins/testplugin.h"
#include "settings/pageuse.h"
#include "walks.h"

namespace {

// A host whose plug-in collection is the loaded one.
class CollectionHost final : public bUnk {
 public:
  explicit CollectionHost(IUnknown *collection) : collection(collection) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPlugInCollection)) return collection->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }

 private:
  IUnknown *collection;
};

bool RunTakesTheCheck(IUnknown *collection) {
  std::vector<IUnknown *> checks = PlugInsAnswering(collection, IID_IProcessSegments);
  bool found = false;
  for (IUnknown *check : checks) {
    IPersist *persist = nullptr;
    CLSID id{};
    if (SUCCEEDED(check->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      if (persist->GetClassID(&id) == S_OK && IsEqualGuid(id, kTestCheckClsid)) found = true;
      persist->Release();
    }
  }
  ReleaseAll(checks);
  return found;
}

TEST(ActivePluginsPageRun, ACheckSwitchedOffOnThePageLeavesTheRun) {
  IUnknown *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(QV_TEST_PLUGIN_DIR).c_str(), nullptr),
            S_OK);
  auto *host = new CollectionHost(collection);
  auto *page = new iPageUsePlugins;
  page->SetHost(host);
  page->ApplySettings();
  ASSERT_FALSE(page->Titles().empty());
  ASSERT_TRUE(RunTakesTheCheck(collection));
  // The test module's check is the only segment check of the folder: row 0.
  ASSERT_EQ(page->Titles().size(), 1u);
  page->OnCommand(nullptr, iPageUsePlugins::kFirstPlugIn);
  EXPECT_FALSE(RunTakesTheCheck(collection));
  page->OnCommand(nullptr, iPageUsePlugins::kAllChecks);
  EXPECT_TRUE(RunTakesTheCheck(collection));
  page->SetHost(nullptr);
  page->Release();
  host->Release();
  collection->Release();
}

}  // namespace
