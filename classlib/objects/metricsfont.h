// The desktop's window-metrics fonts as the user's settings keep them in the registry.
#pragma once
#include <win32/gdi.h>

enum : int { kMenuFont = 0, kStatusFont = 1, kIconFont = 2, kMessageFont = 3 };

// Fills `font` from HKEY_CURRENT_USER "Control Panel\Desktop\WindowMetrics": the value
// of the kind (menu, status, icon, message font), stored as a LOGFONTW (92 bytes) or a
// LOGFONTA (60 bytes, the face name in the ANSI code page). 1 on success; 0 for another
// kind, a missing key or value, or a value of another size, and then `font` is untouched.
int ReadWindowMetricsFont(int kind, LOGFONTW *font);
