// Reading the window-metrics fonts from the user's desktop settings.
#include "objects/metricsfont.h"

#include <cstddef>
#include <cstring>
#include <win32/nls.h>
#include <win32/registry.h>

namespace {
// The 8-bit form of the record as older settings store it.
struct LogFontA {
  LONG numeric[5];  // height, width, escapement, orientation, weight
  BYTE bytes[8];    // italic .. pitch and family
  char faceName[LF_FACESIZE];
};
static_assert(sizeof(LogFontA) == 60);
static_assert(offsetof(LOGFONTW, lfFaceName) == offsetof(LogFontA, faceName));

const WCHAR *ValueName(int kind) {
  switch (kind) {
    case kMenuFont: return u"MenuFont";
    case kStatusFont: return u"StatusFont";
    case kIconFont: return u"IconFont";
    case kMessageFont: return u"MessageFont";
    default: return nullptr;
  }
}

class RegKeyHolder {
 public:
  ~RegKeyHolder() {
    if (key) RegCloseKey(key);
  }
  HKEY key = nullptr;
};

// The face name of a stored record, closed within the field even where the record's is not.
void CopyWideFace(const WCHAR *face, WCHAR *out) {
  int n = 0;
  while (n < LF_FACESIZE - 1 && face[n]) ++n;
  std::memcpy(out, face, static_cast<size_t>(n) * sizeof(WCHAR));
  out[n] = 0;
}

void WidenFace(const char *face, WCHAR *out) {
  int n = 0;
  while (n < LF_FACESIZE - 1 && face[n]) ++n;
  int k = n ? MultiByteToWideChar(CP_ACP, 0, face, n, out, LF_FACESIZE - 1) : 0;
  out[k > 0 ? k : 0] = 0;
}
}  // namespace

int ReadWindowMetricsFont(int kind, LOGFONTW *font) {
  const WCHAR *name = ValueName(kind);
  if (!name || !font) return 0;
  RegKeyHolder holder;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", 0, KEY_READ, &holder.key) !=
      ERROR_SUCCESS)
    return 0;
  BYTE value[sizeof(LOGFONTW)];
  DWORD size = sizeof(value);
  if (RegQueryValueExW(holder.key, name, nullptr, nullptr, value, &size) != ERROR_SUCCESS) return 0;

  LOGFONTW result{};
  if (size == sizeof(LOGFONTW)) {
    LOGFONTW stored;
    std::memcpy(&stored, value, sizeof(stored));
    std::memcpy(&result, &stored, offsetof(LOGFONTW, lfFaceName));
    CopyWideFace(stored.lfFaceName, result.lfFaceName);
  } else if (size == sizeof(LogFontA)) {
    LogFontA stored;
    std::memcpy(&stored, value, sizeof(stored));
    std::memcpy(&result, &stored, offsetof(LogFontA, faceName));
    WidenFace(stored.faceName, result.lfFaceName);
  } else {
    return 0;
  }
  *font = result;
  return 1;
}
