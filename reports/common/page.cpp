// The common report settings page: the compact page (dialog 101) and the full page
// (dialog 102) with its panels, the two check lists and the weights grid, the control
// binding to the settings keys, the commands and the weighting state.
#include <algorithm>
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"
#include "windows/colors.h"
#include "windows/pickers.h"

namespace {

// Stands in front of the saved panel state: ReadControls writes it as the first four bytes of the
// block, and BuildPanels passes it to ApplyBlindState when the state is restored.
constexpr DWORD kBlindVersion = 24;
constexpr int kPanelIndent = 12;
constexpr int kTextRoom = 256;

// Ties a dialog control to the settings key it shows. A bound control also needs its QV_KEY entry
// in the message map, or ExchangeKey is never called for it.
struct Binding {
  UINT control;
  int key;
};
constexpr Binding kBindings[] = {
    {303, ReportKey::Tester},          {308, ReportKey::LevelGood},        {310, ReportKey::LevelAccept},
    {401, ReportKey::ShowSource},      {402, ReportKey::ShowTarget},       {403, ReportKey::ShowErrorName},
    {405, ReportKey::ShowErrorValue},  {406, ReportKey::ShowComments},     {407, ReportKey::ShowErrorState},
    {410, ReportKey::ShowChanges},     {408, ReportKey::UndefinedIsError}, {409, ReportKey::GroupErrors},
    {411, ReportKey::ShowUndefined},   {412, ReportKey::ShowNoError},      {413, ReportKey::ShowIsError},
    {414, ReportKey::ShowKOError},     {602, ReportKey::SaveDir},          {404, ReportKey::ShowErrorMessage},
    {316, ReportKey::Translator},      {317, ReportKey::Customer},         {607, ReportKey::OpenAfterCreate},
    {608, ReportKey::Overwrite},       {609, ReportKey::Consolidate},      {610, ReportKey::AdvancedWeight},
    {415, ReportKey::ShowCategory}, {416, ReportKey::ShowPossibly},
};

int KeyOfControl(UINT control) {
  for (const Binding &b : kBindings)
    if (b.control == control) return b.key;
  // Controls without a setting of their own, such as the choice buttons and the grid, give -1.
  return -1;
}

// The items of the two lists, in the order they are shown, with their texts.
constexpr UINT kDisplayItems[] = {401, 402, 403, 404, 405, 406, 407, 410, 415};
// Together the two lists hold each id from 401 to 416 once, the range for which SwitchText finds a
// text.
constexpr UINT kErrorTypeItems[] = {411, 412, 413, 414, 416, 408, 409};

// The switch texts must be numbered in the order of the control ids: 401 takes IDS_SWITCH_FIRST,
// 405 the fourth one after it.
UINT SwitchText(UINT control) { return IDS_SWITCH_FIRST + (control - 401); }

template <class T>
void ReleaseAndClear(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// Whether the object is the one whose identity is given.
bool IsSameObject(IUnknown *object, IUnknown *identity) {
  // Two interface pointers of one object may differ, so COM identity is compared through IUnknown.
  // The second argument must already be that identity pointer.
  IUnknown *unknown = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown))) || !unknown)
    return false;
  bool same = unknown == identity;
  unknown->Release();
  return same;
}

}  // namespace

// ---- iWindowFromHwnd ----

iWindowFromHwnd::~iWindowFromHwnd() {
  for (IUnknown *&object : held) ReleaseAndClear(object);
}

bool iWindowFromHwnd::Hold(IUnknown *object) {
  if (!object) return false;
  // Takes a reference and keeps the object in the first free place; the destructor releases it.
  // False means a null object or no place left, and then no reference is taken.
  for (IUnknown *&place : held)
    if (!place) {
      place = object;
      object->AddRef();
      return true;
    }
  return false;
}

