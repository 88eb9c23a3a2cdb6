// The text view and its layout over an in-memory text source: font sizes, runs, tags and
// the selection, the view's edge cases, texts that come from documents, a view without a
// renderer, and the end-to-end cell drawn over a grey window against its golden capture.
#include <gtest/gtest.h>

#include <string>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "fakesource.h"
#include "support/test_env.h"
#include "textview/textview.h"
#include "user/golden.h"

namespace {

using textviewtest::Canvas;
using textviewtest::DefaultStyle;
using textviewtest::FakeSource;

// One private-use code unit holds a tag's place, so a tag counts as one position. It is the
// TEXTSTYLE_INLINE run over it that makes it a box; without such a run it is laid out as an
// ordinary character.
constexpr char16_t kTag = u'\uE000';
// RGB leaves the top byte zero. That is fine for text colours and for reading pixels, but a back
// colour needs an alpha added, since alpha zero paints no box.
constexpr COLORREF kGrey = RGB(192, 192, 192), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// A view with the edit view's kind of default style.
class TextView : public ::testing::Test {
 protected:
  // Each test gets its own view, so styles, selection and source do not carry over from one test
  // to the next.
  void SetUp() override {
    view = new iTextView;
    SEGMENT_STYLE style = DefaultStyle();
    view->Styles()->SetDefaultStyle(&style);
  }
  void TearDown() override { view->Release(); }
  RECT MeasureOf(FakeSource &source, UINT width, UINT maxHeight = 0xFFFFFFFF) {
    RECT out{-1, -1, -1, -1};
    view->SetSource(&source);
    EXPECT_EQ(view->Measure(nullptr, width, maxHeight, &out), S_OK);
    return out;
  }
  // The caret's x at a position of the source's text in a wide cell.
  LONG CaretX(FakeSource &source, UINT position) {
    // The cell is wide enough to keep the short test texts on one line, so that x positions can be
    // compared with each other.
    RECT cell{0, 0, 400, 40}, caret{};
    view->SetSource(&source);
    EXPECT_EQ(view->GetCaretRect(nullptr, &cell, position, &caret), S_OK);
    // The caret rectangle has a width, so its middle is taken as the position.
    return (caret.left + caret.right) / 2;
  }
  iTextView *view = nullptr;
};

// "Hello " + a tag + " world": a red run over "Hello", the tag a 20 x 12 box.
FakeSource HelloWorld() {
  FakeSource source;
  // The positions are 0 to 5 for "Hello ", 6 for the tag and 7 to 12 for " world", 13 in all. Run
  // ends are exclusive: {0, 5} leaves out the blank and {6, 7} covers just the tag.
  source.text = std::u16string(u"Hello ") + kTag + u" world";
  source.runs = {{0, 5, TEXTSTYLE_TEXTCOLOR, kRed, 0}, {6, 7, TEXTSTYLE_INLINE, 0, 0}};
  return source;
}

// The height of one empty line of the view's text format (its font's face at 10 DIPs).
LONG EmptyLineHeight() {
  IDWriteFactory *factory = nullptr;
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, reinterpret_cast<IUnknown **>(&factory));
  IDWriteTextFormat *format = nullptr;
  factory->CreateTextFormat(u"Arial", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                            DWRITE_FONT_STRETCH_NORMAL, 10.0f, u"", &format);
  IDWriteTextLayout *layout = nullptr;
  // The layout's maximum height of 0 does not matter: the metrics give the height of the text
  // itself, and DirectWrite gives an empty string the height of one line of its font.
  factory->CreateTextLayout(u"", 0, format, 150, 0, &layout);
  DWRITE_TEXT_METRICS m{};
  layout->GetMetrics(&m);
  layout->Release();
  format->Release();
  factory->Release();
  // The cast drops the fraction, so the view's whole-pixel height is compared with the line height
  // rounded down.
  return LONG(m.height);
}

// ---- layout ----

TEST(TextLayout, LogFontHeightsGiveSizesInDips) {
  // A negative height is converted from points at 96 to 72: 12 gives 16, and 13 gives 17.33, kept
  // as 17. A positive height is taken as it is.
  EXPECT_EQ(iTextLayout::FontSizeOf(-13), 17.0f);
  EXPECT_EQ(iTextLayout::FontSizeOf(20), 20.0f);
  EXPECT_EQ(iTextLayout::FontSizeOf(-12), 16.0f);
}

