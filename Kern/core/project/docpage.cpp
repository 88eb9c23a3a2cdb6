// The documents page: its window over dialog 11001, the table's data and events, and the
// commands on the selected documents.
#include "project/docpage.h"
#include "align/aligndlg.h"
#include "objects/profile.h"
#include "windows/pageframe.h"

#include <algorithm>
#include <interfaces/language.h>
#include "coretexts.h"
#include "interfaces/drawframe.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "dialogs/filedialog.h"
#include "project/adddocs.h"
#include "project/filtersettings.h"
#include "project/folderscan.h"
#include "project/importchoice.h"
#include "project/pagelookup.h"
#include "project/projsettings.h"
#include "settings/dlgplugin.h"
#include "treelist/treelistview.h"
#include "windows/cmdui.h"
#include "windows/dropdata.h"
#include "windows/filehelpers.h"
#include "windows/waitcursor.h"

namespace {
// Text numbers looked up in the core texts. The GetString calls pass an English text along with
// the number, and IDS_PAGE_TITLE is also handed out by GetTitle as the help context.
enum : UINT {
  IDS_AUTOMATIC = 1334,
  IDS_PAGE_TITLE = 1403,
  IDS_NO_FILE = 1408,
  IDS_PAGE_HEADER = 2001,
  IDS_ADD_TITLE = 1469,
  IDS_FOLDER_TITLE = 1582,
};
// Multiple selection is the reason the commands below walk GetSelectedDocument(0), (1), (2) and so
// on until it answers -1, instead of asking for a single row.
constexpr int kTableStyle = TLVS_MULTISELECT | TLVS_MEASURE;
}  // namespace

// The table's events turned into page actions; the page clears the back pointer before it
// lets the object go.
class iPageAppSettings::tlvEvents final : public bUnk, public ITreeListEvents {
 public:
  // Holds a plain pointer without a reference, so the page must call Detach before it goes away.
  // ReleaseTable does this.
  explicit tlvEvents(iPageAppSettings *page) : page(page) {}
  // After this the events that would reach the page do nothing, so a table that still holds a
  // reference to this object cannot call into a destroyed page.
  void Detach() { page = nullptr; }

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Only the events interface is answered here. IUnknown and the rest go to bUnk, which also
    // does the reference counting.
    if (IsEqualGuid(riid, IID_ITreeListEvents)) {
      *ppv = static_cast<ITreeListEvents *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT OnUnselect(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnSelectItem(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) override {
    // The candidates belong to the row whose menu was opened last. Once the selection changes,
    // their indexes would refer to filters found for another document.
    if (page) page->ClearCandidates();
    return S_OK;
  }
  HRESULT OnMouse(ITreeListView *, unsigned message, unsigned, unsigned item) override {
    // The press of the right button is swallowed. The menu opens on its release, and the other
    // mouse messages bring the language combos and the buttons in line with the selection.
    if (!page || message == WM_RBUTTONDOWN) return S_OK;
    if (message == WM_RBUTTONUP) {
      page->ShowDocumentMenu(item);
      return S_OK;
    }
    page->SyncLanguageCombos();
    page->UpdateCommandStates();
    return S_OK;
  }
  HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT CellEvent(ITreeListView *, unsigned column, unsigned item) override {
    // The page itself checks whether the cell lies in the files column, so clicks in other columns
    // may be passed on unfiltered.
    if (page) page->ToggleActiveBox(column, item);
    return S_OK;
  }
  HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
  HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
  HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
  HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }

 private:
  iPageAppSettings *page;
};

MessageMap iPageAppSettings::map_{};
// Each entry pairs a control with a message. Commands come as WM_COMMAND, and state requests carry
// kCmdUIPlaceholder in the message's place. The first entry has no control number: it receives
// state requests in general, and OnAnyState passes on those that are not for a filter candidate.
// There are 23 initializers for 24 slots, so the last slot stays value-initialized; one more entry
// without a larger size would use it up.
MessageMapEntry iPageAppSettings::entries_[24] = {
    MapEntry(kCmdUIPlaceholder, &iPageAppSettings::OnAnyState),
    MapEntry(MessageKey(kReattach, WM_COMMAND), &iPageAppSettings::OnReattach),
    MapEntry(MessageKey(kAdd, WM_COMMAND), &iPageAppSettings::OnAdd),
    MapEntry(MessageKey(kAddFolder, WM_COMMAND), &iPageAppSettings::OnAddFolder),
    MapEntry(MessageKey(kImportSettings, WM_COMMAND), &iPageAppSettings::OnImportSettings),
    MapEntry(MessageKey(kImportSettings, kCmdUIPlaceholder), &iPageAppSettings::OnImportSettingsState),
    MapEntry(MessageKey(kLanguagePair, WM_COMMAND), &iPageAppSettings::OnAddPartners),
    MapEntry(MessageKey(kLanguagePair, kCmdUIPlaceholder), &iPageAppSettings::OnPartnerState),
    MapEntry(MessageKey(kRemove, WM_COMMAND), &iPageAppSettings::OnRemove),
    MapEntry(MessageKey(kRemove, kCmdUIPlaceholder), &iPageAppSettings::OnRemoveState),
    MapEntry(MessageKey(kActivate, WM_COMMAND), &iPageAppSettings::OnActivate),
    MapEntry(MessageKey(kActivate, kCmdUIPlaceholder), &iPageAppSettings::OnFlagState),
    MapEntry(MessageKey(kReference, WM_COMMAND), &iPageAppSettings::OnReference),
    MapEntry(MessageKey(kReference, kCmdUIPlaceholder), &iPageAppSettings::OnFlagState),
    MapEntry(MessageKey(kHeader, kCmdUIPlaceholder), &iPageAppSettings::OnHeaderState),
    MapEntry(MessageKey(kFolders, WM_COMMAND), &iPageAppSettings::OnFolders),
    MapEntry(MessageKey(kFolders, kCmdUIPlaceholder), &iPageAppSettings::OnFirstFileState),
    MapEntry(MessageKey(kRecognize, WM_COMMAND), &iPageAppSettings::OnRecognize),
    MapEntry(MessageKey(kRecognize, kCmdUIPlaceholder), &iPageAppSettings::OnFirstFileState),
    MapEntry(MessageKey(kSourceCombo, WM_NOTIFY), &iPageAppSettings::OnLanguageCombo),
    MapEntry(MessageKey(kTargetCombo, WM_NOTIFY), &iPageAppSettings::OnLanguageCombo),
    MapEntry(MessageKey(kReattach, kCmdUIPlaceholder), &iPageAppSettings::OnFirstFileState),
    MapEntry(MessageKey(kAlignment, WM_COMMAND), &iPageAppSettings::OnAlignment),
};

// Works on documents owned by the caller. Both the page and its table keep referring to them, so
// they must outlive the page.
iPageAppSettings::iPageAppSettings(ProjectDocuments &documents)
    : biPagePlugins(), documents(documents), table(documents), header(&CoreTexts()) {
  LinkMessageMap(map_, entries_);
}

// Makes a page with documents of its own, as NewInstance needs for scripts. The reference is bound
// to *ownDocuments, so the class has to declare ownDocuments before documents, and documents
// before table: members are initialized in the order of declaration.
iPageAppSettings::iPageAppSettings()
    : biPagePlugins(),
      ownDocuments(std::make_unique<ProjectDocuments>()),
      documents(*ownDocuments),
      table(documents),
      header(&CoreTexts()) {
  LinkMessageMap(map_, entries_);
}

// The table goes first, because its view calls back into this object for data. ReleaseTable and
// ClearCandidates have usually run in OnNcDestroy already and can run again; a page that never had
// a window gets here without them.
iPageAppSettings::~iPageAppSettings() {
  ReleaseTable();
  ClearCandidates();
  if (images) ImageList_Destroy(images);
}

HRESULT iPageAppSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Several bases lead to IUnknown, so one fixed path through IPropertyPage is used. COM compares
  // objects by this pointer and needs the same answer at each call.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListEvents)) {
    // The events are a separate object with its own reference count. Its QueryInterface adds the
    // reference there, so this branch returns before the AddRef of the page below. Before
    // CreateTable has run there is no such object.
    if (!events) return E_NOINTERFACE;
    return events->QueryInterface(riid, ppv);
  } else if (IsEqualGuid(riid, IID_IPreparePack)) {
    *ppv = static_cast<IPreparePack *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumLanguages)) {
    *ppv = static_cast<IEnumLanguages *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumProjectFiles)) {
    *ppv = static_cast<IEnumProjectFiles *>(this);
  } else if (IsEqualGuid(riid, IID_IDrawFrame)) {
    // Passed on to the host, whose answer already carries its own reference. Falling through to
    // AddRef would count a reference on the page that nobody gives back.
    return host ? QueryHostDependsInterface(host, riid, ppv) : E_NOINTERFACE;
  } else if (IsEqualGuid(riid, IID_IPropertyValidateWizard)) {
    *ppv = static_cast<IPropertyValidateWizard *>(this);  // the first page of the new-project wizard
  } else {
    // The two bases are asked in turn, and the second only on E_NOINTERFACE. Any other result, a
    // success included, is returned as it is, with the reference already counted by the base.
    HRESULT hr = biPagePlugins::QueryInterface(riid, ppv);
    return hr == E_NOINTERFACE ? bDispatch::QueryInterface(riid, ppv) : hr;
  }
  AddRef();
  return S_OK;
}

