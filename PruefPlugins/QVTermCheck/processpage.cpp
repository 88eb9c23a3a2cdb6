// The process panes: the page and its browser, the finding it is handed, its buttons and
// the term information document.
#include "processpage.h"

#include <cstring>
#include <new>
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/privatefolder.h"
#include "objects/strings.h"
#include "plugin.h"
#include "shell.h"
#include "streams/streamfile.h"
#include "texts.h"
#include "windows/cmdui.h"
#include "windows/waitcursor.h"

namespace {

// Takes the already cast interface pointer, so each caller's static_cast picks the right base
// subobject before the address becomes a plain void pointer. The reference added here belongs to
// whoever asked.
template <class T>
HRESULT Hand(T *object, void **ppv) {
  *ppv = object;
  object->AddRef();
  return S_OK;
}

const WCHAR kBlank[] = u"about:blank";
const WCHAR kDocumentName[] = u"~terminfo.html";

// A null array gives an empty list whatever the count says. A null entry becomes an empty string,
// so the copies keep the indexes of the originals.
std::vector<std::u16string> CopyTexts(const WCHAR *const *texts, UINT count) {
  std::vector<std::u16string> out;
  for (UINT i = 0; texts && i < count; ++i) out.emplace_back(texts[i] ? texts[i] : u"");
  return out;
}

HMODULE ModuleOf() { return TermTexts().OwnModule(); }

}  // namespace

MessageMap biProcessPage::map_{};
// A button needs two entries, one for its click (WM_COMMAND) and one for its state
// (kCmdUIPlaceholder). The browser window has a state entry only. The array size is repeated in
// the class declaration, so a new entry changes both.
MessageMapEntry biProcessPage::entries_[11] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_DRAWITEM, &biProcessPage::OnDrawItem),
    MapEntry(MessageKey(kRefresh, WM_COMMAND), &biProcessPage::OnRefresh),
    MapEntry(MessageKey(kRefresh, kCmdUIPlaceholder), &biProcessPage::OnRefreshState),
    MapEntry(MessageKey(kEdit, WM_COMMAND), &biProcessPage::OnEdit),
    MapEntry(MessageKey(kEdit, kCmdUIPlaceholder), &biProcessPage::OnEditState),
    MapEntry(MessageKey(kShowInfo, WM_COMMAND), &biProcessPage::OnShowInfo),
    MapEntry(MessageKey(kShowInfo, kCmdUIPlaceholder), &biProcessPage::OnShowInfoState),
    MapEntry(MessageKey(kBrowser, kCmdUIPlaceholder), &biProcessPage::OnBrowserState),
    MapEntry(MessageKey(kTutora, WM_COMMAND), &biProcessPage::OnTutora),
    MapEntry(MessageKey(kTutora, kCmdUIPlaceholder), &biProcessPage::OnTutoraState),
};

namespace {
// A plain in-place site: every notice taken (S_OK), the browser's keys left to it, what
// the pane does not do not implemented.
constexpr BROWSER_SITE_ANSWERS kPaneSiteAnswers = [] {
  BROWSER_SITE_ANSWERS answers = BROWSER_SITE_ANSWERS::Every(E_NOTIMPL);
  answers.showObject = answers.onShowWindow = S_OK;
  answers.onUIDeactivate = answers.onInPlaceDeactivate = S_OK;
  answers.showContextMenu = answers.hideUI = answers.updateUI = answers.enableModeless = S_OK;
  answers.onDocWindowActivate = answers.onFrameWindowActivate = answers.resizeBorder = S_OK;
  answers.translateAccelerator = S_FALSE;
  return answers;
}();
}  // namespace

biProcessPage::biProcessPage(IUnknown *previous) : biPropertyPage(u"qvterm3"), bBrowserSite(kPaneSiteAnswers) {
  LinkMessageMap(map_, entries_);
  // S_FALSE, meaning COM was already initialised on this thread, counts as success and needs its
  // own CoUninitialize. A failure, such as a different threading model, must not be balanced, so
  // the outcome is kept for the destructor.
  comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  biProcessPage *before = nullptr;
  if (previous && SUCCEEDED(previous->QueryInterface(IID_biProcessPage, reinterpret_cast<void **>(&before))) &&
      before) {
    current = before->current;
    // Every switch that is on counts as changed. With current = 1 taken over, changed is 1 too,
    // and the first write pass builds the document for the new pane.
    changed = before->current;
    before->Release();
  }
}

