// Connection texts of the ADO stand-in. An OLE DB form for SQL Server
// ("Provider=SQLOLEDB;Server=host\instance;Database=db") becomes an ODBC text for the driver
// the per-user value HKCU\Software\Quorvix\ADO\SQLOLEDB\Driver names (default "FreeTDS");
// "Provider=MSDASQL;..." and texts without a provider go to the driver manager unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qv::ado {

struct OdbcTarget {
  std::u16string text;      // what SQLDriverConnectW gets (never a password of the mapping)
  std::u16string user;      // "User ID" of the OLE DB form, handed to the driver as UID
  std::u16string password;  // "Password" of the OLE DB form, handed to the driver as PWD only
  std::u16string timeout;   // "Connect Timeout", when given
};

// The driver for SQLOLEDB texts: the registry value, else "FreeTDS".
std::u16string SqlServerDriver();
// The TDS protocol version given to the FreeTDS driver for SQLOLEDB texts: the per-user value
// HKCU\Software\Quorvix\ADO\SQLOLEDB\TDS_Version, else "7.4"; empty leaves the driver's own
// choice (which probes versions and waits without bound on a server that never answers).
std::u16string TdsVersion();
// Seconds a statement may take unless a Connection or Command says otherwise: the per-user
// value HKCU\Software\Quorvix\ADO\CommandTimeout (a number), else ADO's 30.
int32_t DefaultCommandTimeout();

// Maps `connection`; `driver` is the SQLOLEDB driver name. nullopt (with the reason in
// `error`) for a text that does not parse.
std::optional<OdbcTarget> MapConnectionText(const std::u16string &connection, const std::u16string &driver,
                                            std::u16string *error);

}  // namespace qv::ado
