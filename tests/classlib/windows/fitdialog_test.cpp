// Fitting a window to its visible direct children.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/fitdialog.h"

namespace {

// Position and size are in the parent's client coordinates, and visibility is fixed by the style
// at creation.
HWND Child(HWND parent, int x, int y, int w, int h, bool visible) {
  return CreateWindowExW(0, u"STATIC", u"", WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, w, h, parent, nullptr,
                         nullptr, nullptr);
}

struct FitDialog : ::testing::Test {
  void SetUp() override {
    // The caption makes the window larger than its client area, so a fit that mixed up the two
    // sizes would fail.
    window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(window);
  }
  void TearDown() override { DestroyWindow(window); }
  SIZE Client() {
    RECT r{};
    GetClientRect(window, &r);
    return SIZE{r.right, r.bottom};
  }
  HWND window = nullptr;
};

TEST_F(FitDialog, AllChildrenHiddenLeavesTheWindowAlone) {
  Child(window, 10, 10, 50, 20, false);
  Child(window, 100, 150, 50, 20, false);
  const SIZE before = Client();
  EXPECT_EQ(FitDialogToVisibleControls(window, 8), 0);
  EXPECT_EQ(Client().cx, before.cx);
  EXPECT_EQ(Client().cy, before.cy);
}

// The visible children end at x 60, 160 and 50 and at y 30, 90 and 70, so the client becomes 168
// by 98. Counting the grandchild would stretch it to 220 by 240 before the margin, and the hidden
// child to 350 by 270.
TEST_F(FitDialog, ClientEndsTheMarginBeyondTheVisibleChildren) {
  Child(window, 10, 10, 50, 20, true);
  Child(window, 120, 60, 40, 30, true);
  Child(window, 300, 250, 50, 20, false);  // hidden: not counted
  HWND group = Child(window, 20, 40, 30, 30, true);
  Child(group, 0, 0, 200, 200, true);  // a grandchild is not visited
  RECT before{};
  GetWindowRect(window, &before);
  // The result is the number of visible direct children, the group included.
  EXPECT_EQ(FitDialogToVisibleControls(window, 8), 3);
  EXPECT_EQ(Client().cx, 160 + 8);
  EXPECT_EQ(Client().cy, 90 + 8);
  RECT after{};
  GetWindowRect(window, &after);
  EXPECT_EQ(after.left, before.left);  // resized only
  EXPECT_EQ(after.top, before.top);
}

}  // namespace
