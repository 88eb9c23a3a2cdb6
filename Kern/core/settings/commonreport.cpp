// The core's common report settings page: the two faces, the panels, the control binding
// to the report values, the weights table, and the page as a plug-in node.
#include "settings/commonreport.h"

#include <new>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include "coretexts.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/pickers.h"
#include "objects/ask.h"

namespace {
constexpr int kTextRoom = 256;

// The value id each bound control holds (rows 8 to 32 of the map).
struct Binding {
  UINT control;
  int value;
};
// Control ids and value ids do not run in step (410 holds 9, 408 holds 10), hence a table. A
// control that entries_ routes to ExchangeValue needs a row here, or the handler ignores it.
constexpr Binding kBindings[] = {
    {303, 0},  {308, 1},  {310, 2},  {401, 3},  {402, 4},  {403, 5},  {405, 6},  {406, 7},  {407, 8},
    {410, 9},  {408, 10}, {409, 11}, {411, 12}, {412, 13}, {413, 14}, {414, 15}, {602, 16}, {404, 17},
    {316, 18}, {317, 19}, {607, 20}, {608, 21}, {609, 22}, {610, 23}, {415, 24},
};

int ValueOfControl(UINT control) {
  for (const Binding &b : kBindings)
    if (b.control == control) return b.value;
  return -1;
}

// These are the on/off values. The others from 0 to 24, namely 0, 1, 2, 16, 18 and 19, travel as
// text.
bool IsCheckValue(int value) { return (value >= 3 && value <= 15) || value == 17 || (value >= 20 && value <= 24); }

}  // namespace

#define QV_VALUE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iPageCommonReport::ExchangeValue)
MessageMap iPageCommonReport::map_{};
// The 32 entries are 6 handlers, 25 values and the resizing, so a new entry means a new array
// size. Each value entry pairs a control id with the placeholder message.
MessageMapEntry iPageCommonReport::entries_[32] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(iPageCommonReport::kReset, WM_COMMAND), &iPageCommonReport::OnReset),
    MapEntry(MessageKey(iPageCommonReport::kBrowse, WM_COMMAND), &iPageCommonReport::OnBrowseFolder),
    MapEntry(MessageKey(iPageCommonReport::kTable, kCmdUIPlaceholder), &iPageCommonReport::ExchangeWeightsTable),
    MapEntry(MessageKey(iPageCommonReport::kAllMessages, kCmdUIPlaceholder), &iPageCommonReport::ExchangeChoice),
    MapEntry(MessageKey(iPageCommonReport::kOnlyErrors, kCmdUIPlaceholder), &iPageCommonReport::ExchangeChoice),
    QV_VALUE(303), QV_VALUE(308), QV_VALUE(310), QV_VALUE(401), QV_VALUE(402), QV_VALUE(403), QV_VALUE(405),
    QV_VALUE(406), QV_VALUE(407), QV_VALUE(410), QV_VALUE(408), QV_VALUE(409), QV_VALUE(411), QV_VALUE(412),
    QV_VALUE(413), QV_VALUE(414), QV_VALUE(602), QV_VALUE(404), QV_VALUE(316), QV_VALUE(317), QV_VALUE(607),
    QV_VALUE(608), QV_VALUE(609), QV_VALUE(610), QV_VALUE(415),
    // The base's resizing keeps the controls anchored.
    MapEntry(MessageKey(0, WM_SIZE), &biPropertyPage::OnSize),
};
#undef QV_VALUE

// A new page is checked but neither enabled nor available, so IsAvailable answers S_FALSE until
// SetAvailable turns it on.
iPageCommonReport::iPageCommonReport() {
  LinkMessageMap(map_, entries_);
  record.Reset();
  biOptional::Enable(FALSE);
  biOptional::Check(TRUE);
  biOptional::SetAvailable(FALSE);
}

iPageCommonReport::~iPageCommonReport() {
  delete panels;
  panels = nullptr;
  if (table) table->Release();
}

HRESULT iPageCommonReport::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered ahead of the base, so that each query for it gives the same pointer, as
  // COM identity demands.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  if (SUCCEEDED(biPagePlugins::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IReportExchange)) *ppv = static_cast<IReportExchange *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT iPageCommonReport::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PageCommonReport;
  return S_OK;
}

