// The look-up module's typed tables: their row hooks, joins, SortUnique and grid views.
#include "lookuptables.h"

#include <cstdint>

#include "tablefactory.h"

// ---- the term list's tables ----

bool CLookUpAttribute::BeginRows(ULONG n) {
  // The index notices a reload by itself only when the record count differs. Without this mark,
  // ten rows loaded over ten others would be searched in the old order.
  MarkStale();
  count = 0;
  Reserve(n);
  return true;
}

// Fills the slot just past the counted records and counts it last. A row with an unreadable column
// answers S_FALSE and stays uncounted, so the next row overwrites its slot.
HRESULT CLookUpAttribute::AddRow(IRecordQV *record) {
  RECORD_ATTRIBUTE &r = Next();
  if (FAILED(ReadInt(record, 0, &r.secondId)) || FAILED(ReadInt(record, 1, &r.termId)) ||
      FAILED(ReadText(record, 2, &r.text)))
    return S_FALSE;
  ++count;
  return S_OK;
}

bool CLookUpItems::BeginRows(ULONG n) {
  MarkStale();
  count = 0;
  Reserve(n);
  return true;
}

HRESULT CLookUpItems::AddRow(IRecordQV *record) {
  RECORD_TERMLIST &r = Next();
  if (FAILED(ReadText(record, 3, &r.text)) || FAILED(ReadInt(record, 0, &r.entryId)) ||
      FAILED(ReadInt(record, 1, &r.termId)))
    return S_FALSE;
  ++count;
  return S_OK;
}

// Walks this table in storage order and finds partners through the other table's index. An entry
// id found twice here and three times there gives 2 * 3 = 6 pairs; one missing there gives none.
// The pairs are counted here, and the sink's End() result is not used.
int CLookUpItems::Join(vtSQL_JOIN<RECORD_TERMLIST, RECORD_TERMLIST> &sink, CLookUpItems &other) {
  sink.Begin(other, nullptr);
  int pairs = 0;
  for (UINT i = 0; i < count; ++i) {
    UINT first = 0;
    const UINT n = other.EqualRange(records[i].entryId, &first);
    for (UINT k = 0; k < n; ++k) sink.Add(records[i], other.AtIndex(first + k));
    pairs += int(n);
  }
  sink.End();
  return pairs;
}

bool CEntryID::BeginRows(ULONG n) {
  count = 0;
  Reserve(n);
  return true;
}

HRESULT CEntryID::AddRow(IRecordQV *record) {
  RECORD_ENTRYID &r = Next();
  if (FAILED(ReadInt(record, 0, &r.entryId))) return S_FALSE;
  // Slots are reused by later loads, so the field that no column fills is set explicitly.
  r.termId = 0;
  ++count;
  return S_OK;
}

// ---- the term entry tables ----

bool CUserRights::BeginRows(ULONG n) {
  // Unlike Reserve(), this sets the size even when the array is already larger. Rows beyond the
  // limit get their room from Next().
  records.SetSize(n < kReserveLimit ? UINT(n) : kReserveLimit);
  count = 0;
  return true;
}

HRESULT CUserRights::AddRow(IRecordQV *record) {
  _RECORD_USERRIGHTS &r = Next();
  for (LONG c = 0; c < 7; ++c)
    if (FAILED(ReadInt(record, c, &r.rights[c]))) return S_FALSE;
  ++count;
  return S_OK;
}

bool CEntryIDItems::BeginRows(ULONG n) {
  Reserve(n);
  count = 0;
  return true;
}

HRESULT CEntryIDItems::AddRow(IRecordQV *record) {
  if (FAILED(ReadTermItem(record, Next()))) return S_FALSE;
  ++count;
  return S_OK;
}

bool CIndividualValuesEntry::BeginRows(ULONG n) {
  // The count is not reset, so a further load appends to the records already there. The sum is
  // widened first so that it cannot wrap.
  const unsigned long long wanted = static_cast<unsigned long long>(count) + n;
  if (wanted > records.Count()) {
    // Doubling leaves room for further loads: 100 records plus 50 announced make 150, which grows
    // to 332. The limit caps this (40000 wanted gives 65536, not 80032), but an array already past
    // the limit keeps its size.
    const unsigned long long grown = wanted * 2 + 32;
    records.SetSize(grown < kReserveLimit ? UINT(grown) : (records.Count() > kReserveLimit ? records.Count() : kReserveLimit));
  }
  return true;
}

HRESULT CIndividualValuesEntry::AddRow(IRecordQV *record) {
  RECORD_INDIVIDUALVALUES &r = Next();
  if (FAILED(ReadText(record, 5, &r.value)) || FAILED(ReadInt(record, 2, &r.fieldId)) ||
      FAILED(ReadInt(record, 1, &r.valueId)) || FAILED(ReadInt(record, 4, &r.entryId)) ||
      FAILED(ReadInt(record, 3, &r.termId)))
    return S_FALSE;
  ++count;
  return S_OK;
}

CIndividualFields::CIndividualFields(CStringPool *pool, iTableFactory *factory, LONG lcid)
    : vtSQLTable(pool), tLookUpIndex(static_cast<const tTable<RECORD_INDIVIDUALFIELDS> &>(*this)) {
  CLookUpQuery query(factory);
  IRecordSetQV *result = nullptr;
  const HRESULT hr = query.GetIndividualFields(lcid, &result, false);
  if (FAILED(hr)) {
    errorCode = hr;
    errorText = query.errorText;
    return;
  }
  Load(result);
  // The rows have been copied into the table by now, so the result can go.
  if (result) result->Release();
}

