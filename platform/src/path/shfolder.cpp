// Known folders mapped to XDG folders, or below $QUORVIX_HOME when it is set.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <win32/com.h>
#include <win32/error.h>
#include <win32/shfolder.h>
#include <win32/wstring.h>

#include "file/guard.h"
#include "file/names.h"
#include "file/textout.h"
#include "kernel/home.h"

namespace qv::path {
namespace {

// Answers the shell's folder queries. CSIDL numbers and known-folder GUIDs are both mapped to a
// Folder, FolderPath turns that into a UTF-8 path from the environment, and Locate trims it, makes
// or checks the folder on request and converts it to UTF-16. The API functions differ in their
// flags and in how they hand out the text. The enumerators index kNames in BelowHome, so both
// lists must keep the same order.
enum class Folder { kRoaming, kLocal, kCommon, kDocuments, kDesktop, kTemplates, kProgramFiles, kPrograms, kStartup,
                    kWindows };

std::optional<Folder> FromCsidl(int csidl) {
  // The flag bits travel in the same integer as the folder number and must go before the
  // comparison.
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_APPDATA: return Folder::kRoaming;
    case CSIDL_LOCAL_APPDATA: return Folder::kLocal;
    case CSIDL_COMMON_APPDATA: return Folder::kCommon;
    case CSIDL_PERSONAL: return Folder::kDocuments;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return Folder::kDesktop;
    case CSIDL_TEMPLATES: return Folder::kTemplates;
    case CSIDL_PROGRAM_FILES: return Folder::kProgramFiles;
    case CSIDL_PROGRAMS: return Folder::kPrograms;
    case CSIDL_STARTUP:
    case CSIDL_ALTSTARTUP: return Folder::kStartup;
    case CSIDL_WINDOWS: return Folder::kWindows;
    default: return std::nullopt;
  }
}

std::optional<Folder> FromId(REFKNOWNFOLDERID id) {
  static const std::pair<const GUID *, Folder> kIds[] = {
      {&FOLDERID_RoamingAppData, Folder::kRoaming}, {&FOLDERID_LocalAppData, Folder::kLocal},
      {&FOLDERID_ProgramData, Folder::kCommon},     {&FOLDERID_Documents, Folder::kDocuments},
      {&FOLDERID_Desktop, Folder::kDesktop},        {&FOLDERID_Templates, Folder::kTemplates},
      {&FOLDERID_ProgramFiles, Folder::kProgramFiles}, {&FOLDERID_Programs, Folder::kPrograms},
      {&FOLDERID_Startup, Folder::kStartup},        {&FOLDERID_Windows, Folder::kWindows},
  };
  for (const auto &[guid, folder] : kIds) {
    if (IsEqualGUID(*guid, id)) return folder;
  }
  return std::nullopt;
}

std::string UserHome() {
  const char *home = std::getenv("HOME");
  return home && *home ? home : "/";
}

std::string XdgDir(const char *variable, const char *fallback) {
  const char *set = std::getenv(variable);
  // A relative value is ignored, as the XDG base directory specification asks.
  if (set && set[0] == '/') return set;
  return UserHome() + "/" + fallback;
}

// An entry of user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents"), else ~/fallback.
std::string UserDir(const char *key, const char *fallback) {
  // Read again on each call, so a change to the file shows without a restart.
  std::ifstream in(XdgDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  std::string line, prefix = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    // The prefix includes the opening quote. The length test demands one character more, so that
    // this quote is not also taken for the closing one.
    if (!line.starts_with(prefix) || line.size() < prefix.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // Cuts the five characters of "$HOME" and keeps the rest with its slash: "$HOME/Docs" becomes
    // the home folder plus "/Docs". Any other value that is not absolute is passed over and the
    // search goes on.
    if (value.starts_with("$HOME")) return UserHome() + value.substr(5);
    if (value.starts_with("/")) return value;
  }
  return UserHome() + "/" + fallback;
}

std::string FirstDataDir() {
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  // Takes the text before the first ':'. Without a colon, find gives npos and substr keeps the
  // whole value.
  std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
  return first.starts_with("/") ? first : "/usr/local/share";
}

// The folder above the one holding this library (build/ for build/bin/libqvplatform.so).
std::string InstallFolder() {
  Dl_info info;
  // dladdr finds the file that holds the given address, here a function of this library itself.
  if (!dladdr(reinterpret_cast<void *>(&SHGetFolderPathW), &info) || !info.dli_fname) return {};
  // Resolves symbolic links, so the result follows the real file and not a link to it. The string
  // comes from malloc and is freed below.
  char *real = realpath(info.dli_fname, nullptr);
  if (!real) return {};
  std::string path = real;
  std::free(real);
  return file::ParentOf(file::ParentOf(path));
}

std::string BelowHome(Folder folder) {
  static const char *const kNames[] = {"AppData/Roaming", "AppData/Local", "ProgramData", "Documents", "Desktop",
                                       "Templates",       "ProgramFiles",  "Programs",    "Startup",   "ini"};
  return platform::HomeDir() + "/" + kNames[static_cast<int>(folder)];
}

std::string FolderPath(Folder folder) {
  const char *home = std::getenv("QUORVIX_HOME");
  // An empty variable counts as not set.
  if (home && *home) return BelowHome(folder);
  switch (folder) {
    case Folder::kRoaming: return XdgDir("XDG_CONFIG_HOME", ".config");
    case Folder::kLocal: return XdgDir("XDG_DATA_HOME", ".local/share");
    case Folder::kCommon: return FirstDataDir();
    case Folder::kDocuments: return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case Folder::kDesktop: return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case Folder::kTemplates: return UserDir("XDG_TEMPLATES_DIR", "Templates");
    case Folder::kProgramFiles: return InstallFolder();
    case Folder::kPrograms: return XdgDir("XDG_DATA_HOME", ".local/share") + "/applications";
    case Folder::kStartup: return XdgDir("XDG_CONFIG_HOME", ".config") + "/autostart";
    case Folder::kWindows: return platform::HomeSubdir("ini");
  }
  return {};
}

bool IsFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes each folder on the way down, open to the user alone. For "/a/b" the loop stops at 2 and 4
// and makes "/a", then "/a/b"; starting at 1 skips the leading slash.
HRESULT MakeFolders(const std::string &path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    // EEXIST is the normal case for the upper folders.
    if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST) {
      return HRESULT_FROM_WIN32(file::ErrorFromErrno(errno));
    }
  }
  // EEXIST is also what mkdir gives when a plain file has that name, so the last step checks that
  // a folder is really there.
  return IsFolder(path) ? S_OK : HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

// The folder's path, made when `create`, checked unless `verify` is false.
HRESULT Locate(Folder folder, bool create, bool verify, std::u16string *out) {
  std::string path = FolderPath(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // InstallFolder returns an empty path when it cannot find the library's file.
  if (path.empty()) return E_FAIL;
  // Making comes before checking, so a folder just created passes the check below.
  if (create) {
    if (HRESULT hr = MakeFolders(path); FAILED(hr)) return hr;
  }
  if (verify && !IsFolder(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *out = FromUtf8(path);
  return S_OK;
}

}  // namespace
}  // namespace qv::path

using namespace qv::path;

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD flags, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Emptied first, so a failure does not leave old text in the buffer.
  path[0] = 0;
  return qv::file::Guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
    auto which = FromCsidl(folder);
    if (!which) return E_INVALIDARG;
    std::u16string text;
    // The folder must exist only when the current path is asked for and the caller has not waived
    // the check.
    bool verify = flags == SHGFP_TYPE_CURRENT && !(folder & CSIDL_FLAG_DONT_VERIFY);
    HRESULT hr = Locate(*which, (folder & CSIDL_FLAG_CREATE) != 0, verify, &text);
    if (FAILED(hr)) return hr;
    // A truncated path could name some other folder, so it is wiped and reported as an error.
    if (!qv::file::CopyTruncated(text, path, MAX_PATH)) {
      path[0] = 0;
      return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    return S_OK;
  });
}

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create) {
  // `folder` may bring flags of its own; the create flag is added to them.
  return SUCCEEDED(SHGetFolderPathW(owner, folder | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT,
                                    path));
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE, PWSTR *path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  return qv::file::Guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
    auto which = FromId(id);
    if (!which) return E_INVALIDARG;
    std::u16string text;
    // KF_FLAG values are tested here, not the CSIDL flags. Without KF_FLAG_DONT_VERIFY a missing
    // folder is an error.
    HRESULT hr = Locate(*which, (flags & KF_FLAG_CREATE) != 0, !(flags & KF_FLAG_DONT_VERIFY), &text);
    if (FAILED(hr)) return hr;
    size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // The block passes to the caller, who frees it with CoTaskMemFree.
    auto *memory = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
    if (!memory) return E_OUTOFMEMORY;
    std::memcpy(memory, text.c_str(), bytes);
    *path = memory;
    return S_OK;
  });
}
