// The themed looks: iDrawFrameTheme over UxTheme.dll, iDrawFrameWXP and iDrawFrameW7.
#include <win32/module.h>
#include <win32/sysmetrics.h>
#include <win32/userinput.h>
#include "look/colormath.h"
#include "looks.h"
#include "objects/module.h"
#include "look/scrollbar.h"

namespace {
// Same order as iDrawFrameTheme::Class: Open uses one index for both this table and the handles.
constexpr const WCHAR *kClassNames[] = {u"SCROLLBAR", u"WINDOW", u"GLOBALS", u"HEADER", u"BUTTON", u"TAB"};
}  // namespace

// ---- iDrawFrameTheme ----------------------------------------------------------------------

iDrawFrameTheme::iDrawFrameTheme() {
  // Each pointer stays null when the library or the export is missing. The methods test for that:
  // DrawPart and ThemeColor then return E_FAIL, and ThemeSysColor asks GetSysColor.
  library = LoadLibraryW(u"UxTheme.dll");
  if (library) {
    drawBackground = ProcAs<PFN_DrawThemeBackground>(GetProcAddress(library, "DrawThemeBackground"));
    getSysColor = ProcAs<PFN_GetThemeSysColor>(GetProcAddress(library, "GetThemeSysColor"));
    getColor = ProcAs<PFN_GetThemeColor>(GetProcAddress(library, "GetThemeColor"));
    getMetric = ProcAs<PFN_GetThemeMetric>(GetProcAddress(library, "GetThemeMetric"));
  }
  Open();
}

iDrawFrameTheme::~iDrawFrameTheme() {
  // Close has to come before FreeLibrary, because it looks CloseThemeData up in the library.
  Close();
  if (library) FreeLibrary(library);
}

// Clears every handle, even when there is no function to close it with, so it can be called
// repeatedly.
void iDrawFrameTheme::Close() {
  auto close = library ? ProcAs<PFN_CloseThemeData>(GetProcAddress(library, "CloseThemeData")) : nullptr;
  for (HTHEME &handle : handles) {
    if (handle && close) close(handle);
    handle = nullptr;
  }
}

// Also serves as reopen: closing first keeps the old handles from leaking. A class that neither
// function can open keeps a null handle.
void iDrawFrameTheme::Open() {
  Close();
  if (!library) return;
  auto openEx = ProcAs<PFN_OpenThemeDataEx>(GetProcAddress(library, "OpenThemeDataEx"));
  auto open = ProcAs<PFN_OpenThemeData>(GetProcAddress(library, "OpenThemeData"));
  // The calling thread's active window, or null when it has none.
  HWND window = GetActiveWindow();
  for (int k = 0; k < kClassCount; ++k) {
    if (openEx) handles[k] = openEx(window, kClassNames[k], 0);
    if (!handles[k] && open) handles[k] = open(window, kClassNames[k]);
  }
}

HRESULT iDrawFrameTheme::DrawPart(Class cls, HDC dc, int part, int state, const RECT *rect, const RECT *clip) {
  if (!drawBackground) return E_FAIL;
  HRESULT hr = drawBackground(handles[cls], dc, part, state, rect, clip);
  if (hr != E_HANDLE) return hr;
  // Handles go stale when the theme changes, so all classes are reopened, not just this one. The
  // second result is returned as it is, which rules out a loop.
  Open();
  return drawBackground(handles[cls], dc, part, state, rect, clip);
}

// Has no retry like DrawPart's; the GetSystemColor methods answer a failure with another colour
// source.
HRESULT iDrawFrameTheme::ThemeColor(Class cls, int part, int state, int property, COLORREF *out) {
  if (!getColor) return E_FAIL;
  return getColor(handles[cls], part, state, property, out);
}

COLORREF iDrawFrameTheme::ThemeSysColor(int index) {
  return getSysColor ? getSysColor(handles[kWindow], index) : GetSysColor(index);
}

// ---- iDrawFrameWXP ------------------------------------------------------------------------

