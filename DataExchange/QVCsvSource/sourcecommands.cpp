// iExchangeCSV's table, connection, numbered values, commands and edits by record numbers.
#include "source.h"
#include "propenum.h"

#include <cstring>
#include "editor.h"
#include "sourcecommon.h"
#include <new>
#include "objects/guarded.h"

// ---- ITableDataW ----

HRESULT iExchangeCSV::GetSize(int *columns, int *rows) {
  // The record count leaves out the lines before the first record, so rows is a number of records
  // and not of table lines.
  if (!columns || !rows) return E_POINTER;
  // Both counts are read under one lock, so they describe the same state of the table.
  CCsvLock lock(this);
  *columns = int(table.ColumnCount());
  *rows = int(RecordCount());
  return S_OK;
}

// Writes one cell by record number. It returns S_OK when the cell changed and S_FALSE when it
// already held this text; UpdateRecord counts the S_OK answers to learn whether anything was
// stored.
HRESULT iExchangeCSV::SetText(int column, int row, const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // SetFieldValue and UpdateRecord call this method with the lock already held, so CCsvLock has
    // to stay re-entrant on one thread.
    CCsvLock lock(this);
    if (column < 0 || row < 0 || UINT(column) >= table.ColumnCount() || ULONG(row) >= RecordCount())
      return E_INVALIDARG;
    UINT tableRow = UINT(row) + UINT(edited.FirstDataRow() - 1);
    const WCHAR *now = table.Cell(tableRow, UINT(column));
    // An unchanged text must not mark the source as modified, because Execute then saves the file
    // instead of reading it again. A null cell doesn't count as equal to an empty text, so writing
    // "" into one goes through as a change.
    if (now && std::u16string_view(now) == std::u16string_view(text)) return S_FALSE;
    // Cells are plain pointers, so the text goes into the pool first and the cell points there
    // rather than at the caller's buffer.
    const WCHAR *pooled = pool.Add(text);
    if (!pooled || !table.SetCell(tableRow, UINT(column), pooled)) return E_OUTOFMEMORY;
    modified = true;
    // A new text in the sorted column may break the order that FindRecord's binary search needs.
    // Setting -1 makes the next search sort again; edits of other columns leave the order intact.
    if (column == sortColumn) sortColumn = -1;
    return S_OK;
  });
}

const WCHAR *iExchangeCSV::GetText(int column, int row) {
  // Negative numbers are turned away before the casts to ULONG, which would make huge positive
  // numbers of them.
  if (column < 0 || row < 0) return u"";
  CCsvLock lock(this);
  // The limit is the table's own column count, so the computed prohibited fields, which are
  // numbered after the columns, read as empty text here.
  return ULONG(column) < table.ColumnCount() ? FieldText(ULONG(column), ULONG(row)) : u"";
}

// Looks for the title in the headline row first, then takes the name stored in the table, and
// answers an empty text when there is neither. It never returns null, so callers can build a
// string from the result directly.
const WCHAR *iExchangeCSV::GetColumnTitle(int column) {
  CCsvLock lock(this);
  if (column < 0 || UINT(column) >= table.ColumnCount()) return u"";
  int hr = edited.HeadlineRow();
  // The headline row counts from 1, and a value below 1 means there is none. Headline 1 is table
  // row 0; a headline past the end of the table falls through to the stored name.
  if (hr >= 1 && UINT(hr - 1) < table.RowCount())
    if (const WCHAR *cell = table.Cell(UINT(hr - 1), UINT(column))) return cell;
  const WCHAR *name = table.Name(UINT(column));
  return name ? name : u"";
}

// ---- IExchangeDataInfo ----

HRESULT iExchangeCSV::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // This is the edited connection, which can differ from the current one that Execute saves to
    // or reloads from.
    return CopyOut(allocator, edited.Format().c_str(), text, length);
  });
}

HRESULT iExchangeCSV::SetConnection(const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    {
      CCsvLock lock(this);
      // The text is parsed into the edited connection, and Reopen then loads from it.
      edited.Parse(text);
    }
    return Reopen(edited);
  });
}

// ---- IExchangeDataCommand ----

