/*
 * Runs a settings page alone in a modal dialog and moves the keyboard focus among its controls.
 * DoModal builds the frame on the stack; the frame's OnInitDialog creates the page, enlarges the
 * dialog to hold it and chooses the position. From then on RouteMessage offers messages to
 * RouteToPage first and to the usual dialog routing only when that declines. On destruction the
 * frame records its rectangle, which DoModal copies back to the page so that the next run opens in
 * the same place. The tab functions gather the stops of the whole window tree into one list,
 * because the page's controls lie below the frame's own children.
 */
#include "windows/pageframe.h"

#include <algorithm>
#include "interfaces/helpsystem.h"
#include "windows/dlgtemplate.h"
#include "windows/winhelpers.h"

namespace {

// WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 256 x 99 units, 8 point
// "MS Sans Serif"; "OK" (1, default) at 145,80 and "Cancel" (2) at 199,80, each 50 x 14.
alignas(4) const WORD kFrameTemplate[] = {
    0x00C0, 0x80C8, 0, 0, 2, 0, 0, 256, 99,  // style, extended style, items, x, y, cx, cy
    0, 0, 0,                                 // no menu, default class, empty caption
    8, u'M', u'S', u' ', u'S', u'a', u'n', u's', u' ', u'S', u'e', u'r', u'i', u'f', 0, 0,
    0x0001, 0x5001, 0, 0, 145, 80, 50, 14, IDOK, 0xFFFF, 0x0080, u'O', u'K', 0, 0, 0,
    0x0000, 0x5001, 0, 0, 199, 80, 50, 14, IDCANCEL, 0xFFFF, 0x0080, u'C', u'a', u'n', u'c', u'e', u'l', 0, 0, 0,
};

int Width(const RECT &r) { return r.right - r.left; }
int Height(const RECT &r) { return r.bottom - r.top; }

}  // namespace

const DLGTEMPLATE *dlgPropertyModalFrame::BuiltInTemplate(DWORD *size) {
  if (size) *size = sizeof kFrameTemplate;
  return reinterpret_cast<const DLGTEMPLATE *>(kFrameTemplate);
}

// GetParent answers the owner for an owned popup, so the climb goes on from child windows through
// hidden popups to their owners.
HWND GetVisiblePopupAncestor(HWND window) {
  if (!window) return nullptr;
  HWND top = window;
  for (HWND at = window; at; at = GetParent(at)) {
    LONG_PTR style = GetWindowLongPtrW(at, GWL_STYLE);
    if ((style & WS_POPUP) && (style & WS_VISIBLE) && !(style & WS_CHILD)) return at;
    top = at;
  }
  return top;
}

