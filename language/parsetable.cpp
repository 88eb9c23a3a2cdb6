// The parse table's lifecycle: construction, reset, initialisation for a language,
// loading and saving the definition document, and the character table.
#include "parsetable.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <numeric>
#include <win32/nls.h>
#include "broker.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "trace/logwrite.h"
#include "tabledata.h"
#include "xmlnode.h"

using langxml::Ref;

// The database reference taken here is kept until the destructor or a replacement drops it. A
// failed document creation goes unreported: doc then stays null, Load tries again and Save returns
// 1.
iParseTable::iParseTable(IUnknown *db, IUnknown *hostObject) : database(db) {
  shortName = languageName = u"";
  if (database) database->AddRef();
  if (hostObject) SetHost(hostObject);
  Reset();
  // The definition document is made here; folders are never changed for the process
  // (this object is also made on a check's worker thread).
  EnsureDocument();
}

iParseTable::~iParseTable() {
  ReleaseSelectionPage();
  ReleaseTables();
  DetachLocaleInfo(localeInfo);
  if (database) database->Release();
  if (doc) doc->Release();
}

HRESULT iParseTable::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Once the count has dropped to zero no interface is given out, so a call that comes back in
  // during teardown cannot gain a reference to a dying object.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IParseTable)) {
    *ppv = static_cast<IParseTable *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IParseTableExtraData)) {
    *ppv = static_cast<IParseTableExtraData *>(this);
  } else if (IsEqualGuid(riid, IID_IParserTransform)) {
    *ppv = static_cast<IParserTransform *>(this);
  } else if (IsEqualGuid(riid, IID_IParserCharacterInfo)) {
    *ppv = static_cast<IParserCharacterInfo *>(this);
  } else if (IsEqualGuid(riid, IID_IParserStatistic)) {
    *ppv = static_cast<IParserStatistic *>(this);
  } else if (IsEqualGuid(riid, IID_IRegexParser)) {
    *ppv = static_cast<IRegexParser *>(this);
  } else if (IsEqualGuid(riid, IID_IParserDelta)) {
    *ppv = static_cast<IParserDelta *>(this);
  } else {
    // The base class counts the reference for what it returns, so this path must not reach the
    // AddRef below.
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iParseTable::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // Only the language database is answered from this object. Every other request goes on to the
  // host, which is how SetLanguage gets its log file.
  if (!IsEqualGuid(riid, IID_ILanguageDatabase)) return bHostDepends::QueryHostInterface(riid, ppv);
  *ppv = database;
  if (!database) return E_NOINTERFACE;
  database->AddRef();
  return S_OK;
}

// Can be called repeatedly: an existing document is kept, and after a failure doc is still null,
// so the next call tries again.
bool iParseTable::EnsureDocument() {
  if (doc) return true;
  IQVXmlDocument *made = nullptr;
  if (FAILED(ModuleQueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&made))) || !made) return false;
  doc = made;
  Ref<IQVXmlNode> top;
  langxml::FindTop(doc, u"iParseTable", true, &top);
  return true;
}

void iParseTable::ReleaseTables() {
  // The loop variable is a reference to the slot itself, so each slot is nulled and a second pass,
  // as from Reset and then the destructor, releases nothing twice.
  for (auto *&table : tables) {
    if (table) table->Release();
    table = nullptr;
  }
}

// The cached texts and both names can point into the pool, so they have to be dropped or pointed
// at literals whenever it is cleared. The LCID, the document and the character table are left as
// they are.
void iParseTable::Reset() {
  localeTypes.clear();
  localeTexts.clear();
  pool.Clear(false);
  shortName = languageName = u"";
  wordCount = 0;
  ReleaseTables();
}

namespace {
// The language's name as the interface-text module (else the system) gives it.
std::u16string LocaleLanguageName(LCID lcid) {
  WCHAR name[256] = {};
  LanguageTexts().GetLocaleInfo(lcid, LOCALE_SLANGUAGE, name, 256, u"");
  return name;
}
}  // namespace

