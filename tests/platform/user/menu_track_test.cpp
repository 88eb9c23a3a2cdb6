// The menu loop driven through SendInput: popup menus and the menu bar by keys and clicks,
// the notifications in order, TPM_RETURNCMD against WM_COMMAND, owner-drawn items, EndMenu.
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "gdi/surface_dc.h"
#include "menu_ids.h"
#include "recorder.h"
#include "golden.h"

using namespace usertest;

namespace {

using usertest::ExpectMatchesGolden;

// Steps run one per WM_ENTERIDLE while a menu waits; with none left the menu is ended, so a
// test that goes wrong fails instead of waiting forever.
std::deque<std::function<void(HWND popup)>> &Steps() {
  // One queue serves the whole process: tests fill it, MenuTap drains it from inside the menu
  // loop, and SetUp empties it so that steps left by a failed test don't run in the next one.
  static std::deque<std::function<void(HWND)>> steps;
  return steps;
}

// The structure as the menu filled it in, copied before MenuTap writes its own size into the
// original.
MEASUREITEMSTRUCT g_measured{};
std::vector<DRAWITEMSTRUCT> g_drawn;

// Sets *handled just for the three messages it answers. Anything else returns 0 with *handled left
// alone.
LRESULT MenuTap(HWND h, UINT m, WPARAM w, LPARAM l, bool *handled) {
  // WM_ENTERIDLE is also sent for dialog boxes, where lParam is the dialog's window; the MSGF_MENU
  // check keeps steps from running with such a handle.
  if (m == WM_ENTERIDLE && w == MSGF_MENU) {
    *handled = true;
    // The menu waits for the next message after this one; a step that queues no input
    // still gets the next step run.
    PostMessageW(h, WM_NULL, 0, 0);
    // Tests may rely on this too: the placement test queues one step that reads the popup's
    // rectangle and leaves it to the empty queue to close the menu. A TPM_RETURNCMD call ended
    // this way returns 0.
    if (Steps().empty()) {
      EndMenu();
      return 0;
    }
    // The step is copied out and popped before it runs, because it may push further steps or open
    // a nested menu that comes back into this function. Left at the front, it would be run again
    // by that nested call.
    auto step = Steps().front();
    Steps().pop_front();
    step(reinterpret_cast<HWND>(l));
    return 0;
  }
  if (m == WM_MEASUREITEM) {
    auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
    g_measured = *mis;
    // The owner-draw test depends on these numbers: it expects a row exactly 30 high and a popup
    // at least 80 wide.
    mis->itemWidth = 80;
    mis->itemHeight = 30;
    *handled = true;
    return TRUE;
  }
  if (m == WM_DRAWITEM) {
    g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
    *handled = true;
    return TRUE;
  }
  return 0;
}

// Each test gets a fresh window with the IDM_MAIN menu as its bar. Keys can be queued before a
// menu opens, since they need no coordinates; clicks on popup items go into Steps(), because the
// item rectangles have to be asked for while the popup is up.
class MenuLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTap(MenuTap);
    Steps().clear();
    window = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 600, 500});
    bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAIN));
    SetMenu(window, bar);
    // Delivers what making the window and setting its menu left in the queue, so that clearing the
    // log next leaves only what the test itself causes.
    qvtest::ui::Pump();
    Log().clear();
  }
  void TearDown() override {
    // Destroys the bar and its submenus as well, since a menu set on a window goes with it; hence
    // no DestroyMenu here.
    DestroyWindow(window);
    SetTap(nullptr);
  }
  // The commands the window was sent or posted (WM_COMMAND wParam), after pumping.
  std::vector<WPARAM> Commands() {
    // In the bar tests the menu loop runs inside this pump: the queued Alt, F10 or click is
    // dispatched here, and the call comes back once the menu has ended. Steps must therefore be
    // queued before Commands() is called.
    qvtest::ui::Pump();
    std::vector<WPARAM> out;
    for (const Seen &s : Log())
      if (s.hwnd == window && s.message == WM_COMMAND) out.push_back(s.wParam);
    return out;
  }
  static void Keys(const std::vector<WORD> &keys) {
    for (WORD k : keys) qvtest::ui::Press(k);
  }
  // Has to run while the menu is shown. A failed ASSERT leaves just this helper, so the test goes
  // on without the click having been made.
  static void ClickItem(HWND owner, HMENU menu, int index) {
    RECT r;
    ASSERT_TRUE(GetMenuItemRect(owner, menu, static_cast<UINT>(index), &r));
    qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  HWND window = nullptr;
  HMENU bar = nullptr;
};

