// Configuration files of the project object: which paths are configurations, loading one
// into a project, the two ways of saving one, the default configuration, and a foreign
// configuration taken through an importer into the check run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/xmldom.h>
#include <win32/oledrag.h>
#include <win32/wstring.h>
#include "activechecks.h"
#include "automation/dispcall.h"
#include "coretexts.h"
#include "lang/multilang.h"
#include "plugins.h"
#include "project/configfiles.h"
#include "project/projsettings.h"
#include "objects/alloc.h"
#include "settings/fakeplugins.h"
#include "settings/settingstext.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "walks.h"

namespace {
namespace fs = std::filesystem;

constexpr const char *kDocumentsPage = "{39BF2675-1A37-4846-A22A-BBDF62831CC3}";
constexpr const char *kCheckPage = "{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}";

std::string ProjectText(const char *checks) {
  return std::string("<page Name=\"Wizard\" clsid=\"") + kDocumentsPage +
         "\"><ImportFiles slcid=\"1031\" tlcid=\"1033\"><File srclang=\"1031\" dstlang=\"1033\" flags=\"1\">/d/one.xlf</File>"
         "</ImportFiles><ErrorList kept=\"1\"/><page Name=\"Checks\" clsid=\"" +
         kCheckPage + "\"><Active><File Active=\"1\">" + checks + "</File></Active></page></page>";
}

std::string ConfigText(const char *checks, const char *extra = "") {
  return std::string("<page Name=\"Wizard\" clsid=\"") + kDocumentsPage +
         "\"><ImportFiles slcid=\"1036\" tlcid=\"1040\"><File>/c/ignored.xlf</File></ImportFiles>"
         "<page Name=\"Settings\" config=\"1\"/><page Name=\"Checks\" clsid=\"" +
         kCheckPage + "\"><Active><File Active=\"1\">" + checks + "</File></Active></page>" + extra + "</page>";
}

std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ConfigFileName, OnlyTheExactExtensionAfterADotCounts) {
  struct Case {
    const WCHAR *path;
    bool config;
  };
  for (const Case &c : {Case{u"/p/a.qvconfig", true}, Case{u"x.qvconfig", true}, Case{u"/p/a.QVCONFIG", false},
                        Case{u"/p/a.qvConfig", false}, Case{u".qvconfig", false}, Case{u"/p/aqvconfig", false},
                        Case{u"/p/a.qvconfigx", false}, Case{u"/p/a.qvconfig/b", false}, Case{u"", false},
                        Case{u"/p/a.qvproject", false}})
    EXPECT_EQ(IsConfigFileName(c.path), c.config) << qv::ToUtf8(c.path);
  EXPECT_FALSE(IsConfigFileName(nullptr));
}

class Configuration : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreTexts().Bind(GetModuleHandleW(nullptr));
    base = fs::path(qvtest::Home()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base);
    fs::create_directories(base / "templates");
    ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)), S_OK);
    object = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(project));
    // The templates folder the profile names: no default configuration unless a test writes one.
    profile = new qvtest::FakeProfile;
    profile->paths[u"ProjectTemplates"] = qv::FromUtf8((base / "templates").string());
    object->SetHost(static_cast<IProfileW *>(profile));
  }
  void TearDown() override {
    object->SetHost(nullptr);
    profile->Release();
    project->Release();
  }

  std::u16string File(const char *name, const std::string &text = {}) {
    fs::path p = base / name;
    if (!text.empty()) std::ofstream(p, std::ios::binary) << text;
    return qv::FromUtf8(p.string());
  }
  INT Call(const WCHAR *member, const std::u16string &arg, HRESULT *hr = nullptr) {
    CDispCall call(project, member);
    call.AddString(arg.c_str());
    INT n = -99;
    HRESULT r = call.CallInt(&n);
    if (hr) *hr = r;
    return n;
  }
  INT Int(const WCHAR *member) {
    CDispCall call(project, member);
    INT n = -99;
    call.CallInt(&n);
    return n;
  }
  std::u16string Name() {
    CDispCall call(project, u"ProjectName");
    String text;
    if (call.CallString(text) != S_OK) return u"(failed)";
    return text.Text();
  }
  // The project document as text.
  std::string Document() {
    fs::path out = base / "document.xml";
    std::u16string file = qv::FromUtf8(out.string());
    IQVXmlDocument *doc = object->Document();
    if (!doc) return "(none)";
    IStream *memory = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory))) return "(failed)";
    doc->Save(memory);
    STATSTG stat{};
    memory->Stat(&stat, 0);
    std::string text(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    memory->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    memory->Read(text.data(), static_cast<ULONG>(text.size()), &got);
    memory->Release();
    text.resize(got);
    // A new project's document is written in UTF-16: its ASCII text is what is compared.
    if (text.find('\0') != std::string::npos) {
      std::string narrow;
      for (char c : text)
        if (c) narrow.push_back(c);
      return narrow;
    }
    return text;
  }

  fs::path base;
  IDispatch *project = nullptr;
  iDlgProjectSettings *object = nullptr;
  qvtest::FakeProfile *profile = nullptr;
};

