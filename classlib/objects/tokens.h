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

// A token at the start of the text (left: the characters from there): its length (-1: up
// to the text's zero), or 0 for none; advance: how far to move on.
typedef int (*PFN_TOKENIZER)(const WCHAR *text, int left, int *advance, void *user);
// Copies every token the tokenizer finds into the buffer, each closed by a zero, and
// points the array at them; stops when no token comes with no advance, or at the end.
// The number of tokens.
UINT SplitText(const WCHAR *text, int length, tArr<const WCHAR *> &tokens, String &buffer, PFN_TOKENIZER tokenizer,
               void *user = nullptr);
