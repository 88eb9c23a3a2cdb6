// Fonts and text: LOGFONT height rules, stable metrics, extents, DrawTextW layouts and ellipses.
#include <cstring>
#include <gtest/gtest.h>

#include "gdi_support.h"

namespace {

// Checks how fonts are measured and how text is laid out: heights, widths, wrapping, ellipses,
// alignment and the list of faces. Measure realizes a font on a small canvas of its own and hands
// back plain numbers, for tests that compare fonts. Tests on the fixture call Use first, which
// selects a font into the shared canvas until TearDown. Expected values are often relations
// between two measurements, such as a multiple of the line height; the fixed metrics have one
// table to themselves.
struct Metrics {
  LONG height, ascent, descent, ave;
};

// The numbers are copied out before the font goes. A failed call is reported but does not stop the
// test; the zeroed structure then gives zeros.
Metrics Measure(const LOGFONTW &lf) {
  gditest::Canvas c(4, 4);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc(), f);
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(c.dc(), &tm));
  SelectObject(c.dc(), old);
  DeleteObject(f);
  return {tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmAveCharWidth};
}

// Holds one font selected for the length of a test. Call Use once per test: a second call would
// overwrite font_ and old_, and TearDown could no longer restore the first state or delete the
// first font.
class FontOnCanvas : public ::testing::Test {
 protected:
  void Use(const char16_t *face, LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW lf = gditest::Font(face, height, weight);
    font_ = CreateFontIndirectW(&lf);
    old_ = SelectObject(c_.dc(), font_);
  }
  // Runs even when an ASSERT has left the test body early. The old font goes back first, because a
  // selected font cannot be deleted.
  void TearDown() override {
    if (font_) {
      SelectObject(c_.dc(), old_);
      DeleteObject(font_);
    }
  }
  gditest::Canvas c_{200, 100};
  // Stays null in a test that never calls Use, which tells TearDown there is nothing to undo.
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST(Fonts, NegativeHeightIsCharacterHeightPositiveIsCell) {
  // A negative height sets the character height without the internal leading, so the cell comes
  // out taller than 20; a positive one sets the whole cell.
  Metrics neg = Measure(gditest::Font(u"Arial", -20));
  Metrics pos = Measure(gditest::Font(u"Arial", 20));
  EXPECT_EQ(pos.height, 20);
  EXPECT_GT(neg.height, 20);
}

// The pinned fonts make these numbers the same on every machine; a change here changes every layout.
TEST(Fonts, MetricsAreStable) {
  struct Case {
    const char16_t *face;
    LONG height;
    // In the order height, ascent, descent, average width. Height is ascent plus descent in each
    // row, as in 10 + 3 = 13.
    Metrics expected;
  } cases[] = {
      {u"MS Shell Dlg", -11, {13, 10, 3, 5}},
      {u"Segoe UI", -12, {14, 11, 3, 6}},
      {u"Courier New", -13, {15, 11, 4, 8}},
      {u"Times New Roman", 16, {16, 13, 3, 6}},
  };
  for (auto &c : cases) {
    Metrics m = Measure(gditest::Font(c.face, c.height));
    // A second font from the same description: the result must not depend on whether the face was
    // realized before.
    Metrics again = Measure(gditest::Font(c.face, c.height));
    EXPECT_EQ(m.height, again.height);
    EXPECT_EQ(m.height, c.expected.height) << qv::ToUtf8(c.face);
    EXPECT_EQ(m.ascent, c.expected.ascent) << qv::ToUtf8(c.face);
    EXPECT_EQ(m.descent, c.expected.descent) << qv::ToUtf8(c.face);
    EXPECT_EQ(m.ave, c.expected.ave) << qv::ToUtf8(c.face);
  }
}

TEST_F(FontOnCanvas, ExtentIsTheSumOfCharacterWidths) {
  Use(u"Tahoma", -11);
  const char16_t text[] = u"Quality assurance";
  int n = int(std::char_traits<char16_t>::length(text));
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32W(c_.dc(), text, n, &size));
  // The extent must equal the plain sum of whole-pixel widths, so kerning between pairs or
  // rounding over the whole string would break this.
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    INT w;
    GetCharWidth32W(c_.dc(), text[i], text[i], &w);
    sum += w;
  }
  EXPECT_EQ(size.cx, sum);
  INT fit = 0, dx[32];
  // Asks how many characters fit into half the width. dx holds running extents, so dx[fit - 1] is
  // the width of the first fit characters.
  GetTextExtentExPointW(c_.dc(), text, n, size.cx / 2, &fit, dx, nullptr);
  EXPECT_GT(fit, 0);
  EXPECT_LT(fit, n);
  EXPECT_LE(dx[fit - 1], size.cx / 2);
  EXPECT_GT(dx[fit], size.cx / 2);
  WCHAR face[LF_FACESIZE];
  // Six letters and the terminator.
  EXPECT_EQ(GetTextFaceW(c_.dc(), LF_FACESIZE, face), 7);
  EXPECT_EQ(std::u16string(face), u"Tahoma");
  SetTextCharacterExtra(c_.dc(), 2);
  SIZE wider;
  GetTextExtentPoint32W(c_.dc(), text, n, &wider);
  // The extra space follows each character, the last included: 17 characters add 34 pixels.
  EXPECT_EQ(wider.cx, size.cx + 2 * n);
}

