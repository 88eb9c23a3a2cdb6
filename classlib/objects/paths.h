// Splitting and joining paths. Both '\' and '/' separate the parts of a path; a joined
// path takes the separator its base already uses ('/' when it has none).
#pragma once
#include "objects/arr.h"

inline bool IsPathSeparator(WCHAR c) { return c == '\\' || c == '/'; }

// Drive (3 characters), folder (260), name (256) and extension (256, with its dot);
// a null destination is skipped, a part too long for its room is cut.
void SplitPath(const WCHAR *path, WCHAR *drive, WCHAR *folder, WCHAR *name, WCHAR *extension);

void CopyFolderPath(const WCHAR *path, String &out);  // before the last separator
void PutFolderPart(const WCHAR *path, String &out);
void CopyFileName(const WCHAR *path, String &out);    // after the last separator
void CopyFileTitle(const WCHAR *path, String &out);   // the file name without its extension
void CopyExtension(const WCHAR *path, String &out);   // after the last dot of the file name
// The last separator among characters 1 .. n-1 (index 0 is never tested); 0 for none.
int LastBackslashIndex(const WCHAR *path, int n);
// "\\server", "X:..." and, on this platform, "/..." are absolute.
int IsAbsolutePath(const WCHAR *path);
// The base folder and the relative path joined, leading "..\" and ".\" parts resolved.
const WCHAR *CombinePath(const WCHAR *base, const WCHAR *relative, String &out);
