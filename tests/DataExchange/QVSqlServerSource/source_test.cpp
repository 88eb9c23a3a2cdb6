// The SQL Server module against the private MariaDB server (the SQL Server provider mapped to
// the MariaDB driver by the user setting), and FreeTDS's refusal of a closed port.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/user.h>
#include <win32/controls.h>
#include <win32/dialog.h>
#include <win32/oleinplace.h>
#include <win32/winnetwk.h>
#include <win32/icon.h>
#include <win32/wstring.h>

#include "ado/connstring.h"
#include "datasource.h"
#include "xml/xmldocument.h"
#include "minidb.h"
#include "interfaces/proppage.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "scriptsource.h"
#include "objects/serverscan.h"
#include "support/test_env.h"
#include "support/secretsweep.h"
#include "support/silentserver.h"
#include "support/testdb.h"

namespace {

// The test database gives its values as UTF-8, while the module's calls take UTF-16.
std::u16string Wide(const std::string &s) { return qv::FromUtf8(s); }

// The SQL Server provider's ODBC driver (the user setting); empty: the value is removed.
void UseSqlServerDriver(const char16_t *name) {
  // The key is created when it is absent, so a fresh user profile works. On failure ASSERT_EQ
  // leaves just this function: the failure is recorded, but the calling test goes on.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  if (*name) {
    // The registry counts a string in bytes with its terminator: "MariaDB" has 7 characters, which
    // makes (7 + 1) * 2 = 16 bytes.
    RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(name),
                   DWORD((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
  } else {
    // The result is ignored because the value may already be gone, which lets tests call this as
    // plain cleanup.
    RegDeleteValueW(key, u"Driver");
  }
  RegCloseKey(key);
}

// Owns one COM reference and releases it at the end of its scope, also when an ASSERT leaves the
// test early. Assigning p directly hands over a reference without an AddRef.
template <class T>
struct Ref {
  T *p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  // For calls that return an interface through void **. What p already holds is not released
  // first, so each such call gets a fresh Ref.
  void **out() { return reinterpret_cast<void **>(&p); }
};

// Takes over a text allocated from the heap: it is copied and then freed, so the pointer must not
// be used afterwards. Null gives an empty string.
std::u16string Taken(IMalloc *heap, WCHAR *text) {
  std::u16string s = text ? text : u"";
  if (text) heap->Free(text);
  return s;
}

// Value 2 is the plug-in's error text. The size goes in as the bytes of the buffer, 2048, and is
// used on return as the number of characters. The marker text keeps a refused call apart from an
// empty error.
std::u16string ErrorOf(iQVSqlServerSourcePlugin *plugin) {
  WCHAR buffer[1024] = {};
  ULONG size = sizeof buffer;
  if (plugin->GetValue(2, buffer, &size) != S_OK) return u"<no text>";
  return std::u16string(buffer, size);
}

// The records' texts, column by column.
std::vector<std::vector<std::u16string>> Rows(IRecordSetQV *set) {
  std::vector<std::vector<std::u16string>> rows;
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  // Reading starts at record 0 whatever was read before, so a set can be passed here more than
  // once.
  if (set->MoveTo(0) != S_OK) return rows;
  // The bound ends the loop after 100 records even if a set never reports its end; the tests'
  // tables stay far below it.
  for (int bound = 0; bound < 100; ++bound) {
    Ref<IRecordQV> record;
    if (set->GetNextRecord(&record.p) != S_OK) break;
    std::vector<std::u16string> row;
    // The field count is not asked for: fields are read from 0 upwards, and the first call that
    // fails marks the end of the row.
    for (LONG c = 0;; ++c) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record.p->GetValue(c, heap, &text, &length) != S_OK) break;
      row.push_back(Taken(heap, text));
    }
    rows.push_back(row);
  }
  return rows;
}

using Table = std::vector<std::vector<std::u16string>>;

// One database server serves the whole suite, while each test gets its own COM initialisation,
// driver setting and empty log table. The terms table is filled once, so a test that changes it
// must put it back.
class SqlServerOnMariaDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new qvtest::TestDatabase(qvtest::FreshFolder("mariadb"));
    // A server that did not start is reported by SetUp, which checks it again for each test; here
    // it is enough to send it no SQL.
    if (!server_->running()) return;
    // The second row carries the special cases: "Größe" shows whether the character encoding
    // survives the way through the driver, and the NULL target must be read as an empty text.
    server_->Sql(
        "CREATE TABLE terms (id INT NOT NULL, source VARCHAR(80) NULL, target VARCHAR(80) NULL);"
        "INSERT INTO terms VALUES (1, 'Koagel', 'clot'), (2, 'Größe', NULL);"
        "CREATE TABLE log (id INT NOT NULL, note VARCHAR(200) NULL);");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Checked before COM is started, so a failure here leaves initialised_ false and TearDown,
    // which runs all the same, does not undo a start that never happened.
    ASSERT_TRUE(server_->running()) << server_->error();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    initialised_ = true;
    qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
    UseSqlServerDriver(u"MariaDB");
    // Tests compare the number of rows in this table with fixed values, so it must start at 0.
    server_->Sql("DELETE FROM log;");
  }
  void TearDown() override {
    // The setting outlives the process, so it is removed after each test and cannot steer the
    // tests of other suites.
    UseSqlServerDriver(u"");
    if (initialised_) CoUninitialize();
  }
  bool initialised_ = false;

  static std::u16string Host() { return u"127.0.0.1," + Wide(std::to_string(server_->port())); }
  // A complete description of the test server in which just the statement varies; the tests turn
  // it into a connection text with Build or BuildPlain.
  static CConnectText Text(const std::u16string &sql) {
    CConnectText c;
    c.Set(CConnectText::kHost, Host());
    c.Set(CConnectText::kDataBase, Wide(server_->database()));
    c.Set(CConnectText::kSQL, sql);
    c.Set(CConnectText::kUser, Wide(server_->user()));
    c.Set(CConnectText::kPassword, Wide(server_->password()));
    return c;
  }
  // Passes the result of CMiniDB::Query on. The tests rely on three outcomes: 0 after a failure, 1
  // after a fresh run, and the column count when the parts are the same as those of the result in
  // hand.
  static unsigned Query(CMiniDB &db, const std::u16string &sql) {
    return db.Query(Host().c_str(), Wide(server_->database()).c_str(), sql.c_str(), Wide(server_->user()).c_str(),
                    Wide(server_->password()).c_str());
  }
  // Asks the server directly and not through the module, so a test sees what is really stored.
  // Trailing line breaks are cut and the last line is kept: "COUNT(*)\n2\n" gives "2".
  static std::string Count(const std::string &table) {
    std::string out;
    server_->Sql("SELECT COUNT(*) FROM " + table + ";", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Without a line break find_last_of returns npos, and npos + 1 wraps to 0, so the whole text
    // is taken.
    return out.substr(out.find_last_of('\n') + 1);
  }
  // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, and used by the
  // static helpers above.
  static qvtest::TestDatabase *server_;
};
qvtest::TestDatabase *SqlServerOnMariaDb::server_ = nullptr;

// ---- the runner ----

