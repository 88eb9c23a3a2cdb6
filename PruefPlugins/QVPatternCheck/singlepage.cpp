// The single-file pattern check's page: a split view of pane dialogs and a collapsible
// group, laid out by user level, display mode and view; the message map and its handlers.
#include <iterator>
#include <win32/win32.h>

#include "files.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "single.h"
#include "texts.h"
#include "windows/dlgtemplate.h"
#include "windows/fitdialog.h"

namespace {
// Builds the page from pane dialogs and keeps it in step with user level, display mode and view.
// OnInitDialog calls BuildLayout, which sets up the split tree; windows for its panes come from
// CreatePane by id, and the group pane receives the condition and table panels. ApplyDisplayMode
// then shows, hides and swaps panes and filters the rows, while Exchange moves values between
// controls and editRow. Bits in state keep these steps from nesting, so an Exchange inside
// ApplyDisplayMode does nothing. OnPageDestroy reads the controls back before it removes the
// panes.
constexpr int kPaneMargin = 4;
constexpr UINT kModeList = 6001, kAdvancedButton = 8001, kOptionSets = 114, kAddToList = 107, kTable = 106;
constexpr UINT kGroupPane = 213, kConditionTemplate = 1103, kTableTemplate = 1104;

// The table's columns and the control each one stands for.
constexpr UINT kColumnControls[] = {101, 103, 105, 113, 115, 127, 124, 128};

struct Anchoring {
  UINT id;
  DWORD kind;
};
// One list serves all panes that are anchored through AnchorPane, whichever of these controls a
// pane has.
constexpr Anchoring kPaneAnchors[] = {{101, 5}, {103, 5}, {105, 5}, {102, 4}, {104, 4},
                                      {107, 4}, {119, 4}, {kModeList, 7}, {kOptionSets, 7}};
constexpr Anchoring kTableAnchors[] = {{kTable, 15}, {108, 13}, {109, 13}, {110, 14}, {111, 14}, {112, 14}};

const DLGTEMPLATE *Template(UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = PatternTexts().LoadDialogTemplate(number, &n);
  *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// The casts to CSplitDlgEdge rest on this test, so it must name exactly the ids for which
// PaneDialog returns a pane of that class.
bool IsEdged(UINT id) { return id == 201 || id == 202 || id == 204 || id == 205; }

template <class Pane>
void AnchorPane(Pane &pane) {
  for (const Anchoring &a : kPaneAnchors) pane.Anchor(a.id, a.kind);
}

// The first pane window of the tree that has the control.
class CGetDlgItemSplit final : public vWalkSplitter {
 public:
  explicit CGetDlgItemSplit(UINT id) : id(id) {}
  bool Enter(CSplitter *node) override {
    // Once a control is found, the remaining nodes are refused, so the first match stands.
    if (found) return false;
    if (HWND view = node->IsPane() ? node->GetView() : nullptr) found = GetDlgItem(view, static_cast<int>(id));
    return !found;
  }
  void Leave(CSplitter *) override {}
  UINT id;
  HWND found = nullptr;
};
}  // namespace

// ---- the split view ----

void CSingleSplitter::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  const bool forwarded = message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM ||
                         message == WM_MEASUREITEM || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
  if (forwarded) {
    HWND parent = hwnd ? ::GetParent(hwnd) : nullptr;
    if (parent) {
      // The parent's answer is kept as the result because the sender needs it, for example the
      // brush returned for a WM_CTLCOLOR message.
      current.result = SendMessageW(parent, message, *wParam, *lParam);
      return;
    }
  }
  CSplitView::RouteMessage(message, wParam, lParam);
}

// ---- availability ----

bool iSinglePlugin::CanShow(UINT id) const {
  // Ids 132 and 133 lie outside the range, so those two conditions are open to users at any level.
  const bool restricted = id == 115 || id == 118 || (id >= 124 && id <= 131) || id == 1004 || id == 1005 ||
                          id == 1007 || id == 2004 || id == 2005 || id == 2007;
  return !restricted || (state & kAdministrator);
}

