// CMySQLConnection: the MySQL module's one wrapper of a client connection. It connects, chooses
// the database, runs one SQL text, holds its stored result and reads cells, rows, column names
// and the row count; the last failure stays readable. Texts cross the client library as UTF-8
// (the connection speaks utf8mb4). Its owner serialises all calls.
#pragma once
#include <string>
#include <vector>
#include <win32/types.h>

#include "mysqlclient.h"

class CMySQLConnection {
 public:
  CMySQLConnection() = default;
  CMySQLConnection(const CMySQLConnection &) = delete;
  CMySQLConnection &operator=(const CMySQLConnection &) = delete;
  ~CMySQLConnection() { Close(); }

  // 1 when the SQL ran, else 0. A "host:port" Host names the port (else 3306); empty: localhost.
  int Open(const std::u16string &host, const std::u16string &user, const std::u16string &password,
           const std::u16string &database, const std::u16string &sql);
  HRESULT RunQuery(const std::u16string &sql, qvmysql::MYSQL_RES **result);
  unsigned long long GetRowCount() const;
  // The column count; each name, else its name in the underlying table, else "".
  unsigned GetColumnNames(std::vector<std::u16string> &names) const;
  std::u16string GetCell(unsigned column, unsigned long long row) const;
  unsigned GetRow(unsigned long long row, std::vector<std::u16string> &cells) const;
  void Close();
  const std::u16string &ErrorText() const { return error_; }

 private:
  // The row fetched after seeking, with the result's column count; null without one.
  qvmysql::MYSQL_ROW Fetch(unsigned long long row, unsigned *columns) const;
  void FreeResult();

  qvmysql::MYSQL *connection_ = nullptr;
  qvmysql::MYSQL_RES *result_ = nullptr;
  std::u16string host_, database_, sql_, user_, password_;
  bool opened_ = false;  // the parameters above come from an attempt
  std::u16string resultSql_;  // the SQL last run on the connection, and whether it ran
  bool ran_ = false;
  std::u16string error_;
};
