// The HTML report plug-in: settings, naming of the output files, the report run and the
// opening of finished reports.
#include "plugin.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>
#include <interfaces/language.h>
#include <interfaces/profile.h>
#include <win32/dialog.h>
#include <win32/file.h>
#include <win32/nls.h>
#include <win32/resource.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/factory.h"
#include "objects/paths.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "objects/version.h"
#include "reports/reportfont.h"
#include "reports/reportopen.h"
#include "reports/reportpaths.h"
#include "reports/reporttext.h"
#include "streams/safesave.h"
#include "texts.h"
#include "windows/wndutil.h"

const WCHAR iQVPlugIn::kMemberList[] = u"OutputDir";

namespace {

// True for a file only: a null or empty path, a missing one and a folder all give false.
bool FileExistsAt(const WCHAR *path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Index of the last slash or backslash, or -1 when there is none or the path is null. Callers add
// 1 to get the start of the file name, which makes -1 come out as the start of the whole text.
int LastSeparator(const WCHAR *path) {
  int at = -1;
  for (int i = 0; path && path[i]; ++i)
    if (path[i] == u'\\' || path[i] == u'/') at = i;
  return at;
}

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const WCHAR *path, tArr<BYTE> &bytes, UINT *length) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  // Files of 4 GB and more show up in the high half; the limit of 0x40000000 bytes (1 GB) also
  // keeps size + 34 from overflowing.
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size < 0x40000000u;
  if (ok) {
    bytes.SetSize(size + 32 + 2);
    DWORD done = 0;
    while (ok && done < size) {
      DWORD got = 0;
      // ReadFile may deliver fewer bytes than asked for, hence the loop. Zero bytes before the
      // expected size, as when the file has shrunk meanwhile, counts as a failure and also keeps
      // the loop from running forever.
      ok = ReadFile(file, bytes.Items() + done, size - done, &got, nullptr) && got > 0;
      done += got;
    }
    if (ok) {
      // The 34 bytes behind the text are zeroed and are not part of the length. LoadTemplate
      // leaves the same tail behind the built-in template, so both sources look alike to the code
      // that follows.
      std::memset(bytes.Items() + size, 0, 34);
      *length = size;
    }
  }
  CloseHandle(file);
  return ok;
}

// What WriteRun needs, passed through SaveFileSafely as an untyped pointer. It owns nothing: all
// three pointers must stay valid until SaveFileSafely returns.
struct WRITE_CONTEXT {
  const BYTE *text;
  const tArr<SASF> *items;
  const HTML_RUN *run;
};

