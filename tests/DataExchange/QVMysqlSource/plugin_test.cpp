// The MySQL module's plug-in object, connection page and scripting data source in-process,
// against the private MariaDB server; and the plug-in object without the client library.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/module.h>
#include <win32/controls.h>
#include <win32/oleauto.h>
#include <win32/oleinplace.h>
#include <win32/user.h>
#include <win32/wstring.h>

#include "connpage.h"
#include "xml/xmldocument.h"
#include "interfaces/proppage.h"
#include "mysqlclient.h"
#include "objects/module.h"
#include "objects/connecttext.h"
#include "plugin.h"
#include "resultset.h"
#include "support/test_env.h"
#include "support/testdb.h"

namespace {

// Owns one COM reference and gives it back when the scope ends, so a failing ASSERT that leaves a
// test early still releases it. `Held<X> h{new X}` adopts the pointer without an AddRef. Locals go
// in reverse order, so what is declared later is released first.
template <class T>
struct Held {
  T *p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
  // Fits the void ** that QueryInterface and OpenSource fill. It does not release what `p` holds,
  // so pass it only while `p` is null; the tests reuse a holder only after a call that left it
  // null.
  void **out() { return reinterpret_cast<void **>(&p); }
};

// The result of one call by name. `hr` starts as E_FAIL, so a name the object does not know reads
// as a failed call. The caller owns `value` and clears it, through TextOf or VariantClear.
struct Answer {
  HRESULT hr = E_FAIL;
  VARIANT value{};
  std::u16string description;
};

// Calls a member the way a script does: the name is turned into an id first, then the id is
// invoked. `args` come in the order a script would write them, and their strings are freed after
// the call.
Answer Invoke(IDispatch *d, const char16_t *name, WORD flags, std::vector<VARIANT> args = {}) {
  Answer out;
  VariantInit(&out.value);
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return out;
  // IDispatch wants the last argument first, so (a, b) goes in as {b, a}. The copies are shallow
  // and share their BSTRs with `args`; clearing `args` alone at the end frees each string once.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  // A property put must name its value argument with DISPID_PROPERTYPUT; an IDispatch may refuse
  // the call without it.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  out.hr = d->Invoke(id, IID_NULL, 0, flags, &params, &out.value, &excep, nullptr);
  // The strings in EXCEPINFO belong to the caller, so the description is copied before all three
  // are freed.
  if (out.hr == DISP_E_EXCEPTION) {
    out.description = excep.bstrDescription ? excep.bstrDescription : u"";
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    // Marks a wrong code inside the text itself: a test that compares the description exactly then
    // also checks that the exception carried E_FAIL.
    if (excep.scode != E_FAIL) out.description += u" (not E_FAIL)";
  }
  for (VARIANT &v : args) VariantClear(&v);
  return out;
}

// Makes a BSTR argument from a copy of `s`, taken by length. Hand it to Invoke, which frees it
// after the call.
VARIANT Text(const std::u16string &s) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
  return v;
}

// Takes the text out and clears the value, so it works once per Answer. Anything that is not a
// string also comes back as empty; where that difference matters, check `value.vt` first, as the
// test of the Error property does.
std::u16string TextOf(Answer &a) {
  std::u16string s = a.value.vt == VT_BSTR && a.value.bstrVal ? a.value.bstrVal : u"";
  VariantClear(&a.value);
  return s;
}

// The module as the host loads it (bin/QVMysqlSource.dll by name), with its resources.
IExchangeData *&LoadedModule() {
  // Runs on the first call only and leaves null if the library, its class object or an interface
  // cannot be had. The function returns a reference to this pointer so that the suite's teardown
  // can release it and set it to null; a later call then gives null and loads nothing again.
  static IExchangeData *exchange = [] {
    IExchangeData *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVMysqlSource.dll");
    auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
    IClassFactory *factory = nullptr;
    if (get && get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK) {
      IPlugIn *plugin = nullptr;
      if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)) == S_OK) {
        // The exchange interface takes its own reference here, which keeps the object alive after
        // `plugin` is released just below.
        plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&out));
        plugin->Release();
      }
      factory->Release();
    }
    return out;
  }();
  return exchange;
}

