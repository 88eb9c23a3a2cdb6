// Text layout and glyph drawing (the DirectWrite family): the factory, text formats and
// layouts, the GDI interop with its bitmap render target, fonts and font faces, and the
// renderer and inline-object interfaces that callers implement. The interfaces hold the members
// the system uses, in their published relative order; DIPs are pixels at 96 DPI and text
// positions count UTF-16 units. Served by libqvplatform.so over pango and HarfBuzz
// (docs/platform.md, "Text layout").
#pragma once
#include "com.h"
#include "gdi.h"

// Turns UTF-16 text into positioned and drawn glyphs. The factory makes a text format and, from
// it, a layout, whose ranges are then restyled, measured and hit-tested. The layout's Draw does
// not paint: it calls back the caller's IDWriteTextRenderer with glyph runs, lines and inline
// objects. A renderer can pass a run on to the bitmap render target made by the GDI interop and
// copy its memory DC to a window. Callers and implementers share the virtual-table order given
// here, so both sides must be built from the same declarations.
QV_DEFINE_GUID(IID_IDWriteFactory, 0xB859EE5A, 0xD838, 0x4B5B, 0xA2, 0xE8, 0x1A, 0xDC, 0x7D, 0x93, 0xDB, 0x48);
QV_DEFINE_GUID(IID_IDWriteTextFormat, 0x9C906818, 0x31D7, 0x4FD3, 0xA1, 0x51, 0x7C, 0x5E, 0x22, 0x5D, 0xB5, 0x5A);
QV_DEFINE_GUID(IID_IDWriteTextLayout, 0x53737037, 0x6D14, 0x410B, 0x9B, 0xFE, 0x0B, 0x18, 0x2B, 0xB7, 0x09, 0x61);
QV_DEFINE_GUID(IID_IDWriteGdiInterop, 0x1EDD9491, 0x9853, 0x4299, 0x89, 0x8F, 0x64, 0x32, 0x98, 0x3B, 0x6F, 0x3A);
QV_DEFINE_GUID(IID_IDWriteBitmapRenderTarget, 0x5E5A32A3, 0x8DFF, 0x4773, 0x9F, 0xF6, 0x06, 0x96, 0xEA, 0xB7, 0x72, 0x67);
QV_DEFINE_GUID(IID_IDWritePixelSnapping, 0xEAF3A2DA, 0xECF4, 0x4D24, 0xB6, 0x44, 0xB3, 0x4F, 0x68, 0x42, 0x02, 0x4B);
QV_DEFINE_GUID(IID_IDWriteTextRenderer, 0xEF8A8135, 0x5CC6, 0x45FE, 0x88, 0x25, 0xC5, 0xA0, 0x72, 0x4E, 0xB8, 0x19);
QV_DEFINE_GUID(IID_IDWriteInlineObject, 0x8339FDE3, 0x106F, 0x47AB, 0x83, 0x73, 0x1C, 0x62, 0x95, 0xEB, 0x10, 0xB3);
QV_DEFINE_GUID(IID_IDWriteRenderingParams, 0x2F0DA53A, 0x2ADD, 0x47CD, 0x82, 0xEE, 0xD9, 0xEC, 0x34, 0x68, 0x8E, 0x75);
QV_DEFINE_GUID(IID_IDWriteFont, 0xACD16696, 0x8C14, 0x4F5D, 0x87, 0x7E, 0xFE, 0x3F, 0xC1, 0xD3, 0x27, 0x37);
QV_DEFINE_GUID(IID_IDWriteFontFace, 0x5F49804D, 0x7024, 0x4D43, 0xBF, 0xA9, 0xD2, 0x59, 0x84, 0xF5, 0x38, 0x49);
QV_DEFINE_GUID(IID_IDWriteFontCollection, 0xA84CEE02, 0x3EEA, 0x4EEE, 0xA8, 0x27, 0x87, 0xC1, 0xA0, 0x2A, 0x0F, 0xCC);