TEST_F(SqlServerOnMariaDb, TheRunnerHoldsTheResultAsTextWithNullAsEmpty) {
  CMiniDB db;
  ASSERT_EQ(Query(db, u"SELECT id, source, target FROM terms ORDER BY id"), 1u) << qv::ToUtf8(db.ErrorText());
  ASSERT_EQ(db.ColumnCount(), 3u);
  EXPECT_EQ(db.RowCount(), 2u);
  EXPECT_EQ(db.ColumnName(1), u"source");
  // Cells are addressed by column first, then row, both from 0: this is source in the second
  // record.
  EXPECT_EQ(db.Cell(1, 1), u"Größe");
  EXPECT_EQ(db.Cell(2, 1), u"");  // NULL
  EXPECT_EQ(db.Cell(0, 0), u"1");
  // Column 7 does not exist among the three, and reading it gives an empty text instead of a
  // failure.
  EXPECT_EQ(db.Cell(7, 0), u"");
  // A query without rows keeps its columns.
  ASSERT_EQ(Query(db, u"SELECT id, source FROM terms WHERE id > 100"), 1u);
  EXPECT_EQ(db.ColumnCount(), 2u);
  EXPECT_EQ(db.ColumnName(0), u"id");
  EXPECT_EQ(db.ColumnType(0), 3);  // adInteger
  EXPECT_EQ(db.RowCount(), 0u);
}

// A row is inserted behind the back of a result already read, to tell a reused result from a new
// one. The row count stays 0 while the same query is merely repeated, and becomes 1 when Run
// forces the statement through again.
TEST_F(SqlServerOnMariaDb, IdenticalPartsRunOnceAndACommandKeepsTheResult) {
  CMiniDB db;
  const std::u16string sql = u"SELECT id, note FROM log";
  ASSERT_EQ(Query(db, sql), 1u);
  EXPECT_EQ(db.RowCount(), 0u);
  const std::u16string insert = u"INSERT INTO log VALUES (1, 'one')";
  EXPECT_EQ(db.ExecuteCommand(insert.c_str(), insert.size()), S_OK);
  EXPECT_EQ(Count("log"), "1");
  EXPECT_EQ(db.ColumnCount(), 2u);  // the result in hand stays
  EXPECT_EQ(Query(db, sql), 2u);    // the same parts: the column count, no new run
  EXPECT_EQ(db.RowCount(), 0u);
  EXPECT_EQ(db.Run(), 1u);
  EXPECT_EQ(db.RowCount(), 1u);
  const std::u16string bad = u"INSERT INTO nowhere VALUES (1)";
  // The command names a table that does not exist, so the server refuses it and the refusal comes
  // back as the return value.
  EXPECT_EQ(db.ExecuteCommand(bad.c_str(), bad.size()), E_FAIL);
}

// The misspelt keyword passes the connection stage and is refused by the server's parser, so the
// text checked here is a message from the server itself, fetched over a connection that was opened
// with the password.
TEST_F(SqlServerOnMariaDb, AFailedQueryLeavesTheDriversMessageWithoutThePassword) {
  CMiniDB db;
  EXPECT_EQ(Query(db, u"SELEC id FROM terms"), 0u);
  // A failed query leaves no columns behind.
  EXPECT_EQ(db.ColumnCount(), 0u);
  EXPECT_NE(db.ErrorText().find(u"SQL syntax"), std::u16string::npos) << qv::ToUtf8(db.ErrorText());
  EXPECT_EQ(qv::ToUtf8(db.ErrorText()).find(server_->password()), std::string::npos);
  EXPECT_EQ(Query(db, u"SELEC id FROM terms"), 0u);  // not retried
}

// The connection text is the interface text's, its placeholders filled with the host and the
// database; a value that the provider would split or trim is quoted, so that the provider
// reads each value whole and nothing of it as a key of its own: the mapping reads the text
// as it reads the same values written in braces.
struct ConnectionCase {
  // Becomes the last part of the generated test's name, so it may hold letters, digits and
  // underscores and must be unique in the list.
  const char *name;
  const char16_t *host, *database;
  const char16_t *text;  // the text, when it is fixed
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the
// bytes of the struct.
void PrintTo(const ConnectionCase &c, std::ostream *os) { *os << c.name; }

class SqlServerConnectionText : public ::testing::TestWithParam<ConnectionCase> {};

// Writes a value in ODBC's brace form, in which a closing brace is doubled and all else stays as
// it is: "Terms}x" becomes "{Terms}}x}".
std::u16string InBraces(const std::u16string &value) {
  std::u16string out = u"{";
  for (char16_t c : value) out += c == u'}' ? u"}}" : std::u16string(1, c);
  return out + u"}";
}

TEST_P(SqlServerConnectionText, TheProviderReadsEachValueWhole) {
  const ConnectionCase &c = GetParam();
  CMiniDB db;
  // SQL, user and password stay empty, so a user or password found in the mapped text further down
  // can only come from a value that was read as a key.
  db.SetParts(c.host, c.database, u"", u"", u"");
  const std::u16string text = db.ConnectionString();
  // Cases with a null text leave the form of the quoting open and are judged by the mapping alone.
  if (c.text) {
    EXPECT_EQ(qv::ToUtf8(text), qv::ToUtf8(c.text));
  }
  std::u16string error;
  auto mapped = qv::ado::MapConnectionText(text, u"TestDriver", &error);
  ASSERT_TRUE(mapped) << qv::ToUtf8(text) << ": " << qv::ToUtf8(error);
  // Both texts go through the same mapping with the same driver name, so a difference between the
  // results can come only from how the host and the database were written.
  auto reference = qv::ado::MapConnectionText(
      u"Provider=SQLOLEDB;Server=" + InBraces(c.host) + u";Database=" + InBraces(c.database), u"TestDriver", &error);
  ASSERT_TRUE(reference) << qv::ToUtf8(error);
  EXPECT_EQ(qv::ToUtf8(mapped->text), qv::ToUtf8(reference->text)) << qv::ToUtf8(text);
  // In the case PasswordKeyInTheDatabase a value split at its semicolons would show "sa" here and
  // "x" as the password.
  EXPECT_EQ(mapped->user, u"");
  EXPECT_EQ(mapped->password, u"");
}

// A semicolon in a value calls for quotes, while an equals sign or a closing brace inside it does
// not. Quotes within a quoted value are doubled: the database "Terms";x, with its own two quotes,
// turns into """Terms"";x" with the outer pair added.
INSTANTIATE_TEST_SUITE_P(
    Values, SqlServerConnectionText,
    ::testing::Values(
        ConnectionCase{"Plain", u"db1", u"Terms", u"Provider=SQLOLEDB;Server=db1;Database=Terms"},
        ConnectionCase{"InstanceAndPort", u"tcp:db1\\SQLEXPRESS,1433", u"Terms",
                       u"Provider=SQLOLEDB;Server=tcp:db1\\SQLEXPRESS,1433;Database=Terms"},
        ConnectionCase{"EmptyDatabase", u"db1", u"", u"Provider=SQLOLEDB;Server=db1;Database="},
        ConnectionCase{"SeparatorAndKeyInTheHost", u"db1;Driver={SQLite3}", u"Terms}x",
                       u"Provider=SQLOLEDB;Server=\"db1;Driver={SQLite3}\";Database=Terms}x"},
        ConnectionCase{"PasswordKeyInTheDatabase", u"db1", u"Terms;Password=x;User ID=sa",
                       u"Provider=SQLOLEDB;Server=db1;Database=\"Terms;Password=x;User ID=sa\""},
        ConnectionCase{"QuotesInside", u"db1", u"\"Terms\";x", u"Provider=SQLOLEDB;Server=db1;Database=\"\"\"Terms\"\";x\""},
        ConnectionCase{"LeadingQuoteOrBrace", u"'db1", u"{Terms", nullptr},
        ConnectionCase{"BlanksAround", u" db1", u"Terms\t", nullptr},
        ConnectionCase{"EqualsSign", u"db1", u"a=b", u"Provider=SQLOLEDB;Server=db1;Database=a=b"}),
    [](const auto &info) { return std::string(info.param.name); });

// The text the connection is built from is the module's interface text 205.
TEST(SqlServerRunner, TheConnectionTextIsTheModulesInterfaceText) {
  // The string is a resource of the module, so the library itself is loaded; the module's classes
  // built into this program do not bring its resources along.
  HMODULE module = LoadLibraryW(u"QVSqlServerSource.dll");
  ASSERT_NE(module, nullptr);
  WCHAR text[128] = {};
  EXPECT_GT(LoadStringW(module, 205, text, 128), 0);
  // The order of the two placeholders matters: the host fills the first and the database the
  // second, as in "Server=db1;Database=Terms".
  EXPECT_EQ(std::u16string(text), u"Provider=SQLOLEDB;Server=%s;Database=%s");
  FreeLibrary(module);
}

TEST(SqlServerRunner, AClosedPortFailsWithTheDriversMessage) {
  // There is no fixture here, so the test chooses the driver itself and takes the setting back as
  // soon as the query has returned.
  qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
  UseSqlServerDriver(u"FreeTDS");
  CMiniDB db;
  EXPECT_EQ(db.TimeOut(), 1);
  // Relies on nothing listening on port 9 of the local machine, so that the connection is refused
  // and no login takes place.
  EXPECT_EQ(db.Query(u"127.0.0.1,9", u"terms", u"SELECT 1", u"sa", u"secret-pw"), 0u);
  UseSqlServerDriver(u"");
  EXPECT_FALSE(db.ErrorText().empty());
  // The password was handed to the driver for this attempt, and the message that came back must
  // not repeat it.
  EXPECT_EQ(db.ErrorText().find(u"secret-pw"), std::u16string::npos);
}

// Servers that take the connection and never answer: one that never writes (a SQL Server
// through FreeTDS) and a MariaDB server of the case's own, stopped (SIGSTOP). The runner's
// queries fail within its time-out (1 second) and a little more, with the driver's message.
TEST(SqlServerRunner, AServerThatNeverAnswersFailsWithinTheTimeOut) {
  qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
  qvtest::SilentServer silent;
  // Port 0 means that the silent server has no port to connect to, which would turn the first case
  // into a plain refusal.
  ASSERT_NE(silent.port(), 0);
  qvtest::TestDatabase stopped(qvtest::FreshFolder("stopped"));
  ASSERT_TRUE(stopped.running()) << stopped.error();
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // One row for each way of not answering. The release action ends the silence, by closing the
  // connection or by letting the stopped process continue, so that a call still waiting can come
  // back.
  struct Case {
    const char *name;
    const char16_t *driver;
    std::u16string host, database, user, password;
    std::function<void()> release;
  } cases[] = {
      {"silent SQL Server", u"FreeTDS", u"127.0.0.1," + Wide(std::to_string(silent.port())), u"terms", u"sa",
       u"secret-pw", [&] { silent.HangUp(); }},
      {"stopped MariaDB", u"MariaDB", u"127.0.0.1," + Wide(std::to_string(stopped.port())), Wide(stopped.database()),
       Wide(stopped.user()), Wide(stopped.password()), [&] { stopped.Resume(); }},
  };
  // Stopped only after its start was checked and its port and account were read for the cases
  // above.
  ASSERT_TRUE(stopped.Pause());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UseSqlServerDriver(c.driver);
    CMiniDB db;
    ASSERT_EQ(db.TimeOut(), 1);
    // A value the checks do not expect, so the 0 below shows that the query came back and reported
    // a failure.
    unsigned columns = 99;
    // The limit is the time-out of 1 second asserted above plus 4 seconds of slack, 5 in all. The
    // variables are captured by reference, so the checks after the call read what the query left
    // behind.
    EXPECT_TRUE(qvtest::ReturnsWithin(
        1 + 4,
        [&] {
          // The runner's COM belongs to the thread it runs on.
          CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
          columns = db.Query(c.host.c_str(), c.database.c_str(), u"SELECT 1", c.user.c_str(), c.password.c_str());
          // Must come before CoUninitialize: db itself lives on in the test, and COM objects it
          // still held would otherwise be released after their apartment has gone.
          db.Reset();
          CoUninitialize();
        },
        c.release));
    EXPECT_EQ(columns, 0u);
    EXPECT_FALSE(db.ErrorText().empty());
    EXPECT_EQ(db.ErrorText().find(c.password), std::u16string::npos);
  }
  // Resumed again before stopped goes out of scope, so that the server can react when its object
  // is destroyed.
  stopped.Resume();
  UseSqlServerDriver(u"");
  CoUninitialize();
}

