// The class library's built-in frame-drawing object: its own answers (as a module without a
// host frame gets it), its design file beside the module that carries it, and drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <win32/qvtest.h>
#include <win32/sysmetrics.h>
#include <win32/win32.h>
#include <win32/winstyle.h>
#include <win32/wstring.h>
#include "look/drawdefault.h"
#include "support/test_env.h"
#include "user/golden.h"

namespace {
namespace fs = std::filesystem;

// A top-down 32-bit DIB section in a memory DC, filled with one colour.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill = 0x00123456) : width(w) {
    BITMAPINFO info{};
    // The negative height puts row 0 at the top, and 32-bit rows need no padding, so At can find a
    // pixel at y * width + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(nullptr);
    void *p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t *>(p);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(fill);
    ::FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const {
    // GDI may hold drawing back in a batch; the flush completes it before the bits are read
    // directly.
    GdiFlush();
    uint32_t v = bits[y * width + x];
    // The DIB keeps a pixel as 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so red and blue change
    // places: the default fill 0x00123456 lies in memory as 0x00563412 and comes back as
    // 0x00123456.
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
  }
  void Begin(IDrawFrame *frame) const {
    DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
    ASSERT_EQ(S_OK, frame->BeginDraw(&context));
  }
  HBITMAP Bitmap() const { return bitmap; }

 private:
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  uint32_t *bits = nullptr;
  int width;
};

// An object made in this test program (no design file beside it).
struct Made {
  Made() {
    EXPECT_EQ(S_OK, iDrawFrameDefault::CreateInstance(IID_IDrawFrame, reinterpret_cast<void **>(&frame)));
    // The cast holds because CreateInstance made this very class in this program. object borrows
    // the reference that frame owns, so only frame is released.
    object = static_cast<iDrawFrameDefault *>(frame);
  }
  ~Made() {
    if (frame) frame->Release();
  }
  IDrawFrame *frame = nullptr;
  iDrawFrameDefault *object = nullptr;
};

COLORREF Rgb(int r, int g, int b) { return COLORREF(r | (g << 8) | (b << 16)); }

TEST(BuiltInDrawFrame, InterfacesOfTheObject) {
  Made made;
  ASSERT_NE(nullptr, made.frame);
  IUnknown *unknown = nullptr;
  EXPECT_EQ(S_OK, made.frame->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)));
  if (unknown) unknown->Release();
  // The non-null start value shows that a refused interface clears the caller's pointer.
  IDispatch *dispatch = reinterpret_cast<IDispatch *>(1);
  EXPECT_EQ(E_NOINTERFACE, made.frame->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)));
  EXPECT_EQ(nullptr, dispatch);
  void *none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, iDrawFrameDefault::CreateInstance(IID_IDispatch, &none));
  EXPECT_EQ(nullptr, none);
  IDrawFrame *kept = DrawFrameOf(nullptr), *again = DrawFrameOf(nullptr);
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(kept, again);  // made once and kept
  kept->Release();
  again->Release();
}

