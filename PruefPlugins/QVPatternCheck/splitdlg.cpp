// The pane dialogs of the single-file page: the edged frame (its non-client part is the
// class library's group frame), the anchoring and size locks, the notifications handed to
// the holder; the replacement of a pane's window and the hiding of one item.
#include "splitdlg.h"

#include "windows/fitdialog.h"

// ---- bDlgEdgeFrame ----

bDlgEdgeFrame::~bDlgEdgeFrame() { ReleaseDrawFrame(); }

// The new frame gains its reference before the old one is released; in the other order, setting
// the frame already held could drop its last reference and then store a dead pointer.
void bDlgEdgeFrame::SetDrawFrame(IDrawFrame *frame) {
  if (frame) frame->AddRef();
  ReleaseDrawFrame();
  drawFrame = frame;
  tNcGroupFrame<bDlg>::SetDrawFrame(frame);
}

void bDlgEdgeFrame::ReleaseDrawFrame() {
  // The base class is made to forget the pointer before the reference goes, so it never holds a
  // released frame. Once drawFrame is null a second call releases nothing, which lets OnNcDestroy
  // and the destructor both come here.
  tNcGroupFrame<bDlg>::SetDrawFrame(nullptr);
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
}

void bDlgEdgeFrame::InflateByMargins(RECT *rect) const {
  if (!rect) return;
  const RECT &margins = Margins();
  rect->left -= margins.left;
  rect->top -= margins.top;
  rect->right += margins.right;
  rect->bottom += margins.bottom;
}

// Swaps the caption height in the top margin: the height in force is subtracted and the newly
// measured one added, so a repeated call does not stack captions. With 16 in force and 20
// measured, the top margin changes by -16 + 20 = 4. Without a device context the size stays 0 and
// so does the caption.
void bDlgEdgeFrame::OnInitDialog() {
  // The caption line above the controls is one line of the dialog's font high.
  AddMargins(0, -TextHeight(), 0, 0);
  SIZE x{0, 0};
  if (HDC dc = GetDC(hwnd)) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    // A dialog without a font of its own is measured with the font the device context already
    // holds; a replaced font is selected back before the context is released.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32W(dc, u"X", 1, &x);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
  }
  textSize = x;
  SetTextHeight(static_cast<int>(textSize.cy));
  AddMargins(0, TextHeight(), 0, 0);
  bDlg::OnInitDialog();
}

void bDlgEdgeFrame::OnNcDestroy() {
  ReleaseDrawFrame();
  bDlg::OnNcDestroy();
}

// ---- the pane dialogs ----

template <class Base>
MessageMap tSplitDlg<Base>::map_{};

// One table per base class, shared by its instances. Controls send their notifications to the
// pane, their direct parent, so these are passed up to the window whose code handles them. The
// bound of 16 stands in the class too and must grow with the rows.
template <class Base>
MessageMapEntry tSplitDlg<Base>::entries_[16] = {
    MapEntry(WM_SIZE, &tSplitDlg<Base>::WmSize),
    MapEntry(WM_GETMINMAXINFO, &tSplitDlg<Base>::WmGetMinMaxInfo),
    MapEntry(WM_NOTIFY, &bWnd::ForwardToParent),
    MapEntry(WM_COMMAND, &bWnd::ForwardToParent),
    MapEntry(WM_MEASUREITEM, &bWnd::ForwardToParent),
    MapEntry(WM_DRAWITEM, &bWnd::ForwardToParent),
    MapEntry(WM_INITMENU, &bWnd::ForwardToParent),
    MapEntry(WM_INITMENUPOPUP, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORMSGBOX, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLOREDIT, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORLISTBOX, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORBTN, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORDLG, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORSCROLLBAR, &bWnd::ForwardToParent),
    MapEntry(WM_CTLCOLORSTATIC, &bWnd::ForwardToParent),
    MapEntry(DM_GETDEFID, &tSplitDlg<Base>::WmGetDefId),
};

template <class Base>
tSplitDlg<Base>::tSplitDlg() {
  this->LinkMessageMap(map_, entries_);
}

template <class Base>
int tSplitDlg<Base>::Anchor(UINT id, DWORD anchors) {
  HWND control = GetDlgItem(this->GetHwnd(), static_cast<int>(id));
  if (!control) return -1;
  // The old entry goes first so that a control is not registered twice, once with RecordControls'
  // default anchors and once with these.
  RemoveItem(control);
  return AddItem(control, anchors);
}

template <class Base>
void tSplitDlg<Base>::WmSize(WPARAM *, LPARAM *lParam) {
  const int width = LOWORD(*lParam), height = HIWORD(*lParam);
  ResizeItems(width, height, 0, 0);
  // The hook runs after the anchored controls have moved, so an override works with their new
  // places.
  AfterResize(width, height);
  this->SetResult(0);
}

