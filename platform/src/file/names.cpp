// Windows-style names to paths on disk, the case-insensitive lookup, Win32 errors from
// errno, and attributes and times of files.
#include "file/names.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <win32/error.h>
#include <win32/wstring.h>

#include "kernel/fd.h"
#include "time/filetime.h"

namespace qv::file {
namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// An empty folder stands for a relative path, so no slash is put in front of the leaf; that would
// make the path absolute.
std::string Join(const std::string &folder, const std::string &leaf) {
  if (folder.empty()) return leaf;
  if (folder.back() == '/') return folder + leaf;
  return folder + "/" + leaf;
}

// The entry of `folder` whose name equals `leaf` without case; empty when none does.
std::string FindNoCase(const std::string &folder, const std::string &leaf) {
  std::unique_ptr<DIR, kernel::DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return {};
  // The first match in directory order wins. If both "Foo" and "FOO" exist and "foo" is asked for,
  // the file system's order decides.
  while (dirent *entry = readdir(dir.get())) {
    if (SameNameNoCase(entry->d_name, leaf)) return entry->d_name;
  }
  return {};
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string UnixPath(std::u16string_view name) {
  std::u16string s(name);
  for (auto &c : s) {
    if (c == u'\\') c = u'/';
  }
  // Tested before the shorter "//?/", which matches these names too and would leave "UNC/" in the
  // path. `\\?\UNC\srv\share` becomes "//srv/share".
  if (s.starts_with(u"//?/UNC/")) {
    s = u"//" + s.substr(8);
  } else if (s.starts_with(u"//?/") || s.starts_with(u"//./")) {
    s = s.substr(4);
  }
  // The letter is dropped whatever it is, so all drives share one root. `C:\a` gives "/a" and "C:"
  // gives "/", but "C:a" gives the relative "a".
  if (s.size() >= 2 && s[1] == u':' && IsAsciiLetter(s[0])) {
    s = s.substr(2);
    if (s.empty()) s = u"/";
  }
  return ToUtf8(s);
}

std::string UnixPath(LPCWSTR name) {
  if (!name) return {};
  return UnixPath(std::u16string_view(name));
}

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  int result = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                                U_FOLD_CASE_DEFAULT, &status);
  // A comparison that fails inside ICU counts as different names.
  return U_SUCCESS(status) && result == 0;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    // Different lengths settle it for ASCII only. Full case folding can change the length, as with
    // "ß" and "ss", so other names go to the ICU comparison below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  }
  return SameNameNoCase(std::u16string_view(FromUtf8(a)), std::u16string_view(FromUtf8(b)));
}

std::string Resolve(const std::string &path) {
  struct stat st;
  // A name that exists as written wins over other spellings and needs no folder to be read.
  // lstat() makes a link count as existing even when its target is gone.
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
  std::string out = path[0] == '/' ? "/" : "";
  bool missing = false;
  size_t pos = 0;
  // Walks the path by component, with `out` holding the part already matched. If the disk has
  // /data/ReadMe.txt, "/Data/readme.TXT" goes from "/" to "/data" and then to "/data/ReadMe.txt".
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string leaf = path.substr(pos, end - pos);
    pos = end + 1;
    if (leaf.empty()) continue;
    std::string candidate = Join(out, leaf);
    // Once a component has matched nothing, nothing below it can exist, so the rest is appended as
    // written without further searching.
    if (missing || leaf == "." || leaf == ".." || lstat(candidate.c_str(), &st) == 0) {
      out = candidate;
      continue;
    }
    std::string found = FindNoCase(out, leaf);
    missing = found.empty();
    out = missing ? candidate : Join(out, found);
  }
  // The loop skips empty components, which loses a trailing slash; it is put back here.
  if (path.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

// Trailing slashes do not count: "/a/b/" gives "/a", and "/" stays "/".
std::string ParentOf(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// Ignores trailing slashes like ParentOf, so "/a/b/" gives "b". The root has no last component and
// gives an empty string.
std::string LeafOf(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string TemporaryBeside(const std::string &path, std::string_view suffix) {
  std::string leaf = LeafOf(path);
  // The name must fit in a folder entry: a long leaf is shortened, between characters.
  const size_t room = NAME_MAX - 2 - suffix.size();
  if (leaf.size() > room) {
    // leaf[cut] is the first byte to go. While it is a UTF-8 continuation byte the cut would split
    // a character, so it moves back to that character's first byte. With the suffix ".link" and a
    // NAME_MAX of 255, `room` is 248.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(leaf[cut]) & 0xC0) == 0x80) --cut;
    leaf.resize(cut);
  }
  return ParentOf(path) + "/.~" + leaf + std::string(suffix);
}

DWORD ErrorFromErrno(int err, const std::string &path) {
  switch (err) {
    case ENOENT: {
      if (path.empty()) return ERROR_FILE_NOT_FOUND;
      struct stat st;
      // The stat() below can change errno; the answer depends on `err`, which was passed by value.
      std::string parent = ParentOf(path);
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    default: return ERROR_GEN_FAILURE;
  }
}

// Reads errno at this point, so it has to be called before anything else can change it.
BOOL FailErrno(const std::string &path) { return Fail(ErrorFromErrno(errno, path)); }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Only the owner's write bit counts, the one SetFileAttributesW gives back: 0464 is read-only
// although the group may write. Folders never are.
bool IsReadOnly(const struct stat &st) { return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

DWORD AttributesOf(const struct stat &st, std::string_view leaf) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  // The length check keeps "." and the empty leaf, passed when only a handle is known, from being
  // hidden.
  if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it stands in when no other bit is set.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME CreationTimeOf(int dirfd, const char *path, const struct stat &st) {
  struct statx sx;
  // Without a path, AT_EMPTY_PATH makes statx() describe `dirfd` itself, which is then the open
  // file and not a folder.
  int flags = (path && *path) ? 0 : AT_EMPTY_PATH;
  // statx() can succeed on a file system that keeps no birth time, so the returned mask has to
  // confirm that the field was filled.
  if (statx(dirfd, path ? path : "", flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    return time::FileTimeFromUnix(timespec{static_cast<time_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec});
  }
  return time::FileTimeFromUnix(st.st_mtim);
}

}  // namespace qv::file
