// Tree-list in-place editing: the "EDIT" control laid over a cell, its commit, its subclassed
// window procedure, keeping its caret in view, and the press-and-hold test of the mouse.
#include <algorithm>
#include <vector>

#include "treelist/treelistview.h"

namespace {

// Runs the one edit control laid over a tree-list cell. BeginEdit creates or reuses it, fills it
// from data and records the cell in currentColumn, currentRow and editorFlags, from which the
// later placing, committing and caret steps work. EditorProc sees the control's messages first; it
// finds the view in the parent's window data and the previous procedure in the control's own user
// data. CloseEditor is the common way out, with or without a commit. PressAndHoldTest separately
// watches the mouse to tell a click, an edit and a drag apart.
iTreeListView *ViewOfEditor(HWND edit) {
  HWND parent = GetParent(edit);
  return parent ? reinterpret_cast<iTreeListView *>(GetWindowLongPtrW(parent, 0)) : nullptr;
}

WNDPROC PreviousProc(HWND edit) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_USERDATA)); }

}  // namespace

HFONT iTreeListView::CellFont(int flags) {
  // The pair is tested first, since the bold test alone would match it too and lose the italic.
  if ((flags & TLIF_BOLD) && (flags & TLIF_LIGHTITALIC)) return VariantFont(kBoldItalic);
  if (flags & TLIF_BOLD) return VariantFont(kBold);
  if (flags & TLIF_LIGHTITALIC) return VariantFont(kThinItalic);
  return font;
}

RECT iTreeListView::EditorRect(unsigned column, unsigned row, int flags) const {
  RECT cell{};
  CellRect(column, row, &cell);
  cell.right -= 1;  // without the grid lines
  cell.bottom -= 1;
  // The editor starts to the right of the indentation and the check box, so both stay uncovered.
  if ((flags & TLIF_TREE) && (flags & TLIF_CHECKBOX))
    cell.left += int(Level(visible[row])) * kIndent + checkSize.cx + 24;
  return cell;
}

// Returns 0 for a cell out of range, not editable or read-only, and an editor already open
// elsewhere is then left as it was.
int iTreeListView::BeginEdit(unsigned column, unsigned row) {
  if (!hwnd || column >= ColumnCount() || row >= RowCount()) return 0;
  unsigned item = visible[row];
  int flags = ItemFlags(column, item);
  if (!(flags & TLIF_EDITABLE) || (flags & TLIF_READONLY)) return 0;
  bool multiLine = (flags & TLIF_MULTILINE) != 0;
  if (editor) {
    // Must come before currentColumn and currentRow are overwritten below, as they still name the
    // cell this text belongs to.
    CommitEdit(editor, currentColumn, currentRow);
    // The multi-line style is the control's own from its creation: a change makes a new one.
    bool wasMultiLine = (GetWindowLongPtrW(editor, GWL_STYLE) & ES_MULTILINE) != 0;
    if (wasMultiLine != multiLine) {
      HWND old = editor;
      // Cleared before the window goes, because destroying it can move the focus and so call back
      // into the view.
      editor = nullptr;
      DestroyWindow(old);
    }
  }
  if (!editor) {
    // A multi-line editor scrolls vertically too: otherwise a line break that does not fit the
    // cell's height would be refused.
    DWORD editStyle = WS_CHILD | ES_AUTOHSCROLL | (multiLine ? ES_MULTILINE | ES_AUTOVSCROLL : 0);
    editor = CreateWindowExW(0, u"EDIT", u"", editStyle, 0, 0, 0, 0, hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), GetModuleHandleW(nullptr), nullptr);
    if (!editor) return 0;
    // The old procedure is stored before the new one goes in: EditorProc reads it for each message
    // and without it could only use DefWindowProcW.
    SetWindowLongPtrW(editor, GWLP_USERDATA, GetWindowLongPtrW(editor, GWLP_WNDPROC));
    SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&iTreeListView::EditorProc));
  }
  SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(CellFont(flags)), FALSE);
  RECT place = EditorRect(column, row, flags);
  // In the editor's own coordinates, 2 pixels in from each side: a 100 by 20 cell gives {2, 2, 98,
  // 18}. Single-line edit controls ignore EM_SETRECTNP.
  RECT format{2, 2, place.right - place.left - 2, place.bottom - place.top - 2};
  SendMessageW(editor, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
  const WCHAR *text = nullptr;
  SetWindowTextW(editor, data->GetText(column, item, &text) == S_OK && text ? text : u"");
  SendMessageW(editor, EM_SETSEL, 0, -1);
  SetWindowPos(editor, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_SHOWWINDOW);
  // The cell is recorded before SetFocus, which sends its messages at once to code that may look
  // at these fields.
  currentColumn = int(column);
  currentRow = int(row);
  editorFlags = flags;
  SetFocus(editor);
  return 1;
}