HRESULT iExchangeCSV::GetTextValue(const std::u16string &text, void *buffer, ULONG *size) {
  // Sizes are in bytes and include the terminating zero: "true" needs (4 + 1) * 2 = 10 bytes.
  ULONG needed = ULONG((text.size() + 1) * sizeof(WCHAR));
  // A null buffer is the way to ask for the size. The size pointer is used unchecked here, since
  // GetValue has already refused a null one.
  if (!buffer || *size < needed) {
    *size = needed;
    return TYPE_E_BUFFERTOOSMALL;
  }
  // The zero is copied too, but the size reported on success leaves it out: 8 bytes for "true",
  // after a request that needed 10.
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed - sizeof(WCHAR);
  return S_OK;
}

HRESULT iExchangeCSV::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Number values follow the same protocol as texts: a missing or short buffer gets the needed
    // size and TYPE_E_BUFFERTOOSMALL.
    auto integer = [&](LONG value) -> HRESULT {
      if (!buffer || *size < sizeof(LONG)) {
        *size = sizeof(LONG);
        return TYPE_E_BUFFERTOOSMALL;
      }
      // Copied as bytes, so the caller's buffer needn't be aligned for a LONG.
      std::memcpy(buffer, &value, sizeof value);
      *size = sizeof(LONG);
      return S_OK;
    };
    switch (code) {
      case EXCHANGE_VALUE_REFRESH:
      case EXCHANGE_VALUE_MODIFY:
        return integer(1);
      case EXCHANGE_VALUE_EDITOR: return integer(1);
      case EXCHANGE_VALUE_ENTRY_PROPERTIES:
      case EXCHANGE_VALUE_PAIR_PROPERTIES:
        return integer(1);
      // A column index counted from 0; a negative one means that no column has this role.
      case EXCHANGE_VALUE_SOURCE_COLUMN: return integer(sourceColumn);
      case EXCHANGE_VALUE_TARGET_COLUMN: return integer(targetColumn);
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME:
        // Without a source column the title is empty, so the call succeeds with an empty text
        // instead of failing.
        return GetTextValue(GetColumnTitle(sourceColumn), buffer, size);
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME:
        return GetTextValue(GetColumnTitle(targetColumn), buffer, size);
      case EXCHANGE_VALUE_RESERVED_19: return integer(0);
      case EXCHANGE_VALUE_SOURCE_PROHIBITED_FIELD:
        // The names of the computed fields are given only while those fields are available;
        // otherwise the value fails with E_FAIL.
        return ProhibitedColumnsAvailable() ? GetTextValue(kSourceProhibited, buffer, size) : E_FAIL;
      case EXCHANGE_VALUE_TARGET_PROHIBITED_FIELD:
        return ProhibitedColumnsAvailable() ? GetTextValue(kTargetProhibited, buffer, size) : E_FAIL;
      case EXCHANGE_VALUE_SOURCE_PROHIBITED_VALUE:
      case EXCHANGE_VALUE_TARGET_PROHIBITED_VALUE:
        return ProhibitedColumnsAvailable() ? GetTextValue(kTrue, buffer, size) : E_FAIL;
      case EXCHANGE_VALUE_SEPARATOR: return integer(LONG(separator));
      // Only the lowest bit of flags belongs to this value; SetValue changes that same bit.
      case EXCHANGE_VALUE_PROHIBITED_OFF: return integer(LONG(flags & 1));
      case EXCHANGE_VALUE_UNSAVED: return integer(modified ? 1 : 0);
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeCSV::SetValue(DWORD code, const void *data, ULONG size) {
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    auto integer = [&](LONG *value) -> bool {
      // A larger buffer is accepted and its first LONG is used; only a shorter one is refused.
      if (size < sizeof(LONG)) return false;
      std::memcpy(value, data, sizeof(LONG));
      return true;
    };
    auto byName = [&](int *column) -> HRESULT {
      // The name needn't be terminated: its length comes from the byte size, and it is then cut at
      // the first zero. Six bytes holding "ab" and a zero give three units, cut to "ab".
      std::u16string name(static_cast<const WCHAR *>(data), size / sizeof(WCHAR));
      if (size_t zero = name.find(u'\0'); zero != std::u16string::npos) name.resize(zero);
      // An unknown name stores the negative answer of FindColumnExact, which clears the role, and
      // the call still returns S_OK.
      CCsvLock lock(this);
      *column = FindColumnExact(name.c_str());
      return S_OK;
    };
    LONG value = 0;
    switch (code) {
      case EXCHANGE_VALUE_SOURCE_LANGUAGE:
        if (!integer(&value)) return E_INVALIDARG;
        sourceLanguage = LCID(value);
        return S_OK;
      case EXCHANGE_VALUE_TARGET_LANGUAGE:
        if (!integer(&value)) return E_INVALIDARG;
        targetLanguage = LCID(value);
        return S_OK;
      case EXCHANGE_VALUE_SOURCE_COLUMN:
        if (!integer(&value)) return E_INVALIDARG;
        sourceColumn = int(value);
        return S_OK;
      case EXCHANGE_VALUE_TARGET_COLUMN:
        if (!integer(&value)) return E_INVALIDARG;
        targetColumn = int(value);
        return S_OK;
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME: return byName(&sourceColumn);
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME: return byName(&targetColumn);
      case EXCHANGE_VALUE_SEPARATOR:
        if (!integer(&value)) return E_INVALIDARG;
        // Control characters, the space and numbers that don't fit one WCHAR become 0, which the
        // settings page shows as an empty field. 44 is kept as a comma, while 32 becomes 0.
        separator = value < 33 || value > 0xFFFF ? 0 : WCHAR(value);
        return S_OK;
      case EXCHANGE_VALUE_PROHIBITED_OFF:
        if (!integer(&value)) return E_INVALIDARG;
        // The other bits of flags have to survive, so only bit 0 is set or cleared.
        flags = value ? flags | 1 : flags & ~1u;
        return S_OK;
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeCSV::GetObject(DWORD kind, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  switch (kind) {
    case EXCHANGE_OBJECT_MODIFY:
      if (!IsEqualGuid(riid, IID_IExchangeDataModify)) return E_NOINTERFACE;
      *out = static_cast<IExchangeDataModify *>(this);
      // The source hands out itself here, so the caller gets a reference of its own to release.
      AddRef();
      return S_OK;
    case EXCHANGE_OBJECT_ENTRY_PROPERTIES:
    case EXCHANGE_OBJECT_TARGET_PROPERTIES: {
      if (!IsEqualGuid(riid, IID_IPropertyENUM)) return E_INVALIDARG;
      return Guarded([&]() -> HRESULT {
        CCsvLock lock(this);
        // The entry's enumerator lists nothing; the pair's lists the property columns.
        const WCHAR *term = kind == EXCHANGE_OBJECT_TARGET_PROPERTIES ? u"" : nullptr;
        auto *made = new (std::nothrow) iCsvPropertyEnum(this, sourceColumn, targetColumn, term, term);
        if (!made) return E_OUTOFMEMORY;
        *out = static_cast<IPropertyENUM *>(made);
        return S_OK;
      });
    }
    case EXCHANGE_OBJECT_EDITOR:
      return Guarded([&]() -> HRESULT {
        // Kept while only this source holds it; an editor someone else holds is let go.
        if (editor && editor->AddRef() == 2) {
          // This undoes the reference added for the test above: a count of 2 meant that the
          // source's own reference was the only other one.
          editor->Release();
        } else if (editor) {
          editor->Release();
          // Someone else keeps this editor alive, so its links to the host and to this source are
          // cut before the source drops its own reference.
          editor->SetHost(nullptr);
          editor->SetDataSource(nullptr);
          editor->Release();
          editor = nullptr;
        }
        if (!editor) {
          editor = new (std::nothrow) iExchangeDataEdit;
          if (!editor) return E_OUTOFMEMORY;
        }
        // Done for a kept editor as well as for a new one, so both work on this source.
        editor->SetDataSource(this);
        // QueryInterface adds the caller's reference; the member keeps its own for the next
        // request.
        return editor->QueryInterface(riid, out);
      });
    default: return E_INVALIDARG;
  }
}

HRESULT iExchangeCSV::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != EXCHANGE_COMMAND_REFRESH) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // Refresh works in two directions: with unsaved changes it writes the table to the current
    // file, without them it reads the current connection again.
    if (modified) {
      std::u16string path;
      {
        CCsvLock lock(this);
        // The path is copied under the lock, because the save runs after the lock has been given
        // up.
        path = current.GetMainText();
      }
      return SaveToFile(path.c_str());
    }
    {
      CCsvLock lock(this);
      // Edits of the connection that were never opened are dropped here, so the reload uses the
      // connection in force.
      edited.Copy(current);
    }
    return Reopen(edited);
  });
}

