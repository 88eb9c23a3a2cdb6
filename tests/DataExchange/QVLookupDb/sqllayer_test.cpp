// The look-up module's SQL layer against the look-up database on the tests' private MariaDB
// server (tests/DataExchange/QVLookupDb/server/lookup-server), through the real SQL Server
// module, the ADO stand-in and the MariaDB driver. QV_LOOKUP_SERVER names a folder where the
// server already runs; without it the suite starts one of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "connection.h"
#include "logsink.h"
#include "loginpassword.h"
#include "lookupquery.h"
#include "lookupworker.h"
#include "plugin.h"
#include "recordset.h"
#include "lookuptables.h"
#include "minidb.h"
#include "support/test_env.h"
#include "support/silentserver.h"
#include "support/testdb.h"
#include "tablefactory.h"
#include "termlanguage.h"
#include "termproperties.h"
#include "../../../platform/ado/connstring.h"

namespace {

std::u16string Wide(const std::string &s) { return qv::FromUtf8(s); }

// Runs the server script through the shell and returns the raw status of std::system, 0 for
// success. Each argument is put in single quotes, so a folder with spaces stays one word; an
// argument must not hold a single quote itself. The script's output is thrown away, so the status
// is the one sign of a failure.
int RunServerScript(const std::vector<std::string> &args) {
  std::string command = "'" + std::string(QV_LOOKUP_SERVER_SCRIPT) + "'";
  for (const std::string &a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  return std::system(command.c_str());
}

// Sets the ODBC driver of the SQL Server provider in the user's registry, where the provider looks
// it up. An empty name deletes the value, which brings the default driver back; tests use that to
// undo their setting. A key that cannot be opened is passed over without a word, and the failure
// then shows when a connection is made.
void UseSqlServerDriver(const char16_t *name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  if (*name)
    RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(name),
                   DWORD((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
  else
    RegDeleteValueW(key, u"Driver");
  RegCloseKey(key);
}

using Table = std::vector<std::vector<std::u16string>>;

// Copies a record set into plain strings, at most 100 rows of 32 columns. It moves to row 0 first,
// so the same set can be read again. A null set or a failing call gives an empty table, which
// looks the same as a set without rows; tests check the query's result before they rely on
// emptiness.
Table Rows(IRecordSetQV *set) {
  Table rows;
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  ULONG count = 0;
  if (!set || FAILED(set->GetRecordCount(&count)) || FAILED(set->MoveTo(0))) return rows;
  for (ULONG r = 0; r < count && r < 100; ++r) {
    IRecordQV *record = nullptr;
    if (set->GetNextRecord(&record) != S_OK || !record) break;
    std::vector<std::u16string> row;
    for (LONG c = 0; c < 32; ++c) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      // The column count is not asked for: the first column that is refused ends the row, so the
      // size of a row is the number of its columns. The column test below depends on this.
      if (record->GetValue(c, heap, &text, &length) != S_OK) break;
      row.emplace_back(text ? text : u"");
      // The record allocated the text with the heap passed in, so the same heap frees it.
      if (text) heap->Free(text);
    }
    record->Release();
    rows.push_back(row);
  }
  return rows;
}

// Holds one reference to a record set and gives it up at the end of the scope, also when an ASSERT
// leaves the test early. Queries write straight into p, which drops nothing it held before, so use
// a fresh object for each query.
struct Released {
  IRecordSetQV *p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// Shares one database server among all tests of the suite, and gives each test its own COM
// initialisation and provider. The server's settings are read once, from the lookup.project file
// in its folder, into project_; hosts, users and passwords in the tests come from there.
class LookUpServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char *given = std::getenv("QV_LOOKUP_SERVER");
    // A server named by the environment is used as it is. started_ stays false for it, so
    // TearDownTestSuite does not stop a server this suite did not start.
    if (given && *given) {
      folder_ = given;
    } else {
      folder_ = qvtest::FreshFolder("lookup-server").string();
      // When the start fails, project_ stays empty, and the first ASSERT in SetUp then fails each
      // test with the folder's name.
      if (RunServerScript({"start", folder_}) != 0) return;
      started_ = true;
    }
    std::ifstream project(folder_ + "/lookup.project");
    for (std::string line; std::getline(project, line);) {
      // The line is split at its first '=', so a value may contain more of them: "A=b=c" gives the
      // key "A" and the value "b=c". A line without '=' is skipped.
      const size_t eq = line.find('=');
      if (eq != std::string::npos) project_[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  static void TearDownTestSuite() {
    if (started_) RunServerScript({"stop", folder_});
    started_ = false;
    lookup::SetLoginPassword(u"");
  }
  // The order matters: COM must be running before CoCreateInstance, and the driver and the login
  // password are in place before the provider opens its first connection. A failed ASSERT leaves
  // the rest undone, but TearDown still runs, so provider_ and initialised_ record how far the
  // set-up came.
  void SetUp() override {
    ASSERT_FALSE(project_["LOOKUP_HOST"].empty()) << "no look-up server in " << folder_;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    initialised_ = true;
    qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
    UseSqlServerDriver(u"MariaDB");
    lookup::SetLoginPassword(Wide(project_["LOOKUP_LOGIN_PASSWORD"]));
    ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IExchangeData,
                               reinterpret_cast<void **>(&provider_)),
              S_OK);
  }
  void TearDown() override {
    // The provider is a COM object, so its reference has to go before CoUninitialize.
    if (provider_) provider_->Release();
    UseSqlServerDriver(u"");
    if (initialised_) CoUninitialize();
  }

  // The hash the procedures receive for a user's password, in both forms.
  static std::u16string Hash(const std::string &password, int form) {
    // The hash is made by the connection class itself, so the tests send what that class yields
    // and hold no copy of the algorithm.
    CLookUpConnection c;
    c.SetText(CLookUpConnection::kPassword, Wide(password).c_str());
    return c.PasswordHash(form);
  }
  // A factory for the user whose stored hash is of `form`, on `termBase`.
  iTableFactory *Factory(int form, const std::u16string &termBase = u"1") {
    // `form` selects the test user, not the hash the factory starts with. The factory gets both
    // hashes of that user's password and begins with form 1, so for the form-0 user the first
    // login is refused and the second hash is tried. The caller owns the returned object and must
    // call Release on it.
    const std::string suffix = form == 1 ? "FORM1" : "FORM0";
    const std::string password = project_["LOOKUP_PASSWORD_" + suffix];
    return new iTableFactory(provider_, Wide(project_["LOOKUP_HOST"]).c_str(), termBase.c_str(),
                             Wide(project_["LOOKUP_USER_" + suffix]).c_str(), Hash(password, 0).c_str(),
                             Hash(password, 1).c_str());
  }
  // What must never reach a log: both users' hashes and passwords, the login password.
  static std::vector<std::u16string> Secrets() {
    std::vector<std::u16string> all = {Wide(project_["LOOKUP_LOGIN_PASSWORD"])};
    for (const char *suffix : {"FORM1", "FORM0"}) {
      const std::string password = project_["LOOKUP_PASSWORD_" + std::string(suffix)];
      all.push_back(Wide(password));
      all.push_back(Hash(password, 0));
      all.push_back(Hash(password, 1));
    }
    return all;
  }

  IExchangeData *provider_ = nullptr;
  bool initialised_ = false;
  // Static because the static suite functions fill them before the first test object exists, and
  // they must outlast each single test.
  static std::string folder_;
  static bool started_;
  static std::map<std::string, std::string> project_;
};
std::string LookUpServer::folder_;
bool LookUpServer::started_ = false;
std::map<std::string, std::string> LookUpServer::project_;

// A statement template. The factory fills in the user name, the password hash and the term base
// from its own data; the other placeholders need an entry in the LookupValues of the call, or the
// query is refused with E_INVALIDARG. Quotes around a placeholder mark a text, a bare one a
// number.
constexpr const WCHAR *kTermList =
    u"EXEC QV_TermList N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __SRCID__, __DSTID__;";
const LookupValues kEnglishGerman = {{u"__SRCID__", u"1033"}, {u"__DSTID__", u"1031"}};

// ---- the table factory ----

TEST_F(LookUpServer, ASecondReadComesFromTheCacheRefreshQueriesAgainAndNoCacheKeepsNothing) {
  iTableFactory *factory = Factory(1);
  auto *log = new CLogSink(true);
  factory->SetLog(UnkOf(log));
  Released first, second, refreshed, uncached;
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &first.p, false, false), S_OK) << qv::ToUtf8(factory->LastError());
  EXPECT_EQ(Rows(first.p).size(), 7u);
  // The first read finds an empty cache and has to ask the server.
  EXPECT_EQ(log->Count(u"from cache"), 0u);
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &second.p, false, false), S_OK);
  // A cached read hands out the same object, not a copy. Each caller gets a reference of its own,
  // which is why first and second are both released.
  EXPECT_EQ(second.p, first.p);
  // The log line doubles the quote in O'Hara, as an SQL literal would, and keeps the password as
  // its placeholder.
  EXPECT_EQ(log->Count(u"Debug: table( EXEC QV_TermList N'Anna O''Hara', N'__PASSWORD__', 1, 1033, 1031; ) from cache"),
            1u)
      << qv::ToUtf8(log->All());
  // The last argument asks for a refresh: the server is queried again and the new table replaces
  // the old one, so the cache still counts one. first still holds the old object, so its address
  // cannot have been reused and the comparison of pointers is meaningful.
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &refreshed.p, false, true), S_OK);
  EXPECT_NE(refreshed.p, first.p);
  EXPECT_EQ(factory->CachedTables(), 1u);
  // Another source language gives another statement. With the no-cache argument its table is not
  // added, and the count stays at 1.
  const LookupValues german = {{u"__SRCID__", u"1031"}, {u"__DSTID__", u"1031"}};
  ASSERT_EQ(factory->Query(kTermList, german, &uncached.p, true, false), S_OK);
  EXPECT_EQ(Rows(uncached.p).size(), 4u);
  EXPECT_EQ(factory->CachedTables(), 1u);
  // The timing scope around the call, and the table dump after "sql:".
  EXPECT_EQ(log->Count(u"Debug: enter ["), 3u);
  // Four reads were made and one came from the cache, which leaves three timed calls. The two
  // "sql:" lines and the two dumped Gerinnsel rows below match the two reads whose table was kept.
  EXPECT_EQ(log->Count(u"]: CreateTable"), 3u);
  EXPECT_EQ(log->Count(u"Debug: leave ["), 3u);
  EXPECT_EQ(log->Count(u"ms\r\n"), 3u) << qv::ToUtf8(log->All());
  // A percent sign left in the log would mean a format string that was written without its values.
  EXPECT_EQ(log->Count(u"%"), 0u);
  EXPECT_EQ(log->Count(u"LookUp - Info: sql: EXEC QV_TermList"), 2u);
  EXPECT_EQ(log->Count(u"7;73;1031;Gerinnsel;"), 2u);
  // Refresh lets every cached table go; the next read asks the server again.
  EXPECT_EQ(factory->Refresh(), S_OK);
  EXPECT_EQ(factory->CachedTables(), 0u);
  // refreshed still holds the table dropped by Refresh, so a different pointer proves that a new
  // table was made.
  Released afterRefresh;
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &afterRefresh.p, false, false), S_OK);
  EXPECT_NE(afterRefresh.p, refreshed.p);
  factory->Release();
  log->Release();
}