HRESULT iDrawFrameWXP::DrawThemedScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed, bool vertical) {
  if (!rect || !info) return E_POINTER;
  const RECT &bar = *rect;
  int a = GetSystemMetrics(SM_CXHSCROLL);
  int start = vertical ? bar.top : bar.left, end = vertical ? bar.bottom : bar.right;
  look::ScrollLayout layout = look::ScrollBarLayout(start, end, a, *info);
  // Turns a span along the bar into a rectangle across its full thickness: for a vertical bar {10,
  // 20, 27, 220} the span 20 to 37 becomes {10, 20, 27, 37}.
  auto along = [&](int from, int to) {
    return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
  };
  auto part = [&](int p, int s, int from, int to) {
    RECT box = along(from, to);
    return DrawPart(kScrollBar, dc, p, s, &box, &clip);
  };
  // `pressed` names the part held down: 0 first arrow, 1 second arrow, 2 and 3 the track before
  // and after the thumb, 5 the thumb. An arrow looks pressed only while the position can still
  // move its way, so at nPos equal to nMin the first one stays normal.
  bool firstDown = pressed == 0 && info->nMin < info->nPos;
  int firstState = vertical ? (firstDown ? 3 : 1) : (firstDown ? 11 : 9);
  // The first arrow doubles as the test for a usable theme. If it fails, the default look draws
  // the whole bar, so the two styles are not mixed; results of the later parts are ignored.
  if (FAILED(part(SBP_ARROWBTN, firstState, start, layout.firstArrowEnd)))
    return DrawDefaultScrollBar(rect, info, pressed, vertical);
  int before = vertical ? SBP_UPPERTRACKVERT : SBP_UPPERTRACKHORZ;
  int after = vertical ? SBP_LOWERTRACKVERT : SBP_LOWERTRACKHORZ;
  if (layout.thumb) {
    part(before, pressed == 2 ? 3 : 0, layout.firstArrowEnd, layout.thumbStart);
    int thumbState = pressed == 5 ? 3 : 0;
    part(vertical ? SBP_THUMBBTNVERT : SBP_THUMBBTNHORZ, thumbState, layout.thumbStart, layout.thumbEnd);
    part(vertical ? SBP_GRIPPERVERT : SBP_GRIPPERHORZ, thumbState, layout.thumbStart, layout.thumbEnd);
    part(after, pressed == 3 ? 3 : 0, layout.thumbEnd, layout.secondArrowStart);
  } else {
    // Without a thumb, one piece of track fills the space between the arrows.
    part(before, pressed == 2 ? 3 : 0, layout.firstArrowEnd, layout.secondArrowStart);
  }
  // Widened before adding, because nPage is unsigned: nPos -20 with nPage 10 gives -10 here, where
  // 32-bit arithmetic would give 4294967286.
  long long reach = static_cast<long long>(info->nPos) + info->nPage;
  bool secondDown = pressed == 1 && reach < info->nMax;
  int secondState = vertical ? (secondDown ? 7 : 5) : (secondDown ? 15 : 13);
  part(SBP_ARROWBTN, secondState, layout.secondArrowStart, end);
  return S_OK;
}

HRESULT iDrawFrameWXP::DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) {
  return DrawThemedScrollBar(rect, info, pressed, false);
}

HRESULT iDrawFrameWXP::DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) {
  return DrawThemedScrollBar(rect, info, pressed, true);
}

