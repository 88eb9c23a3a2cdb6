// The settings-string operations of plug-in pages over a page node of a document.
#include <gtest/gtest.h>

#include <string>
#include <win32/wstring.h>
#include "document.h"
#include "pluginshell/settingsstring.h"

namespace {
// A page element with one value "name" = "0123456789".
class SettingsStrings : public ::testing::Test {
 protected:
  // Every test starts from its own document and store. The root reference is given back at once,
  // while the page and the document are held until TearDown. If the write fails, the fatal
  // assertion ends the setup and the test body does not run.
  void SetUp() override {
    doc = new iQVXmlDocument(nullptr);
    IQVXmlNode *root = nullptr;
    doc->GetRoot(&root);
    doc->CreateElement(u"page", root, &page);
    root->Release();
    ASSERT_EQ(WriteSettingString(store, doc, page, u"name", u"0123456789"), S_OK);
  }
  void TearDown() override {
    page->Release();
    doc->Release();
  }
  iQVXmlDocument *doc = nullptr;
  IQVXmlNode *page = nullptr;
  CXmlProps store;
};

TEST_F(SettingsStrings, ReadIsCutToTheBuffer) {
  // Four places hold three characters and the closing zero, so "0123456789" is read as "012". The
  // result is still S_OK, so a caller cannot tell from it that text was lost.
  WCHAR buffer[4] = u"xyz";
  EXPECT_EQ(ReadSettingString(store, doc, page, u"name", buffer, 4), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"012");
  WCHAR whole[16];
  EXPECT_EQ(ReadSettingString(store, doc, page, u"name", whole, 16), S_OK);
  EXPECT_EQ(std::u16string(whole), u"0123456789");
}

TEST_F(SettingsStrings, MissingKeysLeaveBufferOrGiveTheDefault) {
  WCHAR buffer[4] = u"xyz";
  EXPECT_EQ(ReadSettingString(store, doc, page, u"other", buffer, 4), S_FALSE);
  EXPECT_EQ(std::u16string(buffer), u"xyz");
  // A null node is an error, not a missing key.
  EXPECT_EQ(ReadSettingString(store, doc, nullptr, u"name", buffer, 4), E_POINTER);
  String text;
  EXPECT_EQ(ReadSettingText(store, doc, page, u"other", text, u"fallback"), S_FALSE);
  EXPECT_EQ(std::u16string(text.Text()), u"fallback");
  EXPECT_EQ(ReadSettingText(store, doc, page, u"name", text, u"fallback"), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"0123456789");
}

TEST_F(SettingsStrings, ANullTextWritesAnEmptyValue) {
  EXPECT_EQ(WriteSettingString(store, doc, page, u"name", nullptr), S_OK);
  // The old text "xyz" proves that the read wrote the zero. An empty value counts as present and
  // gives S_OK, where a missing key gives S_FALSE.
  WCHAR buffer[4] = u"xyz";
  EXPECT_EQ(ReadSettingString(store, doc, page, u"name", buffer, 4), S_OK);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(WriteSettingString(store, nullptr, page, u"name", u"x"), E_POINTER);
}
}  // namespace
