// Text output and measurement: TextOutW, ExtTextOutW, extents, metrics, character widths, fonts.
#include "gdi/text.h"

#include <cmath>
#include <cstring>

#include <win32/error.h>

#include <win32/wstring.h>

#include "gdi/pixels.h"
#include "kernel/utf8.h"

namespace qv::gdi {

// Draws and measures UTF-16 text for the GDI calls at the end. Those calls resolve the DC with
// DC_OR and take the FontFace of its current font. Drawing goes through TextOut, which works out
// background, alignment and spacing and passes runs to ShowRun, where Utf8Into converts them for
// pango. Measuring uses the face's Extent and Advance plus the DC's extra spacing, and FillMetrics
// serves both the metrics and the enumeration calls.
void Utf8Into(const char16_t *text, int count, std::string &out) {
  out.clear();
  for (int i = 0; i < count; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xE000) {
      if (c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
        ++i;
      } else {
        // A lone surrogate has no valid UTF-8 form, so it becomes the replacement character.
        c = 0xFFFD;
      }
    }
    if (c == 0) c = ' ';  // pango stops at NUL; GDI draws the default glyph
    qv::utf8::Append(out, c);
  }
}

int TextWidth(Dc &dc, FontFace &face, const char16_t *text, int count) {
  // The extra spacing follows each UTF-16 unit, the last included: three units with char_extra 2
  // add 6.
  return face.Extent(text, count) + dc.s.char_extra * count;
}

namespace {

void ShowRun(Dc &dc, cairo_t *cr, FontFace &face, const char16_t *text, int count, double x, double y) {
  // Keeps its capacity between calls on a thread, so short runs seldom allocate. The conversion
  // happens before the pango lock is taken.
  static thread_local std::string utf8;
  Utf8Into(text, count, utf8);
  auto hold = LockPango();
  PangoLayout *layout = dc.Layout();
  // The DC's layout keeps its font between runs, so the font is set only when the face changes.
  // Code that sets another font on this layout must update layout_face too.
  if (dc.layout_face != &face) {
    pango_layout_set_font_description(layout, face.desc.get());
    pango_layout_set_attributes(layout, face.attrs.get());
    dc.layout_face = &face;
  }
  pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
  double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  // Shifts the layout so that pango's baseline falls at y + ascent. With ascent 13 and a pango
  // baseline of 15, the layout starts at y - 2.
  cairo_move_to(cr, x, y + face.ascent - baseline);
  pango_cairo_show_layout(cr, layout);
}

}  // namespace

