// The split view: layout on resize, bar drags, clicks, growing the top-level window, icons,
// the settings splitter with and without a look, and docking a dragged pane.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "windows/fakedrawframe.h"
#include "windows/panes.h"
#include "windows/splitview.h"

namespace {

using wintest::Limits;
using wintest::PaneHost;

// Shared by the plain split view and the settings splitter. SetUp only makes the owner window and
// the objects; a test has to call Create before it adds panes, because the view's window, which
// the panes need as parent, exists only from then on.
template <class View>
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window is placed relative to the work area, so the screen positions used for dragging
    // are on screen wherever the taskbar is.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    top = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, work.left + 40, work.top + 40, 500,
                          400, nullptr, nullptr, nullptr, nullptr);
    // The host starts without a parent window, since the view has none yet; Create fills it in.
    host = std::make_unique<PaneHost>(nullptr);
    view = std::make_unique<View>();
  }
  void Create(int width = 400, int height = 300) {
    RECT r{0, 0, width, height};
    ASSERT_TRUE(view->CreateWindowAt(top, &r, host.get()));
    host->parent = view->GetHwnd();
  }
  void TearDown() override {
    // The view goes before the host it was created with. The final pump clears messages that are
    // still queued, so they do not run into the next test.
    view.reset();
    host.reset();
    DestroyWindow(top);
    qvtest::ui::Pump();
  }
  // The drag helper works in screen coordinates, while splitter positions are client coordinates
  // of the view.
  POINT Screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(view->GetHwnd(), &p);
    return p;
  }
  HWND top = nullptr;
  std::unique_ptr<PaneHost> host;
  std::unique_ptr<View> view;
};

using SplitViewTest = ViewFixture<CSplitView>;

// Panes 50 above 51, both at least 100 high, in a 400 x 300 view.
void Stacked(CSplitView *view, PaneHost *host) {
  // The first AddPaneBelow fills the empty root, the second splits it. In 300 of height the split
  // lies at 150 and the bar covers 150 to 156; with both minima at 100 the split can range from
  // 100 to 194.
  host->limits[50] = Limits{0, 0x7FFFFFFF, 100, 0x7FFFFFFF};
  host->limits[51] = Limits{0, 0x7FFFFFFF, 100, 0x7FFFFFFF};
  view->AddPaneBelow(host, 50);
  view->AddPaneBelow(host, 51);
  view->RecalcLayout(0);
}

