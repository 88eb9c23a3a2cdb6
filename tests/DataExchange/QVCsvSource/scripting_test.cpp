// What scripts and grids see of the CSV term source: the plug-in's members, the script sources
// it hands out, the source's "Edit", its grid with the table operations and column widths, and
// the export flavour's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "automation/dispargs.h"
#include "filters.h"
#include "grid.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "scriptsource.h"
#include "source.h"
#include "streams/streammem.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

// The text starts with a byte order mark and each line ends in CRLF. The characters go out as raw
// memory, two bytes each, so the byte order is the machine's. The stream is a temporary that
// closes at the end of its statement, so the file is complete when the function returns.
void WriteUtf16(const fs::path &path, const std::vector<std::u16string> &lines) {
  std::u16string text = u"\ufeff";
  for (const auto &line : lines) text += line + u"\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
}

// Answers null for every index and leaves the buffer untouched, so whoever asks it for a module
// candidate gets none.
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }

// A member called through IDispatch by name, with at most one argument.
struct Call {
  // Starts as a failure, so a call that was not carried out cannot pass for a success.
  HRESULT hr = E_FAIL;
  VARIANT result{};
  Call() { VariantInit(&result); }
  // Clearing gives back the string or object reference in the result. A pointer taken out of it
  // therefore needs its own AddRef if it is to outlive the Call.
  ~Call() { VariantClear(&result); }
  // A copy would hold the same BSTR or interface pointer, and both destructors would release it.
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;
  // A result of another type gives a marker text instead of an empty one, so a check against u""
  // fails when the member returned no string.
  std::u16string Text() const { return result.vt == VT_BSTR ? std::u16string(result.bstrVal) : u"(not a text)"; }
};

// Looks up the name's DISPID first and then calls by that number. If the look-up fails, its error
// stays in call.hr and the result stays empty. The result is not cleared beforehand, so each Call
// serves for one invocation.
void Invoke(IDispatch *object, const WCHAR *name, WORD flags, Call &call, const VARIANT *argument = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  call.hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(call.hr)) return;
  VARIANT arg;
  VariantInit(&arg);
  // Automation expects the new value of a property put as a named argument with this DISPID; the
  // flag alone is not enough.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  if (argument) {
    // Works on a copy, which takes its own string or object reference. The caller still has to
    // clear the variant it passed in.
    VariantCopy(&arg, argument);
    params.rgvarg = &arg;
    params.cArgs = 1;
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
  }
  // A property put yields no value, so the result pointer is null for it.
  call.hr = object->Invoke(id, IID_NULL, 0, flags, &params, (flags & DISPATCH_PROPERTYPUT) ? nullptr : &call.result,
                           nullptr, nullptr);
  VariantClear(&arg);
}

// The caller owns the BSTR and has to free it with VariantClear. Invoke copies its argument, so
// clearing right after the call is fine.
VARIANT TextArgument(const std::u16string &text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text.c_str());
  return v;
}

class CsvScripting : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite, so the candidates are replaced before any plug-in
  // object exists. CsvGrid inherits it.
  static void SetUpTestSuite() { SetCsvModuleCandidates(&NoModule); }
  void SetUp() override {
    folder = qvtest::FreshFolder("csvscripting");
    file = folder / "terms.csv";
    // One header line and three records. The tests count on this: columns 0 to 2 are Term, Status
    // and Note, and rows 0 to 2 are house, tree and stone.
    WriteUtf16(file, {u"Term;Status;Note", u"house;approved;a", u"tree;draft;b", u"stone;approved;c"});
    plugin = new iExchangeCSVPlugIn;
  }
  void TearDown() override {
    // A test that releases the plug-in itself sets the pointer to null, which keeps this from
    // releasing it a second time.
    if (plugin) plugin->Release();
  }
  std::u16string Path() const { return qv::FromUtf8(file.string()); }
  IDispatch *PluginDispatch() { return plugin->AsDispatch(); }
  // A new script source of the plug-in (one reference).
  IDispatch *NewScriptSource() {
    Call call;
    Invoke(PluginDispatch(), u"DataSource", DISPATCH_PROPERTYGET, call);
    EXPECT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.result.vt, VT_DISPATCH);
    if (call.result.vt != VT_DISPATCH) return nullptr;
    IDispatch *made = call.result.pdispVal;
    // The Call drops its reference when it leaves scope, so the caller gets one of its own and
    // must release it. When the property gives no object the function returns null, which the
    // callers check before going on.
    made->AddRef();
    return made;
  }
  fs::path folder, file;
  iExchangeCSVPlugIn *plugin = nullptr;
};

