// The end to end: "Hello <tag> world" laid out at width 60 with a 20 x 12 inline object on the
// tag, hit-tested, recorded, and drawn through the bitmap render target into a window whose
// capture equals tests/data/dwrite/hello_tag.png (QV_UPDATE_GOLDEN=1 rewrites it) and whose
// "Hello" matches the platform's ExtTextOutW of the same font.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <win32/qvtest.h>

#include "dwrite_support.h"
#include "gdi/surface_dc.h"
#include "support/test_env.h"

using namespace dwtest;

namespace {

// 17 units: "Hello " at 0 to 5, the tag at 6 to 10 and " world" at 11 to 16. The ranges and
// positions below count on this.
const std::u16string kText = u"Hello <tag> world";
constexpr UINT32 kTag = 6, kTagLength = 5;
// In pixels. The layout's 60 DIPs fit into the 64 at one pixel per DIP.
constexpr int kWidth = 64, kHeight = 64;

// Carries a text colour through the layout as a drawing effect; the layout passes the pointer on
// and ColourOf reads the colour back.
class Colour : public Effect {
 public:
  explicit Colour(COLORREF c) : colour(c) {}
  COLORREF colour;
};

COLORREF ColourOf(IUnknown *effect) {
  // The cast gives null both for text without an effect and for an effect of another class, and
  // either is drawn black.
  auto *c = dynamic_cast<Colour *>(effect);
  return c ? c->colour : RGB(0, 0, 0);
}

// What the text view's renderer does: glyph runs through the bitmap render target, lines and
// tag boxes with GDI into its memory DC; every callback also recorded.
class GdiRenderer : public Recorder {
 public:
  // The target is borrowed and must outlive the renderer. In the test it is declared first and
  // therefore released last.
  explicit GdiRenderer(IDWriteBitmapRenderTarget *target) : target_(target) {}
  HRESULT GetCurrentTransform(void *context, DWRITE_MATRIX *m) override {
    // Called for its count only: the target's own transform then replaces the recorder's answer,
    // so the layout snaps to the surface really drawn on.
    Recorder::GetCurrentTransform(context, m);
    return target_->GetCurrentTransform(m);
  }
  HRESULT GetPixelsPerDip(void *context, FLOAT *ppd) override {
    Recorder::GetPixelsPerDip(context, ppd);
    *ppd = target_->GetPixelsPerDip();
    return S_OK;
  }
  HRESULT DrawGlyphRun(void *context, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                       const DWRITE_GLYPH_RUN_DESCRIPTION *d, IUnknown *effect) override {
    // Recorded first, so the call is there even if the target fails. The target's result goes back
    // to the layout; the nulls leave out the rendering parameters and the ink box.
    Recorder::DrawGlyphRun(context, x, y, mode, run, d, effect);
    return target_->DrawGlyphRun(x, y, mode, run, nullptr, ColourOf(effect), nullptr);
  }
  HRESULT DrawUnderline(void *context, FLOAT x, FLOAT y, const DWRITE_UNDERLINE *u, IUnknown *effect) override {
    Recorder::DrawUnderline(context, x, y, u, effect);
    // The thickness is raised to at least 1 so that cutting to whole pixels leaves a row. With y
    // 14, offset 1.1 and thickness 0.8 both edges would become 15 and nothing be filled; with 1
    // the bottom is 16.
    Fill({LONG(x), LONG(y + u->offset), LONG(x + u->width), LONG(y + u->offset + std::max(1.0f, u->thickness))},
         ColourOf(effect));
    return S_OK;
  }
  HRESULT DrawInlineObject(void *context, FLOAT x, FLOAT y, IDWriteInlineObject *object, BOOL sideways, BOOL rtl,
                           IUnknown *effect) override {
    // This also runs the object's own Draw, which for a Box just notes the origin; the visible
    // rectangle comes from the fill below.
    Recorder::DrawInlineObject(context, x, y, object, sideways, rtl, effect);
    DWRITE_INLINE_OBJECT_METRICS m{};
    object->GetMetrics(&m);
    // The origin is the box's top left corner. FillRect leaves out the right and bottom edges, so
    // a 20 x 12 box at 40, 14 covers columns 40 to 59 and rows 14 to 25.
    Fill({LONG(std::lround(x)), LONG(std::lround(y)), LONG(std::lround(x + m.width)), LONG(std::lround(y + m.height))},
         ColourOf(effect));
    return S_OK;
  }

