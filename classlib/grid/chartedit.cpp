// The grid's in-place editor, its commands, the drop button, auto-completion, the column
// menu and sorting of the selected rows.
#include <algorithm>
#include <vector>

#include "grid/chart.h"
#include "objects/scopedflag.h"
#include "objects/strings.h"

namespace {

// Edits the current cell through one EDIT child window, and handles the grid's commands, drop
// button, header menu and sorting. ShowEditor creates the control when first needed, UpdateEditor
// loads the cell's text and CommitEdit writes changed text back to the data handler. Messages pass
// through EditorProc, which finds the EdWnd in the window's user data and answers 0 when something
// throws, to WndProc, which leaves the rest to the control's previous procedure. Flags in state
// keep these paths apart: kShowingEditor stops nested ShowEditor calls, and kChangingText marks
// text set by the program rather than typed.
LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *editor = reinterpret_cast<CChartControl::EdWnd *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!editor) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return editor->WndProc(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

bool Equal(const WCHAR *a, const WCHAR *b) {
  // Null counts as the empty text, so clearing a cell that has no text is not seen as a change.
  if (!a) a = g_emptyText;
  if (!b) b = g_emptyText;
  size_t i = 0;
  while (a[i] == b[i] && a[i]) ++i;
  return a[i] == b[i];
}

// The EDIT control's whole text.
std::vector<WCHAR> EditText(HWND edit) {
  // The editor is a single-line control, so the length of its line is the length of the whole
  // text. The zero-filled spare places below keep the result terminated.
  int length = int(SendMessageW(edit, EM_LINELENGTH, 0, 0));
  std::vector<WCHAR> buffer(size_t(length) + 33, 0);
  GetWindowTextW(edit, buffer.data(), int(buffer.size()));
  return buffer;
}

}  // namespace

void CChartControl::EdWnd::Attach(HWND edit) {
  window = edit;
  // The pointer must be in place before the procedure is swapped: without it EditorProc sends
  // messages to DefWindowProcW, past the control's own procedure.
  SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc)));
}

int CChartControl::EdWnd::TranslateAccel(MSG *msg) {
  if (!window || !IsWindowVisible(window) || !accelerators) return 0;
  // This range spans the keyboard messages, so mouse and other messages skip the accelerator
  // table.
  if (msg->message < WM_KEYDOWN || msg->message > WM_SYSDEADCHAR) return 0;
  return TranslateAcceleratorW(window, accelerators, msg);
}

