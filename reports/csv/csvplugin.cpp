// The CSV report plug-in: identity, settings, naming of the output file, the report run
// and the opening of the finished file.
#include "csvplugin.h"

#include <cstring>
#include <new>
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include <interfaces/progress.h>
#include <win32/file.h>
#include <win32/nls.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "reports/reportopen.h"
#include "reports/reporttext.h"
#include "streams/safesave.h"
#include "csvtexts.h"
#include "windows/wndutil.h"

namespace {

// Carries the CSV report from its settings to the finished file. CreateReport derives the path
// from project name and settings, CreateReportEx takes it from the caller, and where a file is in
// the way the user may be asked for another. WriteCsv then collects error list, progress, pattern
// and chosen columns in a RUN, and SaveFileSafely gets WriteRun as the callback that writes
// headings and records. SetHost must have found the regular expression services for the removal
// pattern to take effect. The path last used stays in outputPath for GetOutputFile and ShowReport.
bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

bool FileExistsAt(const WCHAR *path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  // A folder of that name doesn't count as an existing file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameText(const WCHAR *a, const WCHAR *b) {
  size_t n = WcsLen(a);
  // The lengths are compared first, which keeps memcmp inside both texts. The comparison is exact,
  // so upper and lower case differ.
  return n == WcsLen(b) && std::memcmp(a, b, n * sizeof(WCHAR)) == 0;
}

// The parts of an absolute path: its root ("X:" and the separator behind it, or a leading
// separator), folder, name and extension.
struct PATH_PARTS {
  bool absolute = false;
  String root;  // drive and root separator
  WCHAR separator = u'\\';
  // The separator before the name and the dot before the extension are not stored;
  // MakeOutputFileName puts in its own.
  String folder, name, extension;
};

// Splits `path`; with `wholeFolder` everything behind the root is the folder.
void SplitPath(const WCHAR *path, bool wholeFolder, PATH_PARTS &parts) {
  // Everything is reset first, so that each early return below leaves a defined result even when
  // parts is used again.
  parts.absolute = false;
  parts.separator = u'\\';
  parts.root.WriteText(0, u"", 0);
  parts.folder.WriteText(0, u"", 0);
  parts.name.WriteText(0, u"", 0);
  parts.extension.WriteText(0, u"", 0);
  if (!path || !*path) return;
  const WCHAR *rest = nullptr;
  if (IsSeparator(path[0])) {
    parts.absolute = true;
    parts.separator = path[0] == u'/' ? u'/' : u'\\';
    parts.root.WriteText(0, path, 1);
    rest = path + 1;
  } else {
    int colon = -1;
    for (int i = 0; path[i]; ++i)
      if (path[i] == u':') {
        colon = i;
        break;
      }
    // A relative path such as "work\a.txt" leaves all texts empty and absolute false, which
    // MakeOutputFileName takes as no file to write.
    if (colon < 0) return;
    parts.absolute = true;
    // At the end of the text this reads the closing zero, so "C:" is handled here as well. What
    // follows a drive without a separator is not split: "C:a.txt" gives the root "C:" and no name.
    if (!IsSeparator(path[colon + 1])) {  // the drive alone
      parts.root.WriteText(0, path, colon + 1);
      return;
    }
    parts.separator = path[colon + 1];
    parts.root.WriteText(0, path, colon + 2);
    rest = path + colon + 2;
  }
  int length = static_cast<int>(WcsLen(rest));
  // Trailing separators are cut, so a folder setting of "D:\out" or "D:\out\" gives the root "D:\"
  // and the folder "out" in both cases.
  if (wholeFolder) {
    while (length > 0 && IsSeparator(rest[length - 1])) --length;
    parts.folder.WriteText(0, rest, length);
    return;
  }
  // With no separator in the rest, last stays -1 and the name starts at its first character.
  // "C:\work\sub\a.txt" gives folder "work\sub", name "a" and extension "txt".
  int last = -1;
  for (int i = 0; i < length; ++i)
    if (IsSeparator(rest[i])) last = i;
  if (last >= 0) parts.folder.WriteText(0, rest, last);
  const WCHAR *file = rest + last + 1;
  int dot = -1;
  // The search starts at the second character, so ".profile" is all name, and the last dot counts:
  // "a.b.txt" gives "a.b" and "txt". Testing file[0] first keeps the loop from reading behind the
  // end of an empty name.
  for (int i = 1; file[0] && file[i]; ++i)
    if (file[i] == u'.') dot = i;
  if (dot > 0) {
    parts.name.WriteText(0, file, dot);
    parts.extension.WriteText(0, file + dot + 1, -1);
  } else {
    parts.name.WriteText(0, file, -1);
  }
}

// Now falls back to this function as long as the clock member isn't set.
void LocalNow(SYSTEMTIME *now) { GetLocalTime(now); }

}  // namespace

