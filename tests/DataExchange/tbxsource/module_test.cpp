// QVTbxSource loaded by name as the host loads it: sources by connection text over the real
// TBX sample, search by term, one object per exact text, a missing file, and a script that
// prepares a connection through the plug-in's DataSource with a script filter factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/qvtest.h>
#include "objects/alloc.h"
#include "plugin.h"
#include "support/fakeprofile.h"
#include "support/script_env.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

// Search callback for FindRecord that answers 0 whatever texts it is handed, so its result does
// not depend on them. The search test therefore compares each found record's text with the wanted
// term itself.
int AcceptAll(const WCHAR *, const WCHAR *, void *) { return 0; }

// Joined as UTF-8 from the data folder given at build time and widened once, because connection
// texts are UTF-16. Tests that copy the file with std::filesystem turn the path back with ToUtf8.
std::u16string SamplePath() { return qv::FromUtf8(std::string(QV_TEST_DATA) + "/corpus/tbx/sdl_tbx.tbx"); }

// Loads from the build's binary folder by full path, so a module of the same name elsewhere on the
// search path is not picked up. The result is null when loading fails. Callers keep the handle in
// a function-local static, which loads the module once per process and leaves it loaded.
HMODULE Module(const char16_t *name) {
  return LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/" + name).c_str());
}

// Gives each test its own plug-in object, profile and heap, so that host state set by one test
// does not reach the next. The module handle is the one thing shared between them.
class TbxModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the load runs on the first SetUp and later tests reuse the handle. Objects from
    // earlier tests may have left code or data in the module, which therefore stays loaded.
    static HMODULE module = Module(u"QVTbxSource.dll");
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    // The exported entry point is asked for IID_IPlugIn directly, with GUID_NULL in place of a
    // class id. The reference it returns belongs to the fixture until TearDown.
    ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
    profile = new qvtest::FakeProfile;
    // Stored before SetHost, so the value is already there if the plug-in reads its profile while
    // being attached.
    profile->values[4] = 0x409;
    EXPECT_EQ(plugin->SetHost(profile), S_OK);
    LONG order = 0;
    EXPECT_EQ(plugin->GetOrder(&order), S_OK);
    EXPECT_EQ(order, 1000);
    // A second interface pointer with a reference of its own, which is why TearDown releases it
    // apart from plugin.
    ASSERT_EQ(plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange)), S_OK);
    heap = new iMallocHeap;
  }
  // The exchange interface goes first, then the plug-in is detached from its host with
  // SetHost(nullptr) before its own reference is dropped. The profile is released after that, so
  // the plug-in has been told to let go of it while it still exists.
  void TearDown() override {
    if (exchange) exchange->Release();
    if (plugin) {
      plugin->SetHost(nullptr);
      plugin->Release();
    }
    profile->Release();
    heap->Release();
  }
  // Reads a field as a string the test can compare. The record allocates the text from heap, so
  // the same heap must free it once it is copied. The copy uses the returned length, not a
  // terminator. A failing GetValue becomes "(none)", which then shows up in the failure message of
  // the comparison.
  std::u16string Value(IRecordQV *record, LONG field) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (record->GetValue(field, heap, &text, &length) != S_OK) return u"(none)";
    std::u16string value(text, length);
    heap->Free(text);
    return value;
  }
  // Finds a field's index by asking for the names in order until one matches. The first index
  // without a name ends the search, and the limit of 16 ends it even if names kept coming. With
  // fields en and de in that order, "de" gives 1; an unknown name gives -1, which callers check
  // before using the index.
  LONG Column(IRecordSetQV *records, const std::u16string &name) {
    for (LONG i = 0; i < 16; ++i) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (records->GetFieldName(i, heap, &text, &length) != S_OK) break;
      std::u16string field(text, length);
      // Freed before the comparison, so the early return on a match leaks nothing.
      heap->Free(text);
      if (field == name) return i;
    }
    return -1;
  }
  // COM requires QueryInterface for IID_IUnknown to give the same pointer for one object,
  // whichever interface it is asked through, so two results can be compared for object identity.
  // The reference is dropped at once: the pointer is for comparing, and the caller must still hold
  // the object.
  IUnknown *Identity(IUnknown *object) {
    IUnknown *unknown = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown));
    unknown->Release();
    return unknown;
  }

  // Each of these four pointers owns one reference, taken in SetUp and given back in TearDown.
  // Tests lend them out and must not release them.
  IPlugIn *plugin = nullptr;
  IExchangeData *exchange = nullptr;
  qvtest::FakeProfile *profile = nullptr;
  // Allocator handed to calls that return text. Whatever they allocate through it must be freed
  // through it.
  IMalloc *heap = nullptr;
};

