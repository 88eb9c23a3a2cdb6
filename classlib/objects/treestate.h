// Compact number text: signed numbers in base 64 (Radix64Number) and byte blocks framed
// in it, as the "tree-state" settings value stores a dialog's expansion state; the
// expansion state of a tree view itself and the keeper that holds it across a refill.
#pragma once
#include <win32/win32.h>
#include "objects/arr.h"
#include "windows/wndutil.h"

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

// ---- a tree view's expansion state (the record of windows/wndutil.h) ----
// Captures every item's expanded bit, depth first; the number of top-level items.
int CaptureTreeExpandState(TreeExpandState *state, HWND tree);
// Gives the tree's items the captured states by position; the records consumed or passed
// over. Records read from outside are applied only within themselves: negative child
// counts count as 0 and counts beyond the records left are cut.
int ApplyTreeExpandState(TreeExpandState *state, HWND tree);
// The byte form: the top count, the number of items, then 24 bytes per item (child count,
// 0, item data as 64 bits, state, 0), little-endian; the bytes written.
UINT TreeExpandStateToBytes(const TreeExpandState *state, tArr<BYTE> &bytes);
// A byte form shorter than its items need gives an empty record.
void TreeExpandStateFromBytes(TreeExpandState *state, const BYTE *bytes, UINT size);

// Keeps a tree's open branches across a refill: captures on creation (redrawing off) and
// applies on destruction (redrawing on again).
class CTreeStateKeeper {
 public:
  explicit CTreeStateKeeper(HWND tree);
  ~CTreeStateKeeper();
  CTreeStateKeeper(const CTreeStateKeeper &) = delete;
  CTreeStateKeeper &operator=(const CTreeStateKeeper &) = delete;

  // Replaces the record by the one of a text form; a null or empty text, or one of another
  // form, leaves it as it is.
  void LoadText(const WCHAR *text);
  // The text form of the record; 0 and no text for an empty record.
  int SaveText(String &out) const;
  TreeExpandState *Record() const { return record; }

 private:
  HWND tree;
  HWND redraw = nullptr;
  TreeExpandState *record;
};
