// qvtest_lookupvalues FOLDER: the values of the check run's project that hold secrets, made from
// FOLDER/lookup.project for the user of $QUORVIX_HOME. Line 1: the look-up connection string of
// Chris's term base (host, user, password, term base, 1033/1031 and the prohibit-target
// condition), encoded as the plug-in reads it, the password protected; line 2: the database login
// password, protected; both as XML text (every code unit outside printable ASCII and the XML
// specials as a character reference). Line 3: the same connection string unencoded (a script's
// form), ASCII. It also points that user's SQL Server provider at the ODBC driver named by
// $QV_LOOKUP_ODBC_DRIVER (default "MariaDB Unicode", the name the MariaDB connector registers).
// Exit code 1 when the file cannot be read or lacks a key, 2 when a password cannot be protected,
// 3 when the driver cannot be set. Nothing is printed in the clear. $QV_LOOKUP_TIMEOUTS, when
// set ("STATEMENT,JOB,STOP", seconds), becomes that user's ADO statement time-out and the look-up
// worker's job and stop time-outs.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <cstdlib>

#include <win32/registry.h>
#include <win32/wstring.h>

#include "connection.h"

namespace {

std::string XmlText(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'') {
      out += static_cast<char>(c);
    } else {
      char ref[16];
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(c));
      out += ref;
    }
  }
  return out;
}

void Wipe(std::string &s) {
  volatile char *p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qvtest_lookupvalues FOLDER\n");
    return 1;
  }
  std::ifstream in(std::string(argv[1]) + "/lookup.project", std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "qvtest_lookupvalues: %s/lookup.project cannot be read\n", argv[1]);
    return 1;
  }
  std::map<std::string, std::string> keys;
  std::string line;
  while (std::getline(whole, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const char *key : {"LOOKUP_HOST", "LOOKUP_LOGIN_PASSWORD", "LOOKUP_CHECK_TERMBASE", "LOOKUP_CHECK_USER",
                          "LOOKUP_CHECK_PASSWORD"})
    if (keys[key].empty()) {
      std::fprintf(stderr, "qvtest_lookupvalues: lookup.project has no %s\n", key);
      return 1;
    }
  CLookUpConnection c;
  c.SetText(CLookUpConnection::kHost, qv::FromUtf8(keys["LOOKUP_HOST"]).c_str());
  c.SetText(CLookUpConnection::kTermBaseId, qv::FromUtf8(keys["LOOKUP_CHECK_TERMBASE"]).c_str());
  c.SetText(CLookUpConnection::kUser, qv::FromUtf8(keys["LOOKUP_CHECK_USER"]).c_str());
  std::u16string password = qv::FromUtf8(keys["LOOKUP_CHECK_PASSWORD"]);
  c.SetText(CLookUpConnection::kPassword, password.c_str());
  c.SetInt(CLookUpConnection::kSourceLcid, 1033);
  c.SetInt(CLookUpConnection::kTargetLcid, 1031);
  c.SetText(CLookUpConnection::kProhibitTarget, u"\"Status\" = \"forbidden\"");
  const std::u16string connection = c.Format();
  std::u16string login = qv::FromUtf8(keys["LOOKUP_LOGIN_PASSWORD"]);
  const std::u16string protectedLogin = ProtectLookUpPassword(login);
  for (char16_t &ch : password) ch = 0;
  for (char16_t &ch : login) ch = 0;
  for (auto &entry : keys) Wipe(entry.second);
  Wipe(line);
  // Without protection Format leaves the password field empty: no connection is written then.
  CLookUpConnection check;
  if (protectedLogin.empty() || !check.Parse(connection) || check.PasswordUnreadable() ||
      check.Text(CLookUpConnection::kPassword).empty()) {
    std::fprintf(stderr, "qvtest_lookupvalues: a password could not be protected\n");
    return 2;
  }
  check.flags = CLookUpConnection::kPlain;
  const std::u16string plain = check.Format();
  const char *given = std::getenv("QV_LOOKUP_ODBC_DRIVER");
  const std::u16string driver = qv::FromUtf8(given && *given ? given : "MariaDB Unicode");
  HKEY key = nullptr;
  bool set = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr,
                             &key, nullptr) == ERROR_SUCCESS;
  if (set) {
    set = RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(driver.c_str()),
                         DWORD((driver.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  if (!set) {
    std::fprintf(stderr, "qvtest_lookupvalues: the SQL Server provider's driver cannot be set\n");
    return 3;
  }
  if (const char *timeouts = std::getenv("QV_LOOKUP_TIMEOUTS"); timeouts && *timeouts) {
    unsigned statement = 0, job = 0, stop = 0;
    if (std::sscanf(timeouts, "%u,%u,%u", &statement, &job, &stop) != 3) {
      std::fprintf(stderr, "qvtest_lookupvalues: QV_LOOKUP_TIMEOUTS is not STATEMENT,JOB,STOP\n");
      return 3;
    }
    auto put = [](const char16_t *subKey, const char16_t *name, DWORD seconds) {
      HKEY k = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
      const bool ok =
          RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&seconds), sizeof seconds) == ERROR_SUCCESS;
      RegCloseKey(k);
      return ok;
    };
    if (!put(u"Software\\Quorvix\\ADO", u"CommandTimeout", statement) ||
        !put(u"Software\\Quorvix\\LookUp", u"JobTimeout", job) ||
        !put(u"Software\\Quorvix\\LookUp", u"StopTimeout", stop)) {
      std::fprintf(stderr, "qvtest_lookupvalues: the time-outs cannot be set\n");
      return 3;
    }
  }
  std::printf("%s\n%s\n%s\n", XmlText(connection).c_str(), XmlText(protectedLogin).c_str(), qv::ToUtf8(plain).c_str());
  return 0;
}
