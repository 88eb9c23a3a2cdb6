// The settings dialog with its windows (headless): a burst of validation notices costs one
// rebuild, and only the dialog they were posted to drops them; pane controls are found but
// not the pages' own; the stored placement is restored within limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <interfaces/helpsystem.h>
#include "coretexts.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/dlgplugin.h"
#include "settings/dlgsettings.h"
#include "settings/settingskeys.h"
#include "windows/wndutil.h"
#include "support/fakeprofile.h"
#include "user/golden.h"

namespace {

// Binds the texts and registers the window class once per process. Both must be done before the
// first dialog is created.
void BindCoreTexts() {
  static bool bound = false;
  if (!bound) {
    CoreTexts().Bind(GetModuleHandleW(nullptr));
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
  }
  bound = true;
}

// Handles what is in the queue and returns as soon as it is empty. Posted messages, such as the
// validation notices, take effect only here, so a test calls it before looking at their results.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A page whose window in the page area holds one control with id 4242.
class WindowPage : public bUnk, public IPropertyPage, public IPropertyValidate, public IPersist, public biNode {
 public:
  explicit WindowPage(std::u16string title) : title(std::move(title)) {}
  ~WindowPage() override {
    // Covers a page that is released without having been deactivated.
    if (window) DestroyWindow(window);
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IPersist is offered only while hasClass is set, so a test can give a page an identity or
    // take it away. Both node interfaces get the INodeEx pointer.
    if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidate)) *ppv = static_cast<IPropertyValidate *>(this);
    else if (IsEqualGuid(riid, IID_IPersist) && hasClass) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Validate() override { return hint.empty() ? S_OK : S_FALSE; }
  // The text is allocated with its terminator and belongs to the caller, who frees it with
  // CoTaskMemFree. A valid page has no hint and fails here.
  HRESULT GetHint(WCHAR **out) override {
    if (hint.empty()) return E_FAIL;
    *out = static_cast<WCHAR *>(CoTaskMemAlloc((hint.size() + 1) * sizeof(WCHAR)));
    std::copy_n(hint.c_str(), hint.size() + 1, *out);
    return S_OK;
  }
  HRESULT LoadValues() override { return S_OK; }
  HRESULT SaveValues() override { return S_OK; }
  // Kept without a reference, purely so that tests can notify the dialog through it or see whether
  // it was set.
  HRESULT SetPageSite(IPropertyPageSite *s) override {
    site = s;
    return S_OK;
  }
  // Makes the window on the first call only and leaves it hidden, as WS_VISIBLE is missing; Show
  // brings it up. A repeated call keeps the existing window.
  HRESULT Activate(HWND parent, LPCRECT, BOOL) override {
    if (!window) {
      window = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 200, 120, parent, nullptr, nullptr, nullptr);
      CreateWindowExW(0, u"BUTTON", title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, window,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(4242)), nullptr, nullptr);
    }
    return window ? S_OK : E_FAIL;
  }
  HRESULT Deactivate() override {
    if (window) DestroyWindow(window);
    // Clearing the handle lets a later Activate build a new window and keeps the destructor from
    // destroying this one twice.
    window = nullptr;
    return S_OK;
  }
  // The caller owns the title. The size is the one Activate gives the window.
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
    std::copy_n(title.c_str(), title.size() + 1, info->pszTitle);
    info->size = SIZE{200, 120};
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT command) override {
    if (window) ShowWindow(window, command);
    return S_OK;
  }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  HRESULT GetClassID(CLSID *out) override {
    *out = clsid;
    return S_OK;
  }

  void Add(WindowPage *child) { AddChild(static_cast<INodeEx *>(child)); }

  bool hasClass = false;  // answers IPersist with clsid
  CLSID clsid{};
  std::u16string title, hint;  // a page with a hint is invalid
  HWND window = nullptr;
  IPropertyPageSite *site = nullptr;
};

