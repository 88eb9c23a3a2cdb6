// The pool of unique strings: separators over blocks of sorted pointers.
#include "objects/strpool.h"

#include <cstring>
#include <type_traits>
#include <win32/nls.h>

namespace {
template <class C>
const C *EmptyOf() {
  static const C text[1] = {0};
  return text;
}

template <class C>
size_t Length(const C *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

// Units are compared unsigned, so 8-bit characters from 0x80 up sort above ASCII even where char
// is signed. OrdinalN has to keep the same order, or FindKey would miss strings that Add has
// placed.
template <class C>
int tStrPool<C>::Ordinal(const C *a, const C *b) {
  using U = std::make_unsigned_t<C>;
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<U>(*a) < static_cast<U>(*b) ? -1 : 1;
    if (!*a) return 0;
  }
}

template <class C>
tStrPool<C>::tStrPool(bool keepPointers, PFN_COMPARE cmp, vAlloc *alloc)
    : compare(cmp ? cmp : &Ordinal), flags(keepPointers ? DWORD(kKeepPointers) : DWORD(0)), allocator(alloc ? alloc : DefaultAlloc()) {
  // The empty text is pooled at once, so that a failed look-up can return it. In keep-pointers
  // mode empty stays null.
  if (!keepPointers) empty = Add(EmptyOf<C>());
}

template <class C>
tStrPool<C>::~tStrPool() {
  Clear(true);
}

template <class C>
typename tStrPool<C>::Block *tStrPool<C>::NewBlock() {
  auto *block = static_cast<Block *>(allocator->Realloc(nullptr, sizeof(Block)));
  if (!block) ContainerOutOfMemory();
  // Only the entries below count mean anything; the rest hold this filler until InsertIn sets
  // them.
  std::memset(static_cast<void *>(block), 0xCC, sizeof(Block));
  block->count = 0;
  return block;
}

template <class C>
void tStrPool<C>::FreeString(const C *s) {
  if (!(flags & kKeepPointers) && !InFixed(s)) allocator->Free(const_cast<C *>(s));
}

template <class C>
void tStrPool<C>::FreeBlock(UINT k) {
  Block *b = blocks[k];
  for (UINT i = 0; i < b->count; ++i) FreeString(b->strings[i]);
  FreeString(separators[k]);
  allocator->Free(b);
}

template <class C>
void tStrPool<C>::Clear(bool keepPointers) {
  for (UINT k = 0; k < blocks.Count(); ++k) FreeBlock(k);
  blocks.RemoveAll();
  separators.RemoveAll();
  // The area goes after the blocks, since InFixed needs its bounds while FreeString decides what
  // to free one by one.
  if (fixed) allocator->Free(fixed);
  fixed = nullptr;
  fixedLength = 0;
  empty = nullptr;
  // The mode changes last: the strings above must be freed, or left alone, under the mode they
  // were stored in.
  flags = keepPointers ? (flags | kKeepPointers) : (flags & ~DWORD(kKeepPointers));
}

template <class C>
const C *tStrPool<C>::Store(const C *key) {
  if (flags & kKeepPointers) return key;
  size_t n = Length(key);
  auto *copy = static_cast<C *>(allocator->Realloc(nullptr, (n + 1) * sizeof(C)));
  if (!copy) ContainerOutOfMemory();
  std::memcpy(copy, key, (n + 1) * sizeof(C));
  return copy;
}

// The block must have a free place, that is, count below kBlockStrings; the callers check this or
// make room first.
template <class C>
void tStrPool<C>::InsertIn(Block *b, UINT i, const C *s) {
  std::memmove(&b->strings[i + 1], &b->strings[i], (b->count - i) * sizeof(const C *));
  b->strings[i] = s;
  ++b->count;
}

// The separator k is the smallest string of its group and lies outside the block: blocks[k] holds,
// in order, what sorts between separators[k] and separators[k + 1]. With separators "b" and "m",
// the key "g" gives h = 1 and is looked for in blocks[0]. Both arrays must therefore grow together
// and at the same index.
template <class C>
const C *tStrPool<C>::Add(const C *key) {
  if (!key) key = EmptyOf<C>();
  // The first separator not below the key.
  UINT lo = 0, hi = separators.Count();
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    if (compare(key, separators[mid]) <= 0) hi = mid;
    else lo = mid + 1;
  }
  UINT h = lo;
  if (h < separators.Count() && compare(key, separators[h]) == 0) return separators[h];

  UINT i = 0;
  if (h > 0) {
    Block *b = blocks[h - 1];
    UINT lo2 = 0, hi2 = b->count;
    while (lo2 < hi2) {
      UINT mid = lo2 + (hi2 - lo2) / 2;
      int c = compare(key, b->strings[mid]);
      if (c == 0) return b->strings[mid];
      if (c < 0) hi2 = mid;
      else lo2 = mid + 1;
    }
    i = lo2;
  }

  const C *copy = Store(key);
  if (h == 0) {
    if (blocks.Count() && blocks[0]->count < kBlockStrings) {
      // The new key sorts below everything, so it takes over as separator and the old one becomes
      // the first string of its block.
      InsertIn(blocks[0], 0, separators[0]);
      separators[0] = copy;
    } else {
      blocks.InsertAt(0, NewBlock());
      separators.InsertAt(0, copy);
    }
    return copy;
  }

