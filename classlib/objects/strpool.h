// tStrPool: one copy of each distinct string, handed out for every equal request and
// valid until Clear or destruction. Keys are kept sorted in blocks of up to 512 below
// a sorted array of separators, so that a look-up is two binary searches.
#pragma once
#include "objects/alloc.h"
#include "objects/arr.h"

template <class C>
class tStrPool {
 public:
  typedef int (*PFN_COMPARE)(const C *a, const C *b);
  static constexpr UINT kBlockStrings = 512;
  enum : DWORD { kOwnsAllocator = 1, kKeepPointers = 4 };

  // Keep-pointers mode stores the given pointers themselves (owned elsewhere) and
  // never frees them. Without a comparison, texts are ordered by their code units;
  // without an allocator the module's default allocator is used.
  explicit tStrPool(bool keepPointers = false, PFN_COMPARE compare = nullptr, vAlloc *allocator = nullptr);
  tStrPool(const tStrPool &) = delete;
  tStrPool &operator=(const tStrPool &) = delete;
  ~tStrPool();

  const C *Add(const C *text);
  const C *AddN(const C *text, int n);
  // The pooled copy of the first n units of the text (as if they were closed by a zero),
  // or Empty() when that text is not pooled. Allocates nothing with the plain comparison;
  // with a comparison of the caller's, texts up to 255 units are compared from the stack.
  const C *FindN(const C *text, int n) const;
  void Clear(bool keepPointers);

  const C *Empty() const { return empty; }
  UINT BlockCount() const { return blocks.Count(); }
  UINT SeparatorCount() const { return separators.Count(); }
  const C *Separator(UINT k) const { return separators[k]; }
  UINT BlockSize(UINT k) const { return blocks[k]->count; }
  const C *BlockString(UINT k, UINT i) const { return blocks[k]->strings[i]; }

  // An area whose strings the pool never frees one by one (the pool frees the area).
  void SetFixedArea(C *area, UINT length) {
    fixed = area;
    fixedLength = length;
  }

 private:
  struct Block {
    UINT count;
    UINT pad;
    const C *strings[kBlockStrings];
  };
  static_assert(sizeof(Block) == 4104);

  static int Ordinal(const C *a, const C *b);
  static int OrdinalN(const C *key, size_t n, const C *s);
  const C *FindKey(const C *key, size_t n) const;
  const C *Store(const C *key);
  Block *NewBlock();
  void FreeBlock(UINT k);
  void FreeString(const C *s);
  bool InFixed(const C *s) const { return fixed && s >= fixed && s < fixed + fixedLength; }
  static void InsertIn(Block *b, UINT i, const C *s);

  PFN_COMPARE compare;
  DWORD flags;
  vAlloc *allocator;
  tArr<const C *> separators;
  tArr<Block *> blocks;
  const C *empty = nullptr;
  C *fixed = nullptr;
  UINT fixedLength = 0;
};

extern template class tStrPool<WCHAR>;
extern template class tStrPool<char>;

// n wide characters (-1: up to the closing zero) in the ANSI code page, added to an
// 8-bit pool; the stored string. Characters the code page lacks become '?'.
const char *PoolNarrowed(tStrPool<char> &pool, const WCHAR *text, int n);