// Help addresses by class identifier text; records what it was asked to show.
class FakeHelp : public bUnk, public IHelpSystem {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IHelpSystem)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IHelpSystem *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  // On entry the size is the buffer's capacity in characters, on success the length without the
  // terminator. "help/page.htm" has 13 characters, so a capacity of 13 is too small and 14 is
  // enough.
  HRESULT GetHelpURL(DWORD, const WCHAR *clsid, WCHAR *buffer, ULONG *size) override {
    auto found = urls.find(clsid);
    if (found == urls.end()) return E_INVALIDARG;
    if (found->second.size() >= *size) return TYPE_E_BUFFERTOOSMALL;
    std::copy_n(found->second.c_str(), found->second.size() + 1, buffer);
    *size = static_cast<ULONG>(found->second.size());
    return S_OK;
  }
  // One switch for all addresses: it stands for a help system that knows a topic but will not show
  // it.
  HRESULT CheckURL(const WCHAR *) override { return accepts ? S_OK : E_INVALIDARG; }
  HRESULT ShowURL(HWND owner, const WCHAR *url) override {
    shown.push_back(url);
    owners.push_back(owner);
    return S_OK;
  }
  std::map<std::u16string, std::u16string> urls;
  bool accepts = true;
  std::vector<std::u16string> shown;
  std::vector<HWND> owners;
};

// Gives the dialog its services. QueryInterface offers only IHostDepends; the profile and the help
// system are reached through QueryHostInterface.
class ProfileHost : public bUnk, public IHostDepends {
 public:
  ProfileHost() : profile(new qvtest::FakeProfile), help(new FakeHelp) {}
  ~ProfileHost() override {
    profile->Release();
    help->Release();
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
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    // Without withHelp the dialog finds no help system at all, which is the normal state in these
    // tests.
    if (IsEqualGuid(riid, IID_IHelpSystem) && withHelp) return help->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  qvtest::FakeProfile *profile;
  FakeHelp *help;
  bool withHelp = false;
};

// Tree on the left of the page area, the button bar below; counts its tree fills.
class WindowDialog : public bDlgSettings {
 public:
  // Takes its own reference on the root, so the tree lives until the dialog is destroyed even if
  // the test has released its pages.
  explicit WindowDialog(INode *root) : bDlgSettings(&CoreTexts()), treeRoot(root) { treeRoot->AddRef(); }
  ~WindowDialog() override { treeRoot->Release(); }
  HRESULT GetClassID(CLSID *out) override {
    // Without a class the dialog has no help topic of its own to fall back on.
    if (!hasClass) return E_NOTIMPL;
    *out = kDialogClass;
    return S_OK;
  }
  static constexpr CLSID kDialogClass{0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};
  bool hasClass = false;
  HRESULT BuildSettingsTree(INode **out, int) override {
    // This reference is for the caller and is separate from the one the dialog holds.
    treeRoot->AddRef();
    *out = treeRoot;
    AttachPages(treeRoot);
    return S_OK;
  }
  // Splits the dialog into panes by control id and then lets the base class finish. The optional
  // panes depend on flags read here, so a test must set them before Open.
  int LayoutPanes() override {
    split.AddPaneRight(this, 50);

    split.AddPaneRight(this, 52);
    if (withMenuBar) split.AddPaneAbove(this, 51);
    split.AddPaneBelow(this, 54);
    if (withHeader) split.AddPaneAbove(this, 55);
    return bDlgSettings::LayoutPanes();
  }
  bool withHeader = false;
  bool withMenuBar = false;
  // Overridden as a probe: the base class asks this once for each tree fill, so the counter tells
  // how often the tree was built.
  int ShowsTreeIcons() override {
    ++fills;
    return 0;
  }
  // Creates the window from the template, hidden at first. A missing template gives false.
  bool Open() {
    DWORD size = 0;
    auto *dialog = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(122, &size));
    return dialog && CreateIndirect(dialog, nullptr);
  }
  INode *treeRoot;
  int fills = 0;
};

// A (B, C).
class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    // The pages get the indexes A 0, B 1 and C 2 in the dialog's list, which the tests use with
    // SelectPage.
    for (const char16_t *name : {u"A", u"B", u"C"}) pages.push_back(new WindowPage(name));
    pages[0]->Add(pages[1]);
    pages[0]->Add(pages[2]);
    host = new ProfileHost;
  }
  // Windows go first, then each dialog loses its host and is released. Only after the remaining
  // messages are handled do the pages and the host follow, since the dialogs use both.
  void TearDown() override {
    for (WindowDialog *dialog : dialogs) {
      if (dialog->GetHwnd()) DestroyWindow(dialog->GetHwnd());
      dialog->SetHost(nullptr);
      dialog->Release();
    }
    Pump();
    static_cast<INodeEx *>(pages[0])->Release();
    for (size_t i = 1; i < pages.size(); ++i) pages[i]->Release();
    host->Release();
  }
  WindowDialog *Open() {
    auto *dialog = new WindowDialog(static_cast<INodeEx *>(pages[0]));
    // Registered before it is opened, so TearDown cleans up even when opening fails.
    dialogs.push_back(dialog);
    dialog->SetHost(static_cast<IHostDepends *>(host));
    EXPECT_TRUE(dialog->Open());
    Pump();
    return dialog;
  }
  std::vector<WindowPage *> pages;
  std::vector<WindowDialog *> dialogs;
  ProfileHost *host = nullptr;
};