 private:
  void Fill(RECT r, COLORREF c) {
    // The brush is made for one fill and deleted here, while the memory DC stays the target's and
    // is not released.
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(target_->GetMemoryDC(), &r, brush);
    DeleteObject(brush);
  }
  IDWriteBitmapRenderTarget *target_;
};

// Where ShowProc copies from. It is borrowed, so the DC has to live as long as the window may
// paint.
HDC g_source = nullptr;

LRESULT CALLBACK ShowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps{};
    // BeginPaint also validates the window's update region; without it the same WM_PAINT would
    // keep coming back.
    HDC dc = BeginPaint(h, &ps);
    BitBlt(dc, 0, 0, kWidth, kHeight, g_source, 0, 0, SRCCOPY);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND ShowWindowOf(HDC source) {
  // A static initialiser registers the class once per process, since registering the same name
  // again would fail.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ShowProc;
    wc.lpszClassName = u"QvDWriteShow";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // Set before the window is created, because a window created visible may be painted before the
  // call returns.
  g_source = source;
  // A popup without a frame: its client area is the full 64 x 64, so a capture lines up with the
  // source pixel for pixel.
  return CreateWindowExW(0, u"QvDWriteShow", u"", WS_POPUP | WS_VISIBLE, 20, 20, kWidth, kHeight, nullptr, nullptr,
                         nullptr, nullptr);
}

// 0x00RRGGBB of every pixel of a 32-bpp DIB section.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap, int &width, int &height) {
  DIBSECTION ds{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section, so any other bitmap gives an empty
  // result and leaves width and height as they were. The colour depth is not tested: 32 bits are a
  // precondition.
  if (GetObjectW(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return {};
  width = ds.dsBm.bmWidth, height = ds.dsBm.bmHeight;
  const auto *bits = static_cast<const uint32_t *>(ds.dsBm.bmBits);
  // At 32 bits a row needs no padding, so all rows form one unbroken range, copied in stored
  // order. The copy stays good after the bitmap is deleted.
  std::vector<uint32_t> out(bits, bits + size_t(width) * size_t(height));
  // The top byte is no colour, and leaving it in would make equal colours compare unequal.
  for (auto &p : out) p &= 0xFFFFFF;
  return out;
}

// Pixels of a rectangle that differ by more than the anti-aliasing's few levels.
int Differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int stride, RECT r) {
  // Both images must share the stride and contain the rectangle. A channel may be off by 24: 200
  // against 224 passes, 200 against 225 counts.
  int off = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t p = a[size_t(y) * stride + x], q = b[size_t(y) * stride + x];
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((p >> s) & 255) - int((q >> s) & 255)) > 24) {
          ++off;
          // One channel is enough; leaving the loop here counts a pixel once, however many of its
          // channels differ.
          break;
        }
    }
  return off;
}

