// Command routing and command state: the id ranges, the state queries, the menu built from the
// core's and the frame's own, and the frame's own commands.
#include "commands.h"

#include <interfaces/helpsystem.h>
#include <win32/webbrowser.h>
#include "automation/dispcall.h"
#include "frame.h"
#include "framehost.h"
#include "frameparts.h"
#include "fronttexts.h"
#include "frontids.h"
#include "lang/multilang.h"
#include "menujoin.h"
#include "versions.h"
#include "objects/guid.h"
#include "windows/keynames.h"
#include <interfaces/treelist.h>
#include <new>
#include <vector>

// ---- the state wrappers ----

HRESULT iCommandState::QueryInterface(REFIID riid, void **ppv) {
  // The output is cleared before the identifier is tested, so a refused query hands back null, as
  // COM requires.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown)) {  // the state face has no identifier of its own
    *ppv = static_cast<ICommandState2 *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT iCommandState::Enable(BOOL on) {
  // `ui` may be null, and the setters then do nothing but still report S_OK to the calling module.
  // The BOOL is reduced to 0 or 1, so a caller's -1 arrives as 1.
  if (ui) ui->Enable(on ? 1 : 0);
  return S_OK;
}
HRESULT iCommandState::Show(BOOL on) {
  if (ui) ui->Show(on ? 1 : 0);
  return S_OK;
}
HRESULT iCommandState::SetCheck(BOOL on) {
  if (ui) ui->SetCheck(on ? 1 : 0);
  return S_OK;
}
HRESULT iCommandState::SetRadio(BOOL on) {
  if (ui) ui->SetRadio(on ? 1 : 0);
  return S_OK;
}
HRESULT iCommandState::SetToolTip(const WCHAR *) {
  // Tips belong to the toolbar buttons, which keep their own.
  return S_OK;
}
HRESULT iCommandState::SetText(const WCHAR *text) {
  if (ui) ui->SetText(text);
  return S_OK;
}

HRESULT iCommandStateF::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown)) {  // the state face has no identifier of its own
    *ppv = static_cast<ICommandState2 *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

namespace {
// One call of another module with a wrapper that is detached afterwards.
template <class F>
HRESULT WithState(vEx *ui, F call) {
  // The called module may keep its own reference to the wrapper, but the vEx belongs to the asker
  // and may be gone soon after. Detaching before the Release cuts that link even when the wrapper
  // lives on.
  auto *state = new iCommandState(ui);
  HRESULT hr = call(static_cast<ICommandState2 *>(state));
  state->Detach();
  state->Release();
  return hr;
}

// 0 means the command has no view, and the callers test for it before asking the host.
UINT ViewOfCommand(UINT id) {
  switch (id) {
    case CMD_OPTIONSBAR: return VIEW_OPTIONSBAR;
    case CMD_SOURCESEGMENT: return VIEW_SOURCE;
    case CMD_TARGETSEGMENT: return VIEW_TARGET;
    case CMD_PLUGINBAR: return VIEW_PLUGINBAR;
    case CMD_FILTERTREE: return VIEW_FILTERTREE;
    default: return 0;
  }
}
}  // namespace

// ---- routing ----

void CFrame::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // The identifier's range picks the receiver: below 1000 and 0xFFFF the frame's own map, 1000 to
  // 1999 the core, 2000 and up the view host. The receiver gets the number without its offset, so
  // 1057 reaches the core as 57 and 2010 the host as 10. LOWORD drops the notification code.
  UINT id = LOWORD(*wParam);
  if (id < 1000 || id == 0xFFFF) {
    bWnd::OnCommand(wParam, lParam);
    return;
  }
  if (id < 2000) {
    if (!core) return;
    core->OnCommand(WindowObjectUnknown(), id - 1000);
    // The command may have changed what the ribbon and the items should show, so both are
    // refreshed, without the full pass that also updates the report tab.
    ApplyRibbonModes(false);
    UpdateStates(false);
    return;
  }
  if (!host) return;
  host->RouteCommand(WindowObjectUnknown(), id - 2000);
  ApplyRibbonModes(false);
  UpdateStates(false);
}

