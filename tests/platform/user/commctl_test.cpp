// Initialisation of the common controls, the notification plumbing they share, and the
// progress bar, up-down, hot-key and status bar controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"

using namespace usertest;

namespace {

constexpr int kId = 9;

// The rectangle is given by its edges and turned into a size here, so {10, 10, 210, 30} makes a
// control 200 wide and 20 high. The id travels in the menu parameter, which is where
// CreateWindowExW expects it for a child window.
HWND Control(HWND parent, LPCWSTR cls, DWORD style, RECT r, LPCWSTR text = u"", int id = kId) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                         nullptr);
}

// WM_NOTIFY records as the parent saw them, with the up-down's numbers copied out.
struct Note {
  HWND from;
  UINT_PTR id;
  UINT code;
  // Set for UDN_DELTAPOS alone; for other codes they stay 0.
  int pos = 0, delta = 0;
  // The part that was clicked, set for NM_CLICK and NM_RCLICK; otherwise 0.
  DWORD_PTR item = 0;
};
// Notifications in order of arrival. SetUp empties the list, and tests empty it again where a
// later check has to start from zero.
std::vector<Note> g_notes;
// What NoteTap returns for UDN_DELTAPOS. A value other than 0 makes the up-down keep its position.
LRESULT g_deltaAnswer = 0;
// Copies of the records, which outlive the message. The handles inside them, such as the device
// context, are good only while the message is handled, so tests should read just the plain values.
std::vector<DRAWITEMSTRUCT> g_drawn;

// Records what arrives and sets `handled` in the two cases where its return value is the answer:
// WM_DRAWITEM and UDN_DELTAPOS. Other notifications are recorded without being claimed. The
// receiving window is ignored, so a note does not tell who got it.
LRESULT NoteTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m == WM_DRAWITEM) {
    g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
    *handled = true;
    return TRUE;
  }
  if (m != WM_NOTIFY) return 0;
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  Note note{hdr->hwndFrom, hdr->idFrom, hdr->code};
  // The code has to be checked before the cast, because the larger NMUPDOWN record comes with this
  // notification and not with every WM_NOTIFY.
  if (hdr->code == UDN_DELTAPOS) {
    auto *ud = reinterpret_cast<NMUPDOWN *>(l);
    note.pos = ud->iPos, note.delta = ud->iDelta;
    *handled = true;
    g_notes.push_back(note);
    return g_deltaAnswer;
  }
  // This cast fits the status bar, which sends its clicks with an NMMOUSE. Some other common
  // controls send the same codes with a different record, so a test that clicks one of those would
  // need its own branch.
  if (hdr->code == NM_CLICK || hdr->code == NM_RCLICK) note.item = reinterpret_cast<NMMOUSE *>(l)->dwItemSpec;
  g_notes.push_back(note);
  return 0;
}

// Gives each test a visible parent whose messages pass through NoteTap. The recorded lists are
// emptied before the tap is set and the parent is made, so nothing from an earlier test is left in
// them.
class CommCtl : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notes.clear();
    g_drawn.clear();
    g_deltaAnswer = 0;
    SetTap(NoteTap);
    parent = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  }
  void TearDown() override {
    // Destroying the parent takes its child controls along, so tests need not destroy them. The
    // tap is removed afterwards and still sees messages sent during the destruction.
    DestroyWindow(parent);
    SetTap(nullptr);
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const Note &n : g_notes) codes.push_back(n.code);
    return codes;
  }
  // WM_VSCROLL codes the parent got from `control`.
  std::vector<int> Scrolls(HWND control) const {
    std::vector<int> codes;
    // WM_VSCROLL from a control carries the control's handle in lParam, which keeps apart several
    // controls under the same parent.
    for (const Seen &s : Log())
      if (s.hwnd == parent && s.message == WM_VSCROLL && reinterpret_cast<HWND>(s.lParam) == control)
        codes.push_back(LOWORD(s.wParam));
    return codes;
  }
  HWND parent = nullptr;
};