// The cache holds a bounded number of tables: a read from it makes a table the most recently
// used, and a new table past the bound lets the least recently used go. A bound of bytes lets
// tables go too, and a table larger than it is not kept.
TEST_F(LookUpServer, TheCacheIsBoundedAndLetsTheLeastRecentlyUsedGo) {
  iTableFactory *factory = Factory(1);
  auto *log = new CLogSink(true);
  factory->SetLog(UnkOf(log));
  // Reads the term list with a given source language. The number serves only to make statements
  // that differ, and so separate cache entries; whether the list has rows is not checked. The
  // caller's reference goes at once, so the cache alone decides how long a table lives.
  auto read = [&](int source) {
    const LookupValues languages = {{u"__SRCID__", Wide(std::to_string(source))}, {u"__DSTID__", u"1031"}};
    Released table;
    return factory->Query(kTermList, languages, &table.p, false, false);
  };
  // The bound must lie between 4 and 1032 for this test: the cases use sources 1 to 3 as cached
  // tables and `most` as a new one, and none of these numbers may meet 1033.
  const UINT most = iTableFactory::kCachedTablesMost;
  ASSERT_EQ(read(1033), S_OK) << qv::ToUtf8(factory->LastError());
  // One table for 1033 and one for each source from 1 to most - 1 fill the cache exactly. From the
  // oldest to the newest they stand as 1033, 1, 2, 3 and so on.
  for (UINT i = 1; i < most; ++i) ASSERT_EQ(read(int(i)), S_OK) << i;
  EXPECT_EQ(factory->CachedTables(), most);
  // The steps build on each other and cannot be reordered. Reading 1033 makes 1 the oldest, so the
  // new table pushes 1 out; reading 1033 and 2 then leaves 3 as the oldest, so reading 1 again
  // pushes 3 out, and the last step misses.
  const struct {
    int source;
    bool fromCache;
  } reads[] = {
      {1033, true},        // the oldest, now the most recently used
      {int(most), false},  // one more: the least recently used (source 1) goes
      {1033, true},        // still there
      {2, true},           // the oldest now, still there
      {1, false},          // gone, read again (and source 3 goes)
      {3, false},
  };
  for (const auto &r : reads) {
    // The log grows over the whole test, so only the difference made by this read counts.
    const size_t before = log->Count(u"from cache");
    EXPECT_EQ(read(r.source), S_OK) << r.source;
    EXPECT_EQ(log->Count(u"from cache") - before, r.fromCache ? 1u : 0u) << r.source;
    EXPECT_EQ(factory->CachedTables(), most) << r.source;
  }
  // Half the bytes: about half the tables go, the most recently used stay.
  const size_t bytes = factory->CachedBytes();
  // The new bounds apply at once: the checks below follow without another read.
  factory->SetCacheBounds(most, bytes / 2);
  EXPECT_LE(factory->CachedBytes(), bytes / 2);
  EXPECT_LT(factory->CachedTables(), most);
  EXPECT_GT(factory->CachedTables(), 0u);
  size_t before = log->Count(u"from cache");
  // Source 3 was the last one read in the cases above, so it is the most recently used table and
  // survives the halving.
  EXPECT_EQ(read(3), S_OK);
  EXPECT_EQ(log->Count(u"from cache") - before, 1u);
  // A bound smaller than any table: nothing is kept.
  factory->SetCacheBounds(most, 1);
  EXPECT_EQ(factory->CachedTables(), 0u);
  EXPECT_EQ(factory->CachedBytes(), 0u);
  // The read itself still succeeds without room in the cache. A second read of the same statement
  // follows, to show that the first left nothing behind.
  EXPECT_EQ(read(1033), S_OK);
  EXPECT_EQ(factory->CachedTables(), 0u);
  before = log->Count(u"from cache");
  EXPECT_EQ(read(1033), S_OK);
  EXPECT_EQ(log->Count(u"from cache") - before, 0u);
  factory->Release();
  log->Release();
}

TEST_F(LookUpServer, AQuoteInTheUserNameAndTextsArriveAsGiven) {
  iTableFactory *factory = Factory(1);
  CLookUpQuery query(factory);
  LONG entry = 0;
  // The user "Anna O'Hara" is found by her exact name; the term text the same.
  EXPECT_EQ(query.GetEntryIdByTerm(1033, u"blood clot", &entry), S_OK) << qv::ToUtf8(query.errorText);
  EXPECT_EQ(entry, 7);
  // A condition that would change a pasted statement is only data to the procedure.
  Released none;
  ASSERT_EQ(query.FilteredTermList(1033, u"\"Status\" = \"x' OR '1'='1\"", &none.p, false), S_OK)
      << qv::ToUtf8(query.errorText);
  // The call succeeded with no rows, so the whole text after the equals sign was taken as one
  // value that no term has. Had the OR part become SQL, the list would have held rows.
  EXPECT_TRUE(Rows(none.p).empty());
  Released approved;
  ASSERT_EQ(query.FilteredTermList(1033, u"\"Status\" = \"approved\"", &approved.p, false), S_OK);
  EXPECT_EQ(Rows(approved.p), (Table{{u"7", u"71", u"1033", u"clot"}}));
  factory->Release();
}

TEST_F(LookUpServer, NoPasswordOrHashReachesTheLog) {
  iTableFactory *factory = Factory(1);
  auto *log = new CLogSink(true);
  factory->SetLog(UnkOf(log));
  CLookUpQuery query(factory);
  Released rows, failed;
  ASSERT_EQ(query.TermList(1033, 1031, &rows.p, false), S_OK);
  // This condition has no operator, so the procedure refuses it. The failure brings the warning
  // line and the statement into the log, which are places where a bound value could slip out.
  EXPECT_NE(query.FilteredTermList(1033, u"Status approved", &failed.p, false), S_OK);
  const std::u16string all = log->All();
  EXPECT_NE(all.find(u"LookUp - Warning: error( "), std::u16string::npos) << qv::ToUtf8(all);
  EXPECT_NE(all.find(u"sql: EXEC QV_FilteredTermList N'Anna O''Hara', N'__PASSWORD__', 1, 1033, N'Status approved';"),
            std::u16string::npos)
      << qv::ToUtf8(all);
  // The two checks above come first for a reason: they prove that the log holds the statement and
  // the error. Searching an empty log for secrets would pass without showing a thing.
  for (const std::u16string &secret : Secrets()) EXPECT_EQ(all.find(secret), std::u16string::npos) << qv::ToUtf8(secret);
  factory->Release();
  log->Release();
}

TEST_F(LookUpServer, FormOneFailsFormZeroWorksAndStays) {
  iTableFactory *factory = Factory(0);
  auto *log = new CLogSink(true);
  factory->SetLog(UnkOf(log));
  // A new factory starts with form 1 whatever user it is made for; it cannot know which hash the
  // server stores.
  EXPECT_EQ(factory->PasswordForm(), 1);
  Released rows, again;
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &rows.p, true, false), S_OK) << qv::ToUtf8(log->All());
  EXPECT_EQ(Rows(rows.p).size(), 7u);
  // The refused login was logged once as a warning, then the same call was repeated with form 0
  // and its rows were returned. The caller saw only S_OK. The success also cleared
  // alternatePassword, which fixes the form for later calls.
  EXPECT_EQ(factory->PasswordForm(), 0);
  EXPECT_FALSE(factory->alternatePassword);
  EXPECT_EQ(log->Count(u"LookUp - Warning: error( "), 1u);
  // The no-cache argument was set on both reads, so this one asks the server too. The warning
  // count stays at 1, so form 1 was not tried again.
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &again.p, true, false), S_OK);
  EXPECT_EQ(factory->PasswordForm(), 0);
  EXPECT_EQ(log->Count(u"LookUp - Warning: error( "), 1u);
  factory->Release();
  log->Release();
}