int iTreeListView::EndEdit() { return CloseEditor(true) ? 1 : 0; }

bool iTreeListView::CloseEditor(bool commit) {
  if (!editor) return false;
  HWND closing = editor;
  editor = nullptr;  // the focus change below must not close it a second time
  if (commit) CommitEdit(closing, currentColumn, currentRow);
  // The commit calls out to data, so the window may already be gone.
  if (IsWindow(closing)) DestroyWindow(closing);
  return true;
}

void iTreeListView::CommitEdit(HWND edit, int column, int row) {
  // The row may have disappeared since the edit began; its text is then dropped.
  if (!edit || column < 0 || row < 0 || unsigned(row) >= RowCount()) return;
  std::vector<WCHAR> text(256);
  for (;;) {
    int got = GetWindowTextW(edit, text.data(), int(text.size()));
    // GetWindowTextW cuts the text to the room less the zero, so a full buffer may mean a cut: 254
    // of 256 ends the loop, 255 tries again with 512.
    if (got < int(text.size()) - 1) break;
    text.resize(text.size() + 256);
  }
  data->SetText(unsigned(column), visible[unsigned(row)], text.data());
}

void iTreeListView::CloseEditorIfOutside() {
  if (!editor) return;
  RECT place{}, client = Client(), common{};
  ::GetWindowRect(editor, &place);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&place), 2);
  // With no pixel left inside the client area the edit ends, and its text is kept.
  if (!IntersectRect(&common, &place, &client)) CloseEditor(true);
}