// Returns at most 63 characters. The buffer starts zeroed, so a window without text gives an empty
// string.
std::u16string TextOf(HWND w) {
  char16_t buf[64] = {};
  GetWindowTextW(w, buf, 64);
  return buf;
}

// Converts client coordinates to the screen coordinates that simulated mouse input and
// WM_NCHITTEST use.
POINT ScreenPoint(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

// The size field must match exactly: 0 and a size 4 bytes too large are both refused, whatever
// classes are asked for.
TEST(CommonControls, InitChecksTheRecordSize) {
  struct Case {
    DWORD size;
    DWORD classes;
    BOOL ok;
  };
  const Case cases[] = {
      {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES, TRUE},
      {sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES, TRUE},
      {0, ICC_WIN95_CLASSES, FALSE},
      {sizeof(INITCOMMONCONTROLSEX) + 4, ICC_WIN95_CLASSES, FALSE},
  };
  InitCommonControls();
  for (const Case &c : cases) {
    INITCOMMONCONTROLSEX init{c.size, c.classes};
    // Cleared so that an error left by an earlier row cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(InitCommonControlsEx(&init), c.ok) << c.size;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

TEST_F(CommCtl, NotifyFormatAndNotifyWindow) {
  HWND bar = Control(parent, STATUSCLASSNAMEW, 0, {0, 0, 100, 20});
  ASSERT_NE(bar, nullptr);
  // The control asked its parent once at creation.
  EXPECT_EQ(Messages({WM_NOTIFYFORMAT}, parent).size(), 1u);
  EXPECT_EQ(SendMessageW(bar, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(parent), NF_QUERY), NFR_UNICODE);
  EXPECT_EQ(SendMessageW(bar, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(parent), NF_REQUERY), NFR_UNICODE);
  // NF_QUERY is just answered, while NF_REQUERY makes the control ask its parent again: one
  // question at creation plus one now makes 2.
  EXPECT_EQ(Messages({WM_NOTIFYFORMAT}, parent).size(), 2u);
  EXPECT_TRUE(SendMessageW(bar, CCM_GETUNICODEFORMAT, 0, 0));
  HWND other = MakeChild(parent, 3, {0, 0, 10, 10});
  // The message returns the previous notification window, which is the parent until another one is
  // set.
  EXPECT_EQ(SendMessageW(bar, CCM_SETNOTIFYWINDOW, reinterpret_cast<WPARAM>(other), 0),
            reinterpret_cast<LRESULT>(parent));
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].code, static_cast<UINT>(SBN_SIMPLEMODECHANGE));
  EXPECT_EQ(g_notes[0].from, bar);
  EXPECT_EQ(g_notes[0].id, static_cast<UINT_PTR>(kId));
  // The notes do not say which window received them, so the log is searched to show that the
  // message went to `other`.
  bool toOther = false;
  for (const Seen &s : Log()) toOther = toOther || (s.hwnd == other && s.message == WM_NOTIFY);
  EXPECT_TRUE(toOther);
}

// One message, the result it should return and the position it should leave. Rows run in order on
// one control, so each starts from the state the previous row left. The up-down test uses the same
// record and reads its position with UDM_GETPOS32.
struct Msg {
  UINT message;
  WPARAM w;
  LPARAM l;
  LRESULT result;
  int pos;  // PBM_GETPOS afterwards
};

TEST_F(CommCtl, ProgressRangePositionAndStep) {
  HWND bar = Control(parent, PROGRESS_CLASSW, 0, {10, 10, 210, 30});
  ASSERT_NE(bar, nullptr);
  // Setters return the old value, and a new range pulls the position inside: 10 becomes 20 in
  // 20..40, then 5 in -5..5. A step past the end wraps by the width of the range: 100 + 10 - 100
  // gives 10, and later 5 + 3 - 10 gives -2. PBM_GETRANGE returns the low limit for TRUE and the
  // high one for FALSE.
  const Msg steps[] = {
      {PBM_SETPOS, 50, 0, 0, 50},
      {PBM_DELTAPOS, 20, 0, 50, 70},
      {PBM_SETPOS, 500, 0, 70, 100},
      {PBM_STEPIT, 0, 0, 100, 10},  // past the end it starts over
      {PBM_SETRANGE, 0, MAKELPARAM(20, 40), MAKELONG(0, 100), 20},
      {PBM_SETRANGE32, WPARAM(-5), 5, MAKELONG(20, 40), 5},
      {PBM_GETRANGE, TRUE, 0, -5, 5},
      {PBM_GETRANGE, FALSE, 0, 5, 5},
      {PBM_SETSTEP, 3, 0, 10, 5},
      {PBM_GETSTEP, 0, 0, 3, 5},
      {PBM_STEPIT, 0, 0, 5, -2},
      {PBM_SETSTATE, PBST_ERROR, 0, PBST_NORMAL, -2},
      {PBM_SETBARCOLOR, 0, RGB(1, 2, 3), static_cast<LRESULT>(CLR_DEFAULT), -2},
      {PBM_GETBARCOLOR, 0, 0, RGB(1, 2, 3), -2},
      {PBM_SETMARQUEE, TRUE, 10, FALSE, -2},  // only with PBS_MARQUEE
  };
  for (const Msg &m : steps) {
    EXPECT_EQ(SendMessageW(bar, m.message, m.w, m.l), m.result) << "message " << m.message << " w " << m.w;
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), m.pos) << "message " << m.message;
  }
  // Given a PBRANGE, the message fills in both limits at once, whatever wParam selects as the
  // return value.
  PBRANGE range{};
  SendMessageW(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, -5);
  EXPECT_EQ(range.iHigh, 5);
  HWND marquee = Control(parent, PROGRESS_CLASSW, PBS_MARQUEE, {10, 40, 210, 60}, u"", 10);
  EXPECT_TRUE(SendMessageW(marquee, PBM_SETMARQUEE, TRUE, 10));
  EXPECT_FALSE(SendMessageW(marquee, PBM_SETMARQUEE, FALSE, 0));
}

