// The Edit control's messages: selection, replacing, lines, limits, margins and the
// format rectangle, undo, password character, modification flag, positions, cue banner,
// text, font, scrolling and WM_GETDLGCODE.
#include <algorithm>
#include <cstring>

#include "user/controls/edit_messages.h"
#include "user/window/msgmap.h"

namespace qv::user::edit {
namespace {

// Answers window messages with small handlers that all work on one EditState. Dispatch looks the
// message up in kMap; the handler decodes the parameters, calls the layout, text or paint
// functions and encodes the result. Changes of margins, font, password character or format
// rectangle lay the text out again, because e.lines, the scroll offsets and the caret have to
// agree. Replacing, undoing and setting text report through TextChanged instead.
constexpr size_t kNoLine = static_cast<size_t>(-1);

void Redraw(EditState &e) {
  // The order matters: scrolling reads the new lines, and the scroll bars and caret read the
  // offsets that scrolling settles.
  Layout(e);
  ScrollToCaret(e);
  UpdateScrollBars(e);
  InvalidateRect(e.hwnd, nullptr, FALSE);
  PlaceCaret(e);
}

LRESULT GetSel(HWND, EditState &e, WPARAM w, LPARAM l) {
  DWORD start = static_cast<DWORD>(SelStart(e)), end = static_cast<DWORD>(SelEnd(e));
  if (w) *reinterpret_cast<DWORD *>(w) = start;
  if (l) *reinterpret_cast<DWORD *>(l) = end;
  // Both positions fit the result only up to 65535; beyond that the answer is -1 and the caller
  // has to use the pointers.
  return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELRESULT(start, end);
}

LRESULT SetSel(HWND, EditState &e, WPARAM w, LPARAM l) {
  auto start = static_cast<INT>(w), end = static_cast<INT>(l);
  size_t size = e.text.size();
  // A start of -1 drops the selection at the caret and ignores the end. Otherwise a negative value
  // means the end of the text, so 0 and -1 select everything. A start above the end is kept as it
  // is and puts the caret before the anchor.
  if (start == -1) {
    e.anchor = e.caret;
  } else {
    e.anchor = start < 0 ? size : std::min(static_cast<size_t>(start), size);
    e.caret = end < 0 ? size : std::min(static_cast<size_t>(end), size);
  }
  InvalidateRect(e.hwnd, nullptr, FALSE);
  PlaceCaret(e);
  return 0;
}

LRESULT ReplaceSel(HWND, EditState &e, WPARAM w, LPARAM l) {
  auto text = reinterpret_cast<LPCWSTR>(l);
  if (ReplaceSelection(e, text ? text : u"", w != 0)) TextChanged(e);
  return 0;
}

LRESULT SetLimit(HWND, EditState &e, WPARAM w, LPARAM) {
  // Zero asks for the largest limit, which depends on the kind of control. Text already longer
  // stays; ReplaceSelection applies the limit to later insertions.
  e.limit = w ? static_cast<size_t>(w) : Multi(e) ? 0xFFFFFFFFu : 0x7FFFFFFEu;
  return 0;
}
LRESULT GetLimit(HWND, EditState &e, WPARAM, LPARAM) { return static_cast<LRESULT>(e.limit); }

LRESULT GetLineCount(HWND, EditState &e, WPARAM, LPARAM) { return Multi(e) ? static_cast<LRESULT>(e.lines.size()) : 1; }

// The line of a wParam that may be -1 (the caret's line).
size_t LineArg(const EditState &e, WPARAM w) {
  auto line = static_cast<INT>(w);
  if (line < 0) return LineOf(e, e.caret);
  return static_cast<size_t>(line) < e.lines.size() ? static_cast<size_t>(line) : kNoLine;
}

LRESULT LineIndex(HWND, EditState &e, WPARAM w, LPARAM) {
  size_t line = Multi(e) ? LineArg(e, w) : static_cast<INT>(w) <= 0 ? 0 : kNoLine;
  return line == kNoLine ? -1 : static_cast<LRESULT>(e.lines[line].start);
}

LRESULT LineLength(HWND, EditState &e, WPARAM w, LPARAM) {
  if (!Multi(e)) return static_cast<LRESULT>(e.text.size());
  if (static_cast<INT>(w) < 0) {
    // A negative position asks for the unselected characters on the first and last lines of the
    // selection. With lines at 0 of length 10 and at 12 of length 8, a selection from 4 to 15
    // gives 4 + 5 = 9.
    const Line &first = e.lines[LineOf(e, SelStart(e))], &last = e.lines[LineOf(e, SelEnd(e))];
    // The min keeps a selection end inside the line break from wrapping the unsigned difference.
    return static_cast<LRESULT>((SelStart(e) - first.start) + (last.start + last.length - std::min(SelEnd(e), last.start + last.length)));
  }
  if (w > e.text.size()) return 0;
  // The parameter is a character position here, not a line number.
  return static_cast<LRESULT>(e.lines[LineOf(e, w)].length);
}

LRESULT LineFromChar(HWND, EditState &e, WPARAM w, LPARAM) {
  if (!Multi(e)) return 0;
  size_t pos = static_cast<INT>(w) < 0 ? SelStart(e) : std::min(static_cast<size_t>(w), e.text.size());
  return static_cast<LRESULT>(LineOf(e, pos));
}

// The buffer's first word holds its size in characters; the line is copied without a null.
LRESULT GetLine(HWND, EditState &e, WPARAM w, LPARAM l) {
  auto *buffer = reinterpret_cast<WCHAR *>(l);
  if (!buffer) return 0;
  WORD room;
  // The size has to be read before the copy, which overwrites that same word.
  std::memcpy(&room, buffer, sizeof room);
  size_t line = Multi(e) ? (static_cast<size_t>(w) < e.lines.size() ? w : kNoLine) : 0;
  if (line == kNoLine) return 0;
  const Line &ln = e.lines[line];
  size_t n = std::min<size_t>(ln.length, room);
  std::memcpy(buffer, e.text.data() + ln.start, n * sizeof(WCHAR));
  return static_cast<LRESULT>(n);
}

LRESULT ScrollCaret(HWND, EditState &e, WPARAM, LPARAM) {
  Redraw(e);
  return TRUE;
}

LRESULT SetReadOnly(HWND, EditState &e, WPARAM w, LPARAM) {
  LONG style = GetWindowLongW(e.hwnd, GWL_STYLE);
  style = w ? (style | ES_READONLY) : (style & ~static_cast<LONG>(ES_READONLY));
  SetWindowLongW(e.hwnd, GWL_STYLE, style);
  // ControlBrush picks its message by the read-only bit, so the colours follow only after a
  // repaint.
  InvalidateRect(e.hwnd, nullptr, FALSE);
  return TRUE;
}

// EC_USEFONTINFO: a third of the average character width on each side.
LRESULT SetMargins(HWND, EditState &e, WPARAM w, LPARAM l) {
  int left = static_cast<SHORT>(LOWORD(l)), right = static_cast<SHORT>(HIWORD(l));
  // The raw word is compared, since as a signed margin EC_USEFONTINFO would read as -1 and be cut
  // to 0. An average width of 7 gives a margin of 2.
  if (LOWORD(l) == EC_USEFONTINFO) left = e.averageWidth / 3;
  if (HIWORD(l) == EC_USEFONTINFO) right = e.averageWidth / 3;
  if (w & EC_LEFTMARGIN) e.leftMargin = std::max(0, left);
  if (w & EC_RIGHTMARGIN) e.rightMargin = std::max(0, right);
  // Margins count only when Layout derives the rectangle itself, so one set by the program is
  // dropped.
  e.formatSet = false;
  Redraw(e);
  return 0;
}
LRESULT GetMargins(HWND, EditState &e, WPARAM, LPARAM) { return MAKELRESULT(e.leftMargin, e.rightMargin); }

LRESULT SetRectNP(HWND, EditState &e, WPARAM, LPARAM l) {
  auto *r = reinterpret_cast<const RECT *>(l);
  // A null pointer goes back to the rectangle Layout derives from the client area. A given one is
  // stored as it is. Nothing is invalidated here; SetRect adds that.
  e.formatSet = r != nullptr;
  if (r) e.format = *r;
  Layout(e);
  ScrollToCaret(e);
  PlaceCaret(e);
  return 0;
}
LRESULT SetRect(HWND, EditState &e, WPARAM w, LPARAM l) {
  SetRectNP(e.hwnd, e, w, l);
  Redraw(e);
  return 0;
}
LRESULT GetRect(HWND, EditState &e, WPARAM, LPARAM l) {
  if (auto *r = reinterpret_cast<RECT *>(l)) *r = e.format;
  return 0;
}

LRESULT UndoMessage(HWND, EditState &e, WPARAM, LPARAM) {
  if (!Undo(e)) return FALSE;
  TextChanged(e);
  return TRUE;
}
LRESULT CanUndo(HWND, EditState &e, WPARAM, LPARAM) { return e.undo.valid; }
LRESULT EmptyUndo(HWND, EditState &e, WPARAM, LPARAM) {
  e.undo = UndoStep{};
  return 0;
}

LRESULT SetPasswordChar(HWND, EditState &e, WPARAM w, LPARAM) {
  if (Multi(e)) return 0;
  // Shown masks with this field, and the style bit is kept in step with it. The text is laid out
  // again because the mask characters have other widths.
  e.password = static_cast<WCHAR>(w);
  LONG style = GetWindowLongW(e.hwnd, GWL_STYLE);
  SetWindowLongW(e.hwnd, GWL_STYLE, w ? (style | ES_PASSWORD) : (style & ~static_cast<LONG>(ES_PASSWORD)));
  Redraw(e);
  return 0;
}
LRESULT GetPasswordChar(HWND, EditState &e, WPARAM, LPARAM) { return e.password; }

LRESULT GetModify(HWND, EditState &e, WPARAM, LPARAM) { return e.modified; }
LRESULT SetModify(HWND, EditState &e, WPARAM w, LPARAM) {
  e.modified = w != 0;
  return 0;
}

LRESULT PosFromCharMessage(HWND, EditState &e, WPARAM w, LPARAM) {
  POINT p = PosFromChar(e, std::min(static_cast<size_t>(w), e.text.size()));
  // A position scrolled out to the left or above is negative, so the caller has to read both words
  // as signed.
  return MAKELRESULT(static_cast<SHORT>(p.x), static_cast<SHORT>(p.y));
}

LRESULT CharFromPosMessage(HWND, EditState &e, WPARAM, LPARAM l) {
  size_t line = 0;
  size_t pos = CharFromPos(e, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &line);
  return MAKELRESULT(pos, Multi(e) ? line : 0);
}

LRESULT SetCueBanner(HWND, EditState &e, WPARAM w, LPARAM l) {
  if (Multi(e)) return FALSE;
  auto text = reinterpret_cast<LPCWSTR>(l);
  e.cue = text ? text : u"";
  e.cueWhenFocused = w != 0;
  InvalidateRect(e.hwnd, nullptr, FALSE);
  return TRUE;
}
LRESULT GetCueBanner(HWND, EditState &e, WPARAM w, LPARAM l) {
  auto *buffer = reinterpret_cast<WCHAR *>(w);
  auto room = static_cast<size_t>(l);
  if (!buffer || room == 0 || e.cue.empty()) return FALSE;
  // One place is kept for the null: with room for 5, a banner of 8 characters gives 4 and the
  // null.
  size_t n = std::min(e.cue.size(), room - 1);
  e.cue.copy(buffer, n);
  buffer[n] = 0;
  return TRUE;
}

LRESULT FirstVisibleLine(HWND, EditState &e, WPARAM, LPARAM) {
  if (Multi(e)) return static_cast<LRESULT>(e.firstLine);
  // A single-line control answers with a character instead of a line: the one at the left edge
  // after sideways scrolling.
  return static_cast<LRESULT>(CharFromPos(e, POINT{e.format.left, e.format.top}));
}

LRESULT LineScroll(HWND, EditState &e, WPARAM w, LPARAM l) {
  if (!Multi(e)) return FALSE;
  // This does nothing when the text wraps, so then just the vertical part has an effect.
  ScrollPixels(e, static_cast<INT>(w) * e.averageWidth);
  ScrollLines(e, static_cast<INT>(l));
  return TRUE;
}

LRESULT Scroll(HWND, EditState &e, WPARAM w, LPARAM) {
  if (!Multi(e)) return FALSE;
  size_t before = e.firstLine;
  int page = static_cast<int>(VisibleLines(e));
  switch (w) {
    case SB_LINEUP: ScrollLines(e, -1); break;
    case SB_LINEDOWN: ScrollLines(e, 1); break;
    case SB_PAGEUP: ScrollLines(e, -page); break;
    case SB_PAGEDOWN: ScrollLines(e, page); break;
    default: return FALSE;
  }
  return MAKELRESULT(static_cast<int>(e.firstLine) - static_cast<int>(before), TRUE);
}

LRESULT SetTextMessage(HWND, EditState &e, WPARAM, LPARAM l) {
  auto text = reinterpret_cast<LPCWSTR>(l);
  SetText(e, text ? text : u"");
  // A multi-line control does not report text set through WM_SETTEXT as a change.
  TextChanged(e, !Multi(e));
  return TRUE;
}

LRESULT GetText(HWND, EditState &e, WPARAM w, LPARAM l) {
  auto *buffer = reinterpret_cast<WCHAR *>(l);
  if (!buffer || !w) return 0;
  size_t n = std::min(e.text.size(), static_cast<size_t>(w) - 1);
  e.text.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}
LRESULT GetTextLength(HWND, EditState &e, WPARAM, LPARAM) { return static_cast<LRESULT>(e.text.size()); }

LRESULT SetFontMessage(HWND, EditState &e, WPARAM w, LPARAM l) {
  SetFont(e, reinterpret_cast<HFONT>(w));
  // A caret's height is fixed when it is created, so the new line height needs a new caret. Only
  // the focused control does this, since the windows of a thread share one caret.
  if (e.focused) {
    DestroyCaret();
    CreateCaret(e.hwnd, nullptr, 1, e.lineHeight);
    ShowCaret(e.hwnd);
  }
  Layout(e);
  ScrollToCaret(e);
  UpdateScrollBars(e);
  PlaceCaret(e);
  // The layout is brought up to date in any case; the caller's flag decides only about the
  // repaint.
  if (LOWORD(l)) InvalidateRect(e.hwnd, nullptr, FALSE);
  return 0;
}
LRESULT GetFont(HWND, EditState &e, WPARAM, LPARAM) {
  // SetFont stores SYSTEM_FONT for a null handle, so that font is reported as 0.
  return e.font == GetStockObject(SYSTEM_FONT) ? 0 : reinterpret_cast<LRESULT>(e.font);
}

// Serves WM_CREATE, WM_SIZE and WM_STYLECHANGED, as wrapping, alignment and the derived rectangle
// depend on style and client size. The 0 also lets creation go on, which -1 would stop.
LRESULT Relayout(HWND, EditState &e, WPARAM, LPARAM) {
  Redraw(e);
  return 0;
}
LRESULT Repaint(HWND, EditState &e, WPARAM, LPARAM) {
  InvalidateRect(e.hwnd, nullptr, FALSE);
  return 0;
}

// Multi-line controls take every key, except what a dialog must see: Tab, Escape, and
// Enter unless ES_WANTRETURN.
LRESULT GetDlgCode(HWND, EditState &e, WPARAM, LPARAM l) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!Multi(e)) return code;
  code |= DLGC_WANTALLKEYS;
  const auto *msg = reinterpret_cast<const MSG *>(l);
  // Without a key message the question is a general one, and the control keeps its claim to all
  // keys.
  if (msg && msg->message == WM_KEYDOWN) {
    bool enter = msg->wParam == VK_RETURN && !(Style(e) & ES_WANTRETURN);
    if (enter || msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE) code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
  }
  return code;
}