// Combines level, view and mode. For a normal user in mode 2 without the advanced view, 101 is
// available, but 1003 and the table are not.
bool iSinglePlugin::IsControlAvailable(UINT id) const {
  if (!CanShow(id)) return false;
  if (id == 1003 || id == 1006 || id == 2003 || id == 2006) return (state & (kAdministrator | kAdvanced)) != 0;
  if (bFilterSingle::IsSimpleMode(displayMode) && (id == kTable || id == kAddToList)) return false;
  return true;
}

bool iSinglePlugin::IsOwnControl(HWND window, DWORD direction) {
  // A hidden pane or panel is not walked; a hidden control is still asked, so that it can
  // be shown again.
  if (window != hwnd && !(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) && ::GetWindow(window, GW_CHILD))
    return false;
  return vUIwnd::IsOwnControl(window, direction);
}

HWND iSinglePlugin::GetControl(UINT id) {
  if (!hwnd) return nullptr;
  // GetDlgItem looks only at direct children, so controls inside the pane dialogs need the walk
  // over the split tree.
  if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) return control;
  CGetDlgItemSplit visit(id);
  splitter.Walk(&visit);
  return visit.found;
}

// ---- the panes ----

bDlg *iSinglePlugin::PaneDialog(UINT id) {
  switch (id) {
    case 201: return &sourcePane;
    case 202: return &targetPane;
    case 204: return &shortSourcePane;
    case 205: return &shortTargetPane;
    case 203: return &namePane;
    case 206: return &modePane;
    case 208: return &advancedPane;
    case 1105: return &optionsPane;
    default: return nullptr;
  }
}