// A locked dimension gets the same minimum and maximum. With a least size of 200 x 100 and
// SPLITDLG_FIXEDWIDTH, the width can only be 200 while the height may still grow from 100.
template <class Base>
void tSplitDlg<Base>::WmGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  POINT least{0, 0};
  GetMinTrackSize(&least);
  info->ptMinTrackSize = least;
  if (sizeLock & SPLITDLG_FIXEDWIDTH) info->ptMaxTrackSize.x = least.x;
  if (sizeLock & SPLITDLG_FIXEDHEIGHT) info->ptMaxTrackSize.y = least.y;
  this->SetResult(0);
}

template <class Base>
void tSplitDlg<Base>::WmGetDefId(WPARAM *, LPARAM *) {
  // Enter in a pane presses no button: default id 0. (A dialog procedure's answer of 0
  // would leave the message to the default handling, which names the default button.)
  this->SetResult(MAKELRESULT(0, DC_HASDEFID));
}

template <class Base>
void tSplitDlg<Base>::MakeChildStyles(DWORD dropExStyles) {
  HWND window = this->GetHwnd();
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // The mask clears the popup, caption, border, system menu, sizing frame and minimize/maximize
  // box bits and keeps the low word: 0x80C800C0 becomes 0x400000C0. The frame follows only at the
  // callers' SetWindowPos with SWP_FRAMECHANGED.
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((style & 0x3F30FFFFu) | WS_CHILD));
  const auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(exStyle & ~dropExStyles));
}

// The present client size becomes the reference for later resizing, so this must run after the
// pane has its final size. Direct children start fixed to the top left; Anchor changes single
// ones.
template <class Base>
void tSplitDlg<Base>::RecordControls() {
  HWND window = this->GetHwnd();
  RECT client{};
  GetClientRect(window, &client);
  Init(window, &client);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    AddItem(child, RESIZE_LEFT | RESIZE_TOP);
}

// The member templates are defined in this source file, so other sources can link only against the
// two bases instantiated here.
template class tSplitDlg<bDlgEdgeFrame>;
template class tSplitDlg<bDlg>;

void CSplitDlgEdge::OnInitDialog() {
  AddMargins(2, 2, 2, 2);
  // The template's client size: the window was sized for its own styles' frame, while the
  // edge answered the client area already.
  RECT window{}, frame{0, 0, 0, 0};
  GetWindowRect(hwnd, &window);
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  // This must precede MakeChildStyles, which removes the styles the frame is computed from. For a
  // 306 x 225 window and a frame 6 wide and 25 high, the client size is 300 x 200.
  RECT client{0, 0, (window.right - window.left) - (frame.right - frame.left),
              (window.bottom - window.top) - (frame.bottom - frame.top)};
  bDlgEdgeFrame::OnInitDialog();
  MakeChildStyles(WS_EX_CONTROLPARENT);
  // The client area keeps its size inside the edge.
  InflateByMargins(&client);
  // The margins include the caption only after the base's OnInitDialog. With 2 on each side and a
  // caption of 16, a 300 x 200 client needs a window of 304 x 220.
  SetWindowPos(hwnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  RecordControls();
}

void CSplitDlgNoEdge::OnInitDialog() {
  MakeChildStyles(WS_EX_CONTROLPARENT | WS_EX_OVERLAPPEDWINDOW | WS_EX_DLGMODALFRAME);
  RECT client{};
  // The changed styles have not been applied to the frame yet, so this is still the template's
  // client size; the frameless window then takes exactly that size.
  GetClientRect(hwnd, &client);
  SetWindowPos(hwnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  bDlg::OnInitDialog();
  RecordControls();
}

// ---- panes and items ----

CSplitter *ReplacePaneWindow(CSplitter *splitter, vSplitterViewHost *creator, HWND window, UINT id) {
  if (!splitter || !window) return nullptr;
  CSplitter *pane = splitter->FindByWindow(window);
  if (!pane) return nullptr;
  const RECT rect = pane->Rect();
  if (!creator) return pane;
  HWND made = creator->CreateView(id, &rect);
  if (!made) return pane;
  // The old window goes only once its successor exists, so a failed creation leaves the pane
  // usable. The tests cover a creator that returns the same window or has already destroyed the
  // old one.
  if (HWND old = pane->GetView(); old && old != made && IsWindow(old)) DestroyWindow(old);
  pane->ClearFlags(0x1E0C);
  pane->SetView(made);
  int limits[4];
  pane->GetMinMax(&limits[0], &limits[1], &limits[2], &limits[3]);
  pane->SetPaneId(id);
  return pane;
}

int HideItemAndFit(HWND dialog, UINT id, int margin) {
  HWND item = dialog ? GetDlgItem(dialog, static_cast<int>(id)) : nullptr;
  if (!item) return 1;
  // Hiding comes before fitting because the fit counts visible controls only.
  ShowWindow(item, SW_HIDE);
  return FitDialogToVisibleControls(dialog, margin);
}
