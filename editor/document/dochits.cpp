// Search hits of a document: the hit list, the filter hits, navigation, replacement of one
// hit or of given ranges as undoable items, hit lists and the find-all of a matcher.
#include "document/dochits.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <interfaces/segmentfilter.h>
#include "document/document.h"
#include "document/segrecord.h"
#include "objects/ask.h"

namespace {
// The end of a range; a length of -1 (or any negative one) reaches to the end of any text.
int64_t EndOf(int32_t start, int32_t length) {
  // The sum is made in 64 bits, so a large start plus length can't overflow, and INT64_MAX stands
  // for an open end that compares greater than any real one.
  return length < 0 ? INT64_MAX : static_cast<int64_t>(start) + length;
}

// Orders by segment number and then by start, which lets the iDo_Replace constructor find overlaps
// by looking at the last kept entry alone.
int CompareEntries(const void *a, const void *b) {
  const auto *x = static_cast<const REPLACE_ENTRY *>(a);
  const auto *y = static_cast<const REPLACE_ENTRY *>(b);
  if (x->position != y->position) return x->position < y->position ? -1 : 1;
  if (x->start != y->start) return x->start < y->start ? -1 : 1;
  return 0;
}

// Null counts as empty, and a negative length means that the text is terminated.
UINT TextLength(const WCHAR *text, int length) {
  if (!text) return 0;
  return length >= 0 ? static_cast<UINT>(length) : static_cast<UINT>(std::char_traits<char16_t>::length(text));
}
}  // namespace

// ---- the hit list ----

void CHitList::Init() {
  // The spare record carries HIT_REPLACED, the flag on which Navigate gives up and which
  // IsCandidate refuses, so it can never pass for a real hit.
  spare = HIT_RECORD{0, 0, 0, 0, 0, 0, HIT_REPLACED};
  items.clear();
  count = current = 0;
}

void CHitList::Destroy() {
  // Swapping with an empty vector gives the memory back, which clear() in Init doesn't do.
  std::vector<HIT_RECORD>().swap(items);
  count = current = 0;
}

// The number of hits is count, not items.size(): slots beyond count are reused before the vector
// grows. Only kind 1 can be navigated to and replaced; other kinds are merely shown.
void CHitList::Push(UINT position, UINT file, UINT index, UINT column, int start, int length, int kind) {
  if (count == items.size()) {
    // Growth is by half plus 32: an empty list asks for 32 records, and a full one of 32 asks for
    // 32 + 16 + 32 = 80.
    if (items.size() == items.capacity()) items.reserve(count + items.capacity() / 2 + 32);
    items.emplace_back();
  }
  items[count++] = HIT_RECORD{file, index, position, column, start, length,
                              kind == 1 ? (HIT_SHOWN | HIT_NAVIGABLE | HIT_REPLACEABLE) : HIT_SHOWN};
}

void CHitList::Swap(CHitList &other) {
  std::swap(spare, other.spare);
  std::swap(count, other.count);
  std::swap(current, other.current);
  items.swap(other.items);
}

void CHitList::CopyHit(HIT_RECORD *out, int flag) const {
  if (!out) return;
  *out = spare;
  out->flags = flag == 0 ? 1 : 0;
}

// The rows must be in ascending order for the binary search. They are compared with hit.position,
// which holds a segment number and not a row index. Null rows hide every hit; the other flags are
// left alone.
void CHitList::MarkRows(const UINT *rows, UINT n) {
  for (UINT i = 0; i < count; ++i) {
    HIT_RECORD &hit = items[i];
    if (rows && std::binary_search(rows, rows + n, hit.position))
      hit.flags |= HIT_SHOWN;
    else
      hit.flags &= ~HIT_SHOWN;
  }
}

// ---- the replacement ----

iDo_Replace *CreateReplacement(iDocument *document, const REPLACE_ENTRY *entries, UINT count) {
  // Copying the entries and their texts can throw. The callers get null instead and then submit
  // nothing.
  try {
    return new iDo_Replace(document, entries, count);
  } catch (...) {
    return nullptr;
  }
}

