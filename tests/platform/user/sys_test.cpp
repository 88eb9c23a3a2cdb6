// System metrics, parameters, monitors and DPI, rectangles, the tree dump.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

TEST(SystemValues, Windows10ClassicMetrics) {
  // Some values follow from others: the full-screen height is the work area's 1040 less the
  // caption's 23, and the maximised width is 1920 plus a frame and padding of 4 + 4 on both sides.
  const std::pair<int, int> metrics[] = {
      {SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_CYCAPTION, 23},  {SM_CXVSCROLL, 17}, {SM_CXFRAME, 4},
      {SM_CXPADDEDBORDER, 4}, {SM_CXEDGE, 2},  {SM_CYMENU, 20},     {SM_CXICON, 32},    {SM_CXSMICON, 16},
      {SM_CMONITORS, 1},   {SM_CXDOUBLECLK, 4}, {SM_CYFULLSCREEN, 1017}, {SM_CXMAXIMIZED, 1936}};
  for (auto [index, value] : metrics) EXPECT_EQ(GetSystemMetrics(index), value) << index;
  // Twice 96 DPI doubles the caption from 23 to 46, while the thin border stays at one pixel.
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CYCAPTION, 192), 46);
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CXBORDER, 192), 1);
}

TEST(SystemValues, ParametersMonitorsAndDpi) {
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The bottom 40 rows of the 1080 are not part of the work area.
  EXPECT_TRUE(EqualRect(&work, &(const RECT &)RECT{0, 0, 1920, 1040}));
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
  EXPECT_FALSE(SystemParametersInfoW(0x7FFF, 0, &lines, 0));

  // The point lies outside the one monitor. The flag decides whether that gives the nearest
  // monitor or null.
  HMONITOR m = MonitorFromPoint({5000, 5000}, MONITOR_DEFAULTTONEAREST);
  EXPECT_EQ(MonitorFromPoint({5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  ASSERT_TRUE(GetMonitorInfoW(m, &mi));
  EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
  EXPECT_EQ(mi.rcMonitor.right, 1920);
  int count = 0;
  // The lambda captures nothing, so it converts to the plain callback type; the counter travels
  // through the LPARAM.
  EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, LPRECT, LPARAM p) -> BOOL {
    ++*reinterpret_cast<int *>(p);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(GetDpiForSystem(), 96u);
  EXPECT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
  // The awareness of a process can be set once, so the second call fails.
  EXPECT_FALSE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE));
  EXPECT_FALSE(GetGestureInfo(nullptr, nullptr));
}

TEST(SystemValues, RectangleHelpers) {
  RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, r;
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{5, 5, 10, 10}));
  EXPECT_TRUE(UnionRect(&r, &a, &b));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{0, 0, 20, 20}));
  RECT strip{0, 0, 10, 4};
  // The strip covers the full width of a, so what remains is a rectangle starting at 4. b covers
  // just a corner.
  EXPECT_TRUE(SubtractRect(&r, &a, &strip));
  EXPECT_TRUE(EqualRect(&r, &(const RECT &)RECT{0, 4, 10, 10}));
  EXPECT_TRUE(SubtractRect(&r, &a, &b));  // the result would not be a rectangle: unchanged
  EXPECT_TRUE(EqualRect(&r, &a));
  // The right and bottom edges are outside a rectangle, so x = 10 misses.
  EXPECT_FALSE(PtInRect(&a, {10, 5}));
  RECT empty{3, 3, 3, 9};
  // A rectangle of no width meets nothing, and the result is emptied as well.
  EXPECT_FALSE(IntersectRect(&r, &a, &empty));
  EXPECT_TRUE(IsRectEmpty(&r));
}

TEST(Inspection, TreeDumpShowsClassesTextsAndRectangles) {
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE, {10, 20, 110, 70});
  // The child lacks WS_VISIBLE, which is what puts "hidden" into the dump; its line is indented
  // below its parent's.
  MakeChild(top, 1, {0, 0, 5, 5}, WS_CHILD);
  std::string dump = qvtest::ui::DumpTree(top);
  EXPECT_NE(dump.find("\"Recorder\" \"top\""), std::string::npos);
  EXPECT_NE(dump.find("(10,20)-(110,70)"), std::string::npos);
  EXPECT_NE(dump.find("\n  "), std::string::npos);
  EXPECT_NE(dump.find("hidden"), std::string::npos);
  DestroyWindow(top);
}

}  // namespace
