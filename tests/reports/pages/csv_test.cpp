// The CSV report's settings page: escapes of the record style, the column list with its
// order and switches, "Write format id" by encoding, and the golden capture.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "csvplugin.h"
#include "csvtexts.h"
#include "lang/multilang.h"
#include "pagehost.h"
#include "user/golden.h"
#include "windows/checklist.h"

namespace {

using ptest::CPageHost;
using ptest::Settings;

// Checks the CSV report page from its text conversions up to its whole window. The escape cases
// call the two conversion functions directly, without a page. The page tests share a fixture that
// loads the page from a small XML settings element, send edits and commands to its controls, and
// read the result from the page's writer settings, column arrays and flags. Only the golden
// capture test runs the modal frame and looks at what OK saved.
struct EscapeCase {
  const char *name;
  const char16_t *typed;
  const char16_t *value;
  const char16_t *shown;  // the value shown again
};

class CsvEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(CsvEscapes, TypedTextsBecomeValuesAndBack) {
  EXPECT_EQ(UnescapeRecordStyle(GetParam().typed), GetParam().value);
  EXPECT_EQ(EscapeRecordStyle(GetParam().value), GetParam().shown);
}

// The two directions are not exact opposites. Two typed backslashes become one, and that one is
// shown as a single backslash; typed again, it stays as it is, because a backslash that starts no
// known escape is kept. So a shown text may be shorter than what was typed, yet it still gives the
// same value.
INSTANTIATE_TEST_SUITE_P(Texts, CsvEscapes,
                         ::testing::Values(EscapeCase{"Tab", u"\\t", u"\t", u"\\t"},
                                           EscapeCase{"TwoBackslashes", u"\\\\", u"\\", u"\\"},
                                           EscapeCase{"CrLf", u"\\r\\n", u"\r\n", u"\\r\\n"},
                                           EscapeCase{"OtherBackslashStays", u"\\x;", u"\\x;", u"\\x;"},
                                           EscapeCase{"TrailingBackslash", u";\\", u";\\", u";\\"},
                                           EscapeCase{"TabBeforeText", u"\\ta", u"\ta", u"\\ta"}),
                         [](const ::testing::TestParamInfo<EscapeCase> &info) { return std::string(info.param.name); });

// Tab, CR and LF have an escape to be shown with. The codes 1 and 31 have none and are dropped,
// while the text around them stays.
TEST(CsvEscape, OtherControlCharactersAreLeftOut) { EXPECT_EQ(EscapeRecordStyle(u"a\x01\x1F;"), u"a;"); }

class CsvPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE module = LoadLibraryW(u"QVCsvReport.dll");
    ASSERT_NE(module, nullptr);
    CsvTexts().Bind(module);
  }
  void SetUp() override {
    host = new CPageHost;
    page = new iQVCSVSimplePlugIn;
    ASSERT_EQ(static_cast<IPlugIn *>(page)->SetHost(UnkOf(host)), S_OK);
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    ASSERT_EQ(page->LoadValues(), S_OK);
  }
  // Destroys the window while the page still exists, then parts the page from the host before
  // releasing both.
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    static_cast<IPlugIn *>(page)->SetHost(nullptr);
    page->Release();
    host->Release();
  }
  HWND Show() {
    owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 560, nullptr,
                            nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 520};
    EXPECT_EQ(page->Activate(owner, &area, FALSE), S_OK);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    return page->GetHwnd();
  }
  HWND Item(UINT id) { return GetDlgItem(page->GetHwnd(), static_cast<int>(id)); }

  // The switch is stored as on, so the encoding test can tell a disabled control from a cleared
  // flag.
  Settings settings{"<page><val Name=\"WriteFormatID\">1</val></page>"};
  CPageHost *host = nullptr;
  iQVCSVSimplePlugIn *page = nullptr;
  HWND owner = nullptr;
};

TEST_F(CsvPage, MatchesItsGoldenCapture) {
  int result = ptest::RunModal(page, {[&](HWND window) {
                                 usertest::ExpectMatchesGolden(GetParent(window), "reports_csv_page");
                               }});
  EXPECT_EQ(result, IDOK);
  std::string saved = settings.Saved();
  // The settings held no separator, so the semicolon found here is the page's default, written by
  // OK.
  EXPECT_NE(saved.find("<val Name=\"csv_separator\">;</val>"), std::string::npos) << saved;
}

