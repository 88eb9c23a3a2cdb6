#include "db/odbc.h"

#include <dlfcn.h>
#include <link.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

#include "db/odbc_text.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16 units");

namespace qv::odbc {
namespace {

const SQLWCHAR *W(const std::u16string &s) { return reinterpret_cast<const SQLWCHAR *>(s.c_str()); }

// One environment for the process, made on first need; freed when the module that holds
// this layer is unloaded (a module unloaded with the environment alive would leave the
// driver manager's memory behind).
struct SharedEnvironment {
  SQLHENV handle = SQL_NULL_HENV;
  SharedEnvironment() {
    // The driver manager stays loaded for the life of the process once used: it keeps caches
    // of the driver list that an unloaded module would leave behind.
    dlopen("libodbc.so.2", RTLD_LAZY | RTLD_NODELETE);
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return;
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
      SQLFreeHandle(SQL_HANDLE_ENV, h);
      return;
    }
    handle = h;
  }
  ~SharedEnvironment() {
    if (handle) SQLFreeHandle(SQL_HANDLE_ENV, handle);
  }
};

SQLHENV Environment() {
  static SharedEnvironment env;
  return env.handle;
}

Status Failed(int16_t type, void *handle, const char16_t *fallback) {
  Status s;
  s.ok = false;
  if (handle) s.diagnostics = Diagnostics(type, handle);
  if (s.diagnostics.empty()) s.diagnostics.push_back({u"HY000", 0, fallback});
  return s;
}

// Whether the loaded driver library named `file` (as SQL_DRIVER_NAME gives it: the file's
// name, or a shorter form of it such as "sqlite3odbc.so" for "libsqlite3odbc-0.9998.so")
// exports the wide functions; nothing when no loaded library goes by that name.
std::optional<bool> DriverIsWide(const std::string &file) {
  struct Search {
    std::string file, path;
  } search{file, {}};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        size_t slash = name.rfind('/');
        std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
        std::string_view stem = s->file;
        if (stem.size() > 3 && stem.substr(stem.size() - 3) == ".so") stem.remove_suffix(3);
        if (stem.substr(0, 3) == "lib") stem.remove_prefix(3);
        std::string_view rest = base.substr(0, 3) == "lib" ? base.substr(3) : base;
        bool same = base == s->file || (!stem.empty() && rest.substr(0, stem.size()) == stem &&
                                        (rest.size() == stem.size() || rest[stem.size()] == '.' ||
                                         rest[stem.size()] == '-'));
        if (!s->file.empty() && same) {
          s->path = std::string(name);
          return 1;
        }
        return 0;
      },
      &search);
  if (search.path.empty()) return std::nullopt;
  void *library = dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return std::nullopt;
  bool wide = dlsym(library, "SQLExecDirectW") != nullptr || dlsym(library, "SQLDriverConnectW") != nullptr;
  dlclose(library);
  return wide;
}

// Whether two names are the same but for the letter case of ASCII letters.
bool SameKey(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The library file of the installed driver `name` (its "Driver" entry in the driver list);
// empty when no installed driver has that name.
std::string InstalledDriverFile(const std::u16string &name) {
  static std::mutex walk;  // the list is read through the one environment, entry by entry
  std::lock_guard<std::mutex> held(walk);
  SQLHENV env = Environment();
  if (!env || name.empty()) return {};
  SQLWCHAR description[256];
  SQLWCHAR attributes[4096];
  SQLSMALLINT descriptionLength = 0, attributesLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;  // each walk starts at the first entry
  for (int entry = 0; entry < 1000; ++entry, direction = SQL_FETCH_NEXT) {
    SQLRETURN r = SQLDriversW(env, direction, description, SQLSMALLINT(std::size(description)), &descriptionLength,
                              attributes, SQLSMALLINT(std::size(attributes)), &attributesLength);
    if (!SQL_SUCCEEDED(r)) break;
    if (!SameKey(reinterpret_cast<const char16_t *>(description), name)) continue;
    // "key=value" entries, each ended by a zero, the list by a second one.
    const size_t room = std::min<size_t>(std::size(attributes), size_t(std::max<SQLSMALLINT>(attributesLength, 0)));
    for (size_t at = 0; at < room && attributes[at];) {
      std::u16string item(reinterpret_cast<const char16_t *>(attributes + at));
      at += item.size() + 1;
      if (item.size() > 7 && SameKey(item.substr(0, 7), u"driver=")) return Utf8(item.substr(7));
    }
    return {};
  }
  return {};
}

// Whether the driver behind an open connection made with `connection` exports the wide
// functions: known by the name it gives, else by the installed driver its text names. A
// driver that cannot be identified is taken as narrow: each driver here reads UTF-8 texts
// through the narrow functions, and the wide ones of a narrow driver would be narrowed to
// Latin-1 by the driver manager.
bool ConnectionIsWide(SQLHDBC handle, const std::u16string &connection) {
  char driver[512] = {};
  SQLSMALLINT driverLength = 0;
  if (SQL_SUCCEEDED(SQLGetInfo(handle, SQL_DRIVER_NAME, driver, sizeof driver, &driverLength)) && driver[0])
    if (std::optional<bool> wide = DriverIsWide(driver)) return *wide;
  if (auto pairs = ParseConnectionText(connection)) {
    for (const auto &[key, value] : *pairs) {
      if (!SameKey(key, u"driver")) continue;
      std::string file = InstalledDriverFile(value);
      if (file.empty()) file = Utf8(value);  // a driver given by its library's path
      if (size_t slash = file.rfind('/'); slash != std::string::npos) file.erase(0, slash + 1);
      if (std::optional<bool> wide = DriverIsWide(file)) return *wide;
    }
  }
  return false;
}

// Whether the text's driver is one of the MariaDB or MySQL drivers, whose waits for the server
// are bounded only by their own read and write time-outs (their query time-out is the server's).
bool IsMariaDbText(const std::u16string &text) {
  auto pairs = ParseConnectionText(text);
  if (!pairs) return false;
  for (const auto &[key, value] : *pairs) {
    std::string k, v;
    for (char16_t c : key) k += char(c < 0x80 ? std::tolower(int(c)) : '?');
    for (char16_t c : value) v += char(c < 0x80 ? std::tolower(int(c)) : '?');
    if (k == "driver")
      return v.find("maria") != std::string::npos || v.find("mysql") != std::string::npos ||
             v.find("maodbc") != std::string::npos || v.find("myodbc") != std::string::npos;
  }
  return false;
}

bool IsBinary(int16_t type) { return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY; }

}  // namespace