bool TextOut(Dc &dc, int x, int y, UINT options, const RECT *rect, const char16_t *text, int count, const INT *dx) {
  // This shared pointer keeps the face alive until drawing ends.
  std::shared_ptr<FontFace> face_ptr = dc.s.font->Face();
  FontFace &face = *face_ptr;
  DrawScope scope(dc);
  cairo_t *cr = dc.Cairo();
  if (!cr) return false;
  // Comes before the count test, so a call with no text can still fill the rectangle.
  if ((options & ETO_OPAQUE) && rect) {
    Paint bk;
    bk.none = false, bk.color = dc.Pixel(dc.s.bk);
    FillPixels(dc, dc.RectToSurface(*rect), bk, 0xF0);
  }
  if (count <= 0) return true;
  int width = 0;
  if (dx) {
    // The caller's advances replace the measured width: 7, 7 and 8 make 22.
    for (int i = 0; i < count; ++i) width += dx[i];
  } else {
    width = TextWidth(dc, face, text, count);
  }
  // With TA_UPDATECP the coordinates passed in are ignored and the current position is used.
  if (dc.s.align & TA_UPDATECP) x = dc.s.pos.x, y = dc.s.pos.y;
  double ox = 0, oy = 0;  // offsets of the cell's top-left from the reference point, along the text
  // TA_CENTER contains the TA_RIGHT bit, so the masked value is compared as a whole. A width of 15
  // is centred with an offset of -7.
  switch (dc.s.align & (TA_CENTER | TA_RIGHT)) {
    case TA_CENTER: ox = -width / 2; break;
    case TA_RIGHT: ox = -width; break;
    default: break;
  }
  // TA_BASELINE likewise contains the TA_BOTTOM bit, so testing single flags would confuse the
  // two.
  switch (dc.s.align & TA_BASELINE) {
    case TA_BASELINE: oy = -face.ascent; break;
    case TA_BOTTOM: oy = -face.height; break;
    default: break;
  }
  // Must follow the read of pos above, so that the move affects the next call and not this one.
  // Right-aligned text moves the position left by its width.
  if (dc.s.align & TA_UPDATECP) dc.s.pos.x += (dc.s.align & (TA_CENTER | TA_RIGHT)) == TA_RIGHT ? -width : width;
  // Escapement is in tenths of a degree counterclockwise, while cairo's positive angles turn
  // clockwise with y pointing down. An escapement of 900 becomes -pi/2, and the text runs upwards.
  double angle = face.escapement ? -face.escapement * M_PI / 1800.0 : 0;
  cairo_save(cr);
  // The clip is set before the translation and rotation, so rect keeps its meaning in the DC's own
  // coordinates.
  if ((options & ETO_CLIPPED) && rect) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  cairo_translate(cr, x, y);
  if (angle != 0) cairo_rotate(cr, angle);
  if (dc.s.bk_mode == OPAQUE && !(options & ETO_OPAQUE)) {
    // Without rotation or scaling the cell is a plain pixel rectangle and can be filled on the
    // surface. Otherwise cairo fills it, so the background turns and scales with the text.
    if (angle == 0 && dc.ScaleX() == 1 && dc.ScaleY() == 1) {
      Paint bk;
      bk.none = false, bk.color = dc.Pixel(dc.s.bk);
      POINT o = dc.PointToSurface(int(x + ox), int(y + oy));
      RECT cell{o.x, o.y, o.x + width, o.y + face.height};
      // The clip above belongs to the cairo context, and this fill takes a surface rectangle
      // instead, so the cell is cut to rect by hand. A cell spanning 10 to 60 with a clip of 20 to
      // 50 fills 20 to 50.
      if ((options & ETO_CLIPPED) && rect) {
        RECT c = dc.RectToSurface(*rect);
        cell = {std::max(cell.left, c.left), std::max(cell.top, c.top), std::min(cell.right, c.right), std::min(cell.bottom, c.bottom)};
      }
      FillPixels(dc, cell, bk, 0xF0);
    } else {
      uint32_t p = dc.Pixel(dc.s.bk);
      cairo_set_source_rgb(cr, ((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0);
      cairo_rectangle(cr, ox, oy, width, face.height);
      cairo_fill(cr);
    }
  }
  uint32_t color = dc.Pixel(dc.s.text);
  cairo_set_source_rgb(cr, ((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0);
  // With no custom spacing the whole string goes to pango as one run; otherwise each character is
  // placed on its own.
  if (!dx && dc.s.char_extra == 0) {
    ShowRun(dc, cr, face, text, count, ox, oy);
  } else {
    double at = ox;
    for (int i = 0; i < count; ++i) {
      // A surrogate pair must stay in one run, since each half alone would be drawn as a
      // replacement character.
      int n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < count) ? 2 : 1;
      ShowRun(dc, cr, face, text + i, n, at, oy);
      // A pair uses up two dx entries, so advances of 10 and 0 move the pen by 10.
      at += dx ? dx[i] + (n == 2 ? dx[i + 1] : 0) : face.Extent(text + i, n) + dc.s.char_extra;
      i += n - 1;
    }
  }
  cairo_restore(cr);
  return true;
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

// A negative count means the text ends at a NUL, and null text then counts as empty. Other counts
// are returned unchanged.
int Length(LPCWSTR text, int count) {
  if (count >= 0) return count;
  int n = 0;
  while (text && text[n]) ++n;
  return n;
}

void FillMetrics(const FontFace &f, TEXTMETRICW &tm) {
  tm = TEXTMETRICW{};
  tm.tmHeight = f.height, tm.tmAscent = f.ascent, tm.tmDescent = f.descent;
  tm.tmInternalLeading = f.internal_leading, tm.tmExternalLeading = f.external_leading;
  tm.tmAveCharWidth = f.ave_width, tm.tmMaxCharWidth = f.max_width, tm.tmWeight = f.weight;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20, tm.tmLastChar = 0xFFFC, tm.tmDefaultChar = 0x1F, tm.tmBreakChar = 0x20;
  tm.tmItalic = f.italic ? 255 : 0, tm.tmUnderlined = f.underline ? 255 : 0, tm.tmStruckOut = f.strikeout ? 255 : 0;
  // TMPF_FIXED_PITCH set means variable pitch (the flag's name says the opposite).
  tm.tmPitchAndFamily = BYTE((f.fixed_pitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                             (f.pitch_and_family & 0xF0 ? f.pitch_and_family & 0xF0 : FF_SWISS));
  // DEFAULT_CHARSET is only a request to the font mapper, so a concrete character set is reported
  // in its place.
  tm.tmCharSet = f.charset == DEFAULT_CHARSET ? ANSI_CHARSET : f.charset;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW *log) {
  if (!log) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guard(HFONT(nullptr), [&] {
    auto f = std::make_shared<Font>();
    // The description is copied, so the caller may discard its structure after the call.
    f->log = *log;
    return static_cast<HFONT>(Insert(f));
  });
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCWSTR face) {
  // The values follow the field order of LOGFONTW. The casts keep only the low byte, so an italic
  // argument of 256 turns into 0.
  LOGFONTW lf{height, width, escapement, orientation, weight, BYTE(italic), BYTE(underline), BYTE(strikeout),
              BYTE(charset), BYTE(out_precision), BYTE(clip_precision), BYTE(quality), BYTE(pitch_and_family), {}};
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

BOOL TextOutW(HDC h, int x, int y, LPCWSTR text, int count) {
  DC_OR(h, FALSE);
  // Null text is accepted only with a zero count.
  if (count < 0 || (!text && count)) return FALSE;
  return Guard(FALSE, [&] { return BOOL(TextOut(dc, x, y, 0, nullptr, text, count, nullptr)); });
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count, const INT *dx) {
  DC_OR(h, FALSE);
  if (!text && count) return FALSE;
  return Guard(FALSE, [&] { return BOOL(TextOut(dc, x, y, options, rect, text, int(count), dx)); });
}

// Drawing and measuring share this loop, so the reported extent matches what is drawn. Text is
// handled in segments between tabs, and the return value is the distance travelled from x.
static int TabbedWidth(Dc &dc, FontFace &face, LPCWSTR text, int count, int tabs, const INT *stops, int origin,
                       int x, bool draw, int y) {
  int at = x;
  int default_tab = 8 * face.ave_width;
  int start = 0;
  // Runs one step past the text so that the end closes the last segment, as a tab would.
  for (int i = 0; i <= count; ++i) {
    if (i < count && text[i] != u'\t') continue;
    if (draw && i > start) TextOut(dc, at, y, 0, nullptr, text + start, i - start, nullptr);
    at += TextWidth(dc, face, text + start, i - start);
    if (i < count) {
      int next = 0;
      if (tabs <= 0 || !stops) {
        int step = default_tab ? default_tab : 1;
        // Moves to the next multiple of the step after origin. With origin 0 and step 56, position
        // 60 goes to 112, and so does position 56, because a tab on a stop goes on to the next
        // one.
        next = origin + ((at - origin) / step + 1) * step;
      } else if (tabs == 1) {
        int step = std::max(1, stops[0]);
        next = origin + ((at - origin) / step + 1) * step;
      } else {
        // With several stops the first one beyond the current position wins: stops 50 and 100 take
        // position 60 to 100. Past the last stop the position stays put and the tab has no width.
        next = at;
        for (int k = 0; k < tabs; ++k)
          if (origin + std::abs(stops[k]) > at) {
            next = origin + std::abs(stops[k]);
            break;
          }
      }
      at = next;
    }
    start = i + 1;
  }
  return at - x;
}

LONG TabbedTextOutW(HDC h, int x, int y, LPCWSTR text, int count, int tabs, const INT *stops, int origin) {
  DC_OR(h, 0);
  count = Length(text, count);
  auto face = dc.s.font->Face();
  return Guard(LONG(0), [&] {
    int w = TabbedWidth(dc, *face, text, count, tabs, stops, origin, x, true, y);
    // The width goes in the low 16 bits and the height in the high 16, so 100 by 16 gives
    // 0x00100064. Larger values are cut to 16 bits.
    return LONG(MAKELONG(w, face->height));
  });
}

DWORD GetTabbedTextExtentW(HDC h, LPCWSTR text, int count, int tabs, const INT *stops) {
  DC_OR(h, 0);
  count = Length(text, count);
  auto face = dc.s.font->Face();
  int w = TabbedWidth(dc, *face, text, count, tabs, stops, 0, 0, false, 0);
  return DWORD(MAKELONG(w, face->height));
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, LPSIZE size) {
  DC_OR(h, FALSE);
  if (!size || count < 0 || (!text && count)) return FALSE;
  auto face = dc.s.font->Face();
  *size = {TextWidth(dc, *face, text, count), face->height};
  return TRUE;
}

BOOL GetTextExtentPointW(HDC h, LPCWSTR text, int count, LPSIZE size) { return GetTextExtentPoint32W(h, text, count, size); }

BOOL GetTextExtentExPointW(HDC h, LPCWSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size) {
  DC_OR(h, FALSE);
  if (count < 0 || (!text && count)) return FALSE;
  auto face = dc.s.font->Face();
  int at = 0, fitted = 0;
  for (int i = 0; i < count; ++i) {
    at += face->Advance(text[i]) + dc.s.char_extra;
    if (dx) dx[i] = at;
    // A negative max_extent means no limit. Three advances of 7 with a limit of 15 give dx 7, 14
    // and 21 and a fit of 2, while size still covers all 21.
    if (max_extent < 0 || at <= max_extent) fitted = i + 1;
  }
  if (fit) *fit = fitted;
  if (size) *size = {at, face->height};
  return TRUE;
}

BOOL GetTextMetricsW(HDC h, LPTEXTMETRICW tm) {
  DC_OR(h, FALSE);
  if (!tm) return FALSE;
  FillMetrics(*dc.s.font->Face(), *tm);
  return TRUE;
}

BOOL GetCharWidth32W(HDC h, UINT first, UINT last, LPINT widths) {
  DC_OR(h, FALSE);
  // The order is checked first because last - first is unsigned and would wrap. The caller's array
  // needs last - first + 1 elements.
  if (!widths || last < first || last - first > 0x10FFFF) return FALSE;
  auto face = dc.s.font->Face();
  for (UINT c = first; c <= last; ++c) widths[c - first] = face->Advance(char32_t(c));
  return TRUE;
}

BOOL GetCharWidthW(HDC h, UINT first, UINT last, LPINT widths) { return GetCharWidth32W(h, first, last, widths); }

BOOL GetCharABCWidthsW(HDC h, UINT first, UINT last, LPABC abc) {
  DC_OR(h, FALSE);
  if (!abc || last < first || last - first > 0x10FFFF) return FALSE;
  auto face = dc.s.font->Face();
  // Bearings are reported as zero: the whole advance is the B part.
  for (UINT c = first; c <= last; ++c) abc[c - first] = {0, UINT(face->Advance(char32_t(c))), 0};
  return TRUE;
}

int GetTextFaceW(HDC h, int count, LPWSTR out) {
  DC_OR(h, 0);
  auto face = dc.s.font->Face();
  int n = int(face->face.size());
  // With no buffer the result is the length needed, terminator included.
  if (!out) return n + 1;
  if (count <= 0) return 0;
  // Leaves room for the terminator: a count of 5 turns Arial into Aria and returns 5.
  int copy = std::min(n, count - 1);
  std::memcpy(out, face->face.data(), size_t(copy) * sizeof(WCHAR));
  out[copy] = 0;
  return copy + 1;
}

UINT GetOutlineTextMetricsW(HDC h, UINT size, LPOUTLINETEXTMETRICW otm) {
  DC_OR(h, 0);
  auto face = dc.s.font->Face();
  std::u16string family = qv::FromUtf8(face->family), style = face->weight >= FW_BOLD ? u"Bold" : u"Regular";
  if (face->italic) style = face->weight >= FW_BOLD ? u"Bold Italic" : u"Italic";
  std::u16string full = family + u" " + style;
  // The four names follow the structure; the PSTR members hold their offsets from its start.
  size_t need = sizeof(OUTLINETEXTMETRICW) + (family.size() * 2 + style.size() + full.size() + 4) * sizeof(WCHAR);
  // The size counts the family twice, the style, the full name and four terminators. Arial and
  // Regular need 10 + 7 + 13 + 4 = 34 characters after the structure.
  if (!otm) return UINT(need);
  if (size < need) return 0;
  std::memset(otm, 0, need);
  otm->otmSize = UINT(need);
  FillMetrics(*face, otm->otmTextMetrics);
  otm->otmEMSquare = 2048;
  // Descent is negative here because it lies below the baseline, while tmDescent holds it as a
  // positive distance.
  otm->otmAscent = face->ascent, otm->otmDescent = -face->descent, otm->otmLineGap = 0;
  otm->otmsCapEmHeight = UINT(face->ascent - face->internal_leading);
  otm->otmsXHeight = UINT(face->em / 2);
  otm->otmrcFontBox = {0, face->ascent, face->max_width, -face->descent};
  otm->otmMacAscent = face->ascent, otm->otmMacDescent = -face->descent;
  otm->otmsUnderscorePosition = -face->underline_pos, otm->otmsUnderscoreSize = face->underline_thickness;
  otm->otmsStrikeoutPosition = face->strike_pos, otm->otmsStrikeoutSize = UINT(face->underline_thickness);
  otm->otmItalicAngle = face->italic ? -120 : 0;
  auto *base = reinterpret_cast<uint8_t *>(otm);
  size_t at = sizeof(OUTLINETEXTMETRICW);
  // Each call appends one string with its terminator and moves at forward. A further name would
  // also have to be counted in need, or it would run past the size reported to the caller.
  auto put = [&](const std::u16string &s) {
    size_t offset = at;
    std::memcpy(base + at, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    at += (s.size() + 1) * sizeof(WCHAR);
    return reinterpret_cast<PSTR>(offset);
  };
  otm->otmpFamilyName = put(family);
  otm->otmpFaceName = put(family);
  otm->otmpStyleName = put(style);
  otm->otmpFullName = put(full);
  return UINT(need);
}

static int EnumFaces(HDC h, LPCWSTR wanted, FONTENUMPROCW proc, LPARAM param) {
  DC_OR(h, 0);
  (void)dc;
  if (!proc) return 0;
  std::vector<std::u16string> names;
  for (auto &f : PinnedFamilies()) names.push_back(qv::FromUtf8(f));
  for (auto &w : WindowsFaceNames()) names.push_back(w);
  // Stays 1 when no name matches, so an empty enumeration does not look like one the callback
  // stopped.
  int result = 1;
  for (auto &name : names) {
    // Null or empty wanted lists every name; otherwise the match is exact, including case.
    if (wanted && wanted[0] && qv::ToUtf8(name) != qv::ToUtf8(wanted)) continue;
    ENUMLOGFONTEXW elf{};
    LOGFONTW &lf = elf.elfLogFont;
    lf.lfHeight = -12, lf.lfWeight = FW_NORMAL, lf.lfCharSet = ANSI_CHARSET, lf.lfOutPrecision = OUT_TT_PRECIS;
    std::memcpy(lf.lfFaceName, name.c_str(), std::min<size_t>(name.size(), LF_FACESIZE - 1) * sizeof(WCHAR));
    std::memcpy(elf.elfFullName, name.c_str(), std::min<size_t>(name.size(), LF_FULLFACESIZE - 1) * sizeof(WCHAR));
    std::memcpy(elf.elfStyle, u"Regular", 8 * sizeof(WCHAR));
    std::memcpy(elf.elfScript, u"Western", 8 * sizeof(WCHAR));
    // The face has to be realized before the pitch is filled in, because only the result tells
    // whether it is fixed.
    auto face = Realize(lf);
    lf.lfPitchAndFamily = BYTE((face->fixed_pitch ? FIXED_PITCH : VARIABLE_PITCH) | FF_SWISS);
    NEWTEXTMETRICEXW ntm{};
    TEXTMETRICW tm;
    FillMetrics(*face, tm);
    // NEWTEXTMETRICW begins with the same fields as TEXTMETRICW, so they are copied as a block and
    // the additional ones set after it.
    std::memcpy(&ntm.ntmTm, &tm, sizeof(tm));
    ntm.ntmTm.ntmSizeEM = 2048, ntm.ntmTm.ntmCellHeight = UINT(face->height), ntm.ntmTm.ntmAvgWidth = UINT(face->ave_width);
    result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW *>(&ntm), TRUETYPE_FONTTYPE, param);
    // A zero from the callback ends the enumeration and becomes the return value.
    if (!result) break;
  }
  return result;
}

int EnumFontsW(HDC h, LPCWSTR face, FONTENUMPROCW proc, LPARAM param) { return EnumFaces(h, face, proc, param); }
int EnumFontFamiliesW(HDC h, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) { return EnumFaces(h, family, proc, param); }
int EnumFontFamiliesExW(HDC h, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM param, DWORD) {
  // Only the face name of the request is used, and a null font lists all families.
  return EnumFaces(h, font ? font->lfFaceName : nullptr, proc, param);
}
