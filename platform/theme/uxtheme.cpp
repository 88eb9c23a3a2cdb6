// UxTheme.dll: the visual-styles functions, by name.
#include <win32/module.h>
#include <win32/uxtheme.h>

// Passes each call on to the function of the same name in qv::theme, with arguments and result
// unchanged and no state kept here. The qualified name matters: without it the call would find the
// export itself and recurse without end.
QV_EXPORT BOOL IsThemeActive() { return qv::theme::IsThemeActive(); }

QV_EXPORT HTHEME OpenThemeData(HWND window, LPCWSTR classList) { return qv::theme::OpenThemeData(window, classList); }

QV_EXPORT HTHEME OpenThemeDataEx(HWND window, LPCWSTR classList, DWORD flags) {
  return qv::theme::OpenThemeDataEx(window, classList, flags);
}

// Takes the handle just as OpenThemeData or OpenThemeDataEx returned it, as no wrapper is put
// around handles here.
QV_EXPORT HRESULT CloseThemeData(HTHEME theme) { return qv::theme::CloseThemeData(theme); }

QV_EXPORT HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT *rect, const RECT *clip) {
  return qv::theme::DrawThemeBackground(theme, dc, part, state, rect, clip);
}

QV_EXPORT HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF *color) {
  return qv::theme::GetThemeColor(theme, part, state, property, color);
}

QV_EXPORT COLORREF GetThemeSysColor(HTHEME theme, int index) { return qv::theme::GetThemeSysColor(theme, index); }

QV_EXPORT HRESULT GetThemeMetric(HTHEME theme, HDC dc, int part, int state, int property, int *value) {
  return qv::theme::GetThemeMetric(theme, dc, part, state, property, value);
}
