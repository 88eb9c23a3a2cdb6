// The text members of the character arrays, the string array and the growth helper.
#include "objects/arr.h"

#include "objects/alloc.h"

#include <cstdio>
#include <win32/wstring.h>

void ContainerOutOfMemory() {
  std::fputs("quorvix: out of memory in a container\n", stderr);
  std::abort();
}

void *ContainerRealloc(void *block, size_t count, size_t elementSize) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  if (count > SIZE_MAX / elementSize) ContainerOutOfMemory();
  void *grown = std::realloc(block, count * elementSize);
  if (!grown) ContainerOutOfMemory();
  return grown;
}

namespace {
int Measure(const WCHAR *text, int n) { return n >= 0 ? n : static_cast<int>(StrLenW(text)); }
UINT Size(int n) { return n > 0 ? static_cast<UINT>(n) : 0; }
}  // namespace

// ---- wide-character arrays ----
template <class T>
int tArr<T>::WriteText(int i, const WCHAR *text, int n)
  requires std::same_as<T, WCHAR>
{
  if (!text) return 0;
  n = Measure(text, n);
  if (i + n + 2 >= static_cast<int>(count)) SetSize(Size(i + n + 256));
  std::memcpy(items + i, text, static_cast<size_t>(n) * sizeof(WCHAR));
  items[i + n] = 0;
  return i + n;
}

template <class T>
int tArr<T>::PutText(int i, const WCHAR *text, int n)
  requires std::same_as<T, WCHAR>
{
  n = text ? Measure(text, n) : 0;
  if (i + n >= static_cast<int>(count)) SetSize(Size(i + n + 32));
  return WcsPutText(items, static_cast<int>(count), i, text, n);
}

template <class T>
int tArr<T>::PutNarrowText(int i, const char *text, int n)
  requires std::same_as<T, WCHAR>
{
  if (!text) n = 0;
  else if (n < 0) n = static_cast<int>(StrLenPlainA(text));
  if (i + n >= static_cast<int>(count)) SetSize(Size(i + n + 32));
  return WcsPutTextA(items, static_cast<int>(count), i, text, n);
}

template <class T>
int tArr<T>::WriteChar(int i, WCHAR c)
  requires std::same_as<T, WCHAR>
{
  if (i + 1 >= static_cast<int>(count)) SetSize(Size(i + 32));
  items[i] = c;
  items[i + 1] = 0;
  return i + 1;
}

template <class T>
int tArr<T>::WriteCharA(int i, char c)
  requires std::same_as<T, WCHAR>
{
  return WriteChar(i, static_cast<WCHAR>(static_cast<unsigned char>(c)));
}

template <class T>
int tArr<T>::Fill(int start, int end, WCHAR c)
  requires std::same_as<T, WCHAR>
{
  if (start >= end) return start;
  if (end + 1 >= static_cast<int>(count)) SetSize(Size(end + 32));
  for (int k = start; k < end; ++k) items[k] = c;
  items[end] = 0;
  return end;
}

template <class T>
int tArr<T>::Reserve(int i, int n)
  requires std::same_as<T, WCHAR>
{
  if (i + n > static_cast<int>(count)) SetSize(Size((i + n + static_cast<int>(count) + 511) / 256 * 256));
  return i + n;
}

template <class T>
void tArr<T>::Assign(const WCHAR *text, int n)
  requires std::same_as<T, WCHAR>
{
  n = text ? Measure(text, n) : 0;
  SetSize(Size(n));
  if (n) std::memcpy(items, text, static_cast<size_t>(n) * sizeof(WCHAR));
}

template <class T>
int tArr<T>::FormatAtV(int i, const WCHAR *format, va_list args)
  requires std::same_as<T, WCHAR>
{
  if (static_cast<int>(count) < i + 128) SetSize(Size(i + 256));
  va_list measure;
  va_copy(measure, args);
  int length = _vscwprintf(format, measure);
  va_end(measure);
  if (length < 0) {  // a format the formatter refuses: an empty text, not a loop
    items[i] = 0;
    return i;
  }
  while (static_cast<int>(count) - i <= length) SetSize(count + 256);
  vswprintf(items + i, count - static_cast<UINT>(i), format, args);
  return i + length;
}

template <class T>
int tArr<T>::FormatAt(int i, const WCHAR *format, ...)
  requires std::same_as<T, WCHAR>
{
  SetSize(Size(i + 256));
  va_list args;
  va_start(args, format);
  int end = FormatAtV(i, format, args);
  va_end(args);
  return end;
}

template <class T>
int tArr<T>::Printf(const WCHAR *format, ...)
  requires std::same_as<T, WCHAR>
{
  SetSize(256);
  va_list args;
  va_start(args, format);
  int end = FormatAtV(0, format, args);
  va_end(args);
  return end;
}

