// The workbook writer over the office stand-in: the sheets it names and keeps, the cells
// of the evaluation and error sheets read back from the saved file, and its failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/wstring.h>
#include "automation/automate.h"
#include "automation/dispcall.h"
#include "fakes.h"
#include "htmlfakes.h"
#include "sheetwriter.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

const GUID kSpell = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// Settings: every switch on, names of the project's people, overwrite as set.
class CWriterSettings : public htest::CSettings {
 public:
  CWriterSettings() {
    for (int key : {ReportKey::ShowErrorValue, ReportKey::ShowComments, ReportKey::ShowErrorState,
                    ReportKey::ShowErrorMessage, ReportKey::ShowCategory})
      values[key] = 1;
    texts[ReportKey::Customer] = u"ACME";
    texts[ReportKey::Translator] = u"T. Ranslator";
    texts[ReportKey::Tester] = u"R. Eviser";
  }
};

// The row list with every finding reported by one check.
class CCheckList : public htest::CRowList {
 public:
  HRESULT GetError(ULONG index, ERROR_INFO *info) override {
    HRESULT hr = CRowList::GetError(index, info);
    if (SUCCEEDED(hr) && check) info->flags |= ERRINFO_PLUGIN, info->plugIn = check;
    return hr;
  }
  IUnknown *check = nullptr;
};

// A workbook read back by a second application: its sheet names and cell texts.
struct ReadBack {
  std::vector<std::u16string> names;
  std::vector<std::vector<std::vector<std::u16string>>> cells;  // sheet, row, column (from 1)
  const std::u16string &At(size_t sheet, size_t row, size_t column) const {
    static const std::u16string none;
    if (sheet >= cells.size() || row >= cells[sheet].size() || column >= cells[sheet][row].size()) return none;
    return cells[sheet][row][column];
  }
  // The row whose first column holds the text; 0 when none does.
  size_t RowOf(size_t sheet, const std::u16string &text, size_t column = 1) const {
    for (size_t r = 1; sheet < cells.size() && r < cells[sheet].size(); ++r)
      if (At(sheet, r, column) == text) return r;
    return 0;
  }
};

IDispatch *Object(CDispCall &call) {
  IDispatch *out = nullptr;
  VariantGetDispatch(&call.Result(), &out);
  return out;
}

ReadBack Read(const fs::path &path, int rows, int columns) {
  ReadBack back;
  CComInitCount com;
  com.Initialize(COINIT_APARTMENTTHREADED);
  IDispatch *app = nullptr;
  EXPECT_EQ(StartAutomationServer(u"Excel.Application", &app), S_OK);
  if (!app) return back;
  CDispCall workbooks(app, u"Workbooks");
  workbooks.CallGet();
  IDispatch *books = Object(workbooks);
  CDispCall open(books, u"Open");
  open.AddString(qv::FromUtf8(path.string()).c_str());
  EXPECT_EQ(open.Call(), S_OK);
  for (int k = 1;; ++k) {
    CDispCall item(app, u"Sheets");
    item.AddInt(k);
    if (FAILED(item.CallGet())) break;
    IDispatch *sheet = Object(item);
    if (!sheet) break;
    String name;
    CDispCall(sheet, u"Name").CallString(name);
    back.names.emplace_back(name.Text());
    back.cells.emplace_back(size_t(rows + 1), std::vector<std::u16string>(size_t(columns + 1)));
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) {
        IDispatch *cell = nullptr;
        if (FAILED(GetSheetCells(sheet, r, c, &cell)) || !cell) continue;
        String text;
        if (SUCCEEDED(CDispCall(cell, u"Value").CallString(text))) back.cells.back()[r][c] = text.Text();
        cell->Release();
      }
    sheet->Release();
  }
  CDispCall(app, u"Quit").Call();
  if (books) books->Release();
  app->Release();
  return back;
}

struct SheetWriter : ::testing::Test {
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    folder = qvtest::HomeFolder("sheetwriter");
    check = new rtest::CFakeCheck(kSpell, {});
    host = new rtest::CFakeHost;
    host->Add(static_cast<IPersist *>(check));
    list.check = static_cast<IPersist *>(check);
    htest::Row a;
    a.type = u"Spelling";
    a.message = u"Unknown word";
    a.value = u"teh";
    a.source = u"Der Hund";
    a.target = u"teh dog";
    a.segment = 2;
    htest::Row b = a;
    b.type = u"Terms";
    b.state = 3;
    b.segment = 0;
    list.rows = {a, b};
    list.sourceWords = 50;
  }
  void TearDown() override {
    unsetenv("QUORVIX_OFFICE");
    host->Release();
    check->Release();
  }
  HRESULT Write(const fs::path &path) {
    tables.BuildTables(&settings, &list, static_cast<IEnumProcessSegments *>(host), nullptr);
    CSheetWriter writer(tables, &settings);
    return writer.WriteWorkbook(&list, nullptr, qv::FromUtf8(path.string()).c_str(), false);
  }
  fs::path folder;
  rtest::CFakeCheck *check;
  rtest::CFakeHost *host;
  CCheckList list;
  CWriterSettings settings;
  CSheetTables tables;
};

