// The Edit control's keyboard and mouse: caret moves (Ctrl by words, Shift extending the
// selection), typing under ES_NUMBER and ES_READONLY, and the clipboard commands.
#include <algorithm>
#include <cstring>

#include "user/controls/edit.h"

namespace qv::user::edit {
namespace {

// GetKeyState puts "down" in the top bit of a SHORT, which makes the value negative.
bool Held(int key) { return GetKeyState(key) < 0; }
bool ReadOnly(const EditState &e) { return Style(e) & ES_READONLY; }

void Refuse() { MessageBeep(static_cast<UINT>(-1)); }

// Text that does not scroll must fit: a single line without ES_AUTOHSCROLL its width,
// multi-line text without ES_AUTOVSCROLL its height.
bool Overflows(EditState &e) {
  // The lines still describe the text before the edit, so they are made anew before measuring. A
  // caller that takes the edit back must therefore lay out again.
  Layout(e);
  DWORD style = Style(e);
  if (!Multi(e))
    return !(style & ES_AUTOHSCROLL) && Advances(e, 0, Shown(e, 0, e.text.size())).back() > e.format.right - e.format.left;
  return !(style & ES_AUTOVSCROLL) && e.lines.size() > VisibleLines(e);
}

// An edit by the user: refused when read-only or when it would not fit, reported when it
// changed the text.
void UserReplace(EditState &e, std::u16string text, bool typing = false) {
  if (ReadOnly(e)) {
    Refuse();
    return;
  }
  // Whether the new text fits is known only after it is in place and laid out, so everything
  // ReplaceSelection may alter is saved first. On overflow it is all put back, including the undo
  // step and the modified flag, and the parent gets EN_MAXTEXT instead of EN_CHANGE.
  std::u16string before = e.text;
  size_t anchor = e.anchor, caret = e.caret;
  UndoStep undo = e.undo;
  bool modified = e.modified;
  if (!ReplaceSelection(e, std::move(text), true, typing)) return;
  if (Overflows(e)) {
    e.text = std::move(before);
    e.anchor = anchor;
    e.caret = caret;
    e.undo = std::move(undo);
    e.modified = modified;
    Layout(e);
    Notify(e, EN_MAXTEXT);
    Refuse();
    return;
  }
  TextChanged(e);
}

size_t LineStart(const EditState &e) { return e.lines[LineOf(e, e.caret)].start; }
size_t LineEnd(const EditState &e) {
  // The length leaves out the line break, so End stops before it. Like LineStart, this needs
  // `lines` to hold at least one entry.
  const Line &l = e.lines[LineOf(e, e.caret)];
  return l.start + l.length;
}

// Up and Down keep aiming at the x where the moves began.
void MoveLines(EditState &e, int delta, bool extend) {
  // A single line has nowhere to go up or down, so the keys act as Left and Right, one step
  // whatever the size of `delta`.
  if (!Multi(e)) {
    MoveCaret(e, delta < 0 ? StepLeft(e.text, e.caret) : StepRight(e.text, e.caret), extend);
    return;
  }
  POINT p = PosFromChar(e, e.caret);
  // -1 means no aim yet. Starting at x 80, a move through a line ending at x 30 puts the caret at
  // 30, but the next move aims at 80 again.
  if (e.wantedX < 0) e.wantedX = p.x;
  int wanted = e.wantedX;
  size_t line = LineOf(e, e.caret);
  ptrdiff_t target = std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(line) + delta, 0,
                                           static_cast<ptrdiff_t>(e.lines.size()) - 1);
  POINT at{wanted, p.y + static_cast<int>(target - static_cast<ptrdiff_t>(line)) * e.lineHeight};
  if (static_cast<size_t>(target) < e.firstLine || static_cast<size_t>(target) >= e.firstLine + VisibleLines(e)) {
    ScrollLines(e, static_cast<int>(target - static_cast<ptrdiff_t>(line)));
    // Scrolling shifts the y of every line, so the one computed above is stale and is taken again
    // from the target line.
    at.y = PosFromChar(e, e.lines[static_cast<size_t>(target)].start).y;
  }
  MoveCaret(e, CharFromPos(e, at), extend);
  e.wantedX = wanted;
}

// With no selection, the anchor is moved over the neighbouring character, which turns the deletion
// into an ordinary replacement by nothing. Read-only is checked first so that a refusal leaves the
// anchor alone.
void DeleteOne(EditState &e, bool forward) {
  if (ReadOnly(e)) {
    Refuse();
    return;
  }
  if (SelStart(e) == SelEnd(e)) {
    size_t other = forward ? StepRight(e.text, e.caret) : StepLeft(e.text, e.caret);
    if (other == e.caret) return;
    e.anchor = other;
  }
  UserReplace(e, u"");
}

}  // namespace