TEST_F(SettingsWindow, OpeningFillsTheTreeWithEveryPage) {
  WindowDialog *dialog = Open();
  EXPECT_EQ(dialog->fills, 1);
  EXPECT_EQ(dialog->Pages().Count(), 3u);
  // All three pages are activated on opening, not just the selected one.
  EXPECT_EQ(dialog->ActivatedPages(), 3);
  EXPECT_NE(dialog->GetTreeWindow(), nullptr);
}

TEST_F(SettingsWindow, ThreeValidationNoticesCauseOneRebuild) {
  WindowDialog *dialog = Open();
  // Forgets the fill made by opening, so that only rebuilds are counted.
  dialog->fills = 0;
  IPropertyPageSite *site = pages[1]->site;
  ASSERT_NE(site, nullptr);
  // The notice is only queued here. The rebuild happens in Pump, and the first one handled removes
  // the other two.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(site->OnStatusChange(PROPPAGESTATUS_VALIDATE), S_FALSE);
  Pump();
  EXPECT_EQ(dialog->fills, 1);
  EXPECT_EQ(dialog->Pages().Count(), 3u);
}

TEST_F(SettingsWindow, AnotherDialogKeepsItsOwnValidationNotice) {
  WindowDialog *first = Open();
  WindowDialog *second = Open();
  first->fills = second->fills = 0;
  // Two notices for the first dialog and one for the second. If the duplicates were dropped
  // without regard to the window, the second dialog would lose its only notice and its count would
  // stay 0.
  PostMessageW(first->GetHwnd(), WM_QV_PAGEVALIDATE, PROPPAGESTATUS_VALIDATE, 0);
  PostMessageW(first->GetHwnd(), WM_QV_PAGEVALIDATE, PROPPAGESTATUS_VALIDATE, 0);
  PostMessageW(second->GetHwnd(), WM_QV_PAGEVALIDATE, PROPPAGESTATUS_VALIDATE, 0);
  Pump();
  EXPECT_EQ(first->fills, 1);
  EXPECT_EQ(second->fills, 1);
}

// The menu bar pane shows the navigation menu of the selected page; its command selects.
TEST_F(SettingsWindow, TheMenuBarShowsTheNavigationMenuAndItsCommandSelects) {
  // Not made through Open, because withMenuBar has to be set before the panes are laid out.
  auto *dialog = new WindowDialog(static_cast<INodeEx *>(pages[0]));
  dialogs.push_back(dialog);
  dialog->withMenuBar = true;
  dialog->SetHost(static_cast<IHostDepends *>(host));
  ASSERT_TRUE(dialog->Open());
  Pump();
  HWND bar = dialog->FindControl(dialog->GetHwnd(), 51);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, dialog->MenuBar().GetHwnd());
  dialog->SelectPage(1, 1);
  EXPECT_EQ(dialog->MenuBar().Menu(), dialog->NaviMenu());
  EXPECT_EQ(GetMenuItemCount(dialog->NaviMenu()), 2);  // A's menu, then B
  EXPECT_NE(dialog->MenuBar().ActiveAccelerators(), nullptr);
  UINT commandOfC = 0;
  // The command of a page is not known in advance, so up to nine ids after the first are tried
  // until one maps to index 2, page C.
  for (UINT id = dialog->FirstNaviCommand() + 1; id < dialog->FirstNaviCommand() + 10 && !commandOfC; ++id)
    if (dialog->MenuItemToPage(id) == 2) commandOfC = id;
  ASSERT_NE(commandOfC, 0u);
  SendMessageW(dialog->GetHwnd(), WM_COMMAND, MAKEWPARAM(commandOfC, 0), 0);
  EXPECT_EQ(dialog->CurrentIndex(), 2);
  EXPECT_EQ(dialog->MenuBar().Menu(), dialog->NaviMenu());
  dialog->ClearPages();
  // Clearing the pages empties the menu, and the bar must follow to the current one and not keep a
  // stale handle.
  EXPECT_EQ(dialog->MenuBar().Menu(), dialog->NaviMenu());
  EXPECT_EQ(GetMenuItemCount(dialog->NaviMenu()), 0);
}

