// Text routines on zero-closed wide and 8-bit strings.
#include "objects/strings.h"

#include <type_traits>
#include <win32/nls.h>
#include <win32/wstring.h>

// Copies, compares, formats, splits and decodes texts in memory the caller supplies, keeping no
// state between calls. The bounded writers for wide and 8-bit text all run through the one
// template PutAt, so they share its rules for capacity, null text and the closing zero. The list
// searches walk the items in place and count positions from 0. Counting and decoding UTF-8 both
// advance by Utf8StepAt, so they agree on where each sequence ends.
const WCHAR g_emptyText[1] = {0};

size_t StrLenA(const char *text) { return text ? StrLenPlainA(text) : 0; }
size_t StrLenW(const WCHAR *text) { return text ? WcsLen(text) : 0; }
size_t StrLenPlainA(const char *text) { return std::strlen(text); }

size_t WcsLen(const WCHAR *text) {
  const WCHAR *p = text;
  while (*p) ++p;
  return static_cast<size_t>(p - text);
}

namespace {
template <class S>
S Unmapped(S c) {
  return c;
}

// Writes from index i until the text or the capacity ends. The closing zero goes in only if a
// place is left: with capacity 4 and i = 2, "abc" puts a and b at 2 and 3 and returns 4. A result
// equal to the capacity therefore means the buffer is not closed. With n given, a zero within the
// text is copied like any other unit.
template <class D, class S, class M = S (*)(S)>
int PutAt(D *buffer, int capacity, int i, const S *text, int n, M map = &Unmapped<S>) {
  if (!text) n = 0;
  if (i < 0) i = 0;
  if (n < 0) {
    n = 0;
    while (text[n]) ++n;
  }
  int k = 0;
  for (; k < n && i < capacity; ++k, ++i) {
    // Widening goes through the unsigned value: 8-bit text is never sign-extended.
    using U = std::conditional_t<sizeof(S) == 1, unsigned char, S>;
    buffer[i] = static_cast<D>(static_cast<U>(map(text[k])));
  }
  if (i < capacity) buffer[i] = 0;
  return i;
}
}  // namespace

int StrWriteAtA(char *buffer, int capacity, int i, const char *text, int n) {
  return PutAt(buffer, capacity, i, text, n);
}
int WcsPutText(WCHAR *buffer, int capacity, int i, const WCHAR *text, int n) {
  return PutAt(buffer, capacity, i, text, n);
}
int WcsPutTextA(WCHAR *buffer, int capacity, int i, const char *text, int n) {
  return PutAt(buffer, capacity, i, text, n);
}
int StrPutTextW(char *buffer, int capacity, int i, const WCHAR *text, int n) {
  return PutAt(buffer, capacity, i, text, n);
}
int WcsPutTextMapped(WCHAR *buffer, int capacity, int i, const WCHAR *text, int n, WCHAR (*map)(WCHAR)) {
  if (!map) return PutAt(buffer, capacity, i, text, n);
  return PutAt(buffer, capacity, i, text, n, map);
}


// A result equal to capacity tells that dest has no closing zero. src is read no further than
// capacity characters, so a longer source does no harm.
int WcsCopyLimit(WCHAR *dest, const WCHAR *src, int capacity) {
  int i = 0;
  for (; i < capacity; ++i) {
    dest[i] = src[i];
    if (!src[i]) return i;
  }
  return i;
}

int WcsCopyN(WCHAR *dest, int capacity, const WCHAR *src) { return WcsCopyLimit(dest, src, capacity); }

int WcsCatN(WCHAR *buffer, int capacity, const WCHAR *text) {
  int length = 0;
  while (length < capacity && buffer[length]) ++length;
  // No zero within the capacity means there is no known end to append to; the buffer stays as it
  // was.
  if (length >= capacity) return capacity;
  return WcsPutText(buffer, capacity, length, text, -1);
}

