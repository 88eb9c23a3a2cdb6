// GDI text in every script of the system's translations: real glyphs from the fallback fonts
// (never the missing-glyph box), ink where it is drawn, the Latin faces as they were; and lone
// surrogates measured as the replacement character they are drawn as.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "support/script_samples.h"

#include <win32/wstring.h>

namespace {

// A character the fonts lack draws as a box as wide as that of any other missing character of
// the plane (U+E000, private use, is in no font): the characters of a text that measure
// otherwise have glyphs of their own.
TEST(GdiScripts, EachScriptDrawsItsOwnGlyphsAndInk) {
  for (const char16_t *faceName : {u"Tahoma", u"Times New Roman", u"Courier New"}) {
    for (const auto &sample : qvtest::kScriptSamples) {
      SCOPED_TRACE(testing::Message() << sample.name << " in " << qv::ToUtf8(faceName));
      LOGFONTW lf = gditest::Font(faceName, -16);
      gditest::Canvas c(500, 30);
      HFONT font = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(c.dc(), font);
      INT box = 0;
      ASSERT_TRUE(GetCharWidth32W(c.dc(), 0xE000, 0xE000, &box));
      int letters = 0, boxed = 0;
      for (char16_t ch : sample.text) {
        if (ch == u' ' || ch == u':') continue;
        INT width = 0;
        GetCharWidth32W(c.dc(), ch, ch, &width);
        ++letters;
        boxed += width == box;
      }
      ExtTextOutW(c.dc(), 2, 2, 0, nullptr, sample.text.data(), UINT(sample.text.size()), nullptr);
      SelectObject(c.dc(), old);
      DeleteObject(font);
      EXPECT_LT(boxed * 3, letters) << boxed << " of " << letters << " characters measure as the missing box";
      int ink = 0;
      for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) ink += c.At(x, y) != RGB(255, 255, 255);
      EXPECT_GT(ink, 50);
    }
  }
}

// The Latin faces are chosen as before: the fallback fonts are not listed as faces.
TEST(GdiScripts, TheFallbackFontsAreNoFacesOfTheirOwn) {
  gditest::Canvas c(2, 2);
  int listed = 0;
  LOGFONTW lf = gditest::Font(u"", 0);
  EnumFontFamiliesExW(c.dc(), &lf, [](const LOGFONTW *font, const TEXTMETRICW *, DWORD, LPARAM p) {
    std::u16string name(font->lfFaceName);
    if (name.rfind(u"Noto", 0) == 0) ++*reinterpret_cast<int *>(p);
    return 1;
  }, reinterpret_cast<LPARAM>(&listed), 0);
  EXPECT_EQ(listed, 0);
}

TEST(GdiScripts, LoneSurrogatesMeasureAsTheReplacementCharacter) {
  gditest::Canvas c(50, 20);
  LOGFONTW lf = gditest::Font(u"Arial", -13);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), font);
  auto extent = [&](const std::u16string &text) {
    SIZE size{};
    GetTextExtentPoint32W(c.dc(), text.data(), int(text.size()), &size);
    return size.cx;
  };
  const LONG replacement = extent(u"\uFFFD");
  EXPECT_GT(replacement, 0);
  const std::u16string lone[] = {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDFFF))};
  for (const std::u16string &text : lone) {
    EXPECT_EQ(extent(text), replacement);
    INT width = -1;
    ASSERT_TRUE(GetCharWidth32W(c.dc(), text[0], text[0], &width));
    EXPECT_EQ(width, replacement);
  }
  std::u16string mixed = u"a";
  mixed += char16_t(0xDC00);
  mixed += u"b";
  EXPECT_EQ(extent(mixed), extent(u"a\uFFFDb"));
  SelectObject(c.dc(), old);
  DeleteObject(font);
}

}  // namespace