void CFrame::OnStateQuery(WPARAM *wParam, LPARAM *lParam) {
  // The record is a pointer into the asking window's memory: a query that came from another
  // process is not answered.
  if (QvInMessageFromOtherProcess()) return;
  // lParam carries the address of the asker's vEx, which the answering code fills in during this
  // call.
  auto *ui = reinterpret_cast<vEx *>(*lParam);
  if (!ui) return;
  QueryState(static_cast<UINT>(*wParam), ui);
}

// Uses the same ranges as OnCommand, so an item's state comes from whoever would run its command.
// Where the core or the host is asked, an answer other than S_OK, S_FALSE included, disables the
// item.
void CFrame::QueryState(UINT id, vEx *ui) {
  // These identifiers need the full value and are tested before the cut to 16 bits: 65537 & 0xFFFF
  // is 1, which would land among the frame's own rows. The core receives them without an offset
  // taken off.
  if (id >= 65536 && id <= 65541) {
    if (core) {
      HRESULT hr = WithState(ui, [&](ICommandState2 *state) {
        return core->GetCommandState(WindowObjectUnknown(), id, state);
      });
      if (hr != S_OK) ui->Enable(0);
    }
    return;
  }
  UINT low = id & 0xFFFF;
  // Leaves the item's state untouched. The test must come before the last branch, which would
  // otherwise pass these numbers to the host.
  if (low >= 0xF000 && low <= 0xFFFE) return;
  if (low < 1000 || low == 0xFFFF) {
    // The frame's own state rows; the current record carries the id and the state.
    WPARAM savedW = current.wParam;
    // A query can run while the frame is still handling another message, for instance when a
    // command handler calls UpdateStates. The record of that outer message is therefore put back
    // after the dispatch.
    LPARAM savedL = current.lParam;
    current.wParam = low;
    current.lParam = reinterpret_cast<LPARAM>(ui);
    MessageMap::Dispatch(this, MessageKey(low, CmdUIMessage()), GetMessageMap());
    current.wParam = savedW;
    current.lParam = savedL;
    return;
  }
  if (low < 2000) {
    if (!core) {
      ui->Enable(0);
      return;
    }
    HRESULT hr = WithState(ui, [&](ICommandState2 *state) {
      return core->GetCommandState(WindowObjectUnknown(), low - 1000, state);
    });
    if (hr != S_OK) ui->Enable(0);
    return;
  }
  if (!host) {
    ui->Enable(0);
    return;
  }
  HRESULT hr = WithState(ui, [&](ICommandState2 *state) {
    return host->RouteCommandState(WindowObjectUnknown(), low - 2000, state);
  });
  if (hr != S_OK) ui->Enable(0);
}

// The identifier goes to the core as given, so the caller must have taken off any menu offset.
// Without a core the result is 1, which is S_FALSE and thus not S_OK.
HRESULT CFrame::CoreCommandState(UINT id, ICommandState2 *state) {
  if (!core) return 1;
  return core->GetCommandState(WindowObjectUnknown(), id, state);
}

// Modes 4 to 99 give levels 1 to 96, so mode 5 is level 2. Modes up to 3, and 100 and above, give
// 0. A level above 0 lets the menu bar and the toolbar be shown beside an active ribbon.
int CFrame::UserLevel() const { return userMode >= 4 && userMode <= 99 ? static_cast<int>(userMode) - 3 : 0; }

// ---- the menu ----