LRESULT OnSetFocus(EditState &e) {
  e.focused = true;
  // The system caret is shared by the windows of a thread, so it exists only while this control
  // has the focus. It is created hidden, which allows placing it before it is shown.
  CreateCaret(e.hwnd, nullptr, 1, e.lineHeight);
  PlaceCaret(e);
  ShowCaret(e.hwnd);
  InvalidateRect(e.hwnd, nullptr, FALSE);
  Notify(e, EN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(EditState &e) {
  e.focused = false;
  // A drag in progress ends here, so later mouse moves no longer extend the selection.
  e.tracking = false;
  HideCaret(e.hwnd);
  DestroyCaret();
  InvalidateRect(e.hwnd, nullptr, FALSE);
  Notify(e, EN_KILLFOCUS);
  return 0;
}

LRESULT OnKeyDown(EditState &e, WPARAM key, LPARAM) {
  bool shift = Held(VK_SHIFT), ctrl = Held(VK_CONTROL);
  // Any key but the vertical moves drops the remembered x, so the next Up or Down aims from where
  // the caret then is.
  if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT) e.wantedX = -1;
  switch (key) {
    case VK_LEFT:
      // A plain arrow with a selection only collapses it: with 3 to 7 selected, Left goes to 3 and
      // Right to 7, whichever end the caret is at.
      if (!shift && !ctrl && SelStart(e) != SelEnd(e)) MoveCaret(e, SelStart(e), false);
      else MoveCaret(e, ctrl ? WordLeft(e.text, e.caret) : StepLeft(e.text, e.caret), shift);
      break;
    case VK_RIGHT:
      if (!shift && !ctrl && SelStart(e) != SelEnd(e)) MoveCaret(e, SelEnd(e), false);
      else MoveCaret(e, ctrl ? WordRight(e.text, e.caret) : StepRight(e.text, e.caret), shift);
      break;
    case VK_UP: MoveLines(e, -1, shift); break;
    case VK_DOWN: MoveLines(e, 1, shift); break;
    case VK_PRIOR: MoveLines(e, -static_cast<int>(VisibleLines(e)), shift); break;
    case VK_NEXT: MoveLines(e, static_cast<int>(VisibleLines(e)), shift); break;
    case VK_HOME: MoveCaret(e, ctrl ? 0 : LineStart(e), shift); break;
    case VK_END: MoveCaret(e, ctrl ? e.text.size() : LineEnd(e), shift); break;
    case VK_DELETE:
      if (shift) Cut(e);
      else DeleteOne(e, true);
      break;
    case VK_INSERT:
      if (ctrl) Copy(e);
      else if (shift) Paste(e);
      break;
  }
  return 0;
}

LRESULT OnChar(EditState &e, WPARAM ch, LPARAM) {
  // The control codes are what Ctrl with a letter produces: 1 is Ctrl+A, 3 is Ctrl+C, 0x16 is
  // Ctrl+V, 0x18 is Ctrl+X and 0x1A is Ctrl+Z; 8 is Backspace.
  switch (ch) {
    case 1:
      e.anchor = 0;
      MoveCaret(e, e.text.size(), true);
      return 0;
    case 3: Copy(e); return 0;
    case 0x16: Paste(e); return 0;
    case 0x18: Cut(e); return 0;
    case 0x1A:
      // Undo does not go through UserReplace, so read-only is checked and the change reported
      // here.
      if (!ReadOnly(e) && Undo(e)) TextChanged(e);
      return 0;
    case 8: DeleteOne(e, false); return 0;
    case u'\r':
    case u'\n':
      if (Multi(e)) UserReplace(e, e.rich ? u"\r" : u"\r\n");
      return 0;
    case u'\t':
      if (Multi(e)) UserReplace(e, u"\t", true);
      return 0;
  }
  // Characters beyond 0xFFFF arrive as two surrogate messages, and each half is inserted as its
  // own unit.
  if (ch < 0x20 || ch == 0x7F || ch > 0xFFFF) return 0;
  if ((Style(e) & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
    Refuse();
    return 0;
  }
  UserReplace(e, std::u16string(1, static_cast<char16_t>(ch)), true);
  return 0;
}

LRESULT OnMouse(EditState &e, UINT message, WPARAM keys, LPARAM point) {
  // The coordinates are signed: with the mouse captured, a drag can go left of or above the window
  // and give negative values.
  POINT p{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  switch (message) {
    case WM_LBUTTONDOWN:
      // SetFocus runs OnSetFocus before it returns, so the caret exists when MoveCaret places it.
      if (!e.focused) SetFocus(e.hwnd);
      e.wantedX = -1;
      MoveCaret(e, CharFromPos(e, p), (keys & MK_SHIFT) != 0);
      e.tracking = true;
      SetCapture(e.hwnd);
      break;
    case WM_LBUTTONDBLCLK: {
      size_t start, end;
      WordAt(e.text, CharFromPos(e, p), start, end);
      // The first call sets the anchor at the word's start; the second extends to its end, leaving
      // the caret there.
      MoveCaret(e, start, false);
      MoveCaret(e, end, true);
      break;
    }
    case WM_MOUSEMOVE:
      // Capture can be taken away without a button release, so the flag alone does not prove that
      // the drag goes on.
      if (e.tracking && GetCapture() == e.hwnd) MoveCaret(e, CharFromPos(e, p), true);
      break;
    case WM_LBUTTONUP:
      if (e.tracking) {
        e.tracking = false;
        if (GetCapture() == e.hwnd) ReleaseCapture();
      }
      break;
  }
  return 0;
}

bool Copy(EditState &e) {
  size_t start = SelStart(e), count = SelEnd(e) - start;
  // A single-line password field refuses to copy, and through this Cut fails there too.
  if (!count || (e.password && !Multi(e))) return false;
  // The clipboard needs a movable block with a terminated string: 5 characters take 12 bytes. It
  // is filled before the clipboard is emptied, so a failed allocation leaves the old contents in
  // place.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (count + 1) * sizeof(WCHAR));
  if (!block) return false;
  auto *p = static_cast<WCHAR *>(GlobalLock(block));
  std::memcpy(p, e.text.data() + start, count * sizeof(WCHAR));
  p[count] = 0;
  GlobalUnlock(block);
  if (!OpenClipboard(e.hwnd)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  // After a successful SetClipboardData the system owns the block; it is freed here only when that
  // call failed.
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

bool Cut(EditState &e) {
  if (ReadOnly(e) || SelStart(e) == SelEnd(e)) return false;
  // The text is removed only once it is on the clipboard, so a failed copy loses nothing.
  if (!Copy(e)) return false;
  UserReplace(e, u"");
  return true;
}

bool Paste(EditState &e) {
  if (ReadOnly(e)) {
    Refuse();
    return false;
  }
  if (!OpenClipboard(e.hwnd)) return false;
  std::u16string text;
  bool found = false;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    size_t units = GlobalSize(block) / sizeof(WCHAR);
    if (const auto *p = static_cast<const WCHAR *>(GlobalLock(block))) {
      // The search for the terminator is bounded by the block's size, which may exceed the text or
      // hold no null at all.
      text.assign(p, std::find(p, p + units, u'\0'));
      found = true;
    }
    GlobalUnlock(block);
  }
  // The clipboard is closed before the text is inserted, because the insertion notifies the
  // parent, which may want to open it itself.
  CloseClipboard();
  if (!found) return false;
  UserReplace(e, std::move(text));
  // True means that text was found; UserReplace may still have refused it for lack of room.
  return true;
}

bool Clear(EditState &e) {
  if (ReadOnly(e) || SelStart(e) == SelEnd(e)) return false;
  UserReplace(e, u"");
  return true;
}

}  // namespace qv::user::edit
