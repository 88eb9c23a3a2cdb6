// The shelf window: pages behind upright tabs at both edges.
#include "toolkit/shelf.h"

#include <cstdlib>
#include "windows/colors.h"
#include "windows/tint.h"
#include "windows/winhelpers.h"

namespace {
// Draws and runs a window that shows one page at a time, with the other pages as upright tabs at
// its left and right edges. Pages before the current one have their tabs on the left, later ones
// on the right, and LayOut turns that split into two strip widths. GetContentRect, HitTest and
// Paint all depend on these widths, so LayOut must run after each change of the pages or the
// selection. SelectPage slides, switches, lays out, reports and then places the content. The
// window reaches its object through a pointer in its extra bytes, set at WM_NCCREATE and cleared
// at WM_NCDESTROY.
constexpr WCHAR kShelfClass[] = u"vxShelf";
// Keeps the instance of the last registration, which unregistering needs and which Create uses
// when the parent gives none.
HINSTANCE &RememberedInstance() {
  static HINSTANCE instance = nullptr;
  return instance;
}
}  // namespace

CShelf::CShelf() {
  // The angle is in tenths of a degree, so 900 turns the text by 90 degrees and it runs upwards.
  tabFont = CreateFontW(14, 0, 900, 900, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
  HDC screen = GetDC(nullptr);
  if (screen) {
    HGDIOBJ previous = tabFont ? SelectObject(screen, tabFont) : nullptr;
    TEXTMETRICW metrics{};
    // The text is turned, so its height is what a tab needs in width.
    if (GetTextMetricsW(screen, &metrics)) tabWidth = metrics.tmHeight;
    if (previous) SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
  }
  if (tabWidth <= 0) tabWidth = 14;
}

CShelf::~CShelf() {
  // Detaching comes first: later messages to a window that is still there find no object, and
  // Clear, seeing no window, sets no title.
  Detach();
  Clear();
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
  if (tabFont) DeleteObject(tabFont);
  tabFont = nullptr;
}

void CShelf::Detach() {
  // The pointer is cleared only when it is still this object's, so that another shelf's window is
  // left alone.
  if (hwnd && IsWindow(hwnd) && reinterpret_cast<CShelf *>(GetWindowLongPtrW(hwnd, 0)) == this)
    SetWindowLongPtrW(hwnd, 0, 0);
  hwnd = nullptr;
}

ATOM CShelf::RegisterShelfClass(HINSTANCE instance) {
  // A null instance means the opposite, unregistering the class.
  if (!instance) return static_cast<ATOM>(UnregisterClassW(kShelfClass, RememberedInstance()));
  RememberedInstance() = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = &CShelf::WindowProc;
  // Room for one 64-bit pointer at offset 0, where WindowProc keeps the shelf.
  wc.cbWndExtra = 8;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kShelfClass;
  return RegisterClassExW(&wc);
}

bool CShelf::Create(IUnknown *hostConnector, DWORD style, DWORD exStyle, HWND parent, const RECT *rect) {
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
  if (hostConnector &&
      FAILED(QueryHostInterface(hostConnector, IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
    drawFrame = nullptr;
  RECT r = rect ? *rect : RECT{};
  HINSTANCE instance = parent ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)) : nullptr;
  if (!instance) instance = RememberedInstance();
  CreateWindowExW(exStyle | WS_EX_CONTROLPARENT, kShelfClass, u"", style | WS_CLIPCHILDREN, r.left, r.top,
                  r.right - r.left, r.bottom - r.top, parent, nullptr, instance, this);
  // WM_NCCREATE stores the handle while CreateWindowExW runs, and WM_NCDESTROY clears it if the
  // creation fails later, so the member tells the outcome.
  return hwnd != nullptr;
}

// The header lives on the stack, so the message has to be sent, not posted. Without a window or a
// parent the answer is 0.
LRESULT CShelf::Notify(int code) {
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  if (!parent) return 0;
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), static_cast<UINT>(code)};
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// A derived class that overrides this takes the place of the parent's notification.
LRESULT CShelf::OnPageChanged() { return Notify(kShelfPageChanged); }
LRESULT CShelf::OnPageNotify() { return Notify(kShelfPageNotify); }

// ---- pages ----

const WCHAR *CShelf::PageName(int index) const {
  return index >= 0 && index < GetPageCount() ? pages[index].name.c_str() : nullptr;
}

int CShelf::PageValue(int index) const { return index >= 0 && index < GetPageCount() ? pages[index].value : 0; }

void CShelf::AddPage(const WCHAR *name, int value) {
  pages.push_back(Page{name ? name : u"", value});
  int added = GetPageCount() - 1;
  // The new page can land on the current index: with page 2 of three selected and then removed,
  // the next one added gets index 2 and needs its name in the title.
  if (hwnd && current == added) SetWindowTextW(hwnd, pages[added].name.c_str());
  if (hwnd) LayOut();
  // Without a valid selection the first page is taken, so the first page added to an empty shelf
  // selects itself.
  if (current < 0 || current >= GetPageCount()) SelectPage(0);
  PlaceContent();
}

void CShelf::SetPage(const WCHAR *name, int index, int value) {
  if (index < 0 || index >= GetPageCount()) {
    AddPage(name, value);
    return;
  }
  pages[index] = Page{name ? name : u"", value};
  if (hwnd && current == index) SetWindowTextW(hwnd, pages[index].name.c_str());
  if (hwnd) LayOut();
  if (current < 0 || current >= GetPageCount()) SelectPage(0);
  PlaceContent();
}

int CShelf::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return 0;
  pages.erase(pages.begin() + index);
  return 1;
}