// One server and one table of two rows serve the whole suite, which is why the tests only read
// from `terms`. Row 2 has a non-Latin source and a NULL target, to cover text conversion and
// missing values. Only the allocator is fetched anew for each test.
class MysqlPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new qvtest::TestDatabase(qvtest::FreshFolder("mariadb-plugin"));
    // Without a server the setup stops quietly; the assertions in SetUp then fail each test with
    // the server's own error text.
    if (!server_->running()) return;
    server_->Sql(
        "CREATE TABLE terms (id INT NOT NULL, source VARCHAR(80) NULL, target VARCHAR(80) NULL) "
        "CHARACTER SET utf8mb4;"
        "INSERT INTO terms VALUES (1, 'Koagel', 'clot'), (2, 'Θρόμβος', NULL);");
    qvmysql::LoadClientLibraryBesideModule(nullptr);
  }
  // The order matters: the module goes first, because its sources hold connections made through
  // the client library; then the library is unloaded, and the server they were connected to is
  // stopped last.
  static void TearDownTestSuite() {
    if (LoadedModule()) LoadedModule()->Release();  // and with it its sources' connections
    LoadedModule() = nullptr;
    qvmysql::UnloadClientLibrary();
    delete server_;
    server_ = nullptr;
  }
  // A failed assertion here keeps the test's body from running. `heap` is then still null, hence
  // the check in TearDown.
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << server_->error();
    ASSERT_TRUE(qvmysql::IsClientLibraryLoaded());
    CoGetMalloc(1, &heap);
  }
  void TearDown() override {
    if (heap) heap->Release();
  }
  static CConnectText Parts(const std::u16string &sql) {
    CConnectText c;
    c.Set(CConnectText::kHost, u"127.0.0.1:" + qv::FromUtf8(std::to_string(server_->port())));
    c.Set(CConnectText::kDataBase, qv::FromUtf8(server_->database()));
    c.Set(CConnectText::kSQL, sql);
    c.Set(CConnectText::kUser, qv::FromUtf8(server_->user()));
    c.Set(CConnectText::kPassword, qv::FromUtf8(server_->password()));
    return c;
  }
  // Reads the server's running count of connection attempts. Asking takes a connection too, so
  // each call raises the next answer by one. The number is what follows the last tab or space:
  // "Connections\t57" gives 57.
  static long Connections() {
    std::string out;
    server_->Sql("SHOW GLOBAL STATUS LIKE 'Connections';", &out);
    return std::stol(out.substr(out.find_last_of("\t ") + 1));
  }
  // The text is allocated with the caller's allocator and must be freed with the same one. A
  // failure turns into "(failed)", which makes the comparison in the test fail visibly.
  std::u16string ConnectionOf(IExchangeDataInfo *info) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (info->GetConnection(heap, &text, &length) != S_OK) return u"(failed)";
    std::u16string s(text, length);
    heap->Free(text);
    return s;
  }
  IMalloc *heap = nullptr;
  static qvtest::TestDatabase *server_;
};
qvtest::TestDatabase *MysqlPlugin::server_ = nullptr;

