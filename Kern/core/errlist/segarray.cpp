// The segment set of the segment views.
#include "segarray.h"

#include <algorithm>
#include <cstring>
#include "objects/strings.h"

namespace {

// Gathers segments with their texts and class words and finds the stretches where the texts
// differ. The request constructor, AddSegment and AddNeighbours fill the items; Sort must follow
// the last of them, because it orders the items and then has ComputeDifferences write the runs
// into one shared array that each side addresses by start and count. Paths are interned, so other
// code tests them for equality by pointer, while ComparePaths reads the characters to get an order
// that does not depend on memory addresses.
int ComparePaths(const WCHAR *a, const WCHAR *b) {
  if (a == b) return 0;
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

template <class T>
void ReleaseAndClear(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

CSegmentArray::CSegmentArray(IMalloc *alloc) : allocator(alloc) {
  if (allocator) allocator->AddRef();
}

CSegmentArray::CSegmentArray(const DISPLAY_REQUEST &given, IMalloc *alloc) : CSegmentArray(alloc) {
  // The structure is copied but what it points to is not, and Clear reads request.entry again, so
  // the caller must keep those objects alive as long as the set.
  request = given;
  hasRequest = true;
  SetLanguages(given.sourceLanguage, given.targetLanguage);
  entryPath = paths.Add(given.entry && given.entry->sourceFile ? given.entry->sourceFile : u"");
  if (!given.segment) return;
  const SEGMENT_DATA &s = *given.segment;
  _ITEM item{};
  item.segment = static_cast<int32_t>(s.index);
  item.file = entryPath;
  // The final 0 marks the side as not owned, so FreeSide leaves the caller's text and class words
  // alone.
  item.source = SIDE{s.source, const_cast<DWORD *>(s.sourceClasses), static_cast<int>(s.sourceLength), 0, 0, 0};
  item.target = SIDE{s.target, const_cast<DWORD *>(s.targetClasses), static_cast<int>(s.targetLength), 0, 0, 0};
  Append(item);
}

CSegmentArray::~CSegmentArray() {
  // Has to run before the allocator is released, because FreeSide returns the blocks through it.
  Clear();
  ReleaseAndClear(allocator);
  ReleaseAndClear(sourceLanguage);
  ReleaseAndClear(targetLanguage);
}

void CSegmentArray::SetLanguages(IParseTable *source, IParseTable *target) {
  // The new objects are counted before the old ones are released, so setting the same object again
  // cannot destroy it in between.
  if (source) source->AddRef();
  if (target) target->AddRef();
  ReleaseAndClear(sourceLanguage);
  ReleaseAndClear(targetLanguage);
  sourceLanguage = source;
  targetLanguage = target;
}

void CSegmentArray::FreeSide(SIDE &side) {
  if ((side.owned & 1) && allocator) {
    if (side.text) allocator->Free(const_cast<WCHAR *>(side.text));
    if (side.classes) allocator->Free(side.classes);
  }
  // Resetting the whole side drops the owned bit too, so a second call frees nothing.
  side = SIDE{};
}

void CSegmentArray::Clear() {
  for (_ITEM &item : items) {
    FreeSide(item.source);
    FreeSide(item.target);
  }
  items.clear();
  present.clear();
  deltas.clear();
  paths.Clear(false);
  // The interned path came from the pool that was just cleared, so it has to be interned again
  // before IsEntrySegment compares against it.
  entryPath = hasRequest ? paths.Add(request.entry && request.entry->sourceFile ? request.entry->sourceFile : u"")
                         : nullptr;
}

bool CSegmentArray::IsEntrySegment(UINT index) const {
  const _ITEM *item = Item(index);
  if (!item || !hasRequest || !request.segment) return false;
  if (item->segment != static_cast<int32_t>(request.segment->index)) return false;
  // Without a known entry path the segment number alone decides; otherwise the interned pointers
  // must match.
  return !entryPath || !*entryPath || item->file == entryPath;
}

// Copies the text and finds class words for it. It fails only when the text cannot be copied; a
// side without class words still counts as made. The owned bit is set first, so the caller can
// pass even a half-made side to FreeSide.
bool CSegmentArray::MakeSide(SIDE &side, const WCHAR *text, uint32_t length, const DWORD *given,
                             IParseTable *language) {
  side = SIDE{};
  side.owned = 1;
  if (!allocator) return false;
  if (!text) text = u"";
  // One character more than the length is reserved for the terminator: a text of 5 takes 6. The
  // length is widened before the addition, so it cannot wrap in 32 bits on a 64-bit build.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
  if (!copy) return false;
  std::memcpy(copy, text, length * sizeof(WCHAR));
  copy[length] = 0;
  side.text = copy;
  side.length = static_cast<int>(length);
  // Given class words are kept unless they hold only untranslatable marks (or nothing):
  // then the language object classifies and the marks are added back.
  bool onlyMarks = true, anyValue = false;
  for (uint32_t k = 0; given && k < length; ++k) {
    if (!given[k]) continue;
    anyValue = true;
    if (!(given[k] & SEGCHAR_UNTRANSLATABLE)) onlyMarks = false;
  }
  // A single nonzero word without the untranslatable bit is enough to keep all the given words and
  // skip the language object.
  if (given && anyValue && !onlyMarks) {
    auto *classes = static_cast<DWORD *>(allocator->Alloc((static_cast<size_t>(length) + 1) * sizeof(DWORD)));
    if (classes) {
      std::memcpy(classes, given, length * sizeof(DWORD));
      classes[length] = 0;
    }
    side.classes = classes;
    return true;
  }
  if (language) {
    DWORD *classes = nullptr;
    ULONG count = 0;
    if (SUCCEEDED(language->ClassifyText(copy, static_cast<int>(length), allocator, &classes, &count)) && classes) {
      if (given && anyValue) {
        // The language object reports its own count, which may differ from the text length, so
        // only the part both arrays cover is merged.
        const uint32_t shorter = std::min<uint32_t>(length, count);
        for (uint32_t k = 0; k < shorter; ++k) classes[k] |= given[k] & SEGCHAR_UNTRANSLATABLE;
      }
      side.classes = classes;
    } else if (classes) {
      allocator->Free(classes);
    }
  }
  return true;
}

void CSegmentArray::Append(const _ITEM &item) {
  items.push_back(item);
  present.insert(CItemKey{item.segment, item.file});
}

void CSegmentArray::AddSegment(const SEGMENT_DATA *segment, const ERROR_INFO *info) {
  if (!segment) return;
  const WCHAR *file = paths.Empty();
  if (info && (info->flags & ERRINFO_SOURCEFILE) && info->sourceFile) {
    file = paths.Add(info->sourceFile);
    // The lookup is made only when the path is known, because a segment number alone does not tell
    // documents apart.
    if (present.count(CItemKey{static_cast<int32_t>(segment->index), file})) return;
  }
  _ITEM item{};
  item.segment = static_cast<int32_t>(segment->index);
  item.file = file;
  // A missing text is given length 0 whatever the record says, so MakeSide stores an empty string
  // and reads nothing.
  if (!MakeSide(item.source, segment->source, segment->source ? segment->sourceLength : 0, segment->sourceClasses,
                sourceLanguage) ||
      !MakeSide(item.target, segment->target, segment->target ? segment->targetLength : 0, segment->targetClasses,
                targetLanguage)) {
    FreeSide(item.source);
    FreeSide(item.target);
    return;
  }
  Append(item);
  flags |= kNotSorted;
}

HRESULT CSegmentArray::AddNeighbours(IUnknown *object, int32_t segment) {
  HRESULT last = E_FAIL;
  IImportFilter *filter = nullptr;
  if (!object || !allocator ||
      FAILED(object->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter))) || !filter)
    return E_NOINTERFACE;
  // For segment 0 the first index is -1 and is skipped, then segment 1 is read and its answer is
  // returned.
  for (int32_t index : {segment - 1, segment + 1}) {
    if (index < 0) {
      last = E_INVALIDARG;
      continue;
    }
    WCHAR *source = nullptr, *target = nullptr;
    DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
    last = filter->GetSegment(static_cast<ULONG>(index), allocator, &source, &sourceMarks, &target, &targetMarks);
    // Success codes other than S_OK also count as no segment, and blocks the filter has already
    // handed out are freed here.
    if (last != S_OK) {
      for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                          static_cast<void *>(targetMarks)})
        if (block) allocator->Free(block);
      continue;
    }
    _ITEM item{};
    item.segment = index;
    item.file = entryPath ? entryPath : paths.Empty();
    // The blocks came from the set's allocator, so the side is marked owned. The filter gives no
    // lengths, so they are measured up to the terminator.
    item.source = SIDE{source ? source : nullptr, sourceMarks, static_cast<int>(StrLenW(source)), 0, 0, 1};
    item.target = SIDE{target ? target : nullptr, targetMarks, static_cast<int>(StrLenW(target)), 0, 0, 1};
    Append(item);
    flags |= kNotSorted;
  }
  filter->Release();
  // The flag is cleared even when neither read gave a segment; a later Sort computes runs only
  // after SetComputeDifferences(true).
  flags &= ~kComputeDifferences;
  return last;
}

