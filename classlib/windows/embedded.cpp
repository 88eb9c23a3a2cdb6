// bDlgControl, dlgPropPage and CWndMinMax.
#include "windows/embedded.h"

#include <algorithm>
#include "lang/multilang.h"
#include "objects/hostdepends.h"
#include "objects/unk.h"
#include "windows/dlgtemplate.h"
#include "windows/proppage.h"

// ---- bDlgControl ----

void bDlgControl::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  HBRUSH brush = nullptr;
  switch (message) {
    case WM_DESTROY:
      // The frame is let go here, but the message still goes on to bWnd below.
      SetDrawFrame(nullptr);
      break;
    case WM_NOTIFY:
    case WM_COMMAND:
      // The call is virtual, so dlgPropPage can hold these messages back. The return keeps them
      // from this dialog's own map.
      ForwardToParent(message, *wParam, *lParam);
      return;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      if (PrepareCtlColor(reinterpret_cast<HDC>(*wParam), &brush))
        current.result = reinterpret_cast<LRESULT>(brush);
      else
        DefaultProcessing();
      return;
    case WM_PRINTCLIENT:
      if (PrintClient(reinterpret_cast<HDC>(*wParam), *lParam, &result))
        current.result = result;
      else
        DefaultProcessing();
      return;
    default:
      break;
  }
  bWnd::RouteMessage(message, wParam, lParam);
}

void bDlgControl::ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a parent nothing is sent and current.result stays as it was.
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  if (parent && IsWindow(parent)) current.result = SendMessageW(parent, message, wParam, lParam);
}

bool bDlgControl::CreateChild(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent, IDrawFrame *frame) {
  SetDrawFrame(frame);
  // Declared out here because withFont may point into this buffer, which must last until
  // CreateIndirect is done.
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = dialogTemplate ? ApplyHostFontToTemplate(this, dialogTemplate, size, copy) : nullptr;
  bool made = withFont && CreateIndirect(withFont, parent);
  if (!made) return false;
  constexpr LONG_PTR kDropped = WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // The mask must come before the OR: WS_MAXIMIZEBOX and WS_TABSTOP are the same bit (0x00010000),
  // so clearing afterwards would take the tab stop away. WS_CHILD replaces WS_POPUP before
  // SetParent, which changes neither style itself.
  SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~kDropped) | WS_CHILD | WS_TABSTOP);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                    GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
  SetParent(hwnd, parent);
  // Windows caches the frame, so the new styles take effect on it only with SWP_FRAMECHANGED.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

// ---- dlgPropPage ----

MessageMap dlgPropPage::map_{};
MessageMapEntry dlgPropPage::entries_[2] = {
    MapEntry(WM_SIZE, &dlgPropPage::OnSize),
    MapEntry(WM_GETMINMAXINFO, &dlgPropPage::OnGetMinMaxInfo),
};

dlgPropPage::dlgPropPage(bMultiLangModule *texts) : texts(texts) { LinkMessageMap(map_, entries_); }

dlgPropPage::~dlgPropPage() { DropPage(); }

void dlgPropPage::DropPage() {
  if (!page) return;
  // The page is hidden and deactivated while it still has its site. Clearing the site makes the
  // page release it, which breaks a possible reference cycle before our own reference goes.
  page->Show(SW_HIDE);
  page->Deactivate();
  page->SetPageSite(nullptr);
  ReleaseAndNull(page);
}

HWND dlgPropPage::Create(HWND parentWindow, UINT outerId, UINT innerId, IUnknown *host) {
  DropPage();
  QueryDrawFrame(host);
  pageSize = SIZE{0, 0};
  // Must be set before CreateIndirect: OnInitDialog calls CreateInner, which loads this template.
  templateId = innerId;
  parent = parentWindow;
  DWORD size = 0;
  const void *outer = texts ? texts->LoadDialogTemplate(outerId, &size) : nullptr;
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = outer ? ApplyHostFontToTemplate(this, outer, size, copy) : nullptr;
  return withFont && CreateIndirect(withFont, parentWindow) ? hwnd : nullptr;
}

