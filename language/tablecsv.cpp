// CSV text of a table: word lists read from and written to files and streams through
// the class library's CSV table.
#include "tabledata.h"

// The class library's CSV table (dbcsvIO) is not in this tree yet: until it is, tables
// neither read nor write CSV text, and a word list named by file loads as the default.
HRESULT iParseTable_TableData::Load(IStream *) {
  Clear();
  modified = false;
  return S_FALSE;
}

HRESULT iParseTable_TableData::Save(ISequentialStream *, DWORD, DWORD, WCHAR) { return S_FALSE; }

HRESULT iParseTable_TableData::LoadFile(const WCHAR *) {
  Clear();
  modified = false;
  return S_FALSE;
}

HRESULT iParseTable_TableData::SaveFile(const WCHAR *, WCHAR) { return S_FALSE; }
