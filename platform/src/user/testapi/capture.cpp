// Window capture for tests: the window, its frame and its children painted afresh, to a PNG file.
#include <algorithm>

#include "gdi/surface.h"
#include "gdi/surface_dc.h"
#include "user/core/state.h"
#include "user/paint/paint.h"
#include "user/window/layered.h"
#include <win32/error.h>
#include <win32/qvtest.h>

namespace qvtest::ui {

// Repaints the window and its children at once, copies their rectangle out of the top-level
// window's surface into a fresh image, lays layered windows over it and writes a PNG. The copy
// must follow the repaint, since it reads whatever the surface holds. A bad handle or a failed
// allocation sets the last error and returns FALSE.
BOOL CaptureWindow(HWND window, const std::string &pngPath) {
  using namespace qv::user;
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  try {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HWND top = GetAncestor(window, GA_ROOT);
    RECT outer, inner;
    GetWindowRect(top, &outer);
    GetWindowRect(window, &inner);
    auto surface = TopSurface(top);
    int width = inner.right - inner.left, height = inner.bottom - inner.top;
    auto image = qv::gdi::CreateSurface(std::max(width, 1), std::max(height, 1));
    if (!surface || !image) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    int sx = inner.left - outer.left, sy = inner.top - outer.top;
    int sw = qv::gdi::SurfaceWidth(*surface), sh = qv::gdi::SurfaceHeight(*surface);
    for (int y = 0; y < height; ++y) {
      // Rows and columns off the surface are skipped, so a window hanging over the edge keeps the
      // image's initial pixels there.
      if (sy + y < 0 || sy + y >= sh) continue;
      const uint32_t *from = qv::gdi::SurfaceRow(*surface, sy + y);
      uint32_t *to = qv::gdi::SurfaceRow(*image, y);
      for (int x = 0; x < width; ++x)
        if (sx + x >= 0 && sx + x < sw) to[x] = from[sx + x];
    }
    // The row step in pixels is the distance between rows 0 and 1; a single row has no second, so
    // its width serves.
    if (height > 0 && width > 0)
      CompositeLayeredWindows(qv::gdi::SurfaceRow(*image, 0), int(qv::gdi::SurfaceRow(*image, height > 1 ? 1 : 0) -
                                                                     qv::gdi::SurfaceRow(*image, 0)) + (height > 1 ? 0 : width),
                              inner, top);
    return qv::gdi::WriteSurfacePng(*image, pngPath);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

}  // namespace qvtest::ui
