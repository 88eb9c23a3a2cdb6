// The font and colour dialogs driven through their controls and through queued answers:
// LOGFONTW and colours in and out, size limits, fixed-pitch faces, custom colours.
#include <functional>
#include <gtest/gtest.h>

#include <win32/dlgs.h>

#include "recorder.h"

namespace {

// Runs the common dialogs from inside their own modal loops. g_steps holds callbacks, and
// RunSteps, installed as the tap, runs one of them for each WM_ENTERIDLE the dialog's owner
// receives, handing it the dialog window from lParam. Tests fill the list after the fixture's
// SetUp has cleared it, call ChooseFontW or ChooseColorW, and compare the record afterwards. A
// scripted run has to end with a step that closes the dialog, because later idles do nothing and
// the call would not return. Other tests queue an answer instead of supplying steps.
std::vector<std::function<void(HWND)>> g_steps;
size_t g_step = 0;

LRESULT RunSteps(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  // Leaving the flag untouched lets every other message to the window take its usual course.
  if (m != WM_ENTERIDLE) return 0;
  *handled = true;
  // The index moves on before the callback's body runs, so an idle that arrives while a step is
  // still busy, say from a nested modal loop, gets the following step and not the same one again.
  if (g_step < g_steps.size()) g_steps[g_step++](reinterpret_cast<HWND>(l));
  return 0;
}

// The result stops at 255 characters, and a window without text gives an empty string because the
// buffer starts zeroed.
std::u16string Text(HWND window) {
  WCHAR buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

// Chooses a list entry the way a user would, as far as the dialog can tell. CB_SETCURSEL alone
// sends no notification, so CBN_SELCHANGE is sent by hand; without it the dialog would not react
// to the new choice. A missing entry fails the test but leaves only this helper, and the calling
// step carries on.
void PickCombo(HWND dialog, int id, const std::u16string &text) {
  HWND combo = GetDlgItem(dialog, id);
  // Starting at -1 searches the list from its first entry, and only a whole-string match counts.
  // No match gives a negative index.
  LRESULT i = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_GE(i, 0) << qv::ToUtf8(text);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void ClickItem(HWND dialog, int id) {
  RECT r;
  // Window rectangles are in screen coordinates already, so the centre needs no conversion, unlike
  // in ClickBasic.
  GetWindowRect(GetDlgItem(dialog, id), &r);
  qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Replaces the field's content by keyboard: the edit takes the focus, its whole text is selected
// and deleted, and the new text is typed. The focus must come first, since the key presses name no
// window.
void TypeInto(HWND dialog, int id, const std::u16string &text) {
  HWND edit = GetDlgItem(dialog, id);
  if (HWND inner = GetWindow(edit, GW_CHILD)) edit = inner;  // a combo box's edit
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  qvtest::ui::Press(VK_DELETE);
  qvtest::ui::Type(text);
}

// Turns point sizes into pixels for the expected heights: at 96 dpi, 12 points are 12 * 96 / 72 =
// 16 pixels.
int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

class CommonDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = usertest::MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Set once the owner exists, so RunSteps sees none of the messages sent while it was being
    // created.
    usertest::SetTap(RunSteps);
    g_steps.clear();
    g_step = 0;
  }
  void TearDown() override {
    // The tap goes before the owner, so destroying the window cannot run a leftover step. Answers
    // that a test queued and did not use are dropped below, or the next test's dialog would take
    // them.
    usertest::SetTap(nullptr);
    DestroyWindow(owner_);
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::Pump();
  }
  HWND owner_ = nullptr;
};

// ---- font dialog -------------------------------------------------------------------------------

class FontDialogTest : public CommonDialogTest {
 protected:
  void SetUp() override {
    CommonDialogTest::SetUp();
    // A negative height asks for the character height, which is what a point size measures; a
    // positive one would include the internal leading.
    font_.lfHeight = -MulDiv(12, ScreenDpi(), 72);
    font_.lfWeight = FW_NORMAL;
    font_.lfItalic = 1;
    font_.lfUnderline = 1;
    font_.lfCharSet = ANSI_CHARSET;
    // copy adds no terminator. The record starts zeroed and at most LF_FACESIZE - 1 characters are
    // written, so the name still ends in a zero.
    std::u16string(u"Liberation Serif").copy(font_.lfFaceName, LF_FACESIZE - 1);
    cf_.lStructSize = sizeof cf_;
    cf_.hwndOwner = owner_;
    cf_.lpLogFont = &font_;
    // CF_INITTOLOGFONTSTRUCT makes the dialog start from font_, and CF_EFFECTS brings in
    // strikeout, underline and the colour list.
    cf_.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf_.rgbColors = RGB(128, 0, 0);
    cf_.nFontType = SCREEN_FONTTYPE;
  }
  LOGFONTW font_{};
  CHOOSEFONTW cf_{};
};

TEST_F(FontDialogTest, ShowsTheLogFontAndReturnsTheChoice) {
  g_steps = {[](HWND dialog) {
               EXPECT_EQ(Text(GetDlgItem(dialog, cmb1)), u"Liberation Serif");
               EXPECT_EQ(SendDlgItemMessageW(dialog, cmb2, CB_GETCURSEL, 0, 0), 1);  // Italic
               EXPECT_EQ(Text(GetDlgItem(dialog, cmb3)), u"12");
               EXPECT_EQ(IsDlgButtonChecked(dialog, chx2), static_cast<UINT>(BST_CHECKED));
               EXPECT_EQ(IsDlgButtonChecked(dialog, chx1), static_cast<UINT>(BST_UNCHECKED));
               EXPECT_EQ(Text(GetDlgItem(dialog, cmb4)), u"Maroon");
               // The script list is usable here; the size limit test passes CF_NOSCRIPTSEL and
               // expects it disabled.
               EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, cmb5)));
               PickCombo(dialog, cmb1, u"Liberation Mono");
               PickCombo(dialog, cmb2, u"Bold");
               PickCombo(dialog, cmb4, u"Red");
               ClickItem(dialog, chx1);
             },
             [](HWND dialog) {
               TypeInto(dialog, cmb3, u"14");
               qvtest::ui::Press(VK_RETURN);
             }};
  ASSERT_TRUE(ChooseFontW(&cf_));
  EXPECT_EQ(std::u16string(font_.lfFaceName), u"Liberation Mono");
  // At 96 dpi this is -19: 14 * 96 / 72 is 18.67, which MulDiv rounds to the nearest integer.
  EXPECT_EQ(font_.lfHeight, -MulDiv(14, ScreenDpi(), 72));
  EXPECT_EQ(font_.lfWeight, FW_BOLD);
  // Picking plain Bold has to clear the italic flag the record came in with, while the underline
  // no step touches must survive.
  EXPECT_EQ(font_.lfItalic, 0);
  EXPECT_EQ(font_.lfUnderline, 1);
  EXPECT_EQ(font_.lfStrikeOut, 1);
  // The low two bits hold the pitch; the bits above them hold the font family.
  EXPECT_EQ(font_.lfPitchAndFamily & 3, FIXED_PITCH);
  // Counted in tenths of a point.
  EXPECT_EQ(cf_.iPointSize, 140);
  EXPECT_EQ(cf_.rgbColors, RGB(255, 0, 0));
  EXPECT_EQ(cf_.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
}

