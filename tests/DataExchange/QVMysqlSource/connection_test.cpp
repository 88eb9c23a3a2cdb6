// The MySQL module's connection object against the private MariaDB server, through the
// system's MariaDB client library.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <win32/registry.h>
#include <vector>
#include <win32/wstring.h>

#include "mysqlclient.h"
#include "mysqlconnection.h"
#include "support/test_env.h"
#include "support/silentserver.h"
#include "support/testdb.h"

namespace {

std::u16string Wide(const std::string &s) { return qv::FromUtf8(s); }

// One private server and one load of the client library serve the whole suite, while each case
// makes its own CMySQLConnection. The cases count on terms holding exactly its two rows, so a case
// that adds a row has to remove it again.
class MysqlOnMariaDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new qvtest::TestDatabase(qvtest::FreshFolder("mariadb"));
    // A server that did not start leaves the table and the library out. SetUp then fails each case
    // with the server's own error text, which says more than the connection errors that would
    // follow.
    if (!server_->running()) return;
    server_->Sql(
        "CREATE TABLE terms (id INT NOT NULL, source VARCHAR(80) NULL, target VARCHAR(80) NULL) "
        "CHARACTER SET utf8mb4;"
        "INSERT INTO terms VALUES (1, 'Koagel', 'clot'), (2, 'Größe', NULL);");
    qvmysql::LoadClientLibraryBesideModule(nullptr);
  }
  static void TearDownTestSuite() {
    // The library is process-wide state, and a later case in this file begins by asserting that
    // none is loaded.
    qvmysql::UnloadClientLibrary();
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << server_->error();
    ASSERT_TRUE(qvmysql::IsClientLibraryLoaded());
  }
  static std::u16string Host() { return u"127.0.0.1:" + Wide(std::to_string(server_->port())); }
  // An empty password stands for the server's real one, so this helper can test a wrong password
  // but not an empty one.
  static int Open(CMySQLConnection &c, const std::u16string &sql, const std::u16string &password = {}) {
    return c.Open(Host(), Wide(server_->user()), password.empty() ? Wide(server_->password()) : password,
                  Wide(server_->database()), sql);
  }
  // The server's own count of connections made so far.
  static long Connections() {
    std::string out;
    server_->Sql("SHOW GLOBAL STATUS LIKE 'Connections';", &out);
    // The number is the last field of the output, after a tab or space: "Connections", a tab and
    // "57" give 57. A line break after the digits does no harm, as stol stops there.
    return std::stol(out.substr(out.find_last_of("\t ") + 1));
  }
  static qvtest::TestDatabase *server_;
};
qvtest::TestDatabase *MysqlOnMariaDb::server_ = nullptr;

TEST_F(MysqlOnMariaDb, AnEmptyDataBaseAnswersZeroWithoutContact) {
  CMySQLConnection c;
  long before = Connections();
  EXPECT_EQ(c.Open(Host(), Wide(server_->user()), Wide(server_->password()), u"", u"SELECT 1"), 0);
  EXPECT_EQ(c.Open(Host(), Wide(server_->user()), Wide(server_->password()), Wide(server_->database()), u""), 0);
  EXPECT_EQ(Connections(), before + 1);  // the count's own query only
  EXPECT_EQ(c.ErrorText(), u"");
}

