// The names under which a project is shown: in the frame's caption, the recent-projects
// menu and the services that list projects.
#pragma once
#include <string>
#include <interfaces/profile.h>

// The file name without its extension.
std::u16string FileTitleOf(const WCHAR *path);
// The name of the folder that holds the file (a drive such as "C:" for a file on it);
// empty when the path names no folder.
std::u16string HoldingFolderName(const WCHAR *path);

// The file title; with a user mode that can be read and is not 0, "folder: title".
// Empty for an empty path.
std::u16string GetDisplayTitle(const WCHAR *path, IProfileW *profile);
