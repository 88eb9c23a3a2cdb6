/*
 * Keeps one client library for the module: its handle, the path it came from and a table of
 * function pointers that callers reach through Client(). Loading a path fills the table by name;
 * if a required call is missing, the unload routine clears the half-filled state, so a load ends
 * either complete or empty. Once a library is held, further loads succeed without looking at their
 * path. The globals have no lock here, so loading and unloading must not overlap calls through the
 * table.
 */
#include "mysqlclient.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <win32/registry.h>
#include <win32/wstring.h>

namespace qvmysql {
namespace {

// In UTF-16 units; a longer path is cut to this length, not refused.
constexpr size_t kMaxPath = 516;
// The system's client library by its soname, in the usual library folders.
constexpr const char16_t *kSystemLibraries[] = {
    u"/usr/lib/x86_64-linux-gnu/libmariadb.so.3", u"/usr/lib/aarch64-linux-gnu/libmariadb.so.3",
    u"/usr/lib64/libmariadb.so.3", u"/usr/lib/libmariadb.so.3"};

HMODULE g_library = nullptr;
std::u16string g_path;
ClientCalls g_calls{};

// The slot's type decides the cast, so a wrong signature in ClientCalls goes unnoticed until the
// call is made.
template <class F>
bool Bind(F &slot, const char *name) {
  slot = reinterpret_cast<F>(GetProcAddress(g_library, name));
  return slot != nullptr;
}

// A null module means the program itself. A result as long as the buffer means the path was cut,
// so it counts as no folder.
std::filesystem::path FolderOf(HMODULE module) {
  WCHAR buffer[1024] = {};
  DWORD n = GetModuleFileNameW(module, buffer, DWORD(std::size(buffer)));
  if (n == 0 || n >= std::size(buffer)) return {};
  return std::filesystem::path(qv::ToUtf8(std::u16string_view(buffer, n))).parent_path();
}

std::filesystem::path Canonical(const std::filesystem::path &p) {
  std::error_code error;
  auto c = std::filesystem::weakly_canonical(p, error);
  return error ? std::filesystem::path() : c;
}

// Compares whole path components: folder /opt/app takes /opt/app/lib/a.so but not /opt/app2/a.so,
// nor the folder itself. `file` must already be canonical, since just the folder is resolved here.
bool Inside(const std::filesystem::path &file, const std::filesystem::path &folder) {
  if (folder.empty()) return false;
  auto f = Canonical(folder);
  if (f.empty()) return false;
  auto [end, rest] = std::mismatch(f.begin(), f.end(), file.begin(), file.end());
  return end == f.end() && rest != file.end();
}

}  // namespace

const ClientCalls &Client() { return g_calls; }

bool LoadClientLibrary(const char16_t *path) {
  if (g_library) return true;
  g_library = LoadLibraryW(path);
  if (!g_library) return false;
  ClientCalls &c = g_calls;
  // All nineteen by name; the library counts only with every call the module uses.
  bool used = Bind(c.data_seek, "mysql_data_seek");
  // `&=` does not short-circuit, so later calls are still bound after a miss.
  used &= Bind(c.fetch_row, "mysql_fetch_row");
  used &= Bind(c.fetch_field, "mysql_fetch_field");
  used &= Bind(c.field_seek, "mysql_field_seek");
  used &= Bind(c.num_fields, "mysql_num_fields");
  // Not counted in `used`: a library without it still loads and leaves this slot null.
  Bind(c.real_escape_string, "mysql_real_escape_string");
  used &= Bind(c.free_result, "mysql_free_result");
  used &= Bind(c.num_rows, "mysql_num_rows");
  used &= Bind(c.close, "mysql_close");
  used &= Bind(c.select_db, "mysql_select_db");
  used &= Bind(c.thread_id, "mysql_thread_id");
  used &= Bind(c.get_host_info, "mysql_get_host_info");
  Bind(c.get_server_version, "mysql_get_server_version");
  used &= Bind(c.real_connect, "mysql_real_connect");
  used &= Bind(c.init, "mysql_init");
  used &= Bind(c.store_result, "mysql_store_result");
  used &= Bind(c.query, "mysql_query");
  Bind(c.real_query, "mysql_real_query");
  used &= Bind(c.error, "mysql_error");
  // Without its options no wait for a silent server would end.
  used &= Bind(c.options, "mysql_options");
  if (!used) {
    UnloadClientLibrary();
    return false;
  }
  g_path = std::u16string(path).substr(0, kMaxPath);
  return true;
}

bool LoadClientLibraryBesideModule(HMODULE module) {
  std::filesystem::path folder = FolderOf(module);
  if (!folder.empty() && LoadClientLibrary(qv::FromUtf8((folder / "libmySQL.dll").string()).c_str())) return true;
  for (const char16_t *system : kSystemLibraries) {
    if (LoadClientLibrary(system)) return true;
  }
  return false;
}

bool LoadClientLibraryFrom(const char16_t *path, HMODULE module) {
  if (g_library) return true;
  if (!path || !*path) return false;
  std::u16string kept = std::u16string(path).substr(0, kMaxPath);
  std::filesystem::path given(qv::ToUtf8(kept));
  if (!given.is_absolute()) return false;
  std::filesystem::path file = Canonical(given);
  if (file.empty()) return false;
  bool allowed = Inside(file, FolderOf(nullptr)) || Inside(file, FolderOf(module));
  for (const char16_t *system : kSystemLibraries) {
    // Both sides are resolved, as a soname is usually a link to a versioned file.
    allowed = allowed || file == Canonical(std::filesystem::path(qv::ToUtf8(system)));
  }
  if (!allowed) return false;
  // Loads the resolved path that was checked, not the text given.
  return LoadClientLibrary(qv::FromUtf8(file.string()).c_str());
}

bool IsClientLibraryLoaded() { return g_library != nullptr; }

void UnloadClientLibrary() {
  if (g_library && g_calls.init) {
    // The library's own end: its process-wide state goes before its code does.
    using End = void (*)();
    if (auto end = reinterpret_cast<End>(GetProcAddress(g_library, "mysql_server_end"))) end();
  }
  if (g_library) FreeLibrary(g_library);
  g_library = nullptr;
  g_calls = ClientCalls{};
  g_path.clear();
}

const char16_t *ClientLibraryPath() { return g_path.c_str(); }

// Reads the registry at every call, so a changed value counts from the next connection attempt. A
// stored 100000 becomes 86400; 0 or a missing value leaves the default.
Timeouts ClientTimeouts() {
  Timeouts t;
  auto read = [](const char16_t *name, unsigned &value) {
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\MySQL", name, RRF_RT_REG_DWORD, nullptr, &number,
                     &size) == ERROR_SUCCESS &&
        number > 0)
      value = unsigned(std::min<DWORD>(number, 86400));
  };
  read(u"ConnectTimeout", t.connect);
  read(u"ReadTimeout", t.read);
  read(u"WriteTimeout", t.write);
  return t;
}

}  // namespace qvmysql