// The face a LOGFONTW names is not one the font set can draw.
#define DWRITE_E_NOFONT _HRESULT_TYPEDEF_(0x88985002L)

typedef enum DWRITE_FACTORY_TYPE { DWRITE_FACTORY_TYPE_SHARED = 0, DWRITE_FACTORY_TYPE_ISOLATED = 1 } DWRITE_FACTORY_TYPE;

typedef enum DWRITE_FONT_WEIGHT {
  DWRITE_FONT_WEIGHT_THIN = 100,
  DWRITE_FONT_WEIGHT_EXTRA_LIGHT = 200,
  DWRITE_FONT_WEIGHT_LIGHT = 300,
  // The scale is not all hundreds: 350 / 100 is 3, the same as for LIGHT, so a table indexed by
  // weight / 100 would merge the two.
  DWRITE_FONT_WEIGHT_SEMI_LIGHT = 350,
  DWRITE_FONT_WEIGHT_NORMAL = 400,
  // The same value as NORMAL; a switch with a case for both does not compile.
  DWRITE_FONT_WEIGHT_REGULAR = 400,
  DWRITE_FONT_WEIGHT_MEDIUM = 500,
  DWRITE_FONT_WEIGHT_SEMI_BOLD = 600,
  DWRITE_FONT_WEIGHT_BOLD = 700,
  DWRITE_FONT_WEIGHT_EXTRA_BOLD = 800,
  DWRITE_FONT_WEIGHT_BLACK = 900,
  DWRITE_FONT_WEIGHT_EXTRA_BLACK = 950
} DWRITE_FONT_WEIGHT;

typedef enum DWRITE_FONT_STYLE {
  DWRITE_FONT_STYLE_NORMAL = 0,
  DWRITE_FONT_STYLE_OBLIQUE = 1,
  DWRITE_FONT_STYLE_ITALIC = 2
} DWRITE_FONT_STYLE;

typedef enum DWRITE_FONT_STRETCH {
  // Zero is no real width here, unlike the style enum, where zero is NORMAL; a zero-filled setting
  // must be given NORMAL explicitly.
  DWRITE_FONT_STRETCH_UNDEFINED = 0,
  DWRITE_FONT_STRETCH_ULTRA_CONDENSED = 1,
  DWRITE_FONT_STRETCH_EXTRA_CONDENSED = 2,
  DWRITE_FONT_STRETCH_CONDENSED = 3,
  DWRITE_FONT_STRETCH_SEMI_CONDENSED = 4,
  DWRITE_FONT_STRETCH_NORMAL = 5,
  DWRITE_FONT_STRETCH_MEDIUM = 5,
  DWRITE_FONT_STRETCH_SEMI_EXPANDED = 6,
  DWRITE_FONT_STRETCH_EXPANDED = 7,
  DWRITE_FONT_STRETCH_EXTRA_EXPANDED = 8,
  DWRITE_FONT_STRETCH_ULTRA_EXPANDED = 9
} DWRITE_FONT_STRETCH;

typedef enum DWRITE_WORD_WRAPPING { DWRITE_WORD_WRAPPING_WRAP = 0, DWRITE_WORD_WRAPPING_NO_WRAP = 1 } DWRITE_WORD_WRAPPING;

typedef enum DWRITE_READING_DIRECTION {
  DWRITE_READING_DIRECTION_LEFT_TO_RIGHT = 0,
  DWRITE_READING_DIRECTION_RIGHT_TO_LEFT = 1
} DWRITE_READING_DIRECTION;

typedef enum DWRITE_FLOW_DIRECTION { DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM = 0 } DWRITE_FLOW_DIRECTION;

typedef enum DWRITE_MEASURING_MODE {
  DWRITE_MEASURING_MODE_NATURAL = 0,
  DWRITE_MEASURING_MODE_GDI_CLASSIC = 1,
  DWRITE_MEASURING_MODE_GDI_NATURAL = 2
} DWRITE_MEASURING_MODE;

