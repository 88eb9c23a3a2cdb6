// Notifications and common messages of the common controls, their class registration and
// InitCommonControls(Ex).
#include "commctl/common.h"

#include "user/window/classes.h"

namespace qv::commctl {

LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HotKeyProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StatusProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);

// hdr may be the first member of a larger struct, as in the header control's NMHEADERW; the
// receiver gets its address, so what it writes there is visible to the caller afterwards.
LRESULT SendNotify(HWND control, const Base &base, UINT code, NMHDR *hdr) {
  hdr->hwndFrom = control;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  hdr->code = code;
  // The notify window can be destroyed before the control; the notification is then dropped and
  // answered with 0.
  if (!base.notify || !IsWindow(base.notify)) return 0;
  return SendMessageW(base.notify, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

LRESULT SendSimpleNotify(HWND control, const Base &base, UINT code) {
  NMHDR hdr{};
  return SendNotify(control, base, code, &hdr);
}

// With no notify window the flag keeps its value, true by default. An answer other than NFR_ANSI
// counts as Unicode, including the 0 of a window that does not handle the message.
void QueryNotifyFormat(HWND control, Base &base) {
  if (!base.notify) return;
  LRESULT format = SendMessageW(base.notify, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(control), NF_QUERY);
  // Only Unicode notifications exist here; the answer is kept so CCM_GETUNICODEFORMAT reports it.
  base.unicode = format != NFR_ANSI;
}

void InitBase(HWND control, Base &base, const CREATESTRUCTW *create) {
  // Set before the query, which is sent to this window.
  base.notify = create ? create->hwndParent : GetParent(control);
  QueryNotifyFormat(control, base);
}

namespace {

// NF_REQUERY comes from the notify window when its format changed, so it is asked again and the
// fresh answer returned; another query gets Unicode.
LRESULT OnNotifyFormat(HWND control, Base &base, WPARAM, LPARAM l) {
  if (l != NF_REQUERY) return NFR_UNICODE;
  QueryNotifyFormat(control, base);
  return base.unicode ? NFR_UNICODE : NFR_ANSI;
}

// The new window is not asked for its format here: base.unicode stays until NF_REQUERY or
// CCM_SETUNICODEFORMAT changes it.
LRESULT OnSetNotifyWindow(HWND, Base &base, WPARAM w, LPARAM) {
  HWND old = base.notify;
  base.notify = reinterpret_cast<HWND>(w);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnSetUnicodeFormat(HWND, Base &base, WPARAM w, LPARAM) {
  bool old = base.unicode;
  base.unicode = w != 0;
  return old;
}

LRESULT OnGetUnicodeFormat(HWND, Base &base, WPARAM, LPARAM) { return base.unicode; }

constexpr auto kCommon = MakeMessageMap<RecordHandler<Base>>({
    {WM_NOTIFYFORMAT, OnNotifyFormat},
    {CCM_SETNOTIFYWINDOW, OnSetNotifyWindow},
    {CCM_SETUNICODEFORMAT, OnSetUnicodeFormat},
    {CCM_GETUNICODEFORMAT, OnGetUnicodeFormat},
    {CCM_SETVERSION, Answer<Base, 5>},
    {CCM_GETVERSION, Answer<Base, 5>},
});

}  // namespace

// *result is written only when a handler was found; on false, HandleControl goes on to the
// control's own map.
bool HandleCommon(HWND control, Base &base, UINT message, WPARAM w, LPARAM l, LRESULT *result) {
  RecordHandler<Base> handler = kCommon.Find(message);
  if (!handler) return false;
  *result = handler(control, base, w, l);
  return true;
}

void RegisterClasses() {
  using user::RegisterSystemClass;
  // CS_DBLCLKS makes the system send WM_LBUTTONDBLCLK, which the header's map handles; without it
  // a second click arrives as another WM_LBUTTONDOWN.
  RegisterSystemClass(PROGRESS_CLASSW, ProgressProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(UPDOWN_CLASSW, UpDownProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(HOTKEY_CLASSW, HotKeyProc, CS_DBLCLKS, kExtraBytes);
  // The redraw styles repaint the whole bar when its size changes, not just the uncovered strip.
  RegisterSystemClass(STATUSCLASSNAMEW, StatusProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, kExtraBytes);
  RegisterSystemClass(TOOLBARCLASSNAMEW, ToolbarProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(TOOLTIPS_CLASSW, TooltipProc, CS_DBLCLKS | CS_SAVEBITS, kExtraBytes);
  RegisterSystemClass(TRACKBAR_CLASSW, TrackbarProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(WC_HEADERW, HeaderProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(WC_TREEVIEWW, TreeViewProc, CS_DBLCLKS, kExtraBytes);
  RegisterSystemClass(WC_TABCONTROLW, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, kExtraBytes);
}

}  // namespace qv::commctl

// The classes are registered with the built-in ones before the first class lookup, so these
// only check their argument, as modules call them before creating any control.
void InitCommonControls(void) {}

// dwSize is the one field checked; dwICC is not read, so a request for unknown classes succeeds
// too.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
