// End to end: the Excel report module loaded by name over the core's error list of fixture
// findings, with QVReportCommon loaded by name as settings provider, a comments module, the
// project's document list and a document opener; the workbook written through the
// spreadsheet stand-in under the project's report folder and read back through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include <win32/wstring.h>
#include "changesfakes.h"
#include "errlist.h"
#include "fakes.h"
#include "htmlfakes.h"
#include "readback.h"
#include "support/test_env.h"
#include "testfilter.h"

namespace {

namespace fs = std::filesystem;
// Runs the report module as a host would: both libraries are loaded by name, their objects made
// through DllGetClassObject, and a workbook written and read back cell by cell. SetUp builds one
// data set that the tests share in form: four segments, one finding on each, and two comments. The
// segments go both to the error list's filter and to the document opener, so the error and changes
// sheets must show the same texts. Hosts must be set before a report is created, and TearDown
// undoes the links before the last releases.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kNumbers = {0x5A5A5A5A, 0x1, 0x3, {1, 2, 3, 4, 5, 6, 7, 9}};
// SetUp passes this class id to the sheet module's DllGetClassObject to get the factory of the
// report plug-in.
const CLSID kSheetReport = {0xECE51319, 0xD211, 0x4B9A, {0x84, 0x3A, 0xDF, 0x2A, 0x7E, 0xD1, 0x31, 0x74}};

// The plug-ins' host: the shared objects and checks, and the project and document opener
// services of the changes sheet.
class CPlugInHost : public rtest::CFakeHost {
 public:
  // The three services are tried before the base host, and an unset one falls through to it. The
  // project is handed out as plain IUnknown under the settings id; since SetUp makes it with
  // byHost set, its document list is found only through its host look-up.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPluginSettings) && project) return project->QueryInterface(IID_IUnknown, ppv);
    if (IsEqualGuid(riid, IID_IFactoryImport) && opener) return opener->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_ICommentFiles) && comments) return comments->QueryInterface(riid, ppv);
    return CFakeHost::QueryInterface(riid, ppv);
  }
  IUnknown *project = nullptr;  // not counted
  IUnknown *opener = nullptr;   // not counted
  IUnknown *comments = nullptr; // not counted
};