// Siblings are laid out against the old middle lines, taken before anything grows. In a dialog 200
// high the line is 100: a button with top 150 moves down by dy, while a control from 60 to 120
// keeps its top and gets dy taller. The child itself is only moved; its size is left to the
// caller.
void GrowDialogAroundChild(HWND dialog, HWND child, int dx, int dy, RECT *rect, const RECT *reference) {
  RECT w{};
  GetWindowRect(dialog, &w);
  int mx = Width(w) / 2, my = Height(w) / 2;
  for (HWND other = GetWindow(dialog, GW_CHILD); other; other = GetWindow(other, GW_HWNDNEXT)) {
    if (other == child) continue;
    RECT r{};
    GetWindowRect(other, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    if (r.top > my) {
      OffsetRect(&r, 0, dy);
    } else if (r.bottom >= my) {
      r.bottom += dy;
    }
    if (r.left > mx) {
      OffsetRect(&r, dx, 0);
    } else if (r.right >= mx) {
      r.right += dx;
    }
    SetWindowPos(other, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  rect->right += dx;
  rect->bottom += dy;
  // The child must not be a tab stop itself: the tab list would then hold the container as well as
  // the controls inside it.
  SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrW(child, GWL_EXSTYLE,
                    GetWindowLongPtrW(child, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
  SetWindowPos(child, nullptr, rect->left, rect->top, 0, 0, SWP_FRAMECHANGED | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Centres the grown size, not the old one. With a dialog from 100 to 300, dx 20 and a reference
  // from 0 to 800, left is 100 + (800 - 100 - 20 - 300) / 2 = 290, and the new span 290 to 510 has
  // its middle at 400.
  int left = w.left + ((reference->left + reference->right - w.left - dx - w.right) >> 1);
  int top = w.top + ((reference->top + reference->bottom - w.top - dy - w.bottom) >> 1);
  SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                    GetWindowLongPtrW(dialog, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
  SetWindowPos(dialog, nullptr, left, top, Width(w) + dx, Height(w) + dy, SWP_FRAMECHANGED | SWP_NOZORDER);
}

// The five numbers are left, top, right, bottom and a set of flags telling which of the four edges
// hold.
dlgPropertyModalFrame::dlgPropertyModalFrame(vPropertyPage *page, const int from[5]) : page(page) {
  std::copy(from, from + 5, placement);
}

void dlgPropertyModalFrame::SetDrawFrame(IDrawFrame *frame) { colors.SetDrawFrame(frame); }

void dlgPropertyModalFrame::CenterOver(HWND window) {
  RECT w{}, ref{};
  GetWindowRect(hwnd, &w);
  if (window && IsWindow(window)) {
    GetWindowRect(window, &ref);
  } else {
    // Without a window to centre on, the dialog's own midpoint picks the monitor whose work area
    // is used.
    GetMonitorWorkArea(&ref, (w.left + w.right) / 2, (w.top + w.bottom) / 2);
  }
  int dx = (ref.left + ref.right - w.left - w.right) >> 1, dy = (ref.top + ref.bottom - w.top - w.bottom) >> 1;
  SetWindowPos(hwnd, nullptr, w.left + dx, w.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void dlgPropertyModalFrame::OnInitDialog() {
  bDlg::OnInitDialog();
  if (!page) return;
  // Set before Create, so the page already knows its frame while its window is being made.
  page->SetFrameWindow(hwnd);
  if (!page->Create(hwnd)) {
    Close(0);
    return;
  }
  HWND pageWindow = page->PageWindow();
  RECT p{}, area{};
  GetWindowRect(pageWindow, &p);
  page->GetPageArea(hwnd, pageWindow, &area);
  // The frame grows but does not shrink: a page 300 wide in an area of 256 gives dx 44, a page 200
  // wide gives 0.
  int dx = std::max(0, Width(p) - Width(area)), dy = std::max(0, Height(p) - Height(area));
  RECT reference{};
  HWND owner = GetParent(hwnd);
  GetWindowRect(owner ? owner : pageWindow, &reference);
  GrowDialogAroundChild(hwnd, pageWindow, dx, dy, &area, &reference);
  page->PageInterface()->Show(SW_SHOW);
  WCHAR title[256] = {};
  DWORD helpContext = 0;
  if (page->GetTitle(title, 256, &helpContext) != 0) SetWindowTextW(hwnd, title);
  if (HICON icon = page->GetIcon()) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // Asked again because the dialog and the other controls have changed since the first answer;
  // this time the page is also sized to it.
  page->GetPageArea(hwnd, pageWindow, &area);
  SetWindowPos(pageWindow, nullptr, area.left, area.top, Width(area), Height(area), SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(hwnd, &client);
  // The resizer is given the client area only after the growth, so the items added next are
  // registered in their final starting layout.
  Init(hwnd, &client);
  AddItem(pageWindow, 15);
  if (HWND ok = GetDlgItem(hwnd, IDOK)) AddItem(ok, 12);
  if (HWND cancel = GetDlgItem(hwnd, IDCANCEL)) AddItem(cancel, 12);
  if (HWND help = GetDlgItem(hwnd, IDHELP)) {
    AddItem(help, 9);
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    // The answer is settled before FreePropPageInfo, since it reads the help file string that the
    // call releases. A Help button without a help file stays visible but disabled.
    bool hasHelp = page->PageInterface()->GetPageInfo(&info) == S_OK && info.pszHelpFile && info.pszHelpFile[0];
    FreePropPageInfo(&info);
    EnableWindow(help, hasHelp);
  }
  // Flags of 0 mean no edge was given, as opposed to a rectangle that happens to be at zero.
  if (placement[4] == 0)
    CenterOver(GetParent(hwnd));
  else
    PlaceFromPlacement();
}

// Bits 1, 2, 4 and 8 stand for left, top, right and bottom. Two opposite edges set the size; a
// single one only shifts the window. With flags 4, a right edge of 500 and a window from 100 to
// 300, the shift is 200 and the window lies from 300 to 500, still 200 wide.
void dlgPropertyModalFrame::PlaceFromPlacement() {
  RECT w{};
  GetWindowRect(hwnd, &w);
  int flags = placement[4];
  if ((flags & 5) == 5) {
    w.left = placement[0];
    w.right = placement[2];
  } else if (flags & 1) {
    OffsetRect(&w, placement[0] - w.left, 0);
  } else if (flags & 4) {
    OffsetRect(&w, placement[2] - w.right, 0);
  }
  if ((flags & 0xA) == 0xA) {
    w.top = placement[1];
    w.bottom = placement[3];
  } else if (flags & 2) {
    OffsetRect(&w, 0, placement[1] - w.top);
  } else if (flags & 8) {
    OffsetRect(&w, 0, placement[3] - w.bottom);
  }
  SetWindowPos(hwnd, nullptr, w.left, w.top, Width(w), Height(w), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rectangle is taken before the base handler runs, while the window can still be measured.
// Flags 15 mark all four edges as given, so the next run restores size as well as position.
void dlgPropertyModalFrame::OnNcDestroy() {
  RECT w{};
  if (hwnd && GetWindowRect(hwnd, &w)) {
    placement[0] = w.left;
    placement[1] = w.top;
    placement[2] = w.right;
    placement[3] = w.bottom;
    placement[4] = 15;
  }
  bDlg::OnNcDestroy();
}

// Help has two stages: the host's help system shows the page's help file, and if that ends in
// anything but S_OK the page window gets a WM_HELP, as if F1 had been pressed there.
void dlgPropertyModalFrame::ShowHelp() {
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  HRESULT shown = E_FAIL;
  if (page->PageInterface()->GetPageInfo(&info) == S_OK && info.pszHelpFile && info.pszHelpFile[0]) {
    IHelpSystem *help = nullptr;
    if (SUCCEEDED(page->QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&help))) && help) {
      if (help->CheckURL(info.pszHelpFile) >= 0) shown = help->ShowURL(hwnd, info.pszHelpFile);
      help->Release();
    }
  }
  FreePropPageInfo(&info);
  if (shown == S_OK) return;
  HWND pageWindow = page->PageWindow();
  if (!pageWindow || !IsWindow(pageWindow)) return;
  HELPINFO record{};
  record.cbSize = sizeof record;
  record.iContextType = HELPINFO_WINDOW;
  record.iCtrlId = 0;
  record.hItemHandle = pageWindow;
  record.dwContextId = 0;
  GetCursorPos(&record.MousePos);
  current.result = SendMessageW(pageWindow, WM_HELP, 0, reinterpret_cast<LPARAM>(&record));
}

void dlgPropertyModalFrame::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (page && RouteToPage(message, wParam, lParam)) return;
  if (message == WM_CTLCOLORDLG && colors.DrawFrame()) {
    HBRUSH brush = nullptr;
    colors.PrepareCtlColor(reinterpret_cast<HDC>(*wParam), &brush);
    current.result = reinterpret_cast<LRESULT>(brush);
  }
  bDlg::RouteMessage(message, wParam, lParam);
}

// True means the message is finished and the dialog base does not see it; false lets the base
// handle it after the work done here.
bool dlgPropertyModalFrame::RouteToPage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  HWND pageWindow = page->PageWindow();
  auto toPage = [&] { current.result = pageWindow ? SendMessageW(pageWindow, message, *wParam, *lParam) : 0; };
  switch (message) {
    case WM_SHOWWINDOW:
      // Hidden windows must count: WM_SHOWWINDOW arrives before the dialog has WS_VISIBLE, and the
      // walk would otherwise refuse the dialog and find nothing. With no current window the first
      // stop is taken.
      if (HWND first = GetNextTabItem(hwnd, nullptr, false, true)) SetFocus(first);
      return false;
    case WM_SIZE:
      ResizeItems(static_cast<short>(LOWORD(*lParam)), static_cast<short>(HIWORD(*lParam)), 0, 0);
      return true;
    case WM_GETMINMAXINFO:
      if (MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(*lParam)) GetMinTrackSize(&info->ptMinTrackSize);
      return true;
    case WM_NOTIFY:
      toPage();
      return true;
    case WM_COMMAND:
      toPage();
      switch (LOWORD(*wParam)) {
        case IDOK:
          // A dirty page has to apply its changes before OK goes on. Any answer but S_OK, S_FALSE
          // included, swallows the command and keeps the dialog open with the values not stored.
          if (page->PageInterface()->IsPageDirty() == S_OK && page->PageInterface()->Apply() != S_OK) return true;
          page->StoreValues(pageWindow);
          return false;
        case IDCANCEL:
          page->ReadControls(pageWindow);
          return false;
        case IDHELP:
          ShowHelp();
          return true;
        default:
          return true;
      }
    default:
      break;
  }
  // The number is registered at run time, so it cannot be a case label. It is tested before the
  // WM_USER rule, because registered messages lie above WM_USER and would simply be passed on to
  // the page.
  if (message == biObjectInfo::GetQueryMessage()) {
    // The identity is the page's, keyed by the page window.
    current.result = WritePersistID(page->PageInterface(), pageWindow, wParam, lParam);
    return true;
  }
  // System messages not handled above belong to the frame; those from WM_USER up are taken as the
  // page's own.
  if (message < WM_USER) return false;
  toPage();
  return true;
}

// Keys are offered in a fixed order: tab and arrow navigation, the page's accelerators, then the
// base. The page hears OnFocusMoved only when navigation used the key.
int dlgPropertyModalFrame::PreTranslateMessage(MSG *msg) {
  if (page && msg->message >= WM_KEYFIRST && msg->message <= PageSettings().lastFrameKey) {
    if (PreTranslatePageKey(hwnd, msg)) {
      page->OnFocusMoved();
      return 1;
    }
    if (page->PageInterface()->TranslateAccelerator(msg) == S_OK) return 1;
  }
  return bDlg::PreTranslateMessage(msg);
}

// ---- keyboard navigation ----

bool WalkWindowTree(HWND window, vWndWalk *visitor) {
  if (!visitor->Visit(window)) return false;
  // The children's answers are ignored, so a refused child loses its own subtree while its
  // siblings are still visited.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    WalkWindowTree(child, visitor);
  return visitor->Leave(window);
}

bool biPropertyPage_Tabs::Visit(HWND window) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  if (style & WS_DISABLED) return false;
  if ((styleMask & WS_VISIBLE) && !(style & WS_VISIBLE)) return false;
  if ((style & styleMask) == styleValue) {
    // The count before Add is the index this window is about to get. The parent is accepted too,
    // for a focus inside a compound control such as the edit of a combo box; if both are stops,
    // the inner one comes later in the walk and wins.
    if (window == current || (current && window == GetParent(current))) currentIndex = static_cast<int>(Count());
    Add(window);
  }
  return true;
}

HWND GetNextTabItem(HWND dialog, HWND current, bool backwards, bool includeHidden) {
  DWORD visible = includeHidden ? 0 : WS_VISIBLE;
  // WS_DISABLED is in the mask but not in the value, so a stop has to be enabled.
  biPropertyPage_Tabs tabs(current, WS_CHILD | WS_DISABLED | WS_TABSTOP | visible, WS_CHILD | WS_TABSTOP | visible);
  if (tabs.Visit(dialog)) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      WalkWindowTree(child, &tabs);
    tabs.Leave(dialog);
  }
  int count = static_cast<int>(tabs.Count());
  if (!count) return current;
  int at = tabs.currentIndex;
  // With three stops, going back from index 0 or from an unknown position (-1) gives 2, and going
  // forward from 2 or -1 gives 0.
  if (backwards) return tabs[at <= 0 ? count - 1 : at - 1];
  return tabs[at < 0 || at >= count - 1 ? 0 : at + 1];
}

HWND MoveToNextTabItem(HWND dialog, bool backwards) {
  HWND focus = GetFocus();
  // Null leaves the key unused, so a control that wants Tab, such as a multiline edit, still
  // receives it.
  if (focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) return nullptr;
  HWND next = GetNextTabItem(dialog, focus, backwards, false);
  if (!next) return nullptr;
  if (HWND parent = GetParent(next)) SetActiveWindow(parent);
  SetFocus(next);
  return next;
}

bool PreTranslatePageKey(HWND dialog, MSG *msg) {
  if (msg->message != WM_KEYDOWN) return false;
  switch (msg->wParam) {
    case VK_TAB:
      return MoveToNextTabItem(dialog, (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0) != nullptr;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      HWND focus = GetFocus();
      if (!focus) return false;
      // The message goes along with the question, so the control can decide for this very key.
      LRESULT code = SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return false;
      HWND parent = GetParent(focus);
      // The parent of the focused control is used, not the frame, so the arrows move among the
      // control's siblings inside the page.
      return parent && IsDialogMessageW(parent, msg) != 0;
    }
    default:
      return false;
  }
}

// ---- tbiPropertyPage::DoModal ----

template <class D>
int tbiPropertyPage<D>::DoModal(HWND parent) {
  dlgPropertyModalFrame frame(this, framePlacement);
  // The modal flags hold only for the length of the run and are taken back after the dialog
  // closes.
  pageFlags |= PPF_MODAL;
  frameWindow = nullptr;
  DWORD size = 0;
  const DLGTEMPLATE *frameTemplate = GetFrameTemplate(&size);
  if (!frameTemplate) {
    frameTemplate = dlgPropertyModalFrame::BuiltInTemplate(&size);
    pageFlags |= PPF_BUILTINFRAME;
  }
  // The look comes from the host's services first and from the host itself second.
  IDrawFrame *draw = nullptr;
  if (::QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&draw)) != S_OK) draw = nullptr;
  if (draw) {
    frame.SetDrawFrame(draw);
    static_cast<bColoredDialog *>(this)->SetDrawFrame(draw);
    draw->Release();
  }
  // A modal dialog disables its owner, so the owner should be the popup around the parent and not
  // a control inside it.
  HWND owner = GetVisiblePopupAncestor(parent);
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = ApplyHostFontToTemplate(this, frameTemplate, size, copy);
  int result = withFont ? frame.DoModalIndirect(withFont, owner) : 0;
  // If the dialog was never created, the frame still holds the numbers it started with, and the
  // copy changes nothing.
  std::copy(frame.Placement(), frame.Placement() + 5, framePlacement);
  frameWindow = nullptr;
  pageFlags &= ~(PPF_MODAL | PPF_BUILTINFRAME);
  return result;
}

// The template's body is in this source file, so each base class used elsewhere needs its own
// instantiation here.
template int tbiPropertyPage<bDlg>::DoModal(HWND parent);
template int tbiPropertyPage<CTabDialog>::DoModal(HWND parent);
