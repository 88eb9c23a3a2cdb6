// What the module versions dialog reads from module files: the plug-in kinds a module
// answers, whether it holds its history page, and its comparison with its language module.
#pragma once
#include <string>
#include <win32/win32.h>

// The plug-in kinds of a module file ("Check plugin, Report"), the empty text for a module
// that does not load or is no plug-in. A module the process already uses is asked as it is
// and left loaded as it was; one loaded here is unloaded again only when it says it may be
// (no clean-up or unloading by force).
std::u16string PluginKinds(const WCHAR *path);

// Whether the module file, opened as data, holds the HTML resource "HISTORY.HTM".
bool HasHistoryPage(const WCHAR *path);

// The string-table, dialog, icon and menu columns of a language row ("identical",
// "not identical" or "not identical (2002; 2005)").
struct tLanguageComparison {
  std::u16string columns[4];
  bool identical = false;
};
// The module file (opened as data here, so that nothing of it runs) against its language
// module (a data-file handle the caller keeps).
tLanguageComparison CompareWithLanguageModule(const WCHAR *modulePath, HMODULE languageModule);