// Sorts a copy of the given ranges, drops the overlapping ones and takes over the texts, so the
// caller's array and strings may go once the constructor returns.
iDo_Replace::iDo_Replace(iDocument *document, const REPLACE_ENTRY *given, UINT count) : document(document) {
  std::vector<REPLACE_ENTRY> sorted(given, given + count);
  QuickSortItems40(sorted.data(), count, CompareEntries);
  for (const REPLACE_ENTRY &range : sorted) {
    // An entry that overlaps the previous kept entry of its segment is left out.
    if (!entries.empty()) {
      // With a kept range from 5 of length 4, ending at 9, an entry starting at 7 is dropped and
      // one starting at 9 is kept. A kept range of length -1 drops all later entries of its
      // segment and column.
      const REPLACE_ENTRY &last = entries.back().range;
      if (last.position == range.position && last.column == range.column &&
          EndOf(last.start, last.length) > range.start)
        continue;
    }
    ENTRY entry;
    entry.range = range;
    entry.range.text = nullptr;  // the entry's own copy stands in
    if (entry.range.start < 0) entry.range.start = 0;
    entry.text = CCodedTextEditor::FromPlain(range.text, TextLength(range.text, -1));
    entries.push_back(std::move(entry));
  }
  document->AddRef();  // last: a constructor that throws holds nothing
}

// Gives back the reference taken at the end of the constructor, which keeps the document alive as
// long as the item exists.
iDo_Replace::~iDo_Replace() { document->Release(); }