void CShelf::Clear() {
  pages.clear();
  current = -1;
  leftStrip = rightStrip = topMargin = bottomMargin = 0;
  if (hwnd) SetWindowTextW(hwnd, u"");
}

RECT CShelf::GetContentRect(const RECT *rect) const {
  RECT r{};
  if (rect)
    r = *rect;
  else if (hwnd)
    GetClientRect(hwnd, &r);
  return RECT{r.left + leftStrip, r.top + topMargin, r.right - rightStrip, r.bottom - bottomMargin};
}

void CShelf::SetClientRect(const RECT *rect) {
  if (rect) client = *rect;
  if (hwnd) PlaceContent();
}

void CShelf::SetContentWindow(HWND window) {
  content = window;
  if (hwnd) PlaceContent();
}

void CShelf::LayOut() {
  int count = GetPageCount();
  // The current page has no tab. With five pages, page 1 current and a stride of 20, one tab
  // stands left and three right, so the strips are 20 and 60 wide. With no selection every tab
  // stands left.
  int before = current < 0 ? count : current;
  int after = current < 0 ? 0 : count - 1 - current;
  leftStrip = before * TabStride();
  rightStrip = (after > 0 ? after : 0) * TabStride();
  topMargin = bottomMargin = 0;
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CShelf::PlaceContent() {
  RECT r = GetContentRect();
  if (content)
    SetWindowPos(content, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOSENDCHANGING | SWP_NOZORDER);
  // Called even without a content window, because a derived shelf may place its own pages here.
  OnSize(r.right - r.left, r.bottom - r.top);
}

int CShelf::HitTest(int x) const {
  RECT inside = GetContentRect();
  RECT area{};
  if (hwnd) GetClientRect(hwnd, &area);
  int at = -1;
  if (x < inside.left)
    at = (x - area.left) / TabStride();
  else if (x >= inside.right)
    at = current + 1 + (x - inside.right) / TabStride();
  return at >= 0 && at < GetPageCount() ? at : -1;
}

void CShelf::RenewText() {
  if (hwnd && current >= 0 && current < GetPageCount()) SetWindowTextW(hwnd, pages[current].name.c_str());
}

void CShelf::SelectPage(int index) {
  // Leaving early for the current index also ends the recursion when a change handler selects the
  // same page again.
  if (index == current || index < 0 || index >= GetPageCount()) return;
  int distance = std::abs(index - current) * TabStride();
  if (hwnd && distance > 0 && IsWindowVisible(hwnd)) {
    // The slide must run before current changes, since it needs the old content rectangle. From
    // page 1 to 3 with a stride of 20, the rectangle grows by 40 to the right, over the tabs that
    // are about to change sides.
    RECT r = GetContentRect();
    bool later = index > current;
    if (later)
      r.right += distance;
    else
      r.left -= distance;
    Slide(r, distance, later);
  }
  // Noted before the switch, because a change handler may move the focus; it is given back at the
  // end.
  bool focused = content && GetFocus() == content;
  current = index;
  RenewText();
  if (hwnd) LayOut();
  // Reported after the layout, so a handler that asks for the content rectangle gets the one for
  // the new page.
  OnPageChanged();
  PlaceContent();
  if (focused) SetFocus(content);
}

// Moves a picture of the passing tabs across the content. It runs to its end before returning, so
// the thread handles no input meanwhile.
void CShelf::Slide(RECT r, int distance, bool leftwards) {
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0 || distance <= 0) return;
  if (distance > width) distance = width;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP strip = memory ? CreateCompatibleBitmap(dc, distance, height) : nullptr;
  if (strip) {
    HGDIOBJ old = SelectObject(memory, strip);
    int x = leftwards ? r.right - distance : r.left;
    BitBlt(memory, 0, 0, distance, height, dc, x, r.top, SRCCOPY);
    int step = width / 16;
    // A rectangle narrower than 16 would give a step of 0 and a loop without end.
    if (step < 1) step = 1;
    DWORD start = GetTickCount();
    for (int i = 0;; ++i) {
      x += leftwards ? -step : step;
      if (leftwards ? x < r.left : x + distance > r.right) break;
      // Drawing with SRCINVERT twice at the same place restores the pixels, so the second BitBlt
      // below wipes the strip without a saved background.
      BitBlt(dc, x, r.top, distance, height, memory, 0, 0, SRCINVERT);
      DWORD elapsed = GetTickCount() - start;
      // Shares what is left of 200 ms among the steps left: 200 / 16 = 12 ms at first, and 80 / 8
      // = 10 ms at step 8 after 120 ms. The two tests keep the subtraction from wrapping and the
      // divisor above 0.
      if (i < 16 && elapsed < 200) Sleep((200 - elapsed) / static_cast<DWORD>(16 - i));
      BitBlt(dc, x, r.top, distance, height, memory, 0, 0, SRCINVERT);
    }
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(strip);
  }
  if (memory) DeleteDC(memory);
  ReleaseDC(hwnd, dc);
}

