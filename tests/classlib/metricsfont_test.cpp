// The window-metrics fonts read from the stand-in registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <win32/registry.h>
#include "objects/metricsfont.h"

namespace {
// Creates the key if it is missing. A failed ASSERT leaves this helper only, not the test that
// called it.
void StoreValue(const char16_t *name, const void *data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", &key), 0);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_BINARY, static_cast<const BYTE *>(data), size), 0);
  RegCloseKey(key);
}

// Every test starts from a key without values, whatever ran before it in this process.
class WindowMetricsFont : public ::testing::Test {
 protected:
  // The result is ignored, since the key may not exist yet.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics"); }
};

// The name is copied without its closing zero; the cleared record supplies it, so a face may have
// at most 31 characters.
LOGFONTW WideFont(const char16_t *face) {
  LOGFONTW font{};
  font.lfHeight = -12;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfCharSet = 1;
  std::memcpy(font.lfFaceName, face, std::char_traits<char16_t>::length(face) * sizeof(char16_t));
  return font;
}

TEST_F(WindowMetricsFont, WideAndAnsiRecords) {
  LOGFONTW wide = WideFont(u"Gr\u00F6\u00DFe Sans");
  StoreValue(u"MenuFont", &wide, sizeof wide);
  BYTE ansi[60] = {};
  // Five 4-byte numbers and eight single bytes make 28. With 32 bytes of name the narrow record
  // has 60, while the wide one has 92.
  std::memcpy(ansi, &wide, 28);  // the numeric fields are laid out alike
  // Ten letters and the zero make 11 bytes. The literal is split because the e would otherwise be
  // read as a further hex digit.
  std::memcpy(ansi + 28, "Gr\xF6\xDF" "e Sans", 11);
  StoreValue(u"StatusFont", ansi, sizeof ansi);

  LOGFONTW menu{}, status{};
  ASSERT_EQ(ReadWindowMetricsFont(0, &menu), 1);
  ASSERT_EQ(ReadWindowMetricsFont(1, &status), 1);
  EXPECT_EQ(std::memcmp(&menu, &wide, sizeof wide), 0);
  // The comparison covers the whole record, so the bytes behind the converted name must be zero
  // too.
  EXPECT_EQ(std::memcmp(&status, &wide, sizeof wide), 0);  // the same face name as its wide form
}

TEST_F(WindowMetricsFont, UnreadableValuesLeaveTheFontAlone) {
  LOGFONTW wide = WideFont(u"Sans");
  StoreValue(u"MenuFont", &wide, sizeof wide);
  // 50 bytes match neither record size, and the 100 below exceed the larger one.
  BYTE odd[50] = {};
  StoreValue(u"IconFont", odd, sizeof odd);
  BYTE large[100] = {};
  StoreValue(u"MessageFont", large, sizeof large);

  LOGFONTW font;
  // A recognisable pattern in every byte reveals even a partial write by a failing read.
  std::memset(&font, 0x5A, sizeof font);
  LOGFONTW untouched = font;
  EXPECT_EQ(ReadWindowMetricsFont(4, &font), 0);   // no such kind
  EXPECT_EQ(ReadWindowMetricsFont(-1, &font), 0);
  EXPECT_EQ(ReadWindowMetricsFont(1, &font), 0);   // no value
  EXPECT_EQ(ReadWindowMetricsFont(2, &font), 0);   // 50 bytes
  EXPECT_EQ(ReadWindowMetricsFont(3, &font), 0);   // more than a record
  EXPECT_EQ(std::memcmp(&font, &untouched, sizeof font), 0);
  EXPECT_EQ(ReadWindowMetricsFont(0, nullptr), 0);
}

TEST_F(WindowMetricsFont, FaceNamesWithoutClosingZeroAreClosed) {
  LOGFONTW wide = WideFont(u"");
  // Fills the 32 places and leaves no closing zero. The reader has to give up the last letter for
  // it, hence the 31 expected below.
  for (int i = 0; i < LF_FACESIZE; ++i) wide.lfFaceName[i] = u'W';
  StoreValue(u"MenuFont", &wide, sizeof wide);
  BYTE ansi[60];
  // The numeric fields are filled with the same byte, which does not matter because only the name
  // is compared.
  std::memset(ansi, 'A', sizeof ansi);
  StoreValue(u"StatusFont", ansi, sizeof ansi);

  LOGFONTW font{};
  ASSERT_EQ(ReadWindowMetricsFont(0, &font), 1);
  EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(31, u'W'));
  ASSERT_EQ(ReadWindowMetricsFont(1, &font), 1);
  EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(31, u'A'));
}
}  // namespace