HMENU CFrame::BuildMenu(int) {
  // The menu goes to the caller. If the core is absent or gives no menu, the frame's own menu is
  // returned alone.
  HMENU coreMenu = nullptr;
  if (!core || core->GetMenu(&coreMenu) != S_OK || !coreMenu) return FrontTexts().LoadMenu(IDM_FRAME);
  // Raising the core's identifiers by 1000 puts them in the range that OnCommand and QueryState
  // send to the core. It has to happen before the join, or the frame's own items would be raised
  // as well.
  RaiseMenuIds(coreMenu, 1000);
  // Mode 100 is not overwritten from the profile. A failed read keeps the mode held so far.
  if (userMode != 100 && profile) {
    DWORD mode = 0;
    if (profile->GetValue(QVPROF_USERMODE, &mode, 4) == S_OK) userMode = mode;
  }
  if (HMENU own = FrontTexts().LoadMenu(IDM_FRAME)) {
    JoinMenus(coreMenu, own);
    // DestroyMenu also destroys the submenus still attached to `own`, so the joined menu must not
    // depend on any popup that is left in it.
    DestroyMenu(own);
  }
  return coreMenu;
}

void CFrame::RebuildMenu() {
  if (!hwnd) return;
  ::SetMenu(hwnd, nullptr);
  // The menu is finished, with mnemonics and accelerator texts, before the client gets it, because
  // CClient::SetMenu recalculates the bar at once. The window's standard menu was taken off above,
  // as the client's menu bar shows this one.
  HMENU menu = BuildMenu(2);
  BuildMnemonics(menu);
  if (accelFirst) AddAccelTextsToMenu(accelFirst, menu, FALSE, KeyNameCallback);
  client.SetMenu(hwnd, menu);
  client.ResetStatus();
  if (host) host->RefreshViews();
  if (ribbonApp) ReloadRibbon(hwnd, ribbonApp);
  UpdateStates(true);
}

// The full pass adds the report tab and the ribbon modes. The host is tested here because
// UpdateReportTab uses it without a check of its own.
void CFrame::UpdateStates(bool full) {
  if (!hwnd) return;
  UpdateCmdUI(hwnd, 0);
  // The toolbars and the ribbon take their states here once they exist.
  InvalidateCommands();
  if (full && host) UpdateReportTab();
  if (full) ApplyRibbonModes(false);
}

// Asks the core with a probe object instead of a real menu item or button, then reads back what
// the core set. Without a core or without memory the answer is false.
bool CFrame::CoreStateEnabled(UINT id) {
  if (!core) return false;
  auto *probe = new (std::nothrow) iCommandStateF();
  if (!probe) return false;
  core->GetCommandState(WindowObjectUnknown(), id, probe);
  bool enabled = probe->Enabled();
  probe->Release();
  return enabled;
}

void CFrame::UpdateReportTab() {
  IUnknown *view = nullptr;
  if (host->GetView(VIEW_TABLAYOUT, &view) != S_OK || !view) return;
  ITabControl *tabs = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_ITabControl, reinterpret_cast<void **>(&tabs))) && tabs) {
    // Tab 25 is visible only while the core enables both states. SetTabHidden takes the opposite
    // sense, hence 0 for enabled.
    bool report = CoreStateEnabled(65537) && CoreStateEnabled(65541);
    tabs->SetTabHidden(25, report ? 0 : 1);
    tabs->Release();
  }
  IWindowUI *ui = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_IWindowUI, reinterpret_cast<void **>(&ui))) && ui) {
    ui->Update(4, WindowObjectUnknown());
    ui->Release();
  }
  view->Release();
}

namespace {
// The section that keeps a layout tab's arrangement; null for other tabs.
const WCHAR *ArrangementSection(int tab) {
  switch (tab) {
    case 23: return u"{F3B5CC52-9A61-1C99-EBB0-2E7B5309DEAD}";
    case 24: return u"{078B5042-C46E-0FEC-0BA3-1EB67C8CCDCD}";
    case 25: return u"{18E834D2-B1B4-9481-2A99-3DCE72B096DE}";
    default: return nullptr;
  }
}
// Stored in front of each saved arrangement. Raising it makes ReadStoredArrangement refuse the
// older data, and SwitchTab then uses the default arrangement.
constexpr uint32_t kArrangementVersion = 103;
}  // namespace