TEST_F(CommCtl, UpDownRangesAndPositions) {
  HWND spin = Control(parent, UPDOWN_CLASSW, 0, {10, 10, 26, 30});
  ASSERT_NE(spin, nullptr);
  // The default range has 100 at the bottom and 0 at the top.
  EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
  // Positions are clamped: 400 stops at 100, and -50 stops at -10. The 16-bit range message packs
  // the upper limit in the low word and the lower limit in the high word, the reverse of the order
  // in UDM_SETRANGE32. UDM_SETBASE returns the old base, and 0 when it refuses one, as it does for
  // 8.
  const Msg steps[] = {
      {UDM_SETPOS, 0, 40, 0, 40},
      {UDM_SETPOS, 0, 400, 40, 100},
      {UDM_SETRANGE, 0, MAKELPARAM(0, 120), 0, 100},  // upper 0, lower 120
      {UDM_SETRANGE32, WPARAM(-10), 10, 0, 10},
      {UDM_SETPOS32, 0, -50, 10, -10},
      {UDM_SETBASE, 16, 0, 10, -10},
      {UDM_SETBASE, 8, 0, 0, -10},
  };
  for (const Msg &m : steps) {
    EXPECT_EQ(SendMessageW(spin, m.message, m.w, m.l), m.result) << "message " << m.message;
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), m.pos) << "message " << m.message;
  }
  int low = 0, high = 0;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, -10);
  EXPECT_EQ(high, 10);
  // Each entry holds seconds and increment. `back` has room for four, so the returned 2 is the
  // number of entries set and not the size of the buffer.
  UDACCEL accels[2] = {{0, 2}, {1, 10}}, back[4] = {};
  EXPECT_TRUE(SendMessageW(spin, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accels)));
  EXPECT_EQ(SendMessageW(spin, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(back)), 2);
  EXPECT_EQ(back[1].nInc, 10u);
}