// ---- scripting ----

HRESULT iPageAppSettings::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return GetMemberDispID(name, grfdex, id);
}

HRESULT iPageAppSettings::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                   EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&] {
    HRESULT hr = InvokeMember(id, params, result);
    // The page's own members are tried first. Only an unknown member number reaches bDispatch,
    // while an error raised by a known member goes back to the script unchanged.
    return hr == DISP_E_MEMBERNOTFOUND ? bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller) : hr;
  });
}

HRESULT iPageAppSettings::NewInstance(VARIANT *result) {
  if (!result) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    auto *page = new (std::nothrow) iPageAppSettings();
    if (!page) return E_OUTOFMEMORY;
    IDispatch *dispatch = nullptr;
    HRESULT hr = page->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
    // Gives back the reference from creation. After a successful query the one in dispatch keeps
    // the page alive; after a failed one this call destroys the page, so neither path leaks.
    page->Release();
    if (FAILED(hr) || !dispatch) return E_NOINTERFACE;
    // The result is written only once everything has succeeded. On failure the caller's variant is
    // left untouched.
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = dispatch;
    return S_OK;
  });
}

// ---- project packages ----

HRESULT iPageAppSettings::SetFileName(ULONG index, const WCHAR *path) {
  return Guarded([&] {
    bool changed = false;
    // The documents report a change separately from the result. The page is marked as changed by
    // that flag alone, so setting a path that alters nothing does not make the project dirty.
    HRESULT hr = documents.SetFileName(index, path, &changed);
    if (changed) MarkChanged();
    return hr;
  });
}

HRESULT iPageAppSettings::GetClassID(CLSID *classId) {
  if (!classId) return E_POINTER;
  *classId = CLSID_PageAppSettings;
  return S_OK;
}

HRESULT iPageAppSettings::Validate() {
  // A configuration holds no documents to insist on, and without a site nobody is waiting for the
  // answer, so both cases pass. Otherwise at least one file has to exist and all languages have to
  // be set.
  if (configurationEditing || !pageSite) return S_OK;
  return documents.AnyFileExists() && documents.HasAllLanguages() ? S_OK : S_FALSE;
}

HRESULT iPageAppSettings::GetHint(WCHAR **hint) {
  if (!hint) return E_POINTER;
  *hint = nullptr;
  // With an existing file there is nothing to hint at: the answer is E_FAIL and *hint stays null.
  // Missing languages also make Validate answer S_FALSE, but they get no text from here.
  if (documents.AnyFileExists()) return E_FAIL;
  *hint = TaskCopy(TranslateString(CoreTexts().GetString(IDS_NO_FILE, u"No file selected!"), u"kern.plugins"));
  return *hint ? S_OK : E_OUTOFMEMORY;
}

HRESULT iPageAppSettings::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  // This local window handle hides the member of the same name for the rest of the method.
  HWND table = nullptr;
  if (view && SUCCEEDED(view->GetWindow(&table)) && table) {
    // The table gets the key first, but only while it or one of its child windows has the focus.
    // Otherwise it would take keys meant for the combos and buttons, which the base handles.
    HWND focus = GetFocus();
    if (focus && (focus == table || IsChild(table, focus)) && view->TranslateAccelerator(msg)) return S_OK;
  }
  return biPagePlugins::TranslateAccelerator(msg);
}

HRESULT iPageAppSettings::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  // Translated resources win over the module's own ones; the same choice is made in
  // CreateImageList.
  HMODULE module = CoreTexts().Resources() ? CoreTexts().Resources() : CoreTexts().OwnModule();
  auto load = [module](int size) {
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kTemplate), IMAGE_ICON, size, size, 0));
  };
  // The low word is the size of the large icon and the high word that of the small one: 0x00100020
  // asks for 32 and 16 pixels. The icons are loaded without sharing, so the caller has to destroy
  // them. An icon that cannot be loaded is handed out as null, still with S_OK.
  if (large) *large = load(LOWORD(iconSize));
  if (small) *small = load(HIWORD(iconSize));
  return S_OK;
}

// ---- the window ----

const DLGTEMPLATE *iPageAppSettings::GetTemplate(DWORD *size) {
  // Set to 0 beforehand, so that the caller has a defined size even if no template is found.
  if (size) *size = 0;
  return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, size));
}

bool iPageAppSettings::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return CreatePageWindow(dialogTemplate, size, parent);
}