// The order matters: ReleaseBrowser deletes the document along with the browser, and
// RemoveDirectoryW takes only an empty folder. COM is left last, after the interface pointers held
// here are released.
biProcessPage::~biProcessPage() {
  ReleaseBrowser();
  if (service) service->Release();
  if (!folder.empty()) RemoveDirectoryW(folder.c_str());
  if (comInitialised) CoUninitialize();
}

// Each interface sits in a different base of this class, so each is cast on its own; handing out
// one common address would give callers the wrong method table. Other ids go to bUnk.
HRESULT biProcessPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage)) return Hand(static_cast<IPropertyPage *>(this), ppv);
  if (IsEqualGuid(riid, IID_IProcessPageInit)) return Hand(static_cast<IProcessPageInit *>(this), ppv);
  if (IsEqualGuid(riid, IID_IExtractIconW)) return Hand(static_cast<IExtractIconW *>(this), ppv);
  if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), ppv);
  if (IsEqualGuid(riid, IID_IPropertyValidate)) return Hand(static_cast<IPropertyValidate *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleInPlaceSite)) return Hand(static_cast<IOleInPlaceSite *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleClientSite)) return Hand(static_cast<IOleClientSite *>(this), ppv);
  if (IsEqualGuid(riid, IID_IDocHostUIHandler)) return Hand(static_cast<IDocHostUIHandler *>(this), ppv);
  // A private id answered with the class pointer itself, not an interface. The constructor relies
  // on this when it reads the previous pane's switches directly.
  if (IsEqualGuid(riid, IID_biProcessPage)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// ---- IProcessPageInit ------------------------------------------------------------------------------

HRESULT biProcessPage::Close() {
  return Guarded([&]() -> HRESULT {
    biPropertyPage::SetHost(nullptr);
    // With no owner the state handlers disable their buttons and the click handlers do nothing.
    owner = nullptr;
    ReleaseBrowser();
    return S_OK;
  });
}

// Prepares the pane for another finding while its switches stay as they are. Marking the set ones
// as changed makes the next write pass build a new document if the information is shown.
HRESULT biProcessPage::Reset() {
  ClearSegment();
  changed = current;
  return S_OK;
}

// The Release may destroy the pane, so nothing of the object may be touched after it.
HRESULT biProcessPage::ReleasePane() {
  Close();
  Release();
  return S_OK;
}

// A null font falls back to the window's own. Before the window exists there is none to ask and
// the entry stays null; FillControls calls again with the stored values to fill such gaps.
HRESULT biProcessPage::SetFonts(HFONT first, HFONT second) {
  HFONT own = hwnd ? reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)) : nullptr;
  fonts[0] = first ? first : own;
  fonts[1] = second ? second : own;
  return S_OK;
}

// The number is the owner's address, kept without a reference, so the owner must outlive its use
// here or Close must be called first. Zero detaches the owner and answers S_FALSE.
HRESULT biProcessPage::SetContext(DWORD_PTR value) {
  context = value;
  owner = reinterpret_cast<iQVP_Term3 *>(value);
  return value ? S_OK : S_FALSE;
}

HRESULT biProcessPage::GetHostInfo(DOCHOSTUIINFO *info) {
  if (!info) return E_POINTER;
  // A structure too small for the fields set below is refused before anything is written to it.
  if (info->cbSize < 32) return E_INVALIDARG;
  info->dwFlags = 0x2240217;
  info->dwDoubleClick = 0;
  info->pchHostCss = nullptr;
  info->pchHostNS = nullptr;
  return S_OK;
}

// Clearing wins over setting. With current = 1, set = 2 and clear = 1, next is 2, and both bits
// differ, so 3 is answered and added to changed. Bits gather in changed, so a switch flipped there
// and back still counts as changed. The controls are not refreshed here.
DWORD biProcessPage::SetSwitches(DWORD set, DWORD clear) {
  const DWORD next = (set | current) & ~clear;
  const DWORD bits = next ^ current;
  current = next;
  changed |= bits;
  return bits;
}

// ---- the page ------------------------------------------------------------------------------------

const DLGTEMPLATE *biProcessPage::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermTexts().LoadDialogTemplate(TemplateNumber(), &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool biProcessPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *resource = GetTemplate(&size);
  return resource && CreateFromTemplate(resource, size, parent);
}

