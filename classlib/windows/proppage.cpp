/*
 * Runs a dialog as a settings page inside a host's frame and moves its values between an XML
 * element and the controls. SetHost and SetObjects supply the surroundings, LoadValues fills the
 * page's values through a hook of the derived page, and SaveValues writes them back through
 * another. The flags in pageFlags tie this to the window's life: PPF_LOADED allows saving,
 * PPF_FILLED says the controls hold values still to be read back, and PPF_DIRTY makes Apply store.
 * Controls are read before the page is hidden or destroyed, so the values outlive the window.
 * Anchored controls are placed from their position at the design size, which is measured from the
 * template or recorded when the dialog starts.
 */
#include "windows/proppage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "interfaces/helpsystem.h"
#include "interfaces/profile.h"
#include "objects/profile.h"
#include "windows/dlgtemplate.h"
#include "windows/pagetitle.h"

// The copy includes the terminator, so "abc" takes 8 bytes. It is null when memory runs out;
// otherwise the receiver frees it with CoTaskMemFree, as FreePropPageInfo does.
WCHAR *TaskCopy(const WCHAR *text) {
  size_t bytes = (lstrlenW(text) + 1) * sizeof(WCHAR);
  WCHAR *copy = static_cast<WCHAR *>(CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

namespace {

// The window's whole text, grown by 256 characters while it fills the buffer.
std::u16string WindowText(HWND window) {
  std::u16string text(256, u'\0');
  for (;;) {
    int n = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // GetWindowTextW copies at most size - 1 characters, so 255 in the first buffer of 256 may
    // mean a cut text and leads to another try with 512. A result of 0, from an empty text or a
    // failure, gives an empty string.
    if (n < static_cast<int>(text.size()) - 1) {
      text.resize(n > 0 ? n : 0);
      return text;
    }
    text.resize(text.size() + 256);
  }
}

void TranslateWindowText(HWND window, const WCHAR *group, ITranslateStringW *translator) {
  std::u16string text = WindowText(window);
  const WCHAR *translation = nullptr;
  // Only S_OK with a string counts as a translation; after S_FALSE or a failure the window keeps
  // its text.
  if (translator->Translate(text.c_str(), group, &translation) == S_OK && translation)
    SetWindowTextW(window, translation);
}

void WalkChildren(HWND dialog, const WCHAR *group, ITranslateStringW *translator);

void TranslateNestedDialog(HWND dialog, const WCHAR *group, ITranslateStringW *translator) {
  TranslateWindowText(dialog, group, translator);
  // Children are walked only when the nested dialog has WS_EX_CONTROLPARENT. InitPage clears that
  // style from a non-modal page, so a walk from outside changes such a page's own text but not its
  // controls, which the page translates itself.
  if (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) WalkChildren(dialog, group, translator);
}

// Compares without regard to case by raising a to z in name only, so wanted must be given in
// capitals: "Static" matches u"STATIC". The last comparison holds only when both strings end
// together, which keeps "StaticEx" from matching.
bool ClassIs(const WCHAR *name, const WCHAR *wanted) {
  for (; *name && *wanted; ++name, ++wanted) {
    WCHAR a = *name >= u'a' && *name <= u'z' ? *name - 32 : *name;
    if (a != *wanted) return false;
  }
  return *name == *wanted;
}

// Visits direct children. Classes other than these three, such as edit fields and lists, are
// passed over, so their contents are never sent to the translator.
void WalkChildren(HWND dialog, const WCHAR *group, ITranslateStringW *translator) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(child, name, 64);
    if (ClassIs(name, u"STATIC") || ClassIs(name, u"BUTTON"))
      TranslateWindowText(child, group, translator);
    else if (ClassIs(name, u"#32770"))
      TranslateNestedDialog(child, group, translator);
  }
}

}  // namespace

// Resetting the structure after freeing makes a second call harmless, and cb is set again because
// GetPageInfo rejects a structure whose cb is too small.
void FreePropPageInfo(PROPPAGEINFO *info) {
  if (!info) return;
  if (info->pszTitle) CoTaskMemFree(info->pszTitle);
  if (info->pszDocString) CoTaskMemFree(info->pszDocString);
  if (info->pszHelpFile) CoTaskMemFree(info->pszHelpFile);
  *info = PROPPAGEINFO{};
  info->cb = sizeof(PROPPAGEINFO);
}

