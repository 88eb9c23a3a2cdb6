// Project templates: the folder scan (default template, order of recent projects, no folder
// at all), the language test of a template file, and the file "New project" applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/unk.h"
#include "project/projsettings.h"
#include "settings/templates.h"
#include "support/test_env.h"
#include "windows/tabdialog.h"

namespace {
namespace fs = std::filesystem;

// A project's languages by side (0 source, 1 target).
class CLanguages final : public bUnk, public IEnumLanguages {
 public:
  // Each test makes these with new, passes the pointer around without taking further references
  // and calls Release once at its end.
  CLanguages(std::vector<LONG> source, std::vector<LONG> target) : sides{std::move(source), std::move(target)} {}
  // The cast to IEnumLanguages comes before the pointer is stored, because the class has two bases
  // and the caller must get the address of the interface part. Any other interface is left to
  // bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (!IsEqualGuid(riid, IID_IEnumLanguages)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IEnumLanguages *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) override {
    // The range of kind is tested first, so sides is not indexed with 2 or more. S_FALSE ends the
    // enumeration: a source side of {1033} answers index 0 with 1033 and index 1 with S_FALSE. An
    // empty side ends at index 0.
    if (kind > 1 || index >= sides[kind].size()) return S_FALSE;
    *lcid = sides[kind][index];
    return S_OK;
  }

 private:
  std::vector<LONG> sides[2];
};

// Returns a new empty document that the caller must release, or null when the module or its class
// object fails. The module holder is static, so it outlives the call and the documents made from
// it.
IQVXmlDocument *NewDocument() {
  static DependentModules modules;
  IQVXmlDocument *document = nullptr;
  if (FAILED(CreateFromGetClassObject(&document, modules.LoadDependentModule(kXmlDomModule), IID_IQVXmlDocument)))
    return nullptr;
  return document;
}

// The argument lands between the root's start tag and its "Settings" child. With an empty text the
// template has no ImportFiles element at all, which is a different case from one without
// attributes.
std::string Template(const char *importFiles) {
  return std::string("<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\">") + importFiles +
         "<page Name=\"Settings\" config=\"1\"/></page>";
}

