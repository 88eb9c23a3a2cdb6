// The project templates page of the wizard: the lists of both tabs, the choice and its
// application through the project settings dialog.
#include "settings/templatespage.h"

#include <algorithm>
#include <new>
#include <win32/commctrl.h>
#include "automation/tabledispatch.h"
#include "corepage.h"
#include "coretexts.h"
#include "format/printparam.h"
#include "interfaces/drawframe.h"
#include "interfaces/profile.h"
#include "objects/profile.h"
#include "project/recent.h"
#include "dialogs/filedialog.h"
#include "xml/xmldocument.h"

namespace {

// Runs the wizard page on which the user picks what a new project starts from. Showing the page
// scans the files and fills the controls; UpdateCmdUI then carries state both ways between the
// controls and choice or selectedRecent through the handlers in the message map. Hiding the page
// hands the chosen file to the settings dialog by a dispatch call, and Validate reports whether
// that call succeeded. Combo box item data and list row parameters are positions in items, so they
// have meaning only for the scan they were filled from.
bool FileExists(const std::u16string &path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A non-null result carries a reference that the caller must release.
IProfileW *HostProfile(IUnknown *host) {
  IProfileW *profile = nullptr;
  if (!host || QueryHostProfile(host, &profile) != S_OK) return nullptr;
  return profile;
}

// The profile's named path; empty when the profile has none.
std::u16string ProfilePath(IProfileW *profile, const WCHAR *name, ULONG room) {
  if (!profile) return {};
  std::u16string buffer(room, u'\0');
  ULONG size = room;
  if (profile->GetPath(name, buffer.data(), &size) != S_OK) return {};
  // The buffer was created at full room, so it is cut at the first null; otherwise the path would
  // keep a tail of null characters and compare or join wrongly.
  buffer.resize(static_cast<size_t>(lstrlenW(buffer.c_str())));
  return buffer;
}

bool SameNoCase(const std::u16string &a, const std::u16string &b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Borrows its pointers. It can live on the caller's stack because LVM_SORTITEMS returns only after
// the sorting is done.
struct SortContext {
  const CTemplateList *items;
  int column;
  bool descending;
  const WCHAR *templateType;
  const WCHAR *recentType;
};

// Compares two list rows by the chosen column, then by path, then by type, so that rows equal in
// the column still get a fixed order. Descending negates the final result, which reverses the
// tie-breakers as well.
int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM context) {
  const auto *sort = reinterpret_cast<const SortContext *>(context);
  auto at = [&](LPARAM data) -> const CTemplateList::Item * {
    // Row parameters are positions plus 1: with 3 items, 1 to 3 map to At(0) to At(2), and 0 or 4
    // gives no item. A pair with a missing item compares as equal.
    if (data <= 0 || static_cast<UINT>(data) > sort->items->Count()) return nullptr;
    return &sort->items->At(static_cast<UINT>(data - 1));
  };
  const CTemplateList::Item *a = at(first), *b = at(second);
  if (!a || !b) return 0;
  const WCHAR *typeA = a->recent ? sort->recentType : sort->templateType;
  const WCHAR *typeB = b->recent ? sort->recentType : sort->templateType;
  int result = sort->column == 1 ? lstrcmpiW(typeA, typeB) : lstrcmpiW(a->path.c_str(), b->path.c_str());
  if (!result) result = lstrcmpiW(a->path.c_str(), b->path.c_str());
  if (!result) result = lstrcmpiW(typeA, typeB);
  return sort->descending ? -result : result;
}

}  // namespace

MessageMap iPageTemplates::map_{};
// Keys join a control id with a message. The kCmdUIPlaceholder entries serve the state exchange
// started by UpdateCmdUI, the others real notifications. kUseTemplate has a click handler of its
// own because choosing it also opens a file dialog. The array size must be kept in step with the
// entries.
MessageMapEntry iPageTemplates::entries_[12] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(iPageTemplates::kRecentList, WM_NOTIFY), &iPageTemplates::OnListNotify),
    MapEntry(MessageKey(iPageTemplates::kProjectCombo, WM_NOTIFY), &iPageTemplates::OnComboNotify),
    MapEntry(MessageKey(iPageTemplates::kLastProject, kCmdUIPlaceholder), &iPageTemplates::OnChoiceState),
    MapEntry(MessageKey(iPageTemplates::kExistingProject, kCmdUIPlaceholder), &iPageTemplates::OnChoiceState),
    MapEntry(MessageKey(iPageTemplates::kNewProject, kCmdUIPlaceholder), &iPageTemplates::OnChoiceState),
    MapEntry(MessageKey(iPageTemplates::kRecentList, kCmdUIPlaceholder), &iPageTemplates::OnListState),
    MapEntry(MessageKey(iPageTemplates::kUseTemplate, kCmdUIPlaceholder), &iPageTemplates::OnChoiceState),
    MapEntry(MessageKey(iPageTemplates::kUseTemplate, WM_COMMAND), &iPageTemplates::OnUseTemplate),
    MapEntry(MessageKey(iPageTemplates::kLastProject, WM_COMMAND), &iPageTemplates::OnChoiceClicked),
    MapEntry(MessageKey(iPageTemplates::kExistingProject, WM_COMMAND), &iPageTemplates::OnChoiceClicked),
    MapEntry(MessageKey(iPageTemplates::kNewProject, WM_COMMAND), &iPageTemplates::OnChoiceClicked),
};

