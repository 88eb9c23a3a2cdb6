// Device contexts of windows: every top-level window draws into its own surface; a window's
// DC is a surface DC whose origin is the window's place in it and whose visible part is the
// window's area clipped by its ancestors (and its children and siblings when the styles say).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "gdi/surface.h"
#include "gdi/surface_dc.h"
#include "user/backend/backend.h"
#include "user/input/cursors.h"
#include "user/menu/hooks.h"
#include "user/paint/paint.h"
#include "user/window/nonclient.h"
#include "user/window/scrolltrack.h"
#include <win32/error.h>
#include <win32/gdi.h>
#include <win32/icon.h>
#include <win32/userinput.h>
#include <win32/sysmetrics.h>

namespace qv::user {
namespace {

// Keeps one pixel surface per top-level window and builds window DCs as shifted, clipped views
// onto it. MakeDC finds the top-level window, brings its surface to the current size, works out
// the visible rectangles and records the new DC with its window and bounds. Releasing the DC
// removes that record, deletes the DC and presents the recorded bounds on the display. The surface
// and DC tables are shared between threads and used under Lock(). Frame painting, printing of the
// frame and window scrolling draw through the same path.
struct SurfaceSlot {
  std::shared_ptr<gdi::Surface> surface;
};

// A DC handed out by GetDC or BeginPaint: its window and the part of the top-level
// window's surface it may draw on (what the display is given when it is released).
struct HandedDC {
  HWND hwnd = nullptr;
  RECT bounds{};
};

struct Surfaces {
  std::map<HWND, SurfaceSlot> byWindow;
  std::map<HDC, HandedDC> dcs;
};

Surfaces &All() {
  // Allocated once and not freed, so the tables remain usable while static objects are destroyed
  // at exit.
  static auto *all = new Surfaces;
  return *all;
}

// The top-level window's surface at its current size; pixels that still fit are kept (lock held).
std::shared_ptr<gdi::Surface> SurfaceOf(HWND top) {
  Window *w = Get(top);
  if (!w) return nullptr;
  // At least one pixel each way, so a window with an empty rectangle still gets a surface.
  int width = std::max<int>(w->window.right - w->window.left, 1);
  int height = std::max<int>(w->window.bottom - w->window.top, 1);
  auto &slot = All().byWindow[top];
  if (slot.surface && gdi::SurfaceWidth(*slot.surface) == width && gdi::SurfaceHeight(*slot.surface) == height)
    return slot.surface;
  // The backend is asked for the pixels first; if it supplies none, a plain surface takes their
  // place.
  auto fresh = backend::Current().CreateSurfacePixels(top, width, height);
  if (!fresh) fresh = gdi::CreateSurface(width, height);
  if (fresh && slot.surface) {
    // Copies the overlap of the old and new sizes. Going from 200x100 to 150x300 keeps 100 rows of
    // 150 pixels.
    int cw = std::min(width, gdi::SurfaceWidth(*slot.surface)), ch = std::min(height, gdi::SurfaceHeight(*slot.surface));
    for (int y = 0; y < ch; ++y)
      std::copy_n(gdi::SurfaceRow(*slot.surface, y), cw, gdi::SurfaceRow(*fresh, y));
  }
  slot.surface = fresh;
  return fresh;
}

// Climbs the parent chain to the window that owns the surface. The result is null when a parent on
// the way no longer resolves.
HWND TopOf(const Window *w) {
  const Window *cur = w;
  while (cur && cur->parent && !IsTopLevel(cur)) cur = Get(cur->parent);
  return cur ? cur->handle : nullptr;
}

// What of `area` (screen coordinates) the window may draw on (lock held).
UpdateArea VisiblePart(const Window *w, const RECT &area, bool clipChildren) {
  UpdateArea visible;
  RECT limit = area;
  // Clips to the client area of each ancestor, up to and including the top-level window; a
  // top-level window itself skips the loop. An area spanning 0 to 300 in a parent whose client
  // spans 50 to 200 shrinks to 50 to 200. Once nothing is left, the empty area is returned.
  for (const Window *up = w; up && up->parent && !IsTopLevel(up);) {
    const Window *parent = Get(up->parent);
    if (!parent) break;
    if (!RectIntersect(limit, limit, ScreenClientRect(parent))) return visible;
    up = parent;
  }
  visible.Add(limit);
  if (clipChildren) {
    // Direct children are enough, since deeper windows can't draw outside their parent's client
    // area.
    for (HWND h : w->children) {
      Window *c = Get(h);
      if (c && (c->style & WS_VISIBLE)) visible.Subtract(ScreenWindowRect(c));
    }
  }
  if (w->style & WS_CLIPSIBLINGS) {
    if (Window *parent = Get(w->parent); parent && !IsTopLevel(w)) {
      for (HWND h : parent->children) {
        // Siblings listed before this window lie above it and cut into it. Stopping at its own
        // entry leaves out those behind it.
        if (h == w->handle) break;
        Window *s = Get(h);
        if (s && (s->style & WS_VISIBLE)) visible.Subtract(ScreenWindowRect(s));
      }
    }
  }
  return visible;
}

std::u16string TextOf(HWND hwnd) {
  Guard g(Lock());
  Window *w = Get(hwnd);
  return w ? w->text : std::u16string();
}

HDC MakeDC(HWND hwnd, bool whole, const UpdateArea *clientArea, bool clipChildren) {
  static std::once_flag once;
  // Registers TextOf once per process, ahead of the first DC, so that gdi can ask for a window's
  // text.
  std::call_once(once, [] { gdi::SetWindowTextSource(TextOf); });
  Guard g(Lock());
  Window *w = GetChecked(hwnd);
  if (!w) return nullptr;
  HWND top = TopOf(w);
  Window *t = Get(top);
  auto surface = SurfaceOf(top);
  if (!t || !surface) return nullptr;
  RECT topScreen = ScreenWindowRect(t);
  // This rectangle decides both what may be drawn on and where the DC's origin lies: the outer
  // window for frame drawing, the client area otherwise.
  RECT own = whole ? ScreenWindowRect(w) : ScreenClientRect(w);
  UpdateArea visible = VisiblePart(w, own, clipChildren && (w->style & WS_CLIPCHILDREN));
  if (clientArea) {
    // The requested area is in client coordinates and the visible part in screen coordinates, so
    // the former is shifted before the two are intersected.
    POINT o = ClientOrigin(w);
    UpdateArea wanted;
    for (RECT r : clientArea->Rects()) {
      OffsetRect(&r, o.x, o.y);
      wanted.Add(r);
    }
    UpdateArea both;
    // Intersects the two areas pair by pair. Visible 0 to 100 and wanted 50 to 150 leave 50 to
    // 100.
    for (const RECT &a : visible.Rects())
      for (const RECT &b : wanted.Rects()) {
        RECT c;
        if (RectIntersect(c, a, b)) both.Add(c);
      }
    visible = both;
  }
  std::vector<RECT> rects;
  RECT bounds{};
  // Screen coordinates become surface coordinates: with the top-level window at (300,200), a
  // corner at (350,260) moves to (50,60). UnionRect ignores an empty rectangle, so the bounds
  // start from the first real one.
  for (RECT r : visible.Rects()) {
    OffsetRect(&r, -topScreen.left, -topScreen.top);
    rects.push_back(r);
    UnionRect(&bounds, &bounds, &r);
  }
  // DC point (0,0) falls on the top left corner of the window or of its client area, wherever that
  // lies in the surface.
  POINT origin{own.left - topScreen.left, own.top - topScreen.top};
  HDC dc = gdi::CreateSurfaceDC(surface, origin, &rects);
  if (dc) All().dcs[dc] = {hwnd, bounds};
  return dc;
}

// Shows `part` (top-level window coordinates) of the window's surface on the display.
void Present(HWND hwnd, const RECT &part) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  // The part is empty when nothing of the window was visible, or when the released DC had no
  // record.
  if (!top || IsRectEmpty(&part)) return;
  backend::Current().Present(top, part);
}

}  // namespace