// Help: the page's topic, else the dialog's; the Help button only when the help system takes
// the topic; F1 and the button show it for the dialog.
TEST_F(SettingsWindow, HelpFallsBackFromThePageToTheDialog) {
  const CLSID pageClass{0xAAAA0001, 0x1, 0x2, {0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA}};
  WCHAR pageText[40], dialogText[40];
  // The fake help system is keyed by this text form of the class, so the keys have to be made the
  // same way.
  StringFromGUID2(pageClass, pageText, 40);
  StringFromGUID2(WindowDialog::kDialogClass, dialogText, 40);
  struct Case {
    const char *name;
    bool pageHelp, dialogHelp, accepts;
    const char16_t *expected;  // shown on F1; null: nothing
  };
  const Case cases[] = {
      {"the page's own", true, true, true, u"help/page.htm"},
      {"the dialog's without the page's", false, true, true, u"help/dialog.htm"},
      {"none at all", false, false, true, nullptr},
      {"refused by the help system", true, true, false, nullptr},
  };
  host->withHelp = true;
  // Every case opens a new dialog after the topics are set, because the state of the Help button
  // is checked without any further change to the help system.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host->help->urls.clear();
    host->help->shown.clear();
    host->help->owners.clear();
    host->help->accepts = c.accepts;
    if (c.pageHelp) host->help->urls[pageText] = u"help/page.htm";
    if (c.dialogHelp) host->help->urls[dialogText] = u"help/dialog.htm";
    pages[1]->hasClass = true;
    pages[1]->clsid = pageClass;
    auto *dialog = new WindowDialog(static_cast<INodeEx *>(pages[0]));
    dialogs.push_back(dialog);
    dialog->hasClass = true;
    dialog->SetHost(static_cast<IHostDepends *>(host));
    ASSERT_TRUE(dialog->Open());
    Pump();
    dialog->SelectPage(1, 1);
    HWND button = dialog->FindControl(dialog->GetHwnd(), kSettingsHelp);
    ASSERT_NE(button, nullptr);
    // The button is enabled exactly when F1 would show something, so the last two cases must have
    // it grey.
    EXPECT_EQ(IsWindowEnabled(button) != 0, c.expected != nullptr);
    SendMessageW(dialog->GetHwnd(), WM_HELP, 0, 0);
    SendMessageW(dialog->GetHwnd(), WM_COMMAND, MAKEWPARAM(kSettingsHelp, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    if (c.expected) {
      // One entry comes from WM_HELP and one from the button.
      ASSERT_EQ(host->help->shown.size(), 2u);
      EXPECT_EQ(host->help->shown[0], c.expected);
      EXPECT_EQ(host->help->shown[1], c.expected);
      EXPECT_EQ(host->help->owners[0], dialog->GetHwnd());
    } else {
      EXPECT_TRUE(host->help->shown.empty());
    }
    // The dialog's own help, asked for directly (Shift with the button).
    host->help->shown.clear();
    dialog->ShowHelp(dialog->GetHwnd(), 1);
    // Asking directly skips the page's topic, so the outcome depends only on the dialog's topic
    // and on the help system taking it.
    EXPECT_EQ(host->help->shown.size(), c.dialogHelp && c.accepts ? 1u : 0u);
    // Only the window goes here; the object stays in the list and is released by TearDown.
    DestroyWindow(dialog->GetHwnd());
    Pump();
  }
  pages[1]->hasClass = false;
}

// The dialog's minimum tracking size is the panes' minimum plus its frame; the panes leave
// the maximum open, so the system's maximum stays.
TEST_F(SettingsWindow, TheMinimumSizeComesFromThePanesAndTheFrame) {
  WindowDialog *dialog = Open();
  MINMAXINFO panes{};
  panes.ptMinTrackSize = POINT{INT_MAX, INT_MAX};
  SendMessageW(dialog->Splitter().GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&panes));
  RECT window{}, client{};
  GetWindowRect(dialog->GetHwnd(), &window);
  GetClientRect(dialog->GetHwnd(), &client);
  MINMAXINFO info{};
  // Stands for the system's own maximum, which must come back unchanged if the panes set none.
  info.ptMaxTrackSize = POINT{5000, 4000};
  SendMessageW(dialog->GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The frame is the window's width less the client width, and client.right is that width because
  // a client area starts at 0. With a pane minimum of 300, a window of 616 and a client area of
  // 600, the result is 316.
  EXPECT_EQ(info.ptMinTrackSize.x, panes.ptMinTrackSize.x + (window.right - window.left) - client.right);
  EXPECT_EQ(info.ptMinTrackSize.y, panes.ptMinTrackSize.y + (window.bottom - window.top) - client.bottom);
  if (panes.ptMaxTrackSize.x == INT_MAX || panes.ptMaxTrackSize.x == 0) {
    EXPECT_EQ(info.ptMaxTrackSize.x, 5000);
  }
  EXPECT_GT(info.ptMinTrackSize.x, 128);
}

TEST_F(SettingsWindow, PaneControlsAreFoundButNotThoseOfThePages) {
  WindowDialog *dialog = Open();
  dialog->SelectPage(1, 1);
  // The page has its window, so control 4242 does exist. The search still must not find it, or a
  // page could hide a dialog control with the same id.
  ASSERT_NE(pages[1]->window, nullptr);
  EXPECT_EQ(dialog->FindControl(dialog->GetHwnd(), 4242), nullptr);
  EXPECT_NE(dialog->FindControl(dialog->GetHwnd(), kSettingsCancel), nullptr);
}

// The width is held between 100 and 400, so 5000 becomes 400 while 150 and 260 stay. A selection
// of 7 with three pages selects nothing, -1, and is not moved to the nearest page.
TEST_F(SettingsWindow, TheStoredPlacementIsRestoredWithinLimits) {
  struct Case {
    const char *name;
    bool hasWidth;
    LONG width;
    bool hasSelection;
    LONG selection;
    int expectedWidth;
    int expectedSelection;
  } const cases[] = {
      {"NothingStored", false, 0, false, 0, 200, -1},
      {"StoredValues", true, 260, true, 2, 260, 2},
      {"AWidthBeyondTheLimit", true, 5000, true, 1, 400, 1},
      {"ASelectionOutsideTheList", true, 150, true, 7, 150, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before stored, so that missing values are really missing.
    host->profile->binaries.clear();
    auto put = [&](const char16_t *name, LONG value) {
      // Each value is stored as the plain bytes of a LONG.
      const BYTE *bytes = reinterpret_cast<const BYTE *>(&value);
      host->profile->binaries[{u"SettingsTest", name}] = std::vector<BYTE>(bytes, bytes + sizeof value);
    };
    if (c.hasWidth) put(u"cxtree", c.width);
    if (c.hasSelection) put(u"lastsel", c.selection);
    WindowDialog *dialog = Open();
    // The limits are applied while the placement is restored, so they have to be in place first.
    dialog->SetTreeWidthLimits(100, 400);
    dialog->RestorePlacement(u"SettingsTest");
    EXPECT_EQ(dialog->TreeWidth(), c.expectedWidth);
    EXPECT_EQ(dialog->CurrentIndex(), c.expectedSelection);
  }
}

TEST_F(SettingsWindow, APlacementIsStoredForTheNextRun) {
  WindowDialog *dialog = Open();
  dialog->SelectPage(2, 1);
  dialog->SavePlacement(u"SettingsTest");
  // Both dialogs use the same host and so the same profile, which is how the second one sees what
  // the first stored.
  WindowDialog *next = Open();
  next->RestorePlacement(u"SettingsTest");
  EXPECT_EQ(next->CurrentIndex(), 2);
  EXPECT_EQ(next->TreeWidth(), 200);
}

// The split layout is stored under the style flags' name, depth first: a split's flag word,
// bar position and part byte, then its parts; a pane's flag word and id.
TEST_F(SettingsWindow, TheSplitLayoutIsStoredDepthFirst) {
  WindowDialog *dialog = Open();
  dialog->SavePlacement(u"SettingsSplit");
  BYTE bytes[512];
  int stored = dialog->ReadProfileBinary(u"SettingsSplit", u"split00000000", bytes, sizeof bytes);
  ASSERT_GT(stored, 0);
  std::vector<uint8_t> expected;
  // The splitter writes the same layout directly, so the comparison shows that the profile
  // received all of it, unchanged.
  static_cast<CSplitter &>(dialog->Splitter()).SaveLayout(expected);
  ASSERT_EQ(static_cast<size_t>(stored), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes));
  // Read back: every pane id of the layout, in order.
  std::vector<uint32_t> panes;
  size_t at = 0;
  // Reads one node and, for a split, its parts by calling itself. Every node starts with two
  // 4-byte words. Flag 0x10 marks a pane, which ends there after 8 bytes; a split has one more
  // byte and then its parts. Running past the end gives false.
  std::function<bool()> node = [&]() -> bool {
    if (at + 4 > expected.size()) return false;
    uint32_t flags;
    // Copied, not cast, because after a part byte the words are no longer aligned.
    std::memcpy(&flags, &expected[at], 4);
    at += 4;
    if (at + 4 > expected.size()) return false;
    uint32_t value;
    std::memcpy(&value, &expected[at], 4);
    at += 4;
    if (flags & 0x10) {
      panes.push_back(value);
      return true;
    }
    if (at + 1 > expected.size()) return false;
    uint8_t parts = expected[at++];
    // Bit 1 announces the first part and bit 2 the second. A part that is not announced has no
    // bytes and counts as read.
    return (!(parts & 1) || node()) && (!(parts & 2) || node());
  };
  ASSERT_TRUE(node());
  // Nothing may be left over after the outermost node.
  EXPECT_EQ(at, expected.size());
  // Sorted, so the check covers which panes there are and not how the splits are nested.
  std::sort(panes.begin(), panes.end());
  EXPECT_EQ(panes, (std::vector<uint32_t>{50, 52, 54}));
}

}  // namespace

