// The Excel source over the office stand-in: loading (failure texts, sheet choice, a one-cell
// range, the split, the COM retry), saving (edits, save modes, a new workbook, a failure).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/wstring.h>
#include "automation/automate.h"
#include "automation/dispcall.h"
#include "source.h"
#include "../QVCsvSource/filters.h"
#include "support/test_env.h"
#include "workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace xlstest;

// The script filter module is never found here, wherever the build put it (its tests are
// the filter tests').
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }
// The comma expression registers NoModule while the globals of this file are initialised, so the
// setting is in place before the first test runs. The script filter value checked further down
// (code 21) relies on it.
const bool kNoFilterModule = (SetCsvModuleCandidates(&NoModule), true);

// Copies the table into a grid of rows, so that one comparison covers its size and its cells. The
// source's Cell takes the column first, while a Grid is indexed by row first.
Grid Table(iExchangeXLS &source) {
  Grid grid(source.RowCount(), std::vector<std::u16string>(source.ColumnCount()));
  for (UINT r = 0; r < source.RowCount(); ++r)
    for (UINT c = 0; c < source.ColumnCount(); ++c) grid[r][c] = source.Cell(c, r);
  return grid;
}

// Two of the three records carry a ";" in a term column, one in the first column and one in the
// second. Loaded with "sep=;" they become five records; loaded without it the texts stay whole, so
// this grid also serves as the expected file content.
const Grid kTerms = {{u"en", u"de", u"note"}, {u"house", u"Haus", u"a"}, {u"tree;bush", u"Baum", u"b"}, {u"stone", u"Stein;Fels", u""}};

// Gives each test a new terms.xlsx holding kTerms. The sources are mostly locals of the test
// bodies, so they are destroyed, and in save mode 0 may still write, before TearDown leaves COM.
class XlsSource : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    NoConverter();
    folder = qvtest::FreshFolder("xlssource");
    file = folder / "terms.xlsx";
    WriteWorkbook(file, {kTerms});
  }
  void TearDown() override {
    // Repeated here because a failed ASSERT leaves a test early, and its "absent" or "fail"
    // setting would otherwise reach the next test.
    unsetenv("QUORVIX_OFFICE");
    CoUninitialize();
  }
  std::u16string Connection(const char16_t *parts) { return U16(file) + parts; }
  fs::path folder, file;
};

TEST_F(XlsSource, LoadsTheSheetAndSplitsBothTermColumns) {
  iExchangeXLS source;
  ASSERT_EQ(source.Load(Connection(u"?ss=0,nr=0,sr=1,sep=;").c_str()), S_OK);
  EXPECT_EQ(source.Flags(), DWORD(iExchangeXLS::kLoaded));
  // The first piece of a split cell stays in its row and the second goes into a new row at the
  // end, with the other cells copied. "tree;bush" gives rows 2 and 4, both with "Baum" and "b";
  // "Stein;Fels" gives rows 3 and 5, both with "stone".
  Grid expected = {{u"en", u"de", u"note"},    {u"house", u"Haus", u"a"},    {u"tree", u"Baum", u"b"},
                   {u"stone", u"Stein", u""},  {u"bush", u"Baum", u"b"},     {u"stone", u"Fels", u""}};
  EXPECT_EQ(Table(source), expected);
  // The rows made by the split carry no change flag either. If they did, releasing a source that
  // was only read would write them into the user's workbook.
  for (UINT r = 0; r < source.RowCount(); ++r) EXPECT_EQ(source.RowFlag(r), 0) << r;
  ASSERT_EQ(source.SheetNames().size(), 3u);
  EXPECT_EQ(std::u16string(source.SheetNames()[0]), u"Sheet1");
  EXPECT_EQ(std::u16string(source.GetColumnTitle(2)), u"note");
  EXPECT_TRUE(source.IsUnchanged());
}