LRESULT CChartControl::EdWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CChartControl *g = grid;
  switch (message) {
    case WM_CONTEXTMENU: {
      if (!g) break;
      tagCELL cell = g->current;
      if (cell.column >= 0 && cell.row >= 0 &&
          (g->data->GetCellFlags(g->DataColumn(cell.column), unsigned(cell.row)) & CCF_DROPBUTTON)) {
        // Typed text is stored first, so that BeginEdit starts from what the user sees.
        g->CommitEdit(cell.column, cell.row);
        RECT r{};
        g->GetPartRect(&r, 8);
        MapWindowPoints(g->hwnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
        if (g->data->BeginEdit(g->DataColumn(cell.column), unsigned(cell.row), &r)) {
          if (g->notify)
            g->notify->OnCellChanged(tagCELL{int(g->DataColumn(cell.column)), cell.row},
                                     g->data->GetText(g->DataColumn(cell.column), unsigned(cell.row)));
          g->UpdateCells(cell.column, cell.column, cell.row, cell.row);
        }
        // The click counts as handled even when BeginEdit refuses, so the control's own menu does
        // not open on such a cell.
        return 0;
      }
      // The notify handler is asked first, then the parent; the control shows its own menu if both
      // answer 0.
      if (g->notify && g->notify->OnContextMenu(cell, 0)) return 0;
      if (g->SendNotify(CHN_HEADERMENU, nullptr, 0, g->selection.Items(), int(g->selection.Count()))) return 0;
      break;
    }
    case WM_GETDLGCODE:
      return g ? g->DlgCode() : (DLGC_WANTALLKEYS | DLGC_HASSETSEL);
    case WM_KEYDOWN: {
      if (!g || (wParam != VK_LEFT && wParam != VK_RIGHT)) break;
      DWORD start = 0, end = 0;
      CallWindowProcW(previous, window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      // With text selected, the arrow key is left to the control.
      if (start != end) break;
      // An arrow key leaves the cell only at the matching end of the text. In "abc", Right at
      // caret 3 moves to the next cell, while at caret 2 it moves within the text.
      if (wParam == VK_LEFT && start == 0) {
        g->MoveCursor(-1, 0, FALSE, 0);
        return 0;
      }
      if (wParam == VK_RIGHT && int(start) >= GetWindowTextLengthW(window)) {
        g->MoveCursor(1, 0, FALSE, 0);
        return 0;
      }
      break;
    }
    case WM_CHAR:
      // OnEditChange needs this to tell a backspace from other typing.
      lastChar = WCHAR(wParam);
      break;
    case WM_COMMAND: {
      // A high word of 1 marks a command that comes from an accelerator.
      if (!g || HIWORD(wParam) != 1) break;
      UINT id = LOWORD(wParam);
      LRESULT ignored = 0;
      if (id == 101 || id == 106) {
        g->OnCommand(1, id, nullptr, &ignored);
        return 0;
      }
      if (id >= 102 && id <= 108) {
        g->OnCommand(1, id, nullptr, &ignored);
        return 0;
      }
      break;
    }
    case WM_LBUTTONDBLCLK: {
      if (!g) break;
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      // The grid expects its own client coordinates. The control still gets the message
      // afterwards, with the original ones.
      MapWindowPoints(window, g->hwnd, &p, 1);
      g->OnLButtonDblClk(wParam, p);
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

void CChartControl::ShowEditor(BOOL show, BOOL reload) {
  // SetFocus and ShowWindow below can come back here through EN_SETFOCUS and EN_KILLFOCUS in
  // OnCommand; the flag ends those nested calls.
  if (state & kShowingEditor) return;
  ScopedFlag guard(state);
  guard.TrySet(kShowingEditor);
  // Set again only once the editor is fully in place, so an early return leaves it off and
  // OnCommand does not report an EN_CHANGE raised during setup.
  state &= ~kEditorShown;
  LONG_PTR ws = hwnd ? GetWindowLongPtrW(hwnd, GWL_STYLE) : LONG_PTR(style);
  if (show) {
    if (!(state & kFocus) || !(ws & (CHS_EDITONCURRENT | CHS_EDITABLE)) || current.column < 0 || current.row < 0 ||
        !hwnd)
      return;
    // A hidden editor, or one that belongs to another cell, holds old text, so it is reloaded even
    // if the caller did not ask for it.
    if (!editor.window || !IsWindowVisible(editor.window) || !(editor.cell.column == current.column &&
                                                               editor.cell.row == current.row))
      reload = TRUE;
    int flags = data->GetCellFlags(DataColumn(current.column), unsigned(current.row));
    if (flags & CCF_NOEDIT) {
      if (editor.window && IsWindowVisible(editor.window)) ShowWindow(editor.window, SW_HIDE);
      return;
    }
    RECT cell{};
    GetPartRect(&cell, 8);
    InvalidateRect(hwnd, &cell, TRUE);
    RECT place{};
    GetPartRect(&place, 9);
    // With CHS_EDITONCURRENT but without CHS_EDITABLE the editor still appears, as a read-only
    // view of the cell.
    bool writable = (ws & CHS_EDITABLE) && !(flags & CCF_READONLY);
    if (!editor.window) {
      HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL | (writable ? 0 : ES_READONLY),
                                  0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(UINT_PTR(0xFFFF)), nullptr, nullptr);
      if (!edit) return;
      editor.Attach(edit);
      SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(cellFont), FALSE);
      SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 2));
    }
    if (reload) UpdateEditor(TRUE, TRUE);
    SetWindowPos(editor.window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_SHOWWINDOW | SWP_NOZORDER);
    bool readOnly = (GetWindowLongPtrW(editor.window, GWL_STYLE) & ES_READONLY) != 0;
    // One control serves all cells, so its mode has to follow the current one. Equal values mean a
    // mismatch: read-only while the cell is writable, or the reverse.
    if (readOnly == writable) SendMessageW(editor.window, EM_SETREADONLY, writable ? FALSE : TRUE, 0);
    SetFocus(editor.window);
    SendNotify(NM_SETFOCUS, nullptr, 0, nullptr, 0);
    state |= kEditorShown;
    return;
  }
  if (editor.window && IsWindowVisible(editor.window)) {
    // The editor's own cell is used because current may already have moved on.
    CommitEdit(editor.cell.column, editor.cell.row);
    ShowWindow(editor.window, SW_HIDE);
    RECT cell{};
    GetPartRect(&cell, 8);
    InvalidateRect(hwnd, &cell, TRUE);
  }
}

