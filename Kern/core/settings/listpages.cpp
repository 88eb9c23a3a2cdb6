// The plug-in list pages: their identities, templates, headers and lists, and the combined
// panels of the check and report pages in user mode 0.
#include "settings/listpages.h"

#include <cstring>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "coretexts.h"
#include "objects/node.h"
#include "objects/profile.h"
#include "project/pagelookup.h"

namespace {
// Shows the plug-ins of one kind as a settings page. The shared base takes identity, title, header
// and template from a PluginListKind; Create picks the template and FillControls fills the window
// made from it. The check and report pages choose between two forms by user mode: a list with
// check boxes, or in mode 0 the plug-ins' own pages as combined panels. The check page's list form
// also gets icons and a status column that mark mandatory plug-ins.
enum : UINT {
  IDS_STATUS = 1466,
  IDS_MANDATORY = 1467,
};

// Each page keeps a reference to its kind, not a copy, so these objects must outlive the pages.
const PluginListKind kCheckKind = {
    {0x4CCF6975, 0x4DBE, 0x4AE1, {0xBA, 0x5F, 0x71, 0x1E, 0x42, 0x37, 0x87, 0xDB}}, 2002, 1404, 1404, nullptr, 11002};
const PluginListKind kImportKind = {
    {0x8E884777, 0xDECD, 0x4436, {0x88, 0x0F, 0x59, 0xE6, 0x02, 0x15, 0x65, 0x41}}, 2003, 1406, 1406, nullptr, 11003};
const PluginListKind kDataKind = {
    {0x042B1A10, 0x39C2, 0x4BDD, {0xAA, 0x8D, 0xDC, 0xFE, 0x3E, 0x0C, 0xB8, 0x8D}}, 2004, 1405, 1405, nullptr, 11004};
const PluginListKind kReportKind = {
    {0xDF5A17A8, 0x6A47, 0x45DC, {0xAF, 0x3E, 0x5B, 0x03, 0xB1, 0x08, 0x74, 0x5E}}, 2005, 1407, 1407, nullptr, 11005};
const PluginListKind kLearnKind = {
    {0xC2992AAB, 0x9DC8, 0x43A2, {0x82, 0x79, 0xF6, 0xE5, 0x19, 0x1D, 0xDB, 0x32}}, 2007, 1367, 1367, nullptr, 11007};
// The title text is 0 here, which makes GetTitle use the fixed title "Unknown".
const PluginListKind kUnknownKind = {
    {0x81FB5050, 0x00FE, 0x40A7, {0x96, 0x82, 0xEB, 0x3A, 0xB2, 0x82, 0x6B, 0x63}}, 2008, 1442, 0, u"Unknown", 11009};

// Allocated with CoTaskMemAlloc because whoever receives a PROPPAGEINFO frees its strings with
// CoTaskMemFree. "Unknown" takes (7 + 1) * 2 = 16 bytes; a failed allocation gives null.
WCHAR *TaskCopyText(const WCHAR *text) {
  size_t bytes = (static_cast<size_t>(lstrlenW(text)) + 1) * sizeof(WCHAR);
  auto *copy = static_cast<WCHAR *>(CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

// Keeps the node's children out of the settings tree (value 2 of its element info).
void HideChildrenInTree(INode *node) {
  if (!node) return;
  DWORD one = 1;
  SetOptionalValue(node, 2, &one, sizeof one);
}
}  // namespace

// ---- biPluginListPage ----

biPluginListPage::biPluginListPage(const PluginListKind &kind) : kind(kind), header(&CoreTexts()) {}

biPluginListPage::~biPluginListPage() = default;

HRESULT biPluginListPage::QueryInterface(REFIID riid, void **ppv) {
  // Several bases lead to IUnknown. Answering with one fixed base gives the same pointer every
  // time, as COM identity requires.
  if (ppv && IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  return biPageCheckPlugins::QueryInterface(riid, ppv);
}

HRESULT biPluginListPage::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kind.classId;
  return S_OK;
}

int biPluginListPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  // The help context is set even when there is no buffer for the title. A long title is cut to
  // capacity - 1 characters, and the return value is the length after the cut.
  if (helpContext) *helpContext = kind.helpContext;
  const WCHAR *title = kind.titleText ? CoreTexts().GetString(kind.titleText) : kind.fixedTitle;
  if (!buffer || capacity <= 0) return 0;
  lstrcpynW(buffer, title, capacity);
  return lstrlenW(buffer);
}

HRESULT biPluginListPage::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  if (info->cb < 48) return E_INVALIDARG;
  HRESULT hr = biPageCheckPlugins::GetPageInfo(info);
  if (FAILED(hr)) return hr;
  // The base has already allocated a title; it would leak if it were just overwritten.
  if (info->pszTitle) CoTaskMemFree(info->pszTitle);
  WCHAR title[256];
  GetTitle(title, 256, nullptr);
  info->pszTitle = TaskCopyText(title);
  info->dwHelpContext = kind.helpContext;
  return S_OK;
}

