// The checks a project names on its check page, applied to the plug-ins of the test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/learning.h>
#include <interfaces/xmldom.h>
#include <win32/wstring.h>
#include "activechecks.h"
#include "automation/dispcall.h"
#include "objects/guid.h"
#include "plugins.h"
#include "plugins/testplugin.h"
#include "project/projsettings.h"
#include "support/test_env.h"
#include "support/test_names.h"
#include "walks.h"

namespace {
namespace fs = std::filesystem;

struct Case {
  const char *name;
  const char *checkPage;  // the check page's content; null: the project has no check page
  // Active after the project is applied; the checks count the built-in segment filter, which
  // no list switches off.
  size_t checks, fileProcessors;
};

std::string Clsid(REFGUID id) {
  WCHAR text[39];
  return qv::ToUtf8(GuidToString(id, text, 39));
}

const Case kCases[] = {
    // Without a list every plug-in keeps its state (all are on after loading).
    {"NoCheckPage", nullptr, 2, 1},
    {"NoActiveList", "<page Name=\"Other\"/>", 2, 1},
    // An entry without a class id does not name a plug-in that reports one, even when the
    // module's name fits.
    {"NameWithoutClassId", "<Active><File Active=\"1\">QVTESTPLUGB.DLL</File></Active>", 1, 0},
    // The module's name with another plug-in's class id: the check is off, and the plug-in
    // of that class id is found by it under the other name.
    {"ClassIdUnderAnotherName",
     "<Active><File Active=\"1\" clsid=\"{6B1A0004-4C2D-4E5F-8091-A2B3C4D5E604}\">QVTestPlugA.dll</File></Active>", 1, 1},
    {"ModuleAndClassId",
     "<Active><File Active=\"1\" clsid=\"{6B1A0003-4C2D-4E5F-8091-A2B3C4D5E603}\">QVTestPlugA.dll</File>"
     "<File Active=\"0\">qvtestplugb.dll</File></Active>",
     2, 0},
    {"EmptyListSwitchesEveryCheckOff", "<Active/>", 1, 0},
};

class ProjectChecks : public ::testing::TestWithParam<Case> {};

TEST_P(ProjectChecks, TheCheckPageNamesTheChecksThatRun) {
  const Case &c = GetParam();
  ASSERT_EQ(Clsid(kTestCheckClsid), "{6B1A0003-4C2D-4E5F-8091-A2B3C4D5E603}");
  IUnknown *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(QV_TEST_PLUGIN_DIR).c_str(), nullptr),
            S_OK);
  std::string xml = "<page Name=\"Project\"><page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"/>";
  if (c.checkPage) xml += std::string("<page Name=\"Checks\" clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\">") +
                          c.checkPage + "</page>";
  xml += "</page>";
  fs::path file = fs::path(qvtest::Home()) / (std::string(c.name) + ".qvproject");
  std::ofstream(file, std::ios::binary) << xml;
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

  ApplyProjectChecks(document, collection);
  std::vector<IUnknown *> checks = PlugInsAnswering(collection, IID_IProcessSegments);
  std::vector<IUnknown *> files = PlugInsAnswering(collection, IID_IProcessFile);
  EXPECT_EQ(checks.size(), c.checks);
  EXPECT_EQ(files.size(), c.fileProcessors);
  ReleaseAll(checks);
  ReleaseAll(files);
  document->Release();
  project->Release();
  collection->Release();
}