// Holds the loaded modules for the whole suite and builds fresh objects for each test. Pointers
// start as null so that TearDown can tell how far SetUp came.
class SheetReportHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failed load is not reported here; the assertions at the start of SetUp catch it for each
    // test.
    common = LoadLibraryW(u"QVReportCommon.dll");
    sheet = LoadLibraryW(u"QVSheetReport.dll");
  }
  static void TearDownTestSuite() { FreeLibrary(common); }

  void SetUp() override {
    ASSERT_NE(common, nullptr);
    ASSERT_NE(sheet, nullptr);
    auto getCommon = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(common, "DllGetClassObject")));
    auto getSheet = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(sheet, "DllGetClassObject")));
    // The settings provider comes straight from DllGetClassObject as IPlugIn, while the report
    // below needs a class factory first.
    ASSERT_EQ(getCommon(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&provider)), S_OK);
    IClassFactory *factory = nullptr;
    ASSERT_EQ(getSheet(kSheetReport, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
    factory->Release();
    ASSERT_EQ(plugIn->QueryInterface(IID_IReport2, reinterpret_cast<void **>(&report)), S_OK);

    folder = qvtest::HomeFolder("sheet_host");
    documentPath = (folder / "p" / "doc.ttx").u16string();
    documents = new stest::CDocumentList;
    // The same path is the key in the opener and the comments module and the file name in the
    // error list; if they differ, the changes sheet finds no texts.
    documents->paths = {documentPath};
    project = new stest::CProject(documents, true);
    opener = new stest::COpener;
    host = new CPlugInHost;
    host->project = static_cast<IHostDepends *>(project);
    host->opener = static_cast<IFactoryImport *>(opener);
    comments = new stest::CComments;
    host->comments = static_cast<ICommentFiles *>(comments);
    // The ids given to the two checks are the ones the findings below carry, and each finding
    // names its check as plug-in.
    terms = new rtest::CFakeCheck(kTerms, {u"1.6.1.2", u"1.6.1.8"});
    numbers = new rtest::CFakeCheck(kNumbers, {u"1.3.1.1"});
    host->Add(UnkOf(terms));
    host->Add(UnkOf(numbers));
    // The provider is also one of the host's objects, beside the two checks.
    host->Add(provider);
    ASSERT_EQ(provider->SetHost(UnkOf(host)), S_OK);
    ASSERT_EQ(provider->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&settings)), S_OK);
    settings->SetText(ReportKey::Translator, u"Ann Translator");
    settings->SetText(ReportKey::Customer, u"ACME Labs");
    settings->SetText(ReportKey::Tester, u"Rita Reviser");
    // A relative folder: with the project file in folder, the workbook is expected in folder /
    // "out".
    settings->SetText(ReportKey::SaveDir, u"out");
    for (int key : {ReportKey::ShowSource, ReportKey::ShowTarget, ReportKey::ShowErrorName, ReportKey::ShowErrorValue,
                    ReportKey::ShowErrorState, ReportKey::ShowErrorMessage, ReportKey::ShowChanges,
                    ReportKey::ShowIsError, ReportKey::ShowKOError, ReportKey::ShowUndefined, ReportKey::ShowNoError,
                    ReportKey::ShowPossibly})
      settings->SetValue(key, 1);
    ASSERT_EQ(plugIn->SetHost(UnkOf(host)), S_OK);

    // Each text differs from the others, so a row that took the wrong segment would show. The
    // third and fourth targets also differ from the earlier texts stored as comments.
    segments = {{u"Der Vertrag", u"The contract"},
                {u"Zwei  Leerzeichen", u"Two  spaces"},
                {u"Preis 5 \u20ac", u"Price 6 \u20ac"},
                {u"alpha beta", u"alpha gamma"}};
    opener->documents[documentPath] = segments;
    // Segment indexes count from 0 and are deliberately out of document order: 3 comes first and
    // appears as "4" in the first row of the changes sheet, then 2 as "3".
    comments->documents[documentPath] = {{3, u"alpha delta"}, {2, u"Price 5 \u20ac"}};
    listHost = new htest::CListHost(static_cast<ICommentFiles *>(comments), nullptr);
    ERRORLIST_CREATE create{1, 1};
    ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&list)), S_OK);
    ErrorListOf(list)->SetHost(UnkOf(listHost));
    filter = new errtest::CTestFilter;
    filter->segments = segments;
    // The filter is filled and opened before BeginFile hands it to the list, which reads the
    // segment texts from it.
    filter->Open(documentPath.c_str(), nullptr);
    list->BeginFile(documentPath.c_str(), nullptr, filter->Unknown());
    // The Windows language ids for German (Germany) and English (United States), expected by name
    // in rows 9 and 10 of the evaluation sheet.
    ErrorListOf(list)->SetFileLanguages(0x0407, 0x0409);
    // One finding for each segment, each in a different state, so that the sheets' counts can be
    // told apart: the evaluation sheet counts 3 of them and the error sheet names all 4.
    struct F {
      int32_t segment;
      const char16_t *id, *type, *message, *value;
      int32_t state;
      IUnknown *plugIn;
    } findings[] = {
        {0, u"1.6.1.2", u"Terminology", u"Term missing", u"contract", ErrorState::IsError, UnkOf(terms)},
        {1, u"1.6.1.8", u"Terminology", u"Double space", u"  ", ErrorState::Potentially, UnkOf(terms)},
        {2, u"1.3.1.1", u"Numbers", u"Number differs", u"5 / 6", ErrorState::KOError, UnkOf(numbers)},
        {3, u"1.6.1.2", u"Terminology", u"Changed term", u"gamma", ErrorState::NoError, UnkOf(terms)},
    };
    for (const F &f : findings) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      // The flags tell the list which fields are filled in; each field set below has its flag
      // here.
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID |
                   ERRINFO_PLUGIN | ERRINFO_STATE | ERRINFO_WEIGHT | ERRINFO_DISPLAYVALUE;
      info.segment = f.segment;
      info.errorType = f.type;
      info.message = f.message;
      info.value = f.value;
      // Value and display value are the same, so the Description and Error category columns are
      // expected to hold equal texts.
      info.displayValue = f.value;
      info.errorId = f.id;
      info.plugIn = f.plugIn;
      info.state = f.state;
      // Shown as an error weight of 1 on the evaluation sheet, so 100 stands for one point.
      info.weight = 100;
      ASSERT_EQ(list->AddError(&info), S_OK);
    }
    // Closes the adding of findings, before the word counts are set and the request is made over
    // the list.
    ErrorListOf(list)->Commit();
    // The evaluation sheet is expected to show the 40 set here, not the 42 set next.
    list->SetWordCount(40, 1);
    list->SetWordCount(42, 2);
    request = new htest::CRequest(list, static_cast<IEnumProcessSegments *>(host));
  }

  // Each pointer is tested because a failed assertion in SetUp returns early, and TearDown still
  // runs. The request goes before the list it was made over.
  void TearDown() override {
    if (request) request->Release();
    if (list) {
      ErrorListOf(list)->Clear(0);
      list->Release();
    }
    if (filter) filter->Release();
    if (listHost) listHost->Release();
    if (comments) comments->Release();
    if (report) report->Release();
    if (plugIn) {
      // The host is detached while it still exists; it is released only further down, after the
      // plug-in and the provider.
      plugIn->SetHost(nullptr);
      plugIn->Release();
    }
    if (settings) settings->Release();
    if (provider) {
      provider->SetHost(nullptr);
      provider->Release();
    }
    if (terms) terms->Release();
    if (numbers) numbers->Release();
    if (host) host->Release();
    if (opener) opener->Release();
    delete project;
    // The project points to the list without holding a reference, so the list goes after it.
    if (documents) documents->Release();
  }

  static HMODULE common, sheet;
  IPlugIn *provider = nullptr;
  IReportExchange *settings = nullptr;
  IPlugIn *plugIn = nullptr;
  IReport2 *report = nullptr;
  CPlugInHost *host = nullptr;
  rtest::CFakeCheck *terms = nullptr, *numbers = nullptr;
  stest::CDocumentList *documents = nullptr;
  stest::CProject *project = nullptr;
  stest::COpener *opener = nullptr;
  stest::CComments *comments = nullptr;
  htest::CListHost *listHost = nullptr;
  IErrorListReport *list = nullptr;
  errtest::CTestFilter *filter = nullptr;
  htest::CRequest *request = nullptr;
  fs::path folder;
  std::u16string documentPath;
  std::vector<std::pair<std::u16string, std::u16string>> segments;
};
HMODULE SheetReportHost::common = nullptr;
HMODULE SheetReportHost::sheet = nullptr;