int iPageAppSettings::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = IDS_PAGE_TITLE;
  if (!buffer || capacity <= 0) return 0;
  std::u16string_view title = CoreTexts().GetString(IDS_PAGE_TITLE, u"Wizard");
  // One place is kept for the closing zero. With a capacity of 5, "Wizard" is cut to the four
  // characters "Wiza", and 4 is returned.
  size_t count = std::min(title.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(title.data(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

int iPageAppSettings::GetHelpFile(WCHAR *buffer, int capacity) {
  // The page names no help file: the buffer becomes an empty string and the length is 0.
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// The order of the steps matters. The columns are set up before the table is created, because the
// view asks for them as soon as it gets its data. The table exists before the anchors and fonts
// are given out, since these find it by its control number. The combos are filled before
// RebuildRows, which chooses their entries by language number.
void iPageAppSettings::OnInitDialog() {
  InitPage();
  AcceptDrops();
  ClearCandidates();
  CreateImageList();
  table.SetupColumns(static_cast<int>(userMode));
  bMultiLangModule &texts = CoreTexts();
  // The translated resources are tried first, then the module's own. A table left from an earlier
  // window is destroyed only once a new one has been loaded, so the old keys stay in use when
  // loading fails.
  HACCEL keys = texts.Resources() ? LoadAcceleratorsW(texts.Resources(), MAKEINTRESOURCEW(kTemplate)) : nullptr;
  if (!keys && texts.OwnModule()) keys = LoadAcceleratorsW(texts.OwnModule(), MAKEINTRESOURCEW(kTemplate));
  if (keys) {
    if (accelerators) DestroyAcceleratorTable(accelerators);
    accelerators = keys;
  }
  if (HWND label = GetDlgItem(hwnd, kHeader)) {
    header.Attach(label);
    // The path is set before the text that shows it is loaded. A path given later arrives through
    // SetProjectPath.
    header.SetVariable(u"ProjectName", projectPath.c_str());
    LoadMarkupText(header, IDS_PAGE_HEADER);
  }
  CreateTable();
  static const struct {
    UINT id;
    DWORD anchors;
  } kAnchors[] = {
      // The table takes what the page grows by; the buttons and languages below it keep to
      // the page's bottom (kept to its top, a taller page would have the table cover them).
      {kHeader, 7},          {kTable, 15},        {kAdd, 12},        {kRemove, 12},
      {kLanguagePair, 12},   {kFolders, 12},      {107, 0x49},       {kSourceCombo, 0x49},
      {109, 0x1C},           {kTargetCombo, 0x1C}, {kRecognize, 12},  {kAddFolder, 12},
      {kImportSettings, 12}, {kAlignment, 12}};
  // Controls that the dialog template lacks are passed over, so a translated template may leave
  // some out.
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(hwnd, anchor.id)) AddResizeItem(control, anchor.anchors);
  FillLanguageCombo(GetDlgItem(hwnd, kSourceCombo));
  FillLanguageCombo(GetDlgItem(hwnd, kTargetCombo));
  TakeCaptionFont();
  RebuildRows();
  // The buttons for language pairs and folders appear from user mode 2 upwards and are hidden in
  // modes 0 and 1.
  bool expert = userMode >= 2;
  for (UINT id : {kLanguagePair, kFolders})
    if (HWND button = GetDlgItem(hwnd, id)) ShowWindow(button, expert ? SW_SHOWNA : SW_HIDE);
  UpdateCommandStates();
  FinishInit();
}

// The header and the table show the look's caption font when the host has a draw frame.
void iPageAppSettings::TakeCaptionFont() {
  // The frame is optional. Without one, or without a caption font, the controls keep the fonts
  // they have.
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) || !frame) return;
  HGDIOBJ font = nullptr;
  if (frame->GetFont(DFF_CAPTION, &font) == S_OK && font) {
    for (HWND control : {header.GetHwnd(), GetDlgItem(hwnd, kTable)})
      if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  frame->Release();
}

void iPageAppSettings::OnNcDestroy() {
  // Runs before the base, while the page is still whole. The page object can live on after its
  // window, so view and events are set to null here and OnInitDialog can build them anew.
  ReleaseTable();
  ClearCandidates();
  biPagePlugins::OnNcDestroy();
}

// Replaces the dialog's placeholder by the tree list view, at the same place and under the same
// control number. If the view cannot be made, view stays null and the other methods, which test
// it, go on without a table.
void iPageAppSettings::CreateTable() {
  HWND placeholder = GetDlgItem(hwnd, kTable);
  if (!placeholder) return;
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  // Turns the rectangle from screen into page coordinates. Its two corners are converted as two
  // points, hence the count of 2.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  // The old control has to go before the new window takes over its number, otherwise GetDlgItem
  // could still find the placeholder.
  DestroyWindow(placeholder);
  if (!view) view = new (std::nothrow) iTreeListView();
  if (!view) return;
  view->SetStyle(kTableStyle);
  if (FAILED(view->Create(static_cast<IWindow *>(this), &area))) {
    ReleaseTable();
    return;
  }
  HWND window = nullptr;
  if (SUCCEEDED(view->GetWindow(&window)) && window) {
    // GetDlgItem finds the table by this number. The anchors, the caption font,
    // GetSelectedDocument and the drop handlers rely on it.
    SetWindowLongPtrW(window, GWLP_ID, kTable);
    if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (!events) events = new (std::nothrow) tlvEvents(this);
  // The data comes before the events, so no event is passed on while the view has nothing to show.
  view->SetData(static_cast<ITreeListDataW *>(this));
  if (events) view->SetEvents(static_cast<ITreeListEvents *>(events));
}

// Cuts both directions between page and table: first the events lose their pointer to the page,
// then the view loses its pointers to events and data. The view may be kept alive by others after
// its Release, so releasing alone would not be enough. Calling this twice, or before CreateTable,
// does nothing.
void iPageAppSettings::ReleaseTable() {
  if (events) {
    events->Detach();
    events->Release();
    events = nullptr;
  }
  if (view) {
    view->SetEvents(nullptr);
    view->SetData(nullptr);
    view->Release();
    view = nullptr;
  }
}

void iPageAppSettings::SetProjectPath(const std::u16string &path) {
  projectPath = path;
  // Without a window the path is only stored, and OnInitDialog puts it into the header later.
  if (header.GetHwnd()) header.SetVariable(u"ProjectName", projectPath.c_str());
}

// ---- rows ----

namespace {
// The name for a language number. Both -1 and 0 give the text for automatic recognition, and so
// does a number for which no name is found, so a cell is not left blank because of an unknown
// language.
std::u16string LanguageName(IUnknown *host, LONG lcid) {
  WCHAR name[256];
  if (lcid != -1 && lcid != 0 &&
      GetLanguageName(&CoreTexts(), static_cast<LANGID>(lcid), host, name, 256) > 0)
    return name;
  return CoreTexts().GetString(IDS_AUTOMATIC, u"(automatic)");
}
}  // namespace

// The caller owns the returned reference and has to release it. Null means there is no host, or
// one without this interface, and the callers then do without filters.
IHostDepends *iPageAppSettings::HostDepends() const {
  IHostDepends *depends = nullptr;
  if (!host || FAILED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)))) return nullptr;
  return depends;
}

