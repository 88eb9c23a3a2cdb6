// iCsvPropertyEnum: property columns and the values of a term pair's first record.
#include "propenum.h"

#include <new>
#include <string_view>
#include "objects/guarded.h"
#include "objects/strings.h"
#include "source.h"

// Takes a snapshot of the columns other than the two term columns and of the records in which both
// terms match. Enumeration walks the column snapshot by position, while values are looked up by
// title in the first matching record. The source is referenced for the object's whole life, and
// its content is read under its lock at construction and on each value look-up.
iCsvPropertyEnum::iCsvPropertyEnum(iExchangeCSV *source, int sourceColumn, int targetColumn,
                                   const WCHAR *sourceTerm, const WCHAR *targetTerm)
    : source(source), sourceColumn(sourceColumn), targetColumn(targetColumn) {
  // Taken before the early returns because the destructor releases in every case.
  source->AddRef();
  if (!sourceTerm || !targetTerm) return;  // no terms: nothing to enumerate
  CCsvLock lock(source);
  const ULONG count = source->ColumnCount();
  // With four columns and terms in 0 and 2 this keeps 1 and 3. They stay even if the terms are
  // empty or match nothing; then names can be listed but GetByName fails.
  for (ULONG c = 0; c < count; ++c)
    if (LONG(c) != sourceColumn && LONG(c) != targetColumn) columns.push_back(c);
  if (!*sourceTerm || !*targetTerm || sourceColumn < 0 || targetColumn < 0 || ULONG(sourceColumn) >= count ||
      ULONG(targetColumn) >= count)
    return;
  const std::u16string_view wantedSource(sourceTerm), wantedTarget(targetTerm);
  const ULONG records = source->RecordCount();
  for (ULONG r = 0; r < records; ++r) {
    // Terms match as whole strings by code unit, so case and spaces count.
    if (std::u16string_view(source->FieldText(ULONG(targetColumn), r)) != wantedTarget) continue;
    if (std::u16string_view(source->FieldText(ULONG(sourceColumn), r)) != wantedSource) continue;
    rows.push_back(r);
  }
}

iCsvPropertyEnum::~iCsvPropertyEnum() { source->Release(); }

HRESULT iCsvPropertyEnum::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyENUM))
    *ppv = static_cast<IPropertyENUM *>(this);
  else if (IsEqualGuid(riid, IID_IPropertiesOfItem))
    *ppv = static_cast<IPropertiesOfItem *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iCsvPropertyEnum::Reset() {
  position = 0;
  return columns.empty() ? S_FALSE : S_OK;
}

HRESULT iCsvPropertyEnum::Next() {
  // After Reset the first column is already current, so Next moves to the second. With two columns
  // it answers S_OK, then S_FALSE, and the position stays at 2.
  if (position < columns.size()) ++position;
  return position < columns.size() ? S_OK : S_FALSE;
}

HRESULT iCsvPropertyEnum::GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) {
  if (position >= columns.size()) {
    if (name) *name = nullptr;
    return E_FAIL;
  }
  return source->GetFieldName(LONG(columns[position]), allocator, name, length);
}

// Searches all columns, the two term columns included, unlike the enumeration. If titles repeat,
// the leftmost column wins.
HRESULT iCsvPropertyEnum::GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) {
  if (!name || !value) return E_POINTER;
  *value = nullptr;
  if (!allocator) return E_INVALIDARG;
  if (rows.empty()) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(source);
    const std::u16string_view wanted(name);
    const ULONG count = source->ColumnCount();
    for (ULONG c = 0; c < count; ++c) {
      if (std::u16string_view(source->GetColumnTitle(int(c))) != wanted) continue;
      int n = 0;
      HRESULT hr = AllocStringCopy(value, &n, allocator, source->FieldText(c, rows.front()), -1);
      if (length) *length = SUCCEEDED(hr) ? ULONG(n) : 0;
      return hr;
    }
    return E_FAIL;
  });
}

HRESULT iCsvPropertyEnum::GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **entry,
                                            IPropertyENUM **term) {
  if (!sourceTerm || !targetTerm || !entry || !term) return E_POINTER;
  *entry = *term = nullptr;
  return Guarded([&]() -> HRESULT {
    // Null terms make an enumerator without columns, so the caller gets an object whose Reset
    // answers S_FALSE instead of a null pointer.
    auto *none = new (std::nothrow) iCsvPropertyEnum(source, sourceColumn, targetColumn, nullptr, nullptr);
    auto *pair = new (std::nothrow) iCsvPropertyEnum(source, sourceColumn, targetColumn, sourceTerm, targetTerm);
    if (!none || !pair) {
      if (none) none->Release();
      if (pair) pair->Release();
      return E_OUTOFMEMORY;
    }
    *entry = none;  // the creation references go to the caller
    *term = pair;
    return S_OK;
  });
}
