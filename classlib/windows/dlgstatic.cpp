// bDlgStatic, CDlgStatic and CDlgStaticPages: static pages inside another window.
#include "windows/dlgstatic.h"

#include "objects/unk.h"
#include "windows/proppage.h"

// Embeds modeless child dialogs in a parent window as static pages. RouteMessage offers a message
// to HandleMessage first and turns to the message maps only when that declines. Commands are sent
// up to the parent, whose answer becomes the result. Size queries are answered from the rectangle
// measured at WM_INITDIALOG or from the size set for a hosted page, and WM_SIZE ends in the
// virtual OnSize, where derived classes move their controls or their property page.
MessageMap bDlgStatic::map_{};
MessageMapEntry bDlgStatic::entries_[6] = {
    MapEntry(WM_GETMINMAXINFO, &bDlgStatic::HandleGetMinMaxInfo),
    MapEntry(WM_SIZE, &bDlgStatic::HandleSize),
    MapEntry(WM_USER, &bWnd::SetResultZero),
    MapEntry(WM_CTLCOLORDLG, &bDlgStatic::OnOwnBackground),
    MapEntry(WM_CTLCOLORSTATIC, &bDlgStatic::OnOwnBackground),
    MapEntry(kObjectIdentityPlaceholder, &bDlgStatic::OnObjectIdentity),
};

bDlgStatic::bDlgStatic() { LinkMessageMap(map_, entries_); }

bDlgStatic::~bDlgStatic() {
  if (ownBrush) DeleteObject(ownBrush);
}

HRESULT bDlgStatic::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IPersist)) return E_NOINTERFACE;
  *ppv = static_cast<IPersist *>(this);
  return S_OK;
}

HRESULT bDlgStatic::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = *classId;
  return S_OK;
}

void bDlgStatic::SetOwnColor(COLORREF color) {
  if (ownBrush) DeleteObject(ownBrush);
  // The next background message creates a brush in the new colour.
  ownBrush = nullptr;
  ownColor = color;
}

void bDlgStatic::TakeDialogColour(IUnknown *host) {
  // Cleared first, so every failure below leaves the page without an own colour instead of with
  // the previous one.
  SetOwnColor(CLR_INVALID);
  IDrawFrame *frame = nullptr;
  if (!host || FAILED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) || !frame) return;
  DWORD key = COLOR_BTNFACE;
  COLORREF color = CLR_INVALID;
  if (frame->GetFrameMetrics(DFM_FILLCOLOR, &key, &color, sizeof color) == S_OK) SetOwnColor(color);
  frame->Release();
}

// Every command, the controls' notifications included, goes to the parent unchanged: a
// static page never ends itself.
void bDlgStatic::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  current.result = parent ? SendMessageW(parent, WM_COMMAND, *wParam, *lParam) : 0;
}

void bDlgStatic::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  if (HandleMessage(hwnd, message, *wParam, *lParam, &result)) {
    current.result = result;
    return;
  }
  bWnd::RouteMessage(message, wParam, lParam);
}

void bDlgStatic::OnInitDialog() {
  // Measured once at creation, so later resizing does not change the reported minimum.
  GetWindowRect(hwnd, &designRect);
  bDlg::OnInitDialog();
}

void bDlgStatic::ReportSize(MINMAXINFO *info, int width, int height) const {
  info->ptMinTrackSize = POINT{width, height};
  // Without its flag a maximum stays as the caller filled it: a 200 x 80 page with only
  // DSF_FIXEDWIDTH sets the maximum width to 200 and leaves the height alone.
  if (sizeFlags & DSF_FIXEDWIDTH) info->ptMaxTrackSize.x = width;
  if (sizeFlags & DSF_FIXEDHEIGHT) info->ptMaxTrackSize.y = height;
}

void bDlgStatic::GetSize(MINMAXINFO **info) {
  if (*info) ReportSize(*info, designRect.right - designRect.left, designRect.bottom - designRect.top);
}

void bDlgStatic::OnSize(WPARAM *, LPARAM *) {}

// Here lParam is read as the address of a MINMAXINFO pointer; GetSize does nothing when that
// pointer is null.
void bDlgStatic::HandleGetMinMaxInfo(WPARAM *, LPARAM *lParam) { GetSize(reinterpret_cast<MINMAXINFO **>(lParam)); }

void bDlgStatic::HandleSize(WPARAM *wParam, LPARAM *lParam) { OnSize(wParam, lParam); }

// Reached only when the look gave no colours.
void bDlgStatic::OnOwnBackground(WPARAM *, LPARAM *) {
  if (ownColor == CLR_INVALID) {
    DefaultProcessing();
    return;
  }
  // The system does not free a brush returned for a colour message, so one is kept and reused
  // until the colour changes or the page is destroyed.
  if (!ownBrush) ownBrush = CreateSolidBrush(ownColor);
  current.result = reinterpret_cast<LRESULT>(ownBrush);
}

void bDlgStatic::OnObjectIdentity(WPARAM *wParam, LPARAM *lParam) {
  current.result = WritePersistIDEntry(hwnd, wParam, lParam);
}

// ---- CDlgStatic ----

void CDlgStatic::OnInitDialog() {
  RECT client{};
  GetClientRect(hwnd, &client);
  Init(hwnd, &client);
  bDlgStatic::OnInitDialog();
}

void CDlgStatic::OnSize(WPARAM *, LPARAM *lParam) {
  ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0);
}

// ---- CDlgStaticPages ----

CDlgStaticPages::~CDlgStaticPages() { ReleaseAndNull(page); }

void CDlgStaticPages::SetPage(IPropertyPage *newPage) {
  bool show = PageSettings().staticPagesShowPage;
  // Taken before the old reference is released, so setting the same page again cannot free it in
  // between.
  if (newPage) newPage->AddRef();
  IPropertyPage *old = page;
  page = newPage;
  if (old) {
    if (show && old != newPage) old->Show(SW_HIDE);
    old->Release();
  }
  // Without a window the page is only held, not activated.
  if (!show || !page || !hwnd || !IsWindow(hwnd)) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // The order matters: Activate creates the page's window, which Move and Show then act on. The
  // first failure skips the rest.
  if (page->Activate(hwnd, &client, FALSE) != S_OK || page->Move(&client) != S_OK || page->Show(SW_SHOW) != S_OK)
    ReleaseAndNull(page);
}

void CDlgStaticPages::OnInitDialog() {
  bDlgStatic::OnInitDialog();
  if (width == INT_MAX) width = designRect.right - designRect.left;
  if (height == INT_MAX) height = designRect.bottom - designRect.top;
}

void CDlgStaticPages::OnNcDestroy() {
  ReleaseAndNull(page);
  // Back to the design size for the next creation; a size given to SetPageSize is forgotten too.
  width = height = INT_MAX;
  bDlgStatic::OnNcDestroy();
}

void CDlgStaticPages::GetSize(MINMAXINFO **info) {
  if (*info) ReportSize(*info, width, height);
}

void CDlgStaticPages::OnSize(WPARAM *, LPARAM *lParam) {
  if (!page) return;
  RECT area{0, 0, LOWORD(*lParam), HIWORD(*lParam)};
  page->Move(&area);
}