struct KeyCase {
  const char *name;
  std::vector<WORD> keys;
  UINT want;  // 0: cancelled
};

TEST_F(MenuLoop, PopupByKeysReturnsTheCommand) {
  // Item 2 of this popup is a submenu, with a separator between it and the last item. In
  // "separator skipped" the first Up wraps to the last item, the second passes the separator and
  // lands on the submenu, the first Enter opens it and the second chooses its first item. In "left
  // closes it again" Left returns to item 2, so Up then reaches item 1.
  const KeyCase cases[] = {
      {"down enter", {VK_DOWN, VK_RETURN}, ID_FILE_NEW},
      {"down down enter", {VK_DOWN, VK_DOWN, VK_RETURN}, ID_FILE_OPEN},
      {"up wraps to the last", {VK_UP, VK_RETURN}, ID_FILE_EXIT},
      {"separator skipped", {VK_UP, VK_UP, VK_RETURN, VK_RETURN}, ID_RECENT_ONE},
      {"right opens the submenu", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, ID_RECENT_ONE},
      {"left closes it again", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, ID_FILE_OPEN},
      {"mnemonic chooses", {'X'}, ID_FILE_EXIT},
      {"mnemonic opens a submenu", {'R', VK_RETURN}, ID_RECENT_ONE},
      {"escape cancels", {VK_DOWN, VK_ESCAPE}, 0},
  };
  HMENU file = GetSubMenu(bar, 0);
  for (const KeyCase &c : cases) {
    // The keys wait in the input queue until the menu loop started by the next line reads them.
    Keys(c.keys);
    UINT got = static_cast<UINT>(TrackPopupMenuEx(file, TPM_RETURNCMD, 150, 200, window, nullptr));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(Commands().empty()) << c.name;  // TPM_RETURNCMD sends no WM_COMMAND
    Log().clear();
  }
}

TEST_F(MenuLoop, PopupNotifiesInOrderAndPostsTheCommand) {
  HMENU file = GetSubMenu(bar, 0);
  Keys({VK_DOWN, VK_RETURN});
  EXPECT_EQ(TrackPopupMenu(file, TPM_LEFTALIGN, 150, 200, 0, window, nullptr), TRUE);
  // Without TPM_RETURNCMD the call returns TRUE and the command is posted, so it must be pumped
  // before the log is compared below; that is also why WM_COMMAND comes after WM_EXITMENULOOP. The
  // high word 0 marks a command from a menu.
  EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(ID_FILE_NEW, 0)});
  EXPECT_EQ(Messages({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_UNINITMENUPOPUP,
                      WM_EXITMENULOOP, WM_COMMAND},
                     window),
            (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_UNINITMENUPOPUP,
                               WM_MENUSELECT, WM_EXITMENULOOP, WM_COMMAND}));
  for (const Seen &s : Log()) {
    if (s.message == WM_ENTERMENULOOP || s.message == WM_EXITMENULOOP) {
      // TRUE means the loop belongs to a shortcut menu; the bar's loop reports FALSE, as
      // BarByMnemonicsAndMenuChar checks.
      EXPECT_EQ(s.wParam, WPARAM{TRUE});
    }
    if (s.message == WM_INITMENUPOPUP) {
      EXPECT_EQ(s.wParam, reinterpret_cast<WPARAM>(file));
    }
  }
  // The last WM_MENUSELECT says the menu closed.
  const Seen *last = nullptr;
  for (const Seen &s : Log())
    if (s.message == WM_MENUSELECT) last = &s;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(HIWORD(last->wParam), 0xFFFF);
  EXPECT_EQ(last->lParam, 0);

  // TPM_NONOTIFY: nothing is sent, the command only comes back.
  Log().clear();
  Keys({VK_DOWN, VK_RETURN});
  EXPECT_EQ(TrackPopupMenu(file, TPM_NONOTIFY | TPM_RETURNCMD, 150, 200, 0, window, nullptr), ID_FILE_NEW);
  EXPECT_TRUE(Messages({WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_EXITMENULOOP}, window).empty());
}

