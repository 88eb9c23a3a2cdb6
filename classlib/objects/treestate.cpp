// Compact number text: base-64 numbers and the byte blocks framed in them.
#include "objects/treestate.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$_";
// 64 digits plus the closing zero; a digit's index in the string is its value.
static_assert(sizeof kDigits == 65);

bool IsSign(WCHAR c) { return c == '+' || c == '-'; }

// Outside the alphabet (or past a byte) a character counts as 0.
ULONG DigitValue(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // The inverse of kDigits: "0" to "9" give 0 to 9, "A" to "Z" 10 to 35, "a" to "z" 36 to 61.
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  if (c == '$') return 62;
  if (c == '_') return 63;
  return 0;
}

// Low byte first, for n from 0 to 4: the bytes 01 02 give 513, no bytes give 0. Only a full group
// of four can come out negative.
LONG FromBytes(const BYTE *b, UINT n) {
  ULONG v = 0;
  for (UINT k = 0; k < n; ++k) v |= static_cast<ULONG>(b[k]) << (8 * k);
  return static_cast<LONG>(v);
}

// Writes the low n bytes and drops the rest, so a remainder of 1 to 3 bytes comes back as
// FromBytes read it.
void ToBytes(LONG value, BYTE *b, UINT n) {
  ULONG v = static_cast<ULONG>(value);
  for (UINT k = 0; k < n; ++k) b[k] = static_cast<BYTE>(v >> (8 * k));
}
}  // namespace

// 100 becomes "+a1": 100 % 64 is 36, the digit "a", and 100 / 64 leaves 1.
int Radix64Number::PutNumber(LONG value, String &text, int position) {
  // At most 7 are used: the sign and six digits, since 32 bits need six groups of 6 bits.
  WCHAR digits[8];
  int n = 0;
  digits[n++] = value < 0 ? '-' : '+';
  // Negating as unsigned also works for the lowest LONG, whose magnitude 2^31 does not fit a LONG.
  ULONG magnitude = value < 0 ? 0u - static_cast<ULONG>(value) : static_cast<ULONG>(value);
  // Zero writes no digit at all: its text is the sign alone.
  for (; magnitude; magnitude /= 64) digits[n++] = static_cast<WCHAR>(kDigits[magnitude % 64]);
  return text.WriteText(position, digits, n);
}

// From "+a1-5" at position 0 it reads 36 + (1 << 6) = 100 and answers 3, the place of the next
// sign, so calls can be chained by position.
int Radix64Number::GetNumber(const WCHAR *text, int position, int length, LONG *value) {
  *value = 0;
  if (!text || position >= length) return position;
  while (position < length && !IsSign(text[position])) ++position;
  if (position >= length) return length;
  bool negative = text[position++] == '-';
  ULONG magnitude = 0;
  // Digits from shift 32 on add nothing, as such a shift is undefined for 32 bits, but they are
  // still passed over so that the position reaches the next sign.
  for (int shift = 0; position < length && !IsSign(text[position]); ++position, shift += 6)
    if (shift < 32) magnitude += DigitValue(text[position]) << shift;  // wraps as 32 bits do
  *value = static_cast<LONG>(negative ? 0u - magnitude : magnitude);
  return position;
}

int Radix64Number::PutBlock(const BYTE *bytes, UINT n, String &text, int position) {
  UINT whole = n / 4 * 4;
  for (UINT i = 0; i < whole; i += 4) position = PutNumber(FromBytes(bytes + i, 4), text, position);
  // Written even when no bytes are left, as a bare "+": GetBlock reads one number after the groups
  // in every case.
  return PutNumber(FromBytes(bytes + whole, n - whole), text, position);
}

UINT Radix64Number::GetBlock(const WCHAR *text, int position, int length, BYTE *bytes, UINT n, int *end) {
  UINT filled = 0;
  LONG value = 0;
  // A group is read only if all its 4 bytes fit into n, so ToBytes stays inside the buffer.
  for (; filled + 4 <= n && position < length; filled += 4) {
    position = GetNumber(text, position, length, &value);
    ToBytes(value, bytes + filled, 4);
  }
  // The remainder number is always there (empty for whole groups): read past it.
  position = GetNumber(text, position, length, &value);
  // Either the last 1 to 3 bytes are due or the text ended early. With n = 10 and text for one
  // group only, filled is 4, the value is 0 for bytes 4 to 7, and the loop clears bytes 8 and 9.
  if (filled < n) {
    UINT rest = n - filled < 4 ? n - filled : 4;
    ToBytes(value, bytes + filled, rest);
    for (UINT k = filled + rest; k < n; ++k) bytes[k] = 0;  // the text ran out
  }
  if (end) *end = position;
  return filled;
}