TEST_F(Configuration, LoadOfAConfigurationPathAppliesItsPagesAndKeepsTheProject) {
  std::u16string file = File("p.qvproject", ProjectText("Old.dll"));
  ASSERT_EQ(Call(u"Load", file), 1);
  // Upper-case extension: a project, loaded as one.
  std::u16string upper = File("x.QVCONFIG", ProjectText("Upper.dll"));
  ASSERT_EQ(Call(u"Load", upper), 1);
  EXPECT_EQ(Name(), upper);
  ASSERT_EQ(Call(u"Load", file), 1);

  ASSERT_EQ(Call(u"Load", File("c.qvconfig", ConfigText("New.dll"))), 1);
  EXPECT_EQ(Name(), file);  // not in configuration mode: the path stays the project's
  EXPECT_EQ(Int(u"ImportFiles"), 1);
  const std::string text = Document();
  EXPECT_EQ(Count(text, "New.dll"), 1u) << text;
  EXPECT_EQ(Count(text, "Old.dll"), 0u) << text;
  EXPECT_EQ(Count(text, kCheckPage), 1u) << text;
  EXPECT_NE(text.find("<ErrorList"), std::string::npos) << text;  // the project's own data stays
  EXPECT_EQ(text.find("ignored.xlf"), std::string::npos) << text;  // a configuration brings no documents
  EXPECT_EQ(object->Documents().defaultSource, 1036);

  // In configuration mode the configuration's path becomes the project's.
  CDispCall mode(project, u"EditConfiguration");
  mode.AddInt(1);
  ASSERT_EQ(mode.CallGet(), S_OK);
  std::u16string second = File("d.qvconfig", ConfigText("Other.dll"));
  ASSERT_EQ(Call(u"Load", second), 1);
  EXPECT_EQ(Name(), second);
}

TEST_F(Configuration, AConfigurationNotReadWholeChangesNothing) {
  std::u16string file = File("p.qvproject", ProjectText("Old.dll"));
  ASSERT_EQ(Call(u"Load", file), 1);
  const std::string before = Document();
  std::string cut = ConfigText("New.dll");
  cut.resize(cut.size() / 2);
  for (const std::string &bytes : {cut, std::string("not xml"), std::string("<?xml version=\"1.0\"?>")}) {
    EXPECT_EQ(Call(u"LoadConfiguration", File("bad.qvconfig", bytes)), 0) << bytes;
    EXPECT_EQ(Document(), before) << bytes;
  }
  EXPECT_EQ(Call(u"LoadConfiguration", File("missing.qvconfig")), 0);
  EXPECT_EQ(Document(), before);
  for (const WCHAR *member : {u"LoadConfiguration", u"SaveConfiguration"})
    EXPECT_EQ(CDispCall(project, member).Call(), DISP_E_PARAMNOTOPTIONAL) << qv::ToUtf8(member);
}