// The callback that fills the file. Exceptions are turned into result codes here, so none passes
// through SaveFileSafely and the caller can tell a lack of memory from other failures. The result
// of Flush is returned because output still held back can fail at that point.
HRESULT WriteRun(ISequentialStream *stream, void *context) {
  auto *c = static_cast<WRITE_CONTEXT *>(context);
  try {
    CHtmlOut out(stream);
    RunTemplate(c->text, c->items->Items(), c->items->Count(), *c->run, out);
    return out.Flush();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

// ---- the plug-in's environment ----

int CHtmlEnvironment::LocaleText(LCTYPE type, WCHAR *buffer, int capacity) {
  // Without an interface language the user's default locale answers. The result is the length
  // without the terminating zero, and 0 when there is no text.
  LCID language = HtmlTexts().InterfaceLanguage();
  int n = HtmlTexts().GetLocaleInfo(language ? language : LOCALE_USER_DEFAULT, type, buffer, capacity, nullptr);
  return n > 0 && buffer[0] ? static_cast<int>(WcsLen(buffer)) : 0;
}
int CHtmlEnvironment::LanguageName(LCID language, WCHAR *buffer, int capacity) {
  int n = HtmlTexts().GetLocaleInfo(language, LOCALE_SLANGUAGE, buffer, capacity, nullptr);
  return n > 0 && buffer[0] ? static_cast<int>(WcsLen(buffer)) : 0;
}
// States 1, 2, 3 and 6 have names of their own; every other number, 0 included, is shown as
// undefined.
const WCHAR *CHtmlEnvironment::StateName(LONG state) {
  switch (state) {
    case 1: return HtmlText(IDS_STATE_ERROR);
    case 2: return HtmlText(IDS_STATE_NOERROR);
    case 3: return HtmlText(IDS_STATE_KOERROR);
    case 6: return HtmlText(IDS_STATE_POTENTIALLY);
    default: return HtmlText(IDS_STATE_UNDEFINED);
  }
}
// Builds "name (number)" from two strings of the module's version resource. If either is missing,
// or the text does not fit, the result is 0; otherwise it is the length without the terminating
// zero.
int CHtmlEnvironment::AppVersion(char *buffer, int capacity) {
  CVersionInfo version(GetModuleInstance());
  String name, number;
  if (!version.GetString(name, 4) || !version.GetString(number, 3)) return 0;
  String text;
  int at = text.WriteText(0, name.Text(), -1);
  at = text.WriteText(at, u" (", 2);
  at = text.WriteText(at, number.Text(), -1);
  text.WriteText(at, u")", 1);
  // Plain ASCII is the same bytes in every ANSI code page: only another text needs the code
  // page's conversion, whose first use in a process builds the code page's whole table.
  const WCHAR *wide = text.Text();
  int length = 0;
  while (wide[length] && wide[length] < 0x80) ++length;
  if (!wide[length]) {
    // The terminating zero needs room too: a text of 12 characters requires a capacity of 13.
    if (!buffer || length + 1 > capacity) return 0;
    for (int i = 0; i <= length; ++i) buffer[i] = static_cast<char>(wide[i]);
    return length;
  }
  // With -1 the terminating zero is converted and counted as well, so a result of 1 means an empty
  // text, and one is taken off the others.
  int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, capacity, nullptr, nullptr);
  return n > 1 ? n - 1 : 0;
}

// ---- construction and identity ----

iQVPlugIn::iQVPlugIn() : biReportPlugIn(u"htmlreport", CLSID_QVHtmlReport, kMemberList) {
  LinkMessageMap(map_, entries_);
  // The results are not needed here. The calls make the directive and column tables, which are
  // built on first use, exist before a template is split.
  DirectiveKeywords();
  ColumnKeywords();
  FunctionKeywords();
}

iQVPlugIn::~iQVPlugIn() {
  ReleaseRunObjects();
  DropPanels();
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  try {
    // The base class takes the host first, then the language is asked of it. A host that names no
    // language (0) leaves the present one in place. Exceptions end here, so a COM caller only ever
    // sees a result code.
    HRESULT hr = biPropertyPage::SetHost(newHost);
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iQVPlugIn::ApplyLanguage(LANGID language) { HtmlTexts().SetLanguageBesideModule(language); }

biReportPlugIn *iQVPlugIn::MakeAnother() { return new (std::nothrow) iQVPlugIn(); }

// ---- settings ----

int iQVPlugIn::IsLocalKey(int key) {
  return (key >= 0 && key <= 2) || key == ReportKey::SaveDir || (key >= 18 && key <= 22) ? 1 : 0;
}

// Hands out the run's one callback, created at the first request and kept until ReleaseRunObjects.
// Only that first request's second argument has an effect; later calls get the same object. Each
// caller receives a reference of its own and must release it.
HRESULT iQVPlugIn::GetSummaryCallback(IReportSummaryCallback **out, IUnknown *over) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!summaryCallback && FAILED(CreateSummaryCallback(over, record, iReportSummaryCallback::kFull, &summaryCallback)))
    summaryCallback = nullptr;
  if (!summaryCallback) return E_OUTOFMEMORY;
  summaryCallback->AddRef();
  *out = summaryCallback;
  return S_OK;
}

void iQVPlugIn::SetOpener(const WCHAR *program, const WCHAR *parameters) {
  openWith.WriteText(0, program ? program : u"", -1);
  openParam.WriteText(0, parameters ? parameters : u"", -1);
}

// The common settings are loaded by the base class, then the three texts of this report. A text
// that cannot be read becomes empty, so no value from an earlier load survives.
void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  biReportExchange::Load(document, element);
  WCHAR text[kTextRoom];
  String *targets[] = {&templatePath, &openWith, &openParam};
  const WCHAR *keys[] = {u"Template", u"OpenWith", u"OpenParam"};
  for (int i = 0; i < 3; ++i) {
    text[0] = 0;
    if (ReadString(element, keys[i], text, kTextRoom) != S_OK) text[0] = 0;
    targets[i]->WriteText(0, text, -1);
  }
  // The opener counts only with administrator level. Whatever the stored settings say, other user
  // modes are left with an empty program and empty parameters.
  if (!UserModeLevel(&userMode)) SetOpener(u"", u"");
  SetModified(1);
}

