// The property-page shelf and the filter-tree bar.
#include "toolkit/pageshelf.h"

#include <win32/com.h>

namespace {
// Shows COM property pages behind the tabs of a shelf. RefreshPages activates the pages in the
// shelf's window and gives each one a tab with the same index, so a tab index can be used directly
// on the page array. A tab change arrives in OnPageChanged and leads to ActivatePage, which hides
// the old page, then places and shows the new one. The largest page sizes seen feed the minimum
// size.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module ? module : GetModuleHandleW(nullptr);
}
}  // namespace

CDlgErrorOpt_Shelf::CDlgErrorOpt_Shelf() { RegisterShelfClass(ThisModule()); }

CDlgErrorOpt_Shelf::~CDlgErrorOpt_Shelf() {
  for (UINT i = 0; i < pages.Count(); ++i)
    if (pages[i]) pages[i]->Release();
  pages.SetSize(0);
}

LRESULT CDlgErrorOpt_Shelf::OnPageChanged() {
  // A tab selected by ActivatePage itself is its page already.
  if (!activating) ActivatePage(GetCurrent());
  return 1;
}

int CDlgErrorOpt_Shelf::OnSize(int, int) {
  if (IPropertyPage *page = Page(active)) {
    RECT r{};
    GetPageRect(&r);
    page->Move(&r);
  }
  return 1;
}

int CDlgErrorOpt_Shelf::GetMinSize(SIZE *least, SIZE *) {
  if (least) *least = SIZE{widest + 4, tallest + 4};
  return 1;
}

void CDlgErrorOpt_Shelf::GetPageRect(RECT *rect) const {
  if (!rect) return;
  *rect = GetContentRect();
  InflateRect(rect, -2, -2);
}

void CDlgErrorOpt_Shelf::ActivatePage(int index) {
  if (IPropertyPage *old = Page(active)) old->Show(SW_HIDE);
  // SelectPage calls OnPageChanged before it returns; the flag keeps that call from entering
  // ActivatePage again.
  activating = true;
  SelectPage(index);
  activating = false;
  active = index;
  if (IPropertyPage *page = Page(active)) {
    RECT r{};
    GetPageRect(&r);
    page->Move(&r);
    page->Show(SW_SHOWNA);
  }
}

BOOL CDlgErrorOpt_Shelf::RefreshPages() {
  HWND window = GetHwnd();
  bool exists = window && IsWindow(window);
  RECT r{};
  GetPageRect(&r);
  SIZE largest{0, 0};
  int counted = 0;
  for (UINT i = 0; i < pages.Count(); ++i) {
    IPropertyPage *page = pages[i];
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    bool answered = false;
    if (page) {
      // This comes before the tab is added, because the first tab selects itself and so moves and
      // shows page 0 at once.
      if (exists) page->Activate(window, &r, FALSE);
      answered = SUCCEEDED(page->GetPageInfo(&info));
    }
    // Every page keeps its tab, so that tab and page indices stay the same.
    const WCHAR *title = answered && info.pszTitle ? info.pszTitle : u"";
    if (exists) {
      if (counted < GetPageCount())
        SetPage(title, counted, counted);
      else
        AddPage(title, counted);
    }
    ++counted;
    if (answered) {
      if (info.size.cx > largest.cx) largest.cx = info.size.cx;
      if (info.size.cy > largest.cy) largest.cy = info.size.cy;
    }
    // The strings belong to the caller of GetPageInfo. They are freed only now, after the tab has
    // copied the title; null ones are accepted.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
  }
  while (GetPageCount() > counted && RemovePage(GetPageCount() - 1)) {
  }
  if (exists && (largest.cx != pageWidth || largest.cy != pageHeight)) {
    HWND top = window;
    for (HWND up = GetParent(top); up && IsWindow(up); up = GetParent(up)) top = up;
    // Posted, not sent, so the top window handles it after the new sizes below are stored.
    PostMessageW(top, WM_APP + 3, 0, 0);
  }
  pageWidth = largest.cx;
  pageHeight = largest.cy;
  // These only grow: after a page 300 wide, a refresh with 200 leaves widest at 300 and the
  // minimum at 304.
  if (largest.cx > widest) widest = largest.cx;
  if (largest.cy > tallest) tallest = largest.cy;
  return exists ? UpdateWindow(window) : FALSE;
}

int CDlgErrorOpt_Shelf::TranslateKey(MSG *message) {
  IPropertyPage *page = Page(active);
  return page && page->TranslateAccelerator(message) == S_OK ? 1 : 0;
}

CFilterTreeBar::~CFilterTreeBar() = default;

HWND CFilterTreeBar::Create(IUnknown *hostConnector, HWND parent, const RECT *rect) {
  CShelf::Create(hostConnector, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, parent, rect);
  return GetHwnd();
}
