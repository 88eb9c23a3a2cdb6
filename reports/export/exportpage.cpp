// The data export tool's settings page (dialog 100): the exchange module to write with,
// the target folder, and the chosen module's own page embedded below them.
#include <interfaces/exchange.h>
#include "exporttexts.h"
#include "exporttool.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "windows/pickers.h"

// Runs a settings page that lets the user choose an exchange module and a target folder, and shows
// the chosen module's own page inside it. The list is filled by walking the host's shared-data
// plug-ins; moduleIds keeps their class identifiers, and active holds the chosen one. Choosing
// another module closes the embedded page and opens the new one in panels, which takes the place
// of a placeholder control. Reading the controls stores the choice and the folder, then closes the
// embedded page.
MessageMap iQVDataExport::map_{};
MessageMapEntry iQVDataExport::entries_[2] = {
    MapEntry(MessageKey(iQVDataExport::kModules, WM_NOTIFY), &iQVDataExport::OnModuleChosen),
    MapEntry(MessageKey(iQVDataExport::kBrowse, WM_COMMAND), &iQVDataExport::OnBrowse),
};

namespace {

// Each shared-data plug-in that is an exchange module, with its class identifier.
template <class Visit>
void ForEachExchangeModule(biPropertyPage &page, Visit visit) {
  IEnumShareData *plugIns = nullptr;
  if (FAILED(page.QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns) return;
  plugIns->Reset();
  for (;;) {
    IExchangeData *module = nullptr;
    ULONG fetched = 0;
    if (FAILED(plugIns->Next(1, IID_IExchangeData, reinterpret_cast<void **>(&module), &fetched)) || !fetched ||
        !module) {
      if (module) module->Release();
      break;
    }
    // A module that cannot give its class identifier is still visited, with GUID_NULL.
    GUID clsid = GUID_NULL;
    IPersist *persist = nullptr;
    if (SUCCEEDED(module->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      if (FAILED(persist->GetClassID(&clsid))) clsid = GUID_NULL;
      persist->Release();
    }
    // The visitor only borrows the module, which is released right after the call. It must take
    // its own reference to keep it; returning false ends the walk.
    bool goOn = visit(module, clsid);
    module->Release();
    if (!goOn) break;
  }
  plugIns->Release();
}

}  // namespace

const DLGTEMPLATE *iQVDataExport::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = ExportTexts().LoadDialogTemplate(100, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVDataExport::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iQVDataExport::OnInitDialog() {
  InitPage();
  for (auto [id, anchors] : {std::pair<UINT, DWORD>{kTarget, 7}, {kBrowse, 6}, {kModules, 7}})
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(control, anchors);
  // The placeholder only marks an area of the dialog. Its rectangle is turned from screen into
  // page coordinates before it is destroyed, and panels is then created there under the same
  // identifier.
  if (HWND placeholder = GetDlgItem(hwnd, kPlaceholder)) {
    RECT area{};
    ::GetWindowRect(placeholder, &area);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
    DestroyWindow(placeholder);
    delete panels;
    panels = new CBlind(bWnd::Instance());
    if (panels->Create(hwnd, &area, kPlaceholder)) {
      SendMessageW(panels->GetHwnd(), WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
      AddResizeItem(panels->GetHwnd(), 15);
    } else {
      // Without panels the rest of the page still works; OpenEmbeddedPage then answers E_FAIL.
      delete panels;
      panels = nullptr;
    }
  }
  FinishInit();
}

void iQVDataExport::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  // The embedded page is closed before panels is deleted, because closing it still removes its
  // window from panels.
  CloseEmbeddedPage();
  delete panels;
  panels = nullptr;
}

void iQVDataExport::FillControls(HWND window) {
  SetDlgItemTextW(window, kTarget, targetPath.Text());
  FillModuleList();
  // A page that is already embedded stays open when the controls are filled again.
  if (!embedded) OpenEmbeddedPage(active);
}

void iQVDataExport::ReadControls(HWND window) {
  if (window && IsWindow(window)) {
    HWND list = GetDlgItem(window, kModules);
    LRESULT chosen = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
    // With nothing selected, active keeps its value, so a chosen module that is missing from the
    // list is not forgotten.
    if (chosen != CB_ERR) {
      auto index = static_cast<UINT>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
      if (index < moduleIds.Count()) active = moduleIds[index];
    }
    WCHAR text[516] = {};
    GetDlgItemTextW(window, kTarget, text, 516);
    targetPath.WriteText(0, text, -1);
  }
  // This also runs when the window is already gone, so the embedded page and its references are
  // given back either way.
  CloseEmbeddedPage();
}

void iQVDataExport::FillModuleList() {
  HWND list = hwnd ? GetDlgItem(hwnd, kModules) : nullptr;
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  moduleIds.RemoveAll();
  ForEachExchangeModule(*this, [&](IExchangeData *module, const GUID &clsid) {
    WCHAR *title = nullptr;
    IPropertyPage *page = nullptr;
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (SUCCEEDED(module->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page &&
        SUCCEEDED(page->GetPageInfo(&info)))
      title = info.pszTitle;
    // Each entry carries its index in moduleIds as item data, not its place in the list. If the
    // list sorts module 0 below module 1, entry 1 still leads to identifier 0.
    UINT index = moduleIds.Count();
    moduleIds.Add(clsid);
    auto entry = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title ? title : u""));
    if (entry >= 0) {
      SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(index));
      // CB_SETCURSEL sends no CBN_SELCHANGE, so restoring the selection does not count as a change
      // by the user.
      if (IsEqualGuid(clsid, active)) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    }
    // The title belongs to info, so it may be freed only after the list has been given the text.
    FreePropPageInfo(&info);
    if (page) page->Release();
    return true;
  });
}

void iQVDataExport::CloseEmbeddedPage() {
  if (!embedded) return;
  // The window leaves panels first, since Deactivate destroys it. Site and host are taken back
  // before the release, so the page keeps no pointer to this one.
  if (panels && embeddedPanel >= 0) panels->RemoveAllPanels();  // the embedded page is its one panel
  embedded->Deactivate();
  embedded->SetPageSite(nullptr);
  // The host was given when the page was embedded; it is taken back with the page.
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(embedded->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(nullptr);
    depends->Release();
  }
  embedded->Release();
  embedded = nullptr;
  embeddedPanel = -1;
}

HRESULT iQVDataExport::OpenEmbeddedPage(REFGUID clsid) {
  // The old page goes first, so each early return below leaves nothing embedded.
  CloseEmbeddedPage();
  if (!hwnd || !IsWindow(hwnd) || !panels) return E_FAIL;
  IPropertyPage *page = nullptr;
  ForEachExchangeModule(*this, [&](IExchangeData *module, const GUID &moduleId) {
    if (!IsEqualGuid(moduleId, clsid)) return true;
    IUnknown *source = nullptr;
    if (SUCCEEDED(module->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&source))) && source) {
      if (FAILED(source->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)))) page = nullptr;
      source->Release();
    }
    // The walk ends at the matching module even if it offered no page; the result is then S_FALSE.
    // The page holds its own reference and outlives the source released above.
    return false;
  });
  if (!page) return S_FALSE;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(host);
    depends->Release();
  }
  // Host and site are handed over before Activate, so the page can already use them while it
  // creates its window.
  page->SetPageSite(static_cast<IPropertyPageSite *>(this));
  RECT area{};
  GetClientRect(panels->GetHwnd(), &area);
  HWND window = nullptr;
  if (SUCCEEDED(page->Activate(panels->GetHwnd(), &area, FALSE))) {
    IOleWindow *ole = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
      ole->GetWindow(&window);
      ole->Release();
    }
  }
  // The reference passes to embedded here, also when no window came back. embeddedPanel then stays
  // -1, and CloseEmbeddedPage skips the removal from panels.
  embedded = page;
  if (window) {
    embeddedPanel = panels->AddPanel(window);
    page->Show(SW_SHOW);
  }
  return S_OK;
}

void iQVDataExport::OnModuleChosen(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SELCHANGE || !hwnd) return;
  HWND list = GetDlgItem(hwnd, kModules);
  LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (chosen == CB_ERR) return;
  auto index = static_cast<UINT>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
  if (index >= moduleIds.Count()) return;
  // The choice is stored before its page is opened, so it holds even when the module has no page
  // to show.
  active = moduleIds[index];
  OpenEmbeddedPage(active);
  SetDirty(true);
  NotifyDirty();
}

// The leading :: calls the free function; without it the method would call itself.
bool iQVDataExport::PickFolder(HWND owner, std::u16string &folder) { return ::PickFolder(owner, folder); }

void iQVDataExport::OnBrowse(WPARAM *, LPARAM *) {
  WCHAR text[516] = {};
  GetDlgItemTextW(hwnd, kTarget, text, 516);
  // The picker receives the folder now in the edit, including one typed but not yet stored.
  // Cancelling leaves the edit, targetPath and the dirty state as they were.
  std::u16string folder = text;
  if (!PickFolder(hwnd, folder)) return;
  targetPath.WriteText(0, folder.c_str(), -1);
  SetDlgItemTextW(hwnd, kTarget, folder.c_str());
  SetDirty(true);
  NotifyDirty();
}
