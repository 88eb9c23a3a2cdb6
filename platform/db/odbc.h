// A small C++ layer over unixODBC: one environment per process, connections, statements with
// bound parameters, wide-text column reads and the diagnostics of a failed call. The ADO
// stand-in (bin/msado.dll) and the database broker use it; nothing here keeps a connection
// text or a password after the call that needed it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::odbc {

// One diagnostic record of a failed call.
struct Diagnostic {
  std::u16string state;  // five characters, "HY000"
  int32_t native = 0;    // the driver's or server's own number
  std::u16string message;
};

// The result of a call: ok, or the diagnostics that say why not (at least one record; a call
// that failed without saying why gets a general one).
struct Status {
  bool ok = true;
  std::vector<Diagnostic> diagnostics;
  explicit operator bool() const { return ok; }
  // The first record's message, or "" when there is none.
  std::u16string Message() const;
};

// A column of a result as the driver describes it.
struct Column {
  std::u16string name;
  int16_t sqlType = 0;   // SQL_INTEGER, SQL_WVARCHAR, ...
  uint64_t size = 0;     // characters or digits
  int16_t digits = 0;    // decimal digits
  bool nullable = true;
};

// A parameter value for a "?" marker.
struct Value {
  enum class Kind { Null, Text, Integer, Real, Bytes } kind = Kind::Null;
  std::u16string text;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

// A cell read from a row: absent when the value is NULL.
struct Cell {
  bool null = true;
  std::u16string text;   // character data and everything read as text
  std::string bytes;     // binary columns
};

class Connection;

class Statement {
 public:
  explicit Statement(Connection &connection);
  ~Statement();
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  bool Valid() const { return handle_ != nullptr; }
  // Runs `sql` with its "?" markers bound to `parameters` in order (the values are handed to
  // the driver, never pasted into the text).
  Status Execute(const std::u16string &sql, const std::vector<Value> &parameters = {});
  // The columns of the current result; none for a statement that returned no rows.
  const std::vector<Column> &Columns() const { return columns_; }
  // Moves to the next row; false at the end (or on a failure, then `status` says why).
  bool Fetch(Status *status);
  // Cell `column` (0-based) of the current row; each cell is read once, in any order.
  Status Read(size_t column, Cell *cell);
  // Rows changed by an insert, update or delete; -1 when the driver does not say.
  int64_t RowsAffected() const;
  // Bounds each later Execute to `seconds` (0: no bound), as the driver's query time-out.
  void SetTimeout(uint32_t seconds);
  void Close();

 private:
  Status ReadColumns();
  void *handle_ = nullptr;
  bool narrow_ = false;
  std::vector<Column> columns_;
  std::vector<Cell> row_;
};

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  // Connects with an ODBC connection text; `user` and `password`, when given, are added as
  // UID and PWD for the driver only. `timeoutSeconds` bounds the login (0: the driver's).
  // `readTimeoutSeconds` (0: none) bounds every wait for the server's answer on drivers that
  // do not keep to a statement's query time-out while the server is silent (the MariaDB and
  // MySQL drivers: their read and write time-outs).
  Status Open(const std::u16string &connection, const std::u16string &user, const std::u16string &password,
              uint32_t timeoutSeconds, uint32_t readTimeoutSeconds = 0);
  bool IsOpen() const { return open_; }
  void Close();
  void *Handle() const { return handle_; }
  // The driver has no wide entry points: texts go to it and come from it as UTF-8 (the
  // driver manager would narrow them to Latin-1).
  bool Narrow() const { return narrow_; }

 private:
  void *handle_ = nullptr;
  bool open_ = false;
  bool narrow_ = false;
};

// The diagnostics of handle `handle` of ODBC type `type` after a failed call.
std::vector<Diagnostic> Diagnostics(int16_t type, void *handle);

// ODBC connection texts: "key=value;..." with values braced where they hold ';', '{', '}'
// or blanks at their ends ("}" doubled inside braces).
std::u16string QuoteValue(const std::u16string &value);
// The pairs of a connection text in order (keys as written, values unquoted); nullopt when
// the text does not parse (an unclosed brace).
std::optional<std::vector<std::pair<std::u16string, std::u16string>>> ParseConnectionText(const std::u16string &text);

}  // namespace qv::odbc
