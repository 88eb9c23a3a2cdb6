// Tips of the list view and tree view under the test clock, and the tooltip's texts copied
// into the caller's own buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bars_ids.h"
#include "gdi/surface_dc.h"
#include "listview_support.h"
#include "support/test_env.h"
#include "golden.h"

using namespace usertest;

namespace {

using usertest::ExpectMatchesGolden;

// Hovers over items of list and tree views, lets the test clock run and checks whether the tooltip
// shows, with what text, and what the parent was asked. Wait and HoverAt drive every hover: the
// mouse moves first, then time passes, with a Pump after each so that messages and timers are
// handled. A second group of tests reads tool texts back through tooltip messages into buffers
// filled with a marker character, which shows exactly how far a message wrote.
void Wait(unsigned ms) {
  qvtest::ui::AdvanceClock(ms);
  qvtest::ui::Pump();
}

// Moves the mouse to a client point of `window` and lets `ms` pass.
void HoverAt(HWND window, POINT client, unsigned ms) {
  // Converts the by-value copy in place, so the caller's point stays in client coordinates.
  ClientToScreen(window, &client);
  qvtest::ui::MoveTo(client.x, client.y);
  // The move has to be delivered before time passes, otherwise the tip's delay would not yet be
  // running when the clock advances.
  qvtest::ui::Pump();
  Wait(ms);
}

// Reads the tip's text as its window text, cut to 255 characters and the terminator.
std::u16string Shown(HWND tips) {
  WCHAR text[256] = {};
  GetWindowTextW(tips, text, 256);
  return text;
}

// Makes an empty popup without a tool; the caller owns it and destroys it. TTS_ALWAYSTIP lets it
// show even when the owner window is not active.
HWND MakeTooltip(HWND owner) {
  return CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner, nullptr, nullptr,
                         nullptr);
}

// ---- list view ------------------------------------------------------------------------------

constexpr const char16_t *kLong = u"A label far longer than its column";

// One request seen by the parent. `offered` is a copy of the text buffer as it came in, before any
// answer was written over it.
struct InfoAsk {
  int item;
  DWORD flags;
  std::u16string offered;
};

// Fixture that plays the parent of a list view. Requests are gathered in `asks`, which starts
// empty for each test because the fixture object is new.
class ListTips : public lvtest::ListTest {
 protected:
  // Records every LVN_GETINFOTIPW and answers `answer` for item 0.
  void AnswerInfoTips(const char16_t *answer) {
    // The handler keeps `this` and the bare `answer` pointer, so it must not run after the fixture
    // is gone, and `answer` must live as long as it does; the tests pass literals.
    lvtest::Answer() = [this, answer](NMHDR *hdr) -> LRESULT {
      if (hdr->code != LVN_GETINFOTIPW) return 0;
      auto *tip = reinterpret_cast<NMLVGETINFOTIPW *>(hdr);
      // Recorded before the answer is copied, since both use the same pszText buffer.
      asks.push_back({tip->iItem, tip->dwFlags, tip->pszText});
      // Items other than 0, or a null answer, leave the offered text as it stands, which is how a
      // cut label gets shown whole.
      if (tip->iItem == 0 && answer) lstrcpynW(tip->pszText, answer, tip->cchTextMax);
      return 0;
    };
  }
  POINT OnLabel(HWND list, int item) {
    // LVM_GETITEMRECT reads the wanted part from `left` on entry and overwrites the whole
    // rectangle on return.
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    // A few pixels inside the corner, so that the point hits the label itself and not its edge.
    return {r.left + 4, r.top + 3};
  }
  static HWND TipsOf(HWND list) { return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0)); }
  std::vector<InfoAsk> asks;
};

