// Shared parts of the standard controls and the registration of the system classes.
#include "user/controls/common.h"

#include "user/controls/register.h"
#include "user/window/classes.h"
#include "commctl/common.h"
#include <win32/dialog.h>
#include <win32/icon.h>

namespace qv::user::controls {

LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);

// SendMessageW returns only after the parent has handled the notification, so the parent may have
// changed the control's text or state by the time the caller goes on.
void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

HBRUSH ParentBrush(HWND control, HDC dc, UINT message) {
  HWND parent = GetParent(control);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)) : 0);
  // A parent may return something that is no brush, such as the TRUE of a dialog procedure;
  // checking the object type sends such answers to the default instead.
  if (brush && GetObjectType(brush) == OBJ_BRUSH) return brush;
  return reinterpret_cast<HBRUSH>(
      DefWindowProcW(parent ? parent : control, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
}

HFONT DrawFont(HFONT given) { return given ? given : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

bool HidesFocus(HWND control) { return SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS; }
bool HidesAccel(HWND control) { return SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL; }

// The background mode is the caller's: under OPAQUE, the second copy's background would cover most
// of the highlight. The shadow comes second so that it stays on top where the two overlap.
void DrawDisabledText(HDC dc, LPCWSTR text, int count, RECT *rect, UINT format) {
  // The classic embossed look: a highlight copy one pixel down-right under a shadow copy.
  COLORREF old = SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
  RECT shifted = *rect;
  OffsetRect(&shifted, 1, 1);
  DrawTextW(dc, text, count, &shifted, format);
  SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
  DrawTextW(dc, text, count, rect, format);
  SetTextColor(dc, old);
}

void EnsureBuiltinClasses() {
  // Called with the window-system lock held; the flag is set first because registering
  // looks classes up again.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSystemClass(WC_DIALOG, DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA);
  // The extra bytes hold the record pointer that StateOf reads at offset 0, so a class using it
  // needs at least kExtraBytes.
  RegisterSystemClass(WC_BUTTONW, ButtonProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(WC_STATICW, StaticProc, CS_DBLCLKS, kExtraBytes);
  RegisterEditClass();
  RegisterRichEditClass();
  RegisterListControls();
  qv::commctl::RegisterClasses();
}

// Any failure gives 0 by 0, which callers must expect.
SIZE ImageSize(HANDLE image, bool icon) {
  SIZE size{0, 0};
  BITMAP bm{};
  if (!icon) {
    if (GetObjectW(image, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
    return size;
  }
  ICONINFO ii{};
  if (!GetIconInfo(static_cast<HICON>(image), &ii)) return size;
  if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
  else if (ii.hbmMask && GetObjectW(ii.hbmMask, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight / 2};
  // GetIconInfo creates new bitmaps that belong to the caller; without these calls each query
  // would leak them.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return size;
}

}  // namespace qv::user::controls
