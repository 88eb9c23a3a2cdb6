/*
 * Turns an OLE DB connection text into the target for an ODBC connection. MapConnectionText has
 * ParseOleDb split the text into pairs and looks for the provider; a text for any provider but
 * SQLOLEDB goes through unchanged. For SQLOLEDB it gathers the known keys, takes the server apart
 * into host, port and instance, and writes the ODBC text piece by piece with Add. User, password
 * and time-out are not written into that text but travel in fields of their own. The small
 * functions between read per-user registry settings afresh on each call and have built-in
 * defaults.
 */
#include "ado/connstring.h"

#include <algorithm>
#include <vector>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "db/odbc.h"

namespace qv::ado {
namespace {

bool Same(const std::u16string &a, const char16_t *b) { return _wcsicmp(a.c_str(), b) == 0; }

// Strips spaces and tabs only; a text of nothing else comes back empty.
std::u16string Trim(std::u16string s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// The OLE DB form: key=value pairs split at ';', values optionally in double or single quotes
// (the quote doubled inside) or in braces; "==" in a key stands for one '='.
std::optional<std::vector<std::pair<std::u16string, std::u16string>>> ParseOleDb(const std::u16string &text) {
  // Pairs keep the order of the text, and repeated keys stay in, so a reader that assigns in a
  // loop ends with the last one.
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == u';' || text[i] == u' ' || text[i] == u'\t')) ++i;
    // Trailing semicolons and blanks end the text here instead of counting as a key without a
    // value.
    if (i >= n) break;
    std::u16string key;
    while (i < n) {
      if (text[i] == u'=') {
        // `a==b=c` gives the key `a=b` and the value `c`.
        if (i + 1 < n && text[i + 1] == u'=') {
          key += u'=';
          i += 2;
          continue;
        }
        break;
      }
      if (text[i] == u';') return std::nullopt;  // a key without a value
      key += text[i++];
    }
    if (i >= n) return std::nullopt;
    ++i;  // '='
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::u16string value;
    if (i < n && (text[i] == u'"' || text[i] == u'\'' || text[i] == u'{')) {
      const char16_t open = text[i];
      const char16_t close = open == u'{' ? u'}' : open;
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == close) {
          // A doubled closing character is one literal character: `{a}}b}` gives `a}b`. Inside
          // braces an opening brace is ordinary text.
          if (i + 1 < n && text[i + 1] == close) {
            value += close;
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
      while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
      // After the closing quote only blanks may come before the next ';', so `"a"b` is refused.
      if (i < n && text[i] != u';') return std::nullopt;
    } else {
      // An unquoted value runs to the next ';' and may contain '='. It is trimmed, whereas blanks
      // inside quotes are kept.
      size_t end = text.find(u';', i);
      if (end == std::u16string::npos) end = n;
      value = Trim(text.substr(i, end - i));
      i = end;
    }
    pairs.emplace_back(Trim(key), std::move(value));
  }
  return pairs;
}

// Every value goes in braces, so a ';' or '=' in it cannot start a new key. A closing brace is
// doubled: `a}b` is written as `{a}}b}`.
void Add(std::u16string &out, const char16_t *key, const std::u16string &value) {
  if (!out.empty()) out += u';';
  out += key;
  out += u"={";
  for (char16_t c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  out += u'}';
}

}  // namespace

std::u16string SqlServerDriver() {
  char16_t buffer[256];
  // The size is in bytes. A stored name too long for the buffer makes the read fail, and an empty
  // one is passed over; both give the default.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", u"Driver", RRF_RT_REG_SZ, nullptr, buffer,
                   &size) == ERROR_SUCCESS &&
      buffer[0])
    return buffer;
  return u"FreeTDS";
}

