// iExchangeCSV's records: iRecordCSV, the record view (IRecordSetQV2) and the records of a search.
#include "source.h"

#include <algorithm>
#include "sourcecommon.h"
#include <new>
#include "objects/guarded.h"

// ---- the record ----

iRecordCSV::iRecordCSV(iExchangeCSV *source, LONG record) : source(source), record(record) {
  // With a record number the texts are copied from the source at once. A negative number makes a
  // blank record with an empty text for each field, as NewRecord needs it.
  if (source && record >= 0) Fill(record);
  else if (source) {
    values.assign(source->FieldCount(), std::u16string());
    present.assign(values.size(), true);
  }
}

HRESULT iRecordCSV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordQV)) {
    *ppv = static_cast<IRecordQV *>(this);
  } else if (IsEqualGuid(riid, IID_CsvRecordIdentity)) {
    *ppv = this;
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// Loads another record into the same object, replacing all its texts, so that GetRecord can reuse
// it. After Detach there is no source, and the record is left without any fields.
void iRecordCSV::Fill(LONG number) {
  record = number;
  values.clear();
  present.clear();
  if (!source) return;
  ULONG fields = source->FieldCount();
  values.resize(fields);
  present.assign(fields, true);
  for (ULONG f = 0; f < fields; ++f) values[f] = source->FieldText(f, ULONG(number));
}

void iRecordCSV::Detach() {
  // Texts already copied can still be read afterwards; a field the record doesn't hold then fails
  // with E_FAIL.
  source = nullptr;
}

HRESULT iRecordCSV::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!allocator) return E_INVALIDARG;
  if (field < 0) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    size_t at = size_t(field);
    // Fill covers the fields known at that time. A field beyond them is fetched on first use and
    // then kept.
    if (at >= values.size() || !present[at]) {
      if (!source) return E_FAIL;
      if (at >= values.size()) {
        values.resize(at + 1);
        // Fields in the gap are marked as not present, so each is fetched when it is asked for
        // instead of passing for an empty text.
        present.resize(at + 1, false);
      }
      CCsvLock lock(source);
      values[at] = record >= 0 ? source->FieldText(ULONG(at), ULONG(record)) : u"";
      present[at] = true;
    }
    return CopyOut(allocator, values[at].c_str(), text, length);
  });
}

// Changes only this record; the table sees the text when the record goes through UpdateRecord or
// AddRecord.
HRESULT iRecordCSV::SetValue(LONG field, const WCHAR *text, ULONG length) {
  if (!text) return E_INVALIDARG;
  if (field < 0 || size_t(field) >= values.size()) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    // length is an upper limit and a zero ends the text earlier: "abc" with length 2 stores "ab",
    // and "ab" with length 10 stores "ab" as well.
    size_t n = 0;
    while (n < length && text[n]) ++n;
    values[size_t(field)].assign(text, n);
    present[size_t(field)] = true;
    return S_OK;
  });
}

// ---- IRecordSetQV2 ----

HRESULT iExchangeCSV::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    ULONG columns = table.ColumnCount();
    if (field >= 0 && ULONG(field) < columns) return CopyOut(allocator, table.Name(ULONG(field)), text, length);
    // The two computed fields follow the table's columns: with 3 columns, field 3 is
    // SourceProhibited and field 4 is TargetProhibited.
    if (field >= 0 && ProhibitedColumnsAvailable() && ULONG(field) < columns + 2)
      return CopyOut(allocator, ULONG(field) == columns ? kSourceProhibited : kTargetProhibited, text, length);
    // S_FALSE ends a caller's loop over the field numbers without being an error.
    return S_FALSE;
  });
}

