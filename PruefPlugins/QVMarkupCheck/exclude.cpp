// The exclusion list: its file, its table and the page that edits it.
#include <win32/commdlg.h>
#include <interfaces/profile.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "plugin.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "texts.h"
#include "windows/filehelpers.h"

namespace {
// Keeps the list of excluded tags: a table edit that is read from and written to a file, and the
// page on which the user edits it. The page holds no list data itself; it forwards loading,
// saving, window set-up and buttons to its owner, whose methods work on exclusionTable and
// settings.excludeFile. Those two are shared state: loading settings or choosing a file sets the
// name first and then fills the table from it. After a button the page refills its controls so
// that the name shown follows the setting.
constexpr ULONG kPathRoom = 516;

// Callback for SaveFileSafely; context is the table that SaveExclusionList passed along, so the
// two must agree on its type.
HRESULT WriteTable(ISequentialStream *stream, void *context) {
  // Empty rows left out, ";" between cells.
  return static_cast<ITableEdit *>(context)->Save(stream, 1, 0, u';');
}

// True when the file both opened and parsed. The modified flag is left to the callers, which clear
// it after a success.
bool ReadTable(ITableEdit *table, const WCHAR *path) {
  auto *file = new iStreamFile(nullptr, false);
  bool ok = file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 && table->Load(file) == S_OK;
  file->Release();
  return ok;
}

// One titled column and one empty row.
void NewTable(ITableEdit *table, bool clearModified) {
  // Clearing comes first, so the table ends with exactly this column and row, whatever it held
  // before.
  table->Clear();
  int column = 0, row = 0;
  table->FindOrAddColumn(MarkupText(IDS_TAG_EXCLUSION), &column);
  table->AddRow(&row);
  if (clearModified) table->SetModified(FALSE);
}
}  // namespace

// A missing name, a missing file and a failed read all end in the same state: a fresh one-row
// table marked unmodified. The caller gets no sign of which case it was.
void iQVPlugIn::LoadExclusionList(ITableEdit *table, const WCHAR *path) {
  if (!table) return;
  if (path && path[0] && FileExists(path) && ReadTable(table, path)) {
    table->SetModified(FALSE);
    return;
  }
  NewTable(table, true);
}

// Does not touch the modified flag; SaveListFile clears it once this returns true.
bool iQVPlugIn::SaveExclusionList(ITableEdit *table, const WCHAR *path) {
  if (!table || !path || !path[0]) return false;
  return SaveFileSafely(path, WriteTable, table) == S_OK;
}

// ---- the owner's side of the page ----

void iQVPlugIn::LoadPageValues(int page, IQVXmlDocument *document, IQVXmlNode *node) {
  if (page != kExcludePage) return;
  // The name is emptied before the read, so a null node leaves no name from earlier settings and
  // the table below starts fresh.
  settings.excludeFile[0] = 0;
  if (node) ReadSettingString(*this, document, node, u"tag_exclude_file", settings.excludeFile, kPathRoom);
  // A table not made yet reads the file when it is made.
  LoadExclusionList(exclusionTable, settings.excludeFile);
}

void iQVPlugIn::SavePageValues(int page, IQVXmlDocument *document, IQVXmlNode *node) {
  if (page != kExcludePage || !node) return;
  WriteSettingString(*this, document, node, u"tag_exclude_file", settings.excludeFile);
}