TEST_F(CommCtl, UpDownBuddyShowsAndReadsTheNumber) {
  // The buddy has to be created before the up-down, since UDS_AUTOBUDDY picks the previous window
  // in the z-order.
  HWND buddy = Control(parent, u"Static", WS_BORDER, {10, 10, 110, 34}, u"0", 20);
  HWND spin = Control(parent, UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                      {0, 0, 16, 10});
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
  RECT b, s;
  GetWindowRect(buddy, &b);
  GetWindowRect(spin, &s);
  // The up-down takes its room from the buddy and overlaps its border by 2: the width goes from
  // 100 to 100 - 16 + 2 = 86. The up-down keeps its width of 16 but takes the buddy's height, 34 -
  // 10 = 24, in place of its own 10.
  EXPECT_EQ(b.right - b.left, 100 - 16 + 2);
  EXPECT_EQ(s.left, b.right - 2);
  EXPECT_EQ(s.bottom - s.top, 24);
  SendMessageW(spin, UDM_SETRANGE32, 0, 5000);
  SendMessageW(spin, UDM_SETPOS32, 0, 1234);
  // The separator is read from the user's locale, so the check holds where thousands are not split
  // by a comma.
  char16_t sep[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8);
  EXPECT_EQ(TextOf(buddy), u"1" + std::u16string(sep) + u"234");
  struct Case {
    LPCWSTR text;
    int pos;
    BOOL error;
  };
  // The order matters. Spaces around a number are accepted, and a text that cannot be read, or
  // lies above the limit of 5000, reports an error and returns the last good position, here 4200.
  const Case cases[] = {{u"77", 77, FALSE}, {u" 4200 ", 4200, FALSE}, {u"abc", 4200, TRUE}, {u"9999", 4200, TRUE},
                        {u"", 4200, TRUE}};
  for (const Case &c : cases) {
    SetWindowTextW(buddy, c.text);
    // Neither TRUE nor FALSE, so the check below fails if the control leaves the flag unwritten.
    BOOL error = -1;
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), c.pos) << qv::ToUtf8(c.text);
    EXPECT_EQ(error, c.error) << qv::ToUtf8(c.text);
    // The 16-bit message has no separate flag and reports the error through a high word other than
    // 0.
    EXPECT_EQ(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)) != 0, c.error != FALSE) << qv::ToUtf8(c.text);
  }
  // The arrow keys reach the up-down through its buddy.
  SetWindowTextW(buddy, u"10");
  SetFocus(buddy);
  qvtest::ui::Press(VK_UP);
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(buddy), u"11");
  // Changing the base rewrites the buddy at once: 11 becomes 0x000B, padded to four digits.
  SendMessageW(spin, UDM_SETBASE, 16, 0);
  EXPECT_EQ(TextOf(buddy), u"0x000B");
  DestroyWindow(spin);
  // Without its up-down, the buddy keeps its keys.
  qvtest::ui::Press(VK_UP);
  qvtest::ui::Pump();
  EXPECT_EQ(TextOf(buddy), u"0x000B");
}

// One click on an up-down. `delta` is the change proposed to the parent, before limits or a
// refusal apply; `end` is the position after them.
struct ClickCase {
  int lower, upper, start;
  bool upHalf;
  DWORD style;
  LRESULT answer;
  int delta;  // UDN_DELTAPOS iDelta
  int end;
};

