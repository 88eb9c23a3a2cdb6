// The group cache and the difference markers of consistency findings.
#include "markers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "objects/unk.h"

// ---- CDeltaGroupCache ----

void CDeltaGroupCache::Add(int32_t group, const WCHAR *text, UINT length) {
  // Pooled up to a zero character, as the pooled texts are zero-closed.
  UINT n = 0;
  // Example: length 5 over "ab", a zero and "cd" pools two characters. StrLenW later measures the
  // pooled text, so a stored length that ran past the zero would not match it. A null text leaves
  // n at 0.
  if (text)
    while (n < length && text[n]) ++n;
  items.push_back(_ITEM{pool.AddN(text, n), group});
  // An append can break the group order, so the binary searches in Count and Find are off until
  // Sort runs again.
  sorted = false;
}

void CDeltaGroupCache::Add(int32_t group, const WCHAR *text) {
  items.push_back(_ITEM{pool.AddN(text, text ? static_cast<UINT>(std::char_traits<char16_t>::length(text)) : 0), group});
  sorted = false;
}

void CDeltaGroupCache::Sort() {
  // Stable, so texts of one group keep their insertion order and Find returns the same sequence
  // before and after sorting. Items (7,a), (3,b), (7,c) become (3,b), (7,a), (7,c), and group 7
  // yields a, c either way.
  std::stable_sort(items.begin(), items.end(), [](const _ITEM &a, const _ITEM &b) { return a.group < b.group; });
  sorted = true;
}

UINT CDeltaGroupCache::Count(int32_t group) const {
  if (sorted) {
    // The probe item carries a null text because the comparison looks at the group number alone.
    auto range = std::equal_range(items.begin(), items.end(), _ITEM{nullptr, group},
                                  [](const _ITEM &a, const _ITEM &b) { return a.group < b.group; });
    return static_cast<UINT>(range.second - range.first);
  }
  return static_cast<UINT>(std::count_if(items.begin(), items.end(), [&](const _ITEM &i) { return i.group == group; }));
}

// The vector receives pointers to the pooled texts, not copies. They belong to the cache's pool,
// so the caller must be done with them before Clear.
UINT CDeltaGroupCache::Find(int32_t group, std::vector<const WCHAR *> &texts) const {
  texts.clear();
  texts.reserve(Count(group));
  if (sorted) {
    auto first = std::lower_bound(items.begin(), items.end(), _ITEM{nullptr, group},
                                  [](const _ITEM &a, const _ITEM &b) { return a.group < b.group; });
    for (auto i = first; i != items.end() && i->group == group; ++i) texts.push_back(i->text);
  } else {
    for (const _ITEM &i : items)
      if (i.group == group) texts.push_back(i.text);
  }
  return static_cast<UINT>(texts.size());
}

// Items point into the pool, so both are emptied together; keeping the items alone would leave
// dangling texts.
void CDeltaGroupCache::Clear() {
  items.clear();
  pool.Clear();
  sorted = false;
}

// ---- the difference object ----

namespace {

// Text and map are allocated from the heap of CGroupDelta and have to go back through its Free
// while that heap still exists. map[i] is the position in the given text that transformed
// character i came from.
struct TRANSFORMED {
  WCHAR *text = nullptr;
  DWORD *map = nullptr;
  ULONG length = 0;
};

// Compares one text with the other texts of its group. AddVariant is called for the group's texts
// first, then Mark once with the finding's text; both sides pass through the same Transform, so
// differences of case alone yield no marker. It holds a reference on the language object for its
// lifetime.
class CGroupDelta {
 public:
  explicit CGroupDelta(IParseTable *language) : language(language) {
    language->AddRef();
    // The nothrow form leaves heap null when memory is short. Transform then fails, AddVariant
    // adds nothing and Mark returns without markers.
    heap = new (std::nothrow) iMallocHeap;
  }
  ~CGroupDelta() {
    if (heap) heap->Release();
    language->Release();
  }
  CGroupDelta(const CGroupDelta &) = delete;
  CGroupDelta &operator=(const CGroupDelta &) = delete;

