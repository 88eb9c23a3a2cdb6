// Tree-list frame: the non-client borders, the header band with titles and sort marks, and
// the view's own scroll bars with their arrows, thumb, hit testing, pressing and dragging.
#include <algorithm>
#include <cstring>

#include "treelist/treelistview.h"
#include "windows/memdc.h"
#include "windows/tint.h"
#include "windows/winhelpers.h"

namespace {

// Measures and draws what surrounds the tree-list's client area, and turns presses on its own
// scroll bars into scroll messages. OnNcCalcSize sets strips aside for the header and bars,
// OnNcPaint fills them, and OnNcHitTest tells them apart for the mouse. drawFrame, when set, is
// asked first, and the drawing here steps in where it does not return S_OK. A press is kept in
// pressedBar and pressedPart, read by the painting for its highlight and by the timer for repeats.
// Index 1 is the vertical bar, 0 the horizontal; ThumbOf serves both painting and hit testing, so
// the two agree.
void FillColour(HDC dc, const RECT &r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A gradient across the bar: left to right for a vertical bar, top to bottom for a horizontal.
void Across(HDC dc, const RECT &r, bool vertical, COLORREF a, COLORREF b) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (vertical)
    FillHorizontalGradientRect(dc, &r, &r, a, b);
  else
    FillVerticalGradientRect(dc, &r, &r, a, b);
}

struct Thumb {
  int start, size;
};

// The thumb along a track of `length` pixels for a scroll record.
Thumb ThumbOf(const SCROLLINFO &s, int length, int arrow) {
  // At least 1, because an empty range would divide by zero.
  int range = std::max(1, s.nMax - s.nMin);
  int size = MulDiv(int(s.nPage), length, range), position = MulDiv(s.nPos - s.nMin, length, range);
  // A thumb shorter than an arrow is enlarged, and its travel shrinks by the same amount so that
  // it still ends inside the track. With length 200, arrow 17, range 1000 and page 50, size 10
  // becomes 17, and position 950 gives 183, ending at 200.
  if (size < arrow) {
    position = MulDiv(s.nPos - s.nMin, length - (arrow - size), range);
    size = arrow;
  }
  return Thumb{position, std::min(size, length)};
}

void FilledPolygon(HDC dc, const POINT *points, int count, COLORREF fill, COLORREF outline) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Polygon(dc, points, count);
  // The old objects go back first, since GDI does not delete a brush or pen properly while it is
  // selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// The inactive menu arrow of a sort mark: a small grey triangle pointing up or down.
void DrawSortMark(HDC dc, const RECT &box, bool up) {
  // A quarter of the shorter side, but at least 2. A 16 by 16 box gives 4, and an upward mark then
  // has its tip at y = 6 and its base at y = 10.
  int size = std::max(2, std::min(box.right - box.left, box.bottom - box.top) / 4);
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  int tip = up ? cy - size / 2 : cy + size / 2, base = up ? tip + size : tip - size;
  POINT points[3] = {{cx - size, base}, {cx + size, base}, {cx, tip}};
  FilledPolygon(dc, points, 3, GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_GRAYTEXT));
}

}  // namespace

