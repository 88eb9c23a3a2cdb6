// The editor's hot path: every cell of every row is laid out. Lays out and measures segment-like
// texts (two tags as inline objects, two styled ranges each) through the text-layout stand-in,
// against pango_layout_set_text + pango_layout_get_pixel_extents of the same texts, font and width;
// then draws a screen of them through a bitmap render target against pango_cairo_show_layout.
//   dwrite_layout_bench [texts [screens]]
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string>
#include <vector>

#include <win32/dwrite.h>
#include <win32/win32.h>

#include "support/timing.h"

namespace {

// Times two jobs, each done once through the DirectWrite interfaces and once through pango, and
// prints the ratios. MakeTexts prepares every string in UTF-16 and UTF-8 up front, so no
// conversion falls inside a timed section. Build turns one of them into a styled layout and relies
// on g_factory and g_format, which main must set first. In the drawing part the layouts call back
// into Renderer, which passes glyph runs on to the bitmap target, while pango draws its own
// layouts into a cairo image of the same size.
constexpr float kWidth = 300, kSize = 16;
constexpr int kScreenW = 1920, kScreenH = 1080, kRowHeight = 40, kColumns = 6;

struct Text {
  std::u16string wide;
  std::string utf8;
  // Offsets count UTF-16 units of wide, as the layout's text ranges do. They are computed from
  // byte lengths, which gives the same numbers only because the texts are pure ASCII.
  UINT32 tag1, tag2, tag_length;  // the two tags' positions
};

std::vector<Text> MakeTexts(int count) {
  static const char *const kWords[] = {"Segment", "translation", "target", "source", "check", "terminology",
                                       "review", "number", "tag", "spacing", "punctuation", "consistency"};
  std::vector<Text> texts;
  for (int i = 0; i < count; ++i) {
    // The running number makes each text different, even where the word picks repeat.
    std::string a = std::to_string(i) + " " + kWords[i % 12] + " ";
    std::string b = std::string(kWords[(i * 7) % 12]) + " " + kWords[(i * 5 + 3) % 12];
    std::string c = " " + std::string(kWords[(i + 4) % 12]) + " and " + kWords[(i * 3) % 12] + ".";
    std::string s = a + "<b>" + b + "</b>" + c;
    Text t;
    t.utf8 = s;
    t.wide = qv::FromUtf8(s);
    // For i = 0, a is "0 Segment " (10 characters) and b is "Segment source" (14), so tag1 is 10
    // and tag2 is 10 + 3 + 14 = 27. The length 3 is that of the opening tag; the closing one is a
    // character longer, which Build adds.
    t.tag1 = UINT32(a.size()), t.tag2 = UINT32(a.size() + 3 + b.size()), t.tag_length = 3;
    texts.push_back(std::move(t));
  }
  return texts;
}

// The inline object that takes the place of a tag. One global instance serves both tags of every
// layout, so it holds no state, and its reference counts are constants: no Release can end its
// life.
class Box final : public IDWriteInlineObject {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Draw(void *, IDWriteTextRenderer *, FLOAT, FLOAT, BOOL, BOOL, IUnknown *) override { return S_OK; }
  HRESULT GetMetrics(DWRITE_INLINE_OBJECT_METRICS *m) override {
    *m = {14, 12, 12, FALSE};
    return S_OK;
  }
  HRESULT GetOverhangMetrics(DWRITE_OVERHANG_METRICS *o) override {
    *o = {0, 0, 0, 0};
    return S_OK;
  }
  HRESULT GetBreakConditions(DWRITE_BREAK_CONDITION *b, DWRITE_BREAK_CONDITION *a) override {
    *b = *a = DWRITE_BREAK_CONDITION_CAN_BREAK;
    return S_OK;
  }
};

// Glyph runs into the bitmap render target, as the text view's renderer draws them.
class Renderer final : public IDWriteTextRenderer {
 public:
  // The target is borrowed without AddRef, so it has to outlive the last Draw made with this
  // renderer.
  explicit Renderer(IDWriteBitmapRenderTarget *t) : target(t) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT IsPixelSnappingDisabled(void *, BOOL *d) override {
    *d = FALSE;
    return S_OK;
  }
  HRESULT GetCurrentTransform(void *, DWRITE_MATRIX *m) override { return target->GetCurrentTransform(m); }
  HRESULT GetPixelsPerDip(void *, FLOAT *p) override {
    *p = target->GetPixelsPerDip();
    return S_OK;
  }
  HRESULT DrawGlyphRun(void *, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode, const DWRITE_GLYPH_RUN *run,
                       const DWRITE_GLYPH_RUN_DESCRIPTION *, IUnknown *) override {
    return target->DrawGlyphRun(x, y, mode, run, nullptr, RGB(0, 0, 0), nullptr);
  }
  HRESULT DrawUnderline(void *, FLOAT, FLOAT, const DWRITE_UNDERLINE *, IUnknown *) override { return S_OK; }
  HRESULT DrawStrikethrough(void *, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH *, IUnknown *) override { return S_OK; }
  // Tags take up room in the line but nothing is painted for them; the drawing time covers glyph
  // runs alone.
  HRESULT DrawInlineObject(void *, FLOAT, FLOAT, IDWriteInlineObject *, BOOL, BOOL, IUnknown *) override { return S_OK; }
  IDWriteBitmapRenderTarget *target;
};

IDWriteFactory *g_factory = nullptr;
IDWriteTextFormat *g_format = nullptr;
Box g_box;

// Returns a new layout that the caller must Release. It keeps using g_box, which as a global
// outlives all layouts.
IDWriteTextLayout *Build(const Text &t) {
  IDWriteTextLayout *layout = nullptr;
  g_factory->CreateTextLayout(t.wide.data(), UINT32(t.wide.size()), g_format, kWidth, 1000, &layout);
  layout->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
  layout->SetInlineObject(&g_box, {t.tag1, t.tag_length});
  layout->SetInlineObject(&g_box, {t.tag2, t.tag_length + 1});
  // Bold covers just the text between the tags: for text 0 it starts at 10 + 3 = 13 and runs for
  // 27 - 10 - 3 = 14 characters. The italic range below ends where the first tag begins, so the
  // two styles never overlap.
  layout->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, {t.tag1 + t.tag_length, t.tag2 - t.tag1 - t.tag_length});
  layout->SetFontStyle(DWRITE_FONT_STYLE_ITALIC, {0, t.tag1});
  return layout;
}

}  // namespace