// ---- construction and identity ----

iQVCSVSimplePlugIn::iQVCSVSimplePlugIn() : biPropertyPage(u"csvreport") {
  translationGroup = u"exelsimple";  // the group of the page's texts in the user translations
  LinkMessageMap(map_, entries_);
  for (LONG i = 0; i < CSVCOL_COUNT; ++i) {
    // Row i starts as column i with the first three switched on. These values also remain in force
    // where a stored key is missing or too short.
    columnOrder[i] = i;
    columnCheck[i] = i < 3 ? 1 : 0;
  }
  pathName.WriteText(0, u"", 0);
  openWith.WriteText(0, u"", 0);
  removePattern.WriteText(0, u"", 0);
  outputPath.WriteText(0, u"", 0);
}

iQVCSVSimplePlugIn::~iQVCSVSimplePlugIn() { ReleaseLanguageServices(); }

HRESULT iQVCSVSimplePlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each cast selects the base that belongs to the requested interface. It must happen before the
  // pointer becomes void, because afterwards the address can no longer be adjusted.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IReport) || IsEqualGuid(riid, IID_IReport2))
    part = static_cast<IReport2 *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // A success that comes with a null pointer is not accepted, and the request then goes on to
  // bUnk.
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVCSVSimplePlugIn::SetHost(IUnknown *newHost) {
  // Exceptions must not leave a COM method, so they are turned into result codes here. The
  // language is set first, and a host language of 0 keeps the present one.
  try {
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    SetUpLanguageServices(newHost);
    return biPropertyPage::SetHost(newHost);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVCSVSimplePlugIn::SetLanguage(LANGID language) {
  try {
    CsvTexts().SetLanguageBesideModule(language);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT iQVCSVSimplePlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVCSVSimplePlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVCsvReport;
  return S_OK;
}

// Called by the destructor and at the start of each set-up. Clearing the pointers makes a repeated
// call harmless and tells RemoveMatches that no pattern can be applied.
void iQVCSVSimplePlugIn::ReleaseLanguageServices() {
  if (regex) regex->Release();
  if (parseTable) parseTable->Release();
  if (heap) heap->Release();
  regex = nullptr;
  parseTable = nullptr;
  heap = nullptr;
}

void iQVCSVSimplePlugIn::SetUpLanguageServices(IUnknown *newHost) {
  // The old services go first, so a new host, or a null one, doesn't leave those of the previous
  // host in use.
  ReleaseLanguageServices();
  if (!newHost) return;
  IResolveLanguage *resolve = nullptr;
  IHostDepends *depends = nullptr;
  // The service is sought through IHostDepends first and, if that gives nothing, from the host
  // directly. Without it the plug-in works on, but the removal pattern has no effect.
  if (SUCCEEDED(newHost->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    if (FAILED(depends->QueryHostInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))))
      resolve = nullptr;
    depends->Release();
  }
  if (!resolve && FAILED(newHost->QueryInterface(IID_IResolveLanguage, reinterpret_cast<void **>(&resolve))))
    resolve = nullptr;
  if (!resolve) return;
  IInitParser *init = nullptr;
  IParseTable *table = nullptr;
  if (SUCCEEDED(resolve->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) && init &&
      SUCCEEDED(init->CreateParser(0, nullptr, &table)) && table) {
    IRegexParser *engine = nullptr;
    if (SUCCEEDED(table->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&engine))) && engine) {
      // The members are set when the whole chain has succeeded, so regex and parseTable are either
      // both set or both null. Clearing table hands its reference to the member; the release below
      // then concerns a table without an engine.
      regex = engine;
      parseTable = table;
      table = nullptr;
      heap = new iMallocHeap;
    }
  }
  if (table) table->Release();
  if (init) init->Release();
  resolve->Release();
}