TEST_F(FontDialogTest, CancelLeavesTheRecord) {
  LOGFONTW before = font_;
  qvtest::ui::QueueFontDialogAnswer(LOGFONTW{}, 0, IDCANCEL);
  EXPECT_FALSE(ChooseFontW(&cf_));
  // A zero error code is what tells a cancelled dialog from one that failed.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(memcmp(&before, &font_, sizeof font_), 0);
  EXPECT_EQ(cf_.rgbColors, RGB(128, 0, 0));
}

TEST_F(FontDialogTest, LimitSizeListsAndEnforcesTheRange) {
  cf_.Flags |= CF_LIMITSIZE | CF_NOSCRIPTSEL;
  cf_.nSizeMin = 10;
  cf_.nSizeMax = 20;
  // Answers the message box raised by the out-of-range size; the dialog then stays open for the
  // second step.
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  std::vector<std::u16string> sizes;
  // The vector is captured by reference, which works because the steps run inside ChooseFontW,
  // before it goes out of scope.
  g_steps = {[&](HWND dialog) {
               HWND combo = GetDlgItem(dialog, cmb3);
               for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
                 // CB_GETLBTEXT takes no buffer length, so an entry must fit in 15 characters and
                 // a terminator.
                 WCHAR text[16];
                 SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                 sizes.push_back(text);
               }
               EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, cmb5)));
               TypeInto(dialog, cmb3, u"72");
               qvtest::ui::Press(VK_RETURN);
             },
             [](HWND dialog) {
               EXPECT_TRUE(IsWindowVisible(dialog));
               TypeInto(dialog, cmb3, u"10.5");
               qvtest::ui::Press(VK_RETURN);
             }};
  ASSERT_TRUE(ChooseFontW(&cf_));
  // Both ends of the range are listed, so the limits are inclusive.
  EXPECT_EQ(sizes, (std::vector<std::u16string>{u"10", u"11", u"12", u"14", u"16", u"18", u"20"}));
  // Half points survive: 10.5 is kept as 105 tenths.
  EXPECT_EQ(cf_.iPointSize, 105);
}