// The settings page's title: none asked for without a buffer, the module's title with one.
TEST_F(CsvScripting, PageTitleOnlyIntoABuffer) {
  // A value other than zero shows that the method writes the help context even when it has no
  // buffer to fill.
  DWORD help = 7;
  EXPECT_EQ(plugin->GetTitle(nullptr, 64, &help), 0);
  EXPECT_EQ(help, 0u);
  WCHAR title[64] = {};
  EXPECT_GT(plugin->GetTitle(title, 64, nullptr), 0);
  EXPECT_NE(title[0], 0);
}

TEST_F(CsvScripting, PluginMembers) {
  Call name;
  Invoke(PluginDispatch(), u"Name", DISPATCH_PROPERTYGET, name);
  ASSERT_EQ(name.hr, S_OK);
  EXPECT_EQ(name.Text(), u"Exchange CSV Data");
  // The page's object is made once and kept.
  Call first, second, called;
  Invoke(PluginDispatch(), u"PropertyPage", DISPATCH_PROPERTYGET, first);
  Invoke(PluginDispatch(), u"PropertyPage", DISPATCH_PROPERTYGET, second);
  ASSERT_EQ(first.hr, S_OK);
  ASSERT_EQ(first.result.vt, VT_DISPATCH);
  // Both results still hold their references here, so equal pointers mean one object and not an
  // address used again.
  EXPECT_EQ(first.result.pdispVal, second.result.pdispVal);
  Invoke(PluginDispatch(), u"PropertyPage", DISPATCH_METHOD, called);
  EXPECT_EQ(called.hr, DISP_E_BADCALLEE);
  // Every DataSource read is a new source.
  IDispatch *a = NewScriptSource(), *b = NewScriptSource();
  ASSERT_NE(a, nullptr);
  // Both sources are alive at this point, so different addresses prove two separate objects.
  EXPECT_NE(a, b);
  a->Release();
  b->Release();
  // Once the plug-in is gone the page's object refuses every member.
  IDispatch *page = first.result.pdispVal;
  // This reference, like the one in first, keeps the page's object alive past the plug-in, so the
  // call below reaches a valid object that has lost its owner.
  page->AddRef();
  plugin->Release();
  plugin = nullptr;
  Call left;
  Invoke(page, u"Left", DISPATCH_PROPERTYGET, left);
  EXPECT_EQ(left.hr, E_FAIL);
  page->Release();
}

