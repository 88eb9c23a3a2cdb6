// QVCore.dll loaded by name as the main program loads it: the module object, its
// application with the plug-ins of a folder the profile names, the log, the shared
// profile, the registration and the running-object entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/tabledata.h>
#include <win32/oledrag.h>
#include <win32/menu.h>
#include <win32/user.h>
#include <cstring>
#include <win32/module.h>
#include <win32/shfolder.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/guid.h"
#include "objects/module.h"
#include "plugins/testplugin.h"
#include "support/regtree.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;
QV_DEFINE_GUID(kRunningClsid, 0x2FB1C06C, 0xFCD5, 0x4415, 0xBB, 0x42, 0xE8, 0x0D, 0x77, 0x60, 0x22, 0x0A);

// The log is UTF-16, so it is read as raw bytes, and searches in it must use the bytes of UTF-16
// text too.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The create flag makes the folder when it does not exist yet. SHGetFolderPathW takes no buffer
// size and expects room for MAX_PATH characters.
fs::path AppData() {
  WCHAR path[MAX_PATH] = u"";
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
  return qv::ToUtf8(path);
}

// The profile written in SetUpTestSuite names this same path, so the tests read the very file that
// the core writes.
fs::path LogPath() { return fs::path(qvtest::Home()) / "logs" / "core.log"; }
fs::path LanguageFolder() { return fs::path(qvtest::Home()) / "languages"; }

// The core as the main program has it: loaded by name, asked through its exports.
class Core : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The profile, the plug-in folder's name and the
  // language list must be on disk before anything is asked of the core, and all tests then share
  // the one loaded module and what it keeps between requests.
  static void SetUpTestSuite() {
    // The profile the core finds first: the plug-ins' folder and a log at level 30.
    fs::create_directories(AppData() / "Quorvix");
    // The language settings: a copy of the shipped list.
    fs::create_directories(LanguageFolder());
    fs::copy_file(QV_SOURCE_DIR "/language/data/languages.csv", LanguageFolder() / "languages.csv",
                  fs::copy_options::overwrite_existing);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the library is loaded. The log level is written as hexadecimal bytes with the lowest
    // first: 1E000000 stands for 0x0000001E, which is 30.
    std::ofstream(AppData() / "Quorvix" / "QVFront.xml")
        << "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"Binaries64\">" QV_TEST_PLUGIN_DIR
           "</Path><Path name=\"LanguageSettings\">"
        << LanguageFolder().string() << "</Path></page><page Name=\"Logging\"><LogLevel>1E000000</LogLevel><LogFile>"
        << LogPath().string() << "</LogFile></page></page></Common></config>";
    module = LoadLibraryW(u"QVCore.dll");
    get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  }
  // Runs after the last test. Each test releases its interfaces itself, because their code lies in
  // this module and cannot be called once it is unloaded.
  static void TearDownTestSuite() { FreeLibrary(module); }

  // The class id is always GUID_NULL, so the interface id alone selects what the core hands out.
  // The caller owns the returned reference and must release it; a failed request gives null.
  template <class I>
  I *Ask(REFIID riid) {
    I *out = nullptr;
    return SUCCEEDED(get(GUID_NULL, riid, reinterpret_cast<void **>(&out))) ? out : nullptr;
  }
  // Fits only exports that take no parameters and return an HRESULT, such as DllCleanUp and the
  // two registration functions.
  HRESULT CallExport(const char *name) { return ProcAs<HRESULT (*)()>(GetProcAddress(module, name))(); }

  static HMODULE module;
  static PFN_DLLGETCLASSOBJECT get;
};
HMODULE Core::module = nullptr;
PFN_DLLGETCLASSOBJECT Core::get = nullptr;

// A negative argument means that the member is called without one, so index 0 can still be passed.
// The HRESULT is not reported; callers judge by the text alone.
std::string TextOf(IDispatch *object, const WCHAR *member, int argument = -1) {
  CDispCall call(object, member);
  if (argument >= 0) call.AddInt(argument);
  String text;
  call.CallString(text);
  return qv::ToUtf8(text.Text());
}

