// The tooltip control: tools and their texts, the delays under the test clock, relaying through
// TTF_SUBCLASS, tracking tips, multi-line tips, and a toolbar's tips captured as a golden image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bars_ids.h"
#include "gdi/surface_dc.h"
#include "recorder.h"
#include "golden.h"

using namespace usertest;

namespace {

using usertest::ExpectMatchesGolden;

// One notification that reached the parent, reduced to its code and sender id. For a tooltip the
// id is the tool's, which lets a test tell whose tip was shown or popped.
struct Note {
  UINT code;
  UINT_PTR id;
};
// TipTap is a plain function with no object to write to, so its record and the answers it gives
// live in globals. SetUp resets all four, otherwise one test's answers would leak into the next.
std::vector<Note> g_notes;
const char16_t *g_dispText = u"";
UINT g_dispFlags = 0;
const char16_t *g_infoTip = u"";

// Stands in for the owner of the tools: it records the parent's notifications and answers the two
// that ask for a text. Custom draw is dropped before recording, because it comes with painting and
// would upset the tests that compare the exact list of codes.
LRESULT TipTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m != WM_NOTIFY) return 0;
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  if (hdr->code == NM_CUSTOMDRAW) return 0;
  // Recorded before the answer is written, so the list keeps the order in which the control sent
  // its notifications.
  g_notes.push_back({hdr->code, hdr->idFrom});
  *handled = true;
  if (hdr->code == TTN_GETDISPINFOW) {
    auto *info = reinterpret_cast<NMTTDISPINFOW *>(l);
    std::u16string text = g_dispText;
    // szText holds 80 characters, so g_dispText may have 79 at most beside the terminator. An
    // empty g_dispText gives an empty answer.
    std::copy(text.begin(), text.end(), info->szText);
    info->szText[text.size()] = 0;
    // Added with OR so that flags already set by the control survive. With TTF_DI_SETITEM the
    // control stores the answer and stops asking.
    info->uFlags |= g_dispFlags;
  } else if (hdr->code == TBN_GETINFOTIPW) {
    auto *tip = reinterpret_cast<NMTBGETINFOTIPW *>(l);
    std::u16string text = g_infoTip;
    // Here the buffer belongs to the sender, so g_infoTip and its terminator must fit the size
    // given in cchTextMax.
    std::copy(text.begin(), text.end(), tip->pszText);
    tip->pszText[text.size()] = 0;
  }
  // Zero also answers TTN_SHOW, which leaves the placing of the tip to the control.
  return 0;
}

class Tooltip : public ControlTest {
 protected:
  // The base runs first because parent_ must exist before it can own the tip. The globals are
  // reset before the tip is created, so nothing recorded belongs to an earlier test.
  void SetUp() override {
    ControlTest::SetUp();
    g_notes.clear();
    g_dispText = u"";
    g_dispFlags = 0;
    g_infoTip = u"";
    SetTap(TipTap);
    // TTS_ALWAYSTIP lets tips show even when the parent is not the active window, so the tests
    // don't depend on activation. The size is zero because the control sizes itself to its text.
    tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent_, nullptr,
                           nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(tip_);
    ControlTest::TearDown();
  }
  // Builds the structure that the tool messages take. hwnd and uId together name the tool, so
  // Info(1) is enough to find tool 1 again. `text` is the tip's text when a tool is set and the
  // receiving buffer when one is read, hence the cast.
  TTTOOLINFOW Info(UINT_PTR id, RECT r = {}, LPCWSTR text = nullptr, UINT flags = 0) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = flags;
    ti.hwnd = parent_;
    ti.uId = id;
    ti.rect = r;
    ti.lpszText = const_cast<LPWSTR>(text);
    return ti;
  }
  // TTF_SUBCLASS makes the tooltip watch the parent's mouse messages by itself, which the hover
  // tests need. Tests that pass 0 work through messages alone.
  BOOL Add(UINT_PTR id, RECT r, LPCWSTR text, UINT flags = TTF_SUBCLASS) {
    TTTOOLINFOW ti = Info(id, r, text, flags);
    return static_cast<BOOL>(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  // Moves the mouse to a point of the parent's client area and lets `ms` pass.
  static void HoverAt(HWND window, int x, int y, unsigned ms = 0) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    qvtest::ui::MoveTo(p.x, p.y);
    // Pumped before the clock moves, so the mouse move is handled first and the delay is counted
    // from the arrival.
    qvtest::ui::Pump();
    Wait(ms);
  }
  // Advancing the clock only makes timers due; the pump afterwards delivers them. Without it a
  // visibility check would still see the old state.
  static void Wait(unsigned ms) {
    qvtest::ui::AdvanceClock(ms);
    qvtest::ui::Pump();
  }
  // The tip keeps the text it displays as its window text, so this reads what is shown and not
  // what a tool has stored.
  std::u16string Shown() const {
    WCHAR text[256] = {};
    GetWindowTextW(tip_, text, 256);
    return text;
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const Note &n : g_notes) codes.push_back(n.code);
    return codes;
  }
  HWND tip_ = nullptr;
};

