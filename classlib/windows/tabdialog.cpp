// CTabDialog: pages made once from templates, shown and hidden as the tab selection changes.
#include "windows/tabdialog.h"

#include "lang/multilang.h"
#include "windows/dlgtemplate.h"

// Runs a dialog whose tabs each stand for a child page made from a template. AddPage records a
// page, and its window is made at once if the dialog exists, otherwise in OnInitDialog. Each tab
// carries its page's index as item data, which OnNotify reads to call SelectPage, and that hides
// the old page and shows the new one. Messages of the pages enter through TabPageDialogProc, which
// finds this object in the page's DWLP_USER slot. Page entries outlive the windows, so the dialog
// can be created again.
MessageMap CTabDialog::map_{};
MessageMapEntry CTabDialog::entries_[4] = {
    MapEntry(WM_NOTIFY, &CTabDialog::OnNotify),
    MapEntry(WM_CTLCOLORDLG, &CTabDialog::WmCtlColor),
    MapEntry(WM_CTLCOLORSTATIC, &CTabDialog::WmCtlColor),
    MapEntry(WM_PRINTCLIENT, &CTabDialog::WmPrintClient),
};

CTabDialog::CTabDialog(bMultiLangModule *texts) : texts(texts) { LinkMessageMap(map_, entries_); }

CTabDialog::~CTabDialog() {
  // The pages call back into this object until their windows are gone.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  Reset();
}

// The returned template is the rewritten one in copy, so the caller's array has to live until the
// dialog or page has been made from it.
const DLGTEMPLATE *CTabDialog::LoadTemplate(UINT number, tArr<BYTE> &copy) {
  DWORD size = 0;
  const void *resource = texts ? texts->LoadDialogTemplate(number, &size) : nullptr;
  return resource ? ApplyHostFontToTemplate(this, resource, size, copy) : nullptr;
}

bool CTabDialog::Create(UINT number, UINT tabId, HWND parent) {
  templateNumber = number;
  // Set before the window is made, because OnInitDialog already looks the tab control up by this
  // id.
  tabControlId = tabId;
  tArr<BYTE> copy;
  const DLGTEMPLATE *dialog = LoadTemplate(number, copy);
  return dialog && CreateIndirect(dialog, parent);
}

int CTabDialog::RunModal(UINT number, UINT tabId, HWND owner) {
  templateNumber = number;
  tabControlId = tabId;
  tArr<BYTE> copy;
  const DLGTEMPLATE *dialog = LoadTemplate(number, copy);
  return dialog ? DoModalIndirect(dialog, owner) : -1;
}

void CTabDialog::AddPage(UINT number) {
  pages.Add(PAGE{number, nullptr});
  if (hwnd && IsWindow(hwnd)) CreatePage(TabControl(), pages.Count() - 1);
}

void CTabDialog::CreatePage(HWND tab, UINT index) {
  if (!pages[index].window) {
    tArr<BYTE> copy;
    if (const DLGTEMPLATE *page = LoadTemplate(pages[index].templateNumber, copy)) {
      // The pointer is cast to vTabDlgParent before it becomes an LPARAM, since with several bases
      // that part may lie at another address than the object; TabPageDialogProc casts back to
      // exactly this type.
      HWND made = CreateDialogIndirectParamW(Instance(), page, hwnd, &CTabDialog::TabPageDialogProc,
                                             reinterpret_cast<LPARAM>(static_cast<vTabDlgParent *>(this)));
      if (made) {
        // With this style the dialog manager would step into the page's controls when it moves the
        // focus within the tab dialog.
        SetWindowLongPtrW(made, GWL_EXSTYLE, GetWindowLongPtrW(made, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTROLPARENT));
        // A page made from a popup template becomes a child of the tab dialog.
        if (GetParent(made) != hwnd || !(GetWindowLongPtrW(made, GWL_STYLE) & WS_CHILD)) {
          // The mask drops popup, child, minimize, maximize, visible, caption, system menu and
          // sizing border bits: WS_POPUP | WS_CAPTION, 0x80C00000, becomes WS_CHILD, 0x40000000.
          // The style has to change before SetParent, which does not adjust these bits itself.
          SetWindowLongPtrW(made, GWL_STYLE, (GetWindowLongPtrW(made, GWL_STYLE) & 0x0E33FFFF & ~LONG_PTR(WS_VISIBLE)) | WS_CHILD);
          SetParent(made, hwnd);
        }
        pages[index].window = made;
        if (pageMade) pageMade(pageMadeContext, made);
        if (notify) notify->OnTabCreated(made, pages[index].templateNumber);
      }
    }
  }
  // A page whose window could not be made gets no tab but keeps its entry, so later pages keep
  // their indices.
  if (!pages[index].window) return;
  WCHAR label[256] = {};
  GetWindowTextW(pages[index].window, label, 256);
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = label;
  item.lParam = static_cast<LPARAM>(index);
  if (tab) SendMessageW(tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
  // The first page with a window becomes current. This bypasses SelectPage and so leaves
  // lastSelection alone, which OnInitDialog still needs for the restore.
  if (currentPage < 0) {
    currentPage = static_cast<int>(index);
    if (tab) SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(TabOfPage(index)), 0);
  }
  if (currentPage == static_cast<int>(index)) ShowPage(index);
}