TEST_F(MenuLoop, PopupByClicks) {
  HMENU file = GetSubMenu(bar, 0);
  Steps().push_back([&](HWND) { ClickItem(window, file, 1); });
  EXPECT_EQ(TrackPopupMenuEx(file, TPM_RETURNCMD, 150, 200, window, nullptr), ID_FILE_OPEN);
  // Into the submenu by pointing, then a click on its item.
  HMENU recent = GetSubMenu(file, 2);
  // Only moves the pointer, which must be enough to open the submenu: the next step asks for the
  // rectangle of an item inside it.
  Steps().push_back([&](HWND) {
    RECT r;
    GetMenuItemRect(window, file, 2, &r);
    qvtest::ui::MoveTo(r.left + 5, r.top + 5);
  });
  Steps().push_back([&](HWND) { ClickItem(window, recent, 0); });
  EXPECT_EQ(TrackPopupMenuEx(file, TPM_RETURNCMD, 150, 200, window, nullptr), ID_RECENT_ONE);
  // A click outside every menu dismisses it.
  Steps().push_back([&](HWND) { qvtest::ui::Click(550, 450); });
  EXPECT_EQ(TrackPopupMenuEx(file, TPM_RETURNCMD, 150, 200, window, nullptr), 0);
  // A grayed item does not choose.
  HMENU edit = GetSubMenu(bar, 1);
  // If the menu stays open after this click, the step queue is empty and MenuTap ends it, which
  // gives the 0 expected below.
  Steps().push_back([&](HWND) { ClickItem(window, edit, 0); });
  EXPECT_EQ(TrackPopupMenuEx(edit, TPM_RETURNCMD, 150, 200, window, nullptr), 0);
}

TEST_F(MenuLoop, PlacementFlagsAndExcludedRectangle) {
  HMENU file = GetSubMenu(bar, 0);
  struct Place {
    UINT flags;
    POINT at;
    bool right, bottom;  // the menu's right / bottom edge is at the point
  };
  // TPM_LEFTALIGN and TPM_TOPALIGN are both 0, so the last two rows pass the same flags as the
  // first and differ only in the point. Near the right edge the menu's right side ends up at x
  // 1910; near the bottom its lower side ends up at y 1075.
  const Place places[] = {{TPM_LEFTALIGN | TPM_TOPALIGN, {300, 300}, false, false},
                          {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {300, 300}, true, true},
                          {TPM_LEFTALIGN, {1910, 300}, true, false},  // no room on the right: flips
                          {TPM_TOPALIGN, {300, 1075}, false, true}};
  for (const Place &p : places) {
    RECT seen{};
    Steps().push_back([&](HWND popup) { GetWindowRect(popup, &seen); });
    TrackPopupMenuEx(file, p.flags | TPM_RETURNCMD, p.at.x, p.at.y, window, nullptr);
    EXPECT_EQ(p.right ? seen.right : seen.left, p.at.x) << p.flags;
    EXPECT_EQ(p.bottom ? seen.bottom : seen.top, p.at.y) << p.flags;
  }
  // The point (300, 300) lies inside the excluded rectangle, so the menu has to move. TPM_VERTICAL
  // keeps the horizontal alignment and moves it down to y 320; without the flag the vertical
  // alignment is kept and it moves right to x 400.
  TPMPARAMS params{sizeof params, {250, 290, 400, 320}};
  RECT seen{};
  Steps().push_back([&](HWND popup) { GetWindowRect(popup, &seen); });
  TrackPopupMenuEx(file, TPM_VERTICAL | TPM_RETURNCMD, 300, 300, window, &params);
  EXPECT_EQ(seen.top, 320);  // below the excluded rectangle
  Steps().push_back([&](HWND popup) { GetWindowRect(popup, &seen); });
  TrackPopupMenuEx(file, TPM_RETURNCMD, 300, 300, window, &params);
  EXPECT_EQ(seen.left, 400);  // beside it
}