TEST(BuiltInDrawFrame, AnswersWithoutADesignFile) {
  Made made;
  iDrawFrameDefault &o = *made.object;
  struct ColorCase {
    const char *name;
    DWORD index;
    COLORREF expected;
  } colors[] = {
      {"colour 0 is the fallback grey", 0, 0xDEDEDE},
      {"colour 39 is the fallback grey", 39, 0xDEDEDE},
      {"inactive face mixes towards colour 8", 15 | 0x04000000, 0xE9E9FF},
      {"built-in colour 19 ignores the darker flag", 19 | 0x40000000, 0x7B67C2},
      {"colour 25 is the face shaded +8", 25, 0xFFFFFF},
      {"colour 28 is the face shaded -10", 28, 0xE5E5E5},
  };
  for (const ColorCase &c : colors) EXPECT_EQ(c.expected, o.GetColor(c.index)) << c.name;
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(1);
  EXPECT_EQ(E_INVALIDARG, made.frame->GetFont(4, &handle));
  EXPECT_EQ(E_FAIL, made.frame->GetFixedFont(0, &handle));
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(E_NOTIMPL, made.frame->EndDraw());
  COLORREF out = 0;
  // A positive percentage moves each channel that far towards 255: 128 + 50% of 127 = 128 + 64 =
  // 192, or 0xC0. The blend below takes half of 255, rounded up to 128, or 0x80.
  ASSERT_EQ(S_OK, made.frame->ShadeColor(0x808080, &out, 50));
  EXPECT_EQ(0xC0C0C0u, out);
  ASSERT_EQ(S_OK, made.frame->BlendColors(0x000000, 0xFFFFFF, &out, 50));
  EXPECT_EQ(0x808080u, out);
  EXPECT_EQ(E_POINTER, made.frame->ShadeColor(0, nullptr, 5));
  int l = 0, t = 0, r = 0, b = 0;
  ASSERT_EQ(S_OK, made.frame->GetFrameWidths(WS_OVERLAPPEDWINDOW, 0, &l, &t, &r, &b));
  EXPECT_EQ(2, l);
  // WS_OVERLAPPEDWINDOW includes a caption, and its height counts in the top width alone.
  EXPECT_EQ(2 + GetSystemMetrics(SM_CYCAPTION), t);
  EXPECT_EQ(2, r);
  EXPECT_EQ(2, b);
}

TEST(BuiltInDrawFrame, SaturationHeadroomByBlue) {
  // red 250, green 100, blue 50: the built-in object's headroom is min(50, 255 - blue) = 50,
  // so k = (133 / 50) * 100 = 200; each channel 133 + MulDiv(c - 133, 200, 100), then clamped.
  Made made;
  COLORREF out = 0;
  ASSERT_EQ(S_OK, made.frame->SaturateColor(Rgb(250, 100, 50), &out, 100, 0));
  // Red is 133 + 234 = 367, clamped to 255; green is 133 - 66 = 67; blue is 133 - 166 = -33,
  // clamped to 0.
  EXPECT_EQ(Rgb(255, 67, 0), out);
  ASSERT_EQ(S_OK, made.frame->SaturateColor(Rgb(90, 90, 90), &out, 100, 50));
  EXPECT_EQ(Rgb(173, 173, 173), out);  // a grey: the lightness alone, 90 + MulDiv(165, 50, 100)
  ASSERT_EQ(S_OK, made.frame->SaturateColor(Rgb(255, 255, 255), &out, 100, -50));
  EXPECT_EQ(Rgb(127, 127, 127), out);  // white: no headroom, the lightness alone
}

TEST(BuiltInDrawFrame, DrawingEdgeCases) {
  Made made;
  iDrawFrameDefault &o = *made.object;
  Canvas canvas(40, 20);
  canvas.Begin(made.frame);
  RECT ring{0, 0, 10, 10};
  // Two rings of one pixel are drawn, and the rectangle comes back as what is left inside, 2
  // pixels in from each side. Row 4 is sampled below because it lies clear of the corners.
  ASSERT_EQ(S_OK, made.frame->DrawBorder(&ring, 5, 0x200F));
  EXPECT_EQ((RECT{2, 2, 8, 8}).left, ring.left);
  EXPECT_EQ(8, ring.right);
  EXPECT_EQ(o.GetColor(27), canvas.At(0, 4));  // light outside top-left
  EXPECT_EQ(o.GetColor(28), canvas.At(9, 4));  // dark outside bottom-right
  EXPECT_EQ(o.GetColor(25), canvas.At(1, 4));
  EXPECT_EQ(o.GetColor(26), canvas.At(8, 4));
  // A separator's border: every ring on all four sides even without side bits in the style.
  RECT line{20, 0, 22, 10};
  ASSERT_EQ(S_OK, made.frame->DrawBorder(&line, 2, 10));
  // The rectangle is 2 pixels wide, so the left edge takes column 20 and the right edge column 21,
  // with nothing left between them.
  EXPECT_EQ(o.GetColor(26), canvas.At(20, 5));
  EXPECT_EQ(o.GetColor(25), canvas.At(21, 5));
  // A single stop gives no span to fill: the call succeeds and the canvas keeps its fill colour.
  int positions[1] = {30};
  COLORREF stops[1] = {0};
  RECT area{30, 0, 40, 10};
  EXPECT_EQ(S_OK, made.frame->DrawGradientStops(&area, positions, stops, 1, 255));
  EXPECT_EQ(0x123456u, canvas.At(35, 5));
  EXPECT_EQ(S_FALSE, made.frame->DrawControl(&area, 4, 0));
  EXPECT_EQ(E_INVALIDARG, made.frame->DrawControl(&area, 6, 0));
  RECT empty{5, 5, 5, 9};
  // Left equals right, so there is nothing to draw. S_FALSE still counts as success for SUCCEEDED,
  // unlike the E_INVALIDARG above.
  EXPECT_EQ(S_FALSE, made.frame->DrawControl(&empty, 104, 50));
}

