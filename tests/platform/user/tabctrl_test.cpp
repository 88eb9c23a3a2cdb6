// The tab control: tabs and their fields, selection and focus with their notifications,
// rows, item sizes, hit testing and the display rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "recorder.h"

using namespace usertest;

namespace {

constexpr int kId = 32;
std::vector<UINT> g_codes;
std::vector<WORD> g_keys;
// The answer to TCN_SELCHANGING: nonzero refuses the change, zero lets it happen.
LRESULT g_refuse = 0;

// Logs each notification the tab control sends to its parent. Only TCN_SELCHANGING is marked as
// handled, since its return value is the one that decides something.
LRESULT TabTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m != WM_NOTIFY) return 0;
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  g_codes.push_back(hdr->code);
  if (hdr->code == TCN_KEYDOWN) g_keys.push_back(reinterpret_cast<NMTCKEYDOWN *>(l)->wVKey);
  if (hdr->code != TCN_SELCHANGING) return 0;
  *handled = true;
  return g_refuse;
}

class TabControl : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The log is shared by all tests, so it is emptied before the tap is set.
    g_codes.clear();
    g_keys.clear();
    g_refuse = 0;
    SetTap(TabTap);
  }
  HWND Make(DWORD style = 0, RECT r = {10, 10, 310, 210}) {
    tab = MakeControl(WC_TABCONTROLW, style, r, kId);
    return tab;
  }
  int Insert(int index, const char16_t *text, LPARAM param = 0) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    // The structure has one text pointer for reading and writing; inserting just reads it, so
    // casting const away is harmless.
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = param;
    return static_cast<int>(SendMessageW(tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item)));
  }
  std::u16string Text(int index) {
    WCHAR buffer[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 64;
    // The marker tells a failed read from a tab whose text is empty.
    if (!SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item))) return u"<fail>";
    return buffer;
  }
  int Cur() { return static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0)); }
  RECT ItemRect(int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  // Clicks the middle of the tab with real input, which needs screen coordinates. The clock is
  // moved on first so that clicks in a row are not joined into a double click.
  void ClickTab(int index) {
    RECT r = ItemRect(index);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tab, &p);
    qvtest::ui::AdvanceClock(1000);
    qvtest::ui::Click(p.x, p.y);
    qvtest::ui::Pump();
  }
  HWND tab = nullptr;
};

TEST_F(TabControl, ItemsInsertReadAndDelete) {
  Make();
  EXPECT_EQ(Cur(), -1);
  EXPECT_EQ(Insert(0, u"First", 11), 0);
  EXPECT_EQ(Cur(), 0);  // the first tab is selected
  // With one tab present, index 5 is taken as the end and the tab gets index 1.
  EXPECT_EQ(Insert(5, u"Last", 33), 1);  // past the end appends
  EXPECT_EQ(Insert(0, u"Front", 22), 0);
  // Inserting in front moves the selected tab from 0 to 1, and deleting that front tab further
  // down moves it back to 0.
  EXPECT_EQ(Cur(), 1);  // the selection stays with its tab
  EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Text(0), u"Front");
  TCITEMW item{};
  item.mask = TCIF_PARAM | TCIF_IMAGE | TCIF_STATE;
  item.iImage = 4;
  item.dwState = TCIS_HIGHLIGHTED;
  item.dwStateMask = TCIS_HIGHLIGHTED;
  item.lParam = 44;
  ASSERT_TRUE(SendMessageW(tab, TCM_SETITEMW, 2, reinterpret_cast<LPARAM>(&item)));
  TCITEMW got{};
  got.mask = TCIF_PARAM | TCIF_IMAGE | TCIF_STATE;
  // On reading, the state mask selects which state bits are returned, so it has to be set here
  // too.
  got.dwStateMask = 0xFF;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.lParam, 44);
  EXPECT_EQ(got.iImage, 4);
  EXPECT_EQ(got.dwState, DWORD(TCIS_HIGHLIGHTED));
  // Three tabs have the indexes 0 to 2.
  EXPECT_FALSE(SendMessageW(tab, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&got)));
  ASSERT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(Cur(), 0);
  EXPECT_EQ(Text(0), u"First");
  ASSERT_TRUE(SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(Cur(), -1);
  EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 0);
}