iPageTemplates::iPageTemplates()
    : tbiPagePlugins<CTabDialog>(&CoreTexts()), templatesHeader(&CoreTexts()), recentHeader(&CoreTexts()) {
  LinkMessageMap(map_, entries_);
}

HRESULT iPageTemplates::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPageSaveTree)) {
    *ppv = static_cast<IPageSaveTree *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyValidateWizard)) {
    *ppv = static_cast<IPropertyValidateWizard *>(this);
  } else {
    HRESULT hr = tbiPagePlugins<CTabDialog>::QueryInterface(riid, ppv);
    // Only E_NOINTERFACE moves on to the dispatch base; other errors are returned as they are. The
    // base that answers takes the reference itself, so AddRef below is for the two interfaces
    // handled here.
    return hr == E_NOINTERFACE ? bDispatch::QueryInterface(riid, ppv) : hr;
  }
  AddRef();
  return S_OK;
}

HRESULT iPageTemplates::GetDispID(BSTR name, DWORD grfdex, DISPID *id) { return GetMemberDispID(name, grfdex, id); }

HRESULT iPageTemplates::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    HRESULT hr = InvokeMember(id, params, result);
    // The page's own members come first, and the dispatch base sees just the ids they do not know.
    // The catch keeps C++ exceptions from crossing the COM boundary.
    return hr == DISP_E_MEMBERNOTFOUND ? bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller) : hr;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iPageTemplates::NewInstance(VARIANT *result) {
  if (!result) return E_POINTER;
  try {
    auto *page = new (std::nothrow) iPageTemplates();
    if (!page) return E_OUTOFMEMORY;
    IDispatch *dispatch = nullptr;
    HRESULT hr = page->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
    // Drops the reference from creation. On success the one taken by QueryInterface keeps the page
    // alive and passes to result; on failure the page goes away here.
    page->Release();
    if (FAILED(hr) || !dispatch) return FAILED(hr) ? hr : E_NOINTERFACE;
    // result is initialised, not cleared, so the caller must not pass a variant that still owns a
    // value. It is left untouched on failure.
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = dispatch;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iPageTemplates::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PageTemplates;
  return S_OK;
}

bool iPageTemplates::Create(HWND parent) {
  return CTabDialog::Create(kTemplate, kTabControl, parent);
}

const DLGTEMPLATE *iPageTemplates::GetTemplate(DWORD *size) { return CorePageTemplate(kTemplate, size); }

int iPageTemplates::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CorePageTitle(kTitleText, buffer, capacity, helpContext);
}

