// Loading and first paint of a report page (a table of many rows, about 2 MB) through the web
// browser control's page (litehtml on the GDI container, into a 32-bpp memory DC), against
// litehtml on a plain container drawing with cairo and pango directly, in the same run.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "page.h"
#include "support/timing.h"

namespace {

// Builds one HTML table page in memory, then renders it in full by two routes and compares the
// times. Control drives the page object through load, layout and draw into a DIB; Reference hands
// the same string to litehtml, which calls back into CairoContainer for fonts, measuring and
// drawing. Both use this one viewport size, and both timings take in creating and freeing the
// drawing surface. main alternates the two, keeps the shortest time of each and prints their
// ratio.
constexpr int kWidth = 1024, kHeight = 768;

// Row i carries anchor r<i> but shows i + 1, and every second row gets the odd class. For i = 11
// that gives class odd, anchor r11, number 12 and error 1.6.2 (11 % 9 = 2).
std::string MakePage(int rows) {
  std::string html =
      "<html><head><title>Report</title><style>body{font-family:Arial;font-size:13px}"
      "table{border-collapse:collapse}td,th{border:1px solid #A0A0A0;padding:2px 4px}"
      "th{background:#D0D8E8}.e{color:#C00000;font-weight:bold}tr.odd td{background:#F4F4FF}</style></head>"
      "<body><h1>Check report</h1><table><tr><th>No.</th><th>Error</th><th>Source</th><th>Target</th></tr>\n";
  // The fixed text of a row is under 200 bytes and the numbers add a few dozen at most, so 512
  // holds any row; snprintf would cut a longer one and leave broken markup.
  char row[512];
  for (int i = 0; i < rows; ++i) {
    std::snprintf(row, sizeof row,
                  "<tr%s><td><a name=\"r%d\">%d</a></td><td class=\"e\">1.6.%d</td><td>The quick brown fox "
                  "jumps over the lazy dog %d</td><td>Der schnelle braune Fuchs springt &uuml;ber den "
                  "faulen Hund %d</td></tr>\n",
                  i % 2 ? " class=\"odd\"" : "", i, i + 1, i % 9, i, i);
    html += row;
  }
  html += "</table></body></html>";
  return html;
}

// litehtml on cairo and pango, nothing else: the reference.
class CairoContainer final : public litehtml::document_container {
 public:
  // The cairo context is borrowed and must outlive the container; the Pango layout is owned here
  // and released in the destructor.
  explicit CairoContainer(cairo_t *cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
  ~CairoContainer() { g_object_unref(layout_); }

  litehtml::uint_ptr create_font(const char *face, int size, int weight, litehtml::font_style italic, unsigned,
                                 litehtml::font_metrics *fm) override {
    PangoFontDescription *desc = pango_font_description_new();
    std::string family = face ? face : "serif";
    // Only the first family of a CSS list is used: "Arial, sans-serif" becomes Arial. Without a
    // comma, find returns npos and substr keeps the whole name.
    family = family.substr(0, family.find(','));
    family.erase(std::remove(family.begin(), family.end(), '"'), family.end());
    pango_font_description_set_family(desc, family.c_str());
    // Absolute size is in device units, so pixels stay pixels: 13 px becomes 13 * 1024 = 13312.
    // The plain size setter would read the number as points.
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    // CSS and Pango share the same weight scale (400 normal, 700 bold), so a cast is enough.
    pango_font_description_set_weight(desc, PangoWeight(weight));
    pango_font_description_set_style(desc, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    if (fm) {
      PangoContext *context = pango_layout_get_context(layout_);
      PangoFontMetrics *metrics = pango_context_get_metrics(context, desc, nullptr);
      // Metrics come in Pango units; the integer division drops the fraction, so 12.9 px counts as
      // 12. The x-height is approximated as half the ascent.
      fm->ascent = pango_font_metrics_get_ascent(metrics) / PANGO_SCALE;
      fm->descent = pango_font_metrics_get_descent(metrics) / PANGO_SCALE;
      fm->height = fm->ascent + fm->descent;
      fm->x_height = fm->ascent / 2;
      pango_font_metrics_unref(metrics);
    }
    // The handle is the description pointer itself, which litehtml holds until it passes it to
    // delete_font.
    return reinterpret_cast<litehtml::uint_ptr>(desc);
  }
  void delete_font(litehtml::uint_ptr font) override {
    pango_font_description_free(reinterpret_cast<PangoFontDescription *>(font));
  }
  // Measures with the same layout object that draw_text paints with, so widths match what is
  // drawn. As the layout is shared, each call sets both font and text anew.
  int text_width(const char *text, litehtml::uint_ptr font) override {
    pango_layout_set_font_description(layout_, reinterpret_cast<PangoFontDescription *>(font));
    pango_layout_set_text(layout_, text, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    return w;
  }
  void draw_text(litehtml::uint_ptr, const char *text, litehtml::uint_ptr font, litehtml::web_color c,
                 const litehtml::position &pos) override {
    pango_layout_set_font_description(layout_, reinterpret_cast<PangoFontDescription *>(font));
    pango_layout_set_text(layout_, text, -1);
    cairo_set_source_rgb(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    // Pango puts the layout's top left corner at the current point, so the box position serves
    // without a baseline offset.
    cairo_move_to(cr_, pos.x, pos.y);
    pango_cairo_show_layout(cr_, layout_);
  }
  // Multiplying first keeps the fraction until the end: 10 pt gives 960 / 72 = 13 px, while 96 /
  // 72 alone would be 1.
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const char *get_default_font_name() const override { return "Times New Roman"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker &) override {}
  void load_image(const char *, const char *, bool) override {}
  void get_image_size(const char *, const char *, litehtml::size &sz) override { sz.width = sz.height = 0; }
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint &bg) override {
    // Rect fills opaquely and ignores alpha, so without this test a fully transparent background
    // would cover what lies beneath it.
    if (bg.color.alpha == 0) return;
    Rect(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height, bg.color);
  }
  void draw_borders(litehtml::uint_ptr, const litehtml::borders &b, const litehtml::position &p, bool) override {
    if (b.top.width > 0) Rect(p.x, p.y, p.width, b.top.width, b.top.color);
    // Borders are strips inside the box: with y = 100, height 20 and a 1 px border, the bottom
    // strip starts at 119.
    if (b.bottom.width > 0) Rect(p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width, b.bottom.color);
    if (b.left.width > 0) Rect(p.x, p.y, b.left.width, p.height, b.left.color);
    if (b.right.width > 0) Rect(p.right() - b.right.width, p.y, b.right.width, p.height, b.right.color);
  }
  void set_caption(const char *) override {}
  void set_base_url(const char *) override {}
  void link(const std::shared_ptr<litehtml::document> &, const litehtml::element::ptr &) override {}
  void on_anchor_click(const char *, const litehtml::element::ptr &) override {}
  void set_cursor(const char *) override {}
  void transform_text(litehtml::tstring &, litehtml::text_transform) override {}
  void import_css(litehtml::tstring &, const litehtml::tstring &, litehtml::tstring &) override {}
  void set_clip(const litehtml::position &, const litehtml::border_radiuses &, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position &client) const override { client = litehtml::position(0, 0, kWidth, kHeight); }
  std::shared_ptr<litehtml::element> create_element(const char *, const litehtml::string_map &,
                                                    const std::shared_ptr<litehtml::document> &) override {
    // Null lets litehtml create its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features &media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = kWidth;
    media.height = media.device_height = kHeight;
    media.color = 8;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring &language, litehtml::tstring &culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  void Rect(int x, int y, int w, int h, const litehtml::web_color &c) {
    cairo_set_source_rgb(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  cairo_t *cr_;
  PangoLayout *layout_;
};

// The same default styles the control uses would be fairer, but they are private to it: the
// reference gets the few rules this page needs.
constexpr const char *kReferenceStyles =
    "html,body,div,h1,p{display:block}head,style,title{display:none}body{margin:8px}"
    "h1{font-size:2em;font-weight:bold;margin:.67em 0}table{display:table;border-spacing:2px}"
    "tr{display:table-row}td,th{display:table-cell;padding:1px}th{font-weight:bold}"
    "tbody{display:table-row-group}";

double Control(const std::string &html) {
  return qvbench::TimeMs([&] {
    // Constructed inside the timed call, so its destruction counts too; being declared first, it
    // is destroyed after the DC has been deleted.
    qv::web::Page page;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the DIB top-down, with the first row at the top.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    page.Load(html, "file:///bench/report.html");
    page.Layout(kWidth, kHeight);
    RECT clip{0, 0, kWidth, kHeight};
    page.Draw(dc, 0, 0, clip);
    // The bitmap must be out of the DC before DeleteObject, which fails on a selected one.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  });
}

double Reference(const std::string &html) {
  static litehtml::context context;
  // Runs on the first call only and outside the timed part, so parsing the reference styles is
  // never measured. The comma expression supplies a value for the static's initializer.
  static bool loaded = (context.load_master_stylesheet(kReferenceStyles), true);
  (void)loaded;
  return qvbench::TimeMs([&] {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t *cr = cairo_create(surface);
    {
      // Declared before the document so that it is destroyed after it: the document still calls
      // delete_font while going away. The block ends both before the cairo context is destroyed.
      CairoContainer container(cr);
      auto doc = litehtml::document::createFromUTF8(html.c_str(), &container, &context);
      // Lays out the whole page at this width; the clip then limits painting to the first screen.
      doc->render(kWidth);
      litehtml::position clip(0, 0, kWidth, kHeight);
      doc->draw(0, 0, 0, &clip);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  });
}

}  // namespace

int main(int argc, char **argv) {
  // atoi yields 0 for text that is no number, which max raises to one row.
  int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  std::string html = MakePage(rows);
  double best_control = 1e300, best_reference = 1e300;
  for (int round = 0; round < 3; ++round) {
    best_control = std::min(best_control, Control(html));
    best_reference = std::min(best_reference, Reference(html));
  }
  std::printf("page: %d rows, %.2f MB\n", rows, html.size() / 1048576.0);
  std::printf("control (GDI container): %.0f ms load, layout and first paint\n", best_control);
  std::printf("plain cairo container:   %.0f ms\n", best_reference);
  // Above 1 the control is slower: 300 ms against 200 ms prints 1.50. The goal is only printed and
  // does not affect the exit code.
  std::printf("ratio: %.2f (goal: at most 1.5)\n", best_control / best_reference);
  return 0;
}
