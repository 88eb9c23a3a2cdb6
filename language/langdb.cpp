// The language list and the language database's faces.
#include "langdb.h"

#include <new>
#include <win32/file.h>
#include <win32/error.h>
#include <win32/module.h>
#include "objects/factory.h"
#include "parsetable.h"
#include "streams/streamfile.h"

namespace {
// The error list a parser's context leads to: through its host when it has one, else its own.
IErrorList *ErrorListOfContext(IUnknown *context) {
  // The context must not be null; CreateParser checks this. A context that offers IHostDepends is
  // asked through that face alone, with no second try on the context itself. The returned
  // reference belongs to the caller, and null means that there is no error list.
  IErrorList *errors = nullptr;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(context->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    if (FAILED(depends->QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&errors)))) errors = nullptr;
    depends->Release();
  } else if (FAILED(context->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errors)))) {
    errors = nullptr;
  }
  return errors;
}
// EnsureColumns shows the first four in this order and leaves Filename out, so a new column's
// place here decides whether it is visible.
constexpr const WCHAR *kColumns[] = {u"LCID", u"ShortLang", u"Language", u"AltLang", u"Filename"};

WCHAR FoldAscii(WCHAR c) { return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 32) : c; }

// Compares a terminated string with bLength characters of b, which need not be terminated there.
// Both must end together: "en" against the first 2 characters of "EN;de" matches, while "eng" does
// not, because a[2] is not the terminator.
bool EqualNoCase(const WCHAR *a, const WCHAR *b, size_t bLength) {
  size_t i = 0;
  for (; i < bLength && a[i]; ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return i == bLength && !a[i];
}

bool IsBlank(WCHAR c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAltSeparator(WCHAR c) { return c == ',' || c == ';' || c == '|'; }

// Whether the AltLang list holds the name (letters A to Z compared without case).
bool AltListHolds(const WCHAR *list, const WCHAR *name) {
  const WCHAR *p = list;
  while (*p) {
    while (IsBlank(*p)) ++p;
    // Each piece is trimmed at both ends and empty pieces are skipped. In "en ; eng,,english" the
    // pieces compared are "en", "eng" and "english".
    const WCHAR *start = p;
    while (*p && !IsAltSeparator(*p)) ++p;
    const WCHAR *end = p;
    while (end > start && IsBlank(end[-1])) --end;
    if (end > start && EqualNoCase(name, start, static_cast<size_t>(end - start))) return true;
    // Steps over a separator but not over the terminator, which the outer loop needs to see in
    // order to stop.
    if (*p) ++p;
  }
  return false;
}

// A path that does not exist fails both this test and IsFile, so a false result from one does not
// imply the other.
bool IsFolder(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Accepts both separators, as paths here mix the system's backslashes with an added "/". "a/b.csv"
// gives "a"; a bare file name gives an empty string, which callers treat as no folder.
std::u16string FolderOf(const std::u16string &path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string Decimal(LCID lcid) {
  std::u16string text;
  // The digits are plain ASCII, so widening them one by one is enough: 1033 becomes u"1033".
  for (char c : std::to_string(lcid)) text += static_cast<WCHAR>(c);
  return text;
}

void LogFileLine(ILogFile *log, DWORD level, const char16_t *prefix, const std::u16string &path, const char16_t *suffix) {
  if (!log) return;
  std::u16string line = std::u16string(prefix) + u"language file \"" + path + u"\" " + suffix + u"\r\n";
  // The length is in characters and excludes the terminator. A null log is accepted, so callers
  // need not test for one.
  log->Write(level, line.c_str(), static_cast<ULONG>(line.size()));
}

HRESULT OpenStream(const std::u16string &path, DWORD access, bool create, IStream **out) {
  auto *file = new iStreamFile(nullptr, false);
  int failed = create ? file->Create(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE)
                      : file->Open(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (failed) {
    // The error is read before Release, since closing the file could overwrite the thread's last
    // error. If that error is 0, HRESULT_FROM_WIN32 gives S_OK, and E_FAIL is returned so that a
    // failure is not reported as success.
    HRESULT error = HRESULT_FROM_WIN32(GetLastError());
    file->Release();
    return FAILED(error) ? error : E_FAIL;
  }
  *out = file;
  return S_OK;
}
}  // namespace

std::u16string DefaultLanguageFolder() {
  WCHAR path[1024] = {};
  DWORD n = GetModuleFileNameW(GetModuleInstance(), path, 1024);
  // GetModuleFileNameW returns the buffer size when the path was cut off, so n >= 1024 counts as
  // failure. The empty result means that no shipped folder is known.
  if (n == 0 || n >= 1024) return {};
  return FolderOf(path) + u"/language";
}

// ---- CLangDB ---------------------------------------------------------------------------

CLangDB::CLangDB() : table(&pool, nullptr) { EnsureColumns(); }

// Adds the expected columns a loaded file lacks and rebuilds the map from visible position to
// table column, so it must run after each load. If a file has Language and LCID as columns 0 and
// 1, then ShortLang, AltLang and Filename are appended as 2, 3 and 4, and visible becomes 1, 2, 0,
// 3.
void CLangDB::EnsureColumns() {
  for (const WCHAR *name : kColumns)
    if (ColumnIndex(name) < 0) table.AddColumns(&name, 1, TRUE);
  visibleCount = 0;
  for (int k = 0; k < 4; ++k) {
    int c = ColumnIndex(kColumns[k]);
    if (c >= 0) visible[visibleCount++] = c;
  }
}

const WCHAR *CLangDB::VisibleCell(int column, int row) const {
  // The sign of row is tested before the cast, which would turn a negative row into a large one.
  // Out-of-range positions give the empty string, so the result is never null.
  if (column < 0 || column >= visibleCount || row < 0 || static_cast<UINT>(row) >= Rows()) return pool.Empty();
  const WCHAR *cell = table.Cell(static_cast<UINT>(row), static_cast<UINT>(visible[column]));
  return cell ? cell : pool.Empty();
}

void CLangDB::GetSize(int *columns, int *rows) {
  if (columns) *columns = visibleCount;
  if (rows) *rows = static_cast<int>(Rows());
}

HRESULT CLangDB::LoadFile(const WCHAR *path) try {
  if (!path) return E_POINTER;
  IStream *stream = nullptr;
  // The stream is opened before the table is cleared, so a path that cannot be opened leaves the
  // present list and its folder unchanged.
  HRESULT opened = OpenStream(path, GENERIC_READ, false, &stream);
  if (FAILED(opened)) return opened;
  table.Clear();
  table.Load(stream);
  stream->Release();
  EnsureColumns();
  listPath = path;
  // The language files are looked for beside the list they are named in.
  languageFolder = FolderOf(listPath);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT CLangDB::SaveFile(const WCHAR *path) try {
  if (!path) return E_POINTER;
  HRESULT hr = table.SaveFile(path);
  // The new path is remembered only on S_OK. languageFolder is not changed, so definitions are
  // still looked up where they were before the save.
  if (hr == S_OK) listPath = path;
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Column names are matched exactly, including case. The loop runs to the end, so with two columns
// of the same name the later one is used.
int CLangDB::ColumnIndex(const WCHAR *name) const {
  int found = -1;
  for (UINT c = 0; c < table.ColumnCount(); ++c)
    if (std::u16string_view(table.Name(c)) == name) found = static_cast<int>(c);
  return found;
}

// An unknown column or an absent cell yields the pool's empty string, so callers may read the
// result without a null test.
const WCHAR *CLangDB::CellText(UINT row, const WCHAR *column) const {
  int c = ColumnIndex(column);
  const WCHAR *cell = c < 0 ? nullptr : table.Cell(row, static_cast<UINT>(c));
  return cell ? cell : pool.Empty();
}

void CLangDB::SetCell(UINT row, const WCHAR *column, const WCHAR *text) {
  int c = ColumnIndex(column);
  // The text is added to the pool and the cell gets the pool's pointer, so the caller's buffer may
  // go away afterwards. Null is stored as an empty text, and an unknown column is ignored.
  if (c >= 0) table.SetCell(row, static_cast<UINT>(c), pool.Add(text ? text : u""));
}

// Reads a decimal number after optional blanks and a sign, and stops at the first character that
// is not a digit. "1033 x" gives 1033; an empty cell gives 0, and so does "0x409", where reading
// stops at the x.
LCID CLangDB::LcidOfRow(UINT row) const {
  const WCHAR *p = CellText(row, u"LCID");
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  LCID value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<LCID>(*p - '0');
  // The arithmetic is unsigned and wraps, so "-1" becomes 0xFFFFFFFF without undefined behaviour.
  return negative ? 0u - value : value;
}

// The first matching row wins, so a later duplicate of an LCID is not reached this way.
int CLangDB::RowOfLcid(LCID lcid) const {
  for (UINT row = 0; row < Rows(); ++row)
    if (LcidOfRow(row) == lcid) return static_cast<int>(row);
  return -1;
}

int CLangDB::RowOfShortLang(const WCHAR *name) const {
  // The name must not be null; ResolveLanguage checks that. The whole cell has to match, not just
  // its beginning.
  size_t length = std::char_traits<char16_t>::length(name);
  for (UINT row = 0; row < Rows(); ++row)
    if (EqualNoCase(CellText(row, u"ShortLang"), name, length)) return static_cast<int>(row);
  return -1;
}

int CLangDB::RowOfAltName(const WCHAR *name) const {
  for (UINT row = 0; row < Rows(); ++row)
    if (AltListHolds(CellText(row, u"AltLang"), name)) return static_cast<int>(row);
  return -1;
}

// The new row's index equals the old row count: with 3 rows it is 3. Only the LCID cell is
// written; LanguageFileName fills in the file name when it is first needed. Whether the LCID is
// already listed is not checked.
int CLangDB::AddLanguage(LCID lcid) {
  UINT row = Rows();
  table.SetRowCount(row + 1, TRUE);
  SetCell(row, u"LCID", Decimal(lcid).c_str());
  return static_cast<int>(row);
}

bool CLangDB::IsShippedFolder(const std::u16string &folder) const {
  // This is a plain text comparison. It holds for the default list because the constructor loads
  // folder + "/languages.csv" and FolderOf gives back exactly that folder.
  return !shippedFolder.empty() && folder == shippedFolder;
}

bool CLangDB::LanguageFileName(UINT row, std::u16string &name) {
  if (row >= Rows()) return false;
  name = CellText(row, u"Filename");
  if (name.empty()) {
    // A row without a file name gets one from its LCID, such as "1033.langdef", and it is written
    // into the list so that later calls and a saved list use the same name.
    name = std::u16string(CellText(row, u"LCID")) + u".langdef";
    SetCell(row, u"Filename", name.c_str());
  }
  // The list is outside input too: a file name never leaves the language folder.
  return name.find_first_of(u"/\\") == std::u16string::npos && name != u"..";
}

// Chooses the path to read from. True means that a path could be formed, not that the file exists,
// so the caller has to test that. When the language folder has disappeared, the list's own folder
// takes its place.
bool CLangDB::GetLanguageFilePath(UINT row, std::u16string &path) {
  if (!IsFolder(languageFolder)) languageFolder = FolderOf(listPath);
  if (row >= Rows() || languageFolder.empty() || !IsFolder(languageFolder)) return false;
  std::u16string name;
  if (!LanguageFileName(row, name)) return false;
  path = languageFolder + u"/" + name;
  if (IsShippedFolder(languageFolder)) {
    // The program's list: a definition the user saved is theirs.
    std::u16string own = userFolder.empty() ? std::u16string() : userFolder + u"/" + name;
    if (!own.empty() && IsFile(own)) path = own;
  } else if (!IsFile(path) && !shippedFolder.empty() && languageFolder == userFolder) {
    // The user's list beside the program's definitions they never changed.
    std::u16string shipped = shippedFolder + u"/" + name;
    if (IsFile(shipped)) path = shipped;
  }
  return true;
}

// Chooses the path to write to. With the shipped list this is the user's folder, and without a
// usable user folder the call fails instead of falling back to the shipped one.
bool CLangDB::GetLanguageSavePath(UINT row, std::u16string &path) {
  if (!IsFolder(languageFolder)) languageFolder = FolderOf(listPath);
  const std::u16string folder = IsShippedFolder(languageFolder) ? userFolder : languageFolder;
  if (folder.empty() || !IsFolder(folder)) return false;
  std::u16string name;
  if (!LanguageFileName(row, name)) return false;
  path = folder + u"/" + name;
  return true;
}

HRESULT CLangDB::OpenLanguageFile(UINT row, IStream **stream, ILogFile *log) try {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  std::u16string path;
  if (!GetLanguageFilePath(row, path)) return E_NOINTERFACE;
  // A file that is not there yet is made where it will be saved, never in the program's folder.
  std::u16string made;
  if (!IsFile(path) && IsShippedFolder(FolderOf(path))) {
    if (!GetLanguageSavePath(row, made)) return E_NOINTERFACE;
    path = made;
  }
  // Definitions in the shipped folder are opened for reading only; elsewhere the stream can also
  // be written.
  const DWORD access = IsShippedFolder(FolderOf(path)) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  if (SUCCEEDED(OpenStream(path, access, false, stream))) {
    LogFileLine(log, 30, u"Info: ", path, u"ok");
    return S_OK;
  }
  // Creation is tried only when no file is there. One that exists but cannot be opened, for
  // example because another program has locked it, is logged as failed and not replaced by a new
  // one.
  if (!IsFile(path)) {
    if (SUCCEEDED(OpenStream(path, GENERIC_READ | GENERIC_WRITE, true, stream))) return S_OK;
    LogFileLine(log, 10, u"Error: ", path, u"dont exist");
  } else {
    LogFileLine(log, 10, u"Error: ", path, u"failed");
  }
  *stream = nullptr;
  return E_FAIL;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// ---- iLangDB ---------------------------------------------------------------------------

iLangDB::iLangDB(IUnknown *hostObject) {
  std::u16string folder = DefaultLanguageFolder();
  // The shipped folder is set before SetHost and LoadFile, so it is already known when a list is
  // loaded. A list path that is still empty after SetHost shows that the host supplied none.
  list.SetShippedFolder(folder);
  if (hostObject) SetHost(hostObject);
  // Without a list from the host's profile, the default list beside the module is used.
  if (list.ListPath().empty() && !folder.empty()) list.LoadFile((folder + u"/languages.csv").c_str());
}

iLangDB::~iLangDB() {
  // The list holds a reference on each client, so those that never unsubscribed are released here.
  for (IDataChangeClient *client : clients) client->Release();
}

HRESULT iLangDB::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An object whose count has reached zero is being destroyed, and handing out a face then would
  // revive a pointer about to become invalid.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IResolveLanguage)) {
    *ppv = static_cast<IResolveLanguage *>(this);
  } else if (IsEqualGuid(riid, IID_IResolveEnumLanguages)) {
    *ppv = static_cast<IResolveEnumLanguages *>(this);
  } else if (IsEqualGuid(riid, IID_ITextLanguage)) {
    *ppv = static_cast<ITextLanguage *>(this);
  } else if (IsEqualGuid(riid, IID_IInitParser)) {
    *ppv = static_cast<IInitParser *>(this);
  } else if (IsEqualGuid(riid, IID_ILanguageDatabase)) {
    *ppv = static_cast<IResolveLanguage *>(this);
  } else if (IsEqualGuid(riid, IID_IDataChangeHost)) {
    *ppv = static_cast<IDataChangeHost *>(this);
  } else if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_ILangChangeNotify)) {
    *ppv = static_cast<ILangChangeNotify *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// Tries the short name over the whole list first, then the alternative names. A short name whose
// row has LCID 0 also goes on to the second search, as 0 stands for not found. In that case the
// result is S_FALSE and *lcid is 0.
HRESULT iLangDB::ResolveLanguage(const WCHAR *name, LCID *lcid) {
  if (!lcid) return E_POINTER;
  if (!name) return E_INVALIDARG;
  int row = list.RowOfShortLang(name);
  LCID found = row >= 0 ? list.LcidOfRow(static_cast<UINT>(row)) : 0;
  if (found == 0) {
    row = list.RowOfAltName(name);
    found = row >= 0 ? list.LcidOfRow(static_cast<UINT>(row)) : 0;
  }
  *lcid = found;
  return found ? S_OK : S_FALSE;
}

HRESULT iLangDB::GetLanguageCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = list.Rows();
  return S_OK;
}

HRESULT iLangDB::GetLanguageLcid(ULONG index, LCID *lcid) {
  if (!lcid) return E_POINTER;
  if (index >= list.Rows()) return E_INVALIDARG;
  *lcid = list.LcidOfRow(index);
  return S_OK;
}

// An LCID that is not in the list gives E_NOINTERFACE. For a listed language whose file does not
// exist, OpenLanguageFile may create it, so success can also mean an empty stream.
HRESULT iLangDB::GetLanguageData(LCID lcid, IStream **stream, ILogFile *log) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  int row = list.RowOfLcid(lcid);
  if (row < 0) return E_NOINTERFACE;
  return list.OpenLanguageFile(static_cast<UINT>(row), stream, log);
}

HRESULT iLangDB::CreateParser(LCID lcid, IUnknown *context, IParseTable **parser) try {
  if (!parser) return E_POINTER;
  *parser = nullptr;
  IErrorList *errors = nullptr;
  if (context) {
    // The context gets its chance to supply a list before the parser is built and the row is
    // looked up. A null context is allowed and leaves the parser without an error list.
    LoadThroughContext(context);
    errors = ErrorListOfContext(context);
  }
  iParseTable *made = nullptr;
  try {
    made = new iParseTable(static_cast<IResolveLanguage *>(this), Host());
    made->SetLanguage(errors, static_cast<IInitParser *>(this), lcid);
  } catch (...) {
    if (errors) errors->Release();
    throw;
  }
  if (errors) errors->Release();
  // An LCID missing from the list is not an error here: the parser is still returned, just without
  // names. Its reference belongs to the caller.
  int row = list.RowOfLcid(lcid);
  if (row >= 0)
    made->SetLanguageNames(lcid, list.CellText(static_cast<UINT>(row), u"ShortLang"),
                           list.CellText(static_cast<UINT>(row), u"Language"));
  *parser = static_cast<IParseTable *>(made);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