TEST_F(ListTips, InfoTipIsAskedAfterTheDelayAndShown) {
  HWND list = MakeList(LVS_REPORT, LVS_EX_INFOTIP);
  HWND tips = TipsOf(list);
  ASSERT_NE(tips, nullptr);
  WCHAR cls[32] = {};
  GetClassNameW(tips, cls, 32);
  EXPECT_EQ(std::u16string(cls), TOOLTIPS_CLASSW);
  Add(list, u"Short");
  Add(list, kLong);
  Add(list, u"Plain");
  AnswerInfoTips(u"Spelling check\n+ History");
  // One millisecond short of the 500 ms delay; the Wait(1) below completes it.
  HoverAt(list, OnLabel(list, 0), 499);
  EXPECT_TRUE(asks.empty()) << "asked only when the tip is due";
  EXPECT_FALSE(IsWindowVisible(tips));
  Wait(1);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].item, 0);
  // LVGIT_UNFOLDED says that the label is fully visible; for the cut label further down the flags
  // are 0 and its text is offered.
  EXPECT_EQ(asks[0].flags, DWORD(LVGIT_UNFOLDED));
  EXPECT_EQ(asks[0].offered, u"") << "a whole label is not offered";
  ASSERT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(Shown(tips), u"Spelling check\n+ History");
  ExpectMatchesGolden(tips, "listview_infotip");
  // The next item's tip waits for its own delay; a cut label comes whole when the parent adds nothing.
  HoverAt(list, OnLabel(list, 1), 0);
  EXPECT_FALSE(IsWindowVisible(tips));
  Wait(500);
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].flags, 0u);
  EXPECT_EQ(asks[1].offered, kLong);
  ASSERT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(Shown(tips), kLong);
  // A whole label without an answer shows no tip.
  HoverAt(list, OnLabel(list, 2), 500);
  EXPECT_EQ(asks.size(), 3u);
  EXPECT_FALSE(IsWindowVisible(tips));
  // Leaving the items pops the tip.
  HoverAt(list, OnLabel(list, 1), 500);
  ASSERT_TRUE(IsWindowVisible(tips));
  // A client point away from the labels, where no item is hit.
  HoverAt(list, {250, 150}, 100);
  EXPECT_FALSE(IsWindowVisible(tips));
}

TEST_F(ListTips, CutLabelsShowWholeInListAndReportViews) {
  // `asks` is the number of requests expected per hover: LVS_EX_LABELTIP shows the cut label
  // without asking the parent, so its row has 0.
  struct Case {
    DWORD view, ex;
    size_t asks;
  } cases[] = {{LVS_REPORT, LVS_EX_INFOTIP, 1}, {LVS_LIST, LVS_EX_INFOTIP, 1}, {LVS_REPORT, LVS_EX_LABELTIP, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view << " ex " << c.ex);
    asks.clear();
    // A null answer records the request but adds no text.
    AnswerInfoTips(nullptr);
    HWND list = MakeList(c.view, c.ex);
    // A list view has no report column to cut the label, so its column width is set narrow by
    // hand.
    if (c.view == LVS_LIST) SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 90);
    Add(list, kLong);
    HWND tips = TipsOf(list);
    ASSERT_NE(tips, nullptr);
    HoverAt(list, OnLabel(list, 0), 500);
    EXPECT_EQ(asks.size(), c.asks);
    ASSERT_TRUE(IsWindowVisible(tips));
    EXPECT_EQ(Shown(tips), kLong);
    DestroyWindow(list);
    EXPECT_FALSE(IsWindow(tips)) << "the list's own tooltip goes with it";
    // Takes the mouse off the place of the destroyed list before the next case makes a new one.
    HoverAt(parent_, {390, 390}, 200);
  }
}

