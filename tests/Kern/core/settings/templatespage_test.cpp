// The project templates page over a page site that stands for the project settings dialog:
// the languages of the project's documents and the two members the page calls
// ("LoadConfiguration" and "Load"), recorded.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <win32/commctrl.h>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "windows/pagedispatch.h"
#include "windows/pagetitle.h"
#include "objects/unk.h"
#include "project/recent.h"
#include "settings/templatespage.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "windows/wnd.h"
#include "xml/xmldocument.h"

namespace {
namespace fs = std::filesystem;

// An empty argument gives a file without any language, which passes the language filter for every
// project.
std::string Template(const char *importFiles) {
  return std::string("<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\">") + importFiles +
         "<page Name=\"Settings\" config=\"1\"/></page>";
}

// The settings dialog as the page sees it through its site.
class FakeDialogSite final : public bUnk, public IPropertyPageSite, public IHostDepends, public IDispatch,
                             public IEnumLanguages {
 public:
  // IEnumLanguages is missing from this chain on purpose of the tests: it is offered through
  // QueryHostInterface, where hasLanguages can switch it off. Each interface needs its own cast
  // because the class has several bases, and the base class answers for the remaining ones.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPropertyPageSite)) *ppv = static_cast<IPropertyPageSite *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IDispatch)) *ppv = static_cast<IDispatch *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT OnStatusChange(DWORD flags) override {
    // The flags are only collected, so a test can see that the page reported a change without a
    // real dialog reacting to it.
    statusChanges.push_back(flags);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // With hasLanguages false the request fails as it would in a host without this service, and
    // the page has to do without a filter. On success the caller owns the added reference.
    if (!IsEqualGuid(riid, IID_IEnumLanguages) || !hasLanguages) return E_NOINTERFACE;
    *ppv = static_cast<IEnumLanguages *>(this);
    AddRef();
    return S_OK;
  }

  // Kind 0 reads the sources and every other value the targets. S_FALSE ends a side: with the
  // single target 1031, index 0 succeeds and index 1 ends it.
  HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) override {
    const std::vector<LONG> &side = kind == 0 ? sources : targets;
    if (!lcid || index >= side.size()) return S_FALSE;
    *lcid = side[index];
    return S_OK;
  }

  HRESULT GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // The ids 1 and 2 are private to this class and must agree with the test in Invoke. Names are
  // taken one at a time, and an unknown one is refused, so a misspelled member never reaches the
  // record.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    std::u16string name = names[0];
    if (name == u"LoadConfiguration") ids[0] = 1;
    else if (name == u"Load") ids[0] = 2;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  // Records the call before it returns the prepared answer, so a failed call is in the list as
  // well. The file is taken only from a single string argument; any other form is recorded with an
  // empty path, which then fails the comparison in the test.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override {
    std::u16string file;
    if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal)
      file = params->rgvarg[0].bstrVal;
    // Every id but 1 is recorded as "Load". That is enough as long as GetIDsOfNames hands out only
    // 1 and 2.
    calls.emplace_back(id == 1 ? u"LoadConfiguration" : u"Load", file);
    if (result) VariantInit(result);
    return answer;
  }

  bool hasLanguages = true;
  std::vector<LONG> sources{1033}, targets{1031};
  // One entry per call: the member's name first, then the path it was given, in calling order.
  std::vector<std::pair<std::u16string, std::u16string>> calls;
  std::vector<DWORD> statusChanges;
  // What each call returns after it was recorded. A test sets a failure code here before the page
  // makes its call.
  HRESULT answer = S_OK;
};

class TemplatesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but the texts and the window class are needed once per process.
    // The static flag keeps the later tests from doing it again.
    static bool bound = false;
    if (!bound) {
      CoreTexts().Bind(GetModuleHandleW(nullptr));
      bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
      bound = true;
    }
    folder = qvtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder / "templates");
    // The profile is built on this document, so the document comes first here and is released last
    // in TearDown.
    ASSERT_EQ(NewXmlDocument(&settings), S_OK);
    profile = new qvtest::FakeProfile(settings);
    profile->paths[u"ProjectTemplates"] = Wide(folder / "templates");
    // The host window stays hidden until Open shows it, so a test can also look at a page that was
    // not opened yet.
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
  }
  // Runs after a fatal failure as well, even one in SetUp, hence the null checks. The page goes
  // first: it closes its windows, then drops site and host, then is released. The site is a member
  // of the fixture, so the page must not hold it any longer than that. The host window follows
  // once the page's windows are gone.
  void TearDown() override {
    if (page) {
      page->Deactivate();
      page->SetPageSite(nullptr);
      page->SetHost(nullptr);
      page->Release();
    }
    if (top) DestroyWindow(top);
    if (profile) profile->Release();
    if (settings) settings->Release();
  }
  std::u16string Wide(const fs::path &p) const { return qv::FromUtf8(p.string()); }
  // Writes into the folder that the profile names for templates and returns the path in the form
  // the page reports it.
  std::u16string WriteTemplate(const char *name, const char *importFiles = "") {
    std::ofstream(folder / "templates" / name) << Template(importFiles);
    return Wide(folder / "templates" / name);
  }
  // Projects lie beside the templates folder, not in it, so they can enter the page only through
  // the recent list.
  std::u16string WriteProject(const char *name) {
    std::ofstream(folder / name) << Template("");
    return Wide(folder / name);
  }
  // Recent projects, the first one given the most recent.
  void AddRecent(const std::vector<std::u16string> &paths) {
    // Each stored path moves to the front, so the loop runs backwards. For {newest, older} it
    // stores older first and newest second, and the profile then reads newest, older.
    RecentFiles recent;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) recent.AddAndStore(it->c_str(), profile);
  }
  // The page in its window, shown as the wizard shows it.
  void Open() {
    // Host and site must be set before the page is activated, since it takes its profile and the
    // project's languages from them. Show then fills the page. Files and recent projects therefore
    // have to exist before Open is called.
    page = new iPageTemplates;
    page->SetHost(static_cast<IProfileW *>(profile));
    page->SetPageSite(&site);
    RECT area{0, 0, 600, 400};
    // A fatal check leaves only this helper, not the test that called it. The page pointer is
    // already set by then, so TearDown still cleans up.
    ASSERT_EQ(page->Activate(top, &area, FALSE), S_OK);
    ShowWindow(top, SW_SHOWNA);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  }
  // Searches by id over both tabs, so a test need not know or select the tab that holds the
  // control. It needs an activated page.
  HWND Control(UINT id) const { return page->FindPageControl(id); }
  // The message is sent, not posted: the button tells its parent about the click, and the page has
  // handled it, file dialog included, before this returns.
  void Click(UINT id) {
    SendMessageW(Control(id), BM_CLICK, 0, 0);
  }
  // Reads the rows from the control and not from the page's item list, so a wrongly filled or
  // sorted control shows up.
  std::vector<std::u16string> ListRows() const {
    std::vector<std::u16string> rows;
    HWND list = Control(iPageTemplates::kRecentList);
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // The buffer is cleared for each row, so a row that cannot be read gives an empty text and
      // not the one before it.
      WCHAR text[520] = {};
      LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = text;
      item.cchTextMax = 520;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      rows.push_back(text);
    }
    return rows;
  }
  std::vector<std::u16string> ComboRows() const {
    std::vector<std::u16string> rows;
    HWND combo = Control(iPageTemplates::kProjectCombo);
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // CB_GETLBTEXT is not told the size of the buffer, so the paths used in these tests have to
      // stay shorter than its 520 characters.
      WCHAR text[520] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    return rows;
  }
  std::u16string Text(UINT id) const {
    WCHAR text[520] = {};
    GetWindowTextW(Control(id), text, 520);
    return text;
  }

  fs::path folder;
  // The fixture owns one reference to each of these three objects and gives it back in TearDown. A
  // null page means that nothing has to be shut down.
  IQVXmlDocument *settings = nullptr;
  qvtest::FakeProfile *profile = nullptr;
  FakeDialogSite site;
  iPageTemplates *page = nullptr;
  HWND top = nullptr;
};