// Without administrator level the opener is not written at all, since OnLoadValues has emptied it
// in those modes and the empty texts would be stored as if they had been chosen.
void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"Template", templatePath.Text());
  if (UserModeLevel(&userMode)) {
    WriteString(document, element, u"OpenWith", openWith.Text());
    WriteString(document, element, u"OpenParam", openParam.Text());
  }
  biReportExchange::Save(document, element);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, HtmlText(IDS_HTMLREPORT), capacity);
}

// ---- IReport ----

HRESULT iQVPlugIn::GetFileExtension(WCHAR *buffer, ULONG *capacity) {
  if (!buffer && !capacity) return E_POINTER;
  if (!capacity || !buffer) return E_POINTER;
  if (*capacity == 0) return E_INVALIDARG;
  WcsCopyLimit(buffer, u"htm", static_cast<int>(*capacity));
  *capacity = static_cast<ULONG>(WcsLen(buffer));
  return S_OK;
}

// Gives the evaluation report's path as last prepared; in a combined run that is the single file.
// A path of 40 characters needs a capacity of 41 and returns 40. With less room the buffer and the
// capacity stay untouched.
HRESULT iQVPlugIn::GetOutputFile(WCHAR *buffer, ULONG *capacity) {
  if (!buffer || !capacity) return E_POINTER;
  ULONG length = static_cast<ULONG>(WcsLen(evaluationPath.Text()));
  if (length + 1 > *capacity) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, evaluationPath.Text(), (length + 1) * sizeof(WCHAR));
  *capacity = length;
  return S_OK;
}

// Bit 2 of the flags asks for one combined file whatever the setting says; without it the
// Consolidate switch decides. File naming and writing both ask here, so they must be given the
// same flags.
bool iQVPlugIn::IsCombined(DWORD flags) {
  LONG consolidate = 0;
  return (flags & 2) || (record.GetValue(ReportKey::Consolidate, &consolidate) == S_OK && consolidate);
}

// The settings are loaded before the files are named, because the names depend on the folder,
// Consolidate and Overwrite. Any result but S_OK from the naming, including S_FALSE after a
// declined overwrite, is returned before anything is written.
HRESULT iQVPlugIn::CreateReport(IUnknown *host, const WCHAR *projectName) {
  try {
    LoadFromProvider();
    HRESULT hr = PrepareReportFiles(host, 0, projectName);
    if (hr != S_OK) return hr;
    return CreateHtmlReport(host, 0);
  } catch (const std::bad_alloc &) {
    ReleaseRunObjects();
    return E_OUTOFMEMORY;
  } catch (...) {
    ReleaseRunObjects();
    return E_FAIL;
  }
}

// The variant for a caller that names the output. Only the folder of that name is used, and
// existing files are not asked about.
HRESULT iQVPlugIn::CreateReportEx(IUnknown *host, DWORD flags, const WCHAR *, const WCHAR *outputFile) {
  if (!outputFile || !*outputFile) return E_INVALIDARG;
  try {
    LoadFromProvider();
    PrepareReportFilesEx(flags, outputFile);
    return CreateHtmlReport(host, flags);
  } catch (const std::bad_alloc &) {
    ReleaseRunObjects();
    return E_OUTOFMEMORY;
  } catch (...) {
    ReleaseRunObjects();
    return E_FAIL;
  }
}