// ---- the plug-in object ----

TEST_F(SqlServerOnMariaDb, OpenSourceCachesByPartsAndReportsFailures) {
  // The plug-in starts with one reference, which the Release at the end of the test gives back.
  auto *plugin = new iQVSqlServerSourcePlugin;
  // The default object: the same both times.
  Ref<IExchangeDataInfo> first, second;
  ASSERT_EQ(plugin->OpenSource(u"", IID_IExchangeDataInfo, first.out()), S_OK);
  ASSERT_EQ(plugin->OpenSource(nullptr, IID_IExchangeDataInfo, second.out()), S_OK);
  EXPECT_EQ(first.p, second.p);

  const std::u16string good = Text(u"SELECT id, source, target FROM terms ORDER BY id").Build(false);
  Ref<IRecordSetQV> set;
  ASSERT_EQ(plugin->OpenSource(good.c_str(), IID_IRecordSetQV, set.out()), S_OK) << qv::ToUtf8(ErrorOf(plugin));
  // The NULL target of the second row arrives as an empty text, just as in the runner.
  EXPECT_EQ(Rows(set.p), (Table{{u"1", u"Koagel", u"clot"}, {u"2", u"Größe", u""}}));
  EXPECT_EQ(ErrorOf(plugin), u"");
  // The text the object hands out (with its time-out option), and the plain form, find it.
  Ref<IExchangeDataInfo> info;
  ASSERT_EQ(set.p->QueryInterface(IID_IExchangeDataInfo, info.out()), S_OK);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(info.p->GetConnection(heap, &text, &length), S_OK);
  // Copies the text and frees it with the allocator that was passed to GetConnection.
  const std::u16string handedOut = Taken(heap, text);
  CConnectText read;
  ASSERT_TRUE(read.Parse(handedOut));
  EXPECT_TRUE(read.timeOutGiven);
  EXPECT_EQ(read.timeOut, 1);
  // Three spellings of one connection: the text that was opened, the one handed out by the object,
  // and the plain form. All three must lead to the same object, so sources are found by their
  // parts and not by comparing texts.
  for (const std::u16string &same :
       {good, handedOut, Text(u"SELECT id, source, target FROM terms ORDER BY id").BuildPlain(true)}) {
    Ref<IRecordSetQV> again;
    ASSERT_EQ(plugin->OpenSource(same.c_str(), IID_IRecordSetQV, again.out()), S_OK);
    EXPECT_EQ(again.p, set.p);
  }
  // The repeated opens added no entry, and the default object opened at the start is not counted
  // either.
  EXPECT_EQ(plugin->CachedSources(), 1u);

  // A failing query: E_NOINTERFACE, the driver's message, and the object for mending it.
  const std::u16string bad = Text(u"SELEC nothing").Build(false);
  Ref<IRecordSetQV> none;
  EXPECT_EQ(plugin->OpenSource(bad.c_str(), IID_IRecordSetQV, none.out()), E_NOINTERFACE);
  EXPECT_EQ(none.p, nullptr);
  EXPECT_NE(ErrorOf(plugin).find(u"SQL syntax"), std::u16string::npos) << qv::ToUtf8(ErrorOf(plugin));
  Ref<IExchangeDataInfo> toMend;
  EXPECT_EQ(plugin->OpenSource(bad.c_str(), IID_IExchangeDataInfo, toMend.out()), S_OK);
  // The object for the failing text is handed out without being kept: the count still covers the
  // good source alone.
  EXPECT_EQ(plugin->CachedSources(), 1u);

  // Command 1 lets the cache go: the next open reads the database again.
  server_->Sql("INSERT INTO terms VALUES (3, 'neu', 'new');");
  // The row was inserted while the old result was still cached, so the 3 records found below can
  // come only from a new read. Had the cache been kept, the count would be 2.
  EXPECT_EQ(plugin->Execute(1, 0, 0), S_OK);
  EXPECT_EQ(plugin->CachedSources(), 0u);
  Ref<IRecordSetQV> reopened;
  ASSERT_EQ(plugin->OpenSource(good.c_str(), IID_IRecordSetQV, reopened.out()), S_OK);
  ULONG count = 0;
  EXPECT_EQ(reopened.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  // The terms table is filled once for the whole suite, so the extra row has to go again; other
  // tests expect two rows.
  server_->Sql("DELETE FROM terms WHERE id = 3;");

  WCHAR buffer[8];
  ULONG size = sizeof buffer;
  // Numbers the plug-in does not know, value 1 here and command 2 below, are refused as invalid
  // arguments.
  EXPECT_EQ(plugin->GetValue(1, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(plugin->Execute(2, 0, 0), E_INVALIDARG);
  plugin->Release();
}

// The text a data object hands out to be stored (and its scripting text) holds no password,
// neither in the clear nor scrambled: the module keeps it, and opens the text with it, from
// another plug-in object too.
TEST_F(SqlServerOnMariaDb, TheHandedOutTextLeavesThePasswordInTheModule) {
  const std::u16string password = Wide(server_->password());
  // With an empty password the searches below would prove nothing.
  ASSERT_FALSE(password.empty());
  auto *plugin = new iQVSqlServerSourcePlugin;
  const std::u16string given = Text(u"SELECT id, source FROM terms ORDER BY id").Build(false);
  Ref<IRecordSetQV> set;
  ASSERT_EQ(plugin->OpenSource(given.c_str(), IID_IRecordSetQV, set.out()), S_OK) << qv::ToUtf8(ErrorOf(plugin));
  Ref<IExchangeDataInfo> info;
  ASSERT_EQ(set.p->QueryInterface(IID_IExchangeDataInfo, info.out()), S_OK);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(info.p->GetConnection(heap, &text, &length), S_OK);
  const std::u16string handedOut = Taken(heap, text);
  VARIANT shown;
  VariantInit(&shown);
  // The cast relies on the record sets of this module being iExchangeData objects. ToString gives
  // the text a script would see.
  ASSERT_EQ(static_cast<iExchangeData *>(set.p)->ToString(nullptr, &shown), S_OK);
  ASSERT_EQ(shown.vt, VT_BSTR);
  // Copied before VariantClear frees the string that the result owns.
  const std::u16string scripted = shown.bstrVal;
  VariantClear(&shown);
  for (const std::u16string &out : {handedOut, scripted}) {
    // If this fails, the message shows the text unscrambled, without its first character, so that
    // the reader can see which part gave the password away.
    EXPECT_FALSE(secrettest::HoldsSecret(out, password)) << qv::ToUtf8(UnscrambleConnectText(out.substr(1)));
    CConnectText read;
    ASSERT_TRUE(read.Parse(out));
    // Just the password is left out; the user and the statement must still be there, or the text
    // could not be opened again.
    EXPECT_EQ(read.Password(), u"");
    EXPECT_EQ(read.User(), Wide(server_->user()));
    EXPECT_EQ(read.SQL(), u"SELECT id, source FROM terms ORDER BY id");
  }
  // The text carries no password and this plug-in object was never given one, so a successful open
  // shows that the password came from what the module keeps.
  auto *other = new iQVSqlServerSourcePlugin;
  Ref<IRecordSetQV> reopened;
  ASSERT_EQ(other->OpenSource(handedOut.c_str(), IID_IRecordSetQV, reopened.out()), S_OK)
      << qv::ToUtf8(ErrorOf(other));
  EXPECT_EQ(Rows(reopened.p), (Table{{u"1", u"Koagel"}, {u"2", u"Größe"}}));
  other->Release();
  plugin->Release();
}

// Follows the calls of a look-up module: take the default object, set its parts one at a time, ask
// it for the connection text and open that text for the records.
TEST_F(SqlServerOnMariaDb, TheLookUpModulesCallsGiveTheRows) {
  auto *plugin = new iQVSqlServerSourcePlugin;
  Ref<IExchangeDataInfo> info;
  ASSERT_EQ(plugin->OpenSource(u"", IID_IExchangeDataInfo, info.out()), S_OK);
  Ref<IExchangeDataDB> parts;
  ASSERT_EQ(info.p->QueryInterface(IID_IExchangeDataDB, parts.out()), S_OK);
  const std::u16string host = Host(), database = Wide(server_->database()), user = Wide(server_->user()),
                       password = Wide(server_->password());
  const std::u16string sql = u"SELECT source, target FROM terms WHERE id = 1";
  // Part 1 is the host and part 2 the database; the statement, the user and the password have
  // setters of their own.
  EXPECT_EQ(parts.p->SetPart(1, host.c_str(), LONG(host.size())), S_OK);
  EXPECT_EQ(parts.p->SetPart(2, database.c_str(), LONG(database.size())), S_OK);
  EXPECT_EQ(parts.p->SetSQL(sql.c_str(), LONG(sql.size())), S_OK);
  EXPECT_EQ(parts.p->SetUser(user.c_str(), LONG(user.size())), S_OK);
  EXPECT_EQ(parts.p->SetPassword(password.c_str(), LONG(password.size())), S_OK);
  // An unknown part number and a null statement are refused without harm to the parts already set:
  // the text built from them below still opens.
  EXPECT_EQ(parts.p->SetPart(5, u"x", 1), E_INVALIDARG);
  EXPECT_EQ(parts.p->SetSQL(nullptr, 0), E_POINTER);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(parts.p->GetConnection(heap, &text, &length), S_OK);
  const std::u16string connection = Taken(heap, text);
  Ref<IRecordSetQV> set;
  ASSERT_EQ(plugin->OpenSource(connection.c_str(), IID_IRecordSetQV, set.out()), S_OK) << qv::ToUtf8(ErrorOf(plugin));
  EXPECT_EQ(Rows(set.p), (Table{{u"Koagel", u"clot"}}));
  plugin->Release();
}

// Three ways of writing are kept apart here: ExecuteSQL reaches the server at once, UpdateRecord
// accepts a record without storing it, and Commit empties the cache so that the next open reads
// again.
TEST_F(SqlServerOnMariaDb, CommandsRunOnTheServerAndCommitLetsTheCacheGo) {
  auto *plugin = new iQVSqlServerSourcePlugin;
  const std::u16string text = Text(u"SELECT id, note FROM log").Build(false);
  Ref<IRecordSetQV> set;
  ASSERT_EQ(plugin->OpenSource(text.c_str(), IID_IRecordSetQV, set.out()), S_OK) << qv::ToUtf8(ErrorOf(plugin));
  Ref<IDataBaseCommandQV> commands;
  ASSERT_EQ(set.p->QueryInterface(IID_IDataBaseCommandQV, commands.out()), S_OK);
  const std::u16string insert = u"INSERT INTO log VALUES (5, 'five')";
  EXPECT_EQ(commands.p->ExecuteSQL(insert.c_str(), ULONG(insert.size()), nullptr), S_OK);
  EXPECT_EQ(Count("log"), "1");
  const std::u16string wrong = u"INSERT INTO nowhere VALUES (5)";
  EXPECT_EQ(commands.p->ExecuteSQL(wrong.c_str(), ULONG(wrong.size()), nullptr), E_FAIL);
  // A new record keeps its values to itself; handing it over writes nothing.
  Ref<IRecordQV> record;
  ASSERT_EQ(set.p->NewRecord(&record.p), S_OK);
  ASSERT_NE(record.p, nullptr);
  // Fields count from 0, so field 1 is note. The query has two columns, which puts field 2 past
  // the end and makes the next call fail.
  EXPECT_EQ(record.p->SetValue(1, u"six", 3), S_OK);
  EXPECT_EQ(record.p->SetValue(2, u"x", 1), E_INVALIDARG);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *value = nullptr;
  ULONG length = 0;
  ASSERT_EQ(record.p->GetValue(1, heap, &value, &length), S_OK);
  EXPECT_EQ(Taken(heap, value), u"six");
  EXPECT_EQ(set.p->UpdateRecord(record.p), S_OK);
  // Neither the command nor the handed-over record touched the cache; the entry goes only with
  // Commit.
  EXPECT_EQ(plugin->CachedSources(), 1u);
  EXPECT_EQ(commands.p->Commit(), S_OK);
  EXPECT_EQ(plugin->CachedSources(), 0u);
  // Still the one row ExecuteSQL inserted: the record with "six" never reached the table, not even
  // with Commit.
  EXPECT_EQ(Count("log"), "1");
  plugin->Release();
}

// The module loaded by its class id, its data object's page in a parent window.
TEST_F(SqlServerOnMariaDb, AFailedSourceGivesItsPageWhichChecksAFieldWhenItLosesFocus) {
  Ref<IExchangeData> module;
  // Created through COM and not with new, so that the page finds its dialog among the resources of
  // the loaded module.
  ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IExchangeData, module.out()),
            S_OK);
  const std::u16string bad = Text(u"SELEC id FROM terms").Build(false);
  Ref<IRecordSetQV> none;
  EXPECT_EQ(module.p->OpenSource(bad.c_str(), IID_IRecordSetQV, none.out()), E_NOINTERFACE);
  Ref<IPropertyPage> page;
  ASSERT_EQ(module.p->OpenSource(bad.c_str(), IID_IPropertyPage, page.out()), S_OK);
  Ref<IRecordSetQV> records;
  // Records and page are interfaces of one object, so a query started on the page shows its result
  // through this pointer.
  ASSERT_EQ(page.p->QueryInterface(IID_IRecordSetQV, records.out()), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 300};
  ASSERT_EQ(page.p->Activate(parent, &area, FALSE), S_OK);
  Ref<IOleWindow> ole;
  HWND window = nullptr;
  ASSERT_EQ(page.p->QueryInterface(IID_IOleWindow, ole.out()), S_OK);
  // The window is asked for after Activate, which is the call that puts the page into the parent.
  ole.p->GetWindow(&window);
  ASSERT_NE(window, nullptr);
  WCHAR text[512] = {};
  // Item 108 holds the statement and item 110 the error text. The page opens with both from the
  // failed attempt, so the user can mend the statement at once.
  GetDlgItemTextW(window, 108, text, 512);
  EXPECT_EQ(std::u16string(text), u"SELEC id FROM terms");
  GetDlgItemTextW(window, 110, text, 512);
  EXPECT_NE(std::u16string(text).find(u"SQL syntax"), std::u16string::npos) << qv::ToUtf8(text);
  // A keystroke's change runs nothing; leaving the field runs the query once.
  SetDlgItemTextW(window, 108, u"SELECT id FROM terms");
  // The notifications are sent by hand in the order typing causes them: first EN_CHANGE, which
  // must leave the record count at 0, then EN_KILLFOCUS, after which the two rows of terms are
  // there.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(108, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(window, 108)));
  // A start value that no check expects, so the 0 below must have been written by the call.
  ULONG count = 7;
  EXPECT_EQ(records.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(108, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(window, 108)));
  EXPECT_EQ(records.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  WCHAR host[128] = {};
  // The failed query did not cost the page its other parts: the host is still the one from the
  // text that was opened.
  GetDlgItemTextW(window, 102, host, 128);
  EXPECT_EQ(std::u16string(host), Host());
  Ref<IPropertyValidate> validate;
  ASSERT_EQ(page.p->QueryInterface(IID_IPropertyValidate, validate.out()), S_OK);
  EXPECT_EQ(validate.p->Validate(), S_OK);
  // The page's window is closed before the parent that holds it is destroyed.
  page.p->Deactivate();
  DestroyWindow(parent);
}

TEST_F(SqlServerOnMariaDb, TheSettingsPagesTestShowsTheResultOrTheReason) {
  Ref<IPropertyPage> page;
  // The pointer returned is for IPlugIn although the variable is typed as a page. It is used for
  // QueryInterface alone, which sits in the same place in every COM interface; asked is the page
  // proper.
  ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IPlugIn, page.out()), S_OK);
  Ref<IPropertyPage> asked;
  ASSERT_EQ(page.p->QueryInterface(IID_IPropertyPage, asked.out()), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 350};
  ASSERT_EQ(asked.p->Activate(parent, &area, FALSE), S_OK);
  Ref<IOleWindow> ole;
  HWND window = nullptr;
  ASSERT_EQ(asked.p->QueryInterface(IID_IOleWindow, ole.out()), S_OK);
  ole.p->GetWindow(&window);
  ASSERT_NE(window, nullptr);
  WCHAR name[32] = {};
  GetClassNameW(GetDlgItem(window, 108), name, 32);
  EXPECT_EQ(std::u16string(name), u"vxChart");  // the grid in the placeholder's place
  SetDlgItemTextW(window, 101, Host().c_str());
  SetDlgItemTextW(window, 107, Wide(server_->database()).c_str());
  SetDlgItemTextW(window, 102, Wide(server_->user()).c_str());
  SetDlgItemTextW(window, 103, u"wrong-password");
  SetDlgItemTextW(window, 106, u"SELECT id FROM terms");
  // Does what a click on the test button does. SendMessageW returns after the page has handled it,
  // so the outcome can be read from item 105 right away.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 104)));
  WCHAR text[512] = {};
  GetDlgItemTextW(window, 105, text, 512);
  EXPECT_NE(std::u16string(text).find(u"denied"), std::u16string::npos) << qv::ToUtf8(text);
  // The server's reason is shown to the user, but the password that was typed must not appear in
  // it.
  EXPECT_EQ(std::u16string(text).find(u"wrong-password"), std::u16string::npos);
  asked.p->Deactivate();
  DestroyWindow(parent);

  // The grid's data: the test runner's result.
  auto *plugin = new iQVSqlServerSourcePlugin;
  // The grid shows whatever the test runner holds, so running a query on the runner directly is
  // enough to fill it; no page window is needed.
  Query(plugin->TestRunner(), u"SELECT id, source FROM terms ORDER BY id");
  // The plug-in is itself the grid's data handler, so the pointer needs no reference of its own.
  vChartDataHandler *grid = plugin;
  int columns = 0, rows = 0;
  grid->GetSize(&columns, &rows);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(1)), u"source");
  EXPECT_EQ(std::u16string(grid->GetText(1, 0)), u"Koagel");
  // A cell outside the 2 by 2 result is answered with an empty text.
  EXPECT_EQ(std::u16string(grid->GetText(5, 9)), u"");
  EXPECT_EQ(grid->GetColumnInfo(0, 8), 32);
  plugin->Release();
}

