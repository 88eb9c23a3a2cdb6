// The Excel report's settings page in a window: the switches and the folder bound to their
// settings, the folder picker, the dirty state, the anchors and the page shown when the
// spreadsheet program is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <interfaces/translate.h>
#include <win32/win32.h>
#include "lang/multilang.h"
#include "pagehost.h"
#include "sheetplugin.h"
#include "sheettexts.h"
#include "sheetwriter.h"

namespace {

using ptest::CPageHost;
using ptest::Settings;

// Drives the settings page through real windows and messages and compares three places: the
// controls, the page's settings and the stored XML. The fixture gives the page a host and a
// settings element; StartWith stores known values, Show creates the window, and ReadControls
// carries the controls' state back into the settings. Values must be stored before Show for the
// controls to display them. Whether the spreadsheet program is found is steered by an environment
// variable, and the remembered answer is dropped around each test.
std::u16string TextOf(HWND window) {
  WCHAR text[600] = {};
  GetWindowTextW(window, text, 600);
  return text;
}

std::u16string SettingText(iQVExcelReportPlugIn *page, int key) {
  WCHAR text[600] = {};
  EXPECT_EQ(page->GetText(key, text, 600), S_OK);
  return text;
}

LONG SettingValue(iQVExcelReportPlugIn *page, int key) {
  // Starts at -1 so that a failed read cannot pass for a switch that is 0 or 1.
  LONG value = -1;
  EXPECT_EQ(page->GetValue(key, &value), S_OK);
  return value;
}

// Both pickers write the folder they were offered here, so a test can see what the page passed in.
std::u16string pickerStart;
bool PickOther(HWND, std::u16string &folder) {
  pickerStart = folder;
  folder = u"C:\\picked\\reports";
  return true;
}
bool PickNothing(HWND, std::u16string &folder) {
  pickerStart = folder;
  // The folder is changed although the picker reports a cancel; a page that ignored the result
  // would show this path.
  folder = u"C:\\never";
  return false;
}

// A settings host whose user translation gives texts of the page's group a mark and
// records the groups it is asked for.
class CTranslatingHost : public CPageHost, public ITranslateStringW {
 public:
  // Translate hands out pointers into texts. Growing the vector would move short strings and break
  // those pointers, so room for 64 is made first.
  CTranslatingHost() { texts.reserve(64); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITranslateStringW)) {
      *ppv = static_cast<ITranslateStringW *>(this);
      AddRef();
      return S_OK;
    }
    return CPageHost::QueryInterface(riid, ppv);
  }
  // Both bases declare AddRef and Release; forwarding them keeps a single count whichever
  // interface is used.
  ULONG AddRef() override { return CPageHost::AddRef(); }
  ULONG Release() override { return CPageHost::Release(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **translation) override {
    groups.push_back(group ? group : u"");
    // Other groups get S_FALSE and no translation, but have been recorded already, so a test can
    // notice them.
    if (!group || std::u16string(group) != u"exelreport") return S_FALSE;
    texts.push_back(u"T:" + std::u16string(text));
    *translation = texts.back().c_str();
    return S_OK;
  }
  std::vector<std::u16string> texts, groups;
};

class SheetPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static local loads the module once; the page's texts are then bound to it.
    static HMODULE module = LoadLibraryW(u"QVSheetReport.dll");
    ASSERT_NE(module, nullptr);
    SheetTexts().Bind(module);
  }
  void SetUp() override {
    // Clears what an earlier test may have set, and the remembered result with it; otherwise the
    // page could go on using the old answer.
    unsetenv("QUORVIX_OFFICE");
    ForgetExcelCheck();
    host = new CPageHost;
    page = new iQVExcelReportPlugIn;
    ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(UnkOf(host)), S_OK);
    // The order matters to the call: the document first, then the element that holds the page's
    // settings.
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  }
  void TearDown() override {
    // The window goes first, while the page it contains still exists; the host is detached before
    // the page is released.
    if (owner) DestroyWindow(owner);
    static_cast<IPlugIn *>(page)->SetHost(nullptr);
    page->Release();
    host->Release();
    unsetenv("QUORVIX_OFFICE");
    ForgetExcelCheck();
  }
  HWND Show() {
    owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 400, nullptr,
                            nullptr, nullptr, nullptr);
    // The page starts 500 wide; the resize test counts its 100 from this.
    RECT area{0, 0, 500, 200};
    EXPECT_EQ(page->Activate(owner, &area, FALSE), S_OK);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    return page->GetHwnd();
  }
  HWND Item(UINT id) { return GetDlgItem(page->GetHwnd(), static_cast<int>(id)); }
  bool Checked(UINT id) { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // The page's values set and stored, so that the page starts clean.
  void StartWith(const WCHAR *folder, LONG openAfter, LONG consolidate, LONG overwrite) {
    ASSERT_EQ(page->LoadValues(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_OK);  // loading marks the page
    page->SetText(ReportKey::SaveDir, folder);
    page->SetValue(ReportKey::OpenAfterCreate, openAfter);
    page->SetValue(ReportKey::Consolidate, consolidate);
    page->SetValue(ReportKey::Overwrite, overwrite);
    // Storing clears the mark left by loading and setting, so any later dirty state comes from the
    // test itself.
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  }

  Settings settings{"<page/>"};
  CPageHost *host = nullptr;
  iQVExcelReportPlugIn *page = nullptr;
  HWND owner = nullptr;
};

TEST_F(SheetPage, ControlsShowTheSettingsAndChangesAreReadBack) {
  StartWith(u"C:\\out", 1, 0, 1);
  Show();
  ASSERT_FALSE(page->ExcelMissing());
  EXPECT_EQ(TextOf(Item(iQVExcelReportPlugIn::kSaveDir)), u"C:\\out");
  EXPECT_TRUE(Checked(iQVExcelReportPlugIn::kOpenAfter));
  EXPECT_FALSE(Checked(iQVExcelReportPlugIn::kConsolidate));
  EXPECT_TRUE(Checked(iQVExcelReportPlugIn::kOverwrite));
  // Showing the values leaves the page clean.
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  // A click toggles the switch: Consolidate goes from 0 to 1 and, below, OpenAfterCreate from 1 to
  // 0. Overwrite is not touched and must stay 1.
  SendMessageW(Item(iQVExcelReportPlugIn::kConsolidate), BM_CLICK, 0, 0);
  SendMessageW(Item(iQVExcelReportPlugIn::kOpenAfter), BM_CLICK, 0, 0);
  SetWindowTextW(Item(iQVExcelReportPlugIn::kSaveDir), u"D:\\reports");
  // The changes reach the settings only with this call.
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(SettingText(page, ReportKey::SaveDir), u"D:\\reports");
  EXPECT_EQ(SettingValue(page, ReportKey::OpenAfterCreate), 0);
  EXPECT_EQ(SettingValue(page, ReportKey::Consolidate), 1);
  EXPECT_EQ(SettingValue(page, ReportKey::Overwrite), 1);
  EXPECT_EQ(page->IsPageDirty(), S_OK);

  // Storing keeps the new values and cleans the page.
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(SettingText(page, ReportKey::SaveDir), u"D:\\reports");
}

TEST_F(SheetPage, TextsGoThroughTheUserTranslationOfItsGroup) {
  static_cast<IPlugIn *>(page)->SetHost(nullptr);
  // The first host is given up here and the pointer replaced, so that TearDown releases the
  // translating host instead.
  host->Release();
  auto *translating = new CTranslatingHost;
  host = translating;
  ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(UnkOf(host)), S_OK);
  StartWith(u"C:\\out", 0, 0, 0);
  Show();
  EXPECT_EQ(TextOf(Item(iQVExcelReportPlugIn::kOverwrite)), u"T:Overwrite existing file");
  EXPECT_EQ(TextOf(Item(iQVExcelReportPlugIn::kSaveLabel)), u"T:&Save in directory:");
  // The loop below would pass with no groups at all, so at least one request must have been made.
  ASSERT_FALSE(translating->groups.empty());
  for (const auto &group : translating->groups) EXPECT_EQ(group, u"exelreport");
}

