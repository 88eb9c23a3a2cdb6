// The resource directory of each module, found once per module and kept.
#pragma once
#include <win32/types.h>
#include "resource/directory.h"

namespace qv::resource {

// The directory of a module (null: the program). False with the last error set:
// ERROR_INVALID_HANDLE for an unknown module, ERROR_RESOURCE_DATA_NOT_FOUND when it
// carries no resources, ERROR_BAD_FORMAT when they are damaged.
bool DirectoryOf(HMODULE module, Directory *dir);

// The directory an HRSRC belongs to: the module's, or with a null module, that of
// any module whose resources were looked up before. False with ERROR_INVALID_HANDLE.
bool DirectoryOwning(HMODULE module, const void *resource, Directory *dir);

// Reads the resource section of a module file from disk into a buffer; false with
// the last error set as DirectoryOf does (ERROR_FILE_NOT_FOUND when it cannot be opened).
bool ReadResourceSection(const char16_t *path, std::vector<uint8_t> *bytes);

}  // namespace qv::resource