// Sends the state query to the controls, whose answers come from the On...State handlers.
// Direction 0 reads the controls into the page, CMDUI_WRITE writes the page's state to them. The
// browser window comes last, so its handler sees the switch as the check box handler left it.
void biProcessPage::Walk(DWORD direction) {
  if (!hwnd) return;
  UpdateCmdUI(hwnd, direction);
  // The browser's window is not made by this module: asked for on its own.
  if (browserWindow) UpdateCommand(hwnd, browserWindow, direction);
}

int biProcessPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, TermText(100), capacity);
}

// There is no help file: the caller gets an empty string and length 0.
int biProcessPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void biProcessPage::FillControls(HWND window) {
  if (!window) return;
  // The page can be filled more than once, so a service still held from the last time is given
  // back before the pointer is overwritten.
  if (service) service->Release(), service = nullptr;
  if (FAILED(QueryHostInterface(IID_ITermPaneService, reinterpret_cast<void **>(&service)))) service = nullptr;
  ClearResizeItems();
  // The buttons stand side by side: they keep their places and widths (stretched with the
  // pane they would grow into each other, and shrink to nothing in a narrow one); the check
  // box below them takes the pane's width.
  for (UINT id : {kTutora, kRefresh, kEdit})
    if (HWND control = GetDlgItem(window, static_cast<int>(id))) AddResizeItem(control, 3);
  if (HWND control = GetDlgItem(window, static_cast<int>(kShowInfo))) AddResizeItem(control, 7);
  if (HWND placeholder = GetDlgItem(window, static_cast<int>(kPlaceholder))) AddResizeItem(placeholder, 15);
  // The browser must exist before the closing write pass, which shows or hides its window. The
  // blank page is loaded first, and that pass replaces it with the document if the information is
  // switched on and marked as changed.
  if (!browser) MakeBrowser();
  SetFonts(fonts[0], fonts[1]);
  Navigate(kBlank);
  Walk(CMDUI_WRITE);
}

// The read pass comes first, while the controls and the browser window still exist. A later
// ReleaseBrowser from OnNcDestroy then finds nothing to do.
void biProcessPage::ReadControls(HWND window) {
  if (window) Walk(0);
  if (service) service->Release(), service = nullptr;
  ReleaseBrowser();
}

void biProcessPage::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  ReleaseBrowser();
}

void biProcessPage::MakeBrowser() {
  if (browser || !hwnd) return;
  // The lock count is up while the browser is being called, so each way out of this method has to
  // lower it again.
  ++lock;
  IWebBrowser2 *made = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                              reinterpret_cast<void **>(&made))) ||
      !made) {
    --lock;
    return;  // no information display; the buttons work all the same
  }
  browser = made;
  HWND placeholder = GetDlgItem(hwnd, static_cast<int>(kPlaceholder));
  RECT rect{};
  if (placeholder) {
    ::GetWindowRect(placeholder, &rect);
    // Turns both corners of the rectangle from screen into client coordinates, which activation
    // and SetWindowPos below expect. Without a placeholder the rectangle stays empty.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&rect), 2);
  }
  IOleObject *ole = nullptr;
  if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
    // The site has to be set before activation, because the browser asks it for the parent window.
    // The browser then holds a reference to this page, so the page cannot go away until
    // ReleaseBrowser takes the site back.
    ole->SetClientSite(static_cast<IOleClientSite *>(this));
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite *>(this), 0, hwnd, &rect);
    ole->Release();
  }
  IOleWindow *window = nullptr;
  if (SUCCEEDED(browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window))) && window) {
    // A browser without a window is still kept; the steps that need the window test for it.
    if (FAILED(window->GetWindow(&browserWindow))) browserWindow = nullptr;
    window->Release();
  }
  if (browserWindow) {
    // Under this id the message map finds OnBrowserState when Walk asks for the window.
    SetWindowLongPtrW(browserWindow, GWLP_ID, kBrowser);
    SetWindowPos(browserWindow, placeholder ? placeholder : HWND_TOP, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOACTIVATE);
    ShowWindow(browserWindow, SW_SHOWNOACTIVATE);
    AddResizeItem(browserWindow, 15);
  }
  --lock;
}