// Only a refused login is tried with the other form; a statement refused for anything else
// keeps its own message and the form in use, and a form that worked ends the alternation.
TEST_F(LookUpServer, OnlyARefusedLoginTriesTheOtherPasswordForm) {
  // This condition lacks the quotes around the field and the value. The login succeeds and the
  // procedure then refuses the text, which separates a refused statement from a refused login.
  const std::u16string bad = u"Status = approved";
  const std::u16string good = u"\"Status\" = \"approved\"";
  struct Case {
    int form;                  // the form the user's stored hash is of
    std::u16string condition;  // what the first query asks
    HRESULT result;
    const char16_t *error;  // part of the first query's message, or none
    int formAfter;
    bool alternatingAfter;
    // For the form-0 user with the bad condition there are two warnings: the login refused with
    // form 1, then the condition refused with form 0. Alternation stays on in that case, because
    // no call has succeeded yet. With the good condition only the login warning remains.
    size_t warnings;  // the first query's warning lines
  } cases[] = {
      {1, bad, E_FAIL, u"not one comparison", 1, true, 1},
      {1, good, S_OK, nullptr, 1, false, 0},
      {0, bad, E_FAIL, u"not one comparison", 0, true, 2},
      {0, good, S_OK, nullptr, 0, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "form " << c.form << " condition " << qv::ToUtf8(c.condition));
    iTableFactory *factory = Factory(c.form);
    auto *log = new CLogSink(true);
    factory->SetLog(UnkOf(log));
    CErrorInfos holder;
    {
      // The query and its record sets end with this block, before the factory and the log are
      // released and before the error holder goes.
      CLookUpQuery query(factory, &holder);
      Released rows, next;
      EXPECT_EQ(query.FilteredTermList(1033, c.condition.c_str(), &rows.p, false), c.result);
      if (c.error) {
        EXPECT_NE(holder.errorText.find(c.error), std::u16string::npos) << qv::ToUtf8(holder.errorText);
      }
      EXPECT_EQ(factory->PasswordForm(), c.formAfter);
      EXPECT_EQ(factory->alternatePassword, c.alternatingAfter);
      EXPECT_EQ(log->Count(u"LookUp - Warning: error( "), c.warnings) << qv::ToUtf8(log->All());
      // The next query starts with the form that is right for the user: no warning of its own.
      EXPECT_EQ(query.FilteredTermList(1033, good.c_str(), &next.p, true), S_OK);
      EXPECT_EQ(factory->PasswordForm(), c.form);
      EXPECT_EQ(log->Count(u"LookUp - Warning: error( "), c.warnings) << qv::ToUtf8(log->All());
    }
    factory->Release();
    log->Release();
  }
}

// The decision is made on the message text, since the error code does not tell a refused login
// from a refused condition: both arrive as E_FAIL. The phrase "login failed" is found anywhere in
// the message and in any case. A null text, an empty one and the shorter "Login fail" do not
// count.
TEST(LookUpStatements, OnlyALoginMessageIsALoginFailure) {
  struct Case {
    const WCHAR *error;
    bool login;
  } cases[] = {
      {u"Login failed for the term base", true},
      {u"[ma-3.1.0][10.11]LOGIN FAILED for user 'x'", true},
      {u"The condition is not one comparison", false},
      {u"", false},
      {nullptr, false},
      {u"Login fail", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(iTableFactory::IsLoginFailure(c.error), c.login) << (c.error ? qv::ToUtf8(c.error) : "null");
}

TEST_F(LookUpServer, AStreamOnlySinkGetsTheLinesButNoTableLines) {
  iTableFactory *factory = Factory(1);
  // A sink made with false takes the stream lines only. The one made with true in the other tests
  // also gets the rows of each table.
  auto *log = new CLogSink(false);
  factory->SetLog(UnkOf(log));
  Released rows;
  ASSERT_EQ(factory->Query(kTermList, kEnglishGerman, &rows.p, false, false), S_OK);
  const std::u16string all = log->All();
  EXPECT_NE(all.find(u"Debug: query( EXEC QV_TermList"), std::u16string::npos) << qv::ToUtf8(all);
  EXPECT_NE(all.find(u"LookUp - Info: sql: EXEC QV_TermList"), std::u16string::npos);
  // The word occurs in the rows and not in the statement, so its absence shows that the table was
  // not dumped.
  EXPECT_EQ(all.find(u"Gerinnsel"), std::u16string::npos);
  for (const CLogSink::Entry &e : log->entries) EXPECT_EQ(e.level, 0u);
  factory->Release();
  log->Release();
}

TEST_F(LookUpServer, ATermBaseThatIsNotADecimalNumberSendsNothing) {
  // The whole text must be a number: "1 OR 1=1" starts with a digit and is still refused. The last
  // one has only digits but lies above 2147483647, the largest value of the 32-bit parameter the
  // term base is sent as.
  for (const char16_t *base : {u"1; DROP TABLE term", u"1 OR 1=1", u"x", u"99999999999"}) {
    iTableFactory *factory = Factory(1, base);
    auto *log = new CLogSink(true);
    factory->SetLog(UnkOf(log));
    Released rows;
    EXPECT_EQ(factory->Query(kTermList, kEnglishGerman, &rows.p, false, false), E_INVALIDARG) << qv::ToUtf8(base);
    EXPECT_EQ(log->Count(u"query("), 0u);
    // A call refused before it is sent is no failed login, so the password form does not change.
    EXPECT_EQ(factory->PasswordForm(), 1);
    factory->Release();
    log->Release();
  }
}

TEST(LookUpProvider, TheConnectionForASqlServerHostNamesTheFreeTdsDriver) {
  // Removes a driver setting left by another test, so that the default driver is seen. This case
  // only maps a connection text and needs no server.
  UseSqlServerDriver(u"");
  CMiniDB db;
  db.SetParts(u"db1\\SQLEXPRESS,1433", u"QVLookUp", u"{call QV_GetRelations(?, ?, ?)}", u"QVLookUp", u"pw");
  std::u16string error;
  auto target = qv::ado::MapConnectionText(db.ConnectionString(), qv::ado::SqlServerDriver(), &error);
  ASSERT_TRUE(target.has_value()) << qv::ToUtf8(error);
  EXPECT_NE(target->text.find(u"Driver={FreeTDS}"), std::u16string::npos) << qv::ToUtf8(target->text);
  // The password given to SetParts must not turn up in the mapped text, which may be shown in
  // messages.
  EXPECT_EQ(target->text.find(u"pw"), std::u16string::npos);
}

// Every value is a bound parameter of the call escape, exactly as given: nothing in a text is
// expanded (a term "__PASSWORD__" stays that text) and nothing of it becomes SQL.
TEST(LookUpStatements, ValuesAreBoundAsGivenAndNeverExpanded) {
  // Prepare only builds the call and works without a provider, so null is enough here. Query needs
  // one and gives E_NOINTERFACE, as checked at the end.
  iTableFactory factory(nullptr, u"127.0.0.1", u"12", u"Anna O'Hara", u"HASH0", u"HASH1");
  constexpr const WCHAR *kTemplate =
      u"EXEC QV_GetEntryId_LanguageTerm N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, N'__TERM__';";
  for (const char16_t *term : {u"__PASSWORD__", u"O'Neil", u"x'); DROP TABLE term; --", u"__USERNAME__ N''", u""}) {
    LOOKUP_CALL call;
    ASSERT_EQ(factory.Prepare(kTemplate, {{u"__LANGID__", u"1031"}, {u"__TERM__", term}}, call), S_OK);
    // The five placeholders become five question marks. The values follow the order of the
    // template, not the order in which the caller lists them.
    EXPECT_EQ(call.call, u"{call QV_GetEntryId_LanguageTerm(?, ?, ?, ?, ?)}");
    ASSERT_EQ(call.values.size(), 5u);
    // The type follows the quoting in the template: a placeholder inside N'...' is bound as
    // VT_BSTR, a bare one as VT_I4. That is why __TERMBASE__ and __LANGID__ must hold decimal
    // numbers.
    const VARTYPE types[] = {VT_BSTR, VT_BSTR, VT_I4, VT_I4, VT_BSTR};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(call.values[i].vt, types[i]) << i;
    // The length is taken with SysStringLen, which gives 0 for a null BSTR, so the empty term
    // compares correctly however it is stored.
    EXPECT_EQ(std::u16string(call.values[0].bstrVal, SysStringLen(call.values[0].bstrVal)), u"Anna O'Hara");
    EXPECT_EQ(std::u16string(call.values[1].bstrVal, SysStringLen(call.values[1].bstrVal)), u"HASH1");
    EXPECT_EQ(call.values[2].lVal, 12);
    EXPECT_EQ(call.values[3].lVal, 1031);
    EXPECT_EQ(std::u16string(call.values[4].bstrVal, SysStringLen(call.values[4].bstrVal)), term);
    // The logged form is a separate text in which the password stays a placeholder, while the
    // bound value above is the real hash.
    EXPECT_EQ(call.logged.find(u"HASH"), std::u16string::npos);
    EXPECT_NE(call.logged.find(u"N'__PASSWORD__', 12, 1031"), std::u16string::npos) << qv::ToUtf8(call.logged);
  }
  // A template without a value for its placeholder, or a number that is none, sends nothing.
  LOOKUP_CALL missing, notNumber;
  // __LANGID__ has no value here, and in the next call "10 31" is no number. Both are found while
  // the call is being built.
  EXPECT_EQ(factory.Prepare(kTemplate, {{u"__TERM__", u"x"}}, missing), E_INVALIDARG);
  EXPECT_EQ(factory.Prepare(kTemplate, {{u"__LANGID__", u"10 31"}, {u"__TERM__", u"x"}}, notNumber), E_INVALIDARG);
  IRecordSetQV *none = nullptr;
  EXPECT_EQ(factory.Query(kTemplate, {{u"__LANGID__", u"1031"}, {u"__TERM__", u"x"}}, &none, false, false),
            E_NOINTERFACE);
  // The toggle gives back 1 although form 0 is in use afterwards, so its result must not be read
  // as the new form.
  EXPECT_EQ(factory.TogglePassword(), 1);
  EXPECT_EQ(factory.PasswordForm(), 0);
}

// ---- the stored-procedure calls ----

TEST_F(LookUpServer, EachReadGivesItsRowsAndColumns) {
  iTableFactory *factory = Factory(1);
  CLookUpQuery query(factory);
  using Call = std::function<HRESULT(IRecordSetQV **)>;
  // The expected counts come from the server's sample rows for term base 1, so a change to those
  // rows needs a change here. The 7 rows of TermList are the 3 English and 4 German terms
  // together.
  const struct Case {
    const char *name;
    Call call;
    size_t rows, columns;
  } cases[] = {
      {"GetUserTermBases", [&](IRecordSetQV **o) { return query.GetUserTermBases(1033, 1031, o, false); }, 1, 3},
      {"GetIndividualValuesEntry", [&](IRecordSetQV **o) { return query.GetIndividualValuesEntry(1033, 7, o, false); },
       2, 6},
      {"GetTermsByEntryId", [&](IRecordSetQV **o) { return query.GetTermsByEntryId(1031, 7, o, false); }, 3, 2},
      {"GetIndividualFields", [&](IRecordSetQV **o) { return query.GetIndividualFields(1033, o, false); }, 3, 9},
      {"GetUserRights", [&](IRecordSetQV **o) { return query.GetUserRights(1033, o, false); }, 1, 7},
      {"GetCatalogItems", [&](IRecordSetQV **o) { return query.GetCatalogItems(1033, 1, o, false); }, 2, 4},
      {"TermList", [&](IRecordSetQV **o) { return query.TermList(1033, 1031, o, false); }, 7, 4},
      {"TermListOneLanguage", [&](IRecordSetQV **o) { return query.TermListOneLanguage(1031, o, false); }, 4, 4},
      {"FilteredTermList",
       [&](IRecordSetQV **o) { return query.FilteredTermList(1031, u"\"Status\" contains \"prov\"", o, false); }, 2,
       4},
      {"GetIndividualValues", [&](IRecordSetQV **o) { return query.GetIndividualValues(1033, o, false); }, 3, 6},
      {"AttributeList", [&](IRecordSetQV **o) { return query.AttributeList(1033, 1, o, false); }, 2, 3},
      {"TermLinkList", [&](IRecordSetQV **o) { return query.TermLinkList(1033, 1031, o, false); }, 1, 7},
      {"GetRelations", [&](IRecordSetQV **o) { return query.GetRelations(o, false); }, 1, 3},
  };
  for (const Case &c : cases) {
    Released result;
    ASSERT_EQ(c.call(&result.p), S_OK) << c.name << ": " << qv::ToUtf8(query.errorText);
    const Table rows = Rows(result.p);
    EXPECT_EQ(rows.size(), c.rows) << c.name;
    // Columns can only be counted on a row. The row check above does not end the test, so an empty
    // table must not be indexed here.
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].size(), c.columns) << c.name;
    }
  }
  factory->Release();
}

