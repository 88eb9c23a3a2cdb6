// The non-client frame of the default look: its widths and its drawing.
#include <win32/sysmetrics.h>
#include <win32/winstyle.h>
#include "drawdefault.h"

namespace {
// Computes how much each side of a window gives up to its non-client frame, and paints that frame
// from the same style bits. GetFrameWidths and DrawFrameParts share the edge tests here and the
// same system metrics for caption and scroll bars, so a part added to one needs its counterpart in
// the other. DrawNonClientFrame checks the frame pointer and enters DrawFrameParts, which hands
// one rectangle on from part to part.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }
bool HasWindowEdge(DWORD style, DWORD ex) {
  return (ex & (WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME)) || HasCaption(style);
}
// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a lone WS_BORDER gives a client edge, while
// a full caption does not unless WS_EX_CLIENTEDGE is set.
bool HasClientEdge(DWORD style, DWORD ex) { return (ex & WS_EX_CLIENTEDGE) || (style & WS_CAPTION) == WS_BORDER; }
}  // namespace

HRESULT iDrawFrameDefault::GetFrameWidths(DWORD style, DWORD ex, int *left, int *top, int *right, int *bottom) {
  if (!left || !top || !right || !bottom) return E_POINTER;
  *left = *top = *right = *bottom = 0;
  auto all = [&](int by) {
    *left += by;
    *top += by;
    *right += by;
    *bottom += by;
  };
  // Edges add up: a captioned window with WS_EX_CLIENTEDGE gets 2 + 2 = 4 on each side, plus the
  // caption height on top.
  if (HasWindowEdge(style, ex)) all(2);
  if (HasCaption(style)) *top += GetSystemMetrics((ex & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (HasClientEdge(style, ex)) all(2);
  if (ex & WS_EX_STATICEDGE) all(1);
  if (style & WS_HSCROLL) *bottom += GetSystemMetrics(SM_CYHSCROLL);
  if (style & WS_VSCROLL) *((ex & WS_EX_LEFTSCROLLBAR) ? left : right) += GetSystemMetrics(SM_CXVSCROLL);
  return S_OK;
}

HRESULT iDrawFrameDefault::DrawNonClientFrame(NC_FRAME *frame) {
  if (!frame) return E_POINTER;
  return DrawFrameParts(frame, false);
}

HRESULT iDrawFrameDefault::DrawFrameParts(NC_FRAME *frame, bool themedClientEdge) {
  DWORD style = frame->style, ex = frame->exStyle;
  RECT r = frame->window;
  if (HasWindowEdge(style, ex)) DrawBorder(&r, 5, 0x200F);
  if (HasCaption(style)) {
    bool tool = (ex & WS_EX_TOOLWINDOW) != 0;
    RECT caption{r.left, r.top, r.right, r.top + GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION)};
    // Without a device context the caption is not painted, but its height still comes off r below.
    if (dc) DrawCaption(nullptr, dc, &caption, tool ? DC_SMALLCAP : 0);
    r.top = caption.bottom;
  }
  if (HasClientEdge(style, ex)) {
    if (themedClientEdge) {
      COLORREF face = GetSystemColor(COLOR_BTNFACE);
      COLORREF middle = 0;
      SaturateColor(face, &middle, 60, -10);
      DrawBands(&r, 2, face, face, face, face, 255, 15);
      DrawBands(&r, 1, middle, middle, middle, middle, 255, 15);
      DrawBands(&r, 1, face, face, face, face, 255, 15);
    } else {
      DrawBorder(&r, 10, 0x200F);
    }
  }
  if (ex & WS_EX_STATICEDGE) DrawBorder(&r, 8, 0x200F);
  bool leftBar = (ex & WS_EX_LEFTSCROLLBAR) != 0;
  // The horizontal bar goes first: it takes its height off r.bottom, so the vertical bar drawn
  // next ends above the corner.
  if (style & WS_HSCROLL) {
    RECT bar{r.left, r.bottom - GetSystemMetrics(SM_CYHSCROLL), r.right, r.bottom};
    if (style & WS_VSCROLL) {
      int width = GetSystemMetrics(SM_CXVSCROLL);
      RECT corner = leftBar ? RECT{bar.left, bar.top, bar.left + width, bar.bottom}
                            : RECT{bar.right - width, bar.top, bar.right, bar.bottom};
      DrawBorder(&corner, 0, 0x800);
      (leftBar ? bar.left : bar.right) = leftBar ? corner.right : corner.left;
    }
    DrawHorzScrollBar(&bar, &frame->horz, frame->horzPressed);
    r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  }
  if (style & WS_VSCROLL) {
    int width = GetSystemMetrics(SM_CXVSCROLL);
    RECT bar = leftBar ? RECT{r.left, r.top, r.left + width, r.bottom} : RECT{r.right - width, r.top, r.right, r.bottom};
    DrawVertScrollBar(&bar, &frame->vert, frame->vertPressed);
    (leftBar ? r.left : r.right) += leftBar ? width : -width;
  }
  // r is now what the parts have left over; it replaces the caller's window rectangle on request
  // alone.
  if (frame->flags & NCFRAME_CLIENTRECT) frame->window = r;
  return S_OK;
}
