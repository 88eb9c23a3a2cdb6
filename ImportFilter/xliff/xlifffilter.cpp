// The XLIFF filter module's filter: identity, scoring, texts, error ids, settings page
// and result page. The XLIFF 1.2 export is in export.cpp.
#include "xlifffilter.h"

#include <cstring>
#include <mutex>
#include <new>
#include <win32/file.h>
#include <win32/process.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/strings.h"

namespace {
const ERRORID_ROW kErrorRows[] = {
    {nullptr, 0},  // head row
    {u"2.2.1.3", 201},
    {u"2.2.1.4", 204},
    {u"2.2.1.5", 205},
    {u"2.2.2.4", 203},
};

// Controls of the settings page.
enum : UINT { kSdlxliffBox = 101, kSkipBox = 102, kValidateBox = 103, kOneErrorBox = 104 };
constexpr UINT kSettingsDialog = 101;

// A dialog template of the module and its size (0 when there is none).
const DLGTEMPLATE *ModuleDialog(UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = XliffTexts().LoadDialogTemplate(number, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// A page's title, without help context.
int CopyPageTitle(const WCHAR *title, WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, title, capacity);
}
}  // namespace

bMultiLangModule &XliffTexts() {
  static bMultiLangModule texts;
  return texts;
}

// ---- the result page ---------------------------------------------------------------------

namespace {
constexpr WCHAR kResultMembers[] = u"OpenFile,SetSelection,CleanFile";
constexpr WCHAR kResultTitle[] = u"XLF Import";
constexpr UINT kResultDialog = 102;
// Controls of the result page.
enum : UINT {
  kFileField = 101,
  kOpenButton = 102,
  kSourceText = 103,
  kSourceNumber = 104,
  kTargetText = 105,
  kTargetNumber = 106
};
// Asks a shown page to refill its controls on its own thread.
constexpr UINT kRefreshMessage = WM_USER + 0x151;

std::u16string NumberText(LCID number) {
  if (!number) return {};
  std::u16string text;
  for (; number; number /= 10) text.insert(text.begin(), static_cast<char16_t>(u'0' + number % 10));
  return text;
}
}  // namespace

MessageMap CResultPage::map_{};
MessageMapEntry CResultPage::entries_[2] = {
    MapEntry(MessageKey(kOpenButton, WM_COMMAND), &CResultPage::OnOpenButton),
    MapEntry(kRefreshMessage, &CResultPage::OnRefresh),
};

CResultPage::CResultPage(iQVXliffFilter *owner) : biPropertyPage(u"qvxlfi"), owner(owner) {
  LinkMessageMap(map_, entries_);
}

HRESULT CResultPage::QueryInterface(REFIID riid, void **ppv) {
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT CResultPage::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kResultMembers);
}

// The page's script members do nothing in this filter.
HRESULT CResultPage::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  if (id >= 3 && id <= 5) return E_FAIL;
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

// The setters never throw: a text that cannot be kept is shown empty.
void CResultPage::SetFileText(const WCHAR *path) {
  {
    std::lock_guard<std::mutex> hold(lock);
    try {
      fileText = path ? path : u"";
    } catch (const std::bad_alloc &) {
      fileText.clear();
    }
  }
  Refresh();
}

std::u16string CResultPage::FileText() const {
  std::lock_guard<std::mutex> hold(lock);
  return fileText;
}

void CResultPage::SetLanguage(int side, const WCHAR *text, LCID number) {
  if (side < 0 || side > 1) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    try {
      languageTexts[side] = text ? text : u"";
    } catch (const std::bad_alloc &) {
      languageTexts[side].clear();
    }
    languageNumbers[side] = number;
  }
  Refresh();
}

void CResultPage::ClearTexts() {
  {
    std::lock_guard<std::mutex> hold(lock);
    languageTexts[0].clear();
    languageTexts[1].clear();
    languageNumbers[0] = languageNumbers[1] = 0;
  }
  Refresh();
}

void CResultPage::Refresh() {
  HWND window = GetHwnd();
  if (!window || !IsWindow(window)) return;
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
    FillControls(window);
  else
    PostMessageW(window, kRefreshMessage, 0, 0);
}