TEST_F(MysqlOnMariaDb, TheResultReadsCellsRowsAndNamesWithNullAsEmpty) {
  CMySQLConnection c;
  ASSERT_EQ(Open(c, u"SELECT id, source, target FROM terms ORDER BY id"), 1) << qv::ToUtf8(c.ErrorText());
  EXPECT_EQ(c.GetRowCount(), 2u);
  std::vector<std::u16string> names;
  ASSERT_EQ(c.GetColumnNames(names), 3u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"id", u"source", u"target"}));
  // GetCell takes the column first and then the row, both from zero. Here (1, 1) is source in the
  // row with id 2, while (3, 0) lies past the three columns and (0, 2) past the two rows.
  EXPECT_EQ(c.GetCell(1, 1), u"Größe");
  EXPECT_EQ(c.GetCell(2, 1), u"");  // NULL
  EXPECT_EQ(c.GetCell(3, 0), u"");  // no such column
  EXPECT_EQ(c.GetCell(0, 2), u"");  // no such row
  std::vector<std::u16string> row;
  ASSERT_EQ(c.GetRow(0, row), 3u);
  EXPECT_EQ(row, (std::vector<std::u16string>{u"1", u"Koagel", u"clot"}));
  ASSERT_EQ(c.GetRow(1, row), 3u);
  EXPECT_EQ(row[2], u"");
  EXPECT_EQ(c.GetRow(2, row), 0u);
  c.Close();
  EXPECT_EQ(c.GetRowCount(), 0u);
  // The vector still holds the three names read earlier, so this also shows that a call without a
  // result clears what the caller passed in.
  EXPECT_EQ(c.GetColumnNames(names), 0u);
  EXPECT_TRUE(names.empty());
}

TEST_F(MysqlOnMariaDb, TheSameValuesConnectOnceAndANewSqlReusesTheConnection) {
  CMySQLConnection c;
  long before = Connections();
  ASSERT_EQ(Open(c, u"SELECT id FROM terms"), 1) << qv::ToUtf8(c.ErrorText());
  ASSERT_EQ(Open(c, u"SELECT id FROM terms"), 1);
  // With a count of 10 before, the first Open makes 11 and this query 12. The second Open, with
  // all values equal, must add nothing.
  EXPECT_EQ(Connections(), before + 2);  // one for the object, one for the count's query
  ASSERT_EQ(Open(c, u"SELECT source FROM terms WHERE id = 2"), 1);
  EXPECT_EQ(Connections(), before + 3);
  EXPECT_EQ(c.GetCell(0, 0), u"Größe");
  EXPECT_EQ(c.GetRowCount(), 1u);
}

// Coming back to an SQL text answers for the result of that text: a failed query stays failed,
// and a text run before another one gives its own rows again, not the other's.
TEST_F(MysqlOnMariaDb, ARepeatedSqlAnswersForTheResultItHolds) {
  CMySQLConnection failed;
  // The first call connects and its query fails. The second has the same values, and finding them
  // unchanged must not be taken for success.
  EXPECT_EQ(Open(failed, u"SELEC id FROM terms"), 0);
  EXPECT_EQ(Open(failed, u"SELEC id FROM terms"), 0);
  CMySQLConnection c;
  // Each step runs on the same object and checks answer, row count and first cell together. The
  // first text comes back after a failed query and again after one with two rows, so an object
  // that compared texts but kept the wrong result would show 0 or 2 rows instead of 1. The failed
  // step must also drop the rows of the step before it.
  const struct {
    const char16_t *sql;
    int answer;
    unsigned long long rows;
    const char16_t *first;
  } kSteps[] = {
      {u"SELECT source FROM terms WHERE id = 1", 1, 1, u"Koagel"},
      {u"SELECT nothing FROM terms", 0, 0, u""},
      {u"SELECT source FROM terms WHERE id = 1", 1, 1, u"Koagel"},
      {u"SELECT source FROM terms ORDER BY id DESC", 1, 2, u"Größe"},
      {u"SELECT source FROM terms WHERE id = 1", 1, 1, u"Koagel"},
  };
  for (const auto &step : kSteps) {
    EXPECT_EQ(Open(c, step.sql), step.answer) << qv::ToUtf8(step.sql);
    EXPECT_EQ(c.GetRowCount(), step.rows) << qv::ToUtf8(step.sql);
    EXPECT_EQ(c.GetCell(0, 0), step.first) << qv::ToUtf8(step.sql);
  }
}

