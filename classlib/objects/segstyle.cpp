// Segment display styles and their table.
#include "objects/segstyle.h"

#include <cstring>

// Overlays and orders text formatting records and gives each distinct one a number. AddStyle looks
// for an equal record by binary search through order, using Compare, while styles keeps the order
// of arrival so that numbers already given stay valid. GetStyle copies defaultStyle and lays the
// numbered style over it with Merge.
uint32_t SEGMENT_STYLE::Merge(const SEGMENT_STYLE &other) {
  uint32_t bits = other.flags;
  if (bits & STYLE_FACE) std::memcpy(font.lfFaceName, other.font.lfFaceName, sizeof(font.lfFaceName));
  if (bits & STYLE_HEIGHT) font.lfHeight = other.font.lfHeight;
  if (bits & STYLE_WEIGHT) font.lfWeight = other.font.lfWeight;
  if (bits & STYLE_ITALIC) font.lfItalic = other.font.lfItalic;
  if (bits & STYLE_UNDERLINE) font.lfUnderline = other.font.lfUnderline;
  if (bits & STYLE_STRIKEOUT) font.lfStrikeOut = other.font.lfStrikeOut;
  if (bits & STYLE_COLOR) color = other.color;
  if (bits & STYLE_COLOR2) color2 = other.color2;
  if (bits & STYLE_EXTRA) extra = other.extra;
  flags |= bits & STYLE_ALL;
  return bits & STYLE_ALL;
}

namespace {
template <class T>
int Difference(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

int CompareFaces(const WCHAR *a, const WCHAR *b) {
  for (size_t i = 0; i < LF_FACESIZE; ++i) {
    if (a[i] != b[i]) return static_cast<uint16_t>(a[i]) < static_cast<uint16_t>(b[i]) ? -1 : 1;
    // Stopping at the shared closing zero keeps leftover characters behind it from making equal
    // names differ.
    if (!a[i]) break;
  }
  return 0;
}
}  // namespace

int SEGMENT_STYLE::Compare(const SEGMENT_STYLE &other) const {
  // Past this test both sides have the same flags, so checking this side's bits is enough below.
  // Parts that are not set never influence the result.
  if (flags != other.flags) return flags < other.flags ? -1 : 1;
  int d = 0;
  if (!d && (flags & STYLE_FACE)) d = CompareFaces(font.lfFaceName, other.font.lfFaceName);
  if (!d && (flags & STYLE_HEIGHT)) d = Difference(font.lfHeight, other.font.lfHeight);
  if (!d && (flags & STYLE_COLOR)) d = Difference(color, other.color);
  if (!d && (flags & STYLE_COLOR2)) d = Difference(color2, other.color2);
  if (!d && (flags & STYLE_WEIGHT)) d = Difference(font.lfWeight, other.font.lfWeight);
  if (!d && (flags & STYLE_ITALIC)) d = Difference(font.lfItalic, other.font.lfItalic);
  if (!d && (flags & STYLE_UNDERLINE)) d = Difference(font.lfUnderline, other.font.lfUnderline);
  if (!d && (flags & STYLE_STRIKEOUT)) d = Difference(font.lfStrikeOut, other.font.lfStrikeOut);
  if (!d && (flags & STYLE_EXTRA)) d = Difference(extra, other.extra);
  return d;
}

CStyleTable::CStyleTable() : defaultStyle{} {}

void CStyleTable::Reset() {
  // Numbers given out before lose their meaning, since the next new style gets 1 again.
  count = 0;
  defaultStyle.flags = 0;
}

void CStyleTable::SetDefaultFont(const LOGFONTW &font) {
  defaultStyle.font = font;
  defaultStyle.flags = STYLE_FONT;
}

uint32_t CStyleTable::AddStyle(const SEGMENT_STYLE &style) {
  if (!style.flags) return 0;
  // The search ends at the first position whose style is not below the new one: either the equal
  // style or the place to insert.
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (styles[order[mid]].Compare(style) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  if (low < count && styles[order[low]].Compare(style) == 0) return order[low] + 1;
  if (count >= styles.Count()) {
    // The size asked for is 32 at count 0 and 96 at count 32. Both arrays grow together because
    // each style needs one entry in order.
    styles.SetSize(2 * count + 32);
    order.SetSize(2 * count + 32);
  }
  styles[count] = style;
  // Only the indexes move, not the records. With order {0, 1} and low 1, the third style makes it
  // {0, 2, 1} and gets number 3.
  std::memmove(&order[low + 1], &order[low], (count - low) * sizeof(uint32_t));
  order[low] = count;
  return ++count;
}

uint32_t CStyleTable::GetStyle(uint32_t n, SEGMENT_STYLE *out) const {
  if (!out) return 0;
  *out = defaultStyle;
  // Number 0 or one past the count leaves the plain default style.
  if (n >= 1 && n <= count) out->Merge(styles[n - 1]);
  return out->flags;
}
