// Text forms and ordering of GUIDs.
#pragma once
#include <win32/types.h>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case: needs a capacity of 39;
// with less only an empty text is stored (nothing at all for a capacity of 0).
WCHAR *GuidToString(REFGUID guid, WCHAR *buffer, int capacity);
// Reads the braced form field by field (8, 4, 4, then eleven bytes as two-digit
// groups) and stores every field read; fields not read keep their contents.
GUID &ParseGuid(const WCHAR *text, GUID &guid);
// Bytewise, in storage order (as memcmp): the order of the sorted GUID tables.
int CompareGuid(REFGUID a, REFGUID b);
