// Mapping filter style identifiers to document style numbers.
#include "document/docstyles.h"

#include <cstring>

namespace {
// Gives the styles of all import filters one numbering for the document. Keys stay sorted by file,
// index in file and style, the style compared as signed, so 0xFFFFFFFF sorts before 1. MapStyles
// sends identifiers through AddStyle, which finds a known key or stores the filter's record under
// a new number; GetStyle reads it back. One lock guards keys and records.
int CompareKeys(uint32_t fa, uint32_t ia, uint32_t sa, uint32_t fb, uint32_t ib, uint32_t sb) {
  if (fa != fb) return fa < fb ? -1 : 1;
  if (ia != ib) return ia < ib ? -1 : 1;
  int32_t a = static_cast<int32_t>(sa), b = static_cast<int32_t>(sb);
  return a < b ? -1 : a > b ? 1 : 0;
}
}  // namespace

// Binary search; the caller holds the lock. Without a match, at is the insertion place: looking
// for style 5 among 3 and 7 gives 1.
bool CDocumentStyleTable::Find(const KEY &key, size_t *at) const {
  size_t low = 0, high = keys.size();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    const KEY &k = keys[mid];
    int c = CompareKeys(k.file, k.indexInFile, k.style, key.file, key.indexInFile, key.style);
    if (c == 0) {
      *at = mid;
      return true;
    }
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  *at = low;
  return false;
}

uint32_t CDocumentStyleTable::AddStyle(UINT file, UINT indexInFile, uint32_t style, IImportFilterEdit *filter) {
  if (style == 0) return 0;
  KEY key{file, indexInFile, style, 0};
  size_t at = 0;
  {
    std::lock_guard guard(lock);
    if (Find(key, &at)) return keys[at].number;
  }
  if (!filter) return 0;
  SEGMENT_STYLE record;
  std::memset(&record, 0, sizeof(record));
  HRESULT hr;
  try {
    // The filter is asked with the lock free, so a slow one blocks no other thread.
    hr = filter->GetSegmentRecord(style, &record);
  } catch (...) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) return 0;
  std::lock_guard guard(lock);
  // Another thread may have added the key meanwhile.
  if (Find(key, &at)) return keys[at].number;
  try {
    // Room is made before the style gets its number, so the insert below needs no allocation that
    // could fail and leave a number without a key.
    if (keys.size() == keys.capacity()) keys.reserve(keys.size() * 2 + 32);
    key.number = styles.AddStyle(record);
    keys.insert(keys.begin() + static_cast<ptrdiff_t>(at), key);
  } catch (...) {
    return 0;
  }
  return key.number;
}

void CDocumentStyleTable::MapStyles(UINT file, UINT indexInFile, DWORD *array, uint32_t length,
                                    IImportFilterEdit *filter) {
  if (!array) return;
  DWORD previous = 0, previousResult = 0;
  for (uint32_t i = 0; i < length; ++i) {
    DWORD v = array[i];
    if (v == 0) continue;
    // Runs of one style cost one lookup: 5, 5, 0, 5, 7 calls AddStyle twice.
    if (v != previous) {
      previous = v;
      previousResult = AddStyle(file, indexInFile, v, filter);
    }
    array[i] = previousResult;
  }
}

bool CDocumentStyleTable::GetStyle(uint32_t n, SEGMENT_STYLE *out) const {
  std::lock_guard guard(lock);
  // Numbers start at 1, since 0 means no style; a refused number leaves out untouched.
  if (n == 0 || n > styles.Count()) return false;
  out->flags = 0;
  styles.GetStyle(n, out);
  return true;
}

uint32_t CDocumentStyleTable::Count() const {
  std::lock_guard guard(lock);
  return styles.Count();
}
