// The wait indicator: one spinner per desktop, its size and centre, the cursor and one
// frame's alpha conversion.
#include <gtest/gtest.h>
#include <memory>
#include <win32/win32.h>

#include "windows/waitcursor.h"

namespace {

// One spinner runs per desktop, and test programs running beside this one show theirs: an
// object of this process is waited for until it is the desktop's first.
std::unique_ptr<CWaitCursorC> FirstOnTheDesktop(HWND window) {
  for (int tries = 0; tries < 1000; ++tries) {
    auto wait = std::make_unique<CWaitCursorC>(window);
    if (wait->Spinner().HasMutex()) return wait;
    wait.reset();
    Sleep(10);
  }
  return nullptr;
}

TEST(WaitCursor, InnerObjectShowsNothingAndLeavesTheOuterRunning) {
  HWND target = CreateWindowExW(0, u"bWnd", u"busy", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  {
    auto first = FirstOnTheDesktop(target);
    ASSERT_TRUE(first) << "another program kept the desktop's spinner";
    CWaitCursorC &outer = *first;
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(outer.Spinner().Size().cx, 100);  // 0 x 0 asked
    EXPECT_EQ(outer.Spinner().Centre().x, 250);
    EXPECT_EQ(outer.Spinner().Centre().y, 200);
    {
      CWaitCursorC inner(target);
      EXPECT_FALSE(inner.Spinner().HasMutex());
      EXPECT_FALSE(inner.Spinner().Start(target, 0, 0, 0, 0));
    }
    EXPECT_TRUE(outer.Spinner().HasMutex());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  }
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  // The mutex went with the outer object: a later one is the desktop's first again.
  EXPECT_TRUE(FirstOnTheDesktop(target));
  SetCursor(before);
  DestroyWindow(target);
}

TEST(WaitCursor, WindowThatDoesNotExistCentresOnTheCursor) {
  SetCursorPos(321, 123);
  POINT cursor{};
  GetCursorPos(&cursor);
  auto wait = FirstOnTheDesktop(reinterpret_cast<HWND>(0x4321));
  ASSERT_TRUE(wait) << "another program kept the desktop's spinner";
  EXPECT_EQ(wait->Spinner().Centre().x, cursor.x);
  EXPECT_EQ(wait->Spinner().Centre().y, cursor.y);
}

TEST(WaitCursor, FrameConversion) {
  COLORREF highlight = RGB(0x30, 0x60, 0x90);
  uint32_t pixels[4] = {0xFFFFFFFFu, 0xFF0000FFu, 0x00000000u, 0x80FFFFFFu};
  ConvertSpinnerFrame(pixels, 4, highlight);
  EXPECT_EQ(pixels[0], 0u);            // white vanishes
  EXPECT_EQ(pixels[1], 0xFF0000FFu);   // opaque colour stays, opaque
  EXPECT_EQ(pixels[2], 0xFF306090u);   // alpha 0 takes the highlight colour
  uint32_t half = pixels[3];
  EXPECT_EQ(half >> 24, 0xFFu);
  EXPECT_EQ((half >> 16) & 0xFF, uint32_t(MulDiv(255, 128, 255) + MulDiv(0x30, 127, 255)));
}

}  // namespace
