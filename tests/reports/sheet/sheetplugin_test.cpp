// The Excel report plug-in: its identity, settings answers, output names and report runs
// over the office stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <win32/wstring.h>
#include "fakes.h"
#include "htmlfakes.h"
#include "sheetplugin.h"
#include "sheetwriter.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

const GUID kSpell = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

// Replaces the system clock so that the file name built from the time is known beforehand. The
// one-digit month, day, hour, minute and second also show the padding: 3 becomes 03 and 5 becomes
// 05.
void FixedClock(SYSTEMTIME *now) {
  *now = SYSTEMTIME{};
  now->wYear = 2024, now->wMonth = 3, now->wDay = 7, now->wHour = 9, now->wMinute = 5, now->wSecond = 1;
}

// A plug-in with a request over one finding and one check. The fixture holds a reference to each
// of the five objects made in SetUp and gives them back in TearDown, so a test releases just what
// it obtained itself.
struct SheetPlugIn : ::testing::Test {
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    folder = qvtest::HomeFolder("sheetplugin");
    plugIn = new iQVExcelReportPlugIn;
    check = new rtest::CFakeCheck(kSpell, {});
    host = new rtest::CFakeHost;
    host->Add(static_cast<IPersist *>(check));
    htest::Row a;
    a.type = u"Spelling";
    a.message = u"Unknown word";
    a.source = u"Der Hund";
    a.target = u"teh dog";
    a.segment = 2;
    list = new htest::CRowList;
    list->rows = {a};
    list->sourceWords = 10;
    request = new htest::CRequest(list, static_cast<IEnumProcessSegments *>(host));
    // With Overwrite at 0 a file already lying under the output name makes the save fail; 1 keeps
    // the runs independent of what the folder holds.
    plugIn->SetValue(ReportKey::Overwrite, 1);
  }
  void TearDown() override {
    unsetenv("QUORVIX_OFFICE");
    request->Release();
    list->Release();
    host->Release();
    check->Release();
    plugIn->Release();
  }
  std::u16string Path(const fs::path &p) { return qv::FromUtf8(p.string()); }
  // The size goes in as the capacity in characters and comes back as the length without the
  // closing zero, so the string is built from it directly.
  std::u16string OutputFile() {
    WCHAR buffer[600];
    ULONG size = 600;
    EXPECT_EQ(plugIn->GetOutputFile(buffer, &size), S_OK);
    return std::u16string(buffer, size);
  }
  fs::path folder;
  iQVExcelReportPlugIn *plugIn;
  rtest::CFakeCheck *check;
  rtest::CFakeHost *host;
  htest::CRowList *list;
  htest::CRequest *request;
};

TEST_F(SheetPlugIn, IdentityOrderAndExtension) {
  for (const IID *iid : {&IID_IReport, &IID_IReport2, &IID_IPlugIn, &IID_IPropertyPage, &IID_IReportExchange,
                         &IID_IExtractIconW, &IID_IPersist, &IID_IPropertyValidate}) {
    // Starts as null so that a refused query leaves nothing to release below; a granted one hands
    // over a counted reference.
    IUnknown *part = nullptr;
    EXPECT_EQ(plugIn->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK);
    if (part) part->Release();
  }
  IUnknown *none = nullptr;
  EXPECT_EQ(plugIn->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&none)), E_NOINTERFACE);
  LONG order = 0;
  EXPECT_EQ(plugIn->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  CLSID clsid{};
  EXPECT_EQ(plugIn->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVSheetReport));
  WCHAR ext[8];
  ULONG size = 8;
  EXPECT_EQ(plugIn->GetFileExtension(ext, &size), S_OK);
  EXPECT_EQ(std::u16string(ext, size), u"xls");
  // A valid request does not help here: the null second argument alone brings the failure.
  EXPECT_EQ(plugIn->WriteReport(request, nullptr), E_FAIL);
}

TEST_F(SheetPlugIn, LocalKeys) {
  for (int key = 0; key <= 30; ++key) {
    // The local keys have gaps: 12 and 17 lie between local ranges but answer 0, so a simple upper
    // limit would not do.
    bool local = (key <= 2) || key == 10 || key == 11 || (key >= 13 && key <= 16) || (key >= 18 && key <= 22);
    EXPECT_EQ(plugIn->IsLocalKey(key), local ? 1 : 0) << key;
  }
}

