// The parse table's fifteen word-list and typography tables: made and loaded on first
// use, handed out by identifier and written back before the document is saved.
#include <new>
#include <win32/nls.h>
#include "parsetable.h"
#include "tabledata.h"
#include "xmlnode.h"

using langxml::Ref;

namespace {
// The position in this list is the index into the table cache, and IsTypography tests positions,
// so a new entry in the middle would shift both.
constexpr DWORD kTableIds[iParseTable::kTableCount] = {
    QVLT_PREFIXES, QVLT_SUFFIXES, QVLT_NUMBERWORDS, QVLT_WEEKDAYS, QVLT_MONTHS,
    QVLT_UNTRANSLATABLES, QVLT_CAPTIONS, QVLT_MORPHOLOGY, QVLT_TYPO1, QVLT_TYPO2,
    QVLT_TYPO3, QVLT_TYPO4, QVLT_TYPO5, QVLT_TYPO6, QVLT_ABBREVIATIONS};

// Gives -1 for an unknown identifier, which QueryTable refuses and GetTable replaces with the
// first table.
int CacheIndex(DWORD tableId) {
  for (int i = 0; i < iParseTable::kTableCount; ++i)
    if (kTableIds[i] == tableId) return i;
  return -1;
}

// Positions 8 to 13 are QVLT_TYPO1 to QVLT_TYPO6 in the list above. These tables are kept in the
// document and do not use word-list files.
bool IsTypography(int index) { return index >= 8 && index <= 13; }

// Only these five tables have set column names; the others keep what their loading gave them.
void SetFixedColumns(iParseTable_TableData *table, DWORD tableId) {
  static const WCHAR *const kNumbers[] = {u"Number", u"Value"};
  static const WCHAR *const kWeekdays[] = {u"Full", u"Abbrev", u"Shortest"};
  static const WCHAR *const kMonths[] = {u"Full", u"Abbrev"};
  static const WCHAR *const kMorphology[] = {u"Chars", u"Trans"};
  static const WCHAR *const kAbbreviations[] = {u"Abbrev", u"Full"};
  switch (tableId) {
    case QVLT_NUMBERWORDS: table->SetColumnNames(kNumbers, 2); break;
    case QVLT_WEEKDAYS: table->SetColumnNames(kWeekdays, 3); break;
    case QVLT_MONTHS: table->SetColumnNames(kMonths, 2); break;
    case QVLT_MORPHOLOGY: table->SetColumnNames(kMorphology, 2); break;
    case QVLT_ABBREVIATIONS: table->SetColumnNames(kAbbreviations, 2); break;
    default: break;
  }
}

// The platform's names of count consecutive LCTYPEs into one column (empty cells only).
void FillFromPlatform(iParseTable_TableData *table, LCID lcid, int column, const DWORD *types, int count) {
  // The strings stay in this array until FillColumn returns, because texts only points into them.
  // The arrays hold 13 entries, the longest list asked for, so count must not exceed that.
  std::u16string names[13];
  const WCHAR *texts[13];
  for (int i = 0; i < count; ++i) {
    WCHAR buffer[256] = {};
    // A name the platform does not have becomes an empty string, so the rows after it keep their
    // places.
    if (::GetLocaleInfoW(lcid, types[i], buffer, 256) <= 0) buffer[0] = 0;
    names[i] = buffer;
    texts[i] = names[i].c_str();
  }
  table->FillColumn(column, texts, count, true);
}

// Row i of a column is the i-th type from its first one, the same layout NameCell reads. The
// thirteenth month is added separately because its types do not follow the twelfth.
void FillNames(iParseTable_TableData *table, DWORD tableId, LCID lcid) {
  DWORD types[13];
  if (tableId == QVLT_WEEKDAYS) {
    const DWORD firsts[3] = {LOCALE_SDAYNAME1, LOCALE_SABBREVDAYNAME1, 0x60};
    for (int column = 0; column < 3; ++column) {
      for (int i = 0; i < 7; ++i) types[i] = firsts[column] + static_cast<DWORD>(i);
      FillFromPlatform(table, lcid, column, types, 7);
    }
  } else if (tableId == QVLT_MONTHS) {
    const DWORD firsts[2] = {LOCALE_SMONTHNAME1, LOCALE_SABBREVMONTHNAME1};
    const DWORD thirteenth[2] = {0x100E, 0x100F};
    for (int column = 0; column < 2; ++column) {
      for (int i = 0; i < 12; ++i) types[i] = firsts[column] + static_cast<DWORD>(i);
      types[12] = thirteenth[column];
      FillFromPlatform(table, lcid, column, types, 13);
    }
  }
}
}  // namespace

// Returns the cached table or makes it. The cache keeps ownership and no reference is added for
// the caller; null means that memory ran out.
iParseTable_TableData *iParseTable::GetTable(DWORD tableId) try {
  int index = CacheIndex(tableId);
  if (index < 0) {
    index = 0;
    tableId = kTableIds[0];
  }
  if (tables[index]) return tables[index];
  auto *table = new iParseTable_TableData();
  tables[index] = table;
  Ref<IQVXmlNode> element;
  bool haveElement = SUCCEEDED(FindLocaleElement(tableId, &element, true));
  std::u16string fileName, path;
  // Typography is read from the element itself. For a word list the element's text may name a
  // file; without a usable name the words are taken from the element.
  if (IsTypography(index)) {
    if (haveElement) table->LoadTableXml(doc, element, false);
  } else if (haveElement) {
    if (langxml::Text(element, fileName) && !fileName.empty() && WordListPath(fileName, path))
      table->LoadFile(path.c_str());
    else
      table->LoadTableXml(doc, element, true);
  }
  // Columns are set up and number words split before the platform's names go in, since the fill
  // has to see which cells the user's data left empty.
  SetFixedColumns(table, tableId);
  if (tableId == QVLT_NUMBERWORDS) table->SplitColumnCells(0, u',');
  FillNames(table, tableId, lcid);
  // Loading and filling are not edits by the user, so the mark is cleared once all of them are
  // done.
  table->SetModified(FALSE);
  return table;
} catch (const std::bad_alloc &) {
  return nullptr;
}

HRESULT iParseTable::QueryTable(DWORD tableId, REFIID riid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Checked here because GetTable would answer an unknown identifier with the first table.
  if (CacheIndex(tableId) < 0) return E_NOINTERFACE;
  iParseTable_TableData *table = GetTable(tableId);
  if (!table) return E_OUTOFMEMORY;
  return table->QueryInterface(riid, object);
}

void iParseTable::WriteBackTables() {
  for (int i = 0; i < kTableCount; ++i) {
    iParseTable_TableData *table = tables[i];
    // A table that was not asked for has no object, and what the document holds for it stays as it
    // is.
    if (!table) continue;
    Ref<IQVXmlNode> element;
    if (FAILED(FindLocaleElement(kTableIds[i], &element, true))) continue;
    std::u16string fileName, path;
    // A file is written only for a word list whose element names one and only when a folder is
    // set; otherwise the rows go into the element.
    bool toFile = !IsTypography(i) && !wordListFolder.empty() && langxml::Text(element, fileName) && !fileName.empty();
    if (!toFile) {
      table->SaveTableXml(doc, element);
      continue;
    }
    // A name that would leave the word-list folder is not written anywhere.
    if (!WordListPath(fileName, path)) continue;
    // Empty rows are dropped only on the way to a file, and from the live table itself, so row
    // numbers held from before may no longer fit.
    table->RemoveEmptyRows();
    table->SaveFile(path.c_str(), u';');
  }
}