// Maps kind and state to a theme class, part and state. A part still 0 at the end means no theme
// drawing exists for the request, and the default look draws it, as it does when DrawPart fails.
HRESULT iDrawFrameWXP::DrawControl(const RECT *rect, UINT kind, UINT state) {
  if (!rect) return E_POINTER;
  if (rect->left >= rect->right) return S_FALSE;
  Class cls = kScrollBar;
  int part = 0, themeState = 0;
  UINT low = state & 0xF;
  // The range check keeps `low` inside the six entries of kBase; 4 is shut out, so its 0 is a
  // filler. Entry 5, the combo box arrow, shares the down arrow's states.
  if (kind == DFC_SCROLL && low <= 5 && low != 4) {
    static const int kBase[] = {1, 5, 9, 13, 0, 5};
    // Keeps the inactive (0x100), pushed (0x200) and hot (0x1000) bits. Inactive beats pushed and
    // pushed beats hot. State 0x203 is a pushed right arrow: base 13 plus 2 gives 15.
    UINT flags = state & 0x1300;
    int add = 0;
    if (flags == 0x100 || flags == 0x300 || flags == 0x1100 || flags == 0x1300) add = 3;
    else if (flags == 0x200 || flags == 0x1200) add = 2;
    else if (flags == 0x1000) add = 1;
    part = SBP_ARROWBTN;
    themeState = kBase[low] + add;
  } else if (kind == DFC_SCROLL && low == 8) {
    part = SBP_SIZEBOX;
    themeState = 1;
  } else if (kind == DFC_BUTTON) {
    cls = kButton;
    if (state & DFCS_BUTTONPUSH) {
      part = BP_PUSHBUTTON;
      // Pushed (0x200) and checked (0x400) buttons share the pressed state.
      themeState = (state & (0x200 | 0x400)) ? 3 : 1;
    } else {
      part = (state & DFCS_BUTTONRADIO) ? BP_RADIOBUTTON : BP_CHECKBOX;
      themeState = (state & DFCS_CHECKED) ? 5 : 1;
    }
  } else if (kind == 101 && (low == 0 || low == 1)) {
    cls = kHeader;
    part = low == 0 ? HP_HEADERITEMRIGHT : HP_HEADERITEM;
    themeState = 1;
  } else if (kind == 103 && (low == 0 || low == 1)) {
    // A separator drawn as a gradient, without the theme: the edge colour at both ends and colour
    // 7 in the middle. Bit 0x10 takes the edge from the dc's background so that the ends blend in.
    COLORREF edge = (state & 0x10) && dc ? GetBkColor(dc) : GetColor(15);
    COLORREF colors[3] = {edge, GetColor(7), edge};
    if (low == 0) {
      // Top 10 and bottom 30 give the stops 10, 20, 30. The sum is widened so that large
      // coordinates cannot overflow it.
      int stops[3] = {rect->top, static_cast<int>((static_cast<long long>(rect->top) + rect->bottom) / 2), rect->bottom};
      return DrawGradientStopsVert(rect, stops, colors, 3, 255);
    }
    int stops[3] = {rect->left, static_cast<int>((static_cast<long long>(rect->left) + rect->right) / 2), rect->right};
    return DrawGradientStops(rect, stops, colors, 3, 255);
  }
  if (part && SUCCEEDED(DrawPart(cls, dc, part, themeState, rect, &clip))) return S_OK;
  return DrawDefaultControl(rect, kind, state);
}

HRESULT iDrawFrameWXP::GetFrameWidths(DWORD style, DWORD ex, int *left, int *top, int *right, int *bottom) {
  HRESULT hr = iDrawFrameDefault::GetFrameWidths(style, ex, left, top, right, bottom);
  if (FAILED(hr)) return hr;
  // WS_CAPTION is WS_BORDER plus WS_DLGFRAME, so the second test matches a plain border and not a
  // window with a caption. Such windows, and those with a client edge, get 2 more pixels on each
  // side.
  if ((ex & WS_EX_CLIENTEDGE) || (style & WS_CAPTION) == WS_BORDER) {
    *left += 2;
    *top += 2;
    *right += 2;
    *bottom += 2;
  }
  return hr;
}

