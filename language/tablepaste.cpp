// Pasting into a word-list or typography table: the first text a data object offers in
// global memory goes, trimmed, into the cell.
#include <new>
#include <string>
#include <win32/dataobject.h>
#include "tabledata.h"

namespace {
bool IsTrimmed(WCHAR c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0; }

// The medium's owner frees it when it asked to; otherwise the block is ours.
void ReleaseMedium(STGMEDIUM &medium) {
  if (medium.pUnkForRelease)
    medium.pUnkForRelease->Release();
  else if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
    GlobalFree(medium.hGlobal);
  medium = STGMEDIUM{};
}

// The text of a block, read no further than the block reaches (it may lack its zero).
bool BlockText(HGLOBAL block, std::u16string &text) {
  const auto *units = static_cast<const WCHAR *>(GlobalLock(block));
  if (!units) return false;
  size_t room = GlobalSize(block) / sizeof(WCHAR);
  size_t n = 0;
  while (n < room && units[n]) ++n;
  text.assign(units, n);
  GlobalUnlock(block);
  return true;
}

// The first CF_UNICODETEXT the object can hand over in global memory.
bool UnicodeTextOf(IDataObject *data, std::u16string &text) {
  IEnumFORMATETC *formats = nullptr;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return false;
  bool found = false;
  FORMATETC format{};
  ULONG fetched = 0;
  while (!found && formats->Next(1, &format, &fetched) == S_OK && fetched == 1) {
    if (format.cfFormat == CF_UNICODETEXT && (format.tymed & TYMED_HGLOBAL)) {
      format.tymed = TYMED_HGLOBAL;
      STGMEDIUM medium{};
      if (SUCCEEDED(data->GetData(&format, &medium))) {
        found = medium.tymed == TYMED_HGLOBAL && BlockText(medium.hGlobal, text);
        ReleaseMedium(medium);
      }
    }
    if (format.ptd) CoTaskMemFree(format.ptd);
    format = FORMATETC{};
  }
  formats->Release();
  return found;
}
}  // namespace

HRESULT iParseTable_TableData::PasteCell(int column, int row, IDataObject *data) try {
  std::u16string text;
  bool found = data && UnicodeTextOf(data, text);
  markedColumn = markedRow = -1;
  if (!found) return E_FAIL;
  size_t a = 0, b = text.size();
  while (a < b && IsTrimmed(text[a])) ++a;
  while (b > a && IsTrimmed(text[b - 1])) --b;
  SetText(column, row, text.substr(a, b - a).c_str());
  return S_OK;
} catch (const std::bad_alloc &) {
  markedColumn = markedRow = -1;
  return E_OUTOFMEMORY;
}