TEST_F(TemplatesPageTest, TheTabDialogShowsBothTabsAndNextWaitsUntilThePageWasFilled) {
  page = new iPageTemplates;
  page->SetHost(static_cast<IProfileW *>(profile));
  page->SetPageSite(&site);
  EXPECT_EQ(page->CanGoNext(), S_FALSE) << "not filled yet";
  EXPECT_EQ(page->Validate(), S_FALSE) << "nothing applied yet";
  EXPECT_EQ(page->CanCancel(), S_OK);
  EXPECT_EQ(page->CanGoBack(), S_OK);
  PROPPAGEINFO info{};
  // The caller states the size of its structure. The 20 used further down is smaller than the full
  // structure, so the page must refuse it instead of writing past its end.
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Project templates");
  EXPECT_EQ(info.dwHelpContext, 1227u);
  EXPECT_GT(info.size.cx, 0);
  // The strings in the structure now belong to the caller and are freed here.
  FreePropPageInfo(&info);
  PROPPAGEINFO small{};
  small.cb = 20;
  EXPECT_EQ(page->GetPageInfo(&small), E_INVALIDARG);
  EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
  CLSID clsid{};
  ASSERT_EQ(page->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_PageTemplates));
  IUnknown *saveTree = nullptr;
  // The variable has the type IUnknown but holds the address of the requested interface, which is
  // why the cast down to IPageSaveTree below is right.
  ASSERT_EQ(page->QueryInterface(IID_IPageSaveTree, reinterpret_cast<void **>(&saveTree)), S_OK);
  EXPECT_FALSE(static_cast<IPageSaveTree *>(saveTree)->UsesParentElement());
  saveTree->Release();

  RECT area{0, 0, 600, 400};
  // Activate makes the two tab pages; the fill follows with Show. Next depends on that fill, while
  // Validate depends on a file having been applied, so the two answers differ after Show.
  ASSERT_EQ(page->Activate(top, &area, FALSE), S_OK);
  ASSERT_EQ(page->PageCount(), 2u);
  EXPECT_EQ(page->Page(0).templateNumber, static_cast<UINT>(iPageTemplates::kTemplatesTab));
  EXPECT_EQ(page->Page(1).templateNumber, static_cast<UINT>(iPageTemplates::kRecentTab));
  EXPECT_FALSE(site.statusChanges.empty()) << "each made tab marks the page changed";
  ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  EXPECT_EQ(page->CanGoNext(), S_OK) << "filled";
  EXPECT_EQ(page->Validate(), S_FALSE) << "still nothing applied";
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_EQ(page->CanGoNext(), S_FALSE) << "hiding ends the fill";
}

