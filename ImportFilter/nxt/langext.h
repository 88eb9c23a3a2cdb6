// Language files of Transit NXT: the three-letter extensions that name a file's language,
// and the search for the other language files of the same document beside a file.
#pragma once
#include <string>
#include <win32/com.h>

// One row of the extension table: an upper-case code and its LCID (0: known, no language).
struct NXT_LANGUAGE {
  WCHAR code[4];
  LCID lcid;
};
// The table, sorted by code.
const NXT_LANGUAGE *LanguageExtensionTable(ULONG *count);

// The LCID of a three-letter extension (any case); the default for anything else and
// for codes that name no language.
LCID LanguageFromExtension(const WCHAR *extension, LCID defaultLcid);
// The text behind the last '.' of the path's file name; null when the name has none.
const WCHAR *FileExtension(const WCHAR *path);

// The n-th language file (counted from 0, in name order) of the path's folder whose name
// is the path's file name up to its last '.' followed by a language extension other than
// the path's own. S_OK with its full path; S_FALSE when there is no n-th one;
// E_INVALIDARG for a path whose file name has no '.'.
HRESULT FindPartnerFile(ULONG n, const WCHAR *path, std::u16string &partner);