// Cuts the inner area out of the clipping while the frame is drawn, so the window's content is not
// painted over. A window {0, 0, 200, 100} with widths of 4 keeps {4, 4, 196, 96} untouched.
HRESULT iDrawFrameWXP::DrawNonClientFrame(NC_FRAME *frame) {
  if (!frame) return E_POINTER;
  int left = 0, top = 0, right = 0, bottom = 0;
  GetFrameWidths(frame->style, frame->exStyle, &left, &top, &right, &bottom);
  if (!dc) return DrawFrameParts(frame, true);
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 only when a clip region is set. Otherwise the current clip box stands in
  // for it, so that there is something to restore.
  if (GetClipRgn(dc, saved) != 1) {
    RECT box{};
    GetClipBox(dc, &box);
    SetRectRgn(saved, box.left, box.top, box.right, box.bottom);
  }
  const RECT &w = frame->window;
  ExcludeClipRect(dc, w.left + left, w.top + top, w.right - right, w.bottom - bottom);
  HRESULT hr = DrawFrameParts(frame, true);
  // SelectClipRgn works with a copy, so the region can be deleted right after.
  SelectClipRgn(dc, saved);
  DeleteObject(saved);
  return hr;
}

// The look file comes first, then the built-in colours. False means that the caller has to ask
// elsewhere. A negative index skips the look file, since as a DWORD it would become a huge number.
bool iDrawFrameWXP::FixedSystemColor(int index, COLORREF *out) {
  if (index >= 0 && lookFile.SystemColor(static_cast<DWORD>(index), out)) return true;
  switch (index) {
    case COLOR_MENU:
    case COLOR_HIGHLIGHTTEXT:
      *out = 0xFFFFFF;
      return true;
    // A COLORREF holds blue in the high byte, so 0xB48246 is red 70, green 130, blue 180.
    case COLOR_HIGHLIGHT:
      *out = 0xB48246;
      return true;
    default:
      return false;
  }
}

COLORREF iDrawFrameWXP::GetSystemColor(int index) {
  COLORREF color;
  if (FixedSystemColor(index, &color)) return color;
  // The caption colour is read from the theme's caption part; if that fails, ThemeSysColor answers
  // as for other indexes.
  if (index == COLOR_ACTIVECAPTION && SUCCEEDED(ThemeColor(kWindow, WP_CAPTION, 1, TMT_BACKGROUND, &color)))
    return color;
  return ThemeSysColor(index);
}

// ---- iDrawFrameW7 -------------------------------------------------------------------------

iDrawFrameW7::iDrawFrameW7() { dwm = LoadLibraryW(u"dwmapi.dll"); }

iDrawFrameW7::~iDrawFrameW7() {
  if (dwm) FreeLibrary(dwm);
}

COLORREF iDrawFrameW7::GetSystemColor(int index) {
  COLORREF color;
  if (FixedSystemColor(index, &color)) return color;
  // The button face follows the theme's dialog fill, with the plain system colour as fallback;
  // other indexes take the parent's path.
  if (index == COLOR_BTNFACE) {
    if (SUCCEEDED(ThemeColor(kWindow, WP_DIALOG, 0, TMT_FILLCOLORHINT, &color))) return color;
    return GetSysColor(COLOR_BTNFACE);
  }
  return iDrawFrameWXP::GetSystemColor(index);
}

// Order matters: a colour set in the look file wins over the composition colour, and whatever is
// left goes to the parent.
COLORREF iDrawFrameW7::GetColor(DWORD id) {
  COLORREF color;
  if (LookFileColor(id, &color)) return color;
  // The mask drops any further bits the id carries.
  if ((id & kColorIdMask) == 7 && dwm) {
    auto get = ProcAs<PFN_DwmGetColorizationColor>(GetProcAddress(dwm, "DwmGetColorizationColor"));
    DWORD argb = 0;
    BOOL opaque = FALSE;
    if (get && SUCCEEDED(get(&argb, &opaque))) {
      // DWM gives ARGB and COLORREF wants red lowest, so red and blue change places: 0x6B74B8FC
      // becomes 0xFCB874.
      COLORREF c = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
      int alpha = static_cast<int>(argb >> 24);
      // Three quarters of the transparency is taken off the full weight: alpha 107 gives 255 - 111
      // = 144, and alpha 0 still leaves 64. An opaque colour keeps 255.
      int weight = opaque ? 255 : (255 - MulDiv(255 - alpha, 3, 4)) & 0xFF;
      return look::Mix(GetSystemColor(COLOR_BTNFACE), c, weight);
    }
  }
  return iDrawFrameWXP::GetColor(id);
}
