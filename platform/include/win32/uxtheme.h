// Visual styles and the desktop window manager: what bin/UxTheme.dll and bin/dwmapi.dll
// export by name. The system draws its classic look, so no theme is active and there is
// no desktop composition; qvtest::ui::UseTestTheme (qvtest.h) switches on a test theme.
#pragma once
#include "gdi.h"

typedef HANDLE HTHEME;

// Window-class parts and states of the theme classes the look module draws.
#define SBP_ARROWBTN 1
#define SBP_THUMBBTNHORZ 2
#define SBP_THUMBBTNVERT 3
#define SBP_LOWERTRACKHORZ 4
#define SBP_UPPERTRACKHORZ 5
#define SBP_LOWERTRACKVERT 6
#define SBP_UPPERTRACKVERT 7
#define SBP_GRIPPERHORZ 8
#define SBP_GRIPPERVERT 9
#define SBP_SIZEBOX 10
#define BP_PUSHBUTTON 1
#define BP_RADIOBUTTON 2
#define BP_CHECKBOX 3
#define HP_HEADERITEM 1
#define HP_HEADERITEMRIGHT 3
#define WP_CAPTION 1
#define WP_DIALOG 29

// Colour properties.
#define TMT_BACKGROUND 1602
#define TMT_FILLCOLORHINT 3821

#define DWM_E_COMPOSITIONDISABLED ((HRESULT)0x80263001L)
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490L)

// The exports, as looked up by name.
typedef BOOL (*PFN_IsThemeActive)(void);
typedef HTHEME (*PFN_OpenThemeData)(HWND window, LPCWSTR classList);
typedef HTHEME (*PFN_OpenThemeDataEx)(HWND window, LPCWSTR classList, DWORD flags);
typedef HRESULT (*PFN_CloseThemeData)(HTHEME theme);
typedef HRESULT (*PFN_DrawThemeBackground)(HTHEME theme, HDC dc, int part, int state, const RECT *rect,
                                           const RECT *clip);
typedef HRESULT (*PFN_GetThemeColor)(HTHEME theme, int part, int state, int property, COLORREF *color);
typedef COLORREF (*PFN_GetThemeSysColor)(HTHEME theme, int index);
typedef HRESULT (*PFN_GetThemeMetric)(HTHEME theme, HDC dc, int part, int state, int property, int *value);
typedef HRESULT (*PFN_DwmIsCompositionEnabled)(BOOL *enabled);
typedef HRESULT (*PFN_DwmGetColorizationColor)(DWORD *color, BOOL *opaqueBlend);

// The implementations in the platform library; the two modules export them under the
// names above.
namespace qv::theme {
QV_PLATFORM_API BOOL IsThemeActive();
QV_PLATFORM_API HTHEME OpenThemeData(HWND window, LPCWSTR classList);
QV_PLATFORM_API HTHEME OpenThemeDataEx(HWND window, LPCWSTR classList, DWORD flags);
QV_PLATFORM_API HRESULT CloseThemeData(HTHEME theme);
QV_PLATFORM_API HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT *rect,
                                            const RECT *clip);
QV_PLATFORM_API HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF *color);
QV_PLATFORM_API COLORREF GetThemeSysColor(HTHEME theme, int index);
QV_PLATFORM_API HRESULT GetThemeMetric(HTHEME theme, HDC dc, int part, int state, int property, int *value);
QV_PLATFORM_API HRESULT DwmIsCompositionEnabled(BOOL *enabled);
QV_PLATFORM_API HRESULT DwmGetColorizationColor(DWORD *color, BOOL *opaqueBlend);
}  // namespace qv::theme