std::u16string iPageAppSettings::FilterTitle(REFGUID classId) const {
  std::u16string title;
  if (IHostDepends *depends = HostDepends()) {
    // Passes true where the commands pass the page's noUserInterface, as this only looks up a
    // title for display. Without a host the title stays empty.
    ImportChoice(depends, hwnd, true).GetFilterTitleById(classId, title);
    depends->Release();
  }
  return title;
}

void iPageAppSettings::AddDocumentRow(UINT entry) { AddRowWithIcon(entry, FilterTitle(documents.At(entry).filter)); }

// Rows must be added in the order of the documents, since the view uses one index for both:
// GetSize counts documents, while GetText and DrawCell read the table's rows.
void iPageAppSettings::AddRowWithIcon(UINT entry, const std::u16string &title) {
  const ProjectDocuments::Document &document = documents.At(entry);
  int icon = ProgramIcon(document.path);
  table.AddRow(entry, document.path, title, icon >= 0 ? icon : DocumentTable::kDocumentIcon,
               LanguageName(host, document.source), LanguageName(host, document.target));
}

// Index 0 marks a missing file, index 1 is the page's own icon; the programs' icons follow.
void iPageAppSettings::CreateImageList() {
  // The list is kept when the window is made again, because programIcons remembers indexes into
  // it.
  if (images) return;
  int width = GetSystemMetrics(SM_CXSMICON), height = GetSystemMetrics(SM_CYSMICON);
  images = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 8, 8);
  if (!images) return;
  HMODULE module = CoreTexts().Resources() ? CoreTexts().Resources() : CoreTexts().OwnModule();
  for (UINT id : {4u, static_cast<UINT>(kTemplate)}) {
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, 0));
    ImageList_AddIcon(images, icon);
    // The image list keeps a copy of its own, so the loaded icon can go at once.
    if (icon) DestroyIcon(icon);
  }
}

// The index of the icon of the program that opens this file, or -1 if the file is missing, no
// program is registered for it, or the program has no icon. AddRowWithIcon then takes the document
// icon.
int iPageAppSettings::ProgramIcon(const std::u16string &path) {
  if (!images || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
  WCHAR program[MAX_PATH] = {};
  // FindExecutableW reports success by a value above 32; smaller values are error codes.
  if (reinterpret_cast<INT_PTR>(FindExecutableW(path.c_str(), nullptr, program)) <= 32 || !program[0]) return -1;
  for (const auto &known : programIcons)
    if (known.first == program) return known.second;
  HICON small = nullptr;
  int index = -1;
  if (ExtractIconExW(program, 0, nullptr, &small, 1) == 1 && small) {
    index = ImageList_AddIcon(images, small);
    DestroyIcon(small);
  }
  // A failure is remembered as well, with -1, so a program without an icon is not searched again
  // for each further document. Ten documents opened by the same program share one image.
  programIcons.emplace_back(program, index);
  return index;
}

// Builds the rows anew from the documents, needed when entries disappear or move. RefreshRows is
// enough when only texts have changed.
void iPageAppSettings::RebuildRows() {
  table.ClearRows();
  for (UINT entry = 0; entry < documents.Count(); ++entry) AddDocumentRow(entry);
  // Handing over the same data object again is how the page tells the view to take up changed
  // rows.
  if (view) view->SetData(static_cast<ITreeListDataW *>(this));
  if (hwnd) {
    // The combos first get the project's default languages. SyncLanguageCombos then replaces them
    // by the languages of the selected documents, if there are any.
    SelectComboData(GetDlgItem(hwnd, kSourceCombo), documents.defaultSource);
    SelectComboData(GetDlgItem(hwnd, kTargetCombo), documents.defaultTarget);
  }
  SyncLanguageCombos();
}

void iPageAppSettings::RefreshRows() {
  // Bounded by both counts, so that no row is written that the table does not have and no document
  // read that does not exist. The icons stay as they were.
  for (UINT entry = 0; entry < documents.Count() && entry < static_cast<UINT>(table.RowCount()); ++entry) {
    const ProjectDocuments::Document &document = documents.At(entry);
    table.SetRowTexts(entry, document.path, FilterTitle(document.filter), LanguageName(host, document.source),
                      LanguageName(host, document.target));
  }
  if (view) view->SetData(static_cast<ITreeListDataW *>(this));
  SyncLanguageCombos();
}

// ---- languages ----

void iPageAppSettings::FillLanguageCombo(HWND combo) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // The language number is stored with the item that CB_ADDSTRING reports, not with a running
  // count, since a sorting combo may insert the name anywhere. A failed insertion stores nothing.
  auto add = [combo](const std::u16string &name, LONG lcid) {
    LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (item >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(lcid));
    return item;
  };
  // The automatic entry carries -1, the same value ComboData gives when nothing is chosen.
  LRESULT automatic = add(LanguageName(host, -1), -1);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(automatic), 0);
  // A host that can list its languages decides what is offered. If it gives a list, even an empty
  // one, the general search below is skipped.
  IResolveLanguage *resolver = nullptr;
  IResolveEnumLanguages *languages = nullptr;
  if (host && SUCCEEDED(QueryHostDependsInterface(host, IID_IResolveLanguage, reinterpret_cast<void **>(&resolver))) &&
      resolver) {
    if (FAILED(resolver->QueryInterface(IID_IResolveEnumLanguages, reinterpret_cast<void **>(&languages))))
      languages = nullptr;
    resolver->Release();
  }
  WCHAR name[256];
  if (languages) {
    ULONG count = 0;
    if (FAILED(languages->GetLanguageCount(&count))) count = 0;
    for (ULONG i = 0; i < count; ++i) {
      LCID lcid = 0;
      if (FAILED(languages->GetLanguageLcid(i, &lcid))) continue;
      if (GetLanguageName(&CoreTexts(), static_cast<LANGID>(lcid), host, name, 256) > 0)
        add(name, static_cast<LONG>(lcid));
    }
    languages->Release();
    return;
  }
  // Without a list from the host, the possible language numbers are tried and those that have a
  // name are kept. The primary language takes the low ten bits and the variant the bits above:
  // primary 7 with variant 1 gives 7 + 1024 = 1031.
  for (UINT primary = 1; primary <= 511; ++primary)
    for (UINT sub = 1; sub <= 31; ++sub) {
      auto id = static_cast<LANGID>(primary | (sub << 10));
      if (GetLanguageName(&CoreTexts(), id, nullptr, name, 256) > 0) add(name, id);
    }
}