const DLGTEMPLATE *biPluginListPage::GetTemplate(DWORD *size) {
  // Before the first Create no template is fixed, so the one that Create would choose now is used.
  UINT id = templateId ? templateId : ChooseTemplate();
  return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(id, size));
}

bool biPluginListPage::Create(HWND parent) {
  // Fixed for the life of the window: FillControls compares templateId, not the user mode, to
  // learn which controls the window has.
  templateId = ChooseTemplate();
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return CreatePageWindow(dialogTemplate, size, parent);
}

void biPluginListPage::SetUpHeader() {
  // Repeated fills come through here, so a header that is already attached is left alone and no
  // resize item is added twice.
  if (!hwnd || header.GetHwnd()) return;
  HWND label = GetDlgItem(hwnd, kHeader);
  if (!label || !header.Attach(label)) return;
  LoadMarkupText(header, kind.headerText);
  AddResizeItem(label, 7);
  if (HWND list = GetDlgItem(hwnd, kList)) AddResizeItem(list, 15);
}

void biPluginListPage::HeaderFromFrame() {
  IDrawFrame *frame = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
    header.SetDrawFrame(frame);
    frame->Release();
  }
}

void biPluginListPage::FillPluginList(std::vector<CLSID> *classIds) {
  SetUpHeader();
  HeaderFromFrame();
  // Modes 2 to 99 pass true; modes 0 and 1 and those from 100 up pass false.
  FillList(GetDlgItem(hwnd, kList), userMode >= 2 && userMode <= 99, classIds);
}

void biPluginListPage::FillControls(HWND) {
  if (!hwnd) return;
  FillPluginList(nullptr);
}

// ---- iPageCheckPlugins ----

MessageMap iPageCheckPlugins::map_{};
// Takes the list's notifications away from the base handler; OnCheckListNotify passes on what it
// doesn't handle itself.
MessageMapEntry iPageCheckPlugins::entries_[1] = {
    MapEntry(MessageKey(kList, WM_NOTIFY), &iPageCheckPlugins::OnCheckListNotify),
};

iPageCheckPlugins::iPageCheckPlugins() : biPluginListPage(kCheckKind), bPageCombinedPlugins(bWnd::Instance()) {
  LinkMessageMap(map_, entries_);
}

iPageCheckPlugins::~iPageCheckPlugins() {
  if (images) ImageList_Destroy(images);
  images = nullptr;
}

void iPageCheckPlugins::SetPluginRoot(INode *node) {
  // In this mode the children appear as panels on the page itself, so the tree doesn't show them a
  // second time.
  if (userMode == 0) HideChildrenInTree(node);
  biPluginListPage::SetPluginRoot(node);
}

HRESULT iPageCheckPlugins::SetHost(IUnknown *newHost) {
  box.QueryDrawFrame(newHost);
  return biPluginListPage::SetHost(newHost);
}