HRESULT CResultPage::OpenInDefaultProgram() {
  std::u16string path = FileText();
  if (path.empty()) return S_FALSE;
  WCHAR full[MAX_PATH] = {};
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  if (!n || n >= MAX_PATH) return E_FAIL;
  WCHAR program[MAX_PATH] = {};
  if (reinterpret_cast<INT_PTR>(FindExecutableW(full, nullptr, program)) <= 32) return E_FAIL;
  // A file that runs by itself is a program, not a document to show.
  if (lstrcmpW(program, full) == 0) return E_ACCESSDENIED;
  return reinterpret_cast<INT_PTR>(ShellExecuteW(GetHwnd(), u"open", full, nullptr, nullptr, SW_SHOWNORMAL)) > 32
             ? S_OK
             : E_FAIL;
}

const DLGTEMPLATE *CResultPage::GetTemplate(DWORD *size) { return ModuleDialog(kResultDialog, size); }

bool CResultPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int CResultPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyPageTitle(kResultTitle, buffer, capacity, helpContext);
}

int CResultPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// The fields follow the page's width; the button and the numbers keep to its right edge.
void CResultPage::OnInitDialog() {
  InitPage();
  for (UINT id : {kFileField, kSourceText, kTargetText}) AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 7);
  for (UINT id : {kOpenButton, kSourceNumber, kTargetNumber})
    AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 6);
  FinishInit();
}

void CResultPage::FillControls(HWND window) {
  std::u16string file, texts[2];
  LCID numbers[2];
  {
    std::lock_guard<std::mutex> hold(lock);
    file = fileText;
    texts[0] = languageTexts[0];
    texts[1] = languageTexts[1];
    numbers[0] = languageNumbers[0];
    numbers[1] = languageNumbers[1];
  }
  SetDlgItemTextW(window, static_cast<int>(kFileField), file.c_str());
  SetDlgItemTextW(window, static_cast<int>(kSourceText), texts[0].c_str());
  SetDlgItemTextW(window, static_cast<int>(kSourceNumber), NumberText(numbers[0]).c_str());
  SetDlgItemTextW(window, static_cast<int>(kTargetText), texts[1].c_str());
  SetDlgItemTextW(window, static_cast<int>(kTargetNumber), NumberText(numbers[1]).c_str());
  EnableWindow(GetDlgItem(window, static_cast<int>(kOpenButton)), !file.empty());
}

void CResultPage::OnOpenButton(WPARAM *, LPARAM *) {
  if (OpenInDefaultProgram() != S_OK) MessageBeep(MB_ICONWARNING);
}

void CResultPage::OnRefresh(WPARAM *, LPARAM *) {
  if (hwnd) FillControls(hwnd);
}

// ---- the filter ----------------------------------------------------------------------------

MessageMap iQVXliffFilter::map_{};
MessageMapEntry iQVXliffFilter::entries_[5] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kSdlxliffBox, kCmdUIPlaceholder), &iQVXliffFilter::SdlxliffState),
    MapEntry(MessageKey(kSkipBox, kCmdUIPlaceholder), &iQVXliffFilter::SkipState),
    MapEntry(MessageKey(kValidateBox, kCmdUIPlaceholder), &iQVXliffFilter::ValidateState),
    MapEntry(MessageKey(kOneErrorBox, kCmdUIPlaceholder), &iQVXliffFilter::OneErrorState),
};

iQVXliffFilter::iQVXliffFilter()
    : bXLIFFImportPlugin(u"qvxlfi", &XliffTexts()), errorIds(kErrorRows), resultPage(new CResultPage(this)) {
  LinkMessageMap(map_, entries_);
  errorTable = &errorIds;
  SetRefTagSettings(true, true);
}

iQVXliffFilter::~iQVXliffFilter() {
  exporting = false;
  Close();
  resultPage->Detach();
  resultPage->Release();
}

HRESULT iQVXliffFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IExportFilter)) {
    *ppv = static_cast<IExportFilter *>(this);
    AddRef();
    return S_OK;
  }
  return bXLIFFImportPlugin::QueryInterface(riid, ppv);
}

