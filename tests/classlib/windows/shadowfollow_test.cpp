// A window that owns a drop shadow hands its messages to the shadow before its default
// handling: the shadow is made with it, shown behind it, moves and hides with it and goes
// with it.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <string>
#include "bars/shadow.h"

namespace {

CWndShadow *g_followingShadow = nullptr;

LRESULT CALLBACK ShadowedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_followingShadow) g_followingShadow->OnOwnerMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ShadowWindow, FollowsTheWindowThatOwnsIt) {
  WNDCLASSW info{};
  info.lpfnWndProc = ShadowedWindowProc;
  info.lpszClassName = u"ShadowedPopup";
  ASSERT_TRUE(RegisterClassW(&info));
  CWndShadow shadow;
  g_followingShadow = &shadow;
  HWND owner = CreateWindowExW(0, u"ShadowedPopup", u"popup", WS_POPUP, 40, 60, 100, 50, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(owner);
  HWND made = shadow.GetHwnd();
  ASSERT_TRUE(made) << "made with the window";
  WCHAR text[16] = {};
  GetWindowTextW(made, text, 16);
  EXPECT_EQ(std::u16string(text), u"shadow");
  const LONG_PTR ex = GetWindowLongPtrW(made, GWL_EXSTYLE);
  EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW),
            LONG_PTR(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW));
  EXPECT_FALSE(IsWindowVisible(made)) << "the window is not shown yet";

  ShowWindow(owner, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(made));
  EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), made) << "right behind the window";
  SetWindowPos(owner, nullptr, 200, 120, 80, 40, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r{};
  GetWindowRect(made, &r);
  EXPECT_EQ(r.left, 200 + 3 - 5);
  EXPECT_EQ(r.top, 120 + 3 - 5);
  EXPECT_EQ(r.right - r.left, 80 + 10);
  EXPECT_EQ(r.bottom - r.top, 40 + 10);

  ShowWindow(owner, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(made));
  ShowWindow(owner, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(made));

  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(made)) << "destroyed with the window";
  EXPECT_EQ(shadow.GetHwnd(), nullptr);
  g_followingShadow = nullptr;
  UnregisterClassW(u"ShadowedPopup", nullptr);
}

}  // namespace