int main(int argc, char **argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  int screens = argc > 2 ? std::atoi(argv[2]) : 20;
  // Both counts are used as divisors further down, and atoi gives 0 for an argument that is not a
  // number.
  if (count <= 0 || screens <= 0) return 2;
  auto texts = MakeTexts(count);
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, reinterpret_cast<IUnknown **>(&g_factory));
  g_factory->CreateTextFormat(u"Arial", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                              DWRITE_FONT_STRETCH_NORMAL, kSize, u"", &g_format);
  // The reference: one pango layout over the same font file and font options as the
  // platform's, set to each text in turn.
  FcConfig *config = FcConfigCreate();
  FcConfigAppFontAddFile(config,
                         reinterpret_cast<const FcChar8 *>("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  PangoFontMap *map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  PangoContext *context = pango_font_map_create_context(map);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, TRUE);
  PangoLayout *plain = pango_layout_new(context);
  PangoFontDescription *desc = pango_font_description_from_string("Liberation Sans");
  // An absolute size is in pixels times PANGO_SCALE, 16 * 1024 = 16384 here; the plain size setter
  // would take points and depend on the resolution.
  pango_font_description_set_absolute_size(desc, kSize * PANGO_SCALE);
  pango_layout_set_font_description(plain, desc);
  pango_font_description_free(desc);
  pango_layout_set_width(plain, int(kWidth * PANGO_SCALE));
  pango_layout_set_wrap(plain, PANGO_WRAP_WORD_CHAR);
  double checksum = 0;
  // Warm both paths (fonts, glyph caches) before timing.
  for (int i = 0; i < std::min(count, 200); ++i) {
    IDWriteTextLayout *l = Build(texts[size_t(i)]);
    DWRITE_TEXT_METRICS m{};
    l->GetMetrics(&m);
    l->Release();
  }
  double ours = qvbench::TimeMs([&] {
    for (const Text &t : texts) {
      IDWriteTextLayout *l = Build(t);
      DWRITE_TEXT_METRICS m{};
      // Asking for the metrics needs the finished line breaks, so the time holds creation,
      // styling, layout and release for each text.
      l->GetMetrics(&m);
      checksum += m.height;
      l->Release();
    }
  });
  double reference = qvbench::TimeMs([&] {
    for (const Text &t : texts) {
      // Setting a new text discards the previous lines, and the extents call below makes pango lay
      // out again. Without that call pango would put the work off and the loop would time almost
      // nothing.
      pango_layout_set_text(plain, t.utf8.data(), int(t.utf8.size()));
      PangoRectangle r;
      pango_layout_get_pixel_extents(plain, nullptr, &r);
      checksum += r.height;
    }
  });
  std::printf("layout + metrics of %d texts: %.1f ms (%.1f us each); pango set_text + extents: %.1f ms; ratio %.2f "
              "(goal 1.5)\n",
              count, ours, ours * 1000 / count, reference, ours / reference);

  // A screen of cells: 27 rows of 6 columns, laid out beforehand, drawn per screen.
  int rows = kScreenH / kRowHeight, cells = rows * kColumns;
  std::vector<IDWriteTextLayout *> layouts;
  // The modulo reuses texts from the start when fewer were made than the screen has cells.
  for (int i = 0; i < cells; ++i) layouts.push_back(Build(texts[size_t(i % count)]));
  IDWriteGdiInterop *interop = nullptr;
  g_factory->GetGdiInterop(&interop);
  IDWriteBitmapRenderTarget *target = nullptr;
  interop->CreateBitmapRenderTarget(nullptr, kScreenW, kScreenH, &target);
  Renderer renderer(target);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
  cairo_t *cr = cairo_create(surface);
  std::vector<PangoLayout *> plains;
  {
    for (int i = 0; i < cells; ++i) {
      // The copy brings along font, wrap mode and context, so only text and width are set per
      // cell.
      PangoLayout *p = pango_layout_copy(plain);
      const Text &t = texts[size_t(i % count)];
      pango_layout_set_text(p, t.utf8.data(), int(t.utf8.size()));
      pango_layout_set_width(p, int((kScreenW / kColumns) * PANGO_SCALE));
      plains.push_back(p);
    }
  }
  // Cells run row by row: cell 8 is column 2 of row 1, at x = 2 * 320 = 640 and y = 40.
  auto cell_x = [](int i) { return float((i % kColumns) * (kScreenW / kColumns)); };
  auto cell_y = [](int i) { return float((i / kColumns) * kRowHeight); };
  // Neither side clears its picture between screens, so both loops time text drawing only.
  double drawn = qvbench::TimeMs([&] {
    for (int s = 0; s < screens; ++s)
      for (int i = 0; i < cells; ++i) layouts[size_t(i)]->Draw(nullptr, &renderer, cell_x(i), cell_y(i));
  });
  double shown = qvbench::TimeMs([&] {
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int s = 0; s < screens; ++s)
      for (int i = 0; i < cells; ++i) {
        cairo_move_to(cr, cell_x(i), cell_y(i));
        pango_cairo_show_layout(cr, plains[size_t(i)]);
      }
  });
  // Times are shown per screen, but the ratio uses the totals, since the number of screens cancels
  // out.
  std::printf("a screen of %d cells: Draw %.2f ms; pango_cairo_show_layout %.2f ms; ratio %.2f (goal 2)\n", cells,
              drawn / screens, shown / screens, drawn / shown);
  {
    for (PangoLayout *p : plains) g_object_unref(p);
    g_object_unref(plain);
  }
  g_object_unref(context);
  g_object_unref(map);
  FcConfigDestroy(config);
  for (auto *l : layouts) l->Release();
  target->Release();
  interop->Release();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_format->Release();
  // Printing the sum of the heights from both layout loops makes their results part of the
  // program's output, so the work cannot be dropped as unused.
  std::printf("(checksum %.0f)\n", checksum);
  return 0;
}
