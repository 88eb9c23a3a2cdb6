// Bounded copying, appending, comparing, parsing and formatting of zero-closed texts.
// A capacity is the size of the destination in units, closing zero included.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string_view>
#include <win32/com.h>

// The module's one shared empty text.
extern const WCHAR g_emptyText[1];

size_t StrLenA(const char *text);    // 0 for null
size_t StrLenW(const WCHAR *text);   // 0 for null
size_t StrLenPlainA(const char *text);
size_t WcsLen(const WCHAR *text);

// Copy n units (n = -1: up to the closing zero) to index i, stopping at the capacity;
// a closing zero when room is left. Returns the index behind the last unit written.
// A null text counts as empty.
int StrWriteAtA(char *buffer, int capacity, int i, const char *text, int n);
int WcsPutText(WCHAR *buffer, int capacity, int i, const WCHAR *text, int n);
// The same for 8-bit text, each byte widened to the character of the same value
// (Latin-1: the byte E4 becomes U+00E4).
int WcsPutTextA(WCHAR *buffer, int capacity, int i, const char *text, int n);
// The same for wide text into a byte buffer, keeping the low byte of each character
// (U+0141 becomes 0x41).
int StrPutTextW(char *buffer, int capacity, int i, const WCHAR *text, int n);
// The same with each character passed through the map first.
int WcsPutTextMapped(WCHAR *buffer, int capacity, int i, const WCHAR *text, int n, WCHAR (*map)(WCHAR));


// Copy up to and with the closing zero; at the capacity they stop without one.
// Return the characters copied without the zero.
int WcsCopyLimit(WCHAR *dest, const WCHAR *src, int capacity);
int WcsCopyN(WCHAR *dest, int capacity, const WCHAR *src);
// Copies at most *capacity - 1 characters, stopping at the text's end, and sets *capacity
// to the number copied; writes no closing zero. Returns 0.
int CopyStringLimited(const WCHAR *text, WCHAR *buffer, ULONG *capacity);
// Appends behind the buffer's own text; the new length, or the capacity when the
// buffer had no closing zero within it.
int WcsCatN(WCHAR *buffer, int capacity, const WCHAR *text);
// Compares n characters (a zero does not stop it): a minus b at the first difference.
int WcsCompareN(const WCHAR *a, const WCHAR *b, size_t n);

int WStrToInt(const WCHAR *text);
int WcsToInt(const WCHAR *text);

// printf-style into at most capacity characters; the length, or -1 (nothing usable
// in the buffer) when the text does not fit.
int FormatWithArgs(WCHAR *buffer, int capacity, const WCHAR *format, va_list args);
int WcsFormat(WCHAR *buffer, int capacity, const WCHAR *format, ...);

// A copy to hand across an interface: n + 2 characters from the allocator, zero-filled
// behind the text; the receiver frees it through the same IMalloc.
HRESULT AllocStringCopy(WCHAR **out, int *outLength, IMalloc *allocator, const WCHAR *text, int n);

// Equal texts, the letters A to Z without regard to case (file extensions, settings words).
bool EqualNoCaseLatin(std::u16string_view a, std::u16string_view b);

// Separated lists.
int SplitList(WCHAR *text, WCHAR **parts, int count, WCHAR separator);
int FindListToken(const WCHAR *word, const WCHAR *list, WCHAR separator);
int FindListTokenN(const WCHAR *word, int n, const WCHAR *list, WCHAR separator);
// The index of the list item equal to the word without regard to case, or -1.
int FindListTokenNoCase(const WCHAR *word, const WCHAR *list, WCHAR separator);
// The index of the first list item of exactly n characters equal to the word's first n,
// the letters A to Z without regard to case (empty items count), or -1.
int FindListTokenNI(const WCHAR *word, int n, const WCHAR *list, WCHAR separator);

// Two upper-case hexadecimal digits per byte, in storage order or reversed; stops at
// the capacity (no closing zero); returns the digits written.
int BytesToHexUpper(const void *data, int n, WCHAR *buffer, int capacity, BOOL reversed);

// Byte-order marks and UTF-8.
bool IsUtf16LeBom(const BYTE *bytes, size_t n);
bool IsUtf8Bom(const BYTE *bytes, size_t n);
DWORD GetTextBom(const BYTE *bytes, size_t n);

// The system's one reading of UTF-8 (the platform's CP_UTF8 conversion reads alike): a
// well-formed sequence is one of 1 to 4 bytes as the Unicode standard defines them, so
// overlong forms, encoded surrogates and leads beyond U+10FFFF (C0, C1, F5 to FF) start none.
// Each maximal ill-formed part (the longest start of a well-formed sequence that the bytes
// give, or else one byte) reads as one U+FFFD; a sequence cut short by the end of the bytes
// is such a part.
struct UTF8_STEP {
  uint32_t bytes;   // bytes taken, at least 1
  uint32_t units;   // UTF-16 units they read as: 2 beyond U+FFFF, else 1
  char32_t code;    // the character, U+FFFD for an ill-formed part
  bool wellFormed;
};
// The step at bytes[at] (at < n); reads no byte at or past n.
UTF8_STEP Utf8StepAt(const BYTE *bytes, size_t n, size_t at);
// The continuation bytes of the well-formed 2- to 4-byte sequences in the bytes: 0 when
// they hold none.
int CountUtf8Sequences(const BYTE *bytes, int n);
// Decodes n bytes into `characters` (room for n) as Utf8StepAt reads them; returns the
// units written.
int Utf8ToUtf16(const BYTE *bytes, int n, WCHAR *characters);
