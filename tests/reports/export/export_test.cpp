// The data export tool: the table the exchange module reads (rows produced one at a time
// by the project run on a worker thread), the scripting members and column collection,
// and the end-to-end export through QVDataExport and a test exchange module loaded by name.
#include <gtest/gtest.h>

#include <string>
#include <win32/oleauto.h>
#include <win32/sync.h>
#include "exportfakes.h"
#include "exportrun.h"
#include "exporttool.h"
#include "support/testdoc.h"
#include "testexchange.h"
#include "windows/xmlfind.h"

namespace {

// The type under which the tests call the DllGetClassObject entry of a loaded module.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

// The third value is the match rate. -1 stands for no match and gives an empty cell; 100 and 85 go
// through the pattern "{1} %" and appear as "100 %" and "85 %".
std::vector<xtest::Pair> ThreePairs() { return {{u"Eins", u"One", -1}, {u"Zwei", u"Two", 100}, {u"Drei", u"Three", 85}}; }

// The caller owns the reference that comes with the new object and must release it.
xtest::CProjectRun *NewRun() { return new xtest::CProjectRun(ThreePairs(), u"/proj/docs/doc.ttx"); }

// ---- the table ----

class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    run = NewRun();
    table = new iExportProcess(run, u"{1} %");
    // No definitions and a count of 0 select the six default columns.
    table->SetColumns(nullptr, 0);
  }
  void TearDown() override {
    // The table goes first, because releasing it ends the worker that is using the run. A test
    // that has released the table itself must set the pointer to null.
    if (table) table->Release();
    run->Release();
  }
  std::u16string Text(int column, int row) { return table->GetText(column, row); }
  xtest::CProjectRun *run = nullptr;
  iExportProcess *table = nullptr;
};

TEST_F(ExportTable, DefaultColumnsInOrder) {
  int columns = -1, rows = -1;
  // The number of rows is not known before the run has produced them, so the size is answered with
  // S_FALSE and 0 rows while the column count is already right.
  EXPECT_EQ(table->GetSize(&columns, &rows), S_FALSE);
  EXPECT_EQ(columns, 6);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(table->GetSize(nullptr, &rows), E_POINTER);
  const char16_t *titles[] = {u"source", u"target", u"#", u"match", u"path", u"file"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(std::u16string(table->GetColumnTitle(c)), titles[c]);
  // A column beyond the last has an empty title, not a null pointer, which the string constructor
  // could not take.
  EXPECT_EQ(std::u16string(table->GetColumnTitle(6)), u"");
  EXPECT_EQ(run->runs.load(), 0);  // nothing runs before the first text is asked for
}

TEST_F(ExportTable, RowsOfThreeSegments) {
  const char16_t *expected[3][6] = {{u"Eins", u"One", u"1", u"", u"/proj/docs", u"doc.ttx"},
                                    {u"Zwei", u"Two", u"2", u"100 %", u"/proj/docs", u"doc.ttx"},
                                    {u"Drei", u"Three", u"3", u"85 %", u"/proj/docs", u"doc.ttx"}};
  // Reads the cells row by row, the order the table is made for: once a later row has been asked
  // for, the earlier ones are gone. The # column counts from 1, so row 0 shows "1".
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(c, r), expected[r][c]) << r << "," << c;
  EXPECT_EQ(Text(0, 3), u"");
  // All eighteen cells and the read past the end were served by a single run of the project.
  EXPECT_EQ(run->runs.load(), 1);
}

TEST_F(ExportTable, RowZeroTwiceGivesTheSameTexts) {
  EXPECT_EQ(Text(0, 0), u"Eins");
  // Asking again for the current row must not fetch the next segment, or this would give Zwei.
  EXPECT_EQ(Text(0, 0), u"Eins");
  EXPECT_EQ(Text(1, 0), u"One");
}

