// The normal pattern check's settings page: its template by user mode, the panels of its
// container and the pattern table in place of the list placeholder.
#include <iterator>
#include <win32/win32.h>

#include "plugin.h"
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "texts.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/fitdialog.h"
#include "pagefiles.h"

namespace {
// PlaceTable puts the pattern table in the place of this control, which sits in panel 1104. The
// kAnchors entry for 106 must stay in step with this number.
constexpr UINT kListPlaceholder = 106;
constexpr UINT kSourceButton = 102, kTargetButton = 104;
// The expression menu's ids are split by range: 201 and 202 are the fixed commands, and 210
// upwards stands for the files found in the folder. RunExpressionItem relies on this split, so a
// new fixed command needs an id below 210.
constexpr UINT kExpressionMenu = 1102, kLoadExpression = 201, kSaveExpression = 202, kFirstFile = 210;
constexpr ULONG kFolderRoom = 772;
constexpr UINT kContainerId = 1000;
constexpr int kPanelMargin = 4;

// The panels of each template, in order.
constexpr UINT kAdminPanels[] = {1101, 1102, 1106, 1107, 1103, 1104};
// Panel 1105 stands here for the admin list's 1106, 1107 and 1103. Both lists need 1104, because
// BuildPanels places the table when it meets that number.
constexpr UINT kNormalPanels[] = {1101, 1102, 1105, 1104};

// The table's columns and the control each one stands for.
constexpr UINT kColumnControls[] = {101, 103, 105, 113, 115, 127, 124, 128};

// The resizing anchors of the panels' controls (114 exists in the basic template only).
struct Anchoring {
  UINT id;
  DWORD kind;
};
// BuildPanels passes the whole list to the container under either template, so an id may be handed
// over that the loaded panels don't have.
constexpr Anchoring kAnchors[] = {{105, 7}, {101, 7}, {103, 7}, {118, 7}, {114, 7}, {102, 6}, {104, 6},
                                  {119, 14}, {107, 14}, {110, 14}, {111, 14}, {112, 14}, {108, 13},
                                  {109, 13}, {106, 15}};

// The row filters of the two templates: every row and every predefined set, unchanged.
class CFilterAdmin final : public vExDataFilter {
 public:
  BOOL AcceptRow(const _EXPRESSION_DATA &, void *) override { return TRUE; }
  void Adjust(_EXPRESSION_DATA &) override {}
  BOOL Accept(DWORD, DWORD, DWORD) override { return TRUE; }
};

// Behaves the same as the admin filter. Since RowFilter picks between the two by template, a rule
// for the normal template alone can be added here.
class CFilterNormal final : public vExDataFilter {
 public:
  BOOL AcceptRow(const _EXPRESSION_DATA &, void *) override { return TRUE; }
  void Adjust(_EXPRESSION_DATA &) override {}
  BOOL Accept(DWORD, DWORD, DWORD) override { return TRUE; }
};

// Neither filter holds any state, so one instance of each serves every page and RowFilter can hand
// out a plain reference.
CFilterAdmin g_adminFilter;
CFilterNormal g_normalFilter;

// Gives null and a size of 0 when the template isn't found, so callers need to test only the
// pointer. The memory belongs to the resource; callers don't free it.
const DLGTEMPLATE *LoadTemplate(UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = PatternTexts().LoadDialogTemplate(number, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

}  // namespace

// Both ends count: modes 4 and 99 get the admin template, 3 and 100 the normal one.
bool iQVPlugIn::IsAdminTemplate(DWORD mode) { return mode >= 4 && mode <= 99; }

// Controls 115, 118, 120 and 124 to 131 need an admin mode; other ids are shown in every mode. In
// mode 0, for example, 124 is refused while 132 is shown. The answer depends on userMode, which
// GetTemplate refreshes.
bool iQVPlugIn::CanShowControl(UINT id) const {
  const bool restricted = id == 115 || id == 118 || id == 120 || (id >= 124 && id <= 131);
  return !restricted || IsAdminTemplate(userMode);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

// Besides finding the template this fixes the page's mode: userMode is refreshed first, then
// templateId is derived from it. Panels, row filter and closing steps test templateId later, so it
// must be set before the window exists.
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

// When the container can't be created, panels goes back to null and the page stays without panels;
// the methods that run later test for that. A single panel that fails is skipped and the rest are
// still built.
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
  // The order in each pass matters: refused controls are hidden first, so the fitting measures
  // only those left, and the panel joins the container at its final size. A panel with no control
  // left is destroyed instead of appearing as an empty box.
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
  // Only the normal template has combo box 114, so the admin page skips this.
  if (!admin) FillPredefinedCombo(panels->FindPanelItem(114), EditRow().Data(), &g_normalFilter);
  AttachExpressionMenus();
  panels->QueryDrawFrame(host);
  // The kept states (tag word first) through the container's own reader.
  if (panelState.Count() > 4) ApplyBlindState(panels, kBlindStateTag, panelState.Items(), panelState.Count());
  AddResizeItem(panels->GetHwnd(), 15);
}

// Chooses the table's columns by the same rule that shows the controls. The values stored are
// positions in kColumnControls, not control ids: in a normal mode 115, 127, 124 and 128 are
// refused, which leaves columns 0, 1, 2 and 3; an admin mode gives all eight. The columns are set
// before the table takes the placeholder's place.
void iQVPlugIn::PlaceTable(HWND panel) {
  UINT columns[std::size(kColumnControls)];
  UINT n = 0;
  for (UINT column = 0; column < std::size(kColumnControls); ++column)
    if (CanShowControl(kColumnControls[column])) columns[n++] = column;
  Rows().SetColumns(columns, n);
  ReplaceTablePlaceholder(panel, kListPlaceholder);
}

vExDataFilter &iQVPlugIn::RowFilter() {
  if (templateId == kAdminTemplate) return g_adminFilter;
  return g_normalFilter;
}

// WM_DESTROY reaches the page before its child windows are destroyed, which is why the controls
// can still be read here. The panels must go only after ReadBack.
void iQVPlugIn::OnPageDestroy(WPARAM *wParam, LPARAM *lParam) {
  if (templateId == kAdminTemplate && panels) {
    // Read back while the controls still exist: the last edits and the panel states stay.
    ReadBack();
    panels->RemoveAllPanels();
  }
  biPropertyPage::OnDestroy(wParam, lParam);
}

// WM_NCDESTROY comes after the child windows are gone, so the container object outlives its own
// window. Clearing the pointer makes later calls such as ReadControls see that there is no
// container.
void iQVPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  panels = nullptr;
}

// ---- the command table ----

template <auto Handler>
void iQVPlugIn::State(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  // Check boxes and radio buttons follow the visibility rule before their own handler.
  const UINT id = ui->GetId();
  // These six ids get no Show call here, so their own handlers alone decide about visibility.
  // CanShowControl restricts none of them.
  if (!(id == 101 || id == 103 || id == 105 || id == 107 || id == 108 || id == 109))
    ui->Show(CanShowControl(id) ? 1 : 0);
  (this->*Handler)(ui);
}

// Each entry gets its own instance of State wrapped round the named handler, so the visibility
// rule runs first without every handler repeating it. Clicks go to their handlers directly.
#define QV_STATE(id, handler) MapEntry<iQVPlugIn>(MessageKey(id, kCmdUIPlaceholder), &iQVPlugIn::State<&iQVPlugIn::handler>)
#define QV_CLICK(id, handler) MapEntry(MessageKey(id, WM_COMMAND), &iQVPlugIn::handler)

MessageMap iQVPlugIn::map_{};
// An id may occur several times, because the key joins it with the message: 108 has one entry for
// its state and one for its click. The array has a fixed size, and more entries than kPageEntries
// don't compile, so raise that constant when adding to a full table.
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
    MapEntry(WM_DESTROY, &iQVPlugIn::OnPageDestroy),
    MapEntry(MessageKey(kSourceButton, WM_NOTIFY), &iQVPlugIn::OnExpressionDropDown),
    MapEntry(MessageKey(kTargetButton, WM_NOTIFY), &iQVPlugIn::OnExpressionDropDown),
    QV_CLICK(102, OnSourceExpression),
    QV_CLICK(104, OnTargetExpression),
    QV_CLICK(108, OnUpdateItem),
    QV_CLICK(110, OnLoadTable),
    QV_CLICK(111, OnSaveTable),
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

// CBN_SELENDOK means the user has accepted a choice, so merely moving through the open list
// changes nothing. The kFilling test keeps the page's own writing to the controls from counting as
// a choice.
void iQVPlugIn::OnPredefinedChosen(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SELENDOK || (pageState & kFilling)) return;
  UpdateSelectedRow();
}

