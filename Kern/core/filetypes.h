// The system's file types in the registry, and what a path names.
#pragma once
#include <win32/types.h>

// Writes (non-zero) or removes every file type of the system.
void RegisterFileTypes(BOOL reg);
// True when projects and language definitions both have their extension keys.
bool FileTypesRegistered();
// True when a file (not a folder) exists at the path and its extension is "qvproject" in
// any case.
bool IsProjectFile(const WCHAR *path);
