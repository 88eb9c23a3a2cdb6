// How the file functions turn Windows-style names into paths on disk, and what they
// report: the case-insensitive lookup, errno -> Win32 errors, attributes and times.
#pragma once
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <win32/file.h>

namespace qv::file {

// The UTF-8 path for a name: `\` becomes `/`, "\\?\" and "\\?\UNC\" prefixes and a
// drive prefix ("C:") are dropped. Empty for a null or empty name.
std::string UnixPath(LPCWSTR name);
std::string UnixPath(std::u16string_view name);

// The path as it exists on disk: each component that does not exist as written is
// matched without case against its folder's entries. Components that match nothing
// stay as written (the result then names something that does not exist yet).
std::string Resolve(const std::string &path);

// Compares two names without case (Unicode case folding).
bool SameNameNoCase(std::string_view a, std::string_view b);
// Same, for UTF-16 text.
bool SameNameNoCase(std::u16string_view a, std::u16string_view b);

// The parent folder of a path ("." for a bare name, "/" for a name in the root) and
// the last component.
std::string ParentOf(const std::string &path);
std::string LeafOf(const std::string &path);
// The name of a temporary file beside `path`: ".~", its leaf (shortened, between characters,
// where the whole would not fit in a folder entry) and `suffix` (at most 32 bytes).
std::string TemporaryBeside(const std::string &path, std::string_view suffix);

// The Win32 error for an errno value; ENOENT becomes ERROR_PATH_NOT_FOUND when the
// folder of `path` is missing, else ERROR_FILE_NOT_FOUND.
DWORD ErrorFromErrno(int err, const std::string &path = {});
// SetLastError(ErrorFromErrno(errno, path)); always FALSE.
BOOL FailErrno(const std::string &path = {});
BOOL Fail(DWORD error);

// Attributes of a file from its status and its name (HIDDEN for a leading '.').
DWORD AttributesOf(const struct stat &st, std::string_view leaf);
bool IsReadOnly(const struct stat &st);
// Birth time where the file system keeps one, else the last-write time.
FILETIME CreationTimeOf(int dirfd, const char *path, const struct stat &st);

}  // namespace qv::file
