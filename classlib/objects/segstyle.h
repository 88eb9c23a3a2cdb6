// Display styles of segment text: one formatting record (SEGMENT_STYLE, a fixed layout
// shared between filters and the editor) and the table that numbers distinct records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/gdi.h>
#include "objects/arr.h"

// Which parts of a style are set.
enum : uint32_t {
  STYLE_FACE = 0x01,
  STYLE_HEIGHT = 0x02,
  STYLE_WEIGHT = 0x04,
  STYLE_ITALIC = 0x08,
  STYLE_UNDERLINE = 0x10,
  STYLE_STRIKEOUT = 0x20,
  STYLE_FONT = 0x3F,
  STYLE_COLOR = 0x100,
  STYLE_EXTRA = 0x200,
  STYLE_COLOR2 = 0x400,
  STYLE_ALL = 0x73F,
};

struct SEGMENT_STYLE {
  uint32_t flags;  // STYLE_*; 0: no formatting
  LOGFONTW font;   // only the parts named by flags count
  uint32_t color;
  uint32_t extra;
  uint32_t color2;

  // Copies the other's set parts into this one; the other's valid flags.
  uint32_t Merge(const SEGMENT_STYLE &other);
  // Negative, 0 or positive: flags first, then each set part.
  int Compare(const SEGMENT_STYLE &other) const;
};
static_assert(sizeof(SEGMENT_STYLE) == 108);
static_assert(offsetof(SEGMENT_STYLE, font) == 4 && offsetof(SEGMENT_STYLE, color) == 96 &&
              offsetof(SEGMENT_STYLE, color2) == 104);

// Distinct styles numbered from 1 in the order they were added; 0 is no style.
class CStyleTable {
 public:
  CStyleTable();
  // Forgets every style and the default's flags (the memory is kept).
  void Reset();
  // The default style takes the whole font.
  void SetDefaultFont(const LOGFONTW &font);
  // The number of an equal style, or of the style appended now; 0 for flags 0.
  uint32_t AddStyle(const SEGMENT_STYLE &style);
  // The default style overlaid with style n when it exists; answers the result's flags.
  uint32_t GetStyle(uint32_t n, SEGMENT_STYLE *out) const;
  uint32_t Count() const { return count; }

 private:
  SEGMENT_STYLE defaultStyle;
  tArr<SEGMENT_STYLE> styles;
  uint32_t count = 0;
  tArr<uint32_t> order;  // indexes into styles, sorted by Compare
};
