// QVXlsSource loaded by name as the host loads it, over a workbook written through the office
// stand-in: split rows, searches, filters run by QVScriptFilter beside it, an edit and added
// records written back when the plug-in goes, and no workbook made for a missing file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include <win32/com.h>
#include <win32/error.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "plugin.h"
#include "update.h"
#include "settings/xmlprops.h"
#include "support/test_env.h"
#include "workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace xlstest;

// Drives the built plug-in through its COM interfaces alone, as a host would: class factory,
// plug-in, IExchangeData, and from there the record sets OpenSource gives out. Settings take a
// second path: this function gets an XML document from the QVXmlDom module, or null if that fails,
// and LoadSaveOption passes it to the plug-in's property page. Edits reach the workbook when the
// plug-in is released, so a test must let go of its record sets, exchange and plugin before it
// looks at the file.
IQVXmlDocument *NewSettingsDocument() {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVXmlDom.dll").c_str());
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *doc = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc)))) return nullptr;
  return doc;
}

// Holds one plug-in, with plugin and exchange as two references to it. A test that releases them
// early must set both to null, or TearDown releases them a second time.
class XlsModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value from the surrounding environment would otherwise carry over into the test.
    unsetenv("QUORVIX_OFFICE");
    // SUCCEEDED also takes S_FALSE, the answer when the thread is already initialised. That call
    // counts too and is balanced by the CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    NoConverter();
    // Loaded once for the process, as the host keeps its plug-in modules.
    static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVXlsSource.dll").c_str());
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    IClassFactory *factory = nullptr;
    ASSERT_EQ(get(CLSID_QVXlsSource, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
    // The factory is needed for one object only; the plug-in lives on without it.
    factory->Release();
    ASSERT_EQ(plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange)), S_OK);
    folder = qvtest::FreshFolder("xlsmodule");
    file = folder / "terms.xlsx";
    heap = new iMallocHeap;
  }
  void TearDown() override {
    if (exchange) exchange->Release();
    if (plugin) plugin->Release();
    heap->Release();
    // Last, after the interfaces are released, since COM must still be up while they go.
    CoUninitialize();
  }
  // The plug-in's settings with "saveopt" = option, loaded through its page.
  void LoadSaveOption(int option) {
    IQVXmlDocument *document = NewSettingsDocument();
    ASSERT_NE(document, nullptr);
    IQVXmlNode *top = nullptr, *element = nullptr;
    ASSERT_EQ(document->GetRoot(&top), S_OK);
    ASSERT_EQ(document->CreateElement(u"qvxlsex", top, &element), S_OK);
    CXmlProps props;
    ASSERT_EQ(props.WriteInt(document, element, u"saveopt", option), S_OK);
    IPropertyPage *page = nullptr;
    ASSERT_EQ(plugin->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    // The page takes the document first and the settings element second.
    IUnknown *objects[] = {document, element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    IPropertyValidate *validate = nullptr;
    ASSERT_EQ(page->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
    // SetObjects only hands the objects over; the option is read from the element here.
    EXPECT_EQ(validate->LoadValues(), S_OK);
    // The page lets go of the document and element before they are released below.
    page->SetObjects(0, nullptr);
    validate->Release();
    page->Release();
    element->Release();
    top->Release();
    document->Release();
  }
  // Calls a getter that allocates from heap, then copies and frees the text. Any result other than
  // S_OK gives "(none)", so a missing value can be told from an empty one.
  std::u16string Text(const std::function<HRESULT(WCHAR **, ULONG *)> &get) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (get(&text, &length) != S_OK) return u"(none)";
    // Built from the returned length, without relying on a closing zero.
    std::u16string out(text, length);
    heap->Free(text);
    return out;
  }
  // Reads one field of every record and moves the set's position as it goes.
  std::vector<std::u16string> Column(IRecordSetQV *records, LONG field) {
    std::vector<std::u16string> values;
    ULONG count = 0;
    records->GetRecordCount(&count);
    for (ULONG i = 0; i < count; ++i) {
      IRecordQV *record = nullptr;
      // A failure cuts the list short, so the caller's comparison fails instead of the loop going
      // on.
      if (records->MoveTo(i) != S_OK || records->GetRecord(&record) != S_OK) break;
      values.push_back(Text([&](WCHAR **t, ULONG *n) { return record->GetValue(field, heap, t, n); }));
      record->Release();
    }
    return values;
  }
  // Gives null when the open fails. The failure is recorded but the test goes on, so a caller has
  // to check before using the result.
  IRecordSetQV *Open(const std::u16string &connection) {
    IRecordSetQV *records = nullptr;
    EXPECT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK)
        << qv::ToUtf8(connection);
    return records;
  }
  // A record of the given values appended through the view (its fields grow on first asking).
  void Append(IRecordSetQV *records, const std::vector<std::u16string> &values) {
    IRecordQV *record = nullptr;
    ASSERT_EQ(records->NewRecord(&record), S_OK);
    WCHAR *none = nullptr;
    ULONG length = 0;
    // Asks for the last field first so that the record has room for all values: with two values it
    // asks for field 1. Whether a text comes back does not matter; one that does is freed.
    if (record->GetValue(LONG(values.size()) - 1, heap, &none, &length) == S_OK) heap->Free(none);
    for (size_t k = 0; k < values.size(); ++k)
      ASSERT_EQ(record->SetValue(LONG(k), values[k].c_str(), ULONG(values[k].size())), S_OK);
    EXPECT_EQ(records->UpdateRecord(record), S_OK);
    record->Release();
  }
  IPlugIn *plugin = nullptr;
  IExchangeData *exchange = nullptr;
  IMalloc *heap = nullptr;
  fs::path folder, file;
};

