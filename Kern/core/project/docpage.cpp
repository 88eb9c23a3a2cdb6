// The documents page: its window over dialog 11001, the table's data and events, and the
// commands on the selected documents.
#include "project/docpage.h"

#include <algorithm>
#include "coretexts.h"
#include "lang/multilang.h"
#include "project/importchoice.h"
#include "treelist/treelistview.h"
#include "windows/cmdui.h"
#include "windows/filehelpers.h"

namespace {
enum : UINT {
  IDS_AUTOMATIC = 1334,
  IDS_PAGE_TITLE = 1403,
  IDS_PAGE_HEADER = 2001,
};
constexpr int kTableStyle = TLVS_MULTISELECT | TLVS_MEASURE;
}  // namespace

// The table's events turned into page actions; the page clears the back pointer before it
// lets the object go.
class iPageAppSettings::tlvEvents final : public bUnk, public ITreeListEvents {
 public:
  explicit tlvEvents(iPageAppSettings *page) : page(page) {}
  void Detach() { page = nullptr; }

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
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
  HRESULT OnSelectionChanged(ITreeListView *, const unsigned *, unsigned) override { return S_OK; }
  HRESULT OnMouse(ITreeListView *, unsigned message, unsigned, unsigned) override {
    if (!page || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) return S_OK;
    page->UpdateCommandStates();
    return S_OK;
  }
  HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
  HRESULT CellEvent(ITreeListView *, unsigned column, unsigned item) override {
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
MessageMapEntry iPageAppSettings::entries_[8] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kRemove, WM_COMMAND), &iPageAppSettings::OnRemove),
    MapEntry(MessageKey(kRemove, kCmdUIPlaceholder), &iPageAppSettings::OnRemoveState),
    MapEntry(MessageKey(kActivate, WM_COMMAND), &iPageAppSettings::OnActivate),
    MapEntry(MessageKey(kActivate, kCmdUIPlaceholder), &iPageAppSettings::OnFlagState),
    MapEntry(MessageKey(kReference, WM_COMMAND), &iPageAppSettings::OnReference),
    MapEntry(MessageKey(kReference, kCmdUIPlaceholder), &iPageAppSettings::OnFlagState),
    MapEntry(MessageKey(kHeader, kCmdUIPlaceholder), &iPageAppSettings::OnHeaderState),
};

iPageAppSettings::iPageAppSettings(ProjectDocuments &documents)
    : biPropertyPage(u"kern.plugins"), documents(documents), table(documents), header(&CoreTexts()) {
  LinkMessageMap(map_, entries_);
}

iPageAppSettings::~iPageAppSettings() { ReleaseTable(); }

HRESULT iPageAppSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListEvents)) {
    if (!events) return E_NOINTERFACE;
    return events->QueryInterface(riid, ppv);
  } else {
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// ---- the window ----

const DLGTEMPLATE *iPageAppSettings::GetTemplate(DWORD *size) {
  if (size) *size = 0;
  return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, size));
}