TEST_F(MysqlOnMariaDb, AFailedConnectIsNotRetriedUntilThePasswordChanges) {
  CMySQLConnection c;
  long before = Connections();
  EXPECT_EQ(Open(c, u"SELECT 1", u"wrong"), 0);
  EXPECT_EQ(c.ErrorText(), u"_mysql_real_connect: " + Host());
  long after = Connections();
  // A count of 10 before would read 11 here had there been no contact, since the query adds one.
  // The refused login counts as a connection too, which makes it 12.
  EXPECT_GT(after, before + 1);  // the refused attempt reached the server
  EXPECT_EQ(Open(c, u"SELECT 1", u"wrong"), 0);
  EXPECT_EQ(Connections(), after + 1);  // the count's query only
  // Only the password differs from the failed calls, and that is enough to make the object try
  // again.
  EXPECT_EQ(Open(c, u"SELECT 1"), 1) << qv::ToUtf8(c.ErrorText());
}

TEST_F(MysqlOnMariaDb, FailuresLeaveTheirText) {
  CMySQLConnection c;
  // The login succeeds and only the choice of database fails, hence the different prefix. The name
  // carries a backquote and a statement to show that it is handled as a plain name and comes back
  // unchanged in the error.
  EXPECT_EQ(c.Open(Host(), Wide(server_->user()), Wide(server_->password()), u"nowhere`; DROP TABLE terms",
                   u"SELECT 1"),
            0);
  EXPECT_EQ(c.ErrorText(), u"_mysql_select_db: nowhere`; DROP TABLE terms");
  EXPECT_EQ(Open(c, u"SELECT nothing FROM terms"), 0);
  // Searching backwards from position 0 can only match at the start, so a result of 0 means that
  // the text begins with this prefix. The rest is the server's wording, of which only the unknown
  // column's name is checked.
  EXPECT_EQ(c.ErrorText().rfind(u"_mysql_query: ", 0), 0u) << qv::ToUtf8(c.ErrorText());
  EXPECT_NE(c.ErrorText().find(u"nothing"), std::u16string::npos);
  // The connection stays: the next SQL runs on it.
  EXPECT_EQ(Open(c, u"SELECT COUNT(*) FROM terms"), 1);
  // Both rows are still there, so the DROP TABLE inside the database name above was not run.
  EXPECT_EQ(c.GetCell(0, 0), u"2");
}

// The server may fail a statement after it has sent the columns and some rows (here the second
// row's subquery gives two rows): the query counts as failed, with the server's reason, and no
// partial result is kept.
TEST_F(MysqlOnMariaDb, AStatementThatFailsWhileItsRowsArriveAnswersZero) {
  CMySQLConnection c;
  EXPECT_EQ(Open(c, u"SELECT id, IF(id = 2, (SELECT 1 UNION SELECT 2), 0) AS late FROM terms ORDER BY id"), 0);
  // The prefix tells this failure from one of the query call itself: the statement was accepted
  // and the error came while its result was being fetched.
  EXPECT_EQ(c.ErrorText().rfind(u"_mysql_store_result: ", 0), 0u) << qv::ToUtf8(c.ErrorText());
  EXPECT_NE(c.ErrorText().find(u"more than 1 row"), std::u16string::npos) << qv::ToUtf8(c.ErrorText());
  EXPECT_EQ(c.GetRowCount(), 0u);
  // A statement without rows still succeeds, and the connection serves the next SQL.
  EXPECT_EQ(Open(c, u"DO 1"), 1) << qv::ToUtf8(c.ErrorText());
  EXPECT_EQ(Open(c, u"SELECT COUNT(*) FROM terms"), 1) << qv::ToUtf8(c.ErrorText());
  EXPECT_EQ(c.GetCell(0, 0), u"2");
}

TEST_F(MysqlOnMariaDb, AnEmptyAliasShowsTheTablesColumnName) {
  CMySQLConnection c;
  ASSERT_EQ(Open(c, u"SELECT source AS `` FROM terms"), 1) << qv::ToUtf8(c.ErrorText());
  std::vector<std::u16string> names;
  ASSERT_EQ(c.GetColumnNames(names), 1u);
  EXPECT_EQ(names[0], u"source");
}

