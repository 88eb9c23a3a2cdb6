// Saving any table as a CSV or text file: the bytes of each format, how names are chosen and
// made, the save dialog, a failed save keeping the old file, the scripting members and the
// plug-in handing the object out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include "automation/dispargs.h"
#include "plugin.h"
#include "support/test_env.h"
#include "tablesave.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

// A table of texts; its size answer can be S_FALSE (rows unknown) or a failure.
class CFixtureTable : public ITableDataW {
 public:
  // GetSize takes the column count from here, so a row may hold fewer texts than there are titles;
  // GetText fills the gap with empty text.
  std::vector<std::u16string> titles;
  std::vector<std::vector<std::u16string>> rows;
  // GetSize hands this back unchanged, and any value but S_OK also makes it report 0 rows,
  // whatever rows holds.
  HRESULT sizeAnswer = S_OK;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_ITableDataW) || IsEqualGUID(riid, IID_IUnknown)) {
      *ppv = static_cast<ITableDataW *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // The count goes down but nothing is deleted, so a caller's balanced AddRef and Release leave
  // the table usable for the next call in the same test.
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // With S_FALSE the columns are still right but the row count is 0, so a reader has to find the
  // end from the cells themselves.
  HRESULT GetSize(int *columns, int *count) override {
    *columns = int(titles.size());
    *count = sizeAnswer == S_OK ? int(rows.size()) : 0;
    return sizeAnswer;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  // Out of range gives empty text instead of null. A reader that does not know the row count
  // therefore meets an empty row just past the last one and can stop there. The pointer is valid
  // until rows is changed.
  const WCHAR *GetText(int column, int row) override {
    if (row < 0 || size_t(row) >= rows.size() || column < 0 || size_t(column) >= rows[row].size()) return u"";
    return rows[row][column].c_str();
  }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  // No range check here, unlike GetText: column must lie between 0 and titles.size() - 1.
  const WCHAR *GetColumnTitle(int column) override { return titles[column].c_str(); }
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }

  ULONG refs = 1;
};