TEST_F(Tooltip, ToolsAreAddedFoundChangedAndDeleted) {
  ASSERT_TRUE(Add(1, {10, 10, 50, 50}, u"First", 0));
  ASSERT_TRUE(Add(2, {60, 10, 90, 50}, u"Second", 0));
  TTTOOLINFOW small = Info(3);
  // Too small for the structure, so the tool must be refused and the count below stays at 2.
  small.cbSize = 20;
  EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&small)));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);
  WCHAR copied[80] = {};
  // The message writes the text through lpszText, so a buffer has to be supplied. Index 1 is the
  // second tool added, and the id 0 given here is overwritten with 2.
  TTTOOLINFOW got = Info(0, {}, copied);
  ASSERT_TRUE(SendMessageW(tip_, TTM_ENUMTOOLSW, 1, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.uId, 2u);
  EXPECT_EQ(std::u16string(copied), u"Second");
  TTTOOLINFOW update = Info(1, {}, u"Changed");
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&update));
  // The length passed with TTM_GETTEXTW includes the terminator: 5 leaves room for four
  // characters, so "Changed" comes back as "Chan".
  WCHAR buffer[5];
  TTTOOLINFOW text = Info(1, {}, buffer);
  SendMessageW(tip_, TTM_GETTEXTW, 5, reinterpret_cast<LPARAM>(&text));
  EXPECT_EQ(std::u16string(buffer), u"Chan");
  // Only the rectangle changes. (110, 110) now hits tool 2, while (70, 20), inside its old
  // rectangle, must miss; tool 1 ends at x 50 and cannot answer for it.
  TTTOOLINFOW moved = Info(2, {100, 100, 120, 120});
  SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&moved));
  TTHITTESTINFOW hit{};
  hit.hwnd = parent_;
  hit.pt = {110, 110};
  hit.ti.cbSize = sizeof hit.ti;
  ASSERT_TRUE(SendMessageW(tip_, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
  EXPECT_EQ(hit.ti.uId, 2u);
  hit.pt = {70, 20};
  EXPECT_FALSE(SendMessageW(tip_, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
  TTTOOLINFOW gone = Info(1);
  SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&gone));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_FALSE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&gone)));
}

TEST_F(Tooltip, WindowToolCoversTheWholeChild) {
  HWND child = MakeChild(parent_, 3, {200, 200, 260, 230});
  // With TTF_IDISHWND the id is a window handle and the tool is that whole window, so the
  // rectangle stays empty.
  TTTOOLINFOW ti = Info(reinterpret_cast<UINT_PTR>(child), {}, u"Child", TTF_IDISHWND | TTF_SUBCLASS);
  ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // The child is 60 by 30, so (55, 25) is close to its far corner. 500 ms is the default initial
  // delay.
  HoverAt(child, 55, 25, 500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(Shown(), u"Child");
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes[0].id, reinterpret_cast<UINT_PTR>(child));
  HoverAt(parent_, 10, 10, 100);
  EXPECT_FALSE(IsWindowVisible(tip_)) << "left the child";
  DestroyWindow(child);
}

