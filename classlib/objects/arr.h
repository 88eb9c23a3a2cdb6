// Growable arrays (tArr), stacks (tStack), texts held in arrays and string arrays.
// Growth is to an exact size the calling member chooses (see each member), except Add,
// which keeps spare room so that a run of appends reallocates rarely.
#pragma once
#include <concepts>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include "objects/strings.h"

// The heap is exhausted: containers never report this, so the process ends here
// rather than write past a buffer that did not grow.
[[noreturn]] void ContainerOutOfMemory();
// realloc that either succeeds or ends the process (a size of 0 frees: null).
void *ContainerRealloc(void *block, size_t count, size_t elementSize);

// a - b, held within int where the difference would overflow.
int ClampedDifference(int a, int b);
// Sort and search order of records by their first 32-bit signed value.
int CompareFirstInt(const void *a, const void *b);
// Reads the 32-bit little-endian value at the offset of a packed blob into *out and answers
// offset + 4; with fewer than 4 bytes left *out = *fallback and the answer is the length.
UINT ReadPackedInt(int *out, const int *fallback, const BYTE *buffer, UINT length, UINT offset);

template <class T>
struct tArrText;  // the text members' bodies, for the character arrays (arr.cpp)

// The message formatter's types (format/printparam.h).
class CPrintParam;
struct PRINT_PARAM;
struct PLACEHOLDER_STATE;

template <class T>
class tArr {
  template <class>
  friend struct tArrText;
  static_assert(std::is_trivially_copyable_v<T>, "array elements are moved bytewise");

 public:
  tArr() = default;
  tArr(const tArr &) = delete;
  tArr &operator=(const tArr &) = delete;
  // Frees the buffer without DestroyItems: a derived class frees what elements own.
  virtual ~tArr() {
    std::free(items);
    items = nullptr;
    count = 0;
    room = 0;
  }

  UINT Count() const { return count; }
  // Elements the buffer holds: the count, or more after Add.
  UINT Room() const { return room; }
  T *Items() const { return items; }
  T &operator[](UINT i) { return items[i]; }
  const T &operator[](UINT i) const { return items[i]; }

  UINT SetSize(UINT n) {
    UINT old = count;
    if (n < old) DestroyItems(n, old - n);
    Reallocate(n);
    if (old < n) ConstructItems(old, n - old);
    count = n;
    return n - 1;
  }

  void RemoveAll() {
    if (count) DestroyItems(0, count);
    std::free(items);
    items = nullptr;
    count = 0;
    room = 0;
  }

  void InsertAt(UINT i, const T &item) {
    T copy = item;  // the item may live inside this array
    UINT old = count;
    if (i > old) i = old;
    SetSize(old + 1);
    std::memmove(static_cast<void *>(items + i + 1), items + i, (old - i) * sizeof(T));
    items[i] = copy;
  }

  void RemoveAt(UINT i) {
    if (i >= count) return;
    DestroyItems(i, 1);
    --count;
    std::memmove(static_cast<void *>(items + i), items + i + 1, (count - i) * sizeof(T));
    if (count % 4 == 0) Reallocate(count);
  }

  // Removes the first element equal (bytewise) to the item; nothing when absent.
  void RemoveItem(const T &item) {
    for (UINT i = 0; i < count; ++i) {
      if (std::memcmp(&items[i], &item, sizeof(T)) == 0) {
        RemoveAt(i);
        return;
      }
    }
  }

  // Index of the first element equal (bytewise) to the item, or -1.
  int Find(const T &item) const {
    for (UINT i = 0; i < count; ++i)
      if (std::memcmp(&items[i], &item, sizeof(T)) == 0) return static_cast<int>(i);
    return -1;
  }

  // Appends the item: the count grows by one, the room by half as much again when full.
  tArr &Add(const T &item) {
    T copy = item;  // the item may live inside this array
    UINT n = count + 1;
    if (n > room) Reallocate(n < 8 ? 8 : n + n / 2);
    ConstructItems(count, 1);
    count = n;
    items[n - 1] = copy;
    return *this;
  }

