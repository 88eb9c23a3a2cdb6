// What the common controls share: the window that hears their notifications, WM_NOTIFY with
// an NMHDR, the notify format, and the registration of their classes.
#pragma once
#include <algorithm>
#include <vector>

#include <win32/commctrl.h>
#include <win32/controls.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "user/controls/common.h"
#include "user/window/msgmap.h"

namespace qv::commctl {

using user::controls::Attach;
using user::controls::Detach;
using user::controls::GetFontHandler;
using user::controls::kDrawnControlEntries;
using user::controls::PaintHandler;
using user::controls::PrintClientHandler;
using user::controls::RedrawHandler;
using user::controls::SetFontHandler;
using user::controls::kExtraBytes;
using user::controls::RecordProc;
using user::controls::StateOf;
using user::Answer;
using user::FieldValue;
using user::MakeMessageMap;
using user::RecordHandler;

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
// WM_CREATE of a control that needs no more than its base.
template <class T>
LRESULT CreateHandler(HWND control, T &s, WPARAM, LPARAM l) {
  InitBase(control, s, reinterpret_cast<const CREATESTRUCTW *>(l));
  return 0;
}
// The messages every common control answers the same way (CCM_*, WM_NOTIFYFORMAT); true when
// `message` was one of them.
bool HandleCommon(HWND control, Base &base, UINT message, WPARAM w, LPARAM l, LRESULT *result);

// A stable merge sort of our own for sorting with the caller's comparison: one that is not a
// strict weak order (modules' callbacks often are not) must not send the sort out of bounds.
template <class T, class Less>
void MergeSort(std::vector<T> &v, Less less) {
  std::vector<T> tmp(v.size());
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) tmp[o++] = less(v[b], v[a]) ? v[b++] : v[a++];
      while (a < mid) tmp[o++] = v[a++];
      while (b < hi) tmp[o++] = v[b++];
    }
    v.swap(tmp);
  }
}

// The window procedure of a common control kept in a record of type T (a Base): the
// messages all common controls answer, then the handlers of the control's `map`.
template <class T, const auto &map>
LRESULT HandleControl(HWND h, T &s, UINT m, WPARAM w, LPARAM l) {
  LRESULT common = 0;
  if (HandleCommon(h, s, m, w, l, &common)) return common;
  return user::DispatchRecord<T, map>(h, s, m, w, l);
}
template <class T, const auto &map>
LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<T, HandleControl<T, map>>(h, m, w, l);
}

// The procedure of an Edit put over a control's label while it is edited: Enter and Escape
// end the edit (keeping the text and dropping it), losing the focus keeps it. T, the
// control's record, keeps the edit's own procedure in `editProc`; finish(edit, s, keep) ends
// the edit.
template <class T, void (*finish)(HWND edit, T &, bool keep)>
struct LabelEdit {
  static LRESULT Own(HWND edit, T &s, UINT m, WPARAM w, LPARAM l) { return CallWindowProcW(s.editProc, edit, m, w, l); }
  static LRESULT DlgCode(HWND edit, T &s, WPARAM w, LPARAM l) {
    return Own(edit, s, WM_GETDLGCODE, w, l) | DLGC_WANTALLKEYS;
  }
  static LRESULT KeyDown(HWND edit, T &s, WPARAM w, LPARAM l) {
    if (w != VK_RETURN && w != VK_ESCAPE) return Own(edit, s, WM_KEYDOWN, w, l);
    finish(edit, s, w == VK_RETURN);
    return 0;
  }
  static LRESULT Char(HWND edit, T &s, WPARAM w, LPARAM l) {
    if (w == u'\r' || w == 0x1B) return 0;
    return Own(edit, s, WM_CHAR, w, l);
  }
  static LRESULT KillFocus(HWND edit, T &s, WPARAM w, LPARAM l) {
    LRESULT r = Own(edit, s, WM_KILLFOCUS, w, l);
    finish(edit, s, true);
    return r;
  }
  static constexpr auto kHandlers = MakeMessageMap<RecordHandler<T>>({
      {WM_GETDLGCODE, DlgCode},
      {WM_KEYDOWN, KeyDown},
      {WM_CHAR, Char},
      {WM_KILLFOCUS, KillFocus},
  });
  // The messages of `edit`, which edits a label of the control whose record is `s`.
  static LRESULT Dispatch(HWND edit, T &s, UINT m, WPARAM w, LPARAM l) {
    return user::DispatchSubclass<T, kHandlers>(edit, s, s.editProc, m, w, l);
  }
};

// Registers the classes of the common controls; called with the built-in classes.
void RegisterClasses();

}  // namespace qv::commctl