// ---- IExchangeDataModify: in record numbers, never the lines before the first record ----

HRESULT iExchangeCSV::FindRows(const WCHAR *sourceText, const WCHAR *targetText, EXCHANGE_ROWS *rows) {
  if (!rows) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    UINT columns = table.ColumnCount();
    // Both roles must name existing columns, even when only one of the two texts is given.
    if (sourceColumn < 0 || targetColumn < 0 || UINT(sourceColumn) >= columns || UINT(targetColumn) >= columns)
      return E_FAIL;
    // An empty text sets no condition, and a search without any condition fails instead of
    // matching every record.
    bool bySource = sourceText && *sourceText, byTarget = targetText && *targetText;
    if (!bySource && !byTarget) return E_FAIL;
    ULONG first = 0, found = 0;
    for (ULONG r = 0, n = RecordCount(); r < n; ++r) {
      if (bySource && std::u16string_view(FieldText(ULONG(sourceColumn), r)) != sourceText) continue;
      if (byTarget && std::u16string_view(FieldText(ULONG(targetColumn), r)) != targetText) continue;
      // first is the lowest matching record and count the number of all matches, which needn't be
      // neighbours: matches at 2, 5 and 9 give first 2 and count 3.
      if (!found) first = r;
      ++found;
    }
    if (!found) return E_FAIL;
    rows->first = first;
    rows->count = found;
    return S_OK;
  });
}