void CChartControl::UpdateEditor(BOOL setText, BOOL selectAll) {
  // The control is about to be overwritten, so text typed for the previous cell is stored first.
  if (editor.window && IsWindowVisible(editor.window) &&
      !(editor.cell.column == current.column && editor.cell.row == current.row))
    CommitEdit(editor.cell.column, editor.cell.row);
  const WCHAR *cellText =
      current.column >= 0 && current.row >= 0 ? data->GetText(DataColumn(current.column), unsigned(current.row)) : g_emptyText;
  UINT n = UINT(StrLenW(cellText));
  // The buffer is kept while it has at most 32 places to spare: a text of 10 characters fits a
  // buffer of 11 to 43.
  if (text.Count() < n + 1 || text.Count() > n + 33) text.SetSize(n + 1);
  std::copy(cellText, cellText + n + 1, text.Items());
  editor.cell = current;
  if (!setText || !editor.window) return;
  // Setting the text resets the caret, so its position is kept for callers that do not select
  // everything.
  DWORD start = 0, end = 0;
  SendMessageW(editor.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  {
    ScopedFlag changing(state);
    // SetWindowTextW raises EN_CHANGE, which OnCommand would otherwise pass on as typing.
    changing.TrySet(kChangingText);
    SetWindowTextW(editor.window, text.Items());
  }
  if (selectAll)
    SendMessageW(editor.window, EM_SETSEL, 0, LPARAM(-1));
  else
    SendMessageW(editor.window, EM_SETSEL, start, LPARAM(end));
}

void CChartControl::CommitEdit(int column, int row) {
  if ((state & kChangingText) || !editor.window || !(style & CHS_EDITABLE)) return;
  if (column < 0 || row < 0 || column >= int(columns.Count()) || row >= int(rows.Count())) return;
  // The control holds the text of editor.cell; storing it under another cell would overwrite the
  // wrong data.
  if (editor.cell.column != column || editor.cell.row != row) return;
  ScopedFlag changing(state);
    // If the data or notify handler calls back into the grid, a nested CommitEdit returns at once.
    changing.TrySet(kChangingText);
  std::vector<WCHAR> typed = EditText(editor.window);
  UINT n = UINT(StrLenW(typed.data()));
  if (text.Count() < n + 1 || text.Count() > n + 33) text.SetSize(n + 1);
  std::copy(typed.data(), typed.data() + n + 1, text.Items());
  unsigned dataColumn = DataColumn(column);
  // Unchanged text reaches neither SetText nor the notify handler, so merely passing through a
  // cell has no effect on the data.
  if (Equal(typed.data(), data->GetText(dataColumn, unsigned(row)))) return;
  if (data->GetCellFlags(dataColumn, unsigned(row)) & CCF_READONLY) return;
  int stored = data->SetText(dataColumn, unsigned(row), typed[0] ? typed.data() : g_emptyText);
  // The result decides how much is repainted: 1 the cell itself, 2 a wider request for the row,
  // other values nothing.
  if (stored == 1)
    UpdateCells(column, column, row, row);
  else if (stored == 2)
    UpdateCells(-1, -1, row, row);
  if (notify) notify->OnCellChanged(tagCELL{column, row}, typed.data());
}

void CChartControl::OnEditChange() {
  std::vector<WCHAR> typed = EditText(editor.window);
  // Without a notify handler the parent is told of the change, and no completion takes place.
  if (!notify) {
    SendNotify(CHN_EDITCHANGE, &current, 1, &current, 1);
    return;
  }
  int length = int(StrLenW(typed.data()));
  DWORD start = 0, end = 0;
  SendMessageW(editor.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Complete sees only the text before the caret: with "abcd" and the caret after "ab", it gets
  // "ab".
  int cut = std::min(int(start), length);
  typed[size_t(cut)] = 0;
  int selStart = cut, selEnd = cut;
  tagCELL cell{int(DataColumn(current.column)), current.row};
  const WCHAR *replacement = notify->Complete(cell, typed.data(), &selStart, &selEnd);
  if (!replacement) return;
  {
    ScopedFlag changing(state);
    changing.TrySet(kChangingText);
    SetWindowTextW(editor.window, replacement);
  }
  // After a backspace the selection starts one character earlier, or the same completion would
  // return each time. If "Ber" was completed to "Berlin", Backspace removes "lin" and the
  // completion returns; starting at 2 instead of 3 selects "rlin", so the next Backspace leaves
  // "Be".
  int from = selStart - (editor.lastChar == 8 ? 1 : 0);
  SendMessageW(editor.window, EM_SETSEL, WPARAM(std::max(from, 0)), LPARAM(selEnd));
}

void CChartControl::OnDropButton(int column, int row) {
  if (column < 0 || row < 0 || !data) return;
  unsigned dataColumn = DataColumn(column);
  if (!(data->GetCellFlags(dataColumn, unsigned(row)) & CCF_DROPBUTTON)) return;
  RECT r{}, area{};
  GetCellRect(column, row, &r);
  GetPartRect(&area, 1);
  // A partly scrolled column would otherwise give BeginEdit a rectangle reaching beyond the area
  // of part 1.
  r.left = std::max(r.left, area.left);
  r.right = std::min(r.right, area.right);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
  tagCELL cell{column, row};
  if (data->BeginEdit(dataColumn, unsigned(row), &r)) {
    if (notify) notify->OnCellChanged(tagCELL{int(dataColumn), row}, data->GetText(dataColumn, unsigned(row)));
    UpdateCells(column, column, row, row);
  } else {
    SendNotify(CHN_EDITREFUSED, nullptr, 0, &cell, 1);
  }
  // BeginEdit may have moved the focus. It returns to the grid before the editor is shown again,
  // with a reload to pick up a changed text.
  SetFocus(hwnd);
  ShowEditor(TRUE, TRUE);
}

int CChartControl::OnCommand(UINT code, UINT id, HWND control, LRESULT *result) {
  *result = 0;
  if (control && control == editor.window) {
    if (code == EN_SETFOCUS) {
      state |= kFocus;
      ShowEditor(TRUE, FALSE);
    } else if (code == EN_KILLFOCUS) {
      HWND to = GetFocus();
      // Focus that moves to the grid itself has not left it, so it goes back to a shown editor. If
      // it goes elsewhere, the text is committed and the editor hidden.
      if (to != hwnd) {
        state &= ~kFocus;
        ShowEditor(FALSE, FALSE);
      } else if (state & kEditorShown) {
        SetFocus(editor.window);
      }
      return 1;
    } else if (code == EN_CHANGE) {
      if ((state & kEditorShown) && !(state & kChangingText)) {
        OnEditChange();
        return 1;
      }
    }
  }
  if (id == 101) {
    // Command 101 has no fixed action: the handler names one under column -1. 0 does nothing, 102
    // to 108 run in the switch below, and other ids go to the parent.
    id = UINT(data->GetColumnInfo(unsigned(-1), CCI_ENTERCOMMAND));
    if (!id) return 1;
    if (id < 102 || id > 108) {
      *result = SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, 0), 0);
      return 1;
    }
  }
  switch (id) {
    case 102: MoveCursor(1, 0, TRUE, 0); return 1;
    case 103: MoveCursor(-1, 0, TRUE, 0); return 1;
    case 104: MoveCursor(0, 1, TRUE, 0); return 1;
    case 105: MoveCursor(0, -1, TRUE, 0); return 1;
    case 106: OnDropButton(current.column, current.row); return 1;
    case 107:
    case 108: {
      HWND parent = GetParent(hwnd);
      // 108 asks for the previous tab stop, 107 for the next.
      HWND next = parent ? GetNextDlgTabItem(parent, hwnd, id == 108) : nullptr;
      if (next) SetFocus(next);
      return 1;
    }
    default:
      break;
  }
  if (!id) return 0;
  HWND parent = GetParent(hwnd);
  *result = parent ? SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control)) : 0;
  return *result != 0;
}

