// Work areas, colour shades, vertical gradients and the texts of a page's controls.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <string>

#include "windows/connfields.h"
#include "windows/pagehelpers.h"
#include "windows/winhelpers.h"

namespace {

// x = -5000 lies outside the monitors, so the nearest one is used. The comparison expects that to
// be the primary one.
TEST(MonitorWorkArea, PointOffEveryMonitorGetsTheNearest) {
  RECT work{}, primary{};
  EXPECT_EQ(GetMonitorWorkArea(&work, -5000, 20), 1);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &primary, 0);
  EXPECT_EQ(work.left, primary.left);
  EXPECT_EQ(work.bottom, primary.bottom);
}

// One amount, a percentage of the mean of the three channels, is added to each of them. For 250,
// 5, 100 the mean is about 118 and 20 percent of it rounds to 24: 250 is capped at 255, 5 becomes
// 29 and 100 becomes 124. With -20 the 5 stops at 0.
TEST(Shade, PercentOfTheMeanBrightness) {
  EXPECT_EQ(ShadeColor(RGB(100, 100, 100), 10), RGB(110, 110, 110));
  EXPECT_EQ(ShadeColor(RGB(100, 100, 100), -10), RGB(90, 90, 90));
  EXPECT_EQ(ShadeColor(RGB(250, 5, 100), 20), RGB(255, 29, 124));
  EXPECT_EQ(ShadeColor(RGB(250, 5, 100), -20), RGB(226, 0, 76));
  EXPECT_EQ(ShadeColor(RGB(1, 2, 3), 0), RGB(1, 2, 3));
}

class GradientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    // The bitmap is made from the screen's device context because a new memory context holds a
    // monochrome bitmap, and one compatible with that would have no colours.
    bitmap = CreateCompatibleBitmap(screen, 20, 20);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 20, 20};
    // A white ground makes pixels the gradient did not touch recognisable.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc, &all, white);
    DeleteObject(white);
  }
  void TearDown() override {
    // A bitmap still selected into a context cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

// Eleven rows make ten steps. Row 5 is 5/10 of the way, which gives 100, 50, 25, although the clip
// hides the rows above it; row 10 has the full bottom colour. The right edge is exclusive, so x =
// 10 stays white.
TEST_F(GradientTest, RunsOverTheWholeHeightAndStaysInTheClip) {
  RECT area{0, 0, 10, 11}, clip{0, 5, 20, 20};
  FillVerticalGradientRect(dc, &area, &clip, RGB(0, 0, 0), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(dc, 3, 4), RGB(255, 255, 255));  // above the clip
  EXPECT_EQ(GetPixel(dc, 3, 5), RGB(100, 50, 25));    // half-way of the whole area
  EXPECT_EQ(GetPixel(dc, 9, 10), RGB(200, 100, 50));  // the bottom row
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
}

// A single row has no steps to divide the colour range by, so it takes the top colour.
TEST_F(GradientTest, OnePixelHighDrawsTheTopColour) {
  RECT area{2, 3, 12, 4}, clip{0, 0, 20, 20};
  FillVerticalGradientRect(dc, &area, &clip, RGB(10, 20, 30), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(dc, 2, 3), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dc, 11, 3), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dc, 2, 4), RGB(255, 255, 255));
}

TEST_F(GradientTest, EmptyIntersectionDrawsNothing) {
  RECT area{0, 0, 5, 5}, clip{10, 10, 20, 20};
  FillVerticalGradientRect(dc, &area, &clip, RGB(0, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
}

// The 700 characters show that long text is not cut, and a missing control or a null page gives an
// empty string.
TEST(ControlText, TheWholeTextOrEmpty) {
  HWND page = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  const std::u16string longText(700, u'x');
  struct Case {
    int id;
    std::u16string text;
  } cases[] = {{11, u"db.example"}, {12, u""}, {13, longText}};
  // For a child window the menu argument carries the control identifier, which ControlText looks
  // up.
  for (const Case &c : cases)
    CreateWindowExW(0, u"EDIT", c.text.c_str(), WS_CHILD, 0, 0, 100, 20, page, reinterpret_cast<HMENU>(INT_PTR(c.id)),
                    nullptr, nullptr);
  for (const Case &c : cases) EXPECT_EQ(ControlText(page, c.id), c.text) << c.id;
  EXPECT_EQ(ControlText(page, 99), u"");  // no such control
  EXPECT_EQ(ControlText(nullptr, 11), u"");
  DestroyWindow(page);
}

TEST(ConnectionFields, ShownAndReadBackEachInItsOwnField) {
  HWND page = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  // The identifiers stand in the order host, database, user, password, SQL; expected below has the
  // same order, so id - 21 is its index.
  const CONNECTION_FIELDS fields{21, 22, 23, 24, 25};
  for (int id = 21; id <= 25; ++id)
    CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 100, 20, page, reinterpret_cast<HMENU>(INT_PTR(id)), nullptr,
                    nullptr);
  CConnectText shown;
  shown.Set(CConnectText::kHost, u"db.example");
  shown.Set(CConnectText::kDataBase, u"terms");
  shown.Set(CConnectText::kUser, u"qa");
  shown.Set(CConnectText::kPassword, u"secret");
  shown.Set(CConnectText::kSQL, u"SELECT 1");
  ShowConnectionFields(page, fields, shown);
  const std::u16string expected[] = {u"db.example", u"terms", u"qa", u"secret", u"SELECT 1"};
  for (int id = 21; id <= 25; ++id) EXPECT_EQ(ControlText(page, id), expected[id - 21]) << id;
  // Changing one control shows that reading takes the text from the window and not from what was
  // shown before.
  SetDlgItemTextW(page, 22, u"other");
  CConnectText read;
  // No control holds the time-out, so it is set beforehand to prove that reading leaves it alone.
  read.timeOut = 45;
  ReadConnectionFields(page, fields, read);
  EXPECT_EQ(read.Host(), u"db.example");
  EXPECT_EQ(read.DataBase(), u"other");
  EXPECT_EQ(read.User(), u"qa");
  EXPECT_EQ(read.Password(), u"secret");
  EXPECT_EQ(read.SQL(), u"SELECT 1");
  EXPECT_EQ(read.timeOut, 45);  // the other parts stay
  DestroyWindow(page);
}

}  // namespace
