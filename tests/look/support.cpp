// Look tests: canvas, look files and the reference colour arithmetic.
#include "support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <win32/wstring.h>
#include "support/test_env.h"

namespace looktest {

// Gives the look tests a canvas with directly readable pixels, look files on disk and a separate
// calculation of expected colours. The constructor selects a new bitmap into a memory DC and fills
// it; Begin hands that DC to a frame, and At reads the result. The Ref functions compute each
// channel by itself and join them in Make, which clamps to 0..255 and drops fractions.
Canvas::Canvas(int w, int h, COLORREF fill) : width(w), height(h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc = CreateCompatibleDC(nullptr);
  void *pixels = nullptr;
  bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  bits = static_cast<uint32_t *>(pixels);
  old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(fill);
  RECT all{0, 0, w, h};
  ::FillRect(dc, &all, brush);
  DeleteObject(brush);
}

Canvas::~Canvas() {
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

COLORREF Canvas::At(int x, int y) const {
  // GDI may batch drawing calls, so they must be finished before the bits are read directly.
  GdiFlush();
  uint32_t p = bits[static_cast<size_t>(y) * width + x];
  // Swaps red and blue: pixel 0x00563412 becomes COLORREF 0x00123456.
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

void Canvas::Begin(IDrawFrame *frame, const RECT *clipRect) const {
  DRAW_CONTEXT context{DRAWCTX_DC | DRAWCTX_CLIP, dc, clipRect ? *clipRect : RECT{0, 0, width, height}, {0, 0}};
  ASSERT_EQ(S_OK, frame->BeginDraw(&context));
}

std::u16string WriteLookFile(const std::string &name, const std::string &text) {
  std::filesystem::path path = qvtest::HomeFolder("look") / (name + ".ini");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return qv::FromUtf8(path.string());
}

namespace {
int R(COLORREF c) { return c & 0xFF; }
int G(COLORREF c) { return (c >> 8) & 0xFF; }
int B(COLORREF c) { return (c >> 16) & 0xFF; }
COLORREF Make(double r, double g, double b) {
  auto clamp = [](double v) { return static_cast<COLORREF>(std::clamp(v, 0.0, 255.0)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}
// Nearest integer, halves away from zero.
double Round(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }
}  // namespace

COLORREF RefShade(COLORREF c, int p) {
  auto one = [p](int v) -> double {
    if (p < 0) return v - Round(v * double(-p) / 100);
    if (p > 0) return v + Round((255 - v) * double(p) / 100);
    return v;
  };
  return Make(one(R(c)), one(G(c)), one(B(c)));
}

COLORREF RefScale(COLORREF c, double f) { return Make(std::trunc(R(c) * f), std::trunc(G(c) * f), std::trunc(B(c) * f)); }

COLORREF RefMix(COLORREF a, COLORREF b, int w) {
  // Weight 0 gives a and 255 gives b. With x = 10, y = 200, w = 128: 26870 / 255 = 105, truncated.
  auto one = [w](int x, int y) { return double((y * w + x * (255 - w)) / 255); };
  return Make(one(R(a), R(b)), one(G(a), G(b)), one(B(a), B(b)));
}

COLORREF RefSaturate(COLORREF c, int s, int l) {
  int r = R(c), g = G(c), b = B(c);
  int m = (r + g + b) / 3;
  int h = std::min(std::min({r, g, b}), 255 - std::max({r, g, b}));
  if (h > 0) {
    // m / h is an integer division. For channels 100, 150, 200: m = 150, h = 55, quotient 2; s =
    // 20 gives k = 40, and red becomes 130. A channel at 0 or 255 makes h 0 and skips this step.
    double k = double(m / h) * s;
    auto one = [&](int v) { return m + Round((v - m) * k / 100); };
    c = Make(one(r), one(g), one(b));
  }
  return RefShade(c, l);
}

}  // namespace looktest
