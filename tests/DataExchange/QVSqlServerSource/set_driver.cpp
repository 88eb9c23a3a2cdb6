// Test helper: names the ODBC driver that ADO takes for the SQL Server provider, in the user
// settings of $QUORVIX_HOME:  sqlserver_set_driver NAME
#include <string>
#include <win32/registry.h>
#include <win32/wstring.h>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const std::u16string name = qv::FromUtf8(argv[1]);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  const LONG set = RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                                  DWORD((name.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? 0 : 1;
}