// Each row ends with hiding the page, which is the moment the choice is applied. Clicking alone
// calls nothing.
TEST_F(TemplatesPageTest, NewProjectAppliesTheDefaultTemplateElseTheFirstElseNothing) {
  struct Case {
    const char *name;
    std::vector<const char *> files;
    const char *applied;  // null: nothing
  };
  // The first default template is spelled "Default.QVCONFIG". It must be found although the case
  // differs, and be applied under its own spelling. In the second row the only template takes its
  // place.
  const Case cases[] = {
      {"default among others", {"another.qvconfig", "Default.QVCONFIG", "third.qvconfig"}, "Default.QVCONFIG"},
      {"only others", {"another.qvconfig"}, "another.qvconfig"},
      {"no templates", {}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so the folder is emptied and the recorded calls are cleared.
    // Otherwise the templates of the first row would still be there in the last one, which expects
    // none.
    fs::remove_all(folder / "templates");
    fs::create_directories(folder / "templates");
    for (const char *file : c.files) WriteTemplate(file);
    site.calls.clear();
    Open();
    Click(iPageTemplates::kNewProject);
    ASSERT_EQ(page->Show(SW_HIDE), S_OK);
    EXPECT_EQ(page->Choice(), CTemplateList::kNewProject);
    if (c.applied) {
      ASSERT_EQ(site.calls.size(), 1u);
      EXPECT_EQ(site.calls[0].first, u"LoadConfiguration");
      // The path must be the full one, as the receiving side gets no folder along with it.
      EXPECT_EQ(site.calls[0].second, Wide(folder / "templates" / c.applied));
      EXPECT_EQ(page->Validate(), S_OK);
      EXPECT_EQ(profile->String(u"Templates", u"Last"), Wide(folder / "templates" / c.applied))
          << "the applied file is remembered";
    } else {
      EXPECT_TRUE(site.calls.empty());
      EXPECT_EQ(page->Validate(), S_FALSE);
    }
    // Each row opens a page of its own, so it is shut down here in the same order as in TearDown.
    // Should a fatal check leave the loop earlier, TearDown does this instead.
    page->Deactivate();
    page->SetPageSite(nullptr);
    page->SetHost(nullptr);
    page->Release();
    // Without this TearDown would use and release the page a second time after the last row.
    page = nullptr;
  }
}

TEST_F(TemplatesPageTest, ATemplateInAnotherLanguageThanTheDocumentsIsNotListed) {
  WriteTemplate("default.qvconfig");
  WriteTemplate("french.qvconfig", "<ImportFiles slcid=\"1036\"/>");
  WriteTemplate("german.qvconfig", "<ImportFiles slcid=\"1033\" tlcid=\"1031\"/>");
  Open();
  // The default template names no language and the German one matches 1033 to 1031, which leaves 2
  // of the 3 files.
  ASSERT_EQ(page->Items().Count(), 2u);
  for (UINT i = 0; i < page->Items().Count(); ++i)
    EXPECT_EQ(page->Items().At(i).path.find(u"french"), std::u16string::npos);
  // Without the dialog's languages every template fits.
  site.hasLanguages = false;
  // The flag was switched after the page was opened and still counts, so each scan asks the site
  // for the languages again. Now the French template is admitted too, which makes 3.
  EXPECT_EQ(page->ScanTemplates(), 3u);
}

TEST_F(TemplatesPageTest, RecentProjectsShowTheSameAdmittedItemsOnBothTabsInTheProfilesOrder) {
  std::u16string newest = WriteProject("newest.qvproject"), older = WriteProject("older.qvproject");
  std::ofstream(folder / "french.qvproject") << Template("<ImportFiles slcid=\"1036\"/>");
  std::u16string french = Wide(folder / "french.qvproject");
  // Of the four recorded projects two drop out: the French one by its source language, and
  // "gone.qvproject" because no such file was written. The other two keep their order.
  AddRecent({newest, french, Wide(folder / "gone.qvproject"), older});
  // This must be in the profile before Open, since the fill selects the last choice in the combo
  // box. It is the second admitted project and thus gets index 1.
  profile->strings[{u"Templates", u"Last"}] = older;
  Open();
  const std::vector<std::u16string> admitted{newest, older};
  EXPECT_EQ(ComboRows(), admitted);
  EXPECT_EQ(ListRows(), admitted);
  EXPECT_EQ(Text(iPageTemplates::kLastProjectLine), newest) << "the most recent admitted project";
  HWND combo = Control(iPageTemplates::kProjectCombo);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "the last choice is selected";

  // "Last opened project" applies the most recent one.
  Click(iPageTemplates::kLastProject);
  // Hiding applies the top of the list, newest, although the combo box has older selected: the
  // radio button decides which of the two counts.
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  ASSERT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(site.calls[0], std::make_pair(std::u16string(u"LoadConfiguration"), newest));
}

// "Last opened project" stands in a group of its own (the line below it starts the next
// one): a click on any choice still leaves that choice alone checked and applied.
TEST_F(TemplatesPageTest, EachClickedChoiceIsTheOneCheckedAndApplied) {
  // The default template is there so that a wrong choice becomes visible. If "New project" were
  // still checked after the second click, its file would be applied in place of the recent one.
  WriteTemplate("default.qvconfig");
  std::u16string recent = WriteProject("recent.qvproject");
  AddRecent({recent});
  Open();
  const UINT radios[] = {iPageTemplates::kLastProject, iPageTemplates::kExistingProject,
                         iPageTemplates::kNewProject, iPageTemplates::kUseTemplate};
  // Windows unchecks other automatic radio buttons only within the same group. The step from "New
  // project" to "Last opened project" crosses that border, so the page itself has to clear the old
  // button.
  for (UINT clicked : {iPageTemplates::kNewProject, iPageTemplates::kLastProject}) {
    Click(clicked);
    for (UINT radio : radios)
      EXPECT_EQ(SendMessageW(Control(radio), BM_GETCHECK, 0, 0), radio == clicked ? BST_CHECKED : BST_UNCHECKED)
          << "clicked " << clicked << ", radio " << radio;
  }
  EXPECT_EQ(page->Choice(), CTemplateList::kLastProject);
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  ASSERT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(site.calls[0].second, recent) << "the last opened project, not the default template";
}

// The selection and the focus message play different parts: the first says which project is meant,
// the second makes the page switch to the existing project.
TEST_F(TemplatesPageTest, EnteringTheComboBoxChoosesLoadExistingProject) {
  std::u16string one = WriteProject("one.qvproject"), two = WriteProject("two.qvproject");
  AddRecent({one, two});
  Open();
  Click(iPageTemplates::kNewProject);
  HWND combo = Control(iPageTemplates::kProjectCombo);
  // CB_SETCURSEL sends no notification to the parent, so "New project" is still the choice after
  // it. Index 1 is the second recent project.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // The focus notification is sent by hand to the combo box's parent in the form the control uses:
  // id and code in the first parameter, the window in the second.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(iPageTemplates::kProjectCombo, CBN_SETFOCUS),
               reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(page->Choice(), CTemplateList::kExistingProject);
  EXPECT_EQ(SendMessageW(Control(iPageTemplates::kExistingProject), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(Control(iPageTemplates::kNewProject), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  ASSERT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(site.calls[0].second, two) << "the combo box's selection";
}

TEST_F(TemplatesPageTest, ACancelledUseTemplateFallsBackToNewProject) {
  WriteTemplate("default.qvconfig");
  std::u16string own = WriteTemplate("own.qvconfig");
  Open();
  // The answer has to be queued before the click, because the click opens the file dialog and
  // returns only after it was answered.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  Click(iPageTemplates::kUseTemplate);
  // With no file chosen "Use template" has nothing to apply, so the page moves to "New project"
  // and must check the matching button as well.
  EXPECT_EQ(page->Choice(), CTemplateList::kNewProject);
  EXPECT_EQ(SendMessageW(Control(iPageTemplates::kNewProject), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(Control(iPageTemplates::kUseTemplate), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // A chosen file is applied.
  qvtest::ui::QueueFileDialogAnswer(own);
  // The second click starts from "New project" and gets a real path. The default template lies in
  // the same folder, so the path applied below tells the two choices apart.
  Click(iPageTemplates::kUseTemplate);
  EXPECT_EQ(page->Choice(), CTemplateList::kUseTemplate);
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  ASSERT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(site.calls[0].second, own);
}

TEST_F(TemplatesPageTest, TheRecentFilesTabLoadsAProjectUnlessItIsTheLastChoice) {
  std::u16string one = WriteProject("one.qvproject"), two = WriteProject("two.qvproject");
  AddRecent({one, two});
  profile->strings[{u"Templates", u"Last"}] = one;
  Open();
  // The tab in front when the page is hidden decides what is applied: here the row selected in the
  // list, with "Load", and not the radio buttons of the first tab.
  page->SelectPage(1);
  HWND list = Control(iPageTemplates::kRecentList);
  ASSERT_EQ(ListRows().size(), 2u);
  // The project that is stored as the last choice is first in the list, hence 0.
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0), 0) << "the last choice is selected";
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_TRUE(site.calls.empty()) << "the project that is already the last choice loads nothing";
  EXPECT_EQ(page->Validate(), S_FALSE);

  // Showing the page again starts a new round, and the user's move to another row is imitated in
  // it.
  ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  LVITEMW state{};
  // The mask names the bits to change and the state their new values. Without the mask the message
  // would change nothing.
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  // The selection mark is kept apart from the selected state, so it is moved to row 1 separately,
  // the same value that was read for the first row above.
  SendMessageW(list, LVM_SETSELECTIONMARK, 0, 1);
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  ASSERT_EQ(site.calls.size(), 1u);
  // This tab calls "Load" while the first one calls "LoadConfiguration". The applied path then
  // becomes the last choice, both in the page and in the profile.
  EXPECT_EQ(site.calls[0], std::make_pair(std::u16string(u"Load"), two));
  EXPECT_EQ(page->LastChoice(), two);
  EXPECT_EQ(profile->String(u"Templates", u"Last"), two);
}

// The list starts in the order of the profile, b, c, a, which is neither ascending nor descending.
// The first click therefore has to sort to a, b, c, and the second one turns this to c, b, a.
TEST_F(TemplatesPageTest, ClickingAColumnTwiceReversesTheOrder) {
  std::u16string a = WriteProject("a.qvproject"), b = WriteProject("b.qvproject"), c = WriteProject("c.qvproject");
  AddRecent({b, c, a});
  Open();
  page->SelectPage(1);
  HWND list = Control(iPageTemplates::kRecentList);
  EXPECT_EQ(ListRows(), (std::vector<std::u16string>{b, c, a}));
  // A real header click reaches the list's parent as a notification, and this one is built by hand
  // with the column in iSubItem. It can be sent twice unchanged, so the direction must be
  // remembered by the page.
  NMLISTVIEW click{};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = iPageTemplates::kRecentList;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iSubItem = 0;
  SendMessageW(GetParent(list), WM_NOTIFY, iPageTemplates::kRecentList, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(ListRows(), (std::vector<std::u16string>{a, b, c}));
  SendMessageW(GetParent(list), WM_NOTIFY, iPageTemplates::kRecentList, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(ListRows(), (std::vector<std::u16string>{c, b, a}));
}

TEST_F(TemplatesPageTest, AFailedCallLeavesThePageInvalid) {
  WriteTemplate("default.qvconfig");
  // The call is still made and recorded once, and hiding the page succeeds. Only Validate shows
  // the failure, because a refused file does not count as applied.
  site.answer = E_FAIL;
  Open();
  Click(iPageTemplates::kNewProject);
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(page->Validate(), S_FALSE);
}

// Carries what the timer saw out of the modal loop to the test, which can go on only after the
// frame is closed.
struct ModalSeen {
  std::u16string caption;
  bool tabsShown = false;
};
// A timer procedure gets no pointer of the caller's, so the result goes through this global. It is
// null whenever no test is waiting for a frame.
ModalSeen *g_modal = nullptr;

// Runs inside the modal loop. The active window counts as the frame only if it contains the "New
// project" button, at whatever depth. Until then the function returns early and the timer simply
// tries again.
void CALLBACK LookAtTheModalFrame(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  if (!frame || !g_modal) return;
  HWND radio = nullptr;
  EnumChildWindows(frame, [](HWND child, LPARAM found) -> BOOL {
    // Returning TRUE goes on with the next child window, FALSE ends the search once the handle is
    // stored.
    if (GetDlgCtrlID(child) != iPageTemplates::kNewProject) return TRUE;
    *reinterpret_cast<HWND *>(found) = child;
    return FALSE;
  }, reinterpret_cast<LPARAM>(&radio));
  if (!radio) return;
  // The timer is stopped before the frame is told to close, so the look is taken once. It has no
  // window, so it is known only by the id passed in.
  KillTimer(nullptr, timer);
  WCHAR caption[64] = {};
  GetWindowTextW(frame, caption, 64);
  g_modal->caption = caption;
  // A window counts as visible only if all its parents are visible too, so this one test covers
  // the tab page and the frame as well.
  g_modal->tabsShown = IsWindowVisible(radio) != FALSE;
  // The message is posted, so this procedure returns first and the frame's own loop takes it up
  // afterwards. IDOK is also the result the test expects from the modal call.
  PostMessageW(frame, WM_COMMAND, IDOK, 0);
}

// The page helpers over the tabbed page: the title object, the scripting object and the
// modal page frame.
TEST_F(TemplatesPageTest, TheTitleObjectScriptObjectAndModalFrameServeTheTabbedPage) {
  std::u16string file = WriteTemplate("default.qvconfig");
  page = new iPageTemplates;
  page->SetHost(static_cast<IProfileW *>(profile));
  page->SetPageSite(&site);
  IPageTitle *title = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPageTitle, reinterpret_cast<void **>(&title)), S_OK);
  WCHAR text[64] = {};
  ASSERT_EQ(title->GetPageTitle(text, 64), S_OK);
  EXPECT_EQ(std::u16string(text), u"Project templates");
  title->Release();

  auto *object = new iPropertyPageDispatch(page);
  IDispatch *dispatch = object->AsDispatch();
  ShowWindow(top, SW_SHOWNA);
  ModalSeen seen;
  g_modal = &seen;
  // The timer must run before the modal call, which does not return until the frame is closed.
  // Nothing else in the test closes it.
  SetTimer(nullptr, 0, 20, LookAtTheModalFrame);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"DoModal");
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  VARIANT owner;
  VariantInit(&owner);
  owner.vt = VT_I4;
  // The owner travels as a 32-bit number. That loses nothing, because Windows window handles use
  // only their low 32 bits.
  owner.lVal = static_cast<LONG>(reinterpret_cast<LONG_PTR>(top));
  DISPPARAMS params{&owner, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  // The structure lives on this test's stack, so the global is cleared at once. A late timer tick
  // then finds null and does nothing.
  g_modal = nullptr;
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, IDOK);
  EXPECT_EQ(seen.caption, u"Project templates") << "the frame takes the page's title";
  EXPECT_TRUE(seen.tabsShown) << "the tab pages are made inside the frame";
  // The scripting object is separated from the page while the page still exists; the page itself
  // is released later in TearDown.
  object->Detach();
  dispatch->Release();
}

TEST_F(TemplatesPageTest, TheTabsAndTheirControlsFollowThePagesSize) {
  Open();
  // The list is measured although its tab was never selected, so the page has to lay out both tabs
  // and not just the one in front.
  HWND list = Control(iPageTemplates::kRecentList), combo = Control(iPageTemplates::kProjectCombo);
  RECT listBefore{}, comboBefore{};
  GetWindowRect(list, &listBefore);
  GetWindowRect(combo, &comboBefore);
  // Open gave the page 600 by 400, so this adds 100 in width and 80 in height. The checks compare
  // sizes, not positions, because the window rectangles are in screen coordinates.
  RECT bigger{0, 0, 700, 480};
  ASSERT_EQ(page->Move(&bigger), S_OK);
  RECT listAfter{}, comboAfter{};
  GetWindowRect(list, &listAfter);
  GetWindowRect(combo, &comboAfter);
  EXPECT_EQ(listAfter.right - listAfter.left, listBefore.right - listBefore.left + 100) << "the list grows both ways";
  EXPECT_EQ(listAfter.bottom - listAfter.top, listBefore.bottom - listBefore.top + 80);
  EXPECT_EQ(comboAfter.right - comboAfter.left, comboBefore.right - comboBefore.left + 100) << "wider only";
  EXPECT_EQ(comboAfter.bottom - comboAfter.top, comboBefore.bottom - comboBefore.top);
}

// The host's translator: a German word for each English text, with the groups it was asked in.
class TranslatingProfile final : public qvtest::FakeProfile, public ITranslateStringW {
 public:
  explicit TranslatingProfile(IQVXmlDocument *document) : FakeProfile(document) {}
  // Adds the translator to what the base class offers. The page can thus reach it from the same
  // host object that gives it the profile.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITranslateStringW)) {
      *ppv = static_cast<ITranslateStringW *>(this);
      AddRef();
      return S_OK;
    }
    return FakeProfile::QueryInterface(riid, ppv);
  }
  // Both bases declare AddRef and Release. Passing them to FakeProfile keeps one count for the
  // object, whichever interface it is held by.
  ULONG AddRef() override { return FakeProfile::AddRef(); }
  ULONG Release() override { return FakeProfile::Release(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // The group is recorded before the search, so requests without a match are checked as well. The
  // returned pointer belongs to the entry in words and stays valid as long as that list is
  // unchanged. Without a match the output is left as it was.
  HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **translation) override {
    groups.push_back(group ? group : u"");
    for (const auto &[english, german] : words)
      if (text && english == text) {
        *translation = german.c_str();
        return S_OK;
      }
    return S_FALSE;
  }
  std::vector<std::pair<std::u16string, std::u16string>> words{
      {u"Templates", u"Vorlagen"},         {u"Recent files", u"Zuletzt verwendet"},
      {u"New project", u"Neues Projekt"}, {u"Use template", u"Vorlage verwenden"}};
  std::vector<std::u16string> groups;
};

// The tab pages are made after the page's own texts: each one is translated when it is made,
// its caption before it labels its tab.
TEST_F(TemplatesPageTest, TheTabPagesAndTheirLabelsAreTranslated) {
  auto *translating = new TranslatingProfile(settings);
  // The templates folder was set on the old profile, so the paths are copied before that one is
  // released.
  translating->paths = profile->paths;
  profile->Release();
  // The fixture's pointer now owns the new object and TearDown releases it; translating is only a
  // second, borrowed name for it.
  profile = translating;
  Open();
  ASSERT_EQ(page->PageCount(), 2u);
  EXPECT_EQ(Text(iPageTemplates::kNewProject), u"Neues Projekt");
  EXPECT_EQ(Text(iPageTemplates::kUseTemplate), u"Vorlage verwenden");
  EXPECT_EQ(Text(iPageTemplates::kExistingProject), u"Load existing project") << "no translation: as designed";
  // The tab control is no part of a tab page but stands beside it in the common parent window, so
  // it is looked up from there.
  HWND tab = GetDlgItem(GetParent(page->Page(0).window), iPageTemplates::kTabControl);
  ASSERT_NE(tab, nullptr);
  std::vector<std::u16string> labels;
  for (int i = 0; i < static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)); ++i) {
    WCHAR label[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = label;
    item.cchTextMax = 64;
    SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    labels.push_back(label);
  }
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"Vorlagen", u"Zuletzt verwendet"}));
  // Without this check the loop below would also pass if the translator had never been asked.
  ASSERT_FALSE(translating->groups.empty());
  for (const auto &group : translating->groups) EXPECT_EQ(group, u"kern.plugins");
}