// The stored block is a four-byte version, low byte first, followed by the split view's layout.
// The bytes 67 00 00 00 (hex) read as 103 and are accepted. A block of four bytes or fewer has no
// layout and is refused.
bool ReadStoredArrangement(const BYTE *bytes, ULONG size, ISplitView *split) {
  if (!bytes || !split || size <= 4) return false;
  uint32_t version = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return version == kArrangementVersion && split->SetLayout(bytes + 4, size - 4) == S_OK;
}

// Empties the split view before adding panes. A tab without a case here therefore ends up with no
// panes.
void CFrame::DefaultArrangement(ISplitView *split, int tab) {
  split->Clear();
  split->AnchorEnd(nullptr);
  if (tab == 23) {
    // Each pane object returned here serves as the neighbour for the next add: the target goes
    // below the source, the plugin bar below the filter tree, the options bar below the plugin
    // bar. They are references, released once the tree stands.
    IUnknown *source = nullptr, *filter = nullptr, *plugins = nullptr;
    split->AddPaneBelow(VIEW_ERRORTABLE, nullptr, nullptr);
    split->AddPaneBelow(VIEW_SOURCE, nullptr, &source);
    split->AddPaneBelow(VIEW_TARGET, source, nullptr);
    split->AddPaneRight(VIEW_FILTERTREE, nullptr, &filter);
    split->AddPaneBelow(VIEW_PLUGINBAR, filter, &plugins);
    split->AddPaneBelow(VIEW_OPTIONSBAR, plugins, nullptr);
    for (IUnknown *item : {source, filter, plugins})
      if (item) item->Release();
  } else if (tab == 24) {
    split->AddPaneBelow(VIEW_HTML2, nullptr, nullptr);
  } else if (tab == 25) {
    split->AddPaneBelow(VIEW_HTML1, nullptr, nullptr);
  }
}

// False tells SwitchTab to build the default instead: no profile, no section for the tab, nothing
// stored, or data that the version check or the split view refuses.
bool CFrame::LoadArrangement(ISplitView *split, int tab) {
  const WCHAR *section = ArrangementSection(tab);
  if (!profile || !section) return false;
  IMalloc *allocator = nullptr;
  if (FAILED(CoGetMalloc(MEMCTX_TASK, &allocator)) || !allocator) return false;
  BYTE *bytes = nullptr;
  ULONG size = 0;
  bool loaded = false;
  if (profile->GetBinaryAlloc(allocator, section, u"split", &bytes, &size) == S_OK && bytes)
    loaded = ReadStoredArrangement(bytes, size, split);
  // The profile allocated the block through the allocator passed to it, so the same allocator
  // frees it, before its own reference is given up.
  if (bytes) allocator->Free(bytes);
  allocator->Release();
  return loaded;
}

// Saves under the section of currentTab, so it must run before that changes. A split view passed
// in gets an extra reference, while the host's SplitView() already hands one out, so the single
// Release at the end fits both.
void CFrame::SaveArrangement(ISplitView *given) {
  const WCHAR *section = ArrangementSection(currentTab);
  if (!section || !profile) return;
  ISplitView *split = given;
  if (split)
    split->AddRef();
  else if (host)
    split = host->SplitView();
  if (!split) return;
  IMalloc *allocator = nullptr;
  if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &allocator)) && allocator) {
    BYTE *bytes = nullptr;
    ULONG size = 0;
    // Four bytes are asked for in front of the layout and then filled with the version, low byte
    // first: 103 becomes 67 00 00 00 (hex), as ReadStoredArrangement expects. A size below four
    // leaves no room for it.
    if (split->GetLayout(allocator, 4, &bytes, &size) == S_OK && bytes && size > 3) {
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(kArrangementVersion >> (8 * i));
      profile->SetBinary(section, u"split", bytes, &size);
    }
    if (bytes) allocator->Free(bytes);
    allocator->Release();
  }
  split->Release();
}

