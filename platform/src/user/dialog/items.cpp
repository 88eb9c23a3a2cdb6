// Dialog item helpers, dialog units and placing dialogs on their monitor.
#include <algorithm>
#include <climits>
#include <string>

#include "user/dialog/state.h"
#include <win32/controls.h>
#include <win32/error.h>
#include <win32/sysmetrics.h>
#include <win32/wstring.h>

namespace qv::user::dialog {
namespace {

// The work area is the monitor without the taskbar. With no window, the primary monitor is used.
RECT WorkAreaNear(HWND window) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                            : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  GetMonitorInfoW(monitor, &mi);
  return mi.rcWork;
}

void MoveTo(HWND window, const RECT &now, int x, int y) {
  // An unchanged position is skipped, which spares the window needless position messages.
  if (x == now.left && y == now.top) return;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Centres on `over` when it has a usable rectangle; when it is null, gone or minimized, the
// monitor's work area is used instead. A window 400 wide over an area from 0 to 1000 gets left = 0
// + (1000 - 400) / 2 = 300.
void CenterWindow(HWND window, HWND over) {
  RECT r, area;
  GetWindowRect(window, &r);
  if (!over || !GetWindowRect(over, &area) || IsIconic(over)) area = WorkAreaNear(over ? over : window);
  int w = r.right - r.left, h = r.bottom - r.top;
  MoveTo(window, r, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2);
}

// Pulls the window back from the right and bottom edges first and the left and top edges last, so
// the latter win when it does not fit. In an area from 0 to 1000, a window at 900 that is 300 wide
// moves to 700; one 1200 wide goes to min(900, -200) = -200 and then to 0.
void KeepOnMonitor(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  RECT area = WorkAreaNear(window);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = std::max<int>(area.left, std::min<int>(r.left, area.right - w));
  int y = std::max<int>(area.top, std::min<int>(r.top, area.bottom - h));
  MoveTo(window, r, x, y);
}

}  // namespace qv::user::dialog

using namespace qv::user::dialog;

LONG GetDialogBaseUnits(void) {
  // Worked out once, on the first call, from the units of the null font: width in the low word,
  // height in the high word.
  static const LONG units = [] {
    SIZE s = BaseUnits(nullptr);
    return static_cast<LONG>(MAKELONG(s.cx, s.cy));
  }();
  return units;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  Info info;
  if (!rect || !GetInfo(dialog, info)) {
    SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Uses the units stored when the dialog was created, so the result matches the dialog's own
  // font. With unitX = 6, a left edge of 4 becomes 6.
  rect->left = MulDiv(rect->left, info.unitX, 4);
  rect->right = MulDiv(rect->right, info.unitX, 4);
  rect->top = MulDiv(rect->top, info.unitY, 8);
  rect->bottom = MulDiv(rect->bottom, info.unitY, 8);
  return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<BOOL>(SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int count) {
  // Emptied before the lookup, so a missing control still leaves the caller a terminated string.
  if (text && count > 0) text[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item || !text || count <= 0) return 0;
  return static_cast<UINT>(SendMessageW(item, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(text)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Widened so that one conversion serves both readings: 0xFFFFFFFF becomes -1 when signed and
  // 4294967295 when not.
  long long v = isSigned ? static_cast<long long>(static_cast<int>(value)) : static_cast<long long>(value);
  std::string digits = std::to_string(v);
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts spaces, an optional sign, digits and more spaces, and nothing else. Since 0 is both a
// valid number and the failure value, `translated` tells them apart: it is FALSE from the start
// and becomes TRUE only at the end. Signed " -42 " gives 0xFFFFFFD6.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  WCHAR text[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemTextW(dialog, id, text, 64);
  const WCHAR *p = text;
  while (*p == u' ') ++p;
  // Without `isSigned` a minus is not skipped, so the digit test below rejects it.
  bool negative = isSigned && *p == u'-';
  if (negative || (*p == u'+')) ++p;
  if (*p < u'0' || *p > u'9') return 0;
  long long value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    // Tested after each digit, so `value` stays far below the limit of long long however many
    // digits follow. 4294967295 passes and 4294967296 fails.
    if (value > 0xFFFFFFFFLL) return 0;
  }
  while (*p == u' ') ++p;
  if (*p) return 0;
  if (negative) value = -value;
  // Checked after the sign is applied, so -2147483648 is accepted but 2147483648 is not.
  if (isSigned && (value > INT_MAX || value < INT_MIN)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  // A missing control answers 0, the same as BST_UNCHECKED.
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Sends a state to each direct child whose id lies in the range, checking one and clearing the
// others. When `check` is outside the range, the whole group is cleared.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!IsWindow(dialog)) return FALSE;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(child);
    if (id < first || id > last) continue;
    SendMessageW(child, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
