// The settings dialog's framework without its windows: selecting pages and the buttons it
// enables, the state and hint of a page by user mode, the page site, the user mode, the
// placement values and applying the settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <win32/win32.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/dlgsettings.h"
#include "support/fakeprofile.h"

namespace {

// A page of the tests: valid or not with a hint, optionally a wizard page.
class TestPage : public bUnk, public IPropertyPage, public IPropertyValidate, public IPropertyValidateWizard, public biNode {
 public:
  explicit TestPage(std::u16string title) : title(std::move(title)) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The wizard interface is offered only while the wizard flag is set. The flag is read at each
    // query, so a test can turn a page into a wizard page after it has joined the tree and the
    // list.
    if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidate)) *ppv = static_cast<IPropertyValidate *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidateWizard) && wizard) *ppv = static_cast<IPropertyValidateWizard *>(this);
    else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT SetPageSite(IPropertyPageSite *s) override {
    // The site is kept without a reference, so the pointer says nothing about whether the site
    // still exists.
    site = s;
    return S_OK;
  }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override {
    ++deactivated;
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // The caller frees the title with CoTaskMemFree, so it has to come from the COM allocator. The
    // extra character is the terminator, which copy_n takes along.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
    std::copy_n(title.c_str(), title.size() + 1, info->pszTitle);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  // S_FALSE is a success code: a caller has to compare with S_OK, since SUCCEEDED would take an
  // invalid page for a valid one. The wizard answers below work the same way.
  HRESULT Validate() override { return valid ? S_OK : S_FALSE; }
  HRESULT GetHint(WCHAR **out) override {
    // Without a hint the call fails and leaves the out pointer as it was.
    if (hint.empty()) return E_FAIL;
    *out = static_cast<WCHAR *>(CoTaskMemAlloc((hint.size() + 1) * sizeof(WCHAR)));
    std::copy_n(hint.c_str(), hint.size() + 1, *out);
    return S_OK;
  }
  HRESULT LoadValues() override { return S_OK; }
  HRESULT SaveValues() override {
    ++saved;
    return S_OK;
  }

  HRESULT CanFinish() override { return canFinish ? S_OK : S_FALSE; }
  HRESULT CanCancel() override { return S_OK; }
  HRESULT CanGoBack() override { return canBack ? S_OK : S_FALSE; }
  HRESULT CanGoNext() override { return canNext ? S_OK : S_FALSE; }

  void Add(TestPage *child) { AddChild(static_cast<INodeEx *>(child)); }

  std::u16string title, hint;
  bool valid = true, wizard = false, canFinish = true, canBack = true, canNext = true;
  IPropertyPageSite *site = nullptr;
  int deactivated = 0, saved = 0;
};

