// bin/msado.dll: ADO's Connection, Recordset and Command late-bound by name, against the real
// MariaDB and SQLite drivers (a private MariaDB server in the test's folder) and FreeTDS's
// refusal of a closed port; the mapping of OLE DB connection texts to ODBC ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "ado/connstring.h"
#include "db/odbc.h"
#include "support/test_env.h"
#include "support/silentserver.h"
#include "support/testdb.h"

namespace {

// A VARIANT that clears itself.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var &) = delete;
  // Takes over the contents and empties the source, so that one of the two clears them. Declaring
  // this constructor also removes assignment, which is why an Outcome is moved or copied field by
  // field and never assigned.
  Var(Var &&other) noexcept : v(other.v) { VariantInit(&other.v); }
  // Lends the pointer without adding a reference; it is good for as long as this Var holds it.
  // Keep is the way to hold on to it longer.
  IDispatch *object() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
  // Converts a copy, leaving the held value as it was. A value that has no text form gives the
  // marker "<no text>", which a comparison then shows; a null BSTR reads as empty.
  std::u16string text() const {
    VARIANT t;
    VariantInit(&t);
    if (FAILED(VariantChangeType(&t, const_cast<VARIANT *>(&v), 0, VT_BSTR))) return u"<no text>";
    std::u16string s(t.bstrVal ? t.bstrVal : u"", t.bstrVal ? SysStringLen(t.bstrVal) : 0);
    VariantClear(&t);
    return s;
  }
  // INT32_MIN stands for a value that is no number, so a failed call cannot pass for a count or a
  // state. The converted VT_I4 owns nothing and needs no clearing.
  int32_t number() const {
    VARIANT t;
    VariantInit(&t);
    if (FAILED(VariantChangeType(&t, const_cast<VARIANT *>(&v), 0, VT_I4))) return INT32_MIN;
    return t.lVal;
  }
};

// The length is passed along, so a zero character inside the string does not cut it short. The Var
// owns the new BSTR.
Var Text(const std::u16string &s) {
  Var r;
  r.v.vt = VT_BSTR;
  r.v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
  return r;
}
Var Long(int32_t n) {
  Var r;
  r.v.vt = VT_I4;
  r.v.lVal = n;
  return r;
}
// VariantClear will release the object, so the Var takes a reference of its own. `d` must not be
// null.
Var Object(IDispatch *d) {
  Var r;
  r.v.vt = VT_DISPATCH;
  r.v.pdispVal = d;
  d->AddRef();
  return r;
}

// One late-bound call: its result, HRESULT and exception text.
struct Outcome {
  // Starts as a failure, so an Outcome that no call ever filled cannot be taken for a success.
  HRESULT hr = E_FAIL;
  Var value;
  std::u16string description;
};

// Works as a script engine does: looks the name up, then invokes the id it got. If the lookup
// fails, its HRESULT is returned and nothing is invoked. An error raised by the object arrives as
// DISP_E_EXCEPTION with its text in `description`.
Outcome Call(IDispatch *d, const char16_t *name, WORD flags, std::vector<Var> args = {}) {
  Outcome out;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  out.hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(out.hr)) return out;
  std::vector<VARIANT> reversed;
  // DISPPARAMS wants the last argument first: Open(sql, connection, 0, 1, 1) is sent as 1, 1, 0,
  // connection, sql. These are plain copies of the VARIANT structures; `args` still owns the
  // contents and outlives the call.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  // A property put has to mark the new value with the named argument DISPID_PROPERTYPUT.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  out.hr = d->Invoke(id, IID_NULL, 0, flags, &params, &out.value.v, &excep, nullptr);
  if (excep.bstrDescription) out.description = excep.bstrDescription;
  // The caller of Invoke owns the EXCEPINFO strings. The description was copied above, and
  // SysFreeString accepts null.
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  return out;
}
// Both flags together, because the caller's syntax does not tell reading a property from calling a
// method.
constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
Outcome Get(IDispatch *d, const char16_t *name, std::vector<Var> args = {}) { return Call(d, name, kGet, std::move(args)); }
HRESULT Put(IDispatch *d, const char16_t *name, Var value) {
  std::vector<Var> args;
  // A Var cannot be copied, so a vector of them cannot be built from a braced list. That is why
  // arguments are pushed one at a time here and in the tests.
  args.push_back(std::move(value));
  return Call(d, name, DISPATCH_PROPERTYPUT, std::move(args)).hr;
}

struct Released {
  void operator()(IDispatch *d) const {
    if (d) d->Release();
  }
};
using Ptr = std::unique_ptr<IDispatch, Released>;

// Null when the name is not registered or the object cannot be made; the callers check. The one
// reference from CoCreateInstance passes to the Ptr.
Ptr Create(const char16_t *progId) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return nullptr;
  IDispatch *d = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void **>(&d));
  return Ptr(d);
}

