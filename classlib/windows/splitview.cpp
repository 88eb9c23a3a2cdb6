// CSplitView and CSettingsSplitter: layout on resize, bar and pane dragging, painting.
#include "windows/splitview.h"

#include <algorithm>
#include "windows/tint.h"
#include "windows/winhelpers.h"

// Runs a window whose client area is divided by a splitter tree, plus a variant that paints
// through a pluggable drawing frame. Size changes and RecalcLayout both end in LayoutAndMove,
// which lays out the tree, moves the pane windows in one batch and tells the host. A mouse press
// on a bar starts a drag that later mouse messages continue through the shared dragged, dragStart
// and startPos; a press on a framed pane runs a message loop of its own. Bars and pane frames are
// painted while the background is erased, so redrawing them takes an invalidation with erase set.
MessageMap CSplitView::map_{};
// WM_SIZE needs no work because WmWindowPosChanged does the layout. WM_CANCELMODE shares the
// button-up handler so that a cancelled bar drag also gives up the capture.
MessageMapEntry CSplitView::entries_[25] = {
    MapEntry(WM_SIZE, &bWnd::NoOp),
    MapEntry(WM_GETMINMAXINFO, &CSplitView::WmGetMinMaxInfo),
    MapEntry(WM_ERASEBKGND, &CSplitView::WmEraseBkgnd),
    MapEntry(WM_WINDOWPOSCHANGED, &CSplitView::WmWindowPosChanged),
    MapEntry(WM_SETCURSOR, &CSplitView::WmSetCursor),
    MapEntry(WM_MOUSEMOVE, &CSplitView::WmMouseMove),
    MapEntry(WM_LBUTTONDOWN, &CSplitView::WmLButtonDown),
    MapEntry(WM_LBUTTONUP, &CSplitView::WmLButtonUp),
    MapEntry(WM_CANCELMODE, &CSplitView::WmLButtonUp),
    MapEntry(WM_NOTIFY, &bWnd::ForwardToParent),
    MapEntry(WM_COMMAND, &bWnd::ForwardToParent),
    MapEntry(WM_MEASUREITEM, &bWnd::ForwardToParent),
    MapEntry(WM_DRAWITEM, &bWnd::ForwardToParent),
    MapEntry(WM_INITMENU, &bWnd::ForwardToParent),
    MapEntry(WM_INITMENUPOPUP, &bWnd::ForwardToParent),
    MapEntry(WM_MENUSELECT, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORMSGBOX, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLOREDIT, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORLISTBOX, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORBTN, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORDLG, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORSCROLLBAR, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORSTATIC, &bWnd::ForwardToParent),
    MapEntry(WM_USER, &bWnd::SetResultZero),
    MapEntry(WM_USER + 1, &bWnd::SetResultZero),
};

CSplitView::CSplitView() : cursor(LoadCursorW(nullptr, IDC_ARROW)) { LinkMessageMap(map_, entries_); }

CSplitView::~CSplitView() {
  Clear();
  DestroyPanes(true);
}

HWND CSplitView::CreateWindowAt(HWND parent, const RECT *rect, vSplitterViewHost *owner) {
  // Set before Create, because messages sent during creation can already reach LayoutAndMove,
  // which calls the host.
  host = owner;
  RECT r = rect ? *rect : RECT{};
  if (!Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, parent, 0, u"", r.left, r.top, r.right - r.left, r.bottom - r.top,
              0, nullptr))
    return nullptr;
  return hwnd;
}

// iconIds is kept sorted and icons runs parallel to it: with ids 3 and 9, id 5 goes to index 1 in
// both. Answer 1 means the view now owns the icon and Clear destroys it; answer 0 means the id
// already has an entry and the new icon was not taken.
int CSplitView::SetPaneIcon(UINT paneId, HICON icon) {
  auto at = std::lower_bound(iconIds.begin(), iconIds.end(), paneId);
  if (at != iconIds.end() && *at == paneId) return 0;
  // Must come before the insert into iconIds, which invalidates the iterator that the index is
  // computed from.
  icons.insert(icons.begin() + (at - iconIds.begin()), icon);
  iconIds.insert(at, paneId);
  return 1;
}

