// The text members of the character arrays, the string array and the growth helper.
#include "objects/arr.h"

#include "objects/alloc.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <win32/wstring.h>

// Supplies growth, comparison and integer reading helpers, text writing into growable arrays, and
// an array of strings that owns its entries. Writers such as PutText and WriteStr take a start
// index and a length, measure the text when the length is negative, enlarge the array as needed
// and return the index after the text, so calls can be chained. A string array entry is the shared
// g_emptyText, a heap copy of its own or a pointer into block, and FreeString tells these apart.
// Failed allocations in the helpers here end the process instead of returning an error.
void ContainerOutOfMemory() {
  std::fputs("quorvix: out of memory in a container\n", stderr);
  std::abort();
}

void *ContainerRealloc(void *block, size_t count, size_t elementSize) {
  // Zero elements free the block and give null, so a null result means an empty array and not a
  // failure.
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  // Divides rather than multiplies, because count * elementSize could wrap round to a small size
  // and the allocation would then succeed.
  if (count > SIZE_MAX / elementSize) ContainerOutOfMemory();
  void *grown = std::realloc(block, count * elementSize);
  if (!grown) ContainerOutOfMemory();
  return grown;
}

int ClampedDifference(int a, int b) {
  // The 64-bit subtraction keeps the sign right: INT_MIN minus 1 gives INT_MIN, where plain int
  // arithmetic would overflow.
  long long d = static_cast<long long>(a) - b;
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : static_cast<int>(d);
}

int CompareFirstInt(const void *a, const void *b) {
  int32_t x = 0, y = 0;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return ClampedDifference(x, y);
}

UINT ReadPackedInt(int *out, const int *fallback, const BYTE *buffer, UINT length, UINT offset) {
  // length - offset cannot wrap once offset <= length is known. Two bytes left at offset 8 of 10
  // give the fallback and return 10, so further reads from the returned offset fall back too.
  if (offset > length || length - offset < 4) {
    *out = *fallback;
    return length;
  }
  const BYTE *p = buffer + offset;
  *out = static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  return offset + 4;
}

namespace {
int Measure(const WCHAR *text, int n) { return n >= 0 ? n : static_cast<int>(StrLenW(text)); }
UINT Size(int n) { return n > 0 ? static_cast<UINT>(n) : 0; }
}  // namespace

// ---- wide-character arrays ----
int tArrText<WCHAR>::WriteText(A &a, int i, const WCHAR *text, int n) {
  if (!text) return 0;
  n = Measure(text, n);
  if (i + n + 2 >= static_cast<int>(a.count)) a.SetSize(Size(i + n + 256));
  std::memcpy(a.items + i, text, static_cast<size_t>(n) * sizeof(WCHAR));
  a.items[i + n] = 0;
  return i + n;
}

int tArrText<WCHAR>::PutText(A &a, int i, const WCHAR *text, int n) {
  n = text ? Measure(text, n) : 0;
  if (i + n >= static_cast<int>(a.count)) a.SetSize(Size(i + n + 32));
  return WcsPutText(a.items, static_cast<int>(a.count), i, text, n);
}

int tArrText<WCHAR>::PutNarrowText(A &a, int i, const char *text, int n) {
  if (!text) n = 0;
  else if (n < 0) n = static_cast<int>(StrLenPlainA(text));
  if (i + n >= static_cast<int>(a.count)) a.SetSize(Size(i + n + 32));
  return WcsPutTextA(a.items, static_cast<int>(a.count), i, text, n);
}

int tArrText<WCHAR>::WriteChar(A &a, int i, WCHAR c) {
  if (i + 1 >= static_cast<int>(a.count)) a.SetSize(Size(i + 32));
  a.items[i] = c;
  a.items[i + 1] = 0;
  return i + 1;
}

int tArrText<WCHAR>::WriteCharA(A &a, int i, char c) {
  // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  return tArrText<WCHAR>::WriteChar(a, i, static_cast<WCHAR>(static_cast<unsigned char>(c)));
}

int tArrText<WCHAR>::Fill(A &a, int start, int end, WCHAR c) {
  if (start >= end) return start;
  if (end + 1 >= static_cast<int>(a.count)) a.SetSize(Size(end + 32));
  for (int k = start; k < end; ++k) a.items[k] = c;
  a.items[end] = 0;
  return end;
}

int tArrText<WCHAR>::Reserve(A &a, int i, int n) {
  // Adds the present size to the need before rounding to a multiple of 256, so repeated growth
  // gets larger each time: i = 100, n = 200 and count 256 give 1067 / 256 * 256 = 1024.
  if (i + n > static_cast<int>(a.count)) a.SetSize(Size((i + n + static_cast<int>(a.count) + 511) / 256 * 256));
  return i + n;
}