// The real samples searched for an English term: every row of that term, with its translations.
TEST_F(TbxModule, SearchTheSamplesByEnglishTerm) {
  // One search: a file of the corpus, the target language that is also the name of its column, the
  // English term, and the translations expected over all matching rows.
  struct SearchCase {
    const char *name;
    std::string file;
    std::u16string target, term;
    std::vector<std::u16string> translations;  // sorted
  };
  // The first case has two German terms for one English term, so it expects two rows with the same
  // English text. The second expects a single row.
  const SearchCase cases[] = {
      {"sdl_two_german_synonyms", "sdl_tbx.tbx", u"de", u"accordion fold", {u"Harmonikafalz", u"Zickzackfalz"}},
      {"medtronic_french", "medtronic_TBX.tbx", u"fr", u"audible alert", {u"signal sonore"}},
  };
  for (const SearchCase &c : cases) {
    std::u16string path = qv::FromUtf8(std::string(QV_TEST_DATA) + "/corpus/tbx/" + c.file);
    // A connection text is the path, a question mark and comma-separated options. For the first
    // case it ends in "sdl_tbx.tbx?atn=de,asn=en": German as the target, English as the source
    // language.
    std::u16string connection = path + u"?atn=" + c.target + u",asn=en";
    IRecordSetQV *records = nullptr;
    ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK)
        << c.name;
    // Fields are named by language code, so the case's target string serves both in the connection
    // and as the column name.
    LONG en = Column(records, u"en"), target = Column(records, c.target);
    ASSERT_GE(en, 0) << c.name;
    ASSERT_GE(target, 0) << c.name;
    IRecordSetQV *found = nullptr;
    // The result is a second record set with its own reference. The original stays open, because
    // the identity check below still needs it.
    ASSERT_EQ(records->FindRecord(en, c.term.c_str(), AcceptAll, nullptr, &found), S_OK) << c.name;
    std::vector<std::u16string> translations;
    IRecordQV *record = nullptr;
    // Each record handed out carries a reference that the loop body must release. The first result
    // other than S_OK ends the loop.
    while (found->GetNextRecord(&record) == S_OK) {
      EXPECT_EQ(Value(record, en), c.term) << c.name;
      translations.push_back(Value(record, target));
      record->Release();
    }
    found->Release();
    // Sorted because the order of the found rows is not part of the expectation; the case lists
    // its translations in sorted order too.
    std::sort(translations.begin(), translations.end());
    EXPECT_EQ(translations, c.translations) << c.name;

    // The same text gives the same source.
    IRecordSetQV *again = nullptr;
    // The first record set is still referenced here. Had it been released, an equal address could
    // merely mean that memory was reused, and the identity check would prove nothing.
    ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&again)), S_OK);
    EXPECT_EQ(Identity(again), Identity(records)) << c.name;
    again->Release();
    records->Release();
  }
}