// Answers 0 to every message, which leaves all of them to the default dialog handling while a
// template is being measured.
static INT_PTR CALLBACK MeasuringDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Builds the dialog for real and reads its size in pixels, since template units depend on the
// font. The size stays 0 by 0 when the template is null or a window cannot be created.
SIZE *MeasureDialogTemplate(const DLGTEMPLATE *dialogTemplate, SIZE *size, bool client) {
  *size = SIZE{0, 0};
  if (!dialogTemplate) return size;
  // A template with the WS_CHILD style cannot be created without a parent, so this window, which
  // is not made visible, stands in as parent or owner.
  HWND helper = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  HWND dialog = helper ? CreateDialogIndirectParamW(nullptr, dialogTemplate, helper, MeasuringDialogProc, 0) : nullptr;
  if (dialog) {
    RECT r{};
    if (client)
      GetClientRect(dialog, &r);
    else
      ::GetWindowRect(dialog, &r);
    *size = SIZE{r.right - r.left, r.bottom - r.top};
    DestroyWindow(dialog);
  }
  if (helper) DestroyWindow(helper);
  return size;
}

// The outermost dialog's children are walked whatever its styles are, unlike those of a nested
// dialog.
void WalkDialogControls(HWND dialog, const WCHAR *group, ITranslateStringW *translator) {
  if (!dialog || !translator) return;
  TranslateWindowText(dialog, group, translator);
  WalkChildren(dialog, group, translator);
}

// Returns the mode from before the call, so a caller can tell whether it changed. A mode of 100 is
// kept and the profile is not asked; the mode also stays when there is no host, no profile or no
// stored value.
DWORD RefreshUserMode(DWORD *mode, IUnknown *host) {
  DWORD previous = *mode;
  if (!host || *mode == 100) return previous;
  IProfileW *profile = nullptr;
  if (QueryHostProfile(host, &profile) == S_OK && profile) {
    DWORD value = 0;
    if (profile->GetValue(QVPROF_USERMODE, &value, sizeof value) == S_OK) *mode = value;
    profile->Release();
  }
  return previous;
}

// ---- tbiPropertyPage ---------------------------------------------------------------

template <class D>
MessageMap tbiPropertyPage<D>::map_{};
// One table for each base class D. WM_INITDIALOG and WM_CREATE lead to a handler that does nothing
// here, while the page's set-up is in OnInitDialog.
template <class D>
MessageMapEntry tbiPropertyPage<D>::entries_[9] = {
    MapEntry(WM_SIZE, &tbiPropertyPage<D>::OnSize),
    MapEntry(WM_GETMINMAXINFO, &tbiPropertyPage<D>::HandleGetMinMaxInfo),
    MapEntry(WM_INITDIALOG, &bWnd::NoOp),
    MapEntry(WM_CREATE, &bWnd::NoOp),
    MapEntry(WM_DESTROY, &tbiPropertyPage<D>::OnDestroy),
    MapEntry(WM_CTLCOLORDLG, &tbiPropertyPage<D>::OnCtlColorDlg),
    MapEntry(WM_CTLCOLORSTATIC, &tbiPropertyPage<D>::OnCtlColorStatic),
    MapEntry(WM_PRINTCLIENT, &tbiPropertyPage<D>::OnPrintClient),
    MapEntry(kObjectIdentityPlaceholder, &tbiPropertyPage<D>::OnObjectIdentity),
};

// OnNcDestroy clears the font and accelerator handles it deletes, so only those not already freed
// with a window are left for here.
template <class D>
tbiPropertyPage<D>::~tbiPropertyPage() {
  ReleaseObjects();
  if (host) host->Release();
  if (pageSite) pageSite->Release();
  if (boldFont) DeleteObject(boldFont);
  if (accelerators) DestroyAcceleratorTable(accelerators);
}

template <class D>
void tbiPropertyPage<D>::ReleaseObjects() {
  for (UINT i = 0; i < objects.Count(); ++i)
    if (objects[i]) objects[i]->Release();
  objects.RemoveAll();
}

// The pointers handed out for this page get one AddRef at the end. The page title is a separate
// object, so that branch returns before it. IPersist is not answered here, though GetPageInfo asks
// for it: a page that wants a help topic found by its class has to add it.
template <class D>
HRESULT tbiPropertyPage<D>::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    *ppv = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow))
    *ppv = static_cast<IOleWindow *>(this);
  else if (IsEqualGuid(riid, IID_IPageTitle))
    return CreatePageTitle(static_cast<vPropertyPage *>(this), ppv);
  else
    return E_NOINTERFACE;
  static_cast<IPropertyPage *>(this)->AddRef();
  return S_OK;
}

// ---- IPropertyPage ----

template <class D>
HRESULT tbiPropertyPage<D>::SetPageSite(IPropertyPageSite *site) {
  // The new site gets its reference before the old one is released, so setting the same site again
  // cannot destroy it. Null just drops the old site.
  if (site) site->AddRef();
  if (pageSite) pageSite->Release();
  pageSite = site;
  return S_OK;
}

