// Invalidation bookkeeping and the paint cycle.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Exercises the update area of windows: what adds to it, what takes from it, and when it becomes
// WM_PAINT. The tests make Recorder windows, act on them, and then read GetUpdateRect, the message
// log or the pixels on the surface. A window just shown is wholly invalid, so tests that need an
// empty update area pump messages first. The log is shared by all windows and is cleared right
// before the step whose messages are compared.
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
  // Posted after the window became invalid, yet retrieved first: WM_PAINT is produced only once no
  // posted message is waiting.
  PostMessageW(w, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  Log().clear();
  DispatchMessageW(&msg);
  // WM_PAINT comes first because the other two are sent from within its handling, by the
  // BeginPaint in DefWindowProc.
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
  // GetUpdateRect gives the bounding box of the area: (10,10)-(20,20) and (50,30)-(60,40) yield
  // (10,10)-(60,40). The gap between them is not invalid, so validating `b` leaves exactly `a`.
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
  // The first BeginPaint used up the earlier erase request, and this invalidation asks for none,
  // so no WM_ERASEBKGND may follow.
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
  // The parent lacks WS_CLIPCHILDREN, so this invalidates the child as well.
  InvalidateRect(w, nullptr, FALSE);
  Log().clear();
  // Paints by sending WM_PAINT directly; no message loop runs before the log is read.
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
  // RDW_ALLCHILDREN reaches the child in spite of the parent's WS_CLIPCHILDREN.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  EXPECT_TRUE(GetUpdateRect(child, &r, FALSE));
  DestroyWindow(w);
}

TEST(Paint, InternalPaintIsDeliveredOnce) {
  HWND w = Shown();
  // Requests a WM_PAINT although the update area is empty. Removing that message ends the request,
  // whereas an invalid area would keep producing WM_PAINT until validated.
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
  // Invalidates anew, because the request made while redrawing was off left nothing in the update
  // area.
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  DestroyWindow(w);
}

TEST(Paint, GrowingInvalidatesOnlyTheNewPart) {
  HWND w = Shown();
  // The width goes from 200 to 300 and the old pixels are kept, so only x 200 to 300 is invalid.
  // This relies on the Recorder class having neither CS_HREDRAW nor CS_VREDRAW, which would
  // invalidate the whole client area.
  SetWindowPos(w, nullptr, 0, 0, 300, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{200, 0, 300, 100}));
  DestroyWindow(w);
}

// The window's pixels as its surface holds them, nothing painted again.
std::vector<uint32_t> SurfacePixels(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  BITMAPINFO bi{};
  // The negative height makes the rows run top-down, in the same order as the window.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  // A window DC covers the frame too, not just the client area, so its size matches GetWindowRect.
  HDC window = GetWindowDC(w);
  BitBlt(dc, 0, 0, width, height, window, 0, 0, SRCCOPY);
  ReleaseDC(w, window);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The bitmap owns `bits`, so the pixels are copied out before DeleteObject.
  std::vector<uint32_t> pixels(static_cast<const uint32_t *>(bits),
                               static_cast<const uint32_t *>(bits) + size_t(width) * size_t(height));
  // The top byte of a 32-bit BI_RGB pixel carries no colour and must not count as a difference.
  for (uint32_t &p : pixels) p &= 0xFFFFFF;
  DeleteObject(image);
  return pixels;
}

// A framed window grown as a split view grows its top-level window (no WM_WINDOWPOSCHANGING):
// its frame is drawn at the new edges, so that the surface shows what a full repaint shows.
TEST(Paint, GrowingAFramedWindowDrawsItsFrameAtTheNewEdges) {
  HWND w = MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  qvtest::ui::Pump();
  Log().clear();
  SetWindowPos(w, nullptr, 100, 100, 360, 280, SWP_NOSENDCHANGING | SWP_NOZORDER);
  qvtest::ui::Pump();
  EXPECT_EQ(Messages({WM_NCPAINT}, w), std::vector<UINT>{WM_NCPAINT});
  std::vector<uint32_t> shown = SurfacePixels(w);
  // Repaints frame, background and children at once, giving the reference image for the pixels
  // captured before it.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::vector<uint32_t> repainted = SurfacePixels(w);
  // The loop below indexes both vectors by the size of the first, so unequal sizes must stop the
  // test here.
  ASSERT_EQ(shown.size(), repainted.size());
  size_t differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != repainted[i];
  EXPECT_EQ(differing, 0u) << "pixels the growth left undrawn";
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
  // Moving the 100-high content up by 30 uncovers the rows from 70 to 100.
  EXPECT_TRUE(EqualRect(&uncovered, &(const RECT &)RECT{0, 70, 200, 100}));
  RECT r;
  GetUpdateRect(w, &r, FALSE);
  // The pending rows 50 to 60 move to 20 to 30; together with the strip 70 to 100 their bounding
  // box is (0,20)-(200,100).
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{0, 20, 200, 100}));  // moved pending part and the new strip
  GetWindowRect(child, &r);
  // The child's top goes from 10 to -20. The parent is a popup at the screen origin, so screen and
  // client coordinates agree.
  EXPECT_EQ(r.top, -20);
  DestroyWindow(w);
}

}  // namespace