namespace {

// Loads the library once and asks its entry point for the document itself, without a class factory
// in between. The result is null if the entry point is missing or fails, otherwise a reference the
// caller releases.
IQVXmlDocument *NewDocument() {
  static HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  IQVXmlDocument *doc = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc)))) return nullptr;
  return doc;
}

TEST_F(SettingsWindow, ThePluginDialogFindsAPageElementOnlyWithADocument) {
  IQVXmlDocument *document = NewDocument();
  ASSERT_NE(document, nullptr);
  IQVXmlNode *root = nullptr;
  ASSERT_EQ(document->GetRoot(&root), S_OK);
  struct Case {
    const char *name;
    IQVXmlDocument *document;
    bool found;
  } const cases[] = {{"WithADocument", document, true}, {"WithoutADocument", nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This dialog is not put in the fixture's list, so the test clears its host and releases it at
    // the end of each round.
    auto *dialog = new iDlgPluginSettings(static_cast<INodeEx *>(pages[0]), c.document, c.document ? root : nullptr);
    dialog->SetHost(static_cast<IHostDepends *>(host));
    IQVXmlNode *element = nullptr;
    HRESULT hr = dialog->GetPluginNode(static_cast<IPropertyPage *>(pages[1]), &element);
    EXPECT_EQ(SUCCEEDED(hr) && element, c.found);
    if (element) element->Release();
    // Both cases use the same page. The second holds only if the site set in the first has been
    // taken back by then.
    EXPECT_EQ(pages[1]->site != nullptr, c.found);  // without a document the host only
    // An object that is no property page and a null pointer give different errors, with or without
    // a document.
    EXPECT_EQ(dialog->GetPluginNode(static_cast<IHostDepends *>(host), &element), E_NOINTERFACE);
    EXPECT_EQ(dialog->GetPluginNode(nullptr, &element), E_POINTER);
    dialog->SetHost(nullptr);
    dialog->Release();
  }
  root->Release();
  document->Release();
}

TEST_F(SettingsWindow, ThePluginDialogHidesTheConfigurationButtons) {
  auto *dialog = new iDlgPluginSettings(static_cast<INodeEx *>(pages[0]), nullptr, nullptr);
  dialog->SetHost(static_cast<IHostDepends *>(host));
  DWORD size = 0;
  auto *form = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(iDlgPluginSettings::kTemplate, &size));
  ASSERT_TRUE(dialog->CreateIndirect(form, nullptr));
  Pump();
  HWND load = dialog->FindControl(dialog->GetHwnd(), 104), save = dialog->FindControl(dialog->GetHwnd(), 105);
  ASSERT_NE(load, nullptr);
  ASSERT_NE(save, nullptr);
  // The dialog has not been shown yet, so the buttons' own style bit is tested; IsWindowVisible
  // would be false in any case.
  EXPECT_FALSE(GetWindowLongPtrW(load, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongPtrW(save, GWL_STYLE) & WS_VISIBLE);
  EXPECT_NE(dialog->FindControl(dialog->GetHwnd(), kSettingsOk), nullptr);
  EXPECT_EQ(dialog->Pages().Count(), 3u);
  // Everything TearDown does for listed dialogs is done here by hand, while the pages and the host
  // still exist.
  DestroyWindow(dialog->GetHwnd());
  Pump();
  dialog->SetHost(nullptr);
  dialog->Release();
}

}  // namespace

