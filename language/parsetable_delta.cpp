// IParserDelta of the parse table: where two texts differ, by characters or by word runs
// of the language's classes, as records in the caller's allocator.
#include <new>
#include <vector>
#include "delta.h"
#include "parsetable.h"

namespace {
using qvdelta::CSequence;

// Word runs of one text with the language's classes; the word counter grows as with
// every classification.
HRESULT WordSequence(IParseTable *table, IMalloc *allocator, const WCHAR *text, int length,
                     qvdelta::CWordKeys &keys, CSequence &out) {
  CSplitWords split;
  // An empty text is neither classified nor split, so null text with length 0 never reaches
  // ClassifyText, and Append works from a split that has not been run.
  if (length > 0) {
    std::vector<DWORD> classes(static_cast<size_t>(length) + 4);
    DWORD *words = classes.data();
    ULONG counted = 0;
    HRESULT hr = table->ClassifyText(text, length, allocator, &words, &counted);
    if (FAILED(hr)) return hr;
    split.Split(classes.data(), static_cast<ULONG>(length));
  }
  // Compare passes the same keys object for both texts, because equal words must get equal keys
  // for the two sequences to be comparable.
  keys.Append(text, split.Runs(), split.Count(), out);
  return S_OK;
}

// Turns a range of sequence elements into a character range. The offset just past the last element
// is read as well, so offsets needs one more entry than there are elements; an end at or before
// the start gives length 0.
DELTA_ITEM Item(DWORD kind, const CSequence &sequence, size_t start, size_t count) {
  DWORD from = sequence.offsets[start];
  DWORD to = sequence.offsets[start + count];
  return {kind, 0, 0, from, to > from ? to - from : 0};
}

// A replaced stretch yields two records, the deletion first. A range with startA 2, countA 1,
// startB 2 and countB 1 gives a deleted record placed in the first text and an inserted one placed
// in the second.
HRESULT Records(const std::vector<qvdelta::DIFF_ELEMENT> &ranges, const CSequence &one, const CSequence &two,
                IMalloc *allocator, DELTA_ITEM **items, ULONG *count) {
  std::vector<DELTA_ITEM> made;
  made.reserve(ranges.size() * 2);
  for (const auto &r : ranges) {
    if (r.countA) made.push_back(Item(QVDELTA_DELETED, one, r.startA, r.countA));
    if (r.countB) made.push_back(Item(QVDELTA_INSERTED, two, r.startB, r.countB));
  }
  // Equal texts succeed with the null pointer and zero count that Compare has already stored, so
  // the caller has nothing to free.
  if (made.empty()) return S_OK;
  auto *out = static_cast<DELTA_ITEM *>(allocator->Alloc(made.size() * sizeof(DELTA_ITEM)));
  if (!out) return E_OUTOFMEMORY;
  std::copy(made.begin(), made.end(), out);
  *items = out;
  *count = static_cast<ULONG>(made.size());
  return S_OK;
}
}  // namespace

// The outputs are cleared before the other arguments are checked, so those failures leave a null
// list. Records come from the caller's allocator, and the caller frees them there.
HRESULT iParseTable::Compare(DWORD mode, const WCHAR *text1, int length1, const WCHAR *text2, int length2,
                             IMalloc *allocator, DELTA_ITEM **items, ULONG *count) try {
  if (!allocator || !items || !count) return E_POINTER;
  *items = nullptr;
  *count = 0;
  if (mode != QVDELTA_CHARS && mode != QVDELTA_WORDS) return E_FAIL;
  if (length1 < 0 || length2 < 0) return E_INVALIDARG;
  if ((!text1 && length1) || (!text2 && length2)) return E_POINTER;
  CSequence one, two;
  if (mode == QVDELTA_CHARS) {
    qvdelta::CharSequence(text1, static_cast<size_t>(length1), one);
    qvdelta::CharSequence(text2, static_cast<size_t>(length2), two);
  } else {
    qvdelta::CWordKeys keys;
    HRESULT hr = WordSequence(this, allocator, text1, length1, keys, one);
    if (SUCCEEDED(hr)) hr = WordSequence(this, allocator, text2, length2, keys, two);
    if (FAILED(hr)) return hr;
  }
  return Records(qvdelta::Difference(one.keys, two.keys), one, two, allocator, items, count);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