void iQVPlugIn::FillControls(HWND window) {
  if (!window) return;
  // The edits' change notices while they are written change no row.
  const DWORD was = pageState;
  // The earlier value is put back whole instead of clearing the bit. If a fill starts inside
  // another one, kFilling therefore stays set until the outer one ends.
  pageState |= kFilling;
  UpdateCmdUI(window, CMDUI_WRITE);
  pageState = was;
}

// Runs the same state handlers as FillControls, but without CMDUI_WRITE, so values travel from the
// controls to the edit row. The panel states are saved along with them.
void iQVPlugIn::ReadControls(HWND window) {
  if (!window) return;
  UpdateCmdUI(window, 0);
  // A container without its panels (they go first when the page closes) keeps the states.
  if (!panels || !panels->GetHwnd() || panels->PanelCount() == 0) return;
  // The first call only asks for the size, the second fills the buffer. The count passed on is
  // what was really written, and 0 when there is nothing to store.
  const ULONG size = panels->GetState(nullptr, 0);
  tArr<BYTE> state;
  state.SetSize(size);
  const ULONG written = size ? panels->GetState(state.Items(), size) : 0;
  SetPanelState(state.Items(), written);
}

// A negative row stands for no selection and gives a blank edit row. The controls are written only
// while the page has a window.
void iQVPlugIn::LoadEditRow(int row) {
  if (row >= 0)
    Rows().GetRow(static_cast<UINT>(row), EditRow());
  else
    EditRow().Reset();
  if (hwnd) FillControls(hwnd);
}

