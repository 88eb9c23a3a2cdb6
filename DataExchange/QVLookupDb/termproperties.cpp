/*
 * Keeps all rows in one array with a border at visible: shown rows stand before it, deleted ones
 * from there up to count. Merge fills the array, SetField edits shown rows, and DeleteRow and
 * AddField move rows across the border. The state bits of a row record what was done to it, and
 * SaveChanges turns them into server calls.
 */
#include "termproperties.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

const WCHAR *OrEmpty(const WCHAR *text) { return text ? text : u""; }

}  // namespace

CTermPropertyRows::CTermPropertyRows(CStringPool *pool, const tTable<RECORD_INDIVIDUALFIELDS> *fields,
                                     const LONG rights[7], LONG lcid, LONG entryId, LONG termId)
    : pool(pool), fields(fields), lcid(lcid), entryId(entryId), termId(termId) {
  if (pool) pool->AddRef();
  // The parameter hides the member, hence this->. A null array gives seven zeros, which makes the
  // rows read-only.
  for (int i = 0; i < 7; ++i) this->rights[i] = rights ? rights[i] : 0;
}

CTermPropertyRows::~CTermPropertyRows() {
  if (pool) pool->Release();
}

bool CTermPropertyRows::IsEmpty(const RECORD_FIELDVALUES_EXT &row) {
  return row.fieldId == 0 && !*OrEmpty(row.name) && !*OrEmpty(row.value);
}

// records.Count() is the capacity, count the rows in use. Asking for more than needed spares
// repeated resizing: a request for 1 row in an empty table asks for 34.
void CTermPropertyRows::Room(UINT n) {
  if (records.Count() < n) records.SetSize(n * 2 + 32);
}

void CTermPropertyRows::Merge(const tTable<RECORD_INDIVIDUALVALUES> &values) {
  const UINT definitions = fields ? fields->RecordCount() : 0;
  for (UINT v = 0; v < values.RecordCount(); ++v) {
    const RECORD_INDIVIDUALVALUES &value = values.Record(v);
    if (value.entryId != entryId || value.termId != termId) continue;
    for (UINT d = 0; d < definitions; ++d) {
      const RECORD_INDIVIDUALFIELDS &definition = fields->Record(d);
      if (definition.fieldId != value.fieldId) continue;
      Room(count + 1);
      records[count++] = {value.fieldId, definition.name, value.valueId, value.value, value.termId, 0};
    }
  }
  visible = count;
  if (CanWrite()) AddEmptyRows(visible + 1);
}

HRESULT CTermPropertyRows::AddEmptyRows(UINT n) {
  if (!CanWrite()) return 12;
  if (n < visible) return 0;
  if (visible > 0 && IsEmpty(records[visible - 1])) return 1;
  const UINT added = n - visible;
  if (added == 0) return 0;
  const UINT deleted = count - visible;
  Room(deleted + n);
  // Moves the deleted rows back to make room, last one first because the ranges can overlap. With
  // visible 3, count 5 and n 4, row 4 goes to 5 and then row 3 to 4; the other order would
  // overwrite row 4 before it was moved.
  for (UINT i = count; i-- > visible;) records[i + added] = records[i];
  for (UINT i = visible; i < n; ++i) records[i] = {0, u"", 0, u"", 0, kRowNew};
  visible = n;
  count = n + deleted;
  return 0;
}

const WCHAR *CTermPropertyRows::Pooled(const WCHAR *text, int length) {
  return pool->AddN(text, length);
}

HRESULT CTermPropertyRows::SetField(int kind, UINT row, const WCHAR *text, int length) {
  if ((kind != kName && kind != kValue) || row >= visible) return E_INVALIDARG;
  if (!pool) return E_FAIL;
  RECORD_FIELDVALUES_EXT &r = records[row];
  if (kind == kValue && !CanEditValue(r.fieldId)) return E_INVALIDARG;
  const std::u16string_view given =
      length < 0 ? std::u16string_view(OrEmpty(text)) : std::u16string_view(OrEmpty(text), text ? size_t(length) : 0);
  const WCHAR *&current = kind == kName ? r.name : r.value;
  // Null and empty text compare equal here, so clearing an empty cell does not mark the row.
  if (given == std::u16string_view(OrEmpty(current))) return 1;
  current = Pooled(given.data(), int(given.size()));
  r.state |= kRowChanged;
  return 0;
}

const RECORD_INDIVIDUALFIELDS *CTermPropertyRows::Definition(LONG fieldId) const {
  if (!fields) return nullptr;
  for (UINT d = 0; d < fields->RecordCount(); ++d)
    if (fields->Record(d).fieldId == fieldId) return &fields->Record(d);
  return nullptr;
}

bool CTermPropertyRows::CanEditValue(LONG fieldId) const {
  const RECORD_INDIVIDUALFIELDS *definition = Definition(fieldId);
  return definition && definition->type >= kText && definition->type <= kList;
}

HRESULT CTermPropertyRows::CellFlags(int column, UINT row, DWORD *flags) const {
  if (row >= visible) return E_INVALIDARG;
  if (!flags) return E_POINTER;
  if (column == 0) {
    *flags = CanWrite() ? kCellDropButton | kCellReadOnly : kCellReadOnly;
  } else if (column == 1) {
    // A list value is picked from the drop button, not typed, so with the write right its cell
    // gets 0x20 | 1 = 0x21.
    const RECORD_INDIVIDUALFIELDS *definition = Definition(records[row].fieldId);
    if (!CanWrite())
      *flags = kCellReadOnly;
    else
      *flags = definition && definition->type == kList ? kCellDropButton | kCellReadOnly : 0;
  } else {
    *flags = kCellNoText;
  }
  return S_OK;
}

