// The private font configuration (pinned font files, with the system's fonts of the other
// scripts to fall back on) and realized font faces.
#include "gdi/fonts.h"

#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <map>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <win32/wstring.h>

#include "gdi/objects.h"

namespace qv::gdi {
namespace {

// Fixed files from fonts-dejavu-core and fonts-liberation2: text looks and measures the same on
// every machine, whatever else is installed.
const char *const kPinnedFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
};

// The fonts Debian ships for the other scripts (fonts-noto-core: Thai, Devanagari and the rest;
// fonts-noto-cjk: Chinese, Japanese, Korean). They are no face of their own to choose: they
// are what fontconfig's fallback finds for the characters a chosen face lacks. Their caches
// are the system's, made when the packages were installed.
const char kFallbackConfig[] =
    "<?xml version=\"1.0\"?>\n<fontconfig>\n"
    "<dir>/usr/share/fonts/truetype/noto</dir>\n"
    "<dir>/usr/share/fonts/opentype/noto</dir>\n"
    "<cachedir>/var/cache/fontconfig</cachedir>\n"
    "</fontconfig>\n";

// One row of the name table: a Windows face name and the family drawn in its place. KnownFace
// takes the first row whose name matches, and WindowsFaceNames lists the left column in table
// order, so adding a row changes both.
struct Substitute {
  const char16_t *windows;
  const char *family;
};
const Substitute kSubstitutes[] = {
    {u"MS Shell Dlg", "Liberation Sans"}, {u"MS Shell Dlg 2", "Liberation Sans"}, {u"Tahoma", "Liberation Sans"},
    {u"Segoe UI", "Liberation Sans"}, {u"Microsoft Sans Serif", "Liberation Sans"},
    {u"MS Sans Serif", "Liberation Sans"}, {u"Arial", "Liberation Sans"}, {u"Helvetica", "Liberation Sans"},
    {u"System", "Liberation Sans"}, {u"Calibri", "Liberation Sans"}, {u"Verdana", "DejaVu Sans"},
    {u"Times New Roman", "Liberation Serif"}, {u"Times", "Liberation Serif"}, {u"MS Serif", "Liberation Serif"},
    {u"Georgia", "Liberation Serif"}, {u"Cambria", "Liberation Serif"}, {u"Courier New", "Liberation Mono"},
    {u"Courier", "Liberation Mono"}, {u"Consolas", "DejaVu Sans Mono"}, {u"Lucida Console", "DejaVu Sans Mono"},
    {u"Fixedsys", "DejaVu Sans Mono"}, {u"Terminal", "DejaVu Sans Mono"}, {u"Symbol", "DejaVu Sans"},
    {u"Wingdings", "DejaVu Sans"}, {u"Marlett", "DejaVu Sans"},
};

// Gives up the config reference that FcConfigCreate returned, so a unique_ptr can hold it.
struct FcConfigRelease { void operator()(FcConfig *c) const { FcConfigDestroy(c); } };

struct FontWorld {
  std::unique_ptr<FcConfig, FcConfigRelease> config;
  FontMapPtr map;
  ContextPtr context;
  std::vector<std::string> families;
};

// Starts from an empty FcConfigCreate configuration rather than the system's default one, so fonts
// come only from the fallback directories and the pinned files added below. The order matters: the
// configuration is filled before the font map gets it, and the context is made from that map.
FontWorld *Build() {
  auto *w = new FontWorld;
  w->config.reset(FcConfigCreate());
  // A failed parse only costs the fallback fonts; the pinned files are still added.
  if (FcConfigParseAndLoadFromMemory(w->config.get(), reinterpret_cast<const FcChar8 *>(kFallbackConfig), FcFalse))
    FcConfigBuildFonts(w->config.get());
  // A pinned file that is missing or unreadable is passed over, so its family may be absent from
  // the set while its name stays in the substitution table.
  for (const char *file : kPinnedFiles)
    if (access(file, R_OK) == 0) FcConfigAppFontAddFile(w->config.get(), reinterpret_cast<const FcChar8 *>(file));
  w->map.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(w->map.get()), w->config.get());
  w->context.reset(pango_font_map_create_context(w->map.get()));
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  // Metric hinting together with rounded glyph positions keeps advances on whole pixels, which the
  // integer widths of FontFace rely on.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(w->context.get(), options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(w->context.get(), TRUE);
  // The faces that can be chosen are the pinned files' alone (the fallback fonts are not listed).
  FcFontSet *set = FcConfigGetFonts(w->config.get(), FcSetApplication);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8 *name = nullptr;
    // Only the first family name of each font is read. The string belongs to the pattern, so it is
    // copied into the list.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
      w->families.emplace_back(reinterpret_cast<const char *>(name));
  }
  // Regular, bold and italic files report the same family, and std::unique only drops neighbours,
  // so the list has to be sorted first.
  std::sort(w->families.begin(), w->families.end());
  w->families.erase(std::unique(w->families.begin(), w->families.end()), w->families.end());
  return w;
}