HRESULT iDo_Replace::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUndoItem)) {
    *ppv = static_cast<IUndoItem *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Each run exchanges text: an entry writes the text it holds and keeps what was there before. The
// same code therefore replaces on the first run, restores on the second and replaces again on the
// third. Entries whose segment can't be read or written are skipped unchanged, and the run
// succeeds if at least one was written.
HRESULT iDo_Replace::Execute(IUnknown *context) {
  UINT written = 0;
  // Hold is paired with Unhold after the catch block, so nothing in between may return early.
  document->Hold();
  try {
    iMallocHeapCache<4> pool;
    // The entries of each segment and column (of the written column), so that a written
    // entry moves only the ranges that can follow it.
    struct SegmentKey {
      uint32_t file, indexInFile, column;
      bool operator==(const SegmentKey &) const = default;
    };
    struct SegmentHash {
      size_t operator()(const SegmentKey &k) const {
        return std::hash<uint64_t>()((uint64_t{k.file} << 32 | k.indexInFile) * 31 + k.column);
      }
    };
    std::unordered_map<SegmentKey, std::vector<size_t>, SegmentHash> sameSegment;
    // Only indexes are stored. The ranges themselves change during the run, and the loop below has
    // to see their current values.
    for (size_t k = 0; k < entries.size(); ++k) {
      const REPLACE_ENTRY &r = entries[k].range;
      if (r.column == 1) sameSegment[SegmentKey{r.file, r.indexInFile, r.column}].push_back(k);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      ENTRY &entry = entries[i];
      REPLACE_ENTRY &range = entry.range;
      if (range.column != 1) continue;
      SEGMENT_FULL full{};
      if (document->ReadSegmentAt(range.file, range.indexInFile, &pool, &full) != S_OK) continue;
      CCodedTextEditor editor;
      editor.Assign(full.targetText, full.targetMarks, full.targetText ? full.targetLength : 0);
      FreeSegmentRecord(&pool, &full);
      // Both ends inside the current target, whatever the entry asked for.
      const UINT length = editor.Length();
      // For a target of 10 characters, a range from 8 of length 5 is cut to 8..10, and one from 12
      // becomes the empty range 10..10, which appends.
      const UINT start = std::min<UINT>(static_cast<UINT>(std::max(range.start, 0)), length);
      const UINT end = static_cast<UINT>(std::min<int64_t>(std::max<int64_t>(EndOf(range.start, range.length), start), length));
      // The old text and its marks must be copied before the editor changes them, since this copy
      // is what the next run writes back.
      CODED_TEXT replaced = CopyAttributedRange(editor.Coded().text.data(), editor.Coded().marks.data(), length, start, end);
      UINT newEnd = start;
      // The first run has plain text and must preserve the tags inside the range. Later runs hold
      // a coded piece with its own marks, which is put back as it was.
      if (entry.coded)
        editor.ReplaceCoded(start, end, entry.text, &newEnd);
      else
        editor.ReplaceKeepingTags(start, end, entry.text.text.data(), entry.text.Length(), &newEnd);
      const CODED_TEXT &result = editor.Coded();
      // The entry and its neighbours are updated only after a successful write. After a failure
      // the entry still describes the unchanged target.
      if (document->WriteTargetAt(range.file, range.indexInFile, result.text.c_str(), result.marks.data(),
                                  result.Length()) != S_OK)
        continue;
      ++written;
      // Later ranges of the segment move with the new length; this entry now covers what
      // it wrote and keeps what it took out, so that running it again restores it.
      const int64_t delta = static_cast<int64_t>(newEnd - start) - static_cast<int64_t>(end - start);
      for (size_t k : sameSegment[SegmentKey{range.file, range.indexInFile, range.column}]) {
        REPLACE_ENTRY &other = entries[k].range;
        // This compares with the start from before the update below. Ranges that start at or
        // before this one keep their place.
        if (k == i || other.start <= range.start) continue;
        other.start = static_cast<int32_t>(std::max<int64_t>(0, other.start + delta));
      }
      range.start = static_cast<int32_t>(start);
      range.length = static_cast<int32_t>(newEnd - start);
      entry.text = std::move(replaced);
      entry.coded = true;
    }
  } catch (...) {
    // Without memory the entries written so far stand; each keeps what it took out.
  }
  document->Unhold();
  // Without a single written entry the run reports failure and sends no events.
  if (!written) return E_FAIL;
  // The context's broadcaster is preferred, and the document sends the events itself when there is
  // none. TEXTCHANGED carries the number of written entries; on receiving it, OnEvent computes the
  // hits anew.
  IEditorBroadcast *broadcast = Ask<IEditorBroadcast>(context, IID_IEditorBroadcast);
  uint32_t count = written, keepCaret = 1;
  if (broadcast) {
    broadcast->Broadcast(nullptr, EDITEVENT_TEXTCHANGED, &count);
    broadcast->Broadcast(nullptr, EDITEVENT_ROWSCHANGED, &keepCaret);
    broadcast->Release();
  } else {
    document->BroadcastEvent(nullptr, EDITEVENT_TEXTCHANGED, &count);
    document->BroadcastEvent(nullptr, EDITEVENT_ROWSCHANGED, &keepCaret);
  }
  return S_OK;
}

// ---- the document's part ----

HRESULT iDocument::MakeSegmentHit(UINT number, HIT_RECORD *hit) const {
  if (!hit) return E_POINTER;
  UINT file = 0, index = 0;
  if (number >= SegmentTotal() || !ResolveNumber(number, &file, &index)) return E_INVALIDARG;
  *hit = HIT_RECORD{file, index, number, 1, 0, -1, HIT_REPLACED};
  return S_OK;
}

// Takes over the caller's reference: the item is released here whether or not it ran, so the
// caller must not use it afterwards. Without an undo service the item is not executed and the
// result is E_NOINTERFACE.
HRESULT iDocument::SubmitReplacement(iDo_Replace *item) {
  if (!item) return E_POINTER;
  HRESULT hr = E_NOINTERFACE;
  if (IUndo *undo = HostService<IUndo>(IID_IUndo)) {
    hr = undo->Do(item);
    undo->Release();
    if (FAILED(hr)) {
      uint32_t none = 0;
      // ReplaceCurrent has already marked its hits as replaced by now. This event, with a count of
      // 0, leads OnEvent to compute the hits again, which drops those marks although no text
      // changed.
      BroadcastEvent(nullptr, EDITEVENT_TEXTCHANGED, &none);
    }
  }
  item->Release();
  return hr;
}

// Rebuilds the hit list from the active filter, searching only the targets of the current rows.
// The list is emptied first, so a missing filter, or one without segment conditions, leaves no
// hits.
void iDocument::ComputeFilterHits() {
  hits.Clear();
  ISegmentFilter *filter = HostService<ISegmentFilter>(IID_ISegmentFilter);
  if (!filter) return;
  UINT kinds = 0;
  if (filter->Prepare(&kinds) != S_OK) {
    filter->Release();
    return;
  }
  if (kinds & FILTERKIND_SEGMENT) {
    // The searching event goes out with 1 before the lock is taken and with 0 after it is given
    // back, also when the search ran out of memory.
    uint32_t running = 1;
    BroadcastEvent(EventsPart(), EDITEVENT_SEARCHING, &running);
    lock.Lock();
    try {
      iMallocHeapCache<8> pool;
      for (UINT number : rows) {
        UINT file = 0, index = 0;
        SEGMENT_FULL full{};
        if (!ResolveNumber(number, &file, &index) || ReadSegmentAt(file, index, &pool, &full) != S_OK) continue;
        const int length = full.targetText ? static_cast<int>(full.targetLength) : 0;
        int position = 0, found = 0, kind = 0;
        // Each find lies after the previous one: at most one per character and one more.
        for (int k = 0, cont = 0; k <= length + 1 && full.targetText; ++k, cont = 1) {
          // The first call passes cont 0 to begin a new text, and later calls pass 1 to go on from
          // the last find. The loop bound stops a filter that never reports an end: a target of 3
          // characters gets at most 5 calls.
          if (filter->FindNext(cont, full.targetText, length, &position, &found, &kind) != S_OK) break;
          hits.Push(number, file, index, 1, position, found, kind);
        }
        FreeSegmentRecord(&pool, &full);
      }
    } catch (...) {
    }
    lock.Unlock();
    running = 0;
    BroadcastEvent(EventsPart(), EDITEVENT_SEARCHING, &running);
  }
  filter->Finish();
  filter->Release();
  // Push marks every new hit as shown, so the shown flags are brought in line with the rows here.
  MarkHitRows();
}

namespace {
// Navigation stops only at hits that are navigable, shown by the present rows and not yet
// replaced.
bool IsCandidate(const HIT_RECORD &hit) {
  return (hit.flags & (HIT_REPLACED | HIT_NAVIGABLE | HIT_SHOWN)) == (HIT_NAVIGABLE | HIT_SHOWN);
}
}  // namespace

// Mode 0 counts candidates from the first hit, mode 2 from the last one backwards, and mode 1 from
// the current hit in the direction of the step's sign. The result tells whether the wanted
// candidate was reached; the current hit may be broadcast even when it wasn't.
bool iDocument::Navigate(const EDITEVENT_NAVIGATION &navigation) {
  const UINT n = hits.Count();
  const bool backwards = navigation.mode == 2 || (navigation.mode == 1 && navigation.step < 0);
  // The step is widened before it is negated, because the negative of the smallest int doesn't fit
  // into an int.
  const UINT steps = static_cast<UINT>(navigation.step < 0 ? -static_cast<int64_t>(navigation.step) : navigation.step);
  if (navigation.mode < 0 || navigation.mode > 2) return false;
  UINT from = 0;
  if (navigation.mode == 2) from = n ? n - 1 : 0;
  if (navigation.mode == 1) from = std::min(hits.current, n ? n - 1 : 0);
  // The candidate reached after `steps` candidates were passed; mode 1 wraps around and,
  // backwards, starts with the hit before the current one.
  const UINT target = navigation.mode == 1 && backwards ? steps - 1 : steps;
  int found = -1;
  UINT passed = 0;
  // One round over the list at most, so asking for more steps than there are candidates fails
  // instead of going round again.
  for (UINT k = 0; k < n && found < 0; ++k) {
    UINT i = k;
    if (navigation.mode == 2) i = n - 1 - k;
    // With five candidates and current 2, step 1 passes hit 2 and finds 3, while step -1 has
    // target 0 and starts at (2 + 5 - 1) % 5 = 1. Adding n keeps the unsigned difference from
    // going below zero.
    if (navigation.mode == 1) i = backwards ? (from + n - 1 - k) % n : (from + k) % n;
    // The counter advances only for candidates, because the right side of && isn't evaluated for
    // other hits.
    if (IsCandidate(hits.At(i)) && passed++ == target) found = static_cast<int>(i);
  }
  // When nothing was found, modes 0 and 2 fall back to the first or last hit, and mode 1 stays
  // where it was.
  if (found >= 0)
    hits.current = static_cast<UINT>(found);
  else if (navigation.mode == 0)
    hits.current = 0;
  else if (navigation.mode == 2)
    hits.current = n ? n - 1 : 0;
  hits.current = std::min(hits.current, n);
  HIT_RECORD shown = hits.Current();
  if (shown.flags & HIT_REPLACED) return false;
  // In the broadcast copy, position becomes a row and flags becomes the select switch. The stored
  // hit keeps its segment number and flags.
  shown.position = static_cast<uint32_t>(RowOfNumber(shown.position));
  shown.flags = navigation.select ? 1 : 0;
  BroadcastEvent(EventsPart(), EDITEVENT_CURRENTHIT, &shown);
  return found >= 0;
}

// Moves to the requested hit, replaces it or all replaceable hits as one undo item, and then sets
// the current hit so that a following step neither skips a hit nor returns to the replaced place.
// If the first navigation finds nothing, nothing is replaced.
void iDocument::ReplaceCurrent(const EDITEVENT_REPLACE &request) {
  if (!Navigate(request.navigation)) return;
  const UINT n = hits.Count();
  const bool all = (request.flags & REPLACE_ALL) != 0;
  const UINT textLength = TextLength(request.text, request.length);
  // Entries take terminated strings, so a text given with a length needs this terminated copy. A
  // null text becomes empty, which deletes the hit. The copy has to live until CreateReplacement
  // has made its own.
  std::u16string text(request.text ? request.text : u"", textLength);
  std::vector<REPLACE_ENTRY> entries;
  uint32_t lastPosition = 0;
  int32_t lastStart = 0;
  // A single replacement starts at the current hit but goes on to the next replaceable one if that
  // hit doesn't qualify.
  for (UINT i = all ? 0 : hits.current; i < n; ++i) {
    HIT_RECORD &hit = hits.At(i);
    if ((hit.flags & (HIT_REPLACED | HIT_REPLACEABLE)) != HIT_REPLACEABLE) continue;
    if ((request.flags & REPLACE_ONLY_SHOWN) && !(hit.flags & HIT_SHOWN)) continue;
    entries.push_back(REPLACE_ENTRY{hit.file, hit.indexInFile, hit.position, hit.column, hit.start, hit.length, 1,
                                    text.c_str()});
    hit.flags |= HIT_REPLACED;
    // Segment and start are remembered rather than the index, because submitting can rebuild the
    // hit list, after which old indexes and references mean nothing.
    lastPosition = hit.position;
    lastStart = hit.start;
    if (!all) break;
  }
  if (entries.empty()) return;
  if (iDo_Replace *item = CreateReplacement(this, entries.data(), static_cast<UINT>(entries.size())))
    SubmitReplacement(item);
  // The current hit: the last candidate at or before the replaced one, by segment and then
  // start, so that the next step reaches the later hits of the replaced hit's segment.
  bool before = false;
  hits.current = 0;
  // The last match wins. A hit at the very start of the replaced one counts as before it, so
  // replacing "a" by "ab" doesn't stop at the new "a" again.
  for (UINT i = 0; i < hits.Count(); ++i)
    if (IsCandidate(hits.At(i)) &&
        (hits.At(i).position < lastPosition || (hits.At(i).position == lastPosition && hits.At(i).start <= lastStart))) {
      hits.current = i;
      before = true;
    }
  if (request.flags & REPLACE_THEN_NEXT) {
    EDITEVENT_NAVIGATION next = request.navigation;
    next.mode = 1;
    // Step 1 passes the hit found above and takes the one after it. When no hit lies before the
    // replaced place, step 0 takes the first candidate from the start of the list.
    next.step = before ? 1 : 0;
    next.select = (request.flags & REPLACE_SELECT) ? 1 : 0;
    Navigate(next);
  }
}

// Replaces the given row ranges as one undo item. The result counts the ranges that were submitted
// after merging, not the ones that Execute managed to write.
UINT iDocument::ReplaceItems(const REPLACEALL_REQUEST &request) {
  if (!request.items || !request.itemCount) return 0;
  std::vector<REPLACE_ITEM> items(request.items, request.items + request.itemCount);
  // Merging looks only at the last merged item, so items of a row must be adjacent and in order of
  // their start.
  std::sort(items.begin(), items.end(), [](const REPLACE_ITEM &a, const REPLACE_ITEM &b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.start != b.start) return a.start < b.start;
    return a.length < b.length;
  });
  // Overlapping items of one row become one range covering both.
  std::vector<REPLACE_ITEM> merged;
  for (const REPLACE_ITEM &item : items) {
    // Ranges that merely touch stay separate. Items 2 + 4 and 4 + 5 overlap, since 6 > 4, and
    // become start 2 with length 9 - 2 = 7. The merged range keeps the text of its first item.
    if (!merged.empty() && merged.back().row == item.row &&
        EndOf(merged.back().start, merged.back().length) > item.start) {
      REPLACE_ITEM &last = merged.back();
      const int64_t end = std::max(EndOf(last.start, last.length), EndOf(item.start, item.length));
      // An open end in either item makes the merged range open again, written as -1.
      last.length = end == INT64_MAX ? -1 : static_cast<int32_t>(std::min<int64_t>(end - last.start, INT32_MAX));
      continue;
    }
    merged.push_back(item);
  }
  const std::u16string common(request.text ? request.text : u"", TextLength(request.text, request.length));
  std::vector<REPLACE_ENTRY> entries;
  for (const REPLACE_ITEM &item : merged) {
    // Rows are resolved to segment numbers here; a row past the end names no segment.
    if (item.row >= rows.size()) continue;
    // An item's own text goes before the common one. The pointers refer to the request and to the
    // local string, both of which last until the item has copied them.
    REPLACE_ENTRY entry{0xFFFFFFFFu, 0xFFFFFFFFu, rows[item.row], 1, item.start, item.length, 1,
                        item.text ? item.text : common.c_str()};
    RowToFile(item.row, &entry.file, &entry.indexInFile);
    entries.push_back(entry);
  }
  if (entries.empty()) return 0;
  if (iDo_Replace *item = CreateReplacement(this, entries.data(), static_cast<UINT>(entries.size())))
    SubmitReplacement(item);
  return static_cast<UINT>(entries.size());
}