// Tab and page numbers can differ: if page 1 of three has no window, page 2 sits in tab 1 and the
// answer for 2 is 1.
int CTabDialog::TabOfPage(UINT index) const {
  HWND tab = TabControl();
  if (!tab) return -1;
  int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    if (SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) &&
        item.lParam == static_cast<LPARAM>(index))
      return i;
  }
  return -1;
}

void CTabDialog::RemoveAllPages() {
  // Deselecting comes first, so that the observer and the outer anchoring hear of the page while
  // its window and entry still exist.
  SelectPage(-1);
  for (UINT i = 0; i < pages.Count(); ++i)
    if (pages[i].window) DestroyWindow(pages[i].window);
  pages.RemoveAll();
  if (HWND tab = TabControl()) SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0);
}

// Changes the visible page but not the highlighted tab; a caller that is not reacting to the tab
// control sends TCM_SETCURSEL itself. An index outside the list, such as -1, just hides the
// current page.
void CTabDialog::SelectPage(int index) {
  if (!hwnd || !IsWindow(hwnd)) {
    if (IsValid(currentPage)) HidePage(static_cast<UINT>(currentPage));
    currentPage = -1;
    return;
  }
  if (index == currentPage) return;
  if (IsValid(currentPage)) HidePage(static_cast<UINT>(currentPage));
  currentPage = index;
  if (IsValid(index)) {
    // Only valid selections are remembered, so the SelectPage(-1) in OnNcDestroy does not lose the
    // page to restore.
    lastSelection = index;
    ShowPage(static_cast<UINT>(index));
  }
}

void CTabDialog::ShowPage(UINT index) {
  HWND page = pages[index].window;
  if (!page) return;
  RECT area{};
  GetPageArea(&area);
  if (observer) observer->OnPageShowing(page, pages[index].templateNumber);
  LONG_PTR style = GetWindowLongPtrW(page, GWL_STYLE);
  // The same mask as in CreatePage removes caption and borders. The new frame takes effect only
  // with the SWP_FRAMECHANGED call that follows.
  SetWindowLongPtrW(page, GWL_STYLE, (style & 0x0E33FFFF) | WS_CHILD | WS_VISIBLE);
  SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_FRAMECHANGED | SWP_NOCOPYBITS);
  if (observer) observer->OnPageShowing(page, pages[index].templateNumber);
  // The area is applied again after the second observer call, so the page ends up filling it even
  // if the observer moved or resized the window.
  SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_SHOWWINDOW | SWP_NOCOPYBITS);
  if (outer) outer->AddItem(page, 15);
}

void CTabDialog::HidePage(UINT index) {
  HWND page = pages[index].window;
  if (!page) return;
  if (observer) observer->OnPageHidden(page, pages[index].templateNumber);
  if (outer) outer->RemoveItem(page);
  ShowWindow(page, SW_HIDE);
}

void CTabDialog::SetOuterAnchoring(dlgResize *anchoring) {
  outer = anchoring;
  if (outer) outer->AddItem(TabControl(), 15);
}

// One member object serves whichever page is current, and the answer is not null even without a
// page. OnPageSize uses it only while it is bound to the current page.
dlgResize *CTabDialog::GetPageAnchoring() {
  pageAnchoring.Init(nullptr, nullptr);
  if (HWND page = GetCurrentPageWindow()) {
    RECT client{};
    GetClientRect(page, &client);
    pageAnchoring.Init(page, &client);
  }
  return &pageAnchoring;
}

// The dialog's own controls win over a page control with the same id, and controls on hidden pages
// are not found.
HWND CTabDialog::FindControl(UINT id) const {
  if (!hwnd) return nullptr;
  if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) return control;
  HWND page = GetCurrentPageWindow();
  return page ? GetDlgItem(page, static_cast<int>(id)) : nullptr;
}