TEST_F(CsvScripting, ScriptSourceConnectsToItsFile) {
  IDispatch *script = NewScriptSource();
  ASSERT_NE(script, nullptr);
  // Without a file: nothing to connect, no error text.
  Call nothing;
  Invoke(script, u"Connect", DISPATCH_METHOD, nothing);
  EXPECT_EQ(nothing.hr, S_OK);
  EXPECT_EQ(nothing.result.vt, VT_NULL);
  Call asProperty;
  Invoke(script, u"Connect", DISPATCH_PROPERTYGET, asProperty);
  // Connect is a method, and reading it as a property is refused, the reverse of PropertyPage,
  // which refuses to be called.
  EXPECT_EQ(asProperty.hr, DISP_E_BADCALLEE);
  // The file name opens the file at once and reads back as the path.
  VARIANT path = TextArgument(Path());
  Call put, read;
  Invoke(script, u"FileName", DISPATCH_PROPERTYPUT, put, &path);
  VariantClear(&path);
  EXPECT_EQ(put.hr, S_OK);
  Invoke(script, u"FileName", DISPATCH_PROPERTYGET, read);
  EXPECT_EQ(read.Text(), Path());
  // The cast goes down through IDispatchEx without a run-time check. It holds because the object
  // comes from the plug-in's DataSource and is known to be of this class.
  auto *factory = static_cast<iDataSourceFactory *>(static_cast<IDispatchEx *>(script));
  // The header line is not a record, so the four lines of the file give three.
  EXPECT_EQ(factory->RecordCount(), 3u);
  Call sorted;
  Invoke(script, u"SortColumn", DISPATCH_PROPERTYGET, sorted);
  EXPECT_EQ(sorted.result.vt, VT_UI4);
  EXPECT_EQ(sorted.result.ulVal, 0xFFFFFFFFu);  // no sorting
  // Connect hands out the plug-in's source of that connection as a table.
  Call connected;
  Invoke(script, u"Connect", DISPATCH_METHOD, connected);
  ASSERT_EQ(connected.hr, S_OK);
  ASSERT_EQ(connected.result.vt, VT_UNKNOWN);
  ITableDataW *table = nullptr;
  ASSERT_EQ(connected.result.punkVal->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // The column comes first, then the row, both from zero: column 0, row 1 is the term of the
  // second record.
  EXPECT_EQ(std::u16string(table->GetText(0, 1)), u"tree");
  table->Release();
  EXPECT_EQ(plugin->OpenCount(), 1u);
  Call error, text;
  Invoke(script, u"Error", DISPATCH_PROPERTYGET, error);
  EXPECT_EQ(error.Text(), u"");
  Invoke(script, u"toString", DISPATCH_METHOD, text);
  EXPECT_EQ(text.Text(), Path());
  // A file that does not open gives an empty table that the plug-in does not keep.
  VARIANT missing = TextArgument(qv::FromUtf8((folder / "missing.csv").string()));
  Call putMissing, failed;
  Invoke(script, u"FileName", DISPATCH_PROPERTYPUT, putMissing, &missing);
  VariantClear(&missing);
  Invoke(script, u"Connect", DISPATCH_METHOD, failed);
  EXPECT_EQ(failed.hr, S_OK);
  ASSERT_EQ(failed.result.vt, VT_UNKNOWN);
  ASSERT_EQ(failed.result.punkVal->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // Preset to a value that cannot be the answer, so the zero columns below must have been written
  // by GetSize.
  int columns = 9, rows = 9;
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 0);
  table->Release();
  // The count is still the one from terms.csv: the failed connection added nothing to it.
  EXPECT_EQ(plugin->OpenCount(), 1u);
  script->Release();
}

TEST_F(CsvScripting, ScriptSourceValuesThatDoNotConvert) {
  IDispatch *script = NewScriptSource();
  ASSERT_NE(script, nullptr);
  VARIANT seven;
  VariantInit(&seven);
  seven.vt = VT_I4;
  seven.lVal = 7;
  VARIANT word = TextArgument(u"seven");
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = script;
  // The variant counts as an owner of the script source. VariantClear at the end gives back this
  // reference and leaves the test's own for the final Release.
  script->AddRef();
  struct Case {
    const char *name;
    const WCHAR *member;
    const VARIANT *value;
    HRESULT put;
    LONG after;  // the member's value read afterwards
  };
  // The order matters. Each text row relies on the 7 stored by the row before it: SortColumn keeps
  // that 7 when "seven" does not convert, while UserLevel falls back to 0. Both puts report S_OK
  // all the same.
  const Case cases[] = {
      {"sort_column_set", u"SortColumn", &seven, S_OK, 7},
      {"sort_column_kept", u"SortColumn", &word, S_OK, 7},
      {"user_level_set", u"UserLevel", &seven, S_OK, 7},
      {"user_level_cleared", u"UserLevel", &word, S_OK, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Call put, read;
    Invoke(script, c.member, DISPATCH_PROPERTYPUT, put, c.value);
    EXPECT_EQ(put.hr, c.put);
    Invoke(script, c.member, DISPATCH_PROPERTYGET, read);
    VARIANT number;
    VariantInit(&number);
    // The members may return different integer types, SortColumn for one a VT_UI4, so the value is
    // brought to VT_I4 before it is compared.
    ASSERT_EQ(VariantChangeType(&number, &read.result, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, c.after);
  }
  Call putObject;
  Invoke(script, u"FileName", DISPATCH_PROPERTYPUT, putObject, &object);
  // An object cannot stand for a file name, and unlike the numeric members above this one reports
  // the mismatch.
  EXPECT_EQ(putObject.hr, DISP_E_TYPEMISMATCH);
  VariantClear(&object);
  VariantClear(&word);
  script->Release();
}

TEST_F(CsvScripting, NewScriptSourceTakesItsArgumentAsConnection) {
  IDispatch *script = NewScriptSource();
  ASSERT_NE(script, nullptr);
  auto *factory = static_cast<iDataSourceFactory *>(static_cast<IDispatchEx *>(script));
  VARIANT argument = TextArgument(Path() + u"?dr=2");
  // One positional argument and no named ones, as a script's "new" with a single value would pass.
  DISPPARAMS params{&argument, nullptr, 1, 0};
  VARIANT made;
  VariantInit(&made);
  ASSERT_EQ(factory->Construct(&params, &made), S_OK);
  VariantClear(&argument);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  Call text;
  Invoke(made.pdispVal, u"toString", DISPATCH_METHOD, text);
  // The part after the question mark stays in the connection text and is not cut off as it would
  // be for a plain path.
  EXPECT_EQ(text.Text(), Path() + u"?dr=2");
  VariantClear(&made);
  script->Release();
}

TEST_F(CsvScripting, EditGivesTheTableEditor) {
  iExchangeCSV *source = new iExchangeCSV;
  Call edit;
  Invoke(source->AsDispatch(), u"Edit", DISPATCH_METHOD, edit);
  EXPECT_EQ(edit.hr, S_OK);
  ASSERT_EQ(edit.result.vt, VT_DISPATCH);
  // The editor's own members follow the page's.
  VARIANT term = TextArgument(u"house");
  Call put, read, language;
  Invoke(edit.result.pdispVal, u"SourceTerm", DISPATCH_PROPERTYPUT, put, &term);
  VariantClear(&term);
  EXPECT_EQ(put.hr, S_OK);
  Invoke(edit.result.pdispVal, u"SourceTerm", DISPATCH_PROPERTYGET, read);
  EXPECT_EQ(read.Text(), u"house");
  Invoke(edit.result.pdispVal, u"SourceLanguage", DISPATCH_PROPERTYGET, language);
  EXPECT_EQ(language.Text(), u"");
  source->Release();
}

// Adds a source connected to the fixture's file, and its grid. The base SetUp has to run first
// because it writes that file. If an assertion fails in SetUp the test body is skipped but
// TearDown still runs, hence its null checks.
class CsvGrid : public CsvScripting {
 protected:
  void SetUp() override {
    CsvScripting::SetUp();
    source = new iExchangeCSV;
    ASSERT_EQ(source->SetConnection(Path().c_str()), S_OK);
    ASSERT_EQ(source->QueryInterface(IID_ITableEdit, reinterpret_cast<void **>(&edit)), S_OK);
  }
  void TearDown() override {
    if (edit) edit->Release();
    if (source) source->Release();
    CsvScripting::TearDown();
  }
  iExchangeCSV *source = nullptr;
  ITableEdit *edit = nullptr;
};

TEST_F(CsvGrid, TableOperationsAreTheSources) {
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(edit->GetWindow(&window), S_FALSE);  // no window made yet
  EXPECT_EQ(edit->CreateWindowed(), E_FAIL);
  EXPECT_EQ(edit->TranslateAccelerator(nullptr), E_NOTIMPL);
  int column = -1, rows = 0, row = -1;
  // Finds the existing second header, so the index is 1. "Source" is not among the three headers
  // and is appended as column 3.
  EXPECT_EQ(edit->FindOrAddColumn(u"Status", &column), S_OK);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(edit->FindOrAddColumn(u"Source", &column), S_OK);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(edit->AddRow(&row), S_OK);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(edit->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(edit->SetText(3, 3, u"new"), S_OK);
  IMalloc *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  // The text is allocated from the heap passed in, so it has to be freed through that same heap,
  // before the heap itself is released.
  ASSERT_EQ(edit->GetText(3, 3, heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"new");
  heap->Free(text);
  heap->Release();
  EXPECT_EQ(edit->IsModified(), S_OK);
  EXPECT_EQ(edit->SetModified(FALSE), S_OK);
  EXPECT_EQ(edit->IsModified(), S_FALSE);
  // Columns are neither sorted nor searched through the grid.
  const WCHAR *found = nullptr;
  EXPECT_EQ(edit->SortByColumn(0), E_NOTIMPL);
  // The column number is checked before the operation is turned down: column 0 exists and gives
  // E_NOTIMPL, column 9 does not and gives E_FAIL.
  EXPECT_EQ(edit->SortByColumn(9), E_FAIL);
  EXPECT_EQ(edit->FindRow(u"tree", 0, 0, &found), E_NOTIMPL);
  EXPECT_EQ(edit->FindRow(u"tree", 0, 0, nullptr), E_POINTER);
  // The grid shows the raw table through the source's data handler.
  auto *grid = static_cast<iTableEditControl *>(edit);
  EXPECT_EQ(grid->ColumnCount(), 4);
  EXPECT_EQ(grid->RowCount(), 4);
  vChartDataHandler *data = grid->DataHandler();
  EXPECT_EQ(std::u16string(data->GetColumnTitle(3)), u"Source");
  // The handler returns 1 when the cell changed and 0 when nothing was done. Row 1 already holds
  // "tree", so writing it again gives 0.
  EXPECT_EQ(data->SetText(0, 1, u"tree"), 0);  // equal
  EXPECT_EQ(data->SetText(0, 9, u"x"), 0);     // outside
  EXPECT_EQ(data->SetText(0, 1, u"bush"), 1);
  EXPECT_EQ(std::u16string(source->GetText(0, 1)), u"bush");
  // The row count may change but the column count must match the present four. The call with 4 and
  // 2 then cuts the four rows to two, in the source as well as in the grid.
  EXPECT_EQ(data->SetSize(3, 9), 0);  // another column count
  EXPECT_EQ(data->SetSize(4, 2), 1);
  EXPECT_EQ(source->RecordCount(), 2u);
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_EXTRAWIDTH), 16);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_ENTERCOMMAND), 104);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_ROWEXTRA), 3);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_WIDTH), 0);
  // Saved to a stream and read back through the grid.
  IStream *stream = nullptr;
  ASSERT_EQ(CreateStreamOnMemory(nullptr, &stream), S_OK);
  EXPECT_EQ(edit->Save(stream, 0, 0, 0), S_OK);
  LARGE_INTEGER start{};
  // Saving leaves the stream's position behind the written data, so it goes back to the start
  // before Load. The Clear in between makes sure that the two rows counted afterwards come from
  // the stream.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(edit->Clear(), S_OK);
  EXPECT_EQ(edit->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(edit->Load(stream), S_OK);
  EXPECT_EQ(edit->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 2);
  stream->Release();
  // A grid held after its source went refuses the table operations.
  edit->AddRef();
  source->Release();
  // Set to null so that TearDown does not release the source again. The fixture's own reference to
  // the grid stays and is released there.
  source = nullptr;
  EXPECT_EQ(edit->GetRowCount(&rows), E_FAIL);
  edit->Release();
}