// The low byte of flags is the direction: 0 up, 1 down, 2 left, 3 right. 0x200 draws the button
// pressed, 0x100 greys the arrow, 0x4000 leaves out the edge, and 0x10000 turns the shading by a
// quarter.
void DrawTreeListArrowButton(HDC dc, const RECT *rect, UINT flags) {
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
  bool pressed = (flags & 0x200) != 0;
  RECT face = *rect;
  if (!(flags & 0x4000)) {
    // Light lies on the top and left, dark on the bottom and right; a pressed button swaps them
    // and so looks sunken.
    COLORREF light = GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    COLORREF dark = GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    FillColour(dc, RECT{face.left, face.top, face.right, face.top + 1}, light);
    FillColour(dc, RECT{face.left, face.top, face.left + 1, face.bottom}, light);
    FillColour(dc, RECT{face.left, face.bottom - 1, face.right, face.bottom}, dark);
    FillColour(dc, RECT{face.right - 1, face.top, face.right, face.bottom}, dark);
    InflateRect(&face, -1, -1);
  }
  COLORREF button = GetSysColor(COLOR_BTNFACE), a = ShadeColor(button, 10), b = ShadeColor(button, -5);
  if (pressed) std::swap(a, b);
  UINT direction = flags & 0xFF;
  bool across = direction >= 2;  // left and right arrows shade from top to bottom
  if (flags & 0x10000) across = !across;
  Across(dc, face, !across, a, b);
  // The chevron pointing left, mirrored for right and transposed for up and down.
  static const int kLeft[6][2] = {{10, -30}, {20, -20}, {0, 0}, {20, 20}, {10, 30}, {-20, 0}};
  // The chevron's table is in 80ths of this length. A 21-pixel button gives 17, which puts the tip
  // of a left arrow 4 pixels left of the centre.
  int scale = std::min(rect->right - rect->left - 4, rect->bottom - rect->top - 4);
  if (scale <= 0) return;
  int cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
  POINT points[6];
  for (int i = 0; i < 6; ++i) {
    int x = kLeft[i][0], y = kLeft[i][1];
    if (direction == 3) x = -x;
    if (direction == 0) std::swap(x, y);
    if (direction == 1) std::swap(x, y), y = -y;
    points[i] = POINT{cx + x * scale / 80, cy + y * scale / 80};
  }
  bool grey = (flags & 0x100) != 0;
  FilledPolygon(dc, points, 6, GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_BTNTEXT),
                GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_3DDKSHADOW));
}

// ---- non-client area ------------------------------------------------------------------------

LRESULT iTreeListView::OnNcCalcSize(WPARAM, LPARAM lParam) {
  // lParam points to a RECT or to NCCALCSIZE_PARAMS, whose first member is a RECT, so one cast
  // serves both forms of the message.
  auto *r = reinterpret_cast<RECT *>(lParam);
  if (!r) return 0;
  LONG_PTR windowStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
  bool vertical = (windowStyle & WS_VSCROLL) != 0, horizontal = (windowStyle & WS_HSCROLL) != 0;
  int cxv = GetSystemMetrics(SM_CXVSCROLL), cyh = GetSystemMetrics(SM_CYHSCROLL);
  int left = 0, top = 0, right = 0, bottom = 0;
  bool fromLook = false;
  if (drawFrame) {
    DWORD bits = DWORD(windowStyle & (WS_BORDER | WS_VSCROLL | WS_HSCROLL));
    // The same choice that OnNcPaint passes as exStyle, so the measured widths fit the frame drawn
    // later.
    DWORD option = (style & TLVS_BORDER) ? 0 : 0x200;
    if (drawFrame->GetFrameWidths(bits, option, &left, &top, &right, &bottom) == S_OK) {
      top += headerHeight;
      fromLook = true;
    } else {
      // A look that gives no widths gets no border at all, just the header and the bars.
      left = 0, top = headerHeight, right = vertical ? cxv : 0, bottom = horizontal ? cyh : 0;
      fromLook = true;
    }
  }
  if (!fromLook) {
    // One pixel of border on each side, and one more between the client area and a bar: with a
    // 17-pixel vertical bar, right is 1 + 18 = 19.
    left = 1, top = headerHeight + 1;
    right = 1 + (vertical ? cxv + 1 : 0);
    bottom = 1 + (horizontal ? cyh + 1 : 0);
  }
  borders = RECT{left, top, right, bottom};
  r->left += left;
  r->top += top;
  // A window smaller than its borders gets an empty client area, not an inverted one.
  r->right = std::max(r->left, r->right - right);
  r->bottom = std::max(r->top, r->bottom - bottom);
  return 0;
}

