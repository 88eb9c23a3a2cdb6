// Text layouts: metrics as a table of cases, fonts from LOGFONTW, and hit tests.
#include <cmath>
#include <functional>

#include "dwrite_support.h"

using namespace dwtest;

namespace {

DWRITE_TEXT_METRICS MetricsOf(IDWriteTextLayout *layout) {
  DWRITE_TEXT_METRICS m{};
  EXPECT_EQ(layout->GetMetrics(&m), S_OK);
  return m;
}

std::vector<DWRITE_LINE_METRICS> LinesOf(IDWriteTextLayout *layout) {
  UINT32 count = 0;
  // Called without a buffer for the count alone, so its result is not looked at; the second call
  // has to succeed.
  layout->GetLineMetrics(nullptr, 0, &count);
  std::vector<DWRITE_LINE_METRICS> lines(count);
  EXPECT_EQ(layout->GetLineMetrics(lines.data(), count, &count), S_OK);
  return lines;
}

// The same text without anything set on it: what the cases compare with.
DWRITE_TEXT_METRICS Plain(const std::u16string &text, float width, DWRITE_WORD_WRAPPING wrapping) {
  // Made anew at size 16 for each call, so the cases compare sizes with one another and do not fix
  // numbers that depend on the installed fonts.
  Held<IDWriteTextLayout> layout(Layout(text, width));
  layout->SetWordWrapping(wrapping);
  return MetricsOf(layout.get());
}

// One row of the table. MetricsTable creates the layout from text and width, sets the wrapping,
// runs setup and then hands check the metrics taken after it.
struct LayoutCase {
  const char *name;
  std::u16string text;
  float width;
  DWRITE_WORD_WRAPPING wrapping;
  // Null when the case sets nothing beyond the wrapping.
  std::function<void(IDWriteTextLayout *)> setup;
  std::function<void(IDWriteTextLayout *, const DWRITE_TEXT_METRICS &)> check;
};

// The caller owns the returned font. It is null after a failed match, which is reported as a test
// failure.
IDWriteFont *FontOf(const LOGFONTW &lf) {
  Held<IDWriteGdiInterop> interop;
  EXPECT_EQ(Factory()->GetGdiInterop(interop.out()), S_OK);
  IDWriteFont *font = nullptr;
  EXPECT_EQ(interop->CreateFontFromLOGFONT(&lf, &font), S_OK);
  return font;
}

const LayoutCase kCases[] = {
    {"empty text: one empty line as high as a line of text, as wide as nothing", u"", 80, DWRITE_WORD_WRAPPING_WRAP,
     nullptr,
     [](IDWriteTextLayout *, const DWRITE_TEXT_METRICS &m) {
       EXPECT_EQ(m.lineCount, 1u);
       EXPECT_EQ(m.width, 0);
       EXPECT_EQ(m.layoutWidth, 80);
       EXPECT_EQ(m.height, Plain(u"x", 80, DWRITE_WORD_WRAPPING_WRAP).height);
       // A line has room for ascent and descent, so it is higher than the font size of 16.
       EXPECT_GT(m.height, 16);
     }},
    {"wrapping breaks between words within the width", u"Hello world again", 60, DWRITE_WORD_WRAPPING_WRAP, nullptr,
     [](IDWriteTextLayout *layout, const DWRITE_TEXT_METRICS &m) {
       // The lines hold 6 + 6 + 5 units, all 17 of the text: the space at a break belongs to the
       // line before it.
       EXPECT_EQ(m.lineCount, 3u);
       EXPECT_LE(m.width, 60);
       auto lines = LinesOf(layout);
       ASSERT_EQ(lines.size(), 3u);
       EXPECT_EQ(lines[0].length, 6u);  // "Hello " with its space
       EXPECT_EQ(lines[0].trailingWhitespaceLength, 1u);
       EXPECT_EQ(lines[1].length, 6u);
       EXPECT_EQ(lines[2].length, 5u);
     }},
    {"no wrap keeps one line wider than the layout", u"Hello world again", 60, DWRITE_WORD_WRAPPING_NO_WRAP,
     nullptr,
     [](IDWriteTextLayout *, const DWRITE_TEXT_METRICS &m) {
       EXPECT_EQ(m.lineCount, 1u);
       EXPECT_GT(m.width, 60);
       EXPECT_EQ(m.height, Plain(u"x", 80, DWRITE_WORD_WRAPPING_WRAP).height);
     }},
    {"a size set on a range makes its line higher and its text wider", u"abc", 200, DWRITE_WORD_WRAPPING_WRAP,
     [](IDWriteTextLayout *layout) { EXPECT_EQ(layout->SetFontSize(32, Range(1, 1)), S_OK); },
     [](IDWriteTextLayout *, const DWRITE_TEXT_METRICS &m) {
       auto plain = Plain(u"abc", 200, DWRITE_WORD_WRAPPING_WRAP);
       // A line is as high as its highest run, so one letter of double size about doubles it; the
       // factor 1.5 leaves room for rounding.
       EXPECT_GT(m.height, plain.height * 1.5f);
       EXPECT_GT(m.width, plain.width + 6);
     }},
    {"bold from a LOGFONTW is wider", u"Hello world", 400, DWRITE_WORD_WRAPPING_WRAP,
     [](IDWriteTextLayout *layout) {
       Held<IDWriteFont> font(FontOf(LogFont(u"Arial", -16, FW_BOLD)));
       EXPECT_EQ(font->GetWeight(), DWRITE_FONT_WEIGHT_BOLD);
       EXPECT_EQ(font->GetStyle(), DWRITE_FONT_STYLE_NORMAL);
       EXPECT_EQ(font->GetStretch(), DWRITE_FONT_STRETCH_NORMAL);
       // The weight goes from the LOGFONTW through the matched font into the layout. The range is
       // longer than the 11 units of the text and is cut.
       layout->SetFontWeight(font->GetWeight(), Range(0, 100));
     },
     [](IDWriteTextLayout *, const DWRITE_TEXT_METRICS &m) {
       EXPECT_GT(m.width, Plain(u"Hello world", 400, DWRITE_WORD_WRAPPING_WRAP).width + 3);
     }},
    {"italic from a LOGFONTW on a range draws that range in a face of its own", u"Hello world", 400,
     DWRITE_WORD_WRAPPING_WRAP,
     [](IDWriteTextLayout *layout) {
       Held<IDWriteFont> font(FontOf(LogFont(u"Times New Roman", -16, FW_NORMAL, 1)));
       EXPECT_EQ(font->GetStyle(), DWRITE_FONT_STYLE_ITALIC);
       EXPECT_EQ(font->GetWeight(), DWRITE_FONT_WEIGHT_NORMAL);
       // Only the style is taken over from the matched font: the text keeps the layout's Arial,
       // and just "Hello" becomes italic.
       layout->SetFontStyle(font->GetStyle(), Range(0, 5));
     },
     [](IDWriteTextLayout *layout, const DWRITE_TEXT_METRICS &m) {
       EXPECT_EQ(m.lineCount, 1u);
       Held<Recorder> r(new Recorder);
       ASSERT_EQ(layout->Draw(nullptr, r.get(), 0, 0), S_OK);
       // A glyph run has one face, so the italic "Hello" and the upright " world" come as two
       // calls, the second from position 5.
       ASSERT_EQ(r->calls.size(), 2u);
       EXPECT_EQ(r->calls[0].length, 5u);
       EXPECT_EQ(r->calls[1].position, 5u);
     }},
    {"an inline object that may break breaks after itself", u"aaaaXbbbb", 62, DWRITE_WORD_WRAPPING_WRAP,
     [](IDWriteTextLayout *layout) {
       // Held lets go of the box when setup returns; from then on the layout's own reference keeps
       // it alive for the check.
       Held<Box> box(new Box(20, 12, DWRITE_BREAK_CONDITION_CAN_BREAK));
       EXPECT_EQ(layout->SetInlineObject(box.get(), Range(4, 1)), S_OK);
     },
     [](IDWriteTextLayout *layout, const DWRITE_TEXT_METRICS &m) {
       EXPECT_EQ(m.lineCount, 2u);
       auto lines = LinesOf(layout);
       ASSERT_FALSE(lines.empty());
       // Four letters and the box at position 4 make 5 units: the break comes right after the
       // object, before the first "b".
       EXPECT_EQ(lines[0].length, 5u);
     }},
    {"an inline object that refuses breaks stays with both neighbours", u"aaaaXbbbb", 62, DWRITE_WORD_WRAPPING_WRAP,
     [](IDWriteTextLayout *layout) {
       Held<Box> box(new Box(20, 12, DWRITE_BREAK_CONDITION_MAY_NOT_BREAK));
       EXPECT_EQ(layout->SetInlineObject(box.get(), Range(4, 1)), S_OK);
     },
     [](IDWriteTextLayout *layout, const DWRITE_TEXT_METRICS &m) {
       EXPECT_EQ(m.lineCount, 2u);
       auto lines = LinesOf(layout);
       ASSERT_FALSE(lines.empty());
       // A first line of 5 units would mean a break after the object, one of 4 a break before it;
       // both are forbidden here.
       EXPECT_NE(lines[0].length, 5u);
       EXPECT_NE(lines[0].length, 4u);
     }},
};

TEST(DWriteLayout, MetricsTable) {
  for (const LayoutCase &c : kCases) {
    // Adds the name of the case to each failure, since all rows fail at the same source lines.
    SCOPED_TRACE(c.name);
    Held<IDWriteTextLayout> layout(Layout(c.text, c.width));
    ASSERT_NE(layout.get(), nullptr);
    EXPECT_EQ(layout->SetWordWrapping(c.wrapping), S_OK);
    if (c.setup) c.setup(layout.get());
    // The metrics are read after setup. A failed ASSERT inside check leaves only that function, so
    // the remaining cases still run.
    c.check(layout.get(), MetricsOf(layout.get()));
  }
}

TEST(DWriteLayout, FontFromLogfontRefusesAFaceItCannotMatch) {
  Held<IDWriteGdiInterop> interop;
  ASSERT_EQ(Factory()->GetGdiInterop(interop.out()), S_OK);
  LOGFONTW lf = LogFont(u"No Such Face Anywhere", -16);
  // Starts as a value that is not null and is never dereferenced, so the last check proves that
  // the failing call itself stored null.
  IDWriteFont *font = reinterpret_cast<IDWriteFont *>(1);
  EXPECT_EQ(interop->CreateFontFromLOGFONT(&lf, &font), DWRITE_E_NOFONT);
  EXPECT_EQ(font, nullptr);
}

TEST(DWriteLayout, RangesBeyondTheTextAreCutAndLengthsChecked) {
  Held<IDWriteTextLayout> layout(Layout(u"abc", 200));
  float before = MetricsOf(layout.get()).width;
  // 2 + 0xFFFFFFFF is 1 in 32 bits, an end before the start; the "c" would then keep its size and
  // the width check below fail.
  EXPECT_EQ(layout->SetFontSize(40, Range(2, 0xFFFFFFFFu)), S_OK);  // would wrap around in 32 bits
  EXPECT_EQ(layout->SetFontSize(40, Range(7, 3)), S_OK);             // nothing of the text
  EXPECT_GT(MetricsOf(layout.get()).width, before);
  EXPECT_EQ(layout->SetFontSize(-1, Range(0, 1)), E_INVALIDARG);
  Held<IDWriteTextFormat> format(Format());
  IDWriteTextLayout *none = nullptr;
  // A null text is refused when a length comes with it.
  EXPECT_EQ(Factory()->CreateTextLayout(nullptr, 3, format.get(), 10, 10, &none), E_INVALIDARG);
  // The length is far beyond the three characters given, so it has to be refused before the text
  // is read. Neither failure touches the output pointer.
  EXPECT_EQ(Factory()->CreateTextLayout(u"abc", 0x7FFFFFFF, format.get(), 10, 10, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

// ---- hit tests ----------------------------------------------------------------

struct Hit {
  // A hit names a cluster in m and the half of it in trailing; a caret for a trailing hit belongs
  // at textPosition + length.
  BOOL trailing = FALSE, inside = FALSE;
  DWRITE_HIT_TEST_METRICS m{};
};

Hit HitAt(IDWriteTextLayout *layout, float x, float y) {
  Hit h;
  EXPECT_EQ(layout->HitTestPoint(x, y, &h.trailing, &h.inside, &h.m), S_OK);
  return h;
}

// Asks for the leading edge of the position's cluster. x receives that edge if wanted, while m
// describes the whole cluster, which may start before the position.
DWRITE_HIT_TEST_METRICS At(IDWriteTextLayout *layout, UINT32 position, float *x = nullptr) {
  float px = 0, py = 0;
  DWRITE_HIT_TEST_METRICS m{};
  EXPECT_EQ(layout->HitTestTextPosition(position, FALSE, &px, &py, &m), S_OK);
  if (x) *x = px;
  return m;
}

TEST(DWriteHitTest, ClusterHalves) {
  Held<IDWriteTextLayout> layout(Layout(u"Hello", 200));
  auto e = At(layout.get(), 1);
  // The two points below lie 1 inside each edge; a cluster wider than 4 puts them safely in
  // different halves.
  ASSERT_GT(e.width, 4);
  // A height of 8 is inside the first line, which is higher than the font size of 16.
  Hit left = HitAt(layout.get(), e.left + 1, 8), right = HitAt(layout.get(), e.left + e.width - 1, 8);
  EXPECT_TRUE(left.inside);
  EXPECT_FALSE(left.trailing);
  EXPECT_EQ(left.m.textPosition, 1u);
  EXPECT_EQ(left.m.length, 1u);
  EXPECT_TRUE(right.trailing);
  // The trailing half still reports the same character, not the next one.
  EXPECT_EQ(right.m.textPosition, 1u);
  EXPECT_TRUE(right.m.isText);
}

// The pair takes positions 1 and 2 between "a" at 0 and "b" at 3. Clusters are never split, so
// position and hit tests both answer with its first unit and a length of 2.
TEST(DWriteHitTest, InASurrogatePair) {
  Held<IDWriteTextLayout> layout(Layout(u"a\U0001D400b", 200));
  auto pair = At(layout.get(), 2);  // the pair's second unit answers for the pair
  EXPECT_EQ(pair.textPosition, 1u);
  EXPECT_EQ(pair.length, 2u);
  Hit h = HitAt(layout.get(), pair.left + 1, 8);
  EXPECT_EQ(h.m.textPosition, 1u);
  EXPECT_EQ(h.m.length, 2u);
  EXPECT_EQ(At(layout.get(), 3).textPosition, 3u);
  // A letter with a combining mark is one cluster too.
  Held<IDWriteTextLayout> marked(Layout(u"xe\u0301y", 200));
  auto cluster = At(marked.get(), 2);
  EXPECT_EQ(cluster.textPosition, 1u);
  EXPECT_EQ(cluster.length, 2u);
}

TEST(DWriteHitTest, InRightToLeftText) {
  Held<IDWriteTextLayout> layout(Layout(u"\u05E9\u05DC\u05D5\u05DD", 200));
  auto first = At(layout.get(), 0);
  // An odd level means right to left.
  EXPECT_EQ(first.bidiLevel, 1u);
  auto second = At(layout.get(), 1);
  EXPECT_LT(second.left, first.left);  // the text runs leftwards
  // The first letter is the rightmost: its right half is its leading half.
  Hit right = HitAt(layout.get(), first.left + first.width - 1, 8), left = HitAt(layout.get(), first.left + 1, 8);
  EXPECT_EQ(right.m.textPosition, 0u);
  EXPECT_FALSE(right.trailing);
  EXPECT_EQ(left.m.textPosition, 0u);
  EXPECT_TRUE(left.trailing);
  float leading = 0, trailing = 0, y = 0;
  DWRITE_HIT_TEST_METRICS m{};
  layout->HitTestTextPosition(0, FALSE, &leading, &y, &m);
  layout->HitTestTextPosition(0, TRUE, &trailing, &y, &m);
  // For the same letter the leading edge is the right one, so its x is the greater.
  EXPECT_GT(leading, trailing);
}

TEST(DWriteHitTest, PastTheEnd) {
  Held<IDWriteTextLayout> layout(Layout(u"Hello", 200));
  auto last = At(layout.get(), 4);
  Hit lastHalf = HitAt(layout.get(), last.left + last.width - 1, 8);  // the right half of the last character
  EXPECT_TRUE(lastHalf.inside);
  EXPECT_TRUE(lastHalf.trailing);
  EXPECT_EQ(lastHalf.m.textPosition + lastHalf.m.length, 5u);
  // One point is to the right of the word on its own line, the other below the text under the last
  // letter; both must fall back to that letter.
  for (auto [x, y] : {std::pair{150.0f, 8.0f}, std::pair{last.left + 1, 80.0f}}) {
    Hit beyond = HitAt(layout.get(), x, y);
    EXPECT_FALSE(beyond.inside);
    EXPECT_EQ(beyond.m.textPosition, 4u);  // the nearest character
  }
  Hit trail = HitAt(layout.get(), 150, 8);
  // Right of the line counts as the trailing half of the last character, so a caret lands after
  // it.
  EXPECT_TRUE(trail.trailing);
  auto end = At(layout.get(), 99);  // beyond the text: its end
  // The end of the text answers as an empty cluster at position 5, one past the last character.
  EXPECT_EQ(end.textPosition, 5u);
  EXPECT_EQ(end.length, 0u);
}

TEST(DWriteHitTest, TextPositionsFollowTheGlyphAdvances) {
  Held<IDWriteTextLayout> layout(Layout(u"Hello world", 400));
  Held<Recorder> r(new Recorder);
  ASSERT_EQ(layout->Draw(nullptr, r.get(), 0, 0), S_OK);
  ASSERT_EQ(r->calls.size(), 1u);
  const Call &run = r->calls[0];
  // One glyph for each of the 11 characters, which is what allows advances to be indexed by text
  // position below.
  ASSERT_EQ(run.advances.size(), 11u);
  float sum = 0;
  // Runs one step past the last character: position 11 is the end of the text, and its x is the
  // sum of all advances.
  for (UINT32 i = 0; i <= 11; ++i) {
    // Starts at -1, which no position can have here, so a call that leaves it unset is noticed.
    float x = -1;
    At(layout.get(), i, &x);
    EXPECT_FLOAT_EQ(x, sum) << "position " << i;
    if (i < 11) sum += run.advances[i];
  }
}

}  // namespace

namespace {

// A space carrying combining marks at a paragraph's start, in a layout narrower than it: pango's
// line breaking aborted the process on it.
TEST(DWriteLayout, SpaceWithMarksInANarrowLayout) {
  for (const std::u16string &text : {std::u16string(u" \u05B5a"), std::u16string(u"abc\n  \u05B5\u05B5a")}) {
    // All narrower than the blank, so no line has room for even the first cluster.
    for (float width : {0.0f, 1.0f, 2.0f}) {
      Held<IDWriteTextLayout> layout(Layout(text, width));
      DWRITE_TEXT_METRICS m = MetricsOf(layout.get());
      EXPECT_GE(m.lineCount, 2u);
      // Finds the first mark: position 1 in the first text, 6 in the second. Their clusters must
      // start at the blanks at 0 and 5.
      auto cluster = At(layout.get(), UINT32(text.find(u'\u05B5')));
      EXPECT_EQ(text[cluster.textPosition], u' ');  // the mark stays on its space
    }
  }
}

}  // namespace

namespace {

// A character no font has, a blank, a zero-width joiner and a letter of a joining script, wrapped
// into a layout narrower than the character: pango's line breaking aborted the process on it
// (how narrow depends on the size, so no floor on the width helps).
TEST(DWriteLayout, MissingCharacterSpaceJoinerAndArabicInANarrowLayout) {
  // The second text contains a zero unit, so its length of 4 is given explicitly; built from the
  // pointer alone it would end after one character.
  const std::u16string texts[] = {u"\uE000 \u200D\u066E", std::u16string(u"\u17EB\0\u200D\u066E", 4),
                                  u"\uE000 \u200D\u0710", u"\uE000\uE000 \u200D\u066E "};
  for (const std::u16string &text : texts) {
    for (float size : {16.0f, 100.0f}) {
      for (float width : {0.0f, 0.5f, 1.0f, 1.99f, 10.0f}) {
        SCOPED_TRACE(testing::Message() << "size " << size << " width " << width);
        Held<IDWriteTextLayout> layout(Layout(text, width, size));
        EXPECT_EQ(layout->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP), S_OK);
        DWRITE_TEXT_METRICS m = MetricsOf(layout.get());
        EXPECT_GE(m.lineCount, 1u);
        // The layout reports the width it was given, even where it is too narrow for any
        // character.
        EXPECT_EQ(m.layoutWidth, width);
        auto lines = LinesOf(layout.get());
        ASSERT_FALSE(lines.empty());
        UINT32 total = 0;
        for (const auto &line : lines) total += line.length;
        // The line lengths add up to the whole text, so however it is broken no unit is lost or
        // counted twice.
        EXPECT_EQ(total, UINT32(text.size()));
      }
    }
  }
}

}  // namespace