// A modal call runs the whole dialog before it returns, ignores rect and gives S_FALSE for any end
// but IDOK. Otherwise a living window is reused and parent matters only when a new one is created.
template <class D>
HRESULT tbiPropertyPage<D>::Activate(HWND parent, LPCRECT rect, BOOL modal) {
  RefreshUserMode(&userMode, host);
  if (modal) return DoModal(parent) == IDOK ? S_OK : S_FALSE;
  if (!hwnd || !IsWindow(hwnd)) {
    if (!Create(parent)) return E_FAIL;
  }
  if (rect) {
    SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOZORDER | SWP_NOSENDCHANGING);
    // WM_SIZE comes only when the size changes, so the anchored controls are placed here as well
    // for a rectangle of the same size.
    ResizeItems(rect->right - rect->left, rect->bottom - rect->top);
  }
  return S_OK;
}

// Destroying the window sends WM_DESTROY, and OnDestroy then reads the controls back. The loaded
// values, the host and the held objects stay, so Activate can create the window again.
template <class D>
HRESULT tbiPropertyPage<D>::Deactivate() {
  if (hwnd && IsWindow(hwnd)) {
    if (dialogFlags & DLGF_MODAL)
      this->EndModal(hwnd, 0);
    else
      DestroyWindow(hwnd);
  }
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  if (info->cb < sizeof(PROPPAGEINFO)) return E_INVALIDARG;
  // Has to come before designWidth and designHeight are used, because the page may be asked about
  // itself before it has a window.
  MeasureDesignSize();
  WCHAR text[1028] = {};
  DWORD helpContext = 0;
  GetTitle(text, 1028, &helpContext);
  info->pszTitle = TaskCopy(text);
  info->size = SIZE{designWidth, designHeight};
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  // The buffer still holds the title, which must not be taken for a help file.
  text[0] = 0;
  if (GetHelpFile(text, 1028) > 0 && text[0]) {
    info->pszHelpFile = TaskCopy(text);
  } else {
    IPersist *persist = nullptr;
    IHelpSystem *help = nullptr;
    CLSID clsid{};
    // The steps stop at the first failure, possibly with persist already held; that is why both
    // pointers are released after the block and not inside it.
    if (SUCCEEDED(static_cast<IPropertyPage *>(this)->QueryInterface(IID_IPersist,
                                                                    reinterpret_cast<void **>(&persist))) &&
        persist && SUCCEEDED(persist->GetClassID(&clsid)) &&
        SUCCEEDED(QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&help))) && help) {
      WCHAR clsidText[48] = {};
      StringFromGUID2(clsid, clsidText, 48);
      WCHAR topic[1028] = {};
      ULONG size = 1028;
      if (help->GetHelpURL(0, clsidText, topic, &size) == S_OK && topic[0]) info->pszHelpFile = TaskCopy(topic);
    }
    if (help) help->Release();
    if (persist) persist->Release();
  }
  info->dwHelpContext = helpContext;
  return S_OK;
}

// The new objects get their references before the old ones are released, so an object in both sets
// survives. Null entries are skipped, and a count of 0 or a null array leaves the page without
// objects.
template <class D>
HRESULT tbiPropertyPage<D>::SetObjects(ULONG count, IUnknown **given) {
  tArr<IUnknown *> kept;
  for (ULONG i = 0; given && i < count; ++i) {
    if (!given[i]) continue;
    given[i]->AddRef();
    kept.Add(given[i]);
  }
  ReleaseObjects();
  for (UINT i = 0; i < kept.Count(); ++i) objects.Add(kept[i]);
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::Show(UINT command) {
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  if (command == SW_HIDE) {
    // Reading back clears PPF_FILLED and PPF_ACTIVATED, so the next Show fills the controls again
    // and calls OnActivated again.
    ReadBack();
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOSENDCHANGING);
    return S_OK;
  }
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // The page sits inside a frame and loses its own border and caption; SWP_FRAMECHANGED below
  // makes the system apply the new style.
  SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_CONTROL));
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                   SWP_NOSENDCHANGING);
  // A window that has just been set up was filled by FinishInit, so its first Show normally skips
  // this.
  if (!(pageFlags & PPF_FILLED)) {
    FillControls(hwnd);
    pageFlags |= PPF_FILLED;
  }
  if (!(pageFlags & PPF_ACTIVATED)) {
    pageFlags |= PPF_ACTIVATED;
    OnActivated(hwnd);
  }
  CompactResizeItems();
  return S_OK;
}