namespace {

// The right and bottom edges do not belong to the rectangle, so neighbouring strips never both
// claim a point; an empty rectangle is never hit.
bool Hits(const RECT &r, POINT p) { return r.left < r.right && r.top < r.bottom && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

LRESULT iTreeListView::OnNcHitTest(LPARAM lParam) {
  // The position is in screen coordinates, which are negative on a monitor left of or above the
  // primary one; short keeps the sign.
  POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  RECT client = Client();
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  LONG_PTR windowStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
  RECT window{};
  ::GetWindowRect(hwnd, &window);
  // The header is tested before the bars and over the whole window width, so it also owns the
  // corner above the vertical bar.
  if (headerHeight && Hits(RECT{window.left, client.top - headerHeight, window.right, client.top}, p)) return HTMENU;
  if ((windowStyle & WS_VSCROLL) &&
      Hits(RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom}, p))
    return HTVSCROLL;
  if ((windowStyle & WS_HSCROLL) &&
      Hits(RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)}, p))
    return HTHSCROLL;
  if (Hits(client, p)) return HTCLIENT;
  // What remains, including the corner between the two bars, counts as border.
  return HTBORDER;
}

void iTreeListView::DrawHeader(HDC target, const RECT *band, const RECT *clip) {
  RECT area{};
  if (!IntersectRect(&area, band, clip)) return;
  CMemDC memory;
  HDC dc = memory.CMemDCOver(target, &area, GetSysColor(COLOR_BTNFACE), true);
  if (!dc) return;
  COLORREF text = GetSysColor(COLOR_BTNTEXT);
  bool look = false;
  if (drawFrame) {
    DRAW_CONTEXT context{};
    context.flags = DRAWCTX_DC;
    context.dc = dc;
    drawFrame->BeginDraw(&context);
    look = drawFrame->DrawControl(band, 101, 0) == S_OK;
    DWORD key = 2;
    drawFrame->GetFrameMetrics(3, &key, &text, sizeof text);
  }
  // Needed when there is no look or it did not draw the band; the titles go on top of it.
  if (!look) FillVerticalGradientRect(dc, band, &area, GetSysColor(COLOR_BTNFACE), ShadeColor(GetSysColor(COLOR_BTNFACE), -10));
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  int cxv = GetSystemMetrics(SM_CXVSCROLL);
  unsigned first = ColumnAt(area.left - band->left);
  // One column earlier as a margin at the left clip edge; the loop skips it if it lies wholly
  // outside.
  if (first > 0) --first;
  int last = band->left;
  for (unsigned c = first; c < ColumnCount(); ++c) {
    RECT item{band->left + ColumnLeft(c) + originX, band->top, band->left + int(columnEdges[c]) + originX, band->bottom};
    // Noted before the break below: after a break last is at or past the area's right edge, so no
    // empty remainder is drawn after the loop.
    last = item.right;
    if (item.left >= area.right) break;
    if (item.right <= area.left) continue;
    // Asked for each item, so one that the look refuses still gets a plain raised edge.
    bool itemDrawn = look && drawFrame->DrawControl(&item, 101, 1) == S_OK;
    if (!itemDrawn) {
      RECT edge{item.left, item.top, std::min(item.right, area.right), item.bottom};
      DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    }
    int flags = ItemFlags(c, kTreeListColumnItem);
    // A mark needs exactly one of the two flags; a column with both or neither shows none.
    bool up = (flags & TLIF_SORTUP) && !(flags & TLIF_SORTDOWN), down = (flags & TLIF_SORTDOWN) && !(flags & TLIF_SORTUP);
    if (up || down) {
      RECT mark{item.right - 1 - cxv, item.top + 1, item.right - 1, item.bottom - 1};
      if (!(look && drawFrame->DrawControl(&mark, 101, up ? 2 : 3) == S_OK)) DrawSortMark(dc, mark, up);
    }
    const WCHAR *title = nullptr;
    if (data->GetColumnTitle(c, &title) == S_OK && title) {
      RECT clipTo{item.left + 1, item.top + 1, item.right - 2, item.bottom - 2};
      // Limited to the painted area as well as to the item, because selecting a region replaces
      // the clipping instead of narrowing it.
      HRGN region = memory.CreateRgn(std::max(clipTo.left, area.left), clipTo.top, std::min(clipTo.right, area.right), clipTo.bottom);
      SelectClipRgn(dc, region);
      // SelectClipRgn works with a copy, so the region can go at once.
      DeleteObject(region);
      TextOutW(dc, item.left + 3, item.top + 1, title, int(std::char_traits<WCHAR>::length(title)));
      SelectClipRgn(dc, nullptr);
    }
  }
  // The band right of the last column is drawn as one blank item.
  if (!look && last < area.right) {
    RECT rest{last, band->top, area.right, band->bottom};
    DrawEdge(dc, &rest, BDR_RAISEDINNER, BF_RECT);
  }
  // Ends the pass begun above, so it has to follow the last DrawControl call.
  if (drawFrame) drawFrame->EndDraw();
}