void CFrame::SwitchTab(int tab) {
  if (!host) return;
  ISplitView *split = host->SplitView();
  // The old tab's arrangement is saved while currentTab still names it and the split view still
  // holds its panes. Setting currentTab first would store the old panes under the new tab.
  SaveArrangement(split);
  currentTab = tab;
  if (split) {
    if (tab != 24) {
      // The high bit of GetKeyState means the key is held down, not that Caps Lock is switched on.
      // Holding it while changing tabs skips the stored arrangement and gives the default one.
      bool fresh = (tab == 23 || tab == 25) && !(GetKeyState(VK_CAPITAL) & 0x8000) && LoadArrangement(split, tab);
      if (!fresh) DefaultArrangement(split, tab);
    }
    split->Relayout();
    split->Release();
  }
  ApplyRibbonModes(true);
  // Runs after the panes are arranged, because the preview goes into the VIEW_HTML1 view.
  if (tab == 25) ReportPreview();
  UpdateStates(true);
}

// Gets the core's Application object, has it create a report under the temporary folder and opens
// the result in the HTML view. A failure at any step leaves the view's page as it was.
void CFrame::ReportPreview() {
  IUnknown *view = nullptr;
  if (!host || host->GetView(VIEW_HTML1, &view) != S_OK || !view) return;
  CDispCall application;
  application.ConstructFromUnknown(CoreObject(), u"Application");
  IDispatch *app = application.IsValid() && SUCCEEDED(application.CallGet()) ? application.ResultDispatch() : nullptr;
  if (app) {
    // The temporary folder is the user's own (mode 0700).
    WCHAR folder[1025] = {};
    DWORD length = GetTempPathW(1024, folder);
    // GetTempPathW returns 0 on failure and the needed length when the buffer is too small. Either
    // way the folder is emptied, which leaves the plain name ~report.
    if (length == 0 || length > 1024) folder[0] = 0;
    std::u16string output = std::u16string(folder) + u"~report";
    CDispCall create(app, u"CreateReport");
    if (create.IsValid()) {
      create.AddString(output.c_str()).AddInt(1).AddString(u"{98450E73-5365-49A5-AD61-D29557CB2C0A}");
      // A reference into `create`, bound before the call and read after it, so it must not be used
      // once `create` is gone.
      const VARIANT &written = create.Result();
      IWebBrowser *web = nullptr;
      if (SUCCEEDED(create.Call()) && written.vt == VT_BSTR && written.bstrVal && *written.bstrVal &&
          SUCCEEDED(view->QueryInterface(IID_IWebBrowser, reinterpret_cast<void **>(&web))) && web) {
        // Opens the path that CreateReport returned, which need not be the one passed in. A result
        // that is no string, or an empty one, is not opened.
        web->Navigate(written.bstrVal, nullptr, nullptr, nullptr, nullptr);
        web->Release();
      }
    }
  }
  view->Release();
}

// Does nothing for the layout already in use. Otherwise it rebuilds the client tree and puts back
// what the user had shown.
void CFrame::ApplyLayout(int number) {
  if (number == client.Layout() || !hwnd) return;
  // Visibility, caption and topmost state are read before client.Init, which clears the tree these
  // answers come from.
  bool menuBar = client.PaneVisible(PANE_MENUBAR);
  bool caption = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  bool topMost = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  DWORD kept = CurrentShowFlags();
  RECT area;
  GetClientArea(&area);
  client.Init(host ? static_cast<IViewHost *>(host) : nullptr, drawFrame, hwnd, &area, number);
  client.SetMenu(hwnd, client.MenuBar().Menu());
  client.ShowMenuBar(menuBar && (!RibbonActive() || UserLevel() > 0), false);
  client.ShowToolbar((kept & SHOW_TOOLBAR) && (!RibbonActive() || UserLevel() > 0), false);
  client.ShowChecksToolbar((kept & SHOW_CHECKSBAR) != 0, false);
  UpdateStates(false);
  client.ShowStatusBar((kept & SHOW_STATUSBAR) != 0, false, RibbonActive());
  ApplyCaption(caption, false);
  ApplyTopMost(topMost, false);
  // The Show calls above pass `update` as false, so this one pass lays out all their changes
  // together.
  client.Relayout();
  UpdateStates(true);
  SetForegroundWindow(hwnd);
}