// TCM_SETITEMEXTRA makes TCIF_PARAM carry a record of that size starting at lParam.
TEST_F(TabControl, ItemExtraBytesFollowLParam) {
  Make();
  // Has the fields of TCITEMW in the same order, with the single lParam at the end widened to
  // three values. The control is told that size before the first tab is inserted.
  struct Record {
    UINT mask;
    DWORD state, stateMask;
    LPWSTR text;
    int room, image;
    LPARAM data[3];
  };
  ASSERT_TRUE(SendMessageW(tab, TCM_SETITEMEXTRA, sizeof(LPARAM) * 3, 0));
  Record in{TCIF_TEXT | TCIF_PARAM, 0, 0, const_cast<LPWSTR>(u"x"), 0, 0, {1, 2, 3}};
  ASSERT_EQ(SendMessageW(tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)), 0);
  Record out{};
  out.mask = TCIF_PARAM;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(out.data[0], 1);
  EXPECT_EQ(out.data[1], 2);
  EXPECT_EQ(out.data[2], 3);
  // The size is fixed once a tab has been stored with it.
  EXPECT_FALSE(SendMessageW(tab, TCM_SETITEMEXTRA, sizeof(LPARAM), 0));  // not while tabs exist
}

TEST_F(TabControl, SelectionByMessageClickAndKeys) {
  Make();
  // Index 99 is past the end, so the tabs are appended in this order.
  for (const char16_t *t : {u"One", u"Two", u"Three"}) Insert(99, t);
  // Each step starts from the selection the one before it left, so the steps can't be reordered.
  // From 0 it goes 2, 2 (refused), 2, 1, 2, 2, 0.
  struct Step {
    int action;  // >= 0: click that tab; -1: Right; -2: Left; -3: TCM_SETCURSEL 0
    LRESULT refuse;
    int cur;
    std::vector<UINT> codes;
  } steps[] = {
      {2, 0, 2, {TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}},
      {1, TRUE, 2, {TCN_SELCHANGING, NM_CLICK}},
      {2, 0, 2, {NM_CLICK}},  // the selected tab again: no change
      {-2, 0, 1, {TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE}},
      {-1, 0, 2, {TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE}},
      {-1, 0, 2, {TCN_KEYDOWN}},  // no tab past the last
      {-3, 0, 0, {}},             // messages change it silently
  };
  for (const Step &st : steps) {
    // Emptied for each step so that the comparison covers the notifications of that step alone.
    g_codes.clear();
    g_refuse = st.refuse;
    if (st.action >= 0) ClickTab(st.action);
    else if (st.action == -3) EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 0, 0), 2);
    else qvtest::ui::Press(st.action == -1 ? VK_RIGHT : VK_LEFT), qvtest::ui::Pump();
    std::vector<UINT> codes;
    // Focus notifications depend on where the focus was before, not on the selection, so they are
    // left out of the comparison.
    for (UINT c : g_codes)
      if (c != NM_SETFOCUS && c != NM_KILLFOCUS) codes.push_back(c);
    EXPECT_EQ(Cur(), st.cur) << st.action;
    EXPECT_EQ(codes, st.codes) << st.action;
  }
  // An index without a tab is answered with -1.
  EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 7, 0), -1);
  ASSERT_FALSE(g_keys.empty());
  // The first step that uses the keyboard is the one pressing Left.
  EXPECT_EQ(g_keys.front(), VK_LEFT);
  // Ctrl+Tab belongs to the dialog: the control does not ask for it.
  EXPECT_EQ(SendMessageW(tab, WM_GETDLGCODE, VK_TAB, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS), 0);
}

