// The single-file pattern check page's message map: the command-state rows of its controls
// and the handlers of its buttons, lists, edits and option boxes.
#include <string>
#include <win32/win32.h>

#include "dialogs/filedialog.h"
#include "files.h"
#include "objects/profile.h"
#include "pagefiles.h"
#include "single.h"
#include "texts.h"

namespace {
// Maps the page's messages to handlers and carries out its commands. Commands that depend on typed
// values first call Exchange(0) to read the controls into editRow, then change the rows or the
// mode, and fill the controls again with Exchange(CMDUI_WRITE). The walk started by Exchange
// reaches State for each mapped control, which settles visibility before its handler moves the
// value. The kUpdating and kApplyingMode bits stop notices raised by that filling from being taken
// for user input.
constexpr ULONG kFolderRoom = 516;

// The map passes a pointer to the message's LPARAM, so it is dereferenced once before the cast.
// The result is null when the LPARAM is 0; callers test for that.
const NMHDR *Header(LPARAM *lParam) { return reinterpret_cast<const NMHDR *>(*lParam); }
}  // namespace

template <auto Handler>
void iSinglePlugin::State(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  const UINT id = ui->GetId();
  // The option boxes of the sides are shown only where they are available.
  if (id >= 1003 && id <= 2007) {
    const bool available = IsControlAvailable(id);
    ui->Show(available ? 1 : 0);
    // The handler is skipped for an unavailable box, so its flag in editRow is neither read from
    // nor written to the hidden control.
    if (!available) return;
  }
  (this->*Handler)(ui);
}

void iSinglePlugin::StateAdvanced(CmdUI *ui) {
  // The caption names the view a click leads to, not the one being shown.
  ui->SetText(PatternText((state & kAdvanced) ? IDS_PAT_NORMAL_VIEW : IDS_PAT_ADVANCED_VIEW));
}

void iSinglePlugin::StateAddButton(CmdUI *ui) { ui->Show(IsControlAvailable(107) ? 1 : 0); }

// The handler is a template argument, so one State body serves all controls. It may be inherited:
// StateSource, for example, is not declared in iSinglePlugin itself.
#define QV_STATE(id, handler) MapEntry<iSinglePlugin>(MessageKey(id, kCmdUIPlaceholder), &iSinglePlugin::State<&iSinglePlugin::handler>)
#define QV_CLICK(id, handler) MapEntry(MessageKey(id, WM_COMMAND), &iSinglePlugin::handler)
// Edit and list notices are mapped under WM_NOTIFY, so their handlers take the code from the NMHDR
// and not from wParam.
#define QV_NOTE(id, handler) MapEntry(MessageKey(id, WM_NOTIFY), &iSinglePlugin::handler)