// Sets errorPath and evaluationPath for the run. The time is taken once, so the two files of a run
// carry the same stamp. Both paths are already set when the user declines, and only the result
// tells the caller to stop.
HRESULT iQVPlugIn::PrepareReportFiles(IUnknown *host, DWORD flags, const WCHAR *projectName) {
  if (!projectName) projectName = u"";
  bool combined = IsCombined(flags);
  SYSTEMTIME now{};
  CHtmlEnvironment own;
  (environment ? environment : &own)->Now(&now);
  // The base name: the last path part without its last extension.
  String base;
  // For C:\work\demo.v2.prj the last separator is at 7, so the name is demo.v2.prj; its last dot
  // is at 7 and the base becomes demo.v2.
  const WCHAR *name = projectName + (LastSeparator(projectName) + 1);
  // A dot in first place does not count as the start of an extension: .prj stays whole, with dot
  // at -1, which makes WriteText take the entire name.
  int dot = -1;
  for (int i = 0; name[i]; ++i)
    if (name[i] == u'.' && i > 0) dot = i;
  base.WriteText(0, name, dot);
  WCHAR saveDir[kTextRoom];
  if (record.GetText(ReportKey::SaveDir, saveDir, kTextRoom) != S_OK) saveDir[0] = 0;
  auto build = [&](const WCHAR *letters, String &out) {
    WCHAR file[kTextRoom + 64];
    WcsFormat(file, kTextRoom + 64, u"%s_%s_%04i-%02i-%02i_%02i-%02i-%02i", letters, base.Text(), now.wYear,
              now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    BuildOutputPath(projectName, saveDir, file, u"htm", out);
  };
  // Separate reports begin with R (error report) and Q (evaluation). A combined one is QR for
  // both, which makes the two paths equal; the question below relies on that.
  build(combined ? u"QR" : u"R", errorPath);
  build(combined ? u"QR" : u"Q", evaluationPath);
  LONG overwrite = 0;
  if (record.GetValue(ReportKey::Overwrite, &overwrite) == S_OK && overwrite) return S_OK;
  HWND owner = GetObjectWindow(host);
  const String *paths[] = {&errorPath, &evaluationPath};
  for (int i = 0; i < 2; ++i) {
    // In a combined run both paths name the same file, so the user is asked just once.
    if (i == 1 && std::u16string_view(errorPath.Text()) == std::u16string_view(evaluationPath.Text())) break;
    if (!FileExistsAt(paths[i]->Text())) continue;
    String text;
    ReplaceAllText(HtmlText(IDS_OVERWRITE), u"{1}", paths[i]->Text(), text);
    // No is the default button, so a careless Enter replaces nothing. Any answer other than Yes
    // stops the run with S_FALSE.
    if (MessageBoxW(owner, text.Text(), HtmlText(IDS_REPORTERROR), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
      return S_FALSE;
  }
  return S_OK;
}

// Fixed names in the folder of the given file: C:\out\x.htm leads to C:\out/R.htm and
// C:\out/Q.htm, or to C:\out/QR.htm for both when combined. A name without a folder gives just
// R.htm and Q.htm.
void iQVPlugIn::PrepareReportFilesEx(DWORD flags, const WCHAR *outputFile) {
  bool combined = IsCombined(flags);
  int cut = LastSeparator(outputFile);
  String folder;
  if (cut >= 0) folder.WriteText(0, outputFile, cut + 1);
  else folder.WriteText(0, u"", 0);
  // The folder was copied up to and including its separator, so the index of the separator in the
  // output name is its index here too.
  if (cut >= 0) folder[static_cast<UINT>(cut)] = u'/';
  auto build = [&](const WCHAR *letters, String &out) {
    int at = out.WriteText(0, folder.Text(), -1);
    at = out.WriteText(at, letters, -1);
    out.WriteText(at, u".htm", -1);
  };
  build(combined ? u"QR" : u"R", errorPath);
  build(combined ? u"QR" : u"Q", evaluationPath);
}

// The run itself, after the paths have been prepared: summary, row lists, then the files.
// WriteReports needs the row lists finished, since the run data only points to them.
HRESULT iQVPlugIn::CreateHtmlReport(IUnknown *host, DWORD flags) {
  // Bit 2 stands for a run that has not succeeded. It is set before the first check and cleared
  // only after S_OK, so every early return leaves it set and ShowReport opens nothing.
  runFlag |= 2;
  if (!host) return E_INVALIDARG;
  IErrorListReport *list = nullptr;
  if (FAILED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) || !list) return E_FAIL;
  IUnknown *plugIns = nullptr;
  // A host without this interface gets no report. The error list is already held at this point and
  // has to be released on the way out.
  if (FAILED(host->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&plugIns))) || !plugIns) {
    list->Release();
    ReleaseRunObjects();
    return E_FAIL;
  }
  LoadFromProvider();
  IReportSummary *summary = nullptr;
  HRESULT hr = BuildSummary(host, list, &summary);
  // A summary is required: a success code without an object fails the run as well.
  if (hr != S_OK || !summary) {
    hr = E_FAIL;
  } else {
    BuildRowLists(list, summary);
    hr = WriteReports(host, list, summary, flags);
  }
  if (summary) summary->Release();
  plugIns->Release();
  list->Release();
  if (hr == S_OK) runFlag &= ~DWORD(2);
  ReleaseRunObjects();
  return hr;
}