// The source is cached by its text. With a count of 10 before, the first OpenSource makes it 11,
// the second adds nothing, and the closing query itself makes it 12.
TEST_F(MysqlPlugin, TheSameTextTwiceConnectsOnceAndGivesTheSameObject) {
  Held<iExchangeMySQLPlugIn> plugin{new iExchangeMySQLPlugIn};
  const std::u16string text = Parts(u"SELECT id, source, target FROM terms ORDER BY id").BuildMySQL();
  const long before = Connections();
  Held<IRecordSetQV> first, second;
  ASSERT_EQ(plugin.p->OpenSource(text.c_str(), IID_IRecordSetQV, first.out()), S_OK);
  ASSERT_EQ(plugin.p->OpenSource(text.c_str(), IID_IRecordSetQV, second.out()), S_OK);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(Connections(), before + 2);  // one for the source, one for the count's own query
  ULONG count = 0;
  ASSERT_EQ(first.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  // Asking for another interface with the same text must reach the cached source too, so the cache
  // still holds one entry afterwards.
  Held<ITableDataW> table;
  ASSERT_EQ(plugin.p->OpenSource(text.c_str(), IID_ITableDataW, table.out()), S_OK);
  // The column comes first, then the row, both from zero: the source of the term with id 2.
  EXPECT_EQ(std::u16string(table.p->GetText(1, 1)), u"Θρόμβος");
  EXPECT_EQ(plugin.p->CachedSources(), 1u);

  // A failing text leaves nothing behind; an empty one opens nothing, but gives a connection
  // object with empty values.
  Held<IRecordSetQV> none;
  EXPECT_EQ(plugin.p->OpenSource(Parts(u"SELEC id FROM terms").BuildMySQL().c_str(), IID_IRecordSetQV, none.out()),
            E_NOINTERFACE);
  EXPECT_EQ(none.p, nullptr);
  EXPECT_EQ(plugin.p->OpenSource(u"", IID_IRecordSetQV, none.out()), E_NOINTERFACE);
  EXPECT_EQ(plugin.p->CachedSources(), 1u);
  Held<IExchangeDataInfo> info;
  ASSERT_EQ(plugin.p->OpenSource(u"", IID_IExchangeDataInfo, info.out()), S_OK);
  // All five fields of the stored form stay in place when empty, each as a pair of quotes.
  EXPECT_EQ(ConnectionOf(info.p), u"\"\",\"\",\"\",\"\",\"\"");
  EXPECT_EQ(plugin.p->CachedSources(), 1u);
}

// Covers the round trip of a saved document: the text handed out lacks the password, yet opens
// again because the password given earlier in this process is remembered.
TEST_F(MysqlPlugin, HandedOutTextsCarryNoPasswordAndComeBackWithTheOneGiven) {
  Held<iExchangeMySQLPlugIn> plugin{new iExchangeMySQLPlugIn};
  const CConnectText parts = Parts(u"SELECT source FROM terms WHERE id = 1");
  Held<IExchangeDataInfo> info;
  ASSERT_EQ(plugin.p->OpenSource(parts.BuildMySQL().c_str(), IID_IExchangeDataInfo, info.out()), S_OK);
  const std::u16string stored = ConnectionOf(info.p);
  CConnectText read;
  read.ParseMySQL(stored);
  EXPECT_EQ(read.Password(), u"");
  EXPECT_EQ(read.Host(), parts.Host());
  EXPECT_EQ(read.SQL(), parts.SQL());
  // Searches the raw text as well, in case the password sits somewhere the parser does not look.
  // This needs a user with a password: an empty one would be found at position 0 and fail the
  // check.
  EXPECT_EQ(stored.find(parts.Password()), std::u16string::npos);
  // A text without a password opens once the password was given for its host and user.
  Held<IRecordSetQV> records;
  ASSERT_EQ(plugin.p->OpenSource(parts.BuildMySQL().c_str(), IID_IRecordSetQV, records.out()), S_OK);
  // A second plug-in object on purpose: its own cache is empty, so success shows that the
  // remembered password is not tied to the object that first received it.
  Held<iExchangeMySQLPlugIn> later{new iExchangeMySQLPlugIn};
  Held<IRecordSetQV> again;
  ASSERT_EQ(later.p->OpenSource(stored.c_str(), IID_IRecordSetQV, again.out()), S_OK);
  ULONG count = 0;
  ASSERT_EQ(again.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  // The scripting source's text is the stored form too.
  Held<iDataSourceFactory> source{new iDataSourceFactory(plugin.p, parts.BuildMySQL().c_str())};
  Answer text = Invoke(source.p->AsDispatch(), u"toString", DISPATCH_METHOD);
  EXPECT_EQ(TextOf(text), stored);
}

// Walks the path of a script: get DataSource from the plug-in, fill in its properties, call
// Connect, then read the rows.
TEST_F(MysqlPlugin, TheScriptsDataSourceConnectsThroughThePlugin) {
  Held<iExchangeMySQLPlugIn> plugin{new iExchangeMySQLPlugIn};
  Answer made = Invoke(plugin.p->AsDispatch(), u"DataSource", DISPATCH_PROPERTYGET);
  ASSERT_EQ(made.value.vt, VT_DISPATCH);
  // Borrowed from `made`, without a reference of its own; `made.value` may be cleared only after
  // the last use of `source`.
  IDispatch *source = made.value.pdispVal;
  const CConnectText parts = Parts(u"SELECT id, source, target FROM terms ORDER BY id");
  const struct {
    const char16_t *member;
    CConnectText::Part part;
  } kParts[] = {{u"Host", CConnectText::kHost},
                {u"DataBase", CConnectText::kDataBase},
                {u"User", CConnectText::kUser},
                {u"Password", CConnectText::kPassword},
                {u"SQL", CConnectText::kSQL}};
  // Each part is put and read straight back, so a property wired to the wrong part shows up here
  // and not as an obscure failure of Connect.
  for (const auto &p : kParts) {
    EXPECT_EQ(Invoke(source, p.member, DISPATCH_PROPERTYPUT, {Text(parts.Get(p.part))}).hr, S_OK);
    Answer back = Invoke(source, p.member, DISPATCH_PROPERTYGET);
    EXPECT_EQ(TextOf(back), parts.Get(p.part));
  }
  Answer table = Invoke(source, u"Connect", DISPATCH_METHOD);
  ASSERT_EQ(table.value.vt, VT_DISPATCH);
  // Read the way a script reads it: Begin, then Next until null; values by column name.
  IDispatch *rows = table.value.pdispVal;
  Answer begun = Invoke(rows, u"Begin", DISPATCH_METHOD);
  EXPECT_EQ(begun.value.vt, VT_BOOL);
  std::vector<std::u16string> read;
  // The bound keeps the test from looping forever should Next not come to null; two rows need
  // three calls.
  for (int bound = 0; bound < 10; ++bound) {
    Answer row = Invoke(rows, u"Next", DISPATCH_METHOD);
    if (row.value.vt != VT_DISPATCH) break;
    Answer term = Invoke(row.value.pdispVal, u"source", DISPATCH_PROPERTYGET);
    // A column also answers to its position written as a name: "0" is `id`, so the first row reads
    // as "1=Koagel".
    Answer first = Invoke(row.value.pdispVal, u"0", DISPATCH_PROPERTYGET);
    read.push_back(TextOf(first) + u"=" + TextOf(term));
    VariantClear(&row.value);
  }
  EXPECT_EQ(read, (std::vector<std::u16string>{u"1=Koagel", u"2=Θρόμβος"}));
  VariantClear(&table.value);
  // A failing Connect answers null and leaves Error empty; ErrorTable is always null.
  EXPECT_EQ(Invoke(source, u"SQL", DISPATCH_PROPERTYPUT, {Text(u"SELEC 1")}).hr, S_OK);
  Answer failed = Invoke(source, u"Connect", DISPATCH_METHOD);
  EXPECT_EQ(failed.hr, S_OK);
  EXPECT_EQ(failed.value.vt, VT_NULL);
  Answer error = Invoke(source, u"Error", DISPATCH_PROPERTYGET);
  EXPECT_EQ(error.value.vt, VT_BSTR);
  EXPECT_EQ(TextOf(error), u"");
  Answer errors = Invoke(source, u"ErrorTable", DISPATCH_METHOD);
  EXPECT_EQ(errors.value.vt, VT_NULL);
  VariantClear(&made.value);
}

// Uses the plug-in through the loaded DLL instead of a directly created object, so the class
// object, the icon and the dialog resources are covered too.
TEST_F(MysqlPlugin, TheModuleGivesTheRowsAndItsPageChecksTheQueryWhenAFieldIsLeft) {
  IExchangeData *module = LoadedModule();
  ASSERT_NE(module, nullptr);
  Held<IPersist> persist;
  ASSERT_EQ(module->QueryInterface(IID_IPersist, persist.out()), S_OK);
  CLSID clsid{};
  ASSERT_EQ(persist.p->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVMysqlSource));
  Held<IExtractIconW> icons;
  ASSERT_EQ(module->QueryInterface(IID_IExtractIconW, icons.out()), S_OK);
  HICON large = nullptr, small = nullptr;
  // The low word of the size is the large icon's, the high word the small one's: 32 and 16 pixels.
  // The icons belong to the caller, which destroys them.
  EXPECT_EQ(icons.p->Extract(nullptr, 0, &large, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_NE(large, nullptr);
  EXPECT_NE(small, nullptr);
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
  const CConnectText parts = Parts(u"SELECT id FROM terms");
  Held<IRecordSetQV> records;
  ASSERT_EQ(module->OpenSource(parts.BuildMySQL().c_str(), IID_IRecordSetQV, records.out()), S_OK);
  ULONG count = 0;
  ASSERT_EQ(records.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);

  Held<IExchangeDataInfo> info;
  ASSERT_EQ(module->OpenSource(parts.BuildMySQL().c_str(), IID_IExchangeDataInfo, info.out()), S_OK);
  Held<IPropertyPage> page;
  // The connection object is its own property page and validator; both are interfaces of the
  // object that OpenSource returned, so they share its parts.
  ASSERT_EQ(info.p->QueryInterface(IID_IPropertyPage, page.out()), S_OK);
  Held<IPropertyValidate> validate;
  ASSERT_EQ(info.p->QueryInterface(IID_IPropertyValidate, validate.out()), S_OK);
  // The parent is not shown; it only gives the page a window to live in.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 300};
  ASSERT_EQ(page.p->Activate(parent, &area, FALSE), S_OK);
  Held<IOleWindow> ole;
  HWND window = nullptr;
  ASSERT_EQ(page.p->QueryInterface(IID_IOleWindow, ole.out()), S_OK);
  ole.p->GetWindow(&window);
  ASSERT_NE(window, nullptr);
  // Reads a control of the page by its id, cut off at 511 characters.
  auto shown = [&](int id) {
    WCHAR text[512] = {};
    GetDlgItemTextW(window, id, text, 512);
    return std::u16string(text);
  };
  EXPECT_EQ(shown(102), parts.Host());
  EXPECT_EQ(shown(112), parts.DataBase());
  EXPECT_EQ(shown(104), parts.User());
  EXPECT_EQ(shown(106), parts.Password());
  EXPECT_EQ(shown(108), parts.SQL());
  EXPECT_EQ(shown(110), u"");  // the query ran
  EXPECT_EQ(validate.p->Validate(), S_OK);
  // A keystroke's change checks nothing; leaving the field does.
  SetDlgItemTextW(window, 108, u"SELEC id FROM terms");
  // The notifications are sent by hand, with the control's handle as an edit control would pass
  // it, so the outcome does not depend on keyboard focus.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(108, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(window, 108)));
  EXPECT_EQ(shown(110), u"");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(108, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(window, 108)));
  // rfind from position 0 is a test for a prefix: the message has to begin with the name of the
  // failing call, while the server's wording after it stays open.
  EXPECT_EQ(shown(110).rfind(u"_mysql_query: ", 0), 0u) << qv::ToUtf8(shown(110));
  EXPECT_EQ(validate.p->Validate(), S_FALSE);
  EXPECT_EQ(page.p->IsPageDirty(), S_OK);
  CConnectText read;
  // The connection text follows the page at once, even though the query in it does not run.
  read.ParseMySQL(ConnectionOf(info.p));
  EXPECT_EQ(read.SQL(), u"SELEC id FROM terms");
  // The page's window lives in `parent`, so the page is deactivated before `parent` is destroyed.
  page.p->Deactivate();
  DestroyWindow(parent);
}

// Runs `step` once from a timer inside the modal loop that follows.
struct DuringModal {
  // A timer callback gets no pointer of the caller's, so the step is kept in a static. Set it
  // before starting the timer and empty it after the modal call, since the step refers to locals
  // of the test.
  static std::function<void()> &Step() {
    static std::function<void()> step;
    return step;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    // Killed before the step runs, so that messages handled during the step cannot start it a
    // second time.
    KillTimer(nullptr, id);
    if (Step()) Step()();
  }
};

TEST_F(MysqlPlugin, ChooseSourceShowsThePageAndAnswersTheStoredFormOrCancels) {
  IExchangeData *module = LoadedModule();
  ASSERT_NE(module, nullptr);
  WCHAR *text = nullptr;
  ULONG length = 0;
  const std::u16string some = Parts(u"SELECT id FROM terms").BuildMySQL();
  // Both bad calls must return before the dialog appears. No timer is running yet, so nothing
  // would close it.
  EXPECT_EQ(module->ChooseSource(nullptr, nullptr, some.c_str(), &text, &length), E_INVALIDARG);
  EXPECT_EQ(module->ChooseSource(nullptr, heap, some.c_str(), nullptr, &length), E_POINTER);
  // `runs` says whether the query succeeds when the dialog opens, which decides whether OK is
  // enabled. The broken query can therefore only be cancelled; the good one is tried with both
  // buttons.
  struct Case {
    const char16_t *sql;
    int button;
    HRESULT expected;
    bool runs;
  } cases[] = {{u"SELEC id FROM terms", IDCANCEL, E_FAIL, false},
               {u"SELECT id FROM terms", IDCANCEL, E_FAIL, true},
               {u"SELECT id FROM terms", IDOK, S_OK, true}};
  for (const Case &c : cases) {
    const CConnectText parts = Parts(c.sql);
    const std::u16string current = parts.BuildMySQL();
    bool okEnabled = false, ran = false;
    std::u16string shownSql;
    // Called from within ChooseSource, while the dialog is up. It records what the dialog shows
    // and then presses the case's button, which ends the modal call.
    DuringModal::Step() = [&] {
      HWND frame = GetActiveWindow();
      ASSERT_NE(frame, nullptr);
      ran = true;
      okEnabled = IsWindowEnabled(GetDlgItem(frame, IDOK)) != FALSE;
      // The page is a child window of the frame; it is recognised by holding the query field,
      // control 108. If no child has it, `shownSql` stays empty and the comparison below fails.
      HWND query = FindWindowExW(frame, nullptr, nullptr, nullptr);
      for (; query && !GetDlgItem(query, 108); query = FindWindowExW(frame, query, nullptr, nullptr)) {
      }
      if (query) {
        WCHAR sql[256] = {};
        GetDlgItemTextW(query, 108, sql, 256);
        shownSql = sql;
      }
      SendMessageW(frame, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(frame, c.button)));
    };
    // Has to be started before ChooseSource, which blocks until the dialog closes. A timer without
    // a window fires from the message loop of the dialog on this same thread.
    SetTimer(nullptr, 0, 10, &DuringModal::Tick);
    // Reset for each case, so that null after Cancel shows that no text was handed out.
    text = nullptr;
    length = 0;
    EXPECT_EQ(module->ChooseSource(nullptr, heap, current.c_str(), &text, &length), c.expected) << c.button;
    DuringModal::Step() = nullptr;
    EXPECT_TRUE(ran);
    EXPECT_EQ(okEnabled, c.runs) << "\"OK\" only once the query ran";
    EXPECT_EQ(shownSql, parts.SQL());
    if (c.expected != S_OK) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(text, nullptr);
    CConnectText chosen;
    chosen.ParseMySQL(std::u16string(text, length));
    heap->Free(text);
    EXPECT_EQ(chosen.Host(), parts.Host());
    EXPECT_EQ(chosen.SQL(), parts.SQL());
    EXPECT_EQ(chosen.Password(), u"");
  }
}

// A settings element made from `xml` and handed to the page's value hooks.
class CSettingsElement {
 public:
  // Any step that fails leaves `element` null, which the test asserts on. Otherwise it is the
  // first child of the node that GetRoot gives, here <page>.
  explicit CSettingsElement(const std::string &xml) {
    if (NewXmlDocument(&document) != S_OK) return;
    IStream *stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK && stream) {
      stream->Write(xml.data(), static_cast<ULONG>(xml.size()), nullptr);
      LARGE_INTEGER zero{};
      // Writing left the position at the end of the stream; without going back, Load would find
      // nothing to read.
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      document->Load(stream, 0);
      stream->Release();
    }
    IQVXmlNode *root = nullptr;
    INode *first = nullptr;
    if (document->GetRoot(&root) == S_OK && root && root->GetFirstChild(&first) == S_OK && first)
      first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
    if (first) first->Release();
    if (root) root->Release();
  }
  ~CSettingsElement() {
    if (element) element->Release();
    if (document) document->Release();
  }
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *element = nullptr;
};