  bool Usable() const { return heap != nullptr; }

  // The lower-case form of text[0..length) with its position map; false when the
  // language object cannot make it.
  bool Transform(const WCHAR *text, UINT length, TRANSFORMED &out) {
    if (!heap || !text) return false;
    IParserTransform *transform = nullptr;
    if (FAILED(language->QueryInterface(IID_IParserTransform, reinterpret_cast<void **>(&transform))) || !transform)
      return false;
    PARSER_TRANSFORM request{};
    request.size = sizeof(request);
    request.flags = 1;
    request.text = text;
    request.length = static_cast<int>(length);
    HRESULT hr = transform->Transform(&request, heap, &out.text, &out.map, &out.length);
    transform->Release();
    if (FAILED(hr) || !out.text) {
      // A failed call may have filled one of the two outputs already, so both are given back and
      // the record is reset.
      Free(out);
      return false;
    }
    return true;
  }
  void Free(TRANSFORMED &t) {
    if (heap && t.text) heap->Free(t.text);
    if (heap && t.map) heap->Free(t.map);
    t = TRANSFORMED{};
  }

  void AddVariant(const WCHAR *text, UINT length) {
    TRANSFORMED t;
    // A text that cannot be transformed is left out, and the comparison goes on with the remaining
    // variants.
    if (!Transform(text, length, t)) return;
    // Offsets are kept instead of pointers, since the buffer may move when a later variant is
    // appended.
    starts.push_back(buffer.size());
    lengths.push_back(t.length);
    buffer.insert(buffer.end(), t.text, t.text + t.length);
    buffer.push_back(0);
    Free(t);
  }
  UINT VariantCount() const { return static_cast<UINT>(starts.size()); }

  // Markers over the places where the text differs from the variants, in positions of
  // the text as given.
  void Mark(const WCHAR *text, UINT length, std::vector<ERROR_MARK> &markers) {
    if (starts.empty()) return;
    TRANSFORMED own;
    if (!Transform(text, length, own)) return;
    IParserDelta *delta = nullptr;
    if (SUCCEEDED(language->QueryInterface(IID_IParserDelta, reinterpret_cast<void **>(&delta))) && delta) {
      for (size_t v = 0; v < starts.size(); ++v) {
        const WCHAR *variant = buffer.data() + starts[v];
        // Variants equal to the text after the transformation have no differences, which also
        // covers the finding's own text when it is among the group's entries.
        if (lengths[v] == own.length && std::memcmp(variant, own.text, own.length * sizeof(WCHAR)) == 0) continue;
        DELTA_ITEM *items = nullptr;
        ULONG count = 0;
        // The finding's text goes in first and the variant second, so deleted items are the
        // stretches of the text that the variant lacks. Their start and length count in the
        // transformed text and are mapped back below.
        if (FAILED(delta->Compare(QVDELTA_WORDS, own.text, static_cast<int>(own.length), variant,
                                  static_cast<int>(lengths[v]), heap, &items, &count)))
          count = 0;
        for (ULONG i = 0; items && i < count; ++i)
          if (items[i].kind == QVDELTA_DELETED)
            markers.push_back(ERROR_MARK{0, static_cast<int32_t>(items[i].start), static_cast<int32_t>(items[i].length)});
        // The item array comes from the heap passed to Compare and is released even when the call
        // failed.
        if (items) heap->Free(items);
      }
      delta->Release();
    }
    // Back to the positions of the text as given.
    const ULONG n = own.length;
    for (ERROR_MARK &m : markers) {
      const ULONG start = static_cast<ULONG>(m.offset), end = start + static_cast<ULONG>(m.length);
      const ULONG newStart = start < n ? own.map[start] : 0;
      // The end is exclusive. At the end of the text there is no map entry for it, so it is one
      // past the source of the last character: with n = 5 and an identity map, start 3 and length
      // 2 give map[4] + 1 = 5, hence offset 3 and length 2.
      ULONG newEnd = end < n ? own.map[end] : (n ? own.map[n - 1] + 1 : newStart);
      if (newEnd < newStart) newEnd = newStart;
      m.offset = static_cast<int32_t>(newStart);
      m.length = static_cast<int32_t>(newEnd - newStart);
    }
    // Members translated alike differ from the text in the same places: one marker each.
    std::sort(markers.begin(), markers.end(), [](const ERROR_MARK &a, const ERROR_MARK &b) {
      return a.offset != b.offset ? a.offset < b.offset : a.length < b.length;
    });
    // unique drops neighbours only, which is why the sort above orders by both offset and length.
    // Markers (3,2), (3,2), (3,4) leave (3,2) and (3,4); overlapping markers are not merged.
    markers.erase(std::unique(markers.begin(), markers.end(),
                              [](const ERROR_MARK &a, const ERROR_MARK &b) {
                                return a.offset == b.offset && a.length == b.length;
                              }),
                  markers.end());
    Free(own);
  }

