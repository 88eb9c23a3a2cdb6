// The combined plug-in panels: the plug-ins' own settings pages, each in a panel of a
// collapsible group box with a check box that switches the plug-in.
#include "settings/combined.h"

#include <new>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "coretexts.h"
#include "objects/guid.h"
#include "windows/proppage.h"

namespace {
// The caller gets a new reference to release, or null when the node offers no IOptionalElement.
IOptionalElement *OptionalOf(IUnknown *node) {
  IOptionalElement *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)))) return nullptr;
  return element;
}

void ReleaseEntry(_PAGE_STRUCT &entry) {
  if (entry.node) entry.node->Release();
  if (entry.page) entry.page->Release();
  entry.node = nullptr;
  entry.page = nullptr;
  entry.panel = -1;
}

// False has several causes, and hasPersist separates them: it stays false for a null page or one
// without IPersist, and is true when the id was asked for but failed or is not listed.
bool ClassIdIn(IUnknown *page, const GUID *ids, size_t count, bool *hasPersist) {
  IPersist *persist = nullptr;
  *hasPersist = false;
  if (!page || FAILED(page->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return false;
  *hasPersist = true;
  CLSID id{};
  HRESULT hr = persist->GetClassID(&id);
  persist->Release();
  if (hr != S_OK) return false;
  for (size_t i = 0; i < count; ++i)
    if (IsEqualGuid(id, ids[i])) return true;
  return false;
}
}  // namespace

// ---- CCollectPagesWalk ----

CCollectPagesWalk::~CCollectPagesWalk() {
  for (_PAGE_STRUCT &entry : pages) ReleaseEntry(entry);
}

HRESULT CCollectPagesWalk::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Depth 0 means the root is still to come. The root returns 0 and raises depth to 1; a child
// returns 1 and leaves it alone. This relies on Leave being called just for a node whose Enter
// returned 0. After a Leave for a child, the next sibling would pass for the root and not be
// collected.
HRESULT CCollectPagesWalk::Enter(INode *node) {
  if (depth == 0) {
    depth = 1;
    return 0;
  }
  if (depth != 1 || !node) return 1;
  IUnknown *plugIn = nullptr;
  if (FAILED(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn) return 1;
  IPropertyPage *page = nullptr;
  if (SUCCEEDED(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
    if (pages.size() == pages.capacity()) pages.reserve(pages.size() * 2 + 32);
    // The entry owns this reference on the node and the one QueryInterface gave for the page;
    // ReleaseEntry drops both.
    node->AddRef();
    pages.push_back(_PAGE_STRUCT{node, page, -1});
  }
  plugIn->Release();
  return 1;
}

HRESULT CCollectPagesWalk::Leave(INode *) {
  --depth;
  return S_OK;
}

// What out held is overwritten without a Release, so the caller must empty it first, as SetRoot
// does with ClearPages.
void CCollectPagesWalk::TakePages(std::vector<_PAGE_STRUCT> &out) {
  out = std::move(pages);
  pages.clear();
}

// ---- bPageCombinedPlugins ----

bPageCombinedPlugins::bPageCombinedPlugins(HINSTANCE instance) : instance(instance), box(instance, 24) {}

bPageCombinedPlugins::~bPageCombinedPlugins() { ClearPages(); }

// Every page is deactivated and loses its pointer to this site before the second pass drops
// references, so none is released while active and one kept alive elsewhere no longer points here.
void bPageCombinedPlugins::ClearPages() {
  for (_PAGE_STRUCT &entry : pages) {
    if (entry.page) {
      entry.page->Deactivate();
      entry.page->SetPageSite(nullptr);
    }
  }
  for (_PAGE_STRUCT &entry : pages) ReleaseEntry(entry);
  pages.clear();
}

// Collected pages are dropped here, so SetRoot has to come after Attach, and BuildPanels after
// that. Pages are cleared before the panels because their windows live inside them. An existing
// box window is reused and not resized.
void bPageCombinedPlugins::Attach(HWND page) {
  RECT rect{};
  GetClientRect(page, &rect);
  ClearPages();
  box.RemoveAllPanels();
  InflateRect(&rect, -4, -4);
  box.SetMetrics(8, 4, 0, 0, 0, 0, 16, 16);
  if (!box.GetHwnd() || !IsWindow(box.GetHwnd())) {
    box.SetStyle(BGB_FLAT);
    box.Create(page, &rect, 0, box.Indent());
  }
  box.SetDelegate(this);
}

void bPageCombinedPlugins::SetRoot(INode *node) {
  ClearPages();
  if (!node) return;
  auto *walk = new (std::nothrow) CCollectPagesWalk;
  if (!walk) return;
  node->Walk(walk);
  walk->TakePages(pages);
  walk->Release();
}

int bPageCombinedPlugins::IsPageChecked(int j) {
  if (j < 0 || j >= PageCount()) return 0;
  IOptionalElement *element = OptionalOf(pages[static_cast<size_t>(j)].node);
  if (!element) return 0;
  int checked = element->IsChecked() == S_OK;
  element->Release();
  return checked;
}

// The two fallbacks differ: an index out of range gives 1, but a node without IOptionalElement
// gives 0, so BuildPanels greys its check box.
int bPageCombinedPlugins::IsPageEnabled(int j) {
  if (j < 0 || j >= PageCount()) return 1;
  IOptionalElement *element = OptionalOf(pages[static_cast<size_t>(j)].node);
  if (!element) return 0;
  int enabled = element->IsEnabled() == S_OK;
  element->Release();
  return enabled;
}

// The enabled and available states are read first and written back around Check, so that switching
// changes the check state alone. The result is the wished state, even when nothing was switched.
int bPageCombinedPlugins::SetPageChecked(int j, int flag) {
  if (j < 0 || j >= PageCount()) return flag != 0;
  IOptionalElement *element = OptionalOf(pages[static_cast<size_t>(j)].node);
  if (!element) return flag != 0;
  BOOL available = element->IsAvailable() == S_OK;
  BOOL enabled = element->IsEnabled() == S_OK;
  element->Enable(enabled);
  element->Check(flag != 0);
  element->SetAvailable(available);
  element->Release();
  return flag != 0;
}

// BM_SETCHECK sends no click notification, so setting the box from code does not lead into
// OnCommand.
void bPageCombinedPlugins::SetCheckBox(UINT id, int flag) {
  if (HWND control = box.FindPanelItem(id)) SendMessageW(control, BM_SETCHECK, flag ? BST_CHECKED : BST_UNCHECKED, 0);
}

void bPageCombinedPlugins::EnableCheckBox(UINT id, int flag) {
  if (HWND control = box.FindPanelItem(id)) EnableWindow(control, flag != 0);
}

int bPageCombinedPlugins::IsCheckBoxChecked(UINT id) {
  HWND control = box.FindPanelItem(id);
  return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void bPageCombinedPlugins::BuildPanels(vShowCombinedPages *filter) {
  box.RemoveAllPanels();
  DWORD headerSize = 0, bodySize = 0;
  const auto *header = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kHeaderTemplate, &headerSize));
  const auto *body = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kBodyTemplate, &bodySize));
  for (int j = 0; j < PageCount(); ++j) {
    _PAGE_STRUCT &entry = pages[static_cast<size_t>(j)];
    // Entry 64 is the last that fits, with id 65101; entry 65 would need 66101, above 65535.
    const UINT id = CheckBoxId(j);
    // RemoveAllPanels made the old index stale. An entry skipped below has to stay at -1, or
    // OnCommand would open another entry's panel.
    entry.panel = -1;
    // A plug-in without a panel keeps its state: the page shows no box that could have
    // switched it off.
    if (filter && !filter->ShowPage(entry.page)) continue;
    // An id past the 16 bits of a command would reach another control: no panel.
    if (!FitsCommandId(j)) continue;
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (FAILED(entry.page->GetPageInfo(&info))) {
      FreePropPageInfo(&info);
      continue;
    }
    // The title can point into info, so FreePropPageInfo has to wait until its last use.
    const WCHAR *title = info.pszTitle ? info.pszTitle : u"";
    HWND head = header ? box.CreatePanelDialog(instance, header) : nullptr;
    if (head) {
      if (HWND check = GetDlgItem(head, kCheckBox)) {
        // Every header made from the template has the same check box id, 101. The new id is unique
        // and leads back to the entry: 1101 for entry 0, 3101 for entry 2.
        SetWindowLongPtrW(check, GWLP_ID, static_cast<LONG_PTR>(id));
        SetWindowTextW(check, title);
      }
      entry.page->SetPageSite(this);
      SetWindowTextW(head, title);
      int index = box.AddPanelWindow(head, 0, FALSE);
      box.ShowPanelCaption(index, FALSE);
      box.SetPanelItemState(id, 7);
    }
    const int height = info.size.cy;
    HWND panel = body ? box.CreatePanelDialog(instance, body) : nullptr;
    if (panel) {
      SetWindowTextW(panel, title);
      SetWindowPos(panel, nullptr, 0, 0, info.size.cx, info.size.cy, SWP_NOZORDER | SWP_NOMOVE);
      entry.panel = box.AddPanelWindow(panel, 1, height <= 4);
      box.ShowPanelCaption(entry.panel, FALSE);
      RECT rect{0, 0, info.size.cx, info.size.cy};
      // After a failed activation the panel stays closed, but the check box still shows the
      // plug-in's state. An unchecked page is activated too and waits for OnCommand to show it. A
      // checked page of height 4 keeps its panel closed; height 5 opens it.
      if (FAILED(entry.page->Activate(panel, &rect, FALSE))) {
        box.OpenPanel(entry.panel, FALSE);
        SetCheckBox(id, IsPageChecked(j));
      } else if (IsPageChecked(j)) {
        entry.page->Show(SW_SHOWNA);
        SetCheckBox(id, 1);
        box.OpenPanel(entry.panel, height > 4);
      } else {
        SetCheckBox(id, 0);
        box.OpenPanel(entry.panel, FALSE);
      }
    }
    EnableCheckBox(id, IsPageEnabled(j));
    FreePropPageInfo(&info);
  }
  box.Relayout();
}

