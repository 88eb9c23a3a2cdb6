// The settings-dialog framework as the language module builds it, with the module's own
// templates and texts: one dialog under the core's and the language module's build, the
// language build's edge cases, and the page site and host link outliving the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <interfaces/helpsystem.h>
#include <interfaces/plugin.h>
#include <interfaces/translate.h>
#include <win32/win32.h>
#include "lang/multilang.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/dlgsettings.h"
#include "settings/navipath.h"
#include "broker.h"
#include "classbuild.h"
#include "support/fakeprofile.h"

#include "settingsfakes.h"

namespace {

using namespace settingstest;

// Pages A (B, C) under a root node that is no page, or the tree a test builds.
class LanguageSettings : public ::testing::Test {
 protected:
  // The texts and the build in force outlast a single test, so they are set up for each one.
  // Profile value 1 is the user mode; a test that wants another mode changes it before opening the
  // dialog.
  void SetUp() override {
    ModuleTexts();
    ApplyLanguageModuleBuild();
    host = new Host;
    host->profile->values[1] = 2;
  }
  // Windows go first, then each dialog lets go of the host and is released, and the message queue
  // is emptied while pages and host still exist. The core's build is put back at the end, so no
  // later test inherits the language build.
  void TearDown() override {
    for (TestDialog *dialog : dialogs) {
      // A test may have closed the window itself, in which case there is no handle left.
      if (dialog->GetHwnd()) DestroyWindow(dialog->GetHwnd());
      dialog->SetHost(nullptr);
      dialog->Release();
    }
    Pump();
    if (root) root->Release();
    // These are the references from creation. The tree's root has one of its own, so releasing
    // both is not one too many.
    for (Page *page : pages) page->Release();
    host->Release();
    ApplyCoreBuild();
  }
  // The list owns the page, and its order is the order of creation: after ThreePages, 0 is A, 1 is
  // B and 2 is C.
  Page *NewPage(const char16_t *title) {
    pages.push_back(new Page(title));
    return pages.back();
  }
  // A (B, C) as the tree.
  void ThreePages() {
    Page *a = NewPage(u"A");
    a->Add(NewPage(u"B"));
    a->Add(NewPage(u"C"));
    // A is now held twice, by the list and as root, and TearDown releases both.
    a->AddRef();
    root = a;
  }
  // The dialog gets the root when it is constructed, so the tree has to stand before this call. No
  // window exists yet.
  TestDialog *Make(const SettingsDialogBuild &build) {
    auto *dialog = new TestDialog(root, build);
    dialogs.push_back(dialog);
    dialog->SetHost(static_cast<IHostDepends *>(host));
    return dialog;
  }
  TestDialog *Open(const SettingsDialogBuild &build) {
    TestDialog *dialog = Make(build);
    // An ASSERT cannot be used in a function that returns a value, so a dialog that fails to open
    // is reported and still returned.
    EXPECT_TRUE(dialog->Open());
    return dialog;
  }
  Host *host = nullptr;
  INodeEx *root = nullptr;
  std::vector<Page *> pages;
  std::vector<TestDialog *> dialogs;
};

// ---- one dialog under both builds ----

struct BuildCase {
  // One row is everything that is expected to differ between the two builds. The rows fill the
  // fields by position, so a new field has to go into both rows at the same place.
  const char *name;
  bool language;
  bool pluginSettings;  // answers IPluginSettings
  bool linesAtRoot;     // tree style
  bool expandButtons;
  bool baseButtonBar;  // the base makes pane 54
  int modeChanges;     // OnUserModeChanged calls for a profile mode
  // 0 means that the first page was taken instead, -1 that no page is current.
  int outsideIndex;    // current page after selecting an index beyond the list
  bool pageGetsKey109;
  const char16_t *titleGroup;
  bool fallbackAnswers;
  // What a page gets as its container: the dialog's host link, or otherwise the host itself.
  bool containerIsLink;
  bool helpByFile;  // the help button follows the page's help file, which Help shows
  // Whether RestorePlacement applies an edge set with SetPresetEdge.
  bool presetEdges;
};

class BuildDifferences : public LanguageSettings, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildDifferences, OneDialogUnderEachBuild) {
  const BuildCase &c = GetParam();
  ThreePages();
  // Set before the dialog opens, because the help button is judged by the page's help file.
  pages[0]->helpFile = u"language.chm";
  if (!c.language) ApplyCoreBuild();
  SettingsDialogBuild build = c.language ? LanguageBuildForTests() : kCoreSettingsBuild;
  TestDialog *dialog = Open(build);
  ASSERT_TRUE(dialog->GetHwnd());

