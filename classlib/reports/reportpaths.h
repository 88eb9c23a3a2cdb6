// Output paths of the report writers: a configured folder combined with the folder of the
// checked file, the folders made, and the report file's full path. Both separators are
// read; paths are written with "/".
#pragma once
#include "objects/arr.h"

// Combines a relative or absolute path with the base in place; returns the new length.
// An empty path leaves the base; "X:\", "\\server" and a path starting with a separator
// replace it; leading ".\" parts are dropped and each leading "..\" drops the base's
// last folder; anything else is appended after one separator.
int CombinePath(const WCHAR *path, String &base);
// Makes every folder of the path below its first part, the last part included; failures
// (an existing folder) are ignored. Returns the number of folders made.
int CreateFolders(const WCHAR *path);
// folder of source + outputFolder, made on disk; then the name (or the source's name
// without its extension), "." and the extension.
void BuildOutputPath(const WCHAR *sourcePath, const WCHAR *outputFolder, const WCHAR *name, const WCHAR *extension,
                     String &out);