TEST_F(TextView, AFontOfMinusThirteenMeasuresAsSeventeenDips) {
  FakeSource source;
  source.text = u"Measured text";
  RECT points = MeasureOf(source, 1000);
  SEGMENT_STYLE dips = DefaultStyle(17);
  view->Styles()->SetDefaultStyle(&dips);
  RECT same = MeasureOf(source, 1000);
  SEGMENT_STYLE larger = DefaultStyle(20);
  view->Styles()->SetDefaultStyle(&larger);
  RECT twenty = MeasureOf(source, 1000);
  // Heights of -13 and 17 must come out as the same font size, so the measured heights are equal.
  // The style of 20 shows that a changed style does reach the next measurement.
  EXPECT_EQ(points.bottom, same.bottom);
  EXPECT_GT(twenty.bottom, same.bottom);
  view->SetSource(nullptr);  // the source ends with the test
}

TEST_F(TextView, AnInlineRunWhoseMeasuringFailsStaysText) {
  FakeSource plain;
  plain.text = std::u16string(u"ab") + kTag + u"cd";
  // Three sources share one text: one without runs, one whose tag cannot be measured, and one
  // whose tag is a box 40 wide.
  FakeSource failing = plain;
  failing.runs = {{2, 3, TEXTSTYLE_INLINE, 0, 0}};
  failing.measureFails = true;
  FakeSource boxed = failing;
  boxed.measureFails = false;
  boxed.tagSize = {40, 12};
  // Position 5 is the end of the text, so its x includes whatever width the tag got. Equal values
  // mean the failed tag kept its character's width.
  EXPECT_EQ(CaretX(failing, 5), CaretX(plain, 5));
  EXPECT_NE(CaretX(boxed, 5), CaretX(plain, 5));
  // The run is still listed as a tag.
  view->SetSource(&failing);
  RECT out{};
  view->Measure(nullptr, 400, 0xFFFFFFFF, &out);
  EXPECT_TRUE(view->IsInlineAt(2));
  // The run's end is exclusive, so position 3 is already ordinary text.
  EXPECT_FALSE(view->IsInlineAt(3));
  view->SetSource(nullptr);  // the source ends with the test
}

// Draws the source over white in a 200 x 24 cell with a selection; the canvas.
void DrawSelected(iTextView *view, FakeSource &source, UINT anchor, UINT caret, Canvas &canvas) {
  RECT cell{0, 0, canvas.width, canvas.height};
  view->SetSource(&source);
  // The selection is set after the source, because SetSource puts an earlier selection out of
  // force; in the other order nothing would be highlighted.
  view->SetSelection(anchor, caret);
  EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
}

TEST_F(TextView, ASelectionAnchorPastTheEndIsCutAtTheText) {
  FakeSource source;
  source.text = u"MMMM";
  Canvas canvas(200, 24, RGB(255, 255, 255));
  // The text has 4 characters, so an anchor of 100 counts as 4 and the highlight covers positions
  // 2 to 4.
  DrawSelected(view, source, 100, 2, canvas);
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF;
  // CaretX sets the source again and lays it out, which is harmless here because the canvas is
  // already drawn.
  LONG x2 = CaretX(source, 2), x4 = CaretX(source, 4);
  // The rectangles stop a pixel or two short of the caret positions, so a boundary column that
  // falls either way cannot upset the counts.
  EXPECT_GT(canvas.Count(highlight, RECT{x2 + 1, 0, x4 - 1, 24}), 20);
  EXPECT_EQ(canvas.Count(highlight, RECT{0, 0, x2 - 1, 24}), 0);
  EXPECT_EQ(canvas.Count(highlight, RECT{x4 + 2, 0, 200, 24}), 0);
  view->SetSource(nullptr);  // the source ends with the test
}