namespace {

TEST_F(SettingsWindow, MnemonicsAreFoundInTheButtonBar) {
  WindowDialog *dialog = Open();
  HWND bar = GetParent(dialog->FindControl(dialog->GetHwnd(), kSettingsOk));
  ASSERT_NE(bar, nullptr);
  struct {
    WCHAR character;
    int id;  // 0: none
  } const cases[] = {{u'l', 104}, {u'L', 104}, {u's', 105}, {u'h', kSettingsHelp}, {u'x', 0}, {u'o', 0}};
  // Upper and lower case find the same button. 'x' and 'o' find none, so the OK button is not
  // reachable by a letter.
  for (const auto &c : cases) {
    HWND found = FindMnemonicControl(bar, c.character);
    EXPECT_EQ(found ? GetDlgCtrlID(found) : 0, c.id) << static_cast<char>(c.character);
  }
}

TEST_F(SettingsWindow, TabFromTheLastTabStopWrapsToTheFirst) {
  WindowDialog *dialog = Open();
  // Opening leaves the dialog hidden; this message shows it, which the focus checks below rely on.
  SendMessageW(dialog->GetHwnd(), WM_QV_SHOWDIALOG, 0, 0);
  Pump();
  ASSERT_TRUE(IsWindowVisible(dialog->GetHwnd()));
  TABSTOPS stops;
  stops.window = dialog->FindControl(dialog->GetHwnd(), kSettingsCancel);
  FindTabStops(stops.window, &stops);
  ASSERT_NE(stops.first, nullptr);
  ASSERT_NE(stops.last, nullptr);
  // With a single tab stop the focus would end where it began and wrapping would prove nothing.
  ASSERT_NE(stops.first, stops.last);
  SetFocus(stops.last);
  ASSERT_EQ(GetFocus(), stops.last);
  // The key press is built by hand and given straight to the dialog, without going through the
  // queue. A result of 1 means it was used up.
  MSG tab{};
  tab.hwnd = stops.last;
  tab.message = WM_KEYDOWN;
  tab.wParam = VK_TAB;
  EXPECT_EQ(dialog->TranslateAccelerator(&tab), 1);
  EXPECT_EQ(GetFocus(), stops.first);
  MSG other = tab;
  other.wParam = 'A';
  // A letter is no navigation key and must be left for the control with the focus.
  EXPECT_EQ(KeyNavigate(&other), 0);
}

}  // namespace

