// The tooltip's tools: adding, changing and removing them, their texts, enumeration and hit
// tests, and the relay of mouse messages from TTF_SUBCLASS windows.
#include <algorithm>
#include <cstring>

#include "commctl/tooltip/tooltip.h"

namespace qv::commctl::tooltip {
namespace {

// Keeps the tools in `s.tools`, where hwnd and id together name a tool and the first match wins.
// Handlers take a TTTOOLINFOW from lParam, check its size, find the index and read or change that
// entry; `shown` and `current` are indices into the same vector, so a removal has to adjust them.
// A tool with TTF_SUBCLASS also has its window's procedure replaced by `RelayProc`, which sends
// mouse messages on as TTM_RELAYEVENT and then runs the old procedure, finding both in window
// properties.
constexpr const char16_t *kTipProp = u"QvTooltipRelay";
constexpr const char16_t *kProcProp = u"QvTooltipRelayProc";
constexpr size_t kInfoRoom = 80;

// The V1 layout ends before lParam, so code that touches lParam has to test for the V2 size as
// well.
bool ValidInfo(const TTTOOLINFOW *ti) { return ti && ti->cbSize >= TTTOOLINFOW_V1_SIZE; }

// With TTF_IDISHWND the id itself is the tool's window, and `hwnd` is just the one that gets the
// notifications.
HWND WindowOf(const Tool &t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// What the relayed window's properties hold: the tooltip and the window's own procedure.
struct Relayed {
  HWND tip;
  WNDPROC old;
};

LRESULT Own(HWND w, Relayed &r, UINT m, WPARAM wp, LPARAM lp) {
  return r.old ? CallWindowProcW(r.old, w, m, wp, lp) : DefWindowProcW(w, m, wp, lp);
}

// The mouse messages the tooltip hears before the window does.
template <UINT message>
LRESULT RelayMouse(HWND w, Relayed &r, WPARAM wp, LPARAM lp) {
  if (r.tip) {
    MSG msg{w, message, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
    DWORD pos = GetMessagePos();
    msg.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    SendMessageW(r.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  return Own(w, r, message, wp, lp);
}

// The window goes away with the relay still on it, so the old procedure is put back and both
// properties are removed. `r` holds copies of them, which is why `Own` can still reach the old
// procedure afterwards.
LRESULT RelayNcDestroy(HWND w, Relayed &r, WPARAM wp, LPARAM lp) {
  if (r.old) {
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r.old));
    RemovePropW(w, kTipProp);
    RemovePropW(w, kProcProp);
  }
  return Own(w, r, WM_NCDESTROY, wp, lp);
}

constexpr auto kRelayHandlers = MakeMessageMap<RecordHandler<Relayed>>({
    {WM_MOUSEMOVE, RelayMouse<WM_MOUSEMOVE>},
    {WM_LBUTTONDOWN, RelayMouse<WM_LBUTTONDOWN>},
    {WM_LBUTTONUP, RelayMouse<WM_LBUTTONUP>},
    {WM_RBUTTONDOWN, RelayMouse<WM_RBUTTONDOWN>},
    {WM_RBUTTONUP, RelayMouse<WM_RBUTTONUP>},
    {WM_MBUTTONDOWN, RelayMouse<WM_MBUTTONDOWN>},
    {WM_MBUTTONUP, RelayMouse<WM_MBUTTONUP>},
    {WM_LBUTTONDBLCLK, RelayMouse<WM_LBUTTONDBLCLK>},
    {WM_RBUTTONDBLCLK, RelayMouse<WM_RBUTTONDBLCLK>},
    {WM_NCDESTROY, RelayNcDestroy},
});

LRESULT CALLBACK RelayProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Relayed r{static_cast<HWND>(GetPropW(w, kTipProp)), reinterpret_cast<WNDPROC>(GetPropW(w, kProcProp))};
  return user::DispatchSubclass<Relayed, kRelayHandlers>(w, r, r.old, m, wp, lp);
}

// One relay per window: a second tooltip on the same window does not subclass it again.
void Subclass(HWND h, const Tool &t) {
  HWND w = WindowOf(t);
  // `kProcProp` marks a window that already has a relay. Subclassing it twice would store
  // `RelayProc` as the old procedure, and it would then call itself without end.
  if (!(t.flags & TTF_SUBCLASS) || !w || !IsWindow(w) || GetPropW(w, kProcProp)) return;
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
  // Both properties are set before the procedure is swapped, so the first message through
  // `RelayProc` finds them.
  SetPropW(w, kTipProp, h);
  SetPropW(w, kProcProp, reinterpret_cast<HANDLE>(old));
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RelayProc));
}

// Text is held in one of two ways: `given` keeps the callback mark or a resource id for `TextFor`
// to resolve later, while `text` keeps a copy, so the caller's buffer need not outlive the call.
// Null leaves both empty.
void SetText(Tool &t, HINSTANCE hinst, LPWSTR text) {
  t.hinst = hinst;
  t.given = nullptr;
  t.text.clear();
  if (text == LPSTR_TEXTCALLBACKW || (text && IS_INTRESOURCE(text))) t.given = text;
  else if (text) t.text = text;
}

void ReadInfo(Tool &t, const TTTOOLINFOW *ti) {
  t.flags = ti->uFlags;
  t.hwnd = ti->hwnd;
  t.id = ti->uId;
  t.rect = ti->rect;
  SetText(t, ti->hinst, ti->lpszText);
  t.lParam = ti->cbSize >= TTTOOLINFOW_V2_SIZE ? ti->lParam : 0;
}

// Callers hand in their own buffer; null, the callback mark and resource ids are not ones.
bool IsBuffer(LPCWSTR p) { return p && p != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(p); }

// Cuts the text to fit: with a room of 80, at most 79 characters are copied and the terminator
// follows. A room of 0 is turned away first, as `room - 1` would wrap.
void CopyText(const std::u16string &text, LPWSTR out, size_t room) {
  if (!IsBuffer(out) || !room) return;
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

LRESULT Add(HWND h, State &s, const TTTOOLINFOW *ti) {
  if (!ValidInfo(ti)) return FALSE;
  Tool t;
  ReadInfo(t, ti);
  s.tools.push_back(t);
  Subclass(h, t);
  return TRUE;
}

LRESULT Delete(HWND h, State &s, const TTTOOLINFOW *ti) {
  int i = ValidInfo(ti) ? Find(s, ti) : -1;
  if (i < 0) return 0;
  // Popped while the entry still exists, since `Pop` looks the tool up to send TTN_POP.
  if (s.shown == i || s.current == i) Pop(h, s), s.current = -1;
  // `Unsubclass` needs the tool after the erase: run before it, its search for other tools on the
  // window would find this one and keep the relay.
  Tool gone = s.tools[size_t(i)];
  s.tools.erase(s.tools.begin() + i);
  // Indices past the gap move down: after tool 1 is removed, a `current` of 3 becomes 2, while 0
  // and -1 stay.
  auto shift = [i](int &index) {
    if (index > i) --index;
  };
  shift(s.current);
  shift(s.shown);
  Unsubclass(h, s, gone);
  return 0;
}

LRESULT GetInfo(const State &s, const TTTOOLINFOW *in, TTTOOLINFOW *out, int index) {
  if (!ValidInfo(in) || index < 0) return FALSE;
  FillInfo(s.tools[size_t(index)], out);
  return TRUE;
}

LRESULT HitTest(const State &s, TTHITTESTINFOW *hit) {
  if (!hit) return FALSE;
  int i = ToolAt(s, hit->hwnd, hit->pt);
  if (i < 0) return FALSE;
  if (hit->ti.cbSize >= TTTOOLINFOW_V1_SIZE) FillInfo(s.tools[size_t(i)], &hit->ti);
  return TRUE;
}

// TTM_GETTEXTW: wParam is the buffer's size in characters; 80 when the caller gives none.
LRESULT GetText(HWND h, State &s, WPARAM room, TTTOOLINFOW *ti) {
  int i = ValidInfo(ti) ? Find(s, ti) : -1;
  if (i < 0 || !IsBuffer(ti->lpszText)) return 0;
  CopyText(TextFor(h, s, i), ti->lpszText, room ? room : kInfoRoom);
  return 0;
}

}  // namespace

int Find(const State &s, const TTTOOLINFOW *ti) {
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == ti->hwnd && s.tools[i].id == ti->uId) return static_cast<int>(i);
  return -1;
}

