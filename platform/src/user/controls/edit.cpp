// The Edit control's window: its state in the window's extra bytes, the window procedure
// with its message map, creation, focus, size, font and the notifications to the parent.
#include <algorithm>
#include <new>

#include "user/controls/edit.h"
#include "user/controls/edit_messages.h"
#include "user/controls/register.h"
#include "user/window/classes.h"

namespace qv::user::edit {
namespace {

// `e` refers to the window procedure's local pointer. The state goes into the window's slot before
// the style, font and text are set, so that messages sent meanwhile can find it. Returning FALSE
// makes the window's creation fail.
LRESULT OnNcCreate(EditState *&e, HWND h, LPARAM lParam) {
  e = new (std::nothrow) EditState;
  if (!e) return FALSE;
  e->hwnd = h;
  SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(e));
  auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
  DWORD style = static_cast<DWORD>(cs->style);
  if (style & ES_MULTILINE) {
    // A multi-line control scrolls with its scroll bars; ES_PASSWORD is for single lines.
    style &= ~static_cast<DWORD>(ES_PASSWORD);
    if (style & WS_HSCROLL) style |= ES_AUTOHSCROLL;
    if (style & WS_VSCROLL) style |= ES_AUTOVSCROLL;
    SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(style));
  }
  if (style & ES_PASSWORD) e->password = u'*';
  SetFont(*e, nullptr);
  // lpszName can hold a resource ordinal instead of a pointer, which must not be read as text.
  if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) SetText(*e, cs->lpszName);
  Layout(*e);
  DefWindowProcW(h, WM_NCCREATE, 0, lParam);
  return TRUE;
}

void OnNcDestroy(HWND h, EditState *e) {
  // Clearing the slot first means a later message finds null and goes to DefWindowProcW instead of
  // reaching freed memory.
  SetWindowLongPtrW(h, 0, 0);
  if (!e) return;
  if (e->measure) DeleteDC(e->measure);
  delete e;
}

}  // namespace

LRESULT CALLBACK EditWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  EditState *e = StateOf(h);
  if (m == WM_NCCREATE) return OnNcCreate(e, h, l);
  if (m == WM_NCDESTROY) {
    OnNcDestroy(h, e);
    return DefWindowProcW(h, m, w, l);
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when there is no state
  // yet.
  if (!e) return DefWindowProcW(h, m, w, l);
  try {
    return Dispatch(*e, m, w, l);
  } catch (const std::bad_alloc &) {
    Notify(*e, EN_ERRSPACE);
    return 0;
  }
}

EditState *StateOf(HWND hwnd) { return reinterpret_cast<EditState *>(GetWindowLongPtrW(hwnd, 0)); }
DWORD Style(const EditState &e) { return static_cast<DWORD>(GetWindowLongW(e.hwnd, GWL_STYLE)); }
bool Multi(const EditState &e) { return Style(e) & ES_MULTILINE; }

void Notify(EditState &e, WORD code) {
  if (e.rich) {
    // ENM_CHANGE, ENM_UPDATE and ENM_SCROLL ask for these; the others always go.
    DWORD wanted = code == EN_CHANGE ? 0x1u : code == EN_UPDATE ? 0x2u : code == EN_HSCROLL || code == EN_VSCROLL ? 0x4u : 0;
    // For example, with `events` at 0x2 a rich edit sends EN_UPDATE and drops EN_CHANGE, while
    // EN_SETFOCUS has `wanted` 0 and passes.
    if (wanted && !(e.events & wanted)) return;
  }
  HWND parent = GetParent(e.hwnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(e.hwnd), code), reinterpret_cast<LPARAM>(e.hwnd));
}

// The order matters: scrolling to the caret needs the new lines, and the scroll bars need the new
// scroll position. EN_UPDATE goes out before the repaint is requested and EN_CHANGE last, when the
// control is consistent again.
void TextChanged(EditState &e, bool sendChange) {
  Layout(e);
  ScrollToCaret(e);
  UpdateScrollBars(e);
  Notify(e, EN_UPDATE);
  InvalidateRect(e.hwnd, nullptr, FALSE);
  PlaceCaret(e);
  if (sendChange) Notify(e, EN_CHANGE);
}

// A position past the end is cut to the text's length. With `extend` the anchor stays put, so the
// selection grows or shrinks; otherwise it collapses onto the caret.
void MoveCaret(EditState &e, size_t to, bool extend) {
  e.caret = std::min(to, e.text.size());
  if (!extend) e.anchor = e.caret;
  size_t first = e.firstLine;
  int x = e.xOffset;
  ScrollToCaret(e);
  // The scroll bars are touched only when the view really moved, but the whole control is redrawn,
  // since the selection may have changed.
  if (first != e.firstLine || x != e.xOffset) UpdateScrollBars(e);
  InvalidateRect(e.hwnd, nullptr, FALSE);
  PlaceCaret(e);
}

}  // namespace qv::user::edit

namespace qv::user {

void RegisterEditClass() { RegisterSystemClass(WC_EDITW, edit::EditWindowProc, CS_DBLCLKS, sizeof(void *)); }

}  // namespace qv::user