// Only records are split: the header row keeps its titles and the rows above the first
// record give no terms.
TEST_F(XlsSource, SplitLeavesTheHeaderAndTheRowsAboveTheRecords) {
  struct Case {
    const char *name;
    Grid sheet;
    const char16_t *parts;
    Grid expected;
  } cases[] = {
      {"header cells with the separator",
       {{u"en;US", u"de;DE"}, {u"house", u"Haus"}},
       u"?nr=0,sr=1,sep=;",
       {{u"en;US", u"de;DE"}, {u"house", u"Haus"}}},
      {"a title row above the header",
       {{u"Glossary;v2", u""}, {u"en", u"de"}, {u"tree", u"Baum"}},
       u"?nr=1,sr=2,sep=;",
       {{u"Glossary;v2", u""}, {u"en", u"de"}, {u"tree", u"Baum"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteWorkbook(file, {c.sheet});
    iExchangeXLS source;
    ASSERT_EQ(source.Load(Connection(c.parts).c_str()), S_OK);
    EXPECT_EQ(Table(source), c.expected);
  }
}

TEST_F(XlsSource, LoadFailuresAndTheirTexts) {
  fs::create_directory(folder / "dir.xlsx");
  // Neither of the first two files exists, yet their error text is empty and not "File not
  // found.", so the name is judged before the disk is looked at. A folder with a workbook's name
  // counts as missing, and an absent Excel reads the same as one that fails to start.
  struct Case {
    const char *name;
    std::u16string connection;
    const char *office;
    const char16_t *error;
  } cases[] = {
      {"not a workbook name", U16(folder / "terms.csv"), nullptr, u""},
      {"no extension", U16(folder / "terms"), nullptr, u""},
      {"missing file", U16(folder / "missing.xlsx"), nullptr, u"File not found."},
      {"a folder", U16(folder / "dir.xlsx"), nullptr, u"File not found."},
      {"no Excel", U16(file), "excel=absent", u"Cannot instantiate excel application"},
      {"Excel fails", U16(file), "excel=fail", u"Cannot instantiate excel application"},
  };
  for (const auto &c : cases) {
    if (c.office) setenv("QUORVIX_OFFICE", c.office, 1);
    else unsetenv("QUORVIX_OFFICE");
    iExchangeXLS source;
    EXPECT_EQ(source.Load(c.connection.c_str()), E_FAIL) << c.name;
    EXPECT_EQ(source.ErrorText(), c.error) << c.name;
    EXPECT_EQ(source.RowCount(), 0u) << c.name;
    EXPECT_FALSE(source.Flags() & iExchangeXLS::kLoaded) << c.name;
  }
}

TEST_F(XlsSource, SheetByIndexAndTheActiveSheetPastTheCount) {
  fs::path two = folder / "two.xlsx";
  // Three sheets (the third empty); the second is active.
  WriteWorkbook(two, {{{u"first"}, {u"x"}}, {{u"second"}, {u"y"}}});
  // Indexes 0 to 2 are the sheets that exist, so 2 loads the empty third sheet and is not
  // replaced. 3, 9 and -1 lie outside and fall back to the active sheet, which is the second.
  struct Case {
    const char16_t *parts;
    const char16_t *cell;
  } cases[] = {{u"?ss=0", u"first"}, {u"?ss=1", u"second"}, {u"?ss=2", u""},
                                                                 {u"?ss=3", u"second"}, {u"?ss=9", u"second"}, {u"?ss=-1", u"second"}};
  for (const auto &c : cases) {
    iExchangeXLS source;
    ASSERT_EQ(source.Load((U16(two) + c.parts).c_str()), S_OK) << qv::ToUtf8(c.parts);
    EXPECT_EQ(std::u16string(source.Cell(0, 0)), c.cell) << qv::ToUtf8(c.parts);
  }
}

// Excel hands out the value of a one-cell range as a plain value and not as an array. The load
// still succeeds, but with no columns and no rows, so S_OK alone does not promise that cell (0, 0)
// holds anything.
TEST_F(XlsSource, OneCellRangeGivesAnEmptyTable) {
  fs::path one = folder / "one.xlsx";
  WriteWorkbook(one, {{{u"alone"}}});
  iExchangeXLS source;
  ASSERT_EQ(source.Load(U16(one).c_str()), S_OK);
  EXPECT_EQ(source.ColumnCount(), 0u);
  EXPECT_EQ(source.RowCount(), 0u);
}

TEST_F(XlsSource, LoadOnAThreadWithoutComInitialisesItOnce) {
  UINT count = 99;
  HRESULT hr = E_FAIL;
  std::u16string connection = U16(file);
  // This thread never enters COM itself, so Load has to do it, and InitCount reports that it did
  // so once. The source also ends on this thread. The join comes before the checks because the
  // thread writes the locals it captured by reference.
  std::thread([&] {
    iExchangeXLS source;
    hr = source.Load(connection.c_str());
    count = source.InitCount();
  }).join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(count, 1u);
}

TEST_F(XlsSource, EditsOfExistingRowsAreWrittenBack) {
  {
    iExchangeXLS source;
    ASSERT_EQ(source.Load(Connection(u"?nr=0,sr=1").c_str()), S_OK);
    // The cell already holds this text, which is answered with S_FALSE. The different text after
    // it is what marks the row and makes the source changed.
    EXPECT_EQ(source.SetCell(1, 1, u"Haus"), S_FALSE);
    EXPECT_EQ(source.SetCell(1, 1, u"Gebäude"), S_OK);
    EXPECT_EQ(source.RowFlag(1), iExchangeXLS::kRowChanged);
    EXPECT_FALSE(source.IsUnchanged());
  }  // released in save mode 0
  Grid expected = kTerms;
  expected[1][1] = u"Gebäude";
  EXPECT_EQ(ReadWorkbook(file), expected);
}

// The used range of this sheet starts at row 3, column 2, while the table still counts from 0. The
// edit of table cell (1, 1) therefore belongs at sheet row 4, column 3. Written without the origin
// it would land outside the range, and the table read back would have another shape.
TEST_F(XlsSource, CellsGoBackWhereTheUsedRangeStarts) {
  fs::path offset = folder / "offset.xlsx";
  WriteWorkbook(offset, {{{u"en", u"de"}, {u"house", u"Haus"}}}, 3, 2);
  {
    iExchangeXLS source;
    ASSERT_EQ(source.Load(U16(offset).c_str()), S_OK);
    EXPECT_EQ(source.OriginRow(), 3);
    EXPECT_EQ(source.OriginColumn(), 2);
    EXPECT_EQ(std::u16string(source.Cell(0, 0)), u"en");
    ASSERT_EQ(source.SetCell(1, 1, u"Heim"), S_OK);
    EXPECT_EQ(source.SaveLoaded(), S_OK);
  }
  iExchangeXLS again;
  ASSERT_EQ(again.Load(U16(offset).c_str()), S_OK);
  EXPECT_EQ(Table(again), (Grid{{u"en", u"de"}, {u"house", u"Heim"}}));
}

TEST_F(XlsSource, SaveModeAndUnchangedSourcesStartNoExcel) {
  // With Excel failing to start, a save that started it would fail.
  iExchangeXLS source;
  ASSERT_EQ(source.Load(U16(file).c_str()), S_OK);
  setenv("QUORVIX_OFFICE", "excel=fail", 1);
  EXPECT_EQ(source.SaveLoaded(), S_OK);  // unchanged
  ASSERT_EQ(source.SetCell(0, 1, u"home"), S_OK);
  source.SetSaveMode(1);
  EXPECT_EQ(source.SaveLoaded(), S_OK);  // never saves
  source.SetSaveMode(0);
  EXPECT_EQ(source.SaveLoaded(), E_FAIL);  // now it tries
  EXPECT_EQ(source.RowFlag(1), iExchangeXLS::kRowChanged);
  // The source outlives the check of the file and still holds its edit. Without mode 1 its
  // destructor would save once Excel can start again.
  source.SetSaveMode(1);
  unsetenv("QUORVIX_OFFICE");
  EXPECT_EQ(ReadWorkbook(file), kTerms);
}

TEST_F(XlsSource, ASpreadsheetProgramThatCannotStartLeavesTheSourceChanged) {
  iExchangeXLS source;
  ASSERT_EQ(source.Load(U16(file).c_str()), S_OK);
  ASSERT_EQ(source.SetCell(0, 1, u"home"), S_OK);
  setenv("QUORVIX_OFFICE", "excel=fail", 1);
  EXPECT_EQ(source.SaveLoaded(), E_FAIL);
  EXPECT_FALSE(source.IsUnchanged());
  EXPECT_EQ(source.SaveLoaded(), E_FAIL);  // the next save tries again and fails again
  unsetenv("QUORVIX_OFFICE");
  // The two failed tries dropped nothing: the same object, without a new load or edit, writes its
  // row as soon as Excel starts.
  EXPECT_EQ(source.SaveLoaded(), S_OK);
  EXPECT_TRUE(source.IsUnchanged());
  Grid expected = kTerms;
  expected[1][0] = u"home";
  EXPECT_EQ(ReadWorkbook(file), expected);
}

// A sheet of 70,000 rows with an edit in row 69,000: an OOXML workbook holds it, a binary
// one (65,536 rows) cannot, and its save fails before anything is written.
TEST_F(XlsSource, TheLastRowASaveWritesIsTheFormats) {
  struct Case {
    const char *name;
    HRESULT saved;
    const char16_t *read;  // row 69,000 read back
  } cases[] = {{"long.xlsx", S_OK, u"oak"}, {"long.xls", E_FAIL, u""}};
  // The edited row is an index from 0, so 68,999 is sheet row 69,000, which lies past the 65,536
  // rows of the binary format.
  const size_t kRows = 70000, kEdited = 68999;
  for (const Case &c : cases) {
    fs::path path = folder / c.name;
    Grid sheet(kRows, std::vector<std::u16string>(1));
    // Texts in the first and the last row make the used range, and with it the loaded table, span
    // all 70,000 rows. The rows between them are empty.
    sheet.front()[0] = u"en";
    sheet.back()[0] = u"last";
    WriteWorkbook(path, {sheet});
    iExchangeXLS source;
    ASSERT_EQ(source.Load(U16(path).c_str()), S_OK) << c.name;
    // The load takes all the rows under either name. The format's limit is applied by the save.
    ASSERT_EQ(source.RowCount(), kRows) << c.name;
    ASSERT_EQ(source.SetCell(0, UINT(kEdited), u"oak"), S_OK) << c.name;
    EXPECT_EQ(source.SaveLoaded(), c.saved) << c.name;
    EXPECT_EQ(source.IsUnchanged(), c.saved == S_OK) << c.name;
    Grid back = ReadWorkbook(path);
    ASSERT_EQ(back.size(), kRows) << c.name;
    EXPECT_EQ(back[kEdited][0], c.read) << c.name;
    EXPECT_EQ(back.back()[0], u"last") << c.name;
    source.SetSaveMode(1);  // nothing more to write when it goes
  }
}

TEST_F(XlsSource, AFailedSaveKeepsTheChangedRows) {
  iExchangeXLS source;
  ASSERT_EQ(source.Load(U16(file).c_str()), S_OK);
  ASSERT_EQ(source.SetCell(0, 2, u"oak"), S_OK);
  fs::remove(file);
  fs::create_directory(file);  // the workbook cannot be opened for the save
  EXPECT_EQ(source.SaveLoaded(), E_FAIL);
  EXPECT_EQ(source.RowFlag(2), iExchangeXLS::kRowChanged);
  EXPECT_FALSE(source.IsUnchanged());
  fs::remove(file);
  // The new file holds the original terms, so the "oak" read back below can only come from the row
  // the source kept through the failed save.
  WriteWorkbook(file, {kTerms});
  EXPECT_EQ(source.SaveLoaded(), S_OK);  // a later save writes them
  EXPECT_EQ(source.RowFlag(2), 0);
  Grid expected = kTerms;
  expected[2][0] = u"oak";
  EXPECT_EQ(ReadWorkbook(file), expected);
}

// The stand-in behind a proxy that refuses one member by name (every object a call hands
// out is wrapped too): a save whose SaveAs fails.
class CRefusingProxy final : public IDispatch {
 public:
  // With `refuse` false the member is only watched: the last argument of its last call is kept.
  CRefusingProxy(IDispatch *inner, std::u16string refused, bool refuse = true)
      : inner(inner), refused(std::move(refused)), refuse(refuse) {
    // The proxy holds a reference of its own, so whoever passes an object in still has to release
    // theirs, as the two start functions and Invoke do.
    inner->AddRef();
  }
  // Shared by all proxies, because SaveAs is called on an object wrapped somewhere below the
  // application, which the test has no pointer to. It may hold a text or an object, so a test
  // clears it before and after use.
  static inline VARIANT lastArgument{};
  virtual ~CRefusingProxy() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Only these two identities are answered. Passing other requests on would hand out the inner
    // object's own pointers, and calls through those would go round the proxy.
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override {
    ULONG n = --count;
    if (!n) {
      inner->Release();
      delete this;
    }
    return n;
  }
  HRESULT GetTypeInfoCount(UINT *n) override { return inner->GetTypeInfoCount(n); }
  HRESULT GetTypeInfo(UINT i, LCID lcid, ITypeInfo **info) override { return inner->GetTypeInfo(i, lcid, info); }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT n, LCID lcid, DISPID *ids) override {
    HRESULT hr = inner->GetIDsOfNames(riid, names, n, lcid, ids);
    // Invoke sees numbers and no names, so the id is learnt here, when the caller looks the name
    // up. Ids belong to one object, which is why each proxy keeps its own.
    if (SUCCEEDED(hr) && n && std::u16string(names[0]) == refused) refusedId = ids[0];
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override {
    // Returns before the inner object hears of the call, so a refused SaveAs leaves the file as it
    // was.
    if (id == refusedId && refuse) return DISP_E_EXCEPTION;
    if (id == refusedId && params && params->cArgs) {
      VariantClear(&lastArgument);
      VariantCopy(&lastArgument, &params->rgvarg[0]);  // DISPPARAMS keep the last one first
    }
    HRESULT hr = inner->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    // An object in the result is wrapped as well, or the calls on workbooks and sheets would no
    // longer pass through a proxy. The order matters: the wrapper takes its reference in the
    // constructor before the result's own is released. The wrapper starts with a count of 1, and
    // that reference belongs to the result.
    if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal) {
      IDispatch *wrapped = new CRefusingProxy(result->pdispVal, refused, refuse);
      result->pdispVal->Release();
      result->pdispVal = wrapped;
    }
    return hr;
  }

 private:
  IDispatch *inner;
  std::u16string refused;
  bool refuse;
  // This is -2, which is neither the default member (0) nor DISPID_UNKNOWN (-1). Until the name
  // has been looked up, such calls are passed on.
  DISPID refusedId = DISPID_UNKNOWN - 1;
  ULONG count = 1;
};

// Starts the real server and hands it out behind a proxy. The proxy has its own reference, so the
// one from the start is released here, and the caller owns the proxy's single count. When the
// start fails, the error goes back and the output pointer is not written.
HRESULT StartRefusingSaveAs(IDispatch **application) {
  IDispatch *real = nullptr;
  HRESULT hr = StartAutomationServer(u"Excel.Application", &real);
  if (FAILED(hr)) return hr;
  *application = new CRefusingProxy(real, u"SaveAs");
  real->Release();
  return S_OK;
}

// The same start with a proxy that lets SaveAs through and keeps its last argument, so the save
// really happens and can be examined afterwards.
HRESULT StartWatchingSaveAs(IDispatch **application) {
  IDispatch *real = nullptr;
  HRESULT hr = StartAutomationServer(u"Excel.Application", &real);
  if (FAILED(hr)) return hr;
  *application = new CRefusingProxy(real, u"SaveAs", false);
  real->Release();
  return S_OK;
}

TEST_F(XlsSource, TheFileFormatFollowsTheExtension) {
  // The last SaveAs argument is 51 for an .xlsx name, also when the name is in capitals, and -4143
  // for an .xls name.
  struct Case {
    const char *name;
    INT format;
  } cases[] = {{"fresh.xlsx", 51}, {"FRESH2.XLSX", 51}, {"fresh3.xls", -4143}};
  SetSpreadsheetStarter(&StartWatchingSaveAs);
  for (const auto &c : cases) {
    iExchangeXLS source;
    ASSERT_EQ(source.PrepareNewWorkbook(U16(folder / c.name).c_str()), S_OK) << c.name;
    LONG index = -1;
    source.AddColumn(u"en", &index);
    // Emptied for each case. A save that never called SaveAs would otherwise pass on the 51 left
    // over from the case before.
    VariantClear(&CRefusingProxy::lastArgument);
    EXPECT_EQ(source.SaveLoaded(), S_OK) << c.name;
    EXPECT_EQ(CRefusingProxy::lastArgument.vt, VT_I4) << c.name;
    EXPECT_EQ(CRefusingProxy::lastArgument.lVal, c.format) << c.name;
    fs::remove(folder / c.name);
  }
  VariantClear(&CRefusingProxy::lastArgument);
  // The starter is shared by all sources, so the usual one is put back for the tests that follow.
  SetSpreadsheetStarter(nullptr);
}

TEST_F(XlsSource, ASaveWhoseSaveAsFailsKeepsTheChangedRows) {
  iExchangeXLS source;
  ASSERT_EQ(source.Load(U16(file).c_str()), S_OK);
  ASSERT_EQ(source.SetCell(1, 3, u"Fels"), S_OK);
  SetSpreadsheetStarter(&StartRefusingSaveAs);
  // Here Excel starts and the workbook is there; only the SaveAs call is refused. The row has to
  // stay marked until that last step has succeeded, or the edit would be lost without a trace.
  EXPECT_EQ(source.SaveLoaded(), E_FAIL);
  SetSpreadsheetStarter(nullptr);
  EXPECT_EQ(source.RowFlag(3), iExchangeXLS::kRowChanged);
  EXPECT_FALSE(source.IsUnchanged());
  EXPECT_EQ(ReadWorkbook(file), kTerms);
  EXPECT_EQ(source.SaveLoaded(), S_OK);  // the next save still writes the row
  Grid expected = kTerms;
  expected[3][1] = u"Fels";
  EXPECT_EQ(ReadWorkbook(file), expected);
}

TEST_F(XlsSource, NewWorkbookWithHeaderRowAndRecords) {
  fs::path fresh = folder / "new.xlsx";
  {
    iExchangeXLS source;
    // The failed load comes first on purpose: the same object can then be turned into a new
    // workbook for that path.
    ASSERT_EQ(source.Load(U16(fresh).c_str()), E_FAIL);
    ASSERT_EQ(source.PrepareNewWorkbook(U16(fresh).c_str()), S_OK);
    // kLoaded is missing, since nothing was read. kModified alone makes the source worth saving,
    // even before a column or a record is added.
    EXPECT_EQ(source.Flags(), DWORD(iExchangeXLS::kModified | iExchangeXLS::kNewWorkbook));
    EXPECT_EQ(source.LoadedConnection().GetHeaderRow(), 0);
    EXPECT_EQ(source.LoadedConnection().GetFirstRow(), 1);
    LONG en = -1, de = -1;
    EXPECT_EQ(source.AddColumn(u"en", &en), S_OK);
    EXPECT_EQ(source.AddColumn(u"de", &de), S_OK);
    EXPECT_EQ(de, 1);
    // Counts records and not table rows. With the first record in row 1, two records make three
    // rows, and the cells below are set in rows 1 and 2.
    EXPECT_EQ(source.SetRecordCount(2), S_OK);
    EXPECT_EQ(source.RowCount(), 3u);
    source.SetCell(0, 1, u"house");
    source.SetCell(1, 1, u"Haus");
    source.SetCell(0, 2, u"tree");
    source.SetCell(1, 2, u"Baum");
  }
  std::ifstream in(fresh, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK");  // an OOXML workbook for the .xlsx name
  EXPECT_EQ(ReadWorkbook(fresh), (Grid{{u"en", u"de"}, {u"house", u"Haus"}, {u"tree", u"Baum"}}));
}

// The file appears between the preparation and the save. A source that is still a new workbook
// replaces it whole, so nothing of the other table survives. After that save the flag is gone, and
// the next save adds its row to the file.
TEST_F(XlsSource, NewWorkbookReplacesAFileThatAppearedMeanwhile) {
  fs::path fresh = folder / "late.xlsx";
  iExchangeXLS source;
  ASSERT_EQ(source.PrepareNewWorkbook(U16(fresh).c_str()), S_OK);
  LONG index = -1;
  ASSERT_EQ(source.AddColumn(u"en", &index), S_OK);
  ASSERT_EQ(source.AddColumn(u"de", &index), S_OK);
  WriteWorkbook(fresh, {{{u"other", u"x"}, {u"y", u"z"}}});  // replaced only with alerts off
  EXPECT_EQ(source.SaveLoaded(), S_OK);
  EXPECT_EQ(source.Flags() & iExchangeXLS::kNewWorkbook, 0u);
  EXPECT_EQ(ReadWorkbook(fresh), (Grid{{u"en", u"de"}}));
  // The workbook exists now: a later save opens it and keeps what it holds.
  ASSERT_EQ(source.SetRecordCount(1), S_OK);
  ASSERT_EQ(source.SetCell(0, 1, u"house"), S_OK);
  EXPECT_EQ(source.SaveLoaded(), S_OK);
  EXPECT_EQ(ReadWorkbook(fresh), (Grid{{u"en", u"de"}, {u"house", u""}}));
}

TEST_F(XlsSource, AddColumnOnlyForANewWorkbook) {
  iExchangeXLS source;
  ASSERT_EQ(source.Load(U16(file).c_str()), S_OK);
  // Starts at 5 to show that a refused call still writes the index, as -1. A caller that ignores
  // the error does not go on with an old number.
  LONG index = 5;
  EXPECT_EQ(source.AddColumn(u"fr", &index), E_FAIL);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(source.ColumnCount(), 3u);
}

}  // namespace

namespace {

// A table of one column made through the growth operations ("sr" from the connection).
iExchangeXLS *Column(const char16_t *connection, const std::vector<std::u16string> &cells) {
  auto *source = new iExchangeXLS;
  // The paths used with this helper lead to no real folder, so the table must never try to save
  // when it goes.
  source->SetSaveMode(1);
  source->PrepareNewWorkbook(connection);
  // PrepareNewWorkbook sets header row 0 and first record row 1. Parsing afterwards puts the
  // connection's own numbers in their place, so a text without "sr" starts its records at row 0.
  source->LoadedConnection().Parse(connection);
  source->SetColumnCount(2);
  source->SetRowCount(UINT(cells.size()));
  for (UINT r = 0; r < cells.size(); ++r) {
    source->SetCell(0, r, cells[r].c_str());
    // The second column repeats the first with a "#" in front, so a test can see which column a
    // text came from and that both cells belong to one row.
    source->SetCell(1, r, (u"#" + cells[r]).c_str());
  }
  return source;
}

TEST(XlsDataPositions, FirstRowDecidesTheRecordNumbers) {
  // Five rows less "sr" are the records: 5 - 2 = 3, the first being "c". An "sr" of 9, past the
  // end, gives 0 and does not wrap round below zero, and -2 counts as 0. The count itself is the
  // first record number that SetText refuses.
  struct Case {
    const char16_t *connection;
    UINT records;
    const char16_t *first;
  } cases[] = {{u"/none/a.xlsx?sr=2", 3, u"c"}, {u"/none/a.xlsx?sr=5", 0, u""}, {u"/none/a.xlsx?sr=9", 0, u""},
               {u"/none/a.xlsx", 5, u"a"},       {u"/none/a.xlsx?sr=-2", 5, u"a"}};
  for (const auto &c : cases) {
    std::unique_ptr<iExchangeXLS> source(Column(c.connection, {u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_EQ(source->DataRowCount(), c.records) << qv::ToUtf8(c.connection);
    EXPECT_EQ(std::u16string(source->GetText(0, 0)), c.first) << qv::ToUtf8(c.connection);
    EXPECT_EQ(source->SetText(0, c.records, u"x"), E_INVALIDARG) << qv::ToUtf8(c.connection);
  }
}

TEST(XlsDataPositions, AfterASortReadsAndWritesMeetTheSameRow) {
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1", {u"head", u"pear", u"apple", u"fig"}));
  // The records sort to apple, fig, pear, so record 0 is now table row 2. Only the order changes
  // and not the table: GetText and SetText go through the order, while Cell names table rows. That
  // is why the write below turns up in Cell(0, 2).
  source->SortByColumn(0);
  EXPECT_EQ(source->SortedColumn(), 0);
  EXPECT_EQ(std::u16string(source->GetText(0, 0)), u"apple");
  EXPECT_EQ(std::u16string(source->Cell(0, 0)), u"head");  // rows before "sr" keep their places
  EXPECT_EQ(source->SetText(0, 0, u"apricot"), S_OK);
  EXPECT_EQ(std::u16string(source->GetText(0, 0)), u"apricot");
  EXPECT_EQ(std::u16string(source->Cell(0, 2)), u"apricot");
  EXPECT_EQ(std::u16string(source->Cell(0, 1)), u"pear");
  EXPECT_EQ(source->SetText(0, 0, u"apricot"), S_FALSE);
  EXPECT_EQ(source->SetText(0, 0, nullptr), E_POINTER);
  // There is no column 7. The call drops the order in use, and the sorted column becomes -1.
  source->SortByColumn(7);
  EXPECT_EQ(source->SortedColumn(), -1);
}

// An answer other than 0 ends the search before the row at hand is taken, so with this callback
// nothing is found and the result is S_FALSE.
int StopAtFirst(const WCHAR *, const WCHAR *, void *) { return 1; }
// Answers 0 to the first call and 1 to the second. The first match (row 1) is taken and the second
// (row 3) is not, and since something was found the result is S_OK.
int CountCalls(const WCHAR *, const WCHAR *, void *user) { return ++*static_cast<int *>(user) > 1; }

TEST(XlsFindRows, EqualTextsInSortOrderWhileTheCallbackAllows) {
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1", {u"tree", u"tree", u"house", u"tree", u"Tree"}));
  std::vector<UINT> rows;
  // The result holds table rows and not record numbers. "Tree" in row 4 is left out because the
  // comparison heeds case. The search also sorts the column, and that order stays in use
  // afterwards.
  EXPECT_EQ(source->FindRows(0, u"tree", nullptr, nullptr, rows), S_OK);
  EXPECT_EQ(rows, (std::vector<UINT>{1, 3}));  // the header row "tree" is no record
  EXPECT_EQ(source->SortedColumn(), 0);
  EXPECT_EQ(source->FindRows(0, u"stone", nullptr, nullptr, rows), S_FALSE);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(source->FindRows(0, u"tree", &StopAtFirst, nullptr, rows), S_FALSE);
  int calls = 0;
  EXPECT_EQ(source->FindRows(0, u"tree", &CountCalls, &calls, rows), S_OK);
  EXPECT_EQ(rows, (std::vector<UINT>{1}));
  // The table has columns 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(source->FindRows(2, u"tree", nullptr, nullptr, rows), E_INVALIDARG);
  EXPECT_EQ(source->FindRows(1, u"#house", nullptr, nullptr, rows), S_OK);  // another column: sorted anew
  EXPECT_EQ(rows, (std::vector<UINT>{2}));
  EXPECT_EQ(source->SortedColumn(), 1);
}

TEST(XlsPending, AppendedRecordsWaitForACommit) {
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1", {u"head", u"b"}));
  // One record has fewer values than the table has columns and the other has more. On commit the
  // missing cell becomes an empty text and the surplus value is dropped; the table does not grow a
  // column.
  const WCHAR *one[] = {u"a"};
  const WCHAR *three[] = {u"c", u"#c", u"ignored"};
  source->SortByColumn(0);
  source->AppendPending(one, 1);
  source->AppendPending(three, 3);
  EXPECT_EQ(source->PendingCount(), 2u);
  EXPECT_EQ(source->RowCount(), 2u);  // not in the table yet
  // The order made before the append does not know the new records, so it is given up at once,
  // although the rows reach the table only later.
  EXPECT_EQ(source->SortedColumn(), -1);
  std::vector<UINT> rows;
  EXPECT_EQ(source->FindRows(0, u"a", nullptr, nullptr, rows), S_OK);  // the search commits
  EXPECT_EQ(rows, (std::vector<UINT>{2}));
  EXPECT_EQ(source->RowCount(), 4u);
  EXPECT_EQ(source->ColumnCount(), 2u);
  EXPECT_EQ(std::u16string(source->Cell(1, 2)), u"");
  EXPECT_EQ(std::u16string(source->Cell(1, 3)), u"#c");
  // An appended row carries both flags, changed and new, which sets it apart from an edited row
  // that was loaded.
  EXPECT_EQ(source->RowFlag(3), iExchangeXLS::kRowChanged | iExchangeXLS::kRowNew);
  EXPECT_EQ(source->PendingCount(), 0u);
}

}  // namespace

namespace {

// Another thread notices the change to the file, so the test can only ask repeatedly: up to 100
// times, 50 ms apart, which makes five seconds at most.
bool WaitForStale(iExchangeXLS &source) {
  for (int k = 0; k < 100 && !source.IsStale(); ++k) Sleep(50);
  return source.IsStale();
}

TEST_F(XlsSource, AChangedWorkbookIsReloadedByTheNextSearchUnlessEdited) {
  iExchangeXLS source;
  ASSERT_EQ(source.Load(Connection(u"?nr=0,sr=1").c_str()), S_OK);
  EXPECT_TRUE(source.Running());
  const WCHAR *held = source.Cell(0, 1);  // a text a caller keeps
  Sleep(1100);                             // a later write time
  WriteWorkbook(file, {{{u"en", u"de"}, {u"oak", u"Eiche"}}});
  ASSERT_TRUE(WaitForStale(source));
  EXPECT_EQ(std::u16string(held), u"house");  // the watch thread freed nothing
  EXPECT_EQ(std::u16string(source.Cell(0, 1)), u"house");
  std::vector<UINT> rows;
  // The reload happens inside this call, on the caller's thread. The held text is not read again
  // after it, because the table it points into has been replaced.
  EXPECT_EQ(source.FindRows(0, u"oak", nullptr, nullptr, rows), S_OK);
  EXPECT_FALSE(source.IsStale());
  EXPECT_EQ(source.ColumnCount(), 2u);

  ASSERT_EQ(source.SetText(1, 0, u"Eichenbaum"), S_OK);  // unsaved: kept over a change
  Sleep(1100);
  WriteWorkbook(file, {{{u"en", u"de"}, {u"ash", u"Esche"}}});
  ASSERT_TRUE(WaitForStale(source));
  // The edited table is searched as it stands. The new "ash" is not found, the edit survives, and
  // the source stays stale.
  EXPECT_EQ(source.FindRows(0, u"ash", nullptr, nullptr, rows), S_FALSE);
  EXPECT_EQ(std::u16string(source.GetText(1, 0)), u"Eichenbaum");
  EXPECT_TRUE(source.IsStale());
  // Otherwise the destructor would save the edit into the workbook that was changed in the
  // meantime.
  source.SetSaveMode(1);
}

}  // namespace

#include "objects/alloc.h"
#include "records.h"

namespace {

// Reads one field as a string. The text comes from the allocator passed in and has to be freed
// through the same one, and its end is taken from the length. A failed call gives an empty string,
// so a caller that must tell the two apart passes hr.
std::u16string ValueOf(IRecordQV *record, LONG field, IMalloc *heap, HRESULT *hr = nullptr) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  HRESULT answer = record->GetValue(field, heap, &text, &length);
  if (hr) *hr = answer;
  std::u16string out = text ? std::u16string(text, length) : u"";
  if (text) heap->Free(text);
  return out;
}

// Owns one allocator reference for the length of a test. The tests declare it first, so it is
// destroyed after the other locals.
struct Heap {
  IMalloc *heap = new iMallocHeap;
  ~Heap() { heap->Release(); }
};

TEST(XlsRecords, SearchResultsHandOutTheMatchedRows) {
  Heap h;
  iExchangeXLS *source = Column(u"/none/a.xlsx?sr=1", {u"en", u"tree", u"house", u"tree"});
  IRecordSetQV *set = nullptr;
  // The matches are table rows 1 and 3. The set hands them out in that order, each as a record of
  // its own that the caller releases.
  ASSERT_EQ(source->FindRecord(0, u"tree", nullptr, nullptr, &set), S_OK);
  source->Release();  // the result keeps the source
  IRecordQV *record = nullptr;
  ASSERT_EQ(set->GetNextRecord(&record), S_OK);
  EXPECT_EQ(ValueOf(record, 1, h.heap), u"#tree");
  record->Release();
  ASSERT_EQ(set->GetNextRecord(&record), S_OK);
  EXPECT_EQ(ValueOf(record, 0, h.heap), u"tree");
  EXPECT_EQ(ValueOf(record, 1, h.heap), u"#tree");
  record->Release();
  EXPECT_EQ(set->GetNextRecord(&record), S_FALSE);
  // The pointer still held the record released above, so the end of the set has to overwrite it
  // with null.
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(set->GetRecordCount(nullptr), E_NOTIMPL);
  ASSERT_EQ(set->GetRecord(&record), S_FALSE);
  set->Release();
}

TEST(XlsRecords, ARecordKeptPastItsSetAnswersNothing) {
  Heap h;
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx", {u"tree"}));
  IRecordSetQV *set = nullptr;
  ASSERT_EQ(source->FindRecord(0, u"tree", nullptr, nullptr, &set), S_OK);
  IRecordQV *record = nullptr;
  ASSERT_EQ(set->GetRecord(&record), S_OK);
  set->Release();
  HRESULT hr = S_OK;
  // A record from a search reads through its set and does not copy the row. Once the set is gone
  // it answers E_FAIL, though the record object itself is still there to be released.
  ValueOf(record, 0, h.heap, &hr);
  EXPECT_EQ(hr, E_FAIL);
  record->Release();
  EXPECT_EQ(source->FindRecord(0, u"stone", nullptr, nullptr, &set), S_FALSE);
  // A search without a match writes null over the set pointer released earlier.
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(source->FindRecord(5, u"tree", nullptr, nullptr, &set), E_INVALIDARG);
  EXPECT_EQ(source->FindRecord(0, u"tree", nullptr, nullptr, nullptr), E_POINTER);
}

TEST(XlsRecords, ValuesGrowOnAskingAndTakeCopies) {
  Heap h;
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx", {u"tree"}));
  IRecordQV *record = nullptr;
  ASSERT_EQ(source->NewRecord(&record), S_OK);
  EXPECT_EQ(ValueOf(record, 1, h.heap), u"");  // an empty text per column
  HRESULT hr = S_OK;
  // The record starts with two values, one per column. Asking for field 10 makes room for 0 to 10,
  // eleven in all, but no text is put there, so this call and the next one both fail.
  ValueOf(record, 10, h.heap, &hr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(iRecordXLS::Own(record)->ValueCount(), 11u);
  ValueOf(record, 10, h.heap, &hr);
  EXPECT_EQ(hr, E_FAIL);  // no value there
  WCHAR text[] = u"oak";
  EXPECT_EQ(record->SetValue(0, text, 3), S_OK);
  // Changing the buffer after the call shows that the record took a copy.
  text[0] = u'x';
  EXPECT_EQ(ValueOf(record, 0, h.heap), u"oak");
  // Writing does not make room as reading does: with eleven values, 11 is the first index refused.
  EXPECT_EQ(record->SetValue(11, u"a", 1), E_INVALIDARG);
  EXPECT_EQ(record->SetValue(0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(record->GetValue(0, nullptr, nullptr, nullptr), E_POINTER);
  WCHAR *out = nullptr;
  EXPECT_EQ(record->GetValue(0, nullptr, &out, nullptr), E_INVALIDARG);
  record->Release();
}

TEST(XlsRecords, EveryUpdateAppendsARecordAndSucceeds) {
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1", {u"en", u"tree"}));
  IRecordQV *record = nullptr;
  ASSERT_EQ(source->NewRecord(&record), S_OK);
  record->SetValue(0, u"oak", 3);
  EXPECT_EQ(source->UpdateRecord(record), S_OK);
  // The same record again is not recognised as a repeat; each call appends a copy of its values.
  EXPECT_EQ(source->UpdateRecord(record), S_OK);
  EXPECT_EQ(source->PendingCount(), 2u);
  EXPECT_EQ(source->RowCount(), 2u);
  EXPECT_EQ(source->UpdateRecord(nullptr), E_INVALIDARG);
  iMallocHeap *notARecord = new iMallocHeap;  // any other object
  EXPECT_EQ(source->UpdateRecord(reinterpret_cast<IRecordQV *>(static_cast<IMalloc *>(notARecord))), E_INVALIDARG);
  notARecord->Release();
  // The sort commits what is waiting, so the two table rows become four and the second copy stands
  // in row 3.
  source->SortByColumn(0);
  EXPECT_EQ(source->RowCount(), 4u);
  EXPECT_EQ(std::u16string(source->Cell(0, 3)), u"oak");
  record->Release();
}

}  // namespace

#include "view.h"

namespace {

std::u16string FieldName(IRecordSetQV *set, LONG field, IMalloc *heap, HRESULT *hr) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  *hr = set->GetFieldName(field, heap, &text, &length);
  std::u16string out = text ? std::u16string(text, length) : u"";
  if (text) heap->Free(text);
  return out;
}

TEST_F(XlsSource, ClientsGetTheViewOnceLoaded) {
  iExchangeXLS *source = new iExchangeXLS;
  void *out = nullptr;
  // There is no view before a load, so the source refuses these interfaces at first. A client has
  // to ask again once the load has succeeded.
  EXPECT_EQ(source->QueryInterface(IID_IRecordSetQV, &out), E_NOINTERFACE);
  ASSERT_EQ(source->Load(Connection(u"?nr=0,sr=1,sep=;").c_str()), S_OK);
  IRecordSetQV *set = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&set)), S_OK);
  ITableDataW *table = nullptr;
  ASSERT_EQ(set->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  ULONG count = 0;
  EXPECT_EQ(set->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 5u);  // three rows, two of them split
  EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"de");
  // View rows are records. The table rows are en, house, tree, stone, bush, stone, so record 3 is
  // table row 4, the piece split off "tree;bush".
  EXPECT_EQ(std::u16string(table->GetText(0, 3)), u"bush");
  source->Release();  // the client keeps a view that no longer has its source
  EXPECT_EQ(set->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  int columns = 5, rows = 5;
  EXPECT_EQ(table->GetSize(&columns, &rows), E_FAIL);
  EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"");
  IRecordQV *record = nullptr;
  EXPECT_EQ(set->GetRecord(&record), E_FAIL);
  EXPECT_EQ(set->UpdateRecord(nullptr), E_FAIL);
  table->Release();
  set->Release();
}

TEST(XlsView, EveryDataRowWithoutFilters) {
  Heap h;
  iExchangeXLS *source = Column(u"/none/a.xlsx?sr=1,nr=0", {u"en", u"tree", u"house"});
  // S_FALSE is no failure here: with no filters to apply, the view is still built and holds all
  // the data rows.
  EXPECT_EQ(source->RefreshView(), S_FALSE);
  iExchangeXLSfiltered *view = source->View();
  ULONG count = 0;
  EXPECT_EQ(view->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  HRESULT hr = S_OK;
  EXPECT_EQ(FieldName(view, 0, h.heap, &hr), u"en");
  EXPECT_EQ(FieldName(view, 2, h.heap, &hr), u"");
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(view->GetFieldName(0, nullptr, nullptr, nullptr), E_POINTER);

  // Two records have positions 0 and 1. Position 2 is past the end, and from there both ways to
  // fetch a record fail, each with its own error.
  EXPECT_EQ(view->MoveTo(2), S_FALSE);
  IRecordQV *record = nullptr;
  EXPECT_EQ(view->GetRecord(&record), E_FAIL);
  EXPECT_EQ(view->GetNextRecord(&record), E_NOTIMPL);
  EXPECT_EQ(view->MoveTo(1), S_OK);
  // After MoveTo(1) this gives record 1 itself, not the one after it.
  ASSERT_EQ(view->GetNextRecord(&record), S_OK);
  EXPECT_EQ(ValueOf(record, 0, h.heap), u"house");
  record->Release();

  ASSERT_EQ(view->NewRecord(&record), S_OK);  // one empty text per view column
  EXPECT_EQ(ValueOf(record, 1, h.heap), u"");
  record->SetValue(0, u"oak", 3);
  EXPECT_EQ(view->UpdateRecord(record), S_OK);
  EXPECT_EQ(view->UpdateRecord(record), S_OK);
  record->Release();
  EXPECT_EQ(view->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);  // not before the next pass
  // The sort commits the two waiting records, but the view shows them only after RefreshView: two
  // records before, four after it.
  source->SortByColumn(0);
  EXPECT_EQ(source->RefreshView(), S_FALSE);
  EXPECT_EQ(source->View(), view);  // nobody else held it: reset, not replaced
  EXPECT_EQ(view->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 4u);
  source->SetSaveMode(1);
  source->Release();
}

TEST(XlsView, ExtraColumnsOfFlagFiltersReadTrueOrFalse) {
  Heap h;
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1,nr=0", {u"en", u"tree", u"house", u"stone"}));
  source->RefreshView();
  iExchangeXLSfiltered *view = source->View();
  // Table rows 1 and 3: the first and the third record.
  view->SetRows({1, 3}, {iExchangeXLSfiltered::kSourceProhibited, 0}, iExchangeXLSfiltered::kSourceProhibited);
  int columns = 0, rows = 0;
  ASSERT_EQ(view->GetSize(&columns, &rows), S_OK);
  // Two table columns and one more for the single flag in the mask. That column, number 2, reads
  // "true" for view row 0, which has the flag, and "false" for view row 1.
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 2);
  HRESULT hr = S_OK;
  EXPECT_EQ(FieldName(view, 2, h.heap, &hr), u"SourceProhibited");
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(FieldName(view, 3, h.heap, &hr), u"");
  EXPECT_EQ(hr, E_INVALIDARG);
  struct Case {
    int column, row;
    const char16_t *text;
  } cases[] = {{0, 0, u"tree"}, {0, 1, u"stone"}, {2, 0, u"true"}, {2, 1, u"false"}, {3, 0, u""}, {0, 2, u""}};
  for (const auto &c : cases) EXPECT_EQ(std::u16string(view->GetText(c.column, c.row)), c.text) << c.column << "," << c.row;
  EXPECT_EQ(view->SetText(0, 1, u"rock"), S_OK);  // the row's table row
  EXPECT_EQ(std::u16string(source->Cell(0, 3)), u"rock");
  EXPECT_EQ(view->SetText(0, 2, u"x"), E_INVALIDARG);
  IRecordQV *record = nullptr;
  ASSERT_EQ(view->GetRecord(&record), S_OK);
  EXPECT_EQ(ValueOf(record, 2, h.heap), u"true");
  record->Release();
  source->SetSaveMode(1);
}

}  // namespace

namespace {

TEST(XlsValues, NumbersAndTextsInTheirBuffers) {
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1,nr=0,sep=;", {u"en", u"tree"}));
  source->LoadedConnection().Parse(u"/none/a.xlsx?sr=1,nr=0,sep=;");
  // The size goes in as the room in bytes and comes back as the bytes written, so code 14 with
  // room for 8 returns 4. A failed call leaves it alone: code 25 with room for 3 still says 3. The
  // 59 read for code 25 is the character code of the ";" in the connection.
  struct Case {
    DWORD code;
    ULONG size;
    HRESULT hr;
    ULONG sizeAfter;
    DWORD number;  // for a 4-byte result
  } cases[] = {
      {25, 4, S_OK, 4, 59},  {25, 3, TYPE_E_BUFFERTOOSMALL, 3, 0}, {13, 4, S_OK, 4, 0}, {14, 8, S_OK, 4, 1},
      {18, 4, S_OK, 4, 1},   {20, 4, S_OK, 4, 1},  {1, 4, S_OK, 4, 0},  {19, 4, S_OK, 4, 0},
      {2, 64, E_INVALIDARG, 64, 0}, {17, 64, E_INVALIDARG, 64, 0}, {9, 64, E_INVALIDARG, 64, 0},
      {21, 32, E_FAIL, 32, 0},  // no script filter here
  };
  for (const auto &c : cases) {
    BYTE buffer[64] = {};
    ULONG size = c.size;
    EXPECT_EQ(source->GetValue(c.code, buffer, &size), c.hr) << c.code;
    EXPECT_EQ(size, c.sizeAfter) << c.code;
    if (c.hr == S_OK && c.sizeAfter == 4) {
      DWORD n = 0;
      std::memcpy(&n, buffer, 4);
      EXPECT_EQ(n, c.number) << c.code;
    }
  }
  EXPECT_EQ(source->GetValue(25, nullptr, nullptr), E_POINTER);
}

TEST(XlsValues, TextResultsNeedRoomForTheirZero) {
  ULONG size = 32;
  WCHAR buffer[20] = {};
  // The text has 16 characters, which makes 32 bytes, and the closing zero needs 2 more. After a
  // success the size tells the 32 bytes without the zero.
  EXPECT_EQ(PutTextResult(u"SourceProhibited", buffer, &size), TYPE_E_BUFFERTOOSMALL);  // needs 34
  EXPECT_EQ(size, 32u);
  size = 34;
  EXPECT_EQ(PutTextResult(u"SourceProhibited", buffer, &size), S_OK);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(std::u16string(buffer), u"SourceProhibited");
}

TEST(XlsValues, ChoosingColumnsByIndexOrTitle) {
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1,nr=0", {u"en", u"tree"}));
  source->SetCell(1, 0, u"de");
  // Lengths are given in bytes here too: four characters are 8.
  source->SetValue(5, u"tree", 8);
  source->SetValue(6, u"Baum", 8);
  WCHAR text[16] = {};
  ULONG size = sizeof(text);
  EXPECT_EQ(source->GetValue(5, text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"tree");
  // "de" is the title of column 1 in the header row. Choosing a column also clears the value that
  // belongs to it: code 16 empties value6, and code 15 below empties value5.
  EXPECT_EQ(source->SetValue(16, u"de", 4), S_OK);
  EXPECT_EQ(source->LoadedConnection().TargetColumn(), 1);
  EXPECT_EQ(source->LoadedConnection().value6, u"");
  EXPECT_EQ(source->SetValue(15, u"fr", 4), S_OK);  // no column of that title
  // An unknown title is accepted. No column is chosen (-1), but the name is kept and can be read
  // back.
  EXPECT_EQ(source->LoadedConnection().SourceColumn(), -1);
  EXPECT_EQ(source->LoadedConnection().value5, u"");
  size = sizeof(text);
  EXPECT_EQ(source->GetValue(15, text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"fr");
  DWORD n = 1;
  EXPECT_EQ(source->SetValue(13, &n, 4), S_OK);
  EXPECT_EQ(source->LoadedConnection().SourceColumn(), 1);
  EXPECT_EQ(source->SetValue(13, &n, 2), E_INVALIDARG);
  EXPECT_EQ(source->SetValue(13, nullptr, 4), E_POINTER);
  EXPECT_EQ(source->SetValue(5, nullptr, 4), E_POINTER);
  EXPECT_EQ(source->LoadedConnection().value5, u"");
  n = 1033;
  EXPECT_EQ(source->SetValue(11, &n, 4), S_OK);
  EXPECT_EQ(source->LoadedConnection().value11, 1033);
  // Code 25 can be read, but not set this way.
  EXPECT_EQ(source->SetValue(25, &n, 4), E_INVALIDARG);
}

}  // namespace

namespace {

TEST(XlsRecordNumbers, FirstRowOfTheConnectionCountsOff) {
  // With "sr" 2 the five rows leave records 0 to 2, so moving to 2 works and moving to 3 gives
  // S_FALSE. With "sr" 5 there is no record, and both moves give S_FALSE.
  struct Case {
    const char16_t *connection;
    ULONG records;
    HRESULT moveLast, movePast;
  } cases[] = {{u"/none/a.xlsx?sr=2", 3, S_OK, S_FALSE}, {u"/none/a.xlsx?sr=5", 0, S_FALSE, S_FALSE}};
  for (const auto &c : cases) {
    std::unique_ptr<iExchangeXLS> source(Column(c.connection, {u"a", u"b", u"c", u"d", u"e"}));
    ULONG count = 9;
    EXPECT_EQ(source->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, c.records) << qv::ToUtf8(c.connection);
    EXPECT_EQ(source->MoveTo(2), c.moveLast) << qv::ToUtf8(c.connection);
    EXPECT_EQ(source->MoveTo(3), c.movePast) << qv::ToUtf8(c.connection);
  }
  iExchangeXLS empty;
  EXPECT_EQ(empty.MoveTo(0), S_FALSE);
  EXPECT_EQ(empty.GetRecordCount(nullptr), E_POINTER);
}

TEST(XlsRecordNumbers, FieldNamesAndObjects) {
  Heap h;
  std::unique_ptr<iExchangeXLS> source(Column(u"/none/a.xlsx?sr=1,nr=0", {u"en", u"tree"}));
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(source->GetFieldName(0, h.heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"en");
  // The block has room for at least four characters more than the text. For "en" that is (2 + 4) *
  // 2 = 12 bytes.
  EXPECT_GE(h.heap->GetSize(text), (length + 4) * sizeof(WCHAR));
  h.heap->Free(text);
  EXPECT_EQ(source->GetFieldName(2, h.heap, &text, &length), E_INVALIDARG);
  EXPECT_EQ(source->GetFieldName(0, nullptr, &text, &length), E_POINTER);
  void *out = nullptr;
  // Kinds 18 and 20 are refused here only for the interface asked; with IID_IPropertyENUM the
  // property tests below get an object from both. Kind 19 is refused although the interface is
  // right.
  struct Case {
    DWORD kind;
    REFIID iid;
    HRESULT hr;
  } cases[] = {{1, IID_IUnknown, E_NOINTERFACE}, {18, IID_IUnknown, E_NOINTERFACE}, {19, IID_IPropertyENUM, E_INVALIDARG},
               {20, IID_IRecordQV, E_NOINTERFACE}};
  for (const auto &c : cases) EXPECT_EQ(source->GetObject(c.kind, c.iid, &out), c.hr) << c.kind;
  EXPECT_EQ(source->Execute(1, 0, 0), E_NOTIMPL);
}

TEST_F(XlsSource, ConnectionThroughTheInfoInterface) {
  Heap h;
  iExchangeXLS *source = new iExchangeXLS;
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  // An empty text and a null pointer both mean that nothing is to be loaded, and neither is an
  // error.
  EXPECT_EQ(info->SetConnection(u""), S_OK);
  EXPECT_EQ(info->SetConnection(nullptr), S_OK);
  EXPECT_FALSE(source->Flags() & iExchangeXLS::kLoaded);
  std::u16string connection = Connection(u"?nr=0,sr=1");
  EXPECT_EQ(info->SetConnection(connection.c_str()), S_OK);
  EXPECT_EQ(source->RowCount(), 4u);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(info->GetConnection(h.heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), connection);
  h.heap->Free(text);
  // The failure reaches the caller only as E_FAIL; the reason is read from the source.
  EXPECT_EQ(info->SetConnection(U16(folder / "missing.xlsx").c_str()), E_FAIL);
  EXPECT_EQ(source->ErrorText(), u"File not found.");
  info->Release();
  source->Release();
}

}  // namespace

#include "grid/chart.h"
#include "propenum.h"

namespace {

// A table of three columns with a header row: en, de, note.
iExchangeXLS *Terms(const std::vector<std::vector<std::u16string>> &rows) {
  auto *source = new iExchangeXLS;
  source->SetSaveMode(1);
  source->PrepareNewWorkbook(u"/none/terms.xlsx");  // "nr" 0, "sr" 1
  // The width is that of the first row, so the caller has to pass at least a header row, and later
  // rows should not be longer than it.
  source->SetColumnCount(UINT(rows[0].size()));
  source->SetRowCount(UINT(rows.size()));
  for (UINT r = 0; r < rows.size(); ++r)
    for (UINT c = 0; c < rows[r].size(); ++c) source->SetCell(c, r, rows[r][c].c_str());
  return source;
}

std::vector<std::u16string> Names(IPropertyENUM *e, IMalloc *heap) {
  std::vector<std::u16string> names;
  // Reset goes to the first item and gives S_OK only when there is one, so an empty enumerator
  // ends the loop before its first pass.
  for (HRESULT hr = e->Reset(); hr == S_OK; hr = e->Next()) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (e->GetCurrent(heap, &text, &length) != S_OK) break;
    names.emplace_back(text, length);
    heap->Free(text);
  }
  return names;
}

std::u16string ByName(IPropertyENUM *e, const WCHAR *name, IMalloc *heap, HRESULT *hr) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  *hr = e->GetByName(name, heap, &text, &length);
  std::u16string out = text ? std::u16string(text, length) : u"";
  if (text) heap->Free(text);
  return out;
}

TEST(XlsProperties, OtherColumnsAndTheValuesOfTheFirstMatchingRow) {
  Heap h;
  iExchangeXLS *source = Terms({{u"en", u"de", u"note", u"domain"},
                                {u"house", u"Haus", u"first", u"building"},
                                {u"house", u"Haus", u"second", u"x"},
                                {u"house", u"Heim", u"third", u"y"}});
  source->LoadedConnection().SetSourceColumnName(u"en");
  source->LoadedConnection().SetTargetColumnName(u"de");
  IPropertyENUM *items = nullptr;
  ASSERT_EQ(source->GetObject(18, IID_IPropertyENUM, reinterpret_cast<void **>(&items)), S_OK);
  EXPECT_EQ(items->Reset(), S_FALSE);
  IPropertiesOfItem *of = nullptr;
  ASSERT_EQ(items->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&of)), S_OK);
  IPropertyENUM *first = nullptr, *second = nullptr;
  // Rows 1 and 2 match both terms; row 3 has another target. Of the two enumerators the first is
  // empty and the second carries the columns that are not term columns. A value comes from the
  // first matching row, hence "first", and the names heed case.
  ASSERT_EQ(of->GetTermProperties(u"house", u"Haus", &first, &second), S_OK);
  EXPECT_EQ(first->Reset(), S_FALSE);
  EXPECT_EQ(Names(second, h.heap), (std::vector<std::u16string>{u"note", u"domain"}));
  HRESULT hr = E_FAIL;
  EXPECT_EQ(ByName(second, u"note", h.heap, &hr), u"first");
  EXPECT_EQ(hr, S_OK);
  ByName(second, u"Note", h.heap, &hr);
  EXPECT_EQ(hr, E_FAIL);
  first->Release();
  second->Release();
  ASSERT_EQ(of->GetTermProperties(u"", u"Haus", &first, &second), S_OK);  // no rows for an empty term
  EXPECT_EQ(Names(second, h.heap).size(), 2u);
  ByName(second, u"note", h.heap, &hr);
  EXPECT_EQ(hr, E_FAIL);
  first->Release();
  second->Release();
  EXPECT_EQ(of->GetTermProperties(nullptr, u"Haus", &first, &second), E_POINTER);
  of->Release();
  items->Release();

  IPropertyENUM *columns = nullptr;
  ASSERT_EQ(source->GetObject(20, IID_IPropertyENUM, reinterpret_cast<void **>(&columns)), S_OK);
  EXPECT_EQ(Names(columns, h.heap), (std::vector<std::u16string>{u"note", u"domain"}));
  columns->Release();
  source->Release();  // the enumerators held it until here
}

TEST(XlsProperties, OnlyTheTermColumnsGiveNothing) {
  Heap h;
  std::unique_ptr<iExchangeXLS> source(Terms({{u"en", u"de"}, {u"house", u"Haus"}}));
  iXlsPropertyEnum *e = new iXlsPropertyEnum(source.get(), u"en", u"de", u"house", u"Haus");
  EXPECT_EQ(e->Reset(), S_FALSE);
  // Matched rows are record numbers: the match stands in table row 1, which is record 0.
  EXPECT_EQ(e->MatchedRows(), (std::vector<int>{0}));
  e->Release();
  e = new iXlsPropertyEnum(source.get(), u"en", u"en", u"house", u"house");  // a title of both: the target
  EXPECT_EQ(e->PropertyColumns(), (std::vector<int>{1}));
  EXPECT_TRUE(e->MatchedRows().empty());
  e->Release();
}

// The source's parts by interface: the view's before the first pass is none, the object's
// own identity gives the object, ITableEdit stays inside.
TEST(XlsObject, InterfacesTheSourceHandsOut) {
  iExchangeXLS *source = new iExchangeXLS;
  void *out = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_ITableDataW, &out), E_NOINTERFACE);
  EXPECT_EQ(source->QueryInterface(IID_IRecordSetQV, &out), E_NOINTERFACE);
  EXPECT_EQ(source->QueryInterface(IID_ITableEdit, &out), E_NOINTERFACE);
  // Asked for its own class id, the source gives the object pointer itself. The tests here and in
  // the plug-in rely on that to get from an interface back to the class.
  ASSERT_EQ(source->QueryInterface(CLSID_XlsDataSource, &out), S_OK);
  EXPECT_EQ(out, source);
  source->Release();
  const IID *own[] = {&IID_IRecordSetQVUpdate, &IID_ITableEditSettings, &IID_IPreparePack,   &IID_IExchangeDataInfo, &IID_IExchangeDataCommand,
                      &IID_INode,              &IID_IPersist,       &IID_IHostDepends,      &IID_IQVScriptFilterNotify,
                      &IID_IPropertyPage,      &IID_IPropertyValidate, &IID_IDispatchEx,    &IID_IDispatch};
  for (const IID *iid : own) {
    out = nullptr;
    ASSERT_EQ(source->QueryInterface(*iid, &out), S_OK);
    // Every part answers with the object's count and QueryInterface.
    auto *part = static_cast<IUnknown *>(out);
    void *back = nullptr;
    ASSERT_EQ(part->QueryInterface(CLSID_XlsDataSource, &back), S_OK);
    EXPECT_EQ(back, source);
    // Two references are given back, one for the object pointer and one for the part. Both go to
    // one shared count, and the last check of this test would show a reference left over.
    source->Release();
    part->Release();
  }
  ASSERT_EQ(source->Load(u"/none/x.xlsx"), E_FAIL);
  source->PrepareNewWorkbook(u"/none/x.xlsx");
  source->SetSaveMode(1);
  ASSERT_EQ(source->RefreshView(), S_FALSE);
  ITableDataW *table = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // The view has several interface bases at different addresses, so it is converted to ITableDataW
  // before the two pointers are compared.
  EXPECT_EQ(static_cast<void *>(table), static_cast<void *>(static_cast<ITableDataW *>(source->View())));
  table->Release();
  CLSID clsid{};
  ASSERT_EQ(source->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_XlsDataSource));
  EXPECT_EQ(source->GetClassID(nullptr), E_POINTER);
  EXPECT_EQ(source->Release(), 0u);
}