// The Outcome releases its reference when it goes away, so the Ptr adds one for itself. A result
// that is not an object gives a null Ptr.
Ptr Keep(Outcome &&o) {
  IDispatch *d = o.value.object();
  if (d) d->AddRef();
  return Ptr(d);
}

// A result as text: rows of cells, "null" for NULL (from GetRows' (field, row) array).
std::vector<std::vector<std::u16string>> Rows(const Var &array) {
  std::vector<std::vector<std::u16string>> rows;
  // Anything but a two-dimensional array of VARIANTs, such as the empty value of a failed GetRows,
  // reads as no rows.
  if (array.v.vt != (VT_ARRAY | VT_VARIANT) || SafeArrayGetDim(array.v.parray) != 2) return rows;
  // Bounds are inclusive, so -1 means empty and the loops below do not run.
  LONG fields = -1, last = -1;
  SafeArrayGetUBound(array.v.parray, 1, &fields);
  SafeArrayGetUBound(array.v.parray, 2, &last);
  for (LONG r = 0; r <= last; ++r) {
    std::vector<std::u16string> row;
    for (LONG f = 0; f <= fields; ++f) {
      // The field index comes first and the row second, so the result is turned round into rows of
      // cells. SafeArrayGetElement copies the element into `cell`, which clears it.
      LONG at[2] = {f, r};
      Var cell;
      SafeArrayGetElement(array.v.parray, at, &cell.v);
      row.push_back(cell.v.vt == VT_NULL ? u"null" : cell.text());
    }
    rows.push_back(row);
  }
  return rows;
}

using Table = std::vector<std::vector<std::u16string>>;

std::u16string Wide(const std::string &s) { return qv::FromUtf8(s); }

// Sets COM up and down around each test and points ODBC at the private drivers. A test's own
// objects are locals and go away when its body ends, before TearDown closes COM; a derived fixture
// that keeps an object as a member has to release it before calling this TearDown.
class AdoEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
  }
  void TearDown() override { CoUninitialize(); }

  // A record set over `sql` on `connection`; null (with a test failure) when it does not open.
  Ptr Query(IDispatch *connection, const std::u16string &sql, Outcome *failure = nullptr) {
    Ptr set = Create(u"ADODB.Recordset");
    EXPECT_NE(set, nullptr);
    if (!set) return nullptr;
    std::vector<Var> args;
    args.push_back(Text(sql));
    args.push_back(Object(connection));
    // The three numbers are ADO's forward-only cursor, read-only lock and "the source is command
    // text".
    args.push_back(Long(0));
    args.push_back(Long(1));
    args.push_back(Long(1));
    Outcome o = Get(set.get(), u"Open", std::move(args));
    // A caller that expects an error passes `failure` and gets the HRESULT and text; without it, a
    // failed Open counts as a test failure. The value is not handed on.
    if (failure) {
      failure->hr = o.hr;
      failure->description = o.description;
    } else {
      EXPECT_EQ(o.hr, S_OK) << qv::ToUtf8(o.description);
    }
    return SUCCEEDED(o.hr) ? std::move(set) : nullptr;
  }
  // User and password go as arguments of their own and not inside the text, which lets the tests
  // look for a password leaking into messages. The -1 leaves the connect options unspecified.
  Outcome Open(IDispatch *connection, const std::u16string &text, const std::string &user = {},
               const std::string &password = {}) {
    std::vector<Var> args;
    args.push_back(Text(text));
    args.push_back(Text(Wide(user)));
    args.push_back(Text(Wide(password)));
    args.push_back(Long(-1));
    return Get(connection, u"Open", std::move(args));
  }
};

// ---- Connection texts -----------------------------------------------------------------------

