// Draws a 1000-row x 6-column text grid with lines and alternating fills into a 1920x1080 memory DC,
// through GDI and through cairo/pango directly, and reports frames per second and their ratio.
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string>
#include <vector>

#include <win32/win32.h>

#include "gdi/surface_dc.h"
#include "support/timing.h"

namespace {

// The grid is 1000 * 18 = 18000 pixels high, while the surface shows 1080, or 60 rows. Both sides
// still issue all 1000 rows each frame, so clipping what falls outside is part of the measured
// cost. A column is 1920 / 6 = 320 pixels with no remainder.
constexpr int kWidth = 1920, kHeight = 1080, kRows = 1000, kCols = 6, kRowHeight = 18, kColWidth = kWidth / kCols;

// The same texts in both encodings, row by row: cell (r, k) is at r * kCols + k in each vector, so
// neither side converts text while timed.
struct Cells {
  std::vector<std::u16string> wide;
  std::vector<std::string> utf8;
};

Cells MakeCells() {
  static const char *const kWords[] = {"Segment", "translation", "target", "source", "check", "terminology",
                                       "Überprüfung", "number", "tag", "spacing", "punctuation", "consistency"};
  Cells c;
  for (int r = 0; r < kRows; ++r)
    for (int k = 0; k < kCols; ++k) {
      // Row 1, column 2 has number 8 and the words at (7 + 6) % 12 = 1 and (1 + 2) % 12 = 3: "8
      // translation source".
      std::string s = std::to_string(r * kCols + k) + " " + kWords[(r * 7 + k * 3) % 12] + " " + kWords[(r + k) % 12];
      c.utf8.push_back(s);
      c.wide.push_back(qv::FromUtf8(s));
    }
  return c;
}

using qvbench::Seconds;

// ---- through GDI ----
struct GdiGrid {
  // These handles are owned and deleted by the destructor, so a copy of the struct would delete
  // them twice; Run takes it by reference.
  HDC dc;
  HBITMAP bitmap;
  HFONT font;
  HBRUSH even, odd;
  HPEN line;
  GdiGrid() {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, with row 0 first in memory as in a cairo
    // image surface.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bitmap);
    LOGFONTW lf{};
    // A negative height asks for a 12-pixel em rather than a cell height, matching the absolute
    // size given to pango.
    lf.lfHeight = -12;
    std::u16string face = u"Segoe UI";
    // copy writes no terminator; the zeroed LOGFONTW supplies it.
    face.copy(lf.lfFaceName, face.size());
    font = CreateFontIndirectW(&lf);
    even = CreateSolidBrush(RGB(255, 255, 255));
    odd = CreateSolidBrush(RGB(240, 244, 250));
    line = CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
    SelectObject(dc, font);
    SelectObject(dc, line);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 20, 20));
  }
  void Frame(const Cells &cells, int scroll) {
    // Logical y = scroll lands on device row 0. The origin is set, not added to, so frames do not
    // accumulate offsets.
    SetWindowOrgEx(dc, 0, scroll, nullptr);
    for (int r = 0; r < kRows; ++r) {
      int y = r * kRowHeight;
      RECT row{0, y, kWidth, y + kRowHeight};
      FillRect(dc, &row, r % 2 ? odd : even);
      for (int k = 0; k < kCols; ++k) {
        // Leaves the last pixel column and row of the cell to the lines: column 0 clips to x
        // 0..318 and its line is at 319.
        RECT cell{k * kColWidth, y, (k + 1) * kColWidth - 1, y + kRowHeight - 1};
        const std::u16string &t = cells.wide[size_t(r) * kCols + k];
        ExtTextOutW(dc, cell.left + 4, y + 2, ETO_CLIPPED, &cell, t.data(), UINT(t.size()), nullptr);
      }
      MoveToEx(dc, 0, y + kRowHeight - 1, nullptr);
      LineTo(dc, kWidth, y + kRowHeight - 1);
    }
    // Drawn after all rows, since a later row's fill would paint over them.
    for (int k = 1; k < kCols; ++k) {
      MoveToEx(dc, k * kColWidth - 1, 0, nullptr);
      LineTo(dc, k * kColWidth - 1, kRows * kRowHeight);
    }
  }
  ~GdiGrid() {
    // The DC goes first, so the objects are no longer selected into it when they are deleted.
    DeleteDC(dc);
    for (HGDIOBJ o : {HGDIOBJ(bitmap), HGDIOBJ(font), HGDIOBJ(even), HGDIOBJ(odd), HGDIOBJ(line)}) DeleteObject(o);
  }
};