// The id is taken apart again: 3101 gives control 101 and j = 2, while a plain 101 gives j = -1
// and is ignored. The new state is read from the check box itself.
int bPageCombinedPlugins::OnCommand(UINT id) {
  const UINT control = id % 1000;
  const int j = static_cast<int>(id / 1000) - 1;
  if (control != kCheckBox || j < 0 || j >= PageCount()) return 0;
  const int checked = IsCheckBoxChecked(id);
  _PAGE_STRUCT &entry = pages[static_cast<size_t>(j)];
  if (entry.page) entry.page->Show(checked ? SW_SHOW : SW_HIDE);
  if (entry.panel >= 0) box.OpenPanel(entry.panel, checked);
  SetPageChecked(j, checked);
  return 0;
}

HRESULT bPageCombinedPlugins::GetLocaleID(LCID *locale) {
  if (!locale) return E_POINTER;
  *locale = CoreTexts().InterfaceLanguage();
  return S_OK;
}

HRESULT bPageCombinedPlugins::GetPageContainer(IUnknown **container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

// The panel's own answer to WM_CTLCOLORDLG supplies the brush, which is not ours to delete.
// BeginPaint and EndPaint run even without a brush; otherwise the panel would stay invalid and
// WM_PAINT would keep coming.
void bPageCombinedPlugins::PaintPanel(HWND panel) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(panel, &paint);
  HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(panel, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(panel)));
  if (brush) {
    RECT client{};
    GetClientRect(panel, &client);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, PATCOPY);
    SelectObject(dc, old);
  }
  EndPaint(panel, &paint);
}