// Uses one connection text for two interfaces. While the file is absent, asking for records fails
// but asking for IPreparePack succeeds and still names the file.
TEST_F(TbxModule, MissingFileOpensOnlyAsPackagePlaceholder) {
  fs::path folder = qvtest::FreshFolder("tbxmodule");
  std::u16string missing = qv::FromUtf8((folder / "missing.tbx").string());
  std::u16string connection = missing + u"?atn=de,asn=en";
  // Starts as a non-null dummy, so the null check below shows that OpenSource cleared the pointer
  // on failure and did not just leave it alone.
  IRecordSetQV *records = reinterpret_cast<IRecordSetQV *>(1);
  EXPECT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), E_FAIL);
  EXPECT_EQ(records, nullptr);
  IPreparePack *pack = nullptr;
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IPreparePack, reinterpret_cast<void **>(&pack)), S_OK);
  WCHAR buffer[1024] = {};
  // Goes in as the buffer's capacity in characters and comes back as the length of the name. The
  // next comparison builds its string from that length, so a terminator counted by mistake would
  // make it fail.
  ULONG count = 1024;
  ASSERT_EQ(pack->GetFileName(0, buffer, &count), S_OK);
  EXPECT_EQ(std::u16string(buffer, count), missing);
  pack->Release();
  // The missing file was never registered: once it exists, the same text reads it.
  fs::copy_file(qv::ToUtf8(SamplePath()), folder / "missing.tbx");
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  // The number of rows is left open; more than zero is enough to show that the file was read this
  // time.
  ULONG rows = 0;
  EXPECT_EQ(records->GetRecordCount(&rows), S_OK);
  EXPECT_GT(rows, 0u);
  records->Release();
}

// A script builds the connection through DataSource with a script filter factory that drops
// the German synonym; Connect gives the registered source's table.
TEST_F(TbxModule, ScriptConnectsThroughDataSource) {
  static HMODULE filterModule = Module(u"QVScriptFilter.dll");
  ASSERT_NE(filterModule, nullptr);
  // The filter module exports the same kind of entry point as the plug-in, so its factory is
  // fetched in the same way.
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(filterModule, "DllGetClassObject"));
  IQVScriptFilterFactory *factory = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)), S_OK);
  // True for terms whose termType is something other than "synonym". Of the two German terms for
  // "accordion fold" it should drop Harmonikafalz and keep Zickzackfalz.
  const std::u16string expression = u"termType != \"synonym\"";
  // Bound to the target side, which is why the connection text below has to contain the "ttf="
  // option.
  ASSERT_EQ(factory->SetExpression(GUID_TargetTermFilter, expression.c_str(), -1), S_OK);

  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  // An item is put into the site first and then announced to the engine, because a script engine
  // resolves a named item by asking its site for the object.
  script.site->AddItem(u"TBX", plugin);
  script.site->AddItem(u"Filters", factory);
  ASSERT_EQ(script.engine->AddNamedItem(u"TBX", SCRIPTITEM_ISVISIBLE), S_OK);
  ASSERT_EQ(script.engine->AddNamedItem(u"Filters", SCRIPTITEM_ISVISIBLE), S_OK);
  std::u16string path = SamplePath();
  // The path ends up inside a double-quoted script literal, so backslashes and quotes need a
  // backslash in front. C:\data\t.tbx becomes C:\\data\\t.tbx; unescaped, the \t would turn into a
  // tab.
  std::u16string quoted;
  for (char16_t c : path) {
    if (c == u'\\' || c == u'"') quoted += u'\\';
    quoted += c;
  }
  ASSERT_EQ(script.Run(u"var ds = TBX.DataSource; ds.FileName = \"" + quoted +
                       u"\"; ds.SourceLanguage = \"en\"; ds.TargetLanguage = \"de\"; ds.FilterFactory = Filters;"),
            S_OK);
  EXPECT_EQ(script.EvalText(u"TBX.Name"), u"TBX file");
  // The object's text is its connection (the build's engine reads toString as a property
  // inside String(), so the member is called directly).
  const std::u16string text = script.EvalText(u"ds.toString()");
  // One character more than the path, so the comparison includes the question mark that starts the
  // options. Each option is then searched for separately, because the test does not fix their
  // order.
  EXPECT_EQ(text.substr(0, path.size() + 1), path + u"?");
  EXPECT_NE(text.find(u"atn=de"), std::u16string::npos);
  EXPECT_NE(text.find(u"asn=en"), std::u16string::npos);
  EXPECT_NE(text.find(u"ttf="), std::u16string::npos);

  VARIANT table;
  VariantInit(&table);
  ASSERT_EQ(script.Eval(u"ds.Connect()", &table), S_OK);
  // Either type will do, because IDispatch derives from IUnknown and both pointers share the
  // VARIANT's union. That makes punkVal valid in both cases.
  ASSERT_TRUE(table.vt == VT_UNKNOWN || table.vt == VT_DISPATCH);
  ITableDataW *data = nullptr;
  ASSERT_EQ(table.punkVal->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&data)), S_OK);
  int columns = 0, rows = 0;
  ASSERT_EQ(data->GetSize(&columns, &rows), S_OK);
  // Stays -1 when no column is titled "de", and the assertion then stops the test before the index
  // is used.
  int de = -1;
  for (int c = 0; c < columns; ++c)
    if (std::u16string(data->GetColumnTitle(c)) == u"de") de = c;
  ASSERT_GE(de, 0);
  // Collected over all rows, since the two terms could stand anywhere in the table.
  bool harmonika = false, zickzack = false;
  for (int r = 0; r < rows; ++r) {
    std::u16string cell = data->GetText(de, r);
    harmonika = harmonika || cell == u"Harmonikafalz";
    zickzack = zickzack || cell == u"Zickzackfalz";
  }
  EXPECT_FALSE(harmonika);  // the synonym
  // The other German term of the entry must survive. This tells a filter that drops single terms
  // from one that drops whole entries.
  EXPECT_TRUE(zickzack);
  // The registered source is that table: opening the formatted text gives the same object.
  ITableDataW *registered = nullptr;
  // The text came from ds.toString() and includes the filter option. The source is still held by
  // table and data while it is opened again, so equal identities mean one shared object.
  ASSERT_EQ(exchange->OpenSource(text.c_str(), IID_ITableDataW, reinterpret_cast<void **>(&registered)), S_OK);
  EXPECT_EQ(Identity(registered), Identity(data));
  registered->Release();
  data->Release();
  // Drops the reference Connect returned, which is separate from the one QueryInterface gave to
  // data.
  VariantClear(&table);
  factory->Release();
}