// Moves the cell pointers of every column into the order of one column. Pending rows aren't seen
// here, so FindRecord merges them first.
void iExchangeCSV::SortRecords(UINT column) {
  UINT first = UINT(edited.FirstDataRow() - 1), rows = table.RowCount();
  int headline = edited.HeadlineRow() - 1;
  std::vector<UINT> order;
  for (UINT r = first; r < rows; ++r)
    if (int(r) != headline) order.push_back(r);
  auto cell = [&](UINT row) {
    const WCHAR *text = table.Cell(row, column);
    return std::u16string_view(text ? text : u"");
  };
  // order lists the places to fill and sorted the rows that go into them. With "c", "a", "b" in
  // rows 1, 2 and 3, order stays 1, 2, 3 and sorted becomes 2, 3, 1.
  std::vector<UINT> sorted = order;
  // Stable, so records with equal texts keep their relative order. The comparison is by code unit
  // and must match the one in FindRecord's binary search.
  std::stable_sort(sorted.begin(), sorted.end(), [&](UINT a, UINT b) { return cell(a) < cell(b); });
  for (UINT c = 0; c < table.ColumnCount(); ++c) {
    CCsvColumn *cells = table.Column(c);
    if (!cells) continue;
    std::vector<const WCHAR *> moved;
    moved.reserve(sorted.size());
    // All pointers of the column are collected before the first is written back, since writing in
    // place would overwrite cells still to be moved. A column may be shorter than the table; its
    // missing cells count as null.
    for (UINT row : sorted) moved.push_back(row < cells->Count() ? (*cells)[row] : nullptr);
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] < cells->Count()) (*cells)[order[i]] = moved[i];
  }
  sortColumn = int(column);
  // The records have changed places, so the filtered view has to be built again.
  ApplyFilters(current);
}

HRESULT iExchangeCSV::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                 IRecordSetQV **records) {
  if (!records) return E_POINTER;
  *records = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The computed fields have no cells to sort or search.
    if (field < 0 || ULONG(field) >= table.ColumnCount()) return E_INVALIDARG;
    // AddRow sets sortColumn to -1, which no valid field equals, so waiting rows are always merged
    // and sorted in before a search.
    if (field != sortColumn) {
      MergePending();
      SortRecords(UINT(field));
    }
    std::u16string_view wanted(text ? text : u"");
    int headline = edited.HeadlineRow() - 1;
    UINT first = UINT(edited.FirstDataRow() - 1);
    // The records are in sort order around the headline row, which keeps its place when it is
    // among them and is no record: position k is record k, or k + 1 from the headline on.
    const ULONG total = RecordCount();
    // The headline's distance from the first record, negative when it lies above the records,
    // which is the usual case.
    const long skipped = long(headline) - long(first);
    const bool among = headline >= 0 && skipped >= 0 && ULONG(skipped) < total;
    const ULONG count = among ? total - 1 : total;
    // With the first record in table row 0 and the headline in row 2, positions 0 and 1 are
    // records 0 and 1, and position 2 is record 3.
    auto record = [&](ULONG k) { return among && long(k) >= skipped ? k + 1 : k; };
    // The connection's rows are read once for the search, not once per cell.
    auto cell = [&](ULONG k) {
      const WCHAR *found = table.Cell(UINT(record(k) + first), UINT(field));
      return std::u16string_view(found ? found : u"");
    };
    ULONG low = 0, high = count;  // binary search for the first position not below the text
    while (low < high) {
      // Computed from the distance, so adding low and high can't overflow.
      const ULONG middle = low + (high - low) / 2;
      if (cell(middle) < wanted) low = middle + 1;
      else high = middle;
    }
    std::vector<ULONG> found;
    // Equal texts stand next to each other after the sort, so the walk ends at the first different
    // one.
    for (ULONG k = low; k < count && cell(k) == wanted; ++k) {
      // A non-zero answer of the callback ends the search; the record it was asked about isn't
      // added, but those found before it are kept.
      if (match && match(cell(k).data(), text ? text : u"", user) != 0) break;
      found.push_back(record(k));
    }
    if (found.empty()) return S_FALSE;
    // The set gets record numbers and not positions, so its GetRecord can fill a record from them
    // directly.
    auto *set = new (std::nothrow) iRecordSetCSV(this, std::move(found));
    if (!set) return E_OUTOFMEMORY;
    *records = set;
    return S_OK;
  });
}

HRESULT iExchangeCSV::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // The number -1 marks a record that isn't in the table; UpdateRecord answers S_FALSE for it,
    // and AddRecord is the way to store it.
    auto *made = new (std::nothrow) iRecordCSV(this, -1);
    if (!made) return E_OUTOFMEMORY;
    *record = made;
    return S_OK;
  });
}

iRecordCSV *iExchangeCSV::OwnRecord(IRecordQV *record) {
  void *own = nullptr;
  if (!record || FAILED(record->QueryInterface(IID_CsvRecordIdentity, &own)) || !own) return nullptr;
  // QueryInterface put an iRecordCSV pointer into the void pointer, so this cast gives back
  // exactly that object.
  auto *found = static_cast<iRecordCSV *>(own);
  found->Release();  // the caller holds the record
  return found;
}