namespace {
// Doubles the step until a row is refused, then halves the gap. With 2500 rows, 1000 and 2000 are
// accepted and 4000 is refused, the search closes in on row 2499, and the result is 2500. This
// needs a view that accepts all rows below its first refused one. Probing changes the selection,
// which SelectAll then sets anew.
unsigned ProbeRowCount(ITreeListView *view) {
  auto accepts = [&](unsigned row) {
    int column = 0;
    return view->SetSelection(&column, &row, 1) == S_OK;
  };
  // Stops the doubling for a view that accepts any index: 1024000 is the last value probed in this
  // loop, high ends at 2048000, and that is then the largest count possible.
  constexpr unsigned kBound = 1u << 20;
  unsigned low = 0, high = 1000;
  while (high < kBound && accepts(high)) {
    low = high;
    high *= 2;
  }
  while (high - low > 1) {
    unsigned middle = low + (high - low) / 2;
    if (accepts(middle))
      low = middle;
    else
      high = middle;
  }
  // Row 0 may not have been tried yet, so this last probe tells an empty table (0) from one with a
  // single row (1).
  return accepts(low) ? low + 1 : 0;
}
}  // namespace

void CFrame::SelectAll() {
  if (!host) return;
  IUnknown *table = nullptr;
  if (host->GetView(VIEW_ERRORTABLE, &table) != S_OK || !table) return;
  ITreeListView *view = nullptr;
  HWND window = nullptr;
  if (SUCCEEDED(table->QueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&view))) && view &&
      view->GetWindow(&window) == S_OK && window && IsWindowVisible(window)) {
    // The row count from the table part's data; for another table, the first index its view
    // refuses to select (probed within a bound, as a view may accept every index).
    int known = -1;
    IFrameTable *part = nullptr;
    if (SUCCEEDED(table->QueryInterface(IID_iFrameTable, reinterpret_cast<void **>(&part))) && part) {
      // The cast relies on IID_iFrameTable being answered by iFrameTable objects only; another
      // class answering it would be read wrongly here.
      known = static_cast<iFrameTable *>(part)->RowCount();
      part->Release();
    }
    unsigned count = known >= 0 ? static_cast<unsigned>(known) : ProbeRowCount(view);
    // The two arrays grow with the row count, and a failed allocation must not leave the message
    // handler as an exception. The command then ends without selecting the rows.
    try {
      std::vector<unsigned> rows(count);
      std::vector<int> columns(count, 0);
      for (unsigned i = 0; i < count; ++i) rows[i] = i;
      view->SetSelection(columns.data(), rows.data(), count);
    } catch (...) {
    }
  }
  if (view) view->Release();
  table->Release();
}

// ---- the frame's own commands ----

namespace {
vEx *Ui(LPARAM *lParam) { return reinterpret_cast<vEx *>(*lParam); }
}  // namespace

// Posted rather than sent, so this handler and the routing around it return before the frame
// starts to close.
void CFrame::CmdExit(WPARAM *, LPARAM *) { PostMessageW(hwnd, WM_CLOSE, 0, 0); }

