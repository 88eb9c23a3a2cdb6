// The logo window and the icon made from two bitmaps of the interface texts.
#include "logo.h"

#include "fronttexts.h"
#include <win32/gdi.h>
#include <win32/user.h>
#include "image/dib.h"
#include "lang/multilang.h"
#include "windows/winhelpers.h"

// Builds an icon from a colour and a mask bitmap and shows it centred on a flat or gradient
// background. The constructor makes the icon, Create fetches the optional frame drawing from the
// parent object, and the setters store their values and invalidate the window. Erasing paints the
// background and the etched line; painting then draws only the icon on top.
MessageMap CWndLogo::map_{};
MessageMapEntry CWndLogo::entries_[5] = {
    MapEntry(WM_ERASEBKGND, &CWndLogo::OnEraseBkgnd), MapEntry(WM_PAINT, &CWndLogo::OnPaint),
    MapEntry(WM_GETMINMAXINFO, &CWndLogo::OnMinMaxInfo), MapEntry(WM_SIZE, &CWndLogo::OnSize),
    MapEntry(WM_DESTROY, &CWndLogo::OnDestroy),
};

namespace {
void InvertColour(BYTE red, BYTE green, BYTE blue, BYTE *outRed, BYTE *outGreen, BYTE *outBlue, void *) {
  *outRed = BYTE(~red);
  *outGreen = BYTE(~green);
  *outBlue = BYTE(~blue);
}

}  // namespace

// The caller owns the returned icon and must destroy it. `size` is written only when the colour
// bitmap gave pixels, so a default put there beforehand survives a failure.
HICON MakeIconFromBitmaps(bMultiLangModule &texts, UINT colourNumber, UINT maskNumber, SIZE *size) {
  HBITMAP colourBitmap = texts.LoadBitmap(colourNumber);
  if (!colourBitmap) return nullptr;
  HBITMAP maskBitmap = texts.LoadBitmap(maskNumber);
  CDib colour, mask;
  colour.FromBitmap(colourBitmap);
  mask.FromBitmap(maskBitmap);
  if (size && !colour.IsEmpty()) *size = SIZE{colour.Width(), colour.Height()};
  // The colour takes its alpha from the mask's grey levels; the mask, inverted to one bit,
  // selects the transparent pixels, which the colour has white.
  colour.SetAlphaFromBitmap(maskBitmap, 0);
  // Inversion comes before the cut to one bit: a black mask pixel becomes white and so a set bit,
  // which in an icon's mask marks transparency.
  mask.ForEachColor(InvertColour, nullptr);
  mask.SetBitCount(1);
  colour.ApplyMask(mask, 0xFFFFFF);
  HICON icon = nullptr;
  HBITMAP colourMade = colour.CreateBitmap();
  HBITMAP maskMade = mask.IsEmpty() ? nullptr : mask.CreateBitmap();
  if (colourMade) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colourMade;
    info.hbmMask = maskMade ? maskMade : colourMade;
    icon = CreateIconIndirect(&info);
  }
  // CreateIconIndirect copies both bitmaps, so the ones made here and the ones loaded are deleted
  // whether or not the icon was made.
  if (colourMade) DeleteObject(colourMade);
  if (maskMade) DeleteObject(maskMade);
  DeleteObject(colourBitmap);
  if (maskBitmap) DeleteObject(maskBitmap);
  return icon;
}

// Without an icon the size members keep their 16 by 16 defaults, which OnMinMaxInfo still uses.
CWndLogo::CWndLogo(UINT colourBitmap, UINT maskBitmap) {
  LinkMessageMap(map_, entries_);
  SIZE size{16, 16};
  icon = MakeIconFromBitmaps(FrontTexts(), colourBitmap, maskBitmap, &size);
  if (icon) {
    iconWidth = size.cx;
    iconHeight = size.cy;
  }
}

CWndLogo::~CWndLogo() {
  DropDrawFrame();
  if (icon) DestroyIcon(icon);
}

const MessageMap *CWndLogo::GetMessageMap() { return &map_; }

