// The result page of the XLIFF-family filters and the page helpers of their modules.
#include "resultpage.h"
#include "objects/guarded.h"

#include <new>
#include <win32/file.h>
#include <win32/process.h>
#include "lang/multilang.h"
#include "objects/strings.h"
#include "objects/decimaltext.h"

const DLGTEMPLATE *LoadModuleDialog(bMultiLangModule &texts, UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = texts.LoadDialogTemplate(number, &n);
  // The size is forced to 0 when no template was found, whatever the loader left in n.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int CopyPageTitle(const WCHAR *title, WCHAR *buffer, int capacity, DWORD *helpContext) {
  // The help context is cleared even when the buffer is unusable and 0 is returned.
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, title, capacity);
}

namespace {
// These names belong to the ids 3 to 5 that InvokeEx passes to the review. A name added here needs
// that range widened as well.
constexpr WCHAR kResultMembers[] = u"OpenFile,SetSelection,CleanFile";
constexpr UINT kResultDialog = 102;
// Controls of the result page.
enum : UINT {
  kFileField = 101,
  // The button and the dialog both have the number 102; one is a control id and the other a
  // resource number, so they do not clash.
  kOpenButton = 102,
  kSourceText = 103,
  kSourceNumber = 104,
  kTargetText = 105,
  kTargetNumber = 106
};
// Asks a shown page to refill its controls on its own thread.
constexpr UINT kRefreshMessage = WM_USER + 0x151;

// No number (0) shows an empty field.
std::u16string NumberText(LCID number) { return number ? DecimalText(number) : std::u16string(); }
}  // namespace

MessageMap CResultPage::map_{};
// The map and its entries are static, so all pages share them; the length here must agree with the
// declaration in the class.
MessageMapEntry CResultPage::entries_[2] = {
    MapEntry(MessageKey(kOpenButton, WM_COMMAND), &CResultPage::OnOpenButton),
    MapEntry(kRefreshMessage, &CResultPage::OnRefresh),
};

// The title and the module texts are kept as pointers and not copied, so both must outlive the
// page.
CResultPage::CResultPage(bXLIFFImportPlugin *owner, const WCHAR *section, bMultiLangModule *texts,
                         const WCHAR *title)
    : biPropertyPage(section), owner(owner), moduleTexts(texts), title(title ? title : u"") {
  LinkMessageMap(map_, entries_);
}

HRESULT CResultPage::QueryInterface(REFIID riid, void **ppv) {
  // The property page is asked first, and only what it does not know goes to the dispatch base.
  // Both share one reference count, since the class forwards AddRef and Release to bDispatch.
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT CResultPage::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kResultMembers);
}

// The page's script members do nothing in the filters without a round trip in Word.
HRESULT CResultPage::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  if (id >= 3 && id <= 5) {
    // Without a review these three members fail. They do not fall through to the base, which gets
    // only the other ids.
    if (!review) return E_FAIL;
    return Guarded([&]() -> HRESULT { return review->ReviewMember(id, params, result); });
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

// The setters never throw: a text that cannot be kept is shown empty.
void CResultPage::SetFileText(const WCHAR *path) {
  {
    // The inner block ends the lock before Refresh. On the page's own thread Refresh runs
    // FillControls at once, which takes the same mutex; it is not recursive, so holding it here
    // would block for good.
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
  // The text is returned as a copy made under the lock, so the caller can use it while another
  // thread sets a new one.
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
    // The number is stored even if the text could not be kept, so the page can show a number
    // beside an empty name.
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

// On the window's own thread the controls are filled at once. From another thread a message is
// posted, not sent, so the caller does not wait for the page. The texts are read when the message
// is handled, so several quick changes end with the latest values. A page without a window needs
// nothing, as the texts stay stored.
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
  // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small, so a
  // result of MAX_PATH or more means that full holds no usable path.
  if (!n || n >= MAX_PATH) return E_FAIL;
  WCHAR program[MAX_PATH] = {};
  // Both shell functions report success with a value above 32; anything up to that is an error
  // code.
  if (reinterpret_cast<INT_PTR>(FindExecutableW(full, nullptr, program)) <= 32) return E_FAIL;
  // A file that runs by itself is a program, not a document to show.
  if (lstrcmpW(program, full) == 0) return E_ACCESSDENIED;
  return reinterpret_cast<INT_PTR>(ShellExecuteW(GetHwnd(), u"open", full, nullptr, nullptr, SW_SHOWNORMAL)) > 32
             ? S_OK
             : E_FAIL;
}

const DLGTEMPLATE *CResultPage::GetTemplate(DWORD *size) {
  if (!moduleTexts) {
    if (size) *size = 0;
    return nullptr;
  }
  return LoadModuleDialog(*moduleTexts, kResultDialog, size);
}

bool CResultPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // Without a template no window is created and the page reports false.
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int CResultPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyPageTitle(title, buffer, capacity, helpContext);
}

int CResultPage::GetHelpFile(WCHAR *buffer, int capacity) {
  // The page has no help file: the buffer is made an empty string and the length is 0.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// The fields follow the page's width; the button and the numbers keep to its right edge.
void CResultPage::OnInitDialog() {
  InitPage();
  // The resize items are added between InitPage and FinishInit; a new control that should follow
  // the page's width belongs in one of these two lists.
  for (UINT id : {kFileField, kSourceText, kTargetText}) AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 7);
  for (UINT id : {kOpenButton, kSourceNumber, kTargetNumber})
    AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 6);
  FinishInit();
}

void CResultPage::FillControls(HWND window) {
  std::u16string file, texts[2];
  LCID numbers[2];
  {
    // Everything is copied under the lock and shown after it is released. Setting a control's text
    // sends window messages, and a handler that took the lock again would block.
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
  // The button is usable only while there is a file to open.
  EnableWindow(GetDlgItem(window, static_cast<int>(kOpenButton)), !file.empty());
}

void CResultPage::OnOpenButton(WPARAM *, LPARAM *) {
  // With a round trip in Word the button shows the file there.
  if (review) {
    // Id 3 is the script member OpenFile. The button has no arguments and wants no result, so
    // ReviewMember must accept null for both.
    HRESULT hr = Guarded([&]() -> HRESULT { return review->ReviewMember(3, nullptr, nullptr); });
    if (FAILED(hr)) MessageBeep(MB_ICONWARNING);
    return;
  }
  // S_FALSE, the answer when there is no file, beeps as well.
  if (OpenInDefaultProgram() != S_OK) MessageBeep(MB_ICONWARNING);
}

void CResultPage::OnRefresh(WPARAM *, LPARAM *) {
  // A posted refresh can arrive when the page has no window any more.
  if (hwnd) FillControls(hwnd);
}