// ---- settings ----

namespace {

// Keys and flags are paired by index and the load and save loops run to 4, so both arrays must
// keep the same order and grow together with those loops.
const WCHAR *const kSwitchKeys[] = {u"OpenAfterCreation", u"OverwriteFile", u"WriteFormatID", u"AppendDate"};
const DWORD kSwitchFlags[] = {CSVF_OPEN, CSVF_OVERWRITE, CSVF_FORMATID, CSVF_APPENDDATE};

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Digit pairs into the nine integers (little-endian); stops at the text's end or at a
// pair that is not two hexadecimal digits.
void ReadColumnKey(const WCHAR *text, LONG *values) {
  BYTE bytes[CSVCOL_COUNT * 4];
  // Starting from the present values means that a short or broken text replaces just the bytes it
  // supplies: "02000000" sets the first value to 2 and leaves the other eight as they were.
  std::memcpy(bytes, values, sizeof(bytes));
  for (int i = 0; i < static_cast<int>(sizeof(bytes)) && text[0] && text[1]; ++i, text += 2) {
    int high = HexDigit(text[0]), low = HexDigit(text[1]);
    if (high < 0 || low < 0) break;
    bytes[i] = static_cast<BYTE>(high << 4 | low);
  }
  std::memcpy(values, bytes, sizeof(bytes));
}

// The nine integers as 72 digits and a closing zero (capacity at least 73).
void WriteColumnKey(const LONG *values, WCHAR *text, int capacity) {
  int n = BytesToHexUpper(values, CSVCOL_COUNT * 4, text, capacity - 1, FALSE);
  text[n] = 0;
}

// A record-style character as stored: the character 0 is the empty text.
void CharText(WCHAR c, WCHAR text[2]) {
  text[0] = c;
  text[1] = 0;
}

}  // namespace

void iQVCSVSimplePlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  WCHAR text[kPathRoom];
  for (int i = 0; i < 4; ++i) {
    // A missing key switches its flag off, just as a stored "0" does.
    bool on = ReadString(element, kSwitchKeys[i], text, kPathRoom) == S_OK && WStrToInt(text) != 0;
    flags = on ? flags | kSwitchFlags[i] : flags & ~kSwitchFlags[i];
  }
  encoding = ReadString(element, u"CSVFormat", text, kPathRoom) == S_OK ? WStrToInt(text) : 0;
  // The defaults must be set before the style keys are read: a missing key keeps its default,
  // while an empty one replaces it.
  writer.SetDefaults();
  // A record-style key that is there but empty is the character 0.
  auto readStyle = [&](const WCHAR *key) {
    IQVXmlNode *value = nullptr;
    if (CXmlProps::Find(element, &value, ValueTag(), key) != S_OK || !value) return false;
    value->Release();
    if (ReadString(element, key, text, kPathRoom) != S_OK) text[0] = 0;
    return true;
  };
  // readStyle leaves its value in the shared buffer text, so each value has to be taken over
  // before the next call.
  if (readStyle(u"csv_separator")) writer.separator = text[0];
  if (readStyle(u"csv_quote")) writer.quote = text[0];
  if (readStyle(u"csv_record")) writer.SetRecordEnd(text);
  String *targets[] = {&pathName, &openWith, &removePattern};
  const WCHAR *keys[] = {u"PathName", u"OpenWith", u"RemoveRegEx"};
  const ULONG rooms[] = {kPathRoom, kPathRoom, kPatternRoom};
  // A missing text empties its member, so nothing from earlier settings stays behind. Order and
  // check marks below differ: without their keys they keep the present values.
  for (int i = 0; i < 3; ++i) {
    if (ReadString(element, keys[i], text, rooms[i]) != S_OK) text[0] = 0;
    targets[i]->WriteText(0, text, -1);
  }
  if (ReadString(element, u"ColumnOrder", text, kPathRoom) == S_OK) ReadColumnKey(text, columnOrder);
  if (ReadString(element, u"ColumnCheck", text, kPathRoom) == S_OK) ReadColumnKey(text, columnCheck);
  SetDirty(true);
}

void iQVCSVSimplePlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  for (int i = 0; i < 4; ++i) WriteString(document, element, kSwitchKeys[i], flags & kSwitchFlags[i] ? u"1" : u"0");
  WriteString(document, element, u"PathName", pathName.Text());
  WriteString(document, element, u"OpenWith", openWith.Text());
  WriteString(document, element, u"RemoveRegEx", removePattern.Text());
  WriteInt(document, element, u"CSVFormat", encoding);
  WCHAR c[2];
  // The character 0 is stored as an empty text, which readStyle turns back into 0 on loading.
  CharText(writer.separator, c);
  WriteString(document, element, u"csv_separator", c);
  CharText(writer.quote, c);
  WriteString(document, element, u"csv_quote", c);
  WriteString(document, element, u"csv_record", writer.record);
  // Nine values of four bytes at two digits each, with the closing zero: 9 * 8 + 1 = 73.
  WCHAR hex[CSVCOL_COUNT * 8 + 1];
  WriteColumnKey(columnOrder, hex, CSVCOL_COUNT * 8 + 1);
  WriteString(document, element, u"ColumnOrder", hex);
  WriteColumnKey(columnCheck, hex, CSVCOL_COUNT * 8 + 1);
  WriteString(document, element, u"ColumnCheck", hex);
  SetDirty(false);
}

HRESULT iQVCSVSimplePlugIn::Validate() {
  try {
    // The controls are read once the page has been filled; before that, their content would
    // replace the loaded settings.
    if (hwnd && IsWindow(hwnd) && (pageFlags & PPF_FILLED)) ReadControls(hwnd);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // A separator and a record end are required. The quote may be 0 without making the settings
  // invalid.
  return writer.separator && writer.record[0] ? S_OK : S_FALSE;
}

int iQVCSVSimplePlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, CsvText(IDS_CSV_REPORT), capacity);
}

int iQVCSVSimplePlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// The kinds come from columnOrder, which can be loaded from stored text, so the range is tested. A
// kind outside it gets an empty heading here and an empty field in WriteRecord, which keeps both
// rows the same width.
const WCHAR *iQVCSVSimplePlugIn::ColumnTitle(LONG kind) {
  return kind >= 0 && kind < CSVCOL_COUNT ? CsvText(IDS_CSV_COLUMN_FIRST + static_cast<UINT>(kind)) : u"";
}

// The value 0 and unknown values read as undefined; WriteRecord passes 0 when the state can't be
// obtained.
const WCHAR *iQVCSVSimplePlugIn::StateText(LONG state) {
  switch (state) {
    case 1: return CsvText(IDS_CSV_STATE_ERROR);
    case 2: return CsvText(IDS_CSV_STATE_NOERROR);
    case 3: return CsvText(IDS_CSV_STATE_KOERROR);
    default: return CsvText(IDS_CSV_STATE_UNDEFINED);
  }
}

// ---- the output path ----

void iQVCSVSimplePlugIn::Now(SYSTEMTIME *now) const { (clock ? clock : LocalNow)(now); }

