// Copying a file's contents and times through a temporary file beside the target.
#pragma once
#include <string>
#include <win32/types.h>

namespace qv::file {

// Copies the file `from` to `to` (both on-disk paths). With `failIfExists` an existing
// target is refused with ERROR_FILE_EXISTS, also when it appears during the copy.
// The target gets the source's permissions and times; the copy is flushed to disk before it
// takes the target's name, and the folder after. FALSE with the error set.
BOOL CopyPath(const std::string &from, const std::string &to, bool failIfExists);

// Whether the file at `path` may be removed or renamed: no open of this or another
// process refuses others the delete access. Sets ERROR_SHARING_VIOLATION when not.
bool MayRemove(const std::string &path);

// rename() that refuses an existing target (ERROR_ALREADY_EXISTS as errno EEXIST).
int RenameNoReplace(const std::string &from, const std::string &to);

}  // namespace qv::file