TEST_F(ListTips, SetToolTipsHandsTheOldOneBack) {
  HWND plain = MakeList(LVS_REPORT);
  EXPECT_EQ(TipsOf(plain), nullptr) << "no tooltip without tips";
  DestroyWindow(plain);
  HWND list = MakeList(LVS_REPORT, LVS_EX_INFOTIP);
  Add(list, kLong);
  // `own` is read before the swap, because afterwards LVM_GETTOOLTIPS reports only the new window.
  HWND own = TipsOf(list), mine = MakeTooltip(parent_);
  EXPECT_EQ(SendMessageW(list, LVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(mine), 0), reinterpret_cast<LRESULT>(own));
  EXPECT_EQ(TipsOf(list), mine);
  HoverAt(list, OnLabel(list, 0), 500);
  EXPECT_TRUE(IsWindowVisible(mine));
  EXPECT_FALSE(IsWindowVisible(own));
  EXPECT_EQ(Shown(mine), kLong);
  DestroyWindow(list);
  ASSERT_TRUE(IsWindow(mine)) << "a tooltip handed in stays its owner's";
  EXPECT_EQ(SendMessageW(mine, TTM_GETTOOLCOUNT, 0, 0), 0) << "the list takes its tool along";
  DestroyWindow(mine);
  // The test accepts either fate for the replaced tooltip: gone with the list, or still there and
  // then destroyed here.
  if (IsWindow(own)) DestroyWindow(own);
}

// ---- tree view ------------------------------------------------------------------------------

constexpr const char16_t *kLongItem = u"A label far wider than the tree";

// Fixture that plays the parent of a tree view. Make must come first: it stores the window in
// `tree`, which Add, OnLabel and Tips send their messages to.
class TreeTips : public ControlTest {
 protected:
  // Answers "Seven" for the item whose lParam is 7 and leaves the offered text alone for others.
  // The header is read only after the message is known to be WM_NOTIFY, since for other messages
  // `l` need not be a pointer.
  static LRESULT Tap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
    auto *hdr = reinterpret_cast<NMHDR *>(l);
    if (m != WM_NOTIFY || hdr->code != TVN_GETINFOTIPW) return 0;
    auto *tip = reinterpret_cast<NMTVGETINFOTIPW *>(l);
    // The offered text is copied before the next line may overwrite the same buffer.
    g_asks.push_back({tip->hItem, tip->lParam, tip->pszText});
    if (tip->lParam == 7) lstrcpynW(tip->pszText, u"Seven", tip->cchTextMax);
    *handled = true;
    return 0;
  }
  void SetUp() override {
    ControlTest::SetUp();
    g_asks.clear();
    SetTap(Tap);
  }
  HWND Make(DWORD style) {
    tree = MakeControl(WC_TREEVIEWW, TVS_HASLINES | TVS_LINESATROOT | style, {10, 10, 130, 110}, 5);
    return tree;
  }
  HTREEITEM Add(const char16_t *text, LPARAM param = 0) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  POINT OnLabel(HTREEITEM item) {
    RECT r{};
    // TVM_GETITEMRECT takes the item handle from the first bytes of the RECT it later fills.
    // Copying the bytes puts an 8-byte handle over `left` and `top` without a pointer cast between
    // unrelated types.
    std::memcpy(&r, &item, sizeof item);
    // TRUE asks for the rectangle of the text only, not the whole row.
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    return {r.left + 4, r.top + 3};
  }
  HWND Tips() const { return reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETTOOLTIPS, 0, 0)); }
  struct Ask {
    HTREEITEM item;
    LPARAM param;
    std::u16string offered;
  };
  // Static because Tap is a plain function without access to the fixture; SetUp therefore has to
  // clear it between tests.
  static inline std::vector<Ask> g_asks;
  HWND tree = nullptr;
};