LRESULT SetCursorMessage(HWND, EditState &e, WPARAM w, LPARAM l) {
  // Borders and scroll bars lie outside the client area and keep the default cursor.
  if (LOWORD(l) != HTCLIENT) return DefWindowProcW(e.hwnd, WM_SETCURSOR, w, l);
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  return TRUE;
}

LRESULT VScroll(HWND, EditState &e, WPARAM w, LPARAM) {
  Notify(e, EN_VSCROLL);
  int page = static_cast<int>(VisibleLines(e));
  switch (LOWORD(w)) {
    case SB_LINEUP: ScrollLines(e, -1); break;
    case SB_LINEDOWN: ScrollLines(e, 1); break;
    case SB_PAGEUP: ScrollLines(e, -page); break;
    case SB_PAGEDOWN: ScrollLines(e, page); break;
    // Moving by the full line count reaches or passes the end, and ScrollLines clamps the rest.
    case SB_TOP: ScrollLines(e, -static_cast<int>(e.lines.size())); break;
    case SB_BOTTOM: ScrollLines(e, static_cast<int>(e.lines.size())); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollLines(e, static_cast<int>(HIWORD(w)) - static_cast<int>(e.firstLine)); break;
  }
  return 0;
}

LRESULT HScroll(HWND, EditState &e, WPARAM w, LPARAM) {
  Notify(e, EN_HSCROLL);
  int width = e.format.right - e.format.left;
  switch (LOWORD(w)) {
    case SB_LINELEFT: ScrollPixels(e, -e.averageWidth); break;
    case SB_LINERIGHT: ScrollPixels(e, e.averageWidth); break;
    case SB_PAGELEFT: ScrollPixels(e, -width); break;
    case SB_PAGERIGHT: ScrollPixels(e, width); break;
    case SB_LEFT: ScrollPixels(e, -e.xOffset); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollPixels(e, static_cast<int>(HIWORD(w)) - e.xOffset); break;
  }
  return 0;
}

