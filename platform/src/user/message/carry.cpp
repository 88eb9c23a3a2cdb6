// Copies of what a message's pointers lead to, for messages sent to another thread. Each
// message that carries a pointer names the block it points at and whether the receiver
// reads it, fills it or both; the record owns the copies, and the answers go back only while
// the sender still waits for them.
#include "user/message/carry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "user/message/queue.h"
#include <win32/controls.h>
#include <win32/winstyle.h>

namespace qv::user {
namespace {

enum class Dir : uint8_t { In, Out, InOut };

// A block of the sender's memory: its address (0: none), size and direction.
struct Piece {
  uintptr_t caller = 0;
  size_t size = 0;
  Dir dir = Dir::In;
};

constexpr size_t kAlign = alignof(std::max_align_t);
// The most a message may carry; a capacity beyond it is a caller's mistake, not a buffer.
constexpr size_t kMaxItems = size_t{1} << 24;

size_t Bytes(WPARAM count, size_t each) {
  if (count > kMaxItems) throw std::length_error("message buffer");
  return count * each;
}
size_t Round(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// Lays the pieces out in the record's block and copies the sender's input into it;
// answers the addresses of the copies (null where the sender passed none).
std::pair<std::byte *, std::byte *> Lay(Carried &c, Piece a, Piece b = {}) {
  const Piece pieces[2] = {a, b};
  size_t offsets[2] = {0, Round(std::max<size_t>(a.size, 1))};
  c.data.assign(offsets[1] + Round(std::max<size_t>(b.size, 1)), std::byte{0});
  std::byte *copies[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    const Piece &p = pieces[i];
    if (!p.caller) continue;
    copies[i] = c.data.data() + offsets[i];
    if (p.dir != Dir::Out && p.size) std::memcpy(copies[i], reinterpret_cast<const void *>(p.caller), p.size);
    c.parts[c.count++] = {p.caller, offsets[i], p.size, p.dir != Dir::In};
  }
  return {copies[0], copies[1]};
}

template <typename T>
void Point(T &param, std::byte *copy) {
  param = static_cast<T>(reinterpret_cast<uintptr_t>(copy));
}

void Block(Carried &c, LPARAM &lParam, size_t size, Dir dir) {
  Point(lParam, Lay(c, {static_cast<uintptr_t>(lParam), size, dir}).first);
}

size_t StringBytes(LPARAM lParam) {
  if (!lParam) return 0;
  return (std::char_traits<WCHAR>::length(reinterpret_cast<LPCWSTR>(lParam)) + 1) * sizeof(WCHAR);
}

void String(Carried &c, LPARAM &lParam) { Block(c, lParam, StringBytes(lParam), Dir::In); }

// Whether a list or combo box keeps strings (else lParam carries the caller's item data).
bool HasStrings(HWND hwnd, bool combo) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD ownerDraw = combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  return !(style & ownerDraw) || (style & (combo ? CBS_HASSTRINGS : LBS_HASSTRINGS));
}

// A list item's text: its length is asked on the receiving side; item data without strings.
void ItemText(Carried &c, HWND hwnd, LPARAM &lParam, bool combo) {
  if (!HasStrings(hwnd, combo)) return Block(c, lParam, sizeof(ULONG_PTR), Dir::Out);
  if (!lParam) return;
  c.text = true;
  c.askLength = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  c.parts[c.count++] = {static_cast<uintptr_t>(lParam), 0, 0, true};
}

// Two answers through the pointers in wParam and lParam (a selection's start and end).
void TwoOut(Carried &c, WPARAM &wParam, LPARAM &lParam) {
  auto [w, l] = Lay(c, {wParam, sizeof(DWORD), Dir::Out}, {static_cast<uintptr_t>(lParam), sizeof(DWORD), Dir::Out});
  Point(wParam, w);
  Point(lParam, l);
}

void NcCalcSize(Carried &c, WPARAM wParam, LPARAM &lParam) {
  if (!wParam) return Block(c, lParam, sizeof(RECT), Dir::InOut);
  if (!lParam) return;
  auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam);
  auto [p, pos] = Lay(c, {static_cast<uintptr_t>(lParam), sizeof(NCCALCSIZE_PARAMS), Dir::InOut},
                      {reinterpret_cast<uintptr_t>(params->lppos), sizeof(WINDOWPOS), Dir::In});
  reinterpret_cast<NCCALCSIZE_PARAMS *>(p)->lppos = reinterpret_cast<PWINDOWPOS>(pos);
  c.parts[0].size = sizeof params->rgrc;  // the rectangles go back, never the copy's own pointer
  Point(lParam, p);
}

void CopyData(Carried &c, LPARAM &lParam) {
  if (!lParam) return;
  auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
  auto [p, data] = Lay(c, {static_cast<uintptr_t>(lParam), sizeof(COPYDATASTRUCT), Dir::In},
                       {reinterpret_cast<uintptr_t>(cds->lpData), cds->cbData, Dir::In});
  reinterpret_cast<COPYDATASTRUCT *>(p)->lpData = data;
  Point(lParam, p);
}

// The line buffer of EM_GETLINE starts with its size in characters.
void EditLine(Carried &c, LPARAM &lParam) {
  if (!lParam) return;
  WORD capacity;
  std::memcpy(&capacity, reinterpret_cast<const void *>(lParam), sizeof capacity);
  c.text = true;
  c.terminated = false;
  Block(c, lParam, std::max<size_t>(capacity * sizeof(WCHAR), sizeof(WORD)), Dir::InOut);
}

void Carry(HWND hwnd, UINT message, WPARAM &wParam, LPARAM &lParam, Carried &c) {
  switch (message) {
    case WM_SETTEXT: case WM_SETTINGCHANGE: case WM_DEVMODECHANGE: case EM_REPLACESEL:
    case LB_DIR: case LB_ADDFILE: case CB_DIR:
      return String(c, lParam);
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_FINDSTRING: case LB_FINDSTRINGEXACT: case LB_SELECTSTRING:
      return HasStrings(hwnd, false) ? String(c, lParam) : void();
    case CB_ADDSTRING: case CB_INSERTSTRING: case CB_FINDSTRING: case CB_FINDSTRINGEXACT: case CB_SELECTSTRING:
      return HasStrings(hwnd, true) ? String(c, lParam) : void();
    case WM_GETTEXT:
      c.text = true;
      wParam = std::min<WPARAM>(wParam, kMaxItems);  // no text is longer; a huge capacity means "enough"
      return Block(c, lParam, wParam * sizeof(WCHAR), Dir::Out);
    case EM_GETLINE: return EditLine(c, lParam);
    case LB_GETTEXT: return ItemText(c, hwnd, lParam, false);
    case CB_GETLBTEXT: return ItemText(c, hwnd, lParam, true);
    case WM_GETMINMAXINFO: return Block(c, lParam, sizeof(MINMAXINFO), Dir::InOut);
    case WM_WINDOWPOSCHANGING: return Block(c, lParam, sizeof(WINDOWPOS), Dir::InOut);
    case WM_WINDOWPOSCHANGED: return Block(c, lParam, sizeof(WINDOWPOS), Dir::In);
    case WM_NCCALCSIZE: return NcCalcSize(c, wParam, lParam);
    case WM_STYLECHANGING: return Block(c, lParam, sizeof(STYLESTRUCT), Dir::InOut);
    case WM_STYLECHANGED: return Block(c, lParam, sizeof(STYLESTRUCT), Dir::In);
    case WM_MEASUREITEM: return Block(c, lParam, sizeof(MEASUREITEMSTRUCT), Dir::InOut);
    case WM_DRAWITEM: return Block(c, lParam, sizeof(DRAWITEMSTRUCT), Dir::In);
    case WM_DELETEITEM: return Block(c, lParam, sizeof(DELETEITEMSTRUCT), Dir::In);
    case WM_COMPAREITEM: return Block(c, lParam, sizeof(COMPAREITEMSTRUCT), Dir::In);
    case WM_HELP: return Block(c, lParam, sizeof(HELPINFO), Dir::In);
    case WM_COPYDATA: return CopyData(c, lParam);
    case EM_GETSEL: case CB_GETEDITSEL: return TwoOut(c, wParam, lParam);
    case EM_GETRECT: case LB_GETITEMRECT: case CB_GETDROPPEDCONTROLRECT:
      return Block(c, lParam, sizeof(RECT), Dir::Out);
    case EM_SETRECT: case EM_SETRECTNP: return Block(c, lParam, sizeof(RECT), Dir::In);
    case LB_GETSELITEMS: return Block(c, lParam, Bytes(wParam, sizeof(int)), Dir::Out);
    case LB_SETTABSTOPS: case EM_SETTABSTOPS: return Block(c, lParam, Bytes(wParam, sizeof(int)), Dir::In);
    default: return;
  }
}

}  // namespace

bool CarryIn(HWND hwnd, UINT message, WPARAM &wParam, LPARAM &lParam, Carried &carried) {
  try {
    Carry(hwnd, message, wParam, lParam, carried);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  } catch (const std::length_error &) {
    return false;
  }
}

void CarryPrepare(HWND hwnd, WPARAM wParam, LPARAM &lParam, Carried &carried) {
  if (!carried.askLength) return;
  LRESULT length = CallProc(hwnd, carried.askLength, wParam, 0, true);
  size_t chars = length < 0 ? 1 : static_cast<size_t>(length) + 1;
  try {
    carried.data.assign(chars * sizeof(WCHAR), std::byte{0});
  } catch (const std::exception &) {
    carried.data.assign(sizeof(WCHAR), std::byte{0});
    chars = 1;
  }
  carried.parts[0].size = chars * sizeof(WCHAR);
  Point(lParam, carried.data.data());
}

void CarryBack(const Carried &carried, LRESULT result) {
  for (int i = 0; i < carried.count; ++i) {
    const CarriedPart &p = carried.parts[i];
    if (!p.back) continue;
    size_t bytes = p.size;
    if (carried.text) {
      size_t chars = result < 0 ? 0 : static_cast<size_t>(result) + (carried.terminated ? 1 : 0);
      bytes = std::min(bytes, chars * sizeof(WCHAR));
    }
    if (bytes) std::memcpy(reinterpret_cast<void *>(p.caller), carried.data.data() + p.offset, bytes);
  }
}

}  // namespace qv::user