// An inline object gives one of these for each of its sides. NEUTRAL leaves the decision to the
// neighbouring content.
typedef enum DWRITE_BREAK_CONDITION {
  DWRITE_BREAK_CONDITION_NEUTRAL = 0,
  DWRITE_BREAK_CONDITION_CAN_BREAK = 1,
  DWRITE_BREAK_CONDITION_MAY_NOT_BREAK = 2,
  DWRITE_BREAK_CONDITION_MUST_BREAK = 3
} DWRITE_BREAK_CONDITION;

typedef enum DWRITE_PIXEL_GEOMETRY {
  DWRITE_PIXEL_GEOMETRY_FLAT = 0,
  DWRITE_PIXEL_GEOMETRY_RGB = 1,
  DWRITE_PIXEL_GEOMETRY_BGR = 2
} DWRITE_PIXEL_GEOMETRY;

typedef enum DWRITE_RENDERING_MODE {
  DWRITE_RENDERING_MODE_DEFAULT = 0,
  DWRITE_RENDERING_MODE_ALIASED = 1,
  DWRITE_RENDERING_MODE_GDI_CLASSIC = 2,
  DWRITE_RENDERING_MODE_GDI_NATURAL = 3,
  DWRITE_RENDERING_MODE_NATURAL = 4,
  DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC = 5,
  DWRITE_RENDERING_MODE_OUTLINE = 6
} DWRITE_RENDERING_MODE;

// Covers startPosition up to, but not including, startPosition + length: start 3 and length 4
// cover positions 3 to 6. A character outside the basic plane takes two positions. The sum can
// wrap in 32 bits, so compare the length with the room left instead of adding.
typedef struct DWRITE_TEXT_RANGE {
  UINT32 startPosition;
  UINT32 length;
} DWRITE_TEXT_RANGE;

typedef struct DWRITE_MATRIX {
  // Points are row vectors: x' = x * m11 + y * m21 + dx and y' = x * m12 + y * m22 + dy. With m11
  // = m22 = 2, dx = 10 and the rest 0, (3, 4) becomes (16, 8). The identity needs m11 = m22 = 1;
  // an all-zero matrix collapses everything to one point.
  FLOAT m11, m12, m21, m22, dx, dy;
} DWRITE_MATRIX;

typedef struct DWRITE_FONT_METRICS {
  // The divisor for the other fields: pixels = value * em size / designUnitsPerEm. An ascent of
  // 800 in a 1000-unit font at 16 DIPs is 12.8.
  UINT16 designUnitsPerEm;
  UINT16 ascent;
  UINT16 descent;
  INT16 lineGap;
  UINT16 capHeight;
  UINT16 xHeight;
  // Font design space counts upwards, so a line below the baseline is negative here, while
  // DWRITE_UNDERLINE's offset is positive downwards: -100 of 1000 units at 16 DIPs becomes an
  // offset of +1.6.
  INT16 underlinePosition;
  UINT16 underlineThickness;
  INT16 strikethroughPosition;
  UINT16 strikethroughThickness;
} DWRITE_FONT_METRICS;

typedef struct DWRITE_TEXT_METRICS {
  FLOAT left;
  FLOAT top;
  FLOAT width;  // without the trailing white space of each line
  FLOAT widthIncludingTrailingWhitespace;
  FLOAT height;
  FLOAT layoutWidth;
  FLOAT layoutHeight;
  UINT32 maxBidiReorderingDepth;
  UINT32 lineCount;
} DWRITE_TEXT_METRICS;

typedef struct DWRITE_LINE_METRICS {
  // Includes the trailing white space and the line break, so adding up the lengths gives the start
  // of each line. The line "ab", a space, CR LF has length 5, trailingWhitespaceLength 3 and
  // newlineLength 2.
  UINT32 length;
  UINT32 trailingWhitespaceLength;
  UINT32 newlineLength;
  FLOAT height;
  // Measured from the top of the line. The next line's top is this line's top plus height, not
  // plus baseline.
  FLOAT baseline;
  BOOL isTrimmed;
} DWRITE_LINE_METRICS;