void iPageCheckPlugins::FillControls(HWND) {
  if (!hwnd) return;
  if (templateId == kCombinedTemplate) {
    Attach(hwnd);
    if (box.GetHwnd()) AddResizeItem(box.GetHwnd(), 15);
    // The root has to be set before BuildPanels, which works from it. The filter is on the stack
    // and must not be used after that call.
    SetRoot(pluginRoot);
    CCombinePageCheckPlugins filter;
    BuildPanels(&filter);
    HeaderFromFrame();
    return;
  }
  HWND list = GetDlgItem(hwnd, kList);
  if (!list) return;
  if (images) ImageList_Destroy(images);
  images = nullptr;
  // With this style the list view leaves the image list alone when it is destroyed, so the page
  // stays its owner and frees it.
  if (userMode != 0) SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
  const bool wizard = (flags & kWizard) != 0;
  const int cell = wizard ? 36 : 18;
  if (HBITMAP bitmap = CoreTexts().LoadBitmap(wizard ? kWizardImages : kImages)) {
    // Two images of 18 by 18 pixels, or 36 by 36 in the wizard: 0 for an ordinary plug-in, 1 for a
    // mandatory one. Magenta becomes transparent.
    images = ImageList_Create(cell, cell, ILC_COLOR24 | ILC_MASK, 2, 0);
    if (images) ImageList_AddMasked(images, bitmap, 0xFF00FF);
    // The image list has made its own copy of the pixels.
    DeleteObject(bitmap);
  }
  std::vector<CLSID> classIds;
  FillPluginList(&classIds);
  if (images) SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  IProfileW *profile = nullptr;
  // Without a profile the list stays usable, but has no status column and no mandatory marks.
  if (QueryHostProfile(host, &profile) != S_OK || !profile) return;
  if (userMode > 0) {
    // Makes room for the icon: a first column of 200 pixels becomes 218, or 236 in the wizard.
    int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, width + cell);
  }
  HWND headerControl = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // The new column goes behind the existing ones: with two columns, 0 and 1, it gets index 2,
  // which the rows below use as their subitem.
  int columns = headerControl ? static_cast<int>(SendMessageW(headerControl, HDM_GETITEMCOUNT, 0, 0)) : 1;
  if (columns < 1) columns = 1;
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  // Kept in a variable because column.pszText points into it until the insert message returns.
  std::u16string status = TranslatePluginText(CoreTexts().GetString(IDS_STATUS));
  column.pszText = const_cast<WCHAR *>(status.c_str());
  column.cx = 200;
  column.iSubItem = columns;
  SendMessageW(list, LVM_INSERTCOLUMNW, columns, reinterpret_cast<LPARAM>(&column));
  const WCHAR *mandatoryText = CoreTexts().GetString(IDS_MANDATORY);
  int rowCount = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < rowCount; ++i) {
    bool mandatory = false;
    if (static_cast<size_t>(i) < classIds.size()) {
      DWORD value = 0;
      ULONG size = 4;
      // classIds runs parallel to the rows. A row without a class ID, a failed read or a value of
      // 0 all count as not mandatory.
      mandatory = profile->GetPluginValue(classIds[static_cast<size_t>(i)], 1, &value, &size) == S_OK && value != 0;
    }
    if (userMode != 0) {
      LVITEMW item{};
      item.mask = LVIF_IMAGE;
      item.iItem = i;
      item.iImage = mandatory ? 1 : 0;
      SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (mandatory) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.iSubItem = columns;
      item.pszText = const_cast<WCHAR *>(mandatoryText);
      SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  profile->Release();
}

void iPageCheckPlugins::OnCheckListNotify(WPARAM *wParam, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (header && header->code == static_cast<UINT>(LVN_GETDISPINFOW)) {
    auto *info = reinterpret_cast<NMLVDISPINFOW *>(header);
    if (info->item.mask & LVIF_IMAGE) info->item.iImage = 1;
    SetResult(0);
    return;
  }
  if (header && header->code == static_cast<UINT>(NM_CLICK)) {
    LVHITTESTINFO hit{};
    // The position comes from the cursor, as screen coordinates, and must be converted before the
    // hit test.
    GetCursorPos(&hit.pt);
    ScreenToClient(header->hwndFrom, &hit.pt);
    SendMessageW(header->hwndFrom, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.iItem >= 0 && (hit.flags & LVHT_ONITEMICON)) {
      // A click on the icon counts as a click on the check box.
      UINT state = static_cast<UINT>(SendMessageW(header->hwndFrom, LVM_GETITEMSTATE, hit.iItem, LVIS_STATEIMAGEMASK | LVIS_CUT));
      // A row in the cut state swallows the click without changing its check box.
      if (!(state & LVIS_CUT)) {
        // The check box is kept as a state image in bits 12 to 15: 1 is unchecked, 2 is checked. A
        // state of 0x2000 gives 2, so the row changes to 1.
        UINT image = (state & LVIS_STATEIMAGEMASK) >> 12;
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
        SendMessageW(header->hwndFrom, LVM_SETITEMSTATE, hit.iItem, reinterpret_cast<LPARAM>(&item));
        SetDirty(true);
        OnListChanged(header->hwndFrom, hit.iItem, image == 2 ? 1 : 2);
      }
      SetResult(0);
      return;
    }
  }
  OnListNotify(wParam, lParam);
}

void iPageCheckPlugins::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // The combined panels see the command ID first, then the page handles the same message in full.
  bPageCombinedPlugins::OnCommand(LOWORD(*wParam));
  biPluginListPage::OnCommand(wParam, lParam);
}