// Unlike the driver name, an empty stored value is returned as it is; MapConnectionText then
// leaves TDS_Version out.
std::u16string TdsVersion() {
  char16_t buffer[64];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", u"TDS_Version", RRF_RT_REG_SZ, nullptr,
                   buffer, &size) == ERROR_SUCCESS)
    return buffer;
  return u"7.4";
}

int32_t DefaultCommandTimeout() {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO", u"CommandTimeout", RRF_RT_REG_DWORD, nullptr, &value,
                   &size) == ERROR_SUCCESS)
    return int32_t(std::min<DWORD>(value, 86400));
  return 30;
}

std::optional<OdbcTarget> MapConnectionText(const std::u16string &connection, const std::u16string &driver,
                                            std::u16string *error) {
  // Parsing comes before the provider is known, so an unreadable text is refused for other
  // providers too. `error` may be null.
  auto pairs = ParseOleDb(connection);
  if (!pairs) {
    if (error) *error = u"The connection text cannot be read (a quote or brace is not closed, or a key has no value).";
    return std::nullopt;
  }
  std::u16string provider;
  for (const auto &[key, value] : *pairs)
    if (Same(key, u"Provider")) provider = value;
  OdbcTarget target;
  // Only the SQL Server provider is mapped; the name may carry a version ("SQLOLEDB.1").
  if (!(Same(provider, u"SQLOLEDB") || Same(provider, u"SQLOLEDB.1"))) {
    target.text = connection;
    return target;
  }
  std::u16string server, port, instance, database;
  // Synonyms share one variable and the last one in the text wins. Keys not listed here are
  // dropped from the ODBC text.
  for (const auto &[key, value] : *pairs) {
    if (Same(key, u"Server") || Same(key, u"Data Source") || Same(key, u"Address") || Same(key, u"Addr") ||
        Same(key, u"Network Address"))
      server = value;
    else if (Same(key, u"Database") || Same(key, u"Initial Catalog"))
      database = value;
    else if (Same(key, u"User ID") || Same(key, u"UID") || Same(key, u"User"))
      target.user = value;
    else if (Same(key, u"Password") || Same(key, u"PWD"))
      target.password = value;
    else if (Same(key, u"Connect Timeout") || Same(key, u"Connection Timeout"))
      target.timeout = value;
  }
  // Prefix, port and instance come off in this order: `tcp:db\main, 1433` loses `tcp:`, splits
  // into `db\main` and port 1433, and then into server `db` and instance `main`.
  if (server.size() >= 4 && _wcsnicmp(server.c_str(), u"tcp:", 4) == 0) server.erase(0, 4);
  if (size_t comma = server.rfind(u','); comma != std::u16string::npos) {
    port = Trim(server.substr(comma + 1));
    server = Trim(server.substr(0, comma));
    // One to five digits are accepted; a comma with nothing after it is an error, not a default
    // port.
    bool digits = !port.empty() && port.size() <= 5;
    for (char16_t c : port) digits = digits && c >= u'0' && c <= u'9';
    if (!digits) {
      if (error) *error = u"The server's port (after the comma) must be a number.";
      return std::nullopt;
    }
  }
  if (size_t slash = server.find(u'\\'); slash != std::u16string::npos) {
    instance = server.substr(slash + 1);
    server.erase(slash);
  }
  Add(target.text, u"Driver", driver);
  if (!server.empty()) Add(target.text, u"Server", server);
  if (!port.empty()) Add(target.text, u"Port", port);
  if (!instance.empty()) Add(target.text, u"Instance", instance);
  if (!database.empty()) Add(target.text, u"Database", database);
  // FreeTDS without a pinned version tries one after the other, and its login time-out holds
  // only for the attempt in hand: a server that takes the connection and never answers would
  // keep it waiting for good.
  if (driver.find(u"TDS") != std::u16string::npos || driver.find(u"tds") != std::u16string::npos) {
    const std::u16string version = TdsVersion();
    if (!version.empty()) Add(target.text, u"TDS_Version", version);
  }
  return target;
}

}  // namespace qv::ado