// Hiding is allowed in any mode, but showing needs an inactive ribbon or a user level above 0.
// CmdToolbar folds the same rule into one condition.
void CFrame::CmdMenuBar(WPARAM *, LPARAM *) {
  bool visible = client.PaneVisible(PANE_MENUBAR);
  if (visible)
    client.ShowMenuBar(false, true);
  else if (!RibbonActive() || UserLevel() > 0)
    client.ShowMenuBar(true, true);
  UpdateStates(true);
}

void CFrame::CmdToolbar(WPARAM *, LPARAM *) {
  bool visible = client.PaneVisible(PANE_TOOLBAR);
  if (visible || !RibbonActive() || UserLevel() > 0) client.ShowToolbar(!visible, true);
  UpdateStates(true);
}

void CFrame::CmdStatusBar(WPARAM *, LPARAM *) {
  // With an active ribbon the logo is hidden and shown together with the status bar. Otherwise it
  // stays as it is.
  client.ShowStatusBar(!client.PaneVisible(PANE_STATUSBAR), true, RibbonActive());
  UpdateStates(true);
}

void CFrame::CmdCaption(WPARAM *, LPARAM *) {
  ApplyCaption((GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION, true);
}

void CFrame::CmdTopMost(WPARAM *, LPARAM *) {
  ApplyTopMost((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0, true);
}

void CFrame::CmdStatesOnly(WPARAM *, LPARAM *) { UpdateStates(true); }

void CFrame::CmdChecksBar(WPARAM *, LPARAM *) {
  client.ShowChecksToolbar(!client.PaneVisible(PANE_CHECKSBAR), true);
  UpdateStates(true);
}

void CFrame::CmdViewPane(WPARAM *wParam, LPARAM *) {
  UINT view = ViewOfCommand(LOWORD(*wParam));
  if (host && view) host->ShowViewPane(view, !host->IsViewVisible(view), true);
  UpdateStates(true);
}

void CFrame::CmdSelectAll(WPARAM *, LPARAM *) { SelectAll(); }

// Toggles editing of the layout and swaps the accelerator table with it. The normal table waits in
// accelSaved and comes back unchanged on leaving.
void CFrame::CmdLayoutEdit(WPARAM *, LPARAM *) {
  if (layoutEditing) {
    // The edit table is destroyed before the pointer to it is overwritten. Bit 1 of `flags` is set
    // when that table is loaded and cleared here, so the restored table does not count as one to
    // destroy.
    if ((flags & 1) && accelFirst) DestroyAcceleratorTable(accelFirst);
    accelFirst = accelSaved;
    accelSaved = nullptr;
    flags &= ~1u;
    layoutEditing = false;
  } else {
    accelSaved = accelFirst;
    accelFirst = LoadAcceleratorsW(FrontTexts().Resources(), MAKEINTRESOURCEW(IDA_LAYOUTEDIT));
    // The language resources come first, then the program's own. If both lack the table,
    // accelFirst is null, a case that RebuildMenu also allows for.
    if (!accelFirst) accelFirst = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_LAYOUTEDIT));
    flags |= 1;
    layoutEditing = true;
  }
  client.Splitter().SetEditMode(layoutEditing ? 1 : 0);
  UpdateStates(true);
}

// The command number carries the layout: 151 to 155 stand for layouts 1 to 5, so 153 applies
// layout 3. StateLayout subtracts the same 150 to set the radio mark, and the two must change
// together.
void CFrame::CmdLayout(WPARAM *wParam, LPARAM *) { ApplyLayout(static_cast<int>(LOWORD(*wParam)) - 150); }

void CFrame::CmdHelp(WPARAM *, LPARAM *) {
  if (!profile) return;
  IHelpSystem *help = nullptr;
  if (FAILED(profile->QueryInterface(IID_IHelpSystem, reinterpret_cast<void **>(&help))) || !help) return;
  WCHAR page[1284 / sizeof(WCHAR)] = {};
  if (profile->GetValue(QVPROF_STARTPAGE, page, sizeof page) == S_OK) {
    // The stored text may fill all 1284 bytes without a terminator, so the last of the 642
    // characters is forced to zero.
    page[std::size(page) - 1] = 0;
    help->ShowURL(hwnd, page);
  }
  help->Release();
}

