// The font holder: loading and saving its 92-byte record, and choosing through the dialog.
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/fontholder.h"

namespace {

LOGFONTW Courier(int height) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = FW_BOLD;
  lstrcpynW(font.lfFaceName, u"Courier New", LF_FACESIZE);
  return font;
}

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

TEST(LogFont, SaveMakesTheArrayExactly92Bytes) {
  CLogFont holder;
  LOGFONTW chosen = Courier(-30);
  ASSERT_EQ(holder.Load(&chosen, sizeof chosen), 92u);
  tArr<BYTE> bytes;
  bytes.SetSize(200);
  EXPECT_EQ(holder.Save(bytes), 92u);
  ASSERT_EQ(bytes.Count(), 92u);
  EXPECT_EQ(std::memcmp(bytes.Items(), &chosen, 92), 0);
}

TEST(LogFont, UpdateMakesAFontOnlyForADifferentRecord) {
  CLogFont holder;
  HFONT before = holder.GetHFont();
  EXPECT_EQ(holder.Update(nullptr), 0);
  LOGFONTW same = holder.GetLogFont();
  EXPECT_EQ(holder.Update(&same), 0);
  EXPECT_EQ(holder.GetHFont(), before);

  LOGFONTW other = Courier(-20);
  EXPECT_EQ(holder.Update(&other), 1);
  EXPECT_NE(holder.GetHFont(), nullptr);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -20);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
  HFONT made = holder.GetHFont();
  EXPECT_EQ(holder.Update(&other), 0);
  EXPECT_EQ(holder.GetHFont(), made);
}

TEST(LogFont, ChooseTakesTheDialogsFontAndCancelKeepsAll) {
  CLogFont holder;
  HFONT before = holder.GetHFont();
  qvtest::ui::QueueFontDialogAnswer(Courier(-12), 0, IDCANCEL);
  EXPECT_FALSE(holder.Choose(nullptr));
  EXPECT_EQ(holder.GetHFont(), before);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -17);

  qvtest::ui::QueueFontDialogAnswer(Courier(-12));
  EXPECT_TRUE(holder.Choose(nullptr));
  EXPECT_NE(holder.GetHFont(), before);
  EXPECT_EQ(holder.GetLogFont().lfHeight, -12);
  EXPECT_EQ(std::u16string(holder.GetLogFont().lfFaceName), u"Courier New");
  qvtest::ui::ClearCommonDialogAnswers();
}

}  // namespace
