// Text view benchmark: the layout worker measures every row, so 20,000 segment cells (two
// tags as inline objects, a coloured run and a marked run each) go through
// ITextView::SetSource + Measure, against a plain pango layout measuring the same texts with
// the same font and width (pango_layout_set_text + pango_layout_get_pixel_extents), in the
// same run, best of the given number of rounds.
//   textview_bench [cells [rounds]]
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string>
#include <vector>

#include <win32/win32.h>

#include "objects/segstyle.h"
#include "support/timing.h"
#include "textview/textview.h"

namespace {

constexpr UINT kWidth = 300;
constexpr LONG kHeight = 16;  // positive: DIPs

struct Cell {
  std::u16string wide;
  std::string utf8;
  UINT tag1, tag2, tagLength;
};

std::vector<Cell> MakeCells(int count) {
  static const char *const kWords[] = {"Segment", "translation", "target", "source", "check", "terminology",
                                       "review", "number", "tag", "spacing", "punctuation", "consistency"};
  std::vector<Cell> cells;
  for (int i = 0; i < count; ++i) {
    std::string a = std::to_string(i) + " " + kWords[i % 12] + " ";
    std::string b = std::string(kWords[(i * 7) % 12]) + " " + kWords[(i * 5 + 3) % 12];
    std::string c = " " + std::string(kWords[(i + 4) % 12]) + " and " + kWords[(i * 3) % 12] + ".";
    std::string s = a + "<b>" + b + "</b>" + c;
    Cell cell;
    cell.utf8 = s;
    cell.wide = std::u16string(s.begin(), s.end());
    cell.tag1 = UINT(a.size()), cell.tag2 = UINT(a.size() + 3 + b.size()), cell.tagLength = 3;
    cells.push_back(std::move(cell));
  }
  return cells;
}

// One cell as the segment source gives it: the two tags, the text between them coloured and
// the text before the first tag marked with a back colour.
class CellSource final : public ITextSource {
 public:
  const Cell *cell = nullptr;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITextSource)) {
      *ppv = static_cast<ITextSource *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetText(const WCHAR **text, UINT *length) override {
    *text = cell->wide.data();
    *length = UINT(cell->wide.size());
    return S_OK;
  }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT GetRun(UINT index, SEGMENT_STYLE *run, UINT *start, UINT *end, const SEGMENT_STYLE *defaults) override {
    *run = *defaults;
    switch (index) {
      case 0: return Set(run, start, end, TEXTSTYLE_BACKCOLOR, 0, cell->tag1);
      case 1: return Set(run, start, end, TEXTSTYLE_INLINE, cell->tag1, cell->tag1 + cell->tagLength);
      case 2: return Set(run, start, end, TEXTSTYLE_TEXTCOLOR, cell->tag1 + cell->tagLength, cell->tag2);
      case 3: return Set(run, start, end, TEXTSTYLE_INLINE, cell->tag2, cell->tag2 + cell->tagLength + 1);
      default: return S_FALSE;
    }
  }
  HRESULT DrawInline(HDC, int, int, UINT, UINT) override { return S_OK; }
  HRESULT MeasureInline(HDC, UINT, UINT, SIZE *size, int *baseline) override {
    *size = SIZE{14, 12};
    *baseline = 12;
    return S_OK;
  }

 private:
  static HRESULT Set(SEGMENT_STYLE *run, UINT *start, UINT *end, uint32_t mask, UINT from, UINT to) {
    run->flags = mask;
    run->color = RGB(200, 0, 0);
    run->color2 = 0xFF00FFFF;
    *start = from;
    *end = to;
    return S_OK;
  }
};

}  // namespace

int main(int argc, char **argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (count <= 0 || rounds <= 0) return 2;
  std::vector<Cell> cells = MakeCells(count);

  iTextView *view = new iTextView;
  SEGMENT_STYLE style{};
  style.flags = TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR | TEXTSTYLE_BACKCOLOR;
  style.font.lfHeight = kHeight;
  style.font.lfWeight = FW_NORMAL;
  std::u16string face = u"Arial";
  face.copy(style.font.lfFaceName, face.size());
  style.color2 = 0xFFFFFFFF;
  view->Styles()->SetDefaultStyle(&style);
  CellSource source;

  // The reference: one pango layout over the font file the platform's "Arial" maps to, with
  // the platform's font options, set to each text in turn.
  FcConfig *config = FcConfigCreate();
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8 *>(
                                     "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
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
  pango_font_description_set_absolute_size(desc, kHeight * PANGO_SCALE);
  pango_layout_set_font_description(plain, desc);
  pango_font_description_free(desc);
  pango_layout_set_width(plain, int(kWidth * PANGO_SCALE));
  pango_layout_set_wrap(plain, PANGO_WRAP_WORD_CHAR);

  double checksum = 0;
  auto measureAll = [&] {
    for (const Cell &cell : cells) {
      source.cell = &cell;
      view->SetSource(&source);
      RECT out{};
      view->Measure(nullptr, kWidth, 0xFFFFFFFF, &out);
      checksum += out.bottom;
    }
  };
  auto referenceAll = [&] {
    for (const Cell &cell : cells) {
      pango_layout_set_text(plain, cell.utf8.data(), int(cell.utf8.size()));
      PangoRectangle r;
      pango_layout_get_pixel_extents(plain, nullptr, &r);
      checksum += r.height;
    }
  };
  // Warm both paths (fonts, glyph caches) before timing.
  for (int i = 0; i < std::min(count, 200); ++i) {
    source.cell = &cells[size_t(i)];
    view->SetSource(&source);
    RECT out{};
    view->Measure(nullptr, kWidth, 0xFFFFFFFF, &out);
  }
  double ours = 1e300, reference = 1e300;
  for (int r = 0; r < rounds; ++r) {
    ours = std::min(ours, qvbench::TimeMs(measureAll));
    reference = std::min(reference, qvbench::TimeMs(referenceAll));
  }
  view->SetSource(nullptr);
  view->Release();
  std::printf("ITextView::Measure of %d cells: %.1f ms (%.1f us each); pango set_text + extents: %.1f ms; "
              "ratio %.2f (goal 2)  [checksum %.0f]\n",
              count, ours, ours * 1000 / count, reference, ours / reference, checksum);
  g_object_unref(plain);
  g_object_unref(context);
  g_object_unref(map);
  return 0;
}
