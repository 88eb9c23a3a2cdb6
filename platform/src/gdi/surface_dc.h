// The window system's entry to GDI: DCs onto window surfaces, and PNG capture of any bitmap or DC.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <win32/gdi.h>

namespace qv::gdi {

class Surface;

// A 32-bit BGRA pixel buffer of `width` x `height`, zeroed; null when the size is invalid.
QV_PLATFORM_API std::shared_ptr<Surface> CreateSurface(int width, int height);
// A DC (OBJ_DC) drawing into `surface`: device (0,0) is `origin` in the surface, and nothing outside
// `visible` (surface coordinates; null = the whole surface) is touched. DeleteDC releases it.
QV_PLATFORM_API HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const std::vector<RECT> *visible);
// Moves a surface DC (a child window moved, or its visible part changed).
QV_PLATFORM_API BOOL SetSurfaceDCGeometry(HDC dc, POINT origin, const std::vector<RECT> *visible);
// Resets the DC's state to the defaults, as GetDC hands out a fresh state.
QV_PLATFORM_API BOOL ResetDC(HDC dc);
// Writes the pixels of an HBITMAP (DDB or DIB section), of an HDC's target, or of a surface to
// a PNG file (opaque RGB). False with a Win32 error on failure.
QV_PLATFORM_API BOOL WritePng(HGDIOBJ bitmap_or_dc, const std::string &path);
QV_PLATFORM_API BOOL WriteSurfacePng(Surface &surface, const std::string &path);
// Reads a PNG file into a new top-down 32-bpp DIB section (premultiplied BGRA); null on failure.
QV_PLATFORM_API HBITMAP ReadPng(const std::string &path);
// Raw access for the window system's presenters and tests: BGRA rows of the surface.
QV_PLATFORM_API uint32_t *SurfaceRow(Surface &surface, int y);
QV_PLATFORM_API int SurfaceWidth(const Surface &surface);
QV_PLATFORM_API int SurfaceHeight(const Surface &surface);
// Where DrawCaption gets a window's text from (the window system installs it).
using WindowTextFn = std::u16string (*)(HWND window);
QV_PLATFORM_API void SetWindowTextSource(WindowTextFn fn);
// The screen size GetDeviceCaps reports (the window system's monitor configuration sets it).
QV_PLATFORM_API void SetScreenSize(int width, int height);
// The logical DPI GetDeviceCaps reports (LOGPIXELSX/Y; 96 until the display sets it).
QV_PLATFORM_API void SetLogicalDpi(int dpi);

}  // namespace qv::gdi
