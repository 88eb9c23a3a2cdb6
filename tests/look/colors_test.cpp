// Look colours of the default and the classic look, the colour operations and the look file.
#include <vector>
#include "support.h"
#include "support/test_names.h"

namespace looktest {
namespace {

// The default look's colour table written out from its definition, for a face colour and
// system colours given; ids proper with their modifiers.
struct Reference {
  // The classic look takes its own table only for ids without modifiers, and goes on to the
  // default definitions for the rest.
  bool classic;
  // The default look puts fixed colours in place of the system's menu, highlight and highlight
  // text, and its own id 15 in place of the button face. The classic look takes the system's
  // values unchanged.
  COLORREF Sys(int i) const {
    if (classic) return GetSysColor(i);
    if (i == COLOR_MENU || i == COLOR_HIGHLIGHTTEXT) return 0xFFFFFF;
    if (i == COLOR_HIGHLIGHT) return 0xB48246;
    if (i == COLOR_BTNFACE) return Color(15);
    return GetSysColor(i);
  }
  COLORREF Modified(DWORD mods, COLORREF c) const {
    // The order matters: the disabled mix comes first and the darkening to 90 percent works on its
    // result. The bit 0x20000000 only cancels the darkening, never the mix.
    if (mods & 0x04000000) c = RefMix(c, 0xE0E0FF, 178);
    if ((mods & 0x40000000) && !(mods & 0x20000000)) c = RefScale(c, 0.9);
    return c;
  }
  COLORREF Color(DWORD full) const {
    // The lower 26 bits are the id and the upper six the modifiers: 0x0400000F splits into id 15
    // and the disabled bit.
    DWORD id = full & 0x03FFFFFF, mods = full & 0xFC000000;
    // With any modifier set this table is skipped, so a disabled classic face starts from the
    // default look's white and not from the button face. Ids not listed here also go on to the
    // second switch.
    if (classic && !mods) {
      switch (id) {
        case 1: case 2: return GetSysColor(COLOR_BTNTEXT);
        case 3: case 36: case 37: case 38: return GetSysColor(COLOR_HIGHLIGHT);
        case 4: return GetSysColor(COLOR_HIGHLIGHTTEXT);
        case 5: case 6: case 15: case 23: case 24: case 29: case 30: case 34: return GetSysColor(COLOR_BTNFACE);
        case 25: return GetSysColor(COLOR_BTNHIGHLIGHT);
        case 26: return GetSysColor(COLOR_BTNSHADOW);
        case 27: return GetSysColor(COLOR_3DLIGHT);
        case 28: return GetSysColor(COLOR_3DDKSHADOW);
        case 31: return GetSysColor(COLOR_WINDOWFRAME);
        case 32: case 33: return GetSysColor(COLOR_SCROLLBAR);
        case 35: return GetSysColor(COLOR_GRAYTEXT);
        default: break;
      }
    }
    // The face is taken without modifiers, so colours derived from it, such as 5, 6 and 23 to 28,
    // are the same whether or not a modifier was asked for. Only ids 11 to 15 apply them.
    auto face = [this] { return Color(15); };
    switch (id) {
      case 1: case 2: return RefSaturate(GetSysColor(COLOR_ACTIVECAPTION), 40, -10);
      case 3: return Sys(13);
      case 4: {
        COLORREF c = Color(36);
        // Text on colour 36 is light on a dark ground and black on a light one. The mean is an
        // integer division: channels adding up to 482 give 160 and the light text, 483 gives 161
        // and black.
        return ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3 < 161 ? Sys(14) : 0;
      }
      case 5: return RefScale(face(), 1.05);
      case 6: return RefScale(face(), 0.95);
      case 7: return 0xDEC4B0;
      case 8: return 0xE0E0FF;
      case 9: return Sys(8);
      case 10: return Color(36);
      case 11: return Modified(mods, face());
      // Color(11) is asked for without modifiers, so they are applied once, after the scaling.
      // Passing them on would mix or darken the colour twice.
      case 12: return Modified(mods, RefScale(Color(11), 1.05));
      case 13: return Modified(mods, RefScale(Color(11), 0.95));
      case 14: return Modified(mods, Sys(8));
      case 15: return Modified(mods, 0xFFFFFF);
      case 16: case 20: case 22: return 0xFFFFFF;
      case 17: return 0;
      case 18: return 0xF3F3F3;
      case 19: return 0x7B67C2;
      case 21: return 0xE0E0E0;
      case 23: return RefScale(face(), 2.0);
      case 24: return RefScale(face(), 0.5);
      case 25: return RefShade(face(), 8);
      case 26: return RefShade(face(), -8);
      case 27: return RefShade(face(), 10);
      case 28: return RefShade(face(), -10);
      case 29: case 32: return Sys(5);
      case 30: return Color(25);
      case 31: return Color(26);
      case 33: return RefShade(Sys(5), -10);
      case 34: return RefShade(Sys(5), -8);
      case 35: return RefShade(Sys(8), 8);
      // Ids 36 to 38 are three shades of id 3, so a change of the highlight moves them together,
      // and through 36 also ids 4 and 10.
      case 36: return RefShade(Color(3), 90);
      case 37: return RefShade(Color(3), 80);
      case 38: return RefShade(Color(3), 50);
      // Ids 1 to 38 all have a case above, so the loop in the test never gets here.
      default: return 0xDEDEDE;
    }
  }
};

struct ColorCase {
  std::string name;
  bool classic;
  DWORD modifiers;
};

class LookColors : public testing::TestWithParam<ColorCase> {};

TEST_P(LookColors, EveryIdMatchesItsDefinition) {
  const ColorCase &c = GetParam();
  Look<iDrawFrameLook> plain;
  Look<iDrawFrameW95> classic;
  // The cast gives both branches of the conditional one pointer type, the base the two looks
  // share.
  iDrawFrameDefault *look = c.classic ? static_cast<iDrawFrameDefault *>(classic.get()) : plain.get();
  Reference reference{c.classic};
  for (DWORD id = 1; id <= 38; ++id) {
    DWORD full = id | c.modifiers;
    EXPECT_EQ(reference.Color(full), look->GetColor(full)) << "id " << id;
  }
}

// 0x60000000 holds the darkening bit and the bit that cancels it, so ids 11 to 15 must come out as
// in the plain case. 0x44000000 has both the mix and the darkening, which checks their order.
INSTANTIATE_TEST_SUITE_P(Looks, LookColors,
                         testing::Values(ColorCase{"default_plain", false, 0},
                                         ColorCase{"default_disabled", false, 0x04000000},
                                         ColorCase{"default_darkened", false, 0x40000000},
                                         ColorCase{"default_darkening_suppressed", false, 0x60000000},
                                         ColorCase{"classic_plain", true, 0},
                                         ColorCase{"classic_disabled", true, 0x04000000},
                                         ColorCase{"classic_disabled_darkened", true, 0x44000000}),
                         qvtest::ByName);

// The default face is white, so lightening by 8 or 10 has no room and both stay white. Darkening
// shows the percentages: 0xEB is 235, about 92 percent of 255, and 0xE5 is 229, about 90 percent.
TEST(LookColors, WhiteFaceGivesTheEdgeColours) {
  Look<iDrawFrameLook> look;
  EXPECT_EQ(0xFFFFFFu, look->GetColor(25));
  EXPECT_EQ(0xEBEBEBu, look->GetColor(26));
  EXPECT_EQ(0xFFFFFFu, look->GetColor(27));
  EXPECT_EQ(0xE5E5E5u, look->GetColor(28));
}

// The expected mix starts from white, because a modifier leads past the classic table.
TEST(LookColors, ClassicFaceIsTheButtonFaceButItsDisabledVariantIsDerived) {
  Look<iDrawFrameW95> look;
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), look->GetColor(15));
  EXPECT_EQ(RefMix(0xFFFFFF, 0xE0E0FF, 178), look->GetColor(15 | 0x04000000));
}