void iTreeListView::PaintScrollBar(HDC dc, const RECT *rect, int bar) {
  const SCROLLINFO &s = scroll[bar];
  // -1 when the press, if there is one, belongs to the other bar, so that nothing here is
  // highlighted.
  int pressed = pressedBar == bar ? pressedPart : -1;
  if (drawFrame) {
    DRAW_CONTEXT context{};
    context.flags = DRAWCTX_DC;
    context.dc = dc;
    drawFrame->BeginDraw(&context);
    HRESULT done = bar ? drawFrame->DrawVertScrollBar(rect, &s, pressed) : drawFrame->DrawHorzScrollBar(rect, &s, pressed);
    drawFrame->EndDraw();
    if (done == S_OK) return;
  }
  bool vertical = bar == 1;
  int length = vertical ? rect->bottom - rect->top : rect->right - rect->left;
  int arrow = vertical ? rect->right - rect->left : rect->bottom - rect->top;
  int start = vertical ? rect->top : rect->left, end = start + length;
  // A bar too short for two arrows is all track. ScrollBarPart makes the same test, so a press
  // meets what is drawn.
  if (length > 2 * arrow) {
    RECT first = vertical ? RECT{rect->left, start, rect->right, start + arrow} : RECT{start, rect->top, start + arrow, rect->bottom};
    RECT second = vertical ? RECT{rect->left, end - arrow, rect->right, end} : RECT{end - arrow, rect->top, end, rect->bottom};
    // pressed holds the SB_ codes from ScrollBarPart: 0 and 1 for the arrows, 2 and 3 for the
    // track before and after the thumb, 5 for the thumb. 0x4200 joins the pressed look with the
    // missing edge.
    DrawTreeListArrowButton(dc, &first, (vertical ? 0u : 2u) | (pressed == 0 ? 0x4200u : 0u));
    DrawTreeListArrowButton(dc, &second, (vertical ? 1u : 3u) | (pressed == 1 ? 0x4200u : 0u));
    start += arrow;
    end -= arrow;
  }
  Thumb thumb = ThumbOf(s, end - start, arrow);
  auto span = [&](int from, int to) {
    return vertical ? RECT{rect->left, from, rect->right, to} : RECT{from, rect->top, to, rect->bottom};
  };
  COLORREF track = GetSysColor(COLOR_SCROLLBAR);
  Across(dc, span(start, start + thumb.start), vertical, ShadeColor(track, -10), ShadeColor(track, pressed == 2 ? 10 : 5));
  Across(dc, span(start + thumb.start + thumb.size, end), vertical, ShadeColor(track, -10),
         ShadeColor(track, pressed == 3 ? 10 : 5));
  RECT knob = span(start + thumb.start, start + thumb.start + thumb.size);
  DrawEdge(dc, &knob, BDR_RAISEDINNER, BF_RECT);
  InflateRect(&knob, -1, -1);
  COLORREF button = GetSysColor(COLOR_BTNFACE);
  if (pressed == 5)
    Across(dc, knob, vertical, ShadeColor(button, -10), ShadeColor(button, 5));
  else
    Across(dc, knob, vertical, ShadeColor(button, 20), ShadeColor(button, -10));
}

