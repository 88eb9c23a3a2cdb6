// The busy window: nesting, Reset, and a child that was disabled before Enter, on a headless
// dialog with three child controls.
#include <gtest/gtest.h>

#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/winstyle.h>

#include "busywindow.h"

namespace {

class BusyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    for (auto &child : children)
      child = CreateWindowExW(0, u"Button", u"b", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, dialog, nullptr, nullptr, nullptr);
  }
  // Destroying the dialog destroys its child windows too, so they need no calls of their own.
  void TearDown() override { DestroyWindow(dialog); }
  // Asks each window for its real state, so the tests see what the busy window did and not what it
  // reports.
  int EnabledChildren() const {
    int n = 0;
    for (HWND child : children) n += IsWindowEnabled(child) ? 1 : 0;
    return n;
  }
  HWND dialog = nullptr;
  HWND children[3] = {};
};

TEST_F(BusyWindow, NestsAndResets) {
  CBusyWindow busy;
  busy.Enter(dialog);
  EXPECT_EQ(EnabledChildren(), 0);
  EXPECT_TRUE(busy.IsBusyTimer(CBusyWindow::kTimerId));
  EXPECT_TRUE(busy.RefreshCursor());
  busy.Enter(dialog);
  // Two Enters make a nesting of 2. This Leave brings it to 1 and returns false with the children
  // still disabled; the next reaches 0, enables them and returns true.
  EXPECT_FALSE(busy.Leave(dialog));
  EXPECT_EQ(EnabledChildren(), 0);
  EXPECT_TRUE(busy.Leave(dialog));
  EXPECT_EQ(EnabledChildren(), 3);
  EXPECT_FALSE(busy.IsBusyTimer(CBusyWindow::kTimerId));
  EXPECT_FALSE(busy.RefreshCursor());
  EXPECT_FALSE(busy.Leave(dialog));  // not busy: nothing to end

  busy.Enter(dialog);
  busy.Enter(dialog);
  // One Reset ends both levels at once, where Leave would be needed twice.
  busy.Reset(dialog);
  EXPECT_EQ(busy.Nesting(), 0);
  EXPECT_EQ(EnabledChildren(), 3);
}

TEST_F(BusyWindow, ChildDisabledBeforeStaysDisabled) {
  // Must come before Enter, so that Leave has an earlier state to restore: children 0 and 2 are
  // enabled again, 1 is not.
  EnableWindow(children[1], FALSE);
  CBusyWindow busy;
  busy.Enter(dialog);
  EXPECT_EQ(EnabledChildren(), 0);
  EXPECT_TRUE(busy.Leave(dialog));
  EXPECT_TRUE(IsWindowEnabled(children[0]));
  EXPECT_FALSE(IsWindowEnabled(children[1]));
  EXPECT_TRUE(IsWindowEnabled(children[2]));
}

}  // namespace