int WcsCompareN(const WCHAR *a, const WCHAR *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

int WStrToInt(const WCHAR *text) { return text ? _wtoi(text) : 0; }
int WcsToInt(const WCHAR *text) { return WStrToInt(text); }

int FormatWithArgs(WCHAR *buffer, int capacity, const WCHAR *format, va_list args) {
  if (!buffer || capacity <= 0 || !format) return -1;
  // Measuring uses up an argument list, so it runs on a copy and leaves args fresh for the real
  // formatting below.
  va_list copy;
  va_copy(copy, args);
  int length = _vscwprintf(format, copy);
  va_end(copy);
  // The closing zero needs a place too: capacity 4 takes "abc" but refuses "abcd", before anything
  // is written.
  if (length < 0 || length >= capacity) return -1;
  return vswprintf(buffer, static_cast<size_t>(capacity), format, args);
}

int WcsFormat(WCHAR *buffer, int capacity, const WCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  int length = FormatWithArgs(buffer, capacity, format, args);
  va_end(args);
  return length;
}

// The block has two places more than the text, so at least one zero always follows it: for n = 3
// it has 5 characters, with zeros at 3 and 4. When the allocation fails, *out is null and
// *outLength is not set.
HRESULT AllocStringCopy(WCHAR **out, int *outLength, IMalloc *allocator, const WCHAR *text, int n) {
  if (!out || !outLength || !allocator || !text) return E_POINTER;
  if (n < 0) n = static_cast<int>(StrLenW(text));
  auto *block = static_cast<WCHAR *>(allocator->Alloc((static_cast<size_t>(n) + 2) * sizeof(WCHAR)));
  *out = block;
  if (!block) return E_OUTOFMEMORY;
  int copied = WcsPutText(block, n + 2, 0, text, n);
  for (int i = copied; i < n + 2; ++i) block[i] = 0;
  *outLength = copied;
  return S_OK;
}

// The parts point into text, whose separators are overwritten, so text must be writable and
// outlive them. The last part keeps whatever is left once count is reached: "a,b,c" with count 2
// gives "a" and "b,c". An empty text gives one empty part; entries beyond the result are not set.
int SplitList(WCHAR *text, WCHAR **parts, int count, WCHAR separator) {
  if (!text || count <= 0) return 0;
  int found = 1;
  parts[0] = text;
  for (WCHAR *p = text; *p && found < count; ++p) {
    if (*p != separator) continue;
    *p = 0;
    parts[found++] = p + 1;
  }
  return found;
}

// Empty items count as positions: "b" in "a,,b" is at 2. An empty list is one empty item, so n = 0
// finds it at 0.
int FindListTokenN(const WCHAR *word, int n, const WCHAR *list, WCHAR separator) {
  if (!word || !list) return -1;
  int position = 0;
  for (const WCHAR *item = list;; ++position) {
    const WCHAR *end = item;
    while (*end && *end != separator) ++end;
    // The length is checked first, so "ab" does not match the item "abc" and the comparison stays
    // within the item.
    if (end - item == n && WcsCompareN(item, word, static_cast<size_t>(n)) == 0) return position;
    if (!*end) return -1;
    item = end + 1;
  }
}

// Only A to Z are folded; other letters must match exactly, so U+00C4 and U+00E4 differ.
bool EqualNoCaseLatin(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int FindListTokenNoCase(const WCHAR *word, const WCHAR *list, WCHAR separator) {
  if (!word || !list) return -1;
  int n = static_cast<int>(StrLenW(word));
  int position = 0;
  for (const WCHAR *item = list;; ++position) {
    const WCHAR *end = item;
    while (*end && *end != separator) ++end;
    // The system's ordinal comparison also folds letters outside A to Z, which FindListTokenNI
    // does not.
    if (end - item == n && CompareStringOrdinal(item, n, word, n, TRUE) == CSTR_EQUAL) return position;
    if (!*end) return -1;
    item = end + 1;
  }
}

int FindListTokenNI(const WCHAR *word, int n, const WCHAR *list, WCHAR separator) {
  if (!word || !list || n < 0) return -1;
  auto fold = [](WCHAR c) { return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 0x20) : c; };
  int position = 0;
  for (const WCHAR *item = list;; ++position) {
    const WCHAR *end = item;
    while (*end && *end != separator) ++end;
    if (end - item == n) {
      int k = 0;
      while (k < n && fold(item[k]) == fold(word[k])) ++k;
      if (k == n) return position;
    }
    if (!*end) return -1;
    item = end + 1;
  }
}

int FindListToken(const WCHAR *word, const WCHAR *list, WCHAR separator) {
  return FindListTokenN(word, static_cast<int>(StrLenW(word)), list, separator);
}

// Only whole bytes are written: capacity 3 has room for one pair. The bytes 12 AB give "12AB", or
// "AB12" when reversed.
int BytesToHexUpper(const void *data, int n, WCHAR *buffer, int capacity, BOOL reversed) {
  static const char digits[] = "0123456789ABCDEF";
  const auto *bytes = static_cast<const BYTE *>(data);
  int written = 0;
  for (int k = 0; k < n && written + 2 <= capacity; ++k) {
    BYTE b = bytes[reversed ? n - 1 - k : k];
    buffer[written++] = static_cast<WCHAR>(digits[b >> 4]);
    buffer[written++] = static_cast<WCHAR>(digits[b & 15]);
  }
  return written;
}

bool IsUtf16LeBom(const BYTE *bytes, size_t n) { return bytes && n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE; }

bool IsUtf8Bom(const BYTE *bytes, size_t n) {
  return bytes && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// The result is the mark's bytes read as a little-endian number: EF BB BF gives 0xBFBBEF. 0 means
// no mark.
DWORD GetTextBom(const BYTE *bytes, size_t n) {
  if (IsUtf16LeBom(bytes, n)) return 0xFEFF;
  if (IsUtf8Bom(bytes, n)) return 0xBFBBEF;
  return 0;
}

namespace {
// The range of the second byte after a lead byte, and the sequence's length; 0 for a byte
// that starts no multi-byte sequence.
struct UTF8_LEAD {
  uint32_t length;
  BYTE low, high;
};
UTF8_LEAD Utf8LeadOf(BYTE b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (b == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing beyond U+10FFFF
  return {0, 0, 0};
}
}  // namespace

UTF8_STEP Utf8StepAt(const BYTE *bytes, size_t n, size_t at) {
  const BYTE lead = bytes[at];
  if (lead < 0x80) return {1, 1, lead, true};
  const UTF8_LEAD form = Utf8LeadOf(lead);
  if (!form.length) return {1, 1, 0xFFFD, false};
  // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2
  // 82 AC the code goes from 2 to 0x82 to 0x20AC.
  char32_t code = lead & (0x7F >> form.length);
  uint32_t taken = 1;
  for (; taken < form.length && at + taken < n; ++taken) {
    const BYTE b = bytes[at + taken];
    // Only the second byte has a range that depends on the lead; later ones take any continuation
    // byte.
    const BYTE low = taken == 1 ? form.low : 0x80, high = taken == 1 ? form.high : 0xBF;
    if (b < low || b > high) break;
    code = (code << 6) | (b & 0x3F);
  }
  // The byte that broke the sequence is not taken, so it is read afresh in the next step: E2 82 41
  // gives one U+FFFD for two bytes, then "A".
  if (taken < form.length) return {taken, 1, 0xFFFD, false};
  return {taken, code > 0xFFFF ? 2u : 1u, code, true};
}

// The result is the number of continuation bytes, not of sequences: C3 A9 E2 82 AC gives 1 + 2 =
// 3. Ill-formed parts add nothing.
int CountUtf8Sequences(const BYTE *bytes, int n) {
  int continuations = 0;
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  for (size_t i = 0; i < count;) {
    const UTF8_STEP step = Utf8StepAt(bytes, count, i);
    if (step.wellFormed) continuations += static_cast<int>(step.bytes - 1);
    i += step.bytes;
  }
  return continuations;
}

// Room for n units is enough because no step yields more units than it takes bytes. No closing
// zero is written.
int Utf8ToUtf16(const BYTE *bytes, int n, WCHAR *characters) {
  int out = 0;
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  for (size_t i = 0; i < count;) {
    const UTF8_STEP step = Utf8StepAt(bytes, count, i);
    if (step.units == 2) {
      // A surrogate pair carries the 20 bits above 0x10000: U+1F600 leaves 0xF600, which gives
      // D83D and DE00.
      const char32_t c = step.code - 0x10000;
      characters[out++] = static_cast<WCHAR>(0xD800 + (c >> 10));
      characters[out++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      characters[out++] = static_cast<WCHAR>(step.code);
    }
    i += step.bytes;
  }
  return out;
}

int CopyStringLimited(const WCHAR *text, WCHAR *buffer, ULONG *capacity) {
  ULONG n = 0;
  // One place is held back, though no zero is written there: *capacity 4 copies at most 3
  // characters of "abcdef" and becomes 3.
  if (text && buffer && capacity && *capacity > 0)
    for (; n < *capacity - 1 && text[n]; ++n) buffer[n] = text[n];
  if (capacity) *capacity = n;
  return 0;
}