namespace {

// A (B, C), both invalid with a hint: B selected shows its path and hint, C is bold and red.
TEST_F(SettingsWindow, TheDialogLooksAsDesigned) {
  // Sets the user mode in the profile before the dialog opens.
  host->profile->values[1] = 1;
  pages[1]->hint = u"Choose a folder";
  pages[2]->hint = u"Choose a language";
  auto *dialog = new WindowDialog(static_cast<INodeEx *>(pages[0]));
  dialogs.push_back(dialog);
  dialog->withHeader = true;
  dialog->SetHost(static_cast<IHostDepends *>(host));
  ASSERT_TRUE(dialog->Open());
  SendMessageW(dialog->GetHwnd(), WM_QV_SHOWDIALOG, 0, 0);
  Pump();
  // Nothing is stored under this name, so the picture always starts from the default placement.
  dialog->RestorePlacement(u"SettingsLook");
  Pump();
  dialog->SelectPage(1, 1);
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"Plugin")), u"A / B");
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"PageHint")), u"Choose a folder");
  // The selection moves away and back, so the picture also shows that nothing of page C's header
  // or selection remains.
  dialog->SelectPage(2, 1);
  dialog->SelectPage(1, 1);
  Pump();
  usertest::ExpectMatchesGolden(dialog->GetHwnd(), "settings_dialog");
}

