// bin/qvdemo: shows the system's windows on the desktop (or headless). A main window with a
// menu and a list view; File > Controls opens a dialog with the standard and common controls.
#include <win32/win32.h>
#include <win32/commctrl.h>

#include "qvdemo_ids.h"

namespace {

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// Needs the dialog's controls to exist already, which is the case from WM_INITDIALOG on.
void FillDialog(HWND dialog) {
  SetDlgItemTextW(dialog, IDC_NAME, u"Übersetzung");
  CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED);
  CheckRadioButton(dialog, IDC_SMALL, IDC_LARGE, IDC_SMALL);
  for (const char16_t *s : {u"German", u"French", u"Japanese", u"Arabic"}) {
    SendDlgItemMessageW(dialog, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  SendDlgItemMessageW(dialog, IDC_COMBO, CB_SETCURSEL, 0, 0);
  // Indexes count from 0, so this selects the second entry, while the combo box above shows its
  // first.
  SendDlgItemMessageW(dialog, IDC_LIST, LB_SETCURSEL, 1, 0);
  SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, 60, 0);
  // The range comes before the position because the control holds a position within its range; the
  // same goes for the spin control below.
  SendDlgItemMessageW(dialog, IDC_TRACK, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendDlgItemMessageW(dialog, IDC_TRACK, TBM_SETPOS, TRUE, 4);
  SendDlgItemMessageW(dialog, IDC_SPIN, UDM_SETRANGE32, 0, 100);
  SendDlgItemMessageW(dialog, IDC_SPIN, UDM_SETPOS32, 0, 12);
  HWND tree = GetDlgItem(dialog, IDC_TREE);
  // The zeroed hParent makes the first insertion a root item. The structure is then reused, with
  // only parent and text changed, for its children.
  TVINSERTSTRUCTW ins{};
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(u"Project");
  auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  for (const char16_t *s : {u"Source files", u"Targets", u"Checks"}) {
    ins.hParent = root;
    ins.item.pszText = const_cast<LPWSTR>(s);
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
  }
  // Comes after the insertions, since an item without children has nothing to expand.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
}

// TRUE for WM_INITDIALOG lets the system set the first focus; FALSE elsewhere leaves the message
// to the dialog's default handling.
INT_PTR CALLBACK ControlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    FillDialog(dialog);
    return TRUE;
  }
  // Esc and the close box also arrive as IDCANCEL, so this one test covers every usual way out.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// The 10 by 10 size is provisional: the WM_SIZE that follows creation fits the list to the window.
HWND MakeList(HWND parent) {
  HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 10, 10, parent,
                              nullptr, Self(), nullptr);
  const char16_t *columns[] = {u"Segment", u"Source", u"Target", u"Status"};
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    // The columns add up to 70 + 3 * 160 = 550, which fits into the 720 wide main window.
    c.cx = i == 0 ? 70 : 160;
    c.pszText = const_cast<LPWSTR>(columns[i]);
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  const char16_t *rows[][4] = {{u"1", u"Open the file", u"Datei öffnen", u"OK"},
                               {u"2", u"Save all", u"Alles speichern", u"OK"},
                               {u"3", u"Check spelling", u"Rechtschreibung prüfen", u"Length"},
                               {u"4", u"Close", u"Schließen", u"OK"}};
  for (int r = 0; r < 4; ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<LPWSTR>(rows[r][0]);
    // Inserting the item creates the row and its first column. The other columns can be set only
    // once the row exists, hence the inner loop from 1.
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int c = 1; c < 4; ++c) {
      item.iSubItem = c;
      item.pszText = const_cast<LPWSTR>(rows[r][c]);
      SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
    }
  }
  return list;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: MakeList(window); return 0;
    case WM_SIZE: {
      // The list is the window's only child, so the first child is the list; another child window
      // would make this lookup uncertain.
      HWND list = GetWindow(window, GW_CHILD);
      MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // Returns only after EndDialog. Meanwhile the dialog runs its own message loop, so the
        // accelerator table in main is not consulted.
        case IDM_DIALOG: DialogBoxParamW(Self(), MAKEINTRESOURCEW(IDD_CONTROLS), window, ControlsProc, 0); return 0;
        case IDM_ABOUT: MessageBoxW(window, u"The look of the system's windows.", u"About qvdemo", MB_OK | MB_ICONINFORMATION); return 0;
        case IDM_EXIT: DestroyWindow(window); return 0;
      }
      // Unknown commands go on to DefWindowProcW.
      break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  // The list view and the dialog's common controls need their classes registered before they are
  // created.
  InitCommonControlsEx(&icc);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainProc;
  wc.hInstance = Self();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class background given as a system colour is its index plus 1, which keeps index 0 apart
  // from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = u"QvDemo";
  RegisterClassExW(&wc);
  // Once attached to the window, the menu is destroyed along with it.
  HMENU menu = LoadMenuW(Self(), MAKEINTRESOURCEW(IDM_DEMO));
  HWND main = CreateWindowExW(0, u"QvDemo", u"Quorvix demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 720, 420,
                              nullptr, menu, Self(), nullptr);
  // As a virtual key, D matches whatever the Caps Lock state. Ctrl+D arrives in MainProc as the
  // same WM_COMMAND as the menu entry.
  ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'D', IDM_DIALOG}};
  HACCEL accel = CreateAcceleratorTableW(keys, 1);
  ShowWindow(main, SW_SHOWNORMAL);
  UpdateWindow(main);
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A translated keystroke has already been sent as a command and must not be dispatched again.
    if (TranslateAcceleratorW(main, accel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyAcceleratorTable(accel);
  return static_cast<int>(msg.wParam);
}
