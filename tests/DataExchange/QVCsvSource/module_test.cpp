// QVCsvSource loaded by name as the host loads it: sources by connection text over a UTF-16
// word list, their records and titles, one object per exact text, edits written back, and a
// filter expression run by QVScriptFilter beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include <win32/icon.h>
#include <win32/proppage.h>
#include <win32/qvtest.h>
#include <win32/module.h>
#include <win32/user.h>
#include "objects/alloc.h"
#include "plugin.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

// Puts a byte order mark before the lines and CR LF after each. The length is given in bytes, two
// for every code unit, and the temporary stream closes the file before the call returns.
void WriteUtf16(const fs::path &path, const std::vector<std::u16string> &lines) {
  std::u16string text = u"\ufeff";
  for (const auto &line : lines) text += line + u"\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
}

// Returns the raw code units, byte order mark and line ends included, so expected texts have to
// begin with U+FEFF. A file that cannot be opened gives an empty text.
std::u16string ReadUtf16(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // The inner parentheses keep this from being read as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

class CsvModule : public ::testing::Test {
 protected:
  // Goes the host's way: exported entry point, class factory, plug-in, then its IExchangeData,
  // which is the reference the fixture keeps. A fatal failure here skips the test body, though
  // TearDown still runs.
  void SetUp() override {
    // Loaded once for the process, as the host keeps its plug-in modules.
    static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVCsvSource.dll").c_str());
    ASSERT_NE(module, nullptr);
    // The test reaches the module's classes through this exported function and COM interfaces
    // alone.
    auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    IClassFactory *factory = nullptr;
    ASSERT_EQ(get(CLSID_QVCsvSource, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    IPlugIn *plugin = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
    // The plug-in no longer needs the factory; further down the plug-in pointer is let go too,
    // once the exchange interface holds the object.
    factory->Release();
    LONG order = 0;
    EXPECT_EQ(plugin->GetOrder(&order), S_OK);
    EXPECT_EQ(order, 1000);
    ASSERT_EQ(plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange)), S_OK);
    plugin->Release();
    folder = qvtest::FreshFolder("csvmodule");
    file = folder / "terms.csv";
    // The rows count from 0 with the header line as row 0. So hr=1 takes "Begriff;Stand;Notiz" as
    // the headline and dr=2 makes "house" the first record.
    WriteUtf16(file, {u"Term;Status;Note", u"Begriff;Stand;Notiz", u"house;approved;a", u"tree;x;b",
                      u"stone;approved;c"});
    heap = new iMallocHeap;
  }
  void TearDown() override {
    // Null when SetUp stopped before the interface was there.
    if (exchange) exchange->Release();
    heap->Release();
  }
  std::u16string Path() { return qv::FromUtf8(file.string()); }
  // The name is allocated from the heap passed in, so it is copied by its length and then freed
  // there. An answer other than S_OK gives "(none)", which differs from an empty name.
  std::u16string FieldName(IRecordSetQV *records, LONG field) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (records->GetFieldName(field, heap, &text, &length) != S_OK) return u"(none)";
    std::u16string name(text, length);
    heap->Free(text);
    return name;
  }
  // Walks the set by its own position and so leaves it on the last record read. It stops at the
  // first record it cannot reach and leaves out a field it cannot read, so a failure shows as a
  // list that is too short.
  std::vector<std::u16string> Column(IRecordSetQV *records, LONG field) {
    std::vector<std::u16string> values;
    ULONG count = 0;
    records->GetRecordCount(&count);
    for (ULONG i = 0; i < count; ++i) {
      IRecordQV *record = nullptr;
      if (records->MoveTo(i) != S_OK || records->GetRecord(&record) != S_OK) break;
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(field, heap, &text, &length) == S_OK) values.emplace_back(text, length);
      heap->Free(text);
      record->Release();
    }
    return values;
  }
  IExchangeData *exchange = nullptr;
  IMalloc *heap = nullptr;
  fs::path folder, file;
};

