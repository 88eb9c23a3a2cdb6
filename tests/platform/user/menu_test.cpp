// Building menus: inserting, changing and removing items, MENUITEMINFOW round trips,
// item states, string buffers, menus from MENU and MENUEX resources, the system menu.
#include <gtest/gtest.h>

#include "menu_ids.h"
#include "recorder.h"

using namespace usertest;

namespace {

// A popup with three plain items (10, 20, 30) and a submenu (holding 40) at position 3.
struct Sample {
  // Positions end up as 0 for command 10, 1 for 20, 2 for the separator, 3 for the submenu and 4
  // for the grayed 30. The tests below address items by these numbers, so a new item belongs at
  // the end.
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  Sample() {
    AppendMenuW(menu, MF_STRING, 10, u"&Ten");
    AppendMenuW(menu, MF_STRING, 20, u"Twenty\tCtrl+T");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sub, MF_STRING, 40, u"Forty");
    // For a popup the id argument carries the submenu's handle, hence the cast. Attaching it also
    // transfers ownership: destroying the outer menu in the destructor destroys the submenu, so a
    // test that detaches it has to destroy it itself.
    InsertMenuW(menu, 3, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"&Sub");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 30, u"Thirty");
  }
  ~Sample() { DestroyMenu(menu); }
};

std::u16string Text(HMENU m, UINT item, UINT flags) {
  // The zeroed buffer makes a missing item or a separator read as an empty string. Longer texts
  // are cut to 63 characters.
  WCHAR buffer[64] = {};
  GetMenuStringW(m, item, buffer, 64, flags);
  return buffer;
}