void CSegmentArray::ComputeDifferences(bool target) {
  IParseTable *language = target ? targetLanguage : sourceLanguage;
  IParserDelta *delta = nullptr;
  if (!language || FAILED(language->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(&delta))) || !delta)
    return;
  // Each text is compared with each other one, so the cap bounds the work: 30 items make 30 * 29 =
  // 870 comparisons per side.
  const UINT n = std::min<UINT>(Count(), kDifferenceItems);
  std::vector<unsigned char> differs;
  for (UINT i = 0; i < n; ++i) {
    SIDE &side = target ? items[i].target : items[i].source;
    side.deltaStart = static_cast<UINT>(deltas.size());
    side.deltaCount = 0;
    if (!side.text || side.length <= 0) continue;
    // One flag per character collects the differences from all the other texts, so overlapping
    // changes merge.
    differs.assign(static_cast<size_t>(side.length), 0);
    for (UINT j = 0; j < n; ++j) {
      if (j == i) continue;
      const SIDE &other = target ? items[j].target : items[j].source;
      ::DELTA_ITEM *records = nullptr;
      ULONG count = 0;
      // The other text is passed as the old one and this side as the new one, so inserted records
      // give positions in this side's text. A failed comparison counts as no difference.
      if (FAILED(delta->Compare(QVDELTA_WORDS, other.text ? other.text : u"", other.text ? other.length : 0,
                                side.text, side.length, allocator, &records, &count)))
        count = 0;
      for (ULONG k = 0; records && k < count; ++k) {
        if (records[k].kind != QVDELTA_INSERTED) continue;
        const size_t from = records[k].start;
        const size_t to = std::min<size_t>(from + records[k].length, differs.size());
        for (size_t c = from; c < to; ++c) differs[c] = 1;
      }
      if (records) allocator->Free(records);
    }
    // Turns the flags into runs: 0 1 1 0 1 gives start 1 length 2, then start 4 length 1.
    for (size_t c = 0; c < differs.size();) {
      if (!differs[c]) {
        ++c;
        continue;
      }
      size_t end = c;
      while (end < differs.size() && differs[end]) ++end;
      deltas.push_back(DELTA_ITEM{2, side.text, static_cast<int32_t>(c), static_cast<int32_t>(end - c)});
      ++side.deltaCount;
      c = end;
    }
  }
  delta->Release();
}

UINT CSegmentArray::Sort() {
  // Sorting comes before the comparison because only the first kDifferenceItems items get runs,
  // and the order decides which those are.
  std::sort(items.begin(), items.end(), [](const _ITEM &a, const _ITEM &b) {
    if (a.segment != b.segment) return a.segment < b.segment;
    return ComparePaths(a.file, b.file) < 0;
  });
  if (flags & kComputeDifferences) {
    // Emptied once for both passes: the target runs are appended behind the source runs, and the
    // starts stored in the source sides must stay right.
    deltas.clear();
    ComputeDifferences(false);
    ComputeDifferences(true);
  }
  flags &= ~kNotSorted;
  return Count();
}