TEST_F(CommCtl, UpDownArrowsAskTheParent) {
  // The up arrow moves towards `upper`, so with lower 120 and upper 0 it proposes -1. At the limit
  // of 10 the proposal is still 1: the position then stays at 10, or goes round to 0 with
  // UDS_WRAP.
  const ClickCase cases[] = {
      {0, 120, 5, true, 0, 0, 1, 6},
      {0, 120, 5, false, 0, 0, -1, 4},
      {120, 0, 5, true, 0, 0, -1, 4},  // an inverted range counts down with the up arrow
      {0, 120, 5, true, 0, 1, 1, 5},   // the parent refuses
      {0, 10, 10, true, 0, 0, 1, 10},
      {0, 10, 10, true, UDS_WRAP, 0, 1, 0},
  };
  for (const ClickCase &c : cases) {
    HWND spin = Control(parent, UPDOWN_CLASSW, c.style, {200, 10, 216, 50});
    SendMessageW(spin, UDM_SETRANGE32, WPARAM(c.lower), c.upper);
    SendMessageW(spin, UDM_SETPOS32, 0, c.start);
    // Notes and log are cleared after the setup messages, so the counts below belong to the click
    // alone.
    g_notes.clear();
    Log().clear();
    g_deltaAnswer = c.answer;
    // The control is 40 high, so y = 5 hits the upper arrow and y = 35 the lower one.
    POINT p = ScreenPoint(spin, 8, c.upHalf ? 5 : 35);
    qvtest::ui::Click(p.x, p.y);
    qvtest::ui::Pump();
    ASSERT_EQ(g_notes.size(), 1u) << c.lower << ".." << c.upper;
    EXPECT_EQ(g_notes[0].code, static_cast<UINT>(UDN_DELTAPOS));
    EXPECT_EQ(g_notes[0].pos, c.start);
    EXPECT_EQ(g_notes[0].delta, c.delta);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), c.end);
    std::vector<int> scrolls = Scrolls(spin);
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(scrolls.back(), SB_ENDSCROLL);
    // A changed position gives one scroll message before SB_ENDSCROLL. When the parent refuses or
    // the limit holds the position, SB_ENDSCROLL comes alone.
    EXPECT_EQ(scrolls.size(), c.end != c.start ? 2u : 1u);
    DestroyWindow(spin);
  }
}

TEST_F(CommCtl, UpDownRepeatsWhileHeldAndAccelerates) {
  // With a test clock the holding times are exact and the test does not have to wait for them.
  qvtest::ui::UseTestClock();
  HWND spin = Control(parent, UPDOWN_CLASSW, 0, {200, 10, 216, 50});
  SendMessageW(spin, UDM_SETRANGE32, 0, 1000);
  // Steps of 1 from the start, and steps of 10 once the button has been held for a second.
  UDACCEL accels[2] = {{0, 1}, {1, 10}};
  SendMessageW(spin, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accels));
  POINT p = ScreenPoint(spin, 8, 5);
  qvtest::ui::MoveTo(p.x, p.y);
  qvtest::ui::Pump();
  SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 5));
  // The first step comes with the press itself. The next one follows after 400 ms, and later ones
  // every 100 ms.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1);
  qvtest::ui::AdvanceClock(400);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 2);
  for (int i = 0; i < 6; ++i) {
    qvtest::ui::AdvanceClock(100);
    qvtest::ui::Pump();
  }
  // Five more steps of 1; the last stands for 400 + 6 * 100 ms held, a full second: 10.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 2 + 5 + 10);
  // After the release, another 500 ms must leave the position at 17.
  SendMessageW(spin, WM_LBUTTONUP, 0, MAKELPARAM(8, 5));
  qvtest::ui::AdvanceClock(500);
  qvtest::ui::Pump();
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 17);
  // The checks above are all EXPECTs, which do not leave the test, so a failed one cannot skip
  // this line and leave later tests on the test clock.
  qvtest::ui::UseRealClock();
}