// The core's frame as the tests see it: counts the calls to apply the settings.
class RecordingFrameClient : public bUnk, public IFrameClient {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A null ppv is not written to here but passed on to the base class.
    if (ppv && IsEqualGuid(riid, IID_IFrameClient)) {
      *ppv = static_cast<IFrameClient *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetFrameHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetMenu(HMENU *) override { return E_NOTIMPL; }
  HRESULT OnCommand(IUnknown *, UINT) override { return E_NOTIMPL; }
  HRESULT GetCommandState(IUnknown *, UINT, ICommandState2 *) override { return E_NOTIMPL; }
  HRESULT QueryClose() override { return E_NOTIMPL; }
  HRESULT IsBusy() override { return E_NOTIMPL; }
  HRESULT Start() override { return E_NOTIMPL; }
  HRESULT ApplySettings() override {
    ++applied;
    return S_OK;
  }
  HRESULT ProcessCommandLine(const WCHAR *) override { return E_NOTIMPL; }
  int applied = 0;
};

// A host offering a profile and the frame client.
class TestHost : public bUnk, public IHostDepends {
 public:
  // The host owns one reference to each of the two objects and drops both in its destructor. Tests
  // read the profile and the client through the host, so they must do so before releasing it.
  TestHost() : profile(new qvtest::FakeProfile), client(new RecordingFrameClient) {}
  ~TestHost() override {
    profile->Release();
    client->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  // Each object answers for itself through its own QueryInterface, which adds the caller's
  // reference. Any other identifier gets E_NOINTERFACE and a null pointer.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IFrameClient)) return client->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  qvtest::FakeProfile *profile;
  RecordingFrameClient *client;
};

// The dialog over a given tree, recording what it enables and shows.
class TestDialog : public bDlgSettings {
 public:
  TestDialog() : bDlgSettings(nullptr) {}
  // Hands the caller its own reference to the tree; treeRoot itself is a plain pointer that owns
  // none. While it is null the build fails, which is the state of a Fixture made with 0 pages
  // until the test sets a root.
  HRESULT BuildSettingsTree(INode **out, int) override {
    if (!treeRoot) return E_FAIL;
    treeRoot->AddRef();
    *out = treeRoot;
    ++built;
    return S_OK;
  }
  // Records the state in the map instead of touching a window, and reports success.
  int EnableControl(UINT id, int enable) override {
    controls[id].enabled = enable != 0;
    return 1;
  }
  int ShowControl(UINT id, int show) override {
    controls[id].shown = show != 0;
    return 1;
  }
  void AddEntry(IPropertyPage *page) {
    // This reference belongs to the list entry; the test keeps its own besides.
    page->AddRef();
    Pages().Add(PP_SHOW{page, nullptr});
  }
  struct State {
    // Reading the map with [] creates a missing entry, so a control the dialog never touched
    // counts as enabled and shown.
    bool enabled = true, shown = true;
  };
  std::map<UINT, State> controls;
  INode *treeRoot = nullptr;
  int built = 0;
};

struct Fixture {
  // Builds a flat tree: page 0 is the root and the others are its direct children. A count of 3
  // gives A with the children B and C, and the list holds them in the same order. A count of 0
  // gives a dialog without tree or pages.
  Fixture(int count) {
    for (int i = 0; i < count; ++i) pages.push_back(new TestPage(std::u16string(1, static_cast<char16_t>(u'A' + i))));
    for (int i = 1; i < count; ++i) pages[0]->Add(pages[i]);
    dialog = new TestDialog;
    if (count) {
      // The root has to be set before the tree is asked for, because BuildSettingsTree returns
      // E_FAIL while it is null.
      dialog->treeRoot = static_cast<INodeEx *>(pages[0]);
      dialog->EnsureSettingsTree();
    }
    for (TestPage *page : pages) dialog->AddEntry(page);
  }
  ~Fixture() {
    // Clearing calls Deactivate on the pages, so it comes first, while they are certainly alive.
    // The dialog goes next, and the references from new are dropped last. A test may have cleared
    // the list already; clearing it again must do no harm.
    dialog->ClearPages();
    dialog->Release();
    if (!pages.empty()) static_cast<INodeEx *>(pages[0])->Release();
    for (size_t i = 1; i < pages.size(); ++i) pages[i]->Release();
  }
  std::vector<TestPage *> pages;
  TestDialog *dialog;
};

struct SelectCase {
  const char *name;
  int pages;
  int invalid;  // -1: none
  int wizard;   // -1: none; that page refuses Back and allows Next and Finish
  // Selected one after another; the expected values describe the state after the last.
  std::vector<int> selections;
  bool backShown, backEnabled, nextShown, nextEnabled, okEnabled;
};

class SelectPageCases : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectPageCases, EnablesTheButtonsOfTheSelection) {
  const SelectCase &c = GetParam();
  Fixture f(c.pages);
  // The flags are set after the pages joined the dialog but before the first selection, so
  // SelectPage meets them when it asks the pages.
  if (c.invalid >= 0) f.pages[c.invalid]->valid = false;
  if (c.wizard >= 0) {
    f.pages[c.wizard]->wizard = true;
    f.pages[c.wizard]->canBack = false;
  }
  for (int index : c.selections) f.dialog->SelectPage(index, 1);
  auto &controls = f.dialog->controls;
  EXPECT_EQ(controls[kSettingsBack].shown, c.backShown);
  EXPECT_EQ(controls[kSettingsNext].shown, c.nextShown);
  // The enabled state of a hidden button is left open, so the table's value for it has no meaning.
  if (c.backShown) {
    EXPECT_EQ(controls[kSettingsBack].enabled, c.backEnabled);
  }
  if (c.nextShown) {
    EXPECT_EQ(controls[kSettingsNext].enabled, c.nextEnabled);
  }
  EXPECT_EQ(controls[kSettingsOk].enabled, c.okEnabled);
}

// Index 7 lies outside three pages and drops the selection of 1: Back is off and Next on, as for
// the first page. The last two cases share an invalid page 2 and select page 1. Without a wizard,
// Next and OK go off although page 1 itself is valid. As a wizard page with canBack false, page 1
// decides alone: Back is off, while Next and OK stay on.
INSTANTIATE_TEST_SUITE_P(
    SettingsDialog, SelectPageCases,
    ::testing::Values(
        SelectCase{"OneValidPageHidesBackAndNext", 1, -1, -1, {0}, false, false, false, false, true},
        SelectCase{"OneInvalidPageDisablesOk", 1, 0, -1, {0}, false, false, false, false, false},
        SelectCase{"SeveralWithNoneSelected", 3, -1, -1, {1, 7}, true, false, true, true, true},
        SelectCase{"TheFirstOfSeveral", 3, -1, -1, {0}, true, false, true, true, true},
        SelectCase{"TheLastOfSeveral", 3, -1, -1, {2}, true, true, true, false, true},
        SelectCase{"AnInvalidTreeStopsNextAndOk", 3, 2, -1, {1}, true, true, true, false, false},
        SelectCase{"AWizardPageDecides", 3, 2, 1, {1}, true, false, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct HintCase {
  const char *name;
  DWORD mode;
  bool valid;
  const char16_t *hint;
};

class PageHintCases : public ::testing::TestWithParam<HintCase> {};

TEST_P(PageHintCases, TheHeaderShowsTheHintOfAnInvalidPageByUserMode) {
  const HintCase &c = GetParam();
  Fixture f(2);
  f.dialog->SetUserMode(c.mode, 0);
  f.pages[1]->valid = c.valid;
  // The hint is there even for the valid page, so an empty header in that case comes from the
  // validity and not from a missing hint.
  f.pages[1]->hint = u"Fill in the name";
  // The returned state follows the validity alone; the user mode only decides whether the hint is
  // shown.
  EXPECT_EQ(f.dialog->UpdatePageState(f.pages[1]), c.valid ? 1 : 0);
  EXPECT_EQ(std::u16string(f.dialog->HeaderVariable(u"PageHint")), c.hint);
}

// The hint appears for modes 1 to 99. The cases take both ends of that range and the neighbours
// just outside it, 0 and 100.
INSTANTIATE_TEST_SUITE_P(SettingsDialog, PageHintCases,
                         ::testing::Values(HintCase{"DefaultModeShowsNoHint", 0, false, u""},
                                           HintCase{"NormalModeShowsTheHint", 1, false, u"Fill in the name"},
                                           HintCase{"LastFreeModeShowsTheHint", 99, false, u"Fill in the name"},
                                           HintCase{"FixedModeShowsNoHint", 100, false, u""},
                                           HintCase{"AValidPageClearsTheHint", 1, true, u""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsDialog, SelectingSetsThePageNumbersOfTheHeader) {
  Fixture f(3);
  f.dialog->SelectPage(1, 0);
  // The index counts from 0 and the header from 1, so index 1 shows as "2".
  EXPECT_EQ(std::u16string(f.dialog->HeaderVariable(u"NumPage")), u"2");
  EXPECT_EQ(std::u16string(f.dialog->HeaderVariable(u"PageCount")), u"3");
  EXPECT_EQ(f.dialog->CurrentIndex(), 1);
}

TEST(SettingsDialog, ThePageSiteRefusesOnceItsDialogIsGone) {
  auto *dialog = new TestDialog;
  IPropertyPageSite *site = nullptr;
  ASSERT_EQ(dialog->QueryInterface(IID_IPropertyPageSite, reinterpret_cast<void **>(&site)), S_OK);
  EXPECT_EQ(site->OnStatusChange(PROPPAGESTATUS_DIRTY), S_FALSE);
  // This was the only reference to the dialog, so it is destroyed here. The site has its own
  // lifetime and stays callable through the test's reference, but from now on it answers E_FAIL
  // instead of S_FALSE.
  dialog->Release();
  EXPECT_EQ(site->OnStatusChange(PROPPAGESTATUS_DIRTY), E_FAIL);
  IUnknown *container = nullptr;
  EXPECT_EQ(site->GetPageContainer(&container), E_FAIL);
  MSG msg{};
  EXPECT_EQ(site->TranslateAccelerator(&msg), E_FAIL);
  site->Release();
}

TEST(SettingsDialog, TheUserModeComesFromTheProfileUnlessItIsFixed) {
  auto *host = new TestHost;
  // SetHost reads this value from the profile, which makes the user mode 4.
  host->profile->values[1] = 4;
  Fixture f(1);
  f.dialog->SetHost(static_cast<IHostDepends *>(host));
  EXPECT_EQ(f.dialog->UserMode(), 4u);
  EXPECT_EQ(f.dialog->ShowsTreeIcons(), 1);
  f.dialog->SetUserMode(100, 0);
  // The profile still holds 4, yet the mode stays at 100: setting a host does not replace a fixed
  // mode.
  f.dialog->SetHost(static_cast<IHostDepends *>(host));
  EXPECT_EQ(f.dialog->UserMode(), 100u);
  // The call returns the mode it replaces, so 100 comes back while 2 takes effect.
  EXPECT_EQ(f.dialog->SetUserMode(2, 1), 100u);
  EXPECT_EQ(f.dialog->UserMode(), 2u);
  // The dialog lives until f leaves the scope, which is after the host's release below, so it has
  // to let go of the host first.
  f.dialog->SetHost(nullptr);
  host->Release();
}

TEST(SettingsDialog, ApplyingStoresEveryPageAndTellsTheCoreOnce) {
  auto *host = new TestHost;
  Fixture f(3);
  f.dialog->SetHost(static_cast<IHostDepends *>(host));
  f.dialog->ApplySettings(1);
  for (TestPage *page : f.pages) EXPECT_EQ(page->saved, 1) << std::string(page->title.begin(), page->title.end());
  // The dialog reaches the client through the host's QueryHostInterface. Three pages are saved,
  // but the count must be 1, not 3.
  EXPECT_EQ(host->client->applied, 1);
  f.dialog->SetHost(nullptr);
  host->Release();
}

TEST(SettingsDialog, ClearingDeactivatesThePagesAndReleasesTheTree) {
  Fixture f(2);
  f.dialog->ClearPages();
  EXPECT_EQ(f.dialog->Pages().Count(), 0u);
  EXPECT_EQ(f.dialog->Root(), nullptr);
  // The pages can still be read after the clearing because the fixture holds its own references to
  // them.
  EXPECT_EQ(f.pages[0]->deactivated, 1);
  EXPECT_EQ(f.pages[1]->deactivated, 1);
}

TEST(SettingsDialog, AReleasedEntryStaysInTheListEmpty) {
  Fixture f(2);
  // The first call empties entry 1, the second meets the entry already empty, and the third names
  // an index beyond the two entries. The last two must change nothing. Keeping the empty entry in
  // place leaves the indexes of the other pages as they were.
  ReleasePageEntry(f.dialog->Pages(), 1);
  ReleasePageEntry(f.dialog->Pages(), 1);
  ReleasePageEntry(f.dialog->Pages(), 5);
  ASSERT_EQ(f.dialog->Pages().Count(), 2u);
  EXPECT_EQ(f.dialog->Pages()[1].page, nullptr);
  EXPECT_EQ(f.dialog->Pages()[1].placeholder, nullptr);
}

}  // namespace

namespace {

// A (B (C)): the header's path to each page.
TEST(SettingsDialog, TheHeaderShowsThePathToTheSelectedPage) {
  // The fixture builds only flat trees, so this test starts with no pages and makes its own chain
  // three levels deep.
  Fixture f(0);
  std::vector<TestPage *> tree{new TestPage(u"A"), new TestPage(u"B"), new TestPage(u"C")};
  tree[0]->Add(tree[1]);
  tree[1]->Add(tree[2]);
  f.dialog->treeRoot = static_cast<INodeEx *>(tree[0]);
  f.dialog->EnsureSettingsTree();
  for (TestPage *page : tree) f.dialog->AddEntry(page);
  struct {
    int index;
    const char16_t *path;
  } const cases[] = {{2, u"A / B / C"}, {0, u"A"}, {1, u"A / B"}, {9, u""}};
  for (const auto &c : cases) {
    f.dialog->SelectPage(c.index, 0);
    EXPECT_EQ(std::u16string(f.dialog->HeaderVariable(u"Plugin")), c.path) << c.index;
  }
  // The fixture's own page vector is empty, so its destructor releases none of these pages. The
  // test clears the list while they are alive and then drops its three references itself.
  f.dialog->ClearPages();
  static_cast<INodeEx *>(tree[0])->Release();
  tree[1]->Release();
  tree[2]->Release();
}

}  // namespace
