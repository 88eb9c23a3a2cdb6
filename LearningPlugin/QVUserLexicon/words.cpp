// The user book's columns, its word lists and dictionary, and the marking of its terms in
// segment texts.
#include <new>
#include <string_view>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "objects/strings.h"
#include "plugin.h"

namespace {
// Maps the table's columns to known names, looks up and adds term pairs and finds book terms in
// segment texts. Map fills the column numbers, with -1 for a name that has no column, and TextOf
// reads such a column as an empty text. AddPair appends a row after a search for duplicates, and
// FindMatches collects row numbers into an enumerator that reads the texts later. The marking
// calls go through MarkSide to FindNextMark, which remembers column, segment, row and end position
// between calls, so that repeated calls yield one mark after another.
std::u16string_view TextOf(ITableDataW *table, int column, int row) {
  if (column < 0 || row < 0) return {};
  const WCHAR *text = table->GetText(column, row);
  return text ? std::u16string_view(text) : std::u16string_view();
}

// A copy from the caller's allocator; false when none could be made.
bool CopyInto(IMalloc *allocator, const WCHAR *text, WCHAR **out) {
  int n = 0;
  WCHAR *copy = nullptr;
  if (!text || FAILED(AllocStringCopy(&copy, &n, allocator, text, -1)) || !copy) return false;
  *out = copy;
  return true;
}

bool Requested(const WORD_PAIR *pair) {
  return (pair->flags & (WORD_PAIR_SOURCE | WORD_PAIR_TARGET)) == (WORD_PAIR_SOURCE | WORD_PAIR_TARGET);
}
}  // namespace

// ---- the column map ----

const WCHAR *const BookColumnMap::kNames[6] = {u"Source",     u"Target",        u"CaseSource",
                                               u"CaseTarget", u"SegmentSource", u"SegmentTarget"};

// Column numbers start at -1, which later reads as "not in this table". The count is capped at 6
// because kNames has no more entries.
void BookColumnMap::Reset(UINT n) {
  count = n > 6 ? 6 : n;
  for (int &c : columns) c = -1;
}

void BookColumnMap::Map(IUnknown *table, bool realizeSegments) {
  Reset(realizeSegments ? 6 : 4);
  if (!table) return;
  IExchangeDataExport *out = nullptr;
  // The table is asked to add the names before its columns are counted, so columns added there are
  // found by the loop below.
  if (table->QueryInterface(IID_IExchangeDataExport, reinterpret_cast<void **>(&out)) == S_OK && out) {
    out->AddColumns(kNames, count);
    out->Release();
  }
  ITableDataW *data = nullptr;
  if (table->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&data)) != S_OK || !data) return;
  int tableColumns = 0, rows = 0;
  if (SUCCEEDED(data->GetSize(&tableColumns, &rows)))
    for (int c = 0; c < tableColumns; ++c) {
      const WCHAR *title = data->GetColumnTitle(c);
      const std::u16string_view t(title ? title : u"");
      // The title "CaseTarget" fails at the first three names and lands at index 3. The break ends
      // the search for this column, while a later column that fits the same name replaces the
      // earlier one.
      for (UINT i = 0; i < count; ++i)
        if (std::u16string_view(kNames[i]).substr(0, t.size()) == t && std::u16string_view(kNames[i]).size() >= t.size()) {
          columns[i] = c;
          break;
        }
    }
  data->Release();
}

// ---- ILearnPlugins and ILearnWordsPlugins ----

HRESULT iQVUserLexiconPlugIn::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  ITableDataW *table = IsOpen() ? TableData() : nullptr;
  if (!table) return E_INVALIDARG;
  int columns = 0, rows = 0;
  const HRESULT hr = table->GetSize(&columns, &rows);
  table->Release();
  *count = SUCCEEDED(hr) && rows > 0 ? ULONG(rows) : 0;
  return hr;
}