// Reads a combo box's entries in list order. CB_GETLBTEXT is not told the size of the buffer, so
// entries must fit 256 characters with their terminator. If the box answers CB_ERR, the count is
// -1, the loop does not run and the list stays empty.
std::vector<std::u16string> ComboTexts(HWND box) {
  std::vector<std::u16string> texts;
  LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    SendMessageW(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    texts.emplace_back(text);
  }
  return texts;
}

// The connection page: a typed path loads the file and lists its languages; a chosen language
// becomes the connection's; the extra field box lists the language's field types.
TEST_F(TbxModule, ConnectionPageFollowsTheControls) {
  fs::path folder = qvtest::FreshFolder("tbxpage");
  // The stream is a temporary, destroyed at the end of this statement. The file is therefore
  // flushed and closed before the page loads it. Its German term has a termType field and its
  // English term has none, which the last check of this test relies on.
  std::ofstream(folder / "page.tbx", std::ios::binary)
      << "<?xml version=\"1.0\"?><martif type=\"TBX\"><text><body><termEntry id=\"a\">"
         "<langSet xml:lang=\"en\"><tig><term>valve</term></tig></langSet><langSet xml:lang=\"de\"><tig>"
         "<term>Ventil</term><termNote type=\"termType\">fullForm</termNote></tig></langSet>"
         "</termEntry></body></text></martif>";
  std::u16string path = qv::FromUtf8((folder / "page.tbx").string());
  std::u16string start = qv::FromUtf8((folder / "start.tbx").string());
  // The page opens on a copy of the sample under another name, so a later connection naming
  // page.tbx must come from the typed path.
  fs::copy_file(qv::ToUtf8(SamplePath()), folder / "start.tbx");
  IPropertyPage *page = nullptr;
  std::u16string connection = start + u"?atn=de,asn=en";
  ASSERT_EQ(exchange->OpenSource(connection.c_str(), IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 400, 200};
  // Activate creates the page's window inside parent, so the controls can be looked up only after
  // it.
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  IOleWindow *ole = nullptr;
  HWND window = nullptr;
  // The page does not hand out its window directly; IOleWindow does. The interface can be released
  // at once, because the window belongs to the activated page.
  ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  ole->GetWindow(&window);
  ole->Release();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ComboTexts(GetDlgItem(window, 106)), (std::vector<std::u16string>{u"de", u"en"}));
  EXPECT_EQ(SendMessageW(GetDlgItem(window, 106), CB_GETCURSEL, 0, 0), 1);  // en
  // A typed path of an existing file is loaded.
  SetDlgItemTextW(window, 102, path.c_str());
  // WM_COMMAND carries the control id in the low word and the notification code in the high word.
  // SendMessageW returns only after the page has handled it, so the result can be checked straight
  // away.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(102, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(window, 102)));
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  // Asks the page for its connection anew on each call, so every comparison sees the state left by
  // the latest control message.
  auto current = [&] {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (info->GetConnection(heap, &text, &length) != S_OK) return std::u16string(u"(none)");
    std::u16string value(text, length);
    heap->Free(text);
    return value;
  };
  // Only the path has changed. The language pair chosen for the first file carries over to the new
  // one.
  EXPECT_EQ(current(), path + u"?atn=de,asn=en");
  // German chosen as the source language.
  HWND source = GetDlgItem(window, 106);
  // CB_SETCURSEL changes the selection without telling the parent window. The notification a
  // user's choice would cause is therefore sent by hand.
  SendMessageW(source, CB_SETCURSEL, 0, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(106, CBN_SELENDOK), reinterpret_cast<LPARAM>(source));
  EXPECT_EQ(current(), path + u"?atn=de,asn=de");
  // The extra field box enables the field types of the source language.
  CheckDlgButton(window, 104, BST_CHECKED);
  // CheckDlgButton likewise sets the mark without a notification, so the click is reported
  // separately.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 104)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 107)));
  // German is the source language by now. In page.tbx termType occurs under the German term alone,
  // so finding it here shows that the list followed the language change.
  std::vector<std::u16string> types = ComboTexts(GetDlgItem(window, 107));
  EXPECT_NE(std::find(types.begin(), types.end(), u"termType"), types.end()) << types.size();
  info->Release();
  // The page takes down its window while the parent still exists; the parent goes after it.
  page->Deactivate();
  DestroyWindow(parent);
  page->Release();
}