template <class T>
int tArr<T>::ReplaceText(int textLength, const WCHAR *search, const WCHAR *replacement, int n, int *newLength)
  requires std::same_as<T, WCHAR>
{
  *newLength = textLength;
  int searchLength = static_cast<int>(StrLenW(search));
  if (searchLength == 0 || searchLength > textLength) return 0;
  n = replacement ? Measure(replacement, n) : 0;
  tArr<int> at;  // offsets of the occurrences, left to right, not overlapping
  for (int p = 0; p <= textLength - searchLength;) {
    if (WcsCompareN(items + p, search, static_cast<size_t>(searchLength)) == 0) {
      at.Add(p);
      p += searchLength;
    } else {
      ++p;
    }
  }
  int found = static_cast<int>(at.Count());
  if (!found) return 0;
  int length = textLength + (n - searchLength) * found;
  tArr<WCHAR> fresh;
  fresh.SetSize(Size(length + 2));
  int from = 0, to = 0;
  for (int k = 0; k < found; ++k) {
    int gap = at[static_cast<UINT>(k)] - from;
    std::memcpy(fresh.items + to, items + from, static_cast<size_t>(gap) * sizeof(WCHAR));
    to += gap;
    if (n) std::memcpy(fresh.items + to, replacement, static_cast<size_t>(n) * sizeof(WCHAR));
    to += n;
    from = at[static_cast<UINT>(k)] + searchLength;
  }
  std::memcpy(fresh.items + to, items + from, static_cast<size_t>(textLength - from) * sizeof(WCHAR));
  to += textLength - from;
  fresh.items[to] = 0;
  Swap(fresh);
  *newLength = to;
  return found;
}

template <class T>
int tArr<T>::ReplaceAll(const WCHAR *search, const WCHAR *replacement, int n)
  requires std::same_as<T, WCHAR>
{
  int textLength = 0;
  while (static_cast<UINT>(textLength) < count && items[textLength]) ++textLength;
  int newLength;
  return ReplaceText(textLength, search, replacement, n, &newLength);
}

// ---- byte arrays ----
template <class T>
int tArr<T>::Write(int i, const void *data, int n)
  requires std::same_as<T, char>
{
  if (i + n > static_cast<int>(count)) SetSize(Size(i + n + static_cast<int>(count) / 2 + 32));
  if (n > 0) std::memcpy(items + i, data, static_cast<size_t>(n));
  return i + n;
}

template <class T>
int tArr<T>::WriteStr(int i, const char *text, int n)
  requires std::same_as<T, char>
{
  if (!text) n = 0;
  else if (n < 0) n = static_cast<int>(StrLenPlainA(text));
  if (i + n >= static_cast<int>(count)) SetSize(Size(i + n + 32));
  return StrWriteAtA(items, static_cast<int>(count), i, text, n);
}

template <class T>
int tArr<T>::WriteStrW(int i, const WCHAR *text, int n)
  requires std::same_as<T, char>
{
  n = text ? Measure(text, n) : 0;
  if (i + n >= static_cast<int>(count)) SetSize(Size(i + n + 32));
  int k = 0;
  for (; k < n && i + k < static_cast<int>(count); ++k) items[i + k] = static_cast<char>(text[k] & 0xFF);
  if (i + k < static_cast<int>(count)) items[i + k] = 0;
  return i + k;
}

template <class T>
int tArr<T>::Printf(int i, const char *format, ...)
  requires std::same_as<T, char>
{
  SetSize(Size(i + 256));
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    items[i] = 0;
    va_end(args);
    return i;
  }
  while (static_cast<int>(count) - i <= length) SetSize(count + 256);
  std::vsnprintf(items + i, count - static_cast<UINT>(i), format, args);
  va_end(args);
  return i + length;
}

template class tArr<WCHAR>;
template class tArr<char>;

// ---- string arrays ----
template <class G>
void tStrArray<G>::FreeString(const G *s) {
  if (s && s != g_emptyText && !InBlock(s)) DefaultAlloc()->Free(const_cast<G *>(s));
}

template <class G>
void tStrArray<G>::FreeBlock() {
  if (block) DefaultAlloc()->Free(block);
  block = nullptr;
  blockLength = 0;
}

namespace {
const WCHAR *CopyOf(const WCHAR *text, int n) {
  n = text ? Measure(text, n) : 0;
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
  const G *copy = CopyOf(text, n);
  FreeString(this->items[i]);
  this->items[i] = copy;
}

template <class G>
void tStrArray<G>::RemoveString(UINT i) {
  if (i >= this->count) return;
  FreeString(this->items[i]);
  this->RemoveAt(i);
}

template <class G>
void tStrArray<G>::SetBlock(G *fresh, UINT length) {
  for (UINT i = 0; i < this->count; ++i) FreeString(this->items[i]);
  this->SetSize(0);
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

template class tStrArray<WCHAR>;
