// Text operations on paths shared by the path routines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qv::path {

inline bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Separators become '/', the "\\?\" and "\\?\UNC\" prefixes go.
std::u16string Normalize(std::u16string_view path);

// Length of the root of a normalized path: "/" 1, "C:/" 3, "C:" 2, "//server/share/" up
// to and including the separator after the share; 0 for a relative path.
size_t RootLength(std::u16string_view path);

// The components after the root, without empty ones.
std::vector<std::u16string> Components(std::u16string_view path);

// Root plus components with "." and ".." resolved (".." never climbs above a root;
// leading ".." of a relative path stay). A trailing separator stays.
std::u16string Canonical(std::u16string_view path);

}  // namespace qv::path