TEST_F(XlsModule, IdentityAndFileTypes) {
  IPersist *persist = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVXlsSource));
  persist->Release();
  LONG order = 0;
  EXPECT_EQ(plugin->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  IExchangeDataFileBased *types = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IExchangeDataFileBased, reinterpret_cast<void **>(&types)), S_OK);
  EXPECT_EQ(Text([&](WCHAR **t, ULONG *n) { return types->GetExtension(0, heap, t, n); }), u"xls");
  EXPECT_EQ(Text([&](WCHAR **t, ULONG *n) { return types->GetExtension(1, heap, t, n); }), u"xlsx");
  WCHAR *text = nullptr;
  ULONG length = 0;
  // Index 2 is one past the two extensions; E_FAIL ends the list.
  EXPECT_EQ(types->GetExtension(2, heap, &text, &length), E_FAIL);
  EXPECT_EQ(types->GetExtension(0, nullptr, &text, &length), E_INVALIDARG);
  EXPECT_EQ(Text([&](WCHAR **t, ULONG *n) { return types->GetTypeName(heap, t, n); }), u"Excel file");
  types->Release();
  EXPECT_EQ(exchange->ChooseSource(nullptr, nullptr, nullptr, &text, &length), E_POINTER);
}

TEST_F(XlsModule, WorkbookEndToEnd) {
  WriteWorkbook(file, {{{u"en", u"de", u"note"},
                        {u"house", u"Haus", u"a"},
                        {u"tree;bush", u"Baum", u"b"},
                        {u"stone", u"Stein;Fels", u"c"}}});
  // With option 0 the changes are written to the file, as the comparison at the end shows.
  LoadSaveOption(0);
  const std::u16string connection = U16(file) + u"?ss=0,nr=0,sr=1,sep=;";
  IRecordSetQV *records = Open(connection);
  ASSERT_NE(records, nullptr);
  // The split rows follow the sheet's rows.
  EXPECT_EQ(Column(records, 0), (std::vector<std::u16string>{u"house", u"tree", u"stone", u"bush", u"stone"}));
  EXPECT_EQ(Column(records, 1), (std::vector<std::u16string>{u"Haus", u"Baum", u"Stein", u"Baum", u"Fels"}));
  EXPECT_EQ(Text([&](WCHAR **t, ULONG *n) { return records->GetFieldName(2, heap, t, n); }), u"note");
  IRecordSetQV *found = nullptr;
  // Finds both "stone" rows, the one from the sheet and the one the split of its target added.
  ASSERT_EQ(records->FindRecord(0, u"stone", nullptr, nullptr, &found), S_OK);
  std::vector<std::u16string> targets;
  // The loop's step releases each record before the next is fetched.
  for (IRecordQV *record = nullptr; found->GetNextRecord(&record) == S_OK; record->Release())
    targets.push_back(Text([&](WCHAR **t, ULONG *n) { return record->GetValue(1, heap, t, n); }));
  EXPECT_EQ(targets, (std::vector<std::u16string>{u"Stein", u"Fels"}));
  found->Release();
  // The search sorted the source; the view keeps its rows.
  EXPECT_EQ(Column(records, 0), (std::vector<std::u16string>{u"house", u"tree", u"stone", u"bush", u"stone"}));
  // No match is reported as S_FALSE, which is not a failure code, so callers must compare with
  // S_OK.
  EXPECT_EQ(records->FindRecord(0, u"sun", nullptr, nullptr, &found), S_FALSE);

  // The same text is the same source; filters make other sources.
  IRecordSetQV *again = Open(connection);
  EXPECT_EQ(Column(again, 0).size(), 5u);
  again->Release();
  // "bush" is dropped along with "tree", because the split copied the note "b" into its row.
  IRecordSetQV *narrowed = Open(connection + u",stf=note != \"b\"");
  EXPECT_EQ(Column(narrowed, 0), (std::vector<std::u16string>{u"house", u"stone", u"stone"}));
  narrowed->Release();
  IRecordSetQV *flagged = Open(connection + u",spr=note == \"a\"");
  // The flag is field 3, right after the sheet's three columns.
  EXPECT_EQ(Text([&](WCHAR **t, ULONG *n) { return flagged->GetFieldName(3, heap, t, n); }), u"SourceProhibited");
  EXPECT_EQ(Column(flagged, 3), (std::vector<std::u16string>{u"true", u"false", u"false", u"false", u"false"}));
  flagged->Release();

  // An edit of an existing row and two added records.
  ITableDataW *table = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  // Row 0 of the view is still "house" although the search above sorted the source.
  EXPECT_EQ(table->SetText(1, 0, u"Gebäude"), S_OK);
  table->Release();
  Append(records, {u"sun", u"Sonne", u"d"});
  // Two values for three columns; the third cell is empty in the saved workbook.
  Append(records, {u"moon", u"Mond"});
  records->Release();
  exchange->Release();
  exchange = nullptr;
  plugin->Release();  // the sources go with it and save
  plugin = nullptr;

  // Cells that were split keep their joined text in the file. The two split rows held rows 4 and 5
  // of the table; they are saved as blank rows, so the added records land in rows 6 and 7.
  Grid expected = {{u"en", u"de", u"note"},   {u"house", u"Gebäude", u"a"}, {u"tree;bush", u"Baum", u"b"},
                   {u"stone", u"Stein;Fels", u"c"}, {u"", u"", u""},          {u"", u"", u""},
                   {u"sun", u"Sonne", u"d"},  {u"moon", u"Mond", u""}};
  EXPECT_EQ(ReadWorkbook(file), expected);
}

TEST_F(XlsModule, AMissingWorkbookIsAnErrorAndNothingIsMade) {
  // Whatever the save choice and whatever is asked for, a term book that is not there opens
  // as an error, and releasing the plug-in writes no workbook.
  fs::path missing = folder / "new.xlsx";
  for (int option : {0, 1}) {
    LoadSaveOption(option);
    // Both a record set and the information interface are asked for, since neither may open a
    // missing file.
    for (const GUID *riid : {&IID_IRecordSetQV, &IID_IExchangeDataInfo}) {
      IUnknown *opened = nullptr;
      EXPECT_EQ(exchange->OpenSource((U16(missing) + u"?nr=0,sr=1").c_str(), *riid, reinterpret_cast<void **>(&opened)),
                HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
          << option;
      // The output must be null after the error, so that a caller has nothing to release.
      EXPECT_EQ(opened, nullptr);
      if (opened) opened->Release();
    }
  }
  // Saving happens as the plug-in goes, so the check for the file has to come after both releases.
  exchange->Release();
  exchange = nullptr;
  plugin->Release();
  plugin = nullptr;
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