// ---- the filters ----

namespace {
const GUID kCombinedChecks[] = {
    {0x37199EFC, 0x4D9C, 0x4B40, {0x8D, 0x6B, 0x29, 0x31, 0x17, 0x76, 0xBA, 0x56}},  // terms
    {0xD5E4203D, 0xB84F, 0x4FA7, {0x91, 0x0A, 0xF1, 0x70, 0xE5, 0x97, 0xA6, 0x80}},  // numbers
    {0xBA1395D1, 0xAAC0, 0x44B7, {0xBC, 0xC3, 0xE1, 0x1C, 0x5B, 0xDC, 0xAF, 0xB3}},  // consistency
    {0x2ED600AC, 0x5318, 0x441B, {0xB5, 0x1F, 0x26, 0x17, 0x04, 0x74, 0xCC, 0xDB}},  // completeness
    {0x4A8C8536, 0xA98F, 0x4D45, {0x96, 0x3C, 0x56, 0x4B, 0x57, 0x31, 0x45, 0xC6}},  // typography
    {0xD488DA47, 0xE6CC, 0x47C7, {0xAD, 0xE9, 0x17, 0x77, 0x1A, 0x6F, 0x84, 0xE7}},  // tags
};
const GUID kCombinedReports[] = {
    {0x42E5CCA0, 0xB5F7, 0x433E, {0x85, 0x85, 0x3C, 0x9F, 0x5E, 0x2E, 0xC3, 0x2E}},  // common settings
    {0xECE51319, 0xD211, 0x4B9A, {0x84, 0x3A, 0xDF, 0x2A, 0x7E, 0xD1, 0x31, 0x74}},  // sheet report
    {0x98450E73, 0x5365, 0x49A5, {0xAD, 0x61, 0xD2, 0x95, 0x57, 0xCB, 0x2C, 0x0A}},  // HTML report
};
}  // namespace

int CCombinePageCheckPlugins::ShowPage(IUnknown *page) {
  bool hasPersist = false;
  return ClassIdIn(page, kCombinedChecks, sizeof kCombinedChecks / sizeof kCombinedChecks[0], &hasPersist);
}

int CCombinePageReportPlugins::ShowPage(IUnknown *page) {
  bool hasPersist = false;
  bool listed = ClassIdIn(page, kCombinedReports, sizeof kCombinedReports / sizeof kCombinedReports[0], &hasPersist);
  // This also catches a null page, so the calls through page below have an object.
  if (!hasPersist) return 0;
  if (listed) return 1;
  // A page whose class id cannot be read is not shown, even with the exchange.
  IPersist *persist = nullptr;
  // ClassIdIn gives false both for an unlisted id and for an unreadable one, so the id is asked
  // for again to tell them apart.
  CLSID id{};
  bool readable = SUCCEEDED(page->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
                  persist->GetClassID(&id) == S_OK;
  if (persist) persist->Release();
  if (!readable) return 0;
  IUnknown *exchange = nullptr;
  if (FAILED(page->QueryInterface(IID_ICommonReportExchange, reinterpret_cast<void **>(&exchange))) || !exchange)
    return 0;
  exchange->Release();
  return 1;
}