TEST_F(FontOnCanvas, DrawTextCalcRectWrapsWords) {
  Use(u"MS Shell Dlg", -11);
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc(), &tm);
  // Only the width limits the layout; with DT_CALCRECT the empty height is no limit, and nothing
  // is drawn.
  RECT r{0, 0, 60, 0};
  int h = DrawTextW(c_.dc(), u"one two three four five six", -1, &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h % tm.tmHeight, 0);
  EXPECT_GE(h / tm.tmHeight, 3);
  EXPECT_LE(r.right, 60);
  RECT single{0, 0, 0, 0};
  DrawTextW(c_.dc(), u"a&bc", -1, &single, DT_CALCRECT | DT_SINGLELINE);
  SIZE abc;
  GetTextExtentPoint32W(c_.dc(), u"abc", 3, &abc);
  EXPECT_EQ(single.right, abc.cx);  // the prefix character takes no room
  RECT literal{0, 0, 0, 0};
  // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
  DrawTextW(c_.dc(), u"a&bc", -1, &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(literal.right, abc.cx);
}

TEST_F(FontOnCanvas, EllipsesAndModifyString) {
  Use(u"MS Shell Dlg", -11);
  // DT_MODIFYSTRING writes the shortened text back, so the text must be in a writable array with
  // room to spare, not in a literal.
  WCHAR buf[64] = u"A rather long caption that will not fit";
  RECT r{0, 0, 80, 20};
  DrawTextW(c_.dc(), buf, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  std::u16string shown(buf);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
  SIZE s;
  GetTextExtentPoint32W(c_.dc(), buf, int(shown.size()), &s);
  EXPECT_LE(s.cx, 80);
  WCHAR path[128] = u"C:\\Projects\\Quality\\Translations\\German\\report.xml";
  RECT pr{0, 0, 120, 20};
  DrawTextW(c_.dc(), path, -1, &pr, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  std::u16string p(path);
  EXPECT_NE(p.find(u"..."), std::u16string::npos);
  // The last 11 characters are the backslash and the file name: a path is shortened in the middle,
  // keeping its drive and its last part.
  EXPECT_EQ(p.substr(p.size() - 11), u"\\report.xml");
  EXPECT_EQ(p.substr(0, 2), u"C:");
}

TEST_F(FontOnCanvas, DrawTextAlignsAndReturnsHeight) {
  Use(u"Arial", -12);
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc(), &tm);
  RECT r{0, 0, 200, 100};
  // For bottom-aligned text the answer is the distance from the rectangle's top to the text's
  // bottom, here the full 100, not the line height.
  EXPECT_EQ(DrawTextW(c_.dc(), u"x", 1, &r, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT), 100);
  EXPECT_EQ(DrawTextW(c_.dc(), u"two\nlines", -1, &r, 0), 2 * tm.tmHeight);
  // Something was drawn near the bottom-right corner and nothing at the top-right.
  bool ink = false;
  // Searches the last line's height of rows in the rightmost 15 columns.
  for (int y = 100 - tm.tmHeight; y < 100; ++y)
    for (int x = 185; x < 200; ++x) ink = ink || c_.At(x, y) != RGB(255, 255, 255);
  EXPECT_TRUE(ink);
  EXPECT_EQ(c_.At(199, 0), RGB(255, 255, 255));
}

TEST(Fonts, EnumerationFindsWindowsNamesAndPinnedFamilies) {
  gditest::Canvas c(2, 2);
  auto count = [&](const char16_t *face) {
    LOGFONTW lf = gditest::Font(face, 0);
    int found = 0;
    EnumFontFamiliesExW(c.dc(), &lf, [](const LOGFONTW *, const TEXTMETRICW *, DWORD type, LPARAM p) {
      ++*reinterpret_cast<int *>(p);
      // Answering 0 stops the enumeration, so a face of another type ends the count there.
      return int(type == TRUETYPE_FONTTYPE);
    }, reinterpret_cast<LPARAM>(&found), 0);
    return found;
  };
  EXPECT_EQ(count(u"Arial"), 1);
  EXPECT_EQ(count(u"Liberation Sans"), 1);
  EXPECT_EQ(count(u"No Such Font"), 0);
  EXPECT_GT(count(u""), 10);
  // The first call only asks for the size, because the name strings follow the structure in the
  // same buffer.
  UINT size = GetOutlineTextMetricsW(c.dc(), 0, nullptr);
  std::vector<uint8_t> buf(size);
  auto *otm = reinterpret_cast<OUTLINETEXTMETRICW *>(buf.data());
  ASSERT_EQ(GetOutlineTextMetricsW(c.dc(), size, otm), size);
  EXPECT_GT(otm->otmAscent, 0);
  // The name fields are typed as pointers but hold byte offsets from the start of the structure.
  auto *family = reinterpret_cast<const char16_t *>(buf.data() + reinterpret_cast<uintptr_t>(otm->otmpFamilyName));
  EXPECT_EQ(std::u16string(family), u"Liberation Sans");
}

}  // namespace