void iQVCSVSimplePlugIn::MakeOutputFileName(const WCHAR *projectName, const SYSTEMTIME &now, String &out) const {
  out.WriteText(0, u"", 0);
  PATH_PARTS parts;
  SplitPath(projectName, false, parts);
  // A folder setting replaces root, folder and separator, but the name still comes from the
  // project: "C:\work\job.txt" with "D:\out" gives "D:\out\job.csv". A relative folder setting
  // makes absolute false, and out stays empty.
  if (*pathName.Text()) {
    PATH_PARTS folder;
    SplitPath(pathName.Text(), true, folder);
    parts.absolute = folder.absolute;
    parts.root.WriteText(0, folder.root.Text(), -1);
    parts.folder.WriteText(0, folder.folder.Text(), -1);
    parts.separator = folder.separator;
  }
  // Without a root, or without a name, there is no file to write.
  if (!parts.absolute || !*parts.name.Text()) return;
  int at = out.WriteText(0, parts.root.Text(), -1);
  // An empty folder adds no second separator, since the root already ends with one: "C:\job.csv".
  if (*parts.folder.Text()) {
    at = out.WriteText(at, parts.folder.Text(), -1);
    at = out.WriteText(at, &parts.separator, 1);
  }
  at = out.WriteText(at, parts.name.Text(), -1);
  if (flags & CSVF_APPENDDATE) {
    WCHAR date[64];
    // Hour and minute are padded to two digits, month and day are not: 9:07 becomes "0907", but
    // March is "3".
    WcsFormat(date, 64, u"[%i-%i-%i_%02i%02i]", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    at = out.WriteText(at, date, -1);
  }
  out.WriteText(at, u".csv", -1);
}

bool iQVCSVSimplePlugIn::AskSavePath(IUnknown *hostObject, String &path) {
  HWND owner = GetObjectWindow(hostObject);
  if (!owner) owner = GetObjectWindow(Host());
  CFileSave dialog(Host());
  dialog.SetOwner(owner);
  dialog.SetFilter(CsvText(IDS_CSV_FILTER));
  const WCHAR *text = path.Text();
  int last = -1;
  for (int i = 0; text[i]; ++i)
    if (IsSeparator(text[i])) last = i;
  // A separator at index 0 is itself the folder, so one character is kept: "/job.csv" opens in
  // "/", while "C:\work\job.csv" opens in "C:\work".
  if (last >= 0) {
    String folder;
    folder.WriteText(0, text, last > 0 ? last : 1);
    dialog.SetInitialFolder(folder.Text());
  }
  dialog.SetInitialPath(text + last + 1);
  // On cancelling, or with an empty name, path keeps its old value and the callers write nothing.
  if (dialog.DoModal() != 1 || !dialog.FileName()[0]) return false;
  path.WriteText(0, dialog.FileName(), -1);
  return true;
}

// ---- IReport ----

HRESULT iQVCSVSimplePlugIn::GetFileExtension(WCHAR *buffer, ULONG *capacity) {
  if (!buffer || !capacity) return E_POINTER;
  // The capacity counts the closing zero on the way in but not on the way out: at least 4 is
  // needed, and 3 is returned.
  if (*capacity < 4) return E_INVALIDARG;
  std::memcpy(buffer, u"csv", 4 * sizeof(WCHAR));
  *capacity = 3;
  return S_OK;
}

HRESULT iQVCSVSimplePlugIn::GetOutputFile(WCHAR *buffer, ULONG *capacity) {
  if (!buffer || !capacity) return E_POINTER;
  ULONG length = static_cast<ULONG>(WcsLen(outputPath.Text()));
  // When the buffer is too small, neither the buffer nor the capacity is changed.
  if (length + 1 > *capacity) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, outputPath.Text(), (length + 1) * sizeof(WCHAR));
  *capacity = length;
  return S_OK;
}

HRESULT iQVCSVSimplePlugIn::WriteReport(IUnknown *, IStream *) { return E_FAIL; }