void iExchangeCSV::AddRow(const std::vector<const WCHAR *> &values) {
  // The row starts with an empty text for each column. With 3 columns and 2 values the third cell
  // stays empty; values beyond the last column are dropped.
  std::vector<const WCHAR *> row(table.ColumnCount(), pool.Empty());
  for (size_t i = 0; i < row.size() && i < values.size(); ++i)
    if (values[i]) row[i] = pool.Add(values[i]);
  pending.push_back(std::move(row));
  // The new row stands outside the sort order, and the next search has to merge and sort it.
  sortColumn = -1;
  modified = true;
}

void iExchangeCSV::MergePending() {
  if (pending.empty()) return;
  UINT rows = table.RowCount();
  // The table grows once for all waiting rows: with 10 rows and 2 waiting, the table gets 12 and
  // the first waiting row becomes row 10.
  table.SetRowCount(rows + UINT(pending.size()), TRUE);
  for (size_t r = 0; r < pending.size(); ++r)
    for (UINT c = 0; c < table.ColumnCount() && c < pending[r].size(); ++c)
      table.SetCell(rows + UINT(r), c, pending[r][c] ? pending[r][c] : pool.Empty());
  pending.clear();
  sortColumn = -1;
  modified = true;
  RefreshGrid();
}

HRESULT iExchangeCSV::RemoveRow(UINT tableRow) {
  if (tableRow >= table.RowCount()) return E_INVALIDARG;
  // Rows aren't stored as units, so the cell is taken out of every column. A column too short to
  // reach this row has nothing to remove.
  for (UINT c = 0; c < table.ColumnCount(); ++c)
    if (CCsvColumn *cells = table.Column(c); cells && tableRow < cells->Count()) cells->RemoveAt(tableRow);
  // Records after the removed one have moved up by one, so the view is built again.
  ApplyFilters(current);
  modified = true;
  return table.ColumnCount() ? S_OK : S_FALSE;
}

HRESULT iExchangeCSV::UpdateRecord(IRecordQV *record) {
  iRecordCSV *own = OwnRecord(record);
  if (!own) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (own->Record() < 0 || ULONG(own->Record()) >= RecordCount()) return S_FALSE;
    int stored = 0;
    // Stops at the table's columns, since the computed fields of a record have no cells to write
    // to.
    for (size_t f = 0; f < table.ColumnCount() && f < own->ValueCount(); ++f)
      if (const std::u16string *value = own->Value(f))
        stored += SetText(int(f), int(own->Record()), value->c_str()) == S_OK ? 1 : 0;
    // SetText answers S_FALSE for equal texts, so a record that changes nothing gives S_FALSE and
    // doesn't mark the source as modified.
    if (!stored) return S_FALSE;
    sortColumn = -1;
    modified = true;
    return S_OK;
  });
}

HRESULT iExchangeCSV::AddRecord(IRecordQV *record) {
  iRecordCSV *own = OwnRecord(record);
  if (!own) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    std::vector<const WCHAR *> values;
    for (size_t f = 0; f < own->ValueCount(); ++f) {
      const std::u16string *value = own->Value(f);
      // A field the record doesn't hold is passed as null, which AddRow turns into an empty text.
      values.push_back(value ? value->c_str() : nullptr);
    }
    AddRow(values);
    return S_OK;
  });
}

// Removes the record's own line (record numbers, never a line before the first record).
HRESULT iExchangeCSV::RemoveRecord(IRecordQV *record) {
  if (!record) return E_INVALIDARG;
  iRecordCSV *own = OwnRecord(record);
  if (!own) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (own->Record() < 0 || ULONG(own->Record()) >= RecordCount()) return E_INVALIDARG;
    // Waiting rows go into the table first, so that a record added but not yet merged has a row to
    // remove.
    MergePending();
    HRESULT hr = RemoveRow(UINT(own->Record()) + UINT(edited.FirstDataRow() - 1));
    // The row is gone and its number now belongs to the next record. With -1, a later UpdateRecord
    // or RemoveRecord with this object can't touch that one.
    own->SetRecord(-1);
    return hr;
  });
}

// The view is read under the lock as well: the watch thread may be rebuilding it.
HRESULT iExchangeCSV::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  CCsvLock lock(this);
  *count = ULONG(view.size());
  return S_OK;
}