TEST(AdoConnectionText, OleDbFormsBecomeBracedOdbcTexts) {
  struct Case {
    std::u16string ado;
    std::u16string odbc;
    std::u16string user = {}, password = {};
  } cases[] = {
      {u"Provider=SQLOLEDB;Server=db1;Database=Terms", u"Driver={FreeTDS};Server={db1};Database={Terms};TDS_Version={7.4}"},
      {u"Provider=SQLOLEDB;Server=tcp:db1,1433;Database=Terms",
       u"Driver={FreeTDS};Server={db1};Port={1433};Database={Terms};TDS_Version={7.4}"},
      {u"Provider=SQLOLEDB;Data Source=db1\\SQLEXPRESS;Initial Catalog=Terms",
       u"Driver={FreeTDS};Server={db1};Instance={SQLEXPRESS};Database={Terms};TDS_Version={7.4}"},
      // A ';' or '}' in a value stays inside its value.
      {u"Provider=SQLOLEDB;Server=\"db;Trusted=yes\";Database={Ter}}ms}",
       u"Driver={FreeTDS};Server={db;Trusted=yes};Database={Ter}}ms};TDS_Version={7.4}"},
      {u"provider = sqloledb ; server = db1 ; User ID=sa; Password='p;w''d'",
       u"Driver={FreeTDS};Server={db1};TDS_Version={7.4}", u"sa", u"p;w'd"},
      // Other providers and texts without one go through unchanged.
      {u"Provider=MSDASQL;DSN=terms;PWD=x", u"Provider=MSDASQL;DSN=terms;PWD=x"},
      {u"Driver={SQLite3};Database=/tmp/a.db", u"Driver={SQLite3};Database=/tmp/a.db"},
  };
  // Traced for one case: "tcp:db1,1433" loses its protocol prefix and is split at the comma into
  // Server and Port. In the quoted password 'p;w''d' the doubled quote stands for one and the
  // semicolon is data, giving p;w'd.
  for (const auto &c : cases) {
    std::u16string why;
    auto target = qv::ado::MapConnectionText(c.ado, u"FreeTDS", &why);
    ASSERT_TRUE(target) << qv::ToUtf8(c.ado) << ": " << qv::ToUtf8(why);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(qv::ToUtf8(target->text), qv::ToUtf8(c.odbc)) << qv::ToUtf8(c.ado);
    EXPECT_EQ(qv::ToUtf8(target->user), qv::ToUtf8(c.user));
    EXPECT_EQ(qv::ToUtf8(target->password), qv::ToUtf8(c.password));
    // The password never travels inside the mapped text.
    if (!c.password.empty()) {
      EXPECT_EQ(target->text.find(c.password), std::u16string::npos);
    }
    // The ODBC side must be able to read what the mapping wrote, braces and doubled braces
    // included.
    EXPECT_TRUE(qv::odbc::ParseConnectionText(target->text)) << qv::ToUtf8(target->text);
  }
  // An unclosed quote, a port with a letter in it and an empty port. Each must be refused with a
  // reason, not passed on in part.
  for (const char16_t *bad : {u"Provider=SQLOLEDB;Server=\"db1", u"Provider=SQLOLEDB;Server=db1,14x3",
                               u"Provider=SQLOLEDB;Server=db1,"}) {
    std::u16string why;
    EXPECT_FALSE(qv::ado::MapConnectionText(bad, u"FreeTDS", &why)) << qv::ToUtf8(bad);
    EXPECT_FALSE(why.empty());
  }
}

TEST(AdoConnectionText, TheSqlServerDriverIsAUserSetting) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  // With no value in the registry the answer is FreeTDS, so this test relies on others removing
  // the value they set.
  EXPECT_EQ(qv::ToUtf8(qv::ado::SqlServerDriver()), "FreeTDS");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const char16_t name[] = u"MariaDB";
  // `sizeof` counts bytes and includes the closing zero, as REG_SZ data should.
  RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(name), sizeof name);
  // The second call sees the new value, so the setting is read again on each call and not kept
  // from the first.
  EXPECT_EQ(qv::ToUtf8(qv::ado::SqlServerDriver()), "MariaDB");
  RegDeleteValueW(key, u"Driver");
  RegCloseKey(key);
  CoUninitialize();
}

// A plain value stays bare. A semicolon, a closing brace or a leading space calls for braces, and
// a closing brace inside them is doubled.
TEST(AdoConnectionText, OdbcValuesAreBracedWhereTheyMustBe) {
  EXPECT_EQ(qv::ToUtf8(qv::odbc::QuoteValue(u"plain")), "plain");
  EXPECT_EQ(qv::ToUtf8(qv::odbc::QuoteValue(u"a;b")), "{a;b}");
  EXPECT_EQ(qv::ToUtf8(qv::odbc::QuoteValue(u"a}b")), "{a}}b}");
  EXPECT_EQ(qv::ToUtf8(qv::odbc::QuoteValue(u" pad")), "{ pad}");
  // The reverse way: inside {x;}}y} the semicolon does not end the value and }} stands for one
  // brace, leaving x;}y and a second pair B=2.
  auto pairs = qv::odbc::ParseConnectionText(u"A={x;}}y};B=2");
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ(qv::ToUtf8((*pairs)[0].second), "x;}y");
  EXPECT_FALSE(qv::odbc::ParseConnectionText(u"A={x"));
}

// ---- MariaDB ----------------------------------------------------------------------------