void iPageCheckPlugins::OnNcDestroy() {
  Clear();
  biPluginListPage::OnNcDestroy();
}

// ---- iPageReportPlugins ----

iPageReportPlugins::iPageReportPlugins() : biPluginListPage(kReportKind), bPageCombinedPlugins(bWnd::Instance()) {}

iPageReportPlugins::~iPageReportPlugins() = default;

void iPageReportPlugins::SetPluginRoot(INode *node) {
  if (userMode == 0) HideChildrenInTree(node);
  biPluginListPage::SetPluginRoot(node);
}

void iPageReportPlugins::FillControls(HWND) {
  if (!hwnd) return;
  HeaderFromFrame();
  if (templateId == kCombinedTemplate) {
    Attach(hwnd);
    if (box.GetHwnd()) AddResizeItem(box.GetHwnd(), 15);
    SetRoot(pluginRoot);
    CCombinePageReportPlugins filter;
    BuildPanels(&filter);
    return;
  }
  FillPluginList(nullptr);
}

int iPageReportPlugins::FilterRows(HWND, const PluginsListItem *rows, unsigned *order, int count) {
  int kept = 0;
  // Compacts the order in place: with {0, 1, 2} and row 1 disabled it becomes {0, 2} and 2 is
  // returned. kept never passes i, so no entry is overwritten before it is read.
  for (int i = 0; i < count; ++i)
    if (rows[order[i]].enabled) order[kept++] = order[i];
  return kept;
}

void iPageReportPlugins::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  bPageCombinedPlugins::OnCommand(LOWORD(*wParam));
  biPluginListPage::OnCommand(wParam, lParam);
}

void iPageReportPlugins::OnNcDestroy() {
  Clear();
  biPluginListPage::OnNcDestroy();
}

// ---- the pages of one template ----

iPageImportPlugins::iPageImportPlugins() : biPluginListPage(kImportKind) {}
// Such a page adds only its kind: the base's ChooseTemplate returns the kind's list template, here
// 11004.
iPageDataPlugins::iPageDataPlugins() : biPluginListPage(kDataKind) {}
iPageLearnPlugins::iPageLearnPlugins() : biPluginListPage(kLearnKind) {}
iPageUnknownPlugins::iPageUnknownPlugins() : biPluginListPage(kUnknownKind) {}