  // Element i, growing to i + count/2 + 31 elements first when i is past the end and
  // calling init on each new element in index order.
  T *At(UINT i, void (*init)(T *)) {
    if (i >= count) {
      UINT old = count;
      SetSize(i + old / 2 + 31);
      if (init)
        for (UINT k = old; k < count; ++k) init(&items[k]);
    }
    return &items[i];
  }

  // For owners that keep their own count of used elements: raises it and answers the
  // address of the new last used element (not initialised).
  T *Append(UINT &used) {
    UINT u = ++used;
    if (u > count) SetSize(u + count / 2 + 31);
    return &items[u - 1];
  }

  // ---- text members of wide-character arrays (indexes and lengths in characters;
  // a length of -1 is the whole text up to its closing zero) ----
  int WriteText(int i, const WCHAR *text, int n)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::WriteText(*this, i, text, n);
  }
  int PutText(int i, const WCHAR *text, int n)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::PutText(*this, i, text, n);
  }
  int PutNarrowText(int i, const char *text, int n)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::PutNarrowText(*this, i, text, n);
  }
  int WriteChar(int i, WCHAR c)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::WriteChar(*this, i, c);
  }
  int WriteCharA(int i, char c)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::WriteCharA(*this, i, c);
  }
  int Fill(int start, int end, WCHAR c)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::Fill(*this, start, end, c);
  }
  int Reserve(int i, int n)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::Reserve(*this, i, n);
  }
  void Assign(const WCHAR *text, int n)
    requires std::same_as<T, WCHAR>
  {
    tArrText<T>::Assign(*this, text, n);
  }
  int FormatAt(int i, const WCHAR *format, ...)
    requires std::same_as<T, WCHAR>
  {
    SetSize(i > 0 ? static_cast<UINT>(i) + 256 : 256);
    va_list args;
    va_start(args, format);
    int end = tArrText<T>::FormatAtV(*this, i, format, args);
    va_end(args);
    return end;
  }
  int FormatAtV(int i, const WCHAR *format, va_list args)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::FormatAtV(*this, i, format, args);
  }
  // printf-style from index 0: the array first grows to the format's length + 4096
  // characters, and again while the text does not fit. The length written.
  int Format(const WCHAR *format, ...)
    requires std::same_as<T, WCHAR>
  {
    SetSize(static_cast<UINT>(StrLenW(format)) + 4096);
    va_list args;
    va_start(args, format);
    int end = tArrText<T>::FormatAtV(*this, 0, format, args);
    va_end(args);
    return end;
  }
  int Printf(const WCHAR *format, ...)
    requires std::same_as<T, WCHAR>
  {
    SetSize(256);
    va_list args;
    va_start(args, format);
    int end = tArrText<T>::FormatAtV(*this, 0, format, args);
    va_end(args);
    return end;
  }
  int ReplaceAll(const WCHAR *search, const WCHAR *replacement, int n)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::ReplaceAll(*this, search, replacement, n);
  }
  // The format with its placeholders filled from the parameters, from index 0; the
  // length in characters (format/printparam.cpp).
  int FormatParams(const WCHAR *format, const CPrintParam &params)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::FormatParams(*this, format, params);
  }
  // One parameter at index i in the placeholder's format; the new end index.
  int WriteParam(int i, const PLACEHOLDER_STATE &state, const PRINT_PARAM &param)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::WriteParam(*this, i, state, param);
  }
  // The replacement step under ReplaceAll: the text ends at textLength.
  int ReplaceText(int textLength, const WCHAR *search, const WCHAR *replacement, int n, int *newLength)
    requires std::same_as<T, WCHAR>
  {
    return tArrText<T>::ReplaceText(*this, textLength, search, replacement, n, newLength);
  }

  // ---- members of byte arrays ----
  int Write(int i, const void *data, int n)
    requires std::same_as<T, char>
  {
    return tArrText<T>::Write(*this, i, data, n);
  }
  int WriteStr(int i, const char *text, int n)
    requires std::same_as<T, char>
  {
    return tArrText<T>::WriteStr(*this, i, text, n);
  }
  int WriteStrW(int i, const WCHAR *text, int n)
    requires std::same_as<T, char>
  {
    return tArrText<T>::WriteStrW(*this, i, text, n);
  }
  int Printf(int i, const char *format, ...)
    requires std::same_as<T, char>
  {
    va_list args;
    va_start(args, format);
    int end = tArrText<T>::PrintfV(*this, i, format, args);
    va_end(args);
    return end;
  }

  // Inserts n values at index i (past the end: appended); the index they went to.
  UINT InsertRange(UINT i, const T *values, UINT n) {
    UINT old = count;
    if (i > old) i = old;
    if (!n) return i;
    SetSize(old + n);
    std::memmove(static_cast<void *>(items + i + n), items + i, (old - i) * sizeof(T));
    std::memcpy(static_cast<void *>(items + i), values, n * sizeof(T));
    return i;
  }

  // Copies n records in at index i; an array too short grows to i + n plus half its count.
  // The index after the last record written.
  UINT WriteRecords(UINT i, const T *records, UINT n) {
    if (count < i + n) SetSize(i + n + count / 2);
    if (n) std::memcpy(static_cast<void *>(items + i), records, n * sizeof(T));
    return i + n;
  }

  // The set operations below compare with `compare` (equal at 0) and search linearly.
  // out = the elements of this array that the other lacks, in this array's order.
  UINT Subtract(const tArr &other, tArr *out, int (*compare)(const void *, const void *)) const {
    return Difference(*this, other, out, compare);
  }
  // out = the elements of the other array that this one lacks, in the other's order.
  UINT SubtractFrom(const tArr &other, tArr *out, int (*compare)(const void *, const void *)) const {
    return Difference(other, *this, out, compare);
  }

  // Exchanges buffers and counts with another array of the same type.
  void Swap(tArr &other) {
    std::swap(items, other.items);
    std::swap(count, other.count);
    std::swap(room, other.room);
  }

 protected:
  virtual void ConstructItems(UINT, UINT) {}
  virtual void DestroyItems(UINT, UINT) {}

  static UINT Difference(const tArr &from, const tArr &without, tArr *out,
                         int (*compare)(const void *, const void *)) {
    out->SetSize(from.count);
    UINT found = 0;
    for (UINT i = 0; i < from.count; ++i) {
      bool present = false;
      for (UINT k = 0; k < without.count && !present; ++k) present = compare(&from.items[i], &without.items[k]) == 0;
      if (!present) out->items[found++] = from.items[i];
    }
    out->SetSize(found);
    return found;
  }

  // The buffer to exactly n elements (freed at 0); the count is the caller's.
  void Reallocate(UINT n) {
    items = static_cast<T *>(ContainerRealloc(items, n, sizeof(T)));
    room = n;
  }

  UINT count = 0;
  T *items = nullptr;
  UINT room = 0;
};