void CSplitView::Clear() {
  for (HICON icon : icons)
    if (icon) DestroyIcon(icon);
  icons.clear();
  iconIds.clear();
}

// Messages from WM_APP up, including registered ones, bypass the message map and go synchronously
// to the parent window, whose answer becomes the result; without a parent it is 0.
void CSplitView::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message >= 0x8000 && message <= 0xFFFF) {
    HWND parent = hwnd ? ::GetParent(hwnd) : nullptr;
    current.result = parent ? SendMessageW(parent, message, *wParam, *lParam) : 0;
    return;
  }
  bWnd::RouteMessage(message, wParam, lParam);
}

// The count from Layout sizes the deferred batch; zero or less means there is nothing to move and
// the host is not told. A null view in LayoutChanged stands for a layout of the whole tree,
// whereas DragBar passes the view of the split.
int CSplitView::LayoutAndMove(const RECT *area) {
  int changed = Layout(area);
  if (changed <= 0) return changed;
  HDWP batch = BeginDeferWindowPos(changed);
  batch = DeferPositions(batch, 0);
  if (batch) EndDeferWindowPos(batch);
  if (host) host->LayoutChanged(nullptr);
  return changed;
}

// Climbs from this child to the first window without WS_CHILD, grows it to the right and bottom,
// then shifts it back into the work area. With a work area of 0 to 1920, a window from 1500 to
// 1900 that needs 100 more reaches 2000, is shifted by -80 and ends at 1420 to 1920.
void CSplitView::GrowTopLevel(int needX, int needY) {
  HWND top = hwnd;
  while (top && (GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD)) {
    HWND up = ::GetParent(top);
    if (!up) break;
    top = up;
  }
  RECT w{};
  if (!top || !GetWindowRect(top, &w)) return;
  w.right += needX;
  w.bottom += needY;
  RECT work{};
  GetMonitorWorkArea(&work, (w.left + w.right) / 2, (w.top + w.bottom) / 2);
  int dx = 0, dy = 0;
  if (w.left < work.left)
    dx = work.left - w.left;
  else if (w.right > work.right)
    dx = work.right - w.right;
  if (w.top < work.top)
    dy = work.top - w.top;
  else if (w.bottom > work.bottom)
    dy = work.bottom - w.bottom;
  OffsetRect(&w, dx, dy);
  SetWindowPos(top, nullptr, w.left, w.top, w.right - w.left, w.bottom - w.top, SWP_NOSENDCHANGING | SWP_NOZORDER);
}

// Bit 0 of state blocks re-entry: a nested call, for instance from the host's LayoutChanged,
// answers 0 at once. Every path after setting the bit must clear it, or later calls would do
// nothing.
int CSplitView::RecalcLayout(int grow) {
  if (state & 1) return 0;
  state |= 1;
  RECT client{};
  GetClientRect(hwnd, &client);
  if (grow) {
    // The panes' limits as they are now; with kGrowTopLevel the top-level window grows
    // until they fit.
    int a, b, c, d;
    GetMinMax(&a, &b, &c, &d);
    // A client rectangle starts at 0, so right and bottom are its size: a minimum width of 500 in
    // a client 420 wide gives needX 80.
    int needX = std::max(0, MinWidth() - int(client.right)), needY = std::max(0, MinHeight() - int(client.bottom));
    if (grow == kGrowTopLevel && (needX || needY) && IsWindowVisible(hwnd)) {
      GrowTopLevel(needX, needY);
      GetClientRect(hwnd, &client);
    }
  }
  int changed = LayoutAndMove(&client);
  state &= ~1u;
  return changed;
}

