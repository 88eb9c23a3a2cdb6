// Module names: the Windows name rules, the search folders and case-insensitive lookup on disk.
#pragma once
#include <string>
#include <string_view>
#include <win32/types.h>

namespace qv::module {

// The program's file (the main executable) and its folder, UTF-8, absolute.
const std::string &ProgramPath();
std::string ProgramDir();
// The program's load address: its module handle.
uintptr_t ProgramBase();

// Name as a path: backslashes become slashes; a last part without a dot gets ".dll",
// a trailing dot is dropped (it means "no extension").
std::string ApplyNameRules(std::u16string_view name);

// Finds an absolute path on disk; a part that does not exist exactly may differ in case
// from the name on disk. Only regular files are found.
bool FindFile(const std::string &path, std::string *found);

// Resolves a module name to a file: absolute names directly, others in the folder of
// the module containing `caller`, then the program's bin/ folder, the program's folder
// and the folder set by SetDllDirectoryW.
bool ResolveName(std::u16string_view name, const void *caller, std::string *found);

// The folder set by SetDllDirectoryW ("" when none).
void SetExtraFolder(std::string folder);

// Case-insensitive comparison of two file names (full case folding).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qv::module