// Call this after every change to the rows: it hands the data to the table again, then selects the
// given row. With -1 or an index past the end, such as 3 with three rows, it makes no selection.
void iQVPlugIn::RefreshTable(int select) {
  SetTableData(static_cast<ITreeListDataW *>(TableData()));
  if (select >= 0 && static_cast<UINT>(select) < Rows().Count()) SelectTableRow(0, select);
}

// Carries an edit through to the table: controls to edit row, filter, selected row, table, and
// back to the controls so they show the filtered result. Without a selection only the edit row
// changes.
void iQVPlugIn::UpdateSelectedRow() {
  if (!hwnd) return;
  ReadControls(hwnd);
  const int row = GetSelectedRow();
  if (row >= 0) {
    EditRow().ApplyFilter(RowFilter(), nullptr);
    Rows().UpdateRow(static_cast<UINT>(row), EditRow());
    RefreshTable(row);
  }
  FillControls(hwnd);
}

// The selection is dropped first. Otherwise the next edit would pass through UpdateSelectedRow and
// overwrite the row that was selected before.
void iQVPlugIn::OnNew(WPARAM *, LPARAM *) {
  SelectTableRow(0, -1);
  EditRow().Reset();
  EditRow().ApplyFilter(RowFilter(), nullptr);
  if (hwnd) FillControls(hwnd);
}

// The row returned by AddRow becomes the selected one, so further edits go to it.
void iQVPlugIn::OnAddToList(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  ReadControls(hwnd);
  EditRow().ApplyFilter(RowFilter(), nullptr);
  const UINT row = Rows().AddRow(EditRow());
  RefreshTable(static_cast<int>(row));
  FillControls(hwnd);
}