HRESULT iExchangeCSV::MoveTo(ULONG position) {
  CCsvLock lock(this);
  SetCurrentRecord(position);
  // The move is judged by the record number SetCurrentRecord leaves behind, not by the position
  // passed in.
  return currentRecord >= 0 && ULONG(currentRecord) < RecordCount() ? S_OK : E_FAIL;
}

HRESULT iExchangeCSV::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (currentRecord < 0 || ULONG(currentRecord) >= RecordCount()) return E_FAIL;
    // The cached record is filled again while nobody else holds it.
    if (cachedRecord && cachedRecord->AddRef() == 2) {
      // Drops the reference added for the test; a count of 2 meant that only the source held the
      // record.
      cachedRecord->Release();
      cachedRecord->Fill(currentRecord);
    } else {
      if (cachedRecord) {
        cachedRecord->Release();
        // A caller still holds the old record. It is cut off from the source and keeps its texts,
        // so the next GetRecord doesn't change it under that caller.
        cachedRecord->Detach();
        cachedRecord->Release();
      }
      cachedRecord = new (std::nothrow) iRecordCSV(this, currentRecord);
      if (!cachedRecord) return E_OUTOFMEMORY;
    }
    // The source keeps one reference for reuse, and the caller gets this second one.
    cachedRecord->AddRef();
    *record = cachedRecord;
    return S_OK;
  });
}

HRESULT iExchangeCSV::GetNextRecord(IRecordQV **record) {
  CCsvLock lock(this);
  HRESULT hr = GetRecord(record);
  // Only S_OK moves on; after any other answer the current record stays where it is, and the
  // caller gets a failure code.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  ++currentRecord;
  return S_OK;
}

// ---- the records of a search ----

iRecordSetCSV::iRecordSetCSV(iExchangeCSV *source, std::vector<ULONG> found) : source(source), records(std::move(found)) {
  // The set reads its records through the source, so it keeps the source alive for as long as it
  // exists.
  source->AddRef();
}

iRecordSetCSV::~iRecordSetCSV() {
  if (cached) {
    // A caller may still hold the last record, so it is cut off before the set gives up its
    // reference to the source.
    cached->Detach();
    cached->Release();
  }
  source->Release();
}

HRESULT iRecordSetCSV::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IRecordSetQV) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IRecordSetQV *>(this);
  AddRef();
  return S_OK;
}

HRESULT iRecordSetCSV::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  // Everything that isn't tied to the found records goes to the source, so edits made through the
  // set change the same table.
  return source->GetFieldName(field, allocator, text, length);
}
HRESULT iRecordSetCSV::FindRecord(LONG field, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                  IRecordSetQV **found) {
  return source->FindRecord(field, text, match, user, found);
}
HRESULT iRecordSetCSV::NewRecord(IRecordQV **record) { return source->NewRecord(record); }
HRESULT iRecordSetCSV::UpdateRecord(IRecordQV *record) { return source->UpdateRecord(record); }
HRESULT iRecordSetCSV::AddRecord(IRecordQV *record) { return source->AddRecord(record); }

HRESULT iRecordSetCSV::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = ULONG(records.size());
  return S_OK;
}

HRESULT iRecordSetCSV::MoveTo(ULONG position) {
  // The cursor is stored even when it lies past the end; GetRecord then answers S_FALSE until it
  // is moved back.
  cursor = position;
  return cursor < records.size() ? S_OK : S_FALSE;
}

HRESULT iRecordSetCSV::GetRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (cursor >= records.size()) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(source);
    // The same reuse as in the source's GetRecord: the cached record is refilled only while nobody
    // but the set holds it.
    if (cached && cached->AddRef() == 2) {
      cached->Release();
      cached->Fill(LONG(records[cursor]));
    } else {
      if (cached) {
        cached->Release();
        cached->Detach();
        cached->Release();
      }
      cached = new (std::nothrow) iRecordCSV(source, LONG(records[cursor]));
      if (!cached) return E_OUTOFMEMORY;
    }
    cached->AddRef();
    *record = cached;
    return S_OK;
  });
}

HRESULT iRecordSetCSV::GetNextRecord(IRecordQV **record) {
  HRESULT hr = GetRecord(record);
  // The cursor moves only after a record was delivered, so a loop reads each found record once and
  // ends with S_FALSE.
  if (hr == S_OK) ++cursor;
  return hr;
}

