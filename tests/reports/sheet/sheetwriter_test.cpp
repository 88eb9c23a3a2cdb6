// The workbook writer over the office stand-in: the sheets it names and keeps, the cells
// of the evaluation and error sheets read back from the saved file, and its failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/wstring.h>
#include "automation/automate.h"
#include "automation/dispcall.h"
#include "changesfakes.h"
#include "fakes.h"
#include "htmlfakes.h"
#include "readback.h"
#include "sheetwriter.h"
#include "support/test_env.h"
#include "zipfile.h"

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

// The row list with every finding reported by one check; the comments module, when set,
// through its QueryInterface or only through its host look-up.
class CCheckList : public htest::CRowList, public IHostDepends {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (comments && !commentsByHost && IsEqualGuid(riid, IID_ICommentFiles)) return comments->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return CRowList::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return CRowList::AddRef(); }
  ULONG Release() override { return CRowList::Release(); }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (comments && commentsByHost && IsEqualGuid(riid, IID_ICommentFiles)) return comments->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  HRESULT GetError(ULONG index, ERROR_INFO *info) override {
    HRESULT hr = CRowList::GetError(index, info);
    if (SUCCEEDED(hr) && check) info->flags |= ERRINFO_PLUGIN, info->plugIn = check;
    return hr;
  }
  IUnknown *check = nullptr;
  IUnknown *comments = nullptr;  // not counted
  bool commentsByHost = false;
};

