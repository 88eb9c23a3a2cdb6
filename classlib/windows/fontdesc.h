// A font description with a cached font (a size factor and style bits over a LOGFONTW),
// and fonts made from the desktop's window-metrics fonts.
#pragma once
#include <win32/win32.h>

constexpr DWORD FONTDESC_ITALIC = 1;
constexpr DWORD FONTDESC_BOLD = 2;
constexpr DWORD FONTDESC_UNDERLINE = 4;

class CFontDesc {
 public:
  CFontDesc() { Reset(); }
  ~CFontDesc();
  CFontDesc(const CFontDesc &) = delete;
  CFontDesc &operator=(const CFontDesc &) = delete;

  // No style bits, factor 1.0, no cached font, the record of the stock ANSI_VAR_FONT.
  void Reset();
  // Drops the cached font and takes the font's record; GetObjectW's answer.
  int SetFromFont(HFONT font);
  // Made once (and kept): the record with its height times the factor (truncated toward
  // zero), weight 700 with the bold bit else 400, italic and underline from their bits.
  HFONT GetFont();
  // Drops the cached font, so that the next GetFont makes it again.
  void Invalidate();

  HFONT font = nullptr;
  LOGFONTW logFont{};
  double factor = 1.0;
  DWORD style = 0;
};

// Deletes the GDI object a pointer holds, when there is one, and clears the pointer.
void ReleaseGdiObject(HGDIOBJ *object);
template <class T>
void ReleaseGdiObject(T **object) {
  HGDIOBJ held = *object;
  ReleaseGdiObject(&held);
  *object = nullptr;
}

// A font from the window-metrics font of the index (0 menu, 1 status, 2 icon, 3 message);
// toggleBold makes 800 of a 700 weight and 700 of any other; underline sets the underline.
// No font (null) when the metrics font cannot be read. Answers the font, also in *out.
HFONT CreateSystemFont(HFONT *out, int index, BOOL toggleBold, BOOL underline);