TEST_F(LookUpServer, FieldIdZeroAndAnEmptyTermBaseSendNothing) {
  // One log serves both factories, so the single count of "query(" further down covers all the
  // calls made through either of them.
  auto *log = new CLogSink(true);
  iTableFactory *factory = Factory(1);
  factory->SetLog(UnkOf(log));
  CLookUpQuery query(factory);
  Released rows;
  EXPECT_EQ(query.AttributeList(1033, 0, &rows.p, false), E_INVALIDARG);
  factory->Release();
  iTableFactory *noBase = Factory(1, u"");
  noBase->SetLog(UnkOf(log));
  query.SetFactory(noBase);
  // An empty term base fails in the query object with E_FAIL. That differs from a term base which
  // is not a number: the factory refuses that one with E_INVALIDARG.
  EXPECT_EQ(query.TermList(1033, 1031, &rows.p, false), E_FAIL);
  EXPECT_EQ(query.DeleteTerm(1033, 71), E_FAIL);
  LONG entry = 5;
  EXPECT_EQ(query.GetEntryIdByTerm(1033, u"clot", &entry), E_FAIL);
  EXPECT_EQ(log->Count(u"query("), 0u);
  query.SetFactory(nullptr);
  // Without a factory, a read gives E_NOINTERFACE and a write gives E_FAIL.
  EXPECT_EQ(query.TermList(1033, 1031, &rows.p, false), E_NOINTERFACE);
  EXPECT_EQ(query.DeleteTerm(1033, 71), E_FAIL);
  noBase->Release();
  log->Release();
}

TEST_F(LookUpServer, AnUnknownTermKeepsTheEntryIdGiven) {
  iTableFactory *factory = Factory(1);
  CLookUpQuery query(factory);
  // An unknown term is no error: the call returns S_OK and leaves the variable as it was. A caller
  // must therefore set a start value and compare with it afterwards, as done here with 42.
  LONG entry = 42;
  EXPECT_EQ(query.GetEntryIdByTerm(1033, u"no such term", &entry), S_OK);
  EXPECT_EQ(entry, 42);
  EXPECT_EQ(query.GetEntryIdByTerm(1031, u"Größe", &entry), S_OK);
  EXPECT_EQ(entry, 8);
  factory->Release();
}

TEST_F(LookUpServer, ErrorsGoIntoTheExternalHolder) {
  iTableFactory *factory = Factory(1);
  factory->alternatePassword = false;  // the procedure's own message, not a retry's
  CErrorInfos holder;
  CLookUpQuery query(factory, &holder);
  Released rows;
  EXPECT_EQ(query.FilteredTermList(1033, u"Status = approved", &rows.p, false), E_FAIL);
  EXPECT_EQ(holder.errorCode, E_FAIL);
  EXPECT_NE(holder.errorText.find(u"not one comparison"), std::u16string::npos) << qv::ToUtf8(holder.errorText);
  // With a holder given, errors go there and the query's own fields stay empty, so code that reads
  // query.errorText would miss them.
  EXPECT_EQ(query.errorCode, 0);
  EXPECT_TRUE(query.errorText.empty());
  factory->Release();
}

// The writes on French rows of term base 2, which no other case reads; they leave nothing behind.
TEST_F(LookUpServer, TheWritesChangeTheServersRowsAndLeaveCachedReadsAlone) {
  iTableFactory *factory = Factory(0, u"2");
  CLookUpQuery query(factory);
  // The start value -1 shows that the call wrote the 0. The number is not the id of the new term,
  // so the test reads the entry again to learn it.
  LONG out = -1;
  ASSERT_EQ(query.WriteNewTerm(1036, 9, u"engrenage", &out), S_OK) << qv::ToUtf8(query.errorText);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(query.WriteNewTerm(1036, 9, u"x", nullptr), E_POINTER);
  Released terms;
  ASSERT_EQ(query.GetTermsByEntryId(1036, 9, &terms.p, false), S_OK);
  Table rows = Rows(terms.p);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], u"engrenage");
  // Column 0 of this read is the term id and column 1 the text. The id was made by the server and
  // is needed for the calls that follow.
  const LONG termId = std::stol(qv::ToUtf8(rows[0][0]));
  ASSERT_EQ(query.WriteTerm(1036, 9, termId, u"roue dentée"), S_OK) << qv::ToUtf8(query.errorText);
  Released cached, renamed;
  // A write does not touch the factory's cache. This read repeats the statement of the first one
  // and still gets the old text; the refresh argument below brings the new one. Code that shows
  // data after a write has to ask for a refresh.
  ASSERT_EQ(query.GetTermsByEntryId(1036, 9, &cached.p, false), S_OK);
  EXPECT_EQ(Rows(cached.p)[0][1], u"engrenage") << "a write leaves cached reads alone";
  ASSERT_EQ(query.GetTermsByEntryId(1036, 9, &renamed.p, true), S_OK);
  EXPECT_EQ(Rows(renamed.p)[0][1], u"roue dentée");

  LONG valueOut = -1;
  ASSERT_EQ(query.WriteNewValue(1036, 9, termId, 1, &valueOut, u"brouillon"), S_OK) << qv::ToUtf8(query.errorText);
  EXPECT_EQ(valueOut, 0);
  Released values;
  ASSERT_EQ(query.GetIndividualValuesEntry(1036, 9, &values.p, true), S_OK);
  rows = Rows(values.p);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][5], u"brouillon");
  // In the rows of this read, column 1 is the value id and column 5 the text.
  const LONG valueId = std::stol(qv::ToUtf8(rows[0][1]));
  ASSERT_EQ(query.WriteValue(1036, 9, termId, 1, valueId, u"validé"), S_OK);
  Released changed;
  ASSERT_EQ(query.GetIndividualValuesEntry(1036, 9, &changed.p, true), S_OK);
  EXPECT_EQ(Rows(changed.p)[0][5], u"validé");
  // The value goes first, then the term it belongs to. Without the clean-up, a second run against
  // a server that stays up would find two terms where one is expected.
  ASSERT_EQ(query.DeleteIndividualValue(1036, valueId), S_OK);
  ASSERT_EQ(query.DeleteTerm(1036, termId), S_OK);
  Released noValues, noTerms;
  ASSERT_EQ(query.GetIndividualValuesEntry(1036, 9, &noValues.p, true), S_OK);
  EXPECT_TRUE(Rows(noValues.p).empty());
  ASSERT_EQ(query.GetTermsByEntryId(1036, 9, &noTerms.p, true), S_OK);
  EXPECT_TRUE(Rows(noTerms.p).empty());
  EXPECT_EQ(query.errorCode, 0);
  factory->Release();
}

