// The display configuration: monitors (one 1920x1080 monitor unless configured) and DPI.
#pragma once
#include <vector>

#include <win32/user.h>

namespace qv::user {

struct Monitor {
  RECT area{};
  RECT work{};
};

// $QUORVIX_MONITORS ("WxH[+X+Y],..." in pixels; the first is primary) or one 1920x1080
// monitor. The work area leaves 40 pixels for a task bar at the bottom.
const std::vector<Monitor> &Monitors();
RECT VirtualScreen();
// $QUORVIX_DPI, else 96.
UINT SystemDpi();
// A display's configuration replaces the configured one (dpi 0: unchanged).
QV_PLATFORM_API void SetDisplayConfiguration(const std::vector<Monitor> &monitors, UINT dpi);

}  // namespace qv::user
