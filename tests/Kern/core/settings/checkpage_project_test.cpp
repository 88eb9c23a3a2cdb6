// The check page over the plug-ins of the test plug-in folder and a project's check page
// element: the list in user mode 1, a check unchecked in the list and stored in the project,
// the run's reading of the stored list, and a stored name in other case read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/xmldom.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "activechecks.h"
#include "automation/dispcall.h"
#include "coretexts.h"
#include "objects/alloc.h"
#include "plugins.h"
#include "plugins/testplugin.h"
#include "project/projsettings.h"
#include "settings/listpages.h"
#include "settings/settingstext.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "walks.h"

namespace {
namespace fs = std::filesystem;

// The segment checks a run takes, the built-in segment filter (always part of a run) among them.
size_t RunChecks(IUnknown *collection) {
  std::vector<IUnknown *> checks = PlugInsAnswering(collection, IID_IProcessSegments);
  size_t n = checks.size();
  ReleaseAll(checks);
  return n;
}

TEST(CheckPageWithProject, UncheckedInTheListStoredInTheProjectAndLeftOutOfTheRun) {
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  IUnknown *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(QV_TEST_PLUGIN_DIR).c_str(), nullptr),
            S_OK);
  INode *tree = nullptr;
  ASSERT_EQ(collection->QueryInterface(IID_INode, reinterpret_cast<void **>(&tree)), S_OK);

  // The project with an empty check page.
  fs::path file = fs::path(qvtest::Home()) / "checks.qvproject";
  std::ofstream(file, std::ios::binary)
      << "<page Name=\"Project\"><page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"/>"
         "<page Name=\"Checks\" clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\"/></page>";
  IDispatch *project = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)), S_OK);
  {
    CDispCall load(project, u"Load");
    load.AddString(qv::FromUtf8(file.string()).c_str());
    INT loaded = 0;
    ASSERT_EQ(load.CallInt(&loaded), S_OK);
    ASSERT_EQ(loaded, 1);
  }
  IQVXmlDocument *document = nullptr;
  ASSERT_EQ(project->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)), S_OK);
  IQVXmlNode *root = nullptr;
  ASSERT_EQ(document->GetRoot(&root), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  IQVXmlNode *element =
      FindDescendantElement(root, u"page", u"clsid", u"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}", heap);
  ASSERT_NE(element, nullptr);

  // The page in user mode 1 over the plug-ins.
  auto *profile = new qvtest::FakeProfile;
  profile->values[1] = 1;
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                             nullptr);
  auto *page = new iPageCheckPlugins;
  page->SetHost(profile);
  page->SetPluginRoot(tree);
  RECT rect{0, 0, 520, 300};
  ASSERT_EQ(page->Activate(top, &rect, FALSE), S_OK);
  HWND window = nullptr;
  page->GetWindow(&window);
  HWND list = GetDlgItem(window, biPageCheckPlugins::kList);
  int row = -1;
  for (size_t i = 0; i < page->Rows().size(); ++i)
    if (page->Rows()[i].fileName == u"QVTestPlugA.dll") row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  WCHAR header[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = header;
  column.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(std::u16string(header), u"Status");
  EXPECT_EQ(RunChecks(collection), 2u);

  // The user clears the check's box; the page stores the list in the project.
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(1);
  SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  page->OnListChanged(list, row, 1);
  EXPECT_EQ(RunChecks(collection), 1u);
  page->StoreValues(document, element);
  IQVXmlNode *active = FindChildElement(element, nullptr, u"Active", nullptr, nullptr, heap);
  ASSERT_NE(active, nullptr);
  IQVXmlNode *entry = FindChildElement(active, nullptr, u"File", nullptr, nullptr, heap);
  bool listsTheCheck = false;
  while (entry) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    // The module holds a report and an import filter too: the check is the entry of its class.
    if (entry->GetAttribute(u"clsid", heap, &text, &length) == S_OK && text &&
        std::u16string(text) == u"{6B1A0003-4C2D-4E5F-8091-A2B3C4D5E603}")
      listsTheCheck = true;
    if (text) heap->Free(text);
    IQVXmlNode *next = FindChildElement(active, entry, u"File", nullptr, nullptr, heap);
    entry->Release();
    entry = next;
  }
  EXPECT_FALSE(listsTheCheck);

  // The run reads the stored list: the check stays out even when switched on meanwhile.
  page->SetAllChecked(1);
  EXPECT_EQ(RunChecks(collection), 2u);
  ApplyProjectChecks(document, collection);
  EXPECT_EQ(RunChecks(collection), 1u);

  // A configuration naming the module in other case checks it again.
  INode *chain = nullptr;
  if (active->RemoveChildren(&chain) == S_OK && chain) chain->Release();
  IQVXmlNode *named = nullptr;
  ASSERT_EQ(document->CreateElement(u"File", active, &named), S_OK);
  named->SetText(u"qvtestpluga.DLL", -1);
  named->SetAttribute(u"Active", u"1", -1);
  named->SetAttribute(u"clsid", u"{6B1A0003-4C2D-4E5F-8091-A2B3C4D5E603}", -1);
  named->Release();
  page->InitValues(document, element);
  EXPECT_EQ(RunChecks(collection), 2u);
  EXPECT_TRUE(page->Rows()[static_cast<size_t>(row)].checked);

  active->Release();
  page->Deactivate();
  page->Release();
  profile->Release();
  DestroyWindow(top);
  element->Release();
  heap->Release();
  root->Release();
  document->Release();
  project->Release();
  tree->Release();
  collection->Release();
}

}  // namespace