// ---- drawing ----

void CShelf::Paint(HDC dc) {
  RECT area{};
  GetClientRect(hwnd, &area);
  bool drawn = false;
  if (drawFrame) {
    DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
    if (drawFrame->BeginDraw(&context) == S_OK) {
      DWORD key = 15;
      // The colour is preset because the result of the call below isn't checked.
      COLORREF fill = GetSysColor(COLOR_BTNFACE);
      drawFrame->GetFrameMetrics(DFM_FILLCOLOR, &key, &fill, sizeof fill);
      drawFrame->FillArea(area.left, area.top, area.right - area.left, area.bottom - area.top, fill, 255);
      drawFrame->EndDraw();
      drawn = true;
    }
  }
  // Used when there is no draw frame or it refused to begin.
  if (!drawn) FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  RECT inside = GetContentRect();
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = tabFont ? SelectObject(dc, tabFont) : nullptr;
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF light = ShadeColor(face, 10), dark = ShadeColor(face, -10);
  COLORREF text = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW), highlight = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  auto line = [&](int x, HBRUSH brush) {
    RECT l{x, inside.top, x + 1, inside.bottom};
    FillRect(dc, &l, brush);
  };
  int count = GetPageCount();
  // The same split as in LayOut; the two must agree, or the tabs are drawn outside their strips.
  int before = current < 0 ? count : current;
  int x = area.left;
  for (int i = 0; i < before; ++i, x += TabStride()) {
    RECT tab{x, inside.top, x + TabStride(), inside.bottom};
    FillHorizontalGradientRect(dc, &tab, &tab, light, dark);
    // The text starts near the bottom edge because it runs upwards.
    TextOutW(dc, x, area.bottom - 2, pages[i].name.c_str(), static_cast<int>(pages[i].name.size()));
    line(tab.right - 2, shadow);
    line(tab.right - 1, highlight);
  }
  // Two columns are left free for the shadow and highlight lines, which stand to the left of a
  // right-hand tab.
  x = inside.right + 2;
  // With no selection the first loop has already drawn every tab, so this one is skipped.
  for (int i = current + 1; current >= 0 && i < count; ++i, x += TabStride()) {
    RECT tab{x, inside.top, x + TabStride(), inside.bottom};
    FillHorizontalGradientRect(dc, &tab, &tab, light, dark);
    line(tab.left - 2, shadow);
    line(tab.left - 1, highlight);
    TextOutW(dc, x, area.bottom - 2, pages[i].name.c_str(), static_cast<int>(pages[i].name.size()));
  }
  // The device context belongs to the caller, so its text colour and font are put back.
  SetTextColor(dc, text);
  if (oldFont) SelectObject(dc, oldFont);
}