typedef struct DWRITE_HIT_TEST_METRICS {
  UINT32 textPosition;
  UINT32 length;
  FLOAT left;
  FLOAT top;
  FLOAT width;
  FLOAT height;
  UINT32 bidiLevel;
  BOOL isText;
  BOOL isTrimmed;
} DWRITE_HIT_TEST_METRICS;

typedef struct DWRITE_INLINE_OBJECT_METRICS {
  FLOAT width;
  FLOAT height;
  // Distance from the object's top to the text baseline: equal to height, the object stands on the
  // baseline; smaller, its lower part hangs below.
  FLOAT baseline;
  BOOL supportsSideways;
} DWRITE_INLINE_OBJECT_METRICS;

typedef struct DWRITE_OVERHANG_METRICS {
  // Distances beyond the object's box: positive values reach outside it, negative ones stay
  // inside.
  FLOAT left, top, right, bottom;
} DWRITE_OVERHANG_METRICS;

typedef struct DWRITE_GLYPH_OFFSET {
  // Shifts the glyph along the reading direction without changing where the next glyph starts; in
  // a right-to-left run a positive value moves it left.
  FLOAT advanceOffset;
  FLOAT ascenderOffset;  // upwards
} DWRITE_GLYPH_OFFSET;

// Declared early because the glyph run below points to a face before the interface is defined.
struct IDWriteFontFace;

typedef struct DWRITE_GLYPH_RUN {
  // The run holds plain pointers, so copying the struct copies no arrays and takes no reference. A
  // renderer that keeps a run after its callback returns must copy the arrays and AddRef the face.
  IDWriteFontFace *fontFace;
  FLOAT fontEmSize;
  UINT32 glyphCount;
  const UINT16 *glyphIndices;
  // One advance per glyph. From x = 100 with advances 5 and 7, an even level starts the glyphs at
  // 100 and 105; an odd level puts them in 95 to 100 and 88 to 95.
  const FLOAT *glyphAdvances;
  const DWRITE_GLYPH_OFFSET *glyphOffsets;
  BOOL isSideways;
  UINT32 bidiLevel;  // odd: right to left; glyphs in logical order from the origin leftwards
} DWRITE_GLYPH_RUN;

typedef struct DWRITE_GLYPH_RUN_DESCRIPTION {
  const WCHAR *localeName;
  // Bounded by stringLength; do not count on a terminating zero.
  const WCHAR *string;
  UINT32 stringLength;
  // One entry per UTF-16 unit, not per glyph, holding the first glyph of that unit's cluster. For
  // "fia" with an "fi" ligature the map is 0, 0, 1.
  const UINT16 *clusterMap;
  UINT32 textPosition;
} DWRITE_GLYPH_RUN_DESCRIPTION;

typedef struct DWRITE_UNDERLINE {
  FLOAT width;
  FLOAT thickness;
  // Locates the top edge of the line: with the baseline at y = 20, offset 2 and thickness 1 the
  // bar fills 22 to 23.
  FLOAT offset;  // from the baseline, positive downwards
  FLOAT runHeight;
  DWRITE_READING_DIRECTION readingDirection;
  DWRITE_FLOW_DIRECTION flowDirection;
  const WCHAR *localeName;
  DWRITE_MEASURING_MODE measuringMode;
} DWRITE_UNDERLINE;

typedef struct DWRITE_STRIKETHROUGH {
  FLOAT width;
  FLOAT thickness;
  // Usually negative, since the line crosses the letters above the baseline: baseline 20 and
  // offset -5 put it at 15.
  FLOAT offset;  // from the baseline, positive downwards
  DWRITE_READING_DIRECTION readingDirection;
  DWRITE_FLOW_DIRECTION flowDirection;
  const WCHAR *localeName;
  DWRITE_MEASURING_MODE measuringMode;
} DWRITE_STRIKETHROUGH;

// Drawing helpers' geometry that callers of the layout pass around with it.
typedef struct D2D1_POINT_2F {
  FLOAT x, y;
} D2D1_POINT_2F;
typedef struct D2D1_RECT_F {
  FLOAT left, top, right, bottom;
} D2D1_RECT_F;