UINT CChartControl::TrackColumnMenu(HMENU menu, POINT screen) {
  // With TPM_RETURNCMD the chosen id is returned instead of being sent as WM_COMMAND, and 0 means
  // that nothing was chosen.
  return UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0, hwnd, nullptr));
}

void CChartControl::OnRButtonDown(WPARAM, POINT point) {
  // The popup runs its own message loop, so another right click can arrive while it is open.
  if (state & kMenuOpen) return;
  tagCELL cell{-1, -1};
  int code = HitTest(point, &cell);
  if (code == 3 && cell.column >= 0 && data->GetColumnInfo(DataColumn(cell.column), CCI_HEADERMENU)) {
    HMENU menu = CreatePopupMenu();
    tagCELL column{cell.column, -1};
    // The parent gets the menu while it is still empty and may add items, or answer non-zero to
    // prevent it from opening.
    if (SendNotify(CHN_HEADERMENU, nullptr, 0, &column, 1, DWORD(reinterpret_cast<UINT_PTR>(menu)))) {
      DestroyMenu(menu);
      return;
    }
    bool parentItems = GetMenuItemCount(menu) > 0;
    if (parentItems) InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // Each item goes in at position 0, so they are added from the bottom up: the finished menu
    // starts with item 1, a separator, then 2 and 3, with the parent's items last.
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 3, u"Optimale Breite");
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 2, u"Standardbreite");
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 1, u"Sortieren");
    RECT c{}, cells{};
    ::GetClientRect(hwnd, &c);
    GetPartRect(&cells, 1);
    RECT r{};
    GetCellRect(cell.column, -1, &r);
    // A column scrolled partly out on the left has a negative edge; at -40 the menu opens at 0
    // instead.
    POINT at{std::clamp(int(r.left), int(c.left), int(c.right)), cells.top};
    ClientToScreen(hwnd, &at);
    state |= kMenuOpen;
    UINT command = TrackColumnMenu(menu, at);
    state &= ~kMenuOpen;
    DestroyMenu(menu);
    if (command == 3) {
      SetColumnWidth(cell.column, OptimalWidth(cell.column, 10), TRUE);
    } else if (command == 2) {
      SetColumnWidth(cell.column, c.right / 2, TRUE);
    } else if (command) {
      // Item 1 becomes sort command 0, while items added by the parent keep their own ids.
      SortSelection(cell.column, command == 1 ? 0 : int(command));
    }
    return;
  }
  if (code == 3) {
    if (notify) notify->OnContextMenu(cell, 0);
    return;
  }
  if (code == 4) return;
  if (code == 5) {
    SendNotify(NM_RCLICK, nullptr, 0, &cell, 1);
    return;
  }
  if (notify) notify->OnContextMenu(cell, 0);
}

void CChartControl::SortSelection(int column, int command) {
  // Pending text must be stored before the rows move, or it would land in a different record.
  ShowEditor(FALSE, FALSE);
  std::vector<unsigned> order;
  for (UINT i = 0; i < selection.Count(); ++i) order.push_back(unsigned(selection[i].row));
  // The handler rewrites order in place; order[i] is then taken as the new row of selection[i].
  if (!data->Sort(DataColumn(column), order.data(), unsigned(order.size()), 1, command)) return;
  bool moved = false;
  for (UINT i = 0; i < selection.Count(); ++i) {
    // The current cell follows its row once. With rows 2 and 5 swapped and current at 2, the first
    // entry moves it to 5; without moved, the second entry would take it back to 2.
    if (!moved && current.row == selection[i].row) {
      current.row = int(order[i]);
      moved = true;
    }
    selection[i].row = int(order[i]);
  }
  if (selection.Count()) EnsureVisible(current.column, current.row);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}