void iPageAppSettings::SelectComboData(HWND combo, LONG value) {
  if (!combo) return;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // If no item carries the value, this stays CB_ERR, which is -1 and makes CB_SETCURSEL clear the
  // choice. SyncLanguageCombos uses that to show a mixed selection.
  LRESULT chosen = CB_ERR;
  for (LRESULT i = 0; i < count && chosen == CB_ERR; ++i)
    if (static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) chosen = i;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

namespace {
LONG ComboData(HWND combo) {
  LRESULT item = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  // No combo and no choice both count as automatic, -1.
  if (item == CB_ERR) return -1;
  return static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}
}  // namespace

// Shows the languages of the selected documents in the combos, each combo for itself. Nothing in
// the documents is changed here; the way back is ApplyLanguagesToSelection.
void iPageAppSettings::SyncLanguageCombos() {
  // The flag keeps a nested call, made while the combos are being set, from starting over.
  if (syncing || !hwnd) return;
  syncing = true;
  HWND sourceCombo = GetDlgItem(hwnd, kSourceCombo), targetCombo = GetDlgItem(hwnd, kTargetCombo);
  // Starting with the present choice leaves the combos as they are when no document is selected. A
  // combo emptied by a mixed selection reads as -1 and so returns to the automatic entry.
  LONG source = ComboData(sourceCombo), target = ComboData(targetCombo);
  bool first = true;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0 || static_cast<UINT>(entry) >= documents.Count()) break;
    const ProjectDocuments::Document &document = documents.At(entry);
    if (first) {
      source = document.source;
      target = document.target;
      first = false;
      continue;
    }
    // 0 stands for differing languages and matches no item that the combos offer. Sources 1031,
    // 1031, 1033 give 1031, 1031 and then 0. Once 0, the value stays 0, even if the next document
    // has 1031 again.
    if (source != document.source) source = 0;
    if (target != document.target) target = 0;
  }
  SelectComboData(sourceCombo, source);
  SelectComboData(targetCombo, target);
  syncing = false;
}

void iPageAppSettings::ApplyLanguagesToSelection() {
  if (!hwnd) return;
  // The choice becomes the project's default even when no document is selected, so the page is
  // marked as changed in either case.
  documents.defaultSource = ComboData(GetDlgItem(hwnd, kSourceCombo));
  documents.defaultTarget = ComboData(GetDlgItem(hwnd, kTargetCombo));
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) >= documents.Count()) continue;
    documents.At(entry).source = documents.defaultSource;
    documents.At(entry).target = documents.defaultTarget;
  }
  RefreshRows();
  MarkChanged();
}

// A combo's confirmed choice (its notification arrives as a WM_NOTIFY record).
void iPageAppSettings::OnLanguageCombo(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (header && header->code == CBN_SELENDOK) ApplyLanguagesToSelection();
}

void iPageAppSettings::OpenDocumentFolders() {
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) >= documents.Count()) continue;
    std::u16string folder;
    // Called once per selected document; documents for which no folder can be opened are passed
    // over.
    if (OpenableDocumentFolder(documents.At(entry).path, folder))
      ShellExecuteW(hwnd, nullptr, folder.c_str(), nullptr, folder.c_str(), SW_SHOW);
  }
}

// The document number of the n-th selected row, counted from 0, or -1 past the last one and when
// there is no table. The number comes from the view and may lie beyond the documents, so callers
// compare it with Count() before using it.
int iPageAppSettings::GetSelectedDocument(unsigned n) const {
  if (!view || !hwnd || !IsWindow(GetDlgItem(hwnd, kTable))) return -1;
  int column = -1, item = -1;
  if (FAILED(view->GetSelectedItem(n, &column, &item))) return -1;
  return item;
}

void iPageAppSettings::MarkChanged() {
  // The page's own flags are set before the notification, so whoever is notified already finds the
  // page dirty.
  changedDocuments = true;
  SetDirty(true);
  NotifyDirty();
}

void iPageAppSettings::RemoveSelectedDocuments() {
  // The numbers are gathered completely before anything is removed, because the view's selection
  // would no longer fit the documents after the first removal.
  std::vector<int> chosen;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) < documents.Count()) chosen.push_back(entry);
  }
  if (chosen.empty()) return;
  std::sort(chosen.begin(), chosen.end());
  // unique drops only neighbouring duplicates, hence the sort before it. A number left in twice
  // would remove a second, unselected document.
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  // The selection is cleared while its rows still exist; afterwards it would point at other
  // documents or past the end.
  if (view) view->SetSelection(nullptr, nullptr, 0);
  // From the highest number down, so the remaining ones stay valid. With 1 and 3 chosen, removing
  // 3 leaves 1 in place, while removing 1 first would turn document 3 into 2.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) documents.Remove(static_cast<UINT>(*it));
  RebuildRows();
  MarkChanged();
  UpdateCommandStates();
}

void iPageAppSettings::ToggleDocumentFlag(DWORD bit) {
  int files = table.FindColumn(DocumentTable::kFiles);
  bool any = false;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) >= documents.Count()) continue;
    // Each document is flipped for itself: in a mixed selection the set flags are cleared and the
    // cleared ones set. They are not brought to a common value.
    documents.At(entry).flags ^= bit;
    any = true;
    // The flags show in the files column, so redrawing that one cell per document is enough. If
    // the column is absent, only the data changes.
    if (view && files >= 0) view->UpdateCell(files, entry);
  }
  if (any) MarkChanged();
}

void iPageAppSettings::ToggleActiveBox(unsigned column, unsigned row) {
  int files = table.FindColumn(DocumentTable::kFiles);
  if (files < 0 || column != static_cast<unsigned>(files) || row >= documents.Count()) return;
  // One click can change more than the clicked document. ToggleActive returns the entries it
  // changed, and each of their cells is redrawn.
  for (UINT changed : ToggleActive(documents, row))
    if (view) view->UpdateCell(column, changed);
  MarkChanged();
}

void iPageAppSettings::UpdateCommandStates() {
  // Command states are requested only for a live window, since this is also called from commands
  // that may run without one.
  if (hwnd && IsWindow(hwnd)) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

// ---- command states ----

void iPageAppSettings::OnRemoveState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  int entry = GetSelectedDocument(0);
  ui->Enable(entry >= 0 && static_cast<UINT>(entry) < documents.Count());
}

void iPageAppSettings::OnFlagState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // One handler serves two commands: the reference command looks at the reference flag, the other
  // one at the active flag.
  DWORD bit = ui->GetId() == kReference ? ProjectDocuments::kReference : ProjectDocuments::kActive;
  bool selected = false, flagged = false;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) >= documents.Count()) continue;
    selected = true;
    // One flagged document is enough for the check mark, so a mixed selection looks checked.
    if (documents.At(entry).flags & bit) flagged = true;
  }
  ui->Enable(selected);
  ui->SetCheck(flagged ? 1 : 0);
}

void iPageAppSettings::OnFirstFileState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // Only the first selected document counts, and its file has to exist on disk at this moment. The
  // folders, recognition and reattach buttons share this rule.
  int entry = GetSelectedDocument(0);
  ui->Enable(entry >= 0 && static_cast<UINT>(entry) < documents.Count() &&
             GetFileAttributesW(documents.At(entry).path.c_str()) != INVALID_FILE_ATTRIBUTES);
}