TEST_F(SplitViewTest, LaysOutOnlyWhenTheSizeChanges) {
  Create();
  Stacked(view.get(), host.get());
  EXPECT_EQ(view->GetSplitPos(), 150);
  host->layouts.clear();
  // A pure move must not lay the panes out again: their places inside the view are unchanged.
  SetWindowPos(view->GetHwnd(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(host->layouts.empty());
  SetWindowPos(view->GetHwnd(), nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(host->layouts.size(), 1u);
  EXPECT_EQ(host->layouts[0], nullptr);
  RECT pane{};
  GetWindowRect(host->windows[51]->GetHwnd(), &pane);
  // At 200 of height the two minima and the bar need 206. The upper pane keeps its 100, and the
  // lower one has to make do with 94, less than its minimum.
  EXPECT_EQ(pane.bottom - pane.top, 200 - 100 - 6);
}

TEST_F(SplitViewTest, DraggedBarStopsAtThePaneMinimum) {
  Create();
  Stacked(view.get(), host.get());
  // The press at y 152 is on the bar. The target at 20 would leave the upper pane far below 100,
  // so the split stops there. The second drag takes the bar at its new place, 100 to 106, and ends
  // at 194, where the lower pane has just its 100 left.
  qvtest::ui::Drag(Screen(200, 152), Screen(200, 20), 6);
  qvtest::ui::Pump();
  EXPECT_FALSE(view->Dragging());
  EXPECT_EQ(view->GetSplitPos(), 100);
  RECT pane{};
  GetClientRect(host->windows[50]->GetHwnd(), &pane);
  EXPECT_EQ(pane.bottom, 100);
  EXPECT_EQ(view->ActivePane(), 0u);  // a bar makes no pane active
  qvtest::ui::Drag(Screen(200, 102), Screen(200, 290), 4);
  qvtest::ui::Pump();
  EXPECT_EQ(view->GetSplitPos(), 300 - 100 - 6);
}

// Windows sends WM_CANCELMODE when, for example, a dialog opens over the drag. The view has to
// give up both its drag state and the mouse capture, or it would go on swallowing mouse input.
TEST_F(SplitViewTest, CancelModeEndsTheDrag) {
  Create();
  Stacked(view.get(), host.get());
  SendMessageW(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 152));
  EXPECT_TRUE(view->Dragging());
  EXPECT_EQ(GetCapture(), view->GetHwnd());
  SendMessageW(view->GetHwnd(), WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(view->Dragging());
  EXPECT_NE(GetCapture(), view->GetHwnd());
}

TEST_F(SplitViewTest, ClickOnABarLeavesNoActivePane) {
  Create();
  Stacked(view.get(), host.get());
  // The pane windows cover their areas: a click meant for the view reaches it directly.
  SendMessageW(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  EXPECT_EQ(view->ActivePane(), 50u);
  SendMessageW(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 152));
  EXPECT_EQ(view->ActivePane(), 0u);
  // The press on the bar began a drag; the release ends it, so no capture is left for the
  // teardown.
  SendMessageW(view->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 152));
}

TEST_F(SplitViewTest, GrowsTheTopLevelWindowAndKeepsItOnTheWorkArea) {
  Create();
  // Side by side the panes need 300 + 6 + 300 = 606 of width and 350 of height, but the view has
  // 400 x 300. RecalcLayout(1) makes the top-level window larger by the differences, 206 and 50.
  host->limits[1] = Limits{300, 0x7FFFFFFF, 350, 0x7FFFFFFF};
  host->limits[2] = Limits{300, 0x7FFFFFFF, 0, 0x7FFFFFFF};
  view->AddPaneLeft(host.get(), 1);
  view->AddPaneRight(host.get(), 2);
  RECT work{}, before{}, after{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The right edge now lies 20 short of the work area, so growing by 206 in place would push it
  // 186 beyond. The window has to move left to keep its full new width.
  SetWindowPos(top, nullptr, work.right - 520, work.top + 10, 500, 400, SWP_NOZORDER);
  GetWindowRect(top, &before);
  view->RecalcLayout(1);
  GetWindowRect(top, &after);
  EXPECT_EQ(after.right - after.left, (before.right - before.left) + (606 - 400));
  EXPECT_EQ(after.bottom - after.top, (before.bottom - before.top) + (350 - 300));
  EXPECT_LE(after.right, work.right);  // shifted left, not cut
  EXPECT_EQ(view->RecalcLayout(1) >= 0, true);
}

TEST_F(SplitViewTest, FirstIconOfAPaneStays) {
  Create();
  // The icon is created without any bits, which may fail; the fallbacks below then supply copies
  // of a stock icon, so the test still has two separate handles.
  HICON first = CreateIcon(nullptr, 16, 16, 1, 32, nullptr, nullptr);
  HICON second = CopyIcon(first ? first : LoadIconW(nullptr, IDI_APPLICATION));
  ASSERT_TRUE(second);
  // The result tells who owns the icon: 1 means the view took it, 0 that pane 7 already has one
  // and the caller has to destroy the icon itself.
  EXPECT_EQ(view->SetPaneIcon(7, first ? first : CopyIcon(second)), 1);
  EXPECT_EQ(view->SetPaneIcon(7, second), 0);
  DestroyIcon(second);  // not taken by the view
}

TEST_F(SplitViewTest, PaneDroppedOnTheLeftTriangleDocksThere) {
  Create();
  view->SetPaneFrames(1);
  view->AddPaneRight(host.get(), 50);
  view->AddPaneRight(host.get(), 51);
  view->RecalcLayout(0);
  CSplitter *pane51 = view->FindById(51);
  // Pane 50 below 51 first, then dragged onto the left triangle of 51.
  view->FindById(50)->MoveTo(pane51, 3);
  view->RecalcLayout(0);
  pane51 = view->FindById(51);
  RECT r = pane51->Rect();
  HWND window50 = host->windows[50]->GetHwnd();
  // The press lands on the view itself: the pane windows lie above it.
  ShowWindow(window50, SW_HIDE);
  RECT r50 = view->FindById(50)->Rect();
  POINT from = Screen((r50.left + r50.right) / 2, (r50.top + r50.bottom) / 2);
  // Five pixels from the left edge at mid-height lies in the left triangle of pane 51, so the
  // dropped pane docks to its left and becomes the first child.
  POINT to = Screen(r.left + 5, (r.top + r.bottom) / 2);
  ShowWindow(host->windows[51]->GetHwnd(), SW_HIDE);
  qvtest::ui::Drag(from, to, 5);
  qvtest::ui::Pump();
  EXPECT_FALSE(view->IsTopBottom());
  ASSERT_TRUE(view->First() && view->Second());
  EXPECT_EQ(view->First()->GetId(), 50u);
  EXPECT_EQ(view->Second()->GetId(), 51u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SplitViewTest, QuitTakenByThePaneDragIsPostedAgain) {
  Create();
  view->SetPaneFrames(1);
  view->AddPaneRight(host.get(), 50);
  view->AddPaneRight(host.get(), 51);
  view->RecalcLayout(0);
  // The quit message is pending before the press. The pane drag runs a message loop of its own
  // inside SendMessageW and takes WM_QUIT from the queue. It has to end the drag and post the quit
  // again with the same exit code, 7; otherwise the application's main loop would miss it and run
  // on.
  PostQuitMessage(7);
  SendMessageW(view->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_NE(GetCapture(), view->GetHwnd());
}

// Messages from RegisterWindowMessageW get numbers from 0xC000 up, which the view hands to its
// parent and whose answer it returns. WM_USER lies below that range and is answered with 0.
TEST_F(SplitViewTest, MessagesOfTheRegisteredRangeGoToTheParent) {
  Create();
  UINT message = RegisterWindowMessageW(u"QvSplitViewProbe");
  EXPECT_EQ(SendMessageW(view->GetHwnd(), WM_USER, 0, 0), 0);
  EXPECT_EQ(SendMessageW(view->GetHwnd(), message, 0, 0), DefWindowProcW(top, message, 0, 0));
}

using SettingsSplitterTest = ViewFixture<CSettingsSplitter>;

// Without a look the bar is 6 wide, so in 400 of width the second pane starts at 200 + 6. A look
// that gives 9 moves that edge to 209, but only after a new Layout.
TEST_F(SettingsSplitterTest, BarWidthFromTheLookOrSix) {
  Create();
  host->limits[1] = Limits{};
  view->AddPaneLeft(host.get(), 1);
  view->AddPaneRight(host.get(), 2);
  view->RecalcLayout(0);
  EXPECT_EQ(view->GetBarWidth(), 6);
  EXPECT_EQ(view->Second()->Rect().left, 200 + 6);
  auto *frame = new wintest::FakeDrawFrame;
  frame->splitterWidth = 9;
  view->SetDrawFrame(frame);
  frame->Release();  // the view holds its own reference
  EXPECT_EQ(view->GetBarWidth(), 9);
  view->SetExtent(200);
  RECT client{};
  GetClientRect(view->GetHwnd(), &client);
  view->Layout(&client);
  EXPECT_EQ(view->Second()->Rect().left, 200 + 9);
  InvalidateRect(view->GetHwnd(), nullptr, TRUE);
  UpdateWindow(view->GetHwnd());  // draws through the look without failing
}

}  // namespace
