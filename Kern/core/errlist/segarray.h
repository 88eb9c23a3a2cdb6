// The segment set that the source and target segment views show: the finding's own
// segment, its neighbours or the other members of its error group (or one segment per
// selected finding), each side with its per-character class words, sorted, with the runs
// where each text differs from the others.
#pragma once
#include <functional>
#include <unordered_set>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/language.h>
#include "errlist.h"
#include "objects/strpool.h"

// What one finding's views are drawn from: its segment (texts and class words), the finding,
// the main window, the language objects and the marks of the re-check. Nothing is counted.
struct DISPLAY_REQUEST {
  const SEGMENT_DATA *segment;
  const ERROR_ITEM *entry;
  LONG entryIndex;
  IFrameHost *frame;
  IParseTable *sourceLanguage;
  IParseTable *targetLanguage;
  const ERROR_MARK *sourceMarks;
  UINT sourceMarkCount;
  const ERROR_MARK *targetMarks;
  UINT targetMarkCount;
};

class CSegmentArray {
 public:
  struct SIDE {
    const WCHAR *text;
    DWORD *classes;  // one class word per character; may be null
    int length;
    UINT deltaStart;
    UINT deltaCount;
    DWORD owned;  // 0x1: text and classes were allocated for the set
  };
  struct _ITEM {
    int32_t segment;  // -1 when empty
    const WCHAR *file;  // interned document path, empty when unknown
    SIDE source;
    SIDE target;
  };
  // A stretch where a side's text differs from another segment's (kind 2).
  struct DELTA_ITEM {
    int32_t kind;
    const WCHAR *text;
    int32_t start;
    int32_t length;
  };
  enum : DWORD { kComputeDifferences = 0x1, kNotSorted = 0x2 };
  // At most this many items get difference runs.
  static constexpr UINT kDifferenceItems = 30;

  // An empty set.
  explicit CSegmentArray(IMalloc *allocator);
  // The set of one finding: its own segment first, taken over as it is (not owned).
  CSegmentArray(const DISPLAY_REQUEST &request, IMalloc *allocator);
  ~CSegmentArray();
  CSegmentArray(const CSegmentArray &) = delete;
  CSegmentArray &operator=(const CSegmentArray &) = delete;

  // A segment record of the group walk or of a selected finding (info may ask for the source
  // path with ERRINFO_SOURCEFILE); nothing when the record is missing or the segment of that
  // document is in the set already.
  void AddSegment(const SEGMENT_DATA *segment, const ERROR_INFO *info);
  // The segments before and after, read through the import filter; the answer of the
  // second read. Difference runs are not computed afterwards.
  HRESULT AddNeighbours(IUnknown *importFilter, int32_t segment);
  void SetLanguages(IParseTable *source, IParseTable *target);
  // Sorts by segment and path and computes the difference runs; the item count.
  UINT Sort();
  UINT Count() const { return static_cast<UINT>(items.size()); }
  const _ITEM *Item(UINT index) const { return index < items.size() ? &items[index] : nullptr; }
  bool IsEntrySegment(UINT index) const;
  const DELTA_ITEM *Delta(UINT index) const { return index < deltas.size() ? &deltas[index] : nullptr; }
  const DISPLAY_REQUEST *Request() const { return hasRequest ? &request : nullptr; }
  IParseTable *SourceLanguage() const { return sourceLanguage; }
  IParseTable *TargetLanguage() const { return targetLanguage; }
  DWORD Flags() const { return flags; }
  void SetComputeDifferences(bool on) { flags = on ? (flags | kComputeDifferences) : (flags & ~kComputeDifferences); }
  void Clear();

 private:
  bool MakeSide(SIDE &side, const WCHAR *text, uint32_t length, const DWORD *given, IParseTable *language);
  void FreeSide(SIDE &side);
  void ComputeDifferences(bool target);
  // Appends an item and notes its segment and document.
  void Append(const _ITEM &item);

  // The segment and interned document path of every item, so that a segment already in the
  // set is found without looking at every item.
  struct CItemKey {
    int32_t segment;
    const WCHAR *file;
    bool operator==(const CItemKey &) const = default;
  };
  struct CItemKeyHash {
    size_t operator()(const CItemKey &k) const {
      return std::hash<const void *>()(k.file) ^ (std::hash<int32_t>()(k.segment) * 0x9E3779B97F4A7C15ull);
    }
  };

  IMalloc *allocator;
  DISPLAY_REQUEST request{};
  bool hasRequest = false;
  IParseTable *sourceLanguage = nullptr;
  IParseTable *targetLanguage = nullptr;
  tStrPool<WCHAR> paths;
  const WCHAR *entryPath = nullptr;  // interned; null without a request
  std::vector<_ITEM> items;
  std::unordered_set<CItemKey, CItemKeyHash> present;
  std::vector<DELTA_ITEM> deltas;
  DWORD flags = kComputeDifferences | kNotSorted;
};
