// Reads a registry key tree into lines "path|value name=value" for comparison in tests.
#pragma once
#include <string>
#include <vector>
#include <win32/registry.h>

namespace qvtest {
// Every key below root\path (itself included), depth first in enumeration order, as
// "sub\path" and "sub\path|name=text" lines (name empty for the default value).
std::vector<std::string> ReadTree(HKEY root, const std::u16string &path);
bool KeyExists(HKEY root, const std::u16string &path);
}  // namespace qvtest