// Places the page and its anchored controls. The overload taking RECT * only places the window and
// leaves the controls to WM_SIZE and OnSize.
template <class D>
HRESULT tbiPropertyPage<D>::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOZORDER | SWP_NOSENDCHANGING);
  ResizeItems(rect->right - rect->left, rect->bottom - rect->top);
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::IsPageDirty() { return pageFlags & PPF_DIRTY ? S_OK : S_FALSE; }

template <class D>
HRESULT tbiPropertyPage<D>::Apply() {
  // A page without changes stores nothing. The flag is cleared after StoreValues, so a change
  // marked while the controls are read does not leave the page dirty.
  if (pageFlags & PPF_DIRTY) {
    StoreValues(hwnd);
    pageFlags &= ~PPF_DIRTY;
  }
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::Help(LPCOLESTR) { return E_NOTIMPL; }

template <class D>
HRESULT tbiPropertyPage<D>::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  // Enter and Escape are refused even if the accelerator table contains them, so the caller can
  // use them for the frame's buttons.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return S_FALSE;
  if (accelerators && hwnd && TranslateAcceleratorW(hwnd, accelerators, msg)) return S_OK;
  return S_FALSE;
}

// ---- IPropertyValidate ----

template <class D>
HRESULT tbiPropertyPage<D>::Validate() { return S_OK; }
template <class D>
HRESULT tbiPropertyPage<D>::GetHint(WCHAR **) { return E_NOTIMPL; }

// Runs use with the settings document and the page's element among the held objects;
// E_FAIL without either.
template <class D>
template <class Use>
HRESULT tbiPropertyPage<D>::WithSettings(Use use) {
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *element = nullptr;
  // The two may come from different held objects. Their references last only while use runs, so
  // use must add its own to anything it keeps.
  QueryObjects(IID_IQVXmlDocument, reinterpret_cast<void **>(&document));
  QueryObjects(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
  HRESULT hr = E_FAIL;
  if (document && element) {
    use(document, element);
    hr = S_OK;
  }
  if (element) element->Release();
  if (document) document->Release();
  return hr;
}

// Loaded values are clean, unless the load hook itself marked them changed (a page whose
// stored values were adjusted while loading); filling the controls marks nothing.
template <class D>
HRESULT tbiPropertyPage<D>::LoadValues() {
  // Done here as well as in LoadFrom, so that the page is also clean when WithSettings finds no
  // document or element.
  pageFlags &= ~PPF_DIRTY;
  return WithSettings([this](IQVXmlDocument *document, IQVXmlNode *element) { LoadFrom(document, element); });
}

template <class D>
void tbiPropertyPage<D>::LoadFrom(IQVXmlDocument *document, IQVXmlNode *element) {
  pageFlags &= ~PPF_DIRTY;
  OnLoadValues(document, element);
  // Taken before FillControls, because setting control texts can send change notifications that
  // mark the page; the last line of this method then drops such marks.
  bool markedByHook = (pageFlags & PPF_DIRTY) != 0;
  pageFlags |= PPF_LOADED;
  if (hwnd && IsWindow(hwnd)) {
    FillControls(hwnd);
    pageFlags |= PPF_FILLED;
  }
  pageFlags = markedByHook ? pageFlags | PPF_DIRTY : pageFlags & ~PPF_DIRTY;
}

// S_OK from WithSettings says only that both objects were found, so a failure while writing is
// reported through valuesFailure, which is reset first.
template <class D>
HRESULT tbiPropertyPage<D>::SaveValues() {
  valuesFailure = S_OK;
  const HRESULT hr = WithSettings([this](IQVXmlDocument *document, IQVXmlNode *element) {
    ReadBack();
    // The controls are read before the hook writes the values. A page that was never loaded skips
    // the hook, so its initial values do not overwrite the stored ones.
    if (pageFlags & PPF_LOADED) OnSaveValues(document, element);
  });
  return FAILED(hr) ? hr : valuesFailure;
}

// ---- IHostDepends ----

template <class D>
HRESULT tbiPropertyPage<D>::SetHost(IUnknown *newHost) {
  if (newHost == host) return S_FALSE;
  if (newHost) newHost->AddRef();
  if (host) host->Release();
  host = newHost;
  this->QueryDrawFrame(host);
  RefreshUserMode(&userMode, host);
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  // The leading colons pick the free function; without them this method would be found instead.
  return ::QueryHostInterface(host, riid, ppv);
}

// ---- IExtractIconW, IWindow, IOleWindow ----

template <class D>
HRESULT tbiPropertyPage<D>::GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) { return E_NOTIMPL; }
template <class D>
HRESULT tbiPropertyPage<D>::Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) { return E_NOTIMPL; }