// ---- the same with cairo and pango ----
struct DirectGrid {
  cairo_surface_t *surface;
  cairo_t *cr;
  PangoFontMap *map;
  PangoContext *context;
  PangoLayout *layout;
  FcConfig *config;
  DirectGrid() {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // A private configuration holding a single font file keeps the result independent of the fonts
    // installed elsewhere.
    config = FcConfigCreate();
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8 *>(
                                       "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    context = pango_font_map_create_context(map);
    cairo_font_options_t *o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, o);
    cairo_font_options_destroy(o);
    layout = pango_layout_new(context);
    PangoFontDescription *d = pango_font_description_from_string("Liberation Sans");
    pango_font_description_set_absolute_size(d, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
  }
  void Frame(const Cells &cells, int scroll) {
    // Without the reset, each frame's translation would add to the last one's.
    cairo_identity_matrix(cr);
    cairo_translate(cr, 0, -scroll);
    cairo_set_line_width(cr, 1);
    for (int r = 0; r < kRows; ++r) {
      int y = r * kRowHeight;
      if (r % 2) cairo_set_source_rgb(cr, 240 / 255.0, 244 / 255.0, 250 / 255.0);
      else cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, 0, y, kWidth, kRowHeight);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 20 / 255.0, 20 / 255.0, 20 / 255.0);
      for (int k = 0; k < kCols; ++k) {
        const std::string &t = cells.utf8[size_t(r) * kCols + k];
        // A cairo clip can only shrink, so without the restore the next cell's clip would
        // intersect this one and leave nothing.
        cairo_save(cr);
        cairo_rectangle(cr, k * kColWidth, y, kColWidth - 1, kRowHeight - 1);
        cairo_clip(cr);
        pango_layout_set_text(layout, t.data(), int(t.size()));
        cairo_move_to(cr, k * kColWidth + 4, y + 2);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
      }
      cairo_set_source_rgb(cr, 200 / 255.0, 200 / 255.0, 200 / 255.0);
      // The half pixel centres the one-pixel stroke on row y + 17, the row the GDI line covers.
      cairo_move_to(cr, 0, y + kRowHeight - 0.5);
      cairo_line_to(cr, kWidth, y + kRowHeight - 0.5);
      cairo_stroke(cr);
    }
    for (int k = 1; k < kCols; ++k) {
      cairo_move_to(cr, k * kColWidth - 0.5, 0);
      cairo_line_to(cr, k * kColWidth - 0.5, kRows * kRowHeight);
    }
    // One stroke draws all the column lines, still in the grey set for the last row.
    cairo_stroke(cr);
    cairo_surface_flush(surface);
  }
  ~DirectGrid() {
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    FcConfigDestroy(config);
  }
};

template <class Grid>
double Run(Grid &grid, const Cells &cells, int frames) {
  grid.Frame(cells, 0);  // warm caches
  auto start = qvbench::Clock::now();
  // Jumps 97 rows a frame, wrapped at 18000 - 1080 = 16920 so the view stays inside the grid:
  // frame 1 is at 1746, frame 10 at 17460 - 16920 = 540.
  for (int f = 0; f < frames; ++f) grid.Frame(cells, (f * 97 * kRowHeight) % (kRows * kRowHeight - kHeight));
  return Seconds(start) / frames;
}

}  // namespace

int main(int argc, char **argv) {
  // Text that is not a number reads as 0 and is raised to 1, which keeps the division by frames
  // valid.
  int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  Cells cells = MakeCells();
  GdiGrid gdi;
  DirectGrid direct;
  // Interleaved rounds, best of each: the two share the machine's state equally.
  double best_gdi = 1e9, best_direct = 1e9;
  for (int round = 0; round < 3; ++round) {
    best_direct = std::min(best_direct, Run(direct, cells, frames));
    best_gdi = std::min(best_gdi, Run(gdi, cells, frames));
  }
  std::printf("grid %dx%d cells into %dx%d, %d frames x 3 rounds\n", kRows, kCols, kWidth, kHeight, frames);
  std::printf("direct cairo/pango: %8.2f fps (%.2f ms/frame)\n", 1 / best_direct, best_direct * 1000);
  std::printf("GDI:                %8.2f fps (%.2f ms/frame)\n", 1 / best_gdi, best_gdi * 1000);
  // A ratio of times, not of frame rates: 1.5 means GDI takes half as long again. It is only
  // printed and does not change the exit code.
  std::printf("ratio GDI/direct:   %8.2f (goal <= 1.5)\n", best_gdi / best_direct);
  if (argc > 2) {  // both first frames as PNGs, to compare by eye
    // The timed runs leave a scrolled frame behind, so both are drawn again at the top.
    gdi.Frame(cells, 0);
    direct.Frame(cells, 0);
    qv::gdi::WritePng(gdi.bitmap, std::string(argv[2]) + "-gdi.png");
    cairo_surface_write_to_png(direct.surface, (std::string(argv[2]) + "-direct.png").c_str());
  }
  return 0;
}
