// The combined term record set: loading and joining the two term lists, the extra columns, the
// preferred pairs, the records it hands out and its grid view.
#include "recordsetcombined.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "tablefactory.h"

namespace {

constexpr const WCHAR *kSourceColumn = u"source";
constexpr const WCHAR *kTargetColumn = u"target";
constexpr const WCHAR *kPreferColumn = u"prefer";
// MarkColumn picks the title by its index, so the order here must agree with the index constants
// it tests to decide between source and target term ids.
constexpr const WCHAR *kMarkColumns[4] = {u"prohibit-target", u"prohibit-source", u"case-sensitive-source",
                                          u"case-sensitive-target"};

// Null counts as length 0, which is what lets CopyOut turn a null text into an empty string.
ULONG Length(const WCHAR *text) { return text ? ULONG(std::char_traits<char16_t>::length(text)) : 0; }

// A copy from the allocator; E_OUTOFMEMORY when it cannot be made.
HRESULT CopyOut(const WCHAR *text, IMalloc *allocator, WCHAR **out, ULONG *length) {
  // The length handed back counts characters without the terminating zero, though the block has
  // room for it. Both outputs stay untouched when the allocation fails. The caller frees the copy
  // through the same allocator.
  const ULONG n = Length(text);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  if (n) std::memcpy(copy, text, n * sizeof(WCHAR));
  copy[n] = 0;
  *out = copy;
  *length = n;
  return S_OK;
}

// A column's decimal number; -1 when it cannot be read or is empty.
LONG ReadId(IRecordQV *record, LONG column, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  LONG value = -1;
  if (SUCCEEDED(record->GetValue(column, heap, &text, &length)) && text) {
    if (text[0]) {
      long long n = 0;
      bool digits = false, negative = false;
      const WCHAR *p = text;
      while (*p == u' ') ++p;
      if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
      // The bound on n ends the loop before a long run of digits could overflow the 64-bit sum.
      for (; *p >= u'0' && *p <= u'9' && n < 0x100000000LL; ++p, digits = true) n = n * 10 + (*p - u'0');
      if (digits) value = LONG(negative ? -n : n);
    }
    // Freed here for an empty text as well, since GetValue allocated it all the same.
    heap->Free(text);
  }
  return value;
}

}  // namespace

// Orders by plain code units, so case matters. Null sorts before any text, two nulls are equal,
// and null differs from an empty string.
int CompareStringsNull(const WCHAR *a, const WCHAR *b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

bool CPreferredItems::BeginRows(ULONG n) {
  count = 0;
  Reserve(n);
  return true;
}

// Reads the entry id from column 0 and the two texts from columns 3 and 6. The count rises after
// all three reads have succeeded, so a row that cannot be read is not counted, and S_FALSE is
// still a success code to a caller that tests with FAILED.
HRESULT CPreferredItems::AddRow(IRecordQV *record) {
  _RECORD_PREFERRED &r = Next();
  if (FAILED(ReadInt(record, 0, &r.entryId)) || FAILED(ReadText(record, 3, &r.sourceText)) ||
      FAILED(ReadText(record, 6, &r.targetText)))
    return S_FALSE;
  ++count;
  return S_OK;
}

// ---- iLookUpRecord ----

iLookUpRecord::iLookUpRecord(CStringPool *shared) : pool(shared) {
  if (pool) pool->AddRef();
}

iLookUpRecord::~iLookUpRecord() {
  if (pool) pool->Release();
}

HRESULT iLookUpRecord::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IRecordQV)) {
    *ppv = static_cast<IRecordQV *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// The text is read from the bound set at the time of the call, not stored in the record. Once
// unbound, the record answers E_FAIL. A field or row outside the set gives S_OK with an empty
// text, because GetText answers those with an empty string.
HRESULT iLookUpRecord::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!bound) return E_FAIL;
  if (!allocator || !text || !length) return E_POINTER;
  return CopyOut(bound->GetText(int(field), int(row)), allocator, text, length);
}

// ---- iRecordSetCombined ----

iRecordSetCombined::iRecordSetCombined(CStringPool *shared, iTableFactory *tables)
    : factory(tables), pool(shared), heap(new (std::nothrow) iMallocHeap) {
  if (factory) factory->AddRef();
  if (pool) pool->AddRef();
}

iRecordSetCombined::~iRecordSetCombined() {
  if (heap) heap->Release();
  // A caller may still hold this record after the set is gone, so it is unbound before the set's
  // own reference is dropped.
  if (cached) {
    cached->Unbind();
    cached->Release();
  }
  if (factory) factory->Release();
  if (pool) pool->Release();
}

HRESULT iRecordSetCombined::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IRecordSetQV)) {
    *ppv = static_cast<IRecordSetQV *>(this);
  } else if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// Columns keep the returned pointer rather than a copy, which is why the set holds a reference on
// the pool for its whole life. Without a pool every text becomes empty.
const WCHAR *iRecordSetCombined::Pooled(const WCHAR *text) {
  if (!pool || !text) return u"";
  return pool->AddN(text, int(Length(text)));
}

HRESULT iRecordSetCombined::Load(LONG source, LONG target, const WCHAR *sourceCondition,
                                 const WCHAR *targetCondition) {
  sourceLcid = source;
  targetLcid = target;
  CLookUpQuery query(factory);
  IRecordSetQV *lists[2] = {nullptr, nullptr};
  const LONG lcids[2] = {source, target};
  const WCHAR *conditions[2] = {sourceCondition, targetCondition};
  bool arrived = true;
  // The second list is requested even when the first failed. If both fail, the error kept is that
  // of the target list.
  for (int i = 0; i < 2; ++i) {
    const HRESULT hr = conditions[i] && *conditions[i]
                           ? query.FilteredTermList(lcids[i], conditions[i], &lists[i], false)
                           : query.TermListOneLanguage(lcids[i], &lists[i], false);
    if (FAILED(hr) || !lists[i]) {
      // A query that reports success but delivers no list is recorded as E_FAIL.
      errorCode = FAILED(hr) ? hr : E_FAIL;
      errorText = query.errorText;
      arrived = false;
    }
  }
  // Both lists are needed. When one is missing, Build is not run and the rows of an earlier load
  // stay in place.
  if (arrived) Build(lists[0], lists[1]);
  for (IRecordSetQV *list : lists)
    if (list) list->Release();
  return arrived ? S_OK : E_FAIL;
}

// Replaces the whole content. Extra columns go too, because their cells are laid out by the number
// of rows, so AddAttribute, MarkColumn and MarkPreferred have to follow a Build, not precede it.
// If either list is empty, the set ends up with no rows.
void iRecordSetCombined::Build(IRecordSetQV *sourceSet, IRecordSetQV *targetSet) {
  rows.clear();
  values.clear();
  extraNames.clear();
  position = 0;
  CLookUpItems sourceItems(pool), targetItems(pool);
  sourceItems.Load(sourceSet);
  targetItems.Load(targetSet);
  if (sourceItems.RecordCount() && targetItems.RecordCount()) {
    rows.reserve(size_t(sourceItems.RecordCount()) + targetItems.RecordCount());
    sourceItems.Join(*this, targetItems);
  }
  // Has to come after the join, since it sizes the order and the shown count from the finished
  // rows.
  ResetOrder();
}

// Keeps the text pointers, not the characters, so the texts must outlive the two local item lists
// in Build, which are created on this set's pool. Null texts become empty strings, and each pair
// starts as not preferred.
void iRecordSetCombined::Add(const RECORD_TERMLIST &source, const RECORD_TERMLIST &target) {
  rows.push_back({source.entryId, source.termId, target.termId, source.text ? source.text : u"",
                  target.text ? target.text : u"", 0});
}

void iRecordSetCombined::ResetOrder() {
  // The order vector grows but does not shrink: going from 5 rows to 3 leaves 5 entries, with 3
  // shown.
  if (order.size() < rows.size()) order.resize(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = UINT(i);
  shown = UINT(std::min(rows.size(), order.size()));
}

// Cells lie column after column: row r of extra column c is at c * rows.size() + r, so with 4 rows
// the second extra column takes cells 4 to 7. Appending a column therefore leaves the earlier ones
// where they are. The default is stored as a pointer and must be a literal or a pooled text.
HRESULT iRecordSetCombined::AddColumn(const WCHAR *name, const WCHAR *defaultText) {
  if (extraNames.size() >= kMaxExtraColumns) return E_FAIL;
  extraNames.push_back(Pooled(name));
  values.resize(extraNames.size() * rows.size(), defaultText);
  return S_OK;
}

HRESULT iRecordSetCombined::AddAttribute(IRecordSetQV *set, const WCHAR *name) {
  if (!set) return E_POINTER;
  if (!pool) return E_FAIL;
  if (!name || !*name) return E_INVALIDARG;
  HRESULT hr = AddColumn(name, u"");
  if (FAILED(hr)) return hr;
  CLookUpAttribute attributes(pool);
  attributes.Load(set);
  // Taken after AddColumn, because the resize there may move the cells.
  const WCHAR **column = values.data() + (extraNames.size() - 1) * rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const RECORD_ATTRIBUTE *found = attributes.Find(rows[i].targetTermId);
    column[i] = found && found->text ? found->text : u"";
  }
  return S_OK;
}

HRESULT iRecordSetCombined::MarkColumn(int index, IRecordSetQV *set, const WCHAR *marking, const WCHAR *defaultText) {
  if (!set || !marking || !defaultText) return E_POINTER;
  if (index < 0 || index > 3) return E_INVALIDARG;
  HRESULT hr = AddColumn(kMarkColumns[index], Pooled(defaultText));
  if (FAILED(hr)) return hr;
  if (!heap) return E_OUTOFMEMORY;
  const WCHAR *mark = Pooled(marking);
  // The (entry id, term id) pairs the set lists, sorted for the look-up.
  std::vector<std::pair<LONG, LONG>> listed;
  if (SUCCEEDED(set->MoveTo(0))) {
    ULONG total = 0;
    set->GetRecordCount(&total);
    for (ULONG taken = 0; taken < total; ++taken) {
      IRecordQV *record = nullptr;
      if (FAILED(set->GetNextRecord(&record)) || !record) break;
      const LONG entry = ReadId(record, 0, heap), term = ReadId(record, 1, heap);
      record->Release();
      // ReadId answers -1 for an unreadable number, so such pairs are dropped.
      if (entry != -1 && term != -1) listed.emplace_back(entry, term);
    }
  }
  // The binary search below relies on this order: by entry id, then by term id.
  std::sort(listed.begin(), listed.end());
  const bool byTarget = index == kProhibitTarget || index == kCaseSensitiveTarget;
  const WCHAR **column = values.data() + (extraNames.size() - 1) * rows.size();
  // Every row with a listed term is marked, in as many pairs as the term stands.
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::pair<LONG, LONG> key(rows[i].entryId, byTarget ? rows[i].targetTermId : rows[i].sourceTermId);
    if (std::binary_search(listed.begin(), listed.end(), key)) column[i] = mark;
  }
  return S_OK;
}

// Links are matched by entry id and exact texts, not by term ids. The marks are added to the rows
// already loaded; a pair that matches no row changes nothing.
HRESULT iRecordSetCombined::MarkPreferred(LONG source, LONG target) {
  CLookUpQuery query(factory);
  IRecordSetQV *links = nullptr;
  const HRESULT hr = query.TermLinkList(source, target, &links, false);
  if (FAILED(hr)) {
    errorCode = hr;
    errorText = query.errorText;
    if (links) links->Release();
    return hr;
  }
  CPreferredItems preferred(pool);
  preferred.Load(links);
  if (links) links->Release();
  // Rows by entry id, for the look-up of each preferred pair.
  std::vector<UINT> byEntry(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) byEntry[i] = UINT(i);
  // Sorts row numbers and leaves the rows alone, since the extra columns are addressed by row
  // number. With entry ids 7, 3, 7 the result is 1, 0, 2; a pair of entry 7 starts at the second
  // place and checks rows 0 and 2.
  std::stable_sort(byEntry.begin(), byEntry.end(),
                   [this](UINT a, UINT b) { return rows[a].entryId < rows[b].entryId; });
  for (UINT p = 0; p < preferred.RecordCount(); ++p) {
    const _RECORD_PREFERRED &pair = preferred.Record(p);
    auto at = std::lower_bound(byEntry.begin(), byEntry.end(), pair.entryId,
                               [this](UINT r, LONG id) { return rows[r].entryId < id; });
    for (; at != byEntry.end() && rows[*at].entryId == pair.entryId; ++at) {
      _RECORD_TERMINOLOGIE &row = rows[*at];
      if (CompareStringsNull(row.sourceText, pair.sourceText) == 0 &&
          CompareStringsNull(row.targetText, pair.targetText) == 0)
        row.preferred = 1;
    }
  }
  return S_OK;
}

// ---- IRecordSetQV ----

HRESULT iRecordSetCombined::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  if (field < 0 || ULONG(field) >= 3 + extraNames.size()) return E_INVALIDARG;
  return CopyOut(GetColumnTitle(int(field)), allocator, text, length);
}

HRESULT iRecordSetCombined::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = new (std::nothrow) iLookUpRecord(pool);
  return *record ? S_OK : E_OUTOFMEMORY;
}

HRESULT iRecordSetCombined::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = shown;
  return S_OK;
}

// The position is stored even when it lies past the end. S_FALSE reports that, also for MoveTo(0)
// on an empty set, and the next read then fails.
HRESULT iRecordSetCombined::MoveTo(ULONG at) {
  position = LONG(at);
  return at < shown ? S_OK : S_FALSE;
}

// One record object is reused for as long as the set holds the last reference to it. A caller that
// keeps a record while fetching another finds the kept one unbound, so its values have to be read
// first.
HRESULT iRecordSetCombined::HandOut(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (position < 0 || ULONG(position) >= shown) return E_FAIL;
  if (cached && cached->HeldElsewhere()) {
    // The caller still holds the last record: it no longer reads this set.
    cached->Unbind();
    cached->Release();
    cached = nullptr;
  }
  if (!cached) {
    cached = new (std::nothrow) iLookUpRecord(pool);
    if (!cached) return E_OUTOFMEMORY;
  }
  cached->Bind(this, position);
  // This reference belongs to the caller; the set keeps its own for reuse.
  cached->AddRef();
  *record = cached;
  return S_OK;
}

HRESULT iRecordSetCombined::GetRecord(IRecordQV **record) { return HandOut(record); }

HRESULT iRecordSetCombined::GetNextRecord(IRecordQV **record) {
  const HRESULT hr = HandOut(record);
  // The position moves on success alone, so reading at the end keeps failing without running
  // further.
  if (hr == S_OK) ++position;
  return hr;
}

// ---- ITableDataW ----

HRESULT iRecordSetCombined::GetSize(int *columns, int *rowCount) {
  if (columns) *columns = int(3 + extraNames.size());
  if (rowCount) *rowCount = int(shown);
  return S_OK;
}

const WCHAR *iRecordSetCombined::GetText(int column, int at) {
  if (at < 0 || UINT(at) >= shown || column < 0) return u"";
  // The shown position is translated to a row number here, and the extra cells below are addressed
  // by that row number, so they stay with their row whatever the order says.
  const UINT r = order[UINT(at)];
  if (r >= rows.size()) return u"";
  const _RECORD_TERMINOLOGIE &row = rows[r];
  switch (column) {
    case 0: return row.sourceText ? row.sourceText : u"";
    case 1: return row.targetText ? row.targetText : u"";
    case 2: return row.preferred ? u"true" : u"false";
    default: break;
  }
  const size_t extra = size_t(column) - 3;
  if (extra >= extraNames.size()) return u"";
  const WCHAR *value = values[extra * rows.size() + r];
  return value ? value : u"";
}

HRESULT iRecordSetCombined::GetCellFlags(int, int, int *flags) {
  if (!flags) return E_POINTER;
  *flags = 1;
  return S_OK;
}

const WCHAR *iRecordSetCombined::GetColumnTitle(int column) {
  switch (column) {
    case 0: return kSourceColumn;
    case 1: return kTargetColumn;
    case 2: return kPreferColumn;
    default: break;
  }
  // Columns 0 to 2 have already returned, so the first test catches negative numbers before they
  // are converted to an unsigned index.
  if (column < 3 || size_t(column) - 3 >= extraNames.size()) return u"";
  return extraNames[size_t(column) - 3];
}