class TemplatesTest : public ::testing::Test {
 protected:
  // The folder takes its name from the running test, so that the files of one test do not show up
  // in the scan of another.
  void SetUp() override {
    folder = qvtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // The stream is a temporary that ends with the statement, so the text is on disk and the file
  // closed before the path goes back. Writing to the same name again replaces the old content.
  fs::path Write(const std::string &name, const std::string &text) {
    fs::path file = folder / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::u16string Wide(const fs::path &p) const { return qv::FromUtf8(p.string()); }
  // Each check parses into a document of its own, so nothing of an earlier template can affect it.
  // The check for null is not fatal, hence the second test before Release.
  bool Fits(const fs::path &file, IEnumLanguages *languages) {
    IQVXmlDocument *document = NewDocument();
    EXPECT_NE(document, nullptr);
    bool fits = FitsProjectLanguages(document, Wide(file).c_str(), languages);
    if (document) document->Release();
    return fits;
  }
  fs::path folder;
};

// A template is refused only for a proven mismatch: it names a source or target language that no
// document of the project has on that side. For slcid 1036 the project with sources {1033}
// refuses, the one with {1033, 1036} accepts. Missing attributes, unreadable text and a project
// without documents all count as fitting.
TEST_F(TemplatesTest, LanguagesOfATemplateMustMeetTheProjectsDocuments) {
  auto *englishToGerman = new CLanguages({1033}, {1031});
  auto *mixed = new CLanguages({1033, 1036}, {1031, 1031});
  auto *none = new CLanguages({}, {});
  const struct {
    const char *name;
    std::string text;
    CLanguages *project;
    bool fits;
  } cases[] = {
      {"French source for an English project", Template("<ImportFiles slcid=\"1036\"/>"), englishToGerman, false},
      {"Italian target for a German project", Template("<ImportFiles tlcid=\"1040\"/>"), englishToGerman, false},
      {"same languages", Template("<ImportFiles slcid=\"1033\" tlcid=\"1031\"/>"), englishToGerman, true},
      {"one document in French suffices", Template("<ImportFiles slcid=\"1036\"/>"), mixed, true},
      {"no language attributes", Template("<ImportFiles/>"), englishToGerman, true},
      {"no documents element", Template(""), englishToGerman, true},
      {"a project without documents", Template("<ImportFiles slcid=\"1036\" tlcid=\"1040\"/>"), none, true},
      {"not XML", "<page <<", englishToGerman, true},
      {"empty file", "", englishToGerman, true},
  };
  // The rows share one file name, so each row overwrites the file of the row before. The project
  // pointers in the table are borrowed; their references are given up after the last check.
  for (const auto &c : cases) {
    fs::path file = Write("t.qvconfig", c.text);
    EXPECT_EQ(Fits(file, c.project), c.fits) << c.name;
  }
  // A file that cannot be opened is treated like one without languages and fits. The scan
  // therefore cannot rely on this test alone to find out whether a file exists.
  EXPECT_TRUE(Fits(folder / "missing.qvconfig", englishToGerman));
  EXPECT_TRUE(Fits(Write("u.qvconfig", Template("<ImportFiles slcid=\"1036\"/>")), nullptr));  // no languages service
  for (CLanguages *l : {englishToGerman, mixed, none}) l->Release();
}

// The folder holds six entries, and two of them may be listed. The French one fails the language
// test, the one with a leading dot is skipped, "other.xml" has the wrong extension and
// "folder.qvconfig" is a directory. With the two admitted recent projects the count is 4.
TEST_F(TemplatesTest, TheScanListsFittingTemplatesThenRecentProjectsInTheProfilesOrder) {
  fs::create_directories(folder / "t");
  const fs::path templates = folder / "t";
  std::ofstream(templates / "default.qvconfig") << Template("");
  std::ofstream(templates / "French.qvconfig") << Template("<ImportFiles slcid=\"1036\"/>");
  std::ofstream(templates / "second.qvconfig") << Template("");
  std::ofstream(templates / ".hidden.qvconfig") << Template("");
  std::ofstream(templates / "other.xml") << Template("");
  fs::create_directories(templates / "folder.qvconfig");
  auto *englishToGerman = new CLanguages({1033}, {1031});
  CTemplateList list;
  // The filter is called for templates and recent projects alike and borrows englishToGerman,
  // which must stay alive until the last scan with it is done.
  auto fits = [&](const WCHAR *path) {
    IQVXmlDocument *fresh = NewDocument();
    bool ok = FitsProjectLanguages(fresh, path, englishToGerman);
    if (fresh) fresh->Release();
    return ok;
  };
  // The names run against the alphabet: b comes before a in the recent list. A scan that sorted
  // its projects would swap them and fail the checks at index 2 and 3.
  const fs::path first = Write("b.qvproj", Template("")), frenchProject = Write("f.qvproj", Template("<ImportFiles slcid=\"1036\"/>")),
                 last = Write("a.qvproj", Template(""));
  const std::vector<std::u16string> recent{Wide(first), Wide(frenchProject), Wide(last)};
  // The folder without its closing separator, with a backslash as well: joined by "/".
  for (const std::u16string &base : {Wide(templates), Wide(templates) + u"/"}) {
    // The default name is given in capitals while the file is in lower case, so the match must
    // ignore case. The second pass scans into the same list and expects 4 again, not 8: a scan
    // replaces what the list held before.
    ASSERT_EQ(list.Scan(base, u"DEFAULT.qvconfig", recent, fits), 4u);
    std::vector<std::u16string> names;
    for (UINT i = 0; i < 2; ++i) {
      EXPECT_FALSE(list.At(i).recent);
      // The second base ends in "/", and adding another one would give a path that no longer
      // equals the same file's path from elsewhere.
      EXPECT_EQ(list.At(i).path.find(u"//"), std::u16string::npos);
      names.push_back(fs::path(qv::ToUtf8(list.At(i).path)).filename().u16string());
    }
    // The order in which a directory is read is not specified, so the template names are sorted
    // before they are compared. Only the recent projects have a fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"default.qvconfig", u"second.qvconfig"}));
    // The index is -1 when there is no default template, so it is checked before the conversion to
    // UINT below, where -1 would become a huge index.
    ASSERT_GE(list.DefaultIndex(), 0);
    EXPECT_EQ(fs::path(qv::ToUtf8(list.At(UINT(list.DefaultIndex())).path)).filename(), "default.qvconfig");
    EXPECT_EQ(list.NewProjectFile(), list.At(UINT(list.DefaultIndex())).path);
    // Recent projects: the French one is not admitted, the others keep the profile's order.
    EXPECT_TRUE(list.At(2).recent);
    EXPECT_EQ(list.At(2).path, Wide(first));
    EXPECT_EQ(list.At(3).path, Wide(last));
    // Recent projects follow the templates without a gap: two templates take index 0 and 1, so the
    // first project is at 2.
    EXPECT_EQ(list.FirstRecent(), 2);
    // The flag selects the kind of item to search. The same path is found at 3 among the recent
    // projects and gives -1 among the templates.
    EXPECT_EQ(list.Find(Wide(last).c_str(), true), 3);
    EXPECT_EQ(list.Find(Wide(last).c_str(), false), -1);
  }
  // Without the default template "New project" takes the first template found.
  fs::remove(templates / "default.qvconfig");
  // Only "second.qvconfig" is left of the fitting templates and the recent list is empty, so one
  // item remains. It stands at index 0 and serves as the new project's file although no default
  // exists.
  ASSERT_EQ(list.Scan(Wide(templates), u"default.qvconfig", {}, fits), 1u);
  EXPECT_EQ(list.DefaultIndex(), -1);
  EXPECT_EQ(list.NewProjectFile(), list.At(0).path);
  englishToGerman->Release();
}

TEST_F(TemplatesTest, WithoutATemplatesFolderNothingIsListedNotEvenTheCurrentFolder) {
  std::ofstream(folder / "here.qvconfig") << Template("");
  std::error_code ignored;
  // The current folder belongs to the whole process, so it is kept here and set back below. The
  // checks in between are EXPECT, which goes on after a failure; an ASSERT would leave the test
  // with the folder still changed.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  CTemplateList list;
  // An empty folder name must not be read as "here", where a matching file lies ready to be found
  // by mistake.
  EXPECT_EQ(list.Scan(u"", u"default.qvconfig", {}, nullptr), 0u);
  EXPECT_EQ(list.NewProjectFile(), u"");
  EXPECT_EQ(list.FirstTemplate(), -1);
  fs::current_path(previous, ignored);
  // An empty folder: nothing; a folder that does not exist: nothing.
  EXPECT_EQ(list.Scan(Wide(folder / "absent"), u"default.qvconfig", {}, nullptr), 0u);
}

TEST_F(TemplatesTest, EachChoiceAppliesItsFileOrNothing) {
  fs::create_directories(folder / "t");
  std::ofstream(folder / "t" / "default.qvconfig") << Template("");
  const fs::path chosen = Write("mine.qvconfig", Template("")), recent = Write("r.qvproj", Template(""));
  const std::u16string templates = Wide(folder / "t");
  CTemplateList list;
  // Without a filter every file found is admitted. The template gets index 0 and the recent
  // project index 1, and the rows below use these two numbers.
  ASSERT_EQ(list.Scan(templates, u"default.qvconfig", {Wide(recent)}, nullptr), 2u);
  const std::u16string fallback = JoinTemplatePath(templates, u"default.qvconfig");
  // The item is an index into the scanned list and counts only for the existing project; -1 stands
  // for no selection. The path in the last column is what must be applied, and an empty one means
  // nothing. A chosen template that is absent or not given falls back to the file of a new
  // project.
  const struct {
    const char *name;
    int choice;
    int item;
    std::u16string chosen;
    std::u16string file;
  } cases[] = {
      {"last opened project", CTemplateList::kLastProject, -1, u"", Wide(recent)},
      {"existing project from the combo box", CTemplateList::kExistingProject, 1, u"", Wide(recent)},
      {"a template is no existing project", CTemplateList::kExistingProject, 0, u"", u""},
      {"no selection", CTemplateList::kExistingProject, -1, u"", u""},
      {"new project", CTemplateList::kNewProject, -1, u"", fallback},
      {"the chosen template", CTemplateList::kUseTemplate, -1, Wide(chosen), Wide(chosen)},
      {"a chosen template that is gone", CTemplateList::kUseTemplate, -1, Wide(folder / "gone.qvconfig"), fallback},
      {"no chosen template", CTemplateList::kUseTemplate, -1, u"", fallback},
  };
  for (const auto &c : cases) EXPECT_EQ(list.ChosenFile(c.choice, c.item, c.chosen), c.file) << c.name;
  // Without templates and recent projects nothing is applied.
  fs::remove(folder / "t" / "default.qvconfig");
  // The scan finds nothing now, so even item 0 lies past the end of the list. Each choice must
  // answer with an empty path instead of reading that item.
  ASSERT_EQ(list.Scan(templates, u"default.qvconfig", {}, nullptr), 0u);
  for (int choice : {0, 1, 2, 3}) EXPECT_EQ(list.ChosenFile(choice, 0, u""), u"") << choice;
}

TEST_F(TemplatesTest, AnEnglishToGermanProjectDoesNotListAFrenchTemplate) {
  fs::create_directories(folder / "t");
  std::ofstream(folder / "t" / "default.qvconfig") << Template("");
  std::ofstream(folder / "t" / "french.qvconfig") << Template("<ImportFiles slcid=\"1036\"/>");
  std::ofstream(folder / "t" / "german.qvconfig") << Template("<ImportFiles slcid=\"1033\" tlcid=\"1031\"/>");
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  // The casts go down step by step, from IDispatch to IDispatchEx to the class, so that the
  // compiler can adjust the pointer. This holds only because CreateProjectSettings made an object
  // of exactly this class.
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  ASSERT_EQ(project->NewProject(), S_OK);
  // This one document gives the project the source 1033 and the target 1031. Without it the
  // project would have no languages, and the French template would fit as well.
  project->AddFile(u"/d/one.xlf", 1033, 1031);
  IEnumLanguages *languages = nullptr;
  ASSERT_EQ(project->QueryInterface(IID_IEnumLanguages, reinterpret_cast<void **>(&languages)), S_OK);
  CTemplateList list;
  auto fits = [&](const WCHAR *path) {
    IQVXmlDocument *document = NewDocument();
    bool ok = FitsProjectLanguages(document, path, languages);
    if (document) document->Release();
    return ok;
  };
  // The default template names no language and the German one matches on both sides, which makes
  // 2. The French one asks for source 1036, which the project does not have.
  ASSERT_EQ(list.Scan(Wide(folder / "t"), u"default.qvconfig", {}, fits), 2u);
  for (UINT i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i).path.find(u"french"), std::u16string::npos);
  languages->Release();
  // This gives back the reference received through dispatch; project is the same object under
  // another pointer type, so dispatch gets no Release of its own.
  project->Release();
}

// A closing "/" or backslash is kept and nothing is added; otherwise a "/" is put in, even after a
// Windows path. An empty folder gives the bare file name, not a path from the root.
TEST(TemplatePaths, JoinedWithASlashUnlessTheFolderEndsInASeparator) {
  EXPECT_EQ(JoinTemplatePath(u"/p/t", u"a.qvconfig"), u"/p/t/a.qvconfig");
  EXPECT_EQ(JoinTemplatePath(u"/p/t/", u"a.qvconfig"), u"/p/t/a.qvconfig");
  EXPECT_EQ(JoinTemplatePath(u"C:\\t\\", u"a.qvconfig"), u"C:\\t\\a.qvconfig");
  EXPECT_EQ(JoinTemplatePath(u"C:\\t", u"a.qvconfig"), u"C:\\t/a.qvconfig");
  EXPECT_EQ(JoinTemplatePath(u"", u"a.qvconfig"), u"a.qvconfig");
}

TEST(TemplatesPageDialogs, TheTabDialogAndBothTabsComeFromTheCoreTexts) {
  HWND parent = CreateWindowExW(0, u"STATIC", u"parent", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  // The texts must be bound to the module before the dialog is built, as its templates are loaded
  // through them.
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  {
    // The inner block ends the tab dialog's life before its parent window is destroyed below.
    CTabDialog tabs(&CoreTexts());
    // Both pages are added before Create, and their order fixes the tab index: 11011 becomes page
    // 0 and 11012 page 1.
    tabs.AddPage(11011);
    tabs.AddPage(11012);
    for (UINT id : {110u, 11011u, 11012u}) {
      DWORD size = 0;
      EXPECT_NE(CoreTexts().LoadDialogTemplate(id, &size), nullptr) << id;
    }
    ASSERT_TRUE(tabs.Create(110, 100, parent));
    HWND tab = GetDlgItem(tabs.GetHwnd(), 100);
    ASSERT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    const WCHAR *labels[] = {u"Templates", u"Recent files"};
    for (int i = 0; i < 2; ++i) {
      WCHAR label[64] = {};
      TCITEMW item{};
      // The control copies the label into the caller's buffer, so the mask, the pointer and the
      // size must all be set before the message is sent.
      item.mask = TCIF_TEXT;
      item.pszText = label;
      item.cchTextMax = 64;
      SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(std::u16string(label), labels[i]);
    }
    for (int id : {1001, 1002, 1003, 1004, 1005, 1006, 1007})
      EXPECT_NE(GetDlgItem(tabs.Page(0).window, id), nullptr) << id;
    WCHAR name[32] = {};
    GetClassNameW(GetDlgItem(tabs.Page(1).window, 2002), name, 32);
    EXPECT_EQ(std::u16string(name), u"SysListView32");
    EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(tabs.Page(1).window, 2002), GWL_STYLE) & LVS_REPORT);
  }
  // LoadStringW returns 0 for an absent string, so the fatal check stops before an empty buffer is
  // searched. The line break is part of the stored text.
  for (UINT id : {2010u, 2011u}) {
    WCHAR text[512] = {};
    ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), id, text, 512), 0) << id;
    EXPECT_NE(std::u16string(text).find(u"Select<br />"), std::u16string::npos) << id;
  }
  DestroyWindow(parent);
}