// Takes back the site first, which ends the mutual references between page and browser. Without a
// browser it returns at once, so repeated calls do no harm.
void biProcessPage::ReleaseBrowser() {
  if (!browser) return;
  ++lock;
  IOleObject *ole = nullptr;
  if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
    ole->SetClientSite(nullptr);
    ole->Release();
  }
  IWebBrowser2 *gone = browser;
  // The members are emptied before the final Release, so a call that comes back into the page
  // meanwhile finds no browser rather than one being torn down.
  browser = nullptr;
  browserWindow = nullptr;
  gone->Release();
  --lock;
  DeleteTermViewFile();
}

void biProcessPage::Navigate(const WCHAR *url) {
  // The address is noted even when there is no browser, so LastAddress tells what would have been
  // shown.
  lastAddress = url ? url : u"";
  if (!browser) return;
  ++lock;
  VARIANT address;
  VariantInit(&address);
  address.vt = VT_BSTR;
  address.bstrVal = SysAllocString(lastAddress.c_str());
  browser->Navigate2(&address, nullptr, nullptr, nullptr, nullptr);
  // Frees the string allocated above as well, so it must stay after the navigation call.
  VariantClear(&address);
  --lock;
}

// The folder is made again if it has vanished since the last use. After a failure the name is
// empty, and the next call tries once more.
const std::u16string &biProcessPage::Folder() {
  if (folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) folder = MakePrivateFolder();
  return folder;
}

void biProcessPage::DeleteTermViewFile() {
  if (!documentPath.empty()) DeleteFileW(documentPath.c_str());
  documentPath.clear();
}

void biProcessPage::UpdateState() {
  if (!hwnd) return;
  // Reading first brings the user's check mark into current; writing alone would put the old state
  // back over it.
  Walk(0);
  Walk(CMDUI_WRITE);
}

// ---- the buttons -----------------------------------------------------------------------------------

void biProcessPage::OnRefreshState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // A button has no value to read, so only the write pass matters here.
  if (ui->flags & CMDUI_WRITE) ui->Enable(owner && owner->HasRefreshableSource());
}

void biProcessPage::OnRefresh(WPARAM *, LPARAM *) {
  if (!owner || !owner->HasRefreshableSource()) return;
  // The check box is read before the refresh, so the write pass after it does not undo a change
  // the user has just made.
  Walk(0);
  owner->RefreshTerms();
  Walk(CMDUI_WRITE);
}

void biProcessPage::OnEditState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE) ui->Enable(owner && owner->CanEditTerms());
}

void biProcessPage::OnEdit(WPARAM *, LPARAM *) {
  // EditTermsClicked uses the owner without a test of its own, so the test belongs here.
  if (owner) EditTermsClicked();
}

void biProcessPage::OnTutoraState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE) ui->Enable(owner && owner->CanEditLearning());
}

void biProcessPage::OnTutora(WPARAM *, LPARAM *) {
  if (owner && owner->CanEditLearning()) EditLearningClicked();
}

// Keeps bit 0 of current and the check box in step. Without term details the bit is cleared in
// either pass; otherwise only the read pass changes it. Ticking the box with current = 0 gives
// current = 1 and changed = 1, which makes the browser's turn in the write pass build the
// document.
void biProcessPage::OnShowInfoState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const bool available = owner && owner->TermDetailsAvailable();
  const DWORD before = current;
  if (!available) {
    current &= ~1u;
  } else if (!(ui->flags & CMDUI_WRITE)) {
    current = ui->GetCheck() ? current | 1u : current & ~1u;
  }
  if (ui->flags & CMDUI_WRITE) {
    ui->SetCheck(current & 1);
    ui->Enable(available);
  }
  changed |= before ^ current;
}

void biProcessPage::OnShowInfo(WPARAM *, LPARAM *) {
  if (owner && owner->TermDetailsAvailable()) UpdateState();
}

void biProcessPage::OnBrowserState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!(ui->flags & CMDUI_WRITE)) return;
  // While the information is hidden no document is written, and the changed bit stays set until it
  // is shown again.
  if (!(current & 1)) {
    if (browserWindow) ShowWindow(browserWindow, SW_HIDE);
    return;
  }
  if (browserWindow) ShowWindow(browserWindow, SW_SHOWNOACTIVATE);
  if (!(changed & 1)) return;
  // Later passes then only show the window and do not write the document again. As the bit goes
  // before the build, a failed build is not repeated until something marks the switch as changed
  // again.
  changed &= ~1u;
  CWaitCursorC wait(hwnd);
  std::u16string address = BuildDocument();
  Navigate(address.c_str());
}

