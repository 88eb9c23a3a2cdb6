// Cutting a text into tokens in place.
#pragma once
#include "objects/arr.h"

// The length of the separator that starts at text[0] (remaining: the characters left
// from there), 0 for none.
typedef int (*PFN_TOKEN_SEPARATOR)(const WCHAR *text, int remaining);
// Cuts the text in place into tokens: the first character of each separator becomes a
// zero; the start of every non-empty token is appended to the pointer array (empty
// tokens add nothing). The new count of the array.
UINT SplitTextInPlace(WCHAR *text, int length, tArr<WCHAR *> &tokens, PFN_TOKEN_SEPARATOR separator);