void iTreeListView::OnNcPaint() {
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  RECT window{};
  ::GetWindowRect(hwnd, &window);
  // The window DC has its origin at the window's corner, so window and client are both shifted
  // from screen coordinates to that corner.
  OffsetRect(&window, -window.left, -window.top);
  RECT client = Client();
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  RECT outer{};
  ::GetWindowRect(hwnd, &outer);
  // The position is fetched again into outer because window has already been moved to 0, 0.
  OffsetRect(&client, -outer.left, -outer.top);
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
  bool framed = false;
  if (drawFrame) {
    NC_FRAME frame{};
    frame.size = sizeof frame;
    frame.dc = dc;
    // The client edge goes in the extended style, as WM_NCCALCSIZE asked the look for the
    // widths: in the style the look drew no edge, and the border kept whatever lay there before.
    frame.style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_BORDER);
    frame.exStyle = (style & TLVS_BORDER) ? 0 : 0x200;
    frame.hwnd = hwnd;
    frame.window = window;
    // The look draws on the DC of its drawing pass, not on the record's.
    DRAW_CONTEXT context{};
    context.flags = DRAWCTX_DC;
    context.dc = dc;
    drawFrame->BeginDraw(&context);
    framed = drawFrame->DrawNonClientFrame(&frame) == S_OK;
    drawFrame->EndDraw();
  }
  if (!framed) {
    // The plain frame: a sunken outer edge, and a line along the right and bottom of the client
    // area in the pixel OnNcCalcSize set aside.
    DrawEdge(dc, &window, BDR_SUNKENOUTER, BF_RECT);
    RECT inner{client.left, client.top, client.right + 1, client.bottom + 1};
    DrawEdge(dc, &inner, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM);
  }
  LONG_PTR windowStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
  int cxv = GetSystemMetrics(SM_CXVSCROLL), cyh = GetSystemMetrics(SM_CYHSCROLL);
  bool vertical = (windowStyle & WS_VSCROLL) != 0, horizontal = (windowStyle & WS_HSCROLL) != 0;
  if (horizontal) {
    RECT bar{vertical ? client.left : window.left + borders.left, client.bottom, client.right, client.bottom + cyh};
    if (!vertical) bar = RECT{client.left, client.bottom, client.right, client.bottom + cyh};
    PaintScrollBar(dc, &bar, 0);
  }
  if (vertical) {
    RECT bar{client.right, client.top, client.right + cxv, client.bottom};
    PaintScrollBar(dc, &bar, 1);
  }
  // With both bars shown, the square where they meet belongs to neither and is filled here.
  if (vertical && horizontal) {
    RECT corner{client.right, client.bottom, client.right + cxv, client.bottom + cyh};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  // Over the vertical scroll bar's column too: nothing else paints the corner above the bar.
  RECT band{client.left, client.top - headerHeight, client.right + (vertical ? cxv : 0), client.top};
  if (headerHeight > 0) DrawHeader(dc, &band, &band);
  SelectObject(dc, oldBrush);
  ReleaseDC(hwnd, dc);
}

// ---- pressing the own scroll bars ------------------------------------------------------------------