int iPageTemplates::GetHelpFile(WCHAR *buffer, int capacity) { return NoPageHelpFile(buffer, capacity); }

HRESULT iPageTemplates::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  if (info->cb < sizeof(PROPPAGEINFO)) return E_INVALIDARG;
  try {
    // Must run before designWidth and designHeight are read for info->size below.
    MeasureDesignSize();
    *info = PROPPAGEINFO{};
    // The assignment above zeroed cb along with the rest, so it is set again.
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = TaskCopy(CoreTexts().GetString(kTitleText, u"Project templates"));
    info->size = SIZE{designWidth, designHeight};
    info->dwHelpContext = kTitleText;
    return info->pszTitle ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iPageTemplates::Show(UINT command) {
  try {
    if (command == SW_HIDE) {
      // The choice is applied while the window is still shown, as the base changes visibility at
      // the end. Clearing kFilled marks the contents as due for a new fill.
      ApplyChoice();
      pageState &= ~kFilled;
    } else {
      // An earlier success no longer counts once the page is shown again: Validate answers S_FALSE
      // until ApplyChoice succeeds anew. The fill precedes the base's Show because
      // FillTemplatesTab scans only while the window is invisible.
      pageState &= ~kApplied;
      FillTemplatesTab();
    }
  } catch (...) {
    return E_FAIL;
  }
  return tbiPagePlugins<CTabDialog>::Show(command);
}

HRESULT iPageTemplates::Validate() {
  if (!(pageState & kApplied)) return S_FALSE;
  // On the recent tab the file must also still exist, since it can vanish after it was applied.
  if (hwnd && IsWindow(hwnd) && OnRecentTab() && !FileExists(selectedRecent)) return S_FALSE;
  return S_OK;
}

void iPageTemplates::ReadControls(HWND) {
  if (IProfileW *profile = HostProfile(host)) {
    // Stores what OnInitDialog loaded or ApplyChoice has set since; a selection that was never
    // applied is not written.
    profile->SetString(u"Templates", u"Last", lastChoice.c_str());
    profile->Release();
  }
}

void iPageTemplates::OnInitDialog() {
  tbiPagePlugins<CTabDialog>::OnInitDialog();
  // The stored choice is loaded before the tabs are added, because FillRecentList uses it to
  // preselect a row when the recent tab is created.
  lastChoice.clear();
  if (IProfileW *profile = HostProfile(host)) {
    std::u16string buffer(kLastChoiceRoom, u'\0');
    ULONG size = kLastChoiceRoom;
    if (profile->GetString(u"Templates", u"Last", buffer.data(), &size) == S_OK) {
      buffer.resize(static_cast<size_t>(lstrlenW(buffer.c_str())));
      lastChoice = buffer;
    }
    profile->Release();
  }
  SetNotify(this);
  RemoveAllPages();
  AddPage(kTemplatesTab);
  AddPage(kRecentTab);
  // The tab control and the tabs follow the page's size.
  if (HWND tab = GetDlgItem(hwnd, kTabControl)) AddResizeItem(tab, 15);
  for (UINT i = 0; i < PageCount(); ++i)
    if (Page(i).window) AddResizeItem(Page(i).window, 15);
  FillControls(hwnd);
}

void iPageTemplates::OnNcDestroy() {
  items.Clear();
  tbiPagePlugins<CTabDialog>::OnNcDestroy();
}

void iPageTemplates::MarkChanged() {
  SetDirty(true);
  NotifyDirty();
}

void iPageTemplates::OnTabCreated(HWND page, UINT templateNumber) {
  IDrawFrame *frame = nullptr;
  // A page without a draw frame still works: frame is null then, and the headers are attached
  // without one.
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  RECT client{};
  GetClientRect(page, &client);
  if (templateNumber == kTemplatesTab) {
    if (frame) templatesHeader.SetDrawFrame(frame);
    if (templatesHeader.Attach(GetDlgItem(page, kTemplatesHeader))) templatesHeader.SetTextId(2010);
    templatesAnchors.Init(page, &client);
    // Relies on the ids from kTemplatesHeader to kNewProject forming one run; ids without a
    // control are skipped.
    for (UINT id = kTemplatesHeader; id <= kNewProject; ++id)
      if (HWND control = GetDlgItem(page, static_cast<int>(id))) templatesAnchors.AddItem(control, 7);
  } else if (templateNumber == kRecentTab) {
    if (frame) recentHeader.SetDrawFrame(frame);
    if (recentHeader.Attach(GetDlgItem(page, kRecentHeader))) recentHeader.SetTextId(2011);
    recentAnchors.Init(page, &client);
    if (HWND header = GetDlgItem(page, kRecentHeader)) recentAnchors.AddItem(header, 7);
    if (HWND list = GetDlgItem(page, kRecentList)) recentAnchors.AddItem(list, 15);
    UpdateCmdUI(hwnd, 1);
    // With 0 for all, templates are left out and the tab lists recent projects alone.
    FillRecentList(GetDlgItem(page, kRecentList), 0);
  }
  if (frame) frame->Release();
  MarkChanged();
}

void iPageTemplates::OnPageSize(HWND page, WPARAM, LPARAM lParam) {
  dlgResize *anchors = nullptr;
  // Finds the tab the window belongs to and moves that tab's controls by its own anchors. lParam
  // holds the new width in its low word and the height in its high word; a window that is not one
  // of the tabs is ignored.
  for (UINT i = 0; i < PageCount(); ++i)
    if (Page(i).window == page)
      anchors = Page(i).templateNumber == kTemplatesTab ? &templatesAnchors
                : Page(i).templateNumber == kRecentTab  ? &recentAnchors
                                                        : nullptr;
  if (anchors) anchors->ResizeItems(LOWORD(lParam), HIWORD(lParam), 0, 0);
}

HWND iPageTemplates::FindPageControl(UINT id) const {
  // The controls are children of the tab pages, not of hwnd, so each created page is searched. The
  // result is null as long as the control's tab does not exist, and callers must expect that.
  for (UINT i = 0; i < PageCount(); ++i)
    if (HWND page = Page(i).window)
      if (HWND control = GetDlgItem(page, static_cast<int>(id))) return control;
  return nullptr;
}

// ---- the lists ----

std::u16string iPageTemplates::TemplatesFolder() {
  IProfileW *profile = HostProfile(host);
  std::u16string folder = ProfilePath(profile, u"ProjectTemplates", kLastChoiceRoom);
  if (profile) profile->Release();
  return folder;
}

bool iPageTemplates::FitsProjectLanguages(const WCHAR *path) {
  IEnumLanguages *languages = nullptr;
  // Without the project's languages there is nothing to compare, so the file is admitted.
  if (QueryHostService(IID_IEnumLanguages, reinterpret_cast<void **>(&languages)) != S_OK || !languages) return true;
  IQVXmlDocument *document = nullptr;
  bool fits = true;
  // The leading :: selects the free function; without it the name would find this member. A new
  // document is made for each file because the test needs an empty one to load into.
  if (NewXmlDocument(&document) == S_OK && document) fits = ::FitsProjectLanguages(document, path, languages);
  if (document) document->Release();
  languages->Release();
  return fits;
}

UINT iPageTemplates::ScanTemplates() {
  std::vector<std::u16string> recent;
  if (IProfileW *profile = HostProfile(host)) {
    RecentFiles files;
    // Passes Load a test for existing files, with a null path treated as missing.
    files.Load(profile, [](const WCHAR *path) { return FileExists(path ? path : u""); });
    for (UINT i = 0; i < files.Count(); ++i) recent.push_back(files.GetAt(i));
    profile->Release();
  }
  CPrintParam params;
  params.AddString(u"qvconfig");
  std::u16string defaultName = CoreTexts().FormatString(1432, params);
  // Replaces the contents of items, so positions stored in controls before this call no longer
  // have to match.
  UINT count = items.Scan(TemplatesFolder(), defaultName.c_str(), recent,
                          [this](const WCHAR *path) { return FitsProjectLanguages(path); });
  // The new list is unsorted, and the next click on a column sorts it ascending.
  sortDescending = 0;
  return count;
}

int iPageTemplates::FillRecentList(HWND list, int all) {
  if (!list) return 0;
  RECT client{};
  GetClientRect(list, &client);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<WCHAR *>(CoreTexts().GetString(1588, u"Template"));
  // Leaves room for a vertical scroll bar: a client width of 400 and a bar of 17 give a column of
  // 383, so no horizontal scrolling is needed when the bar appears.
  column.cx = client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
  // Setting fails while the column does not exist, and then it is inserted; a refill therefore
  // reuses the column.
  if (!SendMessageW(list, LVM_SETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)))
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  ScanTemplates();
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int rows = 0;
  for (UINT i = 0; i < items.Count(); ++i) {
    const CTemplateList::Item &item = items.At(i);
    // Bit 0 of all adds the templates to the recent projects.
    if (!item.recent && !(all & 1)) continue;
    LVITEMW row{};
    row.mask = LVIF_TEXT | LVIF_PARAM;
    row.iItem = rows;
    row.pszText = const_cast<WCHAR *>(item.path.c_str());
    // The position is stored plus 1 so that 0 can mean no item. It differs from the row: after 2
    // skipped templates the first recent project has i = 2, row 0 and lParam 3.
    row.lParam = static_cast<LPARAM>(i + 1);
    const bool chosen = !lastChoice.empty() && SameNoCase(item.path, lastChoice);
    if (chosen) {
      row.mask |= LVIF_STATE;
      row.state = row.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    }
    int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
    if (at >= 0) {
      // Counts successful insertions only, so a failed one leaves no gap in the row numbers.
      ++rows;
      // OnListState finds the chosen row through the selection mark, so selecting the row without
      // setting the mark would not be enough.
      if (chosen) SendMessageW(list, LVM_SETSELECTIONMARK, 0, at);
    }
  }
  // Removes column 2 again and again until the call fails, which leaves columns 0 and 1 at most.
  while (SendMessageW(list, LVM_DELETECOLUMN, 2, 0)) {
  }
  return rows;
}

