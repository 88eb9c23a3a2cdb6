// The Excel report plug-in: identity, settings client, naming of the output file, the
// report run and the opening of the finished workbook.
#include "sheetplugin.h"

#include <cstring>
#include <interfaces/errorlist.h>
#include <interfaces/profile.h>
#include <interfaces/progress.h>
#include <win32/file.h>
#include <win32/process.h>
#include "lang/multilang.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "reports/reportpaths.h"
#include "sheettexts.h"
#include "sheetwriter.h"
#include "windows/pickers.h"
#include "windows/resize.h"

namespace {

// Carries a report from the host's call to the written workbook and runs the settings page that
// goes with it. CreateReport and CreateReportEx settle outputPath, then CreateReportCore guards
// RunCore, which takes the error list from the host, fills the tables and passes them to
// CSheetWriter. The tables are emptied after the run, but outputPath stays, because GetOutputFile
// and ShowReport read it later. GetTemplate looks for Excel and keeps the answer in the page
// flags, which the page and both create methods test before they work.
constexpr int kTextRoom = 516;

bool FileExistsAt(const WCHAR *path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void LocalNow(SYSTEMTIME *now) { GetLocalTime(now); }

constexpr DWORD kAnchorWidth = RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT;
constexpr DWORD kAnchorRight = RESIZE_TOP | RESIZE_RIGHT;
constexpr DWORD kAnchorScaled = RESIZE_SCALE_LEFT | RESIZE_SCALE_TOP | RESIZE_SCALE_RIGHT | RESIZE_SCALE_BOTTOM;

// Gives -1 for a control without a setting, such as kBrowse; ExchangeControl leaves those alone.
int KeyOf(UINT control) {
  switch (control) {
    case iQVExcelReportPlugIn::kOpenAfter: return ReportKey::OpenAfterCreate;
    case iQVExcelReportPlugIn::kConsolidate: return ReportKey::Consolidate;
    case iQVExcelReportPlugIn::kOverwrite: return ReportKey::Overwrite;
    case iQVExcelReportPlugIn::kSaveDir: return ReportKey::SaveDir;
    default: return -1;
  }
}

}  // namespace

MessageMap iQVExcelReportPlugIn::map_{};
// One placeholder entry, four controls sharing ExchangeControl and the browse button make the six
// entries; the bound is repeated in the header, so both change together.
MessageMapEntry iQVExcelReportPlugIn::entries_[6] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(iQVExcelReportPlugIn::id, kCmdUIPlaceholder), &iQVExcelReportPlugIn::ExchangeControl)
    QV_CONTROL(kOpenAfter), QV_CONTROL(kConsolidate), QV_CONTROL(kOverwrite), QV_CONTROL(kSaveDir),
#undef QV_CONTROL
    MapEntry(MessageKey(iQVExcelReportPlugIn::kBrowse, WM_COMMAND), &iQVExcelReportPlugIn::OnBrowse),
};

// ---- construction and identity ----

iQVExcelReportPlugIn::iQVExcelReportPlugIn() : biPropertyPage(u"exelreport") {
  // Gives GetOutputFile an empty name to report before the first run.
  outputPath.WriteText(0, u"", 0);
  LinkMessageMap(map_, entries_);
}

iQVExcelReportPlugIn::~iQVExcelReportPlugIn() = default;

HRESULT iQVExcelReportPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class inherits several interfaces, each at its own address within the object. The cast to
  // the exact interface must therefore happen before the pointer becomes void, or the caller would
  // use the wrong method table.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IReport) || IsEqualGuid(riid, IID_IReport2))
    part = static_cast<IReport2 *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IReportExchange))
    part = static_cast<IReportExchange *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  if (part) {
    *ppv = part;
    // The caller owns this reference and has to release it.
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iQVExcelReportPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVSheetReport;
  return S_OK;
}

// ---- IPlugIn ----