// Built on the first call, which the language makes safe between threads, and never destroyed, so
// the map and context outlive objects that are released during exit.
FontWorld &World() {
  static FontWorld *world = Build();
  return *world;
}

// Folds only A to Z; other letters keep their case. That is enough for the substitution names,
// which are all ASCII.
std::u16string Lower(std::u16string s) {
  for (auto &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

// Pango counts 1024 units to the pixel. The result is rounded to the nearest pixel, halves away
// from zero: 1536 units give 2 and -1536 give -2.
int Px(int pango_units) { return int(std::lround(double(pango_units) / PANGO_SCALE)); }

}  // namespace

PangoContext *SharedContext() { return World().context.get(); }

// The mutex is not recursive: a thread that already holds the lock and calls this again, or calls
// something that takes it such as FontFace::Advance, blocks forever. It lives on the heap and is
// never freed, so layouts released late in the exit can still lock it.
std::unique_lock<std::mutex> LockPango() {
  static auto *lock = new std::mutex;
  return std::unique_lock<std::mutex>(*lock);
}

// Takes the lock itself, so a SharedLayoutPtr must not be reset or go out of scope while the same
// thread holds it.
void SharedLayoutRelease::operator()(PangoLayout *layout) const {
  auto hold = LockPango();
  g_object_unref(layout);
}

std::vector<std::string> PinnedFamilies() { return World().families; }

std::vector<std::u16string> WindowsFaceNames() {
  std::vector<std::u16string> names;
  for (auto &s : kSubstitutes) names.emplace_back(s.windows);
  return names;
}

// The Windows names are tried before the pinned families, both without regard to ASCII case.
// "tahoma" gives "Liberation Sans", and "dejavu serif" gives the family in the spelling of the
// font file. An empty name matches nothing and returns an empty string.
std::string KnownFace(const std::u16string &face) {
  std::u16string key = Lower(face);
  for (auto &s : kSubstitutes)
    if (Lower(s.windows) == key) return s.family;
  std::string utf8 = qv::ToUtf8(face);
  for (auto &f : World().families)
    if (!utf8.empty() && strcasecmp(f.c_str(), utf8.c_str()) == 0) return f;
  return {};
}

// A recognised name wins over the hint. Otherwise the high four bits (family) and the low four
// bits (pitch) decide, with roman tested first: FF_ROMAN with FIXED_PITCH still gives the serif
// face, while FF_MODERN gives the monospaced one whatever its pitch. Some family is always
// returned.
std::string MapFace(const std::u16string &face, BYTE pitch_and_family) {
  std::string known = KnownFace(face);
  if (!known.empty()) return known;
  if ((pitch_and_family & 0xF0) == FF_ROMAN) return "Liberation Serif";
  if ((pitch_and_family & 0x0F) == FIXED_PITCH || (pitch_and_family & 0xF0) == FF_MODERN) return "Liberation Mono";
  return "Liberation Sans";
}

// Resolves the name, builds the pango description, settles the em, then reads the metrics and
// fills the widths through Advance. The first part runs with the pango lock held and the last
// without it.
FontFace::FontFace(const LOGFONTW &log) {
  // -1 marks a width not measured yet; zero would not do, because a character can really be 0
  // pixels wide. This must come before the first Advance.
  low_.fill(-1);
  // The name may fill all LF_FACESIZE units without a terminator, so the scan is bounded by the
  // array.
  size_t n = 0;
  while (n < LF_FACESIZE && log.lfFaceName[n]) ++n;
  face.assign(log.lfFaceName, n);
  family = MapFace(face, log.lfPitchAndFamily);
  // A request without a name reports the family that the hint selected.
  if (face.empty()) face = qv::FromUtf8(family);
  // A weight of 0 means "don't care" and becomes FW_NORMAL; other values are held within 1 to
  // 1000.
  weight = log.lfWeight ? std::clamp<int>(log.lfWeight, 1, 1000) : FW_NORMAL;
  italic = log.lfItalic, underline = log.lfUnderline, strikeout = log.lfStrikeOut;
  escapement = log.lfEscapement;
  charset = log.lfCharSet, pitch_and_family = log.lfPitchAndFamily;
  desc.reset(pango_font_description_new());
  pango_font_description_set_family(desc.get(), family.c_str());
  pango_font_description_set_weight(desc.get(), PangoWeight(weight));
  pango_font_description_set_style(desc.get(), italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  PangoContext *ctx = SharedContext();
  auto hold = LockPango();
  // A positive height is the cell (ascent + descent): scale the em by the family's proportions.
  LONG h = log.lfHeight == 0 ? -12 : log.lfHeight;
  // A negative height is the em itself, so -16 gives 16 pixels, and a height of 0 is handled as
  // -12.
  if (h < 0) {
    em = -double(h);
  } else {
    // Measures the family at an em of 1000 pixels to learn its proportions. If the cell comes out
    // at 1150 pixels, a requested height of 23 gives an em of 23 * 1000 / 1150 = 20.
    pango_font_description_set_absolute_size(desc.get(), 1000.0 * PANGO_SCALE);
    FontMetricsPtr ref(pango_context_get_metrics(ctx, desc.get(), nullptr));
    double cell = double(pango_font_metrics_get_ascent(ref.get()) + pango_font_metrics_get_descent(ref.get())) / PANGO_SCALE;
    em = cell > 0 ? h * 1000.0 / cell : h;
  }
  pango_font_description_set_absolute_size(desc.get(), em * PANGO_SCALE);
  FontMetricsPtr m(pango_context_get_metrics(ctx, desc.get(), nullptr));
  ascent = Px(pango_font_metrics_get_ascent(m.get()));
  descent = Px(pango_font_metrics_get_descent(m.get()));
  // Ascent and descent are rounded separately and could miss the requested cell by a pixel. Taking
  // the descent as the remainder makes the height exactly h, unless the ascent alone is already
  // larger.
  if (h > 0) descent = std::max(0, int(h) - ascent);
  height = ascent + descent;
  internal_leading = std::max(0, height - int(std::lround(em)));
  external_leading = 0;
  // Pango gives the underline position as a distance above the baseline, negative when below; the
  // sign is turned so that positive means down.
  underline_pos = -Px(pango_font_metrics_get_underline_position(m.get()));
  underline_thickness = std::max(1, Px(pango_font_metrics_get_underline_thickness(m.get())));
  strike_pos = Px(pango_font_metrics_get_strikethrough_position(m.get()));
  fixed_pitch = family.find("Mono") != std::string::npos;
  attrs.reset(pango_attr_list_new());
  // Widths are summed one character at a time, so kerning and ligatures, which depend on
  // neighbours, are switched off. The list takes ownership of each attribute inserted.
  pango_attr_list_insert(attrs.get(), pango_attr_font_features_new("kern 0, liga 0, clig 0"));
  if (underline) pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (strikeout) pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
  probe_.reset(pango_layout_new(ctx));
  pango_layout_set_font_description(probe_.get(), desc.get());
  pango_layout_set_attributes(probe_.get(), attrs.get());
  // Advance reaches Measure, which takes the pango lock again; still holding it here would
  // deadlock.
  hold.unlock();
  // GDI's average width is that of the lower-case letters weighted as English text; the plain
  // mean of a-z and space is close and stable.
  int sum = 0;
  for (char32_t c = U'a'; c <= U'z'; ++c) sum += Advance(c);
  // The sum covers 27 characters, a to z and the space, and adding 13 rounds the mean to nearest:
  // a total of 200 gives 213 / 27 = 7. A fixed-pitch face has one width, so x stands for all.
  ave_width = fixed_pitch ? Advance(U'x') : (sum + Advance(U' ') + 13) / 27;
  for (char32_t c = 32; c < 127; ++c) max_width = std::max(max_width, Advance(c));
  max_width = std::max(max_width, Advance(U'W'));
}

// Lays the character out alone in the reusable probe layout and returns its logical width, which
// is the advance and not the inked box. It takes the pango lock, so the caller must not hold it.
int FontFace::Measure(char32_t c) {
  // What drawing shows for a lone surrogate or a value past Unicode is U+FFFD: measured alike,
  // and pango is never handed the ill-formed UTF-8 such a value would make.
  if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
  char buf[8];
  int n = g_unichar_to_utf8(gunichar(c), buf);
  auto hold = LockPango();
  pango_layout_set_text(probe_.get(), buf, n);
  PangoRectangle logical;
  pango_layout_get_extents(probe_.get(), nullptr, &logical);
  return Px(logical.width);
}

// Values below 256 are cached in the array and the rest in the map, so pango is asked once per
// character. The lock on the caches stays held during Measure; the order is therefore lock_ first,
// pango lock second, and no code may take them the other way round.
int FontFace::Advance(char32_t c) {
  std::lock_guard<std::mutex> hold(lock_);
  if (c < low_.size()) {
    if (low_[c] < 0) low_[c] = Measure(c);
    return low_[c];
  }
  auto it = high_.find(c);
  if (it != high_.end()) return it->second;
  int w = Measure(c);
  high_.emplace(c, w);
  return w;
}

int FontFace::Extent(const char16_t *text, int count) {
  int total = 0;
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment skips the
      // second unit, so the pair adds one advance.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    total += Advance(c);
  }
  return total;
}

// Looks the request up by the bytes of a normalized LOGFONTW, so equal requests share one face.
// Entries are never dropped. Letter case in the name is kept, so "Arial" and "arial" are separate
// faces, each reporting the name it was asked for.
std::shared_ptr<FontFace> Realize(const LOGFONTW &log) {
  static std::mutex lock;
  static auto *cache = new std::map<std::string, std::shared_ptr<FontFace>>;
  LOGFONTW key = log;
  // FontFace reads none of the fields cleared here, so requests that differ only in them can share
  // a face.
  key.lfWidth = key.lfOrientation = 0;
  key.lfOutPrecision = key.lfClipPrecision = key.lfQuality = 0;
  bool ended = false;
  // Callers may leave leftovers after the terminator. They are zeroed because the key compares the
  // whole array, and equal names would otherwise miss each other.
  for (auto &c : key.lfFaceName) ended = ended || c == 0, c = ended ? 0 : c;
  std::string k(reinterpret_cast<const char *>(&key), sizeof(key));
  // Held while a new face is built, so two threads asking for the same font cannot build it twice.
  std::lock_guard<std::mutex> hold(lock);
  auto it = cache->find(k);
  if (it != cache->end()) return it->second;
  auto face = std::make_shared<FontFace>(log);
  cache->emplace(std::move(k), face);
  return face;
}

// Realized on first use and then kept; a change to log after that does not reach the face.
std::shared_ptr<FontFace> Font::Face() {
  if (!face_) face_ = Realize(log);
  return face_;
}

}  // namespace qv::gdi