// Calls LayoutAndMove directly, so a resize set off by GrowTopLevel is laid out although
// RecalcLayout is still blocked. Pure moves skip the layout, but default processing runs either
// way.
void CSplitView::WmWindowPosChanged(WPARAM *, LPARAM *lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam);
  if (pos && !(pos->flags & SWP_NOSIZE)) {
    RECT client{};
    GetClientRect(hwnd, &client);
    LayoutAndMove(&client);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  DefaultProcessing();
}

void CSplitView::WmGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  info->ptMinTrackSize = POINT{MinWidth(), MinHeight()};
  info->ptMaxTrackSize = POINT{MaxWidth(), MaxHeight()};
}

void CSplitView::WmEraseBkgnd(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  if (dc && (NeedsPaint() || paneFrames)) {
    RECT client{};
    GetClientRect(hwnd, &client);
    EraseBackground(dc, &client);
    DrawBars(dc, &client, paneFrames);
  }
  // Reports the background as erased even when nothing was painted, which keeps the default erase
  // from running.
  SetResult(1);
}

void CSplitView::WmSetCursor(WPARAM *wParam, LPARAM *lParam) {
  HWND window = reinterpret_cast<HWND>(*wParam);
  CursorHook(window, LOWORD(*lParam), HIWORD(*lParam));
  // Child windows pass WM_SETCURSOR up to their parent, so the stored shape applies only when the
  // pointer is over this window itself. The result 1 keeps default processing from putting another
  // cursor in its place.
  if (window == hwnd && cursor) {
    SetCursor(cursor);
    SetResult(1);
    return;
  }
  DefaultProcessing();
}