void tArrText<WCHAR>::Assign(A &a, const WCHAR *text, int n) {
  n = text ? Measure(text, n) : 0;
  // Exactly n elements: no terminator is stored, so readers must go by count.
  a.SetSize(Size(n));
  if (n) std::memcpy(a.items, text, static_cast<size_t>(n) * sizeof(WCHAR));
}

int tArrText<WCHAR>::FormatAtV(A &a, int i, const WCHAR *format, va_list args) {
  if (static_cast<int>(a.count) < i + 128) a.SetSize(Size(i + 256));
  va_list measure;
  // Measuring uses up a va_list, so it works on a copy and args stays fresh for the real
  // formatting. The loop below then grows the array until text and terminator fit: from 256 to 512
  // for 300 characters at i = 0.
  va_copy(measure, args);
  int length = _vscwprintf(format, measure);
  va_end(measure);
  if (length < 0) {  // a format the formatter refuses: an empty text, not a loop
    a.items[i] = 0;
    return i;
  }
  while (static_cast<int>(a.count) - i <= length) a.SetSize(a.count + 256);
  vswprintf(a.items + i, a.count - static_cast<UINT>(i), format, args);
  return i + length;
}

int tArrText<WCHAR>::ReplaceText(A &a, int textLength, const WCHAR *search, const WCHAR *replacement, int n, int *newLength) {
  *newLength = textLength;
  int searchLength = static_cast<int>(StrLenW(search));
  if (searchLength == 0 || searchLength > textLength) return 0;
  n = replacement ? Measure(replacement, n) : 0;
  tArr<int> at;  // offsets of the occurrences, left to right, not overlapping
  for (int p = 0; p <= textLength - searchLength;) {
    if (WcsCompareN(a.items + p, search, static_cast<size_t>(searchLength)) == 0) {
      at.Add(p);
      p += searchLength;
    } else {
      ++p;
    }
  }
  int found = static_cast<int>(at.Count());
  if (!found) return 0;
  // Replacing "a" by "bcd" in "xaxa" finds 2 and gives 4 + (3 - 1) * 2 = 8 characters. The result
  // is built in a separate array, so replacement may point into a, which stays unchanged until
  // Swap.
  int length = textLength + (n - searchLength) * found;
  tArr<WCHAR> fresh;
  fresh.SetSize(Size(length + 2));
  int from = 0, to = 0;
  for (int k = 0; k < found; ++k) {
    int gap = at[static_cast<UINT>(k)] - from;
    std::memcpy(fresh.items + to, a.items + from, static_cast<size_t>(gap) * sizeof(WCHAR));
    to += gap;
    if (n) std::memcpy(fresh.items + to, replacement, static_cast<size_t>(n) * sizeof(WCHAR));
    to += n;
    from = at[static_cast<UINT>(k)] + searchLength;
  }
  std::memcpy(fresh.items + to, a.items + from, static_cast<size_t>(textLength - from) * sizeof(WCHAR));
  to += textLength - from;
  fresh.items[to] = 0;
  a.Swap(fresh);
  *newLength = to;
  return found;
}

int tArrText<WCHAR>::ReplaceAll(A &a, const WCHAR *search, const WCHAR *replacement, int n) {
  int textLength = 0;
  while (static_cast<UINT>(textLength) < a.count && a.items[textLength]) ++textLength;
  int newLength;
  return tArrText<WCHAR>::ReplaceText(a, textLength, search, replacement, n, &newLength);
}

// ---- byte arrays ----
int tArrText<char>::Write(A &a, int i, const void *data, int n) {
  if (i + n > static_cast<int>(a.count)) a.SetSize(Size(i + n + static_cast<int>(a.count) / 2 + 32));
  if (n > 0) std::memcpy(a.items + i, data, static_cast<size_t>(n));
  return i + n;
}

int tArrText<char>::WriteStr(A &a, int i, const char *text, int n) {
  if (!text) n = 0;
  else if (n < 0) n = static_cast<int>(StrLenPlainA(text));
  if (i + n >= static_cast<int>(a.count)) a.SetSize(Size(i + n + 32));
  return StrWriteAtA(a.items, static_cast<int>(a.count), i, text, n);
}

int tArrText<char>::WriteStrW(A &a, int i, const WCHAR *text, int n) {
  n = text ? Measure(text, n) : 0;
  if (i + n >= static_cast<int>(a.count)) a.SetSize(Size(i + n + 32));
  int k = 0;
  // Keeps the low byte alone, so U+0141 becomes 0x41, the letter A.
  for (; k < n && i + k < static_cast<int>(a.count); ++k) a.items[i + k] = static_cast<char>(text[k] & 0xFF);
  if (i + k < static_cast<int>(a.count)) a.items[i + k] = 0;
  return i + k;
}