// Clearing the pointer lets Create, OnDestroy and the destructor each call this without releasing
// the same reference twice.
void CWndLogo::DropDrawFrame() {
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
}

// The old reference is dropped before the query overwrites the pointer, and the new one is in
// place before the window exists to be erased. A null rect gives an empty window at 0, 0.
bool CWndLogo::Create(IUnknown *parentObject, DWORD style, HWND parent, const RECT *rect) {
  DropDrawFrame();
  if (parentObject && FAILED(parentObject->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
    drawFrame = nullptr;
  RECT r = rect ? *rect : RECT{};
  return bWnd::Create(style, parent, 0, u"Logo", r.left, r.top, r.right - r.left, r.bottom - r.top, 0, nullptr);
}

// The setters may run before the window exists; the stored values then show at its first erase.
// TRUE requests the erase, where the colours are drawn.
void CWndLogo::Repaint() {
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CWndLogo::SetColors(COLORREF top, COLORREF bottom) {
  first = top;
  second = bottom;
  Repaint();
}

void CWndLogo::SetFlags(DWORD value) {
  flags = value;
  Repaint();
}

void CWndLogo::OnEraseBkgnd(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  RECT client{};
  GetClientRect(hwnd, &client);
  COLORREF a = first, b = second;
  // Only both colours 0 mean the button face.
  if (a == 0 && b == 0) a = b = GetSysColor(COLOR_BTNFACE);
  if (a != b) {
    DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
    if (drawFrame && SUCCEEDED(drawFrame->BeginDraw(&context))) {
      drawFrame->DrawGradientVert(&client, a, b, 255);
      drawFrame->EndDraw();
    } else {
      // Used when there is no frame drawing or its BeginDraw fails.
      FillVerticalGradientRect(dc, &client, &client, a, b);
    }
  } else {
    HBRUSH brush = CreateSolidBrush(a);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, PATCOPY);
    // The brush must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  if (flags & kLogoEtchedBottom) {
    const int width = client.right - client.left;
    HBRUSH dark = CreateSolidBrush(ShadeColor(first, -20));
    HBRUSH light = CreateSolidBrush(ShadeColor(first, 20));
    // Two rows of one pixel: in a client area 20 high, the dark one covers row 18 and the light
    // one row 19.
    RECT line{client.left, client.bottom - 2, client.left + width, client.bottom - 1};
    FillRect(dc, &line, dark);
    line = RECT{client.left, client.bottom - 1, client.left + width, client.bottom};
    FillRect(dc, &line, light);
    DeleteObject(dark);
    DeleteObject(light);
  }
  // A nonzero result tells Windows the background is done.
  SetResult(1);
}

// BeginPaint and EndPaint run even without an icon, since they validate the window; otherwise
// WM_PAINT would keep coming.
void CWndLogo::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc && icon) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // A client width of 40 and an icon width of 16 give an offset of 12; a narrower client gives a
    // negative offset and clips the icon on both sides.
    const int x = client.left + (client.right - client.left - iconWidth) / 2;
    const int y = client.top + (client.bottom - client.top - iconHeight) / 2;
    COLORREF oldText = SetTextColor(dc, 0x0000FF), oldBack = SetBkColor(dc, 0x00FF00);
    DrawIconEx(dc, x, y, icon, iconWidth, iconHeight, 0, nullptr, DI_NORMAL);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
  }
  EndPaint(hwnd, &paint);
  SetResult(0);
}

void CWndLogo::OnMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (info) {
    // Equal limits leave no room to resize the window by dragging.
    info->ptMinTrackSize = POINT{iconWidth, iconHeight};
    info->ptMaxTrackSize = POINT{iconWidth, iconHeight};
  }
  SetResult(0);
}

// The icon's centre and the gradient depend on the client size, so the whole window is redrawn.
void CWndLogo::OnSize(WPARAM *, LPARAM *) {
  Repaint();
  SetResult(0);
}

void CWndLogo::OnDestroy(WPARAM *, LPARAM *) {
  DropDrawFrame();
  DefaultProcessing();
}
