// Static pages, embedded dialogs and minimum sizes: commands passed to the parent,
// tracking sizes, hosted pages, the inner dialog of the page host, the empty page.
#include <algorithm>
#include <climits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "lang/multilang.h"
#include "windows/dlgstatic.h"
#include "windows/edhint.h"
#include "windows/embedded.h"
#include "windows/fakedrawframe.h"
#include "windows/emptypage.h"
#include "windows/proppage.h"
#include "windows/testpage.h"
#include "windows/windows_rc.h"

namespace {

using wintest::CTestPage;

const DLGTEMPLATE *Template(UINT id) { return static_cast<const DLGTEMPLATE *>(wintest::TestTemplate(id)); }

// A received WM_COMMAND. The generated comparison lets the tests check whole lists at once: order,
// count and both parameters.
struct Command {
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Command &) const = default;
};
// Global because a window procedure has no access to the fixture; SetUp empties it for each test.
std::vector<Command> g_commands;

// Records the command and answers 31, which DefWindowProcW would not give for it. A sender that
// gets 31 back therefore knows the message really came through here.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    g_commands.push_back(Command{wParam, lParam});
    return 31;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

SIZE WindowSize(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Both maxima start at 5000 and the minima at 0, so a caller can tell which values the window
// filled in and which it left alone.
MINMAXINFO AskTrackSizes(HWND window) {
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{5000, 5000};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

class StaticPages : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"StaticPagesParent";
    // The class stays registered for the whole process, so from the second test on this call fails
    // and the existing class is used. Only the window creation below is checked.
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, u"StaticPagesParent", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 700, 500,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    g_commands.clear();
  }
  void TearDown() override { DestroyWindow(parent); }

  HWND parent = nullptr;
};

// A button click and a plain IDOK both have to arrive at the parent with the same parameters, the
// button's handle included, and in the order sent. The parent's answer has to travel back to the
// sender as well.
TEST_F(StaticPages, CommandsReachTheParentUnchanged) {
  bDlgStatic page;
  ASSERT_TRUE(page.CreateIndirect(Template(IDD_STATICPAGE), parent));
  HWND push = GetDlgItem(page.GetHwnd(), IDC_STATICPUSH);
  SendMessageW(push, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(page.GetHwnd(), WM_COMMAND, IDOK, 0), 31);  // the parent's answer
  std::vector<Command> expected = {{MAKEWPARAM(IDC_STATICPUSH, BN_CLICKED), reinterpret_cast<LPARAM>(push)},
                                   {IDOK, 0}};
  EXPECT_EQ(g_commands, expected);
  EXPECT_TRUE(IsWindow(page.GetHwnd()));  // never ends itself
  EXPECT_EQ(SendMessageW(page.GetHwnd(), WM_USER, 0, 0), 0);
}