TEST_F(CsvGrid, ColumnWidthsSurviveAReload) {
  ITableEditSettings *settings = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_ITableEditSettings, reinterpret_cast<void **>(&settings)), S_OK);
  const int wanted[] = {120, 80, 60, 40};
  // The file has three columns. The surplus width is dropped without an error, whereas asking for
  // four widths below fails.
  EXPECT_EQ(settings->SetColumnWidths(wanted, 4), S_OK);  // the fourth is past the columns
  int widths[3] = {};
  ASSERT_EQ(settings->GetColumnWidths(widths, 3), S_OK);
  EXPECT_EQ(std::vector<int>(widths, widths + 3), (std::vector<int>{120, 80, 60}));
  EXPECT_EQ(settings->GetColumnWidths(widths, 4), E_FAIL);
  // A file with a column less keeps the widths of the columns still there. Written whole
  // under another name and moved over the file, so that the watch never reads it half-written.
  const fs::path whole = fs::path(file).concat(".new");
  WriteUtf16(whole, {u"Term;Status", u"house;approved"});
  fs::rename(whole, file);
  // Reads the file again at once, so the check does not depend on when the watch notices the
  // change. Note is gone, and Term and Status keep 120 and 80.
  ASSERT_EQ(source->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  int after[2] = {};
  ASSERT_EQ(settings->GetColumnWidths(after, 2), S_OK);
  EXPECT_EQ(std::vector<int>(after, after + 2), (std::vector<int>{120, 80}));
  settings->Release();
}