TEST_F(TextView, OverlappingRunsShowTheLaterColoursAndTheSelectionOverBoth) {
  FakeSource source;
  source.text = u"MMMMMM";
  // The runs overlap on characters 2 and 3, where the later blue one must win. Both have full
  // alpha, as a back colour without alpha would not be painted.
  source.runs = {{0, 4, TEXTSTYLE_BACKCOLOR, 0, kRed | 0xFF000000}, {2, 6, TEXTSTYLE_BACKCOLOR, 0, kBlue | 0xFF000000}};
  LONG x2 = CaretX(source, 2), x4 = CaretX(source, 4), x6 = CaretX(source, 6);
  Canvas canvas(200, 24, RGB(255, 255, 255));
  RECT cell{0, 0, 200, 24};
  // Set again so that Draw starts from a fresh source after the caret measurements.
  view->SetSource(&source);
  ASSERT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
  EXPECT_GT(canvas.Count(kRed, RECT{0, 0, x2 - 1, 24}), 10);
  EXPECT_EQ(canvas.Count(kRed, RECT{x2 + 1, 0, x6, 24}), 0);
  EXPECT_GT(canvas.Count(kBlue, RECT{x2 + 1, 0, x4 - 1, 24}), 10);
  // The selection over characters 1 to 4 wins over both runs.
  Canvas selected(200, 24, RGB(255, 255, 255));
  LONG x1 = CaretX(source, 1), x5 = CaretX(source, 5);
  DrawSelected(view, source, 1, 5, selected);
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF;
  EXPECT_EQ(selected.Count(kRed, RECT{x1 + 1, 0, x5 - 1, 24}), 0);
  EXPECT_EQ(selected.Count(kBlue, RECT{x1 + 1, 0, x5 - 1, 24}), 0);
  EXPECT_GT(selected.Count(highlight, RECT{x1 + 1, 0, x5 - 1, 24}), 40);
  // The last character lies outside the selection and must keep its run's blue.
  EXPECT_GT(selected.Count(kBlue, RECT{x5 + 1, 0, x6 - 1, 24}), 5);
  view->SetSource(nullptr);  // the source ends with the test
}

