// The learned word list.
#include "learned.h"

#include <algorithm>
#include "objects/alloc.h"

namespace {
template <class V>
typename V::const_iterator Lower(const V &v, const std::u16string &text) {
  // Needs a list sorted by text. It gives the first item not less than the text, so callers must
  // still compare for equality.
  return std::lower_bound(v.begin(), v.end(), text, [](const auto &item, const std::u16string &t) { return item.text < t; });
}
}  // namespace

void CLearnedWordList::Load(ITerminologyLearning *provider) {
  ULONG count = 0;
  if (!provider || FAILED(provider->GetCount(&count))) return;
  iMallocHeap *heap = new iMallocHeap;
  learned.clear();
  // The cap of 1,048,576 items keeps a huge reported count from reserving that much at once; the
  // list can still grow past it.
  learned.reserve(std::min<ULONG>(count, 1u << 20));
  for (ULONG i = 0; i < count; ++i) {
    LEARN_TERM_ITEM item{};
    item.size = sizeof(LEARN_TERM_ITEM);
    item.mask = 3;
    if (FAILED(provider->GetEntry(i, heap, &item))) continue;
    // The mask is read again after the call: an item without bit 2 is kept with value 0.
    if ((item.mask & 1) && item.text) learned.push_back(ITEM{item.text, (item.mask & 2) ? (item.value & 7) : 0});
    if (item.text) heap->Free(item.text);
  }
  heap->Release();
  // Lower searches by halving and relies on this order.
  std::stable_sort(learned.begin(), learned.end(), [](const ITEM &a, const ITEM &b) { return a.text < b.text; });
}

size_t CLearnedWordList::Count(const std::u16string &text) {
  auto at = Lower(seen, text);
  // Taken as an index because insert invalidates the iterator.
  const size_t p = static_cast<size_t>(at - seen.begin());
  if (at != seen.end() && at->text == text)
    ++seen[p].value;
  else
    seen.insert(seen.begin() + static_cast<std::ptrdiff_t>(p), ITEM{text, 1});
  return p;
}

int CLearnedWordList::Accept(const std::u16string &text, int kind) {
  Count(text);
  auto at = Lower(learned, text);
  if (at == learned.end() || at->text != text) return 1;
  const DWORD f = at->value;
  switch (kind) {
    // Kinds 3 and 4 also need bit 4 clear. Value 3 drops kinds 3 and 5, value 7 drops kind 5
    // alone, value 1 drops kinds 4 and 6.
    case 3: return (f & 1) && (f & 2) && !(f & 4) ? 0 : 1;
    case 4: return (f & 1) && !(f & 2) && !(f & 4) ? 0 : 1;
    case 5: return (f & 1) && (f & 2) ? 0 : 1;
    case 6: return (f & 1) && !(f & 2) ? 0 : 1;
    default: return 1;
  }
}

ULONG CLearnedWordList::SeenCountOf(const std::u16string &text) const {
  auto at = Lower(seen, text);
  return at != seen.end() && at->text == text ? at->value : 0;
}

void CLearnedWordList::Report(IUnknown *provider) const {
  ITerminologyLearning *learning = nullptr;
  if (!provider || FAILED(provider->QueryInterface(IID_ITerminologyLearning, reinterpret_cast<void **>(&learning))) ||
      !learning)
    return;
  std::vector<const WCHAR *> texts;
  std::vector<ULONG> counts;
  // The pointers refer to the strings in seen, which stays unchanged until ReportCounts returns.
  for (const ITEM &i : seen) {
    texts.push_back(i.text.c_str());
    counts.push_back(i.value);
  }
  learning->ReportCounts(texts.data(), counts.data(), static_cast<ULONG>(texts.size()));
  learning->Release();
}