using stest::Read;
using stest::ReadBack;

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
  HRESULT Write(const fs::path &path, IProgress *progress = nullptr, IHostDepends *services = nullptr) {
    tables.BuildTables(&settings, &list, static_cast<IEnumProcessSegments *>(host), nullptr);
    CSheetWriter writer(tables, &settings, services);
    return writer.WriteWorkbook(&list, progress, qv::FromUtf8(path.string()).c_str());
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

// The error list's header row carries the filter (seen in the workbook's file: the stand-in
// offers no member that reads it back; under an .xlsx name the file is OOXML).
TEST_F(SheetWriter, ErrorListHeaderCarriesTheFilter) {
  fs::path path = folder / "filter.xlsx";
  ASSERT_EQ(Write(path), S_OK);
  ReadBack back = Read(path, 40, 11);
  size_t errors = back.RowOf(1, u"Error:");
  ASSERT_NE(errors, 0u);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qv::excel::ZipReader zip;
  std::u16string error;
  ASSERT_TRUE(zip.Open(bytes, &error));
  std::string sheet;
  ASSERT_TRUE(zip.Read("xl/worksheets/sheet2.xml", &sheet, &error));
  std::string header = std::to_string(errors + 1);
  EXPECT_NE(sheet.find("<autoFilter ref=\"A" + header + ":J" + header + "\""), std::string::npos) << sheet;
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

// An application whose active workbook's SaveAs writes part of the file and fails, as on a
// full disk.
class CFailingSaveAs final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }  // on the test's stack
  HRESULT GetTypeInfoCount(UINT *n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT n, LCID, DISPID *ids) override {
    if (!n) return E_INVALIDARG;
    std::u16string name(names[0]);
    ids[0] = name == u"ActiveWorkbook" ? 1 : name == u"SaveAs" ? 2 : DISPID_UNKNOWN;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override {
    if (id == 1 && result) {
      AddRef();
      result->vt = VT_DISPATCH;
      result->pdispVal = this;
      return S_OK;
    }
    if (id != 2 || !params || params->cArgs < 1) return DISP_E_MEMBERNOTFOUND;
    const VARIANT &path = params->rgvarg[params->cArgs - 1];  // the first argument comes last
    if (path.vt == VT_BSTR) {
      std::ofstream(qv::ToUtf8(path.bstrVal), std::ios::binary) << "partial";
      saved.push_back(path.bstrVal);
    }
    return DISP_E_EXCEPTION;
  }
  std::vector<std::u16string> saved;  // the names SaveAs was given

 private:
  ULONG count = 1;
};

TEST_F(SheetWriter, AFailedSaveLeavesTheOldReport) {
  fs::path kept = folder / "failing" / "kept.xls";
  fs::remove_all(kept.parent_path());
  fs::create_directories(kept.parent_path());
  std::ofstream(kept) << "old";
  settings.values[ReportKey::Overwrite] = 1;
  CFailingSaveAs application;
  CSheetWriter writer(tables, &settings);
  writer.SetApplication(&application);
  EXPECT_TRUE(FAILED(writer.SaveWorkbook(qv::FromUtf8(kept.string()).c_str())));
  ASSERT_EQ(application.saved.size(), 1u);
  std::ifstream in(kept);
  std::string old;
  in >> old;
  EXPECT_EQ(old, "old");
  // Nothing else is left in the folder.
  std::vector<fs::path> left;
  for (const auto &item : fs::directory_iterator(kept.parent_path())) left.push_back(item.path());
  EXPECT_EQ(left, std::vector<fs::path>{kept});
}

// The changes sheet's services: the comments of two documents of a project of four (one
// whose name cannot be read, one the opener cannot open). The workbooks get .xlsx names
// (the same workbook; the stand-in writes OOXML without its slower converter).
struct SheetChanges : SheetWriter {
  void SetUp() override {
    SheetWriter::SetUp();
    comments = new stest::CComments;
    documents = new stest::CDocumentList;
    opener = new stest::COpener;
    services = new stest::CServices;
    first = (folder / "first.ttx").u16string();
    second = (folder / "second.ttx").u16string();
    documents->paths = {first, u"/unreadable.ttx", u"/closed.ttx", second};
    documents->failing = {false, true, false, false};
    comments->documents[first] = {{1, u"An old target"}, {7, u"past the last segment"}, {0, u"Earlier zero"}};
    comments->documents[u"/closed.ttx"] = {{0, u"never shown"}};
    comments->documents[second] = {{0, u"unreadable", false}, {0, u"Second's earlier"}};
    opener->documents[first] = {{u"Quelle null", u"Target zero"}, {u"Quelle eins", u"Target one"}};
    opener->documents[second] = {{u"Zweite Quelle", u"Second target"}};
    list.comments = static_cast<ICommentFiles *>(comments);
    settings.values[ReportKey::ShowChanges] = 1;
  }
  void TearDown() override {
    delete project;
    services->Release();
    opener->Release();
    documents->Release();
    comments->Release();
    SheetWriter::TearDown();
  }
  // The services with the project answering its document list directly or by its host.
  IHostDepends *Services(bool withProject, bool byHost = false, bool withOpener = true) {
    delete project;
    project = withProject ? new stest::CProject(documents, byHost) : nullptr;
    services->project = project ? static_cast<IHostDepends *>(project) : nullptr;
    services->opener = withOpener ? static_cast<IFactoryImport *>(opener) : nullptr;
    return services;
  }
  stest::CComments *comments;
  stest::CDocumentList *documents;
  stest::COpener *opener;
  stest::CServices *services;
  stest::CProject *project = nullptr;
  std::u16string first, second;
};

TEST_F(SheetChanges, ListsTheCommentsOfEachDocumentWithTheSegmentsTexts) {
  for (bool byHost : {false, true}) {
    SCOPED_TRACE(byHost ? "document list by the project's host" : "document list from the project");
    opener->targets.clear();
    comments->opened.clear();
    fs::path path = folder / (byHost ? "changes-host.xlsx" : "changes.xlsx");
    ASSERT_EQ(Write(path, nullptr, Services(true, byHost)), S_OK);
    ReadBack back = Read(path, 12, 5, true);
    ASSERT_EQ(back.names, (std::vector<std::u16string>{u"Evaluation report", u"Error report", u"Changes report"}));
    EXPECT_EQ(back.At(2, 2, 4), u"Changes report");
    // The header in the row after the title, then one row per comment that has its segment.
    EXPECT_EQ(back.At(2, 5, 1), u"Segment No");
    EXPECT_EQ(back.At(2, 5, 2), u"Source segment");
    EXPECT_EQ(back.At(2, 5, 3), u"Target segment");
    EXPECT_EQ(back.At(2, 5, 4), u"Changed");
    const std::vector<std::vector<std::u16string>> rows = {
        {u"2", u"Quelle eins", u"An old target", u"Target one"},
        {u"1", u"Quelle null", u"Earlier zero", u"Target zero"},
        {u"1", u"Zweite Quelle", u"Second's earlier", u"Second target"},
        {u"", u"", u"", u""},
    };
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < 4; ++c) EXPECT_EQ(back.At(2, 6 + r, c + 1), rows[r][c]) << "row " << 6 + r;
    // Each data row's text columns are spread: wrapped and aligned to the top.
    for (size_t c = 2; c <= 4; ++c) EXPECT_EQ(back.formats[2][6][c], u"wrap -4160") << c;
    EXPECT_EQ(back.formats[2][4][1], u"-4107");
    // Every document whose name was read is opened for its comments and its segments (without
    // a second file).
    EXPECT_EQ(comments->opened, (std::vector<std::u16string>{first, u"/closed.ttx", second}));
    EXPECT_EQ(opener->targets, (std::vector<std::u16string>(3, u"(null)")));
  }
}