TEST(SingleCheckResources, FrameBarsChooserAndKeysComeFromTheCoreTexts) {
  HMODULE self = GetModuleHandleW(nullptr);
  HWND parent = CreateWindowExW(0, u"STATIC", u"parent", WS_POPUP, 0, 0, 900, 500, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  const struct {
    UINT dialog;
    std::vector<int> controls;
  } cases[] = {{120, {}}, {12001, {102}}, {12003, {1, 2, 9, 106, 107, 108, 109, 110}}, {12004, {111, 112}}};
  for (const auto &c : cases) {
    // Dialog 120 is made without a parent, the others inside the test's window. The dialog
    // procedure handles nothing, so the states checked below come from the template alone.
    // Creation also fails when a control's window class is not registered.
    HWND made = CreateDialogParamW(self, MAKEINTRESOURCEW(c.dialog), c.dialog == 120 ? nullptr : parent,
                                   [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(made, nullptr) << c.dialog;
    for (int id : c.controls) EXPECT_NE(GetDlgItem(made, id), nullptr) << c.dialog << " " << id;
    if (c.dialog == 12003) {
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(made, 9)));  // Help stays disabled
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(made, 108)));
    }
    DestroyWindow(made);
  }
  WCHAR title[64] = {};
  EXPECT_GT(LoadStringW(self, 1201, title, 64), 0);
  EXPECT_EQ(std::u16string(title), u"Single check");
  HACCEL keys = LoadAcceleratorsW(self, MAKEINTRESOURCEW(120));
  ASSERT_NE(keys, nullptr);
  // The buffer has room for 8 entries although 5 are expected. A sixth key would thus be copied
  // and counted, and would not go unnoticed.
  ACCEL entries[8] = {};
  ASSERT_EQ(CopyAcceleratorTableW(keys, entries, 8), 5);
  // The order counts too, as entries are compared by index. F2 and Ctrl+Tab lead to the same
  // command, 107.
  const ACCEL expected[] = {{FVIRTKEY | FCONTROL | FSHIFT, VK_TAB, 106},
                            {FVIRTKEY, VK_F2, 107},
                            {FVIRTKEY | FCONTROL, VK_TAB, 107},
                            {FVIRTKEY | FCONTROL, 'A', 108},
                            {FVIRTKEY | FCONTROL | FALT | FSHIFT, VK_F2, 110}};
  for (int i = 0; i < 5; ++i) {
    // Only the low seven bits are compared, because 0x80 marks the last entry in an accelerator
    // resource and is no key modifier. The first entry expects 1 + 8 + 4 = 13 for virtual key,
    // Ctrl and Shift.
    EXPECT_EQ(entries[i].fVirt & 0x7F, expected[i].fVirt) << i;
    EXPECT_EQ(entries[i].key, expected[i].key) << i;
    EXPECT_EQ(entries[i].cmd, expected[i].cmd) << i;
  }
  DestroyAcceleratorTable(keys);
  DestroyWindow(parent);
}

}  // namespace