// One text in a wide-character array: its characters followed by the closing zero.
class String : public tArr<WCHAR> {
 public:
  const WCHAR *Text() const { return items ? items : g_emptyText; }
};

// A stack on tArr: the count is the number of pushed items; room grows to
// (n + 511) rounded down to 256. The array is a private base, so that nothing but the
// stack's own members can change its buffer.
template <class T>
class tStack : private tArr<T> {
  using Base = tArr<T>;

 public:
  explicit tStack(const T &defaultItem = T{}) : defaultItem(defaultItem) {}

  using Base::Count;
  using Base::operator[];

  tStack &Push(const T &item) {
    T copy = item;
    UINT n = this->count + 1;
    if (n > this->room) this->Reallocate((n + 511) / 256 * 256);
    this->count = n;
    this->items[n - 1] = copy;
    return *this;
  }

  T *Top() { return this->count ? &this->items[this->count - 1] : &defaultItem; }

  // Takes the last pushed item off; false on an empty stack. The room stays.
  bool Pop(T *item = nullptr) {
    if (!this->count) return false;
    --this->count;
    if (item) *item = this->items[this->count];
    return true;
  }

  // Empties the stack and gives its room back.
  void RemoveAll() { Base::RemoveAll(); }

  UINT Capacity() const { return this->room; }