struct ArithmeticCase {
  std::string name;
  int op;  // 0 shade, 1 saturate, 2 blend
  // The second colour is used by blending alone.
  COLORREF a, b;
  // p is the percentage of each operation; q is the lightness change and is used by saturating
  // alone.
  int p, q;
  COLORREF expected;
};

class ColorArithmetic : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(ColorArithmetic, Answers) {
  const ArithmeticCase &c = GetParam();
  Look<iDrawFrameLook> look;
  // The top byte is set, which no expected colour has, so a call that leaves the output unwritten
  // is noticed.
  COLORREF out = 0xDEADBEEF;
  HRESULT hr = c.op == 0   ? look->ShadeColor(c.a, &out, c.p)
               : c.op == 1 ? look->SaturateColor(c.a, &out, c.p, c.q)
                           : look->BlendColors(c.a, c.b, &out, c.p);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(c.expected, out);
}

// Results are clamped per channel, not by limiting the percentage: blending 0x40 towards 0xC0 by
// 300 gives 64 + 3 * 128 = 448, hence 255, where a limit of 100 would stop at 0xC0. A grey has no
// saturation to change, so 0x80 at -20 is just 128 * 0.8 = 102, or 0x66. INT_MIN is there because
// its negation does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Edges, ColorArithmetic,
    testing::Values(ArithmeticCase{"shade_black_up_50", 0, 0, 0, 50, 0, 0x808080},
                    ArithmeticCase{"shade_grey_down_50", 0, 0x808080, 0, -50, 0, 0x404040},
                    ArithmeticCase{"shade_zero_keeps", 0, 0x123456, 0, 0, 0, 0x123456},
                    ArithmeticCase{"shade_beyond_100_is_white", 0, 0x102030, 0, 150, 0, 0xFFFFFF},
                    ArithmeticCase{"shade_beyond_minus_100_is_black", 0, 0x102030, 0, -150, 0, 0x000000},
                    ArithmeticCase{"shade_extreme_percent", 0, 0x102030, 0, INT_MIN, 0, 0x000000},
                    ArithmeticCase{"blend_half", 2, 0, 0xFFFFFF, 50, 0, 0x808080},
                    ArithmeticCase{"blend_none", 2, 0x112233, 0xFFFFFF, 0, 0, 0x112233},
                    ArithmeticCase{"blend_all", 2, 0x112233, 0xFFFFFF, 100, 0, 0xFFFFFF},
                    ArithmeticCase{"blend_beyond_clamps", 2, 0x404040, 0xC0C0C0, 300, 0, 0xFFFFFF},
                    ArithmeticCase{"saturate_grey_only_lightness", 1, 0x808080, 0, 70, -20, 0x666666},
                    ArithmeticCase{"saturate_full_channel_only_lightness", 1, 0x10FF40, 0, 70, 10, RefShade(0x10FF40, 10)},
                    ArithmeticCase{"saturate_strong_colour_clamps", 1, 0x0A0AF0, 0, 400, 0, 0x0000FF},
                    ArithmeticCase{"saturate_ordinary", 1, 0x4080C0, 0, 40, -10, RefSaturate(0x4080C0, 40, -10)}),
    qvtest::ByName);