// The data-source object's connections: a missing file, two objects sharing one source, and a
// filter factory replaced by something that is none.
TEST_F(TbxModule, DataSourceConnections) {
  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  script.site->AddItem(u"TBX", plugin);
  ASSERT_EQ(script.engine->AddNamedItem(u"TBX", SCRIPTITEM_ISVISIBLE), S_OK);
  static HMODULE filterModule = Module(u"QVScriptFilter.dll");
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(filterModule, "DllGetClassObject"));
  IQVScriptFilterFactory *factory = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&factory)), S_OK);
  // An expression that lets every term through still counts as a filter, so "ttf=" is expected in
  // the text without any row being lost.
  ASSERT_EQ(factory->SetExpression(GUID_TargetTermFilter, u"true", -1), S_OK);
  script.site->AddItem(u"Filters", factory);
  // The test's reference ends here. The script uses the factory later through the site, which must
  // hold its own.
  factory->Release();
  ASSERT_EQ(script.engine->AddNamedItem(u"Filters", SCRIPTITEM_ISVISIBLE), S_OK);
  fs::path folder = qvtest::FreshFolder("tbxdatasource");
  std::u16string missing = qv::FromUtf8((folder / "missing.tbx").string());
  // The value of the last expression in code is the case's result. The cases share one engine, so
  // each uses its own variable names.
  struct ScriptCase {
    const char *name;
    std::u16string code, expected;
  };
  // In the first case Connect gives null and Error is empty, so the text is "true" and "|" with
  // nothing after it. In the second, assigning 5 leaves FilterFactory null and toString returns
  // the bare path, without a question mark or options.
  const ScriptCase cases[] = {
      {"missing_file_connects_to_null",
       u"var m = TBX.DataSource; m.FileName = P_MISSING; var t = m.Connect(); (t === null) + '|' + m.Error", u"true|"},
      {"no_factory_empties_the_expressions",
       u"var c = TBX.DataSource; c.FileName = P_SAMPLE; c.FilterFactory = Filters; var before = c.toString();"
       u"c.FilterFactory = 5; (c.FilterFactory === null) + '|' + (before.indexOf('ttf=') > 0) + '|' + c.toString()",
       u"true|true|" + SamplePath()},
  };
  // Makes a single-quoted script literal, so here it is the single quote, along with the
  // backslash, that gets escaped.
  auto quote = [](const std::u16string &path) {
    std::u16string quoted = u"'";
    for (char16_t c : path) {
      if (c == u'\\' || c == u'\'') quoted += u'\\';
      quoted += c;
    }
    return quoted + u"'";
  };
  // Must run before the cases, whose code refers to both variables.
  ASSERT_EQ(script.Run(u"var P_MISSING = " + quote(missing) + u", P_SAMPLE = " + quote(SamplePath()) + u";"), S_OK);
  for (const ScriptCase &c : cases) EXPECT_EQ(script.EvalText(c.code), c.expected) << c.name;

  // Two objects with one connection get the one registered source's table.
  ASSERT_EQ(script.Run(u"var a = TBX.DataSource, b = TBX.DataSource; a.FileName = P_SAMPLE; b.FileName = P_SAMPLE;"
                       u"a.SourceLanguage = 'en'; b.SourceLanguage = 'en'; a.TargetLanguage = 'de';"
                       u"b.TargetLanguage = 'de';"),
            S_OK);
  VARIANT first, second;
  VariantInit(&first);
  VariantInit(&second);
  ASSERT_EQ(script.Eval(u"a.Connect()", &first), S_OK);
  ASSERT_EQ(script.Eval(u"b.Connect()", &second), S_OK);
  ASSERT_TRUE(first.vt == VT_UNKNOWN || first.vt == VT_DISPATCH);
  ASSERT_TRUE(second.vt == VT_UNKNOWN || second.vt == VT_DISPATCH);
  // Both VARIANTs still hold their tables, so equal pointers mean one object and not an address
  // used twice.
  EXPECT_EQ(Identity(first.punkVal), Identity(second.punkVal));
  VariantClear(&first);
  VariantClear(&second);
}

