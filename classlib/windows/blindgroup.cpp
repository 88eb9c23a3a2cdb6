// CBlindGroupBox and the non-client group frame.
#include "windows/blindgroup.h"

#include <algorithm>
#include "windows/colors.h"

namespace {

// A value of the look by kind and key; false when it does not answer.
bool LookColour(IDrawFrame *frame, DWORD kind, DWORD key, COLORREF *out) {
  COLORREF value = 0;
  // Only S_OK counts as an answer, so another success code is refused too, and *out then keeps
  // what the caller put there. The callers rely on this to preset their defaults.
  if (frame->GetFrameMetrics(kind, &key, &value, sizeof value) != S_OK) return false;
  *out = value;
  return true;
}

}  // namespace

CBlindGroupBox::CBlindGroupBox(HINSTANCE instance, int indentBy)
    : CBlind(instance), lineColour(GetSysColor(COLOR_BTNSHADOW)), indent(indentBy) {
  // These replace the base metrics before any layout runs. With a 16 pixel high font and no icon,
  // GetHeaderHeight then gives 16 + 2*2 + 2*1 = 22 instead of the 24 of the base values.
  const int m[8] = {4, 2, 2, 2, 4, 1, 16, 16};
  std::copy(m, m + 8, metrics);
}

CBlindGroupBox::~CBlindGroupBox() {
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
}

// Answers IPersist alone. AddRef and Release don't count, so the pointer handed out is good only
// as long as the C++ object lives.
HRESULT CBlindGroupBox::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(riid, IID_IPersist)) return E_NOINTERFACE;
  *ppv = static_cast<IPersist *>(this);
  return S_OK;
}

HRESULT CBlindGroupBox::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_BlindGroupBox;
  return S_OK;
}

HWND CBlindGroupBox::Create(HWND parent, const RECT *rect, UINT id, int indentBy) {
  // Stored before the window exists, so that a placement during creation already finds it in
  // AdjustBodyRect.
  indent = indentBy;
  return CBlind::Create(parent, rect, id);
}

// May be called again: the frame held so far is released first, and a null host ends there,
// leaving the colours and the font as they were.
void CBlindGroupBox::QueryDrawFrame(IUnknown *host) {
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
  if (!host || FAILED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))) || !drawFrame) {
    drawFrame = nullptr;
    return;
  }
  LookColour(drawFrame, DFM_FILLCOLOR, 11, &captionColour);
  LookColour(drawFrame, DFM_TEXTCOLOR, COLOR_BTNSHADOW, &lineColour);
  // The keys stand in the order of BlindColour, because colours[i] goes to SetPanelColours by
  // position. A key without an answer keeps the default copied in below.
  static const DWORD kKeys[7] = {0x8000000C, 0x8000000D, 12, 13, 0x8000000E, 14, 0x0400000E};
  COLORREF colours[7];
  std::copy(defaults, defaults + 7, colours);
  for (int i = 0; i < 7; ++i) LookColour(drawFrame, DFM_FILLCOLOR, kKeys[i], &colours[i]);
  SetPanelColours(colours);
  COLORREF back = 0;
  if (LookColour(drawFrame, DFM_FILLCOLOR, 15, &back)) SetBackColor(back);
  HGDIOBJ captionFont = nullptr;
  if (drawFrame->GetFont(DFF_CAPTION, &captionFont) == S_OK && captionFont)
    SetCaptionFont(static_cast<HFONT>(captionFont));
}

// These messages must be taken before the base class sees them: CBlind hands what it doesn't know
// from WM_USER up to its owner window, and the wheel to the default procedure.
void CBlindGroupBox::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_MOUSEWHEEL) {
    current.result = OnMouseWheel(hwnd, wParam, lParam);
    return;
  }
  if (message == WM_MOUSEHWHEEL) {
    current.result = OnMouseHWheel(hwnd, wParam, lParam);
    return;
  }
  if (message == ObjectIdentityMessage()) {
    current.result = WritePersistIDEntry(hwnd, wParam, lParam);
    return;
  }
  CBlind::RouteMessage(message, wParam, lParam);
}

// Scroll positions count up from 0 while the offset is what is added to content coordinates, hence
// the sign: position 40 gives offset -40. A null info leaves its axis alone. ScrollWindow without
// a rectangle carries the child windows along, so no Relayout is needed.
void CBlindGroupBox::ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical) {
  if (horizontal) offset.x = -horizontal->nPos;
  if (vertical) offset.y = -vertical->nPos;
  ::ScrollWindow(window, dx, dy, nullptr, nullptr);
  KeepFocusVisible(true);
}

void CBlindGroupBox::AdjustBodyRect(RECT *rect, Panel *record) {
  // Only the left edge moves, so the panel gets narrower and does not shift: a body from 4 to 196
  // with an indent of 10 becomes 14 to 196.
  if (record->user & 1) rect->left += indent;
}