class AdoMariaDb : public AdoEnvironment {
 protected:
  // One server serves the whole suite, as starting it for each test would be slow. If it did not
  // start, the table is skipped here and SetUp reports the server's error in each test.
  static void SetUpTestSuite() {
    server_ = new qvtest::TestDatabase(qvtest::FreshFolder("mariadb"));
    if (!server_->running()) return;
    // The rows cover a plain word, NULL in both nullable columns, and text outside ASCII next to a
    // whole number held in a DOUBLE.
    server_->Sql(
        "CREATE TABLE t (id INT NOT NULL, term VARCHAR(80) NULL, weight DOUBLE NULL);"
        "INSERT INTO t VALUES (1, 'Koagel', 0.5), (2, NULL, NULL), (3, 'Größe – 日本語', 2);");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // COM and the drivers have to be ready before the connection object can be created.
    AdoEnvironment::SetUp();
    ASSERT_TRUE(server_->running()) << server_->error();
    connection_ = Create(u"ADODB.Connection");
    ASSERT_NE(connection_, nullptr);
    Outcome o = Open(connection_.get(), server_->OdbcText(), server_->user(), server_->password());
    ASSERT_EQ(o.hr, S_OK) << qv::ToUtf8(o.description);
  }
  void TearDown() override {
    // The connection is a member and outlives the test body, so it is released here while COM is
    // still open.
    connection_.reset();
    AdoEnvironment::TearDown();
  }
  // Shared by the tests along with its table. A test that adds rows must remove them again,
  // because others compare the whole table.
  static qvtest::TestDatabase *server_;
  Ptr connection_;
};
qvtest::TestDatabase *AdoMariaDb::server_ = nullptr;

TEST_F(AdoMariaDb, RowsComeAsAFieldByRowArrayWithNullCells) {
  // 1 is ADO's open state and 0, checked at the end, its closed one.
  EXPECT_EQ(Get(connection_.get(), u"State").value.number(), 1);
  Ptr set = Query(connection_.get(), u"SELECT id, term, weight FROM t ORDER BY id");
  ASSERT_NE(set, nullptr);
  Ptr fields = Keep(Get(set.get(), u"Fields"));
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(Get(fields.get(), u"Count").value.number(), 3);
  // The numbers are ADO's data types: 3 integer, 202 variable-length Unicode text, 5 double.
  struct Expected {
    const char16_t *name;
    int32_t type;
  } expected[] = {{u"id", 3}, {u"term", 202}, {u"weight", 5}};
  for (int i = 0; i < 3; ++i) {
    std::vector<Var> index;
    index.push_back(Long(i));
    Ptr field = Keep(Get(fields.get(), u"Item", std::move(index)));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(qv::ToUtf8(Get(field.get(), u"Name").value.text()), qv::ToUtf8(expected[i].name));
    EXPECT_EQ(Get(field.get(), u"Type").value.number(), expected[i].type) << qv::ToUtf8(expected[i].name);
  }
  // A field by name through the collection's default member, while on the first row.
  std::vector<Var> byName;
  byName.push_back(Text(u"term"));
  Ptr term = Keep(Get(fields.get(), u"Item", std::move(byName)));
  ASSERT_NE(term, nullptr);
  // Read before GetRows, which moves the record set past its last row; afterwards there is no
  // current record to take a value from.
  EXPECT_EQ(qv::ToUtf8(Get(term.get(), u"Value").value.text()), "Koagel");

  Outcome rows = Get(set.get(), u"GetRows");
  ASSERT_EQ(rows.hr, S_OK) << qv::ToUtf8(rows.description);
  // Numbers come back through text conversion, so the DOUBLE 2 reads "2" and not "2.0".
  Table expectedRows = {{u"1", u"Koagel", u"0.5"}, {u"2", u"null", u"null"}, {u"3", u"Größe – 日本語", u"2"}};
  EXPECT_EQ(Rows(rows.value), expectedRows);
  EXPECT_EQ(Get(set.get(), u"EOF").value.v.boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(set.get(), u"Close").hr, S_OK);
  EXPECT_EQ(Get(set.get(), u"State").value.number(), 0);
}

TEST_F(AdoMariaDb, AnEmptyResultHasItsFieldsAndNoRows) {
  Ptr set = Query(connection_.get(), u"SELECT id, term FROM t WHERE id > 100");
  ASSERT_NE(set, nullptr);
  Ptr fields = Keep(Get(set.get(), u"Fields"));
  EXPECT_EQ(Get(fields.get(), u"Count").value.number(), 2);
  // EOF and BOF both true is how ADO marks a record set without records; the fields are known all
  // the same.
  EXPECT_EQ(Get(set.get(), u"EOF").value.v.boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(set.get(), u"BOF").value.v.boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(set.get(), u"GetRows").hr, DISP_E_EXCEPTION);  // as ADO: no current record
}

