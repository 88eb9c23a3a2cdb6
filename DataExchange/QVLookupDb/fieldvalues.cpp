// The field-value tables of a language: loading all values, the join with the field
// definitions and the entry-id filter.
#include "fieldvalues.h"

#include <algorithm>
#include <string_view>

#include "recordsetcombined.h"

CIndividualValuesAll::CIndividualValuesAll(CStringPool *pool, iTableFactory *factory, LONG language,
                                           vThreadHost *worker)
    : vtSQLTable(pool), query(factory), lcid(language) {
  IRecordSetQV *result = nullptr;
  const HRESULT hr = query.GetIndividualValues(lcid, &result, false);
  if (FAILED(hr)) {
    errorCode = hr;
    errorText = query.errorText;
    if (result) result->Release();
    return;
  }
  LoadCancellable(worker, result);
  if (result) result->Release();
}

bool CIndividualValuesAll::BeginRows(ULONG n) {
  count = 0;
  Reserve(n);
  return true;
}

// Columns: 0 field id, 1 entry id, 2 value text, 3 term id.
HRESULT CIndividualValuesAll::AddRow(IRecordQV *record) {
  RECORD_INDIVIDUALVALUES &r = Next();
  if (FAILED(ReadText(record, 2, &r.value)) || FAILED(ReadInt(record, 0, &r.fieldId)) ||
      FAILED(ReadInt(record, 1, &r.entryId)) || FAILED(ReadInt(record, 3, &r.termId)))
    return S_FALSE;
  r.valueId = 0;
  ++count;
  return S_OK;
}

void CIndividualFieldValues::Add(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) {
  if (count >= records.Count()) records.SetSize(count * 2 + 256);
  records[count++] = {value.fieldId, field.name, value.value, field.type};
}

void CIndividualFieldValues::Begin(const tTable<RECORD_INDIVIDUALFIELDS> &, vThreadHost *) {
  count = 0;
  Unindex();
}

int CIndividualFieldValues::End() {
  count = SortUnique(records.Items(), count);
  // Indexed here, on the loading thread, so the first check does not pay for it.
  std::lock_guard<std::mutex> held(indexLock);
  indexed = false;
  Index();
  return int(count);
}

void CIndividualFieldValues::Index() const {
  if (indexed && indexedCount == count) return;
  index.clear();
  index.reserve(count);
  // emplace keeps the first row of a name: the rows are sorted by field id, as before.
  for (UINT i = 0; i < count; ++i)
    if (records[i].name) index.emplace(std::u16string_view(records[i].name), i);
  indexed = true;
  indexedCount = count;
}

const RECORD_FIELDVALUES *CIndividualFieldValues::FindName(const WCHAR *name) const {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> held(indexLock);
  Index();
  const auto found = index.find(std::u16string_view(name));
  return found == index.end() ? nullptr : &records[found->second];
}

int CFilterFields::Test(const _RECORD_TERMINOLOGIE &row) {
  if (!sorted) {
    std::stable_sort(records.Items(), records.Items() + count,
                     [](const RECORD_ENTRYID &a, const RECORD_ENTRYID &b) { return a.entryId < b.entryId; });
    sorted = true;
  }
  const RECORD_ENTRYID *first = std::lower_bound(
      records.Items(), records.Items() + count, row.entryId,
      [](const RECORD_ENTRYID &r, LONG id) { return r.entryId < id; });
  for (const RECORD_ENTRYID *r = first; r < records.Items() + count && r->entryId == row.entryId; ++r)
    if (r->termId == row.targetTermId) return 1;
  return 0;
}