// Arrows and thumb of a scroll bar, in `area` of the DC; disabled arrows are drawn inactive,
// and a disabled bar or one with an empty range shows no thumb.
void PaintScrollBar(HWND hwnd, int bar, HDC dc, const RECT &area) {
  ScrollGeometry g;
  if (!ScrollBarGeometry(hwnd, bar, g)) return;
  bool vertical = g.vertical;
  // Arrow size and thumb offsets are measured along the bar from its start. For a vertical bar
  // with top 20, arrow 17 and thumb 30 to 50, the upper arrow covers 20 to 37 and the thumb 50 to
  // 70.
  RECT first = area, second = area, thumb = area;
  if (vertical) {
    first.bottom = first.top + g.arrow;
    second.top = second.bottom - g.arrow;
    thumb.top = area.top + g.thumbStart;
    thumb.bottom = area.top + g.thumbEnd;
  } else {
    first.right = first.left + g.arrow;
    second.left = second.right - g.arrow;
    thumb.left = area.left + g.thumbStart;
    thumb.right = area.left + g.thumbEnd;
  }
  UINT arrows = BarArrows(hwnd, bar);
  bool enabled = IsWindowEnabled(hwnd);
  UINT firstOff = (!enabled || (arrows & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0;
  UINT secondOff = (!enabled || (arrows & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0;
  DrawFrameControl(dc, &first, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | firstOff);
  DrawFrameControl(dc, &second, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | secondOff);
  // The thumb goes away only when both arrows are disabled; with a single one disabled it stays.
  if (!enabled || arrows == ESB_DISABLE_BOTH || !BarHasRange(hwnd, bar)) return;
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

HDC AcquirePaintDC(HWND hwnd, const UpdateArea *area) { return MakeDC(hwnd, false, area, true); }

void ReleasePaintDC(HWND hwnd, HDC dc) {
  if (!dc) return;
  RECT drawn{};
  {
    // The bounds are copied out and the record removed under the lock, which is released before
    // the backend is called. A DC without a record is still deleted, but presents nothing.
    Guard g(Lock());
    if (auto it = All().dcs.find(dc); it != All().dcs.end()) {
      drawn = it->second.bounds;
      All().dcs.erase(it);
    }
  }
  DeleteDC(dc);
  Present(hwnd, drawn);
}

bool GetRgnBoxForUpdate(HRGN region, RECT *box) { return GetRgnBox(region, box) != ERROR; }

LRESULT EraseBackground(HWND hwnd, HDC dc) {
  auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
  // Zero reports that nothing was erased, which BeginPaint passes on to the painter through
  // fErase.
  if (!brush) return 0;
  // A class background may be a system colour index plus one instead of a brush handle.
  // COLOR_WINDOW is 5, so it is stored as 6 and the subtraction gives 5 back.
  if (reinterpret_cast<UINT_PTR>(brush) <= COLOR_MENUBAR + 1)
    brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<UINT_PTR>(brush)) - 1);
  if (!dc) return 1;
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, brush);
  return 1;
}

// Draws the frame from the outside in, with (0,0) at the window's outer corner. LayoutNc decides
// which parts exist, and an empty rectangle means the part is skipped.
void PaintNonClient(HWND hwnd, HRGN) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  RECT window;
  GetWindowRect(hwnd, &window);
  OffsetRect(&window, -window.left, -window.top);
  window = NcFrameRect(hwnd, window);
  NcLayout l = LayoutNc(style, exStyle, window, !(style & WS_CHILD) && GetMenu(hwnd));
  // A window without border, caption or scroll bars leaves before a DC is made, so nothing is
  // presented for it.
  if (l.border == 0 && IsRectEmpty(&l.caption) && IsRectEmpty(&l.vscroll) && IsRectEmpty(&l.hscroll)) return;
  HDC dc = MakeDC(hwnd, true, nullptr, false);
  if (!dc) return;
  // Cuts the client area out of the clip, so the fills and edges below can't overwrite what the
  // window has drawn there.
  ExcludeClipRect(dc, l.client.left, l.client.top, l.client.right, l.client.bottom);
  RECT r = window;
  if (style & WS_THICKFRAME) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // What remains of the border after the raised edge (2) and the room for the inner edge drawn
    // last (2 for a client edge, 1 for a static one). A border of 8 with WS_EX_CLIENTEDGE leaves 8
    // - 2 - 2 = 4 one-pixel rings.
    int rest = l.border - 2 - ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) - ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    for (int i = 0; i < rest; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      InflateRect(&r, -1, -1);
    }
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    InflateRect(&r, -1, -1);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (!IsRectEmpty(&l.caption)) {
    bool active = GetActiveWindow() == hwnd;
    RECT caption = l.caption;
    caption.bottom -= 1;
    DrawCaption(hwnd, dc, &caption, (active ? DC_ACTIVE : 0) | DC_TEXT | DC_GRADIENT | ((style & WS_SYSMENU) ? DC_ICON : 0));
    UINT inactive = 0;
    if (!IsRectEmpty(&l.closeButton)) {
      RECT b = l.closeButton;
      InflateRect(&b, -2, -2);
      DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONCLOSE | inactive);
    }
    if (!IsRectEmpty(&l.maxButton)) {
      RECT b = l.maxButton;
      InflateRect(&b, -2, -2);
      // The layout can reserve a button whose style bit is missing; it is then drawn inactive
      // instead of being left out. The minimize button below follows the same rule.
      DrawFrameControl(dc, &b, DFC_CAPTION, ((style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                                               ((style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
    }
    if (!IsRectEmpty(&l.minButton)) {
      RECT b = l.minButton;
      InflateRect(&b, -2, -2);
      DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONMIN | ((style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
    }
  }
  if (!IsRectEmpty(&l.menu)) menu::PaintBar(hwnd, dc, l.menu);
  for (int bar : {SB_VERT, SB_HORZ}) {
    RECT area = bar == SB_VERT ? l.vscroll : l.hscroll;
    if (IsRectEmpty(&area)) continue;
    // The trough is filled first, since PaintScrollBar draws only the arrows and the thumb over
    // it.
    FillRect(dc, &area, GetSysColorBrush(COLOR_SCROLLBAR));
    PaintScrollBar(hwnd, bar, dc, area);
  }
  if (!IsRectEmpty(&l.grip)) FillRect(dc, &l.grip, GetSysColorBrush(COLOR_BTNFACE));
  if (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) {
    RECT edge = l.client;
    // The same edge widths that the thick border calculation above left free.
    int inset = (exStyle & WS_EX_CLIENTEDGE) ? 2 : 1;
    InflateRect(&edge, inset, inset);
    if (!IsRectEmpty(&l.vscroll)) edge.right = l.vscroll.right;
    if (!IsRectEmpty(&l.hscroll)) edge.bottom = l.hscroll.bottom;
    DrawEdge(dc, &edge, (exStyle & WS_EX_CLIENTEDGE) ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
  }
  ReleasePaintDC(hwnd, dc);
}

// Prints into a DC supplied by the caller, from back to front: frame, background, client content,
// then children. The window's outer corner lands on the DC's origin when the frame is included,
// and the client corner does otherwise.
void PrintWindowTo(HWND hwnd, HDC dc, DWORD flags) {
  if (!dc) return;
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return;
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT clientAt{0, 0};
  ClientToScreen(hwnd, &clientAt);
  POINT offset{clientAt.x - window.left, clientAt.y - window.top};
  if (flags & PRF_NONCLIENT) {
    // The frame is drawn into the window's own surface; copy it from there.
    HDC own = MakeDC(hwnd, true, nullptr, false);
    if (own) {
      PaintNonClient(hwnd, nullptr);
      // Copies the whole window rectangle, client pixels included; the erase and print messages
      // below then draw over that part.
      BitBlt(dc, 0, 0, window.right - window.left, window.bottom - window.top, own, 0, 0, SRCCOPY);
      ReleasePaintDC(hwnd, own);
    }
  }
  POINT old;
  // Moves the origin to the client corner when the frame was printed. A window at (100,100) whose
  // client starts at (108,131) shifts by (8,31). The former origin is kept in `old` for the end.
  OffsetViewportOrgEx(dc, (flags & PRF_NONCLIENT) ? offset.x : 0, (flags & PRF_NONCLIENT) ? offset.y : 0, &old);
  if (flags & PRF_ERASEBKGND) SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  if (flags & PRF_CLIENT) SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(flags));
  if (flags & PRF_CHILDREN) {
    std::vector<HWND> children;
    // GetWindow goes from the topmost child down; inserting at the front reverses that, so upper
    // children are printed over lower ones.
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.insert(children.begin(), c);
    for (HWND c : children) {
      if (!IsWindowVisible(c)) continue;
      RECT r;
      GetWindowRect(c, &r);
      int saved = SaveDC(dc);
      // Places the child's outer corner relative to this client area: a child at (128,151) with
      // the client at (108,131) goes to (20,20). PRF_NONCLIENT is added for children because their
      // own frame offset depends on it. Saving and restoring keeps one child's shift from reaching
      // the next.
      OffsetViewportOrgEx(dc, r.left - clientAt.x, r.top - clientAt.y, nullptr);
      SendMessageW(c, WM_PRINT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(flags | PRF_NONCLIENT));
      RestoreDC(dc, saved);
    }
  }
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

LRESULT ControlColor(HWND, HDC dc, UINT message) {
  int back = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
             : message == WM_CTLCOLORSCROLLBAR                          ? COLOR_SCROLLBAR
                                                                        : COLOR_3DFACE;
  if (dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Scroll bars get a text background different from their brush; the other controls use one
    // colour for both.
    SetBkColor(dc, GetSysColor(back == COLOR_SCROLLBAR ? COLOR_3DHILIGHT : back));
  }
  return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

HCURSOR SystemCursor(LPCWSTR id) { return LoadCursorW(nullptr, id); }

void ScrollPixels(HWND hwnd, const RECT &area, int dx, int dy) {
  // Made without clipping children, so their pixels move along with the rest.
  HDC dc = MakeDC(hwnd, false, nullptr, false);
  if (!dc) return;
  RECT source = area;
  // Source and clip are the same area, so pixels pushed past its edge are lost. No update area is
  // requested, and the uncovered strip keeps its old pixels until it is painted again.
  ScrollDC(dc, dx, dy, &source, &area, nullptr, nullptr);
  ReleasePaintDC(hwnd, dc);
}

void SetUpdateRegion(HRGN region, const UpdateArea &area) {
  // Empties the region first, so its former content is gone and an empty area gives an empty
  // region.
  SetRectRgn(region, 0, 0, 0, 0);
  for (const RECT &r : area.Rects()) {
    HRGN part = CreateRectRgnIndirect(&r);
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
  }
}

BOOL SystemFontParameters(UINT action, PVOID out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LOGFONTW base{};
  // A negative height means character height in pixels: 9 points at 96 dpi are 9 * 96 / 72 = 12.
  base.lfHeight = -12;
  base.lfWeight = FW_NORMAL;
  base.lfCharSet = DEFAULT_CHARSET;
  // Eight characters and the terminating zero.
  std::memcpy(base.lfFaceName, u"Segoe UI", 9 * sizeof(WCHAR));
  if (action == SPI_GETICONTITLELOGFONT) {
    *static_cast<LOGFONTW *>(out) = base;
    return TRUE;
  }
  auto *m = static_cast<NONCLIENTMETRICSW *>(out);
  // Also accepts the structure without its last int, iPaddedBorderWidth. That field is written
  // below only for the full size, so a shorter buffer is not overrun.
  if (m->cbSize != sizeof(NONCLIENTMETRICSW) && m->cbSize != sizeof(NONCLIENTMETRICSW) - sizeof(int)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Kept aside because the memset clears cbSize as well.
  UINT size = m->cbSize;
  std::memset(m, 0, size);
  m->cbSize = size;
  m->iBorderWidth = 1;
  m->iScrollWidth = m->iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
  m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
  m->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
  m->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
  m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
  m->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
  m->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
  m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = base;
  if (size == sizeof(NONCLIENTMETRICSW)) m->iPaddedBorderWidth = GetSystemMetrics(SM_CXPADDEDBORDER);
  return TRUE;
}

HWND WindowOfDC(HDC dc) {
  Guard g(Lock());
  auto it = All().dcs.find(dc);
  return it == All().dcs.end() ? nullptr : it->second.hwnd;
}

HDC WindowDC(HWND hwnd, bool whole, bool clipChildren) { return MakeDC(hwnd, whole, nullptr, clipChildren); }

}  // namespace qv::user

// Moves a rectangle of pixels within one DC and reports the part of the source that the moved copy
// no longer covers. Without `scroll` the whole clip box is moved; without `clip` the moved area is
// also the limit. Nothing is erased here, so repainting the reported part is up to the caller.
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update, LPRECT updateRect) {
  using namespace qv::user;
  RECT area;
  if (scroll) area = *scroll;
  else if (GetClipBox(dc, &area) == ERROR) return FALSE;
  RECT limit = clip ? *clip : area;
  RECT source;
  if (!RectIntersect(source, area, limit)) source = {};
  int w = source.right - source.left, h = source.bottom - source.top;
  if (w > 0 && h > 0) {
    // Through a copy: source and destination overlap.
    HDC copy = CreateCompatibleDC(dc);
    HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(copy, bits);
    BitBlt(copy, 0, 0, w, h, dc, source.left, source.top, SRCCOPY);
    int saved = SaveDC(dc);
    // The limit applies to the destination as well, so moved pixels can't land outside it;
    // RestoreDC gives the caller's clip back.
    IntersectClipRect(dc, limit.left, limit.top, limit.right, limit.bottom);
    BitBlt(dc, source.left + dx, source.top + dy, w, h, copy, 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
    SelectObject(copy, old);
    DeleteObject(bits);
    DeleteDC(copy);
  }
  // The uncovered part is the source minus the place it moved to. A source of 0,0 to 100,50 moved
  // by dy = -10 lands on 0,-10 to 100,40, which leaves 0,40 to 100,50.
  RECT landed = source;
  OffsetRect(&landed, dx, dy);
  std::vector<RECT> uncovered;
  RectSubtract(uncovered, source, landed);
  UpdateArea exposed;
  for (const RECT &r : uncovered) exposed.Add(r);
  if (updateRect) *updateRect = exposed.Bounds();
  if (update) SetUpdateRegion(update, exposed);
  return TRUE;
}

namespace qv::user {

// Creates or resizes the surface when needed, so a caller gets one that matches the window's
// current size.
std::shared_ptr<gdi::Surface> TopSurface(HWND top) {
  Guard g(Lock());
  return SurfaceOf(top);
}

// Gives up the table's reference only; whoever still holds the shared pointer from TopSurface
// keeps the pixels alive.
void DropSurface(HWND top) {
  Guard g(Lock());
  All().byWindow.erase(top);
}

}  // namespace qv::user

using namespace qv::user;

HDC GetDC(HWND window) { return WindowDC(window ? window : GetDesktopWindow(), false, true); }

HDC GetDCEx(HWND window, HRGN clip, DWORD flags) {
  // DCX_PARENTCLIP turns child clipping off. Without it, children are still cut out only if the
  // window has WS_CLIPCHILDREN, which MakeDC checks.
  HDC dc = WindowDC(window ? window : GetDesktopWindow(), flags & DCX_WINDOW, !(flags & DCX_PARENTCLIP));
  if (dc && clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)))
    ExtSelectClipRgn(dc, clip, (flags & DCX_INTERSECTRGN) ? RGN_AND : RGN_DIFF);
  return dc;
}

HDC GetWindowDC(HWND window) { return WindowDC(window ? window : GetDesktopWindow(), true, false); }

int ReleaseDC(HWND window, HDC dc) {
  // A DC that was not handed out here, or was already released, is refused and not deleted.
  if (!dc || !WindowOfDC(dc)) return 0;
  ReleasePaintDC(window ? window : WindowOfDC(dc), dc);
  return 1;
}

HWND WindowFromDC(HDC dc) { return WindowOfDC(dc); }

BOOL PrintWindow(HWND window, HDC dc, UINT) {
  if (!IsWindow(window) || !dc) return FALSE;
  SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  return TRUE;
}

int GetUpdateRgn(HWND window, HRGN region, BOOL erase) {
  UpdateArea area;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return ERROR;
    // Copied before the erase request, so the region returned is what was pending at the time of
    // the call. The request itself is made after the lock is released.
    area = w->update;
  }
  if (erase) GetUpdateRect(window, nullptr, TRUE);
  SetUpdateRegion(region, area);
  if (area.Empty()) return NULLREGION;
  return area.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  HRGN old;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return 0;
    // The window takes over the region handle, so the caller must not delete it afterwards. The
    // previous one is deleted once the lock is released, and a null region removes the shape.
    old = w->region;
    w->region = region;
  }
  if (old) DeleteObject(old);
  if (redraw) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  HRGN own;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return ERROR;
    own = w->region;
  }
  if (!own || !region) return ERROR;
  // The caller gets a copy in a region it must have created beforehand; the window's own handle is
  // not given out.
  return CombineRgn(region, own, nullptr, RGN_COPY);
}

int GetWindowRgnBox(HWND window, LPRECT rect) {
  HRGN own;
  {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return ERROR;
    own = w->region;
  }
  if (!own || !rect) return ERROR;
  return GetRgnBox(own, rect);
}