HRESULT iPageCommonReport::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1;
  return S_OK;
}

// ---- the window ----

const DLGTEMPLATE *iPageCommonReport::GetTemplate(DWORD *size) {
  DWORD n = 0;
  UINT number = userMode == 0 ? kSmallTemplate : kFullTemplate;
  const void *resource = CoreTexts().LoadDialogTemplate(number, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iPageCommonReport::Create(HWND parent) {
  // This is recorded before the window is made, because OnInitDialog runs during creation and
  // picks the face by templateId.
  templateId = userMode == 0 ? kSmallTemplate : kFullTemplate;
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iPageCommonReport::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = kTitleText;
  if (!buffer || capacity <= 0) return 0;
  lstrcpynW(buffer, CoreTexts().GetString(kTitleText), capacity);
  return lstrlenW(buffer);
}

HRESULT iPageCommonReport::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  if (info->cb < 48) return E_INVALIDARG;
  HRESULT hr = biPagePlugins::GetPageInfo(info);
  // A title from the base is kept. An empty one is freed before it is replaced, and the new one
  // has to come from the COM task allocator too, since the receiver frees it with CoTaskMemFree.
  if (SUCCEEDED(hr) && (!info->pszTitle || !info->pszTitle[0])) {
    if (info->pszTitle) CoTaskMemFree(info->pszTitle);
    info->pszTitle = TaskCopy(CoreTexts().GetString(kTitleText));
  }
  if (SUCCEEDED(hr)) info->dwHelpContext = kTitleText;
  return hr;
}

void iPageCommonReport::OnInitDialog() {
  biPagePlugins::OnInitDialog();
  if (templateId == kSmallTemplate) {
    ReadErrorsOnly();
  } else {
    try {
      BuildFullPage();
    } catch (...) {
      // Without its panels the page shows its "Reset" button only.
    }
  }
  FillControls(hwnd);
}

// The order matters: first the table object and the record, then the box with its panels, then the
// table's window in place of a control, and last the saved panel state. The table object outlives
// the window and is used again when the page is created anew. If the host gives no class factory,
// the page does without a table.
void iPageCommonReport::BuildFullPage() {
  if (!table) {
    IClassFactory *factory = nullptr;
    if (SUCCEEDED(biPropertyPage::QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) &&
        factory) {
      if (FAILED(factory->CreateInstance(nullptr, IID_ITableEdit, reinterpret_cast<void **>(&table)))) table = nullptr;
      factory->Release();
    }
  }
  IReportExchange *source = nullptr;
  if (SUCCEEDED(QueryObjects(IID_IReportExchange, reinterpret_cast<void **>(&source))) && source) {
    record.CopyFrom(source);  // the record reads nothing from itself
    source->Release();
  }
  HWND place = GetDlgItem(hwnd, static_cast<int>(kPlace));
  if (!place) return;
  RECT area{};
  ::GetWindowRect(place, &area);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  delete panels;
  panels = new CBlindGroupBox(bWnd::Instance(), 24);
  if (!panels->Create(hwnd, &area, 0, 3)) {
    delete panels;
    panels = nullptr;
    return;
  }
  panels->SetDelegate(this);
  if (!panels->CaptionFont()) panels->SetCaptionFont(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  AddResizeItem(panels->GetHwnd(), 15);
  if (HWND reset = GetDlgItem(hwnd, static_cast<int>(kReset))) AddResizeItem(reset, 12);
  panels->QueryDrawFrame(Host());
  for (UINT number : {kGeneralPanel, kLevelPanel, kConfigurePanel, kSavePanel, kWeightPanel}) {
    DWORD size = 0;
    panels->AddPanelFromTemplate(bWnd::Instance(), CoreTexts().LoadDialogTemplate(number, &size));
  }
  // This control marks where the table goes. It is destroyed only once the table's window exists,
  // which then takes over its id, so that lookups and the map entry for kTable reach the table.
  HWND frame = panels->FindPanelItem(kTable);
  if (!frame) frame = GetDlgItem(hwnd, static_cast<int>(kTable));
  if (table && frame) {
    HWND parent = ::GetParent(frame);
    RECT rect{};
    ::GetWindowRect(frame, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
    HWND window = nullptr;
    if (SUCCEEDED(table->Create(0x50000000, 0x0100801D, parent, &rect)) && SUCCEEDED(table->GetWindow(&window)) &&
        window) {
      DestroyWindow(frame);
      SetWindowLongPtrW(window, GWLP_ID, kTable);
    }
  }
  panels->SetPanelItemState(kTable, 15);
  for (UINT edit : {303u, 316u, 317u, 602u}) panels->SetPanelItemState(edit, 3);
  panels->SetPanelItemState(kBrowse, 2);
  if (panelState.block.size() >= 4)
    ApplyBlindState(panels, 0, panelState.block.data(), static_cast<ULONG>(panelState.block.size()));
}

void iPageCommonReport::OnNcDestroy() {
  biPagePlugins::OnNcDestroy();
  delete panels;
  panels = nullptr;
}

HRESULT iPageCommonReport::TranslateAccelerator(MSG *msg) {
  HWND window = nullptr;
  if (msg && table && SUCCEEDED(table->GetWindow(&window)) && window) {
    HWND focus = GetFocus();
    // With the focus in the table, the table alone gets the message; the base does not see it even
    // when the table declines.
    if (focus && (focus == window || IsChild(window, focus))) return table->TranslateAccelerator(msg) == S_OK ? S_OK : S_FALSE;
  }
  return biPagePlugins::TranslateAccelerator(msg);
}

// Controls are read before the page disappears and filled after it is back, so values changed
// while it was hidden show up.
HRESULT iPageCommonReport::Show(UINT command) {
  if (command == SW_HIDE && hwnd) ReadControls(hwnd);
  HRESULT hr = biPagePlugins::Show(command);
  if (SUCCEEDED(hr) && command != SW_HIDE && hwnd) FillControls(hwnd);
  return hr;
}

// The read pass comes first, so that typing not yet stored sets the dirty flag through
// ExchangeValue before the flag is tested.
HRESULT iPageCommonReport::IsPageDirty() {
  if (hwnd && IsWindow(hwnd)) UpdateCmdUI(hwnd, 0);
  return (PageFlags() & PPF_DIRTY) ? S_OK : S_FALSE;
}

HRESULT iPageCommonReport::GetText(int key, WCHAR *buffer, ULONG capacity) {
  LONG value = 0;
  // For this key an S_FALSE from the record still comes with a number, which is turned into text
  // and reported as S_OK. A buffer under 32 characters is refused even for a one-digit number.
  if (buffer && key == ReportKey::UndefinedIsError && record.GetValue(key, &value) == S_FALSE) {
    if (capacity > 0) buffer[0] = 0;
    if (capacity < 32) return TYPE_E_BUFFERTOOSMALL;
    WcsFormat(buffer, static_cast<int>(capacity), u"%d", static_cast<int>(value));
    return S_OK;
  }
  return record.GetText(key, buffer, capacity);
}

HRESULT iPageCommonReport::SetHost(IUnknown *newHost) {
  if (panels) panels->QueryDrawFrame(newHost);
  return biPagePlugins::SetHost(newHost);
}

HRESULT iPageCommonReport::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT size) {
  HMODULE texts = CoreTexts().Resources() ? CoreTexts().Resources() : CoreTexts().OwnModule();
  // The size argument packs two sizes: 0x00100020 asks for a large icon of 32 pixels and a small
  // one of 16. The caller owns the icons, as they are loaded without LR_SHARED.
  if (large) *large = static_cast<HICON>(LoadImageW(texts, MAKEINTRESOURCEW(kIcon), IMAGE_ICON, LOWORD(size), LOWORD(size), 0));
  if (small) *small = static_cast<HICON>(LoadImageW(texts, MAKEINTRESOURCEW(kIcon), IMAGE_ICON, HIWORD(size), HIWORD(size), 0));
  return S_OK;
}

HRESULT iPageCommonReport::IsAvailable() {
  if (biOptional::IsAvailable() != S_OK) return S_FALSE;
  IEnumShareData *plugIns = nullptr;
  if (FAILED(biPropertyPage::QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns)
    return S_FALSE;
  int counted = 0;
  plugIns->Reset();
  for (;;) {
    IUnknown *report = nullptr;
    ULONG fetched = 0;
    if (FAILED(plugIns->Next(1, IID_IReport, reinterpret_cast<void **>(&report), &fetched)) || !fetched || !report) {
      if (report) report->Release();
      break;
    }
    if (IReportExchange *exchange = Ask<IReportExchange>(report, IID_IReportExchange)) {
      ++counted;
      exchange->Release();
    }
    report->Release();
  }
  plugIns->Release();
  return counted ? S_OK : S_FALSE;
}

// ---- the values ----

void iPageCommonReport::FillControls(HWND page) {
  // The busy count shuts out a nested fill or read, so that neither disturbs a pass that is under
  // way.
  if (busy || !page) return;
  ++busy;
  UpdateCmdUI(page, CMDUI_WRITE);
  --busy;
}

void iPageCommonReport::ReadControls(HWND page) {
  if (busy || !page) return;
  ++busy;
  UpdateCmdUI(page, 0);
  if (templateId == kSmallTemplate) {
    ApplyErrorsOnly();
  } else if (panels && panels->GetHwnd()) {
    ULONG size = panels->GetState(nullptr, 0);
    panelState.block.assign(size, 0);
    panelState.size = panels->GetState(panelState.block.data(), size);
    panelState.block.resize(panelState.size);
    panelState.version = 0;
  }
  --busy;
}

void iPageCommonReport::InitValues(IQVXmlDocument *document, IQVXmlNode *node) {
  record.Read(document, node);
  // Without a live box null is passed, and panelState is what BuildFullPage applies once the
  // panels exist.
  if (node) LoadBlindState(panels && panels->GetHwnd() ? panels : nullptr, &panelState, this, node);
  // Advanced weighting is never offered here.
  record.SetValue(ReportKey::AdvancedWeight, 0);
}

// The record is written as it stands. Controls are not read here, so a visible page has to go
// through ReadControls first, as it does on hiding. The panel layout is written only while the box
// exists.
void iPageCommonReport::StoreValues(IQVXmlDocument *document, IQVXmlNode *node) {
  record.Write(document, node);
  if (node && panels && panels->GetHwnd()) SaveBlindState(panels, &panelState, this, document, node);
}

void iPageCommonReport::ReadErrorsOnly() {
  LONG undefined = 1, noError = 1;
  // One value that is read with S_OK and is 0 is enough. ShowUndefined 1 with ShowNoError 0 gives
  // errorsOnly 1, and ApplyErrorsOnly would then set both to 0.
  bool errors = (record.GetValue(ReportKey::ShowUndefined, &undefined) == S_OK && undefined == 0) ||
                (record.GetValue(ReportKey::ShowNoError, &noError) == S_OK && noError == 0);
  errorsOnly = errors ? 1 : 0;
}

void iPageCommonReport::ApplyErrorsOnly() {
  const LONG all = errorsOnly ? 0 : 1;
  record.SetValue(ReportKey::ShowUndefined, all);
  record.SetValue(ReportKey::ShowNoError, all);
  record.SetValue(ReportKey::ShowIsError, 1);
  record.SetValue(ReportKey::ShowKOError, 1);
}

UINT iPageCommonReport::ColumnTitles(const WCHAR **titles) {
  // The array needs room for three pointers, as the third is written even when the count is 2.
  // Modes 4 to 99 give three columns; 3 and 100 give two.
  titles[0] = CoreTexts().GetString(1515);
  titles[1] = CoreTexts().GetString(1516);
  titles[2] = u"EID";
  return userMode >= 4 && userMode <= 99 ? 3 : 2;
}

// ---- the handlers ----

void iPageCommonReport::ExchangeValue(WPARAM *, LPARAM *lParam) {
  // One handler serves both directions: with CMDUI_WRITE the value goes into the control, without
  // it the control's content goes back into the record.
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  int value = ValueOfControl(ui->GetId());
  if (value < 0) return;
  // Returning here keeps the hidden control out of the read pass, so the 0 set by InitValues
  // stays.
  if (value == ReportKey::AdvancedWeight) {
    ui->Enable(0);
    ui->Show(0);
    return;
  }
  const bool write = (ui->flags & CMDUI_WRITE) != 0;
  if (write) {
    if (IsCheckValue(value)) {
      LONG on = 0;
      // Any result but S_OK, S_FALSE included, disables the control and leaves its content alone.
      bool read = GetValue(value, &on) == S_OK;
      ui->Enable(read ? 1 : 0);
      if (read) ui->SetCheck(on ? 1 : 0);
    } else {
      WCHAR text[kTextRoom] = {};
      bool read = GetText(value, text, kTextRoom) == S_OK;
      ui->Enable(read ? 1 : 0);
      if (read) ui->SetText(text);
    }
    return;
  }
  HRESULT hr = E_FAIL;
  if (IsCheckValue(value)) {
    // The start value -1 differs from both 0 and 1, so a state the record cannot supply is still
    // stored.
    LONG before = -1;
    GetValue(value, &before);
    LONG now = ui->GetCheck() ? 1 : 0;
    if (before != now) hr = SetValue(value, now);
  } else {
    WCHAR before[kTextRoom] = {};
    GetText(value, before, kTextRoom);
    const WCHAR *typed = ui->GetText();
    // Unchanged text is not stored and hr stays E_FAIL, so merely reading the page does not make
    // it dirty.
    if (typed && std::u16string(typed) != before) hr = SetText(value, typed);
  }
  if (hr == S_OK) SetDirty(true);
}

void iPageCommonReport::ExchangeChoice(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // Both buttons come here, and on reading just the checked one acts. With errorsOnly 0 and
  // kOnlyErrors checked it becomes 1; the record follows later in ApplyErrorsOnly.
  const int mine = ui->GetId() == kOnlyErrors ? 1 : 0;
  if (ui->flags & CMDUI_WRITE) {
    ui->SetCheck(errorsOnly == mine ? 1 : 0);
  } else if (ui->GetCheck() && errorsOnly != mine) {
    errorsOnly = mine;
    SetDirty(true);
  }
}

void iPageCommonReport::ExchangeWeightsTable(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!table) return;
  const WCHAR *titles[3];
  UINT count = ColumnTitles(titles);
  if (ui->flags & CMDUI_WRITE) {
    IEnumShareData *plugIns = nullptr;
    if (FAILED(biPropertyPage::QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns)
      return;
    record.FillTableFromPlugins(table, plugIns, titles, count);
    plugIns->Release();
  } else {
    record.ReadTable(table, titles, count);
  }
}

void iPageCommonReport::OnReset(WPARAM *, LPARAM *) {
  Guarded([&] {
    // Reset keeps the weights, so those typed into the table must reach the record first;
    // FillControls would otherwise put the older ones back.
    ReadControls(hwnd);
    record.Reset();  // weights and the kept switches stay
    SetDirty(true);
    FillControls(hwnd);
    NotifyDirty();
    return S_OK;
  });
}

void iPageCommonReport::OnBrowseFolder(WPARAM *, LPARAM *) {
  Guarded([&] {
    // FillControls below rewrites the controls from the record, so pending typing is stored first
    // or it would be lost. On cancel, SaveDir keeps its value.
    ReadControls(hwnd);
    WCHAR current[kTextRoom] = {};
    GetText(ReportKey::SaveDir, current, kTextRoom);
    std::u16string folder = current;
    bool picked = pickFolder ? pickFolder(hwnd, folder) : PickFolder(hwnd, folder);
    if (picked && SetText(ReportKey::SaveDir, folder.c_str()) == S_OK) {
      SetDirty(true);
      FillControls(hwnd);
      NotifyDirty();
    }
    return S_OK;
  });
}

// ---- the panels ----

void iPageCommonReport::PaintPanel(HWND panel) {
  // Nothing is drawn, but BeginPaint and EndPaint validate the panel; without them WM_PAINT would
  // keep coming.
  PAINTSTRUCT paint;
  if (BeginPaint(panel, &paint)) EndPaint(panel, &paint);
}

void iPageCommonReport::PanelHidden(HWND) {
  if (hwnd) UpdateCmdUI(hwnd, 0);
}

void iPageCommonReport::PanelShown(HWND, BOOL firstTime) {
  // Filling happens on the first showing alone; a panel opened again keeps what its controls hold.
  if (hwnd && firstTime) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

HRESULT CreateCommonReportPage(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *page = new (std::nothrow) iPageCommonReport;
  if (!page) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference, and Release drops the one from creation. If the
  // interface is refused, that Release destroys the page.
  HRESULT hr = page->QueryInterface(riid, out);
  page->Release();
  return hr;
}
