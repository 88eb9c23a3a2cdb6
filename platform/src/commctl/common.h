// What the common controls share: the window that hears their notifications, WM_NOTIFY with
// an NMHDR, the notify format, and the registration of their classes.
#pragma once
#include <win32/commctrl.h>
#include <win32/controls.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "user/controls/common.h"

namespace qv::commctl {

using user::controls::Attach;
using user::controls::Detach;
using user::controls::kExtraBytes;
using user::controls::RecordProc;
using user::controls::StateOf;

// Every common control's record starts with this: where notifications go (the parent given at
// creation, changed by CCM_SETNOTIFYWINDOW) and what format that window asked for.
struct Base {
  HWND notify = nullptr;
  bool unicode = true;
};

// Fills hdr from the control and sends WM_NOTIFY to its notify window; the answer, 0 when none.
LRESULT SendNotify(HWND control, const Base &base, UINT code, NMHDR *hdr);
LRESULT SendSimpleNotify(HWND control, const Base &base, UINT code);
// Asks the notify window for its format (WM_NOTIFYFORMAT with NF_QUERY).
void QueryNotifyFormat(HWND control, Base &base);
// WM_CREATE-time setup of the base: the notify window and its format.
void InitBase(HWND control, Base &base, const CREATESTRUCTW *create);
// The messages every common control answers the same way (CCM_*, WM_NOTIFYFORMAT); true when
// `message` was one of them.
bool HandleCommon(HWND control, Base &base, UINT message, WPARAM w, LPARAM l, LRESULT *result);

// Registers the classes of the common controls; called with the built-in classes.
void RegisterClasses();

}  // namespace qv::commctl