int tArrText<char>::PrintfV(A &a, int i, const char *format, va_list args) {
  // Sets the size on every call, unlike FormatAtV, so an array longer than i + 256 is first cut to
  // that.
  a.SetSize(Size(i + 256));
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    a.items[i] = 0;
    return i;
  }
  while (static_cast<int>(a.count) - i <= length) a.SetSize(a.count + 256);
  std::vsnprintf(a.items + i, a.count - static_cast<UINT>(i), format, args);
  return i + length;
}


// ---- string arrays ----
template <class G>
void tStrArray<G>::FreeString(const G *s) {
  if (s && s != g_emptyText && !InBlock(s)) DefaultAlloc()->Free(const_cast<G *>(s));
}

// Entries that point into block must pass FreeString or be dropped first; with block gone they
// would no longer be recognised and would be freed one by one.
template <class G>
void tStrArray<G>::FreeBlock() {
  if (block) DefaultAlloc()->Free(block);
  block = nullptr;
  blockLength = 0;
}

namespace {
const WCHAR *CopyOf(const WCHAR *text, int n) {
  n = text ? Measure(text, n) : 0;
  // Empty strings share g_emptyText and cost no allocation; FreeString skips it.
  if (n == 0) return g_emptyText;
  auto *copy = static_cast<WCHAR *>(DefaultAlloc()->Realloc(nullptr, (static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
  if (!copy) ContainerOutOfMemory();
  std::memcpy(copy, text, static_cast<size_t>(n) * sizeof(WCHAR));
  copy[n] = 0;
  return copy;
}
}  // namespace

template <class G>
UINT tStrArray<G>::AddString(const G *text, int n) {
  this->Add(CopyOf(text, n));
  return this->count - 1;
}

template <class G>
void tStrArray<G>::SetString(UINT i, const G *text, int n) {
  if (i >= this->count) return;
  // Copied before the old string is freed, since text may point into that very string.
  const G *copy = CopyOf(text, n);
  FreeString(this->items[i]);
  this->items[i] = copy;
}

template <class G>
int tStrArray<G>::InsertAt(UINT i, const G *text) {
  tArr<const G *>::InsertAt(i, AllocString(text));
  reserved = 0;
  return 1;
}

template <class G>
void tStrArray<G>::RemoveString(UINT i) {
  if (i >= this->count) return;
  FreeString(this->items[i]);
  this->RemoveAt(i);
}

// Takes over fresh, which is later released through DefaultAlloc. Each zero ends a string: the
// five elements a b 0 c 0 give entries at offsets 0 and 3, pointing into the block without copies.
template <class G>
void tStrArray<G>::SetBlock(G *fresh, UINT length) {
  for (UINT i = 0; i < this->count; ++i) FreeString(this->items[i]);
  tArr<const G *>::SetSize(0);
  FreeBlock();
  block = fresh;
  blockLength = length;
  reserved = 0;
  for (UINT k = 0; k < length;) {
    const G *s = fresh + k;
    UINT n = 0;
    while (k + n < length && s[n]) ++n;
    if (k + n >= length) break;  // an unclosed tail is not a string
    this->Add(s);
    k += n + 1;
  }
}

// Unlike CopyOf, gives even an empty text its own one-element allocation, so the result is a
// writable heap block.
template <class G>
G *tStrArray<G>::AllocString(const G *text) {
  size_t n = text ? static_cast<size_t>(Measure(text, -1)) : 0;
  auto *copy = static_cast<G *>(DefaultAlloc()->Realloc(nullptr, (n + 1) * sizeof(G)));
  if (!copy) ContainerOutOfMemory();
  if (n) std::memcpy(copy, text, n * sizeof(G));
  copy[n] = 0;
  return copy;
}

template <class G>
UINT tStrArray<G>::SetSize(UINT n) {
  reserved = 0;
  for (UINT i = this->count; i > n; --i) FreeString(this->items[i - 1]);
  UINT old = this->count;
  tArr<const G *>::SetSize(n);
  for (UINT i = old; i < n; ++i) this->items[i] = g_emptyText;
  if (n == 0) FreeBlock();
  return n;
}

template <class G>
int tStrArray<G>::SetAt(UINT row, const G *text) {
  if (!text) text = g_emptyText;
  if (row < this->count) {
    const G *old = this->items[row];
    // Stops at the first difference or the common end; equal strings return 0 and keep the old
    // pointer valid.
    UINT i = 0;
    while (old[i] == text[i] && text[i]) ++i;
    if (old[i] == text[i]) return 0;
  }
  reserved = 0;
  // With 2 entries, row 5 makes 6, and rows 2 to 4 become empty strings.
  if (row >= this->count) SetSize(row + 1);
  const G *copy = AllocString(text);
  FreeString(this->items[row]);
  this->items[row] = copy;
  return 1;
}

template class tStrArray<WCHAR>;
