// The font holder: loading and saving its 92-byte record, and choosing through the dialog.
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/fakedrawframe.h"
#include "windows/fontholder.h"

namespace {

// Zeroing the record first also clears the face name behind its terminator, which the byte
// comparison of a saved record needs.
LOGFONTW Courier(int height) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = FW_BOLD;
  lstrcpynW(font.lfFaceName, u"Courier New", LF_FACESIZE);
  return font;
}

// Copies at most the record's own size and fills the rest with 0xEE. With 91 the last byte of the
// record is missing; with 200 there are 108 bytes of filler that Load must ignore.
std::vector<BYTE> Bytes(const LOGFONTW &font, size_t size) {
  std::vector<BYTE> bytes(size, 0xEE);
  std::memcpy(bytes.data(), &font, size < sizeof font ? size : sizeof font);
  return bytes;
}

TEST(LogFont, DefaultIsArial) {
  CLogFont holder;
  EXPECT_NE(holder.GetHFont(), nullptr);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -17);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Arial");
}

TEST(LogFont, LoadNeedsTheWholeRecordAndUsesTheFirst92Bytes) {
  const struct {
    size_t size;
    UINT answer;
  } cases[] = {{91, 0}, {92, 92}, {200, 92}};
  for (const auto &c : cases) {
    CLogFont holder;
    HFONT before = holder.GetHFont();
    std::vector<BYTE> bytes = Bytes(Courier(-20), c.size);
    EXPECT_EQ(holder.Load(bytes.data(), static_cast<UINT>(bytes.size())), c.answer) << c.size << " bytes";
    // A short record is refused as a whole: the old font handle and the default height stay.
    if (c.answer == 0) {
      EXPECT_EQ(holder.GetHFont(), before) << c.size << " bytes";
      EXPECT_EQ(holder.GetLogFont().lfHeight, -17);
    } else {
      EXPECT_NE(holder.GetHFont(), before);
      EXPECT_EQ(holder.GetLogFont().lfHeight, -20);
      EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
    }
  }
}

// Settings files and the registry hand over bytes: a face name that fills its field is
// ended within it.
TEST(LogFont, LoadEndsAFaceNameThatFillsItsField) {
  LOGFONTW full = Courier(-20);
  // All 32 characters are set, so the field has no terminator. Load has to put one in the last
  // place, which leaves 31 letters.
  for (WCHAR &c : full.lfFaceName) c = u'A';
  CLogFont holder;
  ASSERT_EQ(holder.Load(&full, sizeof full), 92u);
  EXPECT_EQ(holder.GetLogFont().lfFaceName[LF_FACESIZE - 1], 0);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), std::u16string(LF_FACESIZE - 1, u'A'));
}

TEST(LogFont, ScaleMakesTheFontAgainFromTheUnscaledRecord) {
  CLogFont holder;
  // Asks GDI for the height of the font really made; GetLogFont would give the unscaled record
  // instead.
  auto madeHeight = [&] {
    LOGFONTW made{};
    GetObjectW(holder.GetHFont(), sizeof made, &made);
    return made.lfHeight;
  };
  holder.SetScale(1.25);
  // -17 * 1.25 is -21.25, and truncation towards zero gives -21.
  EXPECT_EQ(madeHeight(), -21) << "-17 times 1.25, truncated";
  EXPECT_EQ(holder.GetLogFont().lfHeight, -17) << "the record keeps its height";
  LOGFONTW courier = Courier(-20);
  ASSERT_EQ(holder.Load(&courier, sizeof courier), 92u);
  // The scale outlives Load: -20 * 1.25 is -25.
  EXPECT_EQ(madeHeight(), -25);
  holder.Reset();
  EXPECT_EQ(holder.GetScale(), 1.0);
  EXPECT_EQ(madeHeight(), -17);

  HFONT other = CreateFontIndirectW(&courier);
  // The holder reads the record of the font passed and makes its own font from it, so the caller
  // still owns the other handle and deletes it.
  EXPECT_TRUE(holder.SetFromFont(other));
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
  EXPECT_NE(holder.GetHFont(), other) << "a font of its own";
  DeleteObject(other);
  EXPECT_FALSE(holder.SetFromFont(nullptr));
  // A null font is refused and the record taken from the previous font stays.
  EXPECT_EQ(holder.GetLogFont().lfHeight, -20);
}

TEST(LogFont, ResetTakesTheLooksInterfaceFontWhenTheHostHasOne) {
  wintest::FakeDrawFrame look;
  look.font = Courier(-15);
  wintest::FrameHost host(&look);
  CLogFont holder;
  // A scale other than 1 is set first, to show that Reset puts it back to 1.0 even when a host is
  // passed.
  holder.SetScale(2.0);
  holder.Reset(&host);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Arial") << "a look without the font: Arial";
  EXPECT_EQ(holder.GetScale(), 1.0);
  // The host refers to the same look, so the changed answer takes effect at the next Reset without
  // a new host.
  look.answersInterfaceFont = true;
  holder.Reset(&host);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
  EXPECT_EQ(holder.GetLogFont().lfHeight, -15);
  EXPECT_NE(holder.GetHFont(), nullptr);
  holder.Reset();
  EXPECT_EQ(holder.GetLogFont().lfHeight, -17) << "no host: Arial";
}

TEST(LogFont, SaveMakesTheArrayExactly92Bytes) {
  CLogFont holder;
  LOGFONTW chosen = Courier(-30);
  ASSERT_EQ(holder.Load(&chosen, sizeof chosen), 92u);
  tArr<BYTE> bytes;
  // Starting with 200 bytes shows that Save shrinks an array that is too long and does not just
  // write into its front.
  bytes.SetSize(200);
  EXPECT_EQ(holder.Save(bytes), 92u);
  ASSERT_EQ(bytes.Count(), 92u);
  EXPECT_EQ(std::memcmp(bytes.Items(), &chosen, 92), 0);
}

TEST(LogFont, UpdateMakesAFontOnlyForADifferentRecord) {
  CLogFont holder;
  HFONT before = holder.GetHFont();
  EXPECT_EQ(holder.Update(nullptr), 0);
  // A copy at another address, so it is the contents of the record that decide whether a new font
  // is made, not the pointer.
  LOGFONTW same = holder.GetLogFont();
  EXPECT_EQ(holder.Update(&same), 0);
  EXPECT_EQ(holder.GetHFont(), before);

  LOGFONTW other = Courier(-20);
  EXPECT_EQ(holder.Update(&other), 1);
  EXPECT_NE(holder.GetHFont(), nullptr);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -20);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
  HFONT made = holder.GetHFont();
  // After the change the same record counts as equal, so repeated updates keep the handle.
  EXPECT_EQ(holder.Update(&other), 0);
  EXPECT_EQ(holder.GetHFont(), made);
}

TEST(LogFont, ChooseTakesTheDialogsFontAndCancelKeepsAll) {
  CLogFont holder;
  HFONT before = holder.GetHFont();
  // The cancelled dialog still carries a font, which must not reach the holder.
  qvtest::ui::QueueFontDialogAnswer(Courier(-12), 0, IDCANCEL);
  EXPECT_FALSE(holder.Choose(nullptr));
  EXPECT_EQ(holder.GetHFont(), before);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -17);

  qvtest::ui::QueueFontDialogAnswer(Courier(-12));
  EXPECT_TRUE(holder.Choose(nullptr));
  EXPECT_NE(holder.GetHFont(), before);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -12);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
  // The answers are shared by the process; clearing them keeps leftovers away from later tests.
  qvtest::ui::ClearCommonDialogAnswers();
}

}  // namespace
