// CConnectText: the five connection parts of the database exchange modules (Host, DataBase,
// SQL, User, Password) and their one-line forms. Both forms write each part as a quoted field
// (QuoteConnectField); the SQL Server form adds an option section (the connection time-out) and
// is stored scrambled behind a leading "+", the MySQL form is the bare fields.
#pragma once
#include <string>
#include <string_view>

// `value` between double quotes, with a backslash before every double quote and backslash and
// tab, line feed and carriage return written as \t, \n, \r.
std::u16string QuoteConnectField(std::u16string_view value);
// Reads one quoted field from `text` at `at` (an opening quote is optional; it ends at the
// closing quote or the end of the text): the value with the five escapes turned back and any
// other backslash pair dropped. `at` is left after the closing quote.
std::u16string ReadConnectField(std::u16string_view text, size_t &at);

// The rotation of the stored SQL Server form over the 95 printable codes (32 to 126), by the
// position after the "+"; other characters stay as they are.
std::u16string ScrambleConnectText(std::u16string_view plain);
std::u16string UnscrambleConnectText(std::u16string_view scrambled);

class CConnectText {
 public:
  enum Part { kHost, kDataBase, kSQL, kUser, kPassword, kParts };

  // SQL Server form, plain or behind "+": true when at least two fields were read. The parts
  // of missing fields are empty; the time-out option fills the time-out.
  bool Parse(std::u16string_view text);
  // The SQL Server form behind "+", scrambled. `withTimeOut`: the time-out option is written.
  // `withPassword` false leaves the password field empty (the form for stored settings).
  std::u16string Build(bool withTimeOut, bool withPassword = true) const;
  // The plain SQL Server form (what Build scrambles).
  std::u16string BuildPlain(bool withTimeOut, bool withPassword = true) const;
  // MySQL form: always true; parts without a field are empty.
  bool ParseMySQL(std::u16string_view text);
  std::u16string BuildMySQL() const;

  const std::u16string &Get(Part part) const { return parts[part]; }
  // A null text empties the part.
  void Set(Part part, const char16_t *text) { parts[part] = text ? text : u""; }
  void Set(Part part, std::u16string_view text) { parts[part] = std::u16string(text); }
  const std::u16string &Host() const { return parts[kHost]; }
  const std::u16string &DataBase() const { return parts[kDataBase]; }
  const std::u16string &SQL() const { return parts[kSQL]; }
  const std::u16string &User() const { return parts[kUser]; }
  const std::u16string &Password() const { return parts[kPassword]; }

  bool timeOutGiven = false;
  int timeOut = 0;

  bool operator==(const CConnectText &other) const = default;

 private:
  std::u16string parts[kParts];
};