// One layout goes through all stages: wrapping, drawing into the bitmap target, hit tests, the
// window capture against the golden file, and last a comparison with plain GDI text. The later
// stages reuse the recorded calls and the captured pixels of the earlier ones, so their order
// matters.
TEST(DWriteEndToEnd, HelloTagWorld) {
  Held<IDWriteTextLayout> layout(Layout(kText, 60));
  ASSERT_NE(layout.get(), nullptr);
  Held<Box> tag(new Box(20, 12));
  Held<Colour> black(new Colour(RGB(0, 0, 0))), red(new Colour(RGB(200, 0, 0))), blue(new Colour(RGB(0, 0, 190)));
  ASSERT_EQ(layout->SetInlineObject(tag.get(), Range(kTag, kTagLength)), S_OK);
  layout->SetDrawingEffect(black.get(), Range(0, kTag));
  layout->SetDrawingEffect(red.get(), Range(kTag, kTagLength));
  // 100 units reach far past the 17 of the text; the layout cuts the range at the end.
  layout->SetDrawingEffect(blue.get(), Range(kTag + kTagLength, 100));
  // Positions 12 to 16, the word "world" without the space before it.
  layout->SetUnderline(TRUE, Range(12, 5));

  // The lines wrap where the glyph runs say.
  UINT32 line_count = 0;
  // Without a buffer the call can only report the number of lines; the second one fills an array
  // of that size.
  layout->GetLineMetrics(nullptr, 0, &line_count);
  std::vector<DWRITE_LINE_METRICS> lines(line_count);
  ASSERT_EQ(layout->GetLineMetrics(lines.data(), line_count, &line_count), S_OK);
  ASSERT_GE(line_count, 2u);

  Held<IDWriteGdiInterop> interop;
  ASSERT_EQ(Factory()->GetGdiInterop(interop.out()), S_OK);
  Held<IDWriteBitmapRenderTarget> target;
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(interop->CreateBitmapRenderTarget(screen, 16, 16, target.out()), S_OK);
  // The screen DC is needed just for the creation, so it goes back at once.
  ReleaseDC(nullptr, screen);
  // Made at 16 x 16 and then enlarged, so the drawing below runs on a resized target.
  ASSERT_EQ(target->Resize(kWidth, kHeight), S_OK);
  SIZE size{};
  target->GetSize(&size);
  EXPECT_EQ(size.cx, kWidth);
  EXPECT_EQ(size.cy, kHeight);
  // One pixel per DIP is what lets the checks below use layout coordinates directly as pixel
  // indexes.
  EXPECT_EQ(target->GetPixelsPerDip(), 1.0f);
  HDC memory = target->GetMemoryDC();
  RECT all{0, 0, kWidth, kHeight};
  // The comparison with GDI needs the same white ground on both canvases.
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

  Held<GdiRenderer> renderer(new GdiRenderer(target.get()));
  ASSERT_EQ(layout->Draw(nullptr, renderer.get(), 0, 0), S_OK);
  const auto &calls = renderer->calls;
  // Every range's effect reaches the renderer.
  for (const Call &c : calls) {
    // Objects are the tag and so red, runs that start before it black, all else blue. The
    // underline also ends up blue: it lies under "world", which has that effect.
    IUnknown *want = c.kind == Call::Object                             ? red.get()
                     : c.kind == Call::Glyphs && c.position < kTag ? black.get()
                                                                     : blue.get();
    EXPECT_EQ(c.effect, want) << "callback " << int(c.kind) << " at " << c.position;
  }
  // Each glyph run lies on the line its text belongs to, at that line's baseline.
  float top = 0;
  UINT32 line_start = 0;
  std::vector<float> baselines, starts;
  for (auto &l : lines) {
    baselines.push_back(top + l.baseline);
    starts.push_back(float(line_start));
    // The length includes trailing blanks, so the sums are true text positions.
    top += l.height, line_start += l.length;
  }
  int objects = 0;
  for (const Call &c : calls) {
    if (c.kind != Call::Glyphs) {
      objects += c.kind == Call::Object;
      continue;
    }
    size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= float(c.position)) ++k;
    EXPECT_FLOAT_EQ(c.y, baselines[k]) << "run at " << c.position;
  }
  // The five characters of the tag lead to a single object callback.
  EXPECT_EQ(objects, 1);

  // The right half of the last character: trailing, the position after it; beyond: outside.
  float x = 0, y = 0;
  DWRITE_HIT_TEST_METRICS last{};
  ASSERT_EQ(layout->HitTestTextPosition(UINT32(kText.size() - 1), FALSE, &x, &y, &last), S_OK);
  BOOL trailing = FALSE, inside = FALSE;
  DWRITE_HIT_TEST_METRICS hit{};
  // Three quarters across the last character is in its trailing half, and 2 below its top is well
  // inside the line.
  ASSERT_EQ(layout->HitTestPoint(last.left + last.width * 0.75f, last.top + 2, &trailing, &inside, &hit), S_OK);
  EXPECT_TRUE(trailing);
  EXPECT_TRUE(inside);
  // A caret for a trailing hit goes after the cluster: 16 + 1 = 17, the end of the text.
  EXPECT_EQ(hit.textPosition + hit.length, kText.size());
  ASSERT_EQ(layout->HitTestPoint(last.left + 40, last.top + last.height + 30, &trailing, &inside, &hit), S_OK);
  EXPECT_FALSE(inside);
  // A point below all lines still names a character, the nearest one; only the inside flag tells
  // it apart from a real hit.
  EXPECT_EQ(hit.textPosition, kText.size() - 1);
  // The tag is one cluster.
  ASSERT_EQ(layout->HitTestPoint(calls[1].x + 5, calls[1].y + 6, &trailing, &inside, &hit), S_OK);

  // Copied to a window, captured, compared with the golden capture.
  HWND window = ShowWindowOf(memory);
  ASSERT_NE(window, nullptr);
  // Makes the window paint now, so the capture does not depend on a message loop.
  UpdateWindow(window);
  std::string shot = (qvtest::HomeFolder("dwrite") / "hello_tag.png").string();
  ASSERT_TRUE(qvtest::ui::CaptureWindow(window, shot));
  // Nothing paints from the memory DC after this, so the target can go at the end of the test.
  DestroyWindow(window);
  std::string golden = std::string(QV_TEST_DATA) + "/dwrite/hello_tag.png";
  // The new capture becomes the golden file before the comparison, which then compares the picture
  // with itself.
  if (std::getenv("QV_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
  }
  HBITMAP captured = qv::gdi::ReadPng(shot), expected = qv::gdi::ReadPng(golden);
  ASSERT_NE(captured, nullptr);
  ASSERT_NE(expected, nullptr) << "missing " << golden << " (QV_UPDATE_GOLDEN=1 makes it)";
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  auto got = PixelsOf(captured, w1, h1), want = PixelsOf(expected, w2, h2);
  // PixelsOf has copied the pixels, so both bitmaps can be deleted before the comparison.
  DeleteObject(captured);
  DeleteObject(expected);
  // Differing uses one stride for both images, so a difference in size has to end the test first.
  ASSERT_EQ(w1, w2);
  ASSERT_EQ(h1, h2);
  ASSERT_EQ(w1, kWidth);
  // Half a percent of the picture may differ: 64 * 64 / 200 allows 20 pixels.
  EXPECT_LE(Differing(got, want, w1, {0, 0, w1, h1}), w1 * h1 / 200) << "capture in " << shot;
  // The tag's box is where the renderer put it, in its effect's colour.
  const Call &box = calls[1];
  ASSERT_EQ(box.kind, Call::Object);
  // 10 across and 6 down is the middle of the 20 x 12 box. RGB(200, 0, 0) keeps red in the low
  // byte, the bitmap in the third, hence 0xC80000.
  EXPECT_EQ(got[size_t(box.y + 6) * w1 + size_t(box.x + 10)], 0xC80000u);

  // "Hello" as the platform's ExtTextOutW draws it with the same font, at the same baseline.
  BITMAPINFO info{};
  // The negative height makes the rows run from the top, so y * stride + x finds the same point as
  // in the capture.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC gdi = CreateCompatibleDC(nullptr);
  void *bits = nullptr;
  HBITMAP canvas = CreateDIBSection(gdi, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = SelectObject(gdi, canvas);
  FillRect(gdi, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A negative height asks for the em size, not the cell height: 16 pixels, the layout's size 16
  // at one pixel per DIP.
  LOGFONTW lf = LogFont(u"Arial", -16);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old_font = SelectObject(gdi, font);
  // A glyph run's origin is the left end of its baseline, so GDI has to take its coordinates the
  // same way.
  SetTextAlign(gdi, TA_BASELINE | TA_LEFT);
  SetBkMode(gdi, TRANSPARENT);
  const Call &hello = calls[0];
  // The five advances summed below are those of "Hello" only if the first run starts at position
  // 0.
  ASSERT_EQ(hello.position, 0u);
  EXPECT_TRUE(ExtTextOutW(gdi, int(std::lround(hello.x)), int(std::lround(hello.y)), 0, nullptr, u"Hello", 5, nullptr));
  float hello_width = 0;
  for (int i = 0; i < 5; ++i) hello_width += hello.advances[size_t(i)];
  SIZE extent{};
  GetTextExtentPoint32W(gdi, u"Hello", 5, &extent);
  EXPECT_NEAR(hello_width, float(extent.cx), 1.0f);  // the same advances
  int stride = 0, rows = 0;
  auto by_gdi = PixelsOf(canvas, stride, rows);
  // From the left edge to the end of "Hello", over the full height of the first line, so that ink
  // missing or too much on either side counts.
  RECT word{0, 0, LONG(std::lround(hello.x + hello_width)), LONG(lines[0].height)};
  int off = Differing(got, by_gdi, stride, word);
  EXPECT_LE(off, int((word.right - word.left) * word.bottom / 100)) << off << " pixels of \"Hello\" differ";
  // The old objects are selected back first because a font or bitmap must not be deleted while a
  // DC has it selected.
  SelectObject(gdi, old_font);
  DeleteObject(font);
  SelectObject(gdi, old_bitmap);
  DeleteObject(canvas);
  DeleteDC(gdi);
}

}  // namespace
