// The split button's popup: template items, added items with their values, the current
// entry shown on the button, and the drop-down chosen with keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/commctrl.h>
#include <win32/controls.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include <win32/winstyle.h>
#include "splitmenu.h"
#include "support.h"

using namespace pattest;

namespace {

// Runs a split button's popup menu against real windows. The fixture builds an owner window, a
// child split button and a two-item template menu, and its tests attach a CSplitButtonMenu to
// them. Keys are queued before the drop-down notification is handed over, so a choice is made
// without a user. Results are then read from the button's text, the popup's items and the
// WM_COMMAND messages waiting for the owner. Two further tests leave the windows out and check
// which files of a folder become menu items and which paths those items carry.
constexpr UINT kLoad = 1001, kSave = 1002, kFirst = 40000, kButton = 1010;

// The caller has to destroy the menu. The order matters to the key sequences: one VK_DOWN in the
// bare template reaches kLoad, two reach kSave.
HMENU Template() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kLoad, u"Load file...");
  AppendMenuW(menu, MF_STRING, kSave, u"Save file...");
  return menu;
}

std::u16string WindowText(HWND window) {
  // Zeroed, so a failed call reads as an empty string; texts of 256 characters or more would be
  // cut.
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::u16string ItemText(HMENU menu, UINT position) {
  WCHAR text[256] = {};
  GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return text;
}

class SplitMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    // A child window takes its id through the menu parameter; the tests look for the same id in
    // the low word of the posted command.
    button = CreateWindowExW(0, u"BUTTON", u"...", WS_CHILD | WS_VISIBLE | BS_SPLITBUTTON, 10, 10, 80, 24, owner,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kButton)), nullptr, nullptr);
    menuTemplate = Template();
    qvtest::ui::Pump();
  }
  void TearDown() override {
    // The test's own CSplitButtonMenu is a local of the test body and already gone here, so it
    // never outlives the template or the windows. Destroying the owner takes the child button
    // along.
    DestroyMenu(menuTemplate);
    DestroyWindow(owner);
  }
  // The commands posted to the owner since the last call.
  int PostedCommands() {
    int n = 0;
    MSG msg;
    // PM_REMOVE empties the queue of commands, which is why a second call counts just the newer
    // ones. The button's own notifications carry its window handle in lParam, so asking for 0
    // leaves them out; they are removed but not counted.
    while (PeekMessageW(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE))
      if (LOWORD(msg.wParam) == kButton && msg.lParam == 0) ++n;
    return n;
  }
  // The drop-down notification of the button after the keys were queued.
  void DropDown(CSplitButtonMenu &menu, std::initializer_list<WORD> keys) {
    // The keys go in first because the callers check the outcome as soon as OnDropDown returns;
    // nobody presses a key while the popup is open.
    for (WORD k : keys) qvtest::ui::Press(k);
    NMBCDROPDOWN note{};
    note.hdr.hwndFrom = button;
    note.hdr.idFrom = kButton;
    note.hdr.code = BCN_DROPDOWN;
    menu.OnDropDown(owner, &note.hdr);
  }
  HWND owner = nullptr, button = nullptr;
  HMENU menuTemplate = nullptr;
};

}  // namespace

TEST_F(SplitMenu, TheDefaultEntryLabelsTheButton) {
  CSplitButtonMenu menu;
  menu.Attach(menuTemplate, button, kSave);
  EXPECT_EQ(menu.CurrentId(), kSave);
  EXPECT_EQ(WindowText(button), u"Save file...");
  EXPECT_EQ(menu.TemplateCount(), 2u);
  EXPECT_EQ(GetMenuItemCount(menu.Popup()), 2);
  EXPECT_EQ(GetMenuDefaultItem(menu.Popup(), FALSE, 0), kSave);
}