// A window that has been destroyed is reported as null with S_FALSE, so a stale handle is not
// passed out.
template <class D>
HRESULT tbiPropertyPage<D>::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd && IsWindow(hwnd) ? hwnd : nullptr;
  return *window ? S_OK : S_FALSE;
}

template <class D>
HRESULT tbiPropertyPage<D>::Create() { return E_FAIL; }

template <class D>
HRESULT tbiPropertyPage<D>::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd) || !::GetWindowRect(hwnd, rect)) return E_FAIL;
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOZORDER | SWP_NOSENDCHANGING);
  return S_OK;
}

template <class D>
HRESULT tbiPropertyPage<D>::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// ---- window life ----

template <class D>
void tbiPropertyPage<D>::OnInitDialog() {
  InitPage();
  FinishInit();
}

template <class D>
void tbiPropertyPage<D>::InitPage() {
  // A page embedded in a frame drops DS_CONTROL and WS_EX_CONTROLPARENT; a modal one keeps its
  // styles. SWP_FRAMECHANGED is needed for the change to take effect.
  if (!(pageFlags & PPF_MODAL)) {
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE), exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    bool changed = (style & DS_CONTROL) || (exStyle & WS_EX_CONTROLPARENT);
    if (changed) {
      SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(DS_CONTROL));
      SetWindowLongPtrW(hwnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    }
  }
  D::OnInitDialog();
  // Runs before the loop over the # marks, so the translator sees a text with its mark, and a
  // translation needs the mark as well to be shown in bold.
  TranslateControlTexts();
  RefreshUserMode(&userMode, host);
  RecordDesignSize();
  // A font left from earlier is dropped, so that GetBoldFont derives a new one from the font this
  // window uses.
  if (boldFont) {
    DeleteObject(boldFont);
    boldFont = nullptr;
  }
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    std::u16string text = WindowText(child);
    // A leading # asks for bold: "#General" becomes "General" in the bold font. A lone "#" is left
    // as it is.
    if (text.size() > 1 && text[0] == u'#') {
      SetWindowTextW(child, text.c_str() + 1);
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetBoldFont()), TRUE);
    }
  }
}

// Sets PPF_FILLED after filling, which allows ReadBack to take the values from the controls later.
template <class D>
void tbiPropertyPage<D>::FinishInit() {
  FillControls(hwnd);
  pageFlags |= PPF_FILLED;
}

// One object, made at the first call and shared by all pages; it is returned by reference, so a
// change affects every later translation.
PageBuildSettings &PageSettings() {
  static PageBuildSettings settings;
  return settings;
}

template <class D>
void tbiPropertyPage<D>::TranslateControlTexts() { TranslateTexts(hwnd); }

template <class D>
void tbiPropertyPage<D>::TranslateTexts(HWND window) {
  if (!window || !host || !PageSettings().translateControlTexts) return;
  ITranslateStringW *translator = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) && translator) {
    WalkDialogControls(window, translationGroup, translator);
    translator->Release();
  }
}

// Replaces a size measured from the template with that of the real window. It also empties
// resizeItems, so controls must be added after this point of InitPage; ones added in
// D::OnInitDialog are lost.
template <class D>
void tbiPropertyPage<D>::RecordDesignSize() {
  RECT client{};
  GetClientRect(hwnd, &client);
  designWidth = client.right - client.left;
  designHeight = client.bottom - client.top;
  pageFlags |= PPF_DESIGNSIZE;
  resizeItems.RemoveAll();
}

// The controls still exist here, no longer at WM_NCDESTROY: their values are read back now.
template <class D>
void tbiPropertyPage<D>::OnDestroy(WPARAM *, LPARAM *) { ReadBack(); }

// After OnDestroy the read-back usually finds PPF_FILLED cleared and does nothing. The accelerator
// table goes with the window, so a page that is created again has to set it again.
template <class D>
void tbiPropertyPage<D>::OnNcDestroy() {
  ReadBack();
  resizeItems.RemoveAll();
  if (boldFont) {
    DeleteObject(boldFont);
    boldFont = nullptr;
  }
  if (accelerators) {
    DestroyAcceleratorTable(accelerators);
    accelerators = nullptr;
  }
  focusControl = nullptr;
  D::OnNcDestroy();
}

template <class D>
void tbiPropertyPage<D>::ReadBack() {
  if (!(pageFlags & PPF_FILLED)) return;
  // Cleared before the controls are read, so a call back into ReadBack or SaveValues from
  // ReadControls does not start a second read.
  pageFlags &= ~PPF_FILLED;
  if (hwnd && IsWindow(hwnd)) ReadControls(hwnd);
  pageFlags &= ~PPF_ACTIVATED;
}