  IUnknown *answer = nullptr;
  EXPECT_EQ(SUCCEEDED(dialog->QueryInterface(IID_IPluginSettings, reinterpret_cast<void **>(&answer))),
            c.pluginSettings);
  // The core build answers with a reference that has to be returned; in the language build the
  // pointer stays null.
  if (answer) answer->Release();

  auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog->GetTreeWindow(), GWL_STYLE));
  EXPECT_EQ((style & TVS_LINESATROOT) != 0, c.linesAtRoot);
  EXPECT_EQ((style & TVS_HASBUTTONS) != 0, c.expandButtons);
  EXPECT_EQ(dialog->ownBar, !c.baseButtonBar);
  EXPECT_EQ(dialog->modeChanges, c.modeChanges);

  dialog->SelectPage(1, 1);
  // Page 1 is current at this point, so a result of 0 shows a move to the first page and not a
  // selection that was left alone.
  dialog->SelectPage(99, 1);
  EXPECT_EQ(dialog->CurrentIndex(), c.outsideIndex);

  // Keys are offered to the current page, and the check below reads what page A was given.
  dialog->SelectPage(0, 1);
  MSG key{dialog->GetHwnd(), 0x109, 'a', 0, 0, {}};
  dialog->TranslateAccelerator(&key);
  // Counts this one message, since other messages may stand in the page's list as well.
  EXPECT_EQ(std::count(pages[0]->keys.begin(), pages[0]->keys.end(), 0x109u) > 0, c.pageGetsKey109);

  ASSERT_FALSE(host->groups.empty());
  EXPECT_EQ(host->groups.front(), c.titleGroup);
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"Plugin")), u"A");

  // Cleared because the first query may have left a pointer in it that was already released.
  answer = nullptr;
  EXPECT_EQ(SUCCEEDED(dialog->QueryHostInterface(kFallbackIid, reinterpret_cast<void **>(&answer))), c.fallbackAnswers);
  if (answer) answer->Release();

  ASSERT_TRUE(pages[0]->site);
  IUnknown *container = nullptr;
  ASSERT_EQ(pages[0]->site->GetPageContainer(&container), S_OK);
  // The two checks complete each other: the container must be one of two known objects, so a third
  // one fails in either build.
  EXPECT_EQ(container == static_cast<IUnknown *>(dialog->HostLink()), c.containerIsLink);
  EXPECT_EQ(container == static_cast<IUnknown *>(static_cast<IHostDepends *>(host)), !c.containerIsLink);
  container->Release();

  EXPECT_EQ(dialog->Enabled(kSettingsHelp), c.helpByFile);
  // Sent in both builds, although the button is disabled in the core's. There the command must
  // neither ask the page for a help folder nor show a file.
  SendMessageW(dialog->GetHwnd(), WM_COMMAND, kSettingsHelp, 0);
  EXPECT_EQ(pages[0]->helpFolders.size(), c.helpByFile ? 1u : 0u);
  EXPECT_EQ(host->shown, c.helpByFile ? std::vector<std::u16string>{u"language.chm"} : std::vector<std::u16string>{});

  RECT before{};
  GetWindowRect(dialog->GetHwnd(), &before);
  // The preset lies 30 pixels right of the present edge, so an applied preset and an ignored one
  // give different results. Nothing was stored under the name "Differences" that could move the
  // window.
  dialog->SetPresetEdge(0, before.left + 30);
  dialog->RestorePlacement(u"Differences");
  RECT after{};
  GetWindowRect(dialog->GetHwnd(), &after);
  EXPECT_EQ(after.left, c.presetEdges ? before.left + 30 : before.left);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, BuildDifferences,
    ::testing::Values(BuildCase{"core", false, true, false, true, true, 1, -1, false, u"kern.plugins", false, false,
                                false, false},
                      BuildCase{"language", true, false, true, false, false, 0, 0, true, u"plugins", true, true, true,
                                true}),
    [](const ::testing::TestParamInfo<BuildCase> &info) { return std::string(info.param.name); });