// A block of the single byte 5 becomes "+N+1+5": the mark 23, the length 1 and the remainder
// number.
int StateToText(const BYTE *block, UINT n, String &text) {
  if (!block || !n) return 0;
  int position = Radix64Number::PutNumber(Radix64Number::kBlockMark, text, 0);
  position = Radix64Number::PutNumber(static_cast<LONG>(n), text, position);
  return Radix64Number::PutBlock(block, n, text, position);
}

bool StateFromText(const WCHAR *text, tArr<BYTE> &block) {
  int length = static_cast<int>(StrLenW(text));
  if (!length) return false;
  LONG mark = 0, n = 0;
  int position = Radix64Number::GetNumber(text, 0, length, &mark);
  // A text without any sign reads as 0 and is turned away here too.
  if (mark != Radix64Number::kBlockMark) return false;
  position = Radix64Number::GetNumber(text, position, length, &n);
  // Every number takes at least its sign: a longer block than that is no stored state.
  if (n <= 0 || static_cast<ULONGLONG>(n) / 4 > static_cast<ULONGLONG>(length - position)) return false;
  // Sized only after the checks, so a refused text leaves the caller's block alone and cannot ask
  // for an arbitrarily large one.
  block.SetSize(static_cast<UINT>(n));
  Radix64Number::GetBlock(text, position, length, block.Items(), static_cast<UINT>(n));
  return true;
}

// ---- the expansion state of a tree view ----
namespace {
// 4 + 4 + 8 + 4 + 4 bytes; the item data always takes 8, whatever the size of LPARAM.
constexpr UINT kItemBytes = 24;

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Adds an item's record, then those of its whole subtree, then goes on to the next sibling. A with
// children B and C, followed by D, gives the records A(2), B(0), C(0), D(0) and the answer 2.
int CaptureLevel(TreeExpandState *state, HWND tree, HTREEITEM item) {
  int captured = 0;
  for (; item; item = NextItem(tree, item, TVGN_NEXT)) {
    TVITEMW tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    tv.hItem = item;
    tv.stateMask = TVIS_EXPANDED;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) continue;
    // The index is kept instead of a reference, because the recursive call adds to the same array
    // and may move its storage.
    UINT at = state->items.Count();
    state->items.Add(TES_ITEM{tv.cChildren, tv.lParam, tv.state & TVIS_EXPANDED});
    if (tv.cChildren != 0) {
      int children = CaptureLevel(state, tree, NextItem(tree, item, TVGN_CHILD));
      // The tree's own children value is replaced by the number of records really taken one level
      // down; ApplyLevel relies on that number to find its way.
      state->items[at].childCount = children;
    }
    ++captured;
  }
  return captured;
}

// The records of one item and everything below it, without recursion (counts from outside
// may nest deeply); never more than are left.
int SkipRecords(const TES_ITEM *records, int left) {
  // 64 bits wide, since a few large counts read from outside would overflow an int.
  long long pending = 1;
  int used = 0;
  while (pending > 0 && used < left) {
    int children = records[used].childCount;
    // Each record settles itself and announces its children. Counts 2, 0, 1, 0 take pending from 1
    // to 2, 1, 1 and 0, so four records are used.
    pending += (children > 0 ? children : 0) - 1;
    ++used;
  }
  return used;
}

// Walks siblings and records side by side. The answer covers the records of all levels below as
// well, so the caller can step to its next sibling's record; left bounds every access.
int ApplyLevel(TreeExpandState *state, HWND tree, HTREEITEM item, const TES_ITEM *records, int left, int expected) {
  int consumed = 0, handled = 0;
  for (; item && handled < expected && consumed < left; item = NextItem(tree, item, TVGN_NEXT)) {
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = TVIS_EXPANDED;
    // An item that cannot be read uses up no record, just as CaptureLevel stores none for it.
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) continue;
    const TES_ITEM &record = records[consumed++];
    ++handled;
    if ((record.state & TVIS_EXPANDED) != (tv.state & TVIS_EXPANDED)) {
      tv.state = record.state & TVIS_EXPANDED;
      // The filter sees the record and the item with the wanted state already in it; when it
      // answers false the item stays as it is, but its children are still visited.
      if (state->filter(&record, &tv))
        SendMessageW(tree, TVM_EXPAND, (record.state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE,
                     reinterpret_cast<LPARAM>(item));
    }
    // Done after the expansion, so children that are inserted only while the item opens are found.
    if (record.childCount > 0)
      consumed += ApplyLevel(state, tree, NextItem(tree, item, TVGN_CHILD), records + consumed, left - consumed,
                             record.childCount);
  }
  // Siblings the tree no longer has: their records are passed over.
  for (; handled < expected && consumed < left; ++handled) consumed += SkipRecords(records + consumed, left - consumed);
  return consumed;
}