TEST_F(Core, LoadsThePlugInsOfTheProfilesFolderAndLogs) {
  ASSERT_NE(get, nullptr);
  IDispatchEx *core = Ask<IDispatchEx>(IID_IDispatchEx);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(TextOf(core, u"Version"), "10.0.2019.64");
  // The start values differ from the expected answers, 0 against 1 and 7 against 0, so each check
  // also proves that the call wrote its result.
  INT unicode = 0, debug = 7;
  CDispCall(core, u"IsUnicode").CallInt(&unicode);
  CDispCall(core, u"IsDebug").CallInt(&debug);
  EXPECT_EQ(unicode, 1);
  EXPECT_EQ(debug, 0);

  CDispCall application(core, u"Application");
  ASSERT_EQ(application.CallGet(), S_OK);
  ASSERT_EQ(application.Result().vt, VT_DISPATCH);
  IUnknown *plugIns = nullptr;
  // The dispatch pointer stays with the call's result and is not released by the test. The
  // interface queried from it is a reference of its own, released further down.
  ASSERT_EQ(application.Result().pdispVal->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns)),
            S_OK);
  IDispatch *script = nullptr;
  ASSERT_EQ(plugIns->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
  UINT count = 0;
  // Without an argument EnumAll gives the number of plug-ins; with an index, as in the loop below,
  // it gives that plug-in's node.
  CDispCall(script, u"EnumAll").CallUInt(&count);
  EXPECT_EQ(count, 5u);
  std::vector<std::string> kinds;
  for (int i = 0; i < 5; ++i) {
    CDispCall node(script, u"EnumAll");
    node.AddInt(i);
    ASSERT_EQ(node.CallGet(), S_OK);
    ASSERT_EQ(node.Result().vt, VT_DISPATCH);
    // The kind comes from the node and the id from the collection, both for the same index i, so
    // the two enumerations must agree in their order for the joined text to match.
    kinds.push_back(TextOf(node.Result().pdispVal, u"TypeOf", 1) + " " + TextOf(script, u"EnumIDs", i));
  }
  WCHAR report[39], file[39];
  GuidToString(kTestReportClsid, report, 39);
  GuidToString(kTestFileClsid, file, 39);
  EXPECT_EQ(kinds[0], "ProcessSegments {45B82791-A828-483E-A13E-7BD61BBF120C}");  // the built-in segment filter
  EXPECT_EQ(kinds[1], "Report " + qv::ToUtf8(report));
  // Only the kind is compared here and in the next line: 12 and 15 are the lengths of
  // "ImportFilter" and "ProcessSegments", and the ids after them are left open.
  EXPECT_EQ(kinds[2].substr(0, 12), "ImportFilter");
  EXPECT_EQ(kinds[3].substr(0, 15), "ProcessSegments");
  EXPECT_EQ(kinds[4], "IProcessFile " + qv::ToUtf8(file));
  script->Release();
  plugIns->Release();
  core->Release();

  // The log: one byte-order mark, and the entries written through the host by the two
  // main plug-ins while the core loaded them.
  std::string log = ReadBytes(LogPath());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(0, 2), "\xFF\xFE");
  std::string line = qv::ToUtf8(kTestPluginLogLine);
  std::u16string wide = qv::FromUtf8(line);
  // The needle is the UTF-16 form of the line seen as bytes, two for each code unit, because the
  // log was read as bytes.
  std::string needle(reinterpret_cast<const char *>(wide.data()), wide.size() * 2);
  size_t entries = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++entries;
  // A lower bound, not an exact count, since the log is appended to and may already hold such
  // lines from an earlier load.
  EXPECT_GE(entries, 2u);
}