TEST_F(ExportTable, RowZeroAfterRowOneIsEmpty) {
  // Asking for row 1 first passes over row 0, which cannot be had again. The vain request for row
  // 0 must leave row 1 current, as the last line checks.
  EXPECT_EQ(Text(0, 1), u"Zwei");
  EXPECT_EQ(Text(0, 0), u"");
  EXPECT_EQ(Text(0, 1), u"Zwei");
}

TEST_F(ExportTable, RowFiveOfThreeIsEmpty) {
  // Looking for row 5 uses up all three segments, so afterwards even row 0 is empty.
  EXPECT_EQ(Text(0, 5), u"");
  EXPECT_EQ(Text(1, 5), u"");
  EXPECT_EQ(Text(0, 0), u"");
  EXPECT_EQ(Text(0, -1), u"");
}

TEST_F(ExportTable, ColumnOutOfRangeIsEmpty) {
  // A bad column must not cost a row: Eins can still be read after both requests.
  EXPECT_EQ(Text(6, 0), u"");
  EXPECT_EQ(Text(-1, 0), u"");
  EXPECT_EQ(Text(0, 0), u"Eins");
}

TEST_F(ExportTable, ReleasingTheTableStopsAndJoinsTheWorker) {
  EXPECT_EQ(Text(0, 0), u"Eins");
  // One of three segments has been delivered, so two are left for the run to offer and have
  // refused. The checks below do not wait, so they hold only if Release returns after the worker
  // has ended. The fixture's own reference keeps the run readable here.
  table->Release();
  table = nullptr;
  // Joined: the run has returned, its remaining segments refused.
  EXPECT_EQ(run->finished.load(), 1);
  EXPECT_EQ(run->refused.load(), 2);
}

TEST(ExportDocuments, TheNextDocumentLeavesTheCurrentRowAlone) {
  xtest::CProjectRun *run = new xtest::CProjectRun(std::vector<xtest::Document>{
      {u"/a/first.ttx", {{u"A1", u"a1"}}}, {u"/b/second.ttx", {{u"B1", u"b1"}, {u"B2", u"b2"}}}});
  iExportProcess *table = new iExportProcess(run, u"{1} %");
  table->SetColumns(nullptr, 0);
  EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"A1");
  // The run goes on into the second document while row 0 is still the current row.
  for (int i = 0; i < 2000 && run->filesBegun.load() < 2; ++i) Sleep(5);
  // The loop above gives the worker up to 2000 times 5 ms, about ten seconds, to begin the second
  // file. Only then do the next two checks mean anything: path and file must come from the row
  // being read, not from the document the run has reached.
  ASSERT_EQ(run->filesBegun.load(), 2);
  EXPECT_EQ(std::u16string(table->GetText(4, 0)), u"/a");
  EXPECT_EQ(std::u16string(table->GetText(5, 0)), u"first.ttx");
  // Rows are counted on across documents: A1 is row 0, B1 is row 1 and B2 is row 2.
  EXPECT_EQ(std::u16string(table->GetText(5, 1)), u"second.ttx");
  EXPECT_EQ(std::u16string(table->GetText(0, 2)), u"B2");
  EXPECT_EQ(std::u16string(table->GetText(4, 2)), u"/b");
  table->Release();
  run->Release();
}

TEST(ExportColumns, OnlyDefinitionsWithATypeAreTaken) {
  xtest::CProjectRun *run = NewRun();
  iExportProcess *table = new iExportProcess(run, u"{1} %");
  // The types -1 and 7 name no column and are dropped, and the rest close up: the definitions at 1
  // and 3 become columns 0 and 1. The last one brings no title and keeps an empty one, while its
  // text is the whole path with the file name.
  _COLUMN_DEF defs[] = {{nullptr, -1}, {u"Mine", EXPORT_COL_TARGET}, {nullptr, 7}, {nullptr, EXPORT_COL_FULLNAME}};
  table->SetColumns(defs, 4);
  ASSERT_EQ(table->ColumnCount(), 2u);
  EXPECT_EQ(std::u16string(table->GetColumnTitle(0)), u"Mine");
  EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"");
  EXPECT_EQ(std::u16string(table->GetText(0, 0)), u"One");
  EXPECT_EQ(std::u16string(table->GetText(1, 0)), u"/proj/docs/doc.ttx");
  table->Release();
  run->Release();
}