 private:
  T defaultItem;
};

// An array of owned wide strings: each element points into the string block, to the
// module's shared empty text, or to a copy from the module's default allocator.
template <class G>
class tStrArray : public tArr<const G *> {
  static_assert(std::is_same_v<G, WCHAR>);

 public:
  tStrArray() = default;
  ~tStrArray() override {
    for (UINT i = 0; i < this->count; ++i) FreeString(this->items[i]);
    FreeBlock();
  }

  // Appends a copy of the text (n = -1: whole); the empty text is shared, not copied.
  UINT AddString(const G *text, int n = -1);
  // Replaces element i (the old one is freed); nothing for an index past the end.
  void SetString(UINT i, const G *text, int n = -1);
  void RemoveString(UINT i);
  // Inserts a copy of the text (AllocString) at i, at the end for an index past it; 1.
  int InsertAt(UINT i, const G *text);
  const G *GetString(UINT i) const { return i < this->count ? this->items[i] : g_emptyText; }

  // Takes over a block of zero-closed strings (from the default allocator) and points
  // one element at each; the previous contents are freed.
  void SetBlock(G *block, UINT length);

  // A copy of the text (null: the empty text) with its closing zero, from the class
  // library's allocator; always a block of its own.
  static G *AllocString(const G *text);
  // Shrinking frees the dropped strings from the last down (shrinking to 0 also frees the
  // block); growing fills the new rows with the shared empty string. The new count.
  UINT SetSize(UINT n);
  // 0 when the row holds an equal text (nothing changes); otherwise the old string is freed,
  // missing rows up to this one get the shared empty string, a copy of the text is stored
  // and 1 is returned.
  int SetAt(UINT row, const G *text);
  // The sorted mark: cleared by every change above.
  bool Sorted() const { return reserved != 0; }
  void SetSorted(bool sorted) { reserved = sorted ? 1 : 0; }

 protected:
  bool InBlock(const G *s) const { return block && s >= block && s < block + blockLength; }
  void FreeString(const G *s);
  void FreeBlock();

  G *block = nullptr;
  UINT blockLength = 0;
  DWORD reserved = 0;
};

class CStrArray : public tStrArray<WCHAR> {};

template <>
struct tArrText<WCHAR> {
  using A = tArr<WCHAR>;
  static int WriteText(A &a, int i, const WCHAR *text, int n);
  static int PutText(A &a, int i, const WCHAR *text, int n);
  static int PutNarrowText(A &a, int i, const char *text, int n);
  static int WriteChar(A &a, int i, WCHAR c);
  static int WriteCharA(A &a, int i, char c);
  static int Fill(A &a, int start, int end, WCHAR c);
  static int Reserve(A &a, int i, int n);
  static void Assign(A &a, const WCHAR *text, int n);
  static int FormatAtV(A &a, int i, const WCHAR *format, va_list args);
  static int ReplaceAll(A &a, const WCHAR *search, const WCHAR *replacement, int n);
  static int ReplaceText(A &a, int textLength, const WCHAR *search, const WCHAR *replacement, int n, int *newLength);
  static int FormatParams(A &a, const WCHAR *format, const CPrintParam &params);
  static int WriteParam(A &a, int i, const PLACEHOLDER_STATE &state, const PRINT_PARAM &param);
};

template <>
struct tArrText<char> {
  using A = tArr<char>;
  static int Write(A &a, int i, const void *data, int n);
  static int WriteStr(A &a, int i, const char *text, int n);
  static int WriteStrW(A &a, int i, const WCHAR *text, int n);
  static int PrintfV(A &a, int i, const char *format, va_list args);
};

// The string array is built once, in the library.
extern template class tStrArray<WCHAR>;