void iQVPlugIn::OnDeleteSelected(WPARAM *, LPARAM *) {
  const int row = GetSelectedRow();
  if (row < 0) return;
  Rows().DeleteRow(static_cast<UINT>(row));
  const int count = static_cast<int>(Rows().Count());
  // The selection stays at the same index, where the following row has moved up. Deleting row 4 of
  // five leaves a count of 4 and selects row 3; deleting the only row gives -1, no selection.
  RefreshTable(row < count ? row : count - 1);
  if (hwnd) FillControls(hwnd);
}

void iQVPlugIn::OnEmptyTable(WPARAM *, LPARAM *) {
  Rows().Clear();
  RefreshTable(-1);
  EditRow().Reset();
  if (hwnd) FillControls(hwnd);
}

// Every change to the text is written to the selected row at once. Notices raised while
// FillControls writes the edits are dropped, or filling would start another update.
void iQVPlugIn::OnEditChanged(WPARAM *, LPARAM *lParam) {
  // The edit's notice comes as a notification record.
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != EN_CHANGE || (pageState & kFilling)) return;
  UpdateSelectedRow();
}

// UpdateSelectedRow rewrites the controls, so a click notice arriving during that work is ignored
// instead of starting a nested update. Only the kClicking bit is cleared afterwards.
void iQVPlugIn::OnOptionClicked(WPARAM *, LPARAM *) {
  if (pageState & kClicking) return;
  pageState |= kClicking;
  UpdateSelectedRow();
  pageState &= ~kClicking;
}

// Takes the flag into the edit row and refreshes the controls that depend on it. The table's row
// isn't written here.
void iQVPlugIn::OnSideFlagClicked(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  ReadControls(hwnd);
  FillControls(hwnd);
}

// ---- update, table files ----

void iQVPlugIn::OnUpdateItem(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  ReadControls(hwnd);
  int row = GetSelectedRow();
  // Without a usable selection, the row is looked up by the expressions now in the edit row. If
  // none matches, nothing is changed or added.
  if (row < 0 || static_cast<UINT>(row) >= Rows().Count()) row = Rows().FindRow(EditRow().Data().src, EditRow().Data().dst);
  if (row < 0) return;
  EditRow().ApplyFilter(RowFilter(), nullptr);
  Rows().UpdateRow(static_cast<UINT>(row), EditRow());
  RefreshTable(row);
  FillControls(hwnd);
}

void iQVPlugIn::ReportFileError(const std::u16string &text) {
  lastFileError = text;
  MessageBoxW(hwnd, text.c_str(), PatternText(IDS_PAT_TITLE), MB_OK | MB_ICONERROR);
}

// A failed load leaves the rows as they were, so filtering and refreshing afterwards work on the
// old table. After either outcome no row is selected by the refresh.
void iQVPlugIn::OnLoadTable(WPARAM *, LPARAM *) {
  std::u16string path;
  CFileOpen dialog(static_cast<IPlugIn *>(this));
  if (RunTableDialog(dialog, hwnd, path) != 1) return;
  std::u16string reason;
  if (LoadRextab(path.c_str(), RextabTablePath(), Rows(), &reason) != S_OK)
    ReportFileError(FileMessage(IDS_PAT_TABLE_NOT_LOADED, path, reason));
  Rows().FilterRows(RowFilter());
  RefreshTable(-1);
}

// Writes the stored rows only. Text in the controls that has not reached a row isn't saved.
void iQVPlugIn::OnSaveTable(WPARAM *, LPARAM *) {
  std::u16string path;
  CFileSave dialog(static_cast<IPlugIn *>(this));
  if (RunTableDialog(dialog, hwnd, path) != 1) return;
  if (SaveRextab(path.c_str(), RextabTablePath(), Rows()) != S_OK)
    ReportFileError(FileMessage(IDS_PAT_TABLE_NOT_SAVED, path));
}

// ---- the expression menus of the split buttons ----