TEST_F(SheetPage, FolderButtonPicksFromTheCurrentFolder) {
  StartWith(u"C:\\out", 0, 0, 0);
  Show();
  // Typed into the control only; the settings still hold C:\out, so the picker's start folder
  // shows which of the two the page uses.
  SetWindowTextW(Item(iQVExcelReportPlugIn::kSaveDir), u"C:\\typed");
  page->SetFolderPicker(&PickNothing);
  SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(iQVExcelReportPlugIn::kBrowse, BN_CLICKED), 0);
  EXPECT_EQ(pickerStart, u"C:\\typed");  // the controls were read first
  // A cancelled choice leaves the typed folder in place.
  EXPECT_EQ(TextOf(Item(iQVExcelReportPlugIn::kSaveDir)), u"C:\\typed");
  page->SetFolderPicker(&PickOther);
  SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(iQVExcelReportPlugIn::kBrowse, BN_CLICKED), 0);
  EXPECT_EQ(TextOf(Item(iQVExcelReportPlugIn::kSaveDir)), u"C:\\picked\\reports");
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(SettingText(page, ReportKey::SaveDir), u"C:\\picked\\reports");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(SheetPage, FolderAndSwitchesFollowTheWidthAndTheButtonStaysRight) {
  StartWith(u"C:\\out", 0, 0, 0);
  Show();
  RECT edit{}, button{}, check{};
  GetWindowRect(Item(iQVExcelReportPlugIn::kSaveDir), &edit);
  GetWindowRect(Item(iQVExcelReportPlugIn::kBrowse), &button);
  GetWindowRect(Item(iQVExcelReportPlugIn::kOverwrite), &check);
  // 100 wider than in Show, with the same height. The folder box and the switches must grow by
  // 100, and the button must move by 100 and keep its width.
  RECT wider{0, 0, 600, 200};
  ASSERT_EQ(page->Move(&wider), S_OK);
  RECT edit2{}, button2{}, check2{};
  GetWindowRect(Item(iQVExcelReportPlugIn::kSaveDir), &edit2);
  GetWindowRect(Item(iQVExcelReportPlugIn::kBrowse), &button2);
  GetWindowRect(Item(iQVExcelReportPlugIn::kOverwrite), &check2);
  EXPECT_EQ(edit2.left, edit.left);
  EXPECT_EQ(edit2.right - edit.right, 100);
  EXPECT_EQ(check2.right - check.right, 100);
  EXPECT_EQ(button2.left - button.left, 100);
  EXPECT_EQ(button2.right - button2.left, button.right - button.left);
}

TEST_F(SheetPage, MissingSpreadsheetProgramShowsTheNoticeAndKeepsTheSettings) {
  // Set before Show, because SetUp has dropped the remembered answer and the next check reads the
  // variable.
  setenv("QUORVIX_OFFICE", "excel=absent", 1);
  Show();
  EXPECT_TRUE(page->ExcelMissing());
  // The notice takes the place of the first switch under the same id, and the folder box is not
  // created.
  EXPECT_EQ(TextOf(Item(iQVExcelReportPlugIn::kOpenAfter)), u"Microsoft Excel is not or not completely installed!");
  EXPECT_EQ(Item(iQVExcelReportPlugIn::kSaveDir), nullptr);
  // Loading and storing are skipped: the page never turns dirty and writes nothing.
  ASSERT_EQ(page->LoadValues(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // Checks the stored XML itself: no value element may have been written.
  EXPECT_EQ(settings.Saved().find("<val"), std::string::npos) << settings.Saved();
}

}  // namespace