// A run's font shows: bold is heavier, italic leans, underline and strike-out draw their lines
// across the run (a deleted word of the correction compare is struck through).
TEST_F(TextView, ARunsWeightSlantAndLinesShow) {
  constexpr COLORREF kWhite = RGB(255, 255, 255);
  const RECT cell{0, 0, 200, 24};
  auto draw = [&](const textviewtest::FakeRun &run, Canvas &canvas) {
    FakeSource source;
    source.text = u"o  o  o  o";
    source.runs = {run};
    view->SetSource(&source);
    EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
    // The source is local to this lambda and the view holds only its address, so the view must let
    // go of it before it ends.
    view->SetSource(nullptr);
  };
  // The rows where nearly the whole run's width is ink: the lines drawn across it.
  auto fullRows = [&](const Canvas &canvas, LONG right) {
    int rows = 0;
    // A row counts when at least nine tenths of its pixels are not white. With a right edge of 50
    // that is 43 of 48. The wide gaps between the letters keep the glyphs alone below this.
    for (int y = 0; y < 24; ++y) rows += canvas.CountNot(kWhite, RECT{1, y, right - 1, y + 1}) >= (right - 2) * 9 / 10;
    return rows;
  };
  Canvas plain(200, 24, kWhite);
  draw({0, 10, TEXTSTYLE_TEXTCOLOR, RGB(0, 0, 0), 0}, plain);
  FakeSource measured;
  measured.text = u"o  o  o  o";
  // Position 10 is the end of the text, so this is how far a line drawn under or through the run
  // should reach.
  const LONG right = CaretX(measured, 10);
  const int plainInk = plain.CountNot(kWhite, cell);
  // The plain picture is the yardstick for all the cases, so the test stops here if it holds
  // hardly any ink.
  ASSERT_GT(plainInk, 40);
  EXPECT_EQ(fullRows(plain, right), 0);
  struct Case {
    const char *what;
    textviewtest::FakeRun run;
  };
  const Case cases[] = {
      {"bold", {0, 10, TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR, RGB(0, 0, 0), 0, FW_BOLD}},
      {"italic", {0, 10, TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR, RGB(0, 0, 0), 0, 0, 1}},
      {"underline", {0, 10, TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR, RGB(0, 0, 0), 0, 0, 0, 1}},
      {"strike-out", {0, 10, TEXTSTYLE_FONT | TEXTSTYLE_TEXTCOLOR, RGB(0, 0, 0), 0, 0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    Canvas styled(200, 24, kWhite);
    draw(c.run, styled);
    const int ink = styled.CountNot(kWhite, cell);
    int differing = 0;
    // A pixel-by-pixel comparison also covers italic, which has no check of its own below because
    // slanting need not change the amount of ink.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 200; ++x) differing += styled.At(x, y) != plain.At(x, y);
    EXPECT_GT(differing, 20) << c.what << ": drawn as the plain run";
    if (c.run.weight) {
      // Bold must add more than a fifth: with 100 plain pixels, at least 121.
      EXPECT_GT(ink, plainInk * 6 / 5) << c.what;
    }
    if (c.run.underline || c.run.strikeOut) {
      EXPECT_GE(fullRows(styled, right), 1) << c.what;
    }
  }
}

TEST_F(TextView, HittingTheRightHalfOfTheLastCharacterGivesThePositionAfterIt) {
  FakeSource source = HelloWorld();
  UINT length = UINT(source.text.size());
  LONG left = CaretX(source, length - 1), right = CaretX(source, length);
  RECT cell{0, 0, 400, 40};
  UINT position = 0, cluster = 0;
  view->SetSource(&source);
  // A quarter of the width back from the right edge is inside the right half: between 80 and 88 it
  // is 86. The position goes to the nearer edge, 13, while the cluster stays the character hit,
  // 12.
  EXPECT_EQ(view->HitTest(nullptr, &cell, UINT(right - (right - left) / 4), 8, &position, &cluster), S_OK);
  EXPECT_EQ(position, length);
  EXPECT_EQ(cluster, length - 1);
  view->SetSource(&source);
  // One pixel in from the left edge rounds to the position before the character. The cluster
  // pointer may be null.
  EXPECT_EQ(view->HitTest(nullptr, &cell, UINT(left + 1), 8, &position, nullptr), S_OK);
  EXPECT_EQ(position, length - 1);
  // Beyond the end: the nearest position, outside.
  view->SetSource(&source);
  EXPECT_EQ(view->HitTest(nullptr, &cell, 390, 8, &position, nullptr), S_FALSE);
  EXPECT_EQ(position, length);
  // The position pointer, unlike the cluster's, is required.
  EXPECT_EQ(view->HitTest(nullptr, &cell, 1, 1, nullptr, nullptr), E_POINTER);
  view->SetSource(nullptr);  // the source ends with the test
}

// ---- the view's edge cases ----

TEST_F(TextView, EdgeCases) {
  FakeSource source;
  source.text = u"Some words to draw";
  // The cell is set in from the canvas edges, so painting at the wrong origin or outside the cell
  // would show.
  RECT cell{10, 5, 210, 35};
  struct Case {
    const char *name;
    // These are plain function pointers, so the lambdas capture nothing and get all they need as
    // arguments.
    void (*run)(iTextView *view, FakeSource &source, const RECT &cell);
  } cases[] = {
      {"a second Draw without SetSource draws nothing",
       [](iTextView *view, FakeSource &source, const RECT &cell) {
         Canvas canvas(240, 40, kGrey);
         view->SetSource(&source);
         EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
         EXPECT_GT(canvas.CountNot(kGrey, cell), 20);
         canvas.Fill(kGrey);
         // The first Draw uses up the text. A repeated call succeeds but paints nothing, so
         // callers must set the source before each drawing.
         EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
         EXPECT_EQ(canvas.CountNot(kGrey, RECT{0, 0, 240, 40}), 0);
       }},
      {"a clip touching the cell's edge draws nothing and empties the text",
       [](iTextView *view, FakeSource &source, const RECT &cell) {
         Canvas canvas(240, 40, kGrey);
         // The clip starts at 210, the cell's exclusive right edge, so the two share no pixel.
         RECT touching{cell.right, cell.top, cell.right + 20, cell.bottom};
         view->SetSource(&source);
         EXPECT_EQ(view->Draw(canvas.dc, &cell, &touching, 0, 0), S_OK);
         // The source is not set again, and even the full clip now shows nothing: the clipped-out
         // Draw has used up the text too.
         EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
         EXPECT_EQ(canvas.CountNot(kGrey, RECT{0, 0, 240, 40}), 0);
       }},
      {"GetSelection after SetSource answers S_FALSE with the previous range",
       [](iTextView *view, FakeSource &source, const RECT &) {
         view->SetSelection(3, 7);
         view->SetSource(&source);
         UINT start = 0, end = 0;
         // S_FALSE tells that the range belongs to an earlier source, though the old numbers are
         // still written.
         EXPECT_EQ(view->GetSelection(&start, &end), S_FALSE);
         EXPECT_EQ(start, 3u);
         EXPECT_EQ(end, 7u);
         EXPECT_EQ(view->GetSelection(nullptr, &end), E_POINTER);
       }},
      {"SetSelection(5, 2) gives start 2 and end 5",
       [](iTextView *view, FakeSource &, const RECT &) {
         // The ends may come in either order; they are read back sorted.
         EXPECT_EQ(view->SetSelection(5, 2), S_OK);
         UINT start = 0, end = 0;
         EXPECT_EQ(view->GetSelection(&start, &end), S_OK);
         EXPECT_EQ(start, 2u);
         EXPECT_EQ(end, 5u);
       }},
      {"an empty text measures one empty line at the given width",
       [](iTextView *view, FakeSource &source, const RECT &) {
         FakeSource empty;
         RECT out{};
         view->SetSource(&empty);
         EXPECT_EQ(view->Measure(nullptr, 150, 0xFFFFFFFF, &out), S_OK);
         // The empty source lives only in this lambda, so it is detached before it goes out of
         // scope.
         view->SetSource(nullptr);
         EXPECT_EQ(out.right, 150);
         EXPECT_EQ(out.bottom, EmptyLineHeight());
         EXPECT_GT(out.bottom, 0);
         (void)source;
       }},
      {"a small maxHeight is the height measured",
       [](iTextView *view, FakeSource &source, const RECT &) {
         RECT out{};
         view->SetSource(&source);
         // Even one line of this font is taller than 7 pixels, so the limit decides the result.
         EXPECT_EQ(view->Measure(nullptr, 40, 7, &out), S_OK);
         EXPECT_EQ(out.bottom, 7);
       }},
      {"Measure without a source fails",
       [](iTextView *view, FakeSource &, const RECT &) {
         RECT out{};
         view->SetSource(nullptr);
         EXPECT_EQ(view->Measure(nullptr, 40, 100, &out), E_FAIL);
         EXPECT_EQ(view->Measure(nullptr, 40, 100, nullptr), E_POINTER);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.run(view, source, cell);
  }
  view->SetSource(nullptr);  // the source ends with the test
}

TEST_F(TextView, TheStyleTableAndTheOperationsNotOffered) {
  ITextStyles *styles = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_ITextStyles, reinterpret_cast<void **>(&styles)), S_OK);
  SEGMENT_STYLE selection{};
  EXPECT_EQ(styles->GetStyle(1, &selection), S_OK);
  // Style 1 is the selection. Its alpha of 0x80 is not zero, which is what it takes for the box to
  // be painted.
  EXPECT_EQ(selection.color2, (GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF) | 0x80000000u);
  EXPECT_EQ(selection.font.lfHeight, -13);  // filled from style 0
  // Styles 0 and 1 are the whole table here, and AddStyle below cannot extend it.
  EXPECT_EQ(styles->GetStyle(2, &selection), E_FAIL);
  EXPECT_EQ(styles->AddStyle(&selection, reinterpret_cast<UINT *>(&selection.extra)), E_FAIL);
  EXPECT_EQ(styles->AddStyle(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(styles->Reserved6(), E_NOTIMPL);
  styles->Release();
  UINT size = 4;
  DWORD value = 0;
  EXPECT_EQ(view->GetStyleValue(0, 1, &value, &size), E_NOTIMPL);
  EXPECT_EQ(view->GetStyleNumber(), -2);
  view->SetSource(nullptr);  // the source ends with the test
}

TEST_F(TextView, TheTagRangeReachesFromTheTagBeforeToTheTagAfter) {
  FakeSource source;
  source.text = std::u16string(u"ab") + kTag + u"cd" + kTag + u"ef";
  source.runs = {{2, 3, TEXTSTYLE_INLINE, 0, 0}, {3, 5, TEXTSTYLE_TEXTCOLOR, kRed, 0}, {5, 6, TEXTSTYLE_INLINE, 0, 0}};
  view->SetSource(&source);
  RECT out{};
  view->Measure(nullptr, 300, 0xFFFFFFFF, &out);
  UINT start = 0, end = 0;
  view->GetTagRange(3, &start, &end);
  // The range runs from the end of the tag before to the start of the tag after, 3 to 5, and
  // includes neither tag.
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 5u);
  view->GetTagRange(4, &start, &end);  // no run starts there
  // The search goes by a run's start. Position 4 lies inside a run without starting one, so the
  // answer is the empty range 4 to 4.
  EXPECT_EQ(start, 4u);
  EXPECT_EQ(end, 4u);
  view->SetSource(nullptr);  // the source ends with the test
}

// ---- texts from documents ----

TEST_F(TextView, EmptyTagOnlyAndSurrogateTextsMeasureDrawAndHitTest) {
  FakeSource empty;
  FakeSource tagOnly;
  tagOnly.text = std::u16string(1, kTag);
  tagOnly.runs = {{0, 1, TEXTSTYLE_INLINE, 0, 0}};
  FakeSource surrogates;
  // Both characters outside the basic plane take two units each, so the text is 6 long: 'a' at 0,
  // a pair at 1, 'b' at 3, a pair at 4. The first run ends in the middle of a pair and the second
  // reaches past the end.
  surrogates.text = u"a\U0001F600b\U00010348";
  surrogates.runs = {{1, 2, TEXTSTYLE_TEXTCOLOR, kRed, 0}, {3, 9, TEXTSTYLE_BACKCOLOR, 0, kBlue | 0xFF000000}};
  FakeSource lone;
  // Each surrogate here lacks its partner, which is not valid UTF-16, and the first one is also
  // marked as a tag.
  lone.text = std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC00);
  lone.runs = {{1, 2, TEXTSTYLE_INLINE, 0, 0}};
  FakeSource oddTags = tagOnly;
  oddTags.text = std::u16string(u"a") + kTag + u"b" + kTag;
  oddTags.runs = {{1, 2, TEXTSTYLE_INLINE, 0, 0}, {3, 9, TEXTSTYLE_INLINE, 0, 0}};
  // A negative width and a huge height, as a tag might report them; layout and drawing must still
  // succeed.
  oddTags.tagSize = {-5, 100000};
  for (FakeSource *source : {&empty, &tagOnly, &surrogates, &lone, &oddTags}) {
    RECT out{};
    view->SetSource(source);
    EXPECT_EQ(view->Measure(nullptr, 60, 0xFFFFFFFF, &out), S_OK);
    Canvas canvas(80, 40, kGrey);
    RECT cell{0, 0, 80, 40};
    view->SetSource(source);
    // An end of 40 lies past each of these texts, so it has to be cut while drawing.
    view->SetSelection(1, 40);
    EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
    for (UINT x : {0u, 5u, 30u, 79u}) {
      UINT position = 99;
      view->SetSource(source);
      HRESULT hr = view->HitTest(nullptr, &cell, x, 5, &position, nullptr);
      // Either answer will do, as some of the x values lie beyond the text; the position must
      // still be within it.
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
      if (!source->text.empty()) {
        EXPECT_LE(position, source->text.size());
      }
    }
  }
  // Measuring and hit testing must not draw the tag: only the single Draw of this source counts.
  EXPECT_EQ(tagOnly.drawn, 1);
  view->SetSource(nullptr);  // the source ends with the test
}

// ---- without a renderer ----

HRESULT NoRenderer(IDWriteFactory *, HWND, iTextRenderer **out) {
  *out = nullptr;
  // The view does not pass this code on: its operations answer E_FAIL, as the next test checks.
  return E_OUTOFMEMORY;
}

TEST(TextViewWithoutRenderer, EveryOperationThatDrawsOrResizesFails) {
  iTextView *view = new iTextView(NoRenderer);
  FakeSource source = HelloWorld();
  RECT cell{0, 0, 100, 30}, out{};
  UINT position = 0;
  Canvas canvas(100, 30, kGrey);
  view->SetSource(&source);
  EXPECT_EQ(view->Measure(nullptr, 60, 100, &out), E_FAIL);
  EXPECT_EQ(view->HitTest(nullptr, &cell, 5, 5, &position, nullptr), E_FAIL);
  EXPECT_EQ(view->GetCaretRect(nullptr, &cell, 1, &out), E_FAIL);
  EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), E_FAIL);
  EXPECT_EQ(canvas.CountNot(kGrey, cell), 0);
  // The selection is only stored, so it can be set without a renderer.
  EXPECT_EQ(view->SetSelection(1, 2), S_OK);
  view->Release();
}