// ---- scripting ----

DISPID IdOf(IDispatch *object, const char16_t *name) {
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes pointers to writable text, hence the cast. A name that is not found fails
  // the test through the check below but does not stop it.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << std::string(name, name + 1);
  return id;
}

// A call with at most one argument; the result in `result`.
HRESULT Call(IDispatch *object, DISPID id, WORD flags, VARIANT *argument, VARIANT *result, EXCEPINFO *excep = nullptr) {
  // Automation requires the new value of a property put to be passed as a named argument with the
  // id DISPID_PROPERTYPUT; gets and method calls have no named argument.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{argument, (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr, argument ? 1u : 0u,
                    (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
  // The result is initialised without being cleared, so a caller that reuses a variant must first
  // clear any text or object it holds.
  VariantInit(result);
  EXCEPINFO own{};
  HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, result, excep ? excep : &own, nullptr);
  // A description is freed here when the caller did not ask for the exception details; otherwise
  // it belongs to the caller.
  if (!excep && own.bstrDescription) SysFreeString(own.bstrDescription);
  return hr;
}

HRESULT CallText(IDispatch *object, const char16_t *name, WORD flags, const char16_t *text, VARIANT *result) {
  VARIANT argument;
  VariantInit(&argument);
  // The argument owns its string, which VariantClear frees after the call, so the called object
  // must copy what it wants to keep.
  argument.vt = VT_BSTR;
  argument.bstrVal = SysAllocString(text);
  HRESULT hr = Call(object, IdOf(object, name), flags, &argument, result);
  VariantClear(&argument);
  return hr;
}

IDispatch *Item(IDispatch *tool, const char16_t *number, HRESULT *hr = nullptr) {
  VARIANT columns, item;
  EXPECT_EQ(Call(tool, IdOf(tool, u"Column"), DISPATCH_PROPERTYGET, nullptr, &columns), S_OK);
  // The number is resolved like a member name. An index out of range resolves too and is refused
  // here, in the call itself, which is why the error is passed on from this result.
  HRESULT got = Call(columns.pdispVal, IdOf(columns.pdispVal, number), DISPATCH_PROPERTYGET, nullptr, &item);
  VariantClear(&columns);
  if (hr) *hr = got;
  // The item has its own reference, so it outlives the collection cleared above, and the caller
  // must release it.
  return got == S_OK && item.vt == VT_DISPATCH ? item.pdispVal : nullptr;
}

class ExportScripting : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = new iQVDataExport;
    // The dispatch pointer is borrowed: TearDown releases the tool alone, and the pointer is good
    // for as long as the tool lives.
    dispatch = tool->AsDispatch();
  }
  void TearDown() override { tool->Release(); }
  iQVDataExport *tool = nullptr;
  IDispatch *dispatch = nullptr;
};

TEST_F(ExportScripting, ItemZeroOfAFreshCollectionAndBadIndexBeyond) {
  VARIANT columns, value;
  ASSERT_EQ(Call(dispatch, IdOf(dispatch, u"Column"), DISPATCH_PROPERTYGET, nullptr, &columns), S_OK);
  ASSERT_EQ(columns.vt, VT_DISPATCH);
  ASSERT_EQ(Call(columns.pdispVal, IdOf(columns.pdispVal, u"length"), DISPATCH_PROPERTYGET, nullptr, &value), S_OK);
  EXPECT_EQ(value.vt == VT_I4 ? value.lVal : static_cast<LONG>(value.ulVal), 0);
  HRESULT hr = S_OK;
  // The position just behind the last column may be addressed, and nothing further. With 0 columns
  // that is item 0, so item 1 is refused.
  EXPECT_EQ(Item(dispatch, u"1", &hr), nullptr);
  EXPECT_EQ(hr, DISP_E_BADINDEX);
  IDispatch *item = Item(dispatch, u"0");
  ASSERT_NE(item, nullptr);
  // Setting the index of item 0 turns the empty position into a real column, and the count is then
  // 1.
  ASSERT_EQ(CallText(item, u"Index", DISPATCH_PROPERTYPUT, u"target", &value), S_OK);
  EXPECT_EQ(tool->ColumnCount(), 1u);
  EXPECT_EQ(tool->Column(0).type, EXPORT_COL_TARGET);
  item->Release();
  // Now item 1 may be addressed, item 2 not.
  EXPECT_EQ(Item(dispatch, u"2", &hr), nullptr);
  EXPECT_EQ(hr, DISP_E_BADINDEX);
  VariantClear(&columns);
}

