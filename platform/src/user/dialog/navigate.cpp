// Moving through a dialog's controls: tab order, groups, the default push button and focus.
#include <algorithm>

#include "user/dialog/navigate.h"
#include "user/dialog/state.h"
#include <win32/controls.h>

namespace qv::user::dialog {
namespace {

// Works out where keyboard navigation goes next in a dialog, and moves the focus and the
// default-button look to match. Items takes a snapshot under the lock of the flattened control
// list, the styles and the caller's position, and the two GetNextDlg functions search that
// snapshot with the lock released. FocusControl lets FollowDefault restyle the buttons before it
// sets the focus, so FollowDefault is told the coming focus window instead of asking for the
// current one.
constexpr UINT kEmSetSel = 0x00B1;

// Lock held. The controls of `parent` in z-order; a visible, enabled WS_EX_CONTROLPARENT
// child stands for its own controls.
void Collect(HWND parent, std::vector<HWND> &out, int depth = 0) {
  Window *p = Get(parent);
  if (!p || depth > 32) return;
  for (HWND h : p->children) {
    Window *c = Get(h);
    if (!c) continue;
    // A control parent is not listed itself, so a hidden or disabled one takes its whole subtree
    // out of navigation.
    if (c->exStyle & WS_EX_CONTROLPARENT) {
      if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) Collect(h, out, depth + 1);
      continue;
    }
    out.push_back(h);
  }
}

struct Walk {
  std::vector<HWND> items;
  std::vector<DWORD> styles;
  int at = -1;  // the index of the control (or of its ancestor among the items)
};

Walk Items(HWND dialog, HWND control) {
  Guard g(Lock());
  Walk w;
  Collect(dialog, w.items);
  for (HWND h : w.items) {
    Window *c = Get(h);
    // Styles stay parallel to items; a handle that no longer resolves gets 0, which Usable
    // rejects.
    w.styles.push_back(c ? c->style : 0);
  }
  // A window inside a control, such as the edit of a combo box, is not in the list, so the search
  // climbs the parents until one is. Reaching the dialog or a window without WS_CHILD leaves `at`
  // at -1.
  for (HWND cur = control; cur && cur != dialog && w.at < 0;) {
    auto it = std::find(w.items.begin(), w.items.end(), cur);
    if (it != w.items.end()) w.at = static_cast<int>(it - w.items.begin());
    Window *c = Get(cur);
    cur = c && (c->style & WS_CHILD) ? c->parent : nullptr;
  }
  return w;
}

bool Usable(DWORD style) { return (style & WS_VISIBLE) && !(style & WS_DISABLED); }

}  // namespace

std::vector<HWND> DialogItems(HWND dialog) { return Items(dialog, nullptr).items; }

void FocusControl(HWND dialog, HWND control, bool selectAll) {
  if (!control) return;
  LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
  FollowDefault(dialog, control);
  SetFocus(control);
  if (selectAll && (code & DLGC_HASSETSEL)) SendMessageW(control, kEmSetSel, 0, -1);
}

int DefaultId(HWND dialog) {
  LRESULT r = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : 0;
}

void FollowDefault(HWND dialog, HWND focus) {
  LRESULT focusCode = focus ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
  HWND want = nullptr;
  // A focused push button becomes the default itself; with the focus on any other control, the
  // look goes back to the button the dialog names.
  if (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    want = focus;
  } else if (int id = DefaultId(dialog)) {
    want = GetDlgItem(dialog, id);
  }
  for (HWND item : DialogItems(dialog)) {
    if (item == want) continue;
    if (SendMessageW(item, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
      SendMessageW(item, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  // The code is asked for again so that a button already drawn as default, or a control that is no
  // push button, is left alone.
  if (want && (SendMessageW(want, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    SendMessageW(want, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

}  // namespace qv::user::dialog

using namespace qv::user;
using namespace qv::user::dialog;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) return nullptr;
  Walk w = Items(dialog, control);
  int n = static_cast<int>(w.items.size());
  if (!n) return nullptr;
  int step = previous ? -1 : 1;
  // With no position, the start is chosen so that the first step lands on an end: forward from n -
  // 1 wraps to 0, backward from 0 wraps to n - 1.
  int start = w.at >= 0 ? w.at : (previous ? 0 : n - 1);
  for (int k = 1; k <= n; ++k) {
    int i = ((start + step * k) % n + n) % n;
    if (Usable(w.styles[i]) && (w.styles[i] & WS_TABSTOP)) return w.items[i];
  }
  return w.at >= 0 ? w.items[w.at] : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) return nullptr;
  Walk w = Items(dialog, control);
  int n = static_cast<int>(w.items.size());
  if (!n) return nullptr;
  if (w.at < 0) {
    for (int i = 0; i < n; ++i)
      if (Usable(w.styles[i])) return w.items[i];
    return nullptr;
  }
  // A group runs from a WS_GROUP control up to the next one. With five items, WS_GROUP on 1 and 4
  // and `at` 3, first is 1, last is 4 and size is 3; going forward, the offset (2 + 1) % 3 is 0,
  // which wraps to item 1.
  int first = w.at;
  while (first > 0 && !(w.styles[first] & WS_GROUP)) --first;
  int last = w.at + 1;
  while (last < n && !(w.styles[last] & WS_GROUP)) ++last;
  int size = last - first;
  for (int k = 1; k < size; ++k) {
    int offset = ((w.at - first + (previous ? -k : k)) % size + size) % size;
    if (Usable(w.styles[first + offset])) return w.items[first + offset];
  }
  return w.items[w.at];
}
