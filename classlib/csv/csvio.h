// dbcsvIO: a CSV table held column by column, loaded from and saved to streams.
#pragma once
#include <win32/com.h>
#include "objects/alloc.h"
#include "objects/arr.h"
#include "objects/strpool.h"

// One column: the value of every row. Values are not owned by the column.
typedef tArr<const WCHAR *> CCsvColumn;

// How a table's text is written as bytes; a load notes the one it found (Loaded).
enum CsvTextEncoding : BYTE { kCsvUtf16Le, kCsvUtf16Be, kCsvUtf8Bom, kCsvUtf8, kCsvAnsi };

// Answers non-zero to leave the row out of a save.
typedef int (*PFN_CSVROWFILTER)(const WCHAR *const *values, UINT count, void *context);

// The table's own base is the header: one name per column. Names and values of a loaded
// table point into one text block, valid until the next load, Clear or destruction;
// names and values set by the owner point to the owner's texts.
class dbcsvIO : public tArr<const WCHAR *> {
 public:
  // kMisread: the last load passed text over (Misread); the table is not the file.
  enum : DWORD { kOwnsAllocator = 1, kChanged = 2, kMisread = 4 };

  // A null allocator makes the table use its own; a null pool gives the module's empty text.
  dbcsvIO(tStrPool<WCHAR> *pool, vAlloc *allocator);
  ~dbcsvIO() override;

  void Clear();
  // Reads the whole stream and parses it; the separator is detected from the first line.
  // S_OK with at least one column, S_FALSE when the text gave no table (nothing, or an
  // empty first header field; the table is empty then). A failure leaves the table as it
  // was: the stream's failure, E_OUTOFMEMORY, or ERROR_INVALID_DATA for a text with a
  // zero character inside (zeros at its very end are passed over). A null stream only
  // clears. A null line end means CR LF.
  HRESULT Load(IStream *stream, const WCHAR *lineEnd = nullptr);
  // As Load; a file that cannot be opened answers its failure and leaves the table too.
  HRESULT LoadFile(const WCHAR *path, const WCHAR *lineEnd = nullptr);
  // Takes over `block` (bytes + 2 bytes of room, from the table's allocator) and parses
  // it: UTF-16 with either byte-order mark, UTF-8 with or without one, else ANSI.
  HRESULT Parse(BYTE *block, size_t bytes, const WCHAR *lineEnd);

  // In the write encoding (UTF-16LE with byte-order mark unless the owner chose another).
  // Separator 0: the table's separator, fields quoted only
  // where they must be; any other: that separator, every field quoted. S_OK, or the
  // stream's first failure.
  HRESULT Save(ISequentialStream *stream, WCHAR separator = 0, const WCHAR *lineEnd = nullptr,
               PFN_CSVROWFILTER filter = nullptr, void *context = nullptr);
  // Save into a file under a temporary name, renamed over the old file when complete.
  HRESULT SaveFile(const WCHAR *path, WCHAR separator = 0, const WCHAR *lineEnd = nullptr,
                   PFN_CSVROWFILTER filter = nullptr, void *context = nullptr);

  // SaveFile with the table's separator rules as above: 1 when the file was written whole,
  // 0 when it could not be (the old file is left then).
  int SaveToFile(const WCHAR *path, WCHAR separator = 0, const WCHAR *lineEnd = nullptr);

  // Row `index` of the first min(n, column count) columns gets the texts (the caller keeps
  // them); an index not below the row count adds one row, filled with the empty text, and
  // sets that. Without `compare` every text is stored and the table marked changed; with it
  // only texts that differ (or where either is null) are stored and mark it.
  void SetRow(UINT index, const WCHAR *const *texts, UINT n, BOOL compare);
  void SetRow(UINT index, const CStrArray &texts, BOOL compare);
  // With `resize` the array gets one entry per column: the row's texts, or the empty text
  // throughout when the row does not exist. Without it each entry of the array gets its
  // column's text; entries with no cell behind them get the empty text.
  void GetRow(UINT index, CStrArray &texts, BOOL resize) const;

  // Appends the names not yet present (exact comparison); the caller keeps the texts.
  // New columns get the current row count of entries: empty texts with fill, else null.
  void AddColumns(const WCHAR *const *names, UINT n, BOOL fill);
  void AddColumnArray(const CStrArray &names, BOOL fill);
  void SetRowCount(UINT n, BOOL fill);
  // Deletes a column (its name and cells); false for a column outside the table.
  bool RemoveColumn(UINT column);
  // Gives a column a new name (the caller keeps the text); false outside the table or for a
  // null name.
  bool SetName(UINT column, const WCHAR *name);

  UINT ColumnCount() const { return count; }
  UINT RowCount() const { return columns.Count() ? columns[0]->Count() : 0; }
  const WCHAR *Name(UINT column) const { return column < count ? items[column] : nullptr; }
  int FindColumn(const WCHAR *name) const;
  CCsvColumn *Column(UINT column) const { return column < columns.Count() ? columns[column] : nullptr; }
  // Null for a cell outside the table (or one added without fill).
  const WCHAR *Cell(UINT row, UINT column) const;
  // The caller keeps the text; false outside the table.
  bool SetCell(UINT row, UINT column, const WCHAR *text);
  WCHAR Separator() const { return separator; }
  void SetSeparator(WCHAR c) { separator = c; }
  DWORD Flags() const { return flags; }
  // True when the last load could not take the text whole: a quote never closed, text
  // before an opening or after a closing quote, or a UTF-16 text with an odd last byte.
  // The table then holds what the reading rules make of the text, which is not what the
  // file says; writing it back over that file would save the misreading. Cleared by the
  // next load and by Clear.
  bool Misread() const { return (flags & kMisread) != 0; }
  // The encoding of the last load's bytes: UTF-16 by its byte-order mark, UTF-8 with a mark
  // or as well-formed 8-bit text, else the ANSI code page.
  CsvTextEncoding LoadedEncoding() const { return loadedEncoding; }
  // Saves write in this encoding; one that cannot hold every text of the table (the ANSI
  // code page lacks a character) falls back to UTF-16LE for that save.
  void SetWriteEncoding(CsvTextEncoding e) { writeEncoding = e; }
  CsvTextEncoding WriteEncoding() const { return writeEncoding; }
  const WCHAR *Empty() const { return pool ? pool->Empty() : g_emptyText; }

 private:
  friend class CCsvParser;
  friend class CCsvWriter;
  void ClearColumns();
  // Every column to the first column's length; new entries are the empty text.
  void SetRowCountOnly(UINT rows);
  CCsvColumn *NewColumn(UINT rows, const WCHAR *value);
  // Every name and value can be written in the ANSI code page.
  bool FitsCodePage() const;

  tArr<CCsvColumn *> columns;
  tStrPool<WCHAR> *pool;
  void *textBlock = nullptr;  // from the allocator
  DWORD flags = 0;
  vAlloc *allocator;
  vAllocMem ownAllocator;  // stateless: the C heap
  WCHAR separator = ';';
  CsvTextEncoding loadedEncoding = kCsvUtf16Le, writeEncoding = kCsvUtf16Le;
  const WCHAR *lineEnd = u"\r\n";
  UINT lineEndLength = 2;
};