void CSplitView::WmMouseMove(WPARAM *, LPARAM *lParam) {
  // The casts to short keep the sign: during capture the pointer can be left of the window, and
  // 0xFFFB must read as -5.
  POINT point{short(LOWORD(*lParam)), short(HIWORD(*lParam))};
  if (dragged) {
    DragBar(point);
    return;
  }
  int code = 0;
  HitTest(point.x, point.y, &code);
  const WCHAR *shape = IDC_ARROW;
  if (code == HTLEFT || code == HTRIGHT) shape = IDC_SIZEWE;
  if (code == HTTOP || code == HTBOTTOM) shape = IDC_SIZENS;
  if (code == HTTOPLEFT || code == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
  if (code == HTTOPRIGHT || code == HTBOTTOMLEFT) shape = IDC_SIZENESW;
  cursor = LoadCursorW(nullptr, shape);
  SetCursor(cursor);
}

void CSplitView::WmLButtonDown(WPARAM *, LPARAM *lParam) {
  int x = short(LOWORD(*lParam)), y = short(HIWORD(*lParam)), code = 0;
  CSplitter *hit = HitTest(x, y, &code);
  if (!hit) return;
  // The previously active pane is looked up and invalidated before activePane changes, since its
  // caption shade depends on that id.
  if (CSplitter *previous = FindById(activePane)) InvalidateRect(hwnd, &previous->Rect(), TRUE);
  activePane = hit->GetId();
  InvalidateRect(hwnd, &hit->Rect(), TRUE);
  if (code == HTLEFT || code == HTTOP) {
    dragged = hit;
    // The press point itself: the cursor may have moved on while the press waited in the queue.
    dragStart = POINT{x, y};
    ClientToScreen(hwnd, &dragStart);
    // Each move is computed from this starting position, not from the last one, so clamped or
    // skipped steps do not add up.
    startPos = hit->GetSplitPos();
    if (code == HTTOP)
      state |= 2;
    else
      state &= ~2u;
    SetCapture(hwnd);
  } else if (code == HTCLIENT && paneFrames && hit->GetView()) {
    DragPane(hit);
  }
}

// With a press at screen x 500, a start position of 120 and the pointer now at 530, the split is
// asked for 150. Only the subtree of the dragged split is laid out again, within its unchanged
// rectangle.
void CSplitView::DragBar(POINT client) {
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  bool vertical = (state & 2) != 0;
  int moved = vertical ? screen.y - dragStart.y : screen.x - dragStart.x;
  if (moved == 0) return;
  CSplitter *split = dragged;
  // A copy, because Rect() refers to the node's own field, which Layout may rewrite while it uses
  // the area.
  RECT before = split->Rect();
  split->SetExtent(startPos + moved);
  int changed = split->Layout(&before);
  if (changed <= 0) return;
  InvalidateRect(hwnd, &before, TRUE);
  HDWP batch = BeginDeferWindowPos(changed);
  batch = split->DeferPositions(batch, 0);
  if (batch) EndDeferWindowPos(batch);
  if (host) host->LayoutChanged(split->GetView());
  // Repaints at once, so the bar follows the pointer instead of waiting for the queue to empty.
  UpdateWindow(hwnd);
}

void CSplitView::EndDrag() {
  if (!dragged) return;
  // Cleared before the capture goes, since ReleaseCapture sends a message to this window. Capture
  // held by another window is left alone.
  dragged = nullptr;
  if (GetCapture() == hwnd) ReleaseCapture();
}

void CSplitView::WmLButtonUp(WPARAM *, LPARAM *) { EndDrag(); }

// The tree is rearranged during the drag, not on release. The window handle is kept in a local
// because dispatched messages may destroy the view; after the loop only locals are used.
void CSplitView::DragPane(CSplitter *pane) {
  HWND view = hwnd;
  SetCapture(view);
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  POINT last{-0x7FFF, -0x7FFF};
  bool quit = false;
  WPARAM quitCode = 0;
  MSG msg{};
  for (;;) {
    BOOL got = GetMessageW(&msg, view, 0, 0);
    if (got == -1) break;
    if (got == 0) {  // WM_QUIT belongs to the loop outside: hand it back afterwards
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (msg.message == WM_LBUTTONUP) break;
    // A move without the left button means the release was missed, so the drag ends here too.
    if (msg.message == WM_MOUSEMOVE && !(msg.wParam & MK_LBUTTON)) break;
    if (msg.message == WM_MOUSEMOVE) {
      POINT point{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))}, screen = point;
      ClientToScreen(view, &screen);
      if (screen.x != last.x || screen.y != last.y) {
        last = screen;
        int code = 0;
        CSplitter *target = HitTest(point.x, point.y, &code);
        // MoveTo answers 0 when the pane already lies on that side, so the layout is redone only
        // after a real change. In a 100 by 100 target, the point (10, 50) selects side 0, left.
        if (target && target != pane && code == HTCLIENT &&
            pane->MoveTo(target, SideOfRect(point, &target->Rect()))) {
          RecalcLayout(0);
          InvalidateRect(view, nullptr, TRUE);
        }
      }
    }
    if (!PreTranslateMessage(&msg)) DispatchMessageW(&msg);
    if (!IsWindow(view)) break;  // the view went while its messages ran
  }
  SetCursor(previous);
  if (GetCapture() == view) ReleaseCapture();
  if (quit) PostQuitMessage(int(quitCode));
}

void CSplitView::EraseBackground(HDC dc, const RECT *r) {
  // A system brush belongs to Windows, so it is deselected but not deleted.
  HBRUSH old = static_cast<HBRUSH>(SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE)));
  PatBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, PATCOPY);
  SelectObject(dc, old);
}

void CSplitView::DrawBar(HDC dc, const RECT *bar, const RECT *clip) {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillVerticalGradientRect(dc, bar, clip, ShadeColor(face, 10), ShadeColor(face, -5));
}

void CSplitView::DrawBarH(HDC dc, const RECT *bar, const RECT *clip) {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillHorizontalGradientRect(dc, bar, clip, ShadeColor(face, 10), ShadeColor(face, -5));
}

