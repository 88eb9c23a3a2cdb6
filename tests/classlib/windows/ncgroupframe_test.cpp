// The titled group frame in the non-client area (CNcGroupFrame): its margins, the strips
// filled with the parent's dialog brush, the etched frame or the look's borders, and the
// caption over the frame's top line; read back from the window's surface.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include <cstdlib>
#include <vector>
#include "interfaces/drawframe.h"
#include "windows/blindgroup.h"

namespace {

constexpr COLORREF kNcParentFill = RGB(0x20, 0xA0, 0x40);
constexpr COLORREF kNcCaption = 0xD54600;
constexpr int kNcWidth = 200, kNcHeight = 100, kNcTextHeight = 14;

// The parent answers WM_CTLCOLORDLG with its fill brush, or with none.
bool g_ncParentAnswers = true;
HBRUSH NcParentBrush() {
  static HBRUSH brush = CreateSolidBrush(kNcParentFill);
  return brush;
}
LRESULT CALLBACK NcParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORDLG) return g_ncParentAnswers ? reinterpret_cast<LRESULT>(NcParentBrush()) : 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A look that records the borders it is asked for between BeginDraw and EndDraw.
class NcRecordingLook final : public IDrawFrame {
 public:
  struct Border {
    RECT rect;
    UINT kind, colour;
    bool inside;
  };
  HRESULT QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Initialize() override { return E_NOTIMPL; }
  HRESULT BeginDraw(const DRAW_CONTEXT *context) override {
    drawing = context && (context->flags & DRAWCTX_DC) && context->dc;
    return S_OK;
  }
  HRESULT EndDraw() override {
    drawing = false;
    ++ended;
    return S_OK;
  }
  HRESULT GetFrameMetrics(DWORD, const void *, void *, DWORD) override { return E_NOTIMPL; }
  HRESULT GetFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *rect, UINT kind, UINT colour) override {
    borders.push_back(Border{*rect, kind, colour, drawing});
    return S_OK;
  }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawControl(const RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT GetFrameWidths(DWORD, DWORD, int *, int *, int *, int *) override { return E_NOTIMPL; }
  HRESULT DrawNonClientFrame(NC_FRAME *) override { return E_NOTIMPL; }
  HRESULT FillRect(const RECT *, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT FillArea(int, int, int, int, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradient(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientVert(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStops(const RECT *, const int *, const COLORREF *, UINT, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStopsVert(const RECT *, const int *, const COLORREF *, UINT, BYTE) override {
    return E_NOTIMPL;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT ShadeColor(COLORREF, COLORREF *, int) override { return E_NOTIMPL; }
  HRESULT SaturateColor(COLORREF, COLORREF *, int, int) override { return E_NOTIMPL; }
  HRESULT BlendColors(COLORREF, COLORREF, COLORREF *, int) override { return E_NOTIMPL; }

  std::vector<Border> borders;
  bool drawing = false;
  int ended = 0;
};

class NcGroupFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = NcParentProc;
      wc.lpszClassName = u"NcGroupFrameParent";
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    g_ncParentAnswers = true;
    parent = CreateWindowExW(0, u"NcGroupFrameParent", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                             300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    if (parent) DestroyWindow(parent);
    qvtest::ui::Pump();
  }
  // The frame window with the caption, its top margin widened by the caption's line as its
  // users do, painted now.
  void Make(const WCHAR *caption, IDrawFrame *look = nullptr) {
    frame.SetDrawFrame(look);
    frame.SetTextHeight(kNcTextHeight);
    frame.AddMargins(0, kNcTextHeight, 0, 0);
    ASSERT_TRUE(frame.Create(WS_CHILD | WS_VISIBLE, parent, 0, caption, 20, 20, kNcWidth, kNcHeight, 1, nullptr));
    RedrawWindow(frame.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
  }
  COLORREF Pixel(int x, int y) const {
    HDC dc = GetWindowDC(frame.GetHwnd());
    COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(frame.GetHwnd(), dc);
    return colour;
  }
  // Pixels of the caption's row band that are near the caption colour.
  int CaptionColouredPixels(int left, int right) const {
    int found = 0;
    HDC dc = GetWindowDC(frame.GetHwnd());
    for (int y = 2; y < 2 + kNcTextHeight + 2; ++y)
      for (int x = left; x < right; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        int distance = std::abs(GetRValue(c) - GetRValue(kNcCaption)) + std::abs(GetGValue(c) - GetGValue(kNcCaption)) +
                       std::abs(GetBValue(c) - GetBValue(kNcCaption));
        found += distance < 60;
      }
    ReleaseDC(frame.GetHwnd(), dc);
    return found;
  }
  HWND parent = nullptr;
  CNcGroupFrame frame;
};

TEST_F(NcGroupFrameTest, TheMarginsAreTheNonClientArea) {
  Make(u"Options");
  RECT client{};
  GetClientRect(frame.GetHwnd(), &client);
  EXPECT_EQ(client.right, kNcWidth - 8);
  EXPECT_EQ(client.bottom, kNcHeight - 8 - kNcTextHeight);
  EXPECT_EQ(frame.Margins().left, 4);
  EXPECT_EQ(frame.Margins().top, 4 + kNcTextHeight);
  EXPECT_EQ(frame.Margins().bottom, 4);
  // The window's end gives the margins and the caption's height back their start values.
  DestroyWindow(frame.GetHwnd());
  EXPECT_EQ(frame.Margins().top, 4);
  EXPECT_EQ(frame.TextHeight(), 0);
}

TEST_F(NcGroupFrameTest, StripsTakeTheParentsBrushAndTheFrameIsEtched) {
  Make(u"Options");
  const int top = (kNcTextHeight + 4) / 2;  // the frame's top line
  // The strips outside the frame: the parent's dialog brush on every side.
  EXPECT_EQ(Pixel(0, 50), kNcParentFill);
  EXPECT_EQ(Pixel(1, 50), kNcParentFill);
  EXPECT_EQ(Pixel(kNcWidth - 1, 50), kNcParentFill);
  EXPECT_EQ(Pixel(100, kNcHeight - 1), kNcParentFill);
  EXPECT_EQ(Pixel(kNcWidth - 20, 0), kNcParentFill);
  // Sunken outer edge, raised inner edge: shadow then light on the left and top, the other
  // way round on the right and bottom.
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_EQ(Pixel(2, 50), shadow);
  EXPECT_EQ(Pixel(3, 50), light);
  EXPECT_EQ(Pixel(kNcWidth - 3, 50), light);
  EXPECT_EQ(Pixel(kNcWidth - 4, 50), shadow);
  EXPECT_EQ(Pixel(kNcWidth - 20, top), shadow);
  EXPECT_EQ(Pixel(kNcWidth - 20, top + 1), light);
  EXPECT_EQ(Pixel(100, kNcHeight - 3), light);
  EXPECT_EQ(Pixel(100, kNcHeight - 4), shadow);
  // The caption in its colour from twice the left margin on, over the frame's top line.
  EXPECT_GT(CaptionColouredPixels(8, 80), 0);
  EXPECT_EQ(CaptionColouredPixels(0, 8), 0) << "nothing left of the caption's start";
  EXPECT_NE(Pixel(8, top), shadow) << "the caption's opaque background covers the frame line";
}

TEST_F(NcGroupFrameTest, WithoutTheParentsBrushTheStripsKeepTheDeviceContextsBrush) {
  g_ncParentAnswers = false;
  Make(u"");
  // The window DC's default brush is white.
  EXPECT_EQ(Pixel(0, 50), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(kNcWidth - 1, 50), RGB(255, 255, 255));
  EXPECT_EQ(CaptionColouredPixels(0, kNcWidth), 0) << "no text, no caption";
}

TEST_F(NcGroupFrameTest, WithALookTheBordersAreTheLooks) {
  NcRecordingLook look;
  Make(u"Options", &look);
  ASSERT_GE(look.borders.size(), 2u);
  const int top = (kNcTextHeight + 4) / 2;
  // The last paint's two borders: kind 2 around the frame, kind 4 inside it, both colour 15.
  const auto &outer = look.borders[look.borders.size() - 2];
  const auto &inner = look.borders.back();
  EXPECT_EQ(outer.rect.left, 2);
  EXPECT_EQ(outer.rect.top, top);
  EXPECT_EQ(outer.rect.right, kNcWidth - 2);
  EXPECT_EQ(outer.rect.bottom, kNcHeight - 2);
  EXPECT_EQ(outer.kind, 2u);
  EXPECT_EQ(outer.colour, 15u);
  EXPECT_EQ(inner.rect.left, 3);
  EXPECT_EQ(inner.rect.top, top + 1);
  EXPECT_EQ(inner.rect.right, kNcWidth - 3);
  EXPECT_EQ(inner.rect.bottom, kNcHeight - 3);
  EXPECT_EQ(inner.kind, 4u);
  EXPECT_EQ(inner.colour, 15u);
  EXPECT_TRUE(outer.inside && inner.inside) << "between BeginDraw and EndDraw";
  EXPECT_FALSE(look.drawing);
  EXPECT_GT(look.ended, 0);
  // No etched edge of its own.
  EXPECT_EQ(Pixel(2, 50), kNcParentFill);
  EXPECT_GT(CaptionColouredPixels(8, 80), 0);
  DestroyWindow(frame.GetHwnd());
}

}  // namespace
