// The font picker and the font holder: a user-chosen font kept with the LOGFONTW it was made
// from, stored in settings as a binary value of 92 bytes.
#pragma once
#include <win32/win32.h>

#include "objects/arr.h"

// The system's font dialog initialised from and answering into `font`.
class bFontSelect {
 public:
  explicit bFontSelect(HWND owner);
  virtual ~bFontSelect() = default;
  // ChooseFontW's answer (0 when cancelled); the choice is in `font`.
  virtual BOOL DoModal();

  LOGFONTW font{};
  CHOOSEFONTW choose{};
};

class CLogFont {
 public:
  static constexpr UINT kSize = sizeof(LOGFONTW);  // 92

  CLogFont();
  ~CLogFont();
  CLogFont(const CLogFont &) = delete;
  CLogFont &operator=(const CLogFont &) = delete;

  // Back to Arial of height -17 at scale 1, or to the interface font of the host's
  // frame-drawing object when the host has one.
  void Reset(IUnknown *host = nullptr);
  // Still owned by the holder.
  HFONT GetHFont() const { return font_; }
  const LOGFONTW &GetLogFont() const { return logFont_; }
  // The array holds exactly the 92 bytes of the record afterwards; 92.
  UINT Save(tArr<BYTE> &bytes) const;
  // 92 when the first 92 bytes made a font (then kept), else 0 and nothing changes.
  UINT Load(const void *data, UINT size);
  // A new font from the record when it differs from the held one (the old font deleted,
  // both kept); 1 when a new font was made, 0 otherwise (also for a null record or a
  // failed creation).
  int Update(const LOGFONTW *logFont);
  // The font dialog over the owner; true when a font was chosen and taken.
  bool Choose(HWND owner);
  // The font is made again with its height multiplied by the factor (truncated); the
  // record keeps the unscaled height. Reset goes back to 1.
  void SetScale(double factor);
  double GetScale() const { return scale_; }
  // The record of the font (when it can be read) becomes this one's; false otherwise.
  bool SetFromFont(HFONT font);

 private:
  HFONT MakeFont(const LOGFONTW &record) const;

  HFONT font_ = nullptr;
  LOGFONTW logFont_{};
  double scale_ = 1.0;
};