HRESULT iQVCSVSimplePlugIn::WriteTo(IUnknown *hostObject, const WCHAR *path) {
  bool ask = FileExistsAt(path) && !(flags & CSVF_OVERWRITE);
  String chosen;
  chosen.WriteText(0, path, -1);
  // Cancelling the dialog is not an error, so the result is S_OK although nothing was written.
  if (ask && !AskSavePath(hostObject, chosen)) return S_OK;
  return WriteCsv(hostObject, chosen.Text());
}

HRESULT iQVCSVSimplePlugIn::CreateReport(IUnknown *hostObject, const WCHAR *projectName) {
  try {
    SYSTEMTIME now{};
    Now(&now);
    String path;
    MakeOutputFileName(projectName, now, path);
    if (!*path.Text()) return S_OK;
    // This happens for a project such as "C:\work\list.csv" with no folder set and no date
    // appended. The overwrite switch has no influence on this branch.
    if (projectName && SameText(path.Text(), projectName)) {
      // Named like the project file itself: only a path the user chooses is written.
      if (!AskSavePath(hostObject, path) || SameText(path.Text(), projectName)) return S_OK;
      return WriteCsv(hostObject, path.Text());
    }
    return WriteTo(hostObject, path.Text());
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVCSVSimplePlugIn::CreateReportEx(IUnknown *hostObject, DWORD runFlags, const WCHAR *projectName,
                                           const WCHAR *outputFile) {
  if (!outputFile || !*outputFile) return E_INVALIDARG;
  try {
    String path;
    int at = path.WriteText(0, outputFile, -1);
    // The extension is added in each case, so the caller passes the path without it: "out" becomes
    // "out.csv", and "out.csv" would become "out.csv.csv".
    path.WriteText(at, u".csv", -1);
    if (projectName && SameText(path.Text(), projectName)) return E_INVALIDARG;
    // Bit 1 of runFlags replaces an existing file, and bit 2 leaves it alone without asking. Bit 1
    // is tested first and wins when both are set.
    if (!FileExistsAt(path.Text()) || (runFlags & 1) || (flags & CSVF_OVERWRITE)) return WriteCsv(hostObject, path.Text());
    if (runFlags & 2) return S_OK;
    if (!AskSavePath(hostObject, path)) return S_OK;
    return WriteCsv(hostObject, path.Text());
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVCSVSimplePlugIn::ShowReport(HRESULT result, const WCHAR *path) {
  // The report is already finished at this point, so an exception while opening it is dropped and
  // the result passed in is returned.
  try {
    if (!(flags & CSVF_OPEN) || result != S_OK) return result;
    // The file may have been written under another path than the one given, for instance one
    // chosen in the dialog, so the last path used is tried next.
    const WCHAR *file = FileExistsAt(path) ? path : outputPath.Text();
    if (!FileExistsAt(file)) return result;
    REPORT_OPEN_TEXTS texts{CsvText(IDS_CSV_OPENCAPTION), CsvText(IDS_CSV_OPENQUESTION)};
    OpenReportFile(GetObjectWindow(Host()), file, openWith.Text(), u"", texts);
  } catch (...) {
  }
  return result;
}

// ---- the report run ----

struct iQVCSVSimplePlugIn::RUN {
  // WriteCsv obtains list, progress and code, and releases them after the save; the functions that
  // receive the RUN just borrow them.
  iQVCSVSimplePlugIn *self;
  IErrorListReport *list;
  IProgress *progress;
  IRegexCode *code;
  LONG kinds[CSVCOL_COUNT];
  int kindCount;
  // Points to a local object of WriteRun, so it is valid just while that function runs.
  BufferedFile *file;
  String scratch;
};

HRESULT iQVCSVSimplePlugIn::WriteCsv(IUnknown *hostObject, const WCHAR *path) {
  if (!hostObject) return E_FAIL;
  IErrorListReport *list = nullptr;
  // The error list is required and its absence ends the run, while progress is optional and tested
  // before each use.
  if (FAILED(hostObject->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) || !list) return E_FAIL;
  IProgress *progress = nullptr;
  if (FAILED(hostObject->QueryInterface(IID_IProgress, reinterpret_cast<void **>(&progress)))) progress = nullptr;
  if (progress) progress->SetText(CsvText(IDS_CSV_REPORT));
  RUN run{};
  run.self = this;
  run.list = list;
  run.progress = progress;
  // A pattern that doesn't compile doesn't stop the report: code stays null and the texts are
  // written in full.
  if (*removePattern.Text() && regex) {
    REGEX_ERROR error{};
    if (FAILED(regex->Compile(removePattern.Text(), &run.code, &error))) run.code = nullptr;
  }
  // Packs the checked rows in their display order: order 2,0,1 with marks 1,0,1 gives the kinds
  // 2,1 and kindCount 2.
  for (int j = 0; j < CSVCOL_COUNT; ++j)
    if (columnCheck[j]) run.kinds[run.kindCount++] = columnOrder[j];
  // Set before the save, so outputPath names this path even if writing fails.
  outputPath.WriteText(0, path, -1);
  if (progress) {
    // The progress window keeps the pointer until the next text or the end of the run.
    String format;
    format.WriteText(0, CsvText(IDS_CSV_WRITING), -1);
    ReplaceAllText(format.Text(), u"%s", path, progressText);
    progress->SetText(progressText.Text());
  }
  HRESULT hr;
  try {
    hr = SaveFileSafely(path, WriteRun, &run);
  } catch (...) {
    if (run.code) run.code->Release();
    if (progress) progress->Release();
    list->Release();
    throw;
  }
  if (run.code) run.code->Release();
  if (progress) progress->Release();
  list->Release();
  // Other success codes become S_OK, the one result for which ShowReport opens the file.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT iQVCSVSimplePlugIn::WriteRun(ISequentialStream *stream, void *context) {
  RUN &run = *static_cast<RUN *>(context);
  try {
    BufferedFile file(stream);
    run.file = &file;
    CsvWriter &writer = run.self->writer;
    if (writer.Configure(run.self->encoding, (run.self->flags & CSVF_FORMATID) != 0)) {
      writer.WriteByteOrderMark(file);
      for (int k = 0; k < run.kindCount; ++k) {
        // Separators stand between fields, so there is none before the first or after the last.
        if (k) writer.WriteSeparator(file);
        writer.WriteField(file, ColumnTitle(run.kinds[k]));
      }
      writer.WriteRecordEnd(file);
      ULONG count = 0;
      // If the count can't be obtained, the file still gets its row of headings.
      if (FAILED(run.list->GetErrorCount(&count))) count = 0;
      // Once the file reports an error the remaining records are skipped; the result is taken from
      // Flush below.
      for (ULONG i = 0; i < count && SUCCEEDED(file.Result()); ++i) {
        if (run.progress) run.progress->SetPosition(i + 1, count);
        run.self->WriteRecord(run, i);
      }
    }
    // The buffered rest must go out before file is destroyed, and its result tells SaveFileSafely
    // whether the content is complete. The pointer in run is then cleared, since the object it
    // names ends with this block.
    HRESULT hr = file.Flush();
    run.file = nullptr;
    return hr;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void iQVCSVSimplePlugIn::WriteRecord(RUN &run, ULONG index) {
  LONG state = 0;
  if (FAILED(run.list->GetState(index, &state))) state = 0;
  ERROR_INFO info{};
  info.size = sizeof(info);
  // An error whose data can't be read gives no record at all. This return comes before the
  // allocator is created, so nothing has to be released.
  if (FAILED(run.list->GetError(index, &info))) return;
  iMallocHeap *allocator = new iMallocHeap;
  BufferedFile &file = *run.file;
  for (int k = 0; k < run.kindCount; ++k) {
    if (k) writer.WriteSeparator(file);
    const WCHAR *text = u"";
    WCHAR number[16];
    WCHAR *owned = nullptr;
    switch (run.kinds[k]) {
      case CSVCOL_SEGMENT:
        if (info.flags & ERRINFO_SEGMENT) {
          // Segments are counted from 0 in the list and from 1 in the report, so segment 0 is
          // written as "1".
          WcsFormat(number, 16, u"%u", static_cast<unsigned>(info.segment) + 1u);
          text = number;
        }
        break;
      case CSVCOL_SOURCE:
      case CSVCOL_TARGET: {
        // Without a segment the text stays empty, but the field is still written, so the later
        // columns keep their places.
        if (!(info.flags & ERRINFO_SEGMENT)) break;
        HRESULT hr = run.kinds[k] == CSVCOL_SOURCE ? run.list->GetSourceSegment(index, allocator, &owned)
                                                   : run.list->GetTargetSegment(index, allocator, &owned);
        if (FAILED(hr)) owned = nullptr;
        if (owned && run.code) {
          RemoveMatches(run.code, owned, run.scratch);
          text = run.scratch.Text();
        } else if (owned) {
          text = owned;
        }
        break;
      }
      case CSVCOL_FILE:
        if ((info.flags & ERRINFO_SOURCEFILE) && info.sourceFile) text = info.sourceFile;
        break;
      case CSVCOL_ERROR:
        if ((info.flags & ERRINFO_ERRORTYPE) && info.errorType) text = info.errorType;
        break;
      case CSVCOL_MESSAGE:
        if ((info.flags & ERRINFO_MESSAGE) && info.message) text = info.message;
        break;
      case CSVCOL_VALUE:
        if ((info.flags & ERRINFO_VALUE) && info.value) text = info.value;
        break;
      case CSVCOL_COMMENT:
        if (!(info.flags & ERRINFO_SEGMENT)) break;
        if (FAILED(run.list->GetComment(index, allocator, &owned))) owned = nullptr;
        if (owned) text = owned;
        break;
      case CSVCOL_STATE: text = StateText(state); break;
      default: break;
    }
    writer.WriteField(file, text);
    // The text may point into owned, so it is freed after the field has been written.
    if (owned) allocator->Free(owned);
  }
  writer.WriteRecordEnd(file);
  allocator->Release();
}

void iQVCSVSimplePlugIn::RemoveMatches(IRegexCode *code, const WCHAR *text, String &out) {
  out.WriteText(0, u"", 0);
  if (!text) return;
  ULONG length = static_cast<ULONG>(WcsLen(text));
  // Without an engine, a compiled pattern or any characters, the text is copied unchanged.
  if (!code || !regex || !parseTable || !length) {
    out.WriteText(0, text, static_cast<int>(length));
    return;
  }
  DWORD *words = nullptr;
  ULONG count = 0;
  // The whole text is classified once, and each Find below uses the same words with a new start
  // position.
  if (FAILED(parseTable->ClassifyText(text, static_cast<int>(length), heap, &words, &count)) || !words) {
    out.WriteText(0, text, static_cast<int>(length));
    return;
  }
  int at = 0;
  ULONG position = 0;
  while (position < length) {
    ULONG start = 0, end = 0;
    // A range that lies before position, is reversed or passes the end stops the search like a
    // missing match. This keeps the copy lengths from going negative.
    if (regex->Find(code, text, words, length, position, &start, &end) != S_OK || start < position || end < start ||
        end > length)
      break;
    // Copies what lies between the last match and this one. For "aXXb" and the pattern "X+" the
    // match is 1 to 3, so "a" is copied here, "b" after the loop, and the result is "ab".
    at = out.WriteText(at, text + position, static_cast<int>(start - position));
    if (end == start) {
      // An empty match removes nothing: the character there is kept and the search goes on
      // behind it.
      if (start >= length) {
        position = length;
        break;
      }
      at = out.WriteText(at, text + start, 1);
      // Going on one character further is what ends the loop for patterns that can match nothing;
      // with the same position Find could return the same empty match again.
      position = start + 1;
    } else {
      position = end;
    }
  }
  // Takes over the text behind the last match, or all of it when nothing matched.
  if (position < length) out.WriteText(at, text + position, static_cast<int>(length - position));
  // The words were allocated from this heap by ClassifyText and must go back to the same one.
  heap->Free(words);
}