HRESULT iQVExcelReportPlugIn::SetHost(IUnknown *newHost) {
  try {
    // Compared before the base call, since Host() may already answer the new host afterwards.
    // Setting the same host again thus does not reload the language.
    bool fresh = newHost && newHost != Host();
    HRESULT hr = biPropertyPage::SetHost(newHost);
    IProfileW *profile = nullptr;
    if (fresh && SUCCEEDED(QueryHostProfile(newHost, &profile)) && profile) {
      DWORD language = 0;
      // A language of 0 counts as no answer and leaves the present texts in place.
      if (SUCCEEDED(profile->GetValue(QVPROF_APPLANGUAGE, &language, sizeof(language))) && language)
        SetLanguage(static_cast<LANGID>(language));
      profile->Release();
    }
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iQVExcelReportPlugIn::SetLanguage(LANGID language) {
  try {
    SheetTexts().SetLanguageBesideModule(language);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVExcelReportPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

// ---- settings ----

int iQVExcelReportPlugIn::IsLocalKey(int key) {
  // Answers 0 for 3 to 9, 12, 17 and everything above 22; so 9 gives 0, while 10 gives 1.
  if ((key >= 3 && key <= 9) || key == 12 || key == 17 || key > 22) return 0;
  return 1;
}

HRESULT iQVExcelReportPlugIn::GetSummaryCallback(IReportSummaryCallback **out, IUnknown *over) {
  try {
    return CreateSummaryCallback(over, record, iReportSummaryCallback::kUndefinedOnly, out);
  } catch (...) {
    if (out) *out = nullptr;
    return E_OUTOFMEMORY;
  }
}

// ---- IReport, IReport2 ----

HRESULT iQVExcelReportPlugIn::GetFileExtension(WCHAR *buffer, ULONG *capacity) {
  if (!capacity || !buffer) return E_POINTER;
  if (*capacity == 0) return E_INVALIDARG;
  // On return the capacity holds the length without the closing zero, 3 when the whole extension
  // fits.
  WcsCopyLimit(buffer, u"xls", static_cast<int>(*capacity));
  *capacity = static_cast<ULONG>(WcsLen(buffer));
  return S_OK;
}

HRESULT iQVExcelReportPlugIn::GetOutputFile(WCHAR *buffer, ULONG *capacity) {
  if (!buffer || !capacity) return E_POINTER;
  const WCHAR *path = outputPath.Text();
  ULONG length = static_cast<ULONG>(WcsLen(path));
  ULONG room = *capacity;
  // Copies what fits and reports that number, not the room needed. For a path of 20 characters,
  // room 21 gives the full text with its zero and S_OK; room 20 gives all 20 characters but no
  // zero, and TYPE_E_BUFFERTOOSMALL.
  ULONG placed = length < room ? length : room;
  std::memcpy(buffer, path, placed * sizeof(WCHAR));
  *capacity = placed;
  if (length + 1 > room) return TYPE_E_BUFFERTOOSMALL;
  buffer[length] = 0;
  return S_OK;
}

HRESULT iQVExcelReportPlugIn::WriteReport(IUnknown *, IStream *) {
  try {
    LoadFromProvider();
  } catch (...) {
  }
  return E_FAIL;
}

void iQVExcelReportPlugIn::MakeOutputFileName(const WCHAR *projectName, const SYSTEMTIME &now, String &out) const {
  WCHAR saveDir[kTextRoom];
  // A missing or failing setting counts as an empty folder; the buffer is reset because the failed
  // call may have left something in it.
  if (record.GetText(ReportKey::SaveDir, saveDir, kTextRoom) != S_OK) saveDir[0] = 0;
  WCHAR file[64];
  // 5 March 2024, 14:07:09 becomes 2024-03-05_14-07-09: names sort by time, and hyphens stand in
  // for colons, which Windows forbids in file names.
  WcsFormat(file, 64, u"%04i-%02i-%02i_%02i-%02i-%02i", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);
  BuildOutputPath(projectName ? projectName : u"", saveDir, file, u"xls", out);
}

HRESULT iQVExcelReportPlugIn::CreateReport(IUnknown *host, const WCHAR *projectName) {
  if (ExcelMissing()) return E_FAIL;
  if (!host) return E_POINTER;
  try {
    // Must come before the name is made, because MakeOutputFileName reads SaveDir from the
    // settings loaded here.
    LoadFromProvider();
    SYSTEMTIME now{};
    (clock ? clock : LocalNow)(&now);
    MakeOutputFileName(projectName, now, outputPath);
    return CreateReportCore(host);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVExcelReportPlugIn::CreateReportEx(IUnknown *host, DWORD, const WCHAR *, const WCHAR *outputFile) {
  if (ExcelMissing()) return E_FAIL;
  if (!host) return E_POINTER;
  // Without a name there is no file to write (the extension alone would name a hidden file
  // in whatever folder is current).
  if (!outputFile || !*outputFile) return E_INVALIDARG;
  try {
    outputPath.WriteText(0, outputFile, -1);
    // The extension is appended without looking at the name, so callers pass it bare: "job"
    // becomes "job.xls".
    outputPath.WriteText(static_cast<int>(WcsLen(outputPath.Text())), u".xls", -1);
    return CreateReportCore(host);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iQVExcelReportPlugIn::ShowReport(HRESULT result, const WCHAR *path) {
  try {
    LONG open = 0;
    // The incoming result is handed back unchanged on every path; opening the file is a side
    // effect. Another success code than S_OK does not open it either.
    if (result != S_OK || record.GetValue(ReportKey::OpenAfterCreate, &open) != S_OK || !open) return result;
    // The caller's path comes first, then the path of the last run; a folder or a missing file
    // does not count.
    const WCHAR *target = FileExistsAt(path) ? path : FileExistsAt(outputPath.Text()) ? outputPath.Text() : nullptr;
    if (target) ShellExecuteW(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
  } catch (...) {
  }
  return result;
}

// ---- the run ----

HRESULT iQVExcelReportPlugIn::CreateReportCore(IUnknown *host) {
  HRESULT hr = E_FAIL;
  try {
    hr = RunCore(host);
  } catch (...) {
    hr = E_FAIL;
  }
  // Clearing has its own guard so that an exception here cannot replace the result of the run. It
  // happens after failures too, so the next run does not start with old rows.
  try {
    tables.Clear();
  } catch (...) {
  }
  return hr;
}

HRESULT iQVExcelReportPlugIn::RunCore(IUnknown *host) {
  tables.Counters().Clear();
  // CreateReportEx arrives here without having loaded the settings, so this call is needed
  // although CreateReport has already made one.
  LoadFromProvider();
  if (!host) return E_FAIL;
  IErrorListReport *list = nullptr;
  if (FAILED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) || !list) return E_FAIL;
  IEnumProcessSegments *plugIns = nullptr;
  // A host without this interface skips the whole block, and the writer then gets the tables as
  // CreateReportCore left them, empty.
  if (SUCCEEDED(host->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&plugIns))) && plugIns) {
    IReportSummary *summary = nullptr;
    // A failed summary does not end the run: with a null summary the tables compute their figures
    // from the counters.
    if (FAILED(BuildSummary(host, list, &summary))) summary = nullptr;
    bool built = tables.BuildTables(static_cast<IReportExchange *>(this), list, plugIns, summary);
    if (summary) summary->Release();
    plugIns->Release();
    // The list was obtained by QueryInterface above and must be released on this early way out as
    // well.
    if (!built) {
      list->Release();
      return E_FAIL;
    }
  }
  IProgress *progress = nullptr;
  // Progress is optional; the writer is handed null when the host offers none.
  if (FAILED(host->QueryInterface(IID_IProgress, reinterpret_cast<void **>(&progress)))) progress = nullptr;
  CSheetWriter writer(tables, static_cast<IReportExchange *>(this), static_cast<IHostDepends *>(this));
  HRESULT hr = writer.WriteWorkbook(list, progress, outputPath.Text());
  if (progress) progress->Release();
  list->Release();
  return hr;
}

// ---- the page base ----

const DLGTEMPLATE *iQVExcelReportPlugIn::GetTemplate(DWORD *size) {
  bool present = IsExcelInstalled();
  // Every request looks again, so the flag and the template chosen below agree. The other page
  // methods rely on the flag to know which of the two dialogs they are working with.
  SetExcelMissing(!present);
  DWORD n = 0;
  const void *resource = SheetTexts().LoadDialogTemplate(present ? kPage : kMissingPage, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVExcelReportPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVExcelReportPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, SheetText(IDS_XLS_REPORT), capacity);
}

int iQVExcelReportPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVExcelReportPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // The notice dialog has no settings controls, so settings are neither read nor written while
  // Excel is missing.
  if (ExcelMissing()) return;
  biReportExchange::Load(document, element);
  SetDirty(true);
}

void iQVExcelReportPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (ExcelMissing()) return;
  biReportExchange::Save(document, element);
  SetDirty(false);
}

// ---- the page in its window ----

void iQVExcelReportPlugIn::OnInitDialog() {
  InitPage();  // the texts go through the host's translation, group "exelreport"
  if (ExcelMissing()) {
    // In the notice dialog the id kOpenAfter belongs to the notice itself, which scales with the
    // window on all sides.
    if (HWND notice = GetDlgItem(hwnd, kOpenAfter)) AddResizeItem(notice, kAnchorScaled);
  } else {
    // These controls grow in width with the page, while the browse button keeps its size and
    // follows the right edge.
    for (UINT id : {kOpenAfter, kConsolidate, kOverwrite, kSaveDir})
      if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(control, kAnchorWidth);
    if (HWND button = GetDlgItem(hwnd, kBrowse)) AddResizeItem(button, kAnchorRight);
    LoadFromProvider();
  }
  FinishInit();
}

void iQVExcelReportPlugIn::FillControls(HWND window) {
  // CMDUI_WRITE sends the settings to the controls and 0, in ReadControls, goes the other way;
  // both end in ExchangeControl, once for each mapped control.
  if (window && !ExcelMissing()) UpdateCmdUI(window, CMDUI_WRITE);
}

void iQVExcelReportPlugIn::ReadControls(HWND window) {
  if (window && !ExcelMissing()) UpdateCmdUI(window, 0);
}

void iQVExcelReportPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  // The value behind lParam is itself the address of the CmdUI object, hence the dereference
  // before the cast.
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui || ExcelMissing()) return;
  if (int key = KeyOf(ui->GetId()); key >= 0) BindKeyControl(ui, key);
}

void iQVExcelReportPlugIn::OnBrowse(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED || !hwnd || ExcelMissing()) return;
  try {
    // Takes over what the user has typed so far, so the picker starts from the folder shown on the
    // page and not from an older setting.
    ReadControls(hwnd);
    WCHAR current[kTextRoom] = {};
    if (GetText(ReportKey::SaveDir, current, kTextRoom) != S_OK) current[0] = 0;
    std::u16string folder = current;
    bool picked = pickFolder ? pickFolder(hwnd, folder) : PickFolder(hwnd, folder);
    // Changes just the edit field; the setting follows when the controls are read.
    if (picked) SetDlgItemTextW(hwnd, kSaveDir, folder.c_str());
  } catch (...) {
    // the page stays as it was
  }
}