// The property rows of a new term: a value added through the name menu, changed and deleted,
// each written with its text as typed.
TEST_F(LookUpServer, ThePropertyRowsWriteANewAChangedAndADeletedValue) {
  iTableFactory *factory = Factory(0, u"2");
  CLookUpQuery query(factory);
  LONG out = -1;
  ASSERT_EQ(query.WriteNewTerm(1040, 9, u"ingranaggio", &out), S_OK) << qv::ToUtf8(query.errorText);
  Released terms;
  ASSERT_EQ(query.GetTermsByEntryId(1040, 9, &terms.p, true), S_OK);
  const Table termRows = Rows(terms.p);
  ASSERT_EQ(termRows.size(), 1u);
  const LONG termId = std::stol(qv::ToUtf8(termRows[0][0]));
  CStringPool *pool = new CStringPool;
  // The field table is filled by hand with a single field, so the test does not depend on the
  // fields the server defines.
  tTable<RECORD_INDIVIDUALFIELDS> fields;
  fields.Append({1, 3, 1, u"Stato", 0});
  // With all seven rights granted, no step below can fail for lack of a right.
  const LONG rights[7] = {1, 1, 1, 1, 1, 1, 1};
  // Loads the values the server holds now and returns their number. The refresh is essential,
  // since writes leave the cache alone and a cached read would show the state before them.
  auto stored = [&](CIndividualValuesEntry &values) {
    Released set;
    EXPECT_EQ(query.GetIndividualValuesEntry(1040, 9, &set.p, true), S_OK);
    return values.Load(set.p);
  };
  {
    CTermPropertyRows fresh(pool, &fields, rights, 1040, 9, termId);
    // Merging an empty table means that the new term has no stored values yet.
    fresh.Merge(tTable<RECORD_INDIVIDUALVALUES>());
    ASSERT_TRUE(fresh.AddField(0, 0));
    ASSERT_EQ(fresh.SetField(CTermPropertyRows::kValue, 0, u"bozza «1»", -1), 0);
    // SaveChanges returns the number of rows it wrote. The row's state is then 0, so a second save
    // would have nothing to send.
    EXPECT_EQ(fresh.SaveChanges(query), 1) << qv::ToUtf8(fresh.errorText);
    EXPECT_EQ(fresh.Record(0).state, 0u);
  }
  CIndividualValuesEntry first(pool);
  ASSERT_EQ(stored(first), 1);
  CTermPropertyRows rows(pool, &fields, rights, 1040, 9, termId);
  rows.Merge(first);
  // One row for the stored value and an empty one after it, where a new value can be entered.
  ASSERT_EQ(rows.VisibleCount(), 2u);
  EXPECT_EQ(std::u16string(rows.Record(0).value), u"bozza «1»");
  // A text that would end a literal and delete rows if it were pasted into a statement. It must
  // come back from the server unchanged.
  const std::u16string typed = u"approvato'); DELETE FROM field_value; --";
  ASSERT_EQ(rows.SetField(CTermPropertyRows::kValue, 0, typed.c_str(), -1), 0);
  EXPECT_EQ(rows.SaveChanges(query), 1) << qv::ToUtf8(rows.errorText);
  CIndividualValuesEntry second(pool);
  ASSERT_EQ(stored(second), 1);
  EXPECT_EQ(std::u16string(second.Record(0).value), typed);
  // The deletion is carried out on the server by SaveChanges, which counts it as one change like
  // the others.
  ASSERT_TRUE(rows.DeleteRow(0));
  EXPECT_EQ(rows.SaveChanges(query), 1) << qv::ToUtf8(rows.errorText);
  CIndividualValuesEntry none(pool);
  EXPECT_EQ(stored(none), 0);
  EXPECT_EQ(query.DeleteTerm(1040, termId), S_OK);
  pool->Release();
  factory->Release();
}

// The catalog menu of a list row: the server's choices, the current value checked, and the
// chosen item's value taken as the row's.
TEST_F(LookUpServer, TheCatalogOfAListRowChecksTheCurrentValue) {
  iTableFactory *factory = Factory(1);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CIndividualFields fields(pool, factory, 1033);
  CIndividualValuesEntry values(pool);
  Released stored;
  ASSERT_EQ(query.GetIndividualValuesEntry(1033, 8, &stored.p, true), S_OK);
  ASSERT_EQ(values.Load(stored.p), 1);
  const LONG rights[7] = {1, 1, 1, 1, 1, 1, 1};
  // These rows belong to one term, id 81 in entry 8, so the merge shows its one value and the
  // empty row.
  CTermPropertyRows rows(pool, &fields, rights, 1033, 8, 81);
  rows.Merge(values);
  ASSERT_EQ(rows.VisibleCount(), 2u);
  ASSERT_EQ(std::u16string(rows.Record(0).value), u"forbidden");
  CCatalogItems items(pool);
  ASSERT_EQ(rows.LoadCatalog(query, 0, items), 2);
  // The catalog lists "approved" and then "forbidden". The row holds "forbidden", so the second
  // item is the checked one.
  EXPECT_FALSE(rows.IsChosen(0, items.Record(0)));
  EXPECT_TRUE(rows.IsChosen(0, items.Record(1)));
  // The new value is set in the row only. SaveChanges is not called, so the server still holds
  // "forbidden", which other tests expect for this term.
  ASSERT_EQ(rows.SetField(CTermPropertyRows::kValue, 0, items.Record(0).value, -1), 0);
  EXPECT_EQ(std::u16string(rows.Record(0).value), u"approved");
  CCatalogItems none(pool);
  EXPECT_EQ(rows.LoadCatalog(query, 1, none), 0) << "the empty row has no field";
  pool->Release();
  factory->Release();
}

// A language half of entry 8 in German: a new term written, a property of it written with the
// term unchanged, a failed term update that leaves the properties alone, and a language without
// the write right where nothing is written.
TEST_F(LookUpServer, ALanguageHalfWritesItsTermsAndProperties) {
  iTableFactory *factory = Factory(0, u"1");
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CTermLanguage german;
  german.Bind(pool);
  german.LoadRights(query, 1031);
  ASSERT_TRUE(german.CanWrite());
  // Entry 8 starts with one German term. The count of 2 after the commit depends on earlier runs
  // having deleted their term.
  ASSERT_EQ(german.LoadTerms(8, query), 1);
  german.SetText(u"Größenangabe", -1);
  ASSERT_EQ(german.CommitTerm(query, 8, true, nullptr), 1) << qv::ToUtf8(german.errorText);
  ASSERT_EQ(german.LoadTerms(8, query), 2);
  // The look-up ignores case: the term was written with a capital G and is found in small letters.
  // An id of 0 would mean that it was not found.
  const LONG termId = german.TermIdOf(u"größenangabe");
  ASSERT_NE(termId, 0);
  ASSERT_EQ(german.SelectTerm(u"Größenangabe"), 1);
  // Setting the text that is already stored is no change. The later commit relies on this to write
  // the property without the term.
  german.SetText(u"Größenangabe", -1);
  EXPECT_FALSE(german.Changed());

  tTable<RECORD_INDIVIDUALFIELDS> fields;
  fields.Append({1, 3, 5, u"Status", 0});
  CTermPropertyRows properties(pool, &fields, german.Rights(), 1031, 8, termId);
  properties.Merge(tTable<RECORD_INDIVIDUALVALUES>());
  ASSERT_TRUE(properties.AddField(0, 0));
  ASSERT_EQ(properties.SetField(CTermPropertyRows::kValue, 0, u"approved", -1), 0);
  // A changed term the server refuses: its properties stay unwritten.
  iTableFactory *stranger =
      new iTableFactory(provider_, Wide(project_["LOOKUP_HOST"]).c_str(), u"1", u"nobody", u"0", u"1");
  CLookUpQuery refused(stranger);
  german.SetText(u"Größenangaben", -1);
  EXPECT_EQ(german.CommitTerm(refused, 8, false, &properties), 0);
  EXPECT_NE(german.errorText.find(u"Login failed"), std::u16string::npos) << qv::ToUtf8(german.errorText);
  // The term is written before its properties, and its failure ends the commit. The row keeps both
  // marks, so nothing is lost and the next commit still sends it.
  EXPECT_EQ(properties.Record(0).state, DWORD(CTermPropertyRows::kRowNew | CTermPropertyRows::kRowChanged));
  stranger->Release();
  // The term unchanged: only the property is written.
  german.SetText(u"Größenangabe", -1);
  // The result counts what was written: one property and no term.
  EXPECT_EQ(german.CommitTerm(query, 8, false, &properties), 1) << qv::ToUtf8(german.errorText);
  Released values;
  ASSERT_EQ(query.GetIndividualValuesEntry(1031, 8, &values.p, true), S_OK);
  LONG valueId = 0;
  for (const auto &row : Rows(values.p))
    if (row.size() > 5 && std::stol(qv::ToUtf8(row[3])) == termId && row[5] == u"approved")
      valueId = std::stol(qv::ToUtf8(row[1]));
  EXPECT_NE(valueId, 0);

  // Without the write right nothing of the language is written.
  CTermLanguage italian;
  italian.Bind(pool);
  italian.LoadRights(query, 1040);
  EXPECT_FALSE(italian.CanWrite());
  // The text has changed, so without the check of the right there would be something to write.
  italian.SetText(u"misura", -1);
  EXPECT_EQ(italian.CommitTerm(query, 8, true, nullptr), 0);
  Released italianTerms;
  ASSERT_EQ(query.GetTermsByEntryId(1040, 8, &italianTerms.p, true), S_OK);
  EXPECT_TRUE(Rows(italianTerms.p).empty());

  // Deletes what the test added, the property before its term. The id is 0 when the value was not
  // found, and then there is no value to delete.
  if (valueId) {
    EXPECT_EQ(query.DeleteIndividualValue(1031, valueId), S_OK);
  }
  EXPECT_EQ(query.DeleteTerm(1031, termId), S_OK);
  pool->Release();
  factory->Release();
}

// ---- the tables over the server's rows ----

class CPairCounter final : public vtSQL_JOIN<RECORD_TERMLIST, RECORD_TERMLIST> {
 public:
  void Add(const RECORD_TERMLIST &a, const RECORD_TERMLIST &) override {
    if (a.entryId == 7) ++ofSeven;
    ++pairs;
  }
  void Begin(const tTable<RECORD_TERMLIST> &, vThreadHost *) override {}
  int End() override { return pairs; }
  int pairs = 0, ofSeven = 0;
};