std::u16string iQVPlugIn::ExpressionFolder() {
  // The buffer has one character more than the call is told about and starts zeroed. The length is
  // capped too: an answer of 800 would still copy only 772 characters.
  WCHAR folder[kFolderRoom + 1] = {};
  const ULONG length = GetProfilePath(static_cast<IHostDepends *>(this), u"WordLists", folder, kFolderRoom);
  return std::u16string(folder, length < kFolderRoom ? length : kFolderRoom);
}

void iQVPlugIn::AttachExpressionMenus() {
  if (!panels) return;
  HMENU menu = PatternTexts().LoadMenu(kExpressionMenu);
  if (!menu) return;
  if (HMENU popup = GetSubMenu(menu, 0)) {
    sourceMenu.Attach(popup, panels->FindPanelItem(kSourceButton), kLoadExpression);
    targetMenu.Attach(popup, panels->FindPanelItem(kTargetButton), kLoadExpression);
  }
  // Destroying the menu also destroys its popup, so both Attach calls have to be finished by now.
  DestroyMenu(menu);
  FillExpressionMenus();
}

// One walk through the folder serves both menus. Both are reset to start at id 210 before the
// walk, and the items are appended after it. It runs again after a save, so a new file in the
// folder shows up.
void iQVPlugIn::FillExpressionMenus() {
  sourceMenu.Reset(kFirstFile);
  targetMenu.Reset(kFirstFile);
  const std::u16string folder = ExpressionFolder();
  CWalkFillRegex(&sourceMenu, &targetMenu).WalkPath(folder.c_str());
  sourceMenu.AppendItems();
  targetMenu.AppendItems();
}

// The arrow part of a split button sends BCN_DROPDOWN; a click on the button itself arrives as
// WM_COMMAND and goes to another handler. Button 104 means side 1, the target, and 102 side 0.
void iQVPlugIn::OnExpressionDropDown(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != BCN_DROPDOWN) return;
  ExpressionMenu(header->idFrom == kTargetButton ? 1 : 0).OnDropDown(hwnd, header);
}

// Changes the edit row and the controls, not the table. FillControls suppresses the edits'
// notices, so the selected row keeps its old expression until the next update.
void iQVPlugIn::LoadExpressionFile(const WCHAR *path, int side) {
  if (!path || !*path) return;
  EditRow().LoadRegexFile(path, side);
  EditRow().ApplyFilter(RowFilter(), nullptr);
  if (hwnd) FillControls(hwnd);
}

void iQVPlugIn::RunExpressionItem(int side) {
  CSplitButtonMenu &menu = ExpressionMenu(side);
  const UINT id = menu.CurrentId();
  if (!id) return;
  // Reads the controls first, so a save writes what is typed now, and a load for one side doesn't
  // lose unsaved text of the other when the controls are refilled.
  if (hwnd) ReadControls(hwnd);
  if (id == kLoadExpression) {
    CRegexFile file;
    const std::u16string folder = ExpressionFolder() + u"\\";
    if (file.ChooseOpen(static_cast<IPlugIn *>(this), hwnd, PatternText(IDS_PAT_TITLE), folder.c_str()) == 1)
      LoadExpressionFile(file.Path(), side);
  } else if (id == kSaveExpression) {
    CRegexFile file;
    const std::u16string folder = ExpressionFolder() + u"\\";
    if (file.ChooseSave(static_cast<IPlugIn *>(this), hwnd, PatternText(IDS_PAT_TITLE), folder.c_str()) != 1) return;
    if (EditRow().SaveRegexFile(file.Path(), side) == 1)
      FillExpressionMenus();
    else
      ReportFileError(FileMessage(IDS_PAT_REGEX_NOT_SAVED, file.Path()));
  } else if (id >= kFirstFile) {
    // A file item carries its path as the value; an item without one does nothing.
    tArr<WCHAR> value;
    menu.GetItemValue(id, value);
    if (value.Count()) LoadExpressionFile(value.Items(), side);
  }
}