TEST_F(CsvScripting, ExportSizeInRecords) {
  auto *exporter = new iExchangeCSVExport;
  const WCHAR *names[] = {u"Source", u"Target"};
  ASSERT_EQ(exporter->AddColumns(names, 2), S_OK);
  ITableDataW *table = static_cast<ITableDataW *>(exporter);
  EXPECT_EQ(table->SetSize(2, 3), S_OK);
  int columns = 0, rows = 0;
  ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(rows, 3);
  // Fills a cell in the last of the three rows, which the next call cuts away by shrinking the
  // table to one row.
  EXPECT_EQ(table->SetText(1, 2, u"Baum"), S_OK);
  EXPECT_EQ(table->SetSize(2, 1), S_OK);
  ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(table->SetSize(2, -1), E_INVALIDARG);
  ULONG count = 0;
  EXPECT_EQ(exporter->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 1u);  // the filters ran again
  exporter->Release();
  // The plain source does not resize.
  iExchangeCSV *plain = new iExchangeCSV;
  // The same call succeeds on the export flavour above, so resizing belongs to that class and not
  // to the source it shares the table interface with.
  EXPECT_EQ(static_cast<ITableDataW *>(plain)->SetSize(2, 3), E_NOTIMPL);
  plain->Release();
}

}  // namespace