// The numbers count how often a page is handed its site during one refill, not since the dialog
// opened.
struct RefreshCase {
  const char *name;
  bool language;
  int shownBefore;  // page sites handed on the refill to a page that stays in the tree
  int newlyShown;   // to the page that joins it
};

class RefreshObjects : public LanguageSettings, public ::testing::WithParamInterface<RefreshCase> {};

// A (B, Optional): Optional is checked while the dialog is open and the pages are refilled.
TEST_P(RefreshObjects, ARefillHandsTheObjectsOn) {
  const RefreshCase &c = GetParam();
  if (!c.language) ApplyCoreBuild();
  Page *a = NewPage(u"A");
  a->Add(NewPage(u"B"));
  Page *optional = NewPage(u"Optional");
  optional->optional = true;
  // Unchecked while the dialog opens, so the first list holds A and B alone.
  optional->checked = false;
  a->Add(optional);
  a->AddRef();
  root = a;
  TestDialog *dialog = Open(c.language ? LanguageBuildForTests() : kCoreSettingsBuild);
  ASSERT_EQ(dialog->Pages().Count(), 2u);
  // Opening has already handed out sites, so the counts are taken here and the checks look at the
  // difference.
  int staying = a->siteSets, joining = optional->siteSets;
  optional->checked = true;
  dialog->RebuildPages();
  EXPECT_EQ(dialog->Pages().Count(), 3u);
  // In the core build a page that stays is handed its site again; in the language build it is left
  // alone.
  EXPECT_EQ(a->siteSets - staying, c.shownBefore);
  EXPECT_EQ(optional->siteSets - joining, c.newlyShown);
}

INSTANTIATE_TEST_SUITE_P(Builds, RefreshObjects,
                         ::testing::Values(RefreshCase{"CoreEveryPage", false, 1, 1},
                                           RefreshCase{"LanguageOnlyTheNewPage", true, 0, 1}),
                         [](const ::testing::TestParamInfo<RefreshCase> &info) { return std::string(info.param.name); });

class Substitute : public LanguageSettings, public ::testing::WithParamInterface<bool> {};