TEST_F(Core, OneProfileForEveryRequestNewAfterCleanUp) {
  IProfileW *first = Ask<IProfileW>(IID_IProfileW);
  IProfileW *second = Ask<IProfileW>(IID_IProfileW);
  ASSERT_NE(first, nullptr);
  // Compares the pointers themselves: both requests must return the same object, not just equal
  // settings.
  EXPECT_EQ(first, second);
  IUnknown *help = Ask<IUnknown>(IID_IHelpSystem);  // the profile's help service
  ASSERT_NE(help, nullptr);
  IProfileW *helpsProfile = nullptr;
  EXPECT_EQ(help->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&helpsProfile)), S_OK);
  EXPECT_EQ(helpsProfile, first);
  if (helpsProfile) helpsProfile->Release();
  help->Release();
  // The clean-up runs while the test still holds two references to the old profile. They keep that
  // object alive, so its address cannot be reused and the comparison with the third pointer below
  // is meaningful.
  EXPECT_EQ(CallExport("DllCleanUp"), S_OK);
  IProfileW *third = Ask<IProfileW>(IID_IProfileW);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, first);
  WCHAR folder[516];
  // Goes in as the room in the buffer, counted in characters, so it must match the array above.
  ULONG size = 516;
  EXPECT_EQ(third->GetPath(u"Binaries64", folder, &size), S_OK);  // read from the file again
  EXPECT_EQ(qv::ToUtf8(folder), QV_TEST_PLUGIN_DIR);
  first->Release();
  second->Release();
  third->Release();
}

TEST_F(Core, RegistersTheClassAndItsProgId) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  const std::u16string key = u"CLSID\\{DD9D0B43-0E74-4BE2-B592-C3BD015A4DCA}";
  WCHAR path[1024];
  GetModuleFileNameW(module, path, 1024);
  // Each entry is a key path below the class key, where the empty string is the class key itself,
  // or a value written as path, bar, name, equals sign and data. An empty name, as in "|=Quorvix",
  // is the key's default value.
  std::vector<std::string> expected = {
      "", "|=Quorvix", "InprocServer32", "InprocServer32|=" + qv::ToUtf8(path),
      "InprocServer32|ThreadingModel=Apartment", "Insertable", "MiscStatus", "MiscStatus|=0", "MiscStatus|1=0",
      "ProgID", "ProgID|=Quorvix", "Version", "Version|=1", "VersionIndependentProgID",
      "VersionIndependentProgID|=Quorvix", "Control", "Control|=Quorvix"};
  std::vector<std::string> tree = qvtest::ReadTree(HKEY_CLASSES_ROOT, key);
  // Both lists are sorted, so the order in which the registry lists its keys does not matter; a
  // missing or an additional entry still fails the comparison.
  std::sort(tree.begin(), tree.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u"Quorvix"),
            (std::vector<std::string>{"", "CLSID", "CLSID|={DD9D0B43-0E74-4BE2-B592-C3BD015A4DCA}"}));
  // Unregistering must remove both trees as a whole, the class key and the ProgID key.
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, key));
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix"));
}

TEST_F(Core, IsNotSafeForUntrustedCallersOrData) {
  IObjectSafety *safety = Ask<IObjectSafety>(IID_IObjectSafety);
  ASSERT_NE(safety, nullptr);
  // Both start at 1, so the zeros expected below must have been written by the call.
  DWORD supported = 1, enabled = 1;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                              INTERFACESAFE_FOR_UNTRUSTED_CALLER),
            E_FAIL);
  safety->Release();
}

TEST_F(Core, TheModuleObjectStandsOnceInTheRunningObjectTable) {
  IUnknown *running = nullptr;
  IFrameClient *client = Ask<IFrameClient>(IID_IFrameClient);  // lets its module object go at once
  ASSERT_NE(client, nullptr);
  // While only the frame client is held, the running object table has no entry for the class.
  EXPECT_NE(GetActiveObject(kRunningClsid, nullptr, &running), S_OK);
  client->Release();

  IDispatchEx *core = Ask<IDispatchEx>(IID_IDispatchEx);
  // Holding the module's dispatch interface is enough to make the entry appear. The object is
  // reached here through the table and not through the pointer above, and must answer with the
  // same version.
  ASSERT_EQ(GetActiveObject(kRunningClsid, nullptr, &running), S_OK);
  IDispatch *found = nullptr;
  ASSERT_EQ(running->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&found)), S_OK);
  EXPECT_EQ(TextOf(found, u"Version"), "10.0.2019.64");
  found->Release();
  running->Release();
  core->Release();
  // Set back to null because it still holds the pointer released above; otherwise the last check
  // could not tell whether the failed lookup left it empty.
  running = nullptr;
  EXPECT_NE(GetActiveObject(kRunningClsid, nullptr, &running), S_OK);  // no entry left behind
  EXPECT_EQ(running, nullptr);
}
}  // namespace

