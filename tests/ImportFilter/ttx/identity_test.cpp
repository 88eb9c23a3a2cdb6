// The TTX filter's plug-in identity from the import-filter base: the interface language
// taken from the host's profile, and the module's icon.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/plugin.h>
#include <win32/icon.h>
#include "lang/multilang.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "ttxplugin.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {

// The module's texts are shared by every filter of the test program: each case starts and
// ends with the module's own language.
class TtxInterfaceLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    // NewFilter comes first because its first call binds the texts to the filter's module; the
    // language is then reset on texts that are already bound.
    filter.p = NewFilter();
    TtxTexts().SetLanguage(nullptr, 0);
  }
  void TearDown() override { TtxTexts().SetLanguage(nullptr, 0); }
  // The returned pointer carries no reference of its own, so it may be used only while the
  // fixture's filter lives and must not be released by the caller.
  IPlugIn *PlugIn() {
    IPlugIn *plugIn = nullptr;
    EXPECT_EQ(filter->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
    if (plugIn) plugIn->Release();  // the filter holds it
    return plugIn;
  }
  Ptr<iQVTTXPlugIn> filter;
};

bool EndsWith(const std::u16string &text, const std::u16string &end) {
  // The length is compared first; with a text shorter than the ending, the subtraction would wrap
  // round to a huge position.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(TtxInterfaceLanguage, SetHostReadsTheLanguageFromTheProfile) {
  struct Case {
    const char *name;
    bool hasValue;
    DWORD value;
    DWORD expected;  // the interface language afterwards; ~0: the module's own
  };
  const Case cases[] = {
      {"German", true, 1031, 1031},
      {"French", true, 1036, 1036},
      {"zero: the module's own texts", true, 0, ~0u},
      {"no value: unchanged", false, 0, 1033},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Begins each case at 1033, a value none of the stored languages has. A profile without the
    // value must leave it at that, while a stored zero must replace it with the module's own
    // language.
    TtxTexts().SetLanguage(nullptr, 1033);
    auto *profile = new qvtest::FakeProfile;
    // A missing value and a stored zero are different cases, so the key is left out altogether
    // when the case has none.
    if (c.hasValue) profile->values[QVPROF_APPLANGUAGE] = c.value;
    IPlugIn *plugIn = PlugIn();
    ASSERT_NE(plugIn, nullptr);
    EXPECT_TRUE(SUCCEEDED(plugIn->SetHost(static_cast<IProfileW *>(profile))));
    const DWORD expected = c.expected == ~0u ? TtxTexts().NativeLanguage() : c.expected;
    EXPECT_EQ(TtxTexts().InterfaceLanguage(), expected);
    // The text file is checked just for the two real languages; its path has the language number
    // as the folder name, as in mls/1031/resource.ini.
    if (c.hasValue && c.value) {
      std::u16string file = TtxTexts().TextFile();
      EXPECT_TRUE(EndsWith(file, u"mls/" + std::u16string(c.value == 1031 ? u"1031" : u"1036") + u"/resource.ini"))
          << std::string(file.begin(), file.end());
    }
    // The host is taken away from the filter before the test gives up its own reference to the
    // profile.
    plugIn->SetHost(nullptr);
    profile->Release();
  }
}

TEST_F(TtxInterfaceLanguage, NoHostAndTheHostDependsFaceLeaveOrSwitchAsThePlugIn) {
  // A language set by hand beforehand shows that a null host neither resets nor changes it.
  TtxTexts().SetLanguage(nullptr, 1036);
  ASSERT_TRUE(SUCCEEDED(PlugIn()->SetHost(nullptr)));
  EXPECT_EQ(TtxTexts().InterfaceLanguage(), 1036u) << "without a host nothing is read";

  auto *profile = new qvtest::FakeProfile;
  profile->values[QVPROF_APPLANGUAGE] = 1031;
  IHostDepends *depends = nullptr;
  // The same switch is made through the other interface. This pointer does own a reference, unlike
  // the one from PlugIn, and is released below.
  ASSERT_EQ(filter->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)), S_OK);
  EXPECT_TRUE(SUCCEEDED(depends->SetHost(static_cast<IProfileW *>(profile))));
  EXPECT_EQ(TtxTexts().InterfaceLanguage(), 1031u);
  depends->SetHost(nullptr);
  depends->Release();
  profile->Release();
}

// What the program settings do with a new interface language: every plug-in is told.
TEST_F(TtxInterfaceLanguage, SetLanguageSwitchesTheModuleTexts) {
  IPlugIn *plugIn = PlugIn();
  ASSERT_NE(plugIn, nullptr);
  EXPECT_EQ(plugIn->SetLanguage(1031), S_OK);
  EXPECT_EQ(TtxTexts().InterfaceLanguage(), 1031u);
  EXPECT_TRUE(EndsWith(TtxTexts().TextFile(), u"mls/1031/resource.ini"));
  // No language module for it beside the filter: the module's own texts serve.
  EXPECT_EQ(std::u16string(TtxTexts().GetString(1001)), u"TTX import");
  // Zero stands for the module's own language here too, as it does when it comes from the profile.
  EXPECT_EQ(plugIn->SetLanguage(0), S_OK);
  EXPECT_EQ(TtxTexts().InterfaceLanguage(), TtxTexts().NativeLanguage());
}

// GetIconInfo hands out new bitmaps that the caller must delete, both the colour one and the mask.
// Failure gives -1, which cannot be taken for a real width.
int IconWidth(HICON icon) {
  ICONINFO info{};
  BITMAP bits{};
  if (!GetIconInfo(icon, &info)) return -1;
  int width = GetObjectW(info.hbmColor, sizeof bits, &bits) ? bits.bmWidth : -1;
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return width;
}

TEST(TtxIcon, ExtractGivesTheModuleIconAtBothSizes) {
  Ptr<iQVTTXPlugIn> filter(NewFilter());
  IExtractIconW *icons = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IExtractIconW, reinterpret_cast<void **>(&icons)), S_OK);
  HICON large = nullptr, small = nullptr;
  // MAKELONG puts 32 in the low word for the large icon and 16 in the high word for the small one.
  // Both handles belong to the caller, hence the DestroyIcon calls.
  ASSERT_EQ(icons->Extract(u"", 0, &large, &small, MAKELONG(32, 16)), S_OK);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(IconWidth(large), 32) << "the large size comes in the low word";
  EXPECT_EQ(IconWidth(small), 16);
  DestroyIcon(large);
  DestroyIcon(small);
  // Cleared so that the old, destroyed handle cannot pass for the result of the next call, which
  // asks for the small icon alone.
  small = nullptr;
  ASSERT_EQ(icons->Extract(u"", 0, nullptr, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_EQ(IconWidth(small), 16);
  DestroyIcon(small);
  // With neither icon wanted the call still succeeds.
  EXPECT_EQ(icons->Extract(u"", 0, nullptr, nullptr, MAKELONG(32, 16)), S_OK);
  WCHAR file[8];
  int index = 0;
  UINT flags = 0;
  // The icon is available through Extract only; there is no file and index to name for it.
  EXPECT_EQ(icons->GetIconLocation(0, file, 8, &index, &flags), E_NOTIMPL);
  icons->Release();
}

}  // namespace