HRESULT iExchangeCSV::SetFieldValue(const EXCHANGE_ROWS *rows, const WCHAR *column, const WCHAR *text) {
  if (!rows || !column || !text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    // Only the record rows->first is written; count merely has to be non-zero.
    if (rows->first >= RecordCount() || rows->count == 0) return E_INVALIDARG;
    int index = FindColumnExact(column);
    // A column that doesn't exist yet is created on its first write.
    if (index < 0) index = EnsureColumn(column);
    if (index < 0) return S_FALSE;
    HRESULT hr = SetText(index, int(rows->first), text);
    // The S_FALSE of an unchanged text becomes S_OK, so S_FALSE from this method means only that
    // the column couldn't be found or made.
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT iExchangeCSV::RemoveColumn(const EXCHANGE_ROWS *rows, const WCHAR *column, BOOL confirm) {
  if (!rows || !column) return E_POINTER;
  if (!confirm) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    const int index = FindColumnExact(column);
    if (index < 0) return E_INVALIDARG;
    MergePending();  // pending rows hold one text per column
    if (!table.RemoveColumn(UINT(index))) return E_FAIL;
    // The column roles keep naming the same columns; a removed one names none (-1).
    for (int *role : {&sourceColumn, &targetColumn}) {
      // With source 0 and target 2, removing column 1 leaves source at 0 and moves target to 1.
      if (*role == index) *role = -1;
      else if (*role > index) --*role;
    }
    // sortColumn is an index too and would name another column after the shift, so the next search
    // sorts again.
    sortColumn = -1;
    modified = true;
    return S_OK;
  });
}

HRESULT iExchangeCSV::RenameColumn(const EXCHANGE_ROWS *rows, const WCHAR *oldName, const WCHAR *newName) {
  if (!rows || !oldName || !newName) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    CCsvLock lock(this);
    if (rows->first >= RecordCount() || rows->count == 0) return E_INVALIDARG;
    const int index = FindColumnExact(oldName);
    if (index < 0) return S_FALSE;
    // The table gets the pooled copy, as for cell texts, and not the caller's pointer.
    const WCHAR *pooled = pool.Add(newName);
    if (!pooled || !table.SetName(UINT(index), pooled)) return E_OUTOFMEMORY;
    modified = true;
    return S_OK;
  });
}