// ---- the window ----

LRESULT CALLBACK CShelf::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *shelf = reinterpret_cast<CShelf *>(GetWindowLongPtrW(window, 0));
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    shelf = create ? static_cast<CShelf *>(create->lpCreateParams) : nullptr;
    // A window created without a shelf in its create parameter gets one of its own, which
    // WM_NCDESTROY deletes.
    bool own = !shelf;
    if (own) shelf = new CShelf;
    shelf->ownedByWindow = own;
    shelf->hwnd = window;
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(shelf));
    return 1;
  }
  // Messages can arrive before WM_NCCREATE or after the shelf has let go of the window; they get
  // the default handling.
  if (!shelf) return DefWindowProcW(window, message, wParam, lParam);
  return shelf->Route(message, wParam, lParam);
}

LRESULT CShelf::Route(UINT message, WPARAM wParam, LPARAM lParam) {
  // A local copy, because WM_NCDESTROY clears the member and may delete the object before the
  // handle is last used.
  HWND window = hwnd;
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_DESTROY:
      OnDestroy();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY: {
      SetWindowLongPtrW(window, 0, 0);
      if (drawFrame) drawFrame->Release();
      drawFrame = nullptr;
      hwnd = nullptr;
      // After this no member may be touched; the call below uses only locals.
      if (ownedByWindow) delete this;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_SIZE: {
      LayOut();
      GetClientRect(window, &client);
      PlaceContent();
      // PlaceContent has already called OnSize with the content's size; this call passes the size
      // of the whole client area.
      OnSize(client.right - client.left, client.bottom - client.top);
      return 0;
    }
    case WM_SETFOCUS:
      if (content) {
        Notify(NM_SETFOCUS);
        SetFocus(content);
      }
      return 0;
    case WM_SETTEXT: {
      const WCHAR *given = reinterpret_cast<const WCHAR *>(lParam);
      std::u16string text = given ? given : u"";
      std::u16string name = current >= 0 && current < GetPageCount() ? pages[current].name : std::u16string();
      // RenewText sends the page name itself, which passes unchanged. Any other text goes behind
      // the name: "Open" on page "Filters" becomes "Filters - Open", and an empty text leaves
      // "Filters".
      if (text == name) return DefWindowProcW(window, message, wParam, lParam);
      std::u16string combined = name;
      if (!name.empty() && !text.empty()) combined += u" - ";
      combined += text;
      return DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(combined.c_str()));
    }
    case WM_PAINT: {
      // The background (WM_ERASEBKGND) is the whole drawing; the paint pass also takes the
      // frame's pending paint, which validating the client area alone would leave.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      Paint(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_MOUSEACTIVATE: {
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      // While no window of the thread is active, the click only activates and is then dropped, so
      // it doesn't also switch the page.
      return GetActiveWindow() ? result : MA_ACTIVATEANDEAT;
    }
    case WM_GETMINMAXINFO: {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      SIZE least{0, 0}, most{-1, -1};
      if (!GetMinSize(&least, &most)) least = SIZE{0, 0};
      RECT outer{}, inside = GetContentRect();
      GetWindowRect(window, &outer);
      if (info) {
        // Adds what the borders and strips take to the least content size: an outer width of 420
        // around a content of 320, with a least width of 200, gives 300.
        info->ptMinTrackSize.x = (outer.right - outer.left) - (inside.right - inside.left) + least.cx;
        info->ptMinTrackSize.y = (outer.bottom - outer.top) - (inside.bottom - inside.top) + least.cy;
      }
      return 0;
    }
    case WM_GETDLGCODE:
      // Keeps a dialog from taking keys such as Tab and the arrows for its own navigation.
      return DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN: {
      // The cast keeps the sign, since a mouse position can be negative.
      int at = HitTest(static_cast<short>(LOWORD(lParam)));
      if (at >= 0) SelectPage(at);
      return 0;
    }
    case WM_MOUSEMOVE:
      HitTest(static_cast<short>(LOWORD(lParam)));
      return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_PARENTNOTIFY: {
      HWND parent = GetParent(window);
      // Controls inside the shelf thus report to the shelf's parent, and its answer goes back to
      // them.
      return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
    }
    default:
      // Private and registered messages are passed up in the same way; the system's own stay with
      // the default procedure.
      if (message >= WM_USER) {
        HWND parent = GetParent(window);
        return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