void iParseTable::LogLine(ILogFile *log, bool failed) {
  if (!log) return;
  // The name comes from the member lcid, so SetLanguage has to store the new LCID before it logs.
  std::u16string name = LocaleLanguageName(lcid);
  CPrintParam parameters;
  parameters.AddString(name.c_str()).AddUInt(lcid);
  if (failed) {
    LogWriteError(log, u"Error: ",
                  LanguageTexts().GetString(1608, u"Cannot initialize parser to language \"{1}\" (0x{2:04X})."),
                  parameters);
  } else {
    LogWriteInfo(log, u"Info: ",
                 LanguageTexts().GetString(1609, u"Parser initialized for language \"{1}\" (0x{2:04X})."),
                 parameters);
  }
}

void iParseTable::AddUndefinedFinding(IErrorList *errors) {
  std::u16string name = LocaleLanguageName(lcid);
  CPrintParam parameters;
  // The LCID is added twice because the caption shows it through two numbered placeholders: 1031
  // gives "1031 (0x0407)".
  parameters.AddString(name.c_str()).AddUInt(lcid).AddUInt(lcid);
  // The name, the LCID in decimal and in four hexadecimal digits (the formatter's "%"
  // placeholders write their parameter in its plain form, so the numbered form is used).
  String caption;
  caption.FormatParams(u"{1} - {2} (0x{3:04X})", parameters);
  ERROR_INFO info{};
  info.size = sizeof info;
  info.flags = ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE;
  info.errorType = LanguageTexts().GetString(1363, u"Parser");
  info.message = LanguageTexts().GetString(1364, u"Language not defined");
  // This points into the local caption, which therefore has to outlive the AddError call.
  info.value = caption.Text();
  errors->AddError(&info);
}

void iParseTable::SetLanguage(IErrorList *errors, IUnknown *source, LCID language) try {
  Reset();
  lcid = language;
  // For these two LCIDs the object stays emptied with the number stored; nothing is loaded or
  // logged.
  if (lcid == 0 || lcid == 0xFFFFFFFF) return;
  Ref<IInitParser> init;
  if (!source || FAILED(source->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) || !init) return;
  Ref<ILogFile> log;
  // Without a log the pointer is forced to null, which LogLine takes as nothing to write.
  if (FAILED(QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log)))) log.p = nullptr;
  Ref<IStream> stream;
  // A call that succeeds but delivers no stream counts as a language that is not served.
  if (FAILED(init->GetLanguageData(lcid, &stream, log)) || !stream) {
    LogLine(log, true);
    if (errors && reportUndefined) AddUndefinedFinding(errors);
  } else {
    LoadSettingsStream(stream);
    LogLine(log, false);
  }
  BuildCharTable();
} catch (const std::bad_alloc &) {
  // Running out of memory part way would leave half-filled lists, so everything cached is dropped;
  // lcid keeps the new value.
  Reset();
}

int iParseTable::Load(IStream *stream) {
  wordCount = 0;
  EnsureDocument();
  if (!stream || !doc) return 1;
  // Text kept as it is, and no line end added after the declaration, so that a file
  // read and saved again keeps its bytes.
  if (FAILED(doc->Load(stream, QVXML_KEEP_TEXT | QVXML_KEEP_SPACE))) return 1;
  ReadSettings();
  return 0;
}

int iParseTable::Save(IStream *stream) {
  if (!doc || !stream) return 1;
  // Edits to the tables live in the table objects, so they must be put into the document before it
  // is written.
  WriteBackTables();
  if (FAILED(doc->Save(stream))) return 1;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  // A seek by zero only reports where writing ended, and the stream is cut there. If 3000 bytes
  // replace 5000, the old last 2000 would otherwise remain behind the document.
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &end))) return 1;
  return FAILED(stream->SetSize(end)) ? 1 : 0;
}

