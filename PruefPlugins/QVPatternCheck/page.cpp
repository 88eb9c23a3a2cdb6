// The normal pattern check's settings page: its template by user mode, the panels of its
// container and the pattern table in place of the list placeholder.
#include <iterator>
#include <win32/win32.h>

#include "plugin.h"
#include "lang/multilang.h"
#include "texts.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/fitdialog.h"

namespace {
constexpr UINT kListPlaceholder = 106;
constexpr UINT kContainerId = 1000;
constexpr int kPanelMargin = 4;

// The panels of each template, in order.
constexpr UINT kAdminPanels[] = {1101, 1102, 1106, 1107, 1103, 1104};
constexpr UINT kNormalPanels[] = {1101, 1102, 1105, 1104};

// The table's columns and the control each one stands for.
constexpr UINT kColumnControls[] = {101, 103, 105, 113, 115, 127, 124, 128};

// The resizing anchors of the panels' controls (114 exists in the basic template only).
struct Anchoring {
  UINT id;
  DWORD kind;
};
constexpr Anchoring kAnchors[] = {{105, 7}, {101, 7}, {103, 7}, {118, 7}, {114, 7}, {102, 6}, {104, 6},
                                  {119, 14}, {107, 14}, {110, 14}, {111, 14}, {112, 14}, {108, 13},
                                  {109, 13}, {106, 15}};

// The row filter of the basic template: every row and every predefined set, unchanged.
class CFilterNormal final : public vExDataFilter {
 public:
  BOOL AcceptRow(const _EXPRESSION_DATA &, void *) override { return TRUE; }
  void Adjust(_EXPRESSION_DATA &) override {}
  BOOL Accept(DWORD, DWORD, DWORD) override { return TRUE; }
};

const DLGTEMPLATE *LoadTemplate(UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = PatternTexts().LoadDialogTemplate(number, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// Hides each direct child of the panel that the page refuses; the visible ones stay.
int HideRefusedControls(HWND panel, const iQVPlugIn &page) {
  int visible = 0;
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id > 0 && !page.CanShowControl(static_cast<UINT>(id)))
      ShowWindow(child, SW_HIDE);
    else if (IsWindowVisible(child) || (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
      ++visible;
  }
  return visible;
}
}  // namespace

bool iQVPlugIn::IsAdminTemplate(DWORD mode) { return mode >= 4 && mode <= 99; }

bool iQVPlugIn::CanShowControl(UINT id) const {
  const bool restricted = id == 115 || id == 118 || id == 120 || (id >= 124 && id <= 131);
  return !restricted || IsAdminTemplate(userMode);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  RefreshUserMode(&userMode, host);
  SetPageUserMode(static_cast<int>(userMode));
  templateId = IsAdminTemplate(userMode) ? kAdminTemplate : kNormalTemplate;
  return LoadTemplate(templateId, size);
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  BuildPanels();
  FinishInit();
}

void iQVPlugIn::BuildPanels() {
  RECT area{};
  GetClientRect(hwnd, &area);
  HINSTANCE instance = bWnd::Instance();
  panels = new CBlindGroupBox(instance, 0);
  if (!panels->Create(hwnd, &area, kContainerId, 0)) {
    delete panels;
    panels = nullptr;
    return;
  }
  SendMessageW(panels->GetHwnd(), WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
  const bool admin = templateId == kAdminTemplate;
  const UINT *numbers = admin ? kAdminPanels : kNormalPanels;
  const size_t count = admin ? std::size(kAdminPanels) : std::size(kNormalPanels);
  for (size_t i = 0; i < count; ++i) {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = LoadTemplate(numbers[i], &size);
    HWND panel = dialogTemplate ? panels->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (!panel) continue;
    if (HideRefusedControls(panel, *this) == 0) {
      DestroyWindow(panel);
      continue;
    }
    FitDialogToVisibleControls(panel, kPanelMargin);
    panels->AddPanelWindow(panel, 1, FALSE);
    if (numbers[i] == 1104) PlaceTable(panel);
  }
  // The expression edits in the system's fixed-pitch font; the anchors of the resizing.
  for (UINT id : {101u, 103u, 118u})
    if (HWND edit = panels->FindPanelItem(id)) SendMessageW(edit, WM_SETFONT, WPARAM(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
  for (const Anchoring &a : kAnchors)
    panels->SetPanelItemState(a.id, a.kind);
  if (!admin) {
    CFilterNormal filter;
    FillPredefinedCombo(panels->FindPanelItem(114), EditRow().Data(), &filter);
  }
  panels->QueryDrawFrame(host);
  // The kept states (tag word first) through the container's own reader.
  if (panelState.Count() > 4) ApplyBlindState(panels, kBlindStateTag, panelState.Items(), panelState.Count());
  AddResizeItem(panels->GetHwnd(), 15);
}

void iQVPlugIn::PlaceTable(HWND panel) {
  HWND placeholder = GetDlgItem(panel, static_cast<int>(kListPlaceholder));
  if (!placeholder) return;
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT *>(&rect), 2);
  UINT columns[std::size(kColumnControls)];
  UINT n = 0;
  for (UINT column = 0; column < std::size(kColumnControls); ++column)
    if (CanShowControl(kColumnControls[column])) columns[n++] = column;
  Rows().SetColumns(columns, n);
  DestroyWindow(placeholder);
  CreateTableView(panel, &rect, kListPlaceholder, static_cast<ITreeListDataW *>(TableData()), TableEvents());
}

void iQVPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  panels = nullptr;
}

// ---- the command table ----

namespace {
bool Writing(const CmdUI *ui) { return (ui->flags & CMDUI_WRITE) != 0; }

void ExchangeBit(CmdUI *ui, DWORD &word, DWORD bit) {
  if (Writing(ui))
    ui->SetCheck((word & bit) ? 1 : 0);
  else if (ui->GetCheck())
    word |= bit;
  else
    word &= ~bit;
}

constexpr UINT kSourceSide = 1000, kTargetSide = 2000;
}  // namespace

template <auto Handler>
void iQVPlugIn::State(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  // Check boxes and radio buttons follow the visibility rule before their own handler.
  const UINT id = ui->GetId();
  if (!(id == 101 || id == 103 || id == 105 || id == 107 || id == 108 || id == 109))
    ui->Show(CanShowControl(id) ? 1 : 0);
  (this->*Handler)(ui);
}

#define QV_STATE(id, handler) MapEntry<iQVPlugIn>(MessageKey(id, kCmdUIPlaceholder), &iQVPlugIn::State<&iQVPlugIn::handler>)
#define QV_CLICK(id, handler) MapEntry(MessageKey(id, WM_COMMAND), &iQVPlugIn::handler)

MessageMap iQVPlugIn::map_{};
MessageMapEntry iQVPlugIn::entries_[kPageEntries] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    QV_STATE(105, StateName),
    QV_STATE(101, StateSource),
    QV_STATE(103, StateTarget),
    QV_STATE(118, StateExcludeChars),
    QV_STATE(124, StateCondition0),
    QV_STATE(125, StateCondition1),
    QV_STATE(126, StateCondition2),
    QV_STATE(132, StateCondition3),
    QV_STATE(133, StateCondition4),
    QV_STATE(120, StateShowFound),
    QV_STATE(122, StateValueWithMatch),
    QV_STATE(123, StateRemoveUT),
    QV_STATE(134, StateNameInMessage),
    QV_STATE(113, StateRowBit),
    QV_STATE(115, StateRowBit),
    QV_STATE(127, StateRowBit),
    QV_STATE(128, StateMatchType),
    QV_STATE(129, StateMatchType),
    QV_STATE(130, StateMatchType),
    QV_STATE(131, StateMatchType),
    QV_STATE(1003, StateSideFlag),
    QV_STATE(1006, StateSideFlag),
    QV_STATE(1007, StateSideFlag),
    QV_STATE(1004, StateSideFlag),
    QV_STATE(1005, StateSideFlag),
    QV_STATE(2003, StateSideFlag),
    QV_STATE(2006, StateSideFlag),
    QV_STATE(2007, StateSideFlag),
    QV_STATE(2004, StateSideFlag),
    QV_STATE(2005, StateSideFlag),
    QV_STATE(114, StatePredefined),
    MapEntry(MessageKey(114, WM_NOTIFY), &iQVPlugIn::OnPredefinedChosen),
    QV_STATE(107, StateAddToList),
    QV_STATE(108, StateUpdateItem),
    QV_STATE(109, StateDeleteSelected),
    QV_CLICK(119, OnNew),
    QV_CLICK(107, OnAddToList),
    QV_CLICK(109, OnDeleteSelected),
    QV_CLICK(112, OnEmptyTable),
    MapEntry(MessageKey(105, WM_NOTIFY), &iQVPlugIn::OnEditChanged),
    MapEntry(MessageKey(101, WM_NOTIFY), &iQVPlugIn::OnEditChanged),
    MapEntry(MessageKey(103, WM_NOTIFY), &iQVPlugIn::OnEditChanged),
    MapEntry(MessageKey(118, WM_NOTIFY), &iQVPlugIn::OnEditChanged),
    QV_CLICK(113, OnOptionClicked),
    QV_CLICK(115, OnOptionClicked),
    QV_CLICK(127, OnOptionClicked),
    QV_CLICK(124, OnOptionClicked),
    QV_CLICK(125, OnOptionClicked),
    QV_CLICK(126, OnOptionClicked),
    QV_CLICK(132, OnOptionClicked),
    QV_CLICK(133, OnOptionClicked),
    QV_CLICK(128, OnOptionClicked),
    QV_CLICK(129, OnOptionClicked),
    QV_CLICK(130, OnOptionClicked),
    QV_CLICK(131, OnOptionClicked),
    QV_CLICK(1003, OnSideFlagClicked),
    QV_CLICK(1006, OnSideFlagClicked),
    QV_CLICK(1007, OnSideFlagClicked),
    QV_CLICK(1004, OnSideFlagClicked),
    QV_CLICK(1005, OnSideFlagClicked),
    QV_CLICK(2003, OnSideFlagClicked),
    QV_CLICK(2006, OnSideFlagClicked),
    QV_CLICK(2007, OnSideFlagClicked),
    QV_CLICK(2004, OnSideFlagClicked),
    QV_CLICK(2005, OnSideFlagClicked),
};

#undef QV_STATE
#undef QV_CLICK

void iQVPlugIn::LinkPageMap() { LinkMessageMap(map_, entries_); }

void iQVPlugIn::StateRowBit(CmdUI *ui) {
  const DWORD flag = EditRow().Data().flag;
  const bool open = (flag & REXROW_DIRECTION) != REXDIR_NONE && (flag & REXROW_MATCHTYPE) != REXMATCH_IGNORE;
  DWORD bit = REXROW_CONTENT;
  switch (ui->GetId()) {
    case 113: ui->Enable(open); break;
    case 115: bit = REXROW_EXCLUDE; ui->Enable(open && (flag & REXROW_CONTENT)); break;
    default: bit = REXROW_CONTENT_CASE; ui->Enable(open && (flag & REXROW_CONTENT)); break;
  }
  DWORD word = flag;
  ExchangeBit(ui, word, bit);
  if (!Writing(ui)) EditRow().SetFlag(word);
}

void iQVPlugIn::StateMatchType(CmdUI *ui) {
  const DWORD flag = EditRow().Data().flag;
  const DWORD type = (ui->GetId() - 128) * 0x100;
  ui->Enable((flag & REXROW_DIRECTION) != REXDIR_NONE);
  if (Writing(ui))
    ui->SetCheck((flag & REXROW_MATCHTYPE) == type ? 1 : 0);
  else if (ui->GetCheck())
    EditRow().SetFlag((flag & ~DWORD(REXROW_MATCHTYPE)) | type);
}

void iQVPlugIn::StateSideFlag(CmdUI *ui) {
  const UINT id = ui->GetId();
  const int side = id >= kTargetSide ? 1 : 0;
  switch (id - (side ? kTargetSide : kSourceSide)) {
    case 6: return side ? ExchangeTargetCase(ui) : ExchangeSourceCase(ui);
    case 7: return side ? ExchangeTargetWords(ui) : ExchangeSourceWords(ui);
    default: break;
  }
  DWORD word = side ? EditRow().Data().dstflg : EditRow().Data().srcflg;
  DWORD bit = REXSIDE_REGEX;
  switch (id - (side ? kTargetSide : kSourceSide)) {
    case 4: bit = REXSIDE_PREFIX; break;
    case 5: bit = REXSIDE_SUFFIX; break;
    default: break;
  }
  if (bit != REXSIDE_REGEX) ui->Enable((word & (REXSIDE_REGEX | REXSIDE_WORDS)) == REXSIDE_WORDS);
  ExchangeBit(ui, word, bit);
  if (side)
    EditRow().SetTargetFlags(word);
  else
    EditRow().SetSourceFlags(word);
}

void iQVPlugIn::StatePredefined(CmdUI *ui) {
  HWND combo = ui->hwnd;
  if (!combo) return;
  const _EXPRESSION_DATA &row = EditRow().Data();
  const CPredefinedList &sets = PredefinedSets();
  if (Writing(ui)) {
    LRESULT chosen = -1;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT item = 0; item < count && chosen < 0; ++item) {
      const auto index = static_cast<UINT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
      if (index >= sets.Count()) continue;
      const _PREDEFINED &set = sets[index];
      if (set.codeFlags == row.flag && set.flagsSource == row.srcflg && set.flagsTarget == row.dstflg) chosen = item;
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    return;
  }
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (item < 0) return;
  const auto index = static_cast<UINT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
  if (index >= sets.Count()) return;
  EditRow().SetFlag(sets[index].codeFlags);
  EditRow().SetSourceFlags(sets[index].flagsSource);
  EditRow().SetTargetFlags(sets[index].flagsTarget);
}

void iQVPlugIn::OnPredefinedChosen(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SELENDOK || (pageState & kFilling)) return;
  UpdateSelectedRow();
}

void iQVPlugIn::FillControls(HWND window) {
  if (!window) return;
  // The edits' change notices while they are written change no row.
  const DWORD was = pageState;
  pageState |= kFilling;
  UpdateCmdUI(window, CMDUI_WRITE);
  pageState = was;
}

void iQVPlugIn::ReadControls(HWND window) {
  if (!window) return;
  UpdateCmdUI(window, 0);
  if (!panels || !panels->GetHwnd()) return;
  const ULONG size = panels->GetState(nullptr, 0);
  tArr<BYTE> state;
  state.SetSize(size);
  const ULONG written = size ? panels->GetState(state.Items(), size) : 0;
  SetPanelState(state.Items(), written);
}

void iQVPlugIn::LoadEditRow(int row) {
  if (row >= 0)
    Rows().GetRow(static_cast<UINT>(row), EditRow());
  else
    EditRow().Reset();
  if (hwnd) FillControls(hwnd);
}

void iQVPlugIn::RefreshTable(int select) {
  SetTableData(static_cast<ITreeListDataW *>(TableData()));
  if (select >= 0 && static_cast<UINT>(select) < Rows().Count()) SelectTableRow(0, select);
}

void iQVPlugIn::UpdateSelectedRow() {
  if (!hwnd) return;
  ReadControls(hwnd);
  const int row = GetSelectedRow();
  if (row >= 0) {
    Rows().UpdateRow(static_cast<UINT>(row), EditRow());
    RefreshTable(row);
  }
  FillControls(hwnd);
}

void iQVPlugIn::OnNew(WPARAM *, LPARAM *) {
  SelectTableRow(0, -1);
  EditRow().Reset();
  if (hwnd) FillControls(hwnd);
}

void iQVPlugIn::OnAddToList(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  ReadControls(hwnd);
  const UINT row = Rows().AddRow(EditRow());
  RefreshTable(static_cast<int>(row));
  FillControls(hwnd);
}

void iQVPlugIn::OnDeleteSelected(WPARAM *, LPARAM *) {
  const int row = GetSelectedRow();
  if (row < 0) return;
  Rows().DeleteRow(static_cast<UINT>(row));
  const int count = static_cast<int>(Rows().Count());
  RefreshTable(row < count ? row : count - 1);
  if (hwnd) FillControls(hwnd);
}

void iQVPlugIn::OnEmptyTable(WPARAM *, LPARAM *) {
  Rows().Clear();
  RefreshTable(-1);
  EditRow().Reset();
  if (hwnd) FillControls(hwnd);
}

void iQVPlugIn::OnEditChanged(WPARAM *, LPARAM *lParam) {
  // The edit's notice comes as a notification record.
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != EN_CHANGE || (pageState & kFilling)) return;
  UpdateSelectedRow();
}

void iQVPlugIn::OnOptionClicked(WPARAM *, LPARAM *) {
  if (pageState & kClicking) return;
  pageState |= kClicking;
  UpdateSelectedRow();
  pageState &= ~kClicking;
}

void iQVPlugIn::OnSideFlagClicked(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  ReadControls(hwnd);
  FillControls(hwnd);
}