// ---- the table editor through the core's class factory ----

namespace {

// A memory stream holding the bytes (UTF-8 text here).
IStream *StreamOf(const std::string &bytes) {
  // CreateStreamOnHGlobal needs a movable block, so the bytes are copied through a lock that is
  // undone before the stream is made.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(global), bytes.data(), bytes.size());
  GlobalUnlock(global);
  IStream *stream = nullptr;
  // TRUE hands the memory block to the stream, which frees it on its last release. The caller
  // therefore has only the stream to release.
  CreateStreamOnHGlobal(global, TRUE, &stream);
  return stream;
}

// The stream's bytes read as UTF-16 (after the byte-order mark).
std::u16string SavedText(IStream *stream) {
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  // Writing has left the position at the end of the stream, so without this seek the read would
  // return nothing.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  // The mark is dropped only when it is there, so a comparison with the returned text does not
  // show whether the save wrote one.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return text;
}

}  // namespace

TEST_F(Core, TableEditorLoadsEditsFindsAndSaves) {
  IClassFactory *factory = Ask<IClassFactory>(IID_IClassFactory);
  ASSERT_NE(factory, nullptr);
  ITableEdit *edit = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITableEdit, reinterpret_cast<void **>(&edit)));
  // A non-null outer object is all it takes to ask for aggregation, so the editor itself serves as
  // one. The factory must refuse it.
  IUnknown *outer = reinterpret_cast<IUnknown *>(edit);
  void *refused = nullptr;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_ITableEdit, &refused));
  factory->Release();

  IStream *in = StreamOf("Key;Value\r\nb;2\r\na;1\r\nb;3\r\n");
  ASSERT_EQ(S_OK, edit->Load(in));
  in->Release();
  EXPECT_EQ(S_FALSE, edit->IsModified());
  int rows = 0;
  ASSERT_EQ(S_OK, edit->GetRowCount(&rows));
  // The stream has four lines, but the first holds the column names and does not count as a row.
  EXPECT_EQ(3, rows);

  int column = -1;
  ASSERT_EQ(S_OK, edit->FindOrAddColumn(u"Value", &column));
  EXPECT_EQ(1, column);
  ASSERT_EQ(S_OK, edit->FindOrAddColumn(u"value", &column));  // case differs: a new column
  EXPECT_EQ(2, column);
  // The added column alone already marks the table as modified.
  EXPECT_EQ(S_OK, edit->IsModified());
  int row = -1;
  ASSERT_EQ(S_OK, edit->AddRow(&row));
  // The new row goes to the end, so its index is the former row count, 3.
  EXPECT_EQ(3, row);
  // The column comes first and the row second: this fills column 0 of the row just added, which
  // the save below writes as "c;;".
  EXPECT_EQ(S_OK, edit->SetText(0, 3, u"c"));
  EXPECT_EQ(E_FAIL, edit->SetText(0, 3, u"c"));  // the same text changes nothing
  EXPECT_EQ(E_FAIL, edit->SetText(9, 0, u"x"));

  const WCHAR *found = nullptr;
  EXPECT_EQ(E_FAIL, edit->FindRow(u"b", 0, 1, &found));  // no sort column yet
  ASSERT_EQ(S_OK, edit->SortByColumn(0));
  // The second argument picks one of the rows whose sort column holds the text, counted from 0,
  // and the third names the column whose text is returned. Two rows hold "b", so 0 and 1 succeed
  // and 2 fails.
  ASSERT_EQ(S_OK, edit->FindRow(u"b", 0, 1, &found));
  // Copied at once, so the comparison below does not depend on how long the editor keeps the
  // returned text valid.
  std::u16string first = found;
  ASSERT_EQ(S_OK, edit->FindRow(u"b", 1, 1, &found));
  std::u16string second = found;
  // The order of rows with equal keys is left open, so either order of the values 2 and 3 is
  // accepted.
  EXPECT_TRUE((first == u"2" && second == u"3") || (first == u"3" && second == u"2"));
  EXPECT_EQ(E_FAIL, edit->FindRow(u"b", 2, 1, &found));
  EXPECT_EQ(E_INVALIDARG, edit->FindRow(u"b", 0, 7, &found));
  EXPECT_EQ(E_POINTER, edit->FindRow(u"b", 0, 1, nullptr));

  IMalloc *malloc = nullptr;
  CoGetMalloc(MEMCTX_TASK, &malloc);
  WCHAR *copy = nullptr;
  // The text is allocated with the allocator passed in, so it must be freed through the same one.
  // A null allocator is refused as an invalid argument, while a row that does not exist gives a
  // plain failure.
  ASSERT_EQ(S_OK, edit->GetText(1, 1, malloc, &copy));
  EXPECT_EQ(u"1", std::u16string(copy));
  malloc->Free(copy);
  EXPECT_EQ(E_INVALIDARG, edit->GetText(1, 1, nullptr, &copy));
  EXPECT_EQ(E_FAIL, edit->GetText(1, 9, malloc, &copy));
  malloc->Release();

  // Two empty rows at the end are dropped by the save, and by the table.
  ASSERT_EQ(S_OK, edit->AddRow(&row));
  ASSERT_EQ(S_OK, edit->AddRow(&row));
  IStream *out = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &out));
  ASSERT_EQ(S_OK, edit->Save(out, 1, 0, 0));
  // The rows come out as b, a, b, c, in the order of loading: sorting by column 0 has served the
  // search without moving any row. Cells that were never set are written as empty fields.
  EXPECT_EQ(u"Key;Value;value\r\nb;2;\r\na;1;\r\nb;3;\r\nc;;\r\n", SavedText(out));
  out->Release();
  ASSERT_EQ(S_OK, edit->GetRowCount(&rows));
  // The table had six rows before the save: three loaded, the one with "c" and two empty ones. The
  // save leaves four, and clears the modified state as well.
  EXPECT_EQ(4, rows);
  EXPECT_EQ(S_FALSE, edit->IsModified());
  // Rows that the save removed are no longer found through the old sort.
  ASSERT_EQ(S_OK, edit->FindRow(u"c", 0, 0, &found));

  ITableDataW *data = nullptr;
  ASSERT_EQ(S_OK, edit->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&data)));
  int columns = 0;
  ASSERT_EQ(S_OK, data->GetSize(&columns, &rows));
  EXPECT_EQ(3, columns);
  int enter = 0;
  ASSERT_EQ(S_OK, data->GetColumnInfo(-1, 12, &enter));
  EXPECT_EQ(104, enter);
  // The data interface is still held here. It must outlive the editor and answer without it: the
  // size request fails, and the text is an empty string and not null, which could not be compared
  // like this.
  edit->Release();
  EXPECT_EQ(E_FAIL, data->GetSize(&columns, &rows));  // the editor is gone
  EXPECT_EQ(std::u16string(u""), data->GetText(0, 0));
  data->Release();
}