TEST_F(CsvModule, SourcesByConnectionTextEndToEnd) {
  // Row 1 is the headline and row 2 the first record, which leaves "house", "tree" and "stone".
  std::u16string connection = Path() + u"?dr=2&hr=1";
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  EXPECT_EQ(Column(records, 0), (std::vector<std::u16string>{u"house", u"tree", u"stone"}));
  EXPECT_EQ(FieldName(records, 1), u"Status");  // the header line
  // The record set is an object of its own; every interface of the source comes through the
  // connection text.
  ITableDataW *table = nullptr;
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"Stand");  // the headline row
  // The same text gives the same object; a text that differs in case another one.
  IExchangeDataInfo *first = nullptr, *again = nullptr, *other = nullptr;
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IExchangeDataInfo, reinterpret_cast<void **>(&first)), S_OK);
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IExchangeDataInfo, reinterpret_cast<void **>(&again)), S_OK);
  // The file is the same and the part would mean the same, but the sources are kept by their exact
  // text.
  std::u16string upper = Path() + u"?DR=2&hr=1";
  ASSERT_EQ(exchange->OpenSource(upper.c_str(), IID_IExchangeDataInfo, reinterpret_cast<void **>(&other)), S_OK);
  // Compared while all three are still held, since the address of a released object could be used
  // again. All were asked for the same interface, so equal pointers mean the same object.
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  first->Release();
  again->Release();
  other->Release();
  // Edits in record numbers, written back as UTF-16 with ";".
  IExchangeDataCommand *command = nullptr;
  // The same connection text again, so the edit below goes to the source that the table and the
  // info came from.
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)),
            S_OK);
  IExchangeDataModify *modify = nullptr;
  ASSERT_EQ(command->GetObject(EXCHANGE_OBJECT_MODIFY, IID_IExchangeDataModify, reinterpret_cast<void **>(&modify)),
            S_OK);
  EXCHANGE_ROWS rows{};
  ASSERT_EQ(modify->FindRows(u"tree", nullptr, &rows), S_OK);
  // The field is named by the header line, "Note", not by the headline's "Notiz".
  EXPECT_EQ(modify->SetFieldValue(&rows, u"Note", u"checked"), S_OK);
  modify->Release();
  // The file is compared after this command, which makes the source write its pending change.
  ASSERT_EQ(command->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  // The rows before the first record, header and headline, come back as they were; of the records
  // just the third cell of "tree" differs.
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note\r\nBegriff;Stand;Notiz\r\nhouse;approved;a\r\ntree;x;checked\r\n"
                             u"stone;approved;c\r\n");
  command->Release();
  // The table and the record set were held through the edit and the write, so the source did not
  // have to go for its file to be saved.
  table->Release();
  records->Release();
}

// The filter expressions of the connection run through QVScriptFilter beside the module.
TEST_F(CsvModule, FilterExpressionOfTheConnection) {
  // Unescaped, the expression reads source.Status != "x". Its "=" has to be escaped because that
  // sign parts a name from its value in the connection text. "tree" has the status "x" and drops
  // out.
  std::u16string connection = Path() + u"?dr=2&stf=source.Status%20!%3D%20%22x%22";
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  EXPECT_EQ(Column(records, 0), (std::vector<std::u16string>{u"house", u"stone"}));
  // Field 3 follows the file's three columns; the computed field is offered although the
  // connection has no prohibited expression.
  EXPECT_EQ(FieldName(records, 3), u"SourceProhibited");
  records->Release();
}