TEST_F(SheetWriter, WritesTheEvaluationAndErrorSheets) {
  fs::path path = folder / "report.xls";
  ASSERT_EQ(Write(path), S_OK);
  ASSERT_TRUE(fs::exists(path));
  ReadBack back = Read(path, 40, 11);
  ASSERT_EQ(back.names, (std::vector<std::u16string>{u"Evaluation report", u"Error report"}));

  // The title in column 4 of row 2; the project information below it.
  EXPECT_EQ(back.At(0, 2, 4), u"Evaluation report");
  EXPECT_EQ(back.At(0, 4, 1), u"Project information");
  EXPECT_EQ(back.At(0, 5, 1), u"Client:");
  EXPECT_EQ(back.At(0, 5, 2), u"ACME");
  EXPECT_EQ(back.At(0, 6, 2), u"T. Ranslator");
  EXPECT_EQ(back.At(0, 7, 2), u"R. Eviser");
  size_t quality = back.RowOf(0, u"Quality");
  ASSERT_NE(quality, 0u);
  EXPECT_EQ(back.At(0, quality + 1, 4), u"Error points");
  size_t summary = back.RowOf(0, u"Summary");
  ASSERT_GT(summary, quality);
  EXPECT_EQ(back.At(0, summary + 1, 1), u"Segment count:");
  EXPECT_EQ(back.At(0, summary + 9, 1), u"Result:");
  EXPECT_EQ(back.At(0, summary + 9, 2), u"KO error - rejected");
  EXPECT_EQ(back.At(0, summary + 12, 1), u"Quorvix-QVSheetReport generated report.");

  // The error sheet: check counts, the status block, the error list with the file name last.
  EXPECT_EQ(back.At(1, 2, 4), u"Error report");
  EXPECT_EQ(back.At(1, 4, 1), u"Quorvix has found 2 errors in the following categories:");
  size_t results = back.RowOf(1, u"Results:");
  ASSERT_NE(results, 0u);
  EXPECT_EQ(back.At(1, results + 2, 1), u"Error");
  EXPECT_EQ(back.At(1, results + 2, 2), u"1");
  size_t errors = back.RowOf(1, u"Error:");
  ASSERT_GT(errors, results);
  EXPECT_EQ(back.At(1, errors + 1, 1), u"Segment No");
  EXPECT_EQ(back.At(1, errors + 1, 10), u"File name");
  EXPECT_EQ(back.At(1, errors + 2, 1), u"3");
  EXPECT_EQ(back.At(1, errors + 2, 2), u"Spelling");
  EXPECT_EQ(back.At(1, errors + 2, 6), u"Der Hund");
  EXPECT_EQ(back.At(1, errors + 2, 10), u"/p/doc.ttx");
  EXPECT_EQ(back.At(1, errors + 3, 9), u"KO error");
}

TEST_F(SheetWriter, GroupedErrorListHasAGroupLinePerErrorName) {
  settings.values[ReportKey::GroupErrors] = 1;
  fs::path path = folder / "grouped.xls";
  ASSERT_EQ(Write(path), S_OK);
  ReadBack back = Read(path, 40, 11);
  size_t errors = back.RowOf(1, u"Error:");
  ASSERT_NE(errors, 0u);
  EXPECT_EQ(back.At(1, errors + 2, 1), u"Spelling");
  EXPECT_EQ(back.At(1, errors + 2, 2), u"1");
  EXPECT_EQ(back.At(1, errors + 3, 2), u"Spelling");
  EXPECT_EQ(back.At(1, errors + 4, 1), u"Terms");
}

TEST_F(SheetWriter, FailuresAreAnswered) {
  // No application: E_FAIL and nothing written.
  setenv("QUORVIX_OFFICE", "excel=absent", 1);
  fs::path absent = folder / "absent.xls";
  EXPECT_EQ(Write(absent), E_FAIL);
  EXPECT_FALSE(fs::exists(absent));
  setenv("QUORVIX_OFFICE", "excel=fail", 1);
  EXPECT_EQ(Write(absent), E_FAIL);
  unsetenv("QUORVIX_OFFICE");

  // A file already there without Overwrite: the failed save is answered, the file kept.
  fs::path taken = folder / "taken.xls";
  std::ofstream(taken) << "old";
  settings.values[ReportKey::Overwrite] = 0;
  EXPECT_TRUE(FAILED(Write(taken)));
  std::ifstream in(taken);
  std::string old;
  in >> old;
  EXPECT_EQ(old, "old");
  // With Overwrite the old file goes first.
  settings.values[ReportKey::Overwrite] = 1;
  EXPECT_EQ(Write(taken), S_OK);
  EXPECT_EQ(Read(taken, 3, 4).names.size(), 2u);
}

}  // namespace

namespace {

TEST(ExcelCheck, AnsweredOncePerProcess) {
  ForgetExcelCheck();
  setenv("QUORVIX_OFFICE", "excel=absent", 1);
  EXPECT_FALSE(IsExcelInstalled());
  unsetenv("QUORVIX_OFFICE");
  EXPECT_FALSE(IsExcelInstalled());  // the kept answer
  ForgetExcelCheck();
  EXPECT_TRUE(IsExcelInstalled());
  setenv("QUORVIX_OFFICE", "excel=fail", 1);
  EXPECT_TRUE(IsExcelInstalled());
  ForgetExcelCheck();
  EXPECT_FALSE(IsExcelInstalled());
  unsetenv("QUORVIX_OFFICE");
  ForgetExcelCheck();
}

}  // namespace
