// Device contexts of windows, until GDI's window surfaces are linked in: paint cycles run
// with a null DC, so the bookkeeping is complete and nothing is drawn.
#include "user/input/cursors.h"
#include "user/paint/paint.h"
#include <win32/error.h>

namespace qv::user {

HDC AcquirePaintDC(HWND, const UpdateArea *) { return nullptr; }
void ReleasePaintDC(HWND, HDC) {}

bool GetRgnBoxForUpdate(HRGN, RECT *) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

LRESULT EraseBackground(HWND hwnd, HDC) { return GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND) ? 1 : 0; }
void PaintNonClient(HWND, HRGN) {}
void PrintWindowTo(HWND, HDC, DWORD) {}
LRESULT ControlColor(HWND, HDC) { return 0; }
HCURSOR SystemCursor(LPCWSTR) { return nullptr; }
void ScrollPixels(HWND, const RECT &, int, int) {}
void DropSurface(HWND) {}
void SetUpdateRegion(HRGN, const UpdateArea &) {}

BOOL SystemFontParameters(UINT, PVOID) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace qv::user