void iQVPlugIn::InitPageWindow(int page, biPropertyPage *owner, HWND window) {
  if (page != kExcludePage || !owner || !window) return;
  // The placeholder control marks in the dialog template where the table goes; its rectangle
  // becomes the table's.
  HWND placeholder = GetDlgItem(window, static_cast<int>(iQVExcludePage::kPlaceholder));
  if (ExclusionTable() && placeholder) {
    RECT area{};
    ::GetWindowRect(placeholder, &area);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates. The count of 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&area), 2);
    HWND table = nullptr;
    if (SUCCEEDED(exclusionTable->Create(WS_CHILD | WS_VISIBLE, 0x401C, window, &area)) &&
        exclusionTable->GetWindow(&table) == S_OK && table) {
      // The placeholder goes only once the table's window exists, and the table then takes over
      // its id. The anchor loop below therefore finds a control under kPlaceholder in either case:
      // the table, or the placeholder if creation failed.
      DestroyWindow(placeholder);
      SetWindowLongPtrW(table, GWLP_ID, iQVExcludePage::kPlaceholder);
    }
    // ExclusionTable() reads the file just when it makes the table; a table kept from an earlier
    // use is reread here.
    LoadExclusionList(exclusionTable, settings.excludeFile);
  }
  const struct {
    UINT id;
    DWORD flags;
  } kAnchors[] = {{iQVExcludePage::kPlaceholder, 1 | 2 | 4 | 8},
                  {iQVExcludePage::kLoad, 1 | 8},
                  {iQVExcludePage::kSave, 1 | 8},
                  {iQVExcludePage::kNew, 1 | 8},
                  {iQVExcludePage::kFile, 1 | 2 | 4}};
  // Controls that the dialog does not contain are skipped.
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(window, static_cast<int>(anchor.id))) owner->AddResizeItem(control, anchor.flags);
}

// Uses the table only if it already exists; a key press does not create one.
bool iQVPlugIn::TranslatePageMessage(int page, MSG *message) {
  if (page != kExcludePage || !exclusionTable) return false;
  return exclusionTable->TranslateAccelerator(message) == S_OK;
}

// Shows the open or save dialog and returns true when the user confirms. The chosen path is
// written straight into settings.excludeFile, which also supplies the name shown at the start, so
// callers read the result from there.
bool iQVPlugIn::RunListDialog(bool save, HWND owner) {
  WCHAR filter[64] = {};
  WcsCopyLimit(filter, MarkupText(IDS_TAG_FILTER), 63);
  // The dialog expects filter parts separated by null characters, and the text carries "|" in
  // their place. The loop steps past a character before testing the next, so a null it has just
  // written does not end it: "a|b|" becomes a, null, b, null.
  for (WCHAR *p = filter; *p; ++p)
    if (*p == u'|') *p = 0;
  WCHAR folder[kPathRoom] = {};
  IProfileW *profile = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
    ULONG size = kPathRoom;
    // Without a word list folder the initial directory stays null and the system picks one.
    if (FAILED(profile->GetPath(u"WordLists", folder, &size))) folder[0] = 0;
    profile->Release();
  }
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = settings.excludeFile;
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrInitialDir = folder[0] ? folder : nullptr;
  dialog.lpstrTitle = MarkupText(save ? IDS_TAG_SAVELIST : IDS_TAG_LOADLIST);
  dialog.Flags = OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING | OFN_HIDEREADONLY |
                 (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  // The extension is added when the user types none: "tags" is saved as "tags.csv".
  if (save) dialog.lpstrDefExt = u"csv";
  return save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
}

void iQVPlugIn::LoadListFile() {
  // The table is obtained first, so no dialog appears when there is nothing to load into.
  if (!ExclusionTable() || !RunListDialog(false, hwnd)) return;
  if (ReadTable(exclusionTable, settings.excludeFile)) exclusionTable->SetModified(FALSE);
}

void iQVPlugIn::SaveListFile() {
  if (!ExclusionTable() || !RunListDialog(true, hwnd)) return;
  if (SaveExclusionList(exclusionTable, settings.excludeFile)) exclusionTable->SetModified(FALSE);
}

void iQVPlugIn::NewList(int flag) {
  if (!ExclusionTable()) return;
  // The name is tested here and emptied below, so this order matters. With flag 0 and a name set,
  // the new table counts as unmodified; with flag 0 and no name, the flag is left as NewTable's
  // edits set it. A nonzero flag keeps the name as well.
  NewTable(exclusionTable, !flag && settings.excludeFile[0]);
  if (flag) return;
  settings.excludeFile[0] = 0;
}

void iQVPlugIn::ShowListFileName(CmdUI *ui) {
  if (ui) ui->SetText(settings.excludeFile);
}

// ---- the page ----

MessageMap iQVExcludePage::map_{};
// The array length is fixed in the class declaration and has to grow with the entries. The three
// buttons share OnButton, which tells them apart by control id.
MessageMapEntry iQVExcludePage::entries_[5] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kFile, kCmdUIPlaceholder), &iQVExcludePage::ExchangeControl),
    MapEntry(MessageKey(kLoad, WM_COMMAND), &iQVExcludePage::OnButton),
    MapEntry(MessageKey(kSave, WM_COMMAND), &iQVExcludePage::OnButton),
    MapEntry(MessageKey(kNew, WM_COMMAND), &iQVExcludePage::OnButton),
};