// Only the system font set exists; a collection argument is always null here.
struct IDWriteFontCollection : IUnknown {};

// Has getters but no setters: the values are fixed when the factory creates the object, and it is
// then passed to the render target's DrawGlyphRun.
struct IDWriteRenderingParams : IUnknown {
  virtual FLOAT GetGamma() = 0;
  virtual FLOAT GetEnhancedContrast() = 0;
  virtual FLOAT GetClearTypeLevel() = 0;
  virtual DWRITE_PIXEL_GEOMETRY GetPixelGeometry() = 0;
  virtual DWRITE_RENDERING_MODE GetRenderingMode() = 0;
};

struct IDWriteFontFace : IUnknown {
  virtual void GetMetrics(DWRITE_FONT_METRICS *metrics) = 0;
  // Valid glyph indices run from 0 to this count less one.
  virtual UINT16 GetGlyphCount() = 0;
};

struct IDWriteFont : IUnknown {
  virtual DWRITE_FONT_WEIGHT GetWeight() = 0;
  virtual DWRITE_FONT_STRETCH GetStretch() = 0;
  virtual DWRITE_FONT_STYLE GetStyle() = 0;
  virtual void GetMetrics(DWRITE_FONT_METRICS *metrics) = 0;
  // The caller owns the reference returned in `face` and must Release it.
  virtual HRESULT CreateFontFace(IDWriteFontFace **face) = 0;
};

// The layout asks the renderer these questions to align baselines to whole pixels. `context` is
// the pointer the caller gave to Draw, handed through untouched.
struct IDWritePixelSnapping : IUnknown {
  virtual HRESULT IsPixelSnappingDisabled(void *context, BOOL *disabled) = 0;
  virtual HRESULT GetCurrentTransform(void *context, DWRITE_MATRIX *transform) = 0;
  // Snapping rounds in pixels and converts back: at 1.5 pixels per DIP, y = 10.3 is 15.45 pixels,
  // rounded to 15, which is 10 DIPs.
  virtual HRESULT GetPixelsPerDip(void *context, FLOAT *pixelsPerDip) = 0;
};

struct IDWriteInlineObject;

// What a caller implements to receive a layout's drawing (IDWriteTextLayout::Draw).
struct IDWriteTextRenderer : IDWritePixelSnapping {
  // The origin lies on the baseline, not at the top of the text. `effect` is the object set for
  // this range by SetDrawingEffect, or null, and its meaning is up to the renderer.
  virtual HRESULT DrawGlyphRun(void *context, FLOAT baselineOriginX, FLOAT baselineOriginY,
                               DWRITE_MEASURING_MODE measuringMode, const DWRITE_GLYPH_RUN *glyphRun,
                               const DWRITE_GLYPH_RUN_DESCRIPTION *description, IUnknown *effect) = 0;
  virtual HRESULT DrawUnderline(void *context, FLOAT baselineOriginX, FLOAT baselineOriginY,
                                const DWRITE_UNDERLINE *underline, IUnknown *effect) = 0;
  virtual HRESULT DrawStrikethrough(void *context, FLOAT baselineOriginX, FLOAT baselineOriginY,
                                    const DWRITE_STRIKETHROUGH *strikethrough, IUnknown *effect) = 0;
  // Here the origin is the object's top-left corner, unlike the text callbacks. A renderer
  // normally answers by calling the object's own Draw.
  virtual HRESULT DrawInlineObject(void *context, FLOAT originX, FLOAT originY, IDWriteInlineObject *object,
                                   BOOL isSideways, BOOL isRightToLeft, IUnknown *effect) = 0;
};