// `p` is in client coordinates of `w`. A tool that is a whole window ignores the point, and where
// rectangles overlap the tool added first wins. Tracking tools are skipped, as TTM_TRACKACTIVATE
// shows them, not the mouse.
int ToolAt(const State &s, HWND w, POINT p) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool &t = s.tools[i];
    if (t.flags & TTF_TRACK) continue;
    if ((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) == w : (t.hwnd == w && PtInRect(&t.rect, p)))
      return static_cast<int>(i);
  }
  return -1;
}

void FillInfo(const Tool &t, TTTOOLINFOW *ti) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.hinst;
  // Callers read the text from their own buffer, which the system assumes to hold 80
  // characters; a callback mark or resource id goes back as it was given.
  if (t.given) ti->lpszText = t.given;
  else CopyText(t.text, ti->lpszText, kInfoRoom);
  if (ti->cbSize >= TTTOOLINFOW_V2_SIZE) ti->lParam = t.lParam;
}

// Takes the relay off only when it reports to this tooltip and no tool in `s` still needs it, so
// callers first remove the tool from the list or pass an empty state.
void Unsubclass(HWND h, const State &s, const Tool &t) {
  HWND w = WindowOf(t);
  if (!(t.flags & TTF_SUBCLASS) || !w || !IsWindow(w) || GetPropW(w, kTipProp) != h) return;
  for (const Tool &other : s.tools)
    if ((other.flags & TTF_SUBCLASS) && WindowOf(other) == w) return;
  auto old = reinterpret_cast<WNDPROC>(GetPropW(w, kProcProp));
  // Someone may have subclassed the window after us; then the relay stays, relaying nothing.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC)) != RelayProc || !old) {
    SetPropW(w, kTipProp, nullptr);
    return;
  }
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  RemovePropW(w, kTipProp);
  RemovePropW(w, kProcProp);
}

