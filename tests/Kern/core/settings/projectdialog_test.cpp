// The project settings dialog's rules without its window: the configuration buttons by page
// and user mode, the "Settings" context menu, the wizard's user-mode cap, what OK and Cancel
// do with the project, and the proposed project file name.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/checkrun.h>
#include <win32/menu.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "lang/multilang.h"
#include "objects/unk.h"
#include "settings/projectdialog.h"

namespace {

// A page; a segment filter's page answers IProcessFilter.
class Page final : public bUnk {
 public:
  // The flag decides whether the page passes for a segment filter's page.
  explicit Page(bool filter = false) : filter(filter) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Hands out the object itself as plain IUnknown. This is enough for rules that merely ask
    // whether the interface is there; no filter method may be called through the pointer.
    if (IsEqualGuid(riid, IID_IProcessFilter) && filter) {
      *ppv = static_cast<IUnknown *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }

 private:
  bool filter;
};

// Four separate objects, because the templates and documents pages are handed to the rules as
// pointers for comparison with the current page. They are members and not heap objects, so the
// reference each starts with is never given up here.
struct Pages {
  Page templates, documents, check, filter{true};
};

struct ButtonCase {
  const char *name;
  DWORD userMode;
  bool wizard;
  int page;  // 0 none, 1 templates, 2 documents, 3 check, 4 segment filter
  // Expected results of the two rules, PageAllowsConfigFiles and ConfigButtonsVisible.
  bool allows;
  bool visible;
};

// Turns the number in a row into a page. 0 ends in the default branch and gives null, the case of
// no current page.
IUnknown *PageOf(Pages &p, int which) {
  switch (which) {
    case 1: return &p.templates;
    case 2: return &p.documents;
    case 3: return &p.check;
    case 4: return &p.filter;
    default: return nullptr;
  }
}

class ConfigButtons : public ::testing::TestWithParam<ButtonCase> {};

// Puts the same page and wizard state to both rules, so each row also shows where they differ.
TEST_P(ConfigButtons, ByPageAndUserMode) {
  const ButtonCase &c = GetParam();
  Pages p;
  IUnknown *page = PageOf(p, c.page);
  EXPECT_EQ(PageAllowsConfigFiles(page, c.wizard, &p.templates, &p.documents), c.allows);
  EXPECT_EQ(ConfigButtonsVisible(c.userMode, c.wizard, page, &p.templates, &p.documents), c.visible);
}

// Allowed and visible are separate answers. On the templates page in mode 1 the buttons show
// although the page does not allow them; on the check page in modes 4 and 99 it is the other way
// round. Mode 100 again behaves like an ordinary one. In the wizard the check page hides the
// buttons, while no page at all leaves them visible.
INSTANTIATE_TEST_SUITE_P(
    Dialog, ConfigButtons,
    ::testing::Values(ButtonCase{"CheckPageDefaultMode", 0, false, 3, true, true},
                      ButtonCase{"CheckPageExpert", 3, false, 3, true, true},
                      ButtonCase{"CheckPageAdministratorHasTheMenuInstead", 4, false, 3, true, false},
                      ButtonCase{"Mode99IsAdvanced", 99, false, 3, true, false},
                      ButtonCase{"Mode100IsNot", 100, false, 3, true, true},
                      ButtonCase{"TemplatesPage", 1, false, 1, false, true},
                      ButtonCase{"DocumentsPage", 1, false, 2, false, true},
                      ButtonCase{"SegmentFilterPage", 1, false, 4, false, true},
                      ButtonCase{"NoPage", 1, false, 0, false, true},
                      ButtonCase{"WizardOnTheCheckPage", 1, true, 3, false, false},
                      ButtonCase{"WizardWithoutAPage", 4, true, 0, false, true}),
    [](const ::testing::TestParamInfo<ButtonCase> &info) { return info.param.name; });

// Looks an item up by position or by ID, depending on the flag given. The buffer starts zeroed, so
// an item without text, or a failed call, gives an empty string.
std::u16string MenuText(HMENU menu, UINT item, UINT how) {
  WCHAR text[128] = {};
  GetMenuStringW(menu, item, text, 128, how);
  return text;
}

// First the modes that must change nothing, then a missing menu, then mode 4 with the full popup.
TEST(ProjectSettingsMenu, OnlyTheAdvancedUserModesGetTheSettingsPopup) {
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  for (DWORD mode : {0u, 1u, 3u, 100u}) {
    SCOPED_TRACE(mode);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, u"Other");
    // Filled with 9 so that the zeros afterwards prove the function cleared the IDs even though it
    // added no items.
    UINT ids[4] = {9, 9, 9, 9};
    EXPECT_EQ(AddProjectSettingsMenu(menu, 200, mode, ids), 200u);
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    for (UINT id : ids) EXPECT_EQ(id, 0u);
    DestroyMenu(menu);
  }
  UINT ids[4] = {9, 9, 9, 9};
  EXPECT_EQ(AddProjectSettingsMenu(nullptr, 200, 4, ids), 200u) << "no menu";
  for (UINT id : ids) EXPECT_EQ(id, 0u);

  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 7, u"Other");
  // Four commands take the IDs 201 to 204, starting one above the number passed in, and the result
  // 205 is the next free one. Where nothing is added, the number comes back unchanged.
  EXPECT_EQ(AddProjectSettingsMenu(menu, 200, 4, ids), 205u);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), u"Settings");
  EXPECT_EQ(GetMenuItemID(menu, 1), 7u) << "inserted before what was there";
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 5);
  const struct {
    UINT id;
    const char16_t *text;
  } items[] = {{201, u"Load configuration"},
               {202, u"Save configuration"},
               {0, u""},
               {203, u"Load page configuration..."},
               {204, u"Save page configuration..."}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // An ID of 0 in the table marks the separator, which is recognised by its state and not by a
    // text.
    if (items[i].id) {
      EXPECT_EQ(GetMenuItemID(popup, i), items[i].id);
      EXPECT_EQ(MenuText(popup, i, MF_BYPOSITION), items[i].text);
    } else {
      EXPECT_NE(GetMenuState(popup, i, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    }
  }
  for (UINT i = 0; i < 4; ++i) EXPECT_EQ(ids[i], 201 + i);
  // Destroying the menu also destroys the popup that hangs in it.
  DestroyMenu(menu);
}

// A stored mode above 1 is lowered to 1 only for id 1, in the wizard and with at least 4 bytes: 4
// becomes 1, while 0 stays 0. With a size of 2 the call succeeds and leaves the value alone. Id 3
// gives E_INVALIDARG and also leaves it.
TEST(ProjectSettingsHook, TheWizardSeesAtMostUserMode1) {
  struct Case {
    DWORD id;
    DWORD stored;
    DWORD size;
    bool wizard;
    HRESULT hr;
    DWORD read;
  } cases[] = {{1, 4, 4, true, S_OK, 1},   {1, 1, 4, true, S_OK, 1},   {1, 0, 4, true, S_OK, 0},
               {1, 4, 4, false, S_OK, 4},  {1, 4, 2, true, S_OK, 4},   {3, 4, 4, true, E_INVALIDARG, 4},
               {1, 100, 8, true, S_OK, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.stored << " " << c.size << " " << c.wizard);
    // Two values long, so the row with a size of 8 describes memory that really exists.
    DWORD buffer[2] = {c.stored, 0};
    EXPECT_EQ(CapWizardUserMode(c.id, buffer, c.size, c.wizard), c.hr);
    EXPECT_EQ(buffer[0], c.read);
  }
  EXPECT_EQ(CapWizardUserMode(1, nullptr, 4, true), S_OK);
}

// One way of closing the dialog and the five decisions expected from it.
struct CloseCase {
  const char *name;
  int code;
  DWORD userMode;
  bool ctrl;
  DWORD flags;
  bool hasPath;
  bool clearWizard, saveToPath, saveAs, forgetNew, reset;
};

class ProjectClose : public ::testing::TestWithParam<CloseCase> {};

// PlanProjectClose returns just a plan of what to do, so the rules can be checked without a window
// or a file.
TEST_P(ProjectClose, OkSavesOrAsksCancelDropsANewProject) {
  const CloseCase &c = GetParam();
  ProjectClosePlan plan = PlanProjectClose(c.code, c.userMode, c.ctrl, c.flags, c.hasPath);
  EXPECT_EQ(plan.clearWizardOption, c.clearWizard);
  EXPECT_EQ(plan.saveToPath, c.saveToPath);
  EXPECT_EQ(plan.saveAs, c.saveAs);
  EXPECT_EQ(plan.forgetNew, c.forgetNew);
  EXPECT_EQ(plan.resetAfterClose, c.reset);
}

// Code 1 is OK; 2 and 7 both act as Cancel. OK with a path saves there, while flag 8 without a
// path asks for a name, and flag 1 suppresses saving. Ctrl makes OK do nothing in mode 4 but has
// no effect in mode 2. Cancel with flag 8 plans a reset, without it nothing.
INSTANTIATE_TEST_SUITE_P(
    Dialog, ProjectClose,
    ::testing::Values(CloseCase{"OkWithPathSaves", 1, 1, false, 0, true, true, true, false, true, false},
                      CloseCase{"OkNeverSavedAsksForAName", 1, 1, false, 8, false, true, false, true, true, false},
                      CloseCase{"OkWithoutSaveOnClose", 1, 1, false, 1, true, true, false, false, true, false},
                      CloseCase{"OkAdministratorWithCtrlTouchesNothing", 1, 4, true, 8, false, false, false, false,
                                false, false},
                      CloseCase{"CtrlInAnOrdinaryModeStillSaves", 1, 2, true, 0, true, true, true, false, true, false},
                      CloseCase{"CancelOfANewProjectResetsIt", 2, 1, false, 8, false, false, false, false, false, true},
                      CloseCase{"CancelOfALoadedProjectKeepsIt", 2, 1, false, 0, true, false, false, false, false,
                                false},
                      CloseCase{"OtherCodeIsCancel", 7, 1, false, 8, false, false, false, false, false, true}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return info.param.name; });

// Month, day, hour and minute are padded to two digits, so 9:07 becomes 0907 and the names sort by
// time.
TEST(ProjectSettingsName, ProposedNameIsDateAndTime) {
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 9;
  t.wMinute = 7;
  EXPECT_EQ(MakeDefaultProjectName(t), u"2024-03-05 0907.qvproject");
  t.wHour = 23;
  t.wMinute = 59;
  t.wMonth = 12;
  t.wDay = 31;
  EXPECT_EQ(MakeDefaultProjectName(t), u"2024-12-31 2359.qvproject");
  // The text cannot be known in advance here, so only its length of 25 characters is compared.
  std::u16string now = MakeDefaultProjectName();
  EXPECT_EQ(now.size(), std::u16string(u"2024-03-05 0907.qvproject").size());
}

}  // namespace

namespace {

// Needs the texts to be bound to the module first, as their template is looked up there.
TEST(ProjectSettingsTemplate, TheDialogTemplateComesWithTheCoreTexts) {
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  DWORD size = 0;
  EXPECT_NE(CoreTexts().LoadDialogTemplate(109, &size), nullptr);
  EXPECT_GT(size, 0u);
}

}  // namespace