// Needs no server, so it stands outside the fixture. The value is loaded from one element and
// saved into a fresh one, so whatever is read back has passed through the plug-in: nothing becomes
// "1", and "7" stays "7".
TEST(MysqlPluginSettings, SaveOptIsKeptAndOneWhenMissing) {
  const struct {
    const char *xml;
    const char16_t *saved;
  } kCases[] = {{"<page></page>", u"1"}, {"<page><val Name=\"saveopt\">7</val></page>", u"7"}};
  for (const auto &c : kCases) {
    CSettingsElement settings(c.xml);
    ASSERT_NE(settings.element, nullptr);
    // A new object for each case, so no value is carried over from the one before.
    Held<iExchangeMySQLPlugIn> plugin{new iExchangeMySQLPlugIn};
    plugin.p->OnLoadValues(settings.document, settings.element);
    CSettingsElement saved("<page></page>");
    plugin.p->OnSaveValues(saved.document, saved.element);
    WCHAR text[64] = {};
    ASSERT_EQ(plugin.p->ReadString(saved.element, u"saveopt", text, 64), S_OK) << c.xml;
    EXPECT_EQ(std::u16string(text), c.saved) << c.xml;
  }
}

TEST(MysqlPluginWithoutLibrary, NoSourceOpensAndTheScriptsAreTold) {
  // Done here so that the test holds whichever tests ran before it. It stays out of the fixture,
  // whose SetUp insists on a loaded library.
  qvmysql::UnloadClientLibrary();
  ASSERT_FALSE(qvmysql::IsClientLibraryLoaded());
  Held<iExchangeMySQLPlugIn> plugin{new iExchangeMySQLPlugIn};
  CConnectText parts;
  parts.Set(CConnectText::kHost, u"127.0.0.1:9");
  parts.Set(CConnectText::kDataBase, u"terms");
  parts.Set(CConnectText::kSQL, u"SELECT 1");
  Held<IRecordSetQV> none;
  EXPECT_EQ(plugin.p->OpenSource(parts.BuildMySQL().c_str(), IID_IRecordSetQV, none.out()), E_NOINTERFACE);
  EXPECT_EQ(plugin.p->CachedSources(), 0u);
  // Unlike a failing Connect, which answers null, the missing library is raised as a script
  // exception. The exact text also shows that its code is E_FAIL, as Invoke would have added a
  // note otherwise.
  Answer source = Invoke(plugin.p->AsDispatch(), u"DataSource", DISPATCH_PROPERTYGET);
  EXPECT_EQ(source.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(source.description, u"cannot load 'libmySQL.dll'");
  Held<iDataSourceFactory> factory{new iDataSourceFactory(plugin.p, nullptr)};
  Answer page = Invoke(factory.p->AsDispatch(), u"PropertyPage", DISPATCH_PROPERTYGET);
  EXPECT_EQ(page.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(page.description, u"cannot load 'libmySQL.dll'");
  // Members that do not touch the database still answer without the library.
  Answer name = Invoke(plugin.p->AsDispatch(), u"Name", DISPATCH_PROPERTYGET);
  EXPECT_EQ(TextOf(name), u"ExchangeMySQL");
}

}  // namespace