template <class D>
void tbiPropertyPage<D>::StoreValues(HWND window) {
  // The direct read is needed because SaveValues reads only while PPF_FILLED is set, and clears
  // it. Without this line a second Apply, with no filling in between, would store the earlier
  // values.
  ReadControls(window);
  SaveValues();
}

// Finds the room for the page between the frame's other children. In a client area 400 high the
// middle is 200: a button with its top at 360 moves the bottom to 352, a header ending at 30 moves
// the top to 38, and the final inset gives 46 to 344. A child that crosses the middle changes
// nothing.
template <class D>
void tbiPropertyPage<D>::GetPageArea(HWND frame, HWND page, RECT *area) {
  GetClientRect(frame, area);
  int middle = (area->bottom - area->top) / 2;
  for (HWND child = ::GetWindow(frame, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child == page) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&r), 2);
    if (r.top > middle)
      area->bottom = r.top - 8;
    else if (r.bottom < middle)
      area->top = r.bottom + 8;
  }
  InflateRect(area, -8, -8);
}

// ---- members for derived pages ----

template <class D>
bool tbiPropertyPage<D>::CreateFromTemplate(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent) {
  // Passed along as room for a changed template; it stays alive until CreateIndirect has returned.
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = ApplyHostFontToTemplate(this, dialogTemplate, size, copy);
  return withFont && this->CreateIndirect(withFont, parent);
}

// The first object in the order of SetObjects that answers wins, and the caller releases the
// pointer.
template <class D>
HRESULT tbiPropertyPage<D>::QueryObjects(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (UINT i = 0; i < objects.Count(); ++i)
    if (objects[i] && SUCCEEDED(objects[i]->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  return E_NOINTERFACE;
}

namespace {

// One axis of the page's anchoring rule: the near and far edges follow their sides (both
// flags: each its own side; one flag: both edges that side), then a scaled edge takes its
// design position times the new extent; it never carries the opposite edge.
void AnchorAxis(LONG *lo, LONG *hi, LONG itemLo, LONG itemHi, LONG oLo, LONG oHi, LONG nLo, LONG nHi, DWORD flags,
                DWORD nearBit, DWORD farBit, DWORD nearScaled, DWORD farScaled) {
  *lo = itemLo;
  *hi = itemHi;
  // For an item at 10 to 60 and an extent growing from 200 to 300, both flags give 10 to 160, the
  // near one 10 to 60 and the far one 110 to 160. Without either flag the item stays.
  if ((flags & (nearBit | farBit)) == (nearBit | farBit)) {
    *lo += nLo - oLo;
    *hi += nHi - oHi;
  } else if (flags & nearBit) {
    *lo += nLo - oLo;
    *hi += nLo - oLo;
  } else if (flags & farBit) {
    *lo += nHi - oHi;
    *hi += nHi - oHi;
  }
  // An old extent of 0 would mean a division by zero. With the numbers above, a scaled far edge
  // becomes 60 * 300 / 200 = 90 and a scaled near edge 15. Positions are scaled from 0, which fits
  // the callers, whose rectangles start there.
  LONG oldExtent = oHi - oLo, newExtent = nHi - nLo;
  if (!oldExtent) return;
  if (flags & farScaled) *hi = MulDiv(itemHi, newExtent, oldExtent);
  if (flags & nearScaled) *lo = MulDiv(itemLo, newExtent, oldExtent);
}

}  // namespace

// The bits 1, 2, 4 and 8 anchor to the left, top, right and bottom side; 0x10, 0x20, 0x40 and 0x80
// scale the same edges. Flags of 12 thus keep a button in the lower right corner. The result is
// the flags for placing the window, which leave the z-order alone.
template <class D>
UINT tbiPropertyPage<D>::CalcItemRect(const RECT *o, const RECT *n, const RESIT *item, RECT *out) {
  AnchorAxis(&out->left, &out->right, item->rect.left, item->rect.right, o->left, o->right, n->left, n->right,
             item->flags, 1, 4, 0x10, 0x40);
  AnchorAxis(&out->top, &out->bottom, item->rect.top, item->rect.bottom, o->top, o->bottom, n->top, n->bottom,
             item->flags, 2, 8, 0x20, 0x80);
  return SWP_NOZORDER | SWP_NOOWNERZORDER;
}

template <class D>
int tbiPropertyPage<D>::AddResizeItem(HWND control, DWORD flags) {
  if (!control || !IsWindow(control) || !hwnd || !IsWindow(hwnd)) return -1;
  RESIT item{control, {}, flags};
  RECT placed{};
  ::GetWindowRect(control, &placed);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&placed), 2);
  RECT now{}, design{0, 0, designWidth, designHeight};
  GetClientRect(hwnd, &now);
  RESIT measured{control, placed, flags};
  // Runs the rule backwards, from the present size to the design size, so a control can be added
  // after the page has grown. At design width 200 and present width 300, a right-anchored control
  // at 210 to 260 is stored as 110 to 160, and ResizeItems puts it back at 210.
  CalcItemRect(&now, &design, &measured, &item.rect);
  for (UINT i = 0; i < resizeItems.Count(); ++i) {
    // Window handles have 32 significant bits, so the low halves are enough. Adding a control
    // again replaces its entry and keeps its index.
    if (static_cast<DWORD>(reinterpret_cast<UINT_PTR>(resizeItems[i].window)) ==
        static_cast<DWORD>(reinterpret_cast<UINT_PTR>(control))) {
      resizeItems[i] = item;
      return static_cast<int>(i);
    }
  }
  resizeItems.Add(item);
  return static_cast<int>(resizeItems.Count() - 1);
}

