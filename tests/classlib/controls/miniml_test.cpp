// Mini markup: the parser's edge cases as one table (text -> lines and runs -> styles),
// fonts, text places that move only their own line, and the static control that shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <win32/win32.h>

#include "lang/multilang.h"
#include "lookframe.h"
#include "windows/miniml.h"
#include "windows/mmlstatic.h"
#include "controls_rc.h"

namespace {

// Parses short markup texts and turns the resulting items and styles into compact strings, so that
// a whole layout can be compared with one table entry. CMiniML holds the items and places while
// CMiniMLContext holds the styles and fonts, so a layout needs its context set before it parses.
// The later tests put the same layout into a CMMLStatic window and check its size limits, its
// variables and the pixels of its background.
std::string Narrow(const WCHAR *text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += text[i] < 128 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Runs joined by "|", a new line as "/", a text place as "{id}".
std::string Describe(const CMiniML &layout) {
  std::string out;
  // Index of the next text place not yet written. Places are expected in item order, so one pass
  // over the items is enough.
  UINT place = 0;
  for (UINT i = 0; i < layout.ItemCount(); ++i) {
    const MMLITEM &item = layout.Item(i);
    // The first item gets no separator, even if it is marked as starting a line.
    if (i) out += item.breaks ? "/" : "|";
    if (place < layout.PlaceCount() && layout.Place(place).item == i) {
      const WCHAR *id = layout.Place(place++).id;
      out += "{" + Narrow(id, std::char_traits<char16_t>::length(id)) + "}";
    } else {
      out += Narrow(layout.ItemText(i), item.length);
    }
  }
  return out;
}

// Face, size, colour and flags of a style ("Arial 10 #000000 b").
std::string StyleText(const MMLSTYLE &s) {
  char text[96];
  // The COLORREF is split into red, green and blue, so the text reads like the markup's #RRGGBB
  // and not in the reversed byte order of the number. Without flags a space is left behind the
  // colour, which is trimmed below.
  std::snprintf(text, sizeof text, "%s %d #%02X%02X%02X %s%s%s", Narrow(s.face, std::char_traits<char16_t>::length(s.face)).c_str(),
                static_cast<int>(s.size), GetRValue(s.color), GetGValue(s.color), GetBValue(s.color),
                (s.flags & MMLS_BOLD) ? "b" : "", (s.flags & MMLS_ITALIC) ? "i" : "", (s.flags & MMLS_UNDERLINE) ? "u" : "");
  std::string out = text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One row of the table: the markup, the layout as Describe writes it and, where it matters, the
// style of one item.
struct MarkupCase {
  const char *name;
  const char16_t *markup;
  const char *layout;
  int styledItem;     // the item whose style is checked, -1 none
  const char *style;  // its style
};

std::string CaseName(const ::testing::TestParamInfo<MarkupCase> &info) { return info.param.name; }

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, ParsesIntoLinesRunsAndStyles) {
  const MarkupCase &c = GetParam();
  // Declared before the layout, so it is destroyed after the layout that refers to it.
  CMiniMLContext context;
  CMiniML layout;
  layout.SetContext(&context);
  layout.Parse(c.markup);
  EXPECT_EQ(Describe(layout), c.layout);
  if (c.styledItem >= 0) {
    // Stops the test before an item or a style outside the range is read.
    ASSERT_LT(static_cast<UINT>(c.styledItem), layout.ItemCount());
    UINT style = layout.Item(static_cast<UINT>(c.styledItem)).style;
    ASSERT_LT(style, context.StyleCount());
    EXPECT_EQ(StyleText(context.Style(style)), c.style);
  }
}

// A tag closes itself only with a slash after white space: "br/" is just an unknown name, and an
// open br splits the run without a new line. Closing p starts a new line for the text that
// follows, and a second one adds no further line. White space shrinks to one space and vanishes
// after a reference, so "a &gt; b" gives "a >b". Named colours and numeric weights leave the style
// as it was. Text ahead of the first style takes that style, and a text place closed later stands
// behind its content.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Markup,
    ::testing::Values(
        MarkupCase{"BrSelfClosingBreaks", u"a<br />b", "a/b", -1, ""},
        MarkupCase{"BrOpenDoesNotBreak", u"a<br>b", "a|b", -1, ""},
        MarkupCase{"BrSlashIsPartOfName", u"a<br/>b", "a|b", -1, ""},
        MarkupCase{"ClosingPBreaks", u"a</p>b", "a/b", -1, ""},
        MarkupCase{"OpeningPAlone", u"a<p>b", "a|b", -1, ""},
        MarkupCase{"NextParagraphOnNewLine", u"x</p><p style=\"color: #FF0000\">Next", "x/Next", 1, "Arial 10 #FF0000"},
        MarkupCase{"TwoClosingPOneLine", u"x</p></p>Next", "x/Next", -1, ""},
        MarkupCase{"Ampersand", u"A&amp;B", "A&B", -1, ""},
        MarkupCase{"TwoNbsp", u"a&nbsp;&nbsp;b", "a  b", -1, ""},
        MarkupCase{"UnknownReferencesStay", u"&AMP;&copy;", "&AMP;&copy;", -1, ""},
        MarkupCase{"WhiteSpaceAfterReference", u"a &gt; b", "a >b", -1, ""},
        MarkupCase{"WhiteSpaceRuns", u"a \r\n\t b", "a b", -1, ""},
        MarkupCase{"HexColour", u"<p style=\"color: #FF0000\">x</p>", "x", 0, "Arial 10 #FF0000"},
        MarkupCase{"NamedColourUnchanged", u"<p style=\"color: red\">x</p>", "x", 0, "Arial 10 #000000"},
        MarkupCase{"SizeInPoints", u"<p style=\"font-size: 8pt\">x</p>", "x", 0, "Arial 8 #000000"},
        MarkupCase{"NumericWeightNotBold", u"<p style=\"font-weight: 700\">x</p>", "x", 0, "Arial 10 #000000"},
        MarkupCase{"BoldWeight", u"<p style=\"font-weight: BOLD; font-style: italic\">x</p>", "x", 0,
                   "Arial 10 #000000 bi"},
        MarkupCase{"UnknownTagWithoutStyle", u"<p style=\"font-size: 12pt\">a<b>bold?</b></p>", "a|bold?", 1,
                   "Arial 12 #000000"},
        MarkupCase{"UnknownTagWithStyle", u"<b style=\"font-weight: bold\">x</b>", "x", 0, "Arial 10 #000000 b"},
        MarkupCase{"TextBeforeFirstStyle", u"pre<p style=\"font-size: 14pt\">x</p>", "pre|x", 0, "Arial 14 #000000"},
        MarkupCase{"FamilyAndDecoration",
                   u"<span style=\"font-family:  Courier New ; text-decoration: underline\">x</span>", "x", 0,
                   "Courier New 10 #000000 u"},
        MarkupCase{"TextPlaceWithoutId", u"a<textplace style=\"font-size: 8pt\" />b", "a|{}|b", 1, "Arial 8 #000000"},
        MarkupCase{"TextPlaceWithId", u"Project: <textplace id=\"ProjectName\" />", "Project: |{ProjectName}", -1, ""},
        MarkupCase{"TextPlaceClosedLater", u"<textplace id=old>x</textplace>y", "x|{old}|y", -1, ""},
        MarkupCase{"UnclosedTagAtEnd", u"text<p style=\"col", "text", -1, ""}),
    CaseName);

TEST(MiniMarkup, NotBoldIsTheRegularWeight) {
  CMiniMLContext context;
  CMiniML layout;
  layout.SetContext(&context);
  layout.Parse(u"<p style=\"font-weight: normal\">a</p><p style=\"font-weight: bold\">b</p>");
  ASSERT_EQ(layout.ItemCount(), 2u);
  LOGFONTW regular{}, bold{};
  // The context creates the fonts, so the test reads the weight back from GDI and not from the
  // style's flags.
  GetObjectW(context.Resolved(layout.Item(0).style)->font, sizeof regular, &regular);
  GetObjectW(context.Resolved(layout.Item(1).style)->font, sizeof bold, &bold);
  EXPECT_EQ(regular.lfWeight, FW_NORMAL);
  EXPECT_EQ(bold.lfWeight, FW_BOLD);
  EXPECT_EQ(regular.lfHeight, -13);  // 10 points at 96 DPI
}

TEST(MiniMarkup, EqualStylesShareOneNumberAndFont) {
  CMiniMLContext context;
  CMiniML layout;
  layout.SetContext(&context);
  // The two elements differ only in their tag name. Styles are compared by content, so both items
  // get the same number. The count of one also shows that the base style, which no item uses, is
  // not included.
  layout.Parse(u"<p style=\"color: #00FF00\">a</p><i style=\"color: #00FF00\">b</i>");
  ASSERT_EQ(layout.ItemCount(), 2u);
  EXPECT_EQ(layout.Item(0).style, layout.Item(1).style);
  EXPECT_EQ(context.StyleCount(), 1u);
}

// An element left open names a style after its text copy is gone; the next parse starts
// from the base style again.
TEST(MiniMarkup, OpenElementsDoNotOutliveTheirText) {
  CMiniMLContext context;
  CMiniML layout;
  layout.SetContext(&context);
  layout.Parse(u"<span style=\"color: #FF0000\">open and never closed, with a long text behind it");
  // The base style and the span left open make a depth of two.
  EXPECT_EQ(context.StackDepth(), 2u);
  // The leading end tag has nothing to close, because the stack was reset before this parse. The
  // new span is closed properly, so only the base style remains and the depth is one.
  layout.Parse(u"</span>x<span style=\"color: #0000FF\">y</span>z");
  ASSERT_EQ(layout.ItemCount(), 3u);
  EXPECT_EQ(StyleText(context.Style(layout.Item(1).style)), "Arial 10 #0000FF");
  EXPECT_EQ(context.StackDepth(), 1u);
}

class Provider : public vMMLData {
 public:
  int GetData(const WCHAR *id, const WCHAR **text, int *length, void *) override {
    // Returning 0 means that there is no text for this id, and the outputs stay untouched.
    if (std::u16string(id) != u"v") return 0;
    *text = value;
    *length = static_cast<int>(std::char_traits<char16_t>::length(value));
    return 1;
  }
  // The provider keeps this text, and GetData passes out only a pointer and the length.
  const WCHAR *value = u"XYZXYZ";
};

TEST(MiniMarkup, TextPlaceMovesOnlyItsOwnLine) {
  CMiniMLContext context;
  CMiniML layout;
  layout.SetContext(&context);
  // The i element puts "c" into a run of its own, so two items follow the place on the first line.
  // The second line has a place with the same id.
  layout.Parse(u"a<textplace id=\"v\" />b<i>c</i><br />d<textplace id=\"v\" />");
  ASSERT_EQ(Describe(layout), "a|{v}|b|c/d|{v}");
  LONG bBefore = layout.Item(2).x, cBefore = layout.Item(3).x;
  Provider provider;
  SIZE size{};
  layout.PlaceTexts(&size, &provider, nullptr);
  EXPECT_EQ(size.cx, layout.Width());
  HDC screen = GetDC(nullptr);
  // The width depends on the font, so the text is measured in the place's own style.
  context.SelectStyle(screen, layout.Item(1).style);
  SIZE text{};
  GetTextExtentPoint32W(screen, u"XYZXYZ", 6, &text);
  ReleaseDC(nullptr, screen);
  // "b" now starts exactly where the supplied text ends.
  EXPECT_EQ(layout.Item(2).x, layout.Item(1).x + text.cx);
  // "c" moved by the same distance as "b", so the gap between the two is unchanged.
  EXPECT_EQ(layout.Item(3).x - layout.Item(2).x, cBefore - bBefore);
  EXPECT_EQ(layout.Item(4).x, 0) << "the next line stays";
  // Without a provider the places are empty again and the items return to where parsing put them.
  // Shifts must not add up from one call to the next.
  layout.PlaceTexts(&size, nullptr, nullptr);
  EXPECT_EQ(layout.Item(2).x, bBefore);
  EXPECT_EQ(layout.Item(3).x, cBefore);
}

TEST(MiniMarkup, NothingWithoutAContext) {
  CMiniML layout;
  // Without a context there are no styles or fonts to measure with, so nothing is parsed. The size
  // keeps its marker value of 1 below, which shows that PlaceTexts does not write to it either.
  EXPECT_EQ(layout.Parse(u"<p>x</p>"), 0u);
  SIZE size{1, 1};
  layout.PlaceTexts(&size, nullptr, nullptr);
  EXPECT_EQ(size.cx, 1);
}

// ---- the static control ----

struct StaticControl : ::testing::Test {
  void SetUp() override {
    // A popup needs no parent of its own and serves as the parent of the controls under test.
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // Destroying the parent also destroys the child windows, so the tests do not clean up each
  // control.
  void TearDown() override { DestroyWindow(parent); }

  HWND MakeControl(DWORD style, DWORD exStyle) {
    HWND control = CreateWindowExW(exStyle, u"Static", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 120, 40, parent,
                                   nullptr, nullptr, nullptr);
    EXPECT_NE(control, nullptr);
    return control;
  }

  // The control's background erased into a bitmap filled with a marker colour first.
  COLORREF ErasedPixel(CMMLStatic &control, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen and not with dc, because a new memory context holds a
    // monochrome bitmap and the colours would be lost.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Pixels that still have this colour afterwards were not painted by the control.
    HBRUSH marker = CreateSolidBrush(RGB(1, 2, 3));
    RECT all{0, 0, 120, 40};
    FillRect(dc, &all, marker);
    DeleteObject(marker);
    // The message has to answer 1 even when nothing is painted, so that the system does not erase
    // the background itself.
    EXPECT_EQ(SendMessageW(control.GetHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    COLORREF pixel = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixel;
  }

  HWND parent = nullptr;
};

TEST_F(StaticControl, VariablesNamedTwiceKeepOneEntry) {
  CMMLStatic control;
  control.SetVariable(u"Plugin", u"first");
  control.SetVariable(u"Other", u"o");
  // Setting a name again replaces its value in place, so three calls leave two entries.
  control.SetVariable(u"Plugin", u"second");
  EXPECT_EQ(control.VariableCount(), 2u);
  const WCHAR *text = nullptr;
  int length = 0;
  ASSERT_TRUE(control.GetData(u"Plugin", &text, &length, nullptr));
  EXPECT_EQ(std::u16string(text, static_cast<size_t>(length)), u"second");
  // A name that was never set gives a false result, which leaves its place empty.
  EXPECT_FALSE(control.GetData(u"Unset", &text, &length, nullptr));
}

TEST_F(StaticControl, UnsetPlaceDrawsNothingAndMissingTextIsEmpty) {
  bMultiLangModule texts;
  texts.Bind(GetModuleHandleW(nullptr));
  CMMLStatic control(&texts);
  EXPECT_EQ(control.SetTextId(IDS_IMPORTHEADING), 1);
  EXPECT_EQ(Describe(control.Layout()), "Import files/Project: |{ProjectName}");
  SIZE laidOut = control.MinimumSize();
  EXPECT_GT(laidOut.cx, 0);
  EXPECT_GT(laidOut.cy, 0);
  // Not set: the place supplies nothing, so nothing moves.
  const MMLITEM place = control.Layout().Item(2);
  HWND window = MakeControl(0, 0);
  ASSERT_TRUE(control.Attach(window));
  // Paints at once instead of waiting for the message loop, so any shift would have happened
  // before the check.
  UpdateWindow(window);
  EXPECT_EQ(control.Layout().Item(2).x, place.x);

  // An id without a text still succeeds and empties the layout. The minimum size is then 0 without
  // the margins, so the window may shrink to nothing.
  EXPECT_EQ(control.SetTextId(9999), 1);
  EXPECT_EQ(control.Layout().ItemCount(), 0u);
  EXPECT_EQ(control.MinimumSize().cx, 0);
  EXPECT_EQ(control.MinimumSize().cy, 0);
  MINMAXINFO info{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 0);
  control.SetFlags(MMLSTATIC_FIXEDHEIGHT);
  control.SetTextId(IDS_PLAINTEXT);
  // With the fixed height the limit of 500 is lowered to the text's own height, while the width
  // stays at 500.
  info.ptMaxTrackSize = POINT{500, 500};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.y, control.MinimumSize().cy);
  EXPECT_EQ(info.ptMaxTrackSize.x, 500);
}

TEST_F(StaticControl, DrawFrameGivesFontAndZoomAndNullResets) {
  auto *frame = new controltest::LookFrame;
  CMMLStatic control;
  control.SetDrawFrame(frame);
  // The control uses the look's own font handle, so the same value comes back and not a copy.
  EXPECT_EQ(control.Font(), frame->font);
  EXPECT_EQ(control.Zoom(), 1.5);
  // The text is set after the look, so its fonts are created with the zoom already known.
  control.SetText(u"<p style=\"font-size: 10pt\">x</p>");
  LOGFONTW zoomed{};
  GetObjectW(control.Resolved(control.Layout().Item(0).style)->font, sizeof zoomed, &zoomed);
  // The product is 19.5 and the fraction is dropped. The minus sign asks GDI for the character
  // height without internal leading.
  EXPECT_EQ(zoomed.lfHeight, -19) << "13 pixels at 1.5";
  // Detaching the look brings back the defaults, no font and a zoom of 1, before the test gives up
  // its own reference.
  control.SetDrawFrame(nullptr);
  EXPECT_EQ(control.Font(), nullptr);
  EXPECT_EQ(control.Zoom(), 1.0);
  frame->Release();
}

TEST_F(StaticControl, MarkupFromAResourceOrAnInterfaceText) {
  bMultiLangModule texts;
  texts.Bind(GetModuleHandleW(nullptr));
  CMMLStatic control(&texts);
  // With a resource type the number names a resource of the module, and its data is parsed as
  // markup.
  EXPECT_EQ(control.SetMarkup(IDR_MARKUPDATA, RT_RCDATA), 1);
  EXPECT_EQ(Describe(control.Layout()), "From data");
  EXPECT_EQ(control.SetMarkup(IDS_PLAINTEXT, nullptr), 1) << "no type: the interface text";
  EXPECT_EQ(Describe(control.Layout()), "Plain");
  EXPECT_EQ(control.SetMarkup(IDS_PLAINTEXT, u""), 1);
  EXPECT_EQ(Describe(control.Layout()), "Plain");
  EXPECT_EQ(control.SetMarkup(9999, RT_RCDATA), 1) << "no such resource: the empty text";
  // The layout from the call before must not remain when the resource is not found.
  EXPECT_EQ(control.Layout().ItemCount(), 0u);
}

// The language module's build: margins 6 and 8, no font of its own from the look.
TEST_F(StaticControl, TheLanguageBuildKeepsNoFontOfItsOwn) {
  // The settings are shared by all controls, so they have to be in place before the control is
  // constructed.
  MarkupLabels() = MarkupLabelSettings{6, 8, false, false};
  auto *frame = new controltest::LookFrame;
  {
    // The inner block ends this control before the shared settings change back.
    CMMLStatic control;
    EXPECT_EQ(control.Margins().cx, 6);
    EXPECT_EQ(control.Margins().cy, 8);
    control.SetDrawFrame(frame);
    EXPECT_EQ(control.Font(), nullptr);
    EXPECT_EQ(control.Zoom(), 1.5) << "the look's zoom still applies";
  }
  // Puts the default settings back, so that later tests do not inherit these margins. The new
  // control below shows that they apply again, with 6 where 8 was.
  MarkupLabels() = MarkupLabelSettings{};
  CMMLStatic core;
  EXPECT_EQ(core.Margins().cy, 6);
  frame->Release();
}

TEST_F(StaticControl, TransparentAndBorderedBackgrounds) {
  CMMLStatic plain, transparent, bordered;
  // The window styles alone choose the background: WS_EX_TRANSPARENT leaves it unpainted and
  // WS_BORDER adds a frame.
  ASSERT_TRUE(plain.Attach(MakeControl(0, 0)));
  ASSERT_TRUE(transparent.Attach(MakeControl(0, WS_EX_TRANSPARENT)));
  ASSERT_TRUE(bordered.Attach(MakeControl(WS_BORDER, 0)));
  EXPECT_EQ(ErasedPixel(plain, 5, 5), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(ErasedPixel(transparent, 5, 5), RGB(1, 2, 3)) << "the parent's background shows";
  RECT client{};
  // The points are taken from the real client area, since a window style can make it smaller than
  // the 120 by 40 of the window.
  GetClientRect(bordered.GetHwnd(), &client);
  // The middle of the top edge lies on the frame line and away from the rounded corners, the next
  // point lies inside the frame.
  EXPECT_EQ(ErasedPixel(bordered, client.right / 2, 0), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(ErasedPixel(bordered, client.right / 2, client.bottom / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(ErasedPixel(bordered, 0, 0), RGB(1, 2, 3)) << "rounded corner";
}

}  // namespace
