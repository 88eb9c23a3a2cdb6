// Display names of projects.
#include "project/title.h"

#include "objects/paths.h"

// Derives display names from a project path: the file title alone, or with the holding folder's
// name in front when the profile's user mode asks for it.
std::u16string FileTitleOf(const WCHAR *path) {
  if (!path) return {};
  String title;
  CopyFileTitle(path, title);
  return title.Text();
}

std::u16string HoldingFolderName(const WCHAR *path) {
  if (!path) return {};
  String folder, name;
  CopyFolderPath(path, folder);
  if (!*folder.Text()) return {};
  // The folder path is itself treated as a path, so its last part is the name.
  CopyFileName(folder.Text(), name);
  return name.Text();
}

std::u16string GetDisplayTitle(const WCHAR *path, IProfileW *profile) {
  if (!path || !*path) return {};
  std::u16string title = FileTitleOf(path);
  DWORD mode = 0;
  // A missing profile or unreadable mode falls back to the plain title.
  if (!profile || profile->GetValue(QVPROF_USERMODE, &mode, sizeof(mode)) != S_OK || mode == 0) return title;
  std::u16string folder = HoldingFolderName(path);
  return folder.empty() ? title : folder + u": " + title;
}
