// Tree-list painting probes: alternating rows and grid lines, marks for control characters,
// sort marks in the header and the own scroll bar without room for its arrows.
#include <cstring>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "gdi/surface_dc.h"
#include "support/test_env.h"
#include "treelist/fakedata.h"
#include "treelist/treelistview.h"

namespace {

using treelisttest::Column;
using treelisttest::FakeData;
using treelisttest::Host;

// A capture of a window, read by client coordinates.
class Shot {
 public:
  // Captures the window to a PNG and selects the picture into a memory DC for reading. The picture
  // starts at the window's outer corner, so the constructor also works out how far the client area
  // is shifted from it.
  explicit Shot(HWND window) {
    std::string path = qvtest::Home() + "/treelist-probe.png";
    EXPECT_TRUE(qvtest::ui::CaptureWindow(window, path));
    image = qv::gdi::ReadPng(path);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, image);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // Maps both corners of the client rectangle to screen coordinates, where it can be compared
    // with the window rectangle.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
    shift = POINT{client.left - outer.left, client.top - outer.top};
  }
  ~Shot() {
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(image);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x + shift.x, y + shift.y); }
  // The pixels of a client rectangle, row by row.
  std::vector<COLORREF> Block(int left, int top, int width, int height) const {
    std::vector<COLORREF> out;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) out.push_back(At(x, y));
    return out;
  }

 private:
  HBITMAP image = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  POINT shift{};
};

class TreeListPaint : public ::testing::Test {
 protected:
  void TearDown() override {
    if (view) view->Release();
    host.reset();
    if (data) data->Release();
  }
  // Sets neither style nor events, so these tests see the view's defaults.
  void Make(std::vector<Column> columns, std::vector<int> parents) {
    data = new FakeData;
    data->columns = std::move(columns);
    data->parents = std::move(parents);
    host = std::make_unique<Host>(400, 300);
    view = new iTreeListView;
    view->SetData(data);
    ASSERT_EQ(view->Create(host.get(), nullptr), S_OK);
  }
  FakeData *data = nullptr;
  std::unique_ptr<Host> host;
  iTreeListView *view = nullptr;
};

// Moves a colour channel 16 steps towards the middle, which keeps it within 0 to 255: 255 becomes
// 239, 0 becomes 16.
int TowardsMiddle(int channel) { return channel > 127 ? channel - 16 : channel + 16; }

TEST_F(TreeListPaint, AlternatingRowsAndGridLines) {
  Make({Column{u"", 0}, Column{u"", 0}, Column{u"", 0}}, {-1, -1});
  Shot shot(view->Window());
  COLORREF window = GetSysColor(COLOR_WINDOW);
  COLORREF odd = RGB(TowardsMiddle(GetRValue(window)), TowardsMiddle(GetGValue(window)), TowardsMiddle(GetBValue(window)));
  // On a white window the expected colour is also checked as a fixed number, independent of the
  // helper.
  if (window == RGB(255, 255, 255)) {
    EXPECT_EQ(odd, RGB(239, 239, 239));
  }
  // Three pixels into the row, clear of the grid line above it.
  int inRow1 = view->RowTop(1) + 3;
  EXPECT_EQ(shot.At(2, 3), window);
  EXPECT_EQ(shot.At(2, inRow1), odd);
  COLORREF grid = GetSysColor(COLOR_BTNFACE);
  // A column's grid line is its last pixel, just left of the next column. For c = 2 this asks for
  // ColumnLeft(3), the right edge of the last column.
  for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(shot.At(view->ColumnLeft(c + 1) - 1, 3), grid) << c;
  EXPECT_EQ(shot.At(3, view->RowTop(1) - 1), grid);
  EXPECT_EQ(shot.At(3, view->TotalHeight() - 1), grid);
  // Right of the last column and below the last row: the window colour only.
  EXPECT_EQ(shot.At(view->TotalWidth() + 5, inRow1), window);
  EXPECT_EQ(shot.At(view->TotalWidth() - 3, view->TotalHeight() + 5), window);
}

TEST_F(TreeListPaint, ControlCharactersShowMarksAndCarriageReturnsTakeNoRoom) {
  Make({Column{u"Text", 0}}, {-1, -1, -1, -1, -1});
  // The compared items 0, 2 and 4 are all even rows and share one background, so only the text can
  // make their pixels differ.
  data->texts[{0, 0}] = u"a\tb\r\nc";
  data->texts[{0, 2}] = u"ab\rc";
  data->texts[{0, 4}] = u"abc";
  // The texts were changed behind the view's back, so it has to be told to paint again.
  InvalidateRect(view->Window(), nullptr, TRUE);
  Shot shot(view->Window());
  // Two pixels less each way keep the grid lines out of the comparison.
  int width = std::min(view->ColumnWidth(0) - 2, 120), height = view->RowHeight(0) - 2;
  auto tabbed = shot.Block(0, view->RowTop(0), width, height);
  auto returned = shot.Block(0, view->RowTop(2), width, height);
  auto plain = shot.Block(0, view->RowTop(4), width, height);
  EXPECT_EQ(returned, plain);
  EXPECT_NE(tabbed, plain);
}

TEST_F(TreeListPaint, BothSortFlagsShowNoMark) {
  Make({Column{u"T", 0}, Column{u"T", TLIF_SORTUP | TLIF_SORTDOWN}, Column{u"T", TLIF_SORTUP}}, {-1});
  // The blocks can only match pixel for pixel if both columns are equally wide.
  ASSERT_EQ(view->ColumnWidth(0), view->ColumnWidth(1));
  int width = view->ColumnWidth(0), height = view->HeaderHeight();
  RECT band{0, 0, view->TotalWidth() + 20, height};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, band.right, band.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  view->DrawHeader(dc, &band, &band);
  auto block = [&](unsigned column) {
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, view->ColumnLeft(column) + x, y));
    return out;
  };
  EXPECT_EQ(block(1), block(0));
  EXPECT_NE(block(2), block(0));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(TreeListPaint, ShortBarShowsOnlyTrackAndThumb) {
  Make({Column{u"T", 0}}, {-1});
  // The thumb at the far end: the first pixels of the bar show an arrow or only the track.
  SCROLLINFO record{sizeof record, SIF_ALL, 0, 999, 100, 900, 0};
  // Position 900 is the furthest a page of 100 can go in the range 0 to 999, since 999 - 100 + 1 =
  // 900.
  view->SetScrollInfo(view->Window(), SB_VERT, &record, FALSE);
  int arrow = GetSystemMetrics(SM_CXVSCROLL);
  // Paints a bar of the given length into a bitmap and counts the nearly black pixels in its first
  // 8 lines, where an arrow would be drawn.
  auto dark = [&](int length) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, arrow, length);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT bar{0, 0, arrow, length};
    view->PaintScrollBar(dc, &bar, 1);
    int count = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < arrow; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        if (GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40) ++count;
      }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return count;
  };
  // One pixel short of two arrows, so neither is drawn: with a width of 17 the bar is 33 long. At
  // 100 the arrow appears.
  EXPECT_EQ(dark(2 * arrow - 1), 0);
  EXPECT_GT(dark(100), 0);
}

}  // namespace