// Reports hits to the collector, numbered from 0 without gaps. Hits with column 0 are left out,
// and with onlyVisible the hidden ones too.
void iDocument::ListHits(const LISTHITS_REQUEST &request) {
  if (request.mode != 1 || !request.collector) return;
  UINT columns = 0;
  for (UINT i = 0; i < hits.Count(); ++i)
    if (hits.At(i).column) ++columns;
  // The first count covers all hits that have a column, hidden ones included, so with onlyVisible
  // fewer Hit calls than that may follow.
  request.collector->Begin(columns, request.onlyVisible, hits.Count());
  UINT number = 0;
  for (UINT i = 0; i < hits.Count(); ++i) {
    const HIT_RECORD &hit = hits.At(i);
    if (!hit.column || (request.onlyVisible && !(hit.flags & HIT_SHOWN))) continue;
    request.collector->Hit(number++, RowOfNumber(hit.position), hit.start, hit.length);
  }
}

// The matcher is both the searcher and the receiver: its own IHitSink gets the finds. Without that
// interface nothing is searched and no event is sent. The document's hit list isn't touched.
void iDocument::FindAll(IFilterMatcher *matcher) {
  IHitSink *sink = Ask<IHitSink>(matcher, IID_IHitSink);
  if (!sink) return;
  uint32_t running = 1;
  BroadcastEvent(EventsPart(), EDITEVENT_SEARCHING, &running);
  lock.Lock();
  try {
    iMallocHeapCache<8> pool;
    for (UINT row = 0; row < rows.size(); ++row) {
      UINT file = 0, index = 0;
      SEGMENT_FULL full{};
      if (!ResolveNumber(rows[row], &file, &index) || ReadSegmentAt(file, index, &pool, &full) != S_OK) continue;
      // Source and target are both searched, unlike in ComputeFilterHits, and side chooses the
      // sink method.
      const WCHAR *texts[2] = {full.sourceText, full.targetText};
      const int lengths[2] = {static_cast<int>(full.sourceLength), static_cast<int>(full.targetLength)};
      for (int side = 0; side < 2; ++side) {
        if (!texts[side]) continue;
        // After each match, one character further after an empty one: no match repeats.
        for (int start = 0; start <= lengths[side];) {
          int at = 0, found = 0, kind = 0;
          if (matcher->Find(0, texts[side], lengths[side], start, &at, &found, &kind) != S_OK) break;
          // A match before start would move the search backwards and could repeat forever, so such
          // an answer ends the search of this text.
          if (at < start || found < 0 || at > lengths[side]) break;
          if (side == 0)
            sink->SourceHit(row, file, index, at, found, kind);
          else
            sink->TargetHit(row, file, index, at, found, kind);
          // A match at 2 of length 3 continues at 5, and an empty one at 2 continues at 3. Start
          // may equal the length, so that an empty match at the very end is found too.
          start = at + (found > 0 ? found : 1);
        }
      }
      // The texts point into this record, so it is freed only after both sides have been searched.
      FreeSegmentRecord(&pool, &full);
    }
  } catch (...) {
  }
  lock.Unlock();
  running = 0;
  BroadcastEvent(EventsPart(), EDITEVENT_SEARCHING, &running);
  sink->Release();
}

// The event code decides what data points to, so each case casts to its own type. Exceptions stop
// here and become E_OUTOFMEMORY, and codes that aren't handled give E_FAIL.
HRESULT iDocument::OnEvent(IUnknown *, UINT code, void *data) {
  try {
    switch (code) {
      case EDITEVENT_REFRESH:
        // A document without files has nothing to rebuild, yet the event still counts as handled.
        if (!files.empty()) Rebuild();
        return S_OK;
      case EDITEVENT_TEXTCHANGED:
      case EDITEVENT_FILTERRECORD:
        ComputeFilterHits();
        return S_OK;
      case EDITEVENT_NAVIGATE:
        if (!data) return E_POINTER;
        Navigate(*static_cast<const EDITEVENT_NAVIGATION *>(data));
        return S_OK;
      case EDITEVENT_REPLACENEXT:
        if (!data) return E_POINTER;
        ReplaceCurrent(*static_cast<const EDITEVENT_REPLACE *>(data));
        return S_OK;
      case EDITEVENT_LISTHITS:
        if (!data) return E_POINTER;
        ListHits(*static_cast<const LISTHITS_REQUEST *>(data));
        return S_OK;
      case EDITEVENT_REPLACEALL: {
        if (!data) return E_POINTER;
        auto *request = static_cast<REPLACEALL_REQUEST *>(data);
        // The count goes back to the sender through its own request, which is why this case
        // doesn't cast to const.
        request->count = ReplaceItems(*request);
        return S_OK;
      }
      case EDITEVENT_FINDALL:
        if (!data) return E_POINTER;
        FindAll(static_cast<FINDALL_REQUEST *>(data)->matcher);
        return S_OK;
      default:
        return E_FAIL;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iDocument::OnAfterEvent(IUnknown *, UINT code, void *) {
  return code == EDITEVENT_FILTERRECORD ? S_OK : E_FAIL;
}