TEST_F(SheetPlugIn, SummaryCallbackMapsOnlyTheUndefinedState) {
  // State 0 becomes whatever UndefinedIsError holds, 0 or 1. The setting is stored before the
  // callbacks are fetched.
  for (LONG undefinedIsError : {0, 1}) {
    plugIn->SetValue(ReportKey::UndefinedIsError, undefinedIsError);
    IReportSummaryCallback *a = nullptr, *b = nullptr;
    ASSERT_EQ(plugIn->GetSummaryCallback(&a, nullptr), S_OK);
    ASSERT_EQ(plugIn->GetSummaryCallback(&b, nullptr), S_OK);
    EXPECT_NE(a, b);  // a new one every call
    LONG mapped = -1;
    EXPECT_EQ(a->MapState(0, &mapped), S_OK);
    EXPECT_EQ(mapped, undefinedIsError);
    // Decided states are refused rather than passed through, so a caller must keep its own value
    // for them.
    for (LONG state : {1, 2, 3, 6, 7}) EXPECT_EQ(a->MapState(state, &mapped), E_INVALIDARG) << state;
    EXPECT_EQ(a->MapState(0, nullptr), E_POINTER);
    a->Release();
    b->Release();
  }
}

TEST_F(SheetPlugIn, OutputFileBufferMustHoldTheClosingZero) {
  fs::path out = folder / "given";
  EXPECT_EQ(plugIn->CreateReportEx(request, 0, nullptr, Path(out).c_str()), S_OK);
  std::u16string path = OutputFile();
  EXPECT_EQ(path, Path(out) + u".xls");
  // Exactly as long as the path, with no room for the closing zero. The call reports the buffer as
  // too small, yet the whole text is in it afterwards, so a failure does not mean an untouched
  // buffer.
  std::u16string buffer(path.size(), u'#');
  ULONG size = static_cast<ULONG>(path.size());
  EXPECT_EQ(plugIn->GetOutputFile(buffer.data(), &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, path.size());
  EXPECT_EQ(buffer, path);
  EXPECT_EQ(plugIn->GetOutputFile(nullptr, &size), E_POINTER);
  EXPECT_EQ(plugIn->GetOutputFile(buffer.data(), nullptr), E_POINTER);
}

TEST_F(SheetPlugIn, CreateReportExWritesTheGivenFileWithTheExtension) {
  fs::path out = folder / "ex";
  // The flags and the project name change nothing.
  EXPECT_EQ(plugIn->CreateReportEx(request, 0x7F, u"/elsewhere/project.ttx", Path(out).c_str()), S_OK);
  EXPECT_TRUE(fs::exists(folder / "ex.xls"));
  EXPECT_EQ(plugIn->Tables().report.GetRowCount(), 0);  // emptied after the run
  // A failure code handed in comes back unchanged, even though the report file exists.
  EXPECT_EQ(plugIn->ShowReport(E_FAIL, Path(folder / "ex.xls").c_str()), E_FAIL);
}

TEST_F(SheetPlugIn, CreateReportNamesTheFileByTheTime) {
  plugIn->SetClock(FixedClock);
  // A relative folder is taken from the project file's folder, not from the working directory. The
  // project file itself is not created here; its path is enough.
  plugIn->SetText(ReportKey::SaveDir, u"reports");
  fs::path project = folder / "project.ttx";
  EXPECT_EQ(plugIn->CreateReport(request, Path(project).c_str()), S_OK);
  fs::path expected = folder / "reports" / "2024-03-07_09-05-01.xls";
  EXPECT_EQ(OutputFile(), Path(expected));
  EXPECT_TRUE(fs::exists(expected));
}

TEST_F(SheetPlugIn, RefusalsAndFailures) {
  fs::path out = folder / "refused";
  EXPECT_EQ(plugIn->CreateReportEx(nullptr, 0, nullptr, Path(out).c_str()), E_POINTER);
  EXPECT_EQ(plugIn->CreateReport(nullptr, Path(folder / "p.ttx").c_str()), E_POINTER);
  // Without an error list.
  rtest::CFakeHost *bare = new rtest::CFakeHost;
  EXPECT_EQ(plugIn->CreateReportEx(static_cast<IHostDepends *>(bare), 0, nullptr, Path(out).c_str()), E_FAIL);
  bare->Release();
  // Excel missing as the page found it: nothing is asked of the host object.
  plugIn->SetExcelMissing(true);
  EXPECT_EQ(plugIn->CreateReportEx(request, 0, nullptr, Path(out).c_str()), E_FAIL);
  EXPECT_EQ(plugIn->CreateReport(request, Path(folder / "p.ttx").c_str()), E_FAIL);
  // Cleared again so that the next refusal comes from the application failing to start and not
  // from this flag.
  plugIn->SetExcelMissing(false);
  // The application cannot be started: the writer's failure is answered, no file.
  setenv("QUORVIX_OFFICE", "excel=absent", 1);
  EXPECT_EQ(plugIn->CreateReportEx(request, 0, nullptr, Path(out).c_str()), E_FAIL);
  EXPECT_FALSE(fs::exists(folder / "refused.xls"));
  unsetenv("QUORVIX_OFFICE");
}

}  // namespace
