// The interface languages installed in a folder: one sub-folder per language, named by its
// language number ("mls/1031" holds the German texts).
#pragma once
#include <win32/win32.h>
#include "objects/arr.h"

// Empties `numbers`, then adds the number of every sub-folder of `folder` whose name does
// not begin with "." and is a non-zero decimal number (digits only); the count (0 for a
// null or empty folder name).
int ListLanguageFolders(const WCHAR *folder, tArr<DWORD> &numbers);