// ---- the source-to-target pane -----------------------------------------------------------------------

IProcessPageInit *iProcessPage::Make(IUnknown *previous, bool inverse) {
  iProcessPage *old = nullptr;
  if (previous && SUCCEEDED(previous->QueryInterface(IID_iProcessPage, reinterpret_cast<void **>(&old))) && old) {
    // Two references are held at this point, the caller's and the one from the query. Reuse gives
    // up the first and returns the second; otherwise the query's is dropped below.
    const bool free = old->Nop() == S_OK;
    if (free) {
      old->Reset();
      previous->Release();  // the caller's reference; the query's goes back
      return static_cast<IProcessPageInit *>(old);
    }
    old->Release();
  }
  // The new pane is made while the old one is still alive, because its constructor copies the old
  // one's switches.
  iProcessPage *made = inverse ? new (std::nothrow) iProcessPageInv(previous) : new (std::nothrow) iProcessPage(previous);
  IProcessPageInit *init = nullptr;
  // ReleasePane closes the old pane and gives up the caller's reference, the following Release the
  // query's. This happens even if the new pane could not be allocated, so the caller must not use
  // the previous pointer afterwards.
  if (previous && SUCCEEDED(previous->QueryInterface(IID_IProcessPageInit, reinterpret_cast<void **>(&init))) && init) {
    init->ReleasePane();  // its own reference
    init->Release();
  }
  return made ? static_cast<IProcessPageInit *>(made) : nullptr;
}

HRESULT iProcessPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The base is asked first, and only ids it refuses are compared with the interfaces added by
  // this class.
  HRESULT hr = biProcessPage::QueryInterface(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  if (IsEqualGuid(riid, IID_iProcessPage)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IEnumSuggest)) return Hand(static_cast<IEnumSuggest *>(this), ppv);
  if (IsEqualGuid(riid, IID_IPersist)) return Hand(static_cast<IPersist *>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Only the finding's id, lists and term are forgotten. The two side texts, the marked part and the
// replacement stay until SetSegment sets them anew.
void iProcessPage::ClearSegment() {
  errorId = -1;
  suggestions.clear();
  others.clear();
  comments.clear();
  hasTerm = false;
  termText.clear();
}

// Copies the finding's strings into the page, so the caller may free them afterwards. A null
// string is taken as empty.
HRESULT iProcessPage::SetSegment(const TERM_PANE_SEGMENT *segment) {
  if (!segment) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    marked.clear();
    replacement.clear();
    optional.clear();
    optionalPosition = optionalLength = 0;
    optionalFlags = 0;
    if (segment->hasOptional) {
      optional = segment->optional ? segment->optional : u"";
      optionalPosition = segment->optionalPosition;
      optionalLength = segment->optionalLength;
      optionalFlags = segment->optionalFlags;
    }
    const std::u16string source = segment->source ? segment->source : u"";
    const std::u16string target = segment->target ? segment->target : u"";
    // The offsets are checked before cutting. In a source of 12 characters, 4 to 9 gives substr(4,
    // 5), while an end of 13 leaves marked empty. The inverse pane marks nothing.
    if (!IsInverse() && (segment->errorFlags & 2) && segment->errorStart >= 0 &&
        segment->errorEnd >= segment->errorStart && static_cast<size_t>(segment->errorEnd) <= source.size())
      marked = source.substr(static_cast<size_t>(segment->errorStart),
                             static_cast<size_t>(segment->errorEnd - segment->errorStart));
    suggestions = CopyTexts(segment->suggestions, segment->suggestionCount);
    others = CopyTexts(segment->others, segment->otherCount);
    comments = CopyTexts(segment->comments, segment->commentCount);
    errorId = segment->errorId;
    // The inverse pane swaps the texts here once, so the edit commands can use the two sides
    // without asking for the direction.
    sourceSide = IsInverse() ? target : source;
    targetSide = IsInverse() ? source : target;
    hasTerm = segment->term != nullptr;
    if (hasTerm) {
      term = *segment->term;
      // The copied term still holds the caller's text pointer, so the text itself is kept
      // separately and BuildDocument uses that copy.
      termText = term.text ? term.text : u"";
    } else {
      termText.clear();
    }
    bool found = false;
    const ERROR_INFO *error = segment->error;
    // The size is tested before the segment field is read, so a shorter structure is not searched
    // further. The segment must match too, so that no other finding's replacement is looked up.
    if (error && error->size >= 192 && error->segment == errorId && owner) {
      IErrorList *list = nullptr;
      if (SUCCEEDED(QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&list))) && list) {
        REPLACEMENT lookup{};
        lookup.size = sizeof lookup;
        lookup.kind = REPLACE_TARGET;
        lookup.segment = errorId;
        lookup.key3 = IsInverse() ? 1 : 0;
        lookup.keyId = CLSID_QVTermCheck;
        if (list->FindReplacement(&lookup) == S_OK && lookup.text) {
          // Copied before the list is released.
          replacement = lookup.text;
          found = true;
        }
        list->Release();
      }
    }
    // Blanks the old finding's page unless a replacement was found. The update below builds a new
    // document only if the switch is marked as changed, which Reset does, so a reused pane is
    // reset before its next finding.
    if (!found) Navigate(kBlank);
    if (hwnd) UpdateState();
    return S_OK;
  });
}

