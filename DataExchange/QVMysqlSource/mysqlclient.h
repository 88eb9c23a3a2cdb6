// The MySQL client library, loaded at run time and bound by name: "libmySQL.dll" beside the
// module first, else the system's MariaDB client library by its soname. One binding per module.
#pragma once
#include <win32/module.h>

namespace qvmysql {

// The client library's handles stay opaque; only the leading names of a column description
// (the same in every client library version) are read.
struct MYSQL;
struct MYSQL_RES;
using MYSQL_ROW = char **;
using MYSQL_ROW_OFFSET = void *;
struct MYSQL_FIELD {
  char *name;
  char *org_name;
};

struct ClientCalls {
  void (*data_seek)(MYSQL_RES *, unsigned long long);
  MYSQL_ROW (*fetch_row)(MYSQL_RES *);
  MYSQL_FIELD *(*fetch_field)(MYSQL_RES *);
  unsigned (*field_seek)(MYSQL_RES *, unsigned);
  unsigned (*num_fields)(MYSQL_RES *);
  unsigned long (*real_escape_string)(MYSQL *, char *, const char *, unsigned long);
  void (*free_result)(MYSQL_RES *);
  unsigned long long (*num_rows)(MYSQL_RES *);
  void (*close)(MYSQL *);
  int (*select_db)(MYSQL *, const char *);
  unsigned long (*thread_id)(MYSQL *);
  const char *(*get_host_info)(MYSQL *);
  unsigned long (*get_server_version)(MYSQL *);
  MYSQL *(*real_connect)(MYSQL *, const char *, const char *, const char *, const char *, unsigned, const char *,
                         unsigned long);
  MYSQL *(*init)(MYSQL *);
  MYSQL_RES *(*store_result)(MYSQL *);
  int (*query)(MYSQL *, const char *);
  int (*real_query)(MYSQL *, const char *, unsigned long);
  const char *(*error)(MYSQL *);
  int (*options)(MYSQL *, int, const void *);
};

// Options of `options` (the client library's numbers) and the seconds they take.
constexpr int kOptConnectTimeout = 0, kOptReadTimeout = 11, kOptWriteTimeout = 12;

// Seconds the module waits for a server: connecting, then each read and each write of an
// answer or a statement. The per-user values ConnectTimeout, ReadTimeout and WriteTimeout of
// HKCU\Software\Quorvix\MySQL, else the server's own defaults (10, 30 and 60); a value of 0
// falls back to the default, so no wait is without bound.
struct Timeouts {
  unsigned connect = 10, read = 30, write = 60;
};
Timeouts ClientTimeouts();

// The bound calls; meaningful only while IsClientLibraryLoaded().
const ClientCalls &Client();

// Loads the library at `path` and binds the calls; it counts as loaded only when every call the
// module uses was found (else it is released again). Answers whether a library is loaded.
bool LoadClientLibrary(const char16_t *path);
// At module start: "libmySQL.dll" in the folder of `module`, then the system's client library.
bool LoadClientLibraryBesideModule(HMODULE module);
// A script's choice of library: only when none is loaded, and only a path inside the program's
// folders (the folder of the program or of `module`) or the system's client library.
bool LoadClientLibraryFrom(const char16_t *path, HMODULE module);
bool IsClientLibraryLoaded();
void UnloadClientLibrary();
// The path the loaded library came from ("" when none).
const char16_t *ClientLibraryPath();

}  // namespace qvmysql