TEST_F(Configuration, SaveToAConfigurationPathBuildsAFreshConfiguration) {
  std::u16string file = File("p.qvproject", ProjectText("Old.dll"));
  ASSERT_EQ(Call(u"Load", file), 1);
  fs::path out = base / "a.qvconfig";
  ASSERT_EQ(Call(u"Save", qv::FromUtf8(out.string())), 1);
  const std::string text = ReadAll(out);
  EXPECT_NE(text.find("config=\"1\""), std::string::npos) << text;
  EXPECT_EQ(Count(text, "Old.dll"), 1u) << text;
  EXPECT_EQ(text.find("<ErrorList"), std::string::npos) << text;  // findings are not settings
  EXPECT_NE(text.find("/d/one.xlf"), std::string::npos) << text;   // documents as the page writes them
  EXPECT_EQ(Name(), file);
  EXPECT_EQ(ReadConfigurationMark(object->Document()), -1);  // the project document is not marked
  // Loaded back into a new project, it gives the same checks.
  ASSERT_EQ(CDispCall(project, u"New").Call(), S_OK);
  ASSERT_EQ(Call(u"Load", qv::FromUtf8(out.string())), 1);
  EXPECT_EQ(Count(Document(), "Old.dll"), 1u);
}

TEST_F(Configuration, SaveConfigurationWritesTheDocumentAsItStandsUntilTheNextProjectSave) {
  std::u16string file = File("p.qvproject", ProjectText("Old.dll"));
  ASSERT_EQ(Call(u"Load", file), 1);
  {
    CDispCall add(project, u"AddFile");
    add.AddString(u"/d/later.xlf").AddInt(1031).AddInt(1033);
    ASSERT_EQ(add.Call(), S_OK);
  }
  fs::path out = base / "kept.qvconfig";
  ASSERT_EQ(Call(u"SaveConfiguration", qv::FromUtf8(out.string())), 1);
  std::string text = ReadAll(out);
  EXPECT_NE(text.find("config=\"1\""), std::string::npos) << text;
  EXPECT_NE(text.find("<ErrorList"), std::string::npos) << text;
  EXPECT_EQ(text.find("later.xlf"), std::string::npos) << text;  // not stored into the document first
  EXPECT_EQ(ReadConfigurationMark(object->Document()), 1);
  ASSERT_EQ(Call(u"Save", file), 1);
  EXPECT_EQ(ReadConfigurationMark(object->Document()), 0);
  text = ReadAll(base / "p.qvproject");
  EXPECT_NE(text.find("config=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("later.xlf"), std::string::npos) << text;
}

// A hand-made project may hold its document list twice: the first is read, and the save
// replaces both, so that the saved file reads back with the same documents.
TEST_F(Configuration, AProjectHoldingTwoDocumentListsReadsBackWhatItSaved) {
  std::string text = ProjectText("Old.dll");
  const std::string second = "<ImportFiles slcid=\"1036\" tlcid=\"1040\"></ImportFiles>";
  text.insert(text.find("<ErrorList"), second);
  std::u16string file = File("twice.qvproject", text);
  ASSERT_EQ(Call(u"Load", file), 1);
  ASSERT_EQ(Int(u"ImportFiles"), 1);
  ASSERT_EQ(Call(u"Save", file), 1);
  EXPECT_EQ(Count(ReadAll(base / "twice.qvproject"), "<ImportFiles"), 1u);
  ASSERT_EQ(CDispCall(project, u"New").Call(), S_OK);
  ASSERT_EQ(Call(u"Load", file), 1);
  EXPECT_EQ(Int(u"ImportFiles"), 1);
  EXPECT_EQ(object->Documents().defaultSource, 1031);
}

TEST_F(Configuration, AFailedConfigurationSaveLeavesTheOldFileAndSaysSo) {
  std::u16string file = File("p.qvproject", ProjectText("Old.dll"));
  ASSERT_EQ(Call(u"Load", file), 1);
  fs::create_directories(base / "taken.qvconfig" / "inside");
  EXPECT_EQ(Call(u"Save", File("taken.qvconfig")), 0);
  EXPECT_EQ(Call(u"SaveConfiguration", File("taken.qvconfig")), 0);
  EXPECT_TRUE(fs::is_directory(base / "taken.qvconfig" / "inside"));
  const std::u16string nowhere = qv::FromUtf8((base / "no" / "such" / "x.qvconfig").string());
  EXPECT_EQ(Call(u"Save", nowhere), 0);
  EXPECT_EQ(Call(u"SaveConfiguration", nowhere), 0);
  EXPECT_EQ(Name(), file);
}

TEST_F(Configuration, TheDefaultConfigurationFillsNewProjectsAndPagesAProjectLacks) {
  std::ofstream(base / "templates" / "default.qvconfig", std::ios::binary) << ConfigText("Default.dll");
  ASSERT_EQ(CDispCall(project, u"New").Call(), S_OK);
  EXPECT_EQ(Count(Document(), "Default.dll"), 1u) << Document();
  // A project with its own check page keeps it; one without takes the default's.
  ASSERT_EQ(Call(u"Load", File("own.qvproject", ProjectText("Own.dll"))), 1);
  EXPECT_EQ(Count(Document(), "Default.dll"), 0u);
  EXPECT_EQ(Count(Document(), "Own.dll"), 1u);
  ASSERT_EQ(Call(u"Load", File("bare.qvproject", std::string("<page Name=\"Wizard\" clsid=\"") + kDocumentsPage +
                                                     "\"><ImportFiles/></page>")),
            1);
  EXPECT_EQ(Count(Document(), "Default.dll"), 1u) << Document();
  ASSERT_EQ(CDispCall(project, u"DefaultProject").Call(), S_OK);
  EXPECT_EQ(Count(Document(), "Default.dll"), 1u);
  EXPECT_EQ(Name(), u"");
}

TEST_F(Configuration, MembersWithoutTheSettingsWindowAnswerHonestly) {
  EXPECT_EQ(object->IsConfiguration(), S_FALSE);
  CDispCall mode(project, u"EditConfiguration");
  mode.AddInt(1);
  ASSERT_EQ(mode.CallGet(), S_OK);
  EXPECT_EQ(object->IsConfiguration(), S_OK);
  IHostDepends *host = nullptr;
  ASSERT_EQ(project->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  IQVProjectSettings *settings = nullptr;
  EXPECT_EQ(host->QueryHostInterface(IID_IQVProjectSettings, reinterpret_cast<void **>(&settings)), S_OK);
  if (settings) settings->Release();
  host->Release();

  CDispCall page(project, u"CurrPage");
  EXPECT_EQ(page.CallGet(), S_OK);
  EXPECT_EQ(page.Result().vt, VT_NULL);
  for (const WCHAR *member : {u"ShowVersion", u"LoadConfiguration", u"SaveConfiguration", u"CurrPage", u"DoModal",
                               u"NewWizard", u"ActivePage", u"Close", u"Visible"})
    EXPECT_TRUE(CDispCall(project, member).IsValid()) << qv::ToUtf8(member);
  // Without pages shown there is no active page.
  CDispCall active(project, u"ActivePage");
  EXPECT_EQ(active.CallGet(), S_OK);
  EXPECT_TRUE(active.Result().vt == VT_BSTR && SysStringLen(active.Result().bstrVal) == 0);
  // The window's own members: without a window it is not visible, and closing does nothing.
  CDispCall visible(project, u"Visible");
  EXPECT_EQ(visible.CallGet(), S_OK);
  EXPECT_FALSE(visible.Result().vt == VT_BOOL && visible.Result().boolVal == VARIANT_TRUE);
  EXPECT_EQ(CDispCall(project, u"Close").Call(), S_OK);
}

// A foreign configuration through the importer, saved as a configuration and a project,
// loaded again into a new project: the run has exactly the checks it names.
TEST_F(Configuration, AnImportedConfigurationDecidesTheChecksOfTheRun) {
  object->SetImporterFolder(qv::FromUtf8(QV_TEST_IMPORTER_DIR).c_str());
  IUnknown *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  ASSERT_EQ(
      static_cast<IPlugInCollection *>(collection)->LoadPlugIns(qv::FromUtf8(QV_TEST_PLUGIN_DIR).c_str(), nullptr),
      S_OK);
  ASSERT_EQ(CDispCall(project, u"New").Call(), S_OK);
  {
    CDispCall add(project, u"AddFile");
    add.AddString(u"/d/doc.xlf").AddInt(1033).AddInt(1031);
    ASSERT_EQ(add.Call(), S_OK);
  }
  ASSERT_EQ(Call(u"LoadConfiguration", File("x.tcfg", "qvtestplugb.dll {6B1A0004-4C2D-4E5F-8091-A2B3C4D5E604}\n")), 1);
  ASSERT_EQ(Call(u"Save", File("a.qvconfig")), 1);
  EXPECT_NE(ReadAll(base / "a.qvconfig").find("config=\"1\""), std::string::npos);
  std::u16string saved = File("p.qvproject");
  ASSERT_EQ(Call(u"Save", saved), 1);
  ASSERT_EQ(CDispCall(project, u"New").Call(), S_OK);
  ASSERT_EQ(Call(u"Load", saved), 1);
  EXPECT_EQ(Int(u"ImportFiles"), 1);
  EXPECT_EQ(Count(Document(), ">qvtestplugb.dll<"), 1u) << Document();
  // The importer's stream went in: its own mark of which importer made it is in the project.
  EXPECT_EQ(Count(Document(), "importer="), 0u);
  ApplyProjectChecks(object->Document(), collection);
  std::vector<IUnknown *> segments = PlugInsAnswering(collection, IID_IProcessSegments);
  std::vector<IUnknown *> files = PlugInsAnswering(collection, IID_IProcessFile);
  std::vector<IUnknown *> all = PlugInsAnswering(collection, IID_IProcessFile, false);
  EXPECT_EQ(all.size(), 1u);
  ReleaseAll(all);
  EXPECT_EQ(segments.size(), 1u);  // the built-in segment filter alone: it cannot be left out
  EXPECT_EQ(files.size(), 1u);
  ReleaseAll(segments);
  ReleaseAll(files);
  collection->Release();
}
}  // namespace

namespace {
// A plug-in's settings element in the project: below its kind's list page, by its class.
TEST_F(Configuration, APlugInFindsItsSettingsBelowItsListPage) {
  static const CLSID kFilter = {0x5C0FFEE0, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::ofstream(base / "f.qvproject", std::ios::binary)
      << "<page Name=\"Wizard\" clsid=\"" << kDocumentsPage
      << "\"><ImportFiles/><page Name=\"Import filter\" clsid=\"{8E884777-DECD-4436-880F-59E602156541}\">"
         "<page Name=\"Page\" clsid=\"{5C0FFEE0-1234-4321-0102-030405060708}\"><Value>7</Value></page></page></page>";
  ASSERT_EQ(Call(u"Load", qv::FromUtf8((base / "f.qvproject").string())), 1);
  auto *filter = new qvtest::FakePlugIn(u"F", u"/p/f.dll", &kFilter, qvtest::kPlugIn | qvtest::kImport | qvtest::kWithPage);
  auto *check = new qvtest::FakePlugIn(u"C", u"/p/c.dll", &kFilter, qvtest::kPlugIn | qvtest::kSegments | qvtest::kWithPage);
  auto *bare = new qvtest::FakePlugIn(u"B", u"/p/b.dll", &kFilter, qvtest::kPlugIn | qvtest::kImport);
  IQVXmlNode *node = nullptr;
  ASSERT_EQ(object->GetPluginNode(static_cast<IPlugIn *>(filter), &node), S_OK);
  ASSERT_NE(node, nullptr);
  iMallocHeap *heap = new iMallocHeap;
  IQVXmlNode *value = FindChildElement(node, nullptr, u"Value", nullptr, nullptr, heap);
  EXPECT_NE(value, nullptr);
  if (value) value->Release();
  node->Release();
  // No check page in this project; a plug-in without a page has no settings element.
  EXPECT_EQ(object->GetPluginNode(static_cast<IPlugIn *>(check), &node), E_NOINTERFACE);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(object->GetPluginNode(static_cast<IPlugIn *>(bare), &node), E_NOINTERFACE);
  EXPECT_EQ(object->GetPluginNode(nullptr, &node), E_POINTER);
  EXPECT_EQ(object->GetPluginNode(static_cast<IPlugIn *>(filter), nullptr), E_POINTER);
  heap->Release();
  for (qvtest::FakePlugIn *p : {filter, check, bare}) p->Release();
}
}  // namespace

namespace {
TEST_F(Configuration, AMissingPlugInElementIsNotMadeByTheLookUp) {
  static const CLSID kFilter = {0x5C0FFEE1, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::ofstream(base / "g.qvproject", std::ios::binary)
      << "<page Name=\"Wizard\" clsid=\"" << kDocumentsPage
      << "\"><ImportFiles/><page Name=\"Import filter\" clsid=\"{8E884777-DECD-4436-880F-59E602156541}\"/></page>";
  ASSERT_EQ(Call(u"Load", qv::FromUtf8((base / "g.qvproject").string())), 1);
  const std::string before = Document();
  auto *filter = new qvtest::FakePlugIn(u"F", u"/p/f.dll", &kFilter, qvtest::kPlugIn | qvtest::kImport | qvtest::kWithPage);
  IQVXmlNode *node = nullptr;
  EXPECT_EQ(object->GetPluginNode(static_cast<IPlugIn *>(filter), &node), E_NOINTERFACE);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(Document(), before);
  filter->Release();
}
}  // namespace

namespace {
// A class id with a zero character inside ("&#0;") names the page up to the zero, for
// the merge as for the element searches: saved, loaded and saved again, the file is alike.
TEST_F(Configuration, AConfigurationSavedFromAnotherLoadsAndSavesAlike) {
  const std::string weird = std::string("<page Name=\"Wizard\" clsid=\"") + kDocumentsPage +
                            "&#0;\"><Other/><page Name=\"Checks\" clsid=\"" + kCheckPage +
                            "\"><Active><File Active=\"1\">A.dll</File></Active></page></page>";
  std::u16string first = File("first.qvconfig"), second = File("second.qvconfig");
  ASSERT_EQ(Call(u"LoadConfiguration", File("weird.qvconfig", weird)), 1);
  ASSERT_EQ(Call(u"Save", first), 1);
  ASSERT_EQ(CDispCall(project, u"New").Call(), S_OK);
  ASSERT_EQ(Call(u"LoadConfiguration", first), 1);
  ASSERT_EQ(Call(u"Save", second), 1);
  EXPECT_EQ(ReadAll(base / "first.qvconfig"), ReadAll(base / "second.qvconfig"));
}
}  // namespace

namespace {
// Text between the child elements of a setting travels with the page.
TEST_F(Configuration, TextBetweenChildElementsIsTakenOver) {
  ASSERT_EQ(Call(u"LoadConfiguration", File("mixed.qvconfig", ConfigText("A.dll", "<page Name=\"Other\" clsid=\"{0A0B0C0D-0000-0000-0000-000000000001}\"><Keep>first<x/>second</Keep></page>"))), 1);
  const std::string text = Document();
  EXPECT_NE(text.find("first<x/>second"), std::string::npos) << text;
}
}  // namespace

namespace {
// A settings document marked as a configuration keeps no documents, whatever its file is
// called and whatever mode the dialog is in.
TEST_F(Configuration, TheConfigurationMarkDecidesWhetherDocumentsAreReadAndWritten) {
  ASSERT_EQ(Call(u"Load", File("p.qvproject", ProjectText("Old.dll"))), 1);
  std::u16string marked = File("marked.qvproject", ConfigText("New.dll"));
  ASSERT_EQ(Call(u"Load", marked), 1);
  EXPECT_EQ(Int(u"ImportFiles"), 1);
  CDispCall first(project, u"ImportFiles");
  first.AddInt(0);
  String path;
  ASSERT_EQ(first.CallString(path), S_OK);
  EXPECT_EQ(std::u16string(path.Text()), u"/d/one.xlf");  // the current documents stay
  EXPECT_EQ(object->Documents().defaultSource, 1036);     // the languages are read
  // Written into the marked document: the languages without documents.
  ASSERT_EQ(object->SaveSettings(), S_OK);
  std::string text = Document();
  EXPECT_NE(text.find("slcid=\"1036\""), std::string::npos) << text;
  EXPECT_EQ(text.find("<File srclang"), std::string::npos) << text;
  // Saved as a project it is marked as one, and keeps its documents again.
  ASSERT_EQ(Call(u"Save", File("saved.qvproject")), 1);
  text = ReadAll(base / "saved.qvproject");
  EXPECT_NE(text.find("config=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("/d/one.xlf"), std::string::npos) << text;
}
}  // namespace