// ---- statements with bound values ----

TEST_F(SqlServerOnMariaDb, BoundValuesArriveUnchangedAndEveryRunRuns) {
  auto *plugin = new iQVSqlServerSourcePlugin;
  Ref<IExchangeDataInfo> info;
  ASSERT_EQ(plugin->OpenSource(u"", IID_IExchangeDataInfo, info.out()), S_OK);
  Ref<IExchangeDataDB> parts;
  ASSERT_EQ(info.p->QueryInterface(IID_IExchangeDataDB, parts.out()), S_OK);
  const std::u16string connection = Text(u"INSERT INTO log (id, note) VALUES (?, ?)").Build(false);
  ASSERT_EQ(parts.p->SetConnection(connection.c_str(), -1), S_OK);
  Ref<IExchangeDataParams> statement;
  ASSERT_EQ(parts.p->QueryInterface(IID_IExchangeDataParams, statement.out()), S_OK);
  // If the value were pasted into the statement, its quotes or its second statement would change
  // or break the command. Bound as a parameter, it has to come back character for character.
  const std::u16string hostile = u"O'Brien \"__PASSWORD__\"; DROP TABLE log; --";
  VARIANT values[2];
  values[0].vt = VT_I4;
  values[0].lVal = 7;
  values[1].vt = VT_BSTR;
  values[1].bstrVal = SysAllocStringLen(hostile.data(), UINT(hostile.size()));
  ASSERT_EQ(statement.p->SetParameters(2, values), S_OK);
  // The caller's string is freed before the statement runs, so the runs below succeed only if
  // SetParameters kept its own copy.
  VariantClear(&values[1]);
  // The same statement with the same values must be executed each time and not answered from an
  // earlier run: two runs leave two rows.
  for (int run = 0; run < 2; ++run) {
    Ref<IRecordSetQV> none;
    ASSERT_EQ(statement.p->Run(IID_IRecordSetQV, none.out()), S_OK) << qv::ToUtf8(ErrorOf(plugin));
  }
  EXPECT_EQ(Count("log"), "2");
  const std::u16string select = u"SELECT note FROM log WHERE id = ?";
  // The same object takes a new statement, and the values are then set anew: one for the single
  // question mark in place of the earlier two.
  ASSERT_EQ(parts.p->SetSQL(select.c_str(), -1), S_OK);
  VARIANT id;
  id.vt = VT_I4;
  id.lVal = 7;
  ASSERT_EQ(statement.p->SetParameters(1, &id), S_OK);
  Ref<IRecordSetQV> set;
  ASSERT_EQ(statement.p->Run(IID_IRecordSetQV, set.out()), S_OK) << qv::ToUtf8(ErrorOf(plugin));
  // Two equal rows, one from each run, both with the text unchanged.
  EXPECT_EQ(Rows(set.p), (Table{{hostile}, {hostile}}));
  // Results of statements with bound values are not kept among the cached sources.
  EXPECT_EQ(plugin->CachedSources(), 0u);
  // A failing call leaves its text.
  const std::u16string wrong = u"INSERT INTO nowhere VALUES (?)";
  ASSERT_EQ(parts.p->SetSQL(wrong.c_str(), -1), S_OK);
  Ref<IRecordSetQV> failed;
  EXPECT_EQ(statement.p->Run(IID_IRecordSetQV, failed.out()), E_FAIL);
  EXPECT_NE(ErrorOf(plugin).find(u"nowhere"), std::u16string::npos) << qv::ToUtf8(ErrorOf(plugin));
  VARIANT odd;
  // An integer and a text were accepted above; a floating-point value is refused when it is set,
  // before anything runs.
  odd.vt = VT_R8;
  odd.dblVal = 1.5;
  EXPECT_EQ(statement.p->SetParameters(1, &odd), E_INVALIDARG);
  plugin->Release();
}