// The size at creation is the minimum tracking size; a fixed direction gets it as the maximum too.
// Flag value 3 fixes both directions. In a direction that isn't fixed the preset 5000 has to
// survive.
TEST_F(StaticPages, MinimumAndFixedTrackingSizes) {
  const struct {
    DWORD flags;
    bool fixedWidth, fixedHeight;
  } cases[] = {{0, false, false}, {DSF_FIXEDWIDTH, true, false}, {DSF_FIXEDHEIGHT, false, true}, {3, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    bDlgStatic page;
    page.SetSizeFlags(c.flags);
    ASSERT_TRUE(page.CreateIndirect(Template(IDD_STATICPAGE), parent));
    SIZE design = WindowSize(page.GetHwnd());
    // Shrinking first tells the design size from the current one: a page that reported its present
    // size would answer 40 x 20.
    SetWindowPos(page.GetHwnd(), nullptr, 0, 0, 40, 20, SWP_NOZORDER | SWP_NOMOVE);  // the owner shrank it
    MINMAXINFO info = AskTrackSizes(page.GetHwnd());
    EXPECT_EQ(info.ptMinTrackSize.x, design.cx);
    EXPECT_EQ(info.ptMinTrackSize.y, design.cy);
    EXPECT_EQ(info.ptMaxTrackSize.x, c.fixedWidth ? design.cx : 5000);
    EXPECT_EQ(info.ptMaxTrackSize.y, c.fixedHeight ? design.cy : 5000);
  }
}

// The order for the background is the look's brush, then the page's own colour, then the dialog
// manager's default. The three steps below start with the default and add the own colour and the
// look on top.
TEST_F(StaticPages, OwnBackgroundWhenTheLookGivesNone) {
  bDlgStatic page;
  ASSERT_TRUE(page.CreateIndirect(Template(IDD_STATICPAGE), parent));
  HDC dc = GetDC(page.GetHwnd());
  LRESULT managers = SendMessageW(page.GetHwnd(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0);
  page.SetOwnColor(RGB(1, 2, 3));
  LRESULT brush = SendMessageW(page.GetHwnd(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_NE(brush, 0);
  EXPECT_NE(brush, managers);
  // The brush is read back because a brush that merely differs from the default would not prove
  // that it has the colour that was set.
  LOGBRUSH own{};
  ASSERT_EQ(GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof own, &own), static_cast<int>(sizeof own));
  EXPECT_EQ(own.lbColor, RGB(1, 2, 3));
  EXPECT_EQ(SendMessageW(page.GetHwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0), brush);
  wintest::FakeDrawFrame look;
  page.SetDrawFrame(&look);  // the look comes first
  EXPECT_EQ(SendMessageW(page.GetHwnd(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0),
            reinterpret_cast<LRESULT>(look.brush));
  // The look is a local declared after the page and is destroyed before it, so the page has to let
  // go of it here.
  page.SetDrawFrame(nullptr);
  ReleaseDC(page.GetHwnd(), dc);
}

TEST_F(StaticPages, AnchoredControlsFollowTheStaticPage) {
  CDlgStatic page;
  ASSERT_TRUE(page.CreateIndirect(Template(IDD_STATICPAGE), parent));
  HWND edit = GetDlgItem(page.GetHwnd(), IDC_STATICEDIT);
  // The edit is tied to both vertical edges of the page, so its left edge stays, its right edge
  // follows, and 60 more of page width make it exactly 60 wider. The anchor is set at the design
  // size, from which the change is measured.
  ASSERT_GE(page.AddItem(edit, RESIZE_LEFT | RESIZE_RIGHT), 0);
  SIZE before = WindowSize(edit), design = WindowSize(page.GetHwnd());
  SetWindowPos(page.GetHwnd(), nullptr, 0, 0, design.cx + 60, design.cy, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(WindowSize(edit).cx, before.cx + 60);
}

// Follows one frame through its life: without a page, with one, after its window is destroyed, and
// with a new window on the same object.
TEST_F(StaticPages, HostedPageFillsItAndGoesWithTheWindow) {
  CDlgStaticPages frame;
  ASSERT_TRUE(frame.CreateIndirect(Template(IDD_STATICPAGE), parent));
  SIZE design = WindowSize(frame.GetHwnd());
  SetWindowPos(frame.GetHwnd(), nullptr, 0, 0, design.cx + 10, design.cy + 10, SWP_NOZORDER | SWP_NOMOVE);  // no page
  EXPECT_EQ(frame.PageSize().cx, design.cx);
  auto *page = new CTestPage;
  // The page is activated by hand with the frame as parent. SetPage then hosts a page that already
  // has its window, and the next resize fits it to the client area.
  ASSERT_EQ(page->Activate(frame.GetHwnd(), nullptr, FALSE), S_OK);
  frame.SetPage(page);
  // This size becomes the frame's minimum tracking size in place of the design size, as the query
  // further down shows.
  frame.SetPageSize(300, 200);
  SetWindowPos(frame.GetHwnd(), nullptr, 0, 0, 420, 260, SWP_NOZORDER | SWP_NOMOVE);
  RECT client{};
  GetClientRect(frame.GetHwnd(), &client);
  SIZE pageSize = WindowSize(page->GetHwnd());
  EXPECT_EQ(pageSize.cx, client.right);
  EXPECT_EQ(pageSize.cy, client.bottom);
  MINMAXINFO info = AskTrackSizes(frame.GetHwnd());
  EXPECT_EQ(info.ptMinTrackSize.x, 300);
  EXPECT_EQ(info.ptMinTrackSize.y, 200);
  // Destroyed: the page is let go and the sizes return to the design size of the next window.
  DestroyWindow(frame.GetHwnd());
  EXPECT_EQ(frame.Page(), nullptr);
  // INT_MAX marks the size as not measured yet. The next window replaces it with its own design
  // size, so the 300 x 200 set for the old page does not carry over.
  EXPECT_EQ(frame.PageSize().cx, INT_MAX);
  // A count of 0 shows that the frame gave back its own reference when its window went; the test's
  // was the last one.
  EXPECT_EQ(static_cast<IPropertyPage *>(page)->Release(), 0u);
  ASSERT_TRUE(frame.CreateIndirect(Template(IDD_STATICPAGE), parent));
  info = AskTrackSizes(frame.GetHwnd());
  EXPECT_EQ(info.ptMinTrackSize.x, design.cx);
  EXPECT_EQ(info.ptMinTrackSize.y, design.cy);
}

// The look's button-face colour taken as the static page's own background; none without
// a host or a look that answers it.
TEST_F(StaticPages, TakeDialogColourPaintsWithTheLooksButtonFace) {
  bDlgStatic page;
  ASSERT_TRUE(page.CreateIndirect(Template(IDD_STATICPAGE), parent));
  HDC dc = GetDC(page.GetHwnd());
  // Asks the page for its dialog background as Windows would and returns the brush's colour.
  // CLR_INVALID stands for no brush or one that can't be read, so such an answer can't be mistaken
  // for a colour.
  auto brushColour = [&]() -> COLORREF {
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(page.GetHwnd(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(page.GetHwnd())));
    LOGBRUSH info{};
    if (!brush || GetObjectW(brush, sizeof info, &info) != sizeof info) return CLR_INVALID;
    return info.lbColor;
  };
  const COLORREF standard = brushColour();  // the dialog manager's
  wintest::FakeDrawFrame look;
  wintest::FrameHost host(&look);
  // Taking the colour from a look that does not answer the fill query has to leave the page
  // without an own colour, so the dialog manager's brush shows through.
  page.TakeDialogColour(&host);
  EXPECT_EQ(brushColour(), standard) << "a look without fill colours gives none";
  look.answersFills = true;
  // The colour is taken at the moment of the call, so it has to be taken again after the look
  // starts to answer.
  page.TakeDialogColour(&host);
  EXPECT_EQ(brushColour(), wintest::FakeDrawFrame::FillColour(COLOR_BTNFACE));
  page.TakeDialogColour(nullptr);
  EXPECT_EQ(brushColour(), standard) << "no host: the dialog manager's colours again";
  ReleaseDC(page.GetHwnd(), dc);
}

// Reads the window's own style bit and not IsWindowVisible, which also asks whether the parents
// are visible. A null window counts as not shown.
bool Shown(HWND window) { return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE); }

// The language module's page area shows the page it is given: the page before is hidden,
// a page whose activation fails leaves the area empty.
TEST_F(StaticPages, ThePageAreaOfTheLanguageBuildShowsItsPage) {
  // This setting is shared by the whole process. With it on, SetPage activates and shows the page
  // by itself; it is put back to the defaults at the end, since the other tests activate their
  // pages by hand.
  PageSettings().staticPagesShowPage = true;
  CDlgStaticPages frame;
  ASSERT_TRUE(frame.CreateIndirect(Template(IDD_STATICPAGE), parent));
  auto *first = new CTestPage;
  auto *second = new CTestPage;
  // No Activate call here: the window and its width, which equals the client area's, come from
  // SetPage alone.
  frame.SetPage(first);
  ASSERT_EQ(frame.Page(), first);
  ASSERT_NE(first->GetHwnd(), nullptr);
  EXPECT_TRUE(Shown(first->GetHwnd()));
  RECT client{}, placed{};
  GetClientRect(frame.GetHwnd(), &client);
  GetClientRect(first->GetHwnd(), &placed);
  EXPECT_EQ(placed.right, client.right);
  // Setting the current page again must not run through the hiding of the page before, which would
  // be this very page.
  frame.SetPage(first);
  EXPECT_TRUE(Shown(first->GetHwnd())) << "the same page again is not hidden";
  frame.SetPage(second);
  EXPECT_FALSE(Shown(first->GetHwnd()));
  EXPECT_TRUE(Shown(second->GetHwnd()));
  frame.SetPage(nullptr);
  EXPECT_EQ(frame.Page(), nullptr);
  // A page whose window cannot be made: Activate fails and nothing is hosted.
  struct CFailingPage : CTestPage {
    bool Create(HWND) override { return false; }
  };
  CTestPage *broken = new CFailingPage;
  // Create refuses, so Activate fails. The frame must not keep a page without a window, so its
  // page is null afterwards.
  frame.SetPage(broken);
  EXPECT_EQ(frame.Page(), nullptr);
  PageSettings() = PageBuildSettings{};
  DestroyWindow(frame.GetHwnd());
  // Each page was made with one reference that belongs to the test. It is given back only after
  // the frame's window is gone.
  for (CTestPage *p : {first, second, broken}) static_cast<IPropertyPage *>(p)->Release();
}

// Adds a page host made of an outer dialog and an inner one that lies in it until a page takes its
// place.
class PageHost : public StaticPages {
 protected:
  void SetUp() override {
    StaticPages::SetUp();
    host = new dlgPropPage(&texts);
    ASSERT_NE(host->Create(parent, IDD_OUTER, IDD_INNER, nullptr), nullptr);
  }
  void TearDown() override {
    // The host goes before the parent window, which the base teardown destroys, and before the
    // texts it was given, which as a member of the fixture live until the fixture itself is
    // destroyed.
    delete host;
    StaticPages::TearDown();
  }

  // The module of the test program itself, which holds the dialog templates the host loads by id.
  bMultiLangModule texts{GetModuleHandleW(nullptr)};
  dlgPropPage *host = nullptr;
};

// The inner dialog sets the size: the host takes it over as its page size, its window size and its
// minimum tracking size.
TEST_F(PageHost, InnerDialogSizesItAndPassesItsCommandsOn) {
  HWND inner = host->InnerWindow();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(GetParent(inner), host->GetHwnd());
  EXPECT_TRUE(GetWindowLongPtrW(inner, GWL_STYLE) & WS_CHILD);
  // The inner window has to be a plain child: a popup would not lie inside the host, and a border
  // would add to the size taken over from it.
  EXPECT_FALSE(GetWindowLongPtrW(inner, GWL_STYLE) & (WS_POPUP | WS_BORDER));
  SIZE innerSize = WindowSize(inner), outer = WindowSize(host->GetHwnd());
  EXPECT_EQ(host->PageSize().cx, innerSize.cx);
  EXPECT_EQ(outer.cx, innerSize.cx);
  EXPECT_EQ(outer.cy, innerSize.cy);
  // GetControl finds controls of the host's own dialog and of the inner one, so callers need not
  // know which of the two holds an id.
  HWND push = host->GetControl(IDC_INNERPUSH);
  ASSERT_NE(push, nullptr);
  EXPECT_NE(host->GetControl(IDC_OUTERTEXT), nullptr);  // its own controls first
  SendMessageW(push, BM_CLICK, 0, 0);
  std::vector<Command> expected = {{MAKEWPARAM(IDC_INNERPUSH, BN_CLICKED), reinterpret_cast<LPARAM>(push)}};
  // The click goes from the inner dialog through the host to the parent, and has to arrive there
  // once, still with the button's own handle.
  EXPECT_EQ(g_commands, expected);
  MINMAXINFO info = AskTrackSizes(host->GetHwnd());
  EXPECT_EQ(info.ptMinTrackSize.x, innerSize.cx);
}

// SetPage answers 1 when the shown page changes and 0 when it is the same one. A page drives out
// the inner dialog, whose controls can no longer be found, and passing null brings the inner
// dialog back.
TEST_F(PageHost, PagesReplaceTheInnerDialogAndGrowIt) {
  SIZE innerSize = WindowSize(host->InnerWindow());
  auto *page = new CTestPage;
  ASSERT_EQ(host->SetPage(page, nullptr, nullptr), 1);
  EXPECT_EQ(host->InnerWindow(), nullptr);
  EXPECT_EQ(host->SetPage(page, nullptr, nullptr), 0);  // already shown
  ASSERT_NE(page->GetHwnd(), nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(page->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
  // The page's design size is larger than the inner dialog, so the host has to grow to it in both
  // directions.
  SIZE design = page->DesignSize(), grown = WindowSize(host->GetHwnd());
  ASSERT_GT(design.cx, innerSize.cx);  // the page is the larger
  EXPECT_EQ(grown.cx, design.cx);
  EXPECT_EQ(grown.cy, design.cy);
  EXPECT_EQ(host->GetControl(IDC_INNERPUSH), nullptr);

  // A smaller page leaves the size; the empty page has no title and no help.
  auto *empty = new iEmptyPage(&texts);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(empty->GetPageInfo(&info), S_OK);
  // The title has to be an empty string and not null, since a property sheet reads it; the help
  // file may be null.
  EXPECT_TRUE(info.pszTitle && !info.pszTitle[0]);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  // GetPageInfo hands its strings over to the caller, who has to free them.
  FreePropPageInfo(&info);
  ASSERT_EQ(host->SetPage(empty, nullptr, nullptr), 1);
  EXPECT_EQ(page->GetHwnd(), nullptr);  // the old page was deactivated
  // The count reaches 0 only if the host dropped its reference when the next page replaced this
  // one.
  EXPECT_EQ(static_cast<IPropertyPage *>(page)->Release(), 0u);
  // The host only grows for pages: the smaller empty page keeps the width of the larger one before
  // it. Only the return to the inner dialog, further down, sets the size back.
  EXPECT_EQ(WindowSize(host->GetHwnd()).cx, grown.cx);
  ASSERT_NE(empty->GetHwnd(), nullptr);

  // None: the inner dialog comes back with its size.
  ASSERT_EQ(host->SetPage(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(static_cast<IPropertyPage *>(empty)->Release(), 0u);
  ASSERT_NE(host->InnerWindow(), nullptr);
  EXPECT_EQ(host->PageSize().cx, innerSize.cx);
  EXPECT_EQ(WindowSize(host->GetHwnd()).cx, innerSize.cx);
}

// Anchored controls of the inner dialog follow the host's size: from where they stand when
// anchored while the host is wider, in the inner dialog made again after a page, with
// changed anchors; an anchor set to 0 is dropped.
TEST_F(PageHost, InnerAnchorsFollowTheHostAndOutliveTheInnerDialog) {
  // Gives a control's place in the host's client coordinates, so the results do not depend on
  // where the host lies on the screen.
  auto rectOf = [&](UINT id) {
    RECT r{};
    GetWindowRect(host->GetControl(id), &r);
    MapWindowPoints(nullptr, host->GetHwnd(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  const SIZE design = WindowSize(host->GetHwnd());
  const RECT edit = rectOf(IDC_INNEREDIT), push = rectOf(IDC_INNERPUSH);
  auto widenBy = [&](int dx) {
    // Widths count from the design size and do not add up: widenBy(80) after widenBy(40) gives 80
    // more than the design, not 120.
    SetWindowPos(host->GetHwnd(), nullptr, 0, 0, design.cx + dx, design.cy, SWP_NOZORDER | SWP_NOMOVE);
  };
  // Compares with the places at the design size. The edit's left edge and the button's width must
  // stay; only the edit's right edge and the button as a whole may move, by the given amounts.
  auto expectMovedBy = [&](int editRight, int pushLeft, const char *step) {
    RECT e = rectOf(IDC_INNEREDIT), p = rectOf(IDC_INNERPUSH);
    EXPECT_EQ(e.left, edit.left) << step;
    EXPECT_EQ(e.right, edit.right + editRight) << step;
    EXPECT_EQ(p.left, push.left + pushLeft) << step;
    EXPECT_EQ(p.right - p.left, push.right - push.left) << step;
  };
  widenBy(40);
  expectMovedBy(0, 0, "not anchored yet");
  // The host is already 40 wider when the anchors are set. They count from the design size, so the
  // edit grows and the button moves by 40 at once, and both return to their first places when the
  // host is back at its design width.
  host->SetInnerAnchor(IDC_INNEREDIT, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT);
  host->SetInnerAnchor(IDC_INNERPUSH, RESIZE_TOP | RESIZE_RIGHT);
  expectMovedBy(40, 40, "anchored while wider");
  widenBy(0);
  expectMovedBy(0, 0, "back at the design size");

  auto *page = new CTestPage;
  ASSERT_EQ(host->SetPage(page, nullptr, nullptr), 1);
  // Showing a page destroys the inner dialog and null makes a new one, with new control windows.
  // The host therefore has to keep the anchors by control id and apply them again.
  ASSERT_EQ(host->SetPage(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(static_cast<IPropertyPage *>(page)->Release(), 0u);
  ASSERT_NE(host->InnerWindow(), nullptr);
  expectMovedBy(0, 0, "made again at its design size");
  widenBy(40);
  expectMovedBy(40, 40, "made again, wider");

  // Changing the anchor moves the button back to its design place at once, while the edit keeps
  // its 40.
  host->SetInnerAnchor(IDC_INNERPUSH, RESIZE_LEFT | RESIZE_TOP);
  expectMovedBy(40, 0, "the button anchored to the left");
  host->SetInnerAnchor(IDC_INNERPUSH, 0);
  host->SetInnerAnchor(IDC_INNEREDIT, 0);
  widenBy(80);
  // With the anchors dropped, the controls stay where they last stood: the edit keeps its extra 40
  // although the host is now 80 wider.
  expectMovedBy(40, 0, "the anchors dropped");
}

// A wrapper around a window it did not create: it answers the size query and leaves the rest to
// the control, whose text still works after the subclassing and after the wrapper is gone.
TEST_F(StaticPages, MinimumSizeForAWindowMadeElsewhere) {
  HWND plain = CreateWindowExW(0, u"STATIC", u"text", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  CWndMinMax minimum;
  minimum.Attach(plain);
  ASSERT_EQ(minimum.GetHwnd(), plain);
  minimum.SetMinSize(70, 40);
  MINMAXINFO info = AskTrackSizes(plain);
  EXPECT_EQ(info.ptMinTrackSize.x, 70);
  EXPECT_EQ(info.ptMinTrackSize.y, 40);
  SetWindowTextW(plain, u"kept");  // everything else is the control's own
  WCHAR text[16] = {};
  GetWindowTextW(plain, text, 16);
  EXPECT_EQ(std::u16string(text), u"kept");
  HWND other = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  {
    CWndMinMax passing;  // gone before its window: the window keeps working on its own
    passing.Attach(other);
    ASSERT_EQ(passing.GetHwnd(), other);
  }
  ASSERT_TRUE(IsWindow(other));
  SetWindowTextW(other, u"alone");
  GetWindowTextW(other, text, 16);
  EXPECT_EQ(std::u16string(text), u"alone");
  EXPECT_NE(AskTrackSizes(other).ptMinTrackSize.x, GetSystemMetrics(SM_CXVSCROLL) + 32);

  // A window the library already subclasses is left alone.
  CWndMinMax second;
  // A window can have only one such wrapper at a time. A refused Attach shows as a null handle on
  // the wrapper, so callers have to check GetHwnd afterwards.
  second.Attach(plain);
  EXPECT_EQ(second.GetHwnd(), nullptr);
  HWND library = CreateWindowExW(0, u"bWnd", u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  second.Attach(library);
  EXPECT_EQ(second.GetHwnd(), nullptr);
}

// Messages the window base keeps for its own handlers (keys, timers, commands and
// notifications) still reach the procedure of a window a wrapper subclasses.
std::vector<std::pair<UINT, WPARAM>> g_probed;
// Records the messages listed and answers them with 77, a value the default procedure would not
// give. Others, such as those sent while the window is created, go the normal way and do not
// disturb the list.
LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT kept[] = {WM_KEYDOWN, WM_KEYUP, WM_TIMER, WM_COMMAND, WM_NOTIFY, WM_SYSCOMMAND};
  if (std::find(std::begin(kept), std::end(kept), message) != std::end(kept)) {
    g_probed.emplace_back(message, wParam);
    return 77;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

struct ProbeCase {
  const char *name;
  UINT message;
  WPARAM wParam;
};

// WM_COMMAND appears twice, once as a button click and once as a menu command, since the window
// base could treat the two differently.
const ProbeCase kProbeCases[] = {
    {"KeyDown", WM_KEYDOWN, VK_HOME},        {"KeyUp", WM_KEYUP, VK_UP},
    {"Timer", WM_TIMER, 5},                  {"Command", WM_COMMAND, MAKEWPARAM(12, BN_CLICKED)},
    {"MenuCommand", WM_COMMAND, 40001},      {"Notify", WM_NOTIFY, 12},
    {"SystemCommand", WM_SYSCOMMAND, 0x20},
};

// A hint edit with no hint: only its routing is looked at.
class NoHint final : public CEdHint {
 public:
  std::u16string HintText() override { return {}; }
};

enum class Wrapper { MinimumSize, Hint };

// Runs the 7 messages against both wrappers, 14 cases in all, each with a new window of the
// probing class.
class SubclassedWindowProbe : public StaticPages,
                              public ::testing::WithParamInterface<std::tuple<Wrapper, ProbeCase>> {
 protected:
  void SetUp() override {
    StaticPages::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"SubclassProbe";
    RegisterClassW(&wc);
    probe = CreateWindowExW(0, u"SubclassProbe", u"", WS_CHILD, 0, 0, 40, 20, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    // Emptied after the window exists, so that only what the test itself sends is compared.
    g_probed.clear();
  }
  HWND probe = nullptr;
};

TEST_P(SubclassedWindowProbe, MessageReachesTheWindowsOwnProcedure) {
  const auto &[wrapper, c] = GetParam();
  // Both wrappers are made, but only the chosen one is attached; the base pointer lets the checks
  // below serve either.
  CWndMinMax minimum;
  NoHint hint;
  bWnd *attached = &minimum;
  if (wrapper == Wrapper::MinimumSize) {
    minimum.Attach(probe);
  } else {
    hint.Attach(probe);
    attached = &hint;
  }
  ASSERT_EQ(attached->GetHwnd(), probe);
  // WM_NOTIFY needs a real header, since a receiver on the way may read it. Its id, 12, agrees
  // with the wParam of the case; the other messages are sent with 0.
  NMHDR header{probe, 12, 0};
  LPARAM lParam = c.message == WM_NOTIFY ? reinterpret_cast<LPARAM>(&header) : 0;
  EXPECT_EQ(SendMessageW(probe, c.message, c.wParam, lParam), 77);
  // One entry means that the wrapper passed the message on exactly once, with its wParam
  // unchanged.
  std::vector<std::pair<UINT, WPARAM>> expected = {{c.message, c.wParam}};
  EXPECT_EQ(g_probed, expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, SubclassedWindowProbe,
                         ::testing::Combine(::testing::Values(Wrapper::MinimumSize, Wrapper::Hint),
                                            ::testing::ValuesIn(kProbeCases)),
                         [](const auto &info) {
                           // Wrapper and message together make the name, for example
                           // "HintMenuCommand": gtest needs a different name for each case, and
                           // the message alone would occur twice.
                           return std::string(std::get<0>(info.param) == Wrapper::MinimumSize ? "MinimumSize"
                                                                                             : "Hint") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