TEST_F(AdoMariaDb, ASyntaxErrorFillsErrorsAndTheErrorObject) {
  Outcome failure;
  // Passing `failure` tells Query that the error is wanted here.
  Ptr set = Query(connection_.get(), u"SELEC id FROM t", &failure);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(failure.hr, DISP_E_EXCEPTION);
  EXPECT_NE(failure.description.find(u"SQL syntax"), std::u16string::npos) << qv::ToUtf8(failure.description);
  IErrorInfo *info = nullptr;
  // GetErrorInfo hands over the calling thread's error object and clears it, so it is fetched
  // right after the failure, before another call can replace it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(qv::ToUtf8(description ? description : u""), qv::ToUtf8(failure.description));
  // GetDescription gives the string to its caller to free.
  SysFreeString(description);
  info->Release();
  Ptr errors = Keep(Get(connection_.get(), u"Errors"));
  ASSERT_NE(errors, nullptr);
  ASSERT_GE(Get(errors.get(), u"Count").value.number(), 1);
  std::vector<Var> first;
  first.push_back(Long(0));
  Ptr error = Keep(Get(errors.get(), u"Item", std::move(first)));
  ASSERT_NE(error, nullptr);
  // 42000 is the SQLSTATE for a syntax error or access violation, and 1064 is MariaDB's own number
  // for a parse error.
  EXPECT_EQ(qv::ToUtf8(Get(error.get(), u"SQLState").value.text()), "42000");
  EXPECT_EQ(Get(error.get(), u"NativeError").value.number(), 1064);
  // The connection text (with its password) is in none of the texts.
  EXPECT_EQ(qv::ToUtf8(failure.description).find(server_->password()), std::string::npos);
}

TEST_F(AdoMariaDb, CommandParametersAreValuesNeverSql) {
  Ptr command = Create(u"ADODB.Command");
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(Put(command.get(), u"ActiveConnection", Object(connection_.get())), S_OK);
  // Each ? is filled by position, so the parameters have to be appended in this order; their names
  // play no part in the SQL.
  ASSERT_EQ(Put(command.get(), u"CommandText", Text(u"INSERT INTO t (id, term) VALUES (?, ?)")), S_OK);
  // A quote, a statement end, a DROP and a comment mark, with Greek letters behind them. Pasted
  // into the SQL it would break the statement; as a value it must come back unchanged.
  const std::u16string hostile = u"O'Brien\"; DROP TABLE t; -- Ωμέγα";
  Ptr parameters = Keep(Get(command.get(), u"Parameters"));
  ASSERT_NE(parameters, nullptr);
  {
    std::vector<Var> a;
    a.push_back(Text(u"id"));
    a.push_back(Long(3));  // adInteger
    // CreateParameter takes name, type, direction, size and value; direction 1 is input.
    a.push_back(Long(1));
    a.push_back(Long(4));
    a.push_back(Long(10));
    Ptr p = Keep(Get(command.get(), u"CreateParameter", std::move(a)));
    ASSERT_NE(p, nullptr);
    std::vector<Var> append;
    append.push_back(Object(p.get()));
    ASSERT_EQ(Get(parameters.get(), u"Append", std::move(append)).hr, S_OK);
    std::vector<Var> b;
    b.push_back(Text(u"term"));
    b.push_back(Long(202));  // adVarWChar
    b.push_back(Long(1));
    // For text the size is the greatest length, here the same as the column's VARCHAR(80).
    b.push_back(Long(80));
    b.push_back(Text(hostile));
    Ptr q = Keep(Get(command.get(), u"CreateParameter", std::move(b)));
    std::vector<Var> append2;
    append2.push_back(Object(q.get()));
    ASSERT_EQ(Get(parameters.get(), u"Append", std::move(append2)).hr, S_OK);
  }
  EXPECT_EQ(Get(parameters.get(), u"Count").value.number(), 2);
  Outcome run = Get(command.get(), u"Execute");
  ASSERT_EQ(run.hr, S_OK) << qv::ToUtf8(run.description);
  Ptr set = Query(connection_.get(), u"SELECT term FROM t WHERE id = 10");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Rows(Get(set.get(), u"GetRows").value), (Table{{hostile}}));
  Ptr all = Query(connection_.get(), u"SELECT COUNT(*) FROM t");
  ASSERT_NE(all, nullptr);
  // Three rows from the suite's setup and the new one; it also shows that the table is still
  // there.
  EXPECT_EQ(Rows(Get(all.get(), u"GetRows").value), (Table{{u"4"}}));
  // A statement without rows opens no record set.
  Ptr removal = Query(connection_.get(), u"DELETE FROM t WHERE id = 10");
  // Query does return an object, as the statement succeeded, but the record set is closed. The
  // DELETE also puts the shared table back to its three rows.
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(Get(removal.get(), u"State").value.number(), 0);
}