TEST_F(CommCtl, HotKeyFromKeysAndRules) {
  HWND hot = Control(parent, HOTKEY_CLASSW, 0, {10, 10, 200, 30});
  ASSERT_NE(hot, nullptr);
  // These codes make a dialog pass characters and arrow keys to the control and not use them for
  // navigation.
  EXPECT_EQ(SendMessageW(hot, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_WANTARROWS);
  // The low byte holds the virtual key and the high byte the HOTKEYF modifiers.
  SendMessageW(hot, HKM_SETHOTKEY, MAKEWORD('Q', HOTKEYF_ALT), 0);
  EXPECT_EQ(SendMessageW(hot, HKM_GETHOTKEY, 0, 0), MAKEWORD('Q', HOTKEYF_ALT));
  SetFocus(hot);
  struct Case {
    WORD key;
    bool shift, ctrl, alt;
    WORD rules, fallback;
    WORD want;
  };
  // `rules` lists the combinations that are not allowed, and `fallback` the modifiers used in
  // their place. Shift+D is not allowed here and becomes Ctrl+D: the fallback replaces Shift and
  // is not added to it. Backspace alone clears the hot key. Each row ends on a value different
  // from the one before, which the change check below relies on.
  const Case cases[] = {
      {'A', false, true, false, 0, 0, MAKEWORD('A', HOTKEYF_CONTROL)},
      {'B', true, true, false, 0, 0, MAKEWORD('B', HOTKEYF_SHIFT | HOTKEYF_CONTROL)},
      {VK_F5, false, false, false, 0, 0, MAKEWORD(VK_F5, 0)},
      {'C', false, false, false, HKCOMB_NONE | HKCOMB_S, HOTKEYF_CONTROL | HOTKEYF_ALT,
       MAKEWORD('C', HOTKEYF_CONTROL | HOTKEYF_ALT)},
      {'D', true, false, false, HKCOMB_NONE | HKCOMB_S, HOTKEYF_CONTROL, MAKEWORD('D', HOTKEYF_CONTROL)},
      {VK_BACK, false, false, false, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // Set again for each row, so rules from an earlier row do not carry over.
    SendMessageW(hot, HKM_SETRULES, c.rules, MAKELPARAM(c.fallback, 0));
    Log().clear();
    qvtest::ui::Press(c.key, c.shift, c.ctrl, c.alt);
    qvtest::ui::Pump();
    EXPECT_EQ(SendMessageW(hot, HKM_GETHOTKEY, 0, 0), c.want) << "key " << c.key;
    bool changed = false;
    for (const Seen &s : Log())
      changed = changed || (s.hwnd == parent && s.message == WM_COMMAND && HIWORD(s.wParam) == 0x0300);
    EXPECT_TRUE(changed) << "key " << c.key;
  }
}

TEST_F(CommCtl, StatusBarPartsAndTexts) {
  // The size given here does not count: the bar docks at the bottom of the parent, spans its
  // client width and picks its own height.
  HWND bar = Control(parent, STATUSCLASSNAMEW, SBARS_SIZEGRIP, {0, 0, 10, 10}, u"first");
  ASSERT_NE(bar, nullptr);
  RECT client, mine;
  GetClientRect(parent, &client);
  GetWindowRect(bar, &mine);
  // The rectangle is converted as two points, from screen to parent coordinates, so it can be
  // compared with the client area.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&mine), 2);
  EXPECT_EQ(mine.left, 0);
  EXPECT_EQ(mine.right, client.right);
  EXPECT_EQ(mine.bottom, client.bottom);
  EXPECT_GT(mine.bottom - mine.top, 10);
  // These are the right edges of the parts; -1 stretches the last part to the end of the bar.
  int edges[3] = {100, 200, -1}, back[3] = {};
  EXPECT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
  // The array has just three entries, so the count of 300 has to be refused before the edges are
  // read.
  EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 300, reinterpret_cast<LPARAM>(edges)));
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
  EXPECT_EQ(back[1], 200);
  RECT r{};
  ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r)));
  // Part 0 ends at 100, and a gap of 2 puts the left edge of part 1 at 102.
  EXPECT_EQ(r.left, 102);
  EXPECT_EQ(r.right, 200);
  ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.right, client.right);
  EXPECT_FALSE(SendMessageW(bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&r)));
  struct TextCase {
    WPARAM w;
    LPARAM l;
    LRESULT length;  // SB_GETTEXTLENGTHW
  };
  // The low byte of wParam is the part, and the bits above it are the drawing style. The length
  // comes back with the style in its high word; tabs count, so 4 + 1 + 3 + 1 + 5 = 14. An
  // owner-drawn part has no text and returns the value it was given.
  const TextCase texts[] = {
      {1 | SBT_POPOUT, reinterpret_cast<LPARAM>(u"two"), MAKELONG(3, SBT_POPOUT)},
      {0, reinterpret_cast<LPARAM>(u"left\tmid\tright"), MAKELONG(14, 0)},
      {2 | SBT_OWNERDRAW, 0x1234, 0x1234},
  };
  for (const TextCase &t : texts) {
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, t.w, t.l));
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, t.w & 0xFF, 0), t.length);
    char16_t buf[32] = {};
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, t.w & 0xFF, reinterpret_cast<LPARAM>(buf)), t.length);
  }
  EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 7, reinterpret_cast<LPARAM>(u"x")));
  char16_t buf[32] = {};
  SendMessageW(bar, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), u"two");
  // The window text and the text of part 0 are the same thing, as this and the check after it
  // show.
  SetWindowTextW(bar, u"zero");
  SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), u"zero");
  HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
  EXPECT_TRUE(SendMessageW(bar, SB_SETICON, 1, reinterpret_cast<LPARAM>(icon)));
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(bar, SB_GETICON, 1, 0)), icon);
  // Painting asks the parent to draw the owner-drawn part.
  UpdateWindow(bar);
  // Invalidates the whole bar first, so it paints even if the call above found nothing left to
  // update.
  RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_FALSE(g_drawn.empty());
  // itemID is the part, and itemData is the value that SB_SETTEXTW stored for it.
  EXPECT_EQ(g_drawn.back().itemID, 2u);
  EXPECT_EQ(g_drawn.back().itemData, 0x1234u);
  EXPECT_EQ(g_drawn.back().CtlID, static_cast<UINT>(kId));
}

