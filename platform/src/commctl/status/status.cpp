// The status bar's messages: parts and their texts, icons and tips, simple mode, placement at
// the parent's edge, clicks and the size grip.
#include <algorithm>
#include <cstring>

#include "commctl/status/status.h"

namespace qv::commctl::status {
namespace {

// Answers the messages of the status bar by reading or changing its parts. kHandlers leads each
// message to a handler, most part handlers find their target through PartAt, and those that change
// the picture invalidate the window for Paint. Positions come from PartRect, GripRect and
// BarHeight, so mouse handling agrees with what is drawn. The window text is the text of the first
// part, which handlers take with parts.front(), so the list of parts must not become empty.
constexpr size_t kMaxParts = 256;

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// SB_SIMPLEID finds the simple part in either mode, so its text can be set before it is shown.
// Other indexes outside the list give null. The pointer goes into the vector, so it must not be
// kept across SetParts, which may move the parts.
Part *PartAt(State &s, int index) {
  if (index == SB_SIMPLEID) return &s.simplePart;
  if (index < 0 || index >= static_cast<int>(s.parts.size())) return nullptr;
  return &s.parts[size_t(index)];
}

// The bar spans its parent's client width at the bottom (CCS_TOP: the top), as tall as its font.
void Align(HWND h, const State &s) {
  DWORD style = StyleOf(h);
  HWND parent = GetParent(h);
  if (!parent || (style & CCS_NORESIZE)) return;
  RECT pr, mine;
  GetClientRect(parent, &pr);
  GetWindowRect(h, &mine);
  // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
  // parent's.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&mine), 2);
  int height = BarHeight(h, s);
  // The low two bits of the style hold the side, so they are compared as a whole: CCS_BOTTOM also
  // contains the bit of CCS_TOP. With a parent 400 high and a bar of 22, the bottom position is
  // 378.
  int y = (style & 3) == CCS_TOP ? pr.top : pr.bottom - height;
  if (style & CCS_NOPARENTALIGN) {
    // Position and width stay as they are, and just the height follows the font.
    SetWindowPos(h, nullptr, 0, 0, mine.right - mine.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  SetWindowPos(h, nullptr, pr.left, y, pr.right - pr.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT SetText(HWND h, State &s, WPARAM w, LPARAM l) {
  Part *part = PartAt(s, LOBYTE(LOWORD(w)));
  if (!part) return FALSE;
  // The low byte of w is the part and the next byte the drawing type: 0x0102 names part 2 with
  // SBT_NOBORDERS.
  part->type = static_cast<UINT>(w) & 0xFF00;
  if (part->type & SBT_OWNERDRAW) {
    // For an owner-drawn part l is a value for the parent and is not read as a string. Each branch
    // clears the other's field, so no old text or value stays behind when the type changes.
    part->data = l;
    part->text.clear();
  } else {
    auto text = reinterpret_cast<LPCWSTR>(l);
    part->text = text ? std::u16string(text) : std::u16string();
    part->data = 0;
  }
  Redraw(h);
  return TRUE;
}

// Packs the length into the low word and the type into the high word: 5 characters with SBT_POPOUT
// give 0x02000005. An owner-drawn part answers with its stored value instead.
LRESULT TextInfo(const Part &part) {
  if (part.type & SBT_OWNERDRAW) return part.data;
  return MAKELONG(static_cast<WORD>(part.text.size()), static_cast<WORD>(part.type));
}

LRESULT GetText(HWND, State &s, WPARAM w, LPARAM l) {
  Part *part = PartAt(s, LOBYTE(LOWORD(w)));
  if (!part) return 0;
  // The caller sized the buffer with SB_GETTEXTLENGTHW, as the message has no size of its own.
  if (auto *out = reinterpret_cast<LPWSTR>(l); out && !(part->type & SBT_OWNERDRAW)) {
    std::memcpy(out, part->text.c_str(), (part->text.size() + 1) * sizeof(WCHAR));
  }
  return TextInfo(*part);
}

LRESULT SetParts(HWND h, State &s, WPARAM count, const int *edges) {
  // Refusing a count of 0 keeps parts.front() valid for the window text handlers.
  if (!count || count > kMaxParts || !edges) return FALSE;
  // Parts that remain keep their text, icon and tip, and just their edges are replaced below.
  s.parts.resize(count);
  for (size_t i = 0; i < count; ++i) s.parts[i].right = edges[i];
  Redraw(h);
  return TRUE;
}

// The answer is the full number of parts even when edges is null or has room for fewer, so a
// caller can ask for the count first.
LRESULT GetParts(const State &s, WPARAM count, int *edges) {
  if (edges)
    for (size_t i = 0; i < std::min<size_t>(count, s.parts.size()); ++i) edges[i] = s.parts[i].right;
  return static_cast<LRESULT>(s.parts.size());
}

LRESULT GetTip(HWND, State &s, WPARAM w, LPARAM l) {
  Part *part = PartAt(s, LOWORD(w));
  auto *out = reinterpret_cast<LPWSTR>(l);
  size_t room = HIWORD(w);
  if (!part || !out || !room) return 0;
  // The high word of w is the room in characters with the ending zero included: a room of 5 takes
  // 4 characters of a longer tip.
  size_t n = std::min(part->tip.size(), room - 1);
  std::memcpy(out, part->tip.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return 0;
}

LRESULT Simple(HWND h, State &s, bool on) {
  if (s.simple == on) return 0;
  // The new mode is stored before the notification, so a handler that asks with SB_ISSIMPLE sees
  // it.
  s.simple = on;
  SendSimpleNotify(h, s, SBN_SIMPLEMODECHANGE);
  Redraw(h);
  return 0;
}

// Compares x alone, so the height of the click does not matter. A click in the gap between two
// parts gives -1.
int PartAtPoint(HWND h, const State &s, POINT p) {
  if (s.simple) return SB_SIMPLEID;
  RECT r;
  for (int i = 0; i < static_cast<int>(s.parts.size()); ++i)
    if (PartRect(h, s, i, &r) && p.x >= r.left && p.x < r.right) return i;
  return -1;
}

// One handler serves the four mouse messages, with the notification code as the template argument.
// For a click outside the parts dwItemSpec is -1, PartAt finds nothing and dwItemData stays 0.
template <UINT code>
LRESULT Click(HWND h, State &s, WPARAM, LPARAM l) {
  NMMOUSE nm{};
  nm.pt = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  int part = PartAtPoint(h, s, nm.pt);
  nm.dwItemSpec = static_cast<DWORD_PTR>(static_cast<LONG_PTR>(part));
  if (Part *p = PartAt(s, part)) nm.dwItemData = static_cast<DWORD_PTR>(p->data);
  nm.dwHitInfo = HTCLIENT;
  SendNotify(h, s, code, &nm.hdr);
  return 0;
}

LRESULT HitTest(HWND h, State &, WPARAM, LPARAM l) {
  RECT grip;
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  // WM_NCHITTEST carries screen coordinates, while GripRect works in client ones.
  ScreenToClient(h, &p);
  if (GripRect(h, &grip) && PtInRect(&grip, p)) return HTBOTTOMRIGHT;
  return HTCLIENT;
}

LRESULT GripDown(HWND h, State &, WPARAM hit, LPARAM l) {
  HWND parent = GetParent(h);
  // HTBOTTOMRIGHT comes from HitTest, so the two handlers must agree on that code. Other hits take
  // the default path.
  if (hit != HTBOTTOMRIGHT || !parent) return DefWindowProcW(h, WM_NCLBUTTONDOWN, hit, l);
  // The grip sizes the parent, not the bar.
  return SendMessageW(parent, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, l);
}

LRESULT CopyText(HWND, State &s, WPARAM room, LPARAM l) {
  auto *out = reinterpret_cast<LPWSTR>(l);
  const std::u16string &text = s.parts.front().text;
  if (!out || !room) return 0;
  // The room includes the ending zero, and the returned length does not.
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) {
  InitBase(h, s, reinterpret_cast<CREATESTRUCTW *>(l));
  // The window name given at creation becomes the text of the first part, where WM_SETTEXT also
  // puts it.
  if (auto *cs = reinterpret_cast<CREATESTRUCTW *>(l); cs && cs->lpszName) s.parts.front().text = cs->lpszName;
  Align(h, s);
  return 0;
}

LRESULT OnGetTextLength(HWND, State &s, WPARAM w, LPARAM) {
  Part *part = PartAt(s, LOBYTE(LOWORD(w)));
  return part ? TextInfo(*part) : 0;
}

LRESULT OnSetParts(HWND h, State &s, WPARAM w, LPARAM l) {
  return SetParts(h, s, w, reinterpret_cast<const int *>(l));
}

LRESULT OnGetParts(HWND, State &s, WPARAM w, LPARAM l) { return GetParts(s, w, reinterpret_cast<int *>(l)); }

LRESULT OnGetBorders(HWND, State &, WPARAM, LPARAM l) {
  if (auto *b = reinterpret_cast<int *>(l)) b[0] = kBorderX, b[1] = kBorderY, b[2] = kBetween;
  return l != 0;
}

LRESULT OnSetMinHeight(HWND, State &s, WPARAM w, LPARAM) {
  // Stored without a new layout: BarHeight takes it into account the next time Align runs, such as
  // on WM_SIZE.
  s.minHeight = static_cast<int>(w);
  return 0;
}

LRESULT OnSimple(HWND h, State &s, WPARAM w, LPARAM) { return Simple(h, s, w != 0); }
LRESULT OnIsSimple(HWND, State &s, WPARAM, LPARAM) { return s.simple; }

LRESULT OnGetRect(HWND h, State &s, WPARAM w, LPARAM l) {
  auto *r = reinterpret_cast<RECT *>(l);
  return r && PartRect(h, s, static_cast<int>(w), r);
}

// SB_SETICON and SB_GETICON name the simple part -1.
Part *IconPart(State &s, WPARAM w) {
  // Both -1 and SB_SIMPLEID reach the simple part, as PartAt knows the second by itself.
  return PartAt(s, static_cast<int>(w) == -1 ? SB_SIMPLEID : static_cast<int>(w));
}

LRESULT OnSetIcon(HWND h, State &s, WPARAM w, LPARAM l) {
  Part *part = IconPart(s, w);
  if (!part) return FALSE;
  // Just the handle is stored, and the icon it replaces is not destroyed here.
  part->icon = reinterpret_cast<HICON>(l);
  Redraw(h);
  return TRUE;
}

LRESULT OnGetIcon(HWND, State &s, WPARAM w, LPARAM) {
  Part *part = IconPart(s, w);
  return part ? reinterpret_cast<LRESULT>(part->icon) : 0;
}

LRESULT OnSetTipText(HWND, State &s, WPARAM w, LPARAM l) {
  if (Part *part = PartAt(s, static_cast<int>(w)))
    part->tip = l ? std::u16string(reinterpret_cast<LPCWSTR>(l)) : std::u16string();
  return 0;
}

LRESULT OnSetBkColor(HWND h, State &s, WPARAM, LPARAM l) {
  COLORREF old = s.back;
  s.back = static_cast<COLORREF>(l);
  Redraw(h);
  return old;
}

LRESULT OnSetText(HWND h, State &s, WPARAM, LPARAM l) {
  s.parts.front().text = l ? reinterpret_cast<LPCWSTR>(l) : u"";
  // Type 0 turns an owner-drawn first part back into a bordered text part, so that DrawPart shows
  // the new text.
  s.parts.front().type = 0;
  Redraw(h);
  return TRUE;
}

LRESULT OnGetWindowTextLength(HWND, State &s, WPARAM, LPARAM) {
  return static_cast<LRESULT>(s.parts.front().text.size());
}

LRESULT OnSize(HWND h, State &s, WPARAM, LPARAM) {
  // The sizes in the message are ignored: Align measures the parent itself, so a parent can simply
  // pass its own WM_SIZE on to the bar.
  Align(h, s);
  Redraw(h);
  return 0;
}

constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>(kDrawnControlEntries<State, Paint, Redraw>, {
    {WM_CREATE, OnCreate},
    {SB_SETTEXTW, SetText},
    {SB_GETTEXTW, GetText},
    {SB_GETTEXTLENGTHW, OnGetTextLength},
    {SB_SETPARTS, OnSetParts},
    {SB_GETPARTS, OnGetParts},
    {SB_GETBORDERS, OnGetBorders},
    {SB_SETMINHEIGHT, OnSetMinHeight},
    {SB_SIMPLE, OnSimple},
    {SB_ISSIMPLE, OnIsSimple},
    {SB_GETRECT, OnGetRect},
    {SB_SETICON, OnSetIcon},
    {SB_GETICON, OnGetIcon},
    {SB_SETTIPTEXTW, OnSetTipText},
    {SB_GETTIPTEXTW, GetTip},
    {SB_SETBKCOLOR, OnSetBkColor},
    {WM_SETTEXT, OnSetText},
    {WM_GETTEXT, CopyText},
    {WM_GETTEXTLENGTH, OnGetWindowTextLength},
    {WM_SIZE, OnSize},
    {WM_LBUTTONUP, Click<NM_CLICK>},
    {WM_LBUTTONDBLCLK, Click<NM_DBLCLK>},
    {WM_RBUTTONUP, Click<NM_RCLICK>},
    {WM_RBUTTONDBLCLK, Click<NM_RDBLCLK>},
    {WM_NCHITTEST, HitTest},
    {WM_NCLBUTTONDOWN, GripDown},
});

}  // namespace
}  // namespace qv::commctl::status

namespace qv::commctl {

LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<status::State, status::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