// ---- scripting ----

struct Outcome {
  // The receiver owns value and must clear it, either with VariantClear or by reading it through
  // TextOf.
  HRESULT hr;
  VARIANT value;
};

// Calls a member the way a script engine does: look the name up, then invoke its id. The arguments
// are cleared after the call, so a caller can pass TextArg(...) directly and must not free it
// again.
Outcome Call(IDispatch *d, const char16_t *name, WORD flags, std::vector<VARIANT> args = {}) {
  // An unknown name returns this E_FAIL with an empty value, before any call is made.
  Outcome out{E_FAIL, {}};
  VariantInit(&out.value);
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return out;
  // IDispatch expects the arguments last one first, so {a, b} goes in as b, a. The copies share
  // their strings with args, which is why only args is cleared below.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  // Automation requires the new value of a property put to be a named argument with the id
  // DISPID_PROPERTYPUT.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  out.hr = d->Invoke(id, IID_NULL, 0, flags, &params, &out.value, nullptr, nullptr);
  for (VARIANT &v : args) VariantClear(&v);
  return out;
}

// The string belongs to the returned variant; Call frees it along with the other arguments.
VARIANT TextArg(const std::u16string &s) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
  return v;
}

// Reads the text and clears the result, so a second call on the same outcome gives an empty
// string. A result that is not a text gives an empty string too.
std::u16string TextOf(Outcome &o) {
  std::u16string s = o.value.vt == VT_BSTR && o.value.bstrVal ? o.value.bstrVal : u"";
  VariantClear(&o.value);
  return s;
}