HRESULT iWindowFromHwnd::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered here and never by a held object, which keeps the identity of this window
  // object its own.
  if (IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IWindow *>(this);
    AddRef();
    return S_OK;
  }
  // The held objects lend their interfaces, so the grid can ask its parent window for the draw
  // frame. The first one that knows the interface wins, and the reference belongs to that object.
  for (IUnknown *object : held)
    if (object && SUCCEEDED(object->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  return E_NOINTERFACE;
}

HRESULT iWindowFromHwnd::GetWindow(HWND *out) {
  if (!out) return E_POINTER;
  *out = window;
  // The handle is stored even when the window is gone, so callers must go by the result.
  return window && IsWindow(window) ? S_OK : E_FAIL;
}

HRESULT iWindowFromHwnd::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!window || !IsWindow(window)) return E_FAIL;
  return ::GetWindowRect(window, rect) ? S_OK : E_FAIL;
}

// ---- the message map ----

MessageMap iQVComReportPlugIn::map_{};
// The 34 entries are the placeholder entry, 26 bound controls, two choice buttons, the grid and
// four commands; the size must follow when one is added.
MessageMapEntry iQVComReportPlugIn::entries_[34] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_KEY(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVComReportPlugIn::ExchangeKey)
    QV_KEY(303), QV_KEY(308), QV_KEY(310), QV_KEY(401), QV_KEY(402), QV_KEY(403), QV_KEY(404), QV_KEY(405),
    QV_KEY(406), QV_KEY(407), QV_KEY(408), QV_KEY(409), QV_KEY(410), QV_KEY(411), QV_KEY(412), QV_KEY(413),
    QV_KEY(414), QV_KEY(415), QV_KEY(416), QV_KEY(316), QV_KEY(317), QV_KEY(602), QV_KEY(607), QV_KEY(608),
    QV_KEY(609), QV_KEY(610),
#undef QV_KEY
    MapEntry(MessageKey(iQVComReportPlugIn::kAllMessages, kCmdUIPlaceholder), &iQVComReportPlugIn::ExchangeChoice),
    MapEntry(MessageKey(iQVComReportPlugIn::kOnlyErrors, kCmdUIPlaceholder), &iQVComReportPlugIn::ExchangeChoice),
    MapEntry(MessageKey(iQVComReportPlugIn::kGrid, kCmdUIPlaceholder), &iQVComReportPlugIn::GridState),
    MapEntry(MessageKey(iQVComReportPlugIn::kReset, WM_COMMAND), &iQVComReportPlugIn::OnReset),
    MapEntry(MessageKey(iQVComReportPlugIn::kServerDefaults, WM_COMMAND), &iQVComReportPlugIn::OnServerDefaults),
    MapEntry(MessageKey(iQVComReportPlugIn::kBrowse, WM_COMMAND), &iQVComReportPlugIn::OnBrowse),
    MapEntry(MessageKey(iQVComReportPlugIn::kAdvanced, WM_COMMAND), &iQVComReportPlugIn::OnAdvanced),
};

// ---- the window ----

