// Look colours: the default look's table, system colours and colour modifiers.
#include "colormath.h"
#include "drawdefault.h"

namespace {
// Turns a colour id, with modifier bits beside the plain number, into a COLORREF. GetColor asks
// the look file first and falls back to BuiltInColor, whose derived colours call GetColor again,
// so a base colour set in the look file carries through to them. GetSystemColor has a similar
// order: look file, fixed replacements, then Windows.
constexpr COLORREF kWhite = 0xFFFFFF;

int MeanOfChannels(COLORREF c) { return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3; }
}  // namespace

bool iDrawFrameDefault::LookFileColor(DWORD id, COLORREF *out) {
  // An entry for the id with its modifiers wins as it stands. Failing that, the plain id's entry
  // is used and the modifiers are computed on it.
  if (lookFile.LookColor(id, out)) return true;
  DWORD modifiers = id & kColorModifierMask;
  if (!modifiers || !lookFile.LookColor(id & kColorIdMask, out)) return false;
  *out = ApplyColorModifiers(modifiers, *out);
  return true;
}

COLORREF iDrawFrameDefault::GetColor(DWORD id) {
  COLORREF color;
  if (LookFileColor(id, &color)) return color;
  return BuiltInColor(id & kColorIdMask, id & kColorModifierMask);
}

COLORREF iDrawFrameDefault::BuiltInColor(DWORD id, DWORD modifiers) {
  // The built-in cases refer to one another through GetColor, so a new case must not lead back to
  // itself. The chains end in constants or system colours, as 10 goes to 36, then 3, then the
  // highlight.
  auto face = [this] { return GetColor(15); };
  switch (id) {
    case 1:
    case 2:
      // This reads the Windows colour directly, past the look file's system colours.
      return look::Saturate(GetSysColor(COLOR_ACTIVECAPTION), 40, -10, !lookForm);
    case 3:
      return GetSystemColor(COLOR_HIGHLIGHT);
    case 4:
      // The text colour follows the brightness of colour 36. With the built-in highlight 0xB48246,
      // a shade of 90 gives the channels 237, 243 and 248, mean 242, so the text is black.
      return MeanOfChannels(GetColor(36)) < 161 ? GetSystemColor(COLOR_HIGHLIGHTTEXT) : 0x000000;
    case 5:
      return look::Scale(face(), GetScale(3));
    case 6:
      return look::Scale(face(), GetScale(4));
    case 7:
      return 0xDEC4B0;
    case 8:
      return 0xE0E0FF;
    case 9:
      return GetSystemColor(COLOR_WINDOWTEXT);
    case 10:
      return GetColor(36);
    case 11:
      return ApplyColorModifiers(modifiers, face());
    case 12:
      // Colour 11 is fetched without modifiers, so they take effect once, after the scaling. Cases
      // 11 to 15 are the ones that use the modifiers.
      return ApplyColorModifiers(modifiers, look::Scale(GetColor(11), GetScale(3)));
    case 13:
      return ApplyColorModifiers(modifiers, look::Scale(GetColor(11), GetScale(4)));
    case 14:
      return ApplyColorModifiers(modifiers, GetSystemColor(COLOR_WINDOWTEXT));
    case 15:
      return ApplyColorModifiers(modifiers, kWhite);
    case 16:
    case 20:
    case 22:
      return kWhite;
    case 17:
      return 0x000000;
    case 18:
      return 0xF3F3F3;
    case 19:
      return 0x7B67C2;
    case 21:
      return 0xE0E0E0;
    case 23:
      return look::Scale(face(), GetScale(5));
    case 24:
      return look::Scale(face(), GetScale(6));
    case 25:
      return look::Shade(face(), 8);
    case 26:
      // On the built-in white face this gives channels of 235, while the positive shades leave
      // white as it is.
      return look::Shade(face(), -8);
    case 27:
      return look::Shade(face(), 10);
    case 28:
      return look::Shade(face(), -10);
    case 29:
    case 32:
      return GetSystemColor(COLOR_WINDOW);
    case 30:
      return GetColor(25);
    case 31:
      return GetColor(26);
    case 33:
      return look::Shade(GetSystemColor(COLOR_WINDOW), -10);
    case 34:
      return look::Shade(GetSystemColor(COLOR_WINDOW), -8);
    case 35:
      return look::Shade(GetSystemColor(COLOR_WINDOWTEXT), 8);
    case 36:
      return look::Shade(GetColor(3), 90);
    case 37:
      return look::Shade(GetColor(3), 80);
    case 38:
      return look::Shade(GetColor(3), 50);
    default:
      return 0xDEDEDE;
  }
}

COLORREF iDrawFrameDefault::GetSystemColor(int index) {
  COLORREF color;
  // The look file takes an unsigned index, so a negative one must not reach it.
  if (index >= 0 && lookFile.SystemColor(static_cast<DWORD>(index), &color)) return color;
  switch (index) {
    case COLOR_MENU:
    case COLOR_HIGHLIGHTTEXT:
      return kWhite;
    case COLOR_HIGHLIGHT:
      return 0xB48246;
    case COLOR_BTNFACE:
      return GetColor(15);
    default:
      return GetSysColor(index);
  }
}

COLORREF iDrawFrameDefault::ApplyColorModifiers(DWORD modifiers, COLORREF color) {
  // The fade toward colour 8 comes before the darkening, so a colour with both bits is darkened as
  // a mixture. Colour 8 is requested without modifiers, which keeps this call from repeating
  // itself.
  if (modifiers & kColorDisabled) color = look::Mix(color, GetColor(8), look::WeightOf(GetScale(2)));
  // The no-darken bit wins when both are set.
  if ((modifiers & kColorDarken) && !(modifiers & kColorNoDarken)) color = look::Scale(color, GetScale(14));
  return color;
}