// ---- end to end ----

iTextView *g_paintView = nullptr;
// The window procedure takes no test object, so the view and its source reach it through these
// two. While the view is null only the grey is painted.
FakeSource *g_paintSource = nullptr;

LRESULT CALLBACK CellProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Claiming the background as erased leaves the whole picture to WM_PAINT.
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProcW(window, message, w, l);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH grey = CreateSolidBrush(kGrey);
  FillRect(dc, &client, grey);
  DeleteObject(grey);
  if (g_paintView) {
    // The cell leaves a grey margin of 4 pixels in the 72 x 64 window.
    RECT cell{4, 4, 64, 60};
    g_paintView->SetSource(g_paintSource);
    // Given backwards, this selects positions 2 to 8: "llo ", the tag and the blank after it. It
    // follows SetSource, which would otherwise put it out of force.
    g_paintView->SetSelection(8, 2);
    g_paintView->Draw(dc, &cell, &cell, 0, 0);
  }
  EndPaint(window, &paint);
  return 0;
}

TEST_F(TextView, TheHelloWorldCellEndToEnd) {
  FakeSource source = HelloWorld();
  // Wrapped at 60 pixels: more than one line.
  RECT wide = MeasureOf(source, 1000), narrow = MeasureOf(source, 60);
  EXPECT_EQ(narrow.right, wide.right < 60 ? 60 : narrow.right);
  // Wrapping must give at least two lines' height; the 2 pixels allow for rounding.
  EXPECT_GE(narrow.bottom, 2 * wide.bottom - 2);

  // The static makes the registration happen once per process, since a second one under the same
  // class name would fail if the test is repeated.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CellProc;
    wc.lpszClassName = u"TextViewCell";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  // A popup window without a border has a client area as large as the window, so 72 x 64 is all
  // canvas.
  HWND window = CreateWindowExW(0, u"TextViewCell", u"", WS_POPUP | WS_VISIBLE, 0, 0, 72, 64, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  g_paintView = view;
  g_paintSource = &source;
  // UpdateWindow sends WM_PAINT straight to CellProc without a message loop, so both globals must
  // be set by now.
  UpdateWindow(window);
  usertest::ExpectMatchesGolden(window, "editor_textview_cell");

  HDC dc = GetDC(window);
  Canvas canvas(72, 64, kGrey);
  // The window's pixels are copied into the canvas so that its counting helpers can read them.
  BitBlt(canvas.dc, 0, 0, 72, 64, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  RECT cell{4, 4, 64, 60};
  // The text is blended over the grey: the grey stays around it.
  EXPECT_EQ(canvas.At(62, 58), kGrey);
  EXPECT_EQ(canvas.At(1, 1), kGrey);
  // Red "He" before the selection, the selection colours over "llo", the tag's picture.
  EXPECT_GT(canvas.Count(kRed, cell), 5);
  EXPECT_GT(canvas.Count(GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF, cell), 20);
  // The tag's frame has 60 pixels and its filled inside 14 x 6 = 84, so 144 are blue when it is
  // drawn whole.
  EXPECT_GE(canvas.Count(kBlue, cell), 40);
  EXPECT_GE(source.drawn, 1);

  // Drawing again without SetSource draws nothing.
  canvas.Fill(kGrey);
  EXPECT_EQ(view->Draw(canvas.dc, &cell, &cell, 0, 0), S_OK);
  EXPECT_EQ(canvas.CountNot(kGrey, RECT{0, 0, 72, 64}), 0);
  // Cleared before the window goes, so that a late paint message cannot reach the source, which
  // ends with this test.
  g_paintView = nullptr;
  DestroyWindow(window);
  view->SetSource(nullptr);  // the source ends with the test
}

}  // namespace