TEST_F(LookUpServer, TwoSourceAndThreeTargetTermsOfAnEntryGiveSixPairs) {
  iTableFactory *factory = Factory(1);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CLookUpItems english(pool), german(pool);
  Released source, target;
  ASSERT_EQ(query.TermListOneLanguage(1033, &source.p, false), S_OK);
  ASSERT_EQ(query.TermListOneLanguage(1031, &target.p, false), S_OK);
  EXPECT_EQ(english.Load(source.p), 3);
  EXPECT_EQ(german.Load(target.p), 4);
  CPairCounter sink;
  // Entry 7 has 2 English and 3 German terms and gives 2 * 3 = 6 pairs; entry 8 has one of each
  // and adds 1. The total equals the 7 rows of the plain term list only by chance, since that is 3
  // + 4 terms.
  EXPECT_EQ(english.Join(sink, german), 7);
  EXPECT_EQ(sink.ofSeven, 6);
  pool->Release();
  factory->Release();
}

TEST_F(LookUpServer, TheTermEntryTablesReadTheirColumns) {
  iTableFactory *factory = Factory(1);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CIndividualFields fields(pool, factory, 1033);
  EXPECT_EQ(fields.errorCode, 0) << qv::ToUtf8(fields.errorText);
  ASSERT_EQ(fields.RecordCount(), 3u);
  EXPECT_EQ(fields.FieldIdByName(u"Definition"), 2);
  // Field names are compared with their case, and an unknown name gives 0. That is why 0 cannot
  // serve as a field id, and AttributeList refuses it.
  EXPECT_EQ(fields.FieldIdByName(u"definition"), 0);
  ASSERT_NE(fields.Find(3), nullptr);
  EXPECT_EQ(fields.Find(3)->flags, 0x15u);
  EXPECT_EQ(fields.Find(2)->flags, 0x2u);
  EXPECT_EQ(fields.Find(1)->type, 5);
  // No rights row for German: the table stays empty and every right is 0 for its user.
  CUserRights rights(pool);
  Released none, english;
  ASSERT_EQ(query.GetUserRights(1031, &none.p, false), S_OK);
  EXPECT_EQ(rights.Load(none.p), 0);
  ASSERT_EQ(query.GetUserRights(1033, &english.p, false), S_OK);
  EXPECT_EQ(rights.Load(english.p), 1);
  EXPECT_EQ(rights.Record(0).rights[5], 1);
  CIndividualValuesEntry values(pool);
  Released valueRows;
  ASSERT_EQ(query.GetIndividualValuesEntry(1033, 7, &valueRows.p, false), S_OK);
  ASSERT_EQ(values.Load(valueRows.p), 2);
  EXPECT_EQ(values.Record(1).fieldId, 2);
  EXPECT_EQ(values.Record(1).valueId, 3);
  EXPECT_EQ(values.Record(1).termId, 71);
  EXPECT_EQ(values.Record(1).entryId, 7);
  EXPECT_EQ(std::u16string(values.Record(1).value), u"A mass of blood");
  // A field table of a user the server refuses stays empty with the call's error.
  iTableFactory *stranger =
      new iTableFactory(provider_, Wide(project_["LOOKUP_HOST"]).c_str(), u"1", u"nobody", u"0", u"1");
  // The constructor loads the table itself, so there is no result to test. Whoever creates one has
  // to look at errorCode, as an empty table alone does not show a failure.
  CIndividualFields refused(pool, stranger, 1033);
  EXPECT_EQ(refused.RecordCount(), 0u);
  EXPECT_EQ(refused.errorCode, E_FAIL);
  EXPECT_NE(refused.errorText.find(u"Login failed"), std::u16string::npos) << qv::ToUtf8(refused.errorText);
  stranger->Release();
  pool->Release();
  factory->Release();
}

// ---- end to end ----

TEST_F(LookUpServer, TheFormZeroUserListsTermBasesWritesATermAndReadsItBack) {
  iTableFactory *factory = Factory(0, u"2");
  auto *log = new CLogSink(true);
  factory->SetLog(UnkOf(log));
  CLookUpQuery query(factory);
  Released bases;
  ASSERT_EQ(query.GetUserTermBases(1033, 1031, &bases.p, false), S_OK) << qv::ToUtf8(query.errorText);
  EXPECT_EQ(Rows(bases.p), (Table{{u"1", u"2", u"Medizin"}, {u"2", u"2", u"Technik"}}));
  EXPECT_EQ(factory->PasswordForm(), 0);
  // The calls above logged the login refused with form 1. Clearing the log lets the next check see
  // only the later calls.
  log->Clear();
  Released first, cached, refreshed;
  ASSERT_EQ(query.TermList(1033, 1031, &first.p, false), S_OK) << qv::ToUtf8(query.errorText);
  EXPECT_EQ(log->Count(u"Warning"), 0u) << "later calls use form 0 at once";
  EXPECT_EQ(Rows(first.p), (Table{{u"9", u"91", u"1033", u"gear"}, {u"9", u"92", u"1031", u"Zahnrad"}}));
  ASSERT_EQ(query.TermList(1033, 1031, &cached.p, false), S_OK);
  EXPECT_EQ(log->Count(u"Debug: table( EXEC QV_TermList N'bernd', N'__PASSWORD__', 2, 1033, 1031; ) from cache"), 1u)
      << qv::ToUtf8(log->All());
  LONG out = -1;
  ASSERT_EQ(query.WriteNewTerm(1033, 9, u"O'Neil", &out), S_OK) << qv::ToUtf8(query.errorText);
  EXPECT_EQ(out, 0);
  // The refresh is needed to see the new term, as the list read before the write is still in the
  // cache. It had two rows, and the new one makes three.
  ASSERT_EQ(query.TermList(1033, 1031, &refreshed.p, true), S_OK);
  const Table rows = Rows(refreshed.p);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][3], u"Zahnrad");
  EXPECT_EQ(rows[2][0], u"9");
  EXPECT_EQ(rows[2][2], u"1033");
  EXPECT_EQ(rows[2][3], u"O'Neil");
  for (const std::u16string &secret : Secrets()) EXPECT_EQ(log->All().find(secret), std::u16string::npos);
  factory->Release();
  log->Release();
}

// ---- the worker against the server ----

TEST_F(LookUpServer, TheWorkerLoadsTermBasesFieldValuesAndTheMarkedTermList) {
  iTableFactory *factory = Factory(1);
  auto *pool = new CStringPool;
  {
    // The worker uses the factory and the pool from its jobs, so this block ends it before either
    // of them is released.
    CLookUpWorker worker;
    worker.SetServices(factory, pool, nullptr);
    worker.SetText(CLookUpWorker::kProhibitTarget, u"\"Status\" = \"approved\"");
    worker.SetLanguages(1033, 1031);
    // Only the field values are asked for by name, yet the term bases and the term list are
    // checked as well: waiting for all jobs must bring all three.
    worker.Request(CLookUpWorker::kFieldValues);
    ASSERT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
    // The results are shared with the worker, so they are read under its lock. The lock is
    // declared after the worker and therefore goes first, before the worker's destructor runs.
    auto held = worker.Lock();
    for (int job : {CLookUpWorker::kTermBases, CLookUpWorker::kFieldValues, CLookUpWorker::kTermList})
      EXPECT_EQ(worker.Result(job), S_OK) << job << ": " << qv::ToUtf8(worker.errorText);
    ASSERT_EQ(worker.TermBaseCount(), 1u);
    EXPECT_EQ(std::u16string(worker.TermBaseName(0)), u"Medizin");
    EXPECT_EQ(std::u16string(worker.TermBaseId(0)), u"1");
    EXPECT_EQ(worker.FieldValues(0).RecordCount(), 3u);
    EXPECT_NE(worker.IndividualValues(1), nullptr);
    iRecordSetCombined *set = worker.Combined();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->RowCount(), 7u);
    ASSERT_EQ(set->ExtraColumns(), 1u);
    // The combined set has three fixed columns, 0 to 2; the condition adds this one as the fourth.
    // Without a condition there would be no extra column.
    EXPECT_EQ(std::u16string(set->GetColumnTitle(3)), u"prohibit-target");
    for (UINT i = 0; i < set->RowCount(); ++i) {
      const _RECORD_TERMINOLOGIE &row = set->Row(i);
      // The approved German terms 73 (in two pairs) and 82.
      const bool approved = row.targetTermId == 73 || row.targetTermId == 82;
      EXPECT_EQ(std::u16string(set->GetText(3, int(i))), approved ? u"true" : u"false") << i;
      // The one link in the sample rows joins terms 71 and 73. Term 73 also stands in a pair with
      // the entry's other English term, and that pair stays unmarked.
      const bool preferred = row.sourceTermId == 71 && row.targetTermId == 73;
      EXPECT_EQ(row.preferred, preferred ? 1 : 0) << i;
    }
  }
  pool->Release();
  factory->Release();
}

TEST_F(LookUpServer, AWorkerJobOnATermBaseTheServerRefusesRunsFiveTimes) {
  // The form-1 user has no access to term base 2, so each run of the job is refused in the same
  // way.
  iTableFactory *factory = Factory(1, u"2");
  auto *pool = new CStringPool;
  {
    CLookUpWorker worker;
    worker.SetServices(factory, pool, nullptr);
    worker.SetLanguages(1033, 1031);
    // kWaitDone says that the job has finished, not that it succeeded. The outcome has to be read
    // from Result.
    EXPECT_EQ(worker.WaitForJob(CLookUpWorker::kTermList), CLookUpWorker::kWaitDone);
    EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
    EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 5u);
    EXPECT_TRUE(FAILED(worker.Result(CLookUpWorker::kTermList)));
    auto held = worker.Lock();
    EXPECT_EQ(worker.Combined(), nullptr);
    EXPECT_FALSE(worker.errorText.empty());
  }
  pool->Release();
  factory->Release();
}

// ---- the record set object against the server ----