// Drops what only one run needs and may be called repeatedly. The row lists and the two paths
// stay, because GetOutputFile and ShowReport need the paths after the run.
void iQVPlugIn::ReleaseRunObjects() {
  if (summaryCallback) {
    summaryCallback->Release();
    summaryCallback = nullptr;
  }
  templateBuffer.RemoveAll();
  templateLength = 0;
  items.RemoveAll();
}

// Sorts the indices of the findings into the lists for errors, warnings and findings without
// error. The lists hold indices into the error list, not copies, so they are good only as long as
// that list keeps its order.
void iQVPlugIn::BuildRowLists(IErrorListReport *list, IReportSummary *summary) {
  for (auto &r : rows) r.SetSize(0);
  ULONG count = 0;
  if (!list || FAILED(list->GetErrorCount(&count))) return;
  IReportSummaryInfo *classify = nullptr;
  if (!summary || FAILED(summary->QueryInterface(IID_IReportSummaryInfo, reinterpret_cast<void **>(&classify))))
    classify = nullptr;
  // If the summary cannot classify, every finding goes to the errors, without regard to its state
  // or the display switches.
  if (!classify) {
    for (ULONG i = 0; i < count; ++i) rows[ROWS_ERRORS].Add(i);
  } else {
    IReportSummaryCallback *callback = nullptr;
    GetSummaryCallback(&callback, nullptr);
    HTML_RUN settings;
    settings.settings = this;
    for (ULONG i = 0; i < count; ++i) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      // A finding that cannot be read or carries no state is left out, as there is no switch to
      // decide whether it is shown.
      if (FAILED(list->GetError(i, &info)) || !(info.flags & ERRINFO_STATE)) continue;
      LONG shownKey = -1;
      switch (info.state) {
        case 0: shownKey = ReportKey::ShowUndefined; break;
        case 1: shownKey = ReportKey::ShowIsError; break;
        case 2: shownKey = ReportKey::ShowNoError; break;
        case 3: shownKey = ReportKey::ShowKOError; break;
        case 6: shownKey = ReportKey::ShowPossibly; break;
        default: break;
      }
      LONG shown = 0;
      // States without a switch, such as 4 or 5, keep the key -1 and are left out, and so is a
      // state whose switch is off or has no value.
      if (shownKey < 0 || record.GetValue(shownKey, &shown) != S_OK || !shown) continue;
      int32_t type = -1;
      ULONG size = sizeof(type);
      if (FAILED(classify->ClassifyRow(callback, &info, 1, &type, &size))) continue;
      if (type == 2)
        rows[ROWS_ERRORS].Add(i);
      else if (type == 1)
        rows[ROWS_WARNINGS].Add(i);
      else if (type == 0)
        // Without error is what the user marked so; an undefined finding whose item has no
        // type of its own (type 0 throughout) stands with the warnings.
        rows[info.state == 2 ? ROWS_NOERRORS : ROWS_WARNINGS].Add(i);
    }
    if (callback) callback->Release();
    classify->Release();
  }
  // Without grouping the lists stay in the order of the error list, since the indices were added
  // in ascending order.
  LONG group = 0;
  if (record.GetValue(ReportKey::GroupErrors, &group) != S_OK || !group) return;
  // Grouped: by error type text, then message; rows lacking either by their index.
  struct KEY {
    ULONG row;
    const WCHAR *type;
    const WCHAR *message;
  };
  for (auto &r : rows) {
    std::vector<KEY> keys;
    keys.reserve(r.Count());
    for (UINT k = 0; k < r.Count(); ++k) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      KEY key{r[k], nullptr, nullptr};
      if (SUCCEEDED(list->GetError(r[k], &info)) && (info.flags & ERRINFO_ERRORTYPE) &&
          (info.flags & ERRINFO_MESSAGE) && info.errorType && info.message) {
        key.type = info.errorType;
        key.message = info.message;
      }
      keys.push_back(key);
    }
    // Plain order of the UTF-16 code units with no language rules: upper case comes before lower
    // case, so "Zahl" stands before "apfel". Grouping only needs equal texts to be neighbours.
    auto compareText = [](const WCHAR *a, const WCHAR *b) {
      return std::u16string_view(a) < std::u16string_view(b) ? -1 : std::u16string_view(b) < std::u16string_view(a) ? 1 : 0;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const KEY &a, const KEY &b) {
      if (a.type && b.type) {
        int c = compareText(a.type, b.type);
        if (c) return c < 0;
        c = compareText(a.message, b.message);
        if (c) return c < 0;
      }
      return a.row < b.row;
    });
    for (UINT k = 0; k < r.Count(); ++k) r[k] = keys[k].row;
  }
}

