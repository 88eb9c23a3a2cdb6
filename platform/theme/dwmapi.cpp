// dwmapi.dll: the desktop window manager's functions, by name.
#include <win32/module.h>
#include <win32/uxtheme.h>

QV_EXPORT HRESULT DwmIsCompositionEnabled(BOOL *enabled) { return qv::theme::DwmIsCompositionEnabled(enabled); }

QV_EXPORT HRESULT DwmGetColorizationColor(DWORD *color, BOOL *opaqueBlend) {
  return qv::theme::DwmGetColorizationColor(color, opaqueBlend);
}