INSTANTIATE_TEST_SUITE_P(Lists, ProjectChecks, ::testing::ValuesIn(kCases), qvtest::ByName);
// A learning plug-in takes its values from its element below the project's learning page:
// the untranslatables list names its list file there.
TEST(ProjectLearning, TheLearningPageGivesTheLearningPlugInsTheirValues) {
  const char *bin = getenv("QV_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  const fs::path folder = qvtest::FreshFolder("learnplugins");
  fs::create_symlink(fs::path(bin) / "QVKeepCheck.dll", folder / "QVKeepCheck.dll");
  const fs::path list = folder / "words.csv";
  std::ofstream(list, std::ios::binary) << "Word\r\nnetwork location\r\n";
  IUnknown *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(folder.string()).c_str(), nullptr),
            S_OK);
  std::vector<IUnknown *> learners = PlugInsAnswering(collection, IID_ILearnPlugins, false);
  ASSERT_EQ(learners.size(), 1u);
  IUntranslatableExchange *words = nullptr;
  ASSERT_EQ(learners[0]->QueryInterface(IID_IUntranslatableExchange, reinterpret_cast<void **>(&words)), S_OK);
  for (bool withElement : {false, true}) {
    std::string xml = "<page Name=\"Project\"><page Name=\"Learning\" clsid=\"{C2992AAB-9DC8-43A2-8279-F6E5191DDB32}\">";
    if (withElement)
      xml += "<page clsid=\"{9D3491E5-3542-A640-9C74-D79BD4029771}\"><val Name=\"untranslatable_file\">" +
             list.string() + "</val></page>";
    xml += "</page></page>";
    const fs::path file = folder / "learning.qvproject";
    std::ofstream(file, std::ios::binary) << xml;
    IDispatch *project = nullptr;
    ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)), S_OK);
    CDispCall load(project, u"Load");
    load.AddString(qv::FromUtf8(file.string()).c_str());
    INT loaded = 0;
    ASSERT_EQ(load.CallInt(&loaded), S_OK);
    ASSERT_EQ(loaded, 1);
    IQVXmlDocument *document = nullptr;
    ASSERT_EQ(project->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)), S_OK);
    ApplyProjectChecks(document, collection);
    WCHAR path[kUntranslatablePathRoom] = {};
    ULONG length = kUntranslatablePathRoom;
    if (withElement) {
      EXPECT_EQ(words->GetFileName(path, &length), S_OK);
      EXPECT_EQ(qv::ToUtf8(path), list.string());
    } else {
      EXPECT_EQ(words->GetFileName(path, &length), E_ABORT);  // no element: no list
    }
    document->Release();
    project->Release();
  }
  words->Release();
  ReleaseAll(learners);
  collection->Release();
}
// A term source takes its values from its element below the project's data page, before the
// checks load theirs (a check may open its term sources while it loads): the look-up module's
// server name is the one the element holds.
TEST(ProjectTermSources, TheDataPageGivesTheTermSourcesTheirValues) {
  const char *bin = getenv("QV_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  const fs::path folder = qvtest::FreshFolder("datasources");
  fs::create_symlink(fs::path(bin) / "QVLookupDb.dll", folder / "QVLookupDb.dll");
  IUnknown *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(folder.string()).c_str(), nullptr),
            S_OK);
  std::vector<IUnknown *> sources = PlugInsAnswering(collection, IID_IExchangeData, false);
  ASSERT_EQ(sources.size(), 1u);
  IDispatch *lookup = nullptr;
  ASSERT_EQ(sources[0]->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&lookup)), S_OK);
  const fs::path file = folder / "data.qvproject";
  std::ofstream(file, std::ios::binary)
      << "<page Name=\"Project\"><page Name=\"Data\" clsid=\"{042B1A10-39C2-4BDD-AA8D-DCFE3E0CB88D}\">"
         "<page clsid=\"{12D1BDAF-0EAC-4807-8460-0AAECAFE9815}\"><val Name=\"HostName\">db.example,1433</val>"
         "</page></page></page>";
  IDispatch *project = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)), S_OK);
  CDispCall load(project, u"Load");
  load.AddString(qv::FromUtf8(file.string()).c_str());
  INT loaded = 0;
  ASSERT_EQ(load.CallInt(&loaded), S_OK);
  ASSERT_EQ(loaded, 1);
  IQVXmlDocument *document = nullptr;
  ASSERT_EQ(project->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)), S_OK);
  ApplyProjectChecks(document, collection);
  CDispCall host(lookup, u"Host");
  String text;
  EXPECT_EQ(host.CallString(text), S_OK);
  EXPECT_EQ(qv::ToUtf8(text.Text()), "db.example,1433");
  document->Release();
  project->Release();
  lookup->Release();
  ReleaseAll(sources);
  collection->Release();
}
}  // namespace
