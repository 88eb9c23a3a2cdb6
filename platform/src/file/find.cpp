// Directory searches: FindFirstFileW/FindFirstFileExW/FindNextFileW/FindClose. The
// matching entries are collected when the search starts.
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/wstring.h>

#include "kernel/fd.h"
#include "file/guard.h"
#include "file/names.h"
#include "kernel/object.h"
#include "path/wildcard.h"
#include "time/filetime.h"

namespace qv::file {
namespace {

// Runs directory searches over a snapshot. FindFirst splits the pattern into a folder and a last
// component, and Start gathers the matching entries as Found records, moves them into a FindObject
// and reports the first. FindNextFileW steps through the same object until it runs out, and
// FindClose removes the handle. Entries created or deleted after the start don't change the
// results.
struct Found {
  std::u16string name;
  DWORD attributes;
  FILETIME creation, access, write;
  uint64_t size;
};

class FindObject : public kernel::Object {
 public:
  explicit FindObject(std::vector<Found> entries) : entries_(std::move(entries)) {}
  kernel::ObjectType Type() const override { return kernel::ObjectType::FindFile; }
  // The pointer leads into `entries_`, which does not change after construction, so it is good for
  // as long as the object lives. At the end the position stays put and further calls keep
  // returning null.
  const Found *Next() { return next_ < entries_.size() ? &entries_[next_++] : nullptr; }