TEST_F(AdoMariaDb, TheSqlServerFormReachesTheDriverTheSettingNames) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const char16_t name[] = u"MariaDB";
  RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(name), sizeof name);
  Ptr other = Create(u"ADODB.Connection");
  ASSERT_EQ(Put(other.get(), u"ConnectionTimeout", Long(5)), S_OK);
  EXPECT_EQ(Get(other.get(), u"ConnectionTimeout").value.number(), 5);
  // Builds a SQL Server style text that points at the MariaDB server. The mapping splits off the
  // port and takes the driver from the setting written above.
  std::u16string text = u"Provider=SQLOLEDB;Server=tcp:127.0.0.1," + Wide(std::to_string(server_->port())) +
                        u";Database=" + Wide(server_->database());
  Outcome o = Open(other.get(), text, server_->user(), server_->password());
  // Removed before the result is asserted, so that a failed open cannot leave the setting behind
  // for later tests.
  RegDeleteValueW(key, u"Driver");
  RegCloseKey(key);
  ASSERT_EQ(o.hr, S_OK) << qv::ToUtf8(o.description);
  Ptr set = Query(other.get(), u"SELECT term FROM t WHERE id = 1");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Rows(Get(set.get(), u"GetRows").value), (Table{{u"Koagel"}}));
  EXPECT_EQ(Get(other.get(), u"Close").hr, S_OK);
  EXPECT_EQ(Get(other.get(), u"State").value.number(), 0);
}

// ---- SQLite and FreeTDS -----------------------------------------------------------------

TEST_F(AdoEnvironment, SqliteFilesRoundTripTextAndNull) {
  // A fresh folder means the tables do not exist yet; SQLite makes the file when it is first used.
  auto file = qvtest::FreshFolder("sqlite") / "terms.db";
  Ptr connection = Create(u"ADODB.Connection");
  ASSERT_NE(connection, nullptr);
  Outcome o = Open(connection.get(), u"Driver={SQLite3};Database=" + Wide(file.string()));
  ASSERT_EQ(o.hr, S_OK) << qv::ToUtf8(o.description);
  std::vector<Var> create;
  // Connection.Execute gets just the statement and leaves out its optional arguments.
  create.push_back(Text(u"CREATE TABLE t (id INTEGER, term TEXT)"));
  ASSERT_EQ(Get(connection.get(), u"Execute", std::move(create)).hr, S_OK);
  std::vector<Var> insert;
  insert.push_back(Text(u"INSERT INTO t VALUES (1, 'Ärzteschaft ✓'), (2, NULL)"));
  ASSERT_EQ(Get(connection.get(), u"Execute", std::move(insert)).hr, S_OK);
  Ptr set = Query(connection.get(), u"SELECT id, term FROM t ORDER BY id");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Rows(Get(set.get(), u"GetRows").value), (Table{{u"1", u"Ärzteschaft ✓"}, {u"2", u"null"}}));
}

TEST_F(AdoEnvironment, AClosedSqlServerPortFailsWithTheDriversMessage) {
  Ptr connection = Create(u"ADODB.Connection");
  ASSERT_NE(connection, nullptr);
  // Keeps the test short should the port swallow the attempt instead of refusing it.
  ASSERT_EQ(Put(connection.get(), u"ConnectionTimeout", Long(2)), S_OK);
  // Port 9 (discard) is closed on test machines.
  Outcome o = Open(connection.get(), u"Provider=SQLOLEDB;Server=127.0.0.1,9;Database=terms", "sa", "secret-pw");
  // DISP_E_EXCEPTION says that the method ran and raised an error, as opposed to a wrong name or
  // wrong arguments.
  EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(o.description.empty());
  EXPECT_EQ(o.description.find(u"secret-pw"), std::u16string::npos);
  Ptr errors = Keep(Get(connection.get(), u"Errors"));
  ASSERT_NE(errors, nullptr);
  EXPECT_GE(Get(errors.get(), u"Count").value.number(), 1);
  // A failed open must leave the object closed and not half open.
  EXPECT_EQ(Get(connection.get(), u"State").value.number(), 0);
}

// ---- Servers that do not answer --------------------------------------------------------

// Seconds a call may take past its own time-out: the driver's connect and the error's way back.
constexpr double kSlack = 4;

// What a call on another thread answered.
void Take(Outcome &to, Outcome &&from) {
  // The value stays behind: a Var cannot be assigned, and an object in it would belong to the
  // thread that made the call.
  to.hr = from.hr;
  to.description = from.description;
}