// The header shows the project path through its text place, not as its window text.
void iPageAppSettings::OnHeaderState(WPARAM *, LPARAM *) {}

// ---- the table's data ----

HRESULT iPageAppSettings::GetSize(int *columns, int *items) {
  // The view takes the number of rows from the documents but their texts from the table. Each
  // change to the documents therefore needs its rows changed before the view is given its data
  // again.
  if (!columns || !items) return E_POINTER;
  *columns = table.ColumnCount();
  *items = static_cast<int>(documents.Count());
  return S_OK;
}

HRESULT iPageAppSettings::GetColumnTitle(unsigned column, const WCHAR **text) {
  return table.GetColumnTitle(column, text);
}

HRESULT iPageAppSettings::GetText(unsigned column, unsigned item, const WCHAR **text) {
  return table.GetText(column, item, text);
}

HRESULT iPageAppSettings::GetItemInfo(unsigned column, unsigned item, int *flags) {
  return table.GetItemInfo(column, item, flags);
}

HRESULT iPageAppSettings::GetParent(unsigned item, unsigned *parent) { return table.GetParent(item, parent); }

HRESULT iPageAppSettings::GetTextColor(unsigned column, unsigned item, COLORREF *color) {
  return table.GetTextColor(column, item, color);
}

HRESULT iPageAppSettings::GetExtent(unsigned column, unsigned, int size[2]) {
  if (!size) return E_POINTER;
  // Only the icon column has a size of its own, that of a small system icon. For the other columns
  // the call is refused with E_INVALIDARG.
  if (column >= static_cast<unsigned>(table.ColumnCount()) ||
      static_cast<int>(column) != table.FindColumn(DocumentTable::kIcon))
    return E_INVALIDARG;
  size[0] = GetSystemMetrics(SM_CXSMICON);
  size[1] = GetSystemMetrics(SM_CYSMICON);
  return S_OK;
}

// The program icons come with the icon look-up of the desktop; until then the icon column
// stays empty.
HRESULT iPageAppSettings::DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  // Columns other than the icon column are refused, as are rows the table does not have.
  if (static_cast<int>(column) != table.FindColumn(DocumentTable::kIcon) ||
      item >= static_cast<unsigned>(table.RowCount()))
    return E_INVALIDARG;
  if (!dc || !cell) return E_POINTER;
  if (!images) return S_FALSE;
  int width = 0, height = 0;
  ImageList_GetIconSize(images, &width, &height);
  // Centres the icon in the cell: in a cell from 0 to 40 an icon of 16 pixels starts at (0 + 40 -
  // 16) / 2 = 12.
  ImageList_Draw(images, table.Icon(item), dc, (cell->left + cell->right - width) / 2,
                 (cell->top + cell->bottom - height) / 2, ILD_TRANSPARENT);
  return S_OK;
}

// ---- import filters of the selected documents ----

void iPageAppSettings::ReidentifySelection(const GUID *wanted) {
  IHostDepends *depends = HostDepends();
  if (!depends) return;
  ImportChoice choice(depends, hwnd, noUserInterface);
  DocumentAdder adder(documents, choice, hwnd);
  bool any = false;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    std::u16string title;
    // A document whose filter could not be determined keeps its row as it is and does not count as
    // a change.
    if (!adder.ReidentifyDocument(static_cast<UINT>(entry), wanted, title)) continue;
    const ProjectDocuments::Document &document = documents.At(entry);
    table.SetRowTexts(static_cast<UINT>(entry), document.path, title, LanguageName(host, document.source),
                      LanguageName(host, document.target));
    any = true;
  }
  depends->Release();
  if (!any) return;
  if (view) view->SetData(static_cast<ITreeListDataW *>(this));
  MarkChanged();
}

// The common frame for everything that adds documents: it prepares the adder with the languages
// from the combos, lets the caller's function add, and then refreshes the page once. The function
// returns whether anything was added; on false, as after a cancelled dialog, the page is not
// marked as changed.
void iPageAppSettings::RunAdder(const std::function<bool(DocumentAdder &)> &use) {
  if (!hwnd) return;
  IHostDepends *depends = HostDepends();
  if (!depends) return;
  ImportChoice choice(depends, hwnd, noUserInterface);
  DocumentAdder adder(documents, choice, hwnd);
  adder.defaultSource = ComboData(GetDlgItem(hwnd, kSourceCombo));
  adder.defaultTarget = ComboData(GetDlgItem(hwnd, kTargetCombo));
  // Called for a new entry, so the table gains its row together with the document and both keep
  // the same numbering. The view itself is told only after the whole batch.
  adder.added = [this](UINT entry, const std::u16string &title) { AddRowWithIcon(entry, title); };
  bool any = use(adder);
  depends->Release();
  if (!any) return;
  if (view) view->SetData(static_cast<ITreeListDataW *>(this));
  SyncLanguageCombos();
  MarkChanged();
  UpdateCommandStates();
}

void iPageAppSettings::AddFiles(int kind) {
  // Taken before the dialog opens. Partner files need a valid document to belong to, so without
  // one nothing happens; for other kinds the number is only passed on to the choice of filters.
  int selected = GetSelectedDocument(0);
  if (kind == DocumentAdder::kPartnerFiles && (selected < 0 || static_cast<UINT>(selected) >= documents.Count()))
    return;
  RunAdder([&](DocumentAdder &adder) {
    std::vector<DocumentAdder::FileFilter> filters;
    adder.CollectFileFilters(filters, kind, selected);
    CFileOpen dialog(static_cast<IPropertyPage *>(this));
    dialog.SetOwner(hwnd);
    std::u16string folder = adder.FirstDocumentFolder();
    if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
    dialog.SetFilter(DocumentAdder::DialogFilter(filters).c_str());
    dialog.SetTitle(CoreTexts().GetString(IDS_ADD_TITLE, u"Add document(s)"));
    dialog.SetMultiSelect(true);
    if (dialog.DoModal() != 1) return false;
    CWaitCursorC wait(hwnd);
    // -1 means that the new file is no partner of an existing document.
    LONG partnerOf = kind == DocumentAdder::kPartnerFiles ? selected : -1;
    bool any = false;
    for (int n = 0; n < dialog.GetCount(); ++n) {
      std::u16string path = dialog.GetSelectedFile(n);
      // Only a result above 0 counts as added. A refused file does not stop the others.
      if (!path.empty() && adder.AddDocument(path.c_str(), partnerOf, 0, 0) > 0) any = true;
    }
    return any;
  });
}

