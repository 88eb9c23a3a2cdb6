// The XML report's settings page: its sections by user mode and by whether a settings
// provider is in charge, the switches and the encoding, and golden captures.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "../../../reports/common/plugin.h"
#include "../../../reports/xml/plugin.h"
#include "../../../reports/xml/texts.h"
#include "lang/multilang.h"
#include "pagehost.h"
#include "user/golden.h"

namespace {

using ptest::CPageHost;
using ptest::Settings;

// Checks which sections the XML report's page builds and that stored values outlast a run of the
// page. Load puts the user mode, the settings document and an optional provider in place; RunModal
// then shows the page and lets a step inspect or operate its controls before the frame is closed
// with IDOK. The provider decides about the level and folder controls, the user mode about the
// switches and the opener. The expected results build on the stored values below, where Format is
// 1 and DoLumoraJob is 0.
constexpr char kStored[] =
    "<page><val Name=\"Format\">1</val><val Name=\"DoLumoraJob\">0</val><val Name=\"ShowWordCount\">1</val>"
    "<val Name=\"StyleSheet\">/x/report.xsl</val><val Name=\"OpenWith\">firefox</val></page>";

class XmlPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE module = LoadLibraryW(u"QVXmlReport.dll");
    ASSERT_NE(module, nullptr);
    XmlTexts().Bind(module);
  }
  void SetUp() override {
    host = new CPageHost;
    page = new iQVPlugIn;
  }
  void TearDown() override {
    // The page lets go of the host first, while the host still exists; the provider is there only
    // after a Load that asked for one.
    static_cast<IPlugIn *>(page)->SetHost(nullptr);
    page->Release();
    if (provider) provider->Release();
    host->Release();
  }
  void Load(Settings &settings, DWORD userMode, bool withProvider) {
    host->SetUserMode(userMode);
    ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(UnkOf(host)), S_OK);
    // The document and the page element come first in this list; the provider is appended as a
    // third object when it is wanted.
    std::vector<IUnknown *> objects = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    if (withProvider) {
      provider = new iQVComReportPlugIn;
      objects.push_back(static_cast<IReportExchange *>(static_cast<ICommonReportExchange *>(provider)));
    }
    ASSERT_EQ(page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
    ASSERT_EQ(page->LoadValues(), S_OK);
  }

  CPageHost *host = nullptr;
  iQVPlugIn *page = nullptr;
  iQVComReportPlugIn *provider = nullptr;
};

struct SectionCase {
  const char *name;
  DWORD userMode;
  bool withProvider;
  bool levels, output;
  // Whether the option is on directly after loading. The stored value is 0, yet the case for mode
  // 0 expects it on: in that mode the stored switch does not count.
  bool lumoraAfterLoad;
};

class XmlPageSections : public XmlPage, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(XmlPageSections, FollowTheUserModeAndTheProvider) {
  const SectionCase &c = GetParam();
  Settings settings(kStored);
  Load(settings, c.userMode, c.withProvider);
  EXPECT_EQ((page->Options() & XMLOPT_LUMORA) != 0, c.lumoraAfterLoad);
  EXPECT_EQ(page->IsPageDirty(), S_OK);  // loading marks the page modified
  int result = ptest::RunModal(page, {[&](HWND window) {
                                 // A section that does not apply has no controls at all, so a null
                                 // from FindControl is the test for it. The switch for opening the
                                 // report exists in each case and is disabled instead.
                                 EXPECT_EQ(page->FindControl(iQVPlugIn::kGood) != nullptr, c.levels);
                                 EXPECT_EQ(page->FindControl(iQVPlugIn::kSaveDir) != nullptr, c.levels);
                                 EXPECT_EQ(page->FindControl(iQVPlugIn::kLumora) != nullptr, c.output);
                                 EXPECT_EQ(page->FindControl(iQVPlugIn::kOpenWith) != nullptr, c.output);
                                 HWND open = page->FindControl(iQVPlugIn::kOpenAfter);
                                 ASSERT_NE(open, nullptr);
                                 EXPECT_EQ(IsWindowEnabled(open) != FALSE, !c.withProvider);
                                 // The case with a provider is checked by its controls alone,
                                 // which leaves two captures, one for basic and one for advanced.
                                 if (!c.withProvider)
                                   usertest::ExpectMatchesGolden(GetParent(window),
                                                                 std::string("reports_xml_page_") + c.name);
                               }});
  EXPECT_EQ(result, IDOK);
  std::string saved = settings.Saved();
  EXPECT_NE(saved.find("<val Name=\"Format\">1</val>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<val Name=\"ShowWordCount\">1</val>"), std::string::npos) << saved;
  // The opener survives only for advanced users; below that it is neither used nor rewritten.
  EXPECT_NE(saved.find("<val Name=\"OpenWith\">firefox</val>"), std::string::npos) << saved;
  EXPECT_EQ(page->OpenWith(), c.output ? u"firefox" : u"");
}

INSTANTIATE_TEST_SUITE_P(Modes, XmlPageSections,
                         ::testing::Values(SectionCase{"basic", 0, false, true, false, true},
                                           SectionCase{"advanced", 4, false, true, true, false},
                                           SectionCase{"AdvancedWithProvider", 4, true, false, true, false}),
                         [](const ::testing::TestParamInfo<SectionCase> &info) { return std::string(info.param.name); });

TEST_F(XmlPage, ClickedSwitchesAndEncodingAreStored) {
  Settings settings(kStored);
  Load(settings, 4, false);
  int result = ptest::RunModal(page, {[&](HWND) {
                                 SendMessageW(page->FindControl(iQVPlugIn::kNoHeader), BM_CLICK, 0, 0);
                                 // Moves the format from the stored 1 to 2, the value checked
                                 // after the run.
                                 SendMessageW(page->FindControl(iQVPlugIn::kAnsi), BM_CLICK, 0, 0);
                                 SetWindowTextW(page->FindControl(iQVPlugIn::kGood), u"6");
                               }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(page->Format(), 2);
  EXPECT_TRUE(page->Options() & XMLOPT_NOHEADER);
  // Starts at 0, so that a GetValue which writes nothing cannot pass for the typed 6.
  LONG good = 0;
  page->GetValue(ReportKey::LevelGood, &good);
  EXPECT_EQ(good, 6);
}

}  // namespace
