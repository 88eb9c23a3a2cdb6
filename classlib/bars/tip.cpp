// The tip window: a topmost popup with a gradient face, the text in the status font, a
// rounded region and a shadow that follows it.
#include <win32/gdi.h>
#include <win32/sysmetrics.h>
#include <win32/user.h>
#include "bars/shadow.h"
#include "objects/metricsfont.h"
#include "windows/winhelpers.h"

// Shows a short text in a popup that takes no activation and no mouse hits. Show stores the text,
// has ComputeRect measure it and fit it to the monitor, creates the window on first use or moves
// the existing one, and repaints. Measuring and painting must use the same font, format and
// margins, or the text no longer fits its box. RouteMessage passes messages to the shadow before
// the tip's own handlers see them, and Destroy takes down window and shadow together; a later Show
// builds a new window.
MessageMap CSimpleTip::map_{};
MessageMapEntry CSimpleTip::entries_[7] = {
    MapEntry(WM_ERASEBKGND, &CSimpleTip::OnEraseBackground),
    MapEntry(WM_PAINT, &CSimpleTip::OnPaint),
    MapEntry(WM_NCACTIVATE, &bWnd::SetResultZero),
    MapEntry(WM_WINDOWPOSCHANGING, &CSimpleTip::OnPosChanging),
    MapEntry(WM_NCHITTEST, &CSimpleTip::OnHitTest),
    MapEntry(WM_CREATE, &CSimpleTip::OnCreate),
    MapEntry(WM_SIZE, &bWnd::NoOp),
};

// The LOGFONT is filled with Arial, 14 high, before ReadWindowMetricsFont gets it. If that call
// fails, font stays null, and measuring and painting both fall back to the device context's
// default font.
CSimpleTip::CSimpleTip() {
  LinkMessageMap(map_, entries_);
  shadow.extension = SIZE{4, 4};
  shadow.offset = SIZE{2, 2};
  shadow.opacity = 128;
  LOGFONTW logFont{};
  logFont.lfHeight = 14;
  const char16_t arial[] = u"Arial";
  for (size_t i = 0; i < sizeof(arial) / sizeof(arial[0]); ++i) logFont.lfFaceName[i] = arial[i];
  if (ReadWindowMetricsFont(1, &logFont)) font = CreateFontIndirectW(&logFont);
}

// The window goes before the font it paints with.
CSimpleTip::~CSimpleTip() {
  Destroy();
  if (font) DeleteObject(font);
}

const MessageMap *CSimpleTip::GetMessageMap() { return &map_; }

void CSimpleTip::Destroy() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  shadow.Destroy();
}

// Starts from a 256 by 16 box, which is also the size an empty or null text keeps, and lets
// DT_CALCRECT replace it with the text's real extent. The margins are added afterwards, because
// OnPaint takes them off again before drawing.
RECT CSimpleTip::ComputeRect(int x, int y, const WCHAR *given) {
  RECT rect{x, y, x + 256, y + 16};
  if (given && *given) {
    HDC dc = GetDC(nullptr);
    if (dc) {
      HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
      DrawTextW(dc, given, -1, &rect, format | DT_CALCRECT);
      if (old) SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
    }
  }
  rect.right += margins.left + margins.right;
  rect.bottom += margins.top + margins.bottom;
  // Into the work area of the monitor that holds the tip's centre.
  RECT work{};
  if (GetMonitorWorkArea(&work, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2) &&
      work.right > work.left && work.bottom > work.top) {
    // One shift at most is made per axis, and the size is kept. With a work area of 0 to 1920, a
    // tip from 1800 to 1950 moves left by 30 and ends at 1770 to 1920.
    if (rect.left < work.left)
      OffsetRect(&rect, work.left - rect.left, 0);
    else if (rect.right > work.right)
      OffsetRect(&rect, work.right - rect.right, 0);
    if (rect.top < work.top)
      OffsetRect(&rect, 0, work.top - rect.top);
    else if (rect.bottom > work.bottom)
      OffsetRect(&rect, 0, work.bottom - rect.bottom);
  }
  return rect;
}

