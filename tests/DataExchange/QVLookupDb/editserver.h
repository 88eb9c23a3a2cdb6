// The look-up server of the term editing page's tests: the private MariaDB server that
// server/lookup-server starts (or the one QV_LOOKUP_SERVER names), the SQL Server module as
// the provider and a table factory for a user of the test data.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <win32/com.h>
#include <win32/module.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include <interfaces/tabledata.h>

#include "automation/dispcall.h"
#include "connection.h"
#include "lang/multilang.h"
#include "loginpassword.h"
#include "plugin.h"
#include "support/test_env.h"
#include "support/testdb.h"
#include "tablefactory.h"
#include "texts.h"

namespace editserver {

inline std::u16string Wide(const std::string &s) { return qv::FromUtf8(s); }

// A word for the shell: in single quotes, each single quote of it closed, escaped and opened.
inline std::string Quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline int RunServerScript(const std::vector<std::string> &args, const std::string &output = "/dev/null") {
  std::string command = Quoted(QV_LOOKUP_SERVER_SCRIPT);
  for (const std::string &a : args) command += " " + Quoted(a);
  command += " >" + Quoted(output) + " 2>/dev/null";
  return std::system(command.c_str());
}

inline void UseSqlServerDriver(const char16_t *name) {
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

// The rows of one SQL statement run by lookup-server sql, one line each (read through a file
// in the test's home).
inline std::vector<std::string> ServerRows(const std::string &folder, const std::string &sql) {
  const std::string output = (qvtest::HomeFolder("lookup-sql") / "sql.out").string();
  std::vector<std::string> rows;
  if (RunServerScript({"sql", folder, sql}, output) != 0) return rows;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) rows.push_back(line);
  return rows;
}

// The table control's "DataSource" is an object.
inline bool Bound(ITableEdit *grid) {
  CDispCall call;
  call.ConstructFromUnknown(grid, u"DataSource");
  return grid && call.IsValid() && call.CallGet() == S_OK &&
         (call.Result().vt == VT_UNKNOWN || call.Result().vt == VT_DISPATCH) && call.Result().punkVal;
}
inline void Unbind(ITableEdit *grid) {
  CDispCall call;
  call.ConstructFromUnknown(grid, u"DataSource");
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  call.AddVariant(none);
  call.Put();
}

class Server : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char *given = std::getenv("QV_LOOKUP_SERVER");
    if (given && *given) {
      folder_ = given;
    } else {
      folder_ = qvtest::FreshFolder("lookup-edit-server").string();
      if (RunServerScript({"start", folder_}) != 0) return;
      started_ = true;
    }
    std::ifstream project(folder_ + "/lookup.project");
    for (std::string line; std::getline(project, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) project_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The module's resources: dialogs, menus and texts.
    static HMODULE resources = LoadLibraryW(u"QVLookupDb.dll");
    LookupTexts().Bind(resources);
  }
  static void TearDownTestSuite() {
    if (started_) RunServerScript({"stop", folder_});
    started_ = false;
    lookup::SetLoginPassword(u"");
  }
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
    if (provider_) provider_->Release();
    UseSqlServerDriver(u"");
    if (initialised_) CoUninitialize();
  }

  static std::u16string Hash(const std::string &password, int form) {
    CLookUpConnection c;
    c.SetText(CLookUpConnection::kPassword, Wide(password).c_str());
    return c.PasswordHash(form);
  }
  // A factory for the user whose stored hash is of `form` (1: Anna, English only; 0: bernd,
  // English and German), on `termBase`.
  iTableFactory *Factory(int form, const std::u16string &termBase = u"1") {
    const std::string suffix = form == 1 ? "FORM1" : "FORM0";
    const std::string password = project_["LOOKUP_PASSWORD_" + suffix];
    return new iTableFactory(provider_, Wide(project_["LOOKUP_HOST"]).c_str(), termBase.c_str(),
                             Wide(project_["LOOKUP_USER_" + suffix]).c_str(), Hash(password, 0).c_str(),
                             Hash(password, 1).c_str());
  }

  IExchangeData *provider_ = nullptr;
  bool initialised_ = false;
  static inline std::string folder_;
  static inline bool started_ = false;
  static inline std::map<std::string, std::string> project_;
};

}  // namespace editserver