 private:
  IParseTable *language;
  iMallocHeap *heap = nullptr;
  std::vector<WCHAR> buffer;
  std::vector<size_t> starts;
  std::vector<ULONG> lengths;
};
}  // namespace

HRESULT MarkGroupDifferences(IParseTable *language, CDeltaGroupCache &cache, SEGMENT_DATA *data, ERROR_INFO *info) {
  if (!data || data->size < sizeof(SEGMENT_DATA) || !info) return E_INVALIDARG;
  constexpr uint32_t kNeeded = ERRINFO_GROUP | ERRINFO_ALLOCATOR | ERRINFO_LIST;
  if (info->size < sizeof(ERROR_INFO) || (info->flags & kNeeded) != kNeeded || !info->allocator || !info->list ||
      !language)
    return S_FALSE;
  return Guarded([&]() -> HRESULT {
    CGroupDelta difference(language);
    std::vector<const WCHAR *> texts;
    // Once a group's texts are cached, further findings of that group are served from here without
    // enumerating the error list.
    cache.Find(info->errorGroup, texts);
    for (const WCHAR *text : texts) difference.AddVariant(text, static_cast<UINT>(StrLenW(text)));
    if (texts.empty() && difference.Usable()) {
      IErrorGroupEnum *entries = nullptr;
      if (SUCCEEDED(info->list->QueryInterface(IID_IErrorGroupEnum, reinterpret_cast<void **>(&entries))) && entries) {
        entries->Reset();
        for (;;) {
          // Both records start zeroed with their size set for each step, so nothing from the
          // previous entry is carried over.
          SEGMENT_DATA segment{};
          segment.size = sizeof(segment);
          ERROR_INFO entry{};
          entry.size = sizeof(entry);
          if (entries->Next(info->errorGroup, &segment, &entry) != S_OK) break;
          // The cache pools its own copy of the text and the variant is transformed into the
          // buffer, both before Free gives the entry's records back.
          cache.Add(info->errorGroup, segment.target, segment.target ? segment.targetLength : 0);
          difference.AddVariant(segment.target, segment.targetLength);
          entries->Free(&segment, &entry);
        }
        entries->Release();
        // Done once after the whole enumeration, because each Add above has reset the sorted
        // state.
        cache.Sort();
      }
    }
    std::vector<ERROR_MARK> markers;
    difference.Mark(data->target, data->target ? data->targetLength : 0, markers);
    if (markers.empty()) return S_OK;
    auto *copy = static_cast<ERROR_MARK *>(info->allocator->Alloc(markers.size() * sizeof(ERROR_MARK)));
    // Without memory the finding stays as it was, unmarked, and the call still succeeds.
    if (!copy) return S_OK;
    std::memcpy(copy, markers.data(), markers.size() * sizeof(ERROR_MARK));
    info->targetMarks = copy;
    info->targetMarkCount = static_cast<uint32_t>(markers.size());
    // Set after pointer and count are in place, so the flag does not announce markers that are not
    // there.
    info->flags |= ERRINFO_TARGETMARKS;
    return S_OK;
  });
}