HRESULT iQVUserLexiconPlugIn::GetWordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  ITableDataW *table = IsOpen() ? TableData() : nullptr;
  if (!table) return E_FAIL;
  int columns = 0, rows = 0;
  const HRESULT hr = table->GetSize(&columns, &rows);
  table->Release();
  if (SUCCEEDED(hr) && rows > 0) *count = ULONG(rows);
  return hr;
}

// The flags coming in are ignored: on success they tell which of the two texts were copied, and
// only those pointers are set. S_FALSE means that neither was.
HRESULT iQVUserLexiconPlugIn::GetWord(ULONG row, IMalloc *caller, WORD_PAIR *pair) {
  if (!caller || !pair) return E_POINTER;
  if (pair->size < sizeof(WORD_PAIR)) return E_FAIL;
  pair->flags = 0;
  ITableDataW *table = IsOpen() ? TableData() : nullptr;
  if (!table) return E_INVALIDARG;
  int columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows)) || row >= ULONG(rows > 0 ? rows : 0)) {
    table->Release();
    return E_INVALIDARG;
  }
  const int source = columnMap.Column(BookColumnMap::kSource), target = columnMap.Column(BookColumnMap::kTarget);
  if (source >= 0 && CopyInto(caller, table->GetText(source, int(row)), &pair->source)) pair->flags |= WORD_PAIR_SOURCE;
  if (target >= 0 && CopyInto(caller, table->GetText(target, int(row)), &pair->target)) pair->flags |= WORD_PAIR_TARGET;
  table->Release();
  return pair->flags ? S_OK : S_FALSE;
}

// The comparison is exact, case included, and the answer stays empty: the return code alone tells
// whether the pair is in the book. An unmapped column reads as an empty text.
HRESULT iQVUserLexiconPlugIn::ContainsWord(const WORD_PAIR *pair, IMalloc *caller, WORD_PAIR *answer) {
  if (!pair || !caller || !answer) return E_POINTER;
  if (answer->size < sizeof(WORD_PAIR)) return E_FAIL;
  if (!Requested(pair)) return E_INVALIDARG;
  ITableDataW *table = openTable ? TableData() : nullptr;
  if (!table) return E_FAIL;
  answer->flags = 0;
  answer->source = answer->target = nullptr;
  int columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows))) rows = 0;
  const int source = columnMap.Column(BookColumnMap::kSource), target = columnMap.Column(BookColumnMap::kTarget);
  const std::u16string_view s(pair->source ? pair->source : u""), t(pair->target ? pair->target : u"");
  bool found = false;
  for (int r = 0; r < rows && !found; ++r) found = TextOf(table, source, r) == s && TextOf(table, target, r) == t;
  table->Release();
  return found ? S_OK : S_FALSE;
}

HRESULT iQVUserLexiconPlugIn::AddWord(const WORD_PAIR *pair) {
  if (!pair) return E_POINTER;
  if (pair->size < sizeof(WORD_PAIR) || !Requested(pair)) return E_INVALIDARG;
  return AddPair(pair->source ? pair->source : u"", pair->target ? pair->target : u"", nullptr, nullptr);
}

