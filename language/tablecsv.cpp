// CSV text of a table: word lists read from and written to files and streams through
// the class library's CSV table.
#include <new>
#include "csv/csvio.h"
#include "tabledata.h"

namespace {
// Copies a loaded CSV table into the grid; false when it has no rows.
bool TakeTable(const dbcsvIO &csv, iParseTable_TableData &table) {
  // Nothing has been added at this point; the callers answer false with Clear.
  if (csv.ColumnCount() == 0 || csv.RowCount() == 0) return false;
  std::vector<const WCHAR *> names(csv.ColumnCount()), values(csv.ColumnCount());
  for (UINT c = 0; c < csv.ColumnCount(); ++c) names[c] = csv.Name(c);
  for (UINT row = 0; row < csv.RowCount(); ++row) {
    for (UINT c = 0; c < csv.ColumnCount(); ++c) {
      // A missing cell becomes the empty text, so that each value handed on is a real string.
      const WCHAR *cell = csv.Cell(row, c);
      values[c] = cell ? cell : u"";
    }
    table.AppendRowByNames(names, values);
  }
  return true;
}
}  // namespace

void iParseTable_TableData::FillCsv(dbcsvIO &csv) const {
  // Columns and rows are set up before the cells, which are addressed by position in that grid.
  csv.AddColumns(names.data(), static_cast<UINT>(names.size()), TRUE);
  csv.SetRowCount(static_cast<UINT>(Rows()), TRUE);
  for (int c = 0; c < Columns(); ++c)
    for (int row = 0; row < Rows(); ++row) csv.SetCell(static_cast<UINT>(row), static_cast<UINT>(c), columns[c][row]);
}

HRESULT iParseTable_TableData::Load(IStream *stream) try {
  // The old content goes before the stream is looked at: a null stream leaves a table without
  // columns and still returns S_OK, while a failed read ends with the default table of Clear.
  Empty();
  modified = false;
  if (!stream) return S_OK;
  dbcsvIO csv(nullptr, nullptr);
  bool read = csv.Load(stream) == S_OK && TakeTable(csv, *this);
  if (!read) Clear();
  // Appending rows sets the flag, but a table just loaded has no changes to save.
  modified = false;
  return read ? S_OK : S_FALSE;
} catch (const std::bad_alloc &) {
  Clear();
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::Save(ISequentialStream *stream, DWORD flags, DWORD, WCHAR separator) try {
  // Bit 0 removes the empty rows from the table itself, not merely from the text written.
  if (flags & 1) RemoveEmptyRows();
  dbcsvIO csv(nullptr, nullptr);
  FillCsv(csv);
  // On failure `modified` stays as it was, so unsaved changes are still reported.
  if (!stream || csv.Save(stream, separator) != S_OK) return S_FALSE;
  modified = false;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::LoadFile(const WCHAR *path) try {
  Empty();
  dbcsvIO csv(nullptr, nullptr);
  // A null path counts as a failed read, and TakeTable runs only after the file was read.
  bool read = path && csv.LoadFile(path) == S_OK && TakeTable(csv, *this);
  if (!read) Clear();
  modified = false;
  return read ? S_OK : S_FALSE;
} catch (const std::bad_alloc &) {
  Clear();
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_TableData::SaveFile(const WCHAR *path, WCHAR separator) try {
  dbcsvIO csv(nullptr, nullptr);
  // There are no flags here, so empty rows are written as they stand.
  FillCsv(csv);
  if (!path || csv.SaveFile(path, separator) != S_OK) return S_FALSE;
  modified = false;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
