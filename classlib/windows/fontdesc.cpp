// Font descriptions and window-metrics fonts.
#include "windows/fontdesc.h"

#include "objects/metricsfont.h"

// Holds a font record with style bits and a size factor and makes the font on first demand.
// GetFont keeps the handle and the object deletes it, so callers must not. The fields are public:
// after changing one, call Invalidate, or GetFont goes on answering the old font. CreateSystemFont
// works apart from this and hands its font to the caller.
CFontDesc::~CFontDesc() { Invalidate(); }

void CFontDesc::Invalidate() {
  if (font) DeleteObject(font);
  font = nullptr;
}

void CFontDesc::Reset() {
  Invalidate();
  style = 0;
  factor = 1.0;
  logFont = LOGFONTW{};
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof logFont, &logFont);
}

int CFontDesc::SetFromFont(HFONT from) {
  Invalidate();
  return GetObjectW(from, sizeof logFont, &logFont);
}

HFONT CFontDesc::GetFont() {
  if (font) return font;
  LOGFONTW made = logFont;
  // Only the copy is scaled, so factors do not add up: -13 times 1.5 gives -19.
  made.lfHeight = static_cast<LONG>(logFont.lfHeight * factor);
  made.lfWeight = (style & FONTDESC_BOLD) ? FW_BOLD : FW_NORMAL;
  made.lfItalic = (style & FONTDESC_ITALIC) ? 1 : 0;
  made.lfUnderline = (style & FONTDESC_UNDERLINE) ? 1 : 0;
  font = CreateFontIndirectW(&made);
  return font;
}

void ReleaseGdiObject(HGDIOBJ *object) {
  if (!object) return;
  if (*object) DeleteObject(*object);
  *object = nullptr;
}

HFONT CreateSystemFont(HFONT *out, int index, BOOL toggleBold, BOOL underline) {
  LOGFONTW record{};
  record.lfHeight = 14;
  lstrcpynW(record.lfFaceName, u"Arial", LF_FACESIZE);
  HFONT made = nullptr;
  if (ReadWindowMetricsFont(index, &record)) {
    if (toggleBold) record.lfWeight = record.lfWeight == FW_BOLD ? FW_EXTRABOLD : FW_BOLD;
    if (underline) record.lfUnderline = 1;
    made = CreateFontIndirectW(&record);
  }
  if (out) *out = made;
  return made;
}
