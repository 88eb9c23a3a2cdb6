// dbcsvIO: the table's columns and rows, and loading from streams and files.
#include "csv/csvio.h"

#include <new>
#include <string_view>
#include <win32/error.h>
#include "streams/streamfile.h"

dbcsvIO::dbcsvIO(tStrPool<WCHAR> *pool, vAlloc *given) : pool(pool), allocator(given) {
  if (allocator) return;
  allocator = &ownAllocator;
  flags |= kOwnsAllocator;
}

dbcsvIO::~dbcsvIO() {
  Clear();
}

// The array holds bare pointers, so the columns are deleted one by one before it is emptied.
void dbcsvIO::ClearColumns() {
  for (UINT i = 0; i < columns.Count(); ++i) delete columns[i];
  columns.RemoveAll();
}

void dbcsvIO::Clear() {
  ClearColumns();
  RemoveAll();
  // Freed only after the columns and names are gone, so that no cell pointing into the block
  // outlives it.
  if (textBlock) allocator->Free(textBlock);
  textBlock = nullptr;
  // Only these two bits are cleared; kOwnsAllocator has to survive, since the allocator stays in
  // use.
  flags &= ~static_cast<DWORD>(kChanged | kMisread);
  loadedEncoding = kCsvUtf16Le;
}

CCsvColumn *dbcsvIO::NewColumn(UINT rows, const WCHAR *value) {
  auto *column = new CCsvColumn;  // containers end the process when memory runs out
  column->SetSize(rows);
  for (UINT r = 0; r < rows; ++r) (*column)[r] = value;
  return column;
}

// The table is untouched until Parse is reached, so a failed read or allocation leaves the old
// contents in place. A null stream empties it and counts as success.
HRESULT dbcsvIO::Load(IStream *stream, const WCHAR *givenLineEnd) {
  if (!stream) {
    Clear();
    return S_OK;
  }
  // The whole stream into one growing block, read straight into its free room.
  size_t size = 0, capacity = 0;
  BYTE *block = nullptr;
  for (;;) {
    if (capacity - size < 4096) {
      // The block starts at 16384 bytes and doubles once fewer than 4096 are free, so at 12289
      // bytes read it grows to 32768. The 2 extra bytes are kept out of `capacity` for the closing
      // zeros.
      size_t grown = capacity ? capacity * 2 : 16384;
      auto *bigger = static_cast<BYTE *>(allocator->Realloc(block, grown + 2));
      if (!bigger) {
        allocator->Free(block);
        return E_OUTOFMEMORY;
      }
      block = bigger;
      capacity = grown;
    }
    size_t room = capacity - size;
    // Read takes a 32-bit count, so one request is capped at 0x40000000 bytes and the loop fetches
    // the rest.
    ULONG ask = room > 0x40000000 ? 0x40000000u : static_cast<ULONG>(room), got = 0;
    HRESULT hr = stream->Read(block + size, ask, &got);
    if (FAILED(hr)) {
      allocator->Free(block);
      return hr;
    }
    // Added before the end check, because a read that answers S_FALSE may still have delivered
    // bytes.
    size += got > ask ? ask : got;
    if (hr != S_OK || got == 0) break;
  }
  // Two zero bytes, so that the text is also ended when read as 16-bit units.
  block[size] = block[size + 1] = 0;
  return Parse(block, size, givenLineEnd);
}

HRESULT dbcsvIO::LoadFile(const WCHAR *path, const WCHAR *givenLineEnd) {
  iStreamFile *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) return E_OUTOFMEMORY;
  HRESULT hr = file->Open(path, GENERIC_READ, FILE_SHARE_READ) == 0 ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(hr)) hr = Load(file, givenLineEnd);
  file->Release();
  return hr;
}

int dbcsvIO::FindColumn(const WCHAR *name) const {
  if (!name) return -1;
  // Comparing one unit more than the name's length takes in the closing zero, so "id" does not
  // match "idx".
  for (UINT i = 0; i < count; ++i)
    if (WcsCompareN(items[i], name, StrLenW(name) + 1) == 0) return static_cast<int>(i);
  return -1;
}