LRESULT MouseWheel(HWND, EditState &e, WPARAM w, LPARAM) {
  if (!Multi(e)) return 0;
  Notify(e, EN_VSCROLL);
  // A positive delta means towards the start of the text, so the sign is reversed. Multiplying
  // before dividing makes a delta of 120 move 3 lines and one of 40 move 1.
  ScrollLines(e, -GET_WHEEL_DELTA_WPARAM(w) * 3 / WHEEL_DELTA);
  return 0;
}

LRESULT Painted(HWND, EditState &e, WPARAM, LPARAM) {
  Paint(e);
  return 0;
}

// Claims the background as erased, because Paint fills the whole client area itself and erasing
// first would flicker.
LRESULT Erased(HWND, EditState &, WPARAM, LPARAM) { return 1; }
LRESULT FocusSet(HWND, EditState &e, WPARAM, LPARAM) { return OnSetFocus(e); }
LRESULT FocusKilled(HWND, EditState &e, WPARAM, LPARAM) { return OnKillFocus(e); }
LRESULT KeyDown(HWND, EditState &e, WPARAM w, LPARAM l) { return OnKeyDown(e, w, l); }
LRESULT Char(HWND, EditState &e, WPARAM w, LPARAM l) { return OnChar(e, w, l); }

// A handler is not told which message it serves, so the message is made part of the function as a
// template argument.
template <UINT message>
LRESULT Mouse(HWND, EditState &e, WPARAM w, LPARAM l) {
  return OnMouse(e, message, w, l);
}