void dlgPropPage::OnInitDialog() {
  bDlg::OnInitDialog();
  CreateInner(DrawFrame());
}

int dlgPropPage::CreateInner(IDrawFrame *frame) {
  if (!hwnd || !IsWindow(hwnd) || !texts) return 0;
  DWORD size = 0;
  const void *innerTemplate = texts->LoadDialogTemplate(templateId, &size);
  if (!innerTemplate || !inner.CreateChild(static_cast<const DLGTEMPLATE *>(innerTemplate), size, hwnd, frame))
    return 0;
  // The anchors are laid out for the new dialog at its design size.
  RECT design{};
  GetClientRect(inner.GetHwnd(), &design);
  innerLayout.Init(nullptr, nullptr);
  // The layout has to belong to the new window before the loop, since AnchorInnerControl returns
  // early when the layout's dialog is another one.
  innerLayout.Init(inner.GetHwnd(), &design);
  for (UINT i = 0; i < innerAnchors.Count(); ++i) AnchorInnerControl(innerAnchors[i].id, innerAnchors[i].anchors);
  RECT r{};
  GetWindowRect(inner.GetHwnd(), &r);
  pageSize = SIZE{r.right - r.left, r.bottom - r.top};
  // The outer dialog takes the inner one's size. The resulting WM_SIZE reaches OnSize, which fits
  // the inner dialog to the client area, so the anchors must already be in place.
  SetWindowPos(hwnd, nullptr, 0, 0, pageSize.cx, pageSize.cy, SWP_NOZORDER | SWP_NOMOVE);
  ShowWindow(inner.GetHwnd(), SW_SHOW);
  return 1;
}