TEST_F(MysqlOnMariaDb, TextsOutsideTheWesternCodePageRoundTrip) {
  CMySQLConnection c;
  // Greek and Chinese in one text, which a Western code page cannot hold.
  const std::u16string greek = u"Θρόμβος 血栓";
  ASSERT_EQ(Open(c, u"SELECT '" + greek + u"' AS term"), 1) << qv::ToUtf8(c.ErrorText());
  EXPECT_EQ(c.GetCell(0, 0), greek);
  ASSERT_EQ(Open(c, u"INSERT INTO terms VALUES (3, '" + greek + u"', NULL)"), 1) << qv::ToUtf8(c.ErrorText());
  std::string out;
  // The stored bytes are read through the test server's own Sql, not through the connection. A
  // wrong character set applied on both writing and reading would cancel out in GetCell, but not
  // here.
  ASSERT_TRUE(server_->Sql("SELECT HEX(source) FROM terms WHERE id = 3;", &out));
  std::string hex;
  // Builds the expected HEX output from the UTF-8 bytes. The first letter, Θ, is CE 98: 0xCE >> 4
  // is 12, giving C, and 0xCE & 15 is 14, giving E. The bytes must be unsigned, or those above 7F
  // would index before the table.
  for (unsigned char ch : qv::ToUtf8(greek)) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[ch >> 4];
    hex += digits[ch & 15];
  }
  EXPECT_NE(out.find(hex), std::string::npos) << out;
  ASSERT_EQ(Open(c, u"SELECT source FROM terms WHERE id = 3"), 1);
  EXPECT_EQ(c.GetCell(0, 0), greek);
  // Other cases expect two rows in the shared table.
  server_->Sql("DELETE FROM terms WHERE id = 3;");
}

// A plain Host keeps the standard port, so the private server (on its own port) is not reached.
TEST_F(MysqlOnMariaDb, APlainHostUsesTheStandardPort) {
  CMySQLConnection c;
  // On the standard port the private server would answer this Open, and the case would prove
  // nothing.
  if (server_->port() == 3306) GTEST_SKIP();
  EXPECT_EQ(c.Open(u"127.0.0.1", Wide(server_->user()), Wide(server_->password()), Wide(server_->database()),
                   u"SELECT 1"),
            0);
  EXPECT_EQ(c.ErrorText(), u"_mysql_real_connect: 127.0.0.1");
}

// Servers that do not answer: one that takes the connection and never writes, and a MariaDB
// server of the case's own, stopped (SIGSTOP) before the connection or while it is open. With
// the time-outs set to 2 seconds, every Open answers 0 within them and a little more.
TEST(MysqlUnansweredServer, EveryOpenAnswersWithinTheTimeOuts) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\MySQL", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD two = 2;
  // The values are written before ClientTimeouts and the first Open, so that both see 2 seconds
  // for each of the three, which gives the sum of 6 below.
  for (const char16_t *name : {u"ConnectTimeout", u"ReadTimeout", u"WriteTimeout"})
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&two), sizeof two);
  RegCloseKey(key);
  const qvmysql::Timeouts set = qvmysql::ClientTimeouts();
  EXPECT_EQ(set.connect + set.read + set.write, 6u);
  ASSERT_TRUE(qvmysql::LoadClientLibraryBesideModule(nullptr));
  qvtest::SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  // Stopping the suite's shared server would hang the other cases, so this one has its own.
  qvtest::TestDatabase stopped(qvtest::FreshFolder("stopped"));
  ASSERT_TRUE(stopped.running()) << stopped.error();
  const std::u16string stoppedHost = u"127.0.0.1:" + Wide(std::to_string(stopped.port()));
  // This connection has to be made while the server still runs, as the last case needs one that
  // was open before the stop.
  CMySQLConnection open;
  ASSERT_EQ(open.Open(stoppedHost, Wide(stopped.user()), Wide(stopped.password()), Wide(stopped.database()),
                      u"SELECT 1"),
            1)
      << qv::ToUtf8(open.ErrorText());
  // Each open gives the answer of Open, or -1 when the error text names another step than the
  // expected one, so a 0 for the wrong reason does not pass. The release function ends the silence
  // by hanging up or by resuming the server.
  struct Case {
    const char *name;
    std::function<int()> open;
    std::function<void()> release;
    std::u16string error;
  } cases[] = {
      {"silent server",
       [&] {
         CMySQLConnection c;
         int answer = c.Open(u"127.0.0.1:" + Wide(std::to_string(silent.port())), u"qv", u"pw", u"terms", u"SELECT 1");
         return c.ErrorText() == u"_mysql_real_connect: 127.0.0.1:" + Wide(std::to_string(silent.port())) ? answer : -1;
       },
       [&] { silent.HangUp(); }, u""},
      {"stopped server, new connection",
       [&] {
         CMySQLConnection c;
         int answer = c.Open(stoppedHost, Wide(stopped.user()), Wide(stopped.password()), Wide(stopped.database()),
                             u"SELECT 2");
         return c.ErrorText() == u"_mysql_real_connect: " + stoppedHost ? answer : -1;
       },
       [&] { stopped.Resume(); }, u""},
      {"stopped server, open connection",
       [&] {
         // The SQL differs from the SELECT 1 already answered on this object, because the same
         // text could be answered from the result it holds without asking the server. The error
         // comes from the query, as no new connection is made.
         int answer = open.Open(stoppedHost, Wide(stopped.user()), Wide(stopped.password()), Wide(stopped.database()),
                                u"SELECT 3");
         return open.ErrorText().rfind(u"_mysql_query: ", 0) == 0 ? answer : -1;
       },
       [&] { stopped.Resume(); }, u""},
  };
  ASSERT_TRUE(stopped.Pause());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // No case returns 99, so seeing it means that the call did not finish.
    int answer = 99;
    // Two seconds for the time-out and four to spare.
    EXPECT_TRUE(qvtest::ReturnsWithin(2 + 4, [&] { answer = c.open(); }, c.release));
    EXPECT_EQ(answer, 0);
  }
  stopped.Resume();
  // The object lives until the end of the scope, past the unloading, so its connection is closed
  // while the library is still there.
  open.Close();
  qvmysql::UnloadClientLibrary();
  RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvix\\MySQL");
}