TEST(SqlServerScripting, EncodeValueDoublesApostrophes) {
  auto *plugin = new iQVSqlServerSourcePlugin;
  auto *source = new iDataSourceFactory(plugin);
  // Each apostrophe is doubled by itself, with no regard to its neighbours: the pair in a''b
  // becomes four, not left as one already doubled.
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"O'Brien", u"O''Brien"}, {u"plain", u"plain"}, {u"a''b", u"a''''b"}, {u"", u""}};
  for (const Case &c : cases) {
    Outcome o = Call(source->AsDispatch(), u"EncodeValue", DISPATCH_METHOD, {TextArg(c.in)});
    EXPECT_EQ(o.hr, S_OK);
    EXPECT_EQ(TextOf(o), c.out);
  }
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 3;
  // A number is refused and not converted to text first.
  EXPECT_EQ(Call(source->AsDispatch(), u"EncodeValue", DISPATCH_METHOD, {number}).hr, DISP_E_BADVARTYPE);
  // EncodeValue is a method only; reading it as a property fails even with a proper argument.
  EXPECT_EQ(Call(source->AsDispatch(), u"EncodeValue", DISPATCH_PROPERTYGET, {TextArg(u"x")}).hr, DISP_E_BADCALLEE);
  source->Release();
  plugin->Release();
}

TEST(SqlServerScripting, ThePluginsNameAndPageObject) {
  auto *plugin = new iQVSqlServerSourcePlugin;
  IDispatch *d = plugin->AsDispatch();
  Outcome name = Call(d, u"Name", DISPATCH_PROPERTYGET);
  EXPECT_EQ(TextOf(name), u"ExchangeMSSQL");
  Outcome first = Call(d, u"PropertyPage", DISPATCH_PROPERTYGET);
  Outcome second = Call(d, u"PropertyPage", DISPATCH_PROPERTYGET);
  ASSERT_EQ(first.value.vt, VT_DISPATCH);
  ASSERT_EQ(second.value.vt, VT_DISPATCH);
  // Compared while both references are held, so equal addresses really mean one object and not a
  // second one built where the first was freed.
  EXPECT_EQ(first.value.pdispVal, second.value.pdispVal);
  VariantClear(&first.value);
  VariantClear(&second.value);
  Outcome source = Call(d, u"DataSource", DISPATCH_PROPERTYGET);
  ASSERT_EQ(source.value.vt, VT_DISPATCH);
  VariantClear(&source.value);
  plugin->Release();
}

