#include "mysqlconnection.h"

#include <win32/wstring.h>

using namespace qvmysql;

namespace {

constexpr unsigned kDefaultPort = 3306;

std::u16string FromClient(const char *text) { return text ? qv::FromUtf8(text) : std::u16string(); }

// "host:port" gives the port when all after the last colon is a number in range.
void SplitHost(const std::u16string &text, std::string &host, unsigned &port) {
  host = qv::ToUtf8(text);
  port = kDefaultPort;
  size_t colon = host.rfind(':');
  if (colon == std::string::npos || colon + 1 == host.size() || host.find(':') != colon) return;
  unsigned long value = 0;
  for (size_t i = colon + 1; i < host.size(); ++i) {
    if (host[i] < '0' || host[i] > '9') return;
    value = value * 10 + unsigned(host[i] - '0');
    if (value > 65535) return;
  }
  if (value == 0) return;
  port = unsigned(value);
  host.resize(colon);
}

}  // namespace

int CMySQLConnection::Open(const std::u16string &host_in, const std::u16string &user, const std::u16string &password,
                           const std::u16string &database, const std::u16string &sql) {
  const std::u16string host = host_in.empty() ? u"localhost" : host_in;
  if (sql.empty() || database.empty() || !IsClientLibraryLoaded()) return 0;
  if (opened_ && host == host_ && user == user_ && password == password_ && database == database_) {
    if (!connection_) return 0;
    // The answer for the text whose result is held, so that a failed query stays failed and
    // no text answers with another text's rows.
    if (sql == resultSql_) return ran_ ? 1 : 0;
    FreeResult();
    resultSql_ = sql;
    ran_ = RunQuery(sql, &result_) == S_OK;
    return ran_ ? 1 : 0;
  }
  opened_ = true;
  ran_ = false;
  resultSql_.clear();
  host_ = host;
  user_ = user;
  password_ = password;
  database_ = database;
  sql_ = sql;
  Close();
  const ClientCalls &c = Client();
  connection_ = c.init(nullptr);
  if (!connection_) {
    error_ = u"_mysql_init: ";
    return 0;
  }
  // Every wait for the server is bounded: a server that takes the connection and never
  // answers, or stops while a statement runs, ends the call with the library's message.
  const Timeouts timeouts = ClientTimeouts();
  c.options(connection_, kOptConnectTimeout, &timeouts.connect);
  c.options(connection_, kOptReadTimeout, &timeouts.read);
  c.options(connection_, kOptWriteTimeout, &timeouts.write);
  std::string name;
  unsigned port = kDefaultPort;
  SplitHost(host, name, port);
  if (!c.real_connect(connection_, name.c_str(), qv::ToUtf8(user).c_str(), qv::ToUtf8(password).c_str(), nullptr,
                      port, nullptr, 0)) {
    error_ = u"_mysql_real_connect: " + host;
    Close();
    return 0;
  }
  c.get_host_info(connection_);
  c.thread_id(connection_);
  // Every text crosses as UTF-8; the database is chosen by the call alone (no SQL built of it).
  MYSQL_RES *none = nullptr;
  if (RunQuery(u"SET NAMES utf8mb4", &none) != S_OK) {
    Close();
    return 0;
  }
  if (none) c.free_result(none);
  if (c.select_db(connection_, qv::ToUtf8(database).c_str()) != 0) {
    error_ = u"_mysql_select_db: " + database;
    Close();
    return 0;
  }
  resultSql_ = sql;
  ran_ = RunQuery(sql, &result_) == S_OK;
  return ran_ ? 1 : 0;
}

HRESULT CMySQLConnection::RunQuery(const std::u16string &sql, MYSQL_RES **result) {
  if (!connection_) return E_FAIL;
  const ClientCalls &c = Client();
  if (c.query(connection_, qv::ToUtf8(sql).c_str()) != 0) {
    error_ = u"_mysql_query: " + FromClient(c.error(connection_));
    return E_FAIL;
  }
  *result = c.store_result(connection_);
  // No result is right for a statement without rows; no result with an error means the rows
  // stopped coming (the statement failed on the server, or the server went away meanwhile).
  if (!*result) {
    const std::u16string reason = FromClient(c.error(connection_));
    if (!reason.empty()) {
      error_ = u"_mysql_store_result: " + reason;
      return E_FAIL;
    }
  }
  return S_OK;
}

unsigned long long CMySQLConnection::GetRowCount() const {
  if (!connection_ || !result_) return 0;
  return Client().num_rows(result_);
}

unsigned CMySQLConnection::GetColumnNames(std::vector<std::u16string> &names) const {
  names.clear();
  if (!connection_ || !result_) return 0;
  const ClientCalls &c = Client();
  unsigned count = c.num_fields(result_);
  c.field_seek(result_, 0);
  for (unsigned i = 0; i < count; ++i) {
    const MYSQL_FIELD *field = c.fetch_field(result_);
    std::u16string name;
    if (field) name = FromClient(field->name);
    if (field && name.empty()) name = FromClient(field->org_name);
    names.push_back(name);
  }
  return count;
}

MYSQL_ROW CMySQLConnection::Fetch(unsigned long long row, unsigned *columns) const {
  if (!connection_ || !result_) return nullptr;
  const ClientCalls &c = Client();
  if (row >= c.num_rows(result_)) return nullptr;
  c.data_seek(result_, row);
  *columns = c.num_fields(result_);
  return c.fetch_row(result_);
}

std::u16string CMySQLConnection::GetCell(unsigned column, unsigned long long row) const {
  unsigned columns = 0;
  MYSQL_ROW values = Fetch(row, &columns);
  if (!values || column >= columns) return u"";
  return FromClient(values[column]);
}

unsigned CMySQLConnection::GetRow(unsigned long long row, std::vector<std::u16string> &cells) const {
  cells.clear();
  unsigned columns = 0;
  MYSQL_ROW values = Fetch(row, &columns);
  if (!values) return 0;
  for (unsigned i = 0; i < columns; ++i) cells.push_back(FromClient(values[i]));
  return columns;
}

void CMySQLConnection::FreeResult() {
  if (result_) Client().free_result(result_);
  result_ = nullptr;
}

void CMySQLConnection::Close() {
  FreeResult();
  if (connection_) Client().close(connection_);
  connection_ = nullptr;
}