// A plain connection string for the form-1 user on term base 1, English to German, with a
// prohibit-target condition.
std::u16string ConnectionText(std::map<std::string, std::string> &project) {
  CLookUpConnection c;
  // The flag must be set for Format to write the text unencoded, with the password readable in it.
  c.flags = CLookUpConnection::kPlain;
  c.SetText(CLookUpConnection::kHost, Wide(project["LOOKUP_HOST"]).c_str());
  c.SetText(CLookUpConnection::kTermBaseId, u"1");
  c.SetText(CLookUpConnection::kUser, Wide(project["LOOKUP_USER_FORM1"]).c_str());
  c.SetText(CLookUpConnection::kPassword, Wide(project["LOOKUP_PASSWORD_FORM1"]).c_str());
  c.SetInt(CLookUpConnection::kSourceLcid, 1033);
  c.SetInt(CLookUpConnection::kTargetLcid, 1031);
  c.SetText(CLookUpConnection::kProhibitTarget, u"\"Status\" = \"approved\"");
  return c.Format();
}

// ---- a look-up server that stops answering ----

void SetSeconds(const char16_t *subKey, const char16_t *name, DWORD seconds) {
  // Stores a time-out in seconds as a DWORD in the user's registry. It has no way to report a
  // failure; without the setting the test would run with the default time-outs and miss its
  // bounds.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&seconds), sizeof seconds);
  RegCloseKey(key);
}

// A look-up server of the case's own, stopped (SIGSTOP) once the record set object has read
// its terms. With small time-outs (statements 2 s, jobs 4 s, a stop 1 s), every call of the
// object answers within them and a little more, the term list failed with a clear error, and
// no other thread waits on the worker's mutex while a job waits on the server.
TEST(LookUpStoppedServer, EveryCallAnswersWithinItsTimeOut) {
  const std::string folder = qvtest::FreshFolder("stopped-lookup").string();
  // A server of its own, because the suite's server would freeze for all the other tests once it
  // is stopped.
  ASSERT_EQ(RunServerScript({"start", folder}), 0);
  struct Stop {
    std::string folder;
    pid_t pid = 0;
    void Resume() {
      // A pid of 0 must not reach kill: it would send the signal to the whole process group of the
      // test.
      if (pid) kill(pid, SIGCONT);
    }
    ~Stop() {
      // A stopped process does not act on a request to end until it is continued, so the signal
      // comes before the script. As a destructor this also runs when an ASSERT leaves the test
      // early.
      Resume();
      RunServerScript({"stop", folder});
    }
  } server{folder};
  std::map<std::string, std::string> project;
  {
    std::ifstream file(folder + "/lookup.project");
    for (std::string line; std::getline(file, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) project[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::ifstream pid(folder + "/server.pid");
    long number = 0;
    pid >> number;
    server.pid = pid_t(number);
  }
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
  UseSqlServerDriver(u"MariaDB");
  lookup::SetLoginPassword(Wide(project["LOOKUP_LOGIN_PASSWORD"]));
  SetSeconds(u"Software\\Quorvix\\ADO", u"CommandTimeout", 2);
  SetSeconds(u"Software\\Quorvix\\LookUp", u"JobTimeout", 4);
  SetSeconds(u"Software\\Quorvix\\LookUp", u"StopTimeout", 1);
  // In seconds: the job's 4, the stop's 1 and 4 more as slack for a busy machine, 9 in all.
  constexpr double kBound = 4 + 1 + 4;
  IExchangeData *provider = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IExchangeData,
                             reinterpret_cast<void **>(&provider)),
            S_OK);
  auto *log = new CLogSink(true);
  LOOKUP_CREATE record;
  record.provider = provider;
  record.connection = ConnectionText(project);
  record.log = UnkOf(log);
  iExchangeData *object = iExchangeData::Create(record);
  ASSERT_NE(object, nullptr);
  object->PrepareConnection();
  ULONG count = 0;
  // The term list is loaded while the server still answers. The failures below can then come only
  // from the stop, not from a wrong setting.
  ASSERT_EQ(object->GetRecordCount(&count), S_OK) << qv::ToUtf8(log->All());
  ASSERT_EQ(kill(server.pid, SIGSTOP), 0);

  CLookUpConnection changed;
  ASSERT_TRUE(changed.Parse(ConnectionText(project)));
  changed.SetText(CLookUpConnection::kTermBaseId, u"2");
  const std::u16string otherTermBase = changed.Format();
  // Starts as S_OK so that the later check for E_FAIL proves that the call ran and set it.
  HRESULT counted = S_OK;
  // The cases run in this order on one object, and Release must be the last: it sets object to
  // null, which the code after the loop tests.
  struct Case {
    const char *name;
    std::function<void()> call;
  } cases[] = {
      // Another target language: the term list is loaded again, from a server that does not
      // answer.
      {"GetRecordCount", [&] {
         const LONG french = 1036;
         object->SetValue(12, &french, sizeof french);
         object->PrepareConnection();
         counted = object->GetRecordCount(&count);
       }},
      // Another term base: the worker is stopped and the factory made anew.
      {"a settings change", [&] { object->SetConnection(otherTermBase.c_str()); }},
      {"Release", [&] {
         object->Release();
         object = nullptr;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (object && c.name == std::string("Release")) {
      // A job waits on the server now: the worker's data stays readable meanwhile.
      const ULONG before = object->Worker().Runs(CLookUpWorker::kTermList);
      // Starts the term list again, so that Release meets a worker that is waiting on the server.
      // The rising count of runs shows that the job has begun; the loop waits at most 50 * 100 ms
      // = 5 s for it.
      object->Worker().Invalidate(CLookUpWorker::kTermList);
      object->Worker().Request(CLookUpWorker::kTermList);
      for (int i = 0; i < 50 && object->Worker().Runs(CLookUpWorker::kTermList) == before; ++i) Sleep(100);
      // Taking the lock must succeed within a second although the job can wait for several. The
      // lambda that resumes the server lets a blocked call come to an end.
      EXPECT_TRUE(qvtest::ReturnsWithin(1, [&] { auto held = object->Worker().Lock(); }, [&] { server.Resume(); }));
    }
    EXPECT_TRUE(qvtest::ReturnsWithin(kBound, c.call, [&] { server.Resume(); }));
    if (c.name == std::string("GetRecordCount")) {
      EXPECT_EQ(counted, E_FAIL) << qv::ToUtf8(log->All());
      EXPECT_NE(log->All().find(u"SIGNAL_TERMLIST: "), std::u16string::npos) << qv::ToUtf8(log->All());
    }
  }
  if (object) object->Release();
  // The server runs again before the provider and its connections are released, so that closing
  // them has an answer.
  server.Resume();
  log->Release();
  provider->Release();
  RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvix\\LookUp");
  HKEY ado = nullptr;
  // Only the value is deleted here, not the key as above: the driver setting lives in a subkey of
  // this one.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO", 0, KEY_WRITE, &ado) == ERROR_SUCCESS) {
    RegDeleteValueW(ado, u"CommandTimeout");
    RegCloseKey(ado);
  }
  UseSqlServerDriver(u"");
  lookup::SetLoginPassword(u"");
  CoUninitialize();
}

TEST_F(LookUpServer, TheRecordSetObjectReadsTheMarkedTermPairs) {
  auto *log = new CLogSink(true);
  LOOKUP_CREATE record;
  record.provider = provider_;
  record.connection = ConnectionText(project_);
  record.log = UnkOf(log);
  iExchangeData *object = iExchangeData::Create(record);
  ASSERT_NE(object, nullptr);
  object->PrepareConnection();
  ULONG count = 0;
  ASSERT_EQ(object->GetRecordCount(&count), S_OK) << qv::ToUtf8(log->All());
  EXPECT_EQ(count, 7u);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  std::vector<std::u16string> names;
  // Asks for five names although four are expected. The fifth must be refused, or the list would
  // be one longer than the expected one.
  for (LONG i = 0; i < 5; ++i) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (object->GetFieldName(i, heap, &text, &length) != S_OK) break;
    names.emplace_back(text, length);
    heap->Free(text);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"source", u"target", u"prefer", u"prohibit-target"}));
  // Every row through Next: the prohibited targets and the one preferred pair.
  int prohibited = 0, preferred = 0;
  ASSERT_EQ(object->MoveTo(0), S_OK);
  for (ULONG i = 0; i < count; ++i) {
    IRecordQV *row = nullptr;
    ASSERT_EQ(object->GetNextRecord(&row), S_OK);
    WCHAR *text = nullptr;
    ULONG length = 0;
    // Column 2 is "prefer" and column 3 "prohibit-target". Both hold the texts "true" or "false",
    // not numbers.
    for (LONG column : {2, 3}) {
      ASSERT_EQ(row->GetValue(column, heap, &text, &length), S_OK);
      if (std::u16string(text, length) == u"true") ++(column == 2 ? preferred : prohibited);
      heap->Free(text);
    }
    row->Release();
  }
  // Term 73 stands in two pairs and term 82 in one, and both have the status the condition names:
  // 2 + 1 = 3.
  EXPECT_EQ(prohibited, 3);
  EXPECT_EQ(preferred, 1);
  EXPECT_EQ(object->Validate(), S_OK);
  // Exactly one line each: the many reads above were answered from the loaded list and did not
  // start the job again.
  EXPECT_EQ(log->Count(u"SIGNAL_TERMLIST: ok (7)"), 1u);
  EXPECT_EQ(log->Count(u"SIGNAL_DATABASENAMES: ok"), 1u);
  // The term base's name is read from the list.
  EXPECT_EQ(object->Descriptor().Text(CLookUpConnection::kTermBaseName), u"Medizin");
  IRecordSetQV *terms = nullptr;
  ASSERT_EQ(object->GetTermList(&terms), S_OK);
  EXPECT_EQ(Rows(terms).size(), 9u - 2u);
  terms->Release();
  object->Release();
  log->Release();
}