void UnsubclassAll(HWND h, const State &s) {
  // The empty state keeps tools that share a window from holding on to each other's relay: the
  // first one releases it, and the rest find the property no longer names this tooltip.
  State none;
  for (const Tool &t : s.tools) Unsubclass(h, none, t);
}

TTTOOLINFOW *InfoOf(LPARAM l) { return reinterpret_cast<TTTOOLINFOW *>(l); }

LRESULT OnAddTool(HWND h, State &s, WPARAM, LPARAM l) { return Add(h, s, InfoOf(l)); }
LRESULT OnDelTool(HWND h, State &s, WPARAM, LPARAM l) { return Delete(h, s, InfoOf(l)); }

LRESULT OnNewToolRect(HWND, State &s, WPARAM, LPARAM l) {
  auto *ti = InfoOf(l);
  int i = ValidInfo(ti) ? Find(s, ti) : -1;
  if (i >= 0) s.tools[size_t(i)].rect = ti->rect;
  return 0;
}

LRESULT OnGetToolInfo(HWND, State &s, WPARAM, LPARAM l) {
  auto *ti = InfoOf(l);
  return GetInfo(s, ti, ti, ValidInfo(ti) ? Find(s, ti) : -1);
}

LRESULT OnSetToolInfo(HWND h, State &s, WPARAM, LPARAM l) {
  auto *ti = InfoOf(l);
  int i = ValidInfo(ti) ? Find(s, ti) : -1;
  if (i >= 0) {
    ReadInfo(s.tools[size_t(i)], ti);
    Subclass(h, s.tools[size_t(i)]);
    // Shown again so that a visible tip takes on the new text, size and place at once.
    if (i == s.shown) Show(h, s, i);
  }
  return 0;
}

LRESULT OnUpdateTipText(HWND h, State &s, WPARAM, LPARAM l) {
  auto *ti = InfoOf(l);
  int i = ValidInfo(ti) ? Find(s, ti) : -1;
  if (i >= 0) {
    SetText(s.tools[size_t(i)], ti->hinst, ti->lpszText);
    if (i == s.shown) Show(h, s, i);
  }
  return 0;
}

LRESULT OnGetText(HWND h, State &s, WPARAM w, LPARAM l) { return GetText(h, s, w, InfoOf(l)); }
LRESULT OnGetToolCount(HWND, State &s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.tools.size()); }

LRESULT OnEnumTools(HWND, State &s, WPARAM w, LPARAM l) {
  auto *ti = InfoOf(l);
  return ValidInfo(ti) && w < s.tools.size() ? (FillInfo(s.tools[w], ti), TRUE) : FALSE;
}

// Answers TRUE for a shown tip even when lParam is null, so a caller can simply ask whether one is
// up.
LRESULT OnGetCurrentTool(HWND, State &s, WPARAM, LPARAM l) {
  if (s.shown < 0) return FALSE;
  auto *ti = InfoOf(l);
  if (ValidInfo(ti)) FillInfo(s.tools[size_t(s.shown)], ti);
  return TRUE;
}

LRESULT OnHitTest(HWND, State &s, WPARAM, LPARAM l) { return HitTest(s, reinterpret_cast<TTHITTESTINFOW *>(l)); }

}  // namespace qv::commctl::tooltip