TEST_F(FontDialogTest, FixedPitchOnlyListsFixedFaces) {
  cf_.Flags |= CF_FIXEDPITCHONLY;
  std::vector<std::u16string> faces;
  g_steps = {[&](HWND dialog) {
    HWND combo = GetDlgItem(dialog, cmb1);
    for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[LF_FACESIZE];
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      faces.push_back(text);
    }
    // Posted and not sent, so the step returns before the dialog starts to close.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }};
  EXPECT_FALSE(ChooseFontW(&cf_));
  ASSERT_FALSE(faces.empty());
  EXPECT_NE(std::find(faces.begin(), faces.end(), u"Liberation Mono"), faces.end());
  EXPECT_EQ(std::find(faces.begin(), faces.end(), u"Liberation Serif"), faces.end());
}

TEST_F(FontDialogTest, QueuedAnswerAndBadRecords) {
  LOGFONTW wanted{};
  wanted.lfHeight = -MulDiv(9, ScreenDpi(), 72);
  wanted.lfWeight = FW_NORMAL;
  std::u16string(u"DejaVu Sans").copy(wanted.lfFaceName, LF_FACESIZE - 1);
  qvtest::ui::QueueFontDialogAnswer(wanted, RGB(0, 0, 255));
  ASSERT_TRUE(ChooseFontW(&cf_));
  EXPECT_EQ(std::u16string(font_.lfFaceName), u"DejaVu Sans");
  // Worked back from the height: at 96 dpi the answer's -12 pixels are 9 points, or 90 tenths.
  EXPECT_EQ(cf_.iPointSize, 90);
  EXPECT_EQ(cf_.rgbColors, RGB(0, 0, 255));
  EXPECT_EQ(cf_.nFontType, SCREEN_FONTTYPE | REGULAR_FONTTYPE);

  cf_.Flags |= CF_LIMITSIZE;
  cf_.nSizeMin = 20;
  cf_.nSizeMax = 10;
  // The one queued answer is used up and no steps are set, so the call has to fail on the record
  // alone.
  EXPECT_FALSE(ChooseFontW(&cf_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CFERR_MAXLESSTHANMIN));
  // The contradictory size limits are still in place, so this also shows that the structure size
  // is checked ahead of them.
  cf_.lStructSize = 100;
  EXPECT_FALSE(ChooseFontW(&cf_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// ---- colour dialog -----------------------------------------------------------------------------

class ColorDialogTest : public CommonDialogTest {
 protected:
  void SetUp() override {
    CommonDialogTest::SetUp();
    // A different grey in each of the 16 slots lets a check tell which slot was written and which
    // kept its value.
    for (int i = 0; i < 16; ++i) custom_[i] = RGB(i, i, i);
    cc_.lStructSize = sizeof cc_;
    cc_.hwndOwner = owner_;
    cc_.lpCustColors = custom_;
  }
  COLORREF custom_[16];
  CHOOSECOLORW cc_{};
};

// The basic colour in row `row`, column `col`, clicked where the dialog draws it.
void ClickBasic(HWND dialog, int row, int col) {
  // The cells are 14 by 10 dialog units, spaced 17 across and 13 down from (6, 16). Row 1, column
  // 0 is therefore {6, 29, 20, 39} before MapDialogRect turns it into client pixels.
  RECT r{6 + col * 17, 16 + row * 13, 6 + col * 17 + 14, 16 + row * 13 + 10};
  MapDialogRect(dialog, &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(dialog, &p);
  qvtest::ui::Click(p.x, p.y);
}

// With no success flag requested, a field without a number reads as 0.
int Field(HWND dialog, int id) { return static_cast<int>(GetDlgItemInt(dialog, id, nullptr, FALSE)); }

TEST_F(ColorDialogTest, BasicColourClickedAndInitialColour) {
  cc_.Flags = CC_RGBINIT;
  cc_.rgbResult = RGB(0, 128, 128);
  g_steps = {[](HWND dialog) {
               EXPECT_EQ(Field(dialog, COLOR_GREEN), 128);
               EXPECT_EQ(Field(dialog, COLOR_BLUE), 128);
               // The colour fields hold values while still hidden; they appear after COLOR_MIX is
               // clicked.
               EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, COLOR_RED)));
               ClickBasic(dialog, 1, 0);  // red
             },
             [](HWND dialog) {
               EXPECT_EQ(Field(dialog, COLOR_RED), 255);
               EXPECT_EQ(Field(dialog, COLOR_GREEN), 0);
               ClickItem(dialog, COLOR_MIX);
             },
             [](HWND dialog) {
               EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, COLOR_RED)));
               EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, COLOR_MIX)));
               ClickItem(dialog, IDOK);
             }};
  ASSERT_TRUE(ChooseColorW(&cc_));
  EXPECT_EQ(cc_.rgbResult, RGB(255, 0, 0));
  EXPECT_EQ(custom_[5], RGB(5, 5, 5));
}

