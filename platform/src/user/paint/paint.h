// Update areas of windows: what invalidation left for the next paint.
#pragma once
#include <memory>

#include "user/core/state.h"

namespace qv::gdi {
class Surface;
}

namespace qv::user {

// After a resize: the newly exposed part of the client area becomes invalid.
void InvalidateExposed(HWND hwnd, const RECT &oldClient, const RECT &newClient);
// Takes the window's pending paint state for BeginPaint: the update area (client
// coordinates), whether the background and the frame need drawing. Validates.
struct PendingPaint {
  UpdateArea area;
  bool erase = false, frame = false;
};
PendingPaint TakePendingPaint(HWND hwnd);

// The bridge to GDI (paint/dc.cpp): a DC on the window's client area clipped to the
// area (null: the whole client area), and the bounding box of a region.
HDC AcquirePaintDC(HWND hwnd, const UpdateArea *area);
void ReleasePaintDC(HWND hwnd, HDC dc);
bool GetRgnBoxForUpdate(HRGN region, RECT *box);
// DefWindowProc's drawing: the class background, the classic frame, WM_PRINT, control colours.
LRESULT EraseBackground(HWND hwnd, HDC dc);
void PaintNonClient(HWND hwnd, HRGN region);
void PrintWindowTo(HWND hwnd, HDC dc, DWORD flags);
// Control colours by WM_CTLCOLOR* message: window colours for edits and list boxes, the
// button face for the rest.
LRESULT ControlColor(HWND hwnd, HDC dc, UINT message);
// Moves the client pixels of `area` by dx, dy (client coordinates).
void ScrollPixels(HWND hwnd, const RECT &area, int dx, int dy);
// Makes `region` the given area (for the regions ScrollWindowEx and GetUpdateRgn fill in).
void SetUpdateRegion(HRGN region, const UpdateArea &area);
// SPI_GETNONCLIENTMETRICS and SPI_GETICONTITLELOGFONT: records made of GDI's LOGFONTW.
BOOL SystemFontParameters(UINT action, PVOID out);
// The top-level window's surface at its current size (made when missing).
std::shared_ptr<gdi::Surface> TopSurface(HWND top);
// A top-level window went: its surface goes too.
void DropSurface(HWND top);

}  // namespace qv::user