TEST_F(TreeTips, CutLabelShowsWholeAfterTheDelay) {
  Make(0);
  HWND tips = Tips();
  ASSERT_NE(tips, nullptr);
  HTREEITEM small = Add(u"Root"), wide = Add(kLongItem);
  HoverAt(tree, OnLabel(small), 500);
  EXPECT_FALSE(IsWindowVisible(tips)) << "a whole label needs no tip";
  HoverAt(tree, OnLabel(wide), 499);
  EXPECT_FALSE(IsWindowVisible(tips));
  Wait(1);
  ASSERT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(Shown(tips), kLongItem);
  EXPECT_TRUE(g_asks.empty()) << "no TVN_GETINFOTIPW without TVS_INFOTIP";
  HoverAt(tree, {60, 90}, 100);
  EXPECT_FALSE(IsWindowVisible(tips)) << "below the rows";
  // An item deleted under the mouse takes its tool along.
  HoverAt(tree, OnLabel(wide), 500);
  ASSERT_TRUE(IsWindowVisible(tips));
  // The mouse does not move here, so the tip can only vanish through the deletion itself.
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(wide));
  EXPECT_FALSE(IsWindowVisible(tips));
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(TreeTips, InfoTipStyleAsksTheParent) {
  Make(TVS_INFOTIP);
  HWND tips = Tips();
  // Only 7 gets an answer from Tap; 8 keeps what the tree offered.
  HTREEITEM seven = Add(u"Root", 7), wide = Add(kLongItem, 8);
  HoverAt(tree, OnLabel(seven), 500);
  ASSERT_EQ(g_asks.size(), 1u);
  EXPECT_EQ(g_asks[0].item, seven);
  EXPECT_EQ(g_asks[0].param, 7);
  EXPECT_EQ(g_asks[0].offered, u"");
  ASSERT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(Shown(tips), u"Seven");
  HoverAt(tree, OnLabel(wide), 500);
  ASSERT_EQ(g_asks.size(), 2u);
  EXPECT_EQ(g_asks[1].offered, kLongItem) << "a cut label is offered";
  EXPECT_EQ(Shown(tips), kLongItem);
}

TEST_F(TreeTips, NoToolTipsStyleAndSetToolTips) {
  Make(TVS_NOTOOLTIPS);
  EXPECT_EQ(Tips(), nullptr);
  DestroyWindow(tree);
  Make(0);
  // The same ownership rule as for the list view: the old tooltip is handed back, and the new one
  // outlives the tree but loses the tree's tool.
  HWND own = Tips(), mine = MakeTooltip(parent_);
  EXPECT_EQ(SendMessageW(tree, TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(mine), 0), reinterpret_cast<LRESULT>(own));
  EXPECT_EQ(Tips(), mine);
  HTREEITEM wide = Add(kLongItem);
  HoverAt(tree, OnLabel(wide), 500);
  EXPECT_TRUE(IsWindowVisible(mine));
  EXPECT_EQ(Shown(mine), kLongItem);
  DestroyWindow(tree);
  ASSERT_TRUE(IsWindow(mine));
  EXPECT_EQ(SendMessageW(mine, TTM_GETTOOLCOUNT, 0, 0), 0);
  DestroyWindow(mine);
  if (IsWindow(own)) DestroyWindow(own);
}

// ---- tooltip texts in the caller's buffer ---------------------------------------------------

class TipCopy : public ControlTest {
 protected:
  static LRESULT Tap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
    auto *hdr = reinterpret_cast<NMHDR *>(l);
    if (m != WM_NOTIFY || hdr->code != TTN_GETDISPINFOW) return 0;
    // 80 is the size of szText in characters, terminator included.
    lstrcpynW(reinterpret_cast<NMTTDISPINFOW *>(l)->szText, u"Asked", 80);
    *handled = true;
    return 0;
  }
  void SetUp() override {
    ControlTest::SetUp();
    SetTap(Tap);
    tip = MakeTooltip(parent_);
  }
  void TearDown() override {
    // The tooltip goes first, while the parent that owns it still exists.
    DestroyWindow(tip);
    ControlTest::TearDown();
  }
  // `lpszText` serves two ways: the tool's text when adding, the caller's receiving buffer when
  // reading back.
  TTTOOLINFOW Info(LPCWSTR text) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_TRACK;
    ti.hwnd = parent_;
    ti.uId = 1;
    // The module in which a text given as a resource id is looked up.
    ti.hinst = GetModuleHandleW(nullptr);
    ti.lpszText = const_cast<LPWSTR>(text);
    return ti;
  }
  void Use(LPCWSTR text) {
    TTTOOLINFOW ti = Info(text);
    // Removes the tool of the previous case; on the first call there is none, so the result is not
    // checked.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    // Activating the tracking tool makes it the current one, which TTM_GETCURRENTTOOLW needs.
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  }
  HWND tip = nullptr;
};