// Every position is worked out anew from the design rectangle, so rounding does not add up over
// many sizes and a size of 0 can be recovered from.
template <class D>
void tbiPropertyPage<D>::ResizeItems(int width, int height) {
  if (!resizeItems.Count()) return;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(resizeItems.Count()));
  RECT o{0, 0, designWidth, designHeight}, n{0, 0, width, height};
  for (UINT i = 0; i < resizeItems.Count() && batch; ++i) {
    const RESIT &item = resizeItems[i];
    if (!IsWindow(item.window)) continue;
    RECT r{};
    UINT flags = CalcItemRect(&o, &n, &item, &r);
    // The returned handle may differ from the one passed in and has to replace it. Null means the
    // batch has failed: the loop stops and EndDeferWindowPos is skipped.
    batch = DeferWindowPos(batch, item.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
  }
  if (batch) EndDeferWindowPos(batch);
}

template <class D>
void tbiPropertyPage<D>::CompactResizeItems() {
  // Goes backwards so that a removal does not shift entries still to be checked. Later entries do
  // move down, so indices from AddResizeItem may no longer fit after this.
  for (UINT i = resizeItems.Count(); i-- > 0;)
    if (!IsWindow(resizeItems[i].window)) resizeItems.RemoveAt(i);
}

// Four slots, 0 to 3, with one bit each to tell a stored value from an unset one: slot 2 uses bit
// 4. Reading an unset slot gives -1, just as a wrong index does, so a stored -1 cannot be told
// apart.
template <class D>
int tbiPropertyPage<D>::UserValue(int index, int value, bool set) {
  if (index < 0 || index > 3) return -1;
  if (set) {
    userValues[index] = value;
    userValuesSet |= 1u << index;
    return value;
  }
  return userValuesSet & (1u << index) ? userValues[index] : -1;
}

// Only informs the site; PPF_DIRTY, which IsPageDirty and Apply look at, is not set here.
template <class D>
void tbiPropertyPage<D>::NotifyDirty() {
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

template <class D>
void tbiPropertyPage<D>::NotifyValidate() {
  if (pageSite) pageSite->OnStatusChange(PROPPAGESTATUS_VALIDATE);
  // In the built-in modal frame the page also keeps the OK button in step, enabled only while
  // Validate answers S_OK.
  if ((pageFlags & PPF_MODAL) && (pageFlags & PPF_BUILTINFRAME) && frameWindow && IsWindow(frameWindow))
    EnableWindow(GetDlgItem(frameWindow, IDOK), Validate() == S_OK);
}

// The page owns the returned table and destroys it, so the caller must not. After a failure the
// old table is gone and the page has none.
template <class D>
HACCEL tbiPropertyPage<D>::SetAccelerators(const ACCEL *table, int count) {
  if (accelerators) DestroyAcceleratorTable(accelerators);
  accelerators = CreateAcceleratorTableW(const_cast<ACCEL *>(table), count);
  return accelerators;
}

template <class D>
void tbiPropertyPage<D>::SetFocusControl(HWND control) {
  // Remembered even when the page is hidden; the focus itself moves only while the window is
  // visible. Null forgets the control.
  focusControl = control;
  if (hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd) && control) {
    SetFocus(control);
    OnFocusMoved();
  }
}