TEST_F(CommCtl, StatusBarSimpleModeClicksAndGrip) {
  HWND bar = Control(parent, STATUSCLASSNAMEW, SBARS_SIZEGRIP, {0, 0, 10, 10});
  int edges[2] = {100, -1};
  SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  SendMessageW(bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"part"));
  RECT r;
  GetClientRect(bar, &r);
  // With an edge at 100, x = 150 lies in part 1 and x = 20 in part 0, so the two notes carry 1 and
  // then 0.
  POINT p = ScreenPoint(bar, 150, r.bottom / 2);
  qvtest::ui::Click(p.x, p.y);
  p = ScreenPoint(bar, 20, r.bottom / 2);
  qvtest::ui::Click(p.x, p.y, VK_RBUTTON);
  qvtest::ui::Pump();
  ASSERT_EQ(Codes(), (std::vector<UINT>{NM_CLICK, NM_RCLICK}));
  EXPECT_EQ(g_notes[0].item, 1u);
  EXPECT_EQ(g_notes[1].item, 0u);
  g_notes.clear();
  // The second call changes nothing and must not notify, so a single code is expected.
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(bar, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(Codes(), (std::vector<UINT>{SBN_SIMPLEMODECHANGE}));
  // The text for simple mode is stored apart from the parts, so part 1 still reads "part" after
  // the bar leaves this mode.
  EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(u"busy")));
  SendMessageW(bar, SB_SIMPLE, FALSE, 0);
  char16_t buf[16] = {};
  SendMessageW(bar, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), u"part");
  // Two pixels in from the bottom right corner lies the size grip. Its HTBOTTOMRIGHT lets a drag
  // there size the window, while the rest of the bar is plain client area.
  POINT corner = ScreenPoint(bar, r.right - 2, r.bottom - 2), middle = ScreenPoint(bar, 50, 5);
  EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
  EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCLIENT);
  // The parent's new size moves the bar along.
  SetWindowPos(parent, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  // The bar works out its place from the parent's client area, so the message needs no sizes of
  // its own.
  SendMessageW(bar, WM_SIZE, 0, 0);
  RECT client, mine;
  GetClientRect(parent, &client);
  GetWindowRect(bar, &mine);
  EXPECT_EQ(mine.right - mine.left, client.right);
}

}  // namespace
