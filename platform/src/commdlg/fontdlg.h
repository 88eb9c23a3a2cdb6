// The font dialog: its state and the pieces its procedure is made of.
#pragma once
#include <string>
#include <vector>

#include "commdlg/common.h"

namespace qv::commdlg {

enum : int {
  kStrikeCheck = 0x0410,
  kUnderlineCheck = 0x0411,
  kFaceCombo = 0x0470,
  kStyleCombo = 0x0471,
  kSizeCombo = 0x0472,
  kColorCombo = 0x0473,
  kScriptCombo = 0x0474,
  kSample = 0x0444,
};

struct Face {
  std::u16string name;
  BYTE pitchAndFamily = 0;
};

struct FontDialog {
  CHOOSEFONTW *cf = nullptr;
  HWND dialog = nullptr;
  std::vector<Face> faces;
  int dpi = 96;
  bool answered = false;
  FontAnswer answer;
};

// ---- values (fontdlg_values.cpp) ----
std::vector<Face> ListFaces(DWORD flags);
// Fills the combo boxes; the style, size, colour and script lists.
void FillLists(FontDialog &d);
// Shows a LOGFONTW (and colour) in the controls.
void ShowFont(FontDialog &d, const LOGFONTW &font, COLORREF color);
// Reads the controls into a LOGFONTW and a size in tenths of a point; false (with a message
// box) when they name no usable font.
bool ReadFont(FontDialog &d, LOGFONTW &font, int &tenths, bool ask);
COLORREF ChosenColor(const FontDialog &d);

}  // namespace qv::commdlg
