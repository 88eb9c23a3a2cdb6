// A dialog with every kind of standard control and a menu bar, driven through the keyboard
// interface the way a settings page is.
#include <gtest/gtest.h>
#include <string>

#include "dialog_support.h"
#include "dialogs_rc.h"

using namespace dialogtest;

namespace {

std::u16string ClassOf(HWND dialog, int id) {
  WCHAR name[32] = {};
  GetClassNameW(GetDlgItem(dialog, id), name, 32);
  return name;
}

std::u16string TextOf(HWND dialog, int id) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  return text;
}

HWND EveryControl() {
  Record() = Seen{};
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, RecordingProc, 0);
  if (!dialog) return nullptr;
  for (const char16_t *item : {u"alpha", u"beta", u"gamma"}) {
    SendDlgItemMessageW(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dialog, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  ShowWindow(dialog, SW_SHOW);
  PumpDialog(dialog);
  return dialog;
}

TEST(DialogEveryControl, ControlsOfEveryClassAndTheTemplateMenu) {
  HWND dialog = EveryControl();
  ASSERT_NE(dialog, nullptr);
  const struct {
    int id;
    const char16_t *cls;
  } controls[] = {{IDC_NAME_LABEL, u"Static"}, {IDC_NAME, u"Edit"},        {IDC_LIST, u"ListBox"},
                  {IDC_COMBO, u"ComboBox"},    {IDC_SCROLL, u"ScrollBar"}, {IDC_NOTES, u"Edit"},
                  {IDOK, u"Button"}};
  for (const auto &c : controls) EXPECT_EQ(ClassOf(dialog, c.id), c.cls) << "control " << c.id;

  HMENU menu = GetMenu(dialog);
  ASSERT_NE(menu, nullptr);
  WCHAR item[16] = {};
  GetMenuStringW(GetSubMenu(menu, 0), ID_DIALOG_RESET, item, 16, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(item), u"&Reset");
  // The menu bar lies outside the client area, which keeps the template's size.
  RECT client, want{0, 0, 200, 150};
  GetClientRect(dialog, &client);
  MapDialogRect(dialog, &want);
  EXPECT_EQ(client.bottom, want.bottom);
  DestroyWindow(dialog);
}

TEST(DialogEveryControl, TabOrderAndTheKeysEachControlKeeps) {
  HWND dialog = EveryControl();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(FocusId(), IDC_NAME);
  qvtest::ui::Type(u"Ann");
  PumpDialog(dialog);
  EXPECT_EQ(TextOf(dialog, IDC_NAME), u"Ann");

  const int order[] = {IDC_LIST, IDC_COMBO, IDC_NOTES, IDOK, IDCANCEL, IDC_NAME};
  for (int id : order) {
    qvtest::ui::Press(VK_TAB);
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), id);
  }

  // The list keeps the arrows; the drop-down list changes its selection with them.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_LIST)), TRUE);
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_DOWN);
  PumpDialog(dialog);
  EXPECT_EQ(FocusId(), IDC_LIST);
  EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_LIST, LB_GETCURSEL, 0, 0), 1);
  qvtest::ui::Press(VK_TAB);
  qvtest::ui::Press(VK_DOWN);
  PumpDialog(dialog);
  EXPECT_EQ(FocusId(), IDC_COMBO);
  EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_COMBO, CB_GETCURSEL, 0, 0), 0);

  // A multi-line edit that wants Enter keeps it; Enter elsewhere presses the default button.
  qvtest::ui::Press(VK_TAB);
  qvtest::ui::Type(u"a");
  qvtest::ui::Press(VK_RETURN);
  qvtest::ui::Type(u"b");
  PumpDialog(dialog);
  EXPECT_EQ(TextOf(dialog, IDC_NOTES), u"a\r\nb");
  auto pressedOk = [] {
    for (const Command &c : Record().commands)
      if (c.id == IDOK && c.code == BN_CLICKED) return true;
    return false;
  };
  EXPECT_FALSE(pressedOk());

  // The label's mnemonic focuses the edit after it.
  qvtest::ui::Press(VK_TAB);
  PumpDialog(dialog);
  EXPECT_EQ(FocusId(), IDOK);
  qvtest::ui::Press('N', false, false, true);
  PumpDialog(dialog);
  EXPECT_EQ(FocusId(), IDC_NAME);
  qvtest::ui::Press(VK_RETURN);
  PumpDialog(dialog);
  EXPECT_TRUE(pressedOk());
  DestroyWindow(dialog);
}

}  // namespace
