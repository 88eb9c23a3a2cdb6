// The XML report plug-in: settings, automation, naming of the output file and the style
// sheet, the report run and the opening of finished reports.
#include "plugin.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <interfaces/logfile.h>
#include <interfaces/profile.h>
#include <win32/file.h>
#include <win32/resource.h>
#include "automation/dispargs.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/factory.h"
#include "objects/paths.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "reports/reportfont.h"
#include "reports/reportopen.h"
#include "reports/reportpaths.h"
#include "reports/reporttext.h"
#include "streams/safesave.h"
#include "texts.h"
#include "trace/logwrite.h"
#include "windows/wndutil.h"

// Runs an XML report from stored settings to a finished file. CreateReport and CreateReportEx load
// the settings and work out the output and style sheet paths, then both hand over to Request.
// Request writes the default style sheet if it is switched on and calls RunReport, which gathers
// the finding list, the summary and the filter, and saves the document through a stream callback.
// The options bits steer each of these steps. outputPath outlives the run, so that GetOutputFile
// and ShowReport can use it, while projectName is cleared when the run ends.
const WCHAR iQVPlugIn::kMemberList[] = u"OutputDir,OutputFile,PowerLevel,ProjectName,ConfigFile";

namespace {

// Runs parallel to kSwitchBits: the key and the bit of a switch share an index. Loading and saving
// loop over the size of this array, so an entry added here needs its bit at the same place there.
const WCHAR *const kSwitchKeys[] = {u"DoLumoraJob", u"dontwritexmlheader", u"dontwritefileid", u"DefaultXSL",
                                    u"RelativeXSL", u"HideInactive", u"ShowWordCount"};
const DWORD kSwitchBits[] = {XMLOPT_LUMORA,       XMLOPT_NOHEADER,    XMLOPT_NOFILEID, XMLOPT_DEFAULTXSL,
                             XMLOPT_RELATIVEXSL, XMLOPT_HIDEINACTIVE, XMLOPT_WORDCOUNT};

bool FileExistsAt(const WCHAR *path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The result is -1 for a null path or one without a separator, so adding 1 always gives the start
// of the file name.
int LastSeparator(const WCHAR *path) {
  int at = -1;
  for (int i = 0; path && path[i]; ++i)
    if (IsPathSeparator(path[i])) at = i;
  return at;
}

// A decimal number; 0 for an empty text or one that is not a number.
LONG DecimalOf(const WCHAR *text) {
  if (!text) return 0;
  const WCHAR *p = text;
  while (*p == u' ') ++p;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  long long value = 0;
  bool digits = false;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    digits = true;
    // The value is capped at every digit, so long input cannot overflow: "99999999999" gives
    // 2147483647, and with a minus sign -2147483647.
    value = std::min<long long>(value * 10 + (*p - u'0'), 0x7FFFFFFF);
  }
  // Text after the digits is ignored, so "12abc" gives 12, while "-" alone has no digits and gives
  // 0.
  return digits ? static_cast<LONG>(negative ? -value : value) : 0;
}

// Carries the run's data through the untyped context pointer of the save callback. param is
// borrowed and must live until the save returns.
struct DOCUMENT_CONTEXT {
  CReportParam *param;
  int format;
  bool byteOrderMark;
  bool declaration;
};

HRESULT WriteDocumentTo(ISequentialStream *stream, void *context) {
  auto *c = static_cast<DOCUMENT_CONTEXT *>(context);
  // Exceptions are turned into result codes here, so none passes through the function that calls
  // this callback.
  try {
    CXmlOut out(stream, c->format);
    return c->param->Write(out, c->byteOrderMark, c->declaration);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

struct BYTES_CONTEXT {
  const BYTE *bytes;
  size_t length;
};

HRESULT WriteBytesTo(ISequentialStream *stream, void *context) {
  auto *c = static_cast<BYTES_CONTEXT *>(context);
  ULONG written = 0;
  HRESULT hr = stream->Write(c->bytes, static_cast<ULONG>(c->length), &written);
  if (FAILED(hr)) return hr;
  // A stream may report success after taking fewer bytes; that counts as a full medium, so a cut
  // file is not taken for a complete one.
  return written == c->length ? S_OK : STG_E_MEDIUMFULL;
}

// Sets the pointer to null after the release, so a second call on the same variable does nothing.
template <class T>
void ReleaseOf(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// Ignores case for the letters A to Z only; other letters must match exactly.
bool SameFolderName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    WCHAR x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<WCHAR>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<WCHAR>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The parts are views into the given path, which must outlive them.
std::vector<std::u16string_view> SplitPathParts(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  // The loop runs one step past the last character to store the final part. "a/b/" therefore gives
  // "a", "b" and an empty part, and an empty path gives one empty part.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsPathSeparator(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

// Drops the leading folders both paths share, goes up once for each base folder left, and then
// appends the rest of the path. For "C:/jobs/a/x.xsl" and the base "C:/jobs/b", two parts are
// shared, and the result is "../a/x.xsl".
std::u16string MakeRelativePath(const WCHAR *path, const WCHAR *baseFolder) {
  std::u16string_view whole(path ? path : u"");
  auto parts = SplitPathParts(whole);
  std::u16string_view base(baseFolder ? baseFolder : u"");
  while (!base.empty() && IsPathSeparator(base.back())) base.remove_suffix(1);
  auto folders = SplitPathParts(base);
  size_t same = 0;
  while (same < parts.size() && same < folders.size() && SameFolderName(parts[same], folders[same])) ++same;
  // With no common start, such as two different drives, no relative path exists and the path is
  // returned unchanged.
  if (same == 0) return std::u16string(whole);
  std::u16string out;
  for (size_t i = same; i < folders.size(); ++i) out.append(u"../");
  for (size_t i = same; i < parts.size(); ++i) {
    if (i > same) out.push_back(u'/');
    out.append(parts[i]);
  }
  return out;
}

// ---- construction and identity ----

iQVPlugIn::iQVPlugIn() : biReportPlugIn(u"htmlreport", CLSID_QVXmlReport, kMemberList) {
  // The plug-in's own environment supplies the time and the GUIDs unless the pointer is set to
  // another one.
  environment = &ownEnvironment;
  LinkMessageMap(map_, entries_);
}

iQVPlugIn::~iQVPlugIn() {
  DropPanels();
  ReleaseOf(log);
}

// Handles four members itself and passes other ids to the base class. OutputFile refuses a write,
// whereas PowerLevel accepts one without effect and reads as 0. The caller may pass a null result
// when it does not want the value.
HRESULT iQVPlugIn::InvokeMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  switch (id) {
    case kOutputFile:
      if (put) return E_FAIL;
      return result ? VariantSetString(result, outputPath.c_str()) : S_OK;
    case kPowerLevel:
      if (put) return S_OK;
      return result ? VariantSetInt(result, 0) : S_OK;
    case kProjectName: return MemberText(flags, params, result, projectName);
    case kConfigFile: return MemberText(flags, params, result, configFile);
    default: return biReportPlugIn::InvokeMember(id, lcid, flags, params, result, excep, caller);
  }
}

HRESULT iQVPlugIn::MemberText(WORD flags, DISPPARAMS *params, VARIANT *result, std::u16string &text) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    WCHAR buffer[kTextRoom + 1] = {};
    // An argument that cannot be read as text empties the member, and the call still succeeds.
    if (FAILED(GetDispArgTextBuf(0, params, buffer, kTextRoom + 1))) buffer[0] = 0;
    text = buffer;
    return S_OK;
  }
  return result ? VariantSetString(result, text.c_str()) : S_OK;
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  try {
    HRESULT hr = biPropertyPage::SetHost(newHost);
    IProfileW *profile = nullptr;
    if (newHost && SUCCEEDED(QueryHostProfile(newHost, &profile)) && profile) {
      DWORD language = 0;
      // A stored language of 0 counts as not set, and the current language is not applied a second
      // time.
      if (SUCCEEDED(profile->GetValue(QVPROF_APPLANGUAGE, &language, sizeof(language))) && language &&
          language != XmlTexts().InterfaceLanguage())
        SetLanguage(static_cast<LANGID>(language));
      profile->Release();
    }
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iQVPlugIn::ApplyLanguage(LANGID language) {
  WCHAR folder[MAX_PATH];
  int n = XmlTexts().GetModuleFolder(folder, MAX_PATH);
  // The 5 covers the four characters of "/mls" and the terminator; a folder too long for them
  // leaves the language as it is.
  if (n <= 0 || n + 5 >= MAX_PATH) return;
  WcsCatN(folder, MAX_PATH, u"/mls");
  XmlTexts().SetLanguage(folder, language);
}

// Returns null when memory runs out, since the allocation does not throw.
biReportPlugIn *iQVPlugIn::MakeAnother() { return new (std::nothrow) iQVPlugIn(); }

// ---- settings ----

int iQVPlugIn::IsLocalKey(int key) {
  return (key >= 0 && key <= 2) || (key >= 12 && key <= 16) || (key >= 18 && key <= 20) ? 1 : 0;
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  biReportExchange::Load(document, element);
  WCHAR text[kTextRoom + 1];
  // Each call overwrites the same buffer, so a value must be used or copied before the next read.
  // A result other than S_OK gives an empty text, which DecimalOf turns into 0.
  auto read = [&](const WCHAR *key) -> const WCHAR * {
    text[0] = 0;
    if (ReadString(element, key, text, kTextRoom) != S_OK) text[0] = 0;
    text[kTextRoom] = 0;
    return text;
  };
  options = XMLOPT_LUMORA;
  LONG value = DecimalOf(read(u"Format"));
  // Only 0 to 2 are valid, matching the three encoding buttons of the page; a stored 7 falls back
  // to 0.
  format = value >= 0 && value <= 2 ? static_cast<int>(value) : 0;
  for (size_t i = 0; i < std::size(kSwitchKeys); ++i) {
    if (DecimalOf(read(kSwitchKeys[i])))
      options |= kSwitchBits[i];
    else
      options &= ~kSwitchBits[i];
  }
  styleSheet = read(u"StyleSheet");
  openWith = read(u"OpenWith");
  openParam = read(u"OpenParam");
  tArr<BYTE> state;
  // A missing or empty entry keeps the panel state already in memory.
  if (ReadBinary(element, u"blind_state", state) == S_OK && state.Count())
    panelState.assign(&state[0], &state[0] + state.Count());
  // Without the advanced level the page does not show these settings, so stored opener values are
  // dropped and XMLOPT_LUMORA is forced on, whatever its key said.
  if (!UserModeLevel(&userMode)) {
    openWith.clear();
    openParam.clear();
    options |= XMLOPT_LUMORA;
  }
  SetModified(1);
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WCHAR number[16];
  WcsFormat(number, 16, u"%i", format);
  WriteString(document, element, u"Format", number);
  for (size_t i = 0; i < std::size(kSwitchKeys); ++i)
    WriteString(document, element, kSwitchKeys[i], (options & kSwitchBits[i]) ? u"1" : u"0");
  WriteString(document, element, u"StyleSheet", styleSheet.c_str());
  // The opener texts were cleared on loading for other users, so they are written only at the
  // advanced level.
  if (UserModeLevel(&userMode)) {
    WriteString(document, element, u"OpenWith", openWith.c_str());
    WriteString(document, element, u"OpenParam", openParam.c_str());
  }
  // Takes over the current state of the panels first, so that the bytes written below are up to
  // date.
  KeepPanelState();
  if (!panelState.empty())
    WriteBinary(document, element, u"blind_state", panelState.data(), static_cast<ULONG>(panelState.size()));
  biReportExchange::Save(document, element);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, XmlText(IDS_XMLREPORT), capacity);
}

// ---- IReport ----

HRESULT iQVPlugIn::GetFileExtension(WCHAR *buffer, ULONG *capacity) {
  // On entry *capacity is the room in the buffer; on return it is the text length without the
  // terminator.
  if (!capacity || !buffer) return E_POINTER;
  if (*capacity == 0) return E_INVALIDARG;
  WcsCopyLimit(buffer, u"xml", static_cast<int>(*capacity));
  *capacity = static_cast<ULONG>(WcsLen(buffer));
  return S_OK;
}

HRESULT iQVPlugIn::GetOutputFile(WCHAR *buffer, ULONG *capacity) {
  if (!buffer || !capacity) return E_POINTER;
  ULONG length = static_cast<ULONG>(outputPath.size());
  // The terminator must fit too: a path of 20 units needs a capacity of 21. On failure neither the
  // buffer nor *capacity is changed.
  if (length + 1 > *capacity) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, outputPath.c_str(), (length + 1) * sizeof(WCHAR));
  *capacity = length;
  return S_OK;
}

// Joins the file name without folder and extension, the date, the time and a GUID.
// "C:/jobs/demo.v2.xlf" at 9:07 starts with "demo.v2_" and has "_0907_" before the GUID; only the
// last extension is cut. An empty or null name leaves the title empty.
std::u16string iQVPlugIn::MakeUniqueReportName(const WCHAR *name) {
  std::u16string title;
  if (name && *name) {
    const WCHAR *file = name + (LastSeparator(name) + 1);
    std::u16string_view rest(file);
    size_t dot = rest.rfind(u'.');
    title = std::u16string(dot == std::u16string_view::npos ? rest : rest.substr(0, dot));
  }
  SYSTEMTIME now{};
  environment->Now(&now);
  GUID g{};
  // A failed call may leave the GUID half filled, so it is reset to zeros and the name is still
  // built.
  if (FAILED(environment->NewGuid(&g))) g = GUID{};
  // Room for a title of up to kTextRoom units and the 53 units of date, time, GUID and separators
  // that follow it.
  WCHAR text[kTextRoom + 128];
  WcsFormat(text, kTextRoom + 128, u"%s_%04i-%02i-%02i_%02i%02i_%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
            title.substr(0, kTextRoom).c_str(), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
            g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

HRESULT iQVPlugIn::CreateReport(IUnknown *host, const WCHAR *name) {
  try {
    LoadFromProvider();
    if (!name) name = u"";
    WCHAR saveDir[kTextRoom];
    if (record.GetText(ReportKey::SaveDir, saveDir, kTextRoom) != S_OK) saveDir[0] = 0;
    String output, sheet;
    BuildOutputPath(name, saveDir, MakeUniqueReportName(name).c_str(), u"xml", output);
    // The default style sheet is named default.xsl and gets its folder by the same rule as the
    // report; otherwise the path from the settings is taken as it is.
    if (options & XMLOPT_DEFAULTXSL) BuildOutputPath(name, saveDir, u"default", u"xsl", sheet);
    else sheet.WriteText(0, styleSheet.c_str(), -1);
    return Request(host, name, output.Text(), sheet.Text());
  } catch (const std::bad_alloc &) {
    // An exception can leave Request before its own clearing, so the name is cleared here too and
    // cannot show up in a later report.
    projectName.clear();
    return E_OUTOFMEMORY;
  } catch (...) {
    projectName.clear();
    return E_FAIL;
  }
}

// Takes the output path from the caller instead of the save folder in the settings. The path
// should come without its extension, because ".xml" is always appended.
HRESULT iQVPlugIn::CreateReportEx(IUnknown *host, DWORD, const WCHAR *name, const WCHAR *outputFile) {
  if (!outputFile || !*outputFile) return E_INVALIDARG;
  try {
    LoadFromProvider();
    std::u16string output = std::u16string(outputFile) + u".xml";
    std::u16string sheet = styleSheet;
    if (options & XMLOPT_DEFAULTXSL) {
      int cut = LastSeparator(output.c_str());
      // Puts the style sheet beside the report: "out/run" gives "out/run.xml" and
      // "out/default.xsl". An output path without a folder gives "./default.xsl".
      sheet = (cut >= 0 ? output.substr(0, static_cast<size_t>(cut)) : std::u16string(u".")) + u"/default.xsl";
    }
    return Request(host, name ? name : u"", output, sheet);
  } catch (const std::bad_alloc &) {
    projectName.clear();
    return E_OUTOFMEMORY;
  } catch (...) {
    projectName.clear();
    return E_FAIL;
  }
}

HRESULT iQVPlugIn::Request(IUnknown *host, const WCHAR *name, const std::u16string &output,
                           const std::u16string &sheet) {
  projectName = name;
  outputPath = output;
  std::u16string link = sheet;
  // A style sheet that cannot be written does not stop the run; the report is made without a link
  // to it.
  if ((options & XMLOPT_DEFAULTXSL) && FAILED(WriteDefaultStyleSheet(host, sheet.c_str()))) link.clear();
  HRESULT hr = RunReport(host, outputPath.c_str(), link.c_str());
  projectName.clear();
  return hr;
}

HRESULT iQVPlugIn::WriteDefaultStyleSheet(IUnknown *host, const WCHAR *path) {
  if (!(options & XMLOPT_DEFAULTXSL)) return S_OK;
  if (!path || !*path) return E_INVALIDARG;
  HMODULE module = resources ? resources : GetModuleInstance();
  HRSRC found = module ? FindResourceW(module, u"XSL", MAKEINTRESOURCEW(23)) : nullptr;
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void *bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(module, found) : 0;
  if (!bytes || !size) return E_FAIL;
  // The resource memory is read-only, and the font names differ in length from their placeholders,
  // so the replacing is done in a copy.
  tArr<BYTE> buffer;
  buffer.SetSize(size + 34);
  std::memcpy(buffer.Items(), bytes, size);
  std::memset(buffer.Items() + size, 0, 34);
  // Arial stays in use when the host offers no finding list to read the language fonts from.
  char sourceFont[LF_FACESIZE] = "Arial", targetFont[LF_FACESIZE] = "Arial";
  IErrorListReport *list = nullptr;
  if (host && SUCCEEDED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) && list) {
    ReadLanguageFont(host, list, true, sourceFont, LF_FACESIZE);
    ReadLanguageFont(host, list, false, targetFont, LF_FACESIZE);
    list->Release();
  }
  int length = static_cast<int>(size);
  // length is updated by each replacement, so the second one covers the text as the first left it,
  // and only that many bytes are saved.
  ReplaceBytes(buffer, length, "__SOURCE_FONT__", sourceFont, -1, &length);
  ReplaceBytes(buffer, length, "__TARGET_FONT__", targetFont, -1, &length);
  BYTES_CONTEXT context{buffer.Items(), static_cast<size_t>(length)};
  return SaveFileSafely(path, WriteBytesTo, &context);
}

// ---- the run ----

IUnknown *iQVPlugIn::FindLog(IUnknown *host, IErrorListReport *list) {
  // Tries the host, then the host service, then the finding list, and returns the first log found.
  // The caller owns the reference. A success code with a null pointer counts as not found, and the
  // pointer is reset before each new attempt.
  IUnknown *found = nullptr;
  if (host && SUCCEEDED(QueryInterfaceOrHost(host, IID_ILogFile, reinterpret_cast<void **>(&found))) && found)
    return found;
  found = nullptr;
  if (SUCCEEDED(QueryHostService(IID_ILogFile, reinterpret_cast<void **>(&found))) && found) return found;
  found = nullptr;
  if (list && SUCCEEDED(QueryInterfaceOrHost(list, IID_ILogFile, reinterpret_cast<void **>(&found))) && found)
    return found;
  return nullptr;
}

void iQVPlugIn::LogInfo(const WCHAR *text, const WCHAR *parameter) {
  // The log is optional: without one, messages are dropped and the run goes on.
  if (!log) return;
  CPrintParam params;
  params.AddString(parameter ? parameter : u"");
  LogWriteInfo(log, XmlText(IDS_LOGINFO), text, params);
}

void iQVPlugIn::LogError(const WCHAR *text, const WCHAR *parameter) {
  if (!log) return;
  CPrintParam params;
  params.AddString(parameter ? parameter : u"");
  LogWriteError(log, XmlText(IDS_LOGERROR), text, params);
}

// Creates the summary and the callback that goes with it, and fills the summary from the list.
// When it fails, both results are null; on success the caller releases them.
HRESULT iQVPlugIn::PrepareSummary(IUnknown *host, IErrorListReport *list, IReportSummary **summary,
                                  IReportSummaryCallback **callback) {
  *summary = nullptr;
  *callback = nullptr;
  IUnknown *plugIns = nullptr;
  if (!host || FAILED(host->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&plugIns))) ||
      !plugIns)
    return E_NOINTERFACE;
  HRESULT hr = CreateSummary(summary);
  if (FAILED(hr) || !*summary) {
    plugIns->Release();
    *summary = nullptr;
    return E_NOINTERFACE;
  }
  LONG advancedWeight = 0;
  IReportExchangeAdvanced *items = nullptr;
  IReportExchange *provider = nullptr;
  // The weighting source is chosen in order: the advanced items if their weight is set and they
  // can be had, then the settings provider, then the record alone.
  if (record.GetValue(ReportKey::AdvancedWeight, &advancedWeight) == S_OK && advancedWeight &&
      SUCCEEDED(GetAdvancedItems(&items)) && items)
    CreateSummaryCallback(items, record, iReportSummaryCallback::kSmall, callback);
  else if (SUCCEEDED(FindProvider(&provider)) && provider)
    CreateSummaryCallback(provider, record, iReportSummaryCallback::kSmall, callback);
  else
    CreateSummaryCallback(nullptr, record, iReportSummaryCallback::kSmall, callback);
  ReleaseOf(items);
  ReleaseOf(provider);
  hr = (*summary)->Build(*callback, list, plugIns);
  plugIns->Release();
  return S_OK;
}

HRESULT iQVPlugIn::RunReport(IUnknown *host, const WCHAR *output, const WCHAR *sheet) {
  IErrorListReport *list = nullptr;
  // The host must supply the finding list; without it nothing is written and no log is opened.
  if (!host || FAILED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) || !list)
    return E_NOINTERFACE;
  // Releases a log left behind by an earlier run that ended in an exception.
  ReleaseOf(log);
  log = FindLog(host, list);
  LogInfo(u"xml-file = {1}", output);
  if (sheet && *sheet) LogInfo(u"xsl-file = {1}", sheet);
  IReportSummary *summary = nullptr;
  IReportSummaryCallback *callback = nullptr;
  HRESULT hr = PrepareSummary(host, list, &summary, &callback);
  if (FAILED(hr)) {
    LogError(u"create IReportSummary 'failed'", nullptr);
  } else {
    iEListFiltered *filtered = new iEListFiltered(list, ReportStateMask(static_cast<IReportExchange *>(this)));
    std::u16string reference(sheet ? sheet : u"");
    // The link is made relative to the folder of the report, not to the current folder.
    if (!reference.empty() && (options & XMLOPT_RELATIVEXSL)) {
      String folder;
      CopyFolderPath(output, folder);
      reference = MakeRelativePath(reference.c_str(), folder.Text());
    }
    IReportExchangeAdvanced *items = nullptr;
    // The advanced items are optional, and the document is built with a null pointer when there
    // are none.
    if (FAILED(GetAdvancedItems(&items))) items = nullptr;
    {
      // The inner block ends the life of param before items and filtered, which it was given, are
      // released below.
      CReportParam param(static_cast<IReportExchange *>(this), items, summary, callback, filtered, environment,
                         resources);
      hr = param.Prepare();
      if (SUCCEEDED(hr)) {
        // Starts with all flags except the three that depend on settings, then adds those one by
        // one. XMLOPT_HIDEINACTIVE has the opposite sense, so RF_SHOWINACTIVE is added when it is
        // off.
        param.flags = 0xFFFFFFFF & ~DWORD(RF_LUMORA | RF_SHOWINACTIVE | RF_WORDCOUNT);
        if (options & XMLOPT_LUMORA) param.flags |= RF_LUMORA;
        if (!(options & XMLOPT_HIDEINACTIVE)) param.flags |= RF_SHOWINACTIVE;
        if (options & XMLOPT_WORDCOUNT) param.flags |= RF_WORDCOUNT;
        param.styleSheet = reference;
        param.projectName = projectName;
        param.configFile = configFile;
        LONG level = 0;
        // A level that is not stored counts as 0.
        param.levelGood = record.GetValue(ReportKey::LevelGood, &level) == S_OK ? level : 0;
        level = 0;
        param.levelAccept = record.GetValue(ReportKey::LevelAccept, &level) == S_OK ? level : 0;
        // Both options say what to leave out, so they are negated: with neither set, the byte
        // order mark and the XML declaration are written.
        DOCUMENT_CONTEXT context{&param, format, !(options & XMLOPT_NOFILEID), !(options & XMLOPT_NOHEADER)};
        hr = SaveFileSafely(output, WriteDocumentTo, &context);
      }
    }
    ReleaseOf(items);
    filtered->Release();
    if (FAILED(hr)) LogError(u"create report 'failed' '{1}'", output);
    else LogInfo(u"'success' {1}", sheet);
  }
  ReleaseOf(callback);
  ReleaseOf(summary);
  ReleaseOf(log);
  list->Release();
  // Other success codes become S_OK, because ShowReport opens a report only for exactly that
  // value.
  return FAILED(hr) ? hr : S_OK;
}

// ---- opening ----

HRESULT iQVPlugIn::OpenReport(const WCHAR *path) {
  REPORT_OPEN_TEXTS texts{XmlText(IDS_OPENCAPTION), XmlText(IDS_OPENQUESTION)};
  return OpenReportFile(GetObjectWindow(Host()), path, openWith.c_str(), openParam.c_str(), texts);
}

// Opens the report if the settings ask for it and the run returned S_OK. When no file exists at
// the given path, the path of the last run is tried.
HRESULT iQVPlugIn::ShowReport(HRESULT result, const WCHAR *path) {
  try {
    LONG open = 0;
    if (record.GetValue(ReportKey::OpenAfterCreate, &open) != S_OK || !open || result != S_OK) return result;
    if (FileExistsAt(path))
      OpenReport(path);
    else if (FileExistsAt(outputPath.c_str()))
      OpenReport(outputPath.c_str());
  } catch (...) {
  }
  // The result of the run is passed on unchanged, so a failure to open the file does not make a
  // finished report look failed.
  return result;
}