// At namespace scope, so the c_str() pointers in the case tables stay valid.
const std::u16string kHundred(100, u'x');

TEST_F(TipCopy, ToolInfoTextIsCopiedIntoTheCallersBuffer) {
  LPCWSTR resource = MAKEINTRESOURCEW(IDS_BAR_TIP);
  struct Case {
    LPCWSTR text;
    LPCWSTR handedBack;  // null: the caller's buffer
    std::u16string copied;
  } cases[] = {{u"Hello", nullptr, u"Hello"},
               {kHundred.c_str(), nullptr, kHundred.substr(0, 79)},
               {LPSTR_TEXTCALLBACKW, LPSTR_TEXTCALLBACKW, u""},
               {resource, resource, u""}};
  for (const Case &c : cases) {
    Use(c.text);
    for (UINT message : {TTM_GETTOOLINFOW, TTM_ENUMTOOLSW, TTM_GETCURRENTTOOLW}) {
      SCOPED_TRACE(testing::Message() << "message " << message << " text " << c.copied.size());
      // Larger than any expected text, so a write past the limit lands inside the vector and shows
      // as a lost '#'.
      std::vector<WCHAR> buffer(120, u'#');
      TTTOOLINFOW ti = Info(buffer.data());
      ASSERT_TRUE(SendMessageW(tip, message, 0, reinterpret_cast<LPARAM>(&ti)));
      EXPECT_EQ(ti.uId, 1u);
      // Callback texts and resource ids are not strings to copy: the value itself comes back and
      // the buffer stays untouched.
      if (c.handedBack) {
        EXPECT_EQ(ti.lpszText, c.handedBack);
        EXPECT_EQ(buffer[0], u'#') << "nothing written";
        continue;
      }
      EXPECT_EQ(ti.lpszText, buffer.data());
      EXPECT_EQ(std::u16string(buffer.data()), c.copied);
      // 79 characters and the terminator fill indexes 0 to 79, so index 80 must still hold the
      // marker.
      EXPECT_EQ(buffer[80], u'#') << "80 characters at most";
    }
  }
  // A caller without a buffer gets no text.
  TTTOOLINFOW none = Info(nullptr);
  Use(u"Hello");
  ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&none)));
  EXPECT_EQ(none.lpszText, nullptr);
}

TEST_F(TipCopy, GetTextFillsTheBufferItsSizeAllows) {
  struct Case {
    LPCWSTR text;
    // Goes in wParam as the buffer size including the terminator: 5 gives "Hell". 0 falls back to
    // the limit of 80, hence 79 characters.
    WPARAM room;
    std::u16string want;
  } cases[] = {{u"Hello world", 5, u"Hell"},
               {kHundred.c_str(), 100, kHundred.substr(0, 99)},
               {kHundred.c_str(), 0, kHundred.substr(0, 79)},
               {LPSTR_TEXTCALLBACKW, 80, u"Asked"},
               {MAKEINTRESOURCEW(IDS_BAR_TIP), 80, u"Tip from a resource"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " want " << c.want.size());
    Use(c.text);
    std::vector<WCHAR> buffer(120, u'#');
    TTTOOLINFOW ti = Info(buffer.data());
    SendMessageW(tip, TTM_GETTEXTW, c.room, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::u16string(buffer.data()), c.want);
    // For "Hell" the terminator is at index 4, so index 5 must still be '#'.
    EXPECT_EQ(buffer[c.want.size() + 1], u'#') << "nothing beyond the terminator";
  }
}

}  // namespace