// A (B) where B cannot be activated, in user mode 2.
TEST_P(Substitute, APageThatCannotBeActivatedIsReplacedInTheLanguageBuild) {
  if (!GetParam()) ApplyCoreBuild();
  Page *a = NewPage(u"A");
  Page *b = NewPage(u"B");
  // Has to be set before the dialog opens, because the pages are activated by then.
  b->activateFails = true;
  a->Add(b);
  a->AddRef();
  root = a;
  TestDialog *dialog = Open(GetParam() ? LanguageBuildForTests() : kCoreSettingsBuild);
  // The core build drops B and keeps one page. The language build keeps both: B's entry still
  // names B, with a placeholder beside it.
  ASSERT_EQ(dialog->Pages().Count(), GetParam() ? 2u : 1u);
  if (GetParam()) {
    EXPECT_EQ(dialog->Pages()[1].page, static_cast<IPropertyPage *>(b));
    EXPECT_NE(dialog->Pages()[1].placeholder, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Substitute, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Language" : "Core"; });

class SecondRun : public LanguageSettings, public ::testing::WithParamInterface<bool> {};

// The tree's place in the dialog's client area, and how many panes the split view holds.
std::pair<RECT, int> Panes(TestDialog *dialog) {
  RECT tree{};
  GetWindowRect(dialog->GetTreeWindow(), &tree);
  // Converts the rectangle's two corners from screen to client coordinates, so that two windows at
  // different places on the screen can be compared.
  MapWindowPoints(nullptr, dialog->GetHwnd(), reinterpret_cast<POINT *>(&tree), 2);
  int panes = 0;
  // Walks the direct children of the split view and does not descend into the panes.
  for (HWND child = GetWindow(dialog->Splitter().GetHwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ++panes;
  return {tree, panes};
}

TEST_P(SecondRun, ADialogOpenedAgainLaysOutTheSamePanes) {
  if (!GetParam()) ApplyCoreBuild();
  ThreePages();
  TestDialog *dialog = Open(GetParam() ? LanguageBuildForTests() : kCoreSettingsBuild);
  auto [tree, panes] = Panes(dialog);
  // The window goes but the dialog object stays, and the same object is opened again. Panes left
  // over from the first run would show as a higher count or a shifted tree.
  DestroyWindow(dialog->GetHwnd());
  Pump();
  ASSERT_TRUE(dialog->Open());
  auto [treeAgain, panesAgain] = Panes(dialog);
  EXPECT_EQ(panesAgain, panes);
  EXPECT_EQ(treeAgain.left, tree.left);
  EXPECT_EQ(treeAgain.right, tree.right);
}

INSTANTIATE_TEST_SUITE_P(Builds, SecondRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Language" : "Core"; });

TEST_F(LanguageSettings, TheModulesBuildIsTheLanguageBuildWithItsBroker) {
  // Looks at the build that SetUp put in force. After ApplyCoreBuild the function is asked again,
  // so the last two checks read the build in force then.
  const SettingsDialogBuild &build = SettingsBuild();
  EXPECT_FALSE(build.pluginSettings);
  EXPECT_FALSE(build.buttonPane);
  EXPECT_EQ(std::u16string(build.titleGroup), u"plugins");
  EXPECT_EQ(build.hostFallback, &ModuleQueryInterface);
  ApplyCoreBuild();
  EXPECT_TRUE(SettingsBuild().pluginSettings);
  EXPECT_EQ(SettingsBuild().hostFallback, nullptr);
}

// ---- the language build's edge cases ----

struct ButtonCase {
  const char *name;
  int pages;  // 1: A alone; 3: A (B, C)
  int select;
  // Gives the selected page a hint, which makes it count as invalid.
  bool invalidSelected;
  bool backVisible, backEnabled, nextEnabled;
};

class PageButtons : public LanguageSettings, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PageButtons, BackAndNextFollowThePageCountAndThePosition) {
  const ButtonCase &c = GetParam();
  if (c.pages == 1) {
    Page *a = NewPage(u"A");
    a->AddRef();
    root = a;
  } else {
    ThreePages();
  }
  // The hint must be there before the dialog opens and judges its pages.
  if (c.invalidSelected) pages[static_cast<size_t>(c.select)]->hint = u"Fill it in";
  TestDialog *dialog = Open(LanguageBuildForTests());
  dialog->SelectPage(c.select, 1);
  EXPECT_EQ(dialog->Visible(kSettingsBack), c.backVisible);
  // Back and Next appear and disappear together, so one expected value serves both.
  EXPECT_EQ(dialog->Visible(kSettingsNext), c.backVisible);
  if (c.backVisible) {
    EXPECT_EQ(dialog->Enabled(kSettingsBack), c.backEnabled);
    // Next needs a following page and a valid current one. On an invalid B between A and C, Next
    // is disabled while Back still works.
    EXPECT_EQ(dialog->Enabled(kSettingsNext), c.nextEnabled);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, PageButtons,
                         ::testing::Values(ButtonCase{"OnePageHidesBoth", 1, 0, false, false, false, false},
                                           ButtonCase{"FirstOfSeveral", 3, 0, false, true, false, true},
                                           ButtonCase{"MiddleOfSeveral", 3, 1, false, true, true, true},
                                           ButtonCase{"LastOfSeveral", 3, 2, false, true, true, false},
                                           ButtonCase{"InvalidMiddlePage", 3, 1, true, true, true, false}),
                         [](const ::testing::TestParamInfo<ButtonCase> &info) { return std::string(info.param.name); });

// The rows try both ends of the range that shows hints: 0 and 100 show none, while 1, 4 and 99 do.
struct HintCase {
  DWORD mode;
  bool shown;
};

class HintByMode : public LanguageSettings, public ::testing::WithParamInterface<HintCase> {};

TEST_P(HintByMode, AnInvalidPagesHintShowsOnlyInTheProfileModes) {
  ThreePages();
  pages[1]->hint = u"Choose a folder";
  host->profile->values[1] = GetParam().mode;
  TestDialog *dialog = Open(LanguageBuildForTests());
  dialog->SelectPage(1, 1);
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"PageHint")), GetParam().shown ? u"Choose a folder" : u"");
  // The mode decides about the text alone. The invalid page blocks OK and Next in every mode, also
  // where the user sees no hint.
  EXPECT_FALSE(dialog->Enabled(kSettingsOk));
  EXPECT_FALSE(dialog->Enabled(kSettingsNext));
  pages[1]->hint.clear();
  // Once the page's hint is empty, this call makes the dialog look at the page again, and hint and
  // buttons follow.
  dialog->UpdatePageState(pages[1]);
  EXPECT_EQ(std::u16string(dialog->HeaderVariable(u"PageHint")), u"");
  EXPECT_TRUE(dialog->Enabled(kSettingsOk));
  EXPECT_TRUE(dialog->Enabled(kSettingsNext));
}

INSTANTIATE_TEST_SUITE_P(Modes, HintByMode,
                         ::testing::Values(HintCase{0, false}, HintCase{1, true}, HintCase{4, true}, HintCase{99, true},
                                           HintCase{100, false}),
                         [](const ::testing::TestParamInfo<HintCase> &info) {
                           return "Mode" + std::to_string(info.param.mode);
                         });

// A (B, Optional (D)) with Optional unchecked.
TEST_F(LanguageSettings, AnUncheckedOptionalElementIsLeftOutAndDisabled) {
  Page *a = NewPage(u"A");
  a->Add(NewPage(u"B"));
  Page *optional = NewPage(u"Optional");
  optional->optional = true;
  optional->checked = false;
  // Would make the page invalid and block OK if the dialog asked for it, so the enabled button
  // below shows that the page was passed over.
  optional->hint = u"never asked";
  Page *d = NewPage(u"D");
  optional->Add(d);
  a->Add(optional);
  a->AddRef();
  root = a;
  TestDialog *dialog = Open(LanguageBuildForTests());
  EXPECT_EQ(dialog->Pages().Count(), 2u);
  EXPECT_EQ(optional->validated, 0);
  // D is checked as well, because leaving out an optional element leaves out everything under it.
  EXPECT_EQ(d->validated, 0);
  EXPECT_TRUE(dialog->Enabled(kSettingsOk));

  SendMessageW(dialog->GetHwnd(), WM_COMMAND, kSettingsOk, 0);
  Pump();
  // The list is in order of creation, so 0 is A and 1 is B, the two pages in the dialog.
  EXPECT_EQ(pages[0]->saved, 1);
  EXPECT_EQ(pages[1]->saved, 1);
  EXPECT_EQ(optional->saved, 0);
  EXPECT_EQ(d->saved, 0);
  EXPECT_EQ(host->applied, 1);
  // Once at OK, once more when the window goes.
  EXPECT_GE(optional->disabled, 1);
  // OK may have closed the window already. Either way it is gone before the final count, which is
  // 2 by then.
  if (IsWindow(dialog->GetHwnd())) DestroyWindow(dialog->GetHwnd());
  EXPECT_EQ(optional->disabled, 2);
}

struct IconCase {
  DWORD mode;
  bool icons;
};

class TreeIcons : public LanguageSettings, public ::testing::WithParamInterface<IconCase> {};

// Modes 2 and 5 lie on either side of 4, so a comparison by "at least" or "at most" would not
// pass.
TEST_P(TreeIcons, OnlyUserModeFourShowsIconsWithTheModuleIconFirst) {
  ThreePages();
  host->profile->values[1] = GetParam().mode;
  TestDialog *dialog = Open(LanguageBuildForTests());
  // The tree answers null when no image list was ever set, which is how the modes without icons
  // are told apart.
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(dialog->GetTreeWindow(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
  EXPECT_EQ(images != nullptr, GetParam().icons);
  if (images) {
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TreeIcons, ::testing::Values(IconCase{2, false}, IconCase{4, true}, IconCase{5, false}),
                         [](const ::testing::TestParamInfo<IconCase> &info) {
                           return "Mode" + std::to_string(info.param.mode);
                         });

TEST_F(LanguageSettings, AStoredSelectionBeyondTheListSelectsTheFirstPage) {
  ThreePages();
  LONG stored = 7;
  const BYTE *bytes = reinterpret_cast<const BYTE *>(&stored);
  // Stored values are found by section and name; the section is the name passed to
  // RestorePlacement.
  host->profile->binaries[{u"Beyond", u"lastsel"}] = std::vector<BYTE>(bytes, bytes + sizeof stored);
  TestDialog *dialog = Open(LanguageBuildForTests());
  // Selects the last page first, so that the 0 expected below must come from the restore. The
  // stored 7 lies beyond the valid indexes 0 to 2.
  dialog->SelectPage(2, 1);
  dialog->RestorePlacement(u"Beyond");
  EXPECT_EQ(dialog->CurrentIndex(), 0);
}

TEST_F(LanguageSettings, AStoredRectangleOffTheWorkAreaIsMovedIntoIt) {
  ThreePages();
  // Left, top, right and bottom, not a size: 30700 - 30000 gives a width of 700 and 30500 - 30000
  // a height of 500. Both must survive the move.
  int32_t stored[4] = {30000, 30000, 30700, 30500};
  const BYTE *bytes = reinterpret_cast<const BYTE *>(stored);
  host->profile->binaries[{u"Off", u"wpos"}] = std::vector<BYTE>(bytes, bytes + sizeof stored);
  TestDialog *dialog = Open(LanguageBuildForTests());
  dialog->RestorePlacement(u"Off");
  RECT placed{}, work{};
  GetWindowRect(dialog->GetHwnd(), &placed);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(placed.right, work.right);
  EXPECT_LE(placed.bottom, work.bottom);
  EXPECT_EQ(placed.right - placed.left, 700);
  EXPECT_EQ(placed.bottom - placed.top, 500);
}

TEST_F(LanguageSettings, TheWindowRectangleIsStoredPlainAndBecomesThePresetEdges) {
  ThreePages();
  TestDialog *dialog = Open(LanguageBuildForTests());
  // This call takes a width and a height, while the stored rectangle holds edges: 20 + 700 gives
  // right 720 and 30 + 500 gives bottom 530.
  SetWindowPos(dialog->GetHwnd(), nullptr, 20, 30, 700, 500, SWP_NOZORDER);
  dialog->SavePlacement(u"Plain");
  auto &bytes = host->profile->binaries[{u"Plain", u"wpos"}];
  // Must hold before the copy below, which reads 16 bytes. The lookup creates an empty entry if
  // nothing was saved.
  ASSERT_EQ(bytes.size(), 16u);
  int32_t stored[4];
  std::copy_n(bytes.data(), 16, reinterpret_cast<BYTE *>(stored));
  EXPECT_EQ(stored[0], 20);
  EXPECT_EQ(stored[1], 30);
  EXPECT_EQ(stored[2], 720);
  EXPECT_EQ(stored[3], 530);
  // Saving also sets the edges in the dialog object, with index 0 for left and 3 for bottom.
  EXPECT_EQ(dialog->PresetEdge(0), 20);
  EXPECT_EQ(dialog->PresetEdge(3), 530);
  for (const char16_t *name : {u"cxtree", u"lastsel"})
    EXPECT_EQ((host->profile->binaries[{u"Plain", name}].size()), 4u);
}

struct EdgeCase {
  const char *name;
  // -1 stands for an edge that is not preset. A left edge alone moves the window and keeps its
  // width: 40 + 700 gives right 740. A right edge alone changes the width, and top with bottom
  // sets both ends.
  LONG left, top, right, bottom;
  RECT expected;  // from a window at (100, 100) - (800, 600)
};

class PresetEdges : public LanguageSettings, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(PresetEdges, OnlyThePresetEdgesChange) {
  const EdgeCase &c = GetParam();
  ThreePages();
  TestDialog *dialog = Open(LanguageBuildForTests());
  // Position and size put the window at (100, 100) - (800, 600), from which the expected
  // rectangles are worked out.
  SetWindowPos(dialog->GetHwnd(), nullptr, 100, 100, 700, 500, SWP_NOZORDER);
  dialog->SetPresetEdge(0, c.left);
  dialog->SetPresetEdge(1, c.top);
  dialog->SetPresetEdge(2, c.right);
  dialog->SetPresetEdge(3, c.bottom);
  dialog->RestorePlacement(u"Edges");
  RECT placed{};
  GetWindowRect(dialog->GetHwnd(), &placed);
  EXPECT_EQ(placed.left, c.expected.left);
  EXPECT_EQ(placed.top, c.expected.top);
  EXPECT_EQ(placed.right, c.expected.right);
  EXPECT_EQ(placed.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Edges, PresetEdges,
                         ::testing::Values(EdgeCase{"None", -1, -1, -1, -1, {100, 100, 800, 600}},
                                           EdgeCase{"LeftMoves", 40, -1, -1, -1, {40, 100, 740, 600}},
                                           EdgeCase{"RightSizes", -1, -1, 900, -1, {100, 100, 900, 600}},
                                           EdgeCase{"TopAndBottom", -1, 50, -1, 700, {100, 50, 800, 700}}),
                         [](const ::testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

TEST_F(LanguageSettings, TabStaysInAControlThatKeepsItAndMovesOnElsewhere) {
  ThreePages();
  TestDialog *dialog = Open(LanguageBuildForTests());
  dialog->SelectPage(0, 1);
  Page *a = pages[0];
  ASSERT_TRUE(a->keeper);
  // The focus has to be on the control itself, since the outcome depends on which control the Tab
  // key is meant for.
  SetFocus(a->keeper);
  MSG tab{a->keeper, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  // 0 leaves the message to the control, so the focus must not have moved. The 1 further down
  // means that the dialog used the key itself.
  EXPECT_EQ(dialog->TranslateAccelerator(&tab), 0);
  EXPECT_EQ(GetFocus(), a->keeper);
  SetFocus(a->button);
  tab.hwnd = a->button;
  EXPECT_EQ(dialog->TranslateAccelerator(&tab), 1);
  EXPECT_NE(GetFocus(), a->button);
}

TEST_F(LanguageSettings, TheNavigationMenuListsTheSiblingsAndItsCommandSelects) {
  ThreePages();
  TestDialog *dialog = Open(LanguageBuildForTests());
  // B is made current before the menu is built, so choosing C below is a real change.
  dialog->SelectPage(1, 1);
  HMENU menu = dialog->BuildNaviMenu(dialog->Root());
  ASSERT_TRUE(menu);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_TRUE(popup);
  // A, the separator, then B and C.
  ASSERT_EQ(GetMenuItemCount(popup), 4);
  WCHAR text[64] = {};
  GetMenuStringW(popup, 3, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"C");
  GetMenuStringW(popup, 2, text, 64, MF_BYPOSITION);
  // The entry for page B reads "Bee" and not the title "B" that the page was made with.
  EXPECT_EQ(std::u16string(text), u"Bee");
  // The identifier is read from the menu and then sent as a command, so the test does not depend
  // on how the numbers are given out.
  UINT command = GetMenuItemID(popup, 3);
  SendMessageW(dialog->GetHwnd(), WM_COMMAND, command, 0);
  EXPECT_EQ(dialog->CurrentIndex(), 2);
}

TEST_F(LanguageSettings, ANodeThatIsNoPageShowsUnknownAndSelectsTheFirstPage) {
  auto *top = new Folder;
  top->Add(static_cast<INodeEx *>(NewPage(u"A")));
  top->Add(static_cast<INodeEx *>(NewPage(u"B")));
  // The folder is not in the list of pages, so root takes over the reference from its creation and
  // no AddRef is needed.
  root = top;
  TestDialog *dialog = Open(LanguageBuildForTests());
  HWND tree = dialog->GetTreeWindow();
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  WCHAR text[64] = {};
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_HANDLE;
  record.hItem = item;
  // The tree copies the item's text into this buffer, so the pointer and the room must be set
  // before the message is sent.
  record.pszText = text;
  record.cchTextMax = 64;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(std::u16string(text), u"(unknown)");
  // Moves off the first page, so that selecting the folder has a visible effect.
  dialog->SelectPage(1, 1);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(dialog->CurrentIndex(), 0);
}

TEST_F(LanguageSettings, ARefillKeepsTheTreeItems) {
  ThreePages();
  TestDialog *dialog = Open(LanguageBuildForTests());
  HWND tree = dialog->GetTreeWindow();
  // The item handles are compared, not the texts: a tree that was emptied and filled again could
  // look the same but would have lost selection and expansion.
  auto first = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  auto child = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, first);
  dialog->RebuildPages();
  EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), first);
  EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, first), child);
  // The three items are still A, B and C, so nothing was added a second time.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
}

TEST_F(LanguageSettings, ThePushNaviWalkRecordsThePathToThePage) {
  ThreePages();
  Page *d = NewPage(u"D");
  // D goes under C, which makes the path three levels deep and puts B, a sibling, beside it. B
  // must not appear in the result.
  pages[2]->Add(d);
  auto *walk = new CINWPushNavi(d);
  root->Walk(walk);
  ASSERT_EQ(walk->Path().size(), 3u);
  // A page reaches INode by way of INodeEx, and the casts take that route so that the same pointer
  // is compared.
  EXPECT_EQ(walk->Path()[0], static_cast<INode *>(static_cast<INodeEx *>(pages[0])));
  EXPECT_EQ(walk->Path()[1], static_cast<INode *>(static_cast<INodeEx *>(pages[2])));
  EXPECT_EQ(walk->Path()[2], static_cast<INode *>(static_cast<INodeEx *>(d)));
  walk->Release();
  EXPECT_EQ(NavigationPath(root, d, &ModuleTexts(), nullptr, u"plugins"), u"A / C / D");
}

// ---- lifetimes ----

TEST_F(LanguageSettings, ThePageSiteAndTheHostLinkRefuseOnceTheDialogIsGone) {
  ThreePages();
  // No window is opened, because the site and the link exist without one.
  TestDialog *dialog = Make(LanguageBuildForTests());
  IPropertyPageSite *site = nullptr;
  ASSERT_EQ(dialog->QueryInterface(IID_IPropertyPageSite, reinterpret_cast<void **>(&site)), S_OK);
  IUnknown *link = dialog->HostLink();
  ASSERT_TRUE(link);
  // HostLink hands out a pointer without a reference for the caller, so the test takes its own to
  // keep the link beyond the dialog.
  link->AddRef();
  IHostDepends *through = nullptr;
  // Works while the dialog is there, so the refusal of the same query below comes from the
  // dialog's end.
  ASSERT_EQ(link->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&through)), S_OK);
  through->Release();
  // The test releases the dialog itself, so TearDown must not find it in the list.
  dialogs.clear();
  dialog->SetHost(nullptr);
  dialog->Release();

  IUnknown *container = nullptr;
  // The site is still a valid object, held by the test, but it has no dialog to ask and fails
  // instead of reaching for it.
  EXPECT_EQ(site->GetPageContainer(&container), E_FAIL);
  EXPECT_EQ(site->OnStatusChange(PROPPAGESTATUS_DIRTY), E_FAIL);
  EXPECT_EQ(link->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&through)), E_NOINTERFACE);
  site->Release();
  link->Release();
}

}  // namespace