TEST(SqlServerScripting, AConnectWithoutHostFailsAndTheErrorTableHidesThePassword) {
  auto *plugin = new iQVSqlServerSourcePlugin;
  auto *source = new iDataSourceFactory(plugin);
  IDispatch *d = source->AsDispatch();
  EXPECT_EQ(Call(d, u"User", DISPATCH_PROPERTYPUT, {TextArg(u"sa")}).hr, S_OK);
  EXPECT_EQ(Call(d, u"Password", DISPATCH_PROPERTYPUT, {TextArg(u"secret-pw")}).hr, S_OK);
  EXPECT_EQ(Call(d, u"DataBase", DISPATCH_PROPERTYPUT, {TextArg(u"Terms")}).hr, S_OK);
  Outcome connect = Call(d, u"Connect", DISPATCH_METHOD);
  EXPECT_EQ(connect.hr, S_OK);
  // A connect that fails is no failure of the call: the script gets a null value to test for, and
  // asks ErrorTable for the details.
  EXPECT_EQ(connect.value.vt, VT_NULL);
  Outcome table = Call(d, u"ErrorTable", DISPATCH_METHOD);
  ASSERT_EQ(table.hr, S_OK);
  ASSERT_EQ(table.value.vt, VT_UNKNOWN);
  Ref<ITableDataW> rows;
  // The table is asked for before the result is cleared; rows then holds a reference of its own
  // that keeps it alive.
  ASSERT_EQ(table.value.punkVal->QueryInterface(IID_ITableDataW, rows.out()), S_OK);
  VariantClear(&table.value);
  int columns = 0, count = 0;
  ASSERT_EQ(rows.p->GetSize(&columns, &count), S_OK);
  ASSERT_EQ(count, 5);
  // The rows appear in this fixed order. The password is replaced by eight asterisks although
  // "secret-pw" has nine characters, so its length does not show either.
  const char16_t *expected[5][2] = {
      {u"message", u""}, {u"location", u""}, {u"database", u"Terms"}, {u"username", u"sa"}, {u"password", u"********"}};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(std::u16string(rows.p->GetText(0, r)), expected[r][0]);
    EXPECT_EQ(std::u16string(rows.p->GetText(1, r)), expected[r][1]);
  }
  EXPECT_EQ(std::u16string(rows.p->GetColumnTitle(1)), u"Error");
  // The time-out goes into the text Connect opens.
  VARIANT thirty;
  thirty.vt = VT_I4;
  thirty.lVal = 30;
  EXPECT_EQ(Call(d, u"TimeOut", DISPATCH_PROPERTYPUT, {thirty}).hr, S_OK);
  CConnectText read;
  // This is the text used for opening, so here the password must be present; what the module hides
  // it from is the error table and the texts it hands out.
  ASSERT_TRUE(read.Parse(source->ConnectionText()));
  EXPECT_EQ(read.timeOut, 30);
  EXPECT_EQ(read.Password(), u"secret-pw");
  source->Release();
  plugin->Release();
}

// ---- the settings page's values ----

// A settings element "<page>...</page>" handed to the page's value hooks.
class CSettings {
 public:
  // Parses the small document from a stream in memory, since nodes come from a loaded document.
  // When a step fails, element stays null, and the test checks that before using it.
  CSettings() {
    if (NewXmlDocument(&document) != S_OK) return;
    const std::string xml = "<page></page>";
    IStream *stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK && stream) {
      stream->Write(xml.data(), static_cast<ULONG>(xml.size()), nullptr);
      LARGE_INTEGER zero{};
      // Writing left the position at the end of the stream; without the way back to the start Load
      // would find nothing to read.
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      document->Load(stream, 0);
      stream->Release();
    }
    IQVXmlNode *root = nullptr;
    INode *first = nullptr;
    // The root stands for the document, so its first child is the page element. The element keeps
    // its own reference, and the two nodes used on the way are released below.
    if (document->GetRoot(&root) == S_OK && root && root->GetFirstChild(&first) == S_OK && first)
      first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
    if (first) first->Release();
    if (root) root->Release();
  }
  ~CSettings() {
    if (element) element->Release();
    if (document) document->Release();
  }
  // Both pointers are owned here and released in the destructor; tests pass them on without taking
  // a reference.
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *element = nullptr;
};

TEST(SqlServerSettings, TheStoredConnectionLeavesThePasswordOut) {
  CSettings settings;
  ASSERT_NE(settings.element, nullptr);
  auto *plugin = new iQVSqlServerSourcePlugin;
  // Fills the values as if they had been typed on the page, with a comma, a port and apostrophes
  // that the stored text must carry unharmed.
  plugin->PageValues().Set(CConnectText::kHost, u"tcp:db1,1433");
  plugin->PageValues().Set(CConnectText::kDataBase, u"Terms");
  plugin->PageValues().Set(CConnectText::kSQL, u"SELECT a, b FROM t WHERE c = 'x'");
  plugin->PageValues().Set(CConnectText::kUser, u"sa");
  plugin->PageValues().Set(CConnectText::kPassword, u"secret-pw");
  plugin->OnSaveValues(settings.document, settings.element);
  WCHAR stored[4096] = {};
  ASSERT_EQ(plugin->ReadString(settings.element, u"connect", stored, 4096), S_OK);
  CConnectText read;
  ASSERT_TRUE(read.Parse(stored));
  EXPECT_EQ(stored[0], u'+');
  EXPECT_EQ(read.Password(), u"");
  // No time-out was set, so none is written. The texts handed out by a data object differ in this:
  // they do name it.
  EXPECT_FALSE(read.timeOutGiven);
  // A second plug-in object reads the same element, so the values it shows can come only from what
  // was stored.
  auto *again = new iQVSqlServerSourcePlugin;
  again->OnLoadValues(settings.document, settings.element);
  EXPECT_EQ(again->PageValues().SQL(), u"SELECT a, b FROM t WHERE c = 'x'");
  EXPECT_EQ(again->PageValues().User(), u"sa");
  EXPECT_EQ(again->PageValues().Password(), u"");  // asked for on the page
  again->Release();
  plugin->Release();
}

// ---- the module as the host loads it: the scripts' data source page, the icon, the pages' anchors ----

class SqlServerModule : public ::testing::Test {
 protected:
  // These tests need COM and the module but no database, so no server is started for them.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    initialised_ = true;
  }
  void TearDown() override {
    if (initialised_) CoUninitialize();
  }
  bool initialised_ = false;
};

TEST_F(SqlServerModule, TheScriptsDataSourceHasItsOwnPageOverItsParts) {
  Ref<IDispatch> plugin;
  ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, plugin.out()),
            S_OK);
  Outcome made = Call(plugin.p, u"DataSource", DISPATCH_PROPERTYGET);
  ASSERT_EQ(made.value.vt, VT_DISPATCH);
  Ref<IDispatch> source;
  // The variant's reference moves into source, so made.value must not be cleared afterwards; that
  // would release it a second time.
  source.p = made.value.pdispVal;  // the reference of the result
  Ref<IRecordSetQV> records;
  // Nothing has been connected yet, and the data source says so by refusing the record interface.
  EXPECT_EQ(source.p->QueryInterface(IID_IRecordSetQV, records.out()), E_NOINTERFACE);
  Ref<IPropertyPage> own;
  ASSERT_EQ(source.p->QueryInterface(IID_IPropertyPage, own.out()), S_OK);
  Outcome first = Call(source.p, u"PropertyPage", DISPATCH_PROPERTYGET);
  Outcome second = Call(source.p, u"PropertyPage", DISPATCH_PROPERTYGET);
  ASSERT_EQ(first.hr, S_OK);
  ASSERT_EQ(first.value.vt, VT_DISPATCH);
  ASSERT_EQ(second.value.vt, VT_DISPATCH);
  EXPECT_EQ(first.value.pdispVal, second.value.pdispVal);
  Ref<IPropertyPage> page;
  ASSERT_EQ(first.value.pdispVal->QueryInterface(IID_IPropertyPage, page.out()), S_OK);
  // The page reached through the scripting property and the one reached through QueryInterface
  // must be one object, or edits on one would not show in the other.
  EXPECT_EQ(page.p, own.p);
  VariantClear(&first.value);
  VariantClear(&second.value);
  // The page edits the parts the members set.
  EXPECT_EQ(Call(source.p, u"Host", DISPATCH_PROPERTYPUT, {TextArg(u"db-host")}).hr, S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 300};
  ASSERT_EQ(page.p->Activate(parent, &area, FALSE), S_OK);
  // The parent was created empty for this page, so its first child is the page's window.
  HWND window = GetWindow(parent, GW_CHILD);
  ASSERT_NE(window, nullptr);
  WCHAR host[64] = {};
  GetDlgItemTextW(window, 102, host, 64);
  EXPECT_EQ(std::u16string(host), u"db-host");
  // The other direction: a value entered in field 112 must be readable through the scripting
  // member once the page is closed.
  SetDlgItemTextW(window, 112, u"Terms");
  page.p->Deactivate();
  Outcome database = Call(source.p, u"DataBase", DISPATCH_PROPERTYGET);
  EXPECT_EQ(TextOf(database), u"Terms");
  DestroyWindow(parent);

  // A data source built without a plug-in has no page to give, and the property answers with a
  // failure.
  auto *alone = new iDataSourceFactory(nullptr);
  EXPECT_EQ(Call(alone->AsDispatch(), u"PropertyPage", DISPATCH_PROPERTYGET).hr, E_FAIL);
  alone->Release();
}