namespace {
// Room for a path, in characters. It exceeds the MAX_PATH that SHGetPathFromIDListW expects of its
// buffer.
constexpr size_t kFolderRoom = 516;

// Handed to the callback as a plain pointer. It lies on the stack of AddFolder, which is enough
// because the folder browser returns only after it has closed.
struct FolderBrowse {
  CFolderScan *scan;
  const WCHAR *start;
};

// The folder browser's callback: OK only with a folder chosen, whose scan starts at once in
// the background.
int CALLBACK FolderBrowseCallback(HWND picker, UINT message, LPARAM lParam, LPARAM data) {
  auto *browse = reinterpret_cast<FolderBrowse *>(data);
  if (!browse) return 0;
  if (message == BFFM_INITIALIZED) {
    SendMessageW(picker, BFFM_ENABLEOK, 0, 0);
    CenterWindowOver(picker, GetParent(picker));
    if (browse->start && browse->start[0])
      SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(browse->start));
  } else if (message == BFFM_SELCHANGED) {
    WCHAR path[kFolderRoom] = {};
    // Entries without a file system path, such as purely virtual folders, fail here and switch OK
    // off again.
    if (lParam && SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) {
      SendMessageW(picker, BFFM_ENABLEOK, 0, 1);
      browse->scan->Start(path);
      SendMessageW(picker, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
    } else {
      SendMessageW(picker, BFFM_ENABLEOK, 0, 0);
    }
  }
  // For a name typed in that is not valid, 0 tells the browser to close instead of staying open.
  return 0;
}
}  // namespace

void iPageAppSettings::AddFolder() {
  RunAdder([&](DocumentAdder &adder) {
    CFolderScan scan;
    std::vector<DocumentAdder::FileFilter> filters;
    adder.CollectFileFilters(filters, DocumentAdder::kDocumentFiles, -1);
    // The patterns have to be in the scan before the browser opens, since its callback starts
    // scanning at the first folder chosen.
    DocumentAdder::AddScanPatterns(filters, scan);
    std::u16string start = adder.FirstDocumentFolder();
    FolderBrowse browse{&scan, start.c_str()};
    WCHAR displayName[kFolderRoom] = {};
    BROWSEINFOW info{};
    info.hwndOwner = hwnd;
    info.pszDisplayName = displayName;
    info.lpszTitle = CoreTexts().GetString(IDS_FOLDER_TITLE, u"Import folder");
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_VALIDATE | BIF_EDITBOX | BIF_RETURNFSANCESTORS | BIF_RETURNONLYFSDIRS;
    info.lpfn = &FolderBrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&browse);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return false;
    bool any = false;
    // Reuses the buffer that received the folder's display name; from here on it holds the full
    // path.
    if (SHGetPathFromIDListW(chosen, displayName)) {
      CWaitCursorC wait(hwnd);
      // Asked for with the folder finally confirmed, so the files read below belong to that one
      // and not to a folder merely passed on the way.
      scan.ScanFolder(displayName);
      for (UINT i = 0; i < scan.Count(); ++i)
        if (adder.AddDocument(scan.At(i).c_str(), -1, adder.defaultSource, adder.defaultTarget) > 0) any = true;
    }
    // The browser allocates the identifier list and leaves it to the caller to free, also when it
    // has no path.
    CoTaskMemFree(chosen);
    return any;
  });
}

void iPageAppSettings::ImportAlignment() {
  RunAdder([&](DocumentAdder &adder) {
    CDlgAlignment dialog(host);
    IProfileW *profile = nullptr;
    if (host && QueryHostProfile(host, &profile) == S_OK && profile) {
      // The profile is optional. Without it the dialog opens with the settings it has by itself.
      RefreshUserMode(dialog.UserMode(), host);
      dialog.SetProfile(profile);
      profile->Release();
    }
    dialog.SetLanguages(static_cast<LCID>(adder.defaultSource), static_cast<LCID>(adder.defaultTarget));
    // Focus and active window are remembered before the dialog and restored after it, whether it
    // was confirmed or cancelled. The window is checked first, because it may be gone by then.
    HWND focus = GetFocus();
    HWND ancestor = GetVisiblePopupAncestor(hwnd);
    // The aligned file is added only after OK, with the languages chosen in the dialog instead of
    // those in the combos.
    bool any = dialog.DoModal(ancestor) == IDOK &&
               adder.AddDocument(dialog.OutputPath().c_str(), -1, static_cast<LONG>(dialog.SourceLanguage()),
                                 static_cast<LONG>(dialog.TargetLanguage())) > 0;
    if (ancestor) SetActiveWindow(ancestor);
    if (focus && IsWindow(focus)) SetFocus(focus);
    return any;
  });
}

void iPageAppSettings::OnPartnerState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  bool pair = false;
  int count = 0;
  int entry = GetSelectedDocument(0);
  // Partners can be added to exactly one document, and only if its filter works on language pairs.
  // The cheap tests come first, so the host is not asked for nothing.
  if (view && SUCCEEDED(view->GetSelectedCount(&count)) && count == 1 && entry >= 0 &&
      static_cast<UINT>(entry) < documents.Count()) {
    if (IHostDepends *depends = HostDepends()) {
      pair = ImportChoice(depends, hwnd, true).IsPairFilter(documents.At(entry).filter);
      depends->Release();
    }
  }
  ui->Enable(pair);
}

void iPageAppSettings::ShowImportSettings() {
  int entry = GetSelectedDocument(0);
  if (entry < 0 || static_cast<UINT>(entry) >= documents.Count()) return;
  IHostDepends *depends = HostDepends();
  if (!depends) return;
  ImportChoice choice(depends, hwnd, noUserInterface);
  // The filter comes with a reference that is given back after its settings dialog has closed.
  if (IImportFilter *filter = DocumentAdder(documents, choice, hwnd).SettingsFilter(static_cast<UINT>(entry))) {
    OpenFilterSettings(filter);
    filter->Release();
  }
  depends->Release();
}

// Shows the settings of one import filter in a dialog of their own. Returns 1 only after OK; a
// cancelled dialog and any missing piece, such as a filter without a page, give 0.
int iPageAppSettings::OpenFilterSettings(IUnknown *filter) {
  if (!hwnd || !filter || !pageSite) return 0;
  IPropertyPage *filterPage = nullptr;
  if (FAILED(filter->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&filterPage))) || !filterPage)
    return 0;
  // The query only tests whether the filter has a property page. The caller's reference keeps the
  // filter alive, so this one can go at once.
  filterPage->Release();
  INode *node = FindHiddenFilterNode(filter, pageSite);
  if (!node) return 0;
  IQVXmlDocument *settings = nullptr;
  if (FAILED(QueryObjects(IID_IQVXmlDocument, reinterpret_cast<void **>(&settings)))) settings = nullptr;
  IQVXmlNode *element = FindFilterSettingsElement(filter, settings);
  int accepted = 0;
  if (settings && element) {
    // The hidden node is shown for the dialog and hidden again afterwards; OK checks it.
    IOptionalElement *optional = nullptr;
    if (FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&optional)))) optional = nullptr;
    // Remembered so that the node can be put back as found: S_FALSE means it was hidden, any other
    // answer that it was shown.
    HRESULT wasAvailable = optional ? optional->IsAvailable() : S_OK;
    if (optional) optional->SetAvailable(1);
    if (auto *dialog = new (std::nothrow) iDlgPluginSettings(node, settings, element)) {
      IUnknown *hostObject = nullptr;
      if (host && FAILED(host->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&hostObject))))
        hostObject = nullptr;
      dialog->SetHost(hostObject);
      accepted = dialog->DoModal(hwnd) == IDOK ? 1 : 0;
      // The dialog lets go of the host before the host's reference is released below.
      dialog->SetHost(nullptr);
      dialog->Release();
      if (hostObject) hostObject->Release();
    }
    if (optional) {
      optional->SetAvailable(wasAvailable == S_FALSE ? 0 : 1);
      if (accepted) optional->Check(1);
      optional->Release();
    }
  }
  if (element) element->Release();
  if (settings) settings->Release();
  node->Release();
  return accepted;
}