void iPageTemplates::FillTemplatesTab() {
  pageState |= kFilled;
  if (!hwnd || !IsWindow(hwnd)) return;
  // A visible page keeps its scan and its combo box selection; only a hidden one is filled anew.
  if (!IsWindowVisible(hwnd)) {
    ScanTemplates();
    HWND combo = FindPageControl(kProjectCombo);
    if (combo) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // Both are positions in items, not combo box rows.
    int first = -1, chosen = -1;
    for (UINT i = 0; i < items.Count(); ++i) {
      const CTemplateList::Item &item = items.At(i);
      if (!item.recent) continue;
      if (combo) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.path.c_str()));
        // The row remembers its position in items, since templates are skipped and the two numbers
        // differ: with 2 templates the first recent project is row 0 with data 2.
        if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
      }
      if (first < 0) {
        first = static_cast<int>(i);
        if (HWND line = FindPageControl(kLastProjectLine)) SetWindowTextW(line, item.path.c_str());
      }
      if (chosen < 0 && !lastChoice.empty() && SameNoCase(item.path, lastChoice)) chosen = static_cast<int>(i);
    }
    // The last applied project wins if it is still listed, else the first recent one; -1 remains
    // when there are no recent projects.
    comboIndex = chosen >= 0 ? chosen : first;
    if (combo) {
      int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
      for (int row = 0; row < count; ++row)
        if (static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)) == comboIndex) {
          SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
          break;
        }
    }
  }
  ExchangeControls(1);
}