// A script exports the sample's table through the plug-in's exporter: UTF-16 with the
// declaration first, every term pair back when the file is opened through the plug-in; an
// exporter made with `new` writes UTF-8 with GUID identifiers.
TEST_F(TbxModule, ScriptExportsTheSampleAndTheFileOpensAgain) {
  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  script.site->AddItem(u"TBX", plugin);
  ASSERT_EQ(script.engine->AddNamedItem(u"TBX", SCRIPTITEM_ISVISIBLE), S_OK);
  fs::path folder = qvtest::FreshFolder("tbxexportscript");
  // Turns a path into a single-quoted literal with backslashes and quotes escaped, for the three
  // paths below.
  auto quote = [](const std::u16string &path) {
    std::u16string quoted = u"'";
    for (char16_t c : path) {
      if (c == u'\\' || c == u'\'') quoted += u'\\';
      quoted += c;
    }
    return quoted + u"'";
  };
  std::u16string out = qv::FromUtf8((folder / "out.tbx").string());
  std::u16string guids = qv::FromUtf8((folder / "guids.tbx").string());
  ASSERT_EQ(script.Run(u"var P_SAMPLE = " + quote(SamplePath()) + u", P_OUT = " + quote(out) + u", P_GUIDS = " +
                       quote(guids) + u";"),
            S_OK);
  // The leading empty string makes the plus signs join text. Two LangSet results and one SaveTo
  // result of 1 read "111"; added as numbers they would give 3, and a single failure shows its
  // position.
  EXPECT_EQ(script.EvalText(u"var ds = TBX.DataSource; ds.FileName = P_SAMPLE; ds.SourceLanguage = 'en';"
                            u"ds.TargetLanguage = 'de'; var table = ds.Connect(); var x = TBX.Export;"
                            u"x.DataSource = table; '' + x.LangSet('en', 0x0409) + x.LangSet('de', 0x0407) +"
                            u" x.SaveTo(P_OUT)"),
            u"111");
  // Binary mode keeps the bytes as written; text mode could translate line ends inside UTF-16
  // data.
  std::ifstream in(folder / "out.tbx", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 12u);
  // FF FE is the UTF-16 byte order mark for little-endian text.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string start(10, u'\0');
  std::memcpy(start.data(), bytes.data() + 2, 20);
  EXPECT_EQ(start, u"<?xml vers");

  // Opens a file through the plug-in and collects its English-German pairs. A set is used because
  // row order and repeated pairs do not matter to the comparison. If a title occurs more than
  // once, the first column with it counts.
  auto pairs = [&](const std::u16string &file) {
    std::set<std::pair<std::u16string, std::u16string>> all;
    ITableDataW *data = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
    // returns a set. The null check below does the stopping.
    EXPECT_EQ(exchange->OpenSource((file + u"?atn=de,asn=en").c_str(), IID_ITableDataW,
                                   reinterpret_cast<void **>(&data)),
              S_OK);
    if (!data) return all;
    int columns = 0, rows = 0;
    data->GetSize(&columns, &rows);
    int en = -1, de = -1;
    for (int c = 0; c < columns; ++c) {
      std::u16string title = data->GetColumnTitle(c);
      if (title == u"en" && en < 0) en = c;
      if (title == u"de" && de < 0) de = c;
    }
    for (int r = 0; r < rows; ++r) all.emplace(data->GetText(en, r), data->GetText(de, r));
    data->Release();
    return all;
  };
  auto before = pairs(SamplePath()), after = pairs(out);
  // Guards the loop that follows, which would pass without checking anything if the sample gave no
  // pairs.
  EXPECT_GT(before.size(), 10u);
  // Checked one way: each pair of the sample must be in the export, while extra pairs in the
  // export would not fail the test.
  for (const auto &pair : before) EXPECT_TRUE(after.count(pair)) << qv::ToUtf8(pair.first);

  // Relies on x and table still being set from the earlier script. The new exporter starts without
  // definitions, so its data source and both languages are given again.
  EXPECT_EQ(script.EvalText(u"var y = new x(1, 1, 10); y.DataSource = table; '' + y.LangSet('en', 0x0409) +"
                            u" y.LangSet('de', 0x0407) + y.SaveTo(P_GUIDS)"),
            u"111");
  std::ifstream guidIn(folder / "guids.tbx", std::ios::binary);
  std::string utf8((std::istreambuf_iterator<char>(guidIn)), std::istreambuf_iterator<char>());
  // EF BB BF is the UTF-8 byte order mark.
  EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(utf8.find("encoding=\"utf-8\""), std::string::npos);
  // A GUID has 16 bytes, hence 32 hex digits, written here in lower case without hyphens or
  // braces. One matching entry is enough for the search.
  std::regex guid("<termEntry id=\"[0-9a-f]{32}\">");
  EXPECT_TRUE(std::regex_search(utf8, guid));
}

