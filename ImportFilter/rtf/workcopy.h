// The working copy's free helpers: backup names beside a file and whole-file copies.
#pragma once
#include <string>
#include <win32/types.h>

namespace rtffilter {

// folder + "backup." + name + separator + "YYYYMMDD-hhmmss " + name; with createFolders the
// folders on the way are made. `when` null: the local time now.
std::u16string MakeBackupName(const WCHAR *file, bool createFolders, const SYSTEMTIME *when);
// The whole content of one file into another, saved safely; whether it worked.
bool CopyFileContents(const WCHAR *from, const WCHAR *to);

}  // namespace rtffilter