void iPageTemplates::ExchangeControls(DWORD direction) {
  if (!hwnd || !IsWindow(hwnd)) return;
  // One UpdateCmdUI call covers the whole dialog, so the loop only checks that some tab has been
  // created and then stops. Direction 1 writes the state to the controls, 0 reads it from them.
  for (UINT i = 0; i < PageCount(); ++i)
    if (Page(i).window) {
      UpdateCmdUI(hwnd, direction);
      return;
    }
}

std::u16string iPageTemplates::GetChosenFile() {
  if (!hwnd || !IsWindow(hwnd)) return {};
  int item = comboIndex;
  if (choice == CTemplateList::kExistingProject) {
    if (HWND combo = FindPageControl(kProjectCombo)) {
      LRESULT row = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      // Translates the selected row into a position in items. Without a selection item is -1, for
      // which ChosenFile returns an empty path.
      item = row >= 0 ? static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)) : -1;
      comboIndex = item;
    }
  }
  return items.ChosenFile(choice, item, chosenTemplate);
}

void iPageTemplates::ApplyChoice() {
  // The call into the settings dialog can lead back to this page, so a nested call returns at once
  // instead of loading a second time.
  if (pageState & kApplying) return;
  pageState |= kApplying;
  // Brings choice and selectedRecent up to date with the controls before they are used below.
  ExchangeControls(0);
  pageState &= ~kApplied;
  IDispatch *dialog = nullptr;
  if (pageSite && FAILED(pageSite->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dialog)))) dialog = nullptr;
  bool called = false;
  HRESULT hr = E_FAIL;
  auto call = [&](const WCHAR *member, const std::u16string &file) {
    // Without a dialog called stays false, so kApplied is not set and Validate refuses the page.
    if (!dialog) return;
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(file.c_str());
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT answer;
    VariantInit(&answer);
    called = true;
    // A failed string allocation becomes an error result instead of a call with a null name.
    hr = argument.bstrVal ? CallDispatchMember(dialog, member, &params, &answer) : E_OUTOFMEMORY;
    VariantClear(&answer);
    VariantClear(&argument);
  };
  if (!OnRecentTab()) {
    std::u16string file = GetChosenFile();
    if (!file.empty()) {
      call(u"LoadConfiguration", file);
      // Cut to kLastChoiceRoom - 1 characters so that the text and its terminator fit the buffer
      // OnInitDialog reads it into.
      lastChoice = file.substr(0, kLastChoiceRoom - 1);
    }
  } else if (!selectedRecent.empty() && !SameNoCase(selectedRecent, lastChoice)) {
    call(u"Load", selectedRecent);
    lastChoice = selectedRecent.substr(0, kLastChoiceRoom - 1);
  }
  if (called && SUCCEEDED(hr)) pageState |= kApplied;
  if (dialog) dialog->Release();
  pageState &= ~kApplying;
}