HRESULT iProcessPage::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = static_cast<ULONG>(suggestions.size());
  // An empty list is no error: the count is 0 and the answer S_FALSE.
  return suggestions.empty() ? S_FALSE : S_OK;
}

HRESULT iProcessPage::GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  if (index >= suggestions.size()) return 1413;
  int length = 0;
  return AllocStringCopy(text, &length, allocator, suggestions[index].c_str(),
                         static_cast<int>(suggestions[index].size()));
}

HRESULT iProcessPage::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iProcessPage;
  return S_OK;
}

HRESULT iProcessPageInv::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iProcessPageInv;
  return S_OK;
}

// The owner must be set; the click handlers test it before they call this or EditLearningClicked.
void iProcessPage::EditTermsClicked() {
  owner->EditTerms(hwnd, sourceSide.c_str(), targetSide.c_str());
}

void iProcessPage::EditLearningClicked() { owner->EditLearning(hwnd, sourceSide.c_str()); }

std::u16string iProcessPage::BuildDocument() {
  TermViewRequest request;
  const WCHAR *item = termText.c_str();
  // This local hides the switch word of the same name. It and the list below only point into
  // termText and others, which must not change until the document is written.
  _TERMITEM current{item, term.pair, term.flags};
  std::vector<const WCHAR *> texts;
  for (const std::u16string &t : others) texts.push_back(t.c_str());
  if (hasTerm) {
    request.items = &current;
    request.itemCount = 1;
  }
  request.others = texts.data();
  request.otherCount = static_cast<UINT>(texts.size());
  request.flags = IsInverse() ? 1 : 0;
  return MakeTermViewDocument(request);
}

// Keeps one document at a time and answers its address, or the blank page if any step fails. The
// request is changed: the filter fetched into info is released and cleared before returning.
std::u16string iProcessPage::MakeTermViewDocument(TermViewRequest &request) {
  // The name is the same each time, so the old file must go before CreateNew can make the next.
  DeleteTermViewFile();
  const std::u16string &where = Folder();
  if (where.empty()) return kBlank;
  const std::u16string path = where + u"/" + kDocumentName;
  auto *stream = new (std::nothrow) iStreamFile(nullptr, false);
  if (!stream) return kBlank;
  // Made new in the page's own folder: nothing of that name is followed or replaced.
  if (stream->CreateNew(path.c_str(), GENERIC_WRITE, 0) != 0) {
    stream->Release();
    return kBlank;
  }
  // Noted as soon as the file exists, so a failed write below can still delete it.
  documentPath = path;
  if (owner && request.itemCount && FAILED(owner->GetTermViewFilter(&request.info, request.items, request.itemCount)))
    request.info = nullptr;
  std::vector<BYTE> bytes = LoadHtmlTemplate(ModuleOf(), 100);
  HRESULT hr = WriteTermViewPage(100, bytes.data(), static_cast<UINT>(bytes.size()), stream, request);
  if (request.info) request.info->Release(), request.info = nullptr;
  // A failed Close counts as a failed write, since the file may then be incomplete. The stream is
  // closed and released before the file is deleted or its address handed to the browser.
  if (FAILED(stream->Close())) hr = E_FAIL;
  stream->Release();
  if (FAILED(hr)) {
    DeleteTermViewFile();
    return kBlank;
  }
  return u"file:///" + path;
}