// Fills templateBuffer and splits it into items. The items hold offsets into the buffer, so the
// old ones are dropped before it is refilled, and the buffer must not change after ParseTemplate.
HRESULT iQVPlugIn::LoadTemplate(IUnknown *host) {
  templateLength = 0;
  items.SetSize(0);
  const WCHAR *named = templatePath.Text();
  // A named template that is there but cannot be read whole is not replaced by the built-in
  // one: the user would get another report than the one asked for.
  bool present = *named && GetFileAttributesW(named) != INVALID_FILE_ATTRIBUTES;
  if (present && !ReadWholeFile(named, templateBuffer, &templateLength)) return E_FAIL;
  // No name, or a name where nothing exists, leads to the built-in template. The bytes are copied
  // out of the resource because the font replacement below writes into them.
  if (!present) {
    HMODULE module = resources ? resources : GetModuleInstance();
    HRSRC found = module ? FindResourceW(module, u"TEMPLATE.HTM", MAKEINTRESOURCEW(23)) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    if (!bytes || !size) return E_FAIL;
    templateBuffer.SetSize(size + 34);
    std::memcpy(templateBuffer.Items(), bytes, size);
    std::memset(templateBuffer.Items() + size, 0, 34);
    templateLength = size;
  }
  // Arial stays for both fonts when the host offers no error list to read the languages from.
  char sourceFont[LF_FACESIZE] = "Arial", targetFont[LF_FACESIZE] = "Arial";
  IErrorListReport *list = nullptr;
  if (host && SUCCEEDED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) && list) {
    ReadLanguageFont(host, list, true, sourceFont, LF_FACESIZE);
    ReadLanguageFont(host, list, false, targetFont, LF_FACESIZE);
    list->Release();
  }
  int length = static_cast<int>(templateLength);
  // The fonts are put in before the split because they change the length: Arial in place of a
  // 15-byte marker moves all that follows by 10 bytes, which would make finished items point to
  // the wrong places. The second call must start from the length the first one left.
  ReplaceBytes(templateBuffer, length, "__SOURCE_FONT__", sourceFont, -1, &length);
  ReplaceBytes(templateBuffer, length, "__TARGET_FONT__", targetFont, -1, &length);
  templateLength = static_cast<UINT>(length);
  ParseTemplate(templateBuffer.Items(), templateLength, items);
  // An empty template gives nothing to write: no report.
  return items.Count() ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

