// Difference markers of consistency findings: the group cache that keeps the texts of
// every reported group, and the comparison of a finding's target text with the other
// texts of its group through the target language object.
#pragma once
#include <cstdint>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include "objects/seqpool.h"

class CDeltaGroupCache {
 public:
  struct _ITEM {
    const WCHAR *text;
    int32_t group;
  };

  CDeltaGroupCache() = default;
  CDeltaGroupCache(const CDeltaGroupCache &) = delete;
  CDeltaGroupCache &operator=(const CDeltaGroupCache &) = delete;

  void Add(int32_t group, const WCHAR *text, UINT length);
  void Add(int32_t group, const WCHAR *text);
  void Sort();
  UINT Count(int32_t group) const;
  // The texts of the group in item order; how many were found.
  UINT Find(int32_t group, std::vector<const WCHAR *> &texts) const;
  void Clear();
  bool IsSorted() const { return sorted; }
  UINT Size() const { return static_cast<UINT>(items.size()); }

 private:
  tSeqPool<WCHAR> pool;
  std::vector<_ITEM> items;
  bool sorted = false;
};

// The check code's answer for a consistency finding: the differences between the
// segment's target text and the texts of the finding's group as markers of the record.
// E_INVALIDARG for a missing or short segment record or a missing finding; S_FALSE when
// the finding lacks the group, the allocator or the group source, or there is no
// language object; S_OK otherwise (flag 0x200000 and the markers when there are any).
HRESULT MarkGroupDifferences(IParseTable *language, CDeltaGroupCache &cache, SEGMENT_DATA *data, ERROR_INFO *info);