// Hue, saturation and luminosity run on a scale of 240, not in degrees or percent: green at 120 of
// 360 degrees is hue 80, and full saturation is 240.
struct HlsCase {
  COLORREF rgb;
  int hue, sat, lum;
};

TEST_F(ColorDialogTest, FullOpenFieldsAndCustomColours) {
  cc_.Flags = CC_FULLOPEN | CC_ANYCOLOR;
  const HlsCase cases[] = {
      {RGB(255, 0, 0), 0, 240, 120},   {RGB(0, 255, 0), 80, 240, 120},  {RGB(0, 0, 255), 160, 240, 120},
      {RGB(128, 128, 128), 0, 0, 120}, {RGB(255, 255, 255), 0, 0, 240}, {RGB(0, 0, 0), 0, 0, 0},
  };
  g_steps = {[&](HWND dialog) {
               EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, COLOR_MIX)));
               for (const HlsCase &c : cases) {
                 SetDlgItemInt(dialog, COLOR_RED, GetRValue(c.rgb), FALSE);
                 SetDlgItemInt(dialog, COLOR_GREEN, GetGValue(c.rgb), FALSE);
                 SetDlgItemInt(dialog, COLOR_BLUE, GetBValue(c.rgb), FALSE);
                 // Checked only after all three parts are set, since in between the dialog holds a
                 // mixture of this colour and the previous one.
                 EXPECT_EQ(Field(dialog, COLOR_HUE), c.hue) << c.rgb;
                 EXPECT_EQ(Field(dialog, COLOR_SAT), c.sat) << c.rgb;
                 EXPECT_EQ(Field(dialog, COLOR_LUM), c.lum) << c.rgb;
               }
               // The other direction: hue 160 at full saturation and middle luminosity has to come
               // back as pure blue.
               SetDlgItemInt(dialog, COLOR_HUE, 160, FALSE);
               SetDlgItemInt(dialog, COLOR_SAT, 240, FALSE);
               SetDlgItemInt(dialog, COLOR_LUM, 120, FALSE);
               EXPECT_EQ(Field(dialog, COLOR_BLUE), 255);
               EXPECT_EQ(Field(dialog, COLOR_RED), 0);
               TypeInto(dialog, COLOR_RED, u"10");
             },
             [](HWND dialog) { TypeInto(dialog, COLOR_GREEN, u"20"); },
             [](HWND dialog) { TypeInto(dialog, COLOR_BLUE, u"30"); },
             [](HWND dialog) {
               ClickItem(dialog, COLOR_ADD);
               ClickItem(dialog, IDOK);
             }};
  ASSERT_TRUE(ChooseColorW(&cc_));
  EXPECT_EQ(cc_.rgbResult, RGB(10, 20, 30));
  // The added colour lands in the first slot and leaves its neighbour alone.
  EXPECT_EQ(custom_[0], RGB(10, 20, 30));
  EXPECT_EQ(custom_[1], RGB(1, 1, 1));
}

TEST_F(ColorDialogTest, CancelKeepsEverythingAndQueuedAnswer) {
  cc_.Flags = CC_FULLOPEN | CC_RGBINIT;
  cc_.rgbResult = RGB(9, 9, 9);
  g_steps = {[](HWND dialog) {
    ClickItem(dialog, COLOR_ADD);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }};
  EXPECT_FALSE(ChooseColorW(&cc_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cc_.rgbResult, RGB(9, 9, 9));
  // Adding would have put RGB(9, 9, 9) in this slot, so its old value shows that cancelling also
  // discards custom colours.
  EXPECT_EQ(custom_[0], RGB(0, 0, 0));
  EXPECT_EQ(custom_[3], RGB(3, 3, 3));

  qvtest::ui::QueueColorDialogAnswer(RGB(1, 2, 3));
  ASSERT_TRUE(ChooseColorW(&cc_));
  EXPECT_EQ(cc_.rgbResult, RGB(1, 2, 3));
  cc_.lStructSize = 10;
  EXPECT_FALSE(ChooseColorW(&cc_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
