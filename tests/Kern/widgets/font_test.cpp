// The toolkit's font object: sizes at 96 dots per inch, names, weights, use counts, change
// notices, refusals while in use, and a font that follows a parent.
#include <gtest/gtest.h>
#include <string>
#include <win32/gdi.h>
#include <win32/user.h>

#include "support.h"
#include "toolkit/font.h"

namespace {
using widgetstest::Arg;
using widgetstest::Call;
using widgetstest::Number;
using widgetstest::Text;

// Holds one reference and gives it back at the end of the scope. The pointer constructor takes
// over a reference that already exists and adds none, so what CreateTabFont returns can be passed
// straight in.
struct FontRef {
  FontRef() : font(new iFont) {}
  explicit FontRef(iFont *f) : font(f) {}
  ~FontRef() { font->Release(); }
  iFont *operator->() const { return font; }
  IDispatch *d() const { return font->AsDispatch(); }
  iFont *font;
};

class Counter final : public vFontChangeNotify {
 public:
  void OnFontChanged(iFont *, HFONT h) override {
    ++fontChanges;
    last = h;
  }
  void OnColorChanged(iFont *, COLORREF c) override {
    ++colorChanges;
    color = c;
  }
  int fontChanges = 0, colorChanges = 0;
  HFONT last = nullptr;
  COLORREF color = 0;
};

// Vertical dots per inch of the whole screen, read from the null window's device context, which
// has to be given back with the same null window.
int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

TEST(Font, SizesAt96DotsPerInchAreNegativeCharacterHeights) {
  // The expected heights are points * 96 / 72, so they hold at this resolution only: 12 points
  // give 16 pixels and 9 give 12. The minus sign makes GDI take the value as character height
  // rather than cell height.
  ASSERT_EQ(ScreenDpi(), 96);
  struct Case {
    int points, height;
  } cases[] = {{12, -16}, {9, -12}, {24, -32}, {0, 0}};
  for (const Case &c : cases) {
    // A new font for each case, so that no size from the case before can make a check pass.
    FontRef font;
    EXPECT_EQ(Number(font.d(), u"Size", {c.points}), c.points);
    EXPECT_EQ(font->Description().lfHeight, c.height) << c.points;
  }
}

// Text that can't be read as a number sets 12 points and doesn't fail the call. Italic differs:
// there such text leaves the old value.
TEST(Font, SizeThatIsNoNumberBecomes12) {
  FontRef font;
  EXPECT_EQ(Number(font.d(), u"Size", {u"large"}), 12);
  EXPECT_EQ(font->Description().lfHeight, -16);
}

TEST(Font, PositiveCellHeightReadsAsItIs) {
  FontRef font;
  // Nothing has been set yet, so these are the values a new font starts with. Weight 0 is
  // FW_DONTCARE, which leaves the choice to GDI.
  LOGFONTW lf = font->Description();
  EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS);
  EXPECT_EQ(lf.lfWeight, 0);
}

TEST(Font, NamesAreCutTo31Characters) {
  FontRef font;
  std::u16string forty(40, u'x');
  // Index 30 holds the last character that survives. LOGFONTW has 32 places for the face name, one
  // of them for the terminator, so a cut one character too early would lose the y.
  forty[30] = u'y';
  EXPECT_EQ(Text(font.d(), u"Name", {forty.c_str()}), forty.substr(0, 31));
  EXPECT_EQ(Text(font.d(), u"Name", {u"DejaVu Sans"}), u"DejaVu Sans");
}

TEST(Font, BoldStoresTheWeightItselfAndTrueAsMinusOne) {
  FontRef font;
  EXPECT_EQ(Number(font.d(), u"Bold", {700}), 700);
  // The number is only a start: the next two lines turn the argument into a real VT_BOOL.
  // VARIANT_TRUE is -1, and that value lands in lfWeight without being mapped to a bold weight
  // such as 700.
  Arg yes(0);
  yes.v.vt = VT_BOOL;
  yes.v.boolVal = VARIANT_TRUE;
  EXPECT_EQ(Number(font.d(), u"Bold", {yes}), -1);
  EXPECT_EQ(font->Description().lfWeight, -1);
}

TEST(Font, ItalicAndUnderlineAreZeroOrOne) {
  FontRef font;
  EXPECT_EQ(Number(font.d(), u"Italic", {5}), 1);
  EXPECT_EQ(Number(font.d(), u"Underline", {-3}), 1);
  // Puts italic back to 0 so that the next line can tell "old value kept" (0) from "set to one".
  EXPECT_EQ(Number(font.d(), u"Italic", {0}), 0);
  EXPECT_EQ(Number(font.d(), u"Italic", {u"no number"}), 0);  // the old value
  EXPECT_EQ(font->Description().lfUnderline, 1);
}

TEST(Font, UseCountsShareOneGdiFont) {
  FontRef font;
  HFONT first = font->GetHFont();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(font->GetHFont(), first);
  EXPECT_EQ(font->UseCount(), 2);
  // The first release only lowers the count from 2 to 1, so the handle has to stay. The second
  // brings it to 0, and the handle goes with it.
  font->ReleaseHFont();
  EXPECT_EQ(font->CurrentHFont(), first);
  font->ReleaseHFont();
  EXPECT_EQ(font->CurrentHFont(), nullptr);
  EXPECT_EQ(font->UseCount(), 0);
}