HWND CTabDialog::GetCurrentPageWindow() const { return IsValid(currentPage) ? pages[UINT(currentPage)].window : nullptr; }

UINT CTabDialog::GetCurrentPageTemplate() const {
  return IsValid(currentPage) && pages[UINT(currentPage)].window ? pages[UINT(currentPage)].templateNumber : 0;
}

void CTabDialog::GetPageArea(RECT *area) const {
  *area = RECT{};
  HWND tab = TabControl();
  if (!tab) return;
  GetWindowRect(tab, area);
  // FALSE turns the tab control's window rectangle into its display area, still in screen
  // coordinates; the mapping then makes it relative to the dialog, the pages' parent. A mapped
  // area of (10, 30, 310, 230) ends as (14, 34, 306, 226).
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(area));
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(area), 2);
  InflateRect(area, -4, -4);
}

void CTabDialog::OnNotify(WPARAM *wParam, LPARAM *lParam) {
  // Notifications that TabPageDialogProc forwards from the pages arrive here too and go on to bDlg
  // unless their id equals the tab control's.
  if (LOWORD(*wParam) != tabControlId) {
    bDlg::OnNotify(wParam, lParam);
    return;
  }
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != static_cast<UINT>(TCN_SELCHANGE)) return;
  HWND tab = TabControl();
  int selected = static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (selected >= 0 && SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&item)))
    SelectPage(static_cast<int>(item.lParam));
}

void CTabDialog::OnInitDialog() {
  bDlg::OnInitDialog();
  HWND tab = TabControl();
  // The pages lie over the tab control and above it in the z-order; windows are painted from
  // the top down, so the tab control would paint over the page unless it leaves its siblings
  // out.
  if (tab) SetWindowLongPtrW(tab, GWL_STYLE, GetWindowLongPtrW(tab, GWL_STYLE) | WS_CLIPSIBLINGS);
  for (UINT i = 0; i < pages.Count(); ++i)
    if (!pages[i].window) CreatePage(tab, i);
  // The last selected page comes back alone, with its tab highlighted.
  int restore = lastSelection >= 0 && static_cast<UINT>(lastSelection) < pages.Count() ? lastSelection : 0;
  if (IsValid(restore) && pages[UINT(restore)].window) {
    SelectPage(restore);
    if (tab) SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(TabOfPage(UINT(restore))), 0);
  }
}

// The entries stay with null windows, which makes the next OnInitDialog create them anew.
void CTabDialog::OnNcDestroy() {
  SelectPage(-1);
  for (UINT i = 0; i < pages.Count(); ++i) {
    if (pages[i].window) DestroyWindow(pages[i].window);
    pages[i].window = nullptr;
  }
  outer = nullptr;
}

void CTabDialog::OnPageSize(HWND page, WPARAM, LPARAM lParam) {
  if (page && page == GetCurrentPageWindow() && pageAnchoring.Dialog() == page)
    pageAnchoring.ResizeItems(LOWORD(lParam), HIWORD(lParam), 0, 0);
}

bool CTabDialog::OnPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  return HandleMessage(page, message, wParam, lParam, result);
}

INT_PTR CALLBACK CTabDialog::TabPageDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent before WM_INITDIALOG find a null slot and get 0.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(page, DWLP_USER, lParam);
  auto *parent = reinterpret_cast<vTabDlgParent *>(GetWindowLongPtrW(page, DWLP_USER));
  // Cleared after the pointer was read, so WM_NCDESTROY itself still reaches the parent.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(page, DWLP_USER, 0);
  if (!parent) return 0;
  LRESULT result = 0;
  if (parent->OnPageMessage(page, message, wParam, lParam, &result)) return static_cast<INT_PTR>(result);
  switch (message) {
    case WM_SIZE:
      parent->OnPageSize(page, wParam, lParam);
      return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
      // Controls on a page report to the page; passing this on lets the tab dialog handle them
      // like its own.
      SendMessageW(GetParent(page), message, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

// Answers with the brush PrepareCtlColor supplies; when it declines, the message takes its default
// course.
void CTabDialog::WmCtlColor(WPARAM *wParam, LPARAM *) {
  HBRUSH brush = nullptr;
  if (PrepareCtlColor(reinterpret_cast<HDC>(*wParam), &brush))
    current.result = reinterpret_cast<LRESULT>(brush);
  else
    DefaultProcessing();
}

void CTabDialog::WmPrintClient(WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  if (PrintClient(reinterpret_cast<HDC>(*wParam), *lParam, &result))
    current.result = result;
  else
    DefaultProcessing();
}