// Writes the low n bytes, lowest first, so the byte form does not depend on struct layout; GetLong
// is its counterpart.
void PutLong(BYTE *at, ULONGLONG value, int n) {
  for (int k = 0; k < n; ++k) at[k] = static_cast<BYTE>(value >> (8 * k));
}

ULONGLONG GetLong(const BYTE *at, int n) {
  ULONGLONG value = 0;
  for (int k = 0; k < n; ++k) value |= static_cast<ULONGLONG>(at[k]) << (8 * k);
  return value;
}
}  // namespace

int CaptureTreeExpandState(TreeExpandState *state, HWND tree) {
  if (!state) return 0;
  // Cleared before the window check: without a valid tree the record ends up empty, not stale.
  ClearTreeExpandState(state);
  if (!IsWindow(tree)) return 0;
  state->rootCount = CaptureLevel(state, tree, NextItem(tree, nullptr, TVGN_ROOT));
  return state->rootCount;
}

int ApplyTreeExpandState(TreeExpandState *state, HWND tree) {
  if (!state || !IsWindow(tree)) return 0;
  int left = static_cast<int>(state->items.Count());
  if (left <= 0) return 0;
  return ApplyLevel(state, tree, NextItem(tree, nullptr, TVGN_ROOT), state->items.Items(), left, state->rootCount);
}

UINT TreeExpandStateToBytes(const TreeExpandState *state, tArr<BYTE> &bytes) {
  if (!state) return 0;
  UINT count = state->items.Count();
  // A header of 8 bytes and 24 per item: two items take 56.
  UINT size = 8 + kItemBytes * count;
  bytes.SetSize(size);
  BYTE *at = bytes.Items();
  PutLong(at, static_cast<ULONG>(state->rootCount), 4);
  PutLong(at + 4, count, 4);
  for (UINT i = 0; i < count; ++i) {
    const TES_ITEM &item = state->items[i];
    BYTE *record = at + 8 + kItemBytes * i;
    PutLong(record, static_cast<ULONG>(item.childCount), 4);
    PutLong(record + 4, 0, 4);
    PutLong(record + 8, static_cast<ULONGLONG>(item.data), 8);
    PutLong(record + 16, item.state, 4);
    PutLong(record + 20, 0, 4);
  }
  return size;
}

void TreeExpandStateFromBytes(TreeExpandState *state, const BYTE *bytes, UINT size) {
  if (!state) return;
  // Cleared first, so every early return below leaves an empty record.
  ClearTreeExpandState(state);
  if (!bytes || size < 8) return;
  LONG top = static_cast<LONG>(GetLong(bytes, 4));
  LONG count = static_cast<LONG>(GetLong(bytes + 4, 4));
  // Computed in 64 bits, because the product could wrap in 32 and let a huge count pass.
  if (count < 0 || 8 + static_cast<ULONGLONG>(kItemBytes) * static_cast<ULONGLONG>(count) > size) return;
  state->items.SetSize(static_cast<UINT>(count));
  for (LONG i = 0; i < count; ++i) {
    const BYTE *record = bytes + 8 + kItemBytes * static_cast<UINT>(i);
    TES_ITEM &item = state->items[static_cast<UINT>(i)];
    // The step through LONG brings back the sign of a stored negative count.
    item.childCount = static_cast<int>(static_cast<LONG>(GetLong(record, 4)));
    item.data = static_cast<LPARAM>(GetLong(record + 8, 8));
    item.state = static_cast<UINT>(GetLong(record + 16, 4));
  }
  state->rootCount = top > 0 ? top : 0;
}

CTreeStateKeeper::CTreeStateKeeper(HWND tree) : tree(tree), record(NewTreeExpandState()) {
  if (IsWindow(tree)) {
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    // Remembers that redrawing was switched off here, so the destructor turns it on only in that
    // case.
    redraw = tree;
  }
  CaptureTreeExpandState(record, tree);
}

CTreeStateKeeper::~CTreeStateKeeper() {
  // Applied while redrawing is still off, so the branches do not open one by one on screen.
  ApplyTreeExpandState(record, tree);
  FreeTreeExpandState(&record);
  if (redraw && IsWindow(redraw)) SendMessageW(redraw, WM_SETREDRAW, TRUE, 0);
}

void CTreeStateKeeper::LoadText(const WCHAR *text) {
  if (!text || !*text) return;
  tArr<BYTE> block;
  if (!StateFromText(text, block)) return;
  // A well framed block whose byte form is unusable empties the record; the destructor then
  // changes no item.
  TreeExpandStateFromBytes(record, block.Items(), block.Count());
}

int CTreeStateKeeper::SaveText(String &out) const {
  if (!record || record->items.Count() == 0) return 0;
  tArr<BYTE> bytes;
  UINT n = TreeExpandStateToBytes(record, bytes);
  return StateToText(bytes.Items(), n, out);
}