// The .xls files in a folder.
std::vector<fs::path> Workbooks(const fs::path &folder) {
  // A folder that does not exist gives an empty result, so the caller's size check fails instead
  // of the directory iterator throwing.
  std::vector<fs::path> found;
  if (fs::exists(folder))
    for (const auto &entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".xls") found.push_back(entry.path());
  return found;
}

// Checks the whole workbook: file name, reported path, sheet names and then the cells of each
// sheet. Fixed blocks are checked at fixed rows, and blocks below a part of varying length are
// found by their heading.
TEST_F(SheetReportHost, CreateReportWritesTheWorkbookUnderTheProjectsReportFolder) {
  fs::path projectPath = folder / "project.qvp";
  ASSERT_EQ(report->CreateReport(UnkOf(request), projectPath.u16string().c_str()), S_OK);
  std::vector<fs::path> written = Workbooks(folder / "out");
  ASSERT_EQ(written.size(), 1u);
  // The name differs from run to run, so only its form is checked: four digits, then five groups
  // of two.
  EXPECT_TRUE(std::regex_match(written[0].filename().string(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.xls")))
      << written[0];
  WCHAR path[600];
  ULONG capacity = 600;
  ASSERT_EQ(report->GetOutputFile(path, &capacity), S_OK);
  EXPECT_EQ(std::u16string(path), written[0].u16string());

  // Only 40 rows and 11 columns are read. A cell beyond them reads as empty and a heading below
  // row 40 is not found, so a longer report needs larger numbers here.
  stest::ReadBack back = stest::Read(written[0], 40, 11);
  ASSERT_EQ(back.names, (std::vector<std::u16string>{u"Evaluation report", u"Error report", u"Changes report"}));
  // The sheet index counts from 0, but rows and columns count from 1, as in the spreadsheet.
  auto row = [&](size_t sheet, size_t r, size_t columns) {
    std::vector<std::u16string> cells;
    for (size_t c = 1; c <= columns; ++c) cells.push_back(back.At(sheet, r, c));
    return cells;
  };
  using Cells = std::vector<std::u16string>;

  // The evaluation sheet: the title in column 4 of row 2, the project information, the
  // quality and summary blocks and the footer.
  EXPECT_EQ(back.At(0, 2, 4), u"Evaluation report");
  EXPECT_EQ(back.At(0, 4, 1), u"Project information");
  EXPECT_EQ(row(0, 5, 2), (Cells{u"Client:", u"ACME Labs"}));
  EXPECT_EQ(row(0, 6, 2), (Cells{u"Translator:", u"Ann Translator"}));
  EXPECT_EQ(row(0, 7, 2), (Cells{u"Reviser:", u"Rita Reviser"}));
  EXPECT_EQ(back.At(0, 8, 1), u"Date:");
  // The date changes with each run, so it only has to be there.
  EXPECT_FALSE(back.At(0, 8, 2).empty());
  EXPECT_EQ(row(0, 9, 2), (Cells{u"Source language:", u"German (Germany)"}));
  EXPECT_EQ(row(0, 10, 2), (Cells{u"Target language:", u"English (United States)"}));
  EXPECT_EQ(back.At(0, 13, 1), u"Quality");
  EXPECT_EQ(row(0, 14, 4), (Cells{u"Error type", u"Error count", u"Error weight", u"Error points"}));
  // Shares are of the 3 counted errors: 1 of 3 is 33 %, 2 of 3 is 67 %. The Terminology finding
  // with the NoError state is left out, or the count would be 3 of 4.
  EXPECT_EQ(row(0, 15, 4), (Cells{u"Numbers", u"1 (33 %)", u"1", u"1"}));
  EXPECT_EQ(row(0, 16, 4), (Cells{u"Terminology", u"2 (67 %)", u"1", u"2"}));
  size_t summary = back.RowOf(0, u"Summary");
  // RowOf gives 0 for a missing heading, so this catches both that and a summary overlapping the
  // quality rows, which end at 16.
  ASSERT_GT(summary, 16u);
  // The weighted sum is 2, the Terminology points without the KO error's point, and 2 of 40 words
  // is 5.0 %. The result names the KO error although 5.0 % is also above the acceptable level of 3
  // %.
  const std::vector<Cells> figures = {
      {u"Segment count:", u"4"}, {u"Word count:", u"40"}, {u"Error count:", u"3"}, {u"Level good:", u"2 %"},
      {u"Level acceptable:", u"3 %"}, {u"Weighted error sum:", u"2"},
      {u"Relation (weighted points/words):", u"5.0 %"}, {u"KO error:", u"1"}, {u"Result:", u"KO error - rejected"},
  };
  for (size_t i = 0; i < figures.size(); ++i) EXPECT_EQ(row(0, summary + 1 + i, 2), figures[i]) << i;
  // The nine figures end at summary + 9 and the footer is at summary + 12, which leaves two rows
  // between them.
  EXPECT_EQ(back.At(0, summary + figures.size() + 3, 1), u"Quorvix-QVSheetReport generated report.");

  // The error sheet: the check counts, the status block and the error list with the file
  // name last.
  EXPECT_EQ(back.At(1, 2, 4), u"Error report");
  // All four findings count here, also the one marked as no error, unlike the 3 on the evaluation
  // sheet.
  EXPECT_EQ(back.At(1, 4, 1), u"Quorvix has found 4 errors in the following categories:");
  size_t results = back.RowOf(1, u"Results:");
  ASSERT_NE(results, 0u);
  EXPECT_EQ(row(1, results + 1, 2), (Cells{u"Undefined", u"0"}));
  EXPECT_EQ(row(1, results + 2, 2), (Cells{u"Error", u"1"}));
  EXPECT_EQ(row(1, results + 3, 2), (Cells{u"No error", u"1"}));
  EXPECT_EQ(row(1, results + 4, 2), (Cells{u"KO error", u"1"}));
  size_t errors = back.RowOf(1, u"Error:");
  ASSERT_GT(errors, results);
  EXPECT_EQ(row(1, errors + 1, 10), (Cells{u"Segment No", u"Typ", u"Message", u"Description", u"Error category",
                                            u"Source segment", u"Target segment", u"Comment", u"Status", u"File name"}));
  // Segment 0 is listed as "1", and the rows follow the order in which the findings were added.
  // The state appears as text in the ninth column.
  const std::vector<Cells> listed = {
      {u"1", u"Terminology", u"Term missing", u"contract", u"contract", u"Der Vertrag", u"The contract", u"", u"Error",
       documentPath},
      {u"2", u"Terminology", u"Double space", u"  ", u"  ", u"Zwei  Leerzeichen", u"Two  spaces", u"", u"Potentially",
       documentPath},
      {u"3", u"Numbers", u"Number differs", u"5 / 6", u"5 / 6", u"Preis 5 \u20ac", u"Price 6 \u20ac", u"", u"KO error",
       documentPath},
      {u"4", u"Terminology", u"Changed term", u"gamma", u"gamma", u"alpha beta", u"alpha gamma", u"", u"No error",
       documentPath},
  };
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(row(1, errors + 2 + i, 10), listed[i]) << i;
  EXPECT_EQ(back.At(1, errors + 8, 1), u"Quorvix-QVSheetReport generated report.");  // after a band

  // The changes sheet: each comment of the project's document with its segment's texts.
  EXPECT_EQ(back.At(2, 2, 4), u"Changes report");
  EXPECT_EQ(row(2, 5, 4), (Cells{u"Segment No", u"Source segment", u"Target segment", u"Changed"}));
  // The third column holds the earlier text stored with the comment, and the fourth the target now
  // in the document.
  EXPECT_EQ(row(2, 6, 4), (Cells{u"4", u"alpha beta", u"alpha delta", u"alpha gamma"}));
  EXPECT_EQ(row(2, 7, 4), (Cells{u"3", u"Preis 5 \u20ac", u"Price 5 \u20ac", u"Price 6 \u20ac"}));
  // An empty row after the two comments shows that nothing else was listed, such as the segments
  // without a comment.
  EXPECT_EQ(row(2, 8, 4), (Cells{u"", u"", u"", u""}));
}

TEST_F(SheetReportHost, WithoutTheChangesSettingTheWorkbookHasTwoSheets) {
  settings->SetValue(ReportKey::ShowChanges, 0);
  // The name is given without an extension; the workbook is then read from "given.xls".
  fs::path out = folder / "given";
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, nullptr, out.u16string().c_str()), S_OK);
  EXPECT_EQ(stest::Read(folder / "given.xls", 1, 1).names, (std::vector<std::u16string>{u"Evaluation report",
                                                                                        u"Error report"}));
}

// Without an output file there is no workbook to write: the call is refused, and no file
// named only by the extension appears in the current folder.
TEST_F(SheetReportHost, CreateReportExWithoutAnOutputFileWritesNothing) {
  fs::path before = fs::current_path();
  fs::create_directories(folder / "cwd");
  // A file named only ".xls" would land in the current folder, so the test moves to a new, empty
  // one to look for it.
  fs::current_path(folder / "cwd");
  HRESULT empty = report->CreateReportEx(UnkOf(request), 0, nullptr, u"");
  HRESULT none = report->CreateReportEx(UnkOf(request), 0, nullptr, nullptr);
  bool written = fs::exists(folder / "cwd" / ".xls");
  // The results are kept in variables and checked only after the old folder is restored, so that
  // later tests do not run in this one.
  fs::current_path(before);
  EXPECT_EQ(empty, E_INVALIDARG);
  EXPECT_EQ(none, E_INVALIDARG);
  EXPECT_FALSE(written);
}

}  // namespace