std::u16string Status::Message() const { return diagnostics.empty() ? std::u16string() : diagnostics[0].message; }

std::vector<Diagnostic> Diagnostics(int16_t type, void *handle) {
  std::vector<Diagnostic> out;
  for (SQLSMALLINT i = 1; i <= 16; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, nullptr, 0, &length);
    if (r == SQL_NO_DATA || !SQL_SUCCEEDED(r)) break;
    std::u16string message(size_t(length) + 1, u'\0');
    r = SQLGetDiagRecW(type, handle, i, state, &native, reinterpret_cast<SQLWCHAR *>(message.data()),
                       SQLSMALLINT(message.size()), &length);
    if (!SQL_SUCCEEDED(r)) break;
    message.resize(std::min<size_t>(size_t(length), message.size() - 1));
    out.push_back({std::u16string(reinterpret_cast<const char16_t *>(state), 5), int32_t(native), std::move(message)});
  }
  return out;
}

std::u16string QuoteValue(const std::u16string &value) {
  bool plain = !value.empty() && value.front() != u' ' && value.back() != u' ';
  for (char16_t c : value)
    if (c == u';' || c == u'{' || c == u'}' || c == u'=') plain = false;
  if (plain) return value;
  std::u16string out = u"{";
  for (char16_t c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

std::optional<std::vector<std::pair<std::u16string, std::u16string>>> ParseConnectionText(const std::u16string &text) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == u';' || text[i] == u' ')) ++i;
    if (i >= n) break;
    size_t eq = text.find(u'=', i);
    if (eq == std::u16string::npos) return std::nullopt;
    std::u16string key = text.substr(i, eq - i);
    while (!key.empty() && key.back() == u' ') key.pop_back();
    i = eq + 1;
    std::u16string value;
    if (i < n && text[i] == u'{') {
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == u'}') {
          if (i + 1 < n && text[i + 1] == u'}') {
            value += u'}';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += text[i++];
      }
      if (!closed) return std::nullopt;
      while (i < n && text[i] == u' ') ++i;
      if (i < n && text[i] != u';') return std::nullopt;
    } else {
      size_t end = text.find(u';', i);
      if (end == std::u16string::npos) end = n;
      value = text.substr(i, end - i);
      i = end;
    }
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

// --- Connection ---------------------------------------------------------------------------

Connection::Connection() {
  SQLHENV env = Environment();
  SQLHDBC h = SQL_NULL_HDBC;
  if (env && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &h))) handle_ = h;
}

