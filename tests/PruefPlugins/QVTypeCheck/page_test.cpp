// The settings page driven as a user would: shown in a parent window, boxes clicked and
// lists chosen, the values read back.
#include <gtest/gtest.h>

#include <win32/user.h>
#include "support.h"
#include "windows/blindgroup.h"

using namespace typotest;

namespace {

// The check's full page shown in a parent window.
struct ShownPage {
  explicit ShownPage(iQVPlugIn *check) : check(check) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 900, 900, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 800, 800};
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
  }
  ~ShownPage() {
    check->Deactivate();
    DestroyWindow(parent);
  }
  // A control of the page or of one of its sections.
  HWND Control(UINT id) const {
    HWND control = GetDlgItem(window, static_cast<int>(id));
    if (!control && check->Panels()) control = check->Panels()->FindPanelItem(id);
    return control;
  }
  // A click as the control's window sends it: the box toggles, then its parent hears.
  void Click(UINT id) const {
    HWND control = Control(id);
    SendMessageW(control, BM_SETCHECK, SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED
                                                                                              : BST_CHECKED, 0);
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  }
  bool Checked(UINT id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  LRESULT Selection(UINT id) const { return SendMessageW(Control(id), CB_GETCURSEL, 0, 0); }
  // Reading the controls back as the page does when it is hidden.
  void ReadBack() const { check->ReadControls(window); }

  iQVPlugIn *check;
  HWND parent = nullptr, window = nullptr;
};

struct Page : ::testing::Test {
  void SetUp() override {
    check = NewCheck();
    check->SetPageMode(4);
    check->Settings().dash = 1;
  }
  void TearDown() override { check->Release(); }
  iQVPlugIn *check = nullptr;
};

TEST_F(Page, DashBothBoxSetsTheFormatAndItsList) {
  check->Settings().dashSpacesNumber = 0;
  ShownPage page(check);
  ASSERT_NE(page.window, nullptr);
  ASSERT_NE(page.Control(265), nullptr);
  EXPECT_FALSE(page.Checked(265));
  EXPECT_EQ(page.Selection(266), 0);
  SetWindowTextW(page.Control(212), u"3");  // typed before the click, not lost by it
  page.Click(265);
  EXPECT_EQ(check->Settings().slashCharsBefore, 3);
  EXPECT_EQ(check->Settings().dashSpacesNumber, 3);
  EXPECT_EQ(page.Selection(266), 3) << "\"space left + right\"";
  page.Click(265);
  EXPECT_EQ(check->Settings().dashSpacesNumber, 4);
  EXPECT_EQ(page.Selection(266), CB_ERR) << "no item carries \"ignore\"";
  page.ReadBack();
  EXPECT_EQ(check->Settings().dashSpacesNumber, 4);
  // The letter and word pairs work the same way and leave the number pair alone.
  page.Click(267);
  page.Click(269);
  EXPECT_EQ(check->Settings().dashSpacesLetter, 3);
  EXPECT_EQ(check->Settings().dashSpacesWord, 3);
  EXPECT_EQ(page.Selection(268), 3);
  EXPECT_EQ(check->Settings().dashSpacesNumber, 4);
}

TEST_F(Page, ListChoiceLeavesTheBothBoxUnchecked) {
  check->Settings().dashSpacesNumber = 3;
  ShownPage page(check);
  ASSERT_NE(page.window, nullptr);
  EXPECT_TRUE(page.Checked(265));
  SendMessageW(page.Control(266), CB_SETCURSEL, 1, 0);  // "space left"
  page.ReadBack();
  EXPECT_EQ(check->Settings().dashSpacesNumber, 1);
  check->FillControls(page.window);
  EXPECT_FALSE(page.Checked(265));
  EXPECT_EQ(page.Selection(266), 1);
}

TEST_F(Page, UserMarksBoxesBindWhileLanguageSettingsAreOff) {
  check->Settings().useLangSettings = 0;
  check->Settings().quotation = 1;
  ShownPage page(check);
  ASSERT_NE(page.window, nullptr);
  EXPECT_TRUE(page.Checked(250));
  page.Click(250);
  EXPECT_EQ(check->Settings().quotation, 0);
  // 218 belongs to the language's marks and is not read while they are off.
  SendMessageW(page.Control(218), BM_SETCHECK, BST_CHECKED, 0);
  page.ReadBack();
  EXPECT_EQ(check->Settings().quotation, 0);
}

TEST_F(Page, IncludeUtBoxSwitchesTheModeWord) {
  ShownPage page(check);
  ASSERT_NE(page.window, nullptr);
  EXPECT_TRUE(page.Checked(242));
  SendMessageW(page.Control(242), BM_SETCHECK, BST_UNCHECKED, 0);
  page.ReadBack();
  EXPECT_EQ(check->ModeWord(), 0u);
}

}  // namespace