// Reads the writer right after each change of text, with no save or loss of focus in between. An
// empty record separator makes Validate answer S_FALSE.
TEST_F(CsvPage, TypedEscapesAreStoredAtOnce) {
  Show();
  SetWindowTextW(Item(iQVCSVSimplePlugIn::kSeparator), u"\\t");
  EXPECT_EQ(page->Writer().separator, u'\t');
  SetWindowTextW(Item(iQVCSVSimplePlugIn::kSeparator), u"\\\\");
  EXPECT_EQ(page->Writer().separator, u'\\');
  SetWindowTextW(Item(iQVCSVSimplePlugIn::kRecord), u"\\n");
  EXPECT_EQ(std::u16string(page->Writer().record), u"\n");
  EXPECT_EQ(page->Validate(), S_OK);
  SetWindowTextW(Item(iQVCSVSimplePlugIn::kRecord), u"");
  EXPECT_EQ(page->Validate(), S_FALSE);
}

TEST_F(CsvPage, UpAndDownMoveAColumnWithItsSwitch) {
  Show();
  HWND list = Item(iQVCSVSimplePlugIn::kColumns);
  ASSERT_EQ(ListView_GetItemCount(list), CSVCOL_COUNT);
  ListViewSelectItem(list, 0);
  // The states of the two buttons are brought up to date by hand before they are read. Row 0 has
  // nothing above it, so Up must be disabled.
  UpdateCommandCmdUI(page->GetHwnd(), iQVCSVSimplePlugIn::kUp, CMDUI_WRITE);
  UpdateCommandCmdUI(page->GetHwnd(), iQVCSVSimplePlugIn::kDown, CMDUI_WRITE);
  EXPECT_FALSE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kUp)));
  EXPECT_TRUE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kDown)));
  // Column 2 (target, on) goes below column 3 (file, off).
  ListViewSelectItem(list, 2);
  SendMessageW(page->GetHwnd(), WM_COMMAND, iQVCSVSimplePlugIn::kDown, 0);
  // Order and switch are two arrays that must move together. Before the move rows 2 and 3 hold
  // target/1 and file/0, after it file/0 and target/1. If only the order moved, the file column
  // would be switched on in place of the target.
  EXPECT_EQ(page->ColumnOrder()[2], CSVCOL_FILE);
  EXPECT_EQ(page->ColumnOrder()[3], CSVCOL_TARGET);
  EXPECT_EQ(page->ColumnCheck()[2], 0);
  EXPECT_EQ(page->ColumnCheck()[3], 1);
  // The selection follows the moved column to row 3. The Up command below depends on that: it acts
  // on the selected row and so brings the same column back to row 2.
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
  SendMessageW(page->GetHwnd(), WM_COMMAND, iQVCSVSimplePlugIn::kUp, 0);
  EXPECT_EQ(page->ColumnOrder()[2], CSVCOL_TARGET);
  EXPECT_EQ(page->ColumnCheck()[2], 1);
  // The last row cannot go further down.
  ListViewSelectItem(list, CSVCOL_COUNT - 1);
  UpdateCommandCmdUI(page->GetHwnd(), iQVCSVSimplePlugIn::kDown, CMDUI_WRITE);
  EXPECT_FALSE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kDown)));
}

TEST_F(CsvPage, WriteFormatIdOnlyForUnicodeEncodings) {
  Show();
  // The settings name no encoding, so the page starts with one that has no format id to write, and
  // the control is disabled although its switch is on.
  EXPECT_FALSE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kFormatId)));
  SendMessageW(Item(iQVCSVSimplePlugIn::kUtf8), BM_CLICK, 0, 0);
  EXPECT_EQ(page->Encoding(), CSV_UTF8);
  EXPECT_TRUE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kFormatId)));
  SendMessageW(Item(iQVCSVSimplePlugIn::kUtf16), BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kFormatId)));
  SendMessageW(Item(iQVCSVSimplePlugIn::kAnsi), BM_CLICK, 0, 0);
  EXPECT_EQ(page->Encoding(), CSV_ANSI);
  EXPECT_FALSE(IsWindowEnabled(Item(iQVCSVSimplePlugIn::kFormatId)));
  EXPECT_TRUE(page->Flags() & CSVF_FORMATID);  // the stored switch keeps its value
}

}  // namespace