// ---- handlers ----

void iPageTemplates::OnChoiceState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  // Maps the control id to the list's Choice value, which ChosenFile expects.
  int mine = -1;
  switch (ui->GetId()) {
    case kLastProject: mine = CTemplateList::kLastProject; break;
    case kExistingProject: mine = CTemplateList::kExistingProject; break;
    case kNewProject: mine = CTemplateList::kNewProject; break;
    case kUseTemplate: mine = CTemplateList::kUseTemplate; break;
    default: return;
  }
  // Writing checks the button that matches choice. Reading lets just a checked button set choice,
  // so unchecked ones do not disturb it and it keeps its value if none is checked.
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(choice == mine ? 1 : 0);
  else if (ui->GetCheck())
    choice = mine;
}

// The combo box's notifications come as WM_NOTIFY records (bWnd::OnCommand).
void iPageTemplates::OnChoiceClicked(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED) return;
  switch (LOWORD(*wParam)) {
    case kLastProject: choice = CTemplateList::kLastProject; break;
    case kExistingProject: choice = CTemplateList::kExistingProject; break;
    case kNewProject: choice = CTemplateList::kNewProject; break;
    default: return;
  }
  // Writes the new choice to all buttons, which also unchecks the previous one.
  ExchangeControls(1);
}