TEST(LookFile, FaceOverrideIsFollowedByItsDerivedColours) {
  Look<iDrawFrameLook> look;
  // Keys are ids in hexadecimal, so 0000000f is id 15. The colours checked below have no entries
  // and must be computed from the green face, not from the built-in white.
  look->UseLookFile(WriteLookFile("green", "[dfcc]\n0000000f=0x00ff00\n"));
  EXPECT_EQ(0x00FF00u, look->GetColor(15));
  EXPECT_EQ(RefShade(0x00FF00, 8), look->GetColor(25));
  EXPECT_EQ(RefShade(0x00FF00, -10), look->GetColor(28));
  EXPECT_EQ(RefScale(0x00FF00, 1.05), look->GetColor(5));
  EXPECT_EQ(0x00FF00u, look->GetColor(11));
  // The disabled variant without an entry of its own: the entry of 15 with the modifier applied.
  EXPECT_EQ(RefMix(0x00FF00, 0xE0E0FF, 178), look->GetColor(15 | 0x04000000));
  EXPECT_EQ(0x00FF00u, look->GetSystemColor(COLOR_BTNFACE));
}

TEST(LookFile, DisabledEntryOverridesOnlyTheDisabledVariant) {
  Look<iDrawFrameLook> look;
  // The key holds the modifier bit together with the id, and the value is decimal: 255 is
  // 0x0000FF, red in a COLORREF. Id 11, which follows the plain face, must stay white.
  look->UseLookFile(WriteLookFile("disabled", "[dfcc]\n0400000f=255\n"));
  EXPECT_EQ(0xFFFFFFu, look->GetColor(15));
  EXPECT_EQ(0x0000FFu, look->GetColor(15 | 0x04000000));
  EXPECT_EQ(0xFFFFFFu, look->GetColor(11));
}

TEST(LookFile, AbsentAndUnusableColoursFallBack) {
  Look<iDrawFrameLook> look;
  // Ids 16 to 19 get a negative number, an all-ones value, a word and a number beyond 32 bits.
  // Each must leave the built-in colour standing.
  look->UseLookFile(WriteLookFile("badcolours", "[dfcc]\n00000010=-1\n00000011=0xffffffff\n00000012=green\n"
                                                "00000013=0x1ffffffff\n[sysc]\n00000008=0x0000ff\n"));
  EXPECT_EQ(0xFFFFFFu, look->GetColor(16));
  EXPECT_EQ(0x000000u, look->GetColor(17));
  EXPECT_EQ(0xF3F3F3u, look->GetColor(18));
  EXPECT_EQ(0x7B67C2u, look->GetColor(19));
  EXPECT_EQ(0x0000FFu, look->GetSystemColor(COLOR_WINDOWTEXT));
  // Id 9 is defined as system colour 8, so the entry in the sysc section reaches it too.
  EXPECT_EQ(0x0000FFu, look->GetColor(9));
}

}  // namespace
}  // namespace looktest