TEST(MenuBuild, PositionsAndCommands) {
  Sample s;
  ASSERT_EQ(GetMenuItemCount(s.menu), 5);
  EXPECT_EQ(GetMenuItemID(s.menu, 0), 10u);
  EXPECT_EQ(GetMenuItemID(s.menu, 3), static_cast<UINT>(-1));  // a submenu
  EXPECT_EQ(GetMenuItemID(s.menu, 9), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(s.menu, 3), s.sub);
  EXPECT_EQ(GetSubMenu(s.menu, 0), nullptr);
  // By command reaches into submenus; by position stays in the menu.
  EXPECT_EQ(Text(s.menu, 40, MF_BYCOMMAND), u"Forty");
  EXPECT_EQ(Text(s.menu, 3, MF_BYPOSITION), u"&Sub");
  // Insert before a command found in the submenu lands in that submenu.
  ASSERT_TRUE(InsertMenuW(s.menu, 40, MF_BYCOMMAND | MF_STRING, 39, u"Thirty-nine"));
  // Command 39 must appear before 40 in the submenu, although the call named the outer menu. An
  // unknown command is an error, while a position that is too large simply appends: the outer menu
  // had five items, so 50 lands at index 5.
  EXPECT_EQ(GetMenuItemCount(s.sub), 2);
  EXPECT_EQ(GetMenuItemID(s.sub, 0), 39u);
  EXPECT_FALSE(InsertMenuW(s.menu, 999, MF_BYCOMMAND | MF_STRING, 1, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
  // A position past the end appends.
  ASSERT_TRUE(InsertMenuW(s.menu, 77, MF_BYPOSITION | MF_STRING, 50, u"Fifty"));
  EXPECT_EQ(GetMenuItemID(s.menu, 5), 50u);
}

TEST(MenuBuild, ModifyRemoveAndDelete) {
  Sample s;
  ASSERT_TRUE(ModifyMenuW(s.menu, 20, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 21, u"Twenty-one"));
  EXPECT_EQ(GetMenuItemID(s.menu, 1), 21u);
  EXPECT_EQ(Text(s.menu, 21, MF_BYCOMMAND), u"Twenty-one");
  EXPECT_EQ(GetMenuState(s.menu, 21, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  // RemoveMenu keeps the submenu alive; DeleteMenu destroys it.
  HMENU other = CreatePopupMenu();
  AppendMenuW(s.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(other), u"Other");
  ASSERT_TRUE(RemoveMenu(s.menu, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(s.sub));
  // Removing position 3 leaves five items, with "Other" at the end, so the last position is
  // computed instead of written out. After this deletion four remain, and the failed deletion of
  // command 12345 must not change that.
  ASSERT_TRUE(DeleteMenu(s.menu, GetMenuItemCount(s.menu) - 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(other));
  EXPECT_FALSE(DeleteMenu(s.menu, 12345, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(s.menu), 4);
  // The submenu was detached above, so the destructor of Sample no longer reaches it.
  DestroyMenu(s.sub);
  // DestroyMenu takes the submenus with it.
  HMENU outer = CreateMenu(), inner = CreatePopupMenu();
  AppendMenuW(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"Inner");
  EXPECT_TRUE(DestroyMenu(outer));
  EXPECT_FALSE(IsMenu(inner));
  EXPECT_FALSE(DestroyMenu(outer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_EQ(GetMenuItemCount(outer), -1);
}

TEST(MenuBuild, GetMenuStringBufferRules) {
  Sample s;
  WCHAR buffer[8];
  // "Twenty", the tab and "Ctrl+T" make 6 + 1 + 6 = 13 characters. A count of 7 leaves room for
  // six and the terminator, which cuts the text just before the tab. With a count of 0 the buffer
  // must not be touched, not even to store a terminator, and the question mark checks that.
  EXPECT_EQ(GetMenuStringW(s.menu, 20, nullptr, 0, MF_BYCOMMAND), 13);  // null: the length
  EXPECT_EQ(GetMenuStringW(s.menu, 20, buffer, 7, MF_BYCOMMAND), 6);    // count - 1 characters
  EXPECT_EQ(std::u16string(buffer), u"Twenty");
  buffer[0] = u'?';
  EXPECT_EQ(GetMenuStringW(s.menu, 20, buffer, 0, MF_BYCOMMAND), 0);
  EXPECT_EQ(buffer[0], u'?');
  EXPECT_EQ(GetMenuStringW(s.menu, 2, buffer, 8, MF_BYPOSITION), 0);  // the separator has no text
  EXPECT_EQ(GetMenuStringW(s.menu, 99, buffer, 8, MF_BYCOMMAND), 0);
}

TEST(MenuBuild, ItemInfoRoundTrips) {
  HMENU m = CreatePopupMenu(), sub = CreatePopupMenu();
  HBITMAP image = CreateBitmap(8, 8, 1, 32, nullptr);
  WCHAR text[] = u"&Text";
  MENUITEMINFOW in{};
  in.cbSize = sizeof in;
  // Fields are read from the structure only where the mask names them. The unchecked bitmap is
  // covered by MIIM_CHECKMARKS but left null, and it must come back null as well.
  in.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING | MIIM_BITMAP | MIIM_CHECKMARKS;
  in.fType = MFT_RADIOCHECK | MFT_RIGHTJUSTIFY;
  in.fState = MFS_CHECKED | MFS_DEFAULT;
  in.wID = 7;
  in.hSubMenu = sub;
  in.dwItemData = 0xDA7A;
  in.dwTypeData = text;
  in.hbmpItem = image;
  in.hbmpChecked = image;
  ASSERT_TRUE(InsertMenuItemW(m, 0, TRUE, &in));

  struct Case {
    UINT mask;
    // A pointer to member lets one loop check different fields. The masks are requested one at a
    // time, so each field is shown to work without help from the others.
    UINT MENUITEMINFOW::*field;
    UINT want;
  };
  const Case cases[] = {
      {MIIM_FTYPE, &MENUITEMINFOW::fType, MFT_RADIOCHECK | MFT_RIGHTJUSTIFY},
      {MIIM_STATE, &MENUITEMINFOW::fState, MFS_CHECKED | MFS_DEFAULT},
      {MIIM_ID, &MENUITEMINFOW::wID, 7},
  };
  for (const Case &c : cases) {
    MENUITEMINFOW out{};
    out.cbSize = sizeof out;
    out.fMask = c.mask;
    ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &out)) << c.mask;
    EXPECT_EQ(out.*c.field, c.want) << c.mask;
  }
  MENUITEMINFOW out{};
  out.cbSize = sizeof out;
  out.fMask = MIIM_SUBMENU | MIIM_DATA | MIIM_BITMAP | MIIM_CHECKMARKS | MIIM_STRING;
  ASSERT_TRUE(GetMenuItemInfoW(m, 7, FALSE, &out));
  EXPECT_EQ(out.hSubMenu, sub);
  EXPECT_EQ(out.dwItemData, 0xDA7Au);
  EXPECT_EQ(out.hbmpItem, image);
  EXPECT_EQ(out.hbmpChecked, image);
  EXPECT_EQ(out.hbmpUnchecked, nullptr);
  EXPECT_EQ(out.cch, 5u);  // no buffer: the length
  // The same structure is used again, now with a buffer. On input cch is the buffer's size, 4, and
  // on output the number of characters copied, 3, so it has to be set before each call that
  // fetches text.
  WCHAR small[4];
  out.dwTypeData = small;
  out.cch = 4;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &out));
  EXPECT_EQ(std::u16string(small), u"&Te");
  EXPECT_EQ(out.cch, 3u);

  // MIIM_TYPE sets type and content at once and does not mix with the newer masks.
  MENUITEMINFOW type{};
  type.cbSize = sizeof type;
  type.fMask = MIIM_TYPE;
  type.fType = MFT_SEPARATOR;
  ASSERT_TRUE(SetMenuItemInfoW(m, 0, TRUE, &type));
  MENUITEMINFOW now{};
  now.cbSize = sizeof now;
  now.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &now));
  EXPECT_EQ(now.fType, static_cast<UINT>(MFT_SEPARATOR));
  // Turning the item into a separator also discards its text, so the length is now 0 where it used
  // to be 5.
  EXPECT_EQ(GetMenuStringW(m, 0, nullptr, 0, MF_BYPOSITION), 0);
  type.fMask = MIIM_TYPE | MIIM_STRING;
  EXPECT_FALSE(SetMenuItemInfoW(m, 0, TRUE, &type));
  // A structure size that matches no known layout is rejected before the mask matters.
  type.cbSize = 3;
  type.fMask = MIIM_ID;
  EXPECT_FALSE(GetMenuItemInfoW(m, 0, TRUE, &type));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyMenu(m);
  // Menu items refer to bitmaps without owning them, so the bitmap is deleted separately, after
  // the menu that used it.
  DeleteObject(image);
}

TEST(MenuBuild, EnableCheckRadioDefaultAndHilite) {
  Sample s;
  // Each call returns the previous state; -1 for a missing item.
  EXPECT_EQ(EnableMenuItem(s.menu, 10, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(s.menu, 10, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(s.menu, 40, MF_BYCOMMAND | MF_DISABLED), MF_ENABLED);  // in the submenu
  EXPECT_EQ(GetMenuState(s.sub, 0, MF_BYPOSITION), static_cast<UINT>(MF_DISABLED));
  EXPECT_EQ(EnableMenuItem(s.menu, 999, MF_BYCOMMAND), -1);
  EXPECT_EQ(CheckMenuItem(s.menu, 0, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  // MF_BYCOMMAND is zero and can be left out. The item was checked by position just before, so the
  // previous state returned is now MF_CHECKED.
  EXPECT_EQ(CheckMenuItem(s.menu, 10, MF_CHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(s.menu, 3, MF_BYPOSITION), (1u << 8) | MF_POPUP);  // item count in the high byte

  // The range 10 to 30 covers the item checked above, so choosing 20 clears 10 and also gives 20
  // the radio mark. The call by position then moves the check back within positions 0 and 1.
  // Choosing position 4 lies outside that range and fails.
  ASSERT_TRUE(CheckMenuRadioItem(s.menu, 10, 30, 20, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(s.menu, 10, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(s.menu, 20, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK));
  ASSERT_TRUE(CheckMenuRadioItem(s.menu, 0, 1, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuState(s.menu, 20, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_FALSE(CheckMenuRadioItem(s.menu, 0, 1, 4, MF_BYPOSITION));

  EXPECT_EQ(GetMenuDefaultItem(s.menu, FALSE, 0), static_cast<UINT>(-1));
  ASSERT_TRUE(SetMenuDefaultItem(s.menu, 20, FALSE));
  EXPECT_EQ(GetMenuDefaultItem(s.menu, FALSE, 0), 20u);
  // Setting a grayed item as default is allowed, but a normal query does not report it. A menu has
  // one default at a time, so command 20 must lose the flag, and an index of -1 removes the
  // default altogether.
  ASSERT_TRUE(SetMenuDefaultItem(s.menu, 4, TRUE));  // grayed: only with GMDI_USEDISABLED
  EXPECT_EQ(GetMenuDefaultItem(s.menu, TRUE, 0), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuDefaultItem(s.menu, TRUE, GMDI_USEDISABLED), 4u);
  EXPECT_EQ(GetMenuState(s.menu, 20, MF_BYCOMMAND) & MF_DEFAULT, 0u);
  EXPECT_FALSE(SetMenuDefaultItem(s.menu, 12345, FALSE));
  ASSERT_TRUE(SetMenuDefaultItem(s.menu, static_cast<UINT>(-1), FALSE));
  EXPECT_EQ(GetMenuDefaultItem(s.menu, FALSE, GMDI_USEDISABLED), static_cast<UINT>(-1));

  HWND w = MakeTop();
  EXPECT_TRUE(HiliteMenuItem(w, s.menu, 0, MF_BYPOSITION | MF_HILITE));
  EXPECT_EQ(GetMenuState(s.menu, 0, MF_BYPOSITION) & MF_HILITE, static_cast<UINT>(MF_HILITE));
  DestroyWindow(w);
}

TEST(MenuBuild, MenuInfoAppliesToSubmenus) {
  Sample s;
  // The fields after the style are maximum height, background brush, help id (42) and menu data
  // (0x1234). They are set on the outer menu and read from the submenu, which can have them only
  // through MIM_APPLYTOSUBMENUS. A structure size of 0 is refused.
  MENUINFO set{sizeof set, MIM_STYLE | MIM_MENUDATA | MIM_HELPID | MIM_APPLYTOSUBMENUS, MNS_NOTIFYBYPOS, 0,
               nullptr, 42, 0x1234};
  ASSERT_TRUE(SetMenuInfo(s.menu, &set));
  MENUINFO got{sizeof got, MIM_STYLE | MIM_MENUDATA | MIM_HELPID, 0, 0, nullptr, 0, 0};
  ASSERT_TRUE(GetMenuInfo(s.sub, &got));
  EXPECT_EQ(got.dwStyle, static_cast<DWORD>(MNS_NOTIFYBYPOS));
  EXPECT_EQ(got.dwMenuData, 0x1234u);
  EXPECT_EQ(got.dwContextHelpID, 42u);
  got.cbSize = 0;
  EXPECT_FALSE(GetMenuInfo(s.menu, &got));
}

TEST(MenuTemplates, MenuResource) {
  HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAIN));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 3);
  HMENU file = GetSubMenu(m, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(Text(file, ID_FILE_NEW, MF_BYCOMMAND), u"&New\tCtrl+N");
  EXPECT_EQ(GetMenuState(file, ID_FILE_OPEN, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
  // The lookup starts at the menu bar and has to search the nested popups for the command.
  EXPECT_EQ(Text(m, ID_RECENT_ONE, MF_BYCOMMAND), u"&One");
  EXPECT_EQ(GetMenuState(m, ID_EDIT_UNDO, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(m, ID_EDIT_COPY, MF_BYCOMMAND), static_cast<UINT>(MF_MENUBREAK));
  EXPECT_EQ(GetMenuState(m, ID_HELP_ABOUT, MF_BYCOMMAND), static_cast<UINT>(MF_HELP));
  DestroyMenu(m);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(9999)), nullptr);
}

TEST(MenuTemplates, MenuExResource) {
  HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAINEX));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 1);
  MENUITEMINFOW popup{};
  popup.cbSize = sizeof popup;
  popup.fMask = MIIM_ID | MIIM_SUBMENU;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &popup));
  // GetMenuItemInfoW is asked by position because the id is what is being tested. Popups in the
  // older MENU format have no id field of their own.
  EXPECT_EQ(popup.wID, static_cast<UINT>(ID_VIEW_POPUP));  // MENUEX popups keep their ids
  MENUINFO mi{sizeof mi, MIM_HELPID, 0, 0, nullptr, 0, 0};
  ASSERT_TRUE(GetMenuInfo(popup.hSubMenu, &mi));
  EXPECT_EQ(mi.dwContextHelpID, 77u);
  struct Want {
    UINT position, type, state;
  };
  const Want wants[] = {{0, MFT_RADIOCHECK, MFS_CHECKED},
                        {1, MFT_SEPARATOR, 0},
                        {2, MFT_RADIOCHECK | MFT_RIGHTJUSTIFY, MFS_DEFAULT | MFS_GRAYED}};
  for (const Want &w : wants) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(popup.hSubMenu, w.position, TRUE, &item));
    EXPECT_EQ(item.fType, w.type) << w.position;
    EXPECT_EQ(item.fState, w.state) << w.position;
  }
  DestroyMenu(m);
}

TEST(MenuTemplates, DamagedTemplatesFail) {
  // A resource cut short inside a popup, and a version this system does not know.
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BROKEN)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // The first word is the template's version, and 7 is neither 0 for MENU nor 1 for MENUEX.
  const WORD badVersion[] = {7, 4, 0, 0};
  EXPECT_EQ(LoadMenuIndirectW(badVersion), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // A memory template is trusted to end; this one does, after one plain item.
  const WORD plain[] = {0, 0, MF_END, 5, u'A', 0};
  HMENU m = LoadMenuIndirectW(plain);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemID(m, 0), 5u);
  DestroyMenu(m);
}

TEST(SystemMenu, CopyAndRevert) {
  HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU copy = GetSystemMenu(w, FALSE);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GetSystemMenu(w, FALSE), copy);
  EXPECT_GE(GetMenuItemCount(copy), 7);
  EXPECT_NE(GetMenuState(copy, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  // Deleting SC_MOVE marks this copy as changed. The revert must destroy it and return null, and
  // the next request gives a new copy with SC_MOVE present again.
  DeleteMenu(copy, SC_MOVE, MF_BYCOMMAND);
  EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(copy));
  HMENU fresh = GetSystemMenu(w, FALSE);
  EXPECT_NE(GetMenuState(fresh, SC_MOVE, MF_BYCOMMAND), static_cast<UINT>(-1));
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(fresh));  // the copy goes with its window
}

TEST(MenuBar, SetMenuSizesTheClientAreaAndClassMenusLoad) {
  HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 300});
  RECT before;
  GetClientRect(w, &before);
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAIN));
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  RECT after;
  GetClientRect(w, &after);
  // Attaching the bar keeps the window's size and takes one menu row from the client area.
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  RECT item;
  ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &item));
  RECT window;
  GetWindowRect(w, &window);
  // Item rectangles are in screen coordinates, so they are compared with the window's corner. The
  // offsets 8 and 31 depend on the widths of the frame and caption and must be updated if those
  // metrics change.
  EXPECT_EQ(item.left, window.left + 8);
  EXPECT_EQ(item.top, window.top + 31);
  EXPECT_EQ(MenuItemFromPoint(w, bar, {item.left + 2, item.top + 2}), 0);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(bar));  // a window's menu is destroyed with it

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"WithMenu";
  wc.lpszMenuName = MAKEINTRESOURCEW(IDM_MAIN);
  ASSERT_TRUE(RegisterClassExW(&wc));
  // The menu argument is null, which makes the window load the menu named by its class.
  HWND owned = CreateWindowExW(0, u"WithMenu", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                               nullptr);
  HMENU classMenu = GetMenu(owned);
  ASSERT_NE(classMenu, nullptr);
  EXPECT_EQ(GetMenuItemCount(classMenu), 3);
  // The window has to go first, because a class cannot be unregistered while a window of it
  // exists.
  DestroyWindow(owned);
  UnregisterClassW(u"WithMenu", nullptr);
}

}  // namespace
