// Fonts: the pinned fontconfig set, Windows face-name substitution, realized faces and their metrics.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/cairo_ptr.h"
#include <win32/gdi.h>

namespace qv::gdi {

// The pango context over the private font map; every layout of the GDI layer comes from it.
// Pango's contexts, font maps and layouts are not thread-safe, and text is measured and drawn
// from any thread (the check run's workers among them): every pango call of the GDI layer,
// layouts made from this context included, runs with the lock of LockPango() held.
PangoContext *SharedContext();
std::unique_lock<std::mutex> LockPango();
// A layout of the shared context; it is released with the pango lock held.
struct SharedLayoutRelease { void operator()(PangoLayout *layout) const; };
using SharedLayoutPtr = std::unique_ptr<PangoLayout, SharedLayoutRelease>;
// The fontconfig family a Windows face name (and pitch/family hint) is drawn with.
std::string MapFace(const std::u16string &face, BYTE pitch_and_family);
// The family a face name itself names (a Windows name or a pinned family), without the
// pitch-and-family fallback; empty when the set has no such face.
std::string KnownFace(const std::u16string &face);
// The families of the pinned set, and the Windows names that map onto them.
std::vector<std::string> PinnedFamilies();
std::vector<std::u16string> WindowsFaceNames();

class FontFace {
 public:
  explicit FontFace(const LOGFONTW &log);
  FontFace(const FontFace &) = delete;
  FontFace &operator=(const FontFace &) = delete;

  // Advance of one character in pixels (integers, as GDI measures).
  int Advance(char32_t c);
  // Sum of advances of UTF-16 text (surrogate pairs count once, on their first unit).
  int Extent(const char16_t *text, int count);

  FontDescPtr desc;
  AttrListPtr attrs;
  std::u16string face;   // the name GetTextFaceW reports
  std::string family;    // what draws it
  double em = 0;         // pixels
  int ascent = 0, descent = 0, height = 0, internal_leading = 0, external_leading = 0;
  int ave_width = 0, max_width = 0, weight = FW_NORMAL;
  int underline_pos = 0, underline_thickness = 1, strike_pos = 0;
  bool italic = false, underline = false, strikeout = false, fixed_pitch = false;
  int escapement = 0;  // tenths of a degree
  BYTE charset = DEFAULT_CHARSET, pitch_and_family = 0;

 private:
  int Measure(char32_t c);  // pango lock held
  std::mutex lock_;
  std::array<int, 256> low_{};
  std::unordered_map<char32_t, int> high_;
  SharedLayoutPtr probe_;
};

std::shared_ptr<FontFace> Realize(const LOGFONTW &log);

}  // namespace qv::gdi