void CSimpleTip::Show(HWND owner, int x, int y, const WCHAR *given) {
  asked = POINT{x, y};
  text = given ? given : u"";
  const RECT rect = ComputeRect(x, y, text.c_str());
  // The handle can be stale when the window was destroyed from outside, for example along with its
  // owner, so it is tested with IsWindow and cleared before a new window is made. If creation
  // fails, the text stays stored but nothing is shown.
  if (!hwnd || !IsWindow(hwnd)) {
    hwnd = nullptr;
    if (!Create(WS_POPUP, owner, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, 0, nullptr))
      return;
  }
  SetWindowTextW(hwnd, text.c_str());
  SetWindowPos(hwnd, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Tells whether the tip is really on screen, since Show itself gives no result.
int CSimpleTip::ShowAt(HWND owner, int x, int y, const WCHAR *given) {
  Show(owner, x, y, given);
  return hwnd && IsWindowVisible(hwnd) ? 1 : 0;
}

void CSimpleTip::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  shadow.OnOwnerMessage(hwnd, message, *wParam, *lParam);
  bWnd::RouteMessage(message, wParam, lParam);
}

// After a successful SetWindowRgn the system owns the region, so it is deleted here only on
// failure. The extra 1 in width and height makes up for the right and bottom edge a region leaves
// out. A corner of zero leaves the window rectangular.
void CSimpleTip::MakeRegion() {
  if (!hwnd || corner.cx <= 0 || corner.cy <= 0) return;
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  HRGN region = CreateRoundRectRgn(0, 0, rect.right - rect.left + 1, rect.bottom - rect.top + 1, corner.cx, corner.cy);
  if (region && !SetWindowRgn(hwnd, region, TRUE)) DeleteObject(region);
}

void CSimpleTip::OnCreate(WPARAM *, LPARAM *) { MakeRegion(); }

void CSimpleTip::OnPosChanging(WPARAM *, LPARAM *lParam) {
  auto *position = reinterpret_cast<WINDOWPOS *>(*lParam);
  if (!position) return;
  // A move changes neither z-order nor activation, even when the caller passes HWND_TOPMOST; the
  // topmost place comes from the style given at creation.
  position->flags |= SWP_NOZORDER | SWP_NOACTIVATE;
  if (!(position->flags & SWP_NOSIZE)) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // The region does not follow a resize by itself, so it is rebuilt for the size about to be
    // set. A pure move skips this.
    if (rect.right - rect.left != position->cx || rect.bottom - rect.top != position->cy) {
      if (corner.cx > 0 && corner.cy > 0) {
        HRGN region = CreateRoundRectRgn(0, 0, position->cx + 1, position->cy + 1, corner.cx, corner.cy);
        if (region && !SetWindowRgn(hwnd, region, TRUE)) DeleteObject(region);
      }
    }
  }
}

// HTTRANSPARENT hands mouse input to the window underneath, so a tip under the cursor does not
// take the mouse from its owner.
void CSimpleTip::OnHitTest(WPARAM *, LPARAM *) { SetResult(HTTRANSPARENT); }

void CSimpleTip::OnEraseBackground(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  RECT client{};
  GetClientRect(hwnd, &client);
  const COLORREF back = GetSysColor(COLOR_INFOBK);
  if (dc) FillVerticalGradientRect(dc, &client, &client, ShadeColor(back, 10), ShadeColor(back, -10));
  // Result 1 tells Windows that the background is done, so it does not erase over the gradient.
  SetResult(1);
}

void CSimpleTip::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    client.left += margins.left;
    client.top += margins.top;
    client.right -= margins.right;
    client.bottom -= margins.bottom;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextW(dc, text.c_str(), -1, &client, format);
    if (old) SelectObject(dc, old);
  }
  EndPaint(hwnd, &paint);
}