// Source and target must not be null, as string views are built from them; AddWord puts empty
// texts in their place. The segments may be null, and then their columns are left alone. The
// duplicate test looks only at the term pair, not at the segments.
HRESULT iQVUserLexiconPlugIn::AddPair(const WCHAR *source, const WCHAR *target, const WCHAR *segmentSource,
                                      const WCHAR *segmentTarget) {
  ITableDataW *table = openTable ? TableData() : nullptr;
  if (!table) return E_FAIL;
  int columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows))) {
    table->Release();
    return E_FAIL;
  }
  const int s = columnMap.Column(BookColumnMap::kSource), t = columnMap.Column(BookColumnMap::kTarget);
  for (int r = 0; r < rows; ++r)
    if (TextOf(table, s, r) == std::u16string_view(source) && TextOf(table, t, r) == std::u16string_view(target)) {
      table->Release();
      return S_FALSE;
    }
  HRESULT hr = S_FALSE;
  // Rows count from 0, so the old count is the new row's index: a book of 3 rows grows to 4 and
  // the texts go into row 3.
  if (SUCCEEDED(table->SetSize(columns, rows + 1))) {
    if (s >= 0) table->SetText(s, rows, source);
    if (t >= 0) table->SetText(t, rows, target);
    hr = S_OK;
    if (realizeSegments && segmentSource && segmentTarget) {
      const int ss = columnMap.Column(BookColumnMap::kSegmentSource);
      const int st = columnMap.Column(BookColumnMap::kSegmentTarget);
      if (ss >= 0) table->SetText(ss, rows, segmentSource);
      if (st >= 0) table->SetText(st, rows, segmentTarget);
    }
  }
  table->Release();
  if (hr == S_OK) ShowGridData();
  return hr;
}

// ---- ILearnWordsEnum ----

HRESULT iQVUserLexiconPlugIn::FindMatches(const WCHAR *word, ILearnMatchingEnum **matches) {
  if (!matches) return E_POINTER;
  *matches = nullptr;
  ITableDataW *table = IsOpen() ? TableData() : nullptr;
  if (!table) return E_FAIL;
  try {
    std::vector<UINT> rows;
    int columns = 0, count = 0;
    if (word && SUCCEEDED(table->GetSize(&columns, &count)))
      for (int r = 0; r < count; ++r) {
        const WCHAR *text = table->GetText(0, r);
        if (text && std::u16string_view(text) == word) rows.push_back(UINT(r));
      }
    if (rows.empty()) {
      table->Release();
      return E_FAIL;
    }
    // The enumerator takes its own table reference in its constructor, so the one from TableData
    // is released right after; the catch below releases it when an allocation throws.
    auto *found = new iMatchingSource(table, std::move(rows));
    table->Release();
    *matches = found;
    return S_OK;
  } catch (const std::bad_alloc &) {
    table->Release();
    return E_OUTOFMEMORY;
  }
}

iMatchingSource::iMatchingSource(ITableDataW *table, std::vector<UINT> found) : table(table), rows(std::move(found)) {
  table->AddRef();
}

iMatchingSource::~iMatchingSource() { table->Release(); }

HRESULT iMatchingSource::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_ILearnMatchingEnum) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<ILearnMatchingEnum *>(this);
  AddRef();
  return S_OK;
}

ULONG iMatchingSource::Release() {
  const LONG n = --refcount;
  if (n == 0) delete this;
  return ULONG(n);
}

HRESULT iMatchingSource::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = ULONG(rows.size());
  return *count ? S_OK : S_FALSE;
}

// The pair's flags come in as the wish for source, target or both, and a bit that could not be
// served is cleared. The texts are read from the stored row only now, so the row numbers must
// still fit the table.
HRESULT iMatchingSource::GetItem(ULONG index, IMalloc *allocator, WORD_PAIR *pair) {
  if (!allocator || !pair) return E_POINTER;
  if (pair->size < sizeof(WORD_PAIR) || index >= rows.size()) return E_FAIL;
  const int row = int(rows[index]);
  if ((pair->flags & WORD_PAIR_SOURCE) && !CopyInto(allocator, table->GetText(sourceColumn, row), &pair->source))
    pair->flags &= ~WORD_PAIR_SOURCE;
  if ((pair->flags & WORD_PAIR_TARGET) && !CopyInto(allocator, table->GetText(targetColumn, row), &pair->target))
    pair->flags &= ~WORD_PAIR_TARGET;
  return S_OK;
}

// ---- the marks ----

HRESULT iQVUserLexiconPlugIn::GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) {
  return MarkSide(false, key, info);
}

HRESULT iQVUserLexiconPlugIn::GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) {
  return MarkSide(true, key, info);
}

// Switched-off marking answers S_FALSE before any argument is checked. The source and target
// records are read through one common type, so their layouts have to agree with it.
HRESULT iQVUserLexiconPlugIn::MarkSide(bool target, const MARKUP_KEY *key, void *record) {
  if (!markMatches) return S_FALSE;
  if (!key || !record) return E_POINTER;
  auto *info = static_cast<MARKUP_TEXT_INFO *>(record);
  if (!(info->flags & MARKUP_TEXT_GIVEN)) return E_INVALIDARG;
  ITableDataW *table = openTable ? TableData() : nullptr;
  if (!table) return E_INVALIDARG;
  const int term = columnMap.Column(target ? BookColumnMap::kTarget : BookColumnMap::kSource);
  const int caseColumn = columnMap.Column(target ? BookColumnMap::kCaseTarget : BookColumnMap::kCaseSource);
  HRESULT hr;
  try {
    hr = FindNextMark(term, caseColumn, table, key, info);
  } catch (const std::bad_alloc &) {
    hr = E_OUTOFMEMORY;
  }
  table->Release();
  return hr;
}

// Marks come row by row, not in text order. For a new segment "red car, red bus" and the rows
// "red" and "car", successive calls give 0 to 3, then 9 to 12, then 4 to 7 from the second row,
// and then E_FAIL.
HRESULT iQVUserLexiconPlugIn::FindNextMark(int termColumn, int caseColumn, ITableDataW *table, const MARKUP_KEY *key,
                                           MARKUP_TEXT_INFO *info) {
  int columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows))) return E_FAIL;
  // A length below -1 is no length; the text must be there to be searched.
  if (info->length < -1 || !info->text) return E_INVALIDARG;
  const std::u16string_view given = info->length == -1 ? std::u16string_view(info->text)
                                                       : std::u16string_view(info->text, size_t(info->length));
  int start;
  // One position serves both sides, so a change of column or segment starts again at row 0.
  // Otherwise the search goes on after the caller's range end or, without a range, after the last
  // mark.
  if (termColumn == lastColumn && key->segment == lastSegment) {
    start = (info->flags & MARKUP_RANGE) ? info->end : lastEnd;
  } else {
    start = 0;
    markRow = 0;
    lastColumn = termColumn;
    lastSegment = key->segment;
  }
  // No search starts outside the segment text.
  if (start < 0) start = 0;
  if (size_t(start) > given.size()) start = int(given.size());
  // CharLowerBuffW works in place and keeps the length, so a position found in the lowered copy is
  // valid in the given text.
  std::u16string lowered(given);
  if (!lowered.empty()) CharLowerBuffW(lowered.data(), DWORD(lowered.size()));
  for (int r = markRow < 0 ? 0 : markRow; r < rows; ++r) {
    // Only the row of the last mark goes on behind it; the rows after it search the text from the
    // beginning.
    const size_t from = r == markRow ? size_t(start) : 0;
    const std::u16string_view term = TextOf(table, termColumn, r);
    // An empty term would match at once with no length, so such rows are passed over.
    if (term.empty()) continue;
    // An unmapped or empty case column does not equal "1", so such a term is found in upper or
    // lower case alike.
    const bool exact = TextOf(table, caseColumn, r) == u"1";
    size_t at;
    if (exact) {
      at = given.find(term, from);
    } else {
      std::u16string low(term);
      CharLowerBuffW(low.data(), DWORD(low.size()));
      at = std::u16string_view(lowered).find(low, from);
    }
    if (at == std::u16string_view::npos) continue;
    info->start = int32_t(at);
    info->end = int32_t(at + term.size());
    info->color = kMarkColor;
    info->flags |= MARKUP_RANGE | MARKUP_COLOR;
    lastEnd = info->end;
    markRow = r;
    return S_OK;
  }
  return E_FAIL;
}