void CFrame::CmdVersions(WPARAM *, LPARAM *) {
  try {
    CDlgVersionen dialog;
    dialog.DoModal(hwnd);
  } catch (...) {
    // Without memory for the dialog there is no dialog.
  }
}

void CFrame::StateExit(WPARAM *, LPARAM *lParam) { Ui(lParam)->Enable(1); }

void CFrame::StateMenuBar(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(!RibbonActive() || UserLevel() > 0);
  Ui(lParam)->SetCheck(client.PaneVisible(PANE_MENUBAR));
}

void CFrame::StateToolbar(WPARAM *, LPARAM *lParam) {
  // The toolbar item also needs a visible menu bar, so hiding the menu bar greys it out while its
  // check mark still shows the toolbar's real state.
  Ui(lParam)->Enable(hwnd && client.PaneWindow(PANE_TOOLBAR) && client.PaneVisible(PANE_MENUBAR) &&
                     (!RibbonActive() || UserLevel() > 0));
  Ui(lParam)->SetCheck(client.PaneVisible(PANE_TOOLBAR));
}

void CFrame::StateStatusBar(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(hwnd && client.PaneWindow(PANE_STATUSBAR));
  Ui(lParam)->SetCheck(client.PaneVisible(PANE_STATUSBAR));
}

void CFrame::StateCaption(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(hwnd != nullptr);
  // WS_CAPTION consists of two style bits, one of which is WS_BORDER. Comparing with the whole
  // value keeps a window with just a border from counting as captioned.
  Ui(lParam)->SetCheck(hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION);
}

void CFrame::StateTopMost(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(hwnd != nullptr);
  Ui(lParam)->SetCheck(hwnd && (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST));
}

void CFrame::StateCustomize(WPARAM *, LPARAM *lParam) { Ui(lParam)->Enable(0); }

void CFrame::StateSpeech(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(0);
  Ui(lParam)->SetCheck((flags & 2) != 0);
}

void CFrame::StateChecksBar(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(hwnd && client.PaneWindow(PANE_CHECKSBAR));
  Ui(lParam)->SetCheck(client.PaneVisible(PANE_CHECKSBAR));
}

void CFrame::StateViewPane(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  UINT view = ViewOfCommand(id);
  bool pane = host && view && host->IsViewPane(view);
  // The options bar is enabled with the window; the others need their pane in the layout.
  Ui(lParam)->Enable(id == CMD_OPTIONSBAR ? hwnd && pane : pane);
  // Being in the layout and being visible are separate: a pane that is present but hidden gives an
  // enabled item without a check mark.
  Ui(lParam)->SetCheck(host && view && host->IsViewVisible(view));
}

void CFrame::StateEnabled(WPARAM *, LPARAM *lParam) { Ui(lParam)->Enable(1); }

void CFrame::StateLayoutEdit(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(1);
  Ui(lParam)->SetCheck(layoutEditing);
}

void CFrame::StateLayout(WPARAM *wParam, LPARAM *lParam) {
  Ui(lParam)->Enable(1);
  Ui(lParam)->SetRadio(client.Layout() == static_cast<int>(LOWORD(*wParam)) - 150);
}

void CFrame::StateHelp(WPARAM *, LPARAM *lParam) { Ui(lParam)->Enable(1); }

void CFrame::StateVersions(WPARAM *, LPARAM *lParam) {
  Ui(lParam)->Enable(1);
  // The item appears from user mode 3 on and is hidden for 0 to 2. The mode is the one BuildMenu
  // last read from the profile, unless it is held at 100.
  Ui(lParam)->Show(userMode > 2);
}