int iTreeListView::ScrollBarPart(int position, int bar, int start, int end) const {
  // With 17-pixel arrows on a bar from 0 to 200, positions 0 to 16 are the first arrow and 183 to
  // 199 the second; the thumb is then sought between 17 and 183.
  int arrow = GetSystemMetrics(bar ? SM_CYVSCROLL : SM_CXHSCROLL);
  if (end - start > 2 * arrow) {
    if (position < start + arrow) return SB_LINEUP;
    if (position >= end - arrow) return SB_LINEDOWN;
    start += arrow;
    end -= arrow;
  }
  Thumb thumb = ThumbOf(scroll[bar], end - start, arrow);
  if (position < start + thumb.start) return SB_PAGEUP;
  if (position >= start + thumb.start + thumb.size) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

void iTreeListView::PressScrollBar(int bar, int part) {
  UINT delay = 0;
  SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
  // Set before RedrawFrame, so that the repaint already shows the part as pressed.
  pressedBar = bar;
  pressedPart = part;
  RedrawFrame();
  if (part == SB_THUMBTRACK) {
    SetCapture(hwnd);
    // A drag is worked out from this cursor position and scroll state, not from step to step, so
    // rounding does not add up. It needs no repeat timer.
    GetCursorPos(&thumbCursor);
    thumbInfo = scroll[bar];
    return;
  }
  // Timer 101 is for the vertical bar and 102 for the horizontal. The keyboard delay of 0 to 3
  // gives 250 to 1000 ms before the first repeat.
  SetTimer(hwnd, bar ? 101 : 102, (delay + 1) * 250, nullptr);
  // The first step is posted at once; the timer supplies the later ones.
  PostMessageW(hwnd, bar ? WM_VSCROLL : WM_HSCROLL, WPARAM(part), 0);
}

void iTreeListView::OnNcButtonDown(WPARAM hit, LPARAM lParam) {
  // Hits other than HTVSCROLL are taken for the horizontal bar, so callers must pass scroll bar
  // hits only.
  int bar = hit == HTVSCROLL ? 1 : 0;
  POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  RECT client = Client();
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  int part = bar ? ScrollBarPart(p.y, 1, client.top, client.bottom) : ScrollBarPart(p.x, 0, client.left, client.right);
  PressScrollBar(bar, part);
}

void iTreeListView::ClearPressed() {
  pressedBar = pressedPart = -1;
  RedrawFrame();
}

void iTreeListView::OnNcButtonUp() {
  // This stops the first-delay timer. A repeat timer already running ends itself in OnScrollTimer,
  // which finds no part pressed.
  if (pressedBar >= 0) KillTimer(hwnd, pressedBar ? 101 : 102);
  ClearPressed();
}

void iTreeListView::OnScrollTimer(UINT_PTR id) {
  int bar = (id == 101 || id == 103) ? 1 : 0;
  // The first tick swaps the delay timer for the repeat timer, 101 for 103 or 102 for 104. The
  // keyboard speed of 0 to 31 gives 400 down to 28 ms.
  if (id == 101 || id == 102) {
    KillTimer(hwnd, id);
    UINT speed = 0;
    SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
    id += 2;
    SetTimer(hwnd, id, 400 - 12 * speed, nullptr);
  }
  // The button state is checked too, so repeating stops even if its release never reached the
  // view.
  if (pressedBar == bar && pressedPart >= 0 && (GetKeyState(VK_LBUTTON) & 0x8000)) {
    PostMessageW(hwnd, bar ? WM_VSCROLL : WM_HSCROLL, WPARAM(pressedPart), 0);
    return;
  }
  KillTimer(hwnd, id);
  if (pressedBar == bar) ClearPressed();
}

LRESULT iTreeListView::ThumbDrag(int bar, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) {
    POINT p{};
    GetCursorPos(&p);
    int arrow = GetSystemMetrics(bar ? SM_CYVSCROLL : SM_CXHSCROLL);
    // The page less both arrows serves as the track's length, at least 1 to keep the division
    // valid. With page 234, 17-pixel arrows and a range of 1000, moving 20 pixels scrolls by 20 *
    // 1000 / 200 = 100.
    int span = std::max(1, int(thumbInfo.nPage) - 2 * arrow);
    int moved = bar ? p.y - thumbCursor.y : p.x - thumbCursor.x;
    SCROLLINFO &s = scroll[bar];
    s.nTrackPos = thumbInfo.nPos + MulDiv(moved, thumbInfo.nMax - thumbInfo.nMin, span);
    // The last position still shows a full page: nMax 999 with page 100 allows up to 900. When the
    // page exceeds the range, nMin wins.
    s.nTrackPos = std::max(s.nMin, std::min(s.nTrackPos, s.nMax - int(s.nPage) + 1));
    // Sent, not posted, so the view has scrolled before the next mouse move is handled. The
    // message carries 16 bits of the position; nTrackPos keeps it whole.
    SendMessageW(hwnd, bar ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, s.nTrackPos), 0);
    return 0;
  }
  if (message == WM_LBUTTONUP || message == WM_NCLBUTTONUP) {
    // Cleared before the capture goes, because ReleaseCapture sends WM_CAPTURECHANGED at once and
    // its handling must find no part pressed.
    pressedPart = -1;
    ReleaseCapture();
    ClearPressed();
    return 0;
  }
  // Messages that are not part of the drag get the view's normal handling.
  return WindowProc(message, wParam, lParam);
}

LRESULT iTreeListView::VertThumbProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  return ThumbDrag(1, message, wParam, lParam);
}

LRESULT iTreeListView::HorzThumbProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  return ThumbDrag(0, message, wParam, lParam);
}
