// Hexadecimal text to bytes, as stored column states are written.
#pragma once
#include <win32/types.h>
#include "objects/arr.h"

// One byte per pair of digits (a last single digit counts as a pair and gives the high
// four bits); every character goes through the digit arithmetic, digit or not. The array
// is resized to the byte count, which is returned.
UINT HexTextToBytes(const WCHAR *text, UINT length, tArr<BYTE> &bytes);
