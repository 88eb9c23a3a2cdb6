// INI files (private profiles).
//
// A file name without a folder names a file in the home folder's "ini" folder
// ($QUORVIX_HOME/ini), where Windows would look in its own folder; other names follow
// the file functions (file.h). Sections and keys compare without case; values are
// trimmed and lose one pair of enclosing quotes ('...' or "..."). Lines starting with
// ';' are comments.
// Files are read as UTF-16 (with a byte-order mark), UTF-8 (with or without one), or
// else Windows-1252; writes keep the file's encoding, replace the file atomically, and
// create new files as UTF-8 without a byte-order mark.
#pragma once
#include "types.h"

QV_BEGIN_EXTERN_C
// The value, or `def` (trailing blanks removed) when the file, section or key is
// missing. A null section lists the section names, a null key the section's keys: each
// terminated, the list ending with an extra terminator. Returns the characters copied
// without the last terminator; size - 1 when a value was cut, size - 2 when a list was.
QV_PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer,
                                               DWORD size, LPCWSTR file);
// The value's leading number (decimal, or hexadecimal after "0x"; a '-' allowed);
// `def` when the key is missing or empty.
QV_PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);
// The section's "key=value" lines as a list (see above).
QV_PLATFORM_API DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file);
QV_PLATFORM_API DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file);
// A null value deletes the key, a null key the whole section.
QV_PLATFORM_API BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// Replaces the section's lines with `lines` ("key=value\0...\0\0"); null deletes it.
QV_PLATFORM_API BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file);
QV_END_EXTERN_C