std::u16string ReadUtf16(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

std::u16string Native(const fs::path &path) { return qv::FromUtf8(path.string()); }

// The size is in bytes and leaves out the closing null: "terms" is passed as 10. The ASSERT ends
// just this helper, so the test itself runs on after a failure here.
void SetText(ITableDataSave *save, DWORD what, const std::u16string &text) {
  ASSERT_EQ(save->SetValue(what, text.c_str(), ULONG(text.size() * 2)), S_OK);
}

// The size goes in as the buffer's capacity in bytes, here 1024, and comes back as the bytes of
// the text without its null, so "terms" must give 10.
std::u16string GetText(ITableDataSave *save, DWORD what) {
  WCHAR buffer[512] = {};
  ULONG size = sizeof buffer;
  EXPECT_EQ(save->GetValue(what, buffer, &size), S_OK);
  EXPECT_EQ(size, std::char_traits<char16_t>::length(buffer) * 2);
  return buffer;
}

// Clearing the structure first leaves the fields not set here at 0. The name made from this time
// is 2018-05-04_093007.
void FixedClock(SYSTEMTIME *now) {
  *now = {};
  now->wYear = 2018, now->wMonth = 5, now->wDay = 4, now->wHour = 9, now->wMinute = 30, now->wSecond = 7;
}
// Differs from FixedClock in the hour alone, so a name made afresh would end in 173007 and be told
// apart from one that was kept.
void LaterClock(SYSTEMTIME *now) {
  FixedClock(now);
  now->wHour = 17;
}

class TableSave : public ::testing::Test {
 protected:
  // The clock is set for the class, not for one object, so it also holds for the further objects a
  // test makes. Setting it after the constructor is early enough, because the name is made when
  // first asked for.
  void SetUp() override {
    folder = qvtest::FreshFolder("tablesave");
    save = new iTableDataSave(Native(folder));
    iTableDataSave::SetClock(FixedClock);
  }
  // The clock and the queued dialog answers outlive a test; without this an unused answer could be
  // taken by the next one.
  void TearDown() override {
    iTableDataSave::SetClock(nullptr);
    qvtest::ui::ClearCommonDialogAnswers();
    save->Release();
  }
  fs::path folder;
  // Owns the one reference that came with new; TearDown gives it back.
  iTableDataSave *save = nullptr;
};

// One cell under the title "T", saved in a format by full name: the file's text after the
// mark and the header line.
struct CellCase {
  // Serves as the trace label and as the file's base name, so it must be unique and valid in a
  // file name.
  const char *name;
  // 0 is CSV with semicolons, 1 the table-calculation format and 2 plain text; the last two
  // separate with tabs.
  DWORD format;
  std::u16string cell;
  std::u16string written;
};

// Wrapping goes in two steps: =1+2 first becomes ="=1+2", then the whole is quoted with its inner
// quotes doubled, giving "=""=1+2""". A leading tab still causes the wrapping although it is
// written as a space. A semicolon needs quotes just in format 0, where it is the separator.
const CellCase kCellCases[] = {
    {"SemicolonValueQuotedInCsv", 0, u"a;b", u"\"a;b\""},
    {"QuoteDoubledInsideQuotes", 0, u"say \"hi\"", u"\"say \"\"hi\"\"\""},
    {"LineBreakKeptInsideQuotes", 0, u"one\r\ntwo", u"\"one\r\ntwo\""},
    {"TabWrittenAsIsInCsv", 0, u"a\tb", u"a\tb"},
    {"EqualsUnchangedInCsv", 0, u"=1+2", u"=1+2"},
    {"EqualsWrappedForTableCalculation", 1, u"=1+2", u"\"=\"\"=1+2\"\"\""},
    {"PlusWrappedForTableCalculation", 1, u"+49 30", u"\"=\"\"+49 30\"\"\""},
    {"MinusWrappedForTableCalculation", 1, u"-5", u"\"=\"\"-5\"\"\""},
    {"AtWrappedForTableCalculation", 1, u"@SUM(A1)", u"\"=\"\"@SUM(A1)\"\"\""},
    {"LeadingTabWrappedAndSpacedForTableCalculation", 1, u"\tx", u"\"=\"\" x\"\"\""},
    {"LeadingReturnWrappedForTableCalculation", 1, u"\rx", u"\"=\"\"\rx\"\"\""},
    {"InnerMinusUnchangedForTableCalculation", 1, u"a-b", u"a-b"},
    {"TabBecomesSpaceInQuotesForTableCalculation", 1, u"a\tb", u"\"a b\""},
    {"SemicolonAsIsForTableCalculation", 1, u"a;b", u"a;b"},
    {"EqualsUnchangedInText", 2, u"=1", u"=1"},
    {"TabBecomesSpaceInQuotesInText", 2, u"a\tb", u"\"a b\""},
};

TEST_F(TableSave, EachFormatWritesItsCellBytes) {
  for (const CellCase &c : kCellCases) {
    SCOPED_TRACE(c.name);
    iTableDataSave *one = new iTableDataSave(Native(folder));
    const fs::path file = folder / (std::string(c.name) + ".csv");
    // With the full name set beforehand, Save writes straight to that file and needs no queued
    // dialog answer.
    SetText(one, TABLESAVE_FULLNAME, Native(file));
    CFixtureTable table;
    table.titles = {u"T"};
    table.rows = {{c.cell}};
    // The format of a new object is the table-calculation one; others come through Render.
    if (c.format == iTableDataSave::kTableCalculation) {
      ASSERT_EQ(one->Save(&table), S_OK);
      EXPECT_EQ(ReadUtf16(file), u"\ufeffT\r\n" + c.written + u"\r\n");
    }
    std::u16string text;
    // Render builds the same text without a file, so the table-calculation cases are checked both
    // ways and the two results must agree.
    ASSERT_EQ(iTableDataSave::Render(&table, c.format, text), S_OK);
    EXPECT_EQ(text, u"\ufeffT\r\n" + c.written + u"\r\n");
    one->Release();
  }
}

TEST_F(TableSave, SeparatorsAndHeaderOfEachFormat) {
  CFixtureTable table;
  table.titles = {u"de", u"en"};
  table.rows = {{u"Haus", u"house"}, {u"", u"tree"}};
  // An empty cell keeps its separator, so the second row starts with one. Formats 1 and 2 give
  // equal texts here because no cell needs wrapping.
  const std::u16string expected[] = {u"\ufeffde;en\r\nHaus;house\r\n;tree\r\n",
                                     u"\ufeffde\ten\r\nHaus\thouse\r\n\ttree\r\n",
                                     u"\ufeffde\ten\r\nHaus\thouse\r\n\ttree\r\n"};
  for (DWORD format = 0; format < 3; ++format) {
    std::u16string text;
    ASSERT_EQ(iTableDataSave::Render(&table, format, text), S_OK);
    EXPECT_EQ(text, expected[format]) << "format " << format;
  }
}

TEST_F(TableSave, UnknownRowCountStopsAtTheFirstEmptyRow) {
  CFixtureTable table;
  table.titles = {u"a", u"b"};
  table.sizeAnswer = S_FALSE;
  // The first row is already empty, so just the header is written and the x and y behind it are
  // not reached.
  table.rows = {{u"", u""}, {u"x", u"y"}};
  std::u16string text;
  ASSERT_EQ(iTableDataSave::Render(&table, 0, text), S_OK);
  EXPECT_EQ(text, u"\ufeffa;b\r\n");
  // A row ends the table only if all its cells are empty: "x;" and ";y" are written, the third row
  // stops the output, and z is left out.
  table.rows = {{u"x", u""}, {u"", u"y"}, {u"", u""}, {u"z", u""}};
  ASSERT_EQ(iTableDataSave::Render(&table, 0, text), S_OK);
  EXPECT_EQ(text, u"\ufeffa;b\r\nx;\r\n;y\r\n");
  // No columns: the mark and an empty header line only.
  table.titles.clear();
  ASSERT_EQ(iTableDataSave::Render(&table, 0, text), S_OK);
  EXPECT_EQ(text, u"\ufeff\r\n");
}

// A table whose size cannot be read fails the save and leaves the file that was there.
TEST_F(TableSave, FailedSaveKeepsTheOldFile) {
  const fs::path file = folder / "kept.csv";
  // The temporary stream is closed at the end of this statement, so "old" is on disk before Save
  // runs.
  std::ofstream(file, std::ios::binary) << "old";
  SetText(save, TABLESAVE_FULLNAME, Native(file));
  CFixtureTable table;
  table.titles = {u"a"};
  table.sizeAnswer = E_UNEXPECTED;
  // The table's own error, E_UNEXPECTED, is not passed on; the caller gets E_FAIL.
  EXPECT_EQ(save->Save(&table), E_FAIL);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old");
  // A folder that does not exist: E_FAIL, nothing made.
  SetText(save, TABLESAVE_FULLNAME, Native(folder / "missing" / "x.csv"));
  // The size can be read again, so the next failure comes from the folder and not from the table.
  table.sizeAnswer = S_OK;
  EXPECT_EQ(save->Save(&table), E_FAIL);
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(TableSave, SavingReplacesAnExistingFileWhole) {
  const fs::path file = folder / "words.csv";
  // The old content is far longer than the new text, which is 7 units or 14 bytes, so any x left
  // behind would show in the comparison.
  std::ofstream(file, std::ios::binary) << std::string(4000, 'x');
  SetText(save, TABLESAVE_FULLNAME, Native(file));
  CFixtureTable table;
  table.titles = {u"a"};
  table.rows = {{u"1"}};
  ASSERT_EQ(save->Save(&table), S_OK);
  EXPECT_EQ(ReadUtf16(file), u"\ufeffa\r\n1\r\n");
  EXPECT_EQ(save->Save(nullptr), E_INVALIDARG);
}

TEST_F(TableSave, DateAndTimeNameIsMadeOnce) {
  // This first request makes the name from the clock and stores it; the later requests must return
  // the stored one even though the clock has moved on.
  EXPECT_EQ(GetText(save, TABLESAVE_FILENAME), u"2018-05-04_093007");
  iTableDataSave::SetClock(LaterClock);
  EXPECT_EQ(GetText(save, TABLESAVE_FILENAME), u"2018-05-04_093007");
  // The full name is put together from the folder, a backslash, the stored name and ".csv".
  EXPECT_EQ(GetText(save, TABLESAVE_FULLNAME), Native(folder) + u"\\2018-05-04_093007.csv");
  // A name the caller sets replaces it.
  SetText(save, TABLESAVE_FILENAME, u"terms");
  EXPECT_EQ(GetText(save, TABLESAVE_FULLNAME), Native(folder) + u"\\terms.csv");
}

TEST_F(TableSave, PathLosesTrailingBackslashes) {
  struct {
    // All trailing backslashes go, not just one. A path of nothing but backslashes becomes empty,
    // and the default folder given to the constructor then answers instead.
    std::u16string given, effective;
  } cases[] = {{u"C:\\lists\\\\", u"C:\\lists"}, {u"\\\\\\", Native(folder)}, {u"D:\\a", u"D:\\a"}};
  for (const auto &c : cases) {
    iTableDataSave *one = new iTableDataSave(Native(folder));
    SetText(one, TABLESAVE_FOLDER, c.given);
    EXPECT_EQ(GetText(one, TABLESAVE_FOLDER), c.effective);
    one->Release();
  }
  // Without any path the full name has no folder part.
  iTableDataSave *bare = new iTableDataSave(u"");
  // An empty folder must not leave a leading backslash, which would point to the root of the
  // drive.
  EXPECT_EQ(GetText(bare, TABLESAVE_FULLNAME), u"2018-05-04_093007.csv");
  bare->Release();
}

TEST_F(TableSave, ShortBufferLeavesBufferAndSizeUntouched) {
  SetText(save, TABLESAVE_FILENAME, u"abc");
  WCHAR buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', 0};
  // "abc" takes 6 bytes and its null 2 more, so 7 is one byte short and 8 is just enough.
  ULONG size = 7;  // needs 6 + 2
  EXPECT_EQ(save->GetValue(TABLESAVE_FILENAME, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(std::u16string(buffer), u"#######");
  size = 8;
  EXPECT_EQ(save->GetValue(TABLESAVE_FILENAME, buffer, &size), S_OK);
  // The size that comes back leaves out the null: 8 went in, 6 comes out.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(save->GetValue(3, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(save->GetValue(TABLESAVE_FILENAME, buffer, nullptr), E_POINTER);
}

TEST_F(TableSave, SetValueRefusals) {
  HWND owner = nullptr;
  // The owner is passed as a handle by address, and the size must match the handle's exactly; 4 is
  // too small for it.
  EXPECT_EQ(save->SetValue(TABLESAVE_OWNER, &owner, 4), E_FAIL);
  EXPECT_EQ(save->SetValue(TABLESAVE_OWNER, &owner, sizeof owner), S_OK);
  EXPECT_EQ(save->SetValue(3, u"x", 2), E_INVALIDARG);
  EXPECT_EQ(save->SetValue(TABLESAVE_FOLDER, nullptr, 2), E_POINTER);
}

// Without a name the save dialog asks: it opens in the default folder on the table
// calculation type; the chosen type decides the format.
TEST_F(TableSave, DialogChoosesFileAndFormat) {
  CFixtureTable table;
  table.titles = {u"a", u"b"};
  table.rows = {{u"=x", u"y"}};
  // The answer must be queued before Save, because the dialog opens and takes it within that call.
  qvtest::ui::QueueFileDialogAnswer(u"first.csv");
  ASSERT_EQ(save->Save(&table), S_OK);
  EXPECT_EQ(ReadUtf16(folder / "first.csv"), u"\ufeffa\tb\r\n\"=\"\"=x\"\"\"\ty\r\n");
  // The chosen path stays with the object as its full name, which is why each further choice below
  // uses a new object.
  EXPECT_EQ(GetText(save, TABLESAVE_FULLNAME), Native(folder / "first.csv"));

  iTableDataSave *other = new iTableDataSave(Native(folder));
  // The types in the dialog count from 1 and the formats from 0: type 1 gives format 0, and type 3
  // further down gives format 2.
  qvtest::ui::QueueFileDialogAnswer(u"second.csv", IDOK, 1);
  ASSERT_EQ(other->Save(&table), S_OK);
  EXPECT_EQ(ReadUtf16(folder / "second.csv"), u"\ufeffa;b\r\n=x;y\r\n");
  other->Release();

  iTableDataSave *text = new iTableDataSave(Native(folder));
  qvtest::ui::QueueFileDialogAnswer(u"third.txt", IDOK, 3);
  ASSERT_EQ(text->Save(&table), S_OK);
  EXPECT_EQ(ReadUtf16(folder / "third.txt"), u"\ufeffa\tb\r\n=x\ty\r\n");
  text->Release();

  iTableDataSave *cancelled = new iTableDataSave(Native(folder));
  qvtest::ui::QueueFileDialogAnswer(u"fourth.csv", IDCANCEL);
  EXPECT_EQ(cancelled->Save(&table), E_FAIL);
  EXPECT_FALSE(fs::exists(folder / "fourth.csv"));
  cancelled->Release();
}

// A member through IDispatch by name: a put with one text, else a get.
std::u16string Member(IDispatch *object, const WCHAR *name, const WCHAR *put = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return u"(unknown)";
  VARIANT arg, result;
  VariantInit(&arg);
  VariantInit(&result);
  // IDispatch wants the value of a property put passed as an argument named DISPID_PROPERTYPUT; a
  // get passes no arguments.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  WORD flags = DISPATCH_PROPERTYGET;
  if (put) {
    VariantSetString(&arg, put);
    params = {&arg, &named, 1, 1};
    flags = DISPATCH_PROPERTYPUT;
  }
  HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
  // The text is copied before the variants are cleared, as clearing frees the string. A result
  // that is no string reads as empty.
  std::u16string text = FAILED(hr) ? u"(failed)" : result.vt == VT_BSTR ? std::u16string(result.bstrVal) : u"";
  VariantClear(&arg);
  VariantClear(&result);
  return text;
}

TEST_F(TableSave, ScriptingMembers) {
  IDispatch *object = save->AsDispatch();
  // PathName and FileName show what is stored, so both start empty although a default folder
  // exists. The order of the calls matters: asking for FullName makes the name, and FileName
  // returns it from then on.
  EXPECT_EQ(Member(object, u"PathName"), u"");
  EXPECT_EQ(Member(object, u"FileName"), u"");
  EXPECT_EQ(Member(object, u"FullName"), Native(folder) + u"\\2018-05-04_093007.csv");
  EXPECT_EQ(Member(object, u"FileName"), u"2018-05-04_093007");
  EXPECT_EQ(Member(object, u"PathName", u"E:\\w\\"), u"E:\\w");
  EXPECT_EQ(Member(object, u"FileName", u"list"), u"list");
  EXPECT_EQ(Member(object, u"FullName"), u"E:\\w\\list.csv");
  EXPECT_EQ(Member(object, u"FullName", u"F:\\x.txt"), u"F:\\x.txt");
  // A script's `new`: a fresh object with the same default path and nothing set.
  VARIANT made;
  VariantInit(&made);
  DISPPARAMS none{};
  ASSERT_EQ(save->Construct(&none, &made), S_OK);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  // The path stored above, E:\w, is not carried over, but the default folder is, as the full name
  // shows.
  EXPECT_EQ(Member(made.pdispVal, u"PathName"), u"");
  EXPECT_EQ(Member(made.pdispVal, u"FullName"), Native(folder) + u"\\2018-05-04_093007.csv");
  VariantClear(&made);
}

TEST_F(TableSave, PlugInHandsOutTheObject) {
  iExchangeCSVPlugIn *plugin = new iExchangeCSVPlugIn;
  LONG offered = 0;
  ULONG size = sizeof offered;
  ASSERT_EQ(plugin->GetValue(EXCHANGE_VALUE_TABLESAVE, &offered, &size), S_OK);
  EXPECT_EQ(offered, 1);
  // Whichever interface is asked for, the object must also lead to ITableDataSave, through which
  // the folder is then read.
  for (REFIID iid : {IID_ITableDataSave, IID_IDispatchEx, IID_IDispatch, IID_IUnknown}) {
    IUnknown *object = nullptr;
    ASSERT_EQ(plugin->GetObject(EXCHANGE_OBJECT_TABLESAVE, iid, reinterpret_cast<void **>(&object)), S_OK);
    ITableDataSave *saver = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_ITableDataSave, reinterpret_cast<void **>(&saver)), S_OK);
    // Without host the word-list folder is the current directory.
    WCHAR here[1024] = {};
    GetCurrentDirectoryW(1024, here);
    EXPECT_EQ(GetText(saver, TABLESAVE_FOLDER), std::u16string(here));
    // Each pass holds two references, one from GetObject and one from QueryInterface, and gives
    // both back.
    saver->Release();
    object->Release();
  }
  void *none = nullptr;
  // ITableDataW belongs to the tables being saved, not to the object that saves them, so this
  // request must fail.
  EXPECT_EQ(plugin->GetObject(EXCHANGE_OBJECT_TABLESAVE, IID_ITableDataW, &none), E_NOINTERFACE);
  static_cast<IPlugIn *>(plugin)->Release();
}

}  // namespace