bool iPageAppSettings::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iPageAppSettings::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = IDS_PAGE_TITLE;
  if (!buffer || capacity <= 0) return 0;
  std::u16string_view title = CoreTexts().GetString(IDS_PAGE_TITLE, u"Wizard");
  size_t count = std::min(title.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(title.data(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

int iPageAppSettings::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iPageAppSettings::OnInitDialog() {
  InitPage();
  table.SetupColumns(static_cast<int>(userMode));
  bMultiLangModule &texts = CoreTexts();
  HACCEL keys = texts.Resources() ? LoadAcceleratorsW(texts.Resources(), MAKEINTRESOURCEW(kTemplate)) : nullptr;
  if (!keys && texts.OwnModule()) keys = LoadAcceleratorsW(texts.OwnModule(), MAKEINTRESOURCEW(kTemplate));
  if (keys) {
    if (accelerators) DestroyAcceleratorTable(accelerators);
    accelerators = keys;
  }
  if (HWND label = GetDlgItem(hwnd, kHeader)) {
    header.Attach(label);
    header.SetVariable(u"ProjectName", projectPath.c_str());
    header.SetTextId(IDS_PAGE_HEADER);
  }
  CreateTable();
  static const struct {
    UINT id;
    DWORD anchors;
  } kAnchors[] = {{kHeader, 7},         {kTable, 15},       {kAdd, 6},          {kRemove, 6},
                  {kLanguagePair, 6},   {kFolders, 12},     {107, 67},          {kSourceCombo, 67},
                  {109, 22},            {kTargetCombo, 22}, {kRecognize, 6},    {kAddFolder, 6},
                  {kImportSettings, 6}, {kAlignment, 6}};
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(hwnd, anchor.id)) AddResizeItem(control, anchor.anchors);
  RebuildRows();
  bool expert = userMode >= 2;
  for (UINT id : {kLanguagePair, kFolders})
    if (HWND button = GetDlgItem(hwnd, id)) ShowWindow(button, expert ? SW_SHOWNA : SW_HIDE);
  UpdateCommandStates();
  FinishInit();
}

void iPageAppSettings::OnNcDestroy() {
  ReleaseTable();
  biPropertyPage::OnNcDestroy();
}

void iPageAppSettings::CreateTable() {
  HWND placeholder = GetDlgItem(hwnd, kTable);
  if (!placeholder) return;
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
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
    SetWindowLongPtrW(window, GWLP_ID, kTable);
    if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (!events) events = new (std::nothrow) tlvEvents(this);
  view->SetData(static_cast<ITreeListDataW *>(this));
  if (events) view->SetEvents(static_cast<ITreeListEvents *>(events));
}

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
  if (header.GetHwnd()) header.SetVariable(u"ProjectName", projectPath.c_str());
}

// ---- rows ----

namespace {
std::u16string LanguageName(IUnknown *host, LONG lcid) {
  WCHAR name[256];
  if (lcid != -1 && lcid != 0 &&
      GetLanguageName(&CoreTexts(), static_cast<LANGID>(lcid), host, name, 256) > 0)
    return name;
  return CoreTexts().GetString(IDS_AUTOMATIC, u"(automatic)");
}
}  // namespace

void iPageAppSettings::AddDocumentRow(UINT entry) {
  const ProjectDocuments::Document &document = documents.At(entry);
  std::u16string title;
  IHostDepends *depends = nullptr;
  if (host && SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    ImportChoice(depends, hwnd, true).GetFilterTitleById(document.filter, title);
    depends->Release();
  }
  table.AddRow(entry, document.path, title, DocumentTable::kDocumentIcon, LanguageName(host, document.source),
               LanguageName(host, document.target));
}

void iPageAppSettings::RebuildRows() {
  table.ClearRows();
  for (UINT entry = 0; entry < documents.Count(); ++entry) AddDocumentRow(entry);
  if (view) view->SetData(static_cast<ITreeListDataW *>(this));
}

int iPageAppSettings::GetSelectedDocument(unsigned n) const {
  if (!view || !hwnd || !IsWindow(GetDlgItem(hwnd, kTable))) return -1;
  int column = -1, item = -1;
  if (FAILED(view->GetSelectedItem(n, &column, &item))) return -1;
  return item;
}

void iPageAppSettings::MarkChanged() {
  SetDirty(true);
  NotifyDirty();
}

void iPageAppSettings::RemoveSelectedDocuments() {
  std::vector<int> chosen;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) < documents.Count()) chosen.push_back(entry);
  }
  if (chosen.empty()) return;
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  if (view) view->SetSelection(nullptr, nullptr, 0);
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
    documents.At(entry).flags ^= bit;
    any = true;
    if (view && files >= 0) view->UpdateCell(files, entry);
  }
  if (any) MarkChanged();
}

void iPageAppSettings::ToggleActiveBox(unsigned column, unsigned row) {
  int files = table.FindColumn(DocumentTable::kFiles);
  if (files < 0 || column != static_cast<unsigned>(files) || row >= documents.Count()) return;
  for (UINT changed : ToggleActive(documents, row))
    if (view) view->UpdateCell(column, changed);
  MarkChanged();
}

void iPageAppSettings::UpdateCommandStates() {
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
  DWORD bit = ui->GetId() == kReference ? ProjectDocuments::kReference : ProjectDocuments::kActive;
  bool selected = false, flagged = false;
  for (unsigned n = 0;; ++n) {
    int entry = GetSelectedDocument(n);
    if (entry < 0) break;
    if (static_cast<UINT>(entry) >= documents.Count()) continue;
    selected = true;
    if (documents.At(entry).flags & bit) flagged = true;
  }
  ui->Enable(selected);
  ui->SetCheck(flagged ? 1 : 0);
}

// The header shows the project path through its text place, not as its window text.
void iPageAppSettings::OnHeaderState(WPARAM *, LPARAM *) {}

// ---- the table's data ----

HRESULT iPageAppSettings::GetSize(int *columns, int *items) {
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
  if (column >= static_cast<unsigned>(table.ColumnCount()) ||
      static_cast<int>(column) != table.FindColumn(DocumentTable::kIcon))
    return E_INVALIDARG;
  size[0] = GetSystemMetrics(SM_CXSMICON);
  size[1] = GetSystemMetrics(SM_CYSMICON);
  return S_OK;
}

// The program icons come with the icon look-up of the desktop; until then the icon column
// stays empty.
HRESULT iPageAppSettings::DrawCell(HDC, unsigned column, unsigned item, const RECT *) {
  if (static_cast<int>(column) != table.FindColumn(DocumentTable::kIcon) ||
      item >= static_cast<unsigned>(table.RowCount()))
    return E_INVALIDARG;
  return S_FALSE;
}
