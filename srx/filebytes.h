// Reading a whole rule file into memory.
#pragma once
#include <win32/types.h>

#include <vector>

namespace srx {

// Opens an existing file for reading (sharing read and write access) and reads all of it.
bool ReadFileBytes(const WCHAR *path, std::vector<BYTE> *bytes);

}  // namespace srx
