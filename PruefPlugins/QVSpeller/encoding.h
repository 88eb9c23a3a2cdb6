// The dictionary side's text helpers: hunspell's encoding names and Windows code pages in
// both directions, conversions between UTF-16 and a dictionary's code page, the affix
// path of a word-list path, and the joining of the dictionary folder with a file name.
#pragma once
#include <string>
#include <win32/types.h>
#include "objects/arr.h"

// The code page of an encoding name of the table (exact, case-sensitive; length -1: up to
// the zero); the default when the name is not in it.
UINT EncodingToCodePage(const char *name, int length, UINT defaultCodePage);
// The code page of the name and 1 when the table knows it; 65001 and 0 otherwise.
UINT CodePageFromEncoding(const char *name, int *known);
// The encoding name of a code page (21866 gives "KOI8-U", 20936 and 51936 "GB2312");
// the empty text for any other code page.
const char *CodePageToEncoding(UINT codePage);

// The Windows conversions with the code page and no flags.
std::string WideToMultiByte(UINT codePage, const WCHAR *text, int count);
std::u16string MultiByteToWide(UINT codePage, const char *text, int count);
// Converts and writes at the index, growing the array when needed, a zero behind; the
// new end index.
UINT AppendMultiByte(UINT codePage, const WCHAR *text, int count, tArr<char> &bytes, UINT index);
UINT AppendWide(UINT codePage, const char *text, int count, tArr<WCHAR> &wide, UINT index);

// The affix file beside a word-list file: the extension of the last path component
// replaced by "aff", or ".aff" added when it has none ('\\' and '/' both end a component,
// so a '.' in a folder name is no extension).
std::u16string MakeAffixPath(const std::u16string &path);
// The folder and the name joined by '/' unless the folder is empty or already ends with a
// separator.
std::u16string JoinFolder(const std::u16string &folder, const std::u16string &name);
// The relative name resolved inside the folder ("." and ".." components applied); empty
// when the name is absolute, has a drive or climbs out of the folder.
std::u16string ResolveInsideFolder(const std::u16string &folder, const std::u16string &name);