LRESULT CaptureChanged(HWND, EditState &e, WPARAM, LPARAM) {
  // Losing the mouse capture ends tracking even when no button-up arrives here.
  e.tracking = false;
  return 0;
}

// WM_CUT, WM_COPY, WM_PASTE and WM_CLEAR answer 0 whether or not they changed anything.
template <bool (*action)(EditState &)>
LRESULT Clipboard(HWND, EditState &e, WPARAM, LPARAM) {
  action(e);
  return 0;
}

// WM_ENABLE needs just a repaint, since it changes colours and not the layout, while
// WM_STYLECHANGED can switch wrapping and so lays out again.
constexpr auto kMap = MakeMessageMap<RecordHandler<EditState>>({
    {WM_PAINT, Painted},            {WM_ERASEBKGND, Erased},
    {WM_SETFOCUS, FocusSet},        {WM_KILLFOCUS, FocusKilled},
    {WM_KEYDOWN, KeyDown},          {WM_CHAR, Char},
    {WM_LBUTTONDOWN, Mouse<WM_LBUTTONDOWN>}, {WM_LBUTTONDBLCLK, Mouse<WM_LBUTTONDBLCLK>},
    {WM_LBUTTONUP, Mouse<WM_LBUTTONUP>}, {WM_MOUSEMOVE, Mouse<WM_MOUSEMOVE>},
    {WM_CAPTURECHANGED, CaptureChanged},
    {WM_CUT, Clipboard<Cut>},       {WM_COPY, Clipboard<Copy>},
    {WM_PASTE, Clipboard<Paste>},   {WM_CLEAR, Clipboard<Clear>},
    {WM_CREATE, Relayout},          {WM_SIZE, Relayout},
    {WM_SETTEXT, SetTextMessage},   {WM_GETTEXT, GetText},
    {WM_GETTEXTLENGTH, GetTextLength}, {WM_ENABLE, Repaint},
    {WM_SETFONT, SetFontMessage},   {WM_GETFONT, GetFont},
    {WM_SETCURSOR, SetCursorMessage}, {WM_STYLECHANGED, Relayout},
    {WM_GETDLGCODE, GetDlgCode},    {WM_HSCROLL, HScroll},
    {WM_VSCROLL, VScroll},          {WM_MOUSEWHEEL, MouseWheel},
    {WM_UNDO, UndoMessage},         {EM_GETSEL, GetSel},
    {EM_SETSEL, SetSel},            {EM_GETRECT, GetRect},
    {EM_SETRECT, SetRect},          {EM_SETRECTNP, SetRectNP},
    {EM_SCROLL, Scroll},            {EM_LINESCROLL, LineScroll},
    {EM_SCROLLCARET, ScrollCaret},  {EM_GETMODIFY, GetModify},
    {EM_SETMODIFY, SetModify},      {EM_GETLINECOUNT, GetLineCount},
    {EM_LINEINDEX, LineIndex},      {EM_LINELENGTH, LineLength},
    {EM_REPLACESEL, ReplaceSel},    {EM_GETLINE, GetLine},
    {EM_LIMITTEXT, SetLimit},       {EM_CANUNDO, CanUndo},
    {EM_UNDO, UndoMessage},         {EM_LINEFROMCHAR, LineFromChar},
    {EM_SETPASSWORDCHAR, SetPasswordChar}, {EM_EMPTYUNDOBUFFER, EmptyUndo},
    {EM_GETFIRSTVISIBLELINE, FirstVisibleLine}, {EM_SETREADONLY, SetReadOnly},
    {EM_GETPASSWORDCHAR, GetPasswordChar}, {EM_SETMARGINS, SetMargins},
    {EM_GETMARGINS, GetMargins},    {EM_GETLIMITTEXT, GetLimit},
    {EM_POSFROMCHAR, PosFromCharMessage}, {EM_CHARFROMPOS, CharFromPosMessage},
    {EM_SETCUEBANNER, SetCueBanner}, {EM_GETCUEBANNER, GetCueBanner},
});

}  // namespace

LRESULT Dispatch(EditState &e, UINT message, WPARAM wParam, LPARAM lParam) {
  return DispatchRecord<EditState, kMap>(e.hwnd, e, message, wParam, lParam);
}

}  // namespace qv::user::edit