bool CIndividualFields::BeginRows(ULONG n) {
  MarkStale();
  Reserve(n);
  return true;
}

HRESULT CIndividualFields::AddRow(IRecordQV *record) {
  RECORD_INDIVIDUALFIELDS &r = Next();
  if (FAILED(ReadInt(record, 0, &r.fieldId)) || FAILED(ReadText(record, 2, &r.name)) ||
      FAILED(ReadInt(record, 1, &r.level)) || FAILED(ReadInt(record, 3, &r.type)))
    return S_FALSE;
  r.flags = 0;
  // Columns 4 to 8 become bits 0 to 4: the values 1, 0, 0, 1, 0 give 1 + 8 = 9. An unreadable flag
  // does not reject the row.
  for (LONG bit = 0; bit < 5; ++bit) {
    LONG value = 0;
    if (SUCCEEDED(ReadInt(record, 4 + bit, &value))) {
      if (value) r.flags |= 1u << bit;
    } else if (bit == 1) {
      r.flags |= 1u << bit;  // unknown: the field may occur in several rows
    }
  }
  ++count;
  return S_OK;
}

LONG CIndividualFields::FieldIdByName(const WCHAR *name) const {
  // Checked first because a string view must not be built from a null pointer.
  if (!name) return 0;
  const std::u16string_view wanted(name);
  for (UINT i = 0; i < count; ++i)
    if (records[i].name && wanted == records[i].name) return records[i].fieldId;
  return 0;
}

bool CCatalogItems::BeginRows(ULONG n) {
  Reserve(n);
  count = 0;
  return true;
}

HRESULT CCatalogItems::AddRow(IRecordQV *record) {
  _RECORD_CATALOGITEM &r = Next();
  if (FAILED(ReadText(record, 2, &r.display)) || FAILED(ReadText(record, 3, &r.value))) return S_FALSE;
  ++count;
  return S_OK;
}

// ---- joins and SortUnique ----

int JoinValuesWithFields(const tTable<RECORD_INDIVIDUALVALUES> &values,
                         vtSQL_JOIN<RECORD_INDIVIDUALVALUES, RECORD_INDIVIDUALFIELDS> &sink,
                         CIndividualFields &fields, vThreadHost *host) {
  sink.Begin(fields, host);
  for (UINT i = 0; i < values.RecordCount(); ++i) {
    // Leaving the loop early still reaches End(), so the sink is closed after a cancelled join
    // too. A null host means the join runs through.
    if (host && !host->ShouldContinue()) break;
    UINT first = 0;
    const UINT n = fields.EqualRange(values.Record(i).fieldId, &first);
    for (UINT k = 0; k < n; ++k) sink.Add(values.Record(i), fields.AtIndex(first + k));
  }
  return sink.End();
}

UINT SortUnique(RECORD_FIELDVALUES *records, UINT count) {
  if (!records || count == 0) return 0;
  // The whole address of the pooled text: equal texts share one, different texts never do.
  auto less = [](const RECORD_FIELDVALUES &a, const RECORD_FIELDVALUES &b) {
    if (a.fieldId != b.fieldId) return a.fieldId < b.fieldId;
    // Compared as integers because < on unrelated pointers has no guaranteed order. The resulting
    // order is not alphabetical.
    return reinterpret_cast<uintptr_t>(a.value) < reinterpret_cast<uintptr_t>(b.value);
  };
  // The sort is not stable: among records equal in field and value, which one's name and type
  // survive is not fixed.
  std::sort(records, records + count, less);
  UINT kept = 1;
  // Compacts in place: (5,A) (5,A) (5,B) (7,A) becomes three records. The write position never
  // passes the read position; slots from the returned count on hold leftovers.
  for (UINT i = 1; i < count; ++i) {
    const RECORD_FIELDVALUES &last = records[kept - 1];
    if (records[i].fieldId == last.fieldId && records[i].value == last.value) continue;
    records[kept++] = records[i];
  }
  return kept;
}

// ---- grid views ----

template <>
const WCHAR *iTable<RECORD_INDIVIDUALVALUES>::GetText(int column, int row) {
  const RECORD_INDIVIDUALVALUES *r = Row(row);
  if (!r) return u"";
  switch (column) {
    // Decimal() writes into the view's single number buffer, so this text lasts only until the
    // next number is asked for.
    case 0: return Decimal(r->fieldId);
    case 1: return Decimal(r->termId);
    case 2: return r->value ? r->value : u"";
    default: return u"";
  }
}

// The titles must keep the column order of GetText() and the three columns GetSize() reports.
template <>
const WCHAR *iTable<RECORD_INDIVIDUALVALUES>::GetColumnTitle(int column) {
  switch (column) {
    case 0: return u"IndividualFieldID";
    case 1: return u"TermID";
    case 2: return u"IndividualFieldValue";
    default: return u"";
  }
}

template <>
const WCHAR *iTable<RECORD_FIELDVALUES>::GetText(int column, int row) {
  const RECORD_FIELDVALUES *r = Row(row);
  if (!r) return u"";
  switch (column) {
    case 0: return Decimal(r->fieldId);
    case 1: return r->name ? r->name : u"";
    case 2: return r->value ? r->value : u"";
    default: return u"";
  }
}

template <>
const WCHAR *iTable<RECORD_FIELDVALUES>::GetColumnTitle(int column) {
  switch (column) {
    case 0: return u"IndividualFieldID";
    case 1: return u"IndividualFieldName";
    case 2: return u"IndividualFieldValue";
    default: return u"";
  }
}