TEST_F(SheetChanges, WithoutItsServicesTheSheetHasOnlyItsHeader) {
  struct Case {
    const char *name;
    bool project, opener, array;
  } cases[] = {
      {"no project", false, true, true},
      {"no opener", true, false, true},
      {"no comment array", true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    comments->offerArray = c.array;
    fs::path path = folder / (std::string(c.name) + ".xlsx");
    ASSERT_EQ(Write(path, nullptr, Services(c.project, false, c.opener)), S_OK);
    ReadBack back = Read(path, 8, 4);
    ASSERT_EQ(back.names.size(), 3u);
    EXPECT_EQ(back.At(2, 5, 1), u"Segment No");
    EXPECT_EQ(back.At(2, 6, 1), u"");
  }
  comments->offerArray = true;
}

// The sheets by the setting ShowChanges and where the comments module comes from.
TEST_F(SheetChanges, TheChangesSheetOnlyWithTheSettingAndTheCommentsModule) {
  class CFailingSettings : public CWriterSettings {
   public:
    HRESULT GetValue(int key, LONG *value) override {
      if (key == ReportKey::ShowChanges) return E_FAIL;
      return CWriterSettings::GetValue(key, value);
    }
  };
  enum Comments { kNone, kFromList, kFromListsHost };
  struct Case {
    const char *name;
    int showChanges;  // -1: the setting cannot be read
    Comments source;
    bool changesSheet;
  } cases[] = {
      {"on, comments from the list", 1, kFromList, true},
      {"on, comments from the list's host", 1, kFromListsHost, true},
      {"on, no comments module", 1, kNone, false},
      {"off", 0, kFromList, false},
      {"unreadable counts as on", -1, kFromList, true},
      {"unreadable, no comments module", -1, kNone, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    list.comments = c.source == kNone ? nullptr : static_cast<ICommentFiles *>(comments);
    list.commentsByHost = c.source == kFromListsHost;
    CFailingSettings failing;
    failing.values = settings.values;
    failing.values[ReportKey::ShowChanges] = c.showChanges;
    IReportExchange *used = c.showChanges < 0 ? static_cast<IReportExchange *>(&failing) : &settings;
    settings.values[ReportKey::ShowChanges] = c.showChanges;
    CSheetWriter probe(tables, used);
    EXPECT_EQ(probe.HasChangesSheet(&list), c.changesSheet);
    tables.BuildTables(used, &list, static_cast<IEnumProcessSegments *>(host), nullptr);
    CSheetWriter writer(tables, used, Services(true));
    fs::path path = folder / "sequence.xlsx";
    settings.values[ReportKey::Overwrite] = 1;
    failing.values[ReportKey::Overwrite] = 1;
    ASSERT_EQ(writer.WriteWorkbook(&list, nullptr, qv::FromUtf8(path.string()).c_str()), S_OK);
    std::vector<std::u16string> expected = {u"Evaluation report", u"Error report"};
    if (c.changesSheet) expected.push_back(u"Changes report");
    // The four added sheets beyond the named ones are deleted.
    EXPECT_EQ(Read(path, 1, 1).names, expected);
  }
}

TEST_F(SheetWriter, ProgressTextAndPositionsOfTheErrorList) {
  list.rows.push_back(list.rows[0]);  // three rows: Spelling twice, Terms once
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "plain");
    settings.values[ReportKey::GroupErrors] = grouped;
    settings.values[ReportKey::Overwrite] = 1;
    stest::CProgress progress;
    ASSERT_EQ(Write(folder / "progress.xlsx", &progress), S_OK);
    EXPECT_EQ(progress.texts, (std::vector<std::u16string>{u"Excel report"}));
    std::vector<std::pair<DWORD, DWORD>> expected =
        grouped ? std::vector<std::pair<DWORD, DWORD>>{{0, 2}, {1, 2}}
                : std::vector<std::pair<DWORD, DWORD>>{{0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(progress.positions, expected);
  }
  // Without the application only the text is set.
  setenv("QUORVIX_OFFICE", "excel=absent", 1);
  stest::CProgress progress;
  EXPECT_EQ(Write(folder / "none.xls", &progress), E_FAIL);
  EXPECT_EQ(progress.texts.size(), 1u);
  EXPECT_TRUE(progress.positions.empty());
  unsetenv("QUORVIX_OFFICE");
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
