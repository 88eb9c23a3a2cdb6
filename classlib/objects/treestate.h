// Compact number text: signed numbers in base 64 (Radix64Number) and byte blocks framed
// in it, as the "tree-state" settings value stores a dialog's expansion state.
#pragma once
#include "objects/arr.h"

// A number is its sign ("+" for zero and above, "-" below) followed by the digits of its
// magnitude, least significant first, from 0-9, A-Z, a-z, "$" and "_". Numbers follow
// each other without separators: the next sign ends a number.
class Radix64Number {
 public:
  static constexpr LONG kBlockMark = 23;

  // Writes at position (growing the text, which stays zero-closed); the position after it.
  static int PutNumber(LONG value, String &text, int position);
  // Reads the number that starts at the first sign at or after position and ends before
  // the next sign or at length; the position after it. Characters outside the digit
  // alphabet count as 0. Without a number: value 0 and the position (or length).
  static int GetNumber(const WCHAR *text, int position, int length, LONG *value);
  // n / 4 groups as signed 32-bit little-endian numbers, then one number for the last
  // 0 to 3 bytes (the first of them least significant, as in the groups).
  static int PutBlock(const BYTE *bytes, UINT n, String &text, int position);
  // Fills the groups while text remains, then the last bytes (zeros when the text ran
  // out) from the remainder number; answers the bytes filled by whole groups. `end`
  // receives the position after the remainder number.
  static UINT GetBlock(const WCHAR *text, int position, int length, BYTE *bytes, UINT n, int *end = nullptr);
};

// The mark, the length and the block; 0 (and nothing written) for an empty block,
// else the text's length.
int StateToText(const BYTE *block, UINT n, String &text);
// False, with the block unchanged, for an empty text, another mark, a length that is
// not positive or one longer than the text can hold.
bool StateFromText(const WCHAR *text, tArr<BYTE> &block);