Connection::~Connection() {
  Close();
  if (handle_) SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

Status Connection::Open(const std::u16string &connection, const std::u16string &user, const std::u16string &password,
                        uint32_t timeoutSeconds, uint32_t readTimeoutSeconds) {
  if (!handle_) return Failed(SQL_HANDLE_DBC, nullptr, u"The ODBC driver manager could not be initialised.");
  if (open_) Close();
  if (timeoutSeconds) {
    SQLSetConnectAttrW(handle_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(uintptr_t(timeoutSeconds)), 0);
    SQLSetConnectAttrW(handle_, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(uintptr_t(timeoutSeconds)),
                       0);
  }
  std::u16string text = connection;
  auto add = [&](const char16_t *key, const std::u16string &value) {
    if (value.empty()) return;
    if (!text.empty() && text.back() != u';') text += u';';
    text += key;
    text += u'=';
    text += QuoteValue(value);
  };
  add(u"UID", user);
  add(u"PWD", password);
  if (IsMariaDbText(connection)) {
    auto number = [](uint32_t n) {
      const std::string digits = std::to_string(n);
      return std::u16string(digits.begin(), digits.end());
    };
    // The driver's own key for the login's bound: it does not take the attribute's.
    if (timeoutSeconds) add(u"CONN_TIMEOUT", number(timeoutSeconds));
    if (readTimeoutSeconds) {
      add(u"READ_TIMEOUT", number(readTimeoutSeconds));
      add(u"WRITE_TIMEOUT", number(readTimeoutSeconds));
    }
  }
  // No completed connection text is asked for: nothing uses it, and the driver manager reads the
  // one of a driver without wide entry points (mdbtools) past its end when it widens it.
  SQLRETURN r = SQLDriverConnectW(handle_, nullptr, const_cast<SQLWCHAR *>(W(text)), SQL_NTS, nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  // The text held the password: wipe it before it goes back to the heap.
  std::memset(text.data(), 0, text.size() * sizeof(char16_t));
  if (!SQL_SUCCEEDED(r)) return Failed(SQL_HANDLE_DBC, handle_, u"The connection failed.");
  open_ = true;
  narrow_ = !ConnectionIsWide(handle_, connection);
  return {};
}

void Connection::Close() {
  if (open_ && handle_) SQLDisconnect(handle_);
  open_ = false;
}

// --- Statement ----------------------------------------------------------------------------

Statement::Statement(Connection &connection) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (connection.IsOpen() && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &h))) handle_ = h;
  narrow_ = connection.Narrow();
}

Statement::~Statement() {
  if (handle_) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

void Statement::Close() {
  if (handle_) SQLFreeStmt(handle_, SQL_CLOSE);
  columns_.clear();
  row_.clear();
}

Status Statement::Execute(const std::u16string &sql, const std::vector<Value> &parameters) {
  if (!handle_) return Failed(SQL_HANDLE_STMT, nullptr, u"The connection is not open.");
  Close();
  SQLFreeStmt(handle_, SQL_RESET_PARAMS);
  SQLRETURN r;
  // Values and lengths stay here until the statement ran.
  std::vector<SQLLEN> lengths(parameters.size());
  std::vector<std::string> narrowTexts(parameters.size());
  const std::string narrowSql = narrow_ ? Utf8(sql) : std::string();
  SQLCHAR *narrowSqlText = reinterpret_cast<SQLCHAR *>(const_cast<char *>(narrowSql.c_str()));
  if (parameters.empty()) {
    r = narrow_ ? SQLExecDirect(handle_, narrowSqlText, SQL_NTS)
                : SQLExecDirectW(handle_, const_cast<SQLWCHAR *>(W(sql)), SQL_NTS);
  } else {
    r = narrow_ ? SQLPrepare(handle_, narrowSqlText, SQL_NTS)
                : SQLPrepareW(handle_, const_cast<SQLWCHAR *>(W(sql)), SQL_NTS);
    if (!SQL_SUCCEEDED(r)) return Failed(SQL_HANDLE_STMT, handle_, u"The statement could not be prepared.");
    for (size_t i = 0; i < parameters.size(); ++i) {
      const Value &v = parameters[i];
      SQLUSMALLINT number = SQLUSMALLINT(i + 1);
      switch (v.kind) {
        case Value::Kind::Null:
          lengths[i] = SQL_NULL_DATA;
          r = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &lengths[i]);
          break;
        case Value::Kind::Text:
          if (narrow_) {
            narrowTexts[i] = Utf8(v.text);
            lengths[i] = SQLLEN(narrowTexts[i].size());
            r = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 std::max<SQLULEN>(narrowTexts[i].size(), 1), 0, narrowTexts[i].data(), lengths[i],
                                 &lengths[i]);
            break;
          }
          lengths[i] = SQLLEN(v.text.size() * sizeof(char16_t));
          r = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                               std::max<SQLULEN>(v.text.size(), 1), 0, const_cast<char16_t *>(v.text.c_str()),
                               lengths[i], &lengths[i]);
          break;
        case Value::Kind::Integer:
          lengths[i] = 0;
          r = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                               const_cast<int64_t *>(&v.integer), 0, &lengths[i]);
          break;
        case Value::Kind::Real:
          lengths[i] = 0;
          r = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                               const_cast<double *>(&v.real), 0, &lengths[i]);
          break;
        case Value::Kind::Bytes:
          lengths[i] = SQLLEN(v.bytes.size());
          r = SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY,
                               std::max<SQLULEN>(v.bytes.size(), 1), 0, const_cast<char *>(v.bytes.data()), lengths[i],
                               &lengths[i]);
          break;
      }
      if (!SQL_SUCCEEDED(r)) return Failed(SQL_HANDLE_STMT, handle_, u"A parameter could not be bound.");
    }
    r = SQLExecute(handle_);
  }
  if (r != SQL_NO_DATA && !SQL_SUCCEEDED(r)) return Failed(SQL_HANDLE_STMT, handle_, u"The statement failed.");
  return ReadColumns();
}