// The script member "Visible": false without a window and with a hidden one, true when shown.
TEST_F(TemplatesPageTest, VisibleAnswersABooleanOfTheWindowsVisibility) {
  page = new iPageTemplates;
  page->SetHost(static_cast<IProfileW *>(profile));
  page->SetPageSite(&site);
  DISPID id = 0;
  BSTR name = SysAllocString(u"Visible");
  // The id is asked for while no window exists, and the same id serves all later reads, so it must
  // not depend on the page's state.
  ASSERT_EQ(page->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  // Reads the property anew at each call and checks its type. The comparison is with VARIANT_TRUE,
  // which is -1, so a plain 1 would count as false.
  auto visible = [&] {
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    EXPECT_EQ(page->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    return result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE;
  };
  EXPECT_FALSE(visible()) << "no window";
  RECT area{0, 0, 600, 400};
  ASSERT_EQ(page->Activate(top, &area, FALSE), S_OK);
  // The host window is shown before the page, because a child of a hidden window is not visible to
  // Windows even when it was shown itself.
  ShowWindow(top, SW_SHOWNA);
  ASSERT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(visible()) << "hidden";
  ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  EXPECT_TRUE(visible()) << "shown";
}

// Each tab's page window.
TEST_F(TemplatesPageTest, BothTabsLookAsDesigned) {
  // The template and one recent project are needed before Open, so that the page is filled and its
  // list has the row that is overwritten further down.
  WriteTemplate("default.qvconfig");
  std::u16string recent = WriteProject("recent.qvproject");
  AddRecent({recent});
  Open();
  Click(iPageTemplates::kNewProject);
  // Paths of the temporary folder differ between runs: the lines show fixed texts.
  SetWindowTextW(Control(iPageTemplates::kLastProjectLine), u"/projects/Manual.qvproject");
  HWND combo = Control(iPageTemplates::kProjectCombo);
  // Emptying the box drops the real path. The fixed one is then added as the only entry and
  // selected, as the closed box draws just its selection.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"/projects/Manual.qvproject"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  usertest::ExpectMatchesGolden(page->Page(0).window, "templatespage_templates");
  // The first picture is taken before the tabs are switched, so each page is compared while it is
  // the one in front.
  page->SelectPage(1);
  HWND list = Control(iPageTemplates::kRecentList);
  // The zeroed structure addresses column 0, and the message names row 0. That is the only row, as
  // one recent project was added, so no real path remains in the picture.
  LVITEMW row{};
  row.pszText = const_cast<WCHAR *>(u"/projects/Manual.qvproject");
  SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&row));
  usertest::ExpectMatchesGolden(page->Page(1).window, "templatespage_recent");
}

}  // namespace
