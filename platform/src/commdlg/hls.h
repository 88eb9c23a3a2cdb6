// Hue, luminosity and saturation on the colour dialog's scales (0..239, 0..240, 0..240).
#pragma once
#include <win32/types.h>

namespace qv::commdlg {

struct Hls {
  int hue, luminosity, saturation;
};
Hls ToHls(COLORREF color);
COLORREF FromHls(Hls hls);

}  // namespace qv::commdlg