TEST(BuiltInDrawFrame, ProgressBarFillsByPercent) {
  Made made;
  iDrawFrameDefault &o = *made.object;
  struct Case {
    const char *name;
    int percent;
    bool barAtLeft, barAtRight;
  } cases[] = {
      {"0 draws no bar", 0, false, false},
      {"50 fills the left half", 50, true, false},
      {"100 fills the area", 100, true, true},
      {"above 100 stays inside", 230, true, true},
  };
  for (const Case &c : cases) {
    Canvas canvas(60, 20);
    canvas.Begin(made.frame);
    // The percentage travels in the low byte of the last argument, so it is capped at 255 to keep
    // it out of the bits above.
    RECT bar{0, 0, 60, 20};
    // Layout 2 (the default): the bar strip along the top, its area 1 pixel in, 5 high.
    ASSERT_EQ(S_OK, made.frame->DrawControl(&bar, 104, 0x00FF0000 | UINT(std::min(c.percent, 255)))) << c.name;
    COLORREF barColour = o.GetColor(19);
    // At 50 percent the bar ends near x = 30, between the samples at 4 and 55. Row 1 is the first
    // row of the bar's area.
    EXPECT_EQ(c.barAtLeft, canvas.At(4, 1) == barColour) << c.name;
    EXPECT_EQ(c.barAtRight, canvas.At(55, 1) == barColour) << c.name;
  }
}

TEST(BuiltInDrawFrame, ThumbCountsItsPositionFromTheRangeStart) {
  Made made;
  struct Case {
    const char *name;
    // In each row the position equals the range start, so the thumb has travelled no distance.
    // Taking pos itself for the distance would push the thumb along in the second row, where it is
    // 100.
    int min, max, pos;
  } cases[] = {
      {"range from 0", 0, 100, 0},
      {"range from 100", 100, 200, 100},
      {"range from -50", -50, 50, -50},
  };
  for (const Case &c : cases) {
    Canvas canvas(200, 17);
    canvas.Begin(made.frame);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, c.min, c.max, 25, c.pos, 0};
    RECT bar{0, 0, 200, 17};
    ASSERT_EQ(S_OK, made.frame->DrawHorzScrollBar(&bar, &info, -1)) << c.name;
    // The thumb starts right after the first arrow button: its outline is there.
    int arrow = GetSystemMetrics(SM_CXHSCROLL);
    EXPECT_EQ(made.object->GetColor(31), canvas.At(arrow, 8)) << c.name;
  }
}