Status Statement::ReadColumns() {
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(handle_, &count)))
    return Failed(SQL_HANDLE_STMT, handle_, u"The result could not be read.");
  columns_.clear();
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLWCHAR name[256];
    SQLCHAR narrowName[1024];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    SQLRETURN r = narrow_ ? SQLDescribeCol(handle_, SQLUSMALLINT(i), narrowName, SQLSMALLINT(sizeof narrowName),
                                           &nameLength, &type, &size, &digits, &nullable)
                          : SQLDescribeColW(handle_, SQLUSMALLINT(i), name, SQLSMALLINT(sizeof name / sizeof name[0]),
                                            &nameLength, &type, &size, &digits, &nullable);
    if (!SQL_SUCCEEDED(r)) return Failed(SQL_HANDLE_STMT, handle_, u"A column could not be described.");
    Column c;
    size_t length = size_t(std::max<SQLSMALLINT>(nameLength, 0));
    if (narrow_)
      c.name = Utf16(std::string_view(reinterpret_cast<const char *>(narrowName), std::min<size_t>(length, 1023)));
    else
      c.name.assign(reinterpret_cast<const char16_t *>(name), std::min<size_t>(length, 255));
    c.sqlType = type;
    c.size = size;
    c.digits = digits;
    c.nullable = nullable != SQL_NO_NULLS;
    columns_.push_back(std::move(c));
  }
  return {};
}

bool Statement::Fetch(Status *status) {
  if (status) *status = {};
  row_.clear();
  if (!handle_ || columns_.empty()) return false;
  SQLRETURN r = SQLFetch(handle_);
  if (r == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(r)) {
    if (status) *status = Failed(SQL_HANDLE_STMT, handle_, u"A row could not be read.");
    return false;
  }
  // The whole row now, in column order: drivers need not allow SQLGetData in any order.
  row_.resize(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) {
    Cell &cell = row_[c];
    const bool binary = IsBinary(columns_[c].sqlType);
    // Narrow drivers give UTF-8, collected as bytes and turned into text at the end.
    const bool bytesRead = binary || narrow_;
    std::string bytes;
    std::u16string text;
    for (int chunk = 0;; ++chunk) {
      char buffer[4096];
      SQLLEN indicator = 0;
      r = SQLGetData(handle_, SQLUSMALLINT(c + 1), binary ? SQL_C_BINARY : narrow_ ? SQL_C_CHAR : SQL_C_WCHAR, buffer,
                     sizeof buffer, &indicator);
      if (r == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(r)) {
        if (status) *status = Failed(SQL_HANDLE_STMT, handle_, u"A value could not be read.");
        row_.clear();
        return false;
      }
      if (indicator == SQL_NULL_DATA) {
        cell.null = true;
        break;
      }
      cell.null = false;
      // Text ends in a zero unit; a truncated piece fills the buffer but that zero.
      size_t room = binary ? sizeof buffer : narrow_ ? sizeof buffer - 1 : sizeof buffer - sizeof(char16_t);
      size_t got = (indicator == SQL_NO_TOTAL || size_t(indicator) > room) ? room : size_t(indicator);
      if (bytesRead) bytes.append(buffer, got);
      else text.append(reinterpret_cast<const char16_t *>(buffer), got / sizeof(char16_t));
      if (r == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to come
    }
    if (narrow_ && !binary) {
      cell.text = Utf16(bytes);
    } else {
      cell.text = std::move(text);
      cell.bytes = std::move(bytes);
    }
  }
  return true;
}

Status Statement::Read(size_t column, Cell *cell) {
  if (column >= row_.size()) return Failed(SQL_HANDLE_STMT, nullptr, u"There is no such value in the row.");
  *cell = row_[column];
  return {};
}

void Statement::SetTimeout(uint32_t seconds) {
  if (handle_)
    SQLSetStmtAttrW(handle_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(uintptr_t(seconds)), 0);
}

int64_t Statement::RowsAffected() const {
  SQLLEN rows = -1;
  if (!handle_ || !SQL_SUCCEEDED(SQLRowCount(handle_, &rows))) return -1;
  return int64_t(rows);
}

}  // namespace qv::odbc