TEST_F(SplitMenu, WithoutTheDefaultTheFirstChoiceSetsTheEntry) {
  CSplitButtonMenu menu;
  // 999 is no id of the template, so there is no current entry (id 0) and the button keeps the
  // text it was created with.
  menu.Attach(menuTemplate, button, 999);
  EXPECT_EQ(menu.CurrentId(), 0u);
  EXPECT_EQ(WindowText(button), u"...");
  DropDown(menu, {VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_EQ(menu.CurrentId(), kSave);
  EXPECT_EQ(WindowText(button), u"Save file...");
  EXPECT_EQ(PostedCommands(), 1);
}

TEST_F(SplitMenu, ChoosingTheCurrentEntryAgainStillPosts) {
  CSplitButtonMenu menu;
  menu.Attach(menuTemplate, button, kSave);
  SetWindowTextW(button, u"changed");  // a new selection would relabel it
  DropDown(menu, {VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_EQ(menu.CurrentId(), kSave);
  EXPECT_EQ(WindowText(button), u"changed");
  EXPECT_EQ(PostedCommands(), 1);
}

TEST_F(SplitMenu, DismissingPostsNothing) {
  CSplitButtonMenu menu;
  menu.Attach(menuTemplate, button, kSave);
  DropDown(menu, {VK_ESCAPE});
  EXPECT_EQ(menu.CurrentId(), kSave);
  EXPECT_EQ(PostedCommands(), 0);
  // Other notifications of the button are not the drop-down's.
  NMHDR other{button, kButton, static_cast<UINT>(NM_CLICK)};
  // No keys are queued for this call, so a popup opened for the wrong code would have nothing to
  // close it.
  menu.OnDropDown(owner, &other);
  EXPECT_EQ(PostedCommands(), 0);
}

TEST_F(SplitMenu, AddedItemsAndTheirValues) {
  CSplitButtonMenu menu;
  menu.Attach(menuTemplate, button, kLoad);
  // Ids count up from kFirst in the order of adding: a is 40000, b 40001, c 40002. The popup shows
  // them in reverse above the two template items, so position 0 holds 40002.
  menu.Reset(kFirst);
  menu.AddItem(u"C:\\Words\\a.regex", u"a");
  menu.AddItem(u"C:\\Words\\b.regex", u"b");
  menu.AddItem(u"C:\\Words\\c.regex", u"c");
  menu.AppendItems();
  ASSERT_EQ(GetMenuItemCount(menu.Popup()), 5);
  EXPECT_EQ(ItemText(menu.Popup(), 0), u"c");  // the last added one at the top
  EXPECT_EQ(GetMenuItemID(menu.Popup(), 0), kFirst + 2);
  tArr<WCHAR> value;
  EXPECT_EQ(std::u16string(menu.GetItemValue(kFirst + 1, value).Items()), u"C:\\Words\\b.regex");

  // The second fill replaces the first; the template's items and the current entry stay.
  menu.Reset(kFirst);
  menu.AddItem(u"C:\\Words\\d.regex", u"d");
  menu.AppendItems();
  ASSERT_EQ(GetMenuItemCount(menu.Popup()), 3);
  EXPECT_EQ(ItemText(menu.Popup(), 0), u"d");
  EXPECT_EQ(GetMenuItemID(menu.Popup(), 0), kFirst);
  EXPECT_EQ(ItemText(menu.Popup(), 1), u"Load file...");
  EXPECT_EQ(ItemText(menu.Popup(), 2), u"Save file...");
  EXPECT_EQ(menu.CurrentId(), kLoad);
  EXPECT_EQ(std::u16string(menu.GetItemValue(kFirst, value).Items()), u"C:\\Words\\d.regex");
  // The array still holds the path of d from the line before, so the empty result shows that an id
  // out of range clears it.
  EXPECT_EQ(std::u16string(menu.GetItemValue(kFirst + 1, value).Items()), u"") << "past the items";
  EXPECT_EQ(std::u16string(menu.GetItemValue(kSave, value).Items()), u"") << "below the first id";

  // Chosen from the drop-down (the added item at the top), the button's command carries it.
  DropDown(menu, {VK_DOWN, VK_RETURN});
  EXPECT_EQ(menu.CurrentId(), kFirst);
  EXPECT_EQ(WindowText(button), u"d");
  EXPECT_EQ(PostedCommands(), 1);
}

TEST(ExpressionFolder, WhichFileNamesAreListed) {
  // A name counts when it ends in exactly ".regex", in lower case, with something before it. Just
  // that last ending is cut off for the caption, so "a.b.regex" becomes "a.b".
  const struct {
    const char16_t *name;
    bool listed;
    const char16_t *caption;
  } cases[] = {
      {u"dates.regex", true, u"dates"},  {u"a.b.regex", true, u"a.b"},   {u"units.REGEX", false, u""},
      {u"units.Regex", false, u""},      {u".regex", false, u""},         {u"units.regex.bak", false, u""},
      {u"unitsregex", false, u""},       {u"x.rextab", false, u""},
  };
  for (const auto &c : cases) {
    std::u16string caption;
    EXPECT_EQ(CWalkFillRegex::ListedName(c.name, &caption), c.listed) << Narrow(c.name);
    if (c.listed) {
      EXPECT_EQ(caption, c.caption);
    }
  }
}

TEST(ExpressionFolder, TheFilesOfTheFolderFillBothMenus) {
  const std::filesystem::path folder = qvtest::FreshFolder("wordlists");
  for (const char *name : {"dates.regex", "units.regex", "CAPS.REGEX", ".regex", "notes.txt"})
    std::ofstream(folder / name) << "x";
  // A directory with a fitting name and a fitting file inside it: the count of 2 below holds only
  // if neither is listed.
  std::filesystem::create_directory(folder / "sub.regex");
  std::ofstream(folder / "sub.regex" / "deep.regex") << "x";
  const std::string base = folder.string();
  // Widens byte by byte, which is right for ASCII paths only.
  const std::u16string wide(base.begin(), base.end());
  CSplitButtonMenu source, target;
  source.Reset(210);
  target.Reset(210);
  CWalkFillRegex walk(&source, &target);
  // The result counts files, not menu entries: two files give 2 although each went into both
  // menus.
  EXPECT_EQ(walk.WalkPath(wide.c_str()), 2u);
  EXPECT_EQ(source.AddedCount(), 2u);
  EXPECT_EQ(target.AddedCount(), 2u);
  std::vector<std::string> values;
  tArr<WCHAR> value;
  for (UINT id : {210u, 211u}) values.push_back(Narrow(target.GetItemValue(id, value).Items()));
  // The order in which a folder is enumerated is not fixed, so the values are sorted before
  // comparing.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{base + "\\dates.regex", base + "\\units.regex"}));
  // An empty path and a missing folder both count as no files.
  EXPECT_EQ(walk.WalkPath(u""), 0u);
  EXPECT_EQ(walk.WalkPath((wide + u"/missing").c_str()), 0u);
}