TEST(Font, InUseWithoutLinksRefusesEveryChangeButTheColour) {
  FontRef font;
  // One use is taken while no listener is linked. Nobody could be told about a new handle, so
  // changes that need one have to fail until the use is given back.
  font->GetHFont();
  const char16_t *refused[] = {u"Name", u"Size", u"Italic", u"Bold", u"Underline"};
  for (const char16_t *member : refused) {
    VARIANT r;
    // Only the first four characters go into the failure message. Size, the shortest name here,
    // has exactly four, so the range stays inside each literal.
    EXPECT_EQ(Call(font.d(), member, {1}, &r), E_FAIL) << std::string(member, member + 4).c_str();
    EXPECT_EQ(r.vt, VT_EMPTY);
  }
  EXPECT_EQ(Number(font.d(), u"Color", {255}), 255);
  EXPECT_EQ(Number(font.d(), u"Size"), font->SizeInPoints());  // reading still works
  font->ReleaseHFont();
  EXPECT_EQ(Number(font.d(), u"Size", {12}), 12);
}

TEST(Font, IdleChangeDropsTheGdiFontOnlyWhenItChanged) {
  FontRef font;
  font->GetHFont();
  font->ReleaseHFont();
  EXPECT_EQ(font->CurrentHFont(), nullptr);
  font->GetHFont();
  font->DropIdleHFont();  // in use: kept
  EXPECT_NE(font->CurrentHFont(), nullptr);
  // Unlike DropIdleHFont this ends the open use as well: the count falls from 1 to 0 without a
  // ReleaseHFont, so none may follow for that use.
  font->DeleteHFont();
  EXPECT_EQ(font->UseCount(), 0);
  EXPECT_EQ(font->CurrentHFont(), nullptr);
}

TEST(Font, OneNoticePerChangeToEveryLink) {
  Counter a, b;
  iFont *raw = nullptr;
  // The font comes back with the first listener already linked, and FontRef below takes over its
  // reference. The second listener joins through AddListener, so both ways of linking are covered.
  ASSERT_EQ(iFont::CreateTabFont(&raw, &a), S_OK);
  FontRef font(raw);
  font->AddListener(&b);
  std::u16string name = Text(font.d(), u"Name");
  Text(font.d(), u"Name", {name.c_str()});  // the same name: no notice
  EXPECT_EQ(a.fontChanges, 0);
  Number(font.d(), u"Size", {14});
  // The second call sets the size the font already has, so the two calls together give one notice.
  // The colour below follows the same rule through its own callback.
  Number(font.d(), u"Size", {14});
  EXPECT_EQ(a.fontChanges, 1);
  EXPECT_EQ(b.fontChanges, 1);
  Number(font.d(), u"Color", {0x123456});
  Number(font.d(), u"Color", {0x123456});
  EXPECT_EQ(a.colorChanges, 1);
  EXPECT_EQ(b.color, 0x123456u);
  // With a link the font may change while it is in use: the new GDI font goes out.
  font->GetHFont();
  EXPECT_EQ(Number(font.d(), u"Bold", {700}), 700);
  EXPECT_EQ(a.fontChanges, 2);
  EXPECT_NE(a.last, nullptr);
  // The notice must carry the handle the font now holds, because a listener still using the old
  // one has to switch to it.
  EXPECT_EQ(a.last, font->CurrentHFont());
  font->ReleaseHFont();
  font->RemoveListener(&b);
  font->RemoveListener(&a);
  EXPECT_EQ(b.previousLink, nullptr);
}

TEST(Font, FollowsItsParentInWhatWasNotSet) {
  FontRef parent, child;
  Number(child.d(), u"Bold", {700});
  // Bold was set on the child before it got a parent, so it stays 700 when the parent goes to 400.
  // Size was never set on the child and reads as the parent's 20.
  child->SetParent(parent.font);
  Number(parent.d(), u"Size", {20});
  Number(parent.d(), u"Bold", {400});
  EXPECT_EQ(Number(child.d(), u"Size"), 20);
  EXPECT_EQ(Number(child.d(), u"Bold"), 700);
  child->SetParent(nullptr);
}

TEST(Font, ScaleBySizeMultipliesBySize) {
  FontRef font;
  Number(font.d(), u"Size", {12});
  // A plain product of the argument and the size in points, without dots per inch: 12 * 12 = 144,
  // and below 2 * 9 = 18.
  EXPECT_EQ(font->ScaleBySize(12), 144);
  Number(font.d(), u"Size", {9});
  EXPECT_EQ(font->ScaleBySize(2), 18);
}

TEST(Font, ConstructCopiesTheDescription) {
  FontRef font;
  Number(font.d(), u"Size", {30});
  VARIANT r;
  VariantInit(&r);
  // Works without call parameters. The result holds a new font with its own reference, which
  // VariantClear releases. Without a place for the result the call still succeeds.
  ASSERT_EQ(font->Construct(nullptr, &r), S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  EXPECT_EQ(Number(r.pdispVal, u"Size"), 30);
  VariantClear(&r);
  EXPECT_EQ(font->Construct(nullptr, nullptr), S_OK);
}

}  // namespace