void iParseTable::BuildCharTable() {
  wordCount = 0;
  chars.Init();
  // localeTypes and localeTexts run in parallel: index i is the key in one and its text in the
  // other. Keys without a character class leave bits at 0 and are skipped.
  for (size_t i = 0; i < localeTypes.size(); ++i) {
    DWORD bits = 0;
    switch (localeTypes[i]) {
      case LOCALE_SDECIMAL: case LOCALE_STHOUSAND: case LOCALE_SMONDECIMALSEP: case LOCALE_SMONTHOUSANDSEP:
        bits = QVCLS_NUMSEP;
        break;
      case LOCALE_SNATIVEDIGITS: bits = QVCLS_DIGIT | QVCLS_LISTED; break;
      case LOCALE_SCURRENCY: bits = QVCLS_CURRENCY; break;
      case QVLT_VALIDCHARS: case QVLT_ROMANLETTERS: bits = QVCLS_LISTED; break;
      case QVLT_TYPO2: bits = QVCLS_MARK | QVCLS_MARK1; break;
      case QVLT_MARKS2: bits = QVCLS_MARK | QVCLS_MARK2; break;
      case QVLT_TYPO3: bits = QVCLS_MARK; break;
      default: break;
    }
    if (bits) chars.AddAll(localeTexts[i], bits);
  }
  // The quotation marks and apostrophes are kept as typography tables, whose element has
  // no text of its own: their characters are those of the table's column "C" (the other
  // columns hold words such as "left" that must not mark letters).
  for (DWORD tableId : {DWORD{QVLT_TYPO2}, DWORD{QVLT_TYPO3}}) {
    // A key that has a text of its own was already handled by the loop above.
    if (FindLocaleValue(tableId)) continue;
    Ref<IQVXmlNode> element;
    if (FAILED(FindLocaleElement(tableId, &element, false)) || !element) continue;
    const iParseTable_TableData *table = GetTable(tableId);
    // A missing table and a table without the column both give -1, so past the next check table is
    // not null.
    int column = table ? table->ColumnNamed(u"C") : -1;
    if (column < 0) continue;
    DWORD bits = tableId == QVLT_TYPO2 ? QVCLS_MARK | QVCLS_MARK1 : QVCLS_MARK;
    for (int row = 0; row < table->Rows(); ++row) chars.AddAll(table->Cell(column, row), bits);
  }
}

// Sorts indices rather than the values, so both parallel lists can be rearranged alike: keys 31,
// 14, 31 give the order 1, 0, 2. The sort is stable because a look-up takes the first of equal
// keys, which must stay the one added first. The new lists are complete before the swaps, so a
// failed allocation changes neither.
void iParseTable::SortLocaleValues() {
  std::vector<size_t> order(localeTypes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return localeTypes[a] < localeTypes[b]; });
  std::vector<DWORD> types(order.size());
  std::vector<const WCHAR *> texts(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    types[i] = localeTypes[order[i]];
    texts[i] = localeTexts[order[i]];
  }
  localeTypes.swap(types);
  localeTexts.swap(texts);
}

// Appends without regard to key order, which SortLocaleValues restores. The text goes in first: if
// the second push fails, localeTypes is the shorter list and loops bounded by its size stay in
// range.
void iParseTable::AddLocaleValue(DWORD lctype, const WCHAR *text, int length) {
  localeTexts.push_back(pool.AddN(text, length));
  localeTypes.push_back(lctype);
}

HRESULT iParseTable::SetLanguageNames(LCID language, const WCHAR *shortText, const WCHAR *name) try {
  lcid = language;
  shortName = shortText ? pool.Add(shortText) : u"";
  languageName = name ? pool.Add(name) : u"";
  Ref<IQVXmlNode> top;
  // Without a document the names are still set and the result is S_OK; only the attribute is left
  // out.
  if (doc && SUCCEEDED(langxml::FindTop(doc, u"iParseTable", true, &top))) {
    std::u16string decimal;
    for (char c : std::to_string(lcid)) decimal += static_cast<WCHAR>(c);
    top->SetAttribute(u"LCID", decimal.c_str(), -1);
  }
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Null clears the folder, after which WordListPath refuses every name.
int iParseTable::SetWordListFolder(const WCHAR *folder) {
  wordListFolder = folder ? folder : u"";
  return 1;
}

bool iParseTable::WordListPath(const std::u16string &name, std::u16string &path) const {
  if (wordListFolder.empty() || name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
  size_t start = 0;
  // Checks the name part by part, split at either slash. For "sub/list.txt" start goes 0, 4, 13
  // and the loop ends, as 13 is past the length of 12. Only a whole part equal to ".." is refused,
  // so "a..b" passes. With a trailing slash start equals the length, and the last part is simply
  // empty.
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = name.size();
    if (name.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  path = wordListFolder;
  // back() needs a non-empty string, which the first check of the folder ensures. The caller's
  // path is not touched when a name is refused.
  if (path.back() != '/' && path.back() != '\\') path += u'/';
  path += name;
  return true;
}