// The bold font is made once and kept. If it cannot be made, the window's normal font is returned,
// so the caller must not delete the result in either case.
template <class D>
HFONT tbiPropertyPage<D>::GetBoldFont() {
  if (boldFont) return boldFont;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  LOGFONTW logFont{};
  if (font && GetObjectW(font, sizeof logFont, &logFont) == sizeof logFont) {
    logFont.lfWeight = FW_BOLD;
    boldFont = CreateFontIndirectW(&logFont);
  }
  return boldFont ? boldFont : font;
}

// Fixed-width numbers ask the host's draw frame for font 3 and the two variable ones for font 1.
// Other numbers, and a host without such a font, get the system's stock object.
template <class D>
HGDIOBJ tbiPropertyPage<D>::GetStockFont(int number) {
  int kind = number == OEM_FIXED_FONT || number == ANSI_FIXED_FONT || number == SYSTEM_FIXED_FONT ? 3
             : number == ANSI_VAR_FONT || number == SYSTEM_FONT                                  ? 1
                                                                                                  : 0;
  if (kind) {
    IDrawFrame *frame = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
      HGDIOBJ font = nullptr;
      HRESULT hr = frame->GetFont(static_cast<UINT>(kind), &font);
      frame->Release();
      if (SUCCEEDED(hr) && font) return font;
    }
  }
  return GetStockObject(number);
}

// Hands back text itself when there is no host, translator or translation. Unlike TranslateTexts
// it does not depend on the translateControlTexts setting.
template <class D>
const WCHAR *tbiPropertyPage<D>::TranslateString(const WCHAR *text, const WCHAR *group) {
  ITranslateStringW *translator = nullptr;
  const WCHAR *out = text;
  if (SUCCEEDED(QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) && translator) {
    const WCHAR *translation = nullptr;
    if (translator->Translate(text, group, &translation) == S_OK && translation) out = translation;
    translator->Release();
  }
  return out;
}

// Works only once: without a template the size stays 0 by 0 and is still marked as known, and a
// host set later causes no new measurement. RecordDesignSize overwrites the result when a window
// exists.
template <class D>
void tbiPropertyPage<D>::MeasureDesignSize() {
  if (pageFlags & PPF_DESIGNSIZE) return;
  designWidth = designHeight = 0;
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = dialogTemplate ? ApplyHostFontToTemplate(this, dialogTemplate, size, copy) : nullptr;
  SIZE measured{};
  MeasureDialogTemplate(withFont, &measured, true);
  designWidth = measured.cx;
  designHeight = measured.cy;
  pageFlags |= PPF_DESIGNSIZE;
}

// ---- handlers ----

template <class D>
void tbiPropertyPage<D>::OnSize(WPARAM *, LPARAM *lParam) {
  ResizeItems(static_cast<short>(LOWORD(*lParam)), static_cast<short>(HIWORD(*lParam)));
}

// When OnGetMinMaxInfo returns true its values stand; otherwise the page cannot be dragged smaller
// than its design size.
template <class D>
void tbiPropertyPage<D>::HandleGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info || OnGetMinMaxInfo(info)) return;
  info->ptMinTrackSize = POINT{designWidth, designHeight};
}

template <class D>
void tbiPropertyPage<D>::OnCtlColorDlg(WPARAM *wParam, LPARAM *) {
  HBRUSH brush = nullptr;
  if (this->PrepareCtlColor(reinterpret_cast<HDC>(*wParam), &brush))
    current.result = reinterpret_cast<LRESULT>(brush);
  else
    this->DefaultProcessing();
}

template <class D>
void tbiPropertyPage<D>::OnCtlColorStatic(WPARAM *wParam, LPARAM *lParam) {
  LRESULT ignored = 0;
  // The reply stored in ignored is not used; the brush comes from StaticCtlColor or, failing that,
  // the default processing.
  bColoredControls::CtlColor(reinterpret_cast<HDC>(*wParam), reinterpret_cast<HWND>(*lParam), &ignored);
  HBRUSH brush = nullptr;
  if (this->StaticCtlColor(reinterpret_cast<HDC>(*wParam), &brush))
    current.result = reinterpret_cast<LRESULT>(brush);
  else
    this->DefaultProcessing();
}

template <class D>
void tbiPropertyPage<D>::OnPrintClient(WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  if (this->PrintClient(reinterpret_cast<HDC>(*wParam), *lParam, &result))
    current.result = result;
  else
    this->DefaultProcessing();
}

template <class D>
void tbiPropertyPage<D>::OnObjectIdentity(WPARAM *wParam, LPARAM *lParam) {
  current.result = WritePersistIDEntry(hwnd, wParam, lParam);
}

// The member bodies are in this source file, so each base class used for pages needs its own line
// here to be linked.
template class tbiPropertyPage<bDlg>;
template class tbiPropertyPage<CTabDialog>;
