// The HTML report's settings page: empty in user mode 0, without "Admin" below the
// administrator modes, its bound controls disabled while a settings provider is in charge
// (and its values handed back to the provider), golden captures in basic and advanced mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <win32/win32.h>

#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "pagehost.h"
#include "../../../reports/html/plugin.h"
#include "../../../reports/html/texts.h"
#include "user/golden.h"

// The provider of the common settings, from QVReportCommon's code.
#include "../../../reports/common/plugin.h"

namespace {

using ptest::CPageHost;
using ptest::Settings;

// Checks the settings page of the HTML report against the stored values below: which controls
// exist in user modes 0, 1 and 4, how tightly the panels fit, how edits are saved, and where the
// common values come from when a provider is present. A test first calls Load, which connects the
// host, the settings and, on request, a provider to the page. It then shows the page either
// through RunModal, with a script of steps, or through Show, inside a plain owner window. Results
// are read from the controls, from the page or from the saved document.
constexpr char kStored[] =
    "<page><val Name=\"Template\">/t/report.htt</val><val Name=\"OpenWith\">firefox</val>"
    "<val Name=\"OpenParam\">%1</val><val Name=\"SaveDir\">/out</val></page>";

class HtmlPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static local loads the library once for the process, although this function runs for
    // both suites built on the fixture; the module is not freed again.
    static HMODULE module = LoadLibraryW(u"QVHtmlReport.dll");
    ASSERT_NE(module, nullptr);
    HtmlTexts().Bind(module);
  }
  void SetUp() override {
    host = new CPageHost;
    page = new iQVPlugIn;
  }
  // The owner window goes first, while the page inside it still has its host; after that the page
  // is detached and the references from new are dropped. The provider exists only in a test that
  // loads with one.
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    static_cast<IPlugIn *>(page)->SetHost(nullptr);
    page->Release();
    if (provider) provider->Release();
    host->Release();
  }
  // The order counts: the user mode is in the profile before the page gets its host, and the
  // objects are set before the values are loaded from them.
  void Load(Settings &settings, DWORD userMode, bool withProvider = false) {
    host->SetUserMode(userMode);
    ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(UnkOf(host)), S_OK);
    std::vector<IUnknown *> objects = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    if (withProvider) {
      provider = new iQVComReportPlugIn;
      // Differs from the stored "/out", so that a test can tell which of the two sources the page
      // has used.
      provider->SetText(ReportKey::SaveDir, u"/provided");
      objects.push_back(static_cast<IReportExchange *>(static_cast<ICommonReportExchange *>(provider)));
    }
    ASSERT_EQ(page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
    RefreshUserMode(&userModeCopy, UnkOf(host));
    ASSERT_EQ(page->LoadValues(), S_OK);
  }
  HWND Show() {
    owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 400, nullptr,
                            nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 360};
    EXPECT_EQ(page->Activate(owner, &area, FALSE), S_OK);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    return page->GetHwnd();
  }
  // A missing control is reported as a failure of its own, because the result false alone would
  // look like a disabled control.
  bool Enabled(UINT id) {
    HWND control = page->FindControl(id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
  }

  CPageHost *host = nullptr;
  iQVPlugIn *page = nullptr;
  iQVComReportPlugIn *provider = nullptr;
  HWND owner = nullptr;
  DWORD userModeCopy = 0;
};

struct ModeCase {
  const char *name;
  DWORD userMode;
  bool panels, admin;
  const char16_t *openWith;  // after loading
};

