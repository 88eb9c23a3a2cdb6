// Module names: the Windows name rules, the search folders and case-insensitive lookup on disk.
#include "module/names.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>
#include <vector>
#include <win32/wstring.h>
#include "kernel/fd.h"

namespace qv::module {
namespace {

// Turns a module name as a Windows program writes it into the path of an existing regular file.
// ResolveName applies the name rules, then tries an absolute name directly or a relative one in
// each search folder in turn. FindFile walks the path part by part and scans the directory where a
// part does not exist as spelled. The lock below guards the one setting that changes at run time,
// the extra folder.
std::mutex g_extra_lock;
std::string g_extra_folder;

std::string Parent(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entry of `folder` whose name equals `name` ignoring case; of several, the
// smallest in byte order, so that the choice does not depend on directory order.
bool MatchInFolder(const std::string &folder, const std::string &name, std::string *match) {
  std::unique_ptr<DIR, qv::kernel::DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return false;
  bool found = false;
  while (const dirent *entry = readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (!SameNameIgnoringCase(candidate, name)) continue;
    // The name is copied because a later readdir may overwrite the entry.
    if (!found || candidate < *match) *match = std::string(candidate);
    found = true;
  }
  return found;
}

bool IsRegularFile(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CallerFolder(const void *caller) {
  Dl_info info{};
  if (!caller || !dladdr(caller, &info)) return ProgramDir();
  // The program's own entry carries no usable path (argv[0] at best).
  if (reinterpret_cast<uintptr_t>(info.dli_fbase) == ProgramBase()) return ProgramDir();
  // A relative file name would depend on the current directory, so the program's folder is used
  // instead.
  if (!info.dli_fname || info.dli_fname[0] != '/') return ProgramDir();
  return Parent(info.dli_fname);
}

}  // namespace

const std::string &ProgramPath() {
  static const std::string path = [] {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string("/");
  }();
  return path;
}

std::string ProgramDir() { return Parent(ProgramPath()); }

uintptr_t ProgramBase() {
  static const uintptr_t base = [] {
    void *self = dlopen(nullptr, RTLD_LAZY);
    uintptr_t result = 0;
    link_map *map = nullptr;
    Dl_info info{};
    // The dynamic section lies inside the program's image, so dladdr on it yields the image start.
    // The link map's l_addr is just the relocation offset, which is 0 for a program linked at a
    // fixed address.
    if (self && dlinfo(self, RTLD_DI_LINKMAP, &map) == 0 && map && dladdr(map->l_ld, &info)) {
      result = reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    if (self) dlclose(self);
    return result;
  }();
  return base;
}

std::string ApplyNameRules(std::u16string_view name) {
  std::string path = ToUtf8(name);
  for (char &c : path) {
    if (c == '\\') c = '/';
  }
  // Only the last part is checked for a dot: `lib.v2\codec` becomes `lib.v2/codec.dll`, and
  // `codec.` becomes `codec`.
  size_t start = path.rfind('/');
  start = start == std::string::npos ? 0 : start + 1;
  std::string_view last = std::string_view(path).substr(start);
  if (!last.empty() && last.back() == '.') {
    path.pop_back();
  } else if (last.find('.') == std::string_view::npos) {
    path += ".dll";
  }
  return path;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Full folding can change the length, so the strings are compared whole: "STRASSE" equals
  // "straße".
  std::u16string wa = FromUtf8(a), wb = FromUtf8(b);
  UErrorCode status = U_ZERO_ERROR;
  int order = u_strCaseCompare(wa.data(), int32_t(wa.size()), wb.data(), int32_t(wb.size()), U_FOLD_CASE_DEFAULT,
                               &status);
  return U_SUCCESS(status) && order == 0;
}

bool FindFile(const std::string &path, std::string *found) {
  if (path.empty() || path.front() != '/') return false;
  // "." and empty parts are dropped and ".." is taken lexically, as Windows does.
  std::vector<std::string> parts;
  for (size_t pos = 1; pos <= path.size();) {
    size_t end = std::min(path.find('/', pos), path.size());
    std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part == "..") {
      // `/a/x/../b` leaves a and b; at the root there is nothing to drop and `..` is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
  }
  std::string current = "/";
  for (const std::string &part : parts) {
    std::string exact = Join(current, part);
    struct stat st {};
    // An exact name wins and is not revisited: if `Lib` exists but has no match for the next part,
    // a `LIB` beside it is not tried.
    if (stat(exact.c_str(), &st) == 0) {
      current = std::move(exact);
      continue;
    }
    std::string match;
    if (!MatchInFolder(current, part, &match)) return false;
    current = Join(current, match);
  }
  if (!IsRegularFile(current)) return false;
  *found = current;
  return true;
}

bool ResolveName(std::u16string_view name, const void *caller, std::string *found) {
  std::string path = ApplyNameRules(name);
  if (path.empty()) return false;
  if (path.front() == '/') return FindFile(path, found);
  std::string folders[] = {CallerFolder(caller), Join(ProgramDir(), "bin"), ProgramDir(), ""};
  {
    // Copied under the lock, so the disk search below runs without holding it.
    std::lock_guard guard(g_extra_lock);
    folders[3] = g_extra_folder;
  }
  for (const std::string &folder : folders) {
    if (!folder.empty() && folder.front() == '/' && FindFile(Join(folder, path), found)) return true;
  }
  return false;
}

// Wants an absolute path, since ResolveName passes over a folder that does not begin with a slash;
// an empty one switches the extra folder off.
void SetExtraFolder(std::string folder) {
  std::lock_guard guard(g_extra_lock);
  g_extra_folder = std::move(folder);
}

}  // namespace qv::module