TEST_F(Tooltip, DelayTimesHaveDefaultsAndFollowTheAutomaticOne) {
  // The rows build on each other: each expects the state left by all rows before it. An automatic
  // time of 200 sets initial to 200, autopop to ten times that, 2000, and reshow to a fifth, 40.
  // The next three rows change one time each, and -1 brings back 500, 5000 and 100.
  struct Case {
    WPARAM which;
    int value;
    int initial, autopop, reshow;
  } cases[] = {{TTDT_AUTOMATIC, 200, 200, 2000, 40},
               {TTDT_INITIAL, 50, 50, 2000, 40},
               {TTDT_AUTOPOP, 7000, 50, 7000, 40},
               {TTDT_RESHOW, 10, 50, 7000, 10},
               {TTDT_AUTOMATIC, -1, 500, 5000, 100}};
  EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // The time travels in the low word, so -1 arrives as 0xFFFF and is negative only when read as
    // a signed 16-bit value.
    SendMessageW(tip_, TTM_SETDELAYTIME, c.which, MAKELPARAM(c.value, 0));
    EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), c.initial);
    EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), c.autopop);
    EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_RESHOW, 0), c.reshow);
  }
}

TEST_F(Tooltip, TipShowsAfterTheInitialDelayAndPopsAfterTheAutomaticOne) {
  ASSERT_TRUE(Add(1, {10, 10, 110, 60}, u"Hello"));
  // 499 ms and then 1 more pin the delay to exactly 500. The pop is pinned the same way below,
  // with 4999 and 1 making 5000 from the moment the tip appeared.
  HoverAt(parent_, 20, 20, 499);
  EXPECT_FALSE(IsWindowVisible(tip_));
  Wait(1);
  ASSERT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(Shown(), u"Hello");
  RECT r;
  GetWindowRect(tip_, &r);
  // The tip's left edge is the cursor's screen x. Client x 20 gives 120 only while the parent's
  // client area starts at screen x 100.
  EXPECT_EQ(r.left, 120);
  EXPECT_GT(r.top, 120) << "below the cursor";
  Wait(4999);
  EXPECT_TRUE(IsWindowVisible(tip_));
  Wait(1);
  EXPECT_FALSE(IsWindowVisible(tip_));
  EXPECT_EQ(Codes(), (std::vector<UINT>{TTN_SHOW, TTN_POP}));
  // It stays away while the mouse stays, and comes back once the mouse left and returned.
  HoverAt(parent_, 25, 25, 1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
  HoverAt(parent_, 300, 300, 200);
  HoverAt(parent_, 20, 20, 500);
  EXPECT_TRUE(IsWindowVisible(tip_));
}

TEST_F(Tooltip, NextToolShowsAfterTheReshowDelay) {
  ASSERT_TRUE(Add(1, {10, 10, 110, 60}, u"One"));
  // The rectangles share the edge x = 110, which belongs to the second tool because right edges
  // are exclusive. The mouse therefore goes from one tool straight to the other, and the reshow
  // delay of 100 ms applies instead of 500.
  ASSERT_TRUE(Add(2, {110, 10, 210, 60}, u"Two"));
  HoverAt(parent_, 20, 20, 500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  HoverAt(parent_, 120, 20, 99);
  EXPECT_FALSE(IsWindowVisible(tip_));
  Wait(1);
  EXPECT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(Shown(), u"Two");
  // Show for tool 1, pop for tool 1, show for tool 2. The size is asserted because the lines below
  // index into the list.
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[1].code, TTN_POP);
  EXPECT_EQ(g_notes[1].id, 1u);
  EXPECT_EQ(g_notes[2].id, 2u);
}

TEST_F(Tooltip, PressOrDeactivationKeepsTheTipAway) {
  ASSERT_TRUE(Add(1, {10, 10, 110, 60}, u"Hello"));
  HoverAt(parent_, 20, 20, 500);
  ASSERT_TRUE(IsWindowVisible(tip_));
  POINT p{20, 20};
  ClientToScreen(parent_, &p);
  qvtest::ui::Click(p.x, p.y);
  Wait(1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
  // Leaving the tool first ends the effect of the press, so the last check depends on TTM_ACTIVATE
  // alone.
  HoverAt(parent_, 300, 300, 200);
  SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
  HoverAt(parent_, 20, 20, 1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
}

TEST_F(Tooltip, TextsComeFromTheOwnerOrAResource) {
  ASSERT_TRUE(Add(1, {10, 10, 110, 60}, LPSTR_TEXTCALLBACKW));
  g_dispText = u"From the owner";
  // No time passes here: the move only makes tool 1 the current one, and TTM_POPUP then shows its
  // tip without the delay.
  HoverAt(parent_, 20, 20);
  SendMessageW(tip_, TTM_POPUP, 0, 0);
  EXPECT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(Shown(), u"From the owner");
  EXPECT_EQ(Codes(), (std::vector<UINT>{TTN_GETDISPINFOW, TTN_SHOW}));
  // TTF_DI_SETITEM keeps the answer: no more questions.
  g_dispFlags = TTF_DI_SETITEM;
  // The update asks the owner once more, and this time the answer is kept. The record is cleared
  // after it, so the empty list below proves that TTM_GETTEXTW did not ask again.
  SendMessageW(tip_, TTM_UPDATE, 0, 0);
  g_notes.clear();
  WCHAR buffer[80];
  TTTOOLINFOW ti = Info(1, {}, buffer);
  SendMessageW(tip_, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::u16string(buffer), u"From the owner");
  EXPECT_TRUE(g_notes.empty());
  TTTOOLINFOW res = Info(1, {}, MAKEINTRESOURCEW(IDS_BAR_TIP));
  // A resource id in lpszText means nothing without the module that holds the string.
  res.hinst = GetModuleHandleW(nullptr);
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&res));
  SendMessageW(tip_, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::u16string(buffer), u"Tip from a resource");
  SendMessageW(tip_, TTM_POP, 0, 0);
  EXPECT_FALSE(IsWindowVisible(tip_));
}

TEST_F(Tooltip, TrackingTipStaysAtItsPointWithoutDelays) {
  TTTOOLINFOW ti = Info(23, {}, u"Tracked", TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT);
  // 0x20 for track, 0x80 for absolute and 0x100 for transparent add up to 0x1A0.
  ASSERT_EQ(ti.uFlags, 0x1A0u);
  ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // Set before activation so that the tip appears at its point at once. TTF_ABSOLUTE puts its
  // corner exactly on these screen coordinates.
  SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
  SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  ASSERT_TRUE(IsWindowVisible(tip_));
  RECT r;
  GetWindowRect(tip_, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(310, 220));
  GetWindowRect(tip_, &r);
  EXPECT_EQ(r.left, 310);
  EXPECT_EQ(r.top, 220);
  // Twelve times the default autopop time of 5000 ms.
  Wait(60000);
  EXPECT_TRUE(IsWindowVisible(tip_)) << "no automatic pop for a tracking tip";
  TTTOOLINFOW current = Info(0);
  EXPECT_TRUE(SendMessageW(tip_, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
  EXPECT_EQ(current.uId, 23u);
  SendMessageW(tip_, TTM_POP, 0, 0);
  SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip_));
  // With no structure to fill, the message only tells whether there is a current tool.
  EXPECT_FALSE(SendMessageW(tip_, TTM_GETCURRENTTOOLW, 0, 0));
}

TEST_F(Tooltip, MaximumWidthWrapsAndKeepsLineBreaks) {
  ASSERT_TRUE(Add(1, {}, u"one\ntwo", 0));
  ASSERT_TRUE(Add(2, {}, u"many words that need several lines", 0));
  TTTOOLINFOW one = Info(1), many = Info(2);
  auto size = [&](TTTOOLINFOW &ti) { return SendMessageW(tip_, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&ti)); };
  // Measured before a maximum width is set, while the line break does not yet start a new line.
  // The result packs the width in the low word and the height in the high word.
  LRESULT single = size(one);
  LRESULT wide = size(many);
  // Returns the previous maximum; -1 means there was none. Setting one also turns on multi-line
  // tips.
  EXPECT_EQ(SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 80), -1);
  LRESULT broken = size(one);
  LRESULT wrapped = size(many);
  EXPECT_GT(HIWORD(broken), HIWORD(single) + 5);
  EXPECT_GT(HIWORD(wrapped), HIWORD(wide) * 2);
  // The maximum limits the text, and the extra 8 pixels leave room for the margins and border
  // around it.
  EXPECT_LE(LOWORD(wrapped), 80 + 8);
  EXPECT_LT(LOWORD(wrapped), LOWORD(wide));
}