TEST(MysqlClientLibrary, AScriptsPathLoadsOnlyFromTheProgramsFoldersOrTheSystem) {
  ASSERT_FALSE(qvmysql::IsClientLibraryLoaded());
  const std::filesystem::path outside = qvtest::HomeFolder("lib") / "libmySQL.dll";
  // This is a copy of the real client library, so the refusal can only come from where it lies and
  // not from what it contains.
  std::filesystem::copy_file("/usr/lib/x86_64-linux-gnu/libmariadb.so.3", outside,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(qvmysql::LoadClientLibraryFrom(Wide(outside.string()).c_str(), nullptr));
  EXPECT_FALSE(qvmysql::IsClientLibraryLoaded());
  EXPECT_FALSE(qvmysql::LoadClientLibraryFrom(u"libmariadb.so.3", nullptr));
  // The path leads through .. and names another library. It is refused although it resolves to the
  // same folder from which the next call loads.
  EXPECT_FALSE(qvmysql::LoadClientLibraryFrom(u"/usr/lib/x86_64-linux-gnu/../x86_64-linux-gnu/libc.so.6", nullptr));
  EXPECT_TRUE(qvmysql::LoadClientLibraryFrom(u"/usr/lib/x86_64-linux-gnu/libmariadb.so.3", nullptr));
  EXPECT_TRUE(qvmysql::IsClientLibraryLoaded());
  qvmysql::UnloadClientLibrary();
}

TEST(MysqlClientLibrary, ALibraryWithoutTheUsedCallsDoesNotCount) {
  // A real shared library that can be loaded but has none of the MySQL calls. It must not stay
  // behind as the loaded client library.
  EXPECT_FALSE(qvmysql::LoadClientLibrary(u"/usr/lib/x86_64-linux-gnu/libz.so.1"));
  EXPECT_FALSE(qvmysql::IsClientLibraryLoaded());
  CMySQLConnection c;
  EXPECT_EQ(c.Open(u"127.0.0.1", u"u", u"p", u"d", u"SELECT 1"), 0);
  // Without a library, Open answers 0 before any step that would leave an error text, unlike a
  // refused connection.
  EXPECT_EQ(c.ErrorText(), u"");
}

}  // namespace