// A term link marks the pairs of its entry whose source and target texts are the link's, case
// and all: the link of "Wound" (a term of another entry) to "Wunde" leaves the pair wound/Wunde
// unpreferred, while dressing/Verband is preferred.
TEST_F(LookUpServer, ALinkWhoseSourceDiffersInCaseMarksNoPair) {
  // The user of this case is another one than in the rest of the suite, so its settings are
  // checked first. Without them the failure would look like a refused login.
  ASSERT_FALSE(project_["LOOKUP_CHECK_PASSWORD"].empty());
  auto *log = new CLogSink(true);
  CLookUpConnection c;
  c.flags = CLookUpConnection::kPlain;
  c.SetText(CLookUpConnection::kHost, Wide(project_["LOOKUP_HOST"]).c_str());
  c.SetText(CLookUpConnection::kTermBaseId, Wide(project_["LOOKUP_CHECK_TERMBASE"]).c_str());
  c.SetText(CLookUpConnection::kUser, Wide(project_["LOOKUP_CHECK_USER"]).c_str());
  c.SetText(CLookUpConnection::kPassword, Wide(project_["LOOKUP_CHECK_PASSWORD"]).c_str());
  c.SetInt(CLookUpConnection::kSourceLcid, 1033);
  c.SetInt(CLookUpConnection::kTargetLcid, 1031);
  LOOKUP_CREATE record;
  record.provider = provider_;
  record.connection = c.Format();
  record.log = UnkOf(log);
  iExchangeData *object = iExchangeData::Create(record);
  ASSERT_NE(object, nullptr);
  object->PrepareConnection();
  ULONG count = 0;
  ASSERT_EQ(object->GetRecordCount(&count), S_OK) << qv::ToUtf8(log->All());
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  std::vector<std::u16string> pairs;
  ASSERT_EQ(object->MoveTo(0), S_OK);
  // The bound of 20 keeps the loop short if the count is wrong; the comparison of the lists then
  // reports the surplus.
  for (ULONG i = 0; i < count && i < 20; ++i) {
    IRecordQV *row = nullptr;
    ASSERT_EQ(object->GetNextRecord(&row), S_OK);
    std::u16string line;
    for (LONG column : {0, 1, 2}) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      ASSERT_EQ(row->GetValue(column, heap, &text, &length), S_OK);
      line += (column ? u" " : u"") + std::u16string(text, length);
      heap->Free(text);
    }
    row->Release();
    pairs.push_back(line);
  }
  // The order of the pairs is not part of what is tested, so they are sorted before the
  // comparison.
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::u16string>{u"bandage Binde false", u"dressing Verband true",
                                                u"dressing Wundauflage false", u"wound Wunde false"}));
  object->Release();
  log->Release();
}

// The properties of the two terms of a pair: found without case (umlauts too), the source
// term's own values, and nothing for a pair that is not in the entry.
TEST_F(LookUpServer, TheTermInformationOfAPair) {
  LOOKUP_CREATE record;
  record.provider = provider_;
  record.connection = ConnectionText(project_);
  iExchangeData *object = iExchangeData::Create(record);
  ASSERT_NE(object, nullptr);
  object->PrepareConnection();
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  // Reads one property as text and turns any failure into "(none)", so that a missing value can
  // stand in the table of cases like the others.
  auto value = [&](IPropertyENUM *e, const char16_t *name) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (e->GetByName(name, heap, &text, &length) != S_OK) return std::u16string(u"(none)");
    std::u16string v(text, length);
    heap->Free(text);
    return v;
  };
  IPropertiesOfItem *info = nullptr;
  ASSERT_EQ(object->GetObject(18, IID_IPropertiesOfItem, reinterpret_cast<void **>(&info)), S_OK);
  const struct Case {
    const char16_t *source, *target;
    HRESULT hr;
    const char16_t *sourceStatus, *sourceDefinition, *targetStatus;
  } cases[] = {
      {u"CLOT", u"gerinnsel", S_OK, u"approved", u"A mass of blood", u"approved"},
      {u"Size", u"GRÖSSE", E_FAIL, nullptr, nullptr, nullptr},  // not the target's letters
      {u"size", u"GRÖßE", S_OK, u"forbidden", u"(none)", u"approved"},
      {u"clot", u"Zahnrad", E_FAIL, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    IPropertyENUM *source = nullptr, *target = nullptr;
    EXPECT_EQ(info->GetTermProperties(c.source, c.target, &source, &target), c.hr) << qv::ToUtf8(c.target);
    if (c.hr != S_OK) {
      // On failure the output pointers stay null, so there is nothing to release.
      EXPECT_EQ(source, nullptr);
      continue;
    }
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(source->Reset(), S_OK);
    EXPECT_EQ(value(source, u"Status"), c.sourceStatus) << qv::ToUtf8(c.source);
    EXPECT_EQ(value(source, u"Definition"), c.sourceDefinition) << qv::ToUtf8(c.source);
    EXPECT_EQ(value(target, u"Status"), c.targetStatus) << qv::ToUtf8(c.target);
    source->Release();
    target->Release();
  }
  info->Release();
  // The empty language objects: the term-level fields, no values.
  IPropertyENUM *empty = nullptr;
  // This number stands for an object of the other interface, so asking for the wrong one gives
  // E_NOINTERFACE. The number 21 below is past the last object and gives E_INVALIDARG.
  EXPECT_EQ(object->GetObject(19, IID_IPropertiesOfItem, reinterpret_cast<void **>(&empty)), E_NOINTERFACE);
  ASSERT_EQ(object->GetObject(20, IID_IPropertyENUM, reinterpret_cast<void **>(&empty)), S_OK);
  EXPECT_EQ(empty->Reset(), S_OK);
  EXPECT_EQ(value(empty, u"Status"), u"(none)");
  empty->Release();
  EXPECT_EQ(object->GetObject(21, IID_IPropertyENUM, reinterpret_cast<void **>(&empty)), E_INVALIDARG);
  object->Release();
}

// A member of a scriptable object by name: a get, a put of the argument, or a method call.
HRESULT Invoke(IUnknown *object, const WCHAR *name, WORD flags, const VARIANT *argument, VARIANT *result) {
  // Goes the way a script engine does: the name is turned into an id, then the id is invoked. An
  // object without IDispatchEx gives E_NOINTERFACE, and an unknown name gives the error of
  // GetDispID without any call.
  IDispatchEx *script = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)))) return E_NOINTERFACE;
  DISPID id = DISPID_UNKNOWN;
  BSTR bstr = SysAllocString(name);
  HRESULT hr = script->GetDispID(bstr, 0, &id);
  SysFreeString(bstr);
  if (SUCCEEDED(hr)) {
    // DISPPARAMS wants a pointer that is not const, so the argument is copied. The copy is
    // shallow: a BSTR or an interface in it still belongs to the caller and is not cleared here.
    VARIANT copy = argument ? *argument : VARIANT{};
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    // Automation requires a property put to pass its new value as a named argument with the id
    // DISPID_PROPERTYPUT. Gets and method calls carry no named argument.
    DISPPARAMS params{argument ? &copy : nullptr, put ? &named : nullptr, argument ? 1u : 0u, put ? 1u : 0u};
    hr = script->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
  }
  script->Release();
  return hr;
}

// As a script does it: the plug-in's data object with its connection string, then Connect.
TEST_F(LookUpServer, ThePlugInsDataObjectConnectsAsAScriptDoes) {
  auto *plugIn = new iQVLookupPlugin;
  VARIANT provider{};
  provider.vt = VT_UNKNOWN;
  // The pointer is put in without AddRef, so this VARIANT must not be cleared; the reference still
  // belongs to the fixture.
  provider.punkVal = provider_;
  ASSERT_EQ(Invoke(plugIn->AsDispatch(), u"DataBaseProvider", DISPATCH_PROPERTYPUT, &provider, nullptr), S_OK);
  VARIANT object{};
  ASSERT_EQ(Invoke(plugIn->AsDispatch(), u"DataObject", DISPATCH_PROPERTYGET, nullptr, &object), S_OK);
  ASSERT_EQ(object.vt, VT_DISPATCH);
  // The string is given plain.
  VARIANT plain{};
  // This must come before the connection string, so that the object reads the string as plain text
  // and not as an encoded one.
  plain.vt = VT_I4;
  plain.lVal = 0;
  EXPECT_EQ(Invoke(object.pdispVal, u"EncodeString", DISPATCH_PROPERTYPUT, &plain, nullptr), S_OK);
  VARIANT text{};
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(ConnectionText(project_).c_str());
  EXPECT_EQ(Invoke(object.pdispVal, u"ConnectString", DISPATCH_PROPERTYPUT, &text, nullptr), S_OK);
  VariantClear(&text);
  VARIANT set{};
  ASSERT_EQ(Invoke(object.pdispVal, u"Connect", DISPATCH_METHOD, nullptr, &set), S_OK);
  ASSERT_EQ(set.vt, VT_DISPATCH);
  IRecordSetQV *records = nullptr;
  // The object a script gets from Connect also has the plug-in's own interface, so the rows can be
  // read without going through names.
  ASSERT_EQ(set.pdispVal->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records)), S_OK);
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  std::vector<std::u16string> names;
  for (LONG i = 0; i < 5; ++i) {
    WCHAR *name = nullptr;
    ULONG length = 0;
    if (records->GetFieldName(i, heap, &name, &length) != S_OK) break;
    names.emplace_back(name, length);
    heap->Free(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"source", u"target", u"prefer", u"prohibit-target"}));
  ULONG count = 0;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 7u);
  records->Release();
  VariantClear(&set);
  VariantClear(&object);
  VARIANT none{};
  // Putting a null value makes the plug-in let go of the provider before both are released. The
  // result is not checked, as this is only clean-up.
  none.vt = VT_NULL;
  Invoke(plugIn->AsDispatch(), u"DataBaseProvider", DISPATCH_PROPERTYPUT, &none, nullptr);
  plugIn->Release();
}

}  // namespace