TEST_F(Core, TableEditorFindRowSkipsRowsGoneSinceTheSort) {
  IClassFactory *factory = Ask<IClassFactory>(IID_IClassFactory);
  ASSERT_NE(factory, nullptr);
  ITableEdit *edit = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITableEdit, reinterpret_cast<void **>(&edit)));
  factory->Release();
  IStream *in = StreamOf("K\r\nz\r\nz\r\nz\r\nz\r\n");
  ASSERT_EQ(S_OK, edit->Load(in));
  in->Release();
  // The sort covers four rows. The second load leaves only one, and the table is not sorted again
  // before the search.
  ASSERT_EQ(S_OK, edit->SortByColumn(0));
  in = StreamOf("K\r\nz\r\n");
  ASSERT_EQ(S_OK, edit->Load(in));
  in->Release();
  const WCHAR *found = nullptr;
  EXPECT_EQ(S_OK, edit->FindRow(u"z", 0, 0, &found));
  // Only row 0 is left of the four, so there is no second match, although the sort was made when
  // rows 1 to 3 also held "z".
  EXPECT_EQ(E_FAIL, edit->FindRow(u"z", 1, 0, &found));
  edit->Release();
}

namespace {
// The popup of the menu bar that holds the item, null when none does.
HMENU PopupHolding(HMENU bar, UINT id) {
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    HMENU popup = GetSubMenu(bar, i);
    // A lookup by command also searches nested popups, so the result is the bar's own popup even
    // when the item lies deeper. GetSubMenu gives null for an entry that is no popup.
    if (popup && GetMenuState(popup, id, MF_BYCOMMAND) != static_cast<UINT>(-1)) return popup;
  }
  return nullptr;
}
// A state of 0 is an ordinary enabled item, so only -1, which comes back as an unsigned value,
// means that the item is absent.
bool HasItem(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1); }
}  // namespace