int dlgPropPage::SetPage(IPropertyPage *newPage, IPropertyPageSite *site, IUnknown *host) {
  // Also covers null while no page is shown: the inner dialog stays untouched.
  if (newPage == page) return 0;
  // A page and the inner dialog never share the area, so whichever is there goes first.
  if (page)
    DropPage();
  else if (HWND innerWindow = inner.GetHwnd(); innerWindow && IsWindow(innerWindow))
    DestroyWindow(innerWindow);
  innerLayout.Init(nullptr, nullptr);
  if (!newPage) {
    CreateInner(DrawFrame());
    return 1;
  }
  // This reference is the dialog's own; DropPage releases it.
  newPage->AddRef();
  page = newPage;
  // The interface is optional. A page that has it gets its host before the site and the
  // activation, so it can use the host when it builds its window.
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(host);
    depends->Release();
  }
  page->SetPageSite(site);
  RECT client{};
  GetClientRect(hwnd, &client);
  page->Activate(hwnd, &client, FALSE);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  // If the page gives no size, the previous pageSize stays in force.
  if (page->GetPageInfo(&info) == S_OK) pageSize = info.size;
  FreePropPageInfo(&info);
  // The dialog grows to the page, never shrinks to it.
  int dx = std::max<int>(0, pageSize.cx - (client.right - client.left));
  // With a client area of 300 x 200 and a page of 340 x 180, dx is 40 and dy is 0. The differences
  // are added to the window size, so the frame is kept, and the WM_SIZE that follows lets OnSize
  // move the page to the new area.
  int dy = std::max<int>(0, pageSize.cy - (client.bottom - client.top));
  if (dx || dy) {
    RECT w{};
    GetWindowRect(hwnd, &w);
    SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left + dx, w.bottom - w.top + dy, SWP_NOZORDER | SWP_NOMOVE);
  }
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SetWindowLongPtrW(child, GWL_EXSTYLE,
                      GetWindowLongPtrW(child, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
  page->Show(SW_SHOW);
  return 1;
}

void dlgPropPage::SetInnerAnchor(UINT id, DWORD anchors) {
  // Ends at Count() when the id has no entry yet.
  UINT i = 0;
  while (i < innerAnchors.Count() && innerAnchors[i].id != id) ++i;
  if (!anchors)
    innerAnchors.RemoveAt(i);  // nothing when it had none
  else if (i < innerAnchors.Count())
    innerAnchors[i].anchors = anchors;
  else
    innerAnchors.Add(InnerAnchor{id, anchors});
  // The list serves inner dialogs made later; this call applies the change to the present one, if
  // there is one.
  AnchorInnerControl(id, anchors);
}

void dlgPropPage::AnchorInnerControl(UINT id, DWORD anchors) {
  HWND innerWindow = inner.GetHwnd();
  if (!innerWindow || !IsWindow(innerWindow) || innerLayout.Dialog() != innerWindow) return;
  HWND control = GetDlgItem(innerWindow, static_cast<int>(id));
  if (!control) return;
  // Where the control stands at the design size: an anchored control's recorded place, else
  // where the template put it (nothing has moved it since).
  RECT design{};
  UINT i = 0;
  while (i < innerLayout.Count() && innerLayout.Item(i).window != control) ++i;
  if (i < innerLayout.Count()) {
    // An anchored control may have moved with the dialog, so its recorded rectangle is used, not
    // its present one. The old item goes because the control is added again below with its new
    // anchors.
    design = innerLayout.Item(i).rect;
    innerLayout.RemoveItem(control);
  } else {
    GetWindowRect(control, &design);
    // From screen to client coordinates of the inner dialog; the 2 converts both corners of the
    // rectangle.
    MapWindowPoints(nullptr, innerWindow, reinterpret_cast<POINT *>(&design), 2);
  }
  if (!anchors) return;
  // It takes its place for the inner dialog's current size, and is recorded from there.
  RECT now{}, placed{};
  GetClientRect(innerWindow, &now);
  _RESIT item{control, design, anchors};
  // Called from CreateInner, the dialog still has its design size; called later from
  // SetInnerAnchor, it may have been resized, so the place must be computed anew.
  dlgResize::CalcItemRect(&innerLayout.Reference(), &now, &item, &placed);
  SetWindowPos(control, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  innerLayout.AddItem(control, anchors);
}

HWND dlgPropPage::GetControl(UINT id) const {
  if (HWND own = hwnd ? GetDlgItem(hwnd, static_cast<int>(id)) : nullptr) return own;
  // While a page is shown, only the outer dialog's own controls can be found.
  if (page || !inner.GetHwnd()) return nullptr;
  return GetDlgItem(inner.GetHwnd(), static_cast<int>(id));
}

void dlgPropPage::ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  // With a page shown, commands and notifications stop here and current.result is left alone.
  if (!page) bDlgControl::ForwardToParent(message, wParam, lParam);
}

void dlgPropPage::OnSize(WPARAM *, LPARAM *lParam) {
  // The low word is the width, the high word the height: 0x00C8012C gives 300 x 200.
  RECT area{0, 0, LOWORD(*lParam), HIWORD(*lParam)};
  if (HWND innerWindow = inner.GetHwnd(); innerWindow && IsWindow(innerWindow)) {
    SetWindowPos(innerWindow, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER);
    // The check skips a layout still empty or tied to an earlier inner dialog.
    if (innerLayout.Dialog() == innerWindow) innerLayout.ResizeItems(area.right, area.bottom, 0, 0);
  } else if (page) {
    page->Move(&area);
  }
}

void dlgPropPage::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  // pageSize is zero until an inner dialog or a page has set it, which asks for no minimum.
  if (MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(*lParam)) info->ptMinTrackSize = POINT{pageSize.cx, pageSize.cy};
}

// ---- CWndMinMax ----

CWndMinMax::CWndMinMax()
    : minWidth(GetSystemMetrics(SM_CXVSCROLL) + 32), minHeight(GetSystemMetrics(SM_CYHSCROLL) + 32) {}

CWndMinMax::~CWndMinMax() {
  if (previous.GiveBack(hwnd)) hwnd = nullptr;
}

void CWndMinMax::Attach(HWND window) { previous.Take(*this, window); }

void CWndMinMax::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_GETMINMAXINFO) {
    // Only the minimum is written; the other fields keep what the system filled in. The earlier
    // procedure doesn't see this message, so a minimum of its own has no effect.
    if (MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(*lParam)) info->ptMinTrackSize = POINT{minWidth, minHeight};
    return;
  }
  current.result = previous.Call(hwnd, message, *wParam, *lParam);
}