TEST_F(MenuLoop, BarByKeys) {
  // In the Edit popup item 0 is grayed and item 1 is Copy. After F10 and Right, the first Down
  // opens that popup on item 0 and the second moves to Copy. Left from the first bar item wraps to
  // the last, which is a command without a popup.
  const KeyCase cases[] = {
      {"alt down enter", {VK_MENU, VK_DOWN, VK_RETURN}, ID_FILE_NEW},
      {"f10 right down down enter", {VK_F10, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}, ID_EDIT_COPY},
      {"alt to a bar command", {VK_MENU, VK_LEFT, VK_RETURN}, ID_HELP_ABOUT},
      {"right moves the open popup", {VK_MENU, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, ID_EDIT_COPY},
      {"grayed item does nothing", {VK_MENU, VK_RIGHT, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, 0},
      {"escape twice", {VK_MENU, VK_DOWN, VK_ESCAPE, VK_ESCAPE}, 0},
  };
  for (const KeyCase &c : cases) {
    Keys(c.keys);
    std::vector<WPARAM> got = Commands();
    if (c.want)
      EXPECT_EQ(got, std::vector<WPARAM>{MAKEWPARAM(c.want, 0)}) << c.name;
    else
      EXPECT_TRUE(got.empty()) << c.name;
    Log().clear();
  }
}

TEST_F(MenuLoop, BarByMnemonicsAndMenuChar) {
  qvtest::ui::Press('F', false, false, true);
  qvtest::ui::Press('X');
  EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(ID_FILE_EXIT, 0)});
  EXPECT_EQ(Messages({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP}, window),
            (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
  for (const Seen &s : Log()) {
    if (s.message == WM_ENTERMENULOOP) {
      EXPECT_EQ(s.wParam, WPARAM{FALSE});
    }
  }
  // A character no item has goes to the owner as WM_MENUCHAR.
  Log().clear();
  qvtest::ui::Press('F', false, false, true);
  qvtest::ui::Press('Q');
  // The unmatched character leaves the popup open, so two Escapes are needed: one closes the
  // popup, the other leaves the bar.
  qvtest::ui::Press(VK_ESCAPE);
  qvtest::ui::Press(VK_ESCAPE);
  EXPECT_TRUE(Commands().empty());
  auto chars = Messages({WM_MENUCHAR}, window);
  ASSERT_EQ(chars.size(), 1u);
  for (const Seen &s : Log())
    if (s.message == WM_MENUCHAR) {
      // The message carries the typed character, lower case without Shift, and not the key code
      // 'Q'. MF_POPUP and the handle in lParam name the popup that was open.
      EXPECT_EQ(LOWORD(s.wParam), u'q');
      EXPECT_EQ(HIWORD(s.wParam), MF_POPUP);
      EXPECT_EQ(s.lParam, reinterpret_cast<LPARAM>(GetSubMenu(bar, 0)));
    }
}

TEST_F(MenuLoop, BarByClicks) {
  RECT edit;
  ASSERT_TRUE(GetMenuItemRect(window, bar, 1, &edit));
  qvtest::ui::Click(edit.left + 4, edit.top + 4);
  // The click above is only queued at this point, so this step is in place before Commands() pumps
  // it and the popup opens.
  Steps().push_back([&](HWND) { ClickItem(window, GetSubMenu(bar, 1), 1); });
  EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(ID_EDIT_COPY, 0)});
  auto popups = Messages({WM_INITMENUPOPUP}, window);
  EXPECT_EQ(popups.size(), 1u);
  // A second click on the open bar item closes the menu.
  Log().clear();
  qvtest::ui::Click(edit.left + 4, edit.top + 4);
  Steps().push_back([&](HWND) { qvtest::ui::Click(edit.left + 4, edit.top + 4); });
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Messages({WM_EXITMENULOOP}, window).size(), 1u);
  // The step must have been used up, which shows that the menu did open and got the second click.
  EXPECT_TRUE(Steps().empty());
}

