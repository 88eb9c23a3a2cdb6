// Non-client geometry with Windows 10's classic values at 96 DPI (see sysmetrics.cpp):
// a sizing frame is SM_CXFRAME + SM_CXPADDEDBORDER wide, a dialog frame SM_CXDLGFRAME.
#include "user/window/nonclient.h"

#include <algorithm>

#include "user/core/state.h"
#include <win32/sysmetrics.h>

namespace qv::user {
namespace {

// Style bits and a window rectangle are turned into the rectangles of the frame, caption, buttons,
// menu, scroll bars and client area. LayoutNc peels these parts off from the outside in, and what
// remains is the client. HitTestNc tests a point against that layout, so both need the same
// coordinates. AdjustWindowRectEx uses the layout in reverse to grow a client rectangle into a
// window rectangle.
int Border(DWORD style, DWORD exStyle) {
  int b = 0;
  if (style & WS_THICKFRAME)
    b = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    b = GetSystemMetrics(SM_CXBORDER);
  // The edge styles add to whichever frame was chosen above, so a window can have both.
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
  return b;
}

// Right and bottom are exclusive, so an empty rectangle holds no point. HitTestNc relies on this
// for parts that a layout leaves at zero.
bool In(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

RECT NcFrameRect(const RECT &inset, const RECT &window) {
  RECT r{window.left + inset.left, window.top + inset.top, window.right - inset.right, window.bottom - inset.bottom};
  // Insets wider than the window give an empty rectangle instead of an inverted one: width 10 with
  // 8 on each side gives left 8 and right 2, which becomes 8.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

RECT NcFrameRect(HWND hwnd, const RECT &window) {
  Guard g(Lock());
  Window *w = Get(hwnd);
  return w ? NcFrameRect(w->ncInset, window) : window;
}

NcLayout LayoutNc(DWORD style, DWORD exStyle, const RECT &window, bool hasMenu) {
  NcLayout l;
  l.border = Border(style, exStyle);
  l.thick = style & WS_THICKFRAME;
  RECT inner{window.left + l.border, window.top + l.border, window.right - l.border, window.bottom - l.border};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain border has
  // no caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int h = GetSystemMetrics(exStyle & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
    l.caption = {inner.left, inner.top, inner.right, inner.top + h};
    inner.top += h;
    int button = h - 1;
    RECT slot{l.caption.right - button, l.caption.top, l.caption.right, l.caption.top + button};
    if (style & WS_SYSMENU) {
      l.closeButton = slot;
      if (!(exStyle & WS_EX_TOOLWINDOW)) l.sysIcon = {l.caption.left, l.caption.top, l.caption.left + button, slot.bottom};
      // Either style reserves both slots; HitTestNc checks the style of each button before
      // reporting it.
      if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
        // The slot steps left by one button. With a caption ending at 300 and 22-pixel buttons,
        // close takes 278 to 300, maximize 256 to 278 and minimize 234 to 256.
        OffsetRect(&slot, -button, 0);
        l.maxButton = slot;
        OffsetRect(&slot, -button, 0);
        l.minButton = slot;
      }
    }
  }
  if (hasMenu && !(style & WS_CHILD)) {
    int h = GetSystemMetrics(SM_CYMENU);
    l.menu = {inner.left, inner.top, inner.right, inner.top + h};
    inner.top += h;
  }
  inner.bottom = std::max(inner.bottom, inner.top);
  inner.right = std::max(inner.right, inner.left);
  int bar = GetSystemMetrics(SM_CXVSCROLL);
  // A bar that does not fit in the remaining space is left out, and its rectangle stays empty.
  bool v = (style & WS_VSCROLL) && inner.right - inner.left >= bar;
  bool h = (style & WS_HSCROLL) && inner.bottom - inner.top >= bar;
  bool left = exStyle & WS_EX_LEFTSCROLLBAR;
  if (v) {
    l.vscroll = left ? RECT{inner.left, inner.top, inner.left + bar, inner.bottom}
                     : RECT{inner.right - bar, inner.top, inner.right, inner.bottom};
    (left ? inner.left : inner.right) += left ? bar : -bar;
  }
  if (h) {
    l.hscroll = {inner.left, inner.bottom - bar, inner.right, inner.bottom};
    inner.bottom -= bar;
    // The vertical bar was laid out at full height, so it is cut here to leave the corner where
    // the two bars meet to the grip.
    if (v) l.vscroll.bottom = inner.bottom;
  }
  if (v && h) l.grip = {l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom};
  l.client = inner;
  return l;
}

LRESULT HitTestNc(const NcLayout &l, DWORD style, const RECT &w, POINT p) {
  if (!In(w, p)) return HTNOWHERE;
  // A minimized window answers as caption everywhere, whatever its layout says.
  if (style & WS_MINIMIZE) return HTCAPTION;
  if (In(l.client, p)) return HTCLIENT;
  if (l.thick) {
    // Corners reach along the edges beyond the frame's thickness. With a border of 8 and a caption
    // of 23, a point on the top border 20 pixels from the left is within 31 and gives HTTOPLEFT,
    // not HTTOP.
    int corner = GetSystemMetrics(SM_CYCAPTION) + l.border;
    bool left = p.x < w.left + l.border, right = p.x >= w.right - l.border;
    bool top = p.y < w.top + l.border, bottom = p.y >= w.bottom - l.border;
    bool nearLeft = p.x < w.left + corner, nearRight = p.x >= w.right - corner;
    bool nearTop = p.y < w.top + corner, nearBottom = p.y >= w.bottom - corner;
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // The caption comes after the sizing frame, and its buttons before the plain caption answer,
  // which would otherwise hide them.
  if (In(l.caption, p)) {
    if (In(l.closeButton, p)) return HTCLOSE;
    if ((style & WS_MAXIMIZEBOX) && In(l.maxButton, p)) return HTMAXBUTTON;
    if ((style & WS_MINIMIZEBOX) && In(l.minButton, p)) return HTMINBUTTON;
    if (In(l.sysIcon, p)) return HTSYSMENU;
    return HTCAPTION;
  }
  if (In(l.menu, p)) return HTMENU;
  if (In(l.grip, p)) return l.thick ? HTGROWBOX : HTNOWHERE;
  if (In(l.vscroll, p)) return HTVSCROLL;
  if (In(l.hscroll, p)) return HTHSCROLL;
  return HTBORDER;
}

}  // namespace qv::user

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The layout of a large window tells how far the client is inset on each side.
  RECT probe{0, 0, 10000, 10000};
  // Scroll bars are masked out because AdjustWindowRectEx does not make room for them.
  auto l = qv::user::LayoutNc(style & ~(WS_VSCROLL | WS_HSCROLL | WS_MINIMIZE), exStyle, probe, menu);
  // A border of 1 leaves a probe client of 1 to 9999, so a rectangle 0,0,100,50 grows to
  // -1,-1,101,51.
  rect->left -= l.client.left;
  rect->top -= l.client.top;
  rect->right += probe.right - l.client.right;
  rect->bottom += probe.bottom - l.client.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }
