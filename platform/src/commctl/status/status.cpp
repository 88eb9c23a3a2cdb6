// The status bar's messages: parts and their texts, icons and tips, simple mode, placement at
// the parent's edge, clicks and the size grip.
#include <algorithm>
#include <cstring>

#include "commctl/status/status.h"

namespace qv::commctl::status {
namespace {

constexpr size_t kMaxParts = 256;

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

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
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&mine), 2);
  int height = BarHeight(h, s);
  int y = (style & 3) == CCS_TOP ? pr.top : pr.bottom - height;
  if (style & CCS_NOPARENTALIGN) {
    SetWindowPos(h, nullptr, 0, 0, mine.right - mine.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  SetWindowPos(h, nullptr, pr.left, y, pr.right - pr.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT SetText(HWND h, State &s, WPARAM w, LPARAM l) {
  Part *part = PartAt(s, LOBYTE(LOWORD(w)));
  if (!part) return FALSE;
  part->type = static_cast<UINT>(w) & 0xFF00;
  if (part->type & SBT_OWNERDRAW) {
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

LRESULT TextInfo(const Part &part) {
  if (part.type & SBT_OWNERDRAW) return part.data;
  return MAKELONG(static_cast<WORD>(part.text.size()), static_cast<WORD>(part.type));
}

LRESULT GetText(State &s, WPARAM w, LPARAM l) {
  Part *part = PartAt(s, LOBYTE(LOWORD(w)));
  if (!part) return 0;
  // The caller sized the buffer with SB_GETTEXTLENGTHW, as the message has no size of its own.
  if (auto *out = reinterpret_cast<LPWSTR>(l); out && !(part->type & SBT_OWNERDRAW)) {
    std::memcpy(out, part->text.c_str(), (part->text.size() + 1) * sizeof(WCHAR));
  }
  return TextInfo(*part);
}

LRESULT SetParts(HWND h, State &s, WPARAM count, const int *edges) {
  if (!count || count > kMaxParts || !edges) return FALSE;
  s.parts.resize(count);
  for (size_t i = 0; i < count; ++i) s.parts[i].right = edges[i];
  Redraw(h);
  return TRUE;
}

LRESULT GetParts(const State &s, WPARAM count, int *edges) {
  if (edges)
    for (size_t i = 0; i < std::min<size_t>(count, s.parts.size()); ++i) edges[i] = s.parts[i].right;
  return static_cast<LRESULT>(s.parts.size());
}

LRESULT GetTip(State &s, WPARAM w, LPARAM l) {
  Part *part = PartAt(s, LOWORD(w));
  auto *out = reinterpret_cast<LPWSTR>(l);
  size_t room = HIWORD(w);
  if (!part || !out || !room) return 0;
  size_t n = std::min(part->tip.size(), room - 1);
  std::memcpy(out, part->tip.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return 0;
}

LRESULT Simple(HWND h, State &s, bool on) {
  if (s.simple == on) return 0;
  s.simple = on;
  SendSimpleNotify(h, s, SBN_SIMPLEMODECHANGE);
  Redraw(h);
  return 0;
}

int PartAtPoint(HWND h, const State &s, POINT p) {
  if (s.simple) return SB_SIMPLEID;
  RECT r;
  for (int i = 0; i < static_cast<int>(s.parts.size()); ++i)
    if (PartRect(h, s, i, &r) && p.x >= r.left && p.x < r.right) return i;
  return -1;
}

LRESULT Click(HWND h, State &s, UINT code, LPARAM l) {
  NMMOUSE nm{};
  nm.pt = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  int part = PartAtPoint(h, s, nm.pt);
  nm.dwItemSpec = static_cast<DWORD_PTR>(static_cast<LONG_PTR>(part));
  if (Part *p = PartAt(s, part)) nm.dwItemData = static_cast<DWORD_PTR>(p->data);
  nm.dwHitInfo = HTCLIENT;
  SendNotify(h, s, code, &nm.hdr);
  return 0;
}

LRESULT HitTest(HWND h, LPARAM l) {
  RECT grip;
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  ScreenToClient(h, &p);
  if (GripRect(h, &grip) && PtInRect(&grip, p)) return HTBOTTOMRIGHT;
  return HTCLIENT;
}

LRESULT GripDown(HWND h, WPARAM hit, LPARAM l) {
  HWND parent = GetParent(h);
  if (hit != HTBOTTOMRIGHT || !parent) return DefWindowProcW(h, WM_NCLBUTTONDOWN, hit, l);
  // The grip sizes the parent, not the bar.
  return SendMessageW(parent, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, l);
}

LRESULT CopyText(const State &s, WPARAM room, LPWSTR out) {
  const std::u16string &text = s.parts.front().text;
  if (!out || !room) return 0;
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT Handle(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  LRESULT common = 0;
  if (HandleCommon(h, s, m, w, l, &common)) return common;
  switch (m) {
    case WM_CREATE:
      InitBase(h, s, reinterpret_cast<CREATESTRUCTW *>(l));
      if (auto *cs = reinterpret_cast<CREATESTRUCTW *>(l); cs && cs->lpszName) s.parts.front().text = cs->lpszName;
      Align(h, s);
      return 0;
    case SB_SETTEXTW: return SetText(h, s, w, l);
    case SB_GETTEXTW: return GetText(s, w, l);
    case SB_GETTEXTLENGTHW: {
      Part *part = PartAt(s, LOBYTE(LOWORD(w)));
      return part ? TextInfo(*part) : 0;
    }
    case SB_SETPARTS: return SetParts(h, s, w, reinterpret_cast<const int *>(l));
    case SB_GETPARTS: return GetParts(s, w, reinterpret_cast<int *>(l));
    case SB_GETBORDERS:
      if (auto *b = reinterpret_cast<int *>(l)) b[0] = kBorderX, b[1] = kBorderY, b[2] = kBetween;
      return l != 0;
    case SB_SETMINHEIGHT: s.minHeight = static_cast<int>(w); return 0;
    case SB_SIMPLE: return Simple(h, s, w != 0);
    case SB_ISSIMPLE: return s.simple;
    case SB_GETRECT: {
      auto *r = reinterpret_cast<RECT *>(l);
      return r && PartRect(h, s, static_cast<int>(w), r);
    }
    case SB_SETICON: {
      Part *part = PartAt(s, static_cast<int>(w) == -1 ? SB_SIMPLEID : static_cast<int>(w));
      if (!part) return FALSE;
      part->icon = reinterpret_cast<HICON>(l);
      Redraw(h);
      return TRUE;
    }
    case SB_GETICON: {
      Part *part = PartAt(s, static_cast<int>(w) == -1 ? SB_SIMPLEID : static_cast<int>(w));
      return part ? reinterpret_cast<LRESULT>(part->icon) : 0;
    }
    case SB_SETTIPTEXTW:
      if (Part *part = PartAt(s, static_cast<int>(w)))
        part->tip = l ? std::u16string(reinterpret_cast<LPCWSTR>(l)) : std::u16string();
      return 0;
    case SB_GETTIPTEXTW: return GetTip(s, w, l);
    case SB_SETBKCOLOR: {
      COLORREF old = s.back;
      s.back = static_cast<COLORREF>(l);
      Redraw(h);
      return old;
    }
    case WM_SETTEXT:
      s.parts.front().text = l ? reinterpret_cast<LPCWSTR>(l) : u"";
      s.parts.front().type = 0;
      Redraw(h);
      return TRUE;
    case WM_GETTEXT: return CopyText(s, w, reinterpret_cast<LPWSTR>(l));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s.parts.front().text.size());
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(w);
      if (l) Redraw(h);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE: Align(h, s); Redraw(h); return 0;
    case WM_LBUTTONUP: return Click(h, s, NM_CLICK, l);
    case WM_LBUTTONDBLCLK: return Click(h, s, NM_DBLCLK, l);
    case WM_RBUTTONUP: return Click(h, s, NM_RCLICK, l);
    case WM_RBUTTONDBLCLK: return Click(h, s, NM_RDBLCLK, l);
    case WM_NCHITTEST: return HitTest(h, l);
    case WM_NCLBUTTONDOWN: return GripDown(h, w, l);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s, nullptr); return 0;
    case WM_PRINTCLIENT: Paint(h, s, reinterpret_cast<HDC>(w)); return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace
}  // namespace qv::commctl::status

namespace qv::commctl {

LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<status::State, status::Handle>(h, m, w, l);
}

}  // namespace qv::commctl