void CBlindGroupBox::DrawPanel(HDC dc, const RECT *area, const RECT *body, const RECT *clip, Panel *record) {
  // Bit 1 of the user word marks the panels drawn as a group, the same ones AdjustBodyRect
  // indents. Others get neither frame nor caption, though the layout still reserves their header
  // height.
  if (!(record->user & 1)) return;
  if (style == BGB_CAPTIONBARS) {
    CBlind::DrawPanel(dc, area, body, clip, record);
    return;
  }
  const int *m = metrics;
  int h = GetHeaderHeight(FindPanel(record->window));
  bool closed = (record->state & BLIND_CLOSED) != 0;
  RECT frame = *area;
  // Lowers the top line to the middle of the caption text: a header of 22 puts it 10 pixels down.
  // Without a caption the frame starts at the top of the area.
  if (h) frame.top += (h - 1) / 2;
  InflateRect(&frame, -1, -(m[1] / 2));
  frame.left += indent;
  if (style == BGB_FLAT) {
    HPEN pen = CreatePen(PS_SOLID, 1, lineColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (closed) {
      MoveToEx(dc, frame.left, frame.top, nullptr);
      LineTo(dc, frame.right, frame.top);
    } else {
      // RoundRect also fills with the selected brush, so the null brush keeps the background that
      // is already painted.
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      // The corner grows with the body insets: with 4 and 2 it is 6 * 0.7071, rounded to 4.
      int corner = MulDiv(m[1] + m[0], 7071, 10000);
      RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, corner, corner);
      SelectObject(dc, oldBrush);
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  } else {
    UINT edges = closed ? BF_TOP : BF_RECT;
    DrawEdge(dc, &frame, BDR_SUNKENOUTER, edges);
    // The second edge, one pixel further in, makes the etched double line. A closed panel has only
    // the top part of both.
    InflateRect(&frame, -1, -1);
    DrawEdge(dc, &frame, BDR_RAISEDINNER, edges);
  }
  if (!h) return;
  WCHAR text[257] = {};
  GetWindowTextW(record->window, text, 256);
  RECT textRect{area->left + m[2] + m[4], area->top + m[5], area->right + m[2] - m[4] - 16, area->top + h - m[5]};
  // Opaque text wipes out the frame line behind it, which makes the gap for the caption. The old
  // mode is put back because the following panels share this DC.
  int oldMode = SetBkMode(dc, OPAQUE);
  SetBkColor(dc, BackColor());
  COLORREF colour = (record->state & BLIND_DISABLED) ? GetSysColor(COLOR_GRAYTEXT)
                    : style == BGB_FLAT              ? captionColour
                                                     : record->colours[BC_CLOSED_TEXT];
  SetTextColor(dc, colour);
  RECT measured = textRect;
  DrawTextW(dc, text, -1, &measured, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  // A short caption shrinks the rectangle to its measured width; a long one is cut at the original
  // right edge.
  textRect.right = std::min(textRect.right, measured.right);
  DrawTextW(dc, text, -1, &textRect, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  SetBkMode(dc, oldMode);
  DrawGlyph(dc, area->right - (m[4] + m[2]), area->top, area->top + h, record);
}

// ---- the non-client group frame ----

void NcGroupFrameCalcSize(const RECT &margins, LPARAM lParam) {
  // In both forms of WM_NCCALCSIZE lParam points to data that begins with the proposed window
  // rectangle, so wParam need not be looked at.
  if (auto *proposed = reinterpret_cast<RECT *>(lParam)) {
    proposed->left += margins.left;
    proposed->top += margins.top;
    proposed->right -= margins.right;
    proposed->bottom -= margins.bottom;
  }
}

void NcGroupFramePaint(HWND hwnd, const RECT &margins, int textHeight, IDrawFrame *drawFrame) {
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  RECT w{};
  GetWindowRect(hwnd, &w);
  int width = w.right - w.left, height = w.bottom - w.top;
  HWND parent = GetParent(hwnd);
  // The parent supplies the brush it uses for dialogs, so the margins match the surface around the
  // frame.
  auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(hwnd))) : nullptr;
  HGDIOBJ old = brush ? SelectObject(dc, brush) : nullptr;
  int right = (GetWindowLongPtrW(hwnd, GWL_STYLE) & 0x2) ? margins.right : margins.left;
  // Four strips along the edges, so that the client area in the middle is not painted over.
  PatBlt(dc, 0, 0, width, margins.top, PATCOPY);
  PatBlt(dc, 0, height - margins.bottom, width, margins.bottom, PATCOPY);
  PatBlt(dc, 0, 0, margins.left, height, PATCOPY);
  PatBlt(dc, width - right, 0, right, height, PATCOPY);
  if (old) SelectObject(dc, old);
  // The top line runs through the middle of the text drawn at y = 2: a text height of 13 gives (13
  // + 4) / 2 = 8.
  RECT frame{2, (textHeight + 4) / 2, width - 2, height - 2};
  if (drawFrame) {
    DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
    drawFrame->BeginDraw(&context);
    drawFrame->DrawBorder(&frame, 2, 15);
    InflateRect(&frame, -1, -1);
    drawFrame->DrawBorder(&frame, 4, 15);
    drawFrame->EndDraw();
  } else {
    DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&frame, -1, -1);
    DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);
  }
  WCHAR text[257] = {u' '};
  // At most 254 characters arrive after the leading blank, so the closing blank and the terminator
  // still fit into 257. The two blanks, drawn opaque, keep the line off the text.
  int length = GetWindowTextW(hwnd, text + 1, 255);
  if (length > 0) {
    text[length + 1] = u' ';
    text[length + 2] = 0;
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, kGroupCaptionColour);
    TextOutW(dc, 2 * margins.left, 2, text, length + 2);
    if (oldFont) SelectObject(dc, oldFont);
  }
  ReleaseDC(hwnd, dc);
}