// What a caller implements to put an object (a picture) in place of a text range.
struct IDWriteInlineObject : IUnknown {
  // `renderer` lets the object draw parts of itself through the same callbacks. Passing itself
  // back to DrawInlineObject from here would recurse without end if the renderer calls Draw in
  // turn.
  virtual HRESULT Draw(void *context, IDWriteTextRenderer *renderer, FLOAT originX, FLOAT originY, BOOL isSideways,
                       BOOL isRightToLeft, IUnknown *effect) = 0;
  // Layout needs this size to place the object and break lines, so it must be known before any
  // drawing.
  virtual HRESULT GetMetrics(DWRITE_INLINE_OBJECT_METRICS *metrics) = 0;
  virtual HRESULT GetOverhangMetrics(DWRITE_OVERHANG_METRICS *overhangs) = 0;
  virtual HRESULT GetBreakConditions(DWRITE_BREAK_CONDITION *before, DWRITE_BREAK_CONDITION *after) = 0;
};

struct IDWriteTextFormat : IUnknown {
  virtual HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING wrapping) = 0;
  virtual DWRITE_WORD_WRAPPING GetWordWrapping() = 0;
  // Counts without the terminating zero, so the buffer for GetFontFamilyName needs one more:
  // "Arial" gives 5 and needs 6. The locale name pair works the same way.
  virtual UINT32 GetFontFamilyNameLength() = 0;
  virtual HRESULT GetFontFamilyName(WCHAR *name, UINT32 size) = 0;
  virtual DWRITE_FONT_WEIGHT GetFontWeight() = 0;
  virtual DWRITE_FONT_STYLE GetFontStyle() = 0;
  virtual DWRITE_FONT_STRETCH GetFontStretch() = 0;
  virtual FLOAT GetFontSize() = 0;
  virtual UINT32 GetLocaleNameLength() = 0;
  virtual HRESULT GetLocaleName(WCHAR *name, UINT32 size) = 0;
};

// Ranges start and end inside the text: a range reaching past the end is cut there, one that
// starts at or after the end changes nothing.
struct IDWriteTextLayout : IDWriteTextFormat {
  // Changes the width at which lines wrap, so line metrics and hit-test results fetched earlier no
  // longer apply.
  virtual HRESULT SetMaxWidth(FLOAT maxWidth) = 0;
  virtual HRESULT SetMaxHeight(FLOAT maxHeight) = 0;
  virtual HRESULT SetFontFamilyName(const WCHAR *name, DWRITE_TEXT_RANGE range) = 0;
  virtual HRESULT SetFontWeight(DWRITE_FONT_WEIGHT weight, DWRITE_TEXT_RANGE range) = 0;
  virtual HRESULT SetFontStyle(DWRITE_FONT_STYLE style, DWRITE_TEXT_RANGE range) = 0;
  virtual HRESULT SetFontStretch(DWRITE_FONT_STRETCH stretch, DWRITE_TEXT_RANGE range) = 0;
  virtual HRESULT SetFontSize(FLOAT size, DWRITE_TEXT_RANGE range) = 0;
  virtual HRESULT SetUnderline(BOOL underline, DWRITE_TEXT_RANGE range) = 0;
  virtual HRESULT SetStrikethrough(BOOL strikethrough, DWRITE_TEXT_RANGE range) = 0;
  // The layout does not interpret the effect; it hands it to the renderer with the runs and lines
  // of this range. Text with different effects therefore arrives in separate runs.
  virtual HRESULT SetDrawingEffect(IUnknown *effect, DWRITE_TEXT_RANGE range) = 0;
  // The range's characters stay in the text and keep their positions, but the object is measured
  // and drawn in their place.
  virtual HRESULT SetInlineObject(IDWriteInlineObject *object, DWRITE_TEXT_RANGE range) = 0;
  virtual FLOAT GetMaxWidth() = 0;
  virtual FLOAT GetMaxHeight() = 0;
  // The origin is the top-left corner of the layout box; the layout adds each line's baseline
  // before calling the renderer.
  virtual HRESULT Draw(void *context, IDWriteTextRenderer *renderer, FLOAT originX, FLOAT originY) = 0;
  // E_NOT_SUFFICIENT_BUFFER with the count when `size` lines do not hold them all.
  virtual HRESULT GetLineMetrics(DWRITE_LINE_METRICS *lines, UINT32 size, UINT32 *count) = 0;
  virtual HRESULT GetMetrics(DWRITE_TEXT_METRICS *metrics) = 0;
  // For a caret, use metrics->textPosition, plus metrics->length on a trailing hit: position 4
  // with length 2 gives 6. Adding 1 instead could land inside a surrogate pair or cluster.
  virtual HRESULT HitTestPoint(FLOAT x, FLOAT y, BOOL *isTrailingHit, BOOL *isInside,
                               DWRITE_HIT_TEST_METRICS *metrics) = 0;
  // A position beyond the text answers for the text's end.
  virtual HRESULT HitTestTextPosition(UINT32 position, BOOL isTrailingHit, FLOAT *x, FLOAT *y,
                                      DWRITE_HIT_TEST_METRICS *metrics) = 0;
};