HWND iSinglePlugin::CreatePane(UINT id, const RECT *rect) {
  if (id == kGroupPane) return CreateGroupPane(rect);
  bDlg *dialog = PaneDialog(id);
  if (!dialog || !rect) return nullptr;
  // A pane that still has its window is reused, so a repeated request does not create a second
  // one.
  if (dialog->GetHwnd() && IsWindow(dialog->GetHwnd())) return dialog->GetHwnd();
  DWORD size = 0;
  const DLGTEMPLATE *source = Template(id, &size);
  if (!source) return nullptr;
  IDrawFrame *frame = nullptr;
  // The draw frame is optional: a failure leaves it null and the pane is still built.
  if (FAILED(QueryHostService(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  if (IsEdged(id)) static_cast<CSplitDlgEdge *>(dialog)->SetDrawFrame(frame);
  // Holds the changed template, so it has to live until CreateIndirect has used the result.
  tArr<BYTE> copy;
  const DLGTEMPLATE *made = ReplaceDlgTemplateFont(source, size, frame, copy);
  if (frame) frame->Release();
  if (!made || !dialog->CreateIndirect(made, splitter.GetHwnd())) return nullptr;
  HWND window = dialog->GetHwnd();
  auto lock = [&](DWORD bits) {
    if (IsEdged(id))
      static_cast<CSplitDlgEdge *>(dialog)->SetSizeLock(bits);
    else
      static_cast<CSplitDlgNoEdge *>(dialog)->SetSizeLock(bits);
  };
  if (id == 208) {
    lock(SPLITDLG_FIXEDWIDTH | SPLITDLG_FIXEDHEIGHT);
  } else if (id == 1105) {
    optionsPane.Anchor(kOptionSets, 7);
    lock(SPLITDLG_FIXEDHEIGHT);
    CModeFilter filter(*this);
    // The filter limits the list to option sets the current display mode accepts.
    FillPredefinedCombo(GetDlgItem(window, static_cast<int>(kOptionSets)), editRow.Data(), &filter.Get());
  } else {
    // With no control left to show, the pane is dropped and the caller gets no window.
    if (HideRefusedControls(window, *this) == 0) {
      DestroyWindow(window);
      return nullptr;
    }
    // Fitting follows the hiding and precedes Record and the anchors, so these start from the
    // reduced dialog and not from the template's full size.
    FitDialogToVisibleControls(window, kPaneMargin);
    if (IsEdged(id)) {
      auto &pane = *static_cast<CSplitDlgEdge *>(dialog);
      pane.Record();
      AnchorPane(pane);
    } else {
      auto &pane = *static_cast<CSplitDlgNoEdge *>(dialog);
      pane.Record();
      AnchorPane(pane);
    }
    lock(SPLITDLG_FIXEDHEIGHT);
  }
  SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return window;
}

HWND iSinglePlugin::CreateGroupPane(const RECT *rect) {
  // Reset first, so that an early return or a skipped panel leaves -1, which later code tests
  // before using an index.
  conditionPanel = tablePanel = -1;
  if (!rect || !group.Create(splitter.GetHwnd(), rect, kGroupPane, 0)) return nullptr;
  HWND window = group.GetHwnd();
  SendMessageW(window, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostService(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  for (UINT number : {kConditionTemplate, kTableTemplate}) {
    DWORD size = 0;
    const DLGTEMPLATE *source = Template(number, &size);
    tArr<BYTE> copy;
    const DLGTEMPLATE *made = source ? ReplaceDlgTemplateFont(source, size, number == kConditionTemplate ? frame : nullptr, copy) : nullptr;
    HWND panel = made ? group.CreatePanelDialog(bWnd::Instance(), made) : nullptr;
    // A panel that cannot be made is left out; the other one is still tried.
    if (!panel) continue;
    if (HideRefusedControls(panel, *this) == 0) {
      DestroyWindow(panel);
      continue;
    }
    FitDialogToVisibleControls(panel, kPaneMargin);
    const int index = group.AddPanelWindow(panel, 1, FALSE);
    if (number == kConditionTemplate) {
      conditionPanel = index;
    } else {
      tablePanel = index;
      ReplaceTablePlaceholder(panel, kTable);
    }
  }
  if (frame) frame->Release();
  // Both panels start out of the way; ApplyDisplayMode brings back those that the level and mode
  // allow.
  if (conditionPanel >= 0) group.OpenPanel(conditionPanel, FALSE);
  if (tablePanel >= 0) group.ShowPanelCaption(tablePanel, FALSE);
  for (const Anchoring &a : kTableAnchors) group.SetPanelItemState(a.id, a.kind);
  return window;
}

void iSinglePlugin::ShowPane(UINT id, BOOL show) {
  if (CSplitter *pane = splitter.FindById(id)) pane->Show(show);
}

void iSinglePlugin::BuildLayout() {
  // Old panes go first, so the layout can be built again from nothing.
  splitter.Clear(true);
  RECT area{};
  GetClientRect(hwnd, &area);
  if (!splitter.CreateWindowAt(hwnd, &area, this)) return;
  CSplitter &root = splitter;
  // The tree is stacked from the bottom up: the group, the name pane, the option sets, the two
  // sides and last the mode list.
  root.AddPaneAbove(this, kGroupPane);
  CSplitter *pair = root.AddPaneAbove(this, 203);
  if (pair) {
    CSplitter *advanced = pair->AddPaneRight(this, 208);
    // The comparison keeps the whole pair from being hidden if the call returned the pair itself.
    if (advanced && advanced != pair) advanced->Show(FALSE);
    // `pair` is now the split of 203 and 208.
    if (CSplitter *options = pair->AddPaneAbove(this, 1105)) {
      options->Show(TRUE);
      // The target is added first and the source then placed to its left.
      if (CSplitter *target = options->AddPaneAbove(this, 202)) target->AddPaneLeft(this, 201);
    }
  }
  if (CSplitter *mode = root.AddPaneAbove(this, 206)) mode->Show(TRUE);
  FillDisplayModes();
  ApplyDisplayMode();
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::FillDisplayModes() {
  HWND list = GetControl(kModeList);
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (int mode = 0; mode < 6; ++mode) {
    const LRESULT item = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PatternText(IDS_PAT_MODE_FIRST + mode)));
    // The mode is stored with the item because the list may order its texts differently;
    // OnDisplayMode reads it back from there.
    if (item >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), mode);
    if (mode == displayMode) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
  }
}

int iSinglePlugin::ApplyDisplayMode() {
  // Showing and swapping panes can raise notices that lead back here; a nested call only reports
  // the mode.
  if (state & kApplyingMode) return displayMode;
  state |= kApplyingMode;
  Guarded([&] {
    const bool admin = (state & kAdministrator) != 0;
    ShowPane(206, admin);
    ShowPane(208, !admin);
    if (!admin) ShowPane(kGroupPane, (state & kAdvanced) != 0);
    // Holds positions in kColumnControls, not control ids. A normal user in mode 5 gets 0, 1, 2
    // and 3 (controls 101, 103, 105 and 113), so n is 4; without a table n stays 0.
    UINT columns[std::size(kColumnControls)];
    UINT n = 0;
    if (IsControlAvailable(kTable)) {
      for (UINT column = 0; column < std::size(kColumnControls); ++column)
        if (IsControlAvailable(kColumnControls[column])) columns[n++] = column;
      if (tablePanel >= 0) {
        group.ShowPanelCaption(tablePanel, TRUE);
        group.OpenPanel(tablePanel, TRUE);
      }
    } else if (tablePanel >= 0) {
      group.OpenPanel(tablePanel, FALSE);
      group.ShowPanelCaption(tablePanel, FALSE);
    }
    if (conditionPanel >= 0) {
      // Control 124 stands for the whole panel: below administrator level its caption is hidden
      // and it is closed.
      if (IsControlAvailable(124)) {
        group.ShowPanelCaption(conditionPanel, TRUE);
      } else {
        group.ShowPanelCaption(conditionPanel, FALSE);
        group.OpenPanel(conditionPanel, FALSE);
      }
    }
    // Simple modes work on the edit row alone, so the stored rows are discarded here and are not
    // restored on a return to a multiple mode.
    if (bFilterSingle::IsSimpleMode(displayMode)) {
      ShowPane(kGroupPane, FALSE);
      rows.Clear();
    } else {
      ShowPane(kGroupPane, TRUE);
    }
    // Administrators get the full side panes and no option sets; other users get the short panes
    // with the option sets above the name pane.
    if (admin) {
      ShowPane(1105, FALSE);
      ReplacePaneWindow(&splitter, this, shortSourcePane.GetHwnd(), 201);
      ReplacePaneWindow(&splitter, this, shortTargetPane.GetHwnd(), 202);
    } else {
      ShowPane(1105, TRUE);
      ReplacePaneWindow(&splitter, this, sourcePane.GetHwnd(), 204);
      ReplacePaneWindow(&splitter, this, targetPane.GetHwnd(), 205);
    }
    // Made only now, so that it reflects the mode and level just applied. Rows it does not accept
    // leave the table, and the edit row takes the same forced flags.
    CModeFilter filter(*this);
    rows.FilterRows(filter.Get());
    editRow.ApplyFilter(filter.Get(), nullptr);
    rows.SetColumns(columns, n);
    SetTableData(static_cast<ITreeListDataW *>(TableData()));
    // The layout is computed once, after all panes have been shown, hidden or swapped.
    if (splitter.GetHwnd()) splitter.RecalcLayout(1);
    RedrawPaneFrames();
    return S_OK;
  });
  state &= ~DWORD(kApplyingMode);
  return displayMode;
}

// ---- the page's life ----

void iSinglePlugin::OnInitDialog() {
  InitPage();
  // Clears what an earlier page window left behind but keeps the administrator bit, which
  // GetTemplate set before this dialog existed.
  state &= kAdministrator;
  displayMode = userMode >= 3 ? 5 : 2;
  lastRowCopied = -1;
  BuildLayout();
  // The split window exists only after BuildLayout, so it can join the page's resizing no earlier.
  if (splitter.GetHwnd()) AddResizeItem(splitter.GetHwnd(), 15);
  FinishInit();
}

void iSinglePlugin::FillControls(HWND window) {
  if (!window) return;
  Exchange(CMDUI_WRITE);
  // The short pane 204 may stand in for 201, in which case there is nothing to divide here.
  if (CSplitter *source = splitter.FindById(201)) {
    if (CSplitter *split = source->GetParent()) {
      const RECT &whole = split->Rect();
      // Half the split goes to the source: a width of 600 gives 300.
      source->SetExtent((whole.right - whole.left) / 2);
    }
    splitter.RecalcLayout(0);
  }
  NotifyValidate();
}

void iSinglePlugin::OnActivated(HWND) {
  Exchange(CMDUI_WRITE);
  RedrawPaneFrames();
}

namespace {
// Every pane window's frame drawn again (a child's frame is not part of its parent's redraw).
class CRedrawFrames final : public vWalkSplitter {
 public:
  bool Enter(CSplitter *node) override {
    if (HWND view = node->IsPane() ? node->GetView() : nullptr)
      RedrawWindow(view, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return true;
  }
  void Leave(CSplitter *) override {}
};
}  // namespace

void iSinglePlugin::RedrawPaneFrames() {
  CRedrawFrames visit;
  splitter.Walk(&visit);
}

void iSinglePlugin::OnPageDestroy(WPARAM *wParam, LPARAM *lParam) {
  // The controls are read while they still exist; then the panes go.
  ReadBack();
  // The table view going away reports its selection gone: that copies no row.
  state |= kLoadingRow;
  if (group.GetHwnd()) group.RemoveAllPanels();
  splitter.Clear(true);
  state &= ~DWORD(kLoadingRow);
  // The panels are gone, so their indexes must not be used until CreateGroupPane sets new ones.
  conditionPanel = tablePanel = -1;
  state &= kAdministrator;
  biPropertyPage::OnDestroy(wParam, lParam);
}

void iSinglePlugin::Exchange(DWORD direction) {
  // A nested call returns without moving any value, so a caller that changes the mode has to fill
  // the controls after ApplyDisplayMode has returned.
  if (!hwnd || (state & (kUpdating | kApplyingMode))) return;
  state |= kUpdating;
  Guarded([&] {
    UpdateCmdUI(hwnd, direction);
    return S_OK;
  });
  state &= ~DWORD(kUpdating);
}

void iSinglePlugin::StoreEditRow() {
  int row = CurrentRow();
  if (row < 0) {
    // In the advanced view an unselected edit row is a draft that enters the table only through
    // the add button or a loaded file. In the normal view it stands for row 0.
    if (state & kAdvanced) return;
    row = 0;
  }
  CModeFilter filter(*this);
  editRow.ApplyFilter(filter.Get(), nullptr);
  // Row 0 may not exist yet: with an empty table nothing is stored and no row is selected, and the
  // expression stays in editRow.
  const bool exists = static_cast<UINT>(row) < rows.Count();
  if (exists) rows.UpdateRow(static_cast<UINT>(row), editRow);
  RefreshTable(exists ? row : -1);
}

void iSinglePlugin::RefreshTable(int select) {
  SetTableData(static_cast<ITreeListDataW *>(TableData()));
  // A negative or too large index leaves the selection alone; clearing it takes an explicit call,
  // as in OnNew.
  if (select >= 0 && static_cast<UINT>(select) < rows.Count()) SelectTableRow(0, select);
}