TEST_F(MenuLoop, OwnerDrawnItemsAreMeasuredAndDrawn) {
  HMENU popup = CreatePopupMenu();
  // With MF_OWNERDRAW the last argument is no string but the item's own data, which comes back as
  // itemData.
  AppendMenuW(popup, MF_OWNERDRAW, 77, reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(0xBEEF)));
  AppendMenuW(popup, MF_STRING, 78, u"Plain");
  g_drawn.clear();
  RECT seen{};
  // The parameter hides the fixture's window: this measures the popup, not the owner.
  Steps().push_back([&](HWND window) { GetWindowRect(window, &seen); });
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_DOWN); });
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_ESCAPE); });
  EXPECT_EQ(TrackPopupMenuEx(popup, TPM_RETURNCMD, 200, 200, window, nullptr), 0);
  EXPECT_EQ(g_measured.CtlType, static_cast<UINT>(ODT_MENU));
  EXPECT_EQ(g_measured.itemID, 77u);
  EXPECT_EQ(g_measured.itemData, 0xBEEFu);
  // One drawing when the popup appears with nothing selected, and at least one more once Down has
  // selected the item.
  ASSERT_GE(g_drawn.size(), 2u);
  const DRAWITEMSTRUCT &first = g_drawn.front();
  EXPECT_EQ(first.CtlType, static_cast<UINT>(ODT_MENU));
  // For menus hwndItem holds the menu's handle in place of a window's.
  EXPECT_EQ(first.hwndItem, reinterpret_cast<HWND>(popup));
  EXPECT_EQ(first.rcItem.bottom - first.rcItem.top, 30);
  EXPECT_EQ(first.itemState & ODS_SELECTED, 0u);
  EXPECT_TRUE(g_drawn.back().itemState & ODS_SELECTED);  // after Down
  EXPECT_GE(seen.right - seen.left, 80);
  // This popup was never attached to a window, so the test has to destroy it.
  DestroyMenu(popup);
}

TEST_F(MenuLoop, RecursionNeedsTheFlagAndEndMenuEndsTheLoop) {
  HMENU file = GetSubMenu(bar, 0), edit = GetSubMenu(bar, 1);
  // -1 is neither FALSE nor a command, so a step that never ran can't pass for a refusal.
  BOOL nested = -1, refused = -1;
  Steps().push_back([&](HWND) {
    refused = TrackPopupMenuEx(edit, TPM_RETURNCMD, 300, 300, window, nullptr);
    // The nested menu takes the next steps; the outer one resumes after it.
    Steps().push_front([&](HWND) { qvtest::ui::Press(VK_RETURN); });
    // Pushed to the front last, so it runs first: the queue is now Up, Enter, EndMenu. The nested
    // menu uses the first two, Up wrapping to Copy, and EndMenu is left for the outer menu.
    Steps().push_front([&](HWND) { qvtest::ui::Press(VK_UP); });
    nested = TrackPopupMenuEx(edit, TPM_RETURNCMD | TPM_RECURSE, 300, 300, window, nullptr);
  });
  Steps().push_back([&](HWND) { EndMenu(); });
  EXPECT_EQ(TrackPopupMenuEx(file, TPM_RETURNCMD, 150, 200, window, nullptr), 0);
  EXPECT_EQ(refused, FALSE);
  EXPECT_EQ(nested, static_cast<BOOL>(ID_EDIT_COPY));
}

// The owner (frame, bar and client) with the open popup drawn over it, as on the screen.
HBITMAP Compose(HWND owner, HWND popup) {
  RECT o, p;
  GetWindowRect(owner, &o);
  GetWindowRect(popup, &p);
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), o.right - o.left, -(o.bottom - o.top), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  PrintWindow(owner, dc, 0);
  // Moves the origin to the popup's place within the owner. With the owner at (100, 100) and a
  // popup at (108, 150), drawing starts at (8, 50). What reaches past the owner's rectangle is cut
  // off by the bitmap.
  SetViewportOrgEx(dc, p.left - o.left, p.top - o.top, nullptr);
  PrintWindow(popup, dc, 0);
  // The bitmap must be out of the DC before the DC is deleted; the caller then owns it and frees
  // it with DeleteObject.
  SelectObject(dc, old);
  DeleteDC(dc);
  return image;
}

TEST_F(MenuLoop, GoldenBarWithOpenPopup) {
  qvtest::ui::Press('F', false, false, true);
  qvtest::ui::Press(VK_DOWN);
  HBITMAP shot = nullptr;
  Steps().push_back([&](HWND popup) { shot = Compose(window, popup); });
  Steps().push_back([&](HWND) { Keys({VK_ESCAPE, VK_ESCAPE}); });
  // The picture is taken inside this call, while the popup is open, so shot can't be looked at any
  // earlier.
  EXPECT_TRUE(Commands().empty());
  ASSERT_NE(shot, nullptr);
  ExpectMatchesGolden(shot, "menu");
  DeleteObject(shot);
}

}  // namespace
