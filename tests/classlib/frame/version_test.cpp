// Version resources of test modules: A carries one with a German translation, B none.
#include <gtest/gtest.h>

#include <string>
#include <win32/wstring.h>
#include "objects/version.h"

namespace {
std::u16string ModulePath(const char *file) { return qv::FromUtf8(std::string(QV_BIN_DIR) + "/" + file); }

// Returns the text and passes the result of GetString out separately, because an empty text alone
// is ambiguous: index 0 is present and empty (1), index 9 is absent (0).
std::u16string StringOf(CVersionInfo &info, int index, int *found) {
  String text;
  *found = info.GetString(text, index);
  return text.Text();
}

TEST(VersionInfo, StringsOfTheFirstTranslation) {
  std::u16string path = ModulePath("QVTestFrameA.dll");
  CVersionInfo info(path.c_str());
  ASSERT_TRUE(info.HasData());
  // The high word is the language, 0x0407 for German in Germany, and the low word the code page,
  // 0x04E4 = 1252.
  EXPECT_EQ(info.Translation(), 0x040704E4u);

  struct Case {
    int index;
    int found;
    const char16_t *text;
  } cases[] = {
      {0, 1, u""},  // present and empty
      {1, 1, u"Quorvix"},
      {2, 1, u"Testmodul A f\u00FCr den Rahmen"},
      {3, 1, u"2.5.0.7"},
      {5, 1, u"\u00A9 Quorvix"},
      {11, 1, u"frame"},
      {9, 0, u""},   // not in the resource
      {12, 0, u""},  // no name
      {-1, 0, u""},
  };
  for (const Case &c : cases) {
    // Starts at a value that no case expects.
    int found = -1;
    EXPECT_EQ(StringOf(info, c.index, &found), c.text) << c.index;
    EXPECT_EQ(found, c.found) << c.index;
  }
}

TEST(VersionInfo, ByModuleHandleAndLanguage) {
  HMODULE a = LoadLibraryW(u"QVTestFrameA.dll");
  HMODULE b = LoadLibraryW(u"QVTestFrameB.dll");
  ASSERT_TRUE(a && b);
  CVersionInfo info(a);
  WCHAR path[1024];
  ASSERT_GT(GetModuleFileNameW(a, path, 1024), 0u);
  // Made from a handle, the object works out the file name itself; it must agree with what Windows
  // reports for the module.
  EXPECT_EQ(std::u16string(info.FileName()), std::u16string(path));
  int found = 0;
  EXPECT_EQ(StringOf(info, 1, &found), u"Quorvix");
  // This is the high word of the translation 0x040704E4. A module without a version resource gives
  // 0.
  EXPECT_EQ(GetModuleVersionLanguage(a), 0x0407);
  EXPECT_EQ(GetModuleVersionLanguage(b), 0);
  FreeLibrary(b);
  FreeLibrary(a);
}

TEST(VersionInfo, WithoutAResourceEverythingIsEmpty) {
  // Three ways to have no data: a file without the resource, a file that does not exist and an
  // empty path. All must end the same way.
  for (const std::u16string &path : {ModulePath("QVTestFrameB.dll"), ModulePath("QVNoSuchModule.dll"), std::u16string()}) {
    CVersionInfo info(path.c_str());
    EXPECT_FALSE(info.HasData());
    EXPECT_EQ(info.Load(), 0);
    EXPECT_EQ(info.Translation(), 0u);
    String text;
    // Old text goes in first, so the check below proves that a failed GetString empties the string
    // and does not leave it alone.
    text.PutText(0, u"old", -1);
    EXPECT_EQ(info.GetString(text, 1), 0);
    EXPECT_EQ(std::u16string(text.Text()), u"");
  }
}
}  // namespace