TEST_F(Core, TheMainMenuFollowsTheUserModeAndDropsEmptyToolSections) {
  IFrameClient *client = Ask<IFrameClient>(IID_IFrameClient);
  IProfileW *profile = Ask<IProfileW>(IID_IProfileW);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(profile, nullptr);
  IInternalDataChange *change = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change)), S_OK);
  EXPECT_EQ(client->GetMenu(nullptr), E_POINTER);
  struct Case {
    LONG mode;
    bool consistency;   // only the experts' menu has the entire-text consistency check
    bool registration;  // menus 1 and 3 have the file-type registration
  } cases[] = {{-1, false, true}, {7, false, true}, {0, false, false}, {2, false, false}, {3, true, true}};
  // The modes -1 and 7 lie outside the range of 0 to 3 and are expected to give a menu with the
  // registration but without the consistency check.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // The mode is set on the profile that all requests share, so the client, obtained beforehand,
    // must read it anew for each menu. The 4 is the size of a LONG in bytes.
    ASSERT_EQ(change->SetValue(QVPROF_USERMODE, &c.mode, 4), S_OK);
    HMENU menu = nullptr;
    ASSERT_EQ(client->GetMenu(&menu), S_OK);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(HasItem(menu, 115), c.consistency);
    EXPECT_EQ(HasItem(menu, 104), c.registration);
    EXPECT_TRUE(HasItem(menu, 201));
    // No tool plug-in and no extra tool: the "Extra tools" popup, the tools placeholder
    // and the separator before it are gone.
    EXPECT_FALSE(HasItem(menu, 400));
    EXPECT_FALSE(HasItem(menu, 500));
    HMENU settings = PopupHolding(menu, 301);
    ASSERT_NE(settings, nullptr);
    MENUITEMINFOW last{};
    last.cbSize = sizeof(last);
    last.fMask = MIIM_FTYPE;
    // TRUE makes the number a position and not a command id, so the count minus one is the last
    // entry. If a dropped section had left its separator behind, it would be found here.
    ASSERT_TRUE(GetMenuItemInfoW(settings, static_cast<UINT>(GetMenuItemCount(settings) - 1), TRUE, &last));
    EXPECT_FALSE(last.fType & MFT_SEPARATOR);
    // The menu belongs to the caller; destroying it destroys its popups too.
    DestroyMenu(menu);
  }
  change->Release();
  profile->Release();
  client->Release();
}