// Returns -1 when the icon cannot be read, which matches none of the expected sizes. GetIconInfo
// creates both bitmaps for the caller, so they are deleted here.
int IconWidth(HICON icon) {
  ICONINFO info{};
  BITMAP bits{};
  if (!GetIconInfo(icon, &info)) return -1;
  int width = GetObjectW(info.hbmColor, sizeof bits, &bits) ? bits.bmWidth : -1;
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return width;
}

TEST_F(SqlServerModule, ExtractGivesTheModuleIconAtBothSizes) {
  Ref<IExtractIconW> icons;
  ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IPlugIn, icons.out()), S_OK);
  Ref<IExtractIconW> asked;
  ASSERT_EQ(icons.p->QueryInterface(IID_IExtractIconW, asked.out()), S_OK);
  HICON large = nullptr, small = nullptr;
  // The icons returned belong to the caller, who destroys them once they are measured.
  ASSERT_EQ(asked.p->Extract(u"", 0, &large, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_EQ(IconWidth(large), 32) << "the large size comes in the low word";
  EXPECT_EQ(IconWidth(small), 16);
  DestroyIcon(large);
  DestroyIcon(small);
  small = nullptr;
  // A null pointer means the large icon is not wanted; the small size still comes from the high
  // word, 16.
  ASSERT_EQ(asked.p->Extract(u"", 0, nullptr, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_EQ(IconWidth(small), 16);
  DestroyIcon(small);
  // Without the module's resources (the objects built into this program) there is no icon.
  auto *unbound = new iQVSqlServerSourcePlugin;
  // Filled with a value that is not null, so the checks below show that Extract itself clears both
  // on failure.
  large = small = reinterpret_cast<HICON>(1);
  EXPECT_EQ(unbound->Extract(u"", 0, &large, &small, MAKELONG(32, 16)), E_FAIL);
  EXPECT_EQ(large, nullptr);
  EXPECT_EQ(small, nullptr);
  unbound->Release();
}

// Gives a control's place in the coordinates of the page's client area, so the parent's place on
// the screen does not matter. The rectangle is mapped as two points, and a null window stands for
// the screen.
RECT ItemRect(HWND window, int id) {
  RECT r{};
  ::GetWindowRect(GetDlgItem(window, id), &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Each control's edges after the page grew by 100 in both directions, as multiples of 100.
TEST_F(SqlServerModule, ThePagesControlsFollowTheirAnchorsWhenThePageGrows) {
  Ref<IExchangeData> module;
  ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IExchangeData, module.out()),
            S_OK);
  Ref<IPropertyPage> settings, data;
  ASSERT_EQ(module.p->QueryInterface(IID_IPropertyPage, settings.out()), S_OK);
  ASSERT_EQ(module.p->OpenSource(u"", IID_IPropertyPage, data.out()), S_OK);
  // 0 means that the edge stays where it is and 1 that it follows the growth. So 104 with left and
  // right at 1 moves sideways and keeps its width, while 108 with right and bottom at 1 grows both
  // ways.
  struct Edges {
    int id, left, top, right, bottom;
  };
  const std::vector<Edges> settingsEdges = {{101, 0, 0, 1, 0}, {102, 0, 0, 1, 0}, {103, 0, 0, 1, 0},
                                            {107, 0, 0, 1, 0}, {106, 0, 0, 1, 0}, {105, 0, 0, 1, 0},
                                            {104, 1, 0, 1, 0}, {108, 0, 0, 1, 1}};
  // Items 109 and 110 have top and bottom at 1: they move down with the page's lower edge, keep
  // their height and grow wider.
  const std::vector<Edges> dataEdges = {{102, 0, 0, 1, 0}, {104, 0, 0, 1, 0}, {106, 0, 0, 1, 0}, {112, 0, 0, 1, 0},
                                        {108, 0, 0, 1, 1}, {109, 0, 1, 1, 1}, {110, 0, 1, 1, 1}};
  // The SQL texts (and the settings page's error text) in the fixed-pitch font.
  const std::vector<int> settingsFixed = {106, 105}, dataFixed = {108};
  const struct {
    IPropertyPage *page;
    const std::vector<Edges> &edges;
    const std::vector<int> &fixed;
  } pages[] = {{settings.p, settingsEdges, settingsFixed}, {data.p, dataEdges, dataFixed}};
  for (const auto &shown : pages) {
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 500, 350};
    ASSERT_EQ(shown.page->Activate(parent, &area, FALSE), S_OK);
    HWND window = GetWindow(parent, GW_CHILD);
    ASSERT_NE(window, nullptr);
    for (int id : shown.fixed)
      EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(window, id, WM_GETFONT, 0, 0)),
                GetStockObject(ANSI_FIXED_FONT))
          << id;
    std::vector<RECT> before;
    // Measured before the page is resized; the entries keep the order of the edges, so one index
    // serves both lists below.
    for (const Edges &e : shown.edges) before.push_back(ItemRect(window, e.id));
    // From 500 by 350 to 600 by 450, which is 100 more each way and explains the factor below. For
    // item 104 the left edge must move by 100 * 1 and the top by 100 * 0.
    RECT grown{0, 0, 600, 450};
    ASSERT_EQ(shown.page->Move(&grown), S_OK);
    for (size_t i = 0; i < shown.edges.size(); ++i) {
      const Edges &e = shown.edges[i];
      const RECT after = ItemRect(window, e.id);
      EXPECT_EQ(after.left - before[i].left, 100 * e.left) << e.id;
      EXPECT_EQ(after.top - before[i].top, 100 * e.top) << e.id;
      EXPECT_EQ(after.right - before[i].right, 100 * e.right) << e.id;
      EXPECT_EQ(after.bottom - before[i].bottom, 100 * e.bottom) << e.id;
    }
    shown.page->Deactivate();
    DestroyWindow(parent);
  }
}

// ---- the server list ----

TEST(SqlServerServerScan, WithoutANetworkTheHostListStaysEmpty) {
  // A start value that is not null, so the check below shows that the failing call clears the
  // handle.
  HANDLE list = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(WNetOpenEnumW(RESOURCE_CONTEXT, RESOURCETYPE_ANY, 0, nullptr, &list), DWORD(ERROR_NO_NETWORK));
  EXPECT_EQ(list, nullptr);
  CServerScan scan(u"tcp:%s\\SQLEXPRESS,1433");
  scan.StartServerScan();
  // Stopping directly after the start must leave no scan running and no hosts in the list.
  scan.StopServerScan();
  EXPECT_FALSE(scan.Running());
  EXPECT_TRUE(scan.Hosts().empty());
  scan.StartServerScan();  // a page set up again; its window closing stops it (the destructor)
}

}  // namespace
