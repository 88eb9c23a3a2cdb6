// A record set held in memory for the look-up tables' tests: rows of cells, where a missing cell
// (std::nullopt, or a column past the row's end) is refused like a column the record lacks.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <interfaces/exchange.h>

#include "objects/unk.h"

using MemoryCell = std::optional<std::u16string>;
using MemoryRow = std::vector<MemoryCell>;

// Serves rows of optional strings through the record interfaces, for reading only: the writing and
// searching methods answer E_NOTIMPL. The set keeps a cursor, and GetRecord wraps a copy of the
// row under it in a new record object, so a record stays valid after the cursor moves or the set
// is gone. The caller owns that record and must release it.
class CMemoryRecord final : public bUnk, public IRecordQV {
 public:
  explicit CMemoryRecord(const MemoryRow &cells) : cells(cells) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IRecordQV)) return E_NOINTERFACE;
    *ppv = static_cast<IRecordQV *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    if (!allocator || !text || !length) return E_POINTER;
    // The sign is tested before the cast, since a negative field would turn into a huge index. An
    // empty string is still a value and passes; a nullopt cell does not.
    if (field < 0 || size_t(field) >= cells.size() || !cells[size_t(field)]) return E_INVALIDARG;
    const std::u16string &cell = *cells[size_t(field)];
    // One character more than the length is allocated for the terminator: "clot" takes 5 and
    // reports 4. The caller frees the copy through the same allocator.
    auto *copy = static_cast<WCHAR *>(allocator->Alloc((cell.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    cell.copy(copy, cell.size());
    copy[cell.size()] = 0;
    *text = copy;
    *length = ULONG(cell.size());
    return S_OK;
  }
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }

 private:
  MemoryRow cells;
};

class CMemoryRecords final : public bUnk, public IRecordSetQV {
 public:
  explicit CMemoryRecords(std::vector<MemoryRow> rows) : rows(std::move(rows)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IRecordSetQV)) return E_NOINTERFACE;
    *ppv = static_cast<IRecordSetQV *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override {
    if (!count) return E_POINTER;
    *count = ULONG(rows.size());
    return S_OK;
  }
  HRESULT MoveTo(ULONG position) override {
    // The position just past the last row is allowed: with 3 rows, MoveTo(3) succeeds and
    // GetRecord then gives S_FALSE, while MoveTo(4) fails and leaves the cursor alone.
    if (position > rows.size()) return E_INVALIDARG;
    current = position;
    return S_OK;
  }
  HRESULT GetRecord(IRecordQV **record) override {
    if (!record) return E_POINTER;
    *record = current < rows.size() ? new CMemoryRecord(rows[current]) : nullptr;
    return *record ? S_OK : S_FALSE;
  }
  HRESULT GetNextRecord(IRecordQV **record) override {
    HRESULT hr = GetRecord(record);
    // S_FALSE also counts as success for SUCCEEDED, so the test is for S_OK itself. At the end the
    // cursor stays put and repeated calls keep giving S_FALSE.
    if (hr == S_OK) ++current;
    return hr;
  }

 private:
  std::vector<MemoryRow> rows;
  size_t current = 0;
};
