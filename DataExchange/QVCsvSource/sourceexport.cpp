// iExchangeCSVExport: the source filled by an export and saved to the file it names.
#include "source.h"

#include "objects/guarded.h"

// ---- the export flavour ----

HRESULT iExchangeCSVExport::QueryInterface(REFIID riid, void **ppv) {
  HRESULT hr = iExchangeCSV::QueryInterface(riid, ppv);
  if (SUCCEEDED(hr) || !ppv || !IsEqualGuid(riid, IID_IExchangeDataExport)) return hr;
  *ppv = static_cast<IExchangeDataExport *>(this);
  AddRef();
  return S_OK;
}

HRESULT iExchangeCSVExport::Clear() {
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    ClearTable();
    SetModified(false);
    return S_OK;
  });
}

HRESULT iExchangeCSVExport::Export(const WCHAR *connection) {
  if (!connection) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string path;
    {
      CCsvLock lock(this);
      CCsvURI parsed;
      parsed.Parse(connection);
      if (!parsed.HasMainText() || !*parsed.GetMainText()) return E_INVALIDARG;  // no file to write
      current.Copy(parsed);
      edited.Copy(current);
      path = current.GetMainText();
      // A file read as 8-bit text is written back as 8-bit text (the user book writes its
      // file back at every end of the program).
      KeepLoadedEncoding();
    }
    // Watched again only when a watch ran; the save stops it first either way.
    const bool watching = Running();
    return SaveToFile(path.c_str(), watching);
  });
}

HRESULT iExchangeCSVExport::AddColumns(const WCHAR *const *names, ULONG count) {
  if (!count) return E_INVALIDARG;
  if (!names) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    for (ULONG i = 0; i < count; ++i)
      if (names[i] && *names[i] && EnsureColumn(names[i]) < 0) return E_OUTOFMEMORY;
    return S_OK;
  });
}

HRESULT iExchangeCSV::SetRecordCount(ULONG records) {
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (!table.ColumnCount()) return E_FAIL;  // rows need columns
    MergePending();
    // In records, as GetSize answers them: the lines before the first record stay.
    UINT before = UINT(edited.FirstDataRow() - 1);
    if (table.RowCount() < before) before = table.RowCount();
    table.SetRowCount(before + UINT(records), TRUE);
    modified = true;
    sortColumn = -1;
    RefreshGrid();
    ApplyFilters(current);
    return S_OK;
  });
}

HRESULT iExchangeCSVExport::SetSize(int, int rows) {
  if (rows < 0) return E_INVALIDARG;
  return SetRecordCount(ULONG(rows));
}

HRESULT iExchangeCSVExport::DeleteRow(int record) {
  if (record < 0) return E_INVALIDARG;
  return RemoveRecordAt(ULONG(record));
}