// The parent with its toolbar and the tip window as they lie on the screen, in one image.
HBITMAP CaptureWithTip(HWND parent, HWND tip) {
  std::string base = ::testing::TempDir() + "bars-", parentPng = base + "parent.png", tipPng = base + "tip.png";
  // A failed capture gives null, which the caller has to check before using the bitmap.
  if (!qvtest::ui::CaptureWindow(parent, parentPng) || !qvtest::ui::CaptureWindow(tip, tipPng)) return nullptr;
  HBITMAP whole = qv::gdi::ReadPng(parentPng), part = qv::gdi::ReadPng(tipPng);
  RECT pr, tr;
  GetWindowRect(parent, &pr);
  GetWindowRect(tip, &tr);
  HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
  HGDIOBJ oldTo = SelectObject(to, whole), oldFrom = SelectObject(from, part);
  // Both rectangles are in screen coordinates, so their difference is the tip's place in the
  // parent's image: a parent at (100, 100) and a tip at (120, 140) give (20, 40). Whatever reaches
  // beyond the parent is clipped.
  BitBlt(to, tr.left - pr.left, tr.top - pr.top, tr.right - tr.left, tr.bottom - tr.top, from, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected into a DC, so the old objects go back first. `whole`
  // passes to the caller, who deletes it.
  SelectObject(to, oldTo);
  SelectObject(from, oldFrom);
  DeleteDC(to);
  DeleteDC(from);
  DeleteObject(part);
  return whole;
}

TEST_F(Tooltip, ResourceToolbarShowsAndPopsItsTips) {
  // A fixed size keeps the captured image comparable with the golden one.
  SetWindowPos(parent_, nullptr, 0, 0, 200, 80, SWP_NOMOVE | SWP_NOZORDER);
  HWND bar = QvCreateToolbarFromResourceW(parent_, WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 5,
                                          GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_BARS));
  ASSERT_NE(bar, nullptr);
  // TBSTYLE_TOOLTIPS makes the toolbar create its own tooltip window; the fixture's tip_ plays no
  // part in this test.
  auto tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 4) << "one tool per button";
  // Both states are set by command id before the capture, so the golden image covers a disabled
  // and a checked button as well.
  SendMessageW(bar, TB_ENABLEBUTTON, ID_BAR_BLUE, FALSE);
  SendMessageW(bar, TB_CHECKBUTTON, ID_BAR_CROSS, TRUE);
  g_notes.clear();
  g_infoTip = u"Red square";
  RECT r{};
  SendMessageW(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  HoverAt(bar, r.left + 6, r.top + 6, 499);
  EXPECT_FALSE(IsWindowVisible(tips));
  Wait(1);
  ASSERT_TRUE(IsWindowVisible(tips));
  WCHAR text[64];
  GetWindowTextW(tips, text, 64);
  EXPECT_EQ(std::u16string(text), u"Red square");
  bool asked = false;
  // Only the presence of the question matters here; the number and order of the other
  // notifications are left open.
  for (const Note &n : g_notes) asked |= n.code == TBN_GETINFOTIPW;
  EXPECT_TRUE(asked);
  HBITMAP shot = CaptureWithTip(parent_, tips);
  ASSERT_NE(shot, nullptr);
  ExpectMatchesGolden(shot, "toolbar_tip");
  DeleteObject(shot);
  // Lets the first tip time out, so the next one starts from a hidden window.
  Wait(5000);
  EXPECT_FALSE(IsWindowVisible(tips));
  // Without an info tip the parent's TTN_GETDISPINFOW answer is shown.
  g_infoTip = u"";
  g_dispText = u"Green";
  SendMessageW(bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
  HoverAt(bar, r.left + 6, r.top + 6, 500);
  ASSERT_TRUE(IsWindowVisible(tips));
  GetWindowTextW(tips, text, 64);
  EXPECT_EQ(std::u16string(text), u"Green");
  // With neither, a button's text that is not shown on it becomes the tip.
  g_dispText = u"";
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = const_cast<LPWSTR>(u"Cross");
  SendMessageW(bar, TB_SETBUTTONINFOW, ID_BAR_CROSS, reinterpret_cast<LPARAM>(&info));
  // Zero text rows keep the new text off the button, which is what makes it eligible as a tip. The
  // item's rectangle is read afterwards because the layout may have changed.
  SendMessageW(bar, TB_SETMAXTEXTROWS, 0, 0);
  SendMessageW(bar, TB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
  // The previous tip is still up, so the reshow delay of 100 ms is enough.
  HoverAt(bar, r.left + 6, r.top + 6, 100);
  ASSERT_TRUE(IsWindowVisible(tips));
  GetWindowTextW(tips, text, 64);
  EXPECT_EQ(std::u16string(text), u"Cross");
}

}  // namespace