TEST_F(ExportScripting, IndexByNameOrNumberAndTitle) {
  IDispatch *item = Item(dispatch, u"0");
  ASSERT_NE(item, nullptr);
  VARIANT value;
  ASSERT_EQ(CallText(item, u"Index", DISPATCH_PROPERTYPUT, u"match", &value), S_OK);
  ASSERT_EQ(Call(item, IdOf(item, u"Index"), DISPATCH_PROPERTYGET, nullptr, &value), S_OK);
  // Names stand for positions in the default order source, target, #, match, path, file, so match
  // is 3. As no title has been set, the column's title is that name.
  EXPECT_EQ(value.lVal, 3);
  ASSERT_EQ(Call(item, IdOf(item, u"Title"), DISPATCH_PROPERTYGET, nullptr, &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"match");
  VariantClear(&value);
  // The names are case-sensitive. An unknown one is not an error for the script; the column keeps
  // its type 3.
  ASSERT_EQ(CallText(item, u"Index", DISPATCH_PROPERTYPUT, u"Match", &value), S_OK);  // not a name: kept
  EXPECT_EQ(tool->Column(0).type, 3);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  ASSERT_EQ(Call(item, IdOf(item, u"Index"), DISPATCH_PROPERTYPUT, &number, &value), S_OK);
  EXPECT_EQ(tool->Column(0).type, 5);
  // The put also answers with the new title, as text that the test has to clear.
  ASSERT_EQ(CallText(item, u"Title", DISPATCH_PROPERTYPUT, u"File name", &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"File name");
  VariantClear(&value);
  item->Release();
}

TEST_F(ExportScripting, SavePathAndFileName) {
  VARIANT value;
  ASSERT_EQ(CallText(dispatch, u"SavePath", DISPATCH_PROPERTYPUT, u"/out", &value), S_OK);
  VariantClear(&value);
  ASSERT_EQ(CallText(dispatch, u"FileName", DISPATCH_PROPERTYPUT, u"segments.csv", &value), S_OK);
  VariantClear(&value);
  ASSERT_EQ(Call(dispatch, IdOf(dispatch, u"SavePath"), DISPATCH_PROPERTYGET, nullptr, &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"/out");
  VariantClear(&value);
  // Read through the tool's own accessor, which shows that the script property and the tool share
  // one value.
  EXPECT_EQ(std::u16string(tool->FileName()), u"segments.csv");
}

TEST_F(ExportScripting, CollectionOfAReleasedToolLostItsParent) {
  VARIANT columns, value;
  ASSERT_EQ(Call(dispatch, IdOf(dispatch, u"Column"), DISPATCH_PROPERTYGET, nullptr, &columns), S_OK);
  // The id is fetched while the tool is still alive, so that the later call tests the property
  // itself and not the name lookup.
  DISPID length = IdOf(columns.pdispVal, u"length");
  tool->Release();
  // The collection is still held by the test and must notice that its tool is gone. The dispatch
  // pointer of the fixture belongs to the released tool and must not be used from here on.
  tool = new iQVDataExport;  // for TearDown
  EXCEPINFO excep{};
  EXPECT_EQ(Call(columns.pdispVal, length, DISPATCH_PROPERTYGET, nullptr, &value, &excep), DISP_E_EXCEPTION);
  ASSERT_NE(excep.bstrDescription, nullptr);
  EXPECT_EQ(std::u16string(excep.bstrDescription), u"parent object lost");
  SysFreeString(excep.bstrDescription);
  VariantClear(&columns);
}

class CState : public bUnk, public ICommandState2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override {
    enabled = on;
    return S_OK;
  }
  HRESULT Show(BOOL) override { return S_OK; }
  HRESULT SetCheck(BOOL) override { return S_OK; }
  HRESULT SetRadio(BOOL) override { return S_OK; }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // Stays -1 until Enable is called, so a command that leaves the state alone is not taken for one
  // that disables it.
  int enabled = -1;
};

TEST_F(ExportScripting, IdentityCapabilityAndCommandState) {
  CLSID clsid{};
  ASSERT_EQ(tool->GetClassID(&clsid), S_OK);
  const CLSID expected = {0xD391025D, 0x04B4, 0x4174, {0xB7, 0x30, 0xCB, 0x08, 0x13, 0x39, 0xEB, 0x68}};
  EXPECT_TRUE(IsEqualGuid(clsid, expected));
  const CLSID module = {0x7272926B, 0x3102, 0x4D97, {0x8A, 0x4F, 0xAA, 0x92, 0x7B, 0xD3, 0xC5, 0xF4}};
  EXPECT_TRUE(IsEqualGuid(CLSID_QVDataExportModule, module));
  LONG order = 0;
  ASSERT_EQ(tool->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  DWORD value = 0;
  EXPECT_EQ(tool->GetCapability(1, &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(tool->GetCapability(2, &value), E_INVALIDARG);
  EXPECT_EQ(tool->GetCapability(1, nullptr), E_POINTER);
  CState *state = new CState;
  // With a state object the handler just reports whether the command is available. With a null
  // pointer, as further below, it carries the command out.
  EXPECT_EQ(tool->HandleCommand(400, state), S_OK);
  EXPECT_EQ(state->enabled, TRUE);
  state->Release();
  // Without a host there is no exchange module: the run fails and nothing happens.
  EXPECT_EQ(tool->HandleCommand(400, nullptr), E_FAIL);
  for (const IID *iid : {&IID_IPlugIn, &IID_IPersist, &IID_IPropertyPage, &IID_IPropertyValidate,
                         &IID_IPropertyPageSite, &IID_IToolPlugin, &IID_ICommandStateHandler2,
                         &IID_IPropertyValidateStore, &IID_IDispatch}) {
    // Starts as null, so nothing is released when an interface is refused. Each one granted brings
    // a reference that has to be given back.
    IUnknown *part = nullptr;
    EXPECT_EQ(tool->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK);
    if (part) part->Release();
  }
}

TEST_F(ExportScripting, SettingsStoredAndReadBack) {
  tool->SetActiveModule(CLSID_QVTestExchange);
  tool->SetTargetPath(u"/out/tables");
  qvtest::Doc out("<export2011/>");
  const WCHAR *path[] = {u"export2011", nullptr, nullptr};
  IQVXmlNode *element = nullptr;
  ASSERT_EQ(XmlFindNode(out.doc, nullptr, path, 3, &element, FALSE), S_OK);
  ASSERT_EQ(tool->SaveStore(out.doc, element, 0), S_OK);
  element->Release();
  std::string saved = out.Save();
  // The class id is stored as text, in braces and with capital letters.
  EXPECT_NE(saved.find("\"active\">{6E1D1A52-3B7C-4F0E-9A11-2C5D7E90413A}<"), std::string::npos) << saved;
  // A fresh tool is loaded from the saved text, so the values checked below can come from nowhere
  // else.
  iQVDataExport *again = new iQVDataExport;
  qvtest::Doc in(saved);
  ASSERT_EQ(XmlFindNode(in.doc, nullptr, path, 3, &element, FALSE), S_OK);
  ASSERT_EQ(again->LoadStore(in.doc, element, 0), S_OK);
  element->Release();
  EXPECT_TRUE(IsEqualGuid(again->ActiveModule(), CLSID_QVTestExchange));
  EXPECT_EQ(std::u16string(again->TargetPath()), u"/out/tables");
  again->Release();
}

// ---- end to end ----

class ExportHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once for each suite built on this fixture. The handles are static and tested first, so
    // a further suite uses the modules already loaded.
    if (!exporter) exporter = LoadLibraryW(u"QVDataExport.dll");
    if (!exchange) exchange = LoadLibraryW(u"QVTestExchange.dll");
  }
  static PFN_GETCLASSOBJECT Entry(HMODULE module) {
    return reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  }
  void SetUp() override {
    ASSERT_NE(exporter, nullptr);
    ASSERT_NE(exchange, nullptr);
    host = new xtest::CExportHost;
    run = NewRun();
    host->SetRun(run);
    IUnknown *module = nullptr;
    // The entry is called with a null class id and directly gives the object with the wanted
    // interface, with no class factory in between.
    ASSERT_EQ(Entry(exchange)(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&module)), S_OK);
    host->Add(module);
    module->Release();
    // The recorder is asked for separately and is not taken from the module added to the host.
    // What it reads or sets nevertheless applies to exports made through that module.
    ASSERT_EQ(Entry(exchange)(GUID_NULL, IID_ITableDataSave, reinterpret_cast<void **>(&recorder)), S_OK);
    ASSERT_EQ(Entry(exporter)(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
    ASSERT_EQ(plugIn->SetHost(UnkOf(host)), S_OK);
    ASSERT_EQ(plugIn->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped half way, hence the null checks. The plug-in is
    // detached from the host before either is released.
    if (dispatch) dispatch->Release();
    if (plugIn) {
      plugIn->SetHost(nullptr);
      plugIn->Release();
    }
    if (recorder) recorder->Release();
    if (run) run->Release();
    if (host) host->Release();
  }
  std::u16string Recorded() {
    WCHAR buffer[2048];
    // The size goes in and comes back in bytes, while the string below is built from characters of
    // two bytes each.
    ULONG size = sizeof(buffer);
    if (recorder->GetValue(TESTEXCHANGE_RECORD, buffer, &size) != S_OK) return u"(none)";
    return std::u16string(buffer, size / 2);
  }
  DWORD Saves() {
    // The counter runs on from test to test, so the tests compare it with its value before the
    // export and not with a fixed number.
    DWORD saves = 0;
    ULONG size = sizeof(saves);
    recorder->GetValue(TESTEXCHANGE_SAVES, &saves, &size);
    return saves;
  }
  bool DoExport(const char16_t *clsid) {
    VARIANT result;
    // Without a class id the method is called with no argument at all, and the module chosen
    // earlier is used.
    HRESULT hr = clsid ? CallText(dispatch, u"DoExport", DISPATCH_METHOD, clsid, &result)
                       : Call(dispatch, IdOf(dispatch, u"DoExport"), DISPATCH_METHOD, nullptr, &result);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    return result.boolVal == VARIANT_TRUE;
  }

  static HMODULE exporter, exchange;
  xtest::CExportHost *host = nullptr;
  xtest::CProjectRun *run = nullptr;
  IPlugIn *plugIn = nullptr;
  IDispatch *dispatch = nullptr;
  ITableDataSave *recorder = nullptr;
};
HMODULE ExportHost::exporter = nullptr;
HMODULE ExportHost::exchange = nullptr;

TEST_F(ExportHost, DoExportWritesThreeRowsOfTheDefaultColumnsThenTheTargetAlone) {
  DWORD before = Saves();
  EXPECT_TRUE(DoExport(u"{6E1D1A52-3B7C-4F0E-9A11-2C5D7E90413A}"));
  EXPECT_EQ(Saves(), before + 1);
  EXPECT_EQ(Recorded(),
            u"source\ttarget\t#\tmatch\tpath\tfile\n"
            u"Eins\tOne\t1\t\t/proj/docs\tdoc.ttx\n"
            u"Zwei\tTwo\t2\t100 %\t/proj/docs\tdoc.ttx\n"
            u"Drei\tThree\t3\t85 %\t/proj/docs\tdoc.ttx\n");

  IDispatch *item = Item(dispatch, u"0");
  ASSERT_NE(item, nullptr);
  VARIANT value;
  // As soon as one column is defined, the six defaults no longer apply and the target stands
  // alone.
  ASSERT_EQ(CallText(item, u"Index", DISPATCH_PROPERTYPUT, u"target", &value), S_OK);
  item->Release();
  EXPECT_TRUE(DoExport(nullptr));  // the active module stays
  EXPECT_EQ(Recorded(), u"target\nOne\nTwo\nThree\n");
  // Each export starts the project run anew.
  EXPECT_EQ(run->runs.load(), 2);
}

TEST_F(ExportHost, ModuleThatIsNotInstalledGivesFalseAndWritesNothing) {
  DWORD before = Saves();
  EXPECT_FALSE(DoExport(u"{00000000-1111-2222-3333-444444444444}"));
  EXPECT_EQ(Saves(), before);
  // The module is looked up before the project is started, so an unknown class id costs no run.
  EXPECT_EQ(run->runs.load(), 0);
}

// An export that wrote no table answers false to the script and a failure to the command.
struct NO_TABLE_CASE {
  const char *name;
  HRESULT saveAnswer;  // what the exchange module's save answers
  bool offered;        // the module offers a table-save object
  bool run;            // the host offers the project run
  bool saved;          // the module's save was reached
};

// ExportHost is already a gtest fixture, so the parameter comes in through the interface class;
// TestWithParam would add a second Test base.
class NoTable : public ExportHost, public ::testing::WithParamInterface<NO_TABLE_CASE> {
 protected:
  void Answer(HRESULT saveAnswer, bool offered) {
    DWORD offer = offered ? 1 : 0;
    // Both settings are four bytes wide, the size given here, and stay in force until they are set
    // again.
    ASSERT_EQ(recorder->SetValue(TESTEXCHANGE_SAVERESULT, &saveAnswer, 4), S_OK);
    ASSERT_EQ(recorder->SetValue(TESTEXCHANGE_OFFERSAVE, &offer, 4), S_OK);
  }
  void TearDown() override {
    // Puts the normal answers back for the tests that follow. This must come before the base
    // TearDown, which releases the recorder.
    Answer(S_OK, true);
    ExportHost::TearDown();
  }
};

TEST_P(NoTable, GivesFalseAndAFailedCommand) {
  const NO_TABLE_CASE &c = GetParam();
  Answer(c.saveAnswer, c.offered);
  if (!c.run) host->SetRun(nullptr);
  DWORD before = Saves();
  EXPECT_FALSE(DoExport(u"{6E1D1A52-3B7C-4F0E-9A11-2C5D7E90413A}"));
  // Compared before the command below is carried out, since that may reach the module's save once
  // more.
  EXPECT_EQ(Saves(), before + (c.saved ? 1 : 0));
  ICommandStateHandler2 *command = nullptr;
  ASSERT_EQ(plugIn->QueryInterface(IID_ICommandStateHandler2, reinterpret_cast<void **>(&command)), S_OK);
  EXPECT_TRUE(FAILED(command->HandleCommand(0, nullptr)));
  command->Release();
}

// In the first case the save is reached and fails, so the counter rises by one. In the other two
// the export ends earlier, for want of a save object or of a project run, and the counter stays.
INSTANTIATE_TEST_SUITE_P(Cases, NoTable,
                         ::testing::Values(NO_TABLE_CASE{"TheModulesSaveFails", STG_E_WRITEFAULT, true, true, true},
                                           NO_TABLE_CASE{"TheModuleOffersNoSave", S_OK, false, true, false},
                                           NO_TABLE_CASE{"TheHostOffersNoProjectRun", S_OK, true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