 private:
  std::vector<Found> entries_;
  size_t next_ = 0;
};

HANDLE Invalid(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

void Fill(const Found &found, WIN32_FIND_DATAW *data) {
  // Also supplies the terminator of cFileName, since copy() adds none and writes at most MAX_PATH
  // - 1 units.
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = found.attributes;
  data->ftCreationTime = found.creation;
  data->ftLastAccessTime = found.access;
  data->ftLastWriteTime = found.write;
  // A size of 5 GiB, 0x140000000, splits into high 1 and low 0x40000000.
  data->nFileSizeHigh = static_cast<DWORD>(found.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(found.size);
  found.name.copy(data->cFileName, MAX_PATH - 1);
}

// The entry `leaf` of the folder open as `dirfd`, described as a search reports it;
// false when it vanished or its name does not fit.
bool Describe(int dirfd, const std::string &leaf, Found *found) {
  found->name = FromUtf8(leaf);
  // The terminator must fit too, so the longest name reported has MAX_PATH - 1 units. A longer one
  // is left out rather than cut, as a cut name would not open.
  if (found->name.size() >= MAX_PATH) return false;
  struct stat st;
  // The first call follows a symbolic link, so size and times are the target's. When the target is
  // gone, the second describes the link itself.
  if (fstatat(dirfd, leaf.c_str(), &st, 0) != 0 && fstatat(dirfd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  found->attributes = AttributesOf(st, leaf);
  // A symbolic link is reported as a reparse point, as the system reports links and junctions.
  struct stat link;
  if (fstatat(dirfd, leaf.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it has to go when another attribute is
    // added.
    found->attributes = (found->attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_REPARSE_POINT;
  }
  found->creation = CreationTimeOf(dirfd, leaf.c_str(), st);
  found->access = time::FileTimeFromUnix(st.st_atim);
  found->write = time::FileTimeFromUnix(st.st_mtim);
  found->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  return true;
}

struct Search {
  std::string folder;
  std::u16string pattern;
  bool directoriesOnly;
  bool caseSensitive;
};

// The descriptor belongs to `dir` and is not closed here. Names are matched before Describe, which
// spares the stat calls for entries that don't match.
std::vector<Found> List(const Search &s, DIR *dir) {
  std::vector<Found> entries;
  int dirfd = ::dirfd(dir);
  auto consider = [&](const std::string &leaf) {
    Found found;
    if (!path::WildcardMatch(s.pattern, FromUtf8(leaf), path::WildcardRules::kSearch, !s.caseSensitive)) return;
    if (!Describe(dirfd, leaf, &found)) return;
    if (s.directoriesOnly && !(found.attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    entries.push_back(std::move(found));
  };
  // As on Windows, "." and ".." come first, and the root has neither.
  if (s.folder != "/") {
    // Both go through the same filter as other entries, so a pattern they do not match leaves them
    // out.
    consider(".");
    consider("..");
  }
  while (dirent *entry = readdir(dir)) {
    std::string leaf = entry->d_name;
    if (leaf != "." && leaf != "..") consider(leaf);
  }
  return entries;
}

HANDLE Start(const Search &s, void *data) {
  std::unique_ptr<DIR, kernel::DirCloser> dir(opendir(s.folder.c_str()));
  // A folder that is missing gives ERROR_PATH_NOT_FOUND, whereas an existing folder without a
  // match gives ERROR_FILE_NOT_FOUND below.
  if (!dir) return Invalid(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  std::vector<Found> entries;
  if (path::HasWildcards(s.pattern)) {
    entries = List(s, dir.get());
  } else {
    // A plain name: the entry itself, found without case.
    std::string leaf = ToUtf8(s.pattern);
    // Resolve supplies the spelling on disk, and its last component is the name reported. "." and
    // ".." are used as they stand.
    if (leaf != "." && leaf != "..") leaf = LeafOf(Resolve(s.folder + "/" + leaf));
    Found found;
    if (Describe(::dirfd(dir.get()), leaf, &found) &&
        (!s.directoriesOnly || (found.attributes & FILE_ATTRIBUTE_DIRECTORY))) {
      entries.push_back(std::move(found));
    }
  }
  if (entries.empty()) return Invalid(ERROR_FILE_NOT_FOUND);
  auto object = std::make_shared<FindObject>(std::move(entries));
  // Next() cannot be null here because the empty list has already returned. It also moves past the
  // first entry, so FindNextFileW goes on with the second.
  Fill(*object->Next(), static_cast<WIN32_FIND_DATAW *>(data));
  SetLastError(ERROR_SUCCESS);
  return kernel::Insert(std::move(object));
}

HANDLE FindFirst(LPCWSTR pattern, FINDEX_INFO_LEVELS level, void *data, FINDEX_SEARCH_OPS op, DWORD flags) {
  // The upper bounds are exclusive: a search limited to devices is refused along with values
  // beyond it.
  if (!pattern || !data || level >= FindExInfoMaxInfoLevel || op >= FindExSearchLimitToDevices) {
    return Invalid(ERROR_INVALID_PARAMETER);
  }
  if (!*pattern) return Invalid(ERROR_PATH_NOT_FOUND);
  std::string full = UnixPath(pattern);
  size_t slash = full.rfind('/');
  Search s;
  s.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
  s.pattern = FromUtf8(slash == std::string::npos ? full : full.substr(slash + 1));
  // A name ending in '/' leaves no pattern, so "dir/" finds nothing even if the folder exists.
  if (s.pattern.empty()) return Invalid(ERROR_FILE_NOT_FOUND);
  s.folder = Resolve(s.folder);
  s.directoriesOnly = op == FindExSearchLimitToDirectories;
  s.caseSensitive = (flags & FIND_FIRST_EX_CASE_SENSITIVE) != 0;
  return Start(s, data);
}

}  // namespace
}  // namespace qv::file

using namespace qv::file;

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  return Guarded(INVALID_HANDLE_VALUE,
                 [&] { return FindFirst(pattern, FindExInfoStandard, data, FindExSearchNameMatch, 0); });
}

HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op, LPVOID,
                        DWORD flags) {
  return Guarded(INVALID_HANDLE_VALUE, [&] { return FindFirst(pattern, level, data, op, flags); });
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  // `object` shares ownership, so the entry stays valid through Fill even if another thread closes
  // the search meanwhile.
  auto object = qv::kernel::LookupAs<FindObject>(find, qv::kernel::ObjectType::FindFile);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  // Checked before Next(), so a call without a buffer doesn't use up an entry.
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  const Found *found = object->Next();
  if (!found) return Fail(ERROR_NO_MORE_FILES);
  Fill(*found, data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The type check keeps a handle of another kind, such as an open file, from being removed here.
  if (!qv::kernel::LookupAs<FindObject>(find, qv::kernel::ObjectType::FindFile)) return Fail(ERROR_INVALID_HANDLE);
  qv::kernel::Remove(find);
  return TRUE;
}