// Three levels A > B > C with B and C invalid: C selected shows the path "A / B / C" with C's
// hint, the menu bar above the panes lists the levels, and B is bold and red in the tree.
TEST_F(SettingsWindow, TheDialogWithItsMenuBarLooksAsDesigned) {
  host->profile->values[1] = 1;
  // A chain of its own replaces the fixture's flat pages, because the path and the menus need
  // three levels.
  auto *a = new WindowPage(u"A");
  auto *b = new WindowPage(u"B");
  auto *c = new WindowPage(u"C");
  a->Add(b);
  b->Add(c);
  b->hint = u"Choose a folder";
  c->hint = u"Choose a language";
  auto *dialog = new WindowDialog(static_cast<INodeEx *>(a));
  dialogs.push_back(dialog);
  dialog->withHeader = true;
  dialog->withMenuBar = true;
  dialog->SetHost(static_cast<IHostDepends *>(host));
  ASSERT_TRUE(dialog->Open());
  SendMessageW(dialog->GetHwnd(), WM_QV_SHOWDIALOG, 0, 0);
  Pump();
  dialog->RestorePlacement(u"SettingsMenuLook");
  Pump();
  dialog->SelectPage(2, 1);
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"Plugin")), u"A / B / C");
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"PageHint")), u"Choose a language");
  EXPECT_EQ(GetMenuItemCount(dialog->MenuBar().Menu()), 3);  // one menu per level
  Pump();
  usertest::ExpectMatchesGolden(dialog->GetHwnd(), "settings_dialog_menubar");
  // The window goes before the test gives up its pages. The dialog object stays in the list with
  // its own reference on A until TearDown.
  DestroyWindow(dialog->GetHwnd());
  Pump();
  static_cast<INodeEx *>(a)->Release();
  b->Release();
  c->Release();
}

}  // namespace

namespace {

// Kept outside the test because a window procedure receives no pointer to it: the last command id
// seen and the procedure that was replaced.
UINT g_clicked = 0;
WNDPROC g_dialogProc = nullptr;

// Notes the id from the low word of a command and passes every message on, so the child still
// behaves as a dialog.
LRESULT CALLBACK RecordCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_clicked = LOWORD(wParam);
  return CallWindowProcW(g_dialogProc, window, message, wParam, lParam);
}

// A child dialog like a page's: a label "&Name" before an edit field, a button "&Run".
TEST_F(SettingsWindow, AltAndAMnemonicClicksAButtonOrMovesPastALabel) {
  WindowDialog *dialog = Open();
  SendMessageW(dialog->GetHwnd(), WM_QV_SHOWDIALOG, 0, 0);
  Pump();
  HWND area = dialog->FindControl(dialog->GetHwnd(), kSettingsPageArea);
  ASSERT_NE(area, nullptr);
  HWND child = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, area, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // The label has no WS_TABSTOP and cannot take the focus. Its mnemonic is meant for the edit
  // field created right after it.
  HWND label = CreateWindowExW(0, u"STATIC", u"&Name", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, child,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(300)), nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 0, 80, 20, child,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(301)), nullptr, nullptr);
  HWND run = CreateWindowExW(0, u"BUTTON", u"&Run", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 30, 60, 20, child,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(302)), nullptr, nullptr);
  ASSERT_TRUE(label && edit && run);
  g_dialogProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordCommand)));
  g_clicked = 0;
  // WM_SYSCHAR is what a letter pressed with Alt arrives as. It is addressed to the dialog, so the
  // search has to reach down into the child in the page area.
  MSG key{};
  key.hwnd = dialog->GetHwnd();
  key.message = WM_SYSCHAR;
  key.wParam = u'r';
  EXPECT_EQ(dialog->TranslateAccelerator(&key), 1);
  // The click arrives as a command with the button's id at the button's parent, where the recorder
  // sits.
  EXPECT_EQ(g_clicked, 302u);
  key.wParam = u'n';
  EXPECT_EQ(dialog->TranslateAccelerator(&key), 1);
  EXPECT_EQ(GetFocus(), edit);
  key.wParam = u'q';
  // No control has this letter, so the key is reported as unused.
  EXPECT_EQ(HandleSysChar(dialog->GetHwnd(), &key), 0);
  // The original procedure is put back before the window is destroyed.
  SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_dialogProc));
  DestroyWindow(child);
}

}  // namespace

namespace {

TEST_F(SettingsWindow, NoDefaultPushButtonIsLeft) {
  WindowDialog *dialog = Open();
  HWND ok = dialog->FindControl(dialog->GetHwnd(), kSettingsOk);
  ASSERT_NE(ok, nullptr);
  // The low four bits of a button's style hold its type. The check before the message makes sure
  // that there is a default button to take away.
  ASSERT_EQ(GetWindowLongPtrW(ok, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  // WM_USER is DM_GETDEFID for a dialog, and 0 says that there is no default button. Answering it
  // also turns OK into a plain push button.
  EXPECT_EQ(SendMessageW(dialog->GetHwnd(), WM_USER, 0, 0), 0);
  EXPECT_EQ(GetWindowLongPtrW(ok, GWL_STYLE) & 0xF, BS_PUSHBUTTON);
}

}  // namespace