const DLGTEMPLATE *iQVComReportPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = ReportTexts().LoadDialogTemplate(Compact() ? kCompactDialog : kFullDialog, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVComReportPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iQVComReportPlugIn::OnInitDialog() {
  InitPage();
  HWND frame = Compact() ? nullptr : GetDlgItem(hwnd, static_cast<int>(kFrame));
  if (frame) {
    try {
      // An exception must not leave the window procedure, and FinishInit has to run even if the
      // panels could not be built.
      BuildPanels(frame);
    } catch (...) {
      // Without its panels the page shows its buttons only.
    }
  }
  FinishInit();
}

void iQVComReportPlugIn::BuildPanels(HWND frame) {
  if (!drawFrame) {
    if (FAILED(biPropertyPage::QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
      drawFrame = nullptr;
    // The host's draw frame is preferred, then that of QVLook.dll; the page also works on with
    // none.
    if (!drawFrame && FAILED(LoadSiblingModule(u"QVLook.dll", IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
      drawFrame = nullptr;
  }
  RECT area{};
  ::GetWindowRect(frame, &area);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  HINSTANCE instance = bWnd::Instance();
  panels = new CBlindGroupBox(instance, kPanelIndent);
  // The placeholder frame is destroyed only after the group box exists, so on failure the dialog
  // keeps its frame and panels stays null, which the other methods check.
  if (!panels->Create(hwnd, &area, kFrame, kPanelIndent)) {
    delete panels;
    panels = nullptr;
    return;
  }
  DestroyWindow(frame);
  AddResizeItem(panels->GetHwnd(), 15);
  for (UINT button : {kReset, kServerDefaults})
    if (HWND window = GetDlgItem(hwnd, static_cast<int>(button))) AddResizeItem(window, 12);
  auto addPanel = [&](UINT number) {
    DWORD size = 0;
    return panels->AddPanelFromTemplate(instance, ReportTexts().LoadDialogTemplate(number, &size));
  };
  if (HWND general = addPanel(201)) {
    for (UINT edit : {317u, 316u, 303u}) panels->SetPanelItemState(edit, 3);
    (void)general;
  }
  addPanel(202);
  AddCheckList(displayList, 206, kDisplayItems, std::size(kDisplayItems));
  AddCheckList(typesList, 207, kErrorTypeItems, std::size(kErrorTypeItems));
  if (addPanel(205)) {
    panels->SetPanelItemState(602, 3);
    panels->SetPanelItemState(kBrowse, 2);
  }
  if (HWND weighting = addPanel(203)) {
    // ApplyWeightingState opens, hides and enables the panel by this index; -1 means that there is
    // none.
    weightingPanel = panels->FindPanel(weighting);
    CreateGrid(weighting);
  }
  panels->QueryDrawFrame(host);
  // Runs last because a saved state can only be applied to panels that exist. A block under four
  // bytes lacks even the version and is ignored.
  if (blindState.block.size() >= 4)
    ApplyBlindState(panels, kBlindVersion, blindState.block.data(), static_cast<ULONG>(blindState.block.size()));
}

void iQVComReportPlugIn::AddCheckList(CDlgCheckList &list, UINT dialog, const UINT *ids, size_t count) {
  DWORD size = 0;
  auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(ReportTexts().LoadDialogTemplate(dialog, &size));
  if (!dialogTemplate) return;
  // The lists are members and outlive the window, so they are emptied first; otherwise a page
  // created a second time would show its items twice.
  list.Clear();
  for (size_t i = 0; i < count; ++i) list.AddItem(ids[i], ReportText(SwitchText(ids[i])), 0);
  list.SetDrawFrame(drawFrame);
  if (!list.CreateIndirect(dialogTemplate, panels->GetHwnd())) return;
  panels->AddPanelWindow(list.GetHwnd(), 1, FALSE);
}

// The grid in place of frame 305 of the "Weighting" panel; without one the frame stays.
void iQVComReportPlugIn::CreateGrid(HWND panel) {
  HWND frame = GetDlgItem(panel, static_cast<int>(kGrid));
  // The grid draws its rows from the extended items, so without them it isn't created.
  if (!frame || !extended) return;
  grid = iQVComReportExtended::CreateView(host);
  if (!grid) return;
  RECT area{};
  ::GetWindowRect(frame, &area);
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT *>(&area), 2);
  auto *parent = new iWindowFromHwnd(panel);
  if (drawFrame) parent->Hold(drawFrame);
  HWND window = nullptr;
  HRESULT hr = grid->Create(static_cast<IWindow *>(parent), &area);
  // Drops this method's own reference; from here on the window object lives only as long as the
  // grid holds it.
  parent->Release();
  if (FAILED(hr) || FAILED(grid->GetWindow(&window)) || !window) {
    ReleaseGrid();
    return;
  }
  DestroyWindow(frame);
  // With the frame's id the grid also takes its place in the message map, where GridState answers
  // for it.
  SetWindowLongPtrW(window, GWLP_ID, kGrid);
  SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP);
  SendMessageW(window, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
  panels->SetPanelItemState(kGrid, 3);
  // Clicks go to the extended items' event sink, the same that serves their own page.
  grid->SetEvents(extended->Events());
}

void iQVComReportPlugIn::ReleaseGrid() {
  if (!grid) return;
  // The extended items may meanwhile serve the view of their own page, so they are detached only
  // if this grid is the attached one.
  if (extended && extended->AttachedView() == grid) extended->AttachView(nullptr);
  grid->SetEvents(nullptr);
  ReleaseAndClear(grid);
}

void iQVComReportPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  // The grid sits in a panel, so it is let go before the panels are deleted. The cleared pointers
  // and index make a later ApplyWeightingState return at once.
  ReleaseGrid();
  delete panels;
  panels = nullptr;
  weightingPanel = -1;
}

// ---- the passes ----

void iQVComReportPlugIn::ExchangeAll(DWORD pass) {
  if (!hwnd) return;
  // One pass covers the controls of the dialog and both check lists, which are updated separately.
  // With CMDUI_WRITE the settings go to the controls, with 0 the controls are read back.
  UpdateCmdUI(hwnd, pass);
  displayList.Update(hwnd, pass);
  typesList.Update(hwnd, pass);
}

void iQVComReportPlugIn::Refresh() {
  // The weighting state comes first because it decides which rows and panels the write pass meets.
  // A round that sets refreshAgain is repeated, and the limit of four keeps this from running
  // forever.
  for (int round = 0; round < 4; ++round) {
    refreshAgain = false;
    ApplyWeightingState();
    ExchangeAll(CMDUI_WRITE);
    if (!refreshAgain) break;
  }
}

void iQVComReportPlugIn::FillControls(HWND) {
  // The counter keeps filling and reading from nesting, since changing a control can lead back
  // here.
  if (busy) return;
  ++busy;
  IReportExchange *source = nullptr;
  if (SUCCEEDED(QueryObjects(IID_IReportExchange, reinterpret_cast<void **>(&source))) && source) {
    // The host may return this very page as the exchange object; the record is then current
    // already and isn't copied onto itself.
    if (!IsSameObject(source, UnkOf(this))) record.CopyIn(source);
    source->Release();
  }
  if (Compact()) {
    LONG undefined = 0, noError = 0;
    record.GetValue(ReportKey::ShowUndefined, &undefined);
    record.GetValue(ReportKey::ShowNoError, &noError);
    // The compact page has one choice in place of the switches. Everything is shown only if both
    // keys are set: 1 and 0 give errors only, 1 and 1 all messages. A key that can't be read
    // counts as 0.
    errorsOnly = !undefined || !noError ? 1 : 0;
  }
  Refresh();
  --busy;
}

void iQVComReportPlugIn::ReadControls(HWND) {
  if (busy) return;
  ++busy;
  ExchangeAll(0);
  if (Compact()) {
    // The reverse of FillControls: the choice sets both keys alike, and the three error kinds,
    // which have no control on this page, are always switched on.
    record.SetValue(ReportKey::ShowUndefined, errorsOnly ? 0 : 1);
    record.SetValue(ReportKey::ShowNoError, errorsOnly ? 0 : 1);
    for (int key : {ReportKey::ShowIsError, ReportKey::ShowKOError, ReportKey::ShowPossibly}) record.SetValue(key, 1);
  } else if (panels && panels->GetHwnd()) {
    // The first call only asks for the size. The block is the four version bytes followed by the
    // state, so a state of 10 bytes makes 14; it is cut afterwards to what GetState really wrote,
    // and blindState.size leaves the version out.
    ULONG size = panels->GetState(nullptr, 0);
    blindState.block.assign(4 + size, 0);
    DWORD version = kBlindVersion;
    std::copy(reinterpret_cast<const BYTE *>(&version), reinterpret_cast<const BYTE *>(&version) + 4,
              blindState.block.begin());
    blindState.size = panels->GetState(blindState.block.data() + 4, size);
    blindState.block.resize(4 + blindState.size);
  }
  IReportExchange *target = nullptr;
  if (SUCCEEDED(QueryObjects(IID_IReportExchange, reinterpret_cast<void **>(&target))) && target) {
    if (!IsSameObject(target, UnkOf(this))) record.CopyOut(target);
    target->Release();
  }
  --busy;
}

HRESULT iQVComReportPlugIn::Validate() {
  try {
    // Controls are read only once the page is filled; before that they don't show the record yet,
    // and reading them would overwrite the settings.
    if (hwnd && IsWindow(hwnd) && (pageFlags & PPF_FILLED)) ReadControls(hwnd);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// ---- the control handlers ----

void iQVComReportPlugIn::ExchangeKey(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // Serves both directions and all bound controls, as switches first and as texts further down. A
  // key that can't be read disables its control, and nothing is exchanged.
  int key = KeyOfControl(ui->GetId());
  if (key < 0) return;
  bool write = (ui->flags & CMDUI_WRITE) != 0;
  if (CReportExchange::IsSwitchKey(key)) {
    LONG value = 0;
    // Only S_OK counts as readable for a switch, so any other success code disables it too. The
    // changes switch also needs the comment service.
    bool readable = record.GetValue(key, &value) == S_OK && (key != ReportKey::ShowChanges || HasCommentService());
    ui->Enable(readable);
    if (!readable) return;
    if (write) {
      ui->SetCheck(value ? 1 : 0);
      return;
    }
    LONG now = ui->GetCheck() ? 1 : 0;
    // Both sides are reduced to 0 or 1, so a stored 5 with the box checked is no change and
    // doesn't mark the page dirty.
    if (now == (value ? 1 : 0)) return;
    if (SUCCEEDED(record.SetValue(key, now))) {
      SetDirty(true);
      // This switch moves the weighting between the panel and the page of the extended items, so
      // the controls need another round.
      if (key == ReportKey::AdvancedWeight) NoteRefresh();
    }
    return;
  }
  WCHAR text[kTextRoom] = {};
  bool readable = SUCCEEDED(record.GetText(key, text, kTextRoom));
  ui->Enable(readable);
  if (!readable) return;
  if (write) {
    ui->SetText(text);
    return;
  }
  const WCHAR *typed = ui->GetText();
  // Text that is the same as the stored one is not written back, or each read pass would mark the
  // page dirty.
  if (!typed || std::u16string(typed) == text) return;
  if (SUCCEEDED(record.SetText(key, typed))) SetDirty(true);
}

void iQVComReportPlugIn::ExchangeChoice(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  int mine = ui->GetId() == kOnlyErrors ? 1 : 0;
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(errorsOnly == mine ? 1 : 0);
  else if (ui->GetCheck())
    errorsOnly = mine;
}

void iQVComReportPlugIn::GridState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE) FillWeightRows();
}

// The weight rows of the host's active check plug-ins, named by their page titles.
void iQVComReportPlugIn::FillWeightRows() {
  IEnumShareData *plugIns = nullptr;
  if (FAILED(biPropertyPage::QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns)
    return;
  IEnumShareDataActive *active = nullptr;
  if (SUCCEEDED(plugIns->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active))) && active) {
    active->Reset();
    for (;;) {
      IUnknown *plugIn = nullptr;
      ULONG fetched = 0;
      // Ends the loop on a failure, at the end of the list, or if no object comes with the count.
      if (FAILED(active->NextActive(1, IID_IProcessSegments, reinterpret_cast<void **>(&plugIn), &fetched)) ||
          !fetched || !plugIn) {
        if (plugIn) plugIn->Release();
        break;
      }
      IPersist *persist = nullptr;
      IPropertyPage *page = nullptr;
      GUID clsid{};
      if (SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
          SUCCEEDED(persist->GetClassID(&clsid)) &&
          SUCCEEDED(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
        // A plug-in gets a row only if it has a class id, a property page and a title that isn't
        // empty; the others are passed over.
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        if (SUCCEEDED(page->GetPageInfo(&info)) && info.pszTitle && info.pszTitle[0]) {
          LONG weight = 1;
          // A plug-in without a stored weight starts at 1. A stored weight is written back as it
          // was, so for a known plug-in only the title is new.
          if (record.GetWeight(clsid, &weight) != S_OK) weight = 1;
          record.SetWeightRow(clsid, weight, info.pszTitle);
        }
        FreePropPageInfo(&info);
      }
      ReleaseAndClear(page);
      ReleaseAndClear(persist);
      plugIn->Release();
    }
    active->Release();
  }
  plugIns->Release();
}

// ---- the weighting state ----

void iQVComReportPlugIn::ApplyWeightingState() {
  // Without the extended items or the weighting panel, as on the compact page, there is nothing to
  // switch.
  if (!extended || !panels || weightingPanel < 0) return;
  LONG advanced = 0;
  record.GetValue(ReportKey::AdvancedWeight, &advanced);
  if (advanced) {
    extended->SetViewMode(1);
    // The grid gives up the data first, as the rows now follow the full view, and the panel is
    // then closed, hidden and disabled while the extended page becomes available.
    if (grid && extended->AttachedView() == grid) extended->AttachView(nullptr);
    panels->SetPanelOpen(weightingPanel, FALSE);
    panels->ShowPanelCaption(weightingPanel, FALSE);
    panels->EnablePanel(weightingPanel, FALSE);
    extended->biOptional::SetAvailable(TRUE);
    return;
  }
  extended->CopyPlugInWeights(record);
  extended->SetViewMode(0);
  // Mode and identifier column are set before the grid is attached, because the grid's column
  // count comes from them.
  extended->SetIdColumn(UserModeLevel(&userMode) > 0);
  if (grid) {
    extended->AttachView(grid);
    // The plug-in names take what the weight (and identifier) columns leave.
    HWND window = nullptr;
    RECT client{};
    if (SUCCEEDED(grid->GetWindow(&window)) && window && GetClientRect(window, &client)) {
      int columns = 0, items = 0;
      extended->Data()->GetSize(&columns, &items);
      // The 150 pixels are the 70 of the weight and the 80 of the identifier, so a client width of
      // 400 leaves 250 for the names; they never get less than 80. With two columns the last width
      // isn't passed on.
      int widths[3] = {std::max<int>(client.right - 150, 80), 70, 80};
      grid->SetColumnWidths(widths, static_cast<unsigned>(std::min(columns, 3)));
    }
  }
  panels->EnablePanel(weightingPanel, TRUE);
  panels->ShowPanelCaption(weightingPanel, TRUE);
  panels->OpenPanel(weightingPanel, TRUE);
  extended->biOptional::SetAvailable(FALSE);
}

// ---- the commands ----

void iQVComReportPlugIn::OnReset(WPARAM *, LPARAM *) {
  // Reading first brings the record and the panel state up to date. Refresh must follow the reset,
  // because controls still showing the old values would put them back at the next read.
  ReadControls(hwnd);
  record.Reset();
  record.SetModified(true);
  SetDirty(true);
  Refresh();
  NotifyDirty();
}

void iQVComReportPlugIn::OnServerDefaults(WPARAM *, LPARAM *) {
  // Same order as in OnReset: read, replace the settings, then write them to the controls before
  // anything reads these again.
  ReadControls(hwnd);
  ServerDefaults();
  SetDirty(true);
  Refresh();
  NotifyDirty();
}

void iQVComReportPlugIn::OnBrowse(WPARAM *, LPARAM *) {
  // A folder typed but not yet read becomes the starting point of the picker this way. Cancelling
  // leaves the setting as it is.
  ReadControls(hwnd);
  WCHAR current[kTextRoom] = {};
  record.GetText(ReportKey::SaveDir, current, kTextRoom);
  std::u16string folder = current;
  if (!PickFolder(hwnd, folder)) return;
  if (FAILED(record.SetText(ReportKey::SaveDir, folder.c_str()))) return;
  record.SetModified(true);
  SetDirty(true);
  Refresh();
  NotifyDirty();
}

// The leading :: calls the free function; without it the method would call itself.
bool iQVComReportPlugIn::PickFolder(HWND owner, std::u16string &folder) { return ::PickFolder(owner, folder); }

void iQVComReportPlugIn::OnAdvanced(WPARAM *, LPARAM *) {
  // The read pass stores the new state of the box through ExchangeKey, and Refresh then switches
  // the weighting by it.
  ReadControls(hwnd);
  Refresh();
  NotifyDirty();
}