void iPageTemplates::OnComboNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SETFOCUS) return;
  // Reading comes first: done after the assignment, it would take the old choice back from the
  // buttons. The write then checks the button for an existing project, so entering the combo box
  // is enough to choose it.
  ExchangeControls(0);
  choice = CTemplateList::kExistingProject;
  ExchangeControls(1);
}

void iPageTemplates::OnUseTemplate(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED) return;
  ExchangeControls(0);
  // Opens the dialog only if the button really ended up checked or the choice was already a
  // template.
  if (SendMessageW(FindPageControl(kUseTemplate), BM_GETCHECK, 0, 0) == BST_CHECKED) choice = CTemplateList::kUseTemplate;
  if (choice != CTemplateList::kUseTemplate) return;
  ExchangeControls(1);
  IProfileW *profile = HostProfile(host);
  // The choice stays on the template here; if none was picked before, ChosenFile falls back to the
  // new project's file.
  if (!profile) return;
  std::u16string folder = ProfilePath(profile, u"ProjectTemplates", 1024);
  profile->Release();
  CFileOpen dialog(static_cast<IHostDepends *>(this));
  dialog.SetOwner(hwnd);
  dialog.SetInitialFolder(folder.c_str());
  CPrintParam params;
  params.AddString(u"qvconfig");
  std::u16string filter = CoreTexts().FormatString(1429, params);
  dialog.SetFilter(filter.c_str());
  if (dialog.DoModal() == 1) {
    chosenTemplate = dialog.FileName();
  } else {
    // Cancelling returns to a new project. chosenTemplate keeps its earlier path, which has no
    // effect until a template is chosen again.
    choice = CTemplateList::kNewProject;
    ExchangeControls(1);
  }
}

void iPageTemplates::OnListState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // The list is only read in this exchange; its rows are written by FillRecentList.
  if (!ui || (ui->flags & CMDUI_WRITE)) return;
  // Cleared first, so that every early return below means no project is selected.
  selectedRecent.clear();
  HWND list = FindPageControl(kRecentList);
  // The selection mark can outlast the selection, so the count is tested before the mark is used.
  if (!list || SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) <= 0) return;
  int mark = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
  if (mark < 0) return;
  LVITEMW row{};
  row.mask = LVIF_PARAM;
  row.iItem = mark;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&row))) return;
  // After sorting, a row number says nothing about the position in items; the row's parameter
  // does, less 1.
  if (row.lParam > 0 && static_cast<UINT>(row.lParam) <= items.Count())
    selectedRecent = items.At(static_cast<UINT>(row.lParam - 1)).path;
}

void iPageTemplates::OnListNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header) return;
  if (header->code == static_cast<UINT>(LVN_COLUMNCLICK)) {
    const auto *view = reinterpret_cast<const NMLISTVIEW *>(header);
    if (view->iSubItem != 0 && view->iSubItem != 1) return;
    std::u16string templateType = CoreTexts().GetString(1600, u"Template");
    std::u16string recentType = CoreTexts().GetString(1601, u"Recent project");
    // The two type strings are locals that sort points into, so they must live until SendMessageW
    // returns.
    SortContext sort{&items, view->iSubItem, sortDescending != 0, templateType.c_str(), recentType.c_str()};
    SendMessageW(header->hwndFrom, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sort),
                 reinterpret_cast<LPARAM>(&CompareRows));
    // Switched after the sort, so repeated clicks alternate, starting with ascending after a scan.
    // The direction is shared by both columns.
    sortDescending = sortDescending ? 0 : 1;
  } else if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
    // Copies the new selection into selectedRecent before the page is reported as changed.
    ExchangeControls(0);
    MarkChanged();
  }
}