// Static, so shared by all instances; the constructor links it to entries_.
MessageMap iSinglePlugin::map_{};
// kPageEntries has to match the number of entries, now 68: one more does not compile, one fewer
// leaves a default entry at the end.
MessageMapEntry iSinglePlugin::entries_[kPageEntries] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_DESTROY, &iSinglePlugin::OnPageDestroy),
    QV_NOTE(6001, OnDisplayMode),
    QV_CLICK(8001, OnAdvanced),
    QV_STATE(8001, StateAdvanced),
    QV_CLICK(102, OnLoadSource),
    QV_CLICK(104, OnLoadTarget),
    QV_CLICK(109, OnDeleteSelected),
    QV_CLICK(119, OnNew),
    QV_CLICK(110, OnLoadTable),
    QV_CLICK(111, OnSaveTable),
    QV_CLICK(112, OnEmptyTable),
    QV_CLICK(107, OnAddToList),
    QV_STATE(107, StateAddButton),
    QV_NOTE(101, OnEditChange),
    QV_NOTE(103, OnEditChange),
    QV_NOTE(105, OnEditChange),
    QV_NOTE(118, OnEditChange),
    QV_STATE(101, StateSource),
    QV_STATE(103, StateTarget),
    QV_STATE(105, StateName),
    QV_STATE(118, StateExcludeChars),
    QV_NOTE(114, OnOptionSet),
    QV_STATE(114, StatePredefined),
    // Check boxes and radio buttons: a click is a command (BN_CLICKED is 0).
    QV_CLICK(1003, OnCheckClick),
    QV_CLICK(1006, OnCheckClick),
    QV_CLICK(1007, OnCheckClick),
    QV_CLICK(1004, OnCheckClick),
    QV_CLICK(1005, OnCheckClick),
    QV_CLICK(2003, OnCheckClick),
    QV_CLICK(2006, OnCheckClick),
    QV_CLICK(2007, OnCheckClick),
    QV_CLICK(2004, OnCheckClick),
    QV_CLICK(2005, OnCheckClick),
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
    QV_CLICK(113, OnCheckClick),
    QV_CLICK(115, OnCheckClick),
    QV_CLICK(127, OnCheckClick),
    QV_CLICK(124, OnCheckClick),
    QV_CLICK(125, OnCheckClick),
    QV_CLICK(126, OnCheckClick),
    QV_CLICK(132, OnCheckClick),
    QV_CLICK(133, OnCheckClick),
    QV_CLICK(128, OnCheckClick),
    QV_CLICK(129, OnCheckClick),
    QV_CLICK(130, OnCheckClick),
    QV_CLICK(131, OnCheckClick),
    QV_STATE(113, StateRowBit),
    QV_STATE(115, StateRowBit),
    QV_STATE(127, StateRowBit),
    QV_STATE(124, StateCondition0),
    QV_STATE(125, StateCondition1),
    QV_STATE(126, StateCondition2),
    QV_STATE(132, StateCondition3),
    QV_STATE(133, StateCondition4),
    QV_STATE(128, StateMatchType),
    QV_STATE(129, StateMatchType),
    QV_STATE(130, StateMatchType),
    QV_STATE(131, StateMatchType),
};

#undef QV_STATE
#undef QV_CLICK
#undef QV_NOTE

// ---- handlers ----

void iSinglePlugin::OnDisplayMode(WPARAM *, LPARAM *lParam) {
  const NMHDR *header = Header(lParam);
  if (!header || header->code != CBN_SELENDOK || (state & (kUpdating | kApplyingMode))) return;
  HWND focus = GetFocus();
  // Typed values are read while the old mode's panes are still in place; ApplyDisplayMode may swap
  // them.
  Exchange(0);
  HWND list = GetControl(6001);
  const LRESULT item = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : -1;
  if (item >= 0) {
    // The mode comes from the item data set by FillDisplayModes, so the position in the list does
    // not matter. An error result of -1 fails the range test and keeps the old mode.
    const LRESULT mode = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
    if (mode >= 0 && mode < 6) displayMode = static_cast<int>(mode);
  }
  ApplyDisplayMode();
  Exchange(CMDUI_WRITE);
  if (focus && IsWindow(focus)) SetFocus(focus);
}