void SetAdoValue(const char16_t *subKey, const char16_t *name, const std::u16string &text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the closing zero: "7.2" is (3 + 1) * 2 = 8 bytes. An empty
  // text is stored as a value of its own, which is not the same as no value.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                 DWORD((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}
void DeleteAdoValue(const char16_t *subKey, const char16_t *name) {
  HKEY key = nullptr;
  // No key means nothing to delete. A missing value is fine as well, since the result of the
  // deletion is not looked at.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

TEST(AdoConnectionText, FreeTdsGetsTheProtocolVersionOfTheSetting) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const char16_t *key = u"Software\\Quorvix\\ADO\\SQLOLEDB";
  struct Case {
    const char16_t *driver;
    // Three situations matter: no value gives the default 7.4, a filled one is used as it is, and
    // an empty one leaves TDS_Version out of the text.
    std::optional<std::u16string> setting;
    std::string text;
  } cases[] = {
      {u"FreeTDS", std::nullopt, "Driver={FreeTDS};Server={db1};TDS_Version={7.4}"},
      {u"FreeTDS", u"7.2", "Driver={FreeTDS};Server={db1};TDS_Version={7.2}"},
      {u"FreeTDS", u"", "Driver={FreeTDS};Server={db1}"},
      // Another driver for the SQL Server form knows no such key.
      {u"MariaDB", std::nullopt, "Driver={MariaDB};Server={db1}"},
  };
  for (const auto &c : cases) {
    // Each case sets or removes the value itself, so none depends on what the case before it left.
    if (c.setting) SetAdoValue(key, u"TDS_Version", *c.setting);
    else DeleteAdoValue(key, u"TDS_Version");
    std::u16string why;
    // The driver is passed in directly, so the Driver setting in the registry does not matter
    // here.
    auto target = qv::ado::MapConnectionText(u"Provider=SQLOLEDB;Server=db1", c.driver, &why);
    ASSERT_TRUE(target) << qv::ToUtf8(why);
    EXPECT_EQ(qv::ToUtf8(target->text), c.text);
  }
  DeleteAdoValue(key, u"TDS_Version");
  CoUninitialize();
}

TEST_F(AdoEnvironment, ASqlServerThatNeverAnswersFailsWithinTheConnectionTimeout) {
  qvtest::SilentServer silent;
  // Port 0 would mean that the silent server is not listening, and the test would prove nothing.
  ASSERT_NE(silent.port(), 0);
  Ptr connection = Create(u"ADODB.Connection");
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(Put(connection.get(), u"ConnectionTimeout", Long(2)), S_OK);
  Outcome o;
  const std::u16string text =
      u"Provider=SQLOLEDB;Server=127.0.0.1," + Wide(std::to_string(silent.port())) + u";Database=terms";
  // The call gets its own time-out of 2 seconds plus kSlack, 6 in all. The last argument hangs the
  // server up, which gives a call that is still stuck a way to come back.
  EXPECT_TRUE(qvtest::ReturnsWithin(2 + kSlack, [&] { Take(o, Open(connection.get(), text, "sa", "secret-pw")); },
                                    [&] { silent.HangUp(); }));
  EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(o.description.empty());
  EXPECT_EQ(o.description.find(u"secret-pw"), std::u16string::npos);
  EXPECT_EQ(Get(connection.get(), u"State").value.number(), 0);
}

TEST_F(AdoEnvironment, CommandTimeoutHasAdosDefaultAndTheUsersSetting) {
  Ptr connection = Create(u"ADODB.Connection");
  Ptr command = Create(u"ADODB.Command");
  ASSERT_TRUE(connection && command);
  for (IDispatch *object : {connection.get(), command.get()}) {
    // 30 seconds is ADO's own default, and connection and command each carry the property
    // separately.
    EXPECT_EQ(Get(object, u"CommandTimeout").value.number(), 30);
    EXPECT_EQ(Put(object, u"CommandTimeout", Long(7)), S_OK);
    EXPECT_EQ(Get(object, u"CommandTimeout").value.number(), 7);
    // A negative time-out is refused.
    EXPECT_NE(Put(object, u"CommandTimeout", Long(-1)), S_OK);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD seconds = 3;
  // Stored as a number, unlike the text settings of the SQL Server form.
  RegSetValueExW(key, u"CommandTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&seconds), sizeof seconds);
  // Created after the value was written, so it starts from the user's 3 seconds instead of 30.
  Ptr later = Create(u"ADODB.Connection");
  EXPECT_EQ(Get(later.get(), u"CommandTimeout").value.number(), 3);
  RegDeleteValueW(key, u"CommandTimeout");
  RegCloseKey(key);
}

// A MariaDB server of this suite's own, stopped (SIGSTOP) while the cases wait on it: it keeps
// its port and its connections and answers nothing.
class AdoStoppedMariaDb : public AdoEnvironment {
 protected:
  // Separate from the server of AdoMariaDb, so pausing it cannot hold up that suite.
  static void SetUpTestSuite() { server_ = new qvtest::TestDatabase(qvtest::FreshFolder("stopped")); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    AdoEnvironment::SetUp();
    ASSERT_TRUE(server_->running()) << server_->error();
  }
  void TearDown() override {
    // A failed assertion can leave a test while the server is still stopped. Resuming here lets
    // the next test connect and the suite shut the server down.
    server_->Resume();
    AdoEnvironment::TearDown();
  }
  // An open connection whose statements may take `seconds`.
  Ptr Connected(int seconds) {
    Ptr connection = Create(u"ADODB.Connection");
    EXPECT_NE(connection, nullptr);
    if (!connection) return nullptr;
    // Set before Open, so the limit is in place from the first statement on.
    EXPECT_EQ(Put(connection.get(), u"CommandTimeout", Long(seconds)), S_OK);
    Outcome o = Open(connection.get(), server_->OdbcText(), server_->user(), server_->password());
    EXPECT_EQ(o.hr, S_OK) << qv::ToUtf8(o.description);
    return SUCCEEDED(o.hr) ? std::move(connection) : nullptr;
  }
  static qvtest::TestDatabase *server_;
};
qvtest::TestDatabase *AdoStoppedMariaDb::server_ = nullptr;

TEST_F(AdoStoppedMariaDb, EveryStatementAnswersWithinItsTimeout) {
  // The three ways to run a statement. Each function gets an open connection to a server that has
  // already been stopped, and returns the Outcome of the one call that has to time out.
  struct Case {
    const char *name;
    std::function<Outcome(IDispatch *connection)> run;
  } cases[] = {
      {"Connection.Execute",
       [](IDispatch *connection) {
         std::vector<Var> args;
         args.push_back(Text(u"SELECT 1"));
         return Get(connection, u"Execute", std::move(args));
       }},
      {"Recordset.Open",
       [](IDispatch *connection) {
         Ptr set = Create(u"ADODB.Recordset");
         std::vector<Var> args;
         args.push_back(Text(u"SELECT 2"));
         args.push_back(Object(connection));
         args.push_back(Long(0));
         args.push_back(Long(1));
         args.push_back(Long(1));
         return Get(set.get(), u"Open", std::move(args));
       }},
      {"Command.Execute",
       [](IDispatch *connection) {
         Ptr command = Create(u"ADODB.Command");
         Put(command.get(), u"ActiveConnection", Object(connection));
         Put(command.get(), u"CommandText", Text(u"SELECT ?"));
         // A command has a CommandTimeout of its own; left at the default of 30 seconds it would
         // overrun the 6 allowed below.
         Put(command.get(), u"CommandTimeout", Long(2));
         Ptr parameter = Keep(Get(command.get(), u"CreateParameter",
                                  [] {
                                    // The vector is built in a lambda called on the spot, since
                                    // Var elements cannot be listed in braces. It describes one
                                    // integer input parameter with the value 5.
                                    std::vector<Var> a;
                                    a.push_back(Text(u"p"));
                                    a.push_back(Long(3));
                                    a.push_back(Long(1));
                                    a.push_back(Long(4));
                                    a.push_back(Long(5));
                                    return a;
                                  }()));
         Ptr list = Keep(Get(command.get(), u"Parameters"));
         std::vector<Var> append;
         append.push_back(Object(parameter.get()));
         Get(list.get(), u"Append", std::move(append));
         return Get(command.get(), u"Execute");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new connection for each case, opened while the server still runs; pausing first would make
    // the connect time out and not the statement.
    Ptr connection = Connected(2);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(server_->Pause());
    Outcome o;
    EXPECT_TRUE(qvtest::ReturnsWithin(2 + kSlack, [&] {
      // The objects a case makes belong to COM on its own thread.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      Take(o, c.run(connection.get()));
      CoUninitialize();
    }, [&] { server_->Resume(); }));
    // Needed before the next case can connect, and done whether or not the call came back in time.
    server_->Resume();
    EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(o.description.empty());
    // Errors is read from the connection in all three cases, also when a record set or a command
    // ran the statement.
    Ptr errors = Keep(Get(connection.get(), u"Errors"));
    ASSERT_NE(errors, nullptr);
    EXPECT_GE(Get(errors.get(), u"Count").value.number(), 1);
  }
}

TEST_F(AdoStoppedMariaDb, OpenAnswersWithinTheConnectionTimeout) {
  Ptr connection = Create(u"ADODB.Connection");
  ASSERT_NE(connection, nullptr);
  // ConnectionTimeout and not CommandTimeout limits Open. The server is stopped before the
  // attempt, so its port still takes the connection but no greeting follows.
  ASSERT_EQ(Put(connection.get(), u"ConnectionTimeout", Long(2)), S_OK);
  ASSERT_TRUE(server_->Pause());
  Outcome o;
  EXPECT_TRUE(qvtest::ReturnsWithin(
      2 + kSlack, [&] { Take(o, Open(connection.get(), server_->OdbcText(), server_->user(), server_->password())); },
      [&] { server_->Resume(); }));
  // The error is checked with the server running again, so a failing check does not leave it
  // stopped.
  server_->Resume();
  EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(o.description.empty());
  EXPECT_EQ(Get(connection.get(), u"State").value.number(), 0);
}

}  // namespace