// An offscreen 32-bit DIB section selected into a memory DC of the platform's GDI.
struct IDWriteBitmapRenderTarget : IUnknown {
  // Takes the same origin, mode and run as the renderer callback, so a renderer can forward them
  // and add the colour. `blackBoxRect` receives the bounds of the pixels drawn, the area that
  // needs copying to the window.
  virtual HRESULT DrawGlyphRun(FLOAT baselineOriginX, FLOAT baselineOriginY, DWRITE_MEASURING_MODE measuringMode,
                               const DWRITE_GLYPH_RUN *glyphRun, IDWriteRenderingParams *params, COLORREF textColor,
                               RECT *blackBoxRect) = 0;
  // The DC belongs to the target: use it for BitBlt or GDI drawing, but do not delete it, and do
  // not use it after the target's last Release.
  virtual HDC GetMemoryDC() = 0;
  virtual FLOAT GetPixelsPerDip() = 0;
  virtual HRESULT SetPixelsPerDip(FLOAT pixelsPerDip) = 0;
  virtual HRESULT GetCurrentTransform(DWRITE_MATRIX *transform) = 0;
  virtual HRESULT SetCurrentTransform(const DWRITE_MATRIX *transform) = 0;
  virtual HRESULT GetSize(SIZE *size) = 0;
  // Takes pixels, not DIPs: 200 x 100 DIPs at 1.5 pixels per DIP need 300 x 150. A DIB section has
  // a fixed size, so a pointer to the old bitmap's bits must be fetched again afterwards.
  virtual HRESULT Resize(UINT32 width, UINT32 height) = 0;
};

struct IDWriteGdiInterop : IUnknown {
  // An undrawable face name is answered with DWRITE_E_NOFONT, so the caller must be ready to
  // choose another font.
  virtual HRESULT CreateFontFromLOGFONT(const LOGFONTW *logFont, IDWriteFont **font) = 0;
  virtual HRESULT CreateBitmapRenderTarget(HDC dc, UINT32 width, UINT32 height,
                                           IDWriteBitmapRenderTarget **target) = 0;
};

struct IDWriteFactory : IUnknown {
  virtual HRESULT CreateMonitorRenderingParams(HMONITOR monitor, IDWriteRenderingParams **params) = 0;
  // `size` is in DIPs, not points: 12 points are 12 * 96 / 72 = 16.
  virtual HRESULT CreateTextFormat(const WCHAR *familyName, IDWriteFontCollection *collection,
                                   DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch,
                                   FLOAT size, const WCHAR *localeName, IDWriteTextFormat **format) = 0;
  virtual HRESULT GetGdiInterop(IDWriteGdiInterop **interop) = 0;
  // `length` bounds the text, so a part of a longer string can be laid out. The format supplies
  // the starting style for the whole text, which the layout's range setters then override.
  virtual HRESULT CreateTextLayout(const WCHAR *text, UINT32 length, IDWriteTextFormat *format, FLOAT maxWidth,
                                   FLOAT maxHeight, IDWriteTextLayout **layout) = 0;
};

QV_BEGIN_EXTERN_C
// The shared factory is one object for the process; an isolated one is made anew.
QV_PLATFORM_API HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown **factory);
QV_END_EXTERN_C