class HtmlPageModes : public HtmlPage, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HtmlPageModes, ShowsWhatTheUserModeAllows) {
  const ModeCase &c = GetParam();
  Settings settings(kStored);
  Load(settings, c.userMode);
  EXPECT_EQ(std::u16string(page->OpenWith()), c.openWith);
  EXPECT_EQ(page->IsPageDirty(), S_OK);  // loading marks the page modified
  int result = ptest::RunModal(page, {[&](HWND window) {
                                 EXPECT_EQ(page->Panels() != nullptr, c.panels);
                                 EXPECT_EQ(page->FindControl(iQVPlugIn::kOpenWith) != nullptr, c.admin);
                                 // Mode 1 is checked by its controls alone; for the two captured
                                 // modes the case name becomes part of the golden file's name.
                                 if (c.userMode == 0 || c.userMode == 4)
                                   usertest::ExpectMatchesGolden(GetParent(window),
                                                                 std::string("reports_html_page_") + c.name);
                               }});
  EXPECT_EQ(result, IDOK);
  std::string saved = settings.Saved();
  // Below the administrator modes the stored opener is not used, and not overwritten either.
  EXPECT_NE(saved.find("<val Name=\"OpenWith\">firefox</val>"), std::string::npos) << saved;
  // This holds in mode 0 too, where the page has no panels: a value without a control must survive
  // the save.
  EXPECT_NE(saved.find("/t/report.htt"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(UserModes, HtmlPageModes,
                         ::testing::Values(ModeCase{"basic", 0, false, false, u""},
                                           ModeCase{"user", 1, true, false, u""},
                                           ModeCase{"advanced", 4, true, true, u"firefox"}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

// Each panel ends 8 pixels below and right of its lowest and rightmost visible control.
TEST_F(HtmlPage, PanelsAreAsSmallAsTheirVisibleControls) {
  Settings settings(kStored);
  Load(settings, 4);
  ptest::RunModal(page, {[&](HWND) {
                    for (UINT id : {UINT(iQVPlugIn::kOpenAfter), UINT(iQVPlugIn::kOpenParam)}) {
                      SCOPED_TRACE(id);
                      HWND control = page->FindControl(id);
                      ASSERT_TRUE(control);
                      HWND panel = GetParent(control);
                      POINT origin{0, 0};
                      ClientToScreen(panel, &origin);
                      int bottom = 0;
                      for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                        // The style bit is tested rather than IsWindowVisible, whose answer also
                        // depends on whether the ancestors are visible.
                        if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)) continue;
                        RECT r{};
                        GetWindowRect(child, &r);
                        // GetWindowRect gives screen coordinates, so the panel's client origin is
                        // subtracted: a control that ends at 220 in a panel starting at 100 gives
                        // 120, and the client height must then be 128.
                        bottom = std::max(bottom, int(r.bottom - origin.y));
                      }
                      RECT client{};
                      GetClientRect(panel, &client);
                      EXPECT_EQ(client.bottom, bottom + 8);
                    }
                  }});
}

TEST_F(HtmlPage, OwnValuesAreEditedWithoutAProvider) {
  Settings settings(kStored);
  Load(settings, 4);
  Show();
  for (UINT id : {iQVPlugIn::kSaveDir, iQVPlugIn::kSaveLabel, iQVPlugIn::kChooseFolder, iQVPlugIn::kOpenAfter,
                  iQVPlugIn::kConsolidate, iQVPlugIn::kOverwrite})
    EXPECT_TRUE(Enabled(id)) << id;
  WCHAR shown[64] = {};
  GetWindowTextW(page->FindControl(iQVPlugIn::kSaveDir), shown, 64);
  EXPECT_EQ(std::u16string(shown), u"/out");
  SetWindowTextW(page->FindControl(iQVPlugIn::kSaveDir), u"/typed");
  SendMessageW(page->FindControl(iQVPlugIn::kOverwrite), BM_CLICK, 0, 0);
  EXPECT_EQ(page->SaveValues(), S_OK);
  std::string saved = settings.Saved();
  EXPECT_NE(saved.find("<val Name=\"SaveDir\">/typed</val>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Overwrite>1</Overwrite>"), std::string::npos) << saved;
}

TEST_F(HtmlPage, AProviderInChargeDisablesTheBoundControlsAndGetsTheValuesBack) {
  Settings settings(kStored);
  Load(settings, 4, true);
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(page->FromProvider());
  for (UINT id : {iQVPlugIn::kSaveDir, iQVPlugIn::kSaveLabel, iQVPlugIn::kChooseFolder, iQVPlugIn::kOpenAfter,
                  iQVPlugIn::kConsolidate, iQVPlugIn::kOverwrite})
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(iQVPlugIn::kTemplate));
  // A value the report changed itself goes back to the provider when the page is read back.
  page->Record().SetText(ReportKey::Customer, u"ACME");
  // Hiding the page is what hands the values back here; the test calls neither SaveValues nor
  // Apply.
  EXPECT_EQ(page->Show(SW_HIDE), S_OK);
  WCHAR customer[32] = {};
  provider->GetText(ReportKey::Customer, customer, 32);
  EXPECT_EQ(std::u16string(customer), u"ACME");
  WCHAR folder[32] = {};
  page->GetText(ReportKey::SaveDir, folder, 32);
  EXPECT_EQ(std::u16string(folder), u"/provided");
}

TEST_F(HtmlPage, TheTemplateDialogOffersTemplatesFromTheProfilesFolder) {
  class CChoosing : public iQVPlugIn {
   public:
    // Replaces the modal file dialog: it prepares the dialog, keeps the start folder and the first
    // extension for the checks, and returns without showing anything. Null pointers become empty
    // strings, since a u16string must not be assigned from null.
    int RunTemplateDialog(CFileOpen &dialog) override {
      dialog.Prepare();
      initial = dialog.Record().lpstrInitialDir ? dialog.Record().lpstrInitialDir : u"";
      firstExtension = dialog.Extension(0) ? dialog.Extension(0) : u"";
      return 1;
    }
    std::u16string initial, firstExtension;
  };
  // The page from SetUp is exchanged before Load attaches a host to it; the fixture's pointer then
  // owns the new object, and TearDown releases it like any other page.
  page->Release();
  auto *choosing = new CChoosing;
  page = choosing;
  host->profile->paths[u"TemplateReports"] = u"/templates";
  Settings settings(kStored);
  Load(settings, 4);
  HWND window = Show();
  // The high word of wParam is 0, which is the code BN_CLICKED, so the page receives what a click
  // on the button would send.
  SendMessageW(window, WM_COMMAND, iQVPlugIn::kChooseTemplate, 0);
  EXPECT_EQ(choosing->initial, u"/templates");
  EXPECT_EQ(choosing->firstExtension, u"htt");
}

}  // namespace