// A file that does not open is not kept; close-all lets go of the sources held.
TEST_F(CsvModule, CacheKeepsOnlyOpenedSources) {
  std::u16string missing = qv::FromUtf8((folder / "missing.csv").string());
  IRecordSetQV *records = nullptr;
  // A missing file is no error of the call: the caller gets a usable record set without records.
  EXPECT_EQ(exchange->OpenSource(missing.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  ASSERT_NE(records, nullptr);
  // Starts at 9 so that the 0 below must come from the call.
  ULONG count = 9;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  records->Release();
  // The file appears under the same connection text. Had the failed source been kept, the next
  // call would still give no records.
  WriteUtf16(folder / "missing.csv", {u"Term", u"late"});
  ASSERT_EQ(exchange->OpenSource(missing.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  // Without a dr part the records start right after the header line, so "late" is the single one.
  EXPECT_EQ(Column(records, 0), (std::vector<std::u16string>{u"late"}));
  IExchangeDataCommand *command = nullptr;
  // Asked of the plug-in itself, not of a source, so the refresh command closes the sources it
  // holds.
  ASSERT_EQ(exchange->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  EXPECT_EQ(command->Execute(EXCHANGE_COMMAND_REFRESH, 0, 0), S_OK);
  command->Release();
  // A source still held by its caller lives on after close-all.
  EXPECT_EQ(Column(records, 0), (std::vector<std::u16string>{u"late"}));
  records->Release();
}

// The plug-in is a leaf node with the module icon, and makes empty objects of its kinds.
TEST_F(CsvModule, NodeIconAndNewObjects) {
  INode *node = nullptr;
  ASSERT_EQ(exchange->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  // A non-null marker: the call has to overwrite it.
  INode *other = reinterpret_cast<INode *>(1);
  ASSERT_EQ(node->GetRoot(&other), S_OK);
  EXPECT_EQ(other, node);
  // GetRoot hands the node itself back with a reference of its own, which has to be released
  // besides the one in node.
  other->Release();
  // The four steps share one signature, so they can be run through member pointers. With no
  // neighbour they clear the output as well as fail, and a null output pointer is refused first.
  for (auto step : {&INode::GetParent, &INode::GetNext, &INode::GetPrevious, &INode::GetFirstChild}) {
    other = reinterpret_cast<INode *>(1);
    EXPECT_EQ((node->*step)(&other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ((node->*step)(nullptr), E_POINTER);
  }
  // A real node is turned down as not implemented, a null one as a bad pointer, so the pointer is
  // looked at in AddNext before anything else.
  EXPECT_EQ(node->AddChild(node), E_NOTIMPL);
  EXPECT_EQ(node->AddNext(nullptr), E_POINTER);
  node->Release();

  IExtractIconW *icons = nullptr;
  ASSERT_EQ(exchange->QueryInterface(IID_IExtractIconW, reinterpret_cast<void **>(&icons)), S_OK);
  HICON large = nullptr, small = nullptr;
  // The sizes are packed in one value: 32 for the large icon in the low word, 16 for the small one
  // in the high word.
  ASSERT_EQ(icons->Extract(u"", 0, &large, &small, MAKELONG(32, 16)), S_OK);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  ICONINFO info{};
  BITMAP bits{};
  // GetIconInfo makes copies of the two bitmaps, which the caller deletes; the icons themselves
  // are destroyed separately.
  ASSERT_TRUE(GetIconInfo(large, &info));
  ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bits, &bits));
  EXPECT_EQ(bits.bmWidth, 32);  // the large size comes in the low word
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(large);
  DestroyIcon(small);
  // Both outputs may be null; the call then has nothing to deliver and still succeeds.
  EXPECT_EQ(icons->Extract(u"", 0, nullptr, nullptr, MAKELONG(32, 16)), S_OK);
  icons->Release();

  IObjectCapabilites *caps = nullptr;
  ASSERT_EQ(exchange->QueryInterface(IID_IObjectCapabilites, reinterpret_cast<void **>(&caps)), S_OK);
  // The answer is the part of the wanted bits that is granted. 0x1F gives 0x1D, without 0x02. 0x0F
  // gives 0x05: bit 0x08 is missing there, though it was granted when 0x10 was asked for as well.
  // If nothing is left, as for 0x02 alone, the result is S_FALSE.
  const struct {
    DWORD wanted, answer;
    HRESULT result;
  } masks[] = {{0x1F, 0x1D, S_OK}, {0x0F, 0x05, S_OK}, {0x02, 0, S_FALSE}, {0x10, 0x10, S_OK}};
  for (const auto &m : masks) {
    // Filled with other bits beforehand, so that the 0 of the S_FALSE case is seen to be written.
    DWORD got = 0xFFFF;
    EXPECT_EQ(caps->GetCapabilities(IID_IExchangeData, m.wanted, &got), m.result) << m.wanted;
    EXPECT_EQ(got, m.answer) << m.wanted;
  }
  DWORD got = 0;
  EXPECT_EQ(caps->GetCapabilities(IID_IRecordSetQV, 0x1F, &got), E_FAIL);
  EXPECT_EQ(caps->GetCapabilities(IID_IExchangeData, 0x1F, nullptr), E_POINTER);

  IExchangeData *second = nullptr;
  ASSERT_EQ(caps->CreateObject(nullptr, IID_IExchangeData, reinterpret_cast<void **>(&second)), S_OK);
  ASSERT_NE(second, nullptr);
  // Both objects are held here, so different pointers really mean two plug-ins.
  EXPECT_NE(second, exchange);  // its own plug-in with its own open sources
  second->Release();
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(caps->CreateObject(nullptr, IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  ULONG count = 9;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);  // nothing opened
  records->Release();
  ITableDataW *table = nullptr;
  ASSERT_EQ(caps->CreateObject(nullptr, IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  int columns = 9, rows = 9;
  EXPECT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 0);
  table->Release();
  IExchangeDataExport *exporter = nullptr;
  ASSERT_EQ(caps->CreateObject(nullptr, IID_IExchangeDataExport, reinterpret_cast<void **>(&exporter)), S_OK);
  // An export object works without a connection: clearing it before anything was opened succeeds.
  EXPECT_EQ(exporter->Clear(), S_OK);
  exporter->Release();
  void *none = reinterpret_cast<void *>(1);
  // The first argument is the outer object of an aggregation; a non-null one is refused and the
  // output cleared.
  EXPECT_EQ(caps->CreateObject(exchange, IID_IRecordSetQV, &none), E_NOINTERFACE);  // no aggregation
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(caps->CreateObject(nullptr, IID_IPersist, &none), E_NOINTERFACE);
  EXPECT_EQ(caps->CreateObject(nullptr, IID_IRecordSetQV, nullptr), E_POINTER);
  caps->Release();
}

// The export flavour is chosen only when a connection is opened the first time.
TEST_F(CsvModule, ExportFlavourForNewConnectionsOnly) {
  std::u16string connection = Path();
  IExchangeDataExport *exporter = nullptr;
  // This text is opened for the first time and asked for the export interface, so the source is
  // made in the export flavour.
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IExchangeDataExport, reinterpret_cast<void **>(&exporter)),
            S_OK);
  exporter->Release();
  // The added part makes it another connection text, hence another source, and this one is first
  // opened for reading.
  std::u16string plain = Path() + u"?dr=2";
  IRecordSetQV *records = nullptr;
  ASSERT_EQ(exchange->OpenSource(plain.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  records->Release();
  void *none = reinterpret_cast<void *>(1);
  // The source kept for this text has no export interface. It is not replaced by an export one:
  // the call fails and clears the output.
  EXPECT_EQ(exchange->OpenSource(plain.c_str(), IID_IExchangeDataExport, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

// A word list chosen in the file dialog comes back as its bare path; cancelling or choosing
// the current one gives nothing.
TEST_F(CsvModule, ChooseSourceGivesTheChosenFile) {
  const std::u16string path = Path();
  WCHAR *text = nullptr;
  ULONG length = 0;
  // A missing heap, or below a missing text pointer, is refused before any dialog comes up, which
  // is why no answer is queued yet.
  EXPECT_EQ(exchange->ChooseSource(nullptr, nullptr, nullptr, &text, &length), E_POINTER);
  EXPECT_EQ(exchange->ChooseSource(nullptr, heap, nullptr, nullptr, &length), E_POINTER);

  // The dialog takes its answer from a queue, so the answer has to be there before ChooseSource is
  // called.
  qvtest::ui::QueueFileDialogAnswer(path);
  ASSERT_EQ(exchange->ChooseSource(nullptr, heap, nullptr, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), path);
  heap->Free(text);
  // Reset after each use, because the checks for S_FALSE below expect a null text.
  text = nullptr;

  const std::u16string other = qv::FromUtf8((folder / "other.csv").string());
  WriteUtf16(folder / "other.csv", {u"Term"});
  qvtest::ui::QueueFileDialogAnswer(other);
  // The current connection carries a part besides the path; the choice is another file, so it
  // counts as new.
  const std::u16string current = path + u"?dr=2";
  ASSERT_EQ(exchange->ChooseSource(nullptr, heap, current.c_str(), &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), other);  // the bare path, without connection parts
  heap->Free(text);
  text = nullptr;

  // The answer names the same file as the current connection, which is reported like a cancelled
  // dialog.
  qvtest::ui::QueueFileDialogAnswer(path);
  EXPECT_EQ(exchange->ChooseSource(nullptr, heap, path.c_str(), &text, &length), S_FALSE);  // the current one
  EXPECT_EQ(text, nullptr);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(exchange->ChooseSource(nullptr, heap, nullptr, &text, &length), S_FALSE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0u);
  // Drops answers that were not used, so that a later test's dialog cannot take them.
  qvtest::ui::ClearCommonDialogAnswers();
}

// The plug-in's page: its title, the separator list, and new tables written with the choice.
TEST_F(CsvModule, PageChoosesTheSeparatorOfNewTables) {
  IPropertyPage *page = nullptr;
  ASSERT_EQ(exchange->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"CSV file");
  // GetPageInfo allocates the strings for its caller, and this frees them.
  FreePropPageInfo(&info);
  IObjectCapabilites *caps = nullptr;
  ASSERT_EQ(exchange->QueryInterface(IID_IObjectCapabilites, reinterpret_cast<void **>(&caps)), S_OK);
  // Makes a fresh export object and asks it for its separator, so the page's choice is checked by
  // its effect on new tables. The lambda uses caps by reference, so caps must not be released
  // before the last call.
  auto separatorOfNewTable = [&] {
    IExchangeDataExport *made = nullptr;
    EXPECT_EQ(caps->CreateObject(nullptr, IID_IExchangeDataExport, reinterpret_cast<void **>(&made)), S_OK);
    IExchangeDataCommand *command = nullptr;
    EXPECT_EQ(made->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
    LONG value = 0;
    ULONG size = sizeof value;
    EXPECT_EQ(command->GetValue(EXCHANGE_VALUE_SEPARATOR, &value, &size), S_OK);
    command->Release();
    made->Release();
    // The separator travels as a LONG; its value is the character code.
    return WCHAR(value);
  };
  EXPECT_EQ(separatorOfNewTable(), u';');

  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 300, 100};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  IOleWindow *ole = nullptr;
  HWND window = nullptr;
  // The page's window exists once Activate has run, and its controls are reached through this
  // handle.
  ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  ole->GetWindow(&window);
  ole->Release();
  HWND list = GetDlgItem(window, 202);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 4);
  WCHAR text[32] = {};
  SendMessageW(list, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"Tabulator");
  // Before any choice entry 0 is selected, in line with the ";" the new table had above.
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  // CB_SETCURSEL sends the parent no notification, so the page learns of the choice when Apply
  // runs.
  SendMessageW(list, CB_SETCURSEL, 1, 0);  // Comma
  page->Apply();
  EXPECT_EQ(separatorOfNewTable(), u',');
  // The page's window goes before the parent it was created in.
  page->Deactivate();
  DestroyWindow(parent);
  caps->Release();
  page->Release();
}

}  // namespace

namespace {

// The page of a script source of the module's plug-in, shown in a parent window.
class CsvSourcePage : public CsvModule {
 protected:
  // The page is deactivated while its parent window still exists, then the script source is
  // released, and the plug-in goes last in the base class. The pointers are tested because Show
  // may have stopped at any step.
  void TearDown() override {
    if (page) {
      page->Deactivate();
      page->Release();
    }
    if (script) script->Release();
    if (parent) DestroyWindow(parent);
    CsvModule::TearDown();
  }
  // A member of a script object: read, or written with an argument.
  static HRESULT Member(IDispatch *object, const WCHAR *name, VARIANT *value, bool write) {
    DISPID id = DISPID_UNKNOWN;
    // GetIDsOfNames takes pointers to non-const text, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    // An unknown member name ends here with the object's own error.
    if (FAILED(hr)) return hr;
    // A property put needs its new value as an argument named DISPID_PROPERTYPUT: one argument,
    // one of them named. A read passes no arguments and gets the value as the result, which the
    // caller then owns.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    if (write) params = DISPPARAMS{value, &put, 1, 1};
    return object->Invoke(id, IID_NULL, 0, write ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYGET, &params,
                          write ? nullptr : value, nullptr, nullptr);
  }
  // Opens the lines as the script source's file at the user level and shows its page.
  void Show(const std::vector<std::u16string> &lines, int level) {
    // Goes by way of the script objects: the plug-in's DataSource gives the source, then UserLevel
    // and FileName are written and PropertyPage is read. The level is set before the page is asked
    // for, so the page comes up with it.
    WriteUtf16(file, lines);
    IDispatch *plugin = nullptr;
    ASSERT_EQ(exchange->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&plugin)), S_OK);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(Member(plugin, u"DataSource", &value, false), S_OK);
    plugin->Release();
    ASSERT_EQ(value.vt, VT_DISPATCH);
    // The reference in the variant passes to the fixture; the variant is therefore not cleared,
    // and TearDown releases the object.
    script = value.pdispVal;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = level;
    ASSERT_EQ(Member(script, u"UserLevel", &number, true), S_OK);
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(Path().c_str());
    ASSERT_EQ(Member(script, u"FileName", &path, true), S_OK);
    VariantClear(&path);
    VARIANT pageObject;
    VariantInit(&pageObject);
    ASSERT_EQ(Member(script, u"PropertyPage", &pageObject, false), S_OK);
    ASSERT_EQ(pageObject.vt, VT_DISPATCH);
    // The page gets a reference of its own here, so clearing the variant afterwards does not end
    // it.
    ASSERT_EQ(pageObject.pdispVal->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    VariantClear(&pageObject);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 700, 400, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 640, 300};
    ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
    IOleWindow *ole = nullptr;
    ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
    ole->GetWindow(&window);
    ole->Release();
    // The tests address the controls through this window, so a null handle has to stop them here.
    ASSERT_NE(window, nullptr);
  }
  // The control's own visibility (the parent window itself is not shown).
  bool Shown(int id) { return (GetWindowLongPtrW(GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0; }
  std::vector<std::u16string> Items(int id) {
    HWND list = GetDlgItem(window, id);
    std::vector<std::u16string> items;
    for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
      // CB_GETLBTEXT has no argument for the room, so entries have to be shorter than 256 units.
      WCHAR text[256] = {};
      SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }
  // Chooses the item of a list as the user does (selection, then its end).
  void Choose(int id, int item) {
    HWND list = GetDlgItem(window, id);
    SendMessageW(list, CB_SETCURSEL, WPARAM(item), 0);
    // Selecting by message sends no notification, so the one a user's choice would cause is sent
    // by hand; without it the page would not react.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  }
  // The connection text as the page has it now, with the choices made so far. It is allocated from
  // the fixture's heap and freed there after copying.
  std::u16string Connection() {
    IExchangeDataInfo *info = nullptr;
    EXPECT_EQ(page->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
    WCHAR *text = nullptr;
    ULONG length = 0;
    EXPECT_EQ(info->GetConnection(heap, &text, &length), S_OK);
    info->Release();
    std::u16string connection(text, length);
    heap->Free(text);
    return connection;
  }
  IDispatch *script = nullptr;
  IPropertyPage *page = nullptr;
  HWND parent = nullptr, window = nullptr;
};

TEST_F(CsvSourcePage, UserLevelZeroShowsOnlyTheFile) {
  Show({u"Term;Status", u"house;approved"}, 0);
  for (int id : {12323, 2002, 2003}) EXPECT_TRUE(Shown(id)) << id;
  // Headline, first record and column role controls, 2004 to 2013, exist at level 0 but are
  // hidden.
  for (int id = 2004; id <= 2013; ++id) EXPECT_FALSE(Shown(id)) << id;
  WCHAR text[1024] = {};
  GetDlgItemTextW(window, 2002, text, 1024);
  EXPECT_EQ(std::u16string(text), Path());
}

TEST_F(CsvSourcePage, HeadlineAndFirstRecordLists) {
  std::vector<std::u16string> lines = {u"Term;Status"};
  // One header and 25 data rows, more than the lists take, so their limit of 10 entries shows.
  for (int i = 1; i <= 25; ++i) {
    std::string n = std::to_string(i);
    lines.push_back(u"t" + std::u16string(n.begin(), n.end()) + u";s");
  }
  Show(lines, 1);
  for (int id = 2004; id <= 2013; ++id) EXPECT_TRUE(Shown(id)) << id;
  std::vector<std::u16string> headlines = Items(2005);
  ASSERT_EQ(headlines.size(), 10u);
  EXPECT_EQ(headlines[0], u"Term;Status");
  // The headline list begins with row 0, the header, so entry numbers and row numbers agree.
  EXPECT_EQ(headlines[1], u"t1;s");
  std::vector<std::u16string> firsts = Items(2007);
  ASSERT_EQ(firsts.size(), 10u);
  // This list begins after the headline, so its entry 0 is row 1.
  EXPECT_EQ(firsts[0], u"t1;s");
  // Headline row 3 while the first record is 1: the first record becomes 4, listed after row 3.
  Choose(2005, 3);
  // The first record must lie below the headline: with hr=3 the old value 1 will not do and moves
  // to 3 + 1 = 4.
  EXPECT_EQ(Connection(), Path() + u"?hr=3&dr=4");
  firsts = Items(2007);
  ASSERT_FALSE(firsts.empty());
  EXPECT_EQ(firsts[0], u"t4;s");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  // A first record chosen below the headline stays where it was put.
  Choose(2007, 2);
  EXPECT_EQ(Connection(), Path() + u"?hr=3&dr=6");
}

TEST_F(CsvSourcePage, ColumnRolesAndValidation) {
  Show({u"Term", u"house"}, 1);
  // The entries show two cells joined by ";", and the sign stays when the second cell is missing.
  EXPECT_EQ(Items(2005), (std::vector<std::u16string>{u"Term;", u"house;"}));  // no second column
  EXPECT_EQ(Items(2009), (std::vector<std::u16string>{u"Term"}));
  IPropertyValidate *validate = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
  // Columns count from 0 and the file has column 0 alone, while the target role starts at 1.
  EXPECT_EQ(validate->Validate(), 1);  // the target column 1 is not there
  // List 2011 sets the target column; entry 0 gives it the same column as the source term, which
  // validates.
  Choose(2011, 0);
  EXPECT_EQ(validate->Validate(), 0);
  IExchangeDataCommand *command = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  LONG beyond = 5;
  // The value is taken without a range check. That column 5 does not exist comes out in the next
  // validation.
  EXPECT_EQ(command->SetValue(EXCHANGE_VALUE_SOURCE_COLUMN, &beyond, sizeof beyond), S_OK);
  EXPECT_EQ(validate->Validate(), 1);
  command->Release();
  EXPECT_EQ(validate->GetHint(nullptr), E_NOTIMPL);
  validate->Release();
}

}  // namespace

namespace {

// The plug-in's table-save object, as the data export tool asks for it: a source's table
// written by full name into a new file, tab-separated.
TEST_F(CsvModule, TableSaveWritesASourceTable) {
  IExchangeDataCommand *plugin = nullptr;
  ASSERT_EQ(exchange->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&plugin)), S_OK);
  ITableDataSave *save = nullptr;
  // The save object comes from the plug-in and not from a source; the table to write is handed to
  // it in Save.
  ASSERT_EQ(plugin->GetObject(EXCHANGE_OBJECT_TABLESAVE, IID_ITableDataSave, reinterpret_cast<void **>(&save)), S_OK);
  plugin->Release();
  ITableDataW *table = nullptr;
  ASSERT_EQ(exchange->OpenSource((Path() + u"?dr=2").c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  const std::u16string target = Path() + u".out.csv";
  // The length is in bytes, so two for each unit of the path.
  ASSERT_EQ(save->SetValue(TABLESAVE_FULLNAME, target.c_str(), ULONG(target.size() * 2)), S_OK);
  ASSERT_EQ(save->Save(table), S_OK);
  // The titles come from the header line. Row 1, "Begriff;Stand;Notiz", is missing because dr=2
  // starts the records after it and no headline row was named. The cells are separated by tabs
  // although the source file uses ";".
  EXPECT_EQ(ReadUtf16(file.string() + ".out.csv"),
            u"\ufeffTerm\tStatus\tNote\r\nhouse\tapproved\ta\r\ntree\tx\tb\r\nstone\tapproved\tc\r\n");
  table->Release();
  save->Release();
}

// The table editor of a source in its window: the spellings in the lists, the other columns
// in the widgets' grid, a command's status, and the file written when the page goes.
TEST_F(CsvModule, TableEditorPage) {
  // Opened without parts, so the records start at row 1 and "Begriff;Stand;Notiz" is the first of
  // them. This reference keeps the source alive for the whole test.
  IExchangeDataCommand *command = nullptr;
  ASSERT_EQ(exchange->OpenSource(Path().c_str(), IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(command->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  IExchangeDataCommand *values = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&values)), S_OK);
  const std::u16string sourceTerm = u"house", targetTerm = u"Heim";
  // Terms, languages and fonts are given before Activate, so the window is built with them in
  // place.
  EXPECT_EQ(values->SetValue(EXCHANGE_VALUE_SOURCE_TERM, sourceTerm.c_str(), ULONG(sourceTerm.size() * 2)), S_OK);
  EXPECT_EQ(values->SetValue(EXCHANGE_VALUE_TARGET_TERM, targetTerm.c_str(), ULONG(targetTerm.size() * 2)), S_OK);
  // Languages and fonts as the terminology pane gives them.
  const LONG english = 0x0409, german = 0x0407;
  EXPECT_EQ(values->SetValue(EXCHANGE_VALUE_SOURCE_LANGUAGE, &english, sizeof english), S_OK);
  EXPECT_EQ(values->SetValue(EXCHANGE_VALUE_TARGET_LANGUAGE, &german, sizeof german), S_OK);
  LOGFONTW font{};
  font.lfHeight = -15;
  // Values 9 and 10 carry the fonts of the two panes; the structure is passed with its full size.
  EXPECT_EQ(values->SetValue(9, &font, sizeof font), S_OK);
  EXPECT_EQ(values->SetValue(10, &font, sizeof font), S_OK);
  values->Release();
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"CSV edit");
  FreePropPageInfo(&info);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 900, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 800, 300};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  IWindow *own = nullptr;
  HWND window = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&own)), S_OK);  // the editor's only window part
  own->GetWindow(&window);
  own->Release();
  ASSERT_NE(window, nullptr);
  HWND sourceList = GetDlgItem(window, 104), grid = GetDlgItem(window, 115);
  ASSERT_NE(sourceList, nullptr);
  EXPECT_EQ(SendMessageW(sourceList, CB_GETCOUNT, 0, 0), 1);  // the typed term: no record has "house"
  WCHAR typed[32] = {};
  GetDlgItemTextW(window, 114, typed, 32);
  EXPECT_EQ(std::u16string(typed), targetTerm);
  ASSERT_NE(grid, nullptr);
  WCHAR className[32] = {};
  GetClassNameW(grid, className, 32);
  // A window of another class under the id 115 shows that the replacement took over the control's
  // id.
  EXPECT_NE(std::u16string(className), u"Static");  // the placeholder gave way to the grid
  // A new pair: the target term is added as a record; the status shows for 3 seconds.
  qvtest::ui::UseTestClock();
  // The click is sent as the notification the button itself would send; SendMessageW returns when
  // the page has handled it.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(112, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 112)));
  auto status = [&] {
    WCHAR text[64] = {};
    GetDlgItemTextW(window, 121, text, 64);
    return std::u16string(text);
  };
  EXPECT_EQ(status(), u"Target term added");
  // One millisecond short of 3000, so the status must still stand; the next step completes the
  // time. Pumping delivers the timer message, which moving the clock alone would not do.
  qvtest::ui::AdvanceClock(2999);
  qvtest::ui::Pump();
  EXPECT_EQ(status(), u"Target term added");
  qvtest::ui::AdvanceClock(1);
  qvtest::ui::Pump();
  EXPECT_EQ(status(), u"");
  qvtest::ui::UseRealClock();
  // A new source term typed and 106: the term is renamed in every record that held it (the
  // first record and the one just added).
  SetDlgItemTextW(window, 104, u"home");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(106, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 106)));
  EXPECT_EQ(status(), u"Term updated");
  // Ends the editor while command still holds the source. The changed file read below is thus
  // written by the editor's end and not by the release of the source.
  page->Deactivate();
  page->Release();
  DestroyWindow(parent);
  // The page's end wrote the changed table.
  EXPECT_EQ(ReadUtf16(file), u"\ufeffTerm;Status;Note\r\nBegriff;Stand;Notiz\r\nhome;approved;a\r\ntree;x;b\r\n"
                             u"stone;approved;c\r\nhome;Heim;\r\n");
  // Released after the file was compared. Both "house" rows had become "home" there, and the added
  // pair had an empty note, since no record matched it when it was shown.
  command->Release();
}

}  // namespace

namespace {

// A page site that records, at every status change, whether the page then validates.
class CValidatingSite final : public bUnk, public IPropertyPageSite {
 public:
  // The page pointer is borrowed without a reference, so the page has to outlive the site; a
  // counted one would make page and site hold each other.
  explicit CValidatingSite(IPropertyValidate *page) : page(page) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Answers for its own interface, with a reference for the caller, and leaves the others to the
    // base class.
    if (IsEqualGuid(riid, IID_IPropertyPageSite)) {
      *ppv = static_cast<IPropertyPageSite *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OnStatusChange(DWORD) override {
    // Validates inside the notification itself, so the entry tells what the page knew at that
    // moment and not what it knows when the test looks.
    valid.push_back(page->Validate() == S_OK);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  // S_FALSE tells the page that the site did not handle the key.
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  IPropertyValidate *page;
  std::vector<bool> valid;
};

}  // namespace

// A file chosen through the page's "..." is read before the page's site hears of the
// change, so a site that validates then sees the new file's columns.
TEST_F(CsvModule, SourcePageTellsItsSiteOfAChosenFileOnceItIsRead) {
  IPropertyPage *page = nullptr;
  IPropertyValidate *validate = nullptr;
  ASSERT_EQ(exchange->OpenSource(u"", IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  ASSERT_EQ(page->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
  // The starting point: the page does not validate yet, so a later true must come from the chosen
  // file.
  EXPECT_NE(validate->Validate(), S_OK) << "no file yet";
  auto *site = new CValidatingSite(validate);
  // Set before the page is activated, so that no status change escapes the site.
  page->SetPageSite(site);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 400};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  ole->GetWindow(&window);
  ole->Release();
  ASSERT_NE(window, nullptr);
  // Queued before the click, because the dialog opens and closes within the SendMessageW call
  // below.
  qvtest::ui::QueueFileDialogAnswer(Path(), IDOK, 1);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 2003)));
  ASSERT_FALSE(site->valid.empty());
  // Earlier notifications may have come too soon to validate; the last one counts, as it is what a
  // site acts on in the end.
  EXPECT_TRUE(site->valid.back()) << "the site's last look saw the chosen file";
  qvtest::ui::ClearCommonDialogAnswers();
  page->Deactivate();
  // The page lets go of the site before the test releases it, and the borrowed validate pointer is
  // released after the site.
  page->SetPageSite(nullptr);
  DestroyWindow(parent);
  site->Release();
  validate->Release();
  page->Release();
}