void iSinglePlugin::OnAdvanced(WPARAM *, LPARAM *) {
  Exchange(0);
  // Must come before the toggle, because StoreEditRow tests kAdvanced: with no row selected it
  // writes to row 0 in the normal view but stores nothing in the advanced one.
  StoreEditRow();
  state ^= kAdvanced;
  // Both values accept text and regular expressions; 5 has the row table, 2 has only the edit row,
  // so going back to 2 empties the table.
  displayMode = (state & kAdvanced) ? 5 : 2;
  ApplyDisplayMode();
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::LoadSide(int side) {
  // Keeps what was typed for the other side, which the final fill would otherwise replace with
  // older values.
  Exchange(0);
  WCHAR folder[kFolderRoom + 1] = {};
  const ULONG length = GetProfilePath(static_cast<IHostDepends *>(this), u"WordLists", folder, kFolderRoom);
  // The reported length is capped at the buffer's room: 600 would be cut to 516. The extra zeroed
  // element in folder keeps the text terminated.
  std::u16string start(folder, length < kFolderRoom ? length : kFolderRoom);
  start += u"\\";
  CRegexFile file;
  if (file.ChooseOpen(static_cast<IPlugIn *>(this), hwnd, PatternText(IDS_PAT_TITLE), start.c_str()) != 1) return;
  if (editRow.LoadRegexFile(file.Path(), side) != 1) return;
  CModeFilter filter(*this);
  // The file's flags may not suit the display mode; in mode 1, for instance, the filter makes both
  // sides regular expressions.
  editRow.ApplyFilter(filter.Get(), nullptr);
  Exchange(CMDUI_WRITE);
  // Only an expression that belongs to no current row and whose source and target pair is not yet
  // in the table becomes a new row.
  if (CurrentRow() < 0 && rows.FindRow(editRow.Data().src, editRow.Data().dst) < 0) OnAddToList(nullptr, nullptr);
}

// LoadSide calls this directly with null pointers, so the parameters must stay unused.
void iSinglePlugin::OnAddToList(WPARAM *, LPARAM *) {
  Exchange(0);
  const UINT row = rows.AddRow(editRow);
  RefreshTable(static_cast<int>(row));
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnDeleteSelected(WPARAM *, LPARAM *) {
  const int row = CurrentRow();
  if (row < 0) return;
  const int next = rows.DeleteRow(static_cast<UINT>(row));
  RefreshTable(next);
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnNew(WPARAM *, LPARAM *) {
  // The selection goes before the reset: a selection change can copy a row into editRow, which
  // would undo a reset made earlier.
  SelectTableRow(0, -1);
  currentRow = -1;
  editRow.Reset();
  CModeFilter filter(*this);
  editRow.ApplyFilter(filter.Get(), nullptr);
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnLoadTable(WPARAM *, LPARAM *) {
  std::u16string path;
  CFileOpen dialog(static_cast<IPlugIn *>(this));
  if (RunTableDialog(dialog, hwnd, path) != 1) return;
  std::u16string reason;
  if (LoadRextab(path.c_str(), RextabTablePath(), rows, &reason) != S_OK)
    MessageBoxW(hwnd, FileMessage(IDS_PAT_TABLE_NOT_LOADED, path, reason).c_str(), PatternText(IDS_PAT_TITLE),
                MB_OK | MB_ICONERROR);
  // Runs after a failed load too, so the view shows whatever rows now holds. Below administrator
  // level, mode 3 drops rows with a regular-expression side.
  CModeFilter filter(*this);
  rows.FilterRows(filter.Get());
  RefreshTable(rows.Count() ? 0 : -1);
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnSaveTable(WPARAM *, LPARAM *) {
  std::u16string path;
  CFileSave dialog(static_cast<IPlugIn *>(this));
  if (RunTableDialog(dialog, hwnd, path) != 1) return;
  // Read only after a path was chosen, so that the file gets the latest typed values and a
  // cancelled dialog changes nothing.
  Exchange(0);
  StoreEditRow();
  if (SaveRextab(path.c_str(), RextabTablePath(), rows) != S_OK)
    MessageBoxW(hwnd, FileMessage(IDS_PAT_TABLE_NOT_SAVED, path).c_str(), PatternText(IDS_PAT_TITLE),
                MB_OK | MB_ICONERROR);
}

void iSinglePlugin::OnEmptyTable(WPARAM *, LPARAM *) {
  rows.Clear();
  RefreshTable(-1);
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnEditChange(WPARAM *, LPARAM *lParam) {
  const NMHDR *header = Header(lParam);
  // The change notices of the controls being filled are no edits.
  if (!header || header->code != EN_CHANGE || (state & (kUpdating | kApplyingMode | kLoadingRow))) return;
  Exchange(0);
  StoreEditRow();
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnOptionSet(WPARAM *, LPARAM *lParam) {
  const NMHDR *header = Header(lParam);
  // CBN_SELENDOK reports a choice the user has confirmed, so moving through the open list does not
  // change the row.
  if (!header || header->code != CBN_SELENDOK || (state & (kUpdating | kApplyingMode))) return;
  Exchange(0);
  StoreEditRow();
  Exchange(CMDUI_WRITE);
}

void iSinglePlugin::OnCheckClick(WPARAM *, LPARAM *) {
  if (state & (kUpdating | kApplyingMode)) return;
  Exchange(0);
  Exchange(CMDUI_WRITE);
  // The current row keeps the change, also when another row is selected next.
  StoreEditRow();
}