void iTreeListView::PlaceEditor() {
  if (!editor) return;
  // The cell no longer exists, so there is no place to lay the editor over. CommitEdit checks the
  // row again and stores nothing for a lost one.
  if (currentColumn < 0 || currentRow < 0 || unsigned(currentColumn) >= ColumnCount() ||
      unsigned(currentRow) >= RowCount()) {
    CloseEditor(true);
    return;
  }
  RECT place = EditorRect(unsigned(currentColumn), unsigned(currentRow), editorFlags);
  RECT format{2, 2, place.right - place.left - 2, place.bottom - place.top - 2};
  SendMessageW(editor, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
  SetWindowPos(editor, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void iTreeListView::KeepCaretVisible() {
  if (!editor) return;
  POINT caret{};
  if (!GetCaretPos(&caret)) return;
  ClientToScreen(editor, &caret);
  // Kept in screen coordinates until it is mapped to the view below. Its width stays 4, while its
  // height is replaced by that of the line's text.
  RECT box{caret.x, caret.y, caret.x + 4, caret.y + 4};
  DWORD start = 0;
  SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  LRESULT line = SendMessageW(editor, EM_LINEFROMCHAR, start, 0);
  WCHAR buffer[256] = {};
  buffer[0] = 254;  // EM_GETLINE takes the room in its first character
  int length = int(SendMessageW(editor, EM_GETLINE, WPARAM(line), reinterpret_cast<LPARAM>(buffer)));
  length = std::clamp(length, 0, 254);
  HDC dc = GetDC(editor);
  HGDIOBJ old = SelectObject(dc, CellFont(editorFlags));
  SIZE size{};
  // An empty line is measured as one space, so that it still has a height.
  GetTextExtentPoint32W(dc, length ? buffer : u" ", length ? length : 1, &size);
  SelectObject(dc, old);
  ReleaseDC(editor, dc);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&box), 2);
  box.bottom = box.top + size.cy;
  EnsureRectVisible(&box);
  // The scrolling just done may have carried the editor out of view.
  CloseEditorIfOutside();
}

LRESULT CALLBACK iTreeListView::EditorProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = PreviousProc(edit);
  iTreeListView *view = ViewOfEditor(edit);
  if (!previous) return DefWindowProcW(edit, message, wParam, lParam);
  if (!view) return CallWindowProcW(previous, edit, message, wParam, lParam);
  try {
    switch (message) {
      case WM_GETDLGCODE:
        // Asks a surrounding dialog to leave keys such as Tab, Enter and the arrows to the editor.
        return CallWindowProcW(previous, edit, message, wParam, lParam) | DLGC_WANTALLKEYS;
      case WM_KEYDOWN: {
        MSG forView{};
        // Addressed to the view, so its accelerators are tried before the editor gets the key; a
        // key they take goes no further.
        forView.hwnd = view->hwnd;
        forView.message = message;
        forView.wParam = wParam;
        forView.lParam = lParam;
        if (view->TranslateAccelerator(&forView)) return 0;
        LRESULT result = CallWindowProcW(previous, edit, message, wParam, lParam);
        // Handling the key may have closed or replaced the editor, so the caret is followed only
        // while this control is still the current one.
        if (view->editor == edit) view->KeepCaretVisible();
        return result;
      }
      case WM_CHAR:
        // Tab and carriage return are commands of the view in a single-line editor.
        if (!(GetWindowLongPtrW(edit, GWL_STYLE) & ES_MULTILINE) && (wParam == 9 || wParam == 13)) return 0;
        break;
      case WM_MOUSEWHEEL:
        SendMessageW(view->hwnd, message, wParam, lParam);
        return 0;
      default:
        break;
    }
  } catch (const std::bad_alloc &) {
    // An exception must not travel out through the system code that calls a window procedure, so
    // the message counts as handled.
    return 0;
  }
  return CallWindowProcW(previous, edit, message, wParam, lParam);
}

// Waits up to the double-click time with the button down. If nothing else happens, an editable
// cell gives kPressEdit and others kPressClick; with an editor already open, an editable cell
// answers at once.
int iTreeListView::PressAndHoldTest(int x, int y, bool editorWasOpen, int flags) {
  int result = kPressClick;
  if (flags & (0x2 | TLIF_EDITABLE)) {
    if (editorWasOpen) return kPressEdit;
    result = kPressEdit;
  }
  int w = GetSystemMetrics(SM_CXDRAG), h = GetSystemMetrics(SM_CYDRAG);
  // Centred on the press: with a drag size of 5 and x = 100 it spans 98 to 103, and a move to 104
  // is a drag.
  RECT still{x - w / 2, y - h / 2, x - w / 2 + w, y + h - h / 2};
  cancelMark = false;
  SetCapture(hwnd);
  DWORD start = GetTickCount(), wait = GetDoubleClickTime();
  MSG msg{};
  // The unsigned difference stays right when the tick count wraps. hwnd is tested because pumped
  // messages may destroy the window.
  while (hwnd && GetTickCount() - start < wait) {
    if (cancelMark) {
      result = kPressClick;
      break;
    }
    if (PeekMessageW(&msg, hwnd, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
      result = kPressClick;  // stays queued: the view still sees the click
      break;
    }
    if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      // Posted again so that the outer message loop also sees the quit.
      PostQuitMessage(int(msg.wParam));
      result = kPressClick;
      break;
    }
    if (!PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) continue;
    if (msg.message == WM_MOUSEMOVE) {
      // Under capture the mouse can be left of or above the window; short keeps those coordinates
      // negative.
      int mx = short(LOWORD(msg.lParam)), my = short(HIWORD(msg.lParam));
      if (mx < still.left || mx > still.right || my < still.top || my > still.bottom) {
        result = kPressDrag;
        break;
      }
    }
    PumpModal(&msg);
  }
  // Pumped messages may have given the capture to another window, which must not lose it here.
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
  return result;
}