void CSplitView::DrawStripes(HDC dc, const RECT *r, COLORREF a, COLORREF b) {
  HBRUSH brushes[2] = {CreateSolidBrush(a), CreateSolidBrush(b)};
  HGDIOBJ old = SelectObject(dc, brushes[0]);
  // Stripes are two pixels high and the last is cut to fit: a height of 5 gives 2, 2 and 1.
  for (int y = r->top, i = 0; y < r->bottom; y += 2, i ^= 1) {
    SelectObject(dc, brushes[i]);
    PatBlt(dc, r->left, y, r->right - r->left, std::min(2, int(r->bottom) - y), PATCOPY);
  }
  SelectObject(dc, old);
  DeleteObject(brushes[0]);
  DeleteObject(brushes[1]);
}

void CSplitView::DrawPaneCaption(HDC dc, const RECT *pane, const RECT *, UINT paneId) {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  RECT inner = *pane;
  InflateRect(&inner, -2, -2);
  DrawStripes(dc, &inner, face, ShadeColor(face, paneId == activePane ? 8 : -2));
  HPEN pen = CreatePen(PS_SOLID, 1, ShadeColor(face, -20));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush makes RoundRect draw only the outline and leave the stripes visible.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, pane->left + 1, pane->top + 1, pane->right - 1, pane->bottom - 1, 7, 7);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  auto at = std::lower_bound(iconIds.begin(), iconIds.end(), paneId);
  // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
  if (at != iconIds.end() && *at == paneId && icons[size_t(at - iconIds.begin())])
    DrawIconEx(dc, pane->left, pane->top, icons[size_t(at - iconIds.begin())], 0, 0, 0, nullptr, DI_NORMAL);
}

// ---- CSettingsSplitter ----

CSettingsSplitter::~CSettingsSplitter() { SetDrawFrame(nullptr); }

void CSettingsSplitter::SetDrawFrame(IDrawFrame *frame) {
  // AddRef comes before Release so that setting the current frame again cannot drop its last
  // reference.
  if (frame) frame->AddRef();
  if (drawFrame) drawFrame->Release();
  drawFrame = frame;
}

int CSettingsSplitter::GetBarWidth() {
  int width = 0;
  if (drawFrame && drawFrame->GetFrameMetrics(DFM_SPLITTERWIDTH, nullptr, &width, sizeof width) == S_OK) return width;
  return 6;
}

void CSettingsSplitter::DrawLine(HDC dc, const RECT &line, UINT lineState) {
  RECT r = line;
  if (!drawFrame) {
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    return;
  }
  DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
  drawFrame->BeginDraw(&context);
  drawFrame->DrawControl(&r, 103, lineState);
  drawFrame->EndDraw();
}

void CSettingsSplitter::DrawBar(HDC dc, const RECT *bar, const RECT *) {
  // Centres a two-pixel line in the bar: from 100 to 106 it gives top 102 and bottom 104, with two
  // pixels free on either side.
  int top = (bar->top + bar->bottom - 1) / 2;
  DrawLine(dc, RECT{bar->left, top, bar->right, top + 2}, 1);
}

void CSettingsSplitter::DrawBarH(HDC dc, const RECT *bar, const RECT *) {
  int left = (bar->left + bar->right - 1) / 2;
  DrawLine(dc, RECT{left, bar->top, left + 2, bar->bottom}, 0);
}

void CSettingsSplitter::EraseBackground(HDC dc, const RECT *r) {
  if (!drawFrame) {
    CSplitView::EraseBackground(dc, r);
    return;
  }
  DRAW_CONTEXT context{DRAWCTX_DC | DRAWCTX_CLIP, dc, *r, {0, 0}};
  drawFrame->BeginDraw(&context);
  DWORD key = COLOR_BTNFACE;
  // Preset to the system colour, which remains in use if the frame leaves the value untouched.
  COLORREF color = GetSysColor(COLOR_BTNFACE);
  drawFrame->GetFrameMetrics(DFM_FILLCOLOR, &key, &color, sizeof color);
  drawFrame->FillArea(r->left, r->top, r->right - r->left, r->bottom - r->top, color, 255);
  drawFrame->EndDraw();
}