// Starting at -1 searches the whole list. The match covers the full entry but ignores case. A
// missing text gives CB_ERR, which is negative, so tests compare the result with 0.
int ComboFind(HWND box, const std::u16string &text) {
  return int(SendMessageW(box, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str())));
}

// The text of the selected entry, or "(none)" when nothing is selected, so a lost selection shows
// as a readable mismatch.
std::u16string ComboSelected(HWND box) {
  LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (at < 0) return u"(none)";
  WCHAR text[256] = {};
  SendMessageW(box, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// The export page: a column used for a langSet leaves the column box and comes back selected
// after its removal; the identifier box keeps the identifier column; valid only with a langSet.
TEST_F(TbxModule, ExportPageEditsTheDefinitions) {
  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  script.site->AddItem(u"TBX", plugin);
  ASSERT_EQ(script.engine->AddNamedItem(u"TBX", SCRIPTITEM_ISVISIBLE), S_OK);
  std::u16string quoted;
  for (char16_t c : SamplePath()) {
    if (c == u'\\' || c == u'\'') quoted += u'\\';
    quoted += c;
  }
  ASSERT_EQ(script.Run(u"var ds = TBX.DataSource; ds.FileName = '" + quoted +
                       u"'; ds.SourceLanguage = 'en'; ds.TargetLanguage = 'de'; var x = TBX.Export;"
                       u"x.DataSource = ds.Connect();"),
            S_OK);
  VARIANT exporter;
  VariantInit(&exporter);
  ASSERT_EQ(script.Eval(u"x", &exporter), S_OK);
  // The next step reads pdispVal, which is valid for this type.
  ASSERT_EQ(exporter.vt, VT_DISPATCH);
  IPropertyPage *page = nullptr;
  // The exporter object is its own page, so edits made in the controls can be checked through the
  // script's x.
  ASSERT_EQ(exporter.pdispVal->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  IPropertyValidate *validate = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 694, 496};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  IOleWindow *ole = nullptr;
  HWND window = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  ole->GetWindow(&window);
  ole->Release();
  ASSERT_NE(window, nullptr);
  HWND columns = GetDlgItem(window, 102), ids = GetDlgItem(window, 116), languages = GetDlgItem(window, 110);
  HWND langSets = GetDlgItem(window, 104);
  EXPECT_GE(ComboFind(columns, u"en"), 0);
  EXPECT_GE(ComboFind(ids, u"(auto)"), 0);
  EXPECT_GT(SendMessageW(languages, CB_GETCOUNT, 0, 0), 10);
  // No langSet is defined yet, so the page must not count as valid.
  EXPECT_EQ(validate->Validate(), S_FALSE);
  // Sends only the click notification, which would arrive even if the button were disabled. The
  // tests therefore check IsWindowEnabled on their own before clicking.
  auto click = [&](int id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(window, id))); };
  // Sets the selection and then reports it, since neither box type notifies its parent of a
  // programmatic change. The code also picks the message: LBN_SELCHANGE means a list box.
  // CBN_SELCHANGE has the same value, 1, so combo boxes must be used with CBN_SELENDOK here.
  auto choose = [&](HWND box, int at, UINT code) {
    SendMessageW(box, code == LBN_SELCHANGE ? LB_SETCURSEL : CB_SETCURSEL, WPARAM(at), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), code), LPARAM(box));
  };
  // en as a langSet of the first listed language.
  choose(columns, ComboFind(columns, u"en"), CBN_SELENDOK);
  EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(window, 108)), 2);  // the rename edit got the title
  choose(languages, 0, CBN_SELENDOK);
  // The add button becomes available once a column and a language are both chosen.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 105)));
  click(105);
  // A used column disappears from the identifier box as well, so it cannot serve as langSet and
  // identifier at once.
  EXPECT_LT(ComboFind(columns, u"en"), 0);
  EXPECT_LT(ComboFind(ids, u"en"), 0);
  EXPECT_EQ(SendMessageW(langSets, LB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(validate->Validate(), S_OK);
  // de as the identifier column stays listed in the identifier box only.
  choose(ids, ComboFind(ids, u"de"), CBN_SELENDOK);
  EXPECT_LT(ComboFind(columns, u"de"), 0);
  EXPECT_EQ(ComboSelected(ids), u"de");
  // Read through the script, which shows that the choice reached the exporter and not just the
  // control.
  EXPECT_EQ(script.EvalText(u"x.TermID()"), u"de");
  // Going back to automatic identifiers frees the column, and it must reappear in the column box.
  choose(ids, ComboFind(ids, u"(auto)"), CBN_SELENDOK);
  EXPECT_GE(ComboFind(columns, u"de"), 0);
  // Removing the langSet brings en back, selected.
  choose(langSets, 0, LBN_SELCHANGE);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 106)));
  click(106);
  EXPECT_EQ(ComboSelected(columns), u"en");
  EXPECT_EQ(SendMessageW(langSets, LB_GETCOUNT, 0, 0), 0);
  // With its last langSet gone the page is invalid again, as it was at the start.
  EXPECT_EQ(validate->Validate(), S_FALSE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 106)));
  // Shown just for the picture; the steps above work on a hidden window. The image also fixes the
  // state left by the removal, with en selected.
  ShowWindow(parent, SW_SHOWNOACTIVATE);
  page->Show(SW_SHOW);
  usertest::ExpectMatchesGolden(window, "tbx_export_page");
  page->Deactivate();
  DestroyWindow(parent);
  validate->Release();
  page->Release();
  VariantClear(&exporter);
}

}  // namespace
