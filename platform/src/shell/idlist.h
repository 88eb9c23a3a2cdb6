// Item ID lists of paths, as the shell functions here make and read them.
#pragma once
#include <string>
#include <vector>

#include <win32/shellapi.h>

namespace qv::shell {

// "/a/b" from a path with '/' or '\' separators; "." and ".." parts are resolved. Empty for
// a relative path.
std::u16string Normalize(std::u16string_view path);
// The components of a normalized path.
std::vector<std::u16string> Components(const std::u16string &path);
// A list of the components (task memory); null when out of memory.
PIDLIST_ABSOLUTE MakeList(const std::vector<std::u16string> &components);
// The path a list names (the desktop folder for the empty list); false for items not made here.
bool PathOf(PCIDLIST_ABSOLUTE idl, std::u16string &path);
bool IsFolder(const std::u16string &path);
bool Exists(const std::u16string &path);
// The folder above (the root stays the root).
std::u16string Parent(const std::u16string &path);
// The last component, or "/" for the root.
std::u16string LastName(const std::u16string &path);

}  // namespace qv::shell