iQVExcludePage::iQVExcludePage(viQVPlugIn *owner) : biPropertyPage(u"qvexclude"), owner(owner) {
  LinkMessageMap(map_, entries_);
}

HRESULT iQVExcludePage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  // The page has several interface bases, and each cast picks the pointer that belongs to the
  // requested one. Ids not listed are tried on biPropertyPage and then on bUnk.
  if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  if (part) {
    *ppv = part;
    // The caller receives its own reference and has to release it.
    AddRef();
    return S_OK;
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iQVExcludePage::GetRoot(INode **node) {
  if (!node) return E_POINTER;
  *node = static_cast<INode *>(this);
  AddRef();
  return S_OK;
}

// The page has no neighbours to report, so this gives null and E_FAIL; the other navigation and
// removal methods reuse it for the same answer and the same null check.
HRESULT iQVExcludePage::GetParent(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return E_FAIL;
}

HRESULT iQVExcludePage::GetNext(INode **node) { return GetParent(node); }
HRESULT iQVExcludePage::GetPrevious(INode **node) { return GetParent(node); }
HRESULT iQVExcludePage::GetFirstChild(INode **node) { return GetParent(node); }
HRESULT iQVExcludePage::RemoveNext(INode **node) { return GetParent(node); }
HRESULT iQVExcludePage::RemoveChildren(INode **node) { return GetParent(node); }
HRESULT iQVExcludePage::AddChild(INode *) { return E_FAIL; }
HRESULT iQVExcludePage::AddNext(INode *) { return E_FAIL; }

HRESULT iQVExcludePage::Walk(INodeWalk *walker) {
  if (!walker) return E_POINTER;
  return Guarded([&] {
    // Leave is paired with an Enter that returned S_OK; a walker that declines gets no Leave.
    if (walker->Enter(static_cast<INode *>(this)) == S_OK) walker->Leave(static_cast<INode *>(this));
    return S_OK;
  });
}

HRESULT iQVExcludePage::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVExcludePage;
  return S_OK;
}

HRESULT iQVExcludePage::TranslateAccelerator(MSG *message) {
  // S_FALSE tells the caller that the message was not used and still needs its normal handling.
  return Guarded([&] { return owner->TranslatePageMessage(viQVPlugIn::kExcludePage, message) ? S_OK : S_FALSE; });
}

const DLGTEMPLATE *iQVExcludePage::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = MarkupTexts().LoadDialogTemplate(kDialog, &n);
  // The size is reported as 0 when the template is not found, so pointer and size agree.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVExcludePage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVExcludePage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, MarkupText(IDS_TAG_EXCLUSION), capacity);
}

int iQVExcludePage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVExcludePage::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  owner->LoadPageValues(viQVPlugIn::kExcludePage, document, element);
}

void iQVExcludePage::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  owner->SavePageValues(viQVPlugIn::kExcludePage, document, element);
}

void iQVExcludePage::OnInitDialog() {
  InitPage();
  // The owner needs hwnd and the template's controls, since it replaces the placeholder and
  // anchors its siblings.
  owner->InitPageWindow(viQVPlugIn::kExcludePage, this, hwnd);
  FinishInit();
}

void iQVExcludePage::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }

void iQVExcludePage::ReadControls(HWND window) {
  UpdateCmdUI(window, 0);
  owner->ReadPageControls(viQVPlugIn::kExcludePage);
}

void iQVExcludePage::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // The file name is shown but not read back: on a reading pass this does nothing, and the setting
  // changes through the buttons or loading.
  if (ui->flags & CMDUI_WRITE) owner->ShowListFileName(ui);
}

void iQVExcludePage::OnButton(WPARAM *wParam, LPARAM *) {
  switch (LOWORD(*wParam)) {
    case kLoad: owner->LoadListFile(); break;
    case kSave: owner->SaveListFile(); break;
    case kNew: owner->NewList(0); break;
    default: return;
  }
  // Loading, saving and starting a new list can change the file name, so the page is refilled;
  // unknown ids return earlier.
  if (hwnd) FillControls(hwnd);
}
