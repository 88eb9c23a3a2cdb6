// Path routines (the shell's light-weight path helpers). They work on the text, accept
// `\` and `/` as separators and write `/` wherever they produce a separator or a
// whole path; the "\\?\" and "\\?\UNC\" prefixes are dropped from paths they rebuild.
//
// Roots: "/" (also "\"), a drive "X:/" and a UNC root "//server/share". The routines
// keep a drive prefix as text ("C:/a" stays "C:/a"); the file functions read it as "/".
// The buffers of the in-place routines hold MAX_PATH characters and they never write
// past that.
#pragma once
#include "types.h"

QV_BEGIN_EXTERN_C
// The last component ("dir/" for "C:/dir/"); the path itself when it has no separator.
QV_PLATFORM_API LPWSTR PathFindFileNameW(LPCWSTR path);
// The last '.' of the file name, or its terminator when it has none.
QV_PLATFORM_API LPWSTR PathFindExtensionW(LPCWSTR path);
// Cuts the last component and its separator; a root stays. TRUE when something was cut.
QV_PLATFORM_API BOOL PathRemoveFileSpecW(LPWSTR path);
QV_PLATFORM_API void PathRemoveExtensionW(LPWSTR path);
// Replaces (or adds) the extension; FALSE when the result would not fit.
QV_PLATFORM_API BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension);
// Adds '/' unless the path is empty or ends with a separator; the new end, or null
// when the buffer is full.
QV_PLATFORM_API LPWSTR PathAddBackslashW(LPWSTR path);
// Joins `more` (a leading separator of `more` is ignored) and canonicalizes.
QV_PLATFORM_API BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// `file` when it is absolute (a drive's root when it starts with one separator), else
// `dir` + '/' + `file`; canonicalized into `dest`. Null when it does not fit.
QV_PLATFORM_API LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
// Resolves "." and ".." (never above the root) and folds repeated separators.
QV_PLATFORM_API BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR path);
QV_PLATFORM_API BOOL PathFileExistsW(LPCWSTR path);
// FILE_ATTRIBUTE_DIRECTORY for a folder, else FALSE.
QV_PLATFORM_API BOOL PathIsDirectoryW(LPCWSTR path);
// FALSE for paths starting with a separator or a drive ("C:"), TRUE otherwise.
QV_PLATFORM_API BOOL PathIsRelativeW(LPCWSTR path);
QV_PLATFORM_API BOOL PathIsRootW(LPCWSTR path);
QV_PLATFORM_API void PathStripPathW(LPWSTR path);
// The way from `from` (its folder when `fromAttributes` lacks FILE_ATTRIBUTE_DIRECTORY)
// to `to`: "./x" or "../x"; names compare without case. FALSE when the roots differ.
QV_PLATFORM_API BOOL PathRelativePathToW(LPWSTR path, LPCWSTR from, DWORD fromAttributes, LPCWSTR to,
                                         DWORD toAttributes);
// `spec` holds patterns separated by ';' ("*.txt; *.doc"); '*' and '?' match without
// case, "*.*" matches every name.
QV_PLATFORM_API BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec);
// Encloses a path that holds spaces in double quotes; TRUE when it did.
QV_PLATFORM_API BOOL PathQuoteSpacesW(LPWSTR path);
// Removes enclosing double quotes; TRUE when it did.
QV_PLATFORM_API BOOL PathUnquoteSpacesW(LPWSTR path);
QV_END_EXTERN_C