TEST(XlsObject, PackageFileNameAndScripting) {
  iExchangeXLS *source = new iExchangeXLS;
  source->SetSaveMode(1);
  source->PrepareNewWorkbook(u"/none/terms.xlsx?nr=0");
  WCHAR buffer[64] = {};
  // The path has 16 characters without the "?nr=0", which is no part of the file name. The count
  // must leave room for the zero, so 16 is too small and 17 is enough. A success returns the
  // length without the zero, and a failure leaves the count alone.
  struct Case {
    const char *name;
    ULONG index;
    ULONG count;
    HRESULT hr;
    ULONG after;
  } cases[] = {
      {"another index", 1, 64, E_INVALIDARG, 64},
      {"count equal to the length", 0, 16, TYPE_E_BUFFERTOOSMALL, 16},
      {"room for the zero", 0, 17, S_OK, 16},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ULONG count = c.count;
    EXPECT_EQ(source->GetFileName(c.index, buffer, &count), c.hr);
    EXPECT_EQ(count, c.after);
  }
  EXPECT_EQ(std::u16string(buffer), u"/none/terms.xlsx");
  ULONG count = 64;
  EXPECT_EQ(source->GetFileName(0, nullptr, &count), E_POINTER);
  EXPECT_EQ(source->SetFileName(1, u"/none/b.xlsx"), E_INVALIDARG);
  EXPECT_EQ(source->SetFileName(0, nullptr), E_INVALIDARG);
  // The new path is the edited connection's; the reload of a missing file fails, S_OK all the same.
  EXPECT_EQ(source->SetFileName(0, u"/none/b.xlsx"), S_OK);
  EXPECT_EQ(std::u16string(source->EditedConnection().GetMainText()), u"/none/b.xlsx");
  EXPECT_EQ(source->ErrorText(), u"File not found.");

  DISPID id = 0;
  BSTR name = SysAllocString(u"Name");
  ASSERT_EQ(source->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(source->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"DataSourceXML");
  VariantClear(&result);
  // Construct makes a second source independent of this one. The query below adds a reference to
  // it, so it takes both the Release and the VariantClear to let it go.
  ASSERT_EQ(source->Construct(&none, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  void *other = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(CLSID_XlsDataSource, &other), S_OK);
  EXPECT_NE(other, source);
  static_cast<iExchangeXLS *>(other)->Release();
  VariantClear(&result);
  EXPECT_EQ(source->Construct(&none, nullptr), E_FAIL);
  source->Release();
}

// The grid's data handler over the records, and the table-edit part over table rows.
TEST(XlsGrid, DataHandlerAndTableEditPart) {
  Heap h;
  iExchangeXLS *source = Terms({{u"en", u"de"}, {u"house", u"Haus"}, {u"tree", u"Baum"}});  // "sr" 1
  iExchangeXLS::CDH &data = source->DataHandler();
  int columns = 0, rows = 0;
  // The data handler counts records, two here, while the table-edit part further down counts all
  // three table rows. The same text "tree" is therefore row 1 for the one and row 2 for the other.
  data.GetSize(&columns, &rows);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(std::u16string(data.GetText(0, 1)), u"tree");
  EXPECT_EQ(std::u16string(data.GetText(0, 2)), u"");
  EXPECT_EQ(std::u16string(data.GetColumnTitle(1)), u"de");
  EXPECT_EQ(std::u16string(data.GetRowTitle(17)), u"17");
  EXPECT_EQ(data.GetColumnInfo(0, 8), 16);
  EXPECT_EQ(data.GetColumnInfo(0, 12), 104);
  EXPECT_EQ(data.GetColumnInfo(0, 15), 3);
  EXPECT_EQ(data.GetColumnInfo(0, 1), 0);
  EXPECT_EQ(data.SetSize(5, 5), 0);
  // The answer is 1 only when a cell really changed. A position outside the table and an equal
  // text both give 0, so the grid cannot tell these cases apart. Record 0 is table row 1, where
  // the change is checked.
  struct Case {
    const char *name;
    unsigned column, row;
    const char16_t *text;
    int answer;
  } cases[] = {{"outside", 2, 0, u"x", 0}, {"past the records", 0, 2, u"x", 0}, {"same text", 0, 0, u"house", 0},
               {"a change", 1, 0, u"Gebäude", 1}};
  for (const auto &c : cases) EXPECT_EQ(data.SetText(c.column, c.row, c.text), c.answer) << c.name;
  EXPECT_EQ(std::u16string(source->Cell(1, 1)), u"Gebäude");

  ITableEdit *edit = source->TableEdit();
  int count = 0;
  ASSERT_EQ(edit->GetRowCount(&count), S_OK);
  EXPECT_EQ(count, 3);  // table rows, "sr" not subtracted
  WCHAR *text = nullptr;
  ASSERT_EQ(edit->GetText(0, 0, h.heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"en");
  h.heap->Free(text);
  EXPECT_EQ(edit->GetText(0, 3, h.heap, &text), E_FAIL);
  EXPECT_EQ(edit->GetText(0, 0, nullptr, &text), E_INVALIDARG);
  EXPECT_EQ(edit->SetText(0, 2, nullptr), E_POINTER);
  EXPECT_EQ(edit->SetText(0, 2, u"tree"), S_FALSE);
  EXPECT_EQ(edit->SetText(0, 9, u"x"), E_INVALIDARG);
  const WCHAR *found = nullptr;
  EXPECT_EQ(edit->FindRow(u"x", 0, 0, nullptr), E_POINTER);
  EXPECT_EQ(edit->FindRow(u"x", 0, 0, &found), E_NOTIMPL);
  EXPECT_EQ(edit->SortByColumn(0), E_FAIL);
  EXPECT_EQ(edit->IsModified(), S_OK);  // a new workbook is not unchanged
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(edit->GetWindow(&window), S_FALSE);  // no page window
  RECT rect{};
  EXPECT_EQ(edit->GetWindowRect(&rect), E_FAIL);
  EXPECT_EQ(edit->Move(nullptr), E_INVALIDARG);
  int widths[2] = {};
  EXPECT_EQ(source->GetColumnWidths(widths, 2), E_FAIL);  // no grid yet

  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 300, 200};
  // The grid exists only from here on, which is why the column widths were refused above and are
  // accepted now.
  ASSERT_EQ(edit->Create(WS_CHILD, 0, parent, &area), S_OK);
  ASSERT_NE(source->Grid(), nullptr);
  const int wanted[2] = {80, 120};
  EXPECT_EQ(source->SetColumnWidths(wanted, 2), S_OK);
  ASSERT_EQ(source->GetColumnWidths(widths, 2), S_OK);
  EXPECT_EQ(widths[1], 120);
  EXPECT_EQ(edit->Load(nullptr), E_NOTIMPL);  // the grid shows the table again
  EXPECT_EQ(edit->CreateWindowed(), E_FAIL);
  source->Release();  // the grid goes with the source
  DestroyWindow(parent);
}

// A table shown anew by another thread (a check worker's search reloads a changed workbook)
// is laid out on the grid's own thread: the worker never touches the grid under the lock.
TEST(XlsGrid, ARefreshFromAnotherThreadRunsOnTheGridsThread) {
  iExchangeXLS *source = Terms({{u"en", u"de"}, {u"house", u"Haus"}, {u"tree", u"Baum"}});
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 300, 200};
  ASSERT_EQ(source->TableEdit()->Create(WS_CHILD, 0, parent, &area), S_OK);
  CChartControl *grid = source->Grid();
  ASSERT_EQ(grid->ColumnCount(), 2);
  source->SetColumnCount(3);
  std::thread worker([&] { source->RefreshGrid(); });
  // The join pumps no messages. A refresh that waited for the grid's thread would hang here, so
  // RefreshGrid may only leave a message and return. That message takes effect in the loop below.
  worker.join();
  EXPECT_EQ(grid->ColumnCount(), 2);  // not on the worker
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(grid->ColumnCount(), 3);
  source->RefreshGrid();  // on the grid's thread: at once
  source->SetColumnCount(4);
  source->RefreshGrid();
  EXPECT_EQ(grid->ColumnCount(), 4);
  source->Release();
  DestroyWindow(parent);
}

// The table-edit part's keys go to the grid only while it has the focus; its clear empties the
// table and the grid, and leaves nothing to write back.
TEST(XlsGrid, TableEditPartKeysAndClear) {
  iExchangeXLS *source = Terms({{u"en", u"de"}, {u"house", u"Haus"}, {u"tree", u"Baum"}});
  ITableEdit *edit = source->TableEdit();
  EXPECT_EQ(edit->TranslateAccelerator(nullptr), E_POINTER);
  MSG key{};
  key.message = WM_KEYDOWN;
  key.wParam = VK_DOWN;
  EXPECT_EQ(edit->TranslateAccelerator(&key), S_FALSE);  // no grid yet
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 300, 200};
  ASSERT_EQ(edit->Create(WS_CHILD, 0, parent, &area), S_OK);
  // A key message addressed to the grid's own window is still not taken, because the focus
  // decides.
  key.hwnd = source->Grid()->hwnd;
  EXPECT_EQ(edit->TranslateAccelerator(&key), S_FALSE);  // the grid has no focus
  EXPECT_EQ(edit->IsModified(), S_OK);
  // The table was modified until here, being a new workbook. Clear removes rows and columns and
  // also the modified state.
  ASSERT_EQ(edit->Clear(), S_OK);
  int count = -1;
  ASSERT_EQ(edit->GetRowCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(source->ColumnCount(), 0u);
  EXPECT_EQ(source->Grid()->ColumnCount(), 0);
  EXPECT_EQ(edit->IsModified(), S_FALSE);  // unchanged: the release writes nothing
  // The grid is a child of the parent window, so the source that owns it goes first.
  source->Release();
  DestroyWindow(parent);
}

}  // namespace