void iPageAppSettings::OnImportSettingsState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // The button is visible only in the wizard, and usable once a document is selected.
  ui->Show(wizardMode);
  int entry = GetSelectedDocument(0);
  ui->Enable(entry >= 0 && static_cast<UINT>(entry) < documents.Count());
}

void iPageAppSettings::AssignCandidateFilter(UINT index) {
  if (index >= candidates.size()) return;
  // A copy, so the class stays valid even if the candidates are cleared while the documents are
  // being worked on.
  const GUID wanted = candidates[index].classId;
  ReidentifySelection(&wanted);
}

// The candidates hold references to filters, so the list is emptied through the function that
// releases them.
void iPageAppSettings::ClearCandidates() { ImportChoice::ReleaseCandidates(candidates); }

UINT iPageAppSettings::CollectCandidates(unsigned row) {
  // The old list goes first, also when the row is invalid. Otherwise the menu would offer the
  // filters of another document.
  ClearCandidates();
  if (row >= documents.Count()) return 0;
  IHostDepends *depends = HostDepends();
  if (!depends) return 0;
  UINT count = ImportChoice(depends, hwnd, noUserInterface).CollectFilterCandidates(documents.At(row).path.c_str(),
                                                                                    candidates);
  depends->Release();
  return count;
}

void iPageAppSettings::ShowDocumentMenu(unsigned row) {
  if (!hwnd) return;
  HMENU menu = CoreTexts().LoadMenu(101);
  if (!menu) return;
  // The second popup of the menu resource belongs to the documents. The candidates are appended to
  // it, on a copy loaded anew at each call, so they do not pile up.
  HMENU popup = GetSubMenu(menu, 1);
  if (popup) {
    CollectCandidates(row);
    const GUID current = row < documents.Count() ? documents.At(row).filter : GUID_NULL;
    // No more candidates than there are command numbers for. Both ends of the range count, hence
    // the + 1: numbers 100 to 119 would hold 20.
    UINT count = std::min<UINT>(CandidateCount(), DocumentTable::kLastCandidateCommand -
                                                      DocumentTable::kFirstCandidateCommand + 1);
    if (count) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    for (UINT i = 0; i < count; ++i) {
      std::u16string title;
      ImportChoice::GetFilterTitle(candidates[i].filter, title);
      UINT flags = MF_STRING | (IsEqualGuid(candidates[i].classId, current) ? MF_CHECKED : MF_UNCHECKED);
      AppendMenuW(popup, flags, DocumentTable::kFirstCandidateCommand + i, title.c_str());
    }
    // Comes after the candidates are appended, so their states are requested as well; OnAnyState
    // answers for them.
    UpdateMenuCmdUI(hwnd, popup, nullptr);
    POINT at{};
    GetCursorPos(&at);
    TrackPopupMenu(popup, TPM_NONOTIFY, at.x, at.y, 0, hwnd, nullptr);
  }
  // Destroys the popup along with the menu it belongs to.
  DestroyMenu(menu);
}

void iPageAppSettings::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  // The candidate commands form a range and have no entries in the message map, so they are taken
  // out before the base looks there. The distance from the first number is the index into
  // candidates.
  if (id >= DocumentTable::kFirstCandidateCommand && id <= DocumentTable::kLastCandidateCommand)
    return AssignCandidateFilter(id - DocumentTable::kFirstCandidateCommand);
  biPagePlugins::OnCommand(wParam, lParam);
}

void iPageAppSettings::OnAnyState(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  // State requests for other commands are sent on to the handlers in the map. Without this, the
  // general entry would swallow them and the buttons would keep their old states.
  if (id < DocumentTable::kFirstCandidateCommand || id > DocumentTable::kLastCandidateCommand)
    return DispatchById(wParam, lParam);
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  UINT index = id - DocumentTable::kFirstCandidateCommand;
  int entry = GetSelectedDocument(0);
  // Marks the candidate that is the present filter of the first selected document. An index past
  // the list gives no mark.
  ui->SetCheck(entry >= 0 && static_cast<UINT>(entry) < documents.Count() && index < candidates.size() &&
                       IsEqualGuid(candidates[index].classId, documents.At(entry).filter)
                   ? 1
                   : 0);
}

// ---- files dropped on the table ----

namespace {
// Files are accepted over the table only, recognized by the number that CreateTable gave the new
// window.
bool IsTable(HWND child) { return child && GetDlgCtrlID(child) == iPageAppSettings::kTable; }
}  // namespace

HRESULT iPageAppSettings::OnDragEnter(HWND child, IDataObject *data, DWORD, POINT, DWORD *effect) {
  DropData drop(data);
  // The index -1 asks for the number of files. Data without files is declined before *effect is
  // touched.
  if (GetDroppedFile(&drop, -1, nullptr, 0) <= 0) return S_FALSE;
  *effect = IsTable(child) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT iPageAppSettings::OnDragOver(HWND child, DWORD, POINT, DWORD *effect) {
  if (!IsTable(child)) return S_FALSE;
  *effect = DROPEFFECT_COPY;
  return S_OK;
}

HRESULT iPageAppSettings::OnDrop(HWND child, IDataObject *data, DWORD, POINT, DWORD *) {
  // Checked again at the drop, since the pointer may have left the table after entering.
  if (!IsTable(child)) return S_FALSE;
  DropData drop(data);
  int count = GetDroppedFile(&drop, -1, nullptr, 0);
  if (count <= 0) return S_FALSE;
  CWaitCursorC wait(hwnd);
  RunAdder([&](DocumentAdder &adder) {
    bool any = false;
    // The names are fetched one by one; one that cannot be read is skipped and the rest are still
    // added. RunAdder then refreshes the page once for the whole drop.
    for (int i = 0; i < count; ++i) {
      WCHAR name[kFolderRoom] = {};
      if (GetDroppedFile(&drop, i, name, static_cast<int>(kFolderRoom)) <= 0) continue;
      if (adder.AddDocument(name, -1, 0, 0) > 0) any = true;
    }
    return any;
  });
  // S_FALSE comes back on every path, also after documents were added, so the result does not tell
  // whether the drop had an effect.
  return S_FALSE;
}