// The caption of this thread's window that the language settings command opened; closed
// with Cancel once seen.
std::u16string g_languageDialog;
BOOL CALLBACK CancelLanguageDialog(HWND window, LPARAM) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // TRUE goes on to the next window, which also passes over a dialog not yet visible; the next
  // timer tick looks again.
  if (std::u16string(text).rfind(u"Language settings", 0) != 0 || !IsWindowVisible(window)) return TRUE;
  g_languageDialog = text;
  // Posted and not sent, so the dialog handles Cancel in its own message loop after this callback
  // has returned.
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  return FALSE;
}
void CALLBACK LookForLanguageDialog(HWND, UINT, UINT_PTR, DWORD) {
  // Once a caption is stored, further ticks do nothing, so Cancel is posted only once.
  if (g_languageDialog.empty()) EnumThreadWindows(GetCurrentThreadId(), CancelLanguageDialog, 0);
}

TEST_F(Core, TheLanguageSettingsCommandOpensTheLanguageDialog) {
  IFrameClient *client = Ask<IFrameClient>(IID_IFrameClient);
  ASSERT_NE(client, nullptr);
  g_languageDialog.clear();
  // The command returns only after the dialog is closed, so the timer must be running first. Its
  // callback is dispatched by the dialog's message loop on this same thread. Without a window the
  // id passed in is ignored, and the returned one is needed to stop the timer.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, LookForLanguageDialog);
  EXPECT_EQ(S_OK, client->OnCommand(nullptr, 103));
  KillTimer(nullptr, timer);
  // Without a selected finding the first language of the list.
  EXPECT_EQ(u"Language settings - English (United States)", g_languageDialog);
  client->Release();
}

TEST_F(Core, RegistersTheLibrarysWindowClassForItsWindows) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  // The class is looked up under the library's module handle, not under that of the test program.
  EXPECT_TRUE(GetClassInfoExW(module, u"bWnd", &info));
}

namespace {
// The language database named by script goes to the core's language object and into the
// log; the object's own file is given back afterwards.
TEST_F(Core, ALanguageDatabaseNamedByScriptReachesTheLanguageObject) {
  IDispatchEx *core = Ask<IDispatchEx>(IID_IDispatchEx);
  ASSERT_NE(core, nullptr);
  CDispCall application(core, u"Application");
  ASSERT_EQ(application.CallGet(), S_OK);
  ASSERT_EQ(application.Result().vt, VT_DISPATCH);
  IDispatch *app = application.Result().pdispVal;
  IHostDepends *host = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  IUnknown *language = nullptr;
  ASSERT_EQ(host->QueryHostInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&language)), S_OK);
  host->Release();
  IDispatch *object = nullptr;
  ASSERT_EQ(language->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object)), S_OK);
  language->Release();
  // The language object is shared with the rest of the core, so its file name is remembered here
  // and put back at the end, or later users would keep the copy.
  const std::string before = TextOf(object, u"FileName");

  // The copy has the same content under another name, so only the name can show that the change
  // arrived.
  const fs::path copy = LanguageFolder() / "named-by-script.csv";
  fs::copy_file(LanguageFolder() / "languages.csv", copy, fs::copy_options::overwrite_existing);
  const std::u16string named = qv::FromUtf8(copy.string());
  CDispCall set(app, u"LanguageDB");
  set.AddString(named.c_str());
  EXPECT_EQ(set.Put(), S_OK);
  EXPECT_EQ(TextOf(object, u"FileName"), copy.string());
  EXPECT_EQ(TextOf(app, u"LanguageDB"), "");  // read, it is always empty
  std::u16string entry = u"set language db = \"" + named + u"\"";
  // The log holds UTF-16, so the entry is searched for as bytes, two for each code unit.
  std::string needle(reinterpret_cast<const char *>(entry.data()), entry.size() * 2);
  EXPECT_NE(ReadBytes(LogPath()).find(needle), std::string::npos);

  // An empty name means that the object had no file of its own, and then there is nothing to put
  // back.
  if (!before.empty()) {
    CDispCall back(object, u"FileName");
    const std::u16string original = qv::FromUtf8(before);
    back.AddString(original.c_str());
    EXPECT_EQ(back.Put(), S_OK);
  }
  object->Release();
  core->Release();
}
}  // namespace
