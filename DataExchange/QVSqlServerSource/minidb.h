// CMiniDB: the SQL Server module's only way to its database. It keeps the five connection
// parts, runs the SQL text through the platform's ADO objects and holds the whole result as
// text (column names, column types, one text per cell). It also runs single commands, and
// statements whose "?" markers take values bound in order (the values never enter the SQL).
#pragma once
#include <string>
#include <vector>
#include <win32/oleauto.h>

class CMiniDB {
 public:
  struct COLINFO {
    std::u16string name;
    std::vector<std::u16string> cells;  // one per row; "" where a value gives no text
    int type = 0;                       // the ADO data type of the field
  };

  CMiniDB() = default;
  CMiniDB(const CMiniDB &) = delete;
  CMiniDB &operator=(const CMiniDB &) = delete;
  ~CMiniDB() { Reset(); }

  // Stores the parts (null reads as empty). Unchanged parts: the current column count without
  // touching the database; else the result of Run (1 success, 0 failure).
  unsigned Query(const char16_t *host, const char16_t *database, const char16_t *sql, const char16_t *user,
                 const char16_t *password);
  unsigned Run();
  // Stores the parts without running anything (null reads as empty).
  void SetParts(const char16_t *host, const char16_t *database, const char16_t *sql, const char16_t *user,
                const char16_t *password);
  // A command over the stored parts: S_OK when it ran, else E_FAIL (the error text stays). The
  // result in hand stays; only the current row returns to 0. `excep` is cleared on return.
  HRESULT ExecuteCommand(const char16_t *command, size_t length, EXCEPINFO *excep = nullptr);
  // `sql` over the stored connection parts as a command with `values` (VT_I4, VT_BSTR or
  // VT_EMPTY/VT_NULL as NULL) bound to its markers in order; its rows, if any, become the
  // result. S_OK when it ran; else E_FAIL with the error text set (E_INVALIDARG for a value
  // of another type, nothing run).
  HRESULT RunWithParameters(const std::u16string &sql, const std::vector<VARIANT> &values);
  void Reset();

  unsigned ColumnCount() const { return unsigned(columns.size()); }
  unsigned RowCount() const { return rows; }
  const std::u16string &ColumnName(unsigned column) const;
  const std::u16string &Cell(unsigned column, unsigned row) const;
  int ColumnType(unsigned column) const { return column < columns.size() ? columns[column].type : 0; }
  const std::u16string &ErrorText() const { return error; }
  int TimeOut() const { return timeOut; }
  void SetTimeOut(int seconds) { timeOut = seconds; }
  // The ADO connection text of the parts: Host and DataBase braced, so that a ';' or '='
  // in them stays inside the value.
  std::u16string ConnectionString() const;

  unsigned currentRow = 0;

 private:
  bool Initialise();  // COM for this thread, counted when this call initialised it
  void ReadResult(IDispatch *records);
  void SetError(const EXCEPINFO &excep);

  int cursorType = 0;  // forward-only
  int lockType = 1;    // read-only
  int timeOut = 1;
  std::u16string host, database, sql, user, password;
  std::u16string error;
  unsigned rows = 0;
  std::vector<COLINFO> columns;
  int comInits = 0;
};