bool CTermPropertyRows::OffersField(UINT i) const {
  if (!fields || i >= fields->RecordCount()) return false;
  const RECORD_INDIVIDUALFIELDS &definition = fields->Record(i);
  if (definition.level <= 2 || definition.type < kText || definition.type > kList) return false;
  // With this bit a field may stand in several rows. Otherwise a shown row of the same name
  // withholds it. Deleted rows are not looked at, so a deleted field can be offered again and
  // AddField brings its row back.
  if (definition.flags & 2) return true;
  const std::u16string_view name(OrEmpty(definition.name));
  for (UINT r = 0; r < visible; ++r)
    if (name == std::u16string_view(OrEmpty(records[r].name))) return false;
  return true;
}

// With rows A B C shown and D deleted behind them, deleting row 0 gives B C A D: visible drops
// from 3 to 2, A becomes the first deleted row, and count stays 4.
bool CTermPropertyRows::DeleteRow(UINT row) {
  if (row >= visible) return false;
  const RECORD_FIELDVALUES_EXT moved = records[row];
  for (UINT i = row; i + 1 < visible; ++i) records[i] = records[i + 1];
  records[visible - 1] = moved;
  records[visible - 1].state |= kRowDeleted;
  --visible;
  return true;
}

void CTermPropertyRows::Today(int *day, int *month, int *year) const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  *day = local.tm_mday;
  *month = local.tm_mon + 1;
  *year = local.tm_year + 1900;
}

bool CTermPropertyRows::AddField(UINT row, UINT fieldIndex) {
  if (!fields || fieldIndex >= fields->RecordCount() || !pool) return false;
  const RECORD_INDIVIDUALFIELDS &definition = fields->Record(fieldIndex);
  for (UINT k = visible; k < count; ++k) {
    if (records[k].fieldId != definition.fieldId || !(records[k].state & kRowDeleted)) continue;
    UINT place = visible;
    for (UINT r = 0; r < visible; ++r)
      if (IsEmpty(records[r])) {
        place = r;
        break;
      }
    const RECORD_FIELDVALUES_EXT back = records[k];
    // Closes the gap at k by shifting the rows from place on by one. With A and an empty row shown
    // and B, C deleted, bringing back C (k 3, place 1) gives A, C, the empty row, then B, with
    // visible going from 2 to 3.
    for (UINT i = k; i > place; --i) records[i] = records[i - 1];
    records[place] = back;
    records[place].state &= ~DWORD(kRowDeleted);
    ++visible;
    return true;
  }
  if (row >= visible) return false;
  SetField(kName, row, definition.name, -1);
  // The id must be in place before the value is set, because SetField asks CanEditValue about the
  // row's field.
  records[row].fieldId = definition.fieldId;
  WCHAR value[16] = u"";
  if (definition.type == kNumber || definition.type == kYesNo) {
    value[0] = u'0';
  } else if (definition.type == kDate) {
    int day = 0, month = 0, year = 0;
    Today(&day, &month, &year);
    char narrow[16];
    // Day first with leading zeros, such as 05.03.2024. The characters are then widened one by
    // one, and the zero-filled value stays terminated.
    std::snprintf(narrow, sizeof narrow, "%02i.%02i.%04i", day, month, year);
    for (int i = 0; narrow[i] && i < 15; ++i) value[i] = WCHAR(narrow[i]);
  }
  SetField(kValue, row, value, -1);
  return true;
}

int CTermPropertyRows::LoadCatalog(CLookUpQuery &query, UINT row, CCatalogItems &items) const {
  if (row >= visible || !Definition(records[row].fieldId)) return 0;
  IRecordSetQV *result = nullptr;
  if (FAILED(query.GetCatalogItems(lcid, records[row].fieldId, &result, true)) || !result) return 0;
  const int n = items.Load(result);
  result->Release();
  return n;
}

bool CTermPropertyRows::IsChosen(UINT row, const _RECORD_CATALOGITEM &item) const {
  return row < visible && std::u16string_view(OrEmpty(item.value)) == std::u16string_view(OrEmpty(records[row].value));
}

void CTermPropertyRows::Keep(const CLookUpQuery &query) {
  errorCode = query.errorCode;
  errorText = query.errorText;
}

int CTermPropertyRows::SaveChanges(CLookUpQuery &query) {
  int written = 0;
  // Runs to count, not visible, to reach the deleted rows. A new row neither changed nor deleted,
  // such as the empty one at the end, matches no branch and is not sent.
  for (UINT i = 0; i < count; ++i) {
    RECORD_FIELDVALUES_EXT &r = records[i];
    // Tested before the changed bit: a row edited and then deleted needs no write of its value.
    if (r.state & kRowDeleted) {
      if (r.state & kRowNew) {
        ++written;
        continue;
      }
      const HRESULT hr = query.DeleteIndividualValue(lcid, r.valueId);
      Keep(query);
      if (SUCCEEDED(hr)) ++written;
    } else if (r.state & kRowChanged) {
      if (r.state & kRowNew) {
        LONG id = 0;
        const HRESULT hr = query.WriteNewValue(lcid, entryId, termId, r.fieldId, &id, OrEmpty(r.value));
        Keep(query);
        if (SUCCEEDED(hr)) {
          r.state &= ~DWORD(kRowNew | kRowChanged);
          ++written;
        }
      } else {
        const HRESULT hr = query.WriteValue(lcid, entryId, termId, r.fieldId, r.valueId, OrEmpty(r.value));
        Keep(query);
        if (SUCCEEDED(hr)) {
          r.state &= ~DWORD(kRowChanged);
          ++written;
        }
      }
    }
  }
  return written;
}