// The template is loaded once and serves both files. If the evaluation fails, the error report is
// still written, and the evaluation's failure is the one returned.
HRESULT iQVPlugIn::WriteReports(IUnknown *host, IErrorListReport *list, IReportSummary *summary, DWORD flags) {
  HRESULT loaded = LoadTemplate(host);
  if (FAILED(loaded)) return loaded;
  if (IsCombined(flags)) return WriteReportFile(errorPath.Text(), PART_ERRORREPORT | PART_EVALUATION, list, summary);
  HRESULT evaluation = WriteReportFile(evaluationPath.Text(), PART_EVALUATION, list, summary);
  HRESULT error = WriteReportFile(errorPath.Text(), PART_ERRORREPORT, list, summary);
  return FAILED(evaluation) ? evaluation : error;
}

// Gathers the run's data and lets SaveFileSafely call WriteRun with it. Both report paths are
// passed along whichever file is being written.
HRESULT iQVPlugIn::WriteReportFile(const WCHAR *path, DWORD partBits, IErrorListReport *list, IReportSummary *summary) {
  parts = partBits;
  // Used when no environment was set. The run keeps a pointer to it, so it has to live until the
  // file is written and must not move into a narrower scope.
  CHtmlEnvironment own;
  HTML_RUN run;
  run.list = list;
  run.summary = summary;
  run.settings = this;
  for (int i = 0; i < 3; ++i) run.rows[i] = &rows[i];
  run.parts = partBits;
  run.errorReportPath = errorPath.Text();
  run.evaluationReportPath = evaluationPath.Text();
  run.environment = environment ? environment : &own;
  WRITE_CONTEXT context{templateBuffer.Items(), &items, &run};
  HRESULT hr = SaveFileSafely(path, WriteRun, &context);
  // Other success codes become S_OK, because CreateHtmlReport regards nothing else as a finished
  // run.
  return FAILED(hr) ? hr : S_OK;
}

// ---- opening ----

HRESULT iQVPlugIn::OpenReport(const WCHAR *path) {
  REPORT_OPEN_TEXTS texts{HtmlText(IDS_OPENCAPTION), HtmlText(IDS_OPENQUESTION)};
  return OpenReportFile(GetObjectWindow(Host()), path, openWith.Text(), openParam.Text(), texts);
}

// Takes the run's result and returns it unchanged, whether or not a report is opened. Opening
// needs the setting, a result of S_OK and a run that cleared its flag.
HRESULT iQVPlugIn::ShowReport(HRESULT result, const WCHAR *path) {
  try {
    LONG open = 0;
    if (record.GetValue(ReportKey::OpenAfterCreate, &open) != S_OK || !open || result != S_OK || (runFlag & 2))
      return result;
    // The given path comes first, then the evaluation report, then the error report; the first one
    // that exists is opened, and no more than one.
    if (FileExistsAt(path))
      OpenReport(path);
    else if (FileExistsAt(evaluationPath.Text()))
      OpenReport(evaluationPath.Text());
    else if (FileExistsAt(errorPath.Text()))
      OpenReport(errorPath.Text());
  } catch (...) {
  }
  return result;
}