  Block *b = blocks[h - 1];
  if (b->count < kBlockStrings) {
    InsertIn(b, i, copy);
    return copy;
  }
  // A full block passes its greatest string on: to the next block or to a new one.
  const C *out = copy;
  // With i = kBlockStrings the key is itself the greatest, so it is passed on and the block stays
  // as it is.
  if (i < kBlockStrings) {
    out = b->strings[kBlockStrings - 1];
    --b->count;
    InsertIn(b, i, copy);
  }
  if (h < blocks.Count() && blocks[h]->count < kBlockStrings) {
    // The string passed on sorts below separators[h] and above all of the block before, so it
    // becomes the separator and the old one moves to the front of the block.
    InsertIn(blocks[h], 0, separators[h]);
    separators[h] = out;
  } else {
    blocks.InsertAt(h, NewBlock());
    separators.InsertAt(h, out);
  }
  return copy;
}

template <class C>
const C *tStrPool<C>::AddN(const C *text, int n) {
  if (!text || n < 0) n = 0;
  auto *copy = static_cast<C *>(allocator->Realloc(nullptr, (static_cast<size_t>(n) + 1) * sizeof(C)));
  if (!copy) ContainerOutOfMemory();
  if (n) std::memcpy(copy, text, static_cast<size_t>(n) * sizeof(C));
  // The source need not be closed by a zero; the copy is, as the comparisons in Add rely on it.
  copy[n] = 0;
  // Stored as it is when missing, so that a new text is copied only once.
  DWORD saved = flags;
  flags |= kKeepPointers;
  const C *stored = Add(copy);
  flags = saved;
  // An equal string was already pooled, so the new copy is dropped and the caller gets the pooled
  // one.
  if (stored != copy) allocator->Free(copy);
  return stored;
}

// The first n units of the key, closed by a zero, against a zero-closed text.
template <class C>
int tStrPool<C>::OrdinalN(const C *key, size_t n, const C *s) {
  using U = std::make_unsigned_t<C>;
  for (size_t i = 0; i < n; ++i) {
    if (key[i] != s[i]) return static_cast<U>(key[i]) < static_cast<U>(s[i]) ? -1 : 1;
    if (!key[i]) return 0;
  }
  // All n units matched; if s goes on, the key is its beginning and sorts below it: "ab" against
  // "abc" gives -1, as in Ordinal.
  return s[n] ? -1 : 0;
}

// key: n units, closed by a zero when the caller's comparison is used.
template <class C>
const C *tStrPool<C>::FindKey(const C *key, size_t n) const {
  const bool plain = compare == &Ordinal;
  auto cmp = [&](const C *s) { return plain ? OrdinalN(key, n, s) : compare(key, s); };
  UINT lo = 0, hi = separators.Count();
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    if (cmp(separators[mid]) <= 0) hi = mid;
    else lo = mid + 1;
  }
  if (lo < separators.Count() && cmp(separators[lo]) == 0) return separators[lo];
  // The key sorts below the first separator, or the pool holds nothing, so no block can contain
  // it.
  if (lo == 0) return empty;
  const Block *b = blocks[lo - 1];
  UINT lo2 = 0, hi2 = b->count;
  while (lo2 < hi2) {
    UINT mid = lo2 + (hi2 - lo2) / 2;
    int c = cmp(b->strings[mid]);
    if (c == 0) return b->strings[mid];
    if (c < 0) hi2 = mid;
    else lo2 = mid + 1;
  }
  return empty;
}

template <class C>
const C *tStrPool<C>::FindN(const C *text, int n) const {
  if (!text || n < 0) n = 0;
  // With nothing to compare, text may be null; the static empty text gives the comparison a valid
  // address.
  if (!n) text = EmptyOf<C>();
  const size_t count = static_cast<size_t>(n);
  if (compare == &Ordinal) return FindKey(text, count);
  C small[256];
  C *key = small;
  // 255 units and their zero just fill the array; from 256 on the key needs memory of its own,
  // freed after the search.
  if (count >= 256) {
    key = static_cast<C *>(allocator->Realloc(nullptr, (count + 1) * sizeof(C)));
    if (!key) ContainerOutOfMemory();
  }
  std::memcpy(key, text, count * sizeof(C));
  key[count] = 0;
  const C *found = FindKey(key, count);
  if (key != small) allocator->Free(key);
  return found;
}

// The header declares these two instantiations extern, so their bodies come from here. A pool of
// another character type would need its own line.
template class tStrPool<WCHAR>;
template class tStrPool<char>;

const char *PoolNarrowed(tStrPool<char> &pool, const WCHAR *text, int n) {
  if (!text) n = 0;
  else if (n < 0) n = static_cast<int>(StrLenW(text));
  if (n == 0) return pool.AddN("", 0);
  // The room is asked first, so that no text is ever cut to a fixed buffer.
  int room = WideCharToMultiByte(CP_ACP, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (room <= 0) return pool.AddN("", 0);
  tArr<char> narrow;
  narrow.SetSize(static_cast<UINT>(room));
  int written = WideCharToMultiByte(CP_ACP, 0, text, n, narrow.Items(), room, nullptr, nullptr);
  // Given an explicit length, the conversion writes no closing zero; AddN adds it to the pooled
  // copy.
  return pool.AddN(narrow.Items(), written > 0 ? written : 0);
}