TEST_F(TabControl, FocusMovesAloneOnlyWithButtons) {
  Make(TCS_BUTTONS);
  for (const char16_t *t : {u"One", u"Two", u"Three"}) Insert(99, t);
  // With buttons the focus can rest on a tab that isn't selected: the focus goes to 2, and the
  // selection stays at 0. Without them, the same message below selects the tab and asks the parent
  // first.
  SendMessageW(tab, TCM_SETCURFOCUS, 2, 0);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURFOCUS, 0, 0), 2);
  EXPECT_EQ(Cur(), 0);
  EXPECT_EQ(g_codes, (std::vector<UINT>{TCN_FOCUSCHANGE}));
  DestroyWindow(tab);
  // Cleared after the window is gone, so nothing it sent while being destroyed is counted for the
  // second control.
  g_codes.clear();
  Make();
  for (const char16_t *t : {u"One", u"Two", u"Three"}) Insert(99, t);
  SendMessageW(tab, TCM_SETCURFOCUS, 2, 0);
  EXPECT_EQ(Cur(), 2);
  EXPECT_EQ(g_codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
}

TEST_F(TabControl, AdjustRectRoundTripsAndFollowsRows) {
  // The control is just 120 wide, so one short tab fits in a row but the five inserted later have
  // to wrap.
  Make(TCS_MULTILINE, {10, 10, 130, 210});
  Insert(0, u"General");
  RECT client;
  GetClientRect(tab, &client);
  RECT display = client;
  // FALSE turns the control's rectangle into the display area inside it, and TRUE goes the other
  // way. Doing both must give the client rectangle again.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  RECT tabRect = ItemRect(0);
  EXPECT_GT(display.top, tabRect.bottom);
  EXPECT_GT(display.left, client.left);
  EXPECT_LT(display.right, client.right);
  EXPECT_LT(display.bottom, client.bottom);
  RECT back = display;
  SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_TRUE(EqualRect(&back, &client));
  EXPECT_EQ(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0), 1);
  for (const char16_t *t : {u"Advanced", u"Colours", u"Fonts", u"Printing"}) Insert(99, t);
  int rows = static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0));
  EXPECT_GT(rows, 1);
  RECT lower = client;
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&lower));
  EXPECT_GT(lower.top, display.top);  // more rows, less room
  // The selected tab's row lies next to the display area.
  SendMessageW(tab, TCM_SETCURSEL, 0, 0);
  RECT sel = ItemRect(0);
  // Tabs in the same row share their top, hence "less or equal": no row may lie lower than the
  // selected tab's.
  for (int i = 1; i < 5; ++i) EXPECT_LE(ItemRect(i).top, sel.top);
}

TEST_F(TabControl, HitTestItemSizeAndPadding) {
  Make(TCS_FIXEDWIDTH);
  Insert(0, u"A");
  Insert(1, u"Much longer text");
  // The low word is the width and the high word the height. With fixed width both tabs get 70,
  // whatever their text needs.
  SendMessageW(tab, TCM_SETITEMSIZE, 0, MAKELPARAM(70, 24));
  RECT r0 = ItemRect(0), r1 = ItemRect(1);
  EXPECT_EQ(r0.right - r0.left, 70);
  EXPECT_EQ(r1.right - r1.left, 70);
  EXPECT_EQ(r0.bottom - r0.top, 24);
  TCHITTESTINFO info{{(r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2}, 0};
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.flags, UINT(TCHT_ONITEMLABEL));
  // Two tabs of 70 by 24 lie far from this point, although it is inside the control.
  info.pt = {290, 150};
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), -1);
  EXPECT_EQ(info.flags, UINT(TCHT_NOWHERE));
  DestroyWindow(tab);
  Make();
  Insert(0, u"Text");
  int narrow = ItemRect(0).right - ItemRect(0).left;
  SendMessageW(tab, TCM_SETPADDING, 0, MAKELPARAM(20, 3));
  // Padding counts on both sides. Going from the default of 6 to 20 adds 2 * (20 - 6) = 28.
  EXPECT_EQ(ItemRect(0).right - ItemRect(0).left, narrow + 28);
}

}  // namespace