// The test module copied with its design file into the test home, loaded by its full path.
class DesignFileModule : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path folder = qvtest::FreshFolder("designmodule");
    fs::path dll = folder / "QVTestDrawFrame.dll";
    fs::copy_file(fs::path(QV_BIN_DIR) / "QVTestDrawFrame.dll", dll);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // module is loaded. The keys are hexadecimal: 0000000f is colour 15, which the tests read
    // back.
    std::ofstream(folder / "QVTestDrawFrame.ini") << "[dfcc]\n0000000f=0x00FF00\n[dfm]\n00000005=11.0\n";
    std::u16string path = qv::FromUtf8(dll.string());
    module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    auto create = reinterpret_cast<HRESULT (*)(REFIID, void **)>(GetProcAddress(module, "TestCreateDrawFrame"));
    ASSERT_NE(nullptr, create);
    ASSERT_EQ(S_OK, create(IID_IDrawFrame, reinterpret_cast<void **>(&frame)));
  }
  void TearDown() override {
    // The object's code lives in the module, so the object must be released before FreeLibrary.
    // The null checks matter because gtest runs TearDown even after a failed assertion in SetUp.
    if (frame) frame->Release();
    if (module) FreeLibrary(module);
  }
  COLORREF Colour(DWORD index) {
    COLORREF c = 0;
    EXPECT_EQ(S_OK, frame->GetFrameMetrics(3, &index, &c, sizeof c));
    return c;
  }
  HMODULE module = nullptr;
  IDrawFrame *frame = nullptr;
};

TEST_F(DesignFileModule, TheFaceAndItsDerivedColoursFollowTheDesignFile) {
  // The file sets colour 15 alone; the others follow from it. Colour 25 shades it by +8: red and
  // blue become 0 + 20 = 0x14 while green stays at 255. Colour 28 shades it by -10: green becomes
  // 255 - 26 = 229, or 0xE5.
  struct Case {
    DWORD index;
    COLORREF expected;
  } cases[] = {
      {15, 0x00FF00}, {5, 0x00FF00}, {6, 0x00F200}, {23, 0x00FF00}, {24, 0x007F00},
      {25, 0x14FF14}, {26, 0x00EB00}, {27, 0x1AFF1A}, {28, 0x00E500},
  };
  for (const Case &c : cases) EXPECT_EQ(c.expected, Colour(c.index)) << "colour " << c.index;
  HGDIOBJ brush = nullptr;
  ASSERT_EQ(S_OK, frame->GetFont(0, &brush));
  // GetFont(0) hands out a brush despite its name, so GetObjectW is asked for a LOGBRUSH.
  LOGBRUSH info{};
  ASSERT_NE(0, GetObjectW(brush, sizeof info, &info));
  EXPECT_EQ(0x00FF00u, info.lbColor);
  int size = 0;
  DWORD index = 5;
  ASSERT_EQ(S_OK, frame->GetFrameMetrics(9, &index, &size, sizeof size));
  EXPECT_EQ(12, size);  // 11.0 rounded up to the next even number
}

TEST_F(DesignFileModule, BorderProgressAndScrollBarsInGreen) {
  // The four rectangles drawn below do not overlap, so one golden picture can check them together;
  // moving one of them changes the picture.
  Canvas canvas(120, 64, 0xFFFFFF);
  canvas.Begin(frame);
  RECT border{2, 2, 42, 30};
  ASSERT_EQ(S_OK, frame->DrawBorder(&border, 5, 0x200F));
  RECT progress{48, 2, 118, 30};
  ASSERT_EQ(S_OK, frame->DrawControl(&progress, 104, 0x00FF0000 | 50));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 25, 40, 0};
  RECT horz{2, 34, 100, 51};
  ASSERT_EQ(S_OK, frame->DrawHorzScrollBar(&horz, &info, -1));
  RECT vert{102, 34, 119, 64};
  ASSERT_EQ(S_OK, frame->DrawVertScrollBar(&vert, &info, 5));
  usertest::ExpectMatchesGolden(canvas.Bitmap(), "classlib_drawframe_green");
}

}  // namespace
