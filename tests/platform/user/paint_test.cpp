// Invalidation bookkeeping and the paint cycle.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

HWND Shown() {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  qvtest::ui::Pump();  // the first paint
  return w;
}

TEST(Paint, ShowingInvalidatesAndPaintComesAfterPostedMessages) {
  HWND w = MakeTop(WS_POPUP, {0, 0, 200, 100});
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));  // hidden windows have nothing to paint
  ShowWindow(w, SW_SHOWNA);
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{0, 0, 200, 100}));
  PostMessageW(w, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  Log().clear();
  DispatchMessageW(&msg);
  std::vector<UINT> expected = {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
  EXPECT_EQ(Messages({WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}), expected);
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));  // DefWindowProc's BeginPaint validated
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  DestroyWindow(w);
}

TEST(Paint, InvalidationAddsUpAndValidationTakesAway) {
  HWND w = Shown();
  RECT a{10, 10, 20, 20}, b{50, 30, 60, 40};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, TRUE);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{10, 10, 60, 40}));
  ValidateRect(w, &b);
  GetUpdateRect(w, &r, FALSE);
  EXPECT_TRUE(EqualRect(&r, &a));
  RECT outside{500, 500, 600, 600};
  InvalidateRect(w, &outside, FALSE);  // clipped to the client area
  GetUpdateRect(w, &r, FALSE);
  EXPECT_TRUE(EqualRect(&r, &a));
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  DestroyWindow(w);
}

TEST(Paint, BeginPaintReportsTheAreaAndErase) {
  HWND w = Shown();
  RECT a{5, 6, 15, 16};
  InvalidateRect(w, &a, TRUE);
  PAINTSTRUCT ps;
  Log().clear();
  BeginPaint(w, &ps);
  EXPECT_TRUE(EqualRect(&ps.rcPaint, &a));
  EXPECT_FALSE(ps.fErase);  // DefWindowProc erased with the class brush
  EXPECT_EQ(Messages({WM_ERASEBKGND}), std::vector<UINT>{WM_ERASEBKGND});
  EndPaint(w, &ps);
  InvalidateRect(w, &a, FALSE);
  Log().clear();
  BeginPaint(w, &ps);
  EXPECT_TRUE(Messages({WM_ERASEBKGND}).empty());
  EndPaint(w, &ps);
  DestroyWindow(w);
}

TEST(Paint, UpdateWindowPaintsNowParentsBeforeChildren) {
  HWND w = Shown();
  HWND child = MakeChild(w, 1, {0, 0, 50, 50});
  qvtest::ui::Pump();
  InvalidateRect(w, nullptr, FALSE);
  Log().clear();
  UpdateWindow(w);
  std::vector<std::pair<HWND, UINT>> got;
  for (const Seen &s : Log())
    if (s.message == WM_PAINT) got.push_back({s.hwnd, s.message});
  std::vector<std::pair<HWND, UINT>> expected = {{w, WM_PAINT}, {child, WM_PAINT}};
  EXPECT_EQ(got, expected);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  DestroyWindow(w);
}

TEST(Paint, ClipChildrenKeepsInvalidationInTheParent) {
  HWND w = MakeTop(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, 200, 100});
  HWND child = MakeChild(w, 1, {0, 0, 50, 50});
  qvtest::ui::Pump();
  InvalidateRect(w, nullptr, FALSE);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(child, &r, FALSE));
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  EXPECT_TRUE(GetUpdateRect(child, &r, FALSE));
  DestroyWindow(w);
}

TEST(Paint, InternalPaintIsDeliveredOnce) {
  HWND w = Shown();
  RedrawWindow(w, nullptr, nullptr, RDW_INTERNALPAINT);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

TEST(Paint, SetRedrawFalseSuppressesInvalidation) {
  HWND w = Shown();
  SendMessageW(w, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(w, nullptr, TRUE);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  SendMessageW(w, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  DestroyWindow(w);
}

TEST(Paint, GrowingInvalidatesOnlyTheNewPart) {
  HWND w = Shown();
  SetWindowPos(w, nullptr, 0, 0, 300, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{200, 0, 300, 100}));
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST(Paint, ScrollWindowMovesTheUpdateAreaAndInvalidatesWhatIsUncovered) {
  HWND w = Shown();
  HWND child = MakeChild(w, 1, {10, 10, 20, 20});
  qvtest::ui::Pump();
  RECT pending{0, 50, 10, 60};
  InvalidateRect(w, &pending, FALSE);
  RECT uncovered;
  EXPECT_EQ(ScrollWindowEx(w, 0, -30, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE | SW_SCROLLCHILDREN),
            SIMPLEREGION);
  EXPECT_TRUE(EqualRect(&uncovered, &(const RECT &)RECT{0, 70, 200, 100}));
  RECT r;
  GetUpdateRect(w, &r, FALSE);
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{0, 20, 200, 100}));  // moved pending part and the new strip
  GetWindowRect(child, &r);
  EXPECT_EQ(r.top, -20);
  DestroyWindow(w);
}

}  // namespace