void dbcsvIO::AddColumns(const WCHAR *const *names, UINT n, BOOL fill) {
  if (!names) return;
  UINT rows = RowCount();
  const WCHAR *value = fill ? Empty() : nullptr;
  for (UINT k = 0; k < n; ++k) {
    // Names added earlier in this loop are found too, so a name given twice makes one column.
    if (!names[k] || FindColumn(names[k]) >= 0) continue;
    Add(names[k]);
    columns.Add(NewColumn(rows, value));
    flags |= kChanged;
  }
}

void dbcsvIO::AddColumnArray(const CStrArray &names, BOOL fill) { AddColumns(names.Items(), names.Count(), fill); }

bool dbcsvIO::RemoveColumn(UINT column) {
  if (column >= count) return false;
  RemoveAt(column);
  // The name list can be longer than the column list, so the cells are removed only where they
  // exist.
  if (column < columns.Count()) {
    delete columns[column];
    columns.RemoveAt(column);
  }
  flags |= kChanged;
  return true;
}

bool dbcsvIO::SetName(UINT column, const WCHAR *name) {
  if (column >= count || !name) return false;
  items[column] = name;
  flags |= kChanged;
  return true;
}

void dbcsvIO::SetRowCount(UINT n, BOOL fill) {
  const WCHAR *value = fill ? Empty() : nullptr;
  for (UINT i = 0; i < columns.Count(); ++i) {
    CCsvColumn *column = columns[i];
    // Taken per column, so a shorter one is filled from its own end: from 3 to 5 rows, cells 3 and
    // 4 are set. When shrinking, the loop does not run.
    UINT old = column->Count();
    column->SetSize(n);
    for (UINT r = old; r < n; ++r) (*column)[r] = value;
  }
  flags |= kChanged;
}

int dbcsvIO::SaveToFile(const WCHAR *path, WCHAR givenSeparator, const WCHAR *givenLineEnd) {
  return SaveFile(path, givenSeparator, givenLineEnd) == S_OK ? 1 : 0;
}

void dbcsvIO::SetRow(UINT index, const WCHAR *const *texts, UINT n, BOOL compare) {
  UINT set = n < ColumnCount() ? n : ColumnCount();
  if (set > columns.Count()) set = columns.Count();
  if (set == 0 || !texts) return;
  UINT rows = RowCount();
  // Any index past the end appends just one row: with 3 rows, index 10 writes row 3. The new row
  // is filled first, so columns beyond `set` hold the empty text.
  if (index >= rows) {
    SetRowCount(rows + 1, TRUE);
    index = rows;
  }
  for (UINT c = 0; c < set; ++c) {
    CCsvColumn *column = columns[c];
    if (index >= column->Count()) continue;
    const WCHAR *&stored = (*column)[index];
    // Equal text keeps the old pointer and does not mark the table changed; a null on either side
    // is always stored.
    if (compare && stored && texts[c] && std::u16string_view(stored) == std::u16string_view(texts[c])) continue;
    // Only the pointer is stored, so the caller's text must live as long as the cell refers to it.
    stored = texts[c];
    flags |= kChanged;
  }
}

void dbcsvIO::SetRow(UINT index, const CStrArray &texts, BOOL compare) {
  SetRow(index, texts.Items(), texts.Count(), compare);
}

void dbcsvIO::GetRow(UINT index, CStrArray &texts, BOOL resize) const {
  if (resize) texts.SetSize(ColumnCount());
  bool exists = index < RowCount();
  // Without `resize` the array's own size decides how many cells are read; missing and null cells
  // come out as the empty text.
  for (UINT c = 0; c < texts.Count(); ++c) {
    const WCHAR *text = exists ? Cell(index, c) : nullptr;
    texts.SetString(c, text ? text : Empty());
  }
}

// Null means either no such cell or a cell without text; callers cannot tell which.
const WCHAR *dbcsvIO::Cell(UINT row, UINT column) const {
  CCsvColumn *c = Column(column);
  return c && row < c->Count() ? (*c)[row] : nullptr;
}

bool dbcsvIO::SetCell(UINT row, UINT column, const WCHAR *value) {
  CCsvColumn *c = Column(column);
  if (!c || row >= c->Count()) return false;
  (*c)[row] = value;
  return true;
}