HRESULT iQVXliffFilter::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  if (PathHasExtension(path, u"xlf")) {
    *score = 1;
    return S_OK;
  }
  if (PathHasExtension(path, u"sdlxliff")) {
    sdlxliff = true;
    *score = 1;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT iQVXliffFilter::Open(const WCHAR *path, IProgress *progress) {
  if (exporting) return E_FAIL;
  Close();
  sdlxliff = false;
  LONG score = 0;
  CanOpen(path, &score);
  ReloadSettings();
  HRESULT hr = bXLIFFImportPlugin::Open(path, progress);
  // After the base's open, whose own close would empty the page again.
  resultPage->SetFileText(path);
  if (hr == S_OK) ShowLanguages();
  return hr;
}

HRESULT iQVXliffFilter::Close() {
  if (exporting) return E_FAIL;
  resultPage->SetFileText(nullptr);
  resultPage->ClearTexts();
  ResetExport();
  return bXLIFFImportPlugin::Close();
}

HRESULT iQVXliffFilter::Prefetch(DWORD flags, const WCHAR *path) {
  if (exporting) return E_FAIL;
  return bXLIFFImportPlugin::Prefetch(flags, path);
}

// As the base's, but the position maps of the segment last coded stay. The result page
// drops what an earlier run showed and shows this run's languages.
HRESULT iQVXliffFilter::BeginProcessing(IUnknown *list, IProgress *) {
  resultPage->ClearTexts();
  HRESULT hr = BeginRun(list, false);
  ShowLanguages();
  return hr;
}

HRESULT iQVXliffFilter::GetLanguages(IUnknown *resolver, LCID *source, LCID *target) {
  HRESULT hr = bXLIFFImportPlugin::GetLanguages(resolver, source, target);
  ShowLanguages();
  return hr;
}

void iQVXliffFilter::ShowLanguages() {
  const CSegmentDataXLF &data = Segments();
  auto first = [&](const std::vector<const WCHAR *> &names) -> const WCHAR * {
    return data.Count() && !names.empty() ? names[0] : nullptr;
  };
  resultPage->SetLanguage(0, first(data.sourceLanguages), SourceLcid());
  resultPage->SetLanguage(1, first(data.targetLanguages), TargetLcid());
}

HRESULT iQVXliffFilter::GetSettingsPage(IPropertyPage **page) {
  if (page) *page = nullptr;
  return E_NOINTERFACE;
}

HRESULT iQVXliffFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVXliffFilter;
  return S_OK;
}

// The order is written, but filters of this module answer that they keep no order.
HRESULT iQVXliffFilter::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return E_NOTIMPL;
}

// ---- error ids ---------------------------------------------------------------------------

HRESULT iQVXliffFilter::Supports(REFIID riid) { return IsEqualGuid(riid, IID_IExportFilter) ? S_OK : E_NOTIMPL; }

const WCHAR *iQVXliffFilter::GetFindingText(int kind) {
  if (kind >= kRefMismatch && kind <= kRefMoved) return Text(201 + static_cast<UINT>(kind));
  return GetFindingId(kind);
}

// ---- script members ----------------------------------------------------------------------

HRESULT iQVXliffFilter::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  return VariantSetDispatch(result, resultPage->AsDispatch());
}

HRESULT iQVXliffFilter::Construct(DISPPARAMS *, VARIANT *result) {
  iQVXliffFilter *fresh = nullptr;
  try {
    fresh = new iQVXliffFilter;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  fresh->Release();
  return hr;
}

// ---- the settings page ---------------------------------------------------------------------

const DLGTEMPLATE *iQVXliffFilter::GetTemplate(DWORD *size) { return ModuleDialog(kSettingsDialog, size); }

bool iQVXliffFilter::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVXliffFilter::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyPageTitle(Text(1001), buffer, capacity, helpContext);
}

int iQVXliffFilter::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVXliffFilter::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }
void iQVXliffFilter::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

void iQVXliffFilter::ValidateState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(ValidateRefTags() ? 1 : 0);
  else
    SetRefTagSettings(ui->GetCheck() != 0, OneErrorRefTags());
}

void iQVXliffFilter::OneErrorState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(OneErrorRefTags() ? 1 : 0);
  else
    SetRefTagSettings(ValidateRefTags(), ui->GetCheck() != 0);
}

void iQVXliffFilter::SdlxliffState(WPARAM *, LPARAM *lParam) { reinterpret_cast<CmdUI *>(*lParam)->Enable(0); }

void iQVXliffFilter::SkipState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  DWORD mode = UserMode();
  ui->Enable(mode >= 4 && mode <= 99);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(sdlxliff ? 1 : 0);
  else
    sdlxliff = ui->GetCheck() != 0;
}
