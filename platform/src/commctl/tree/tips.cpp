// The tree view's tooltip: made unless TVS_NOTOOLTIPS, one tool over the row of the item under
// the mouse; a cut label shows whole, and with TVS_INFOTIP the parent's TVN_GETINFOTIPW answer.
#include <win32/sysmetrics.h>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

constexpr UINT_PTR kTipTool = 0;

bool Usable(HWND h, const State &s) {
  return s.tooltips && IsWindow(s.tooltips) && !(StyleOf(h) & TVS_NOTOOLTIPS);
}

TTTOOLINFOW ToolInfo(HWND h, const State &s) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = h;
  ti.uId = kTipTool;
  ti.rect = s.tipRect;
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  return ti;
}

void AddTool(HWND h, const State &s) {
  if (!Usable(h, s) || !s.tipItem) return;
  TTTOOLINFOW ti = ToolInfo(h, s);
  SendMessageW(s.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void RemoveTool(HWND h, const State &s) {
  if (!s.tooltips || !IsWindow(s.tooltips)) return;
  TTTOOLINFOW ti = ToolInfo(h, s);
  SendMessageW(s.tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

bool LabelCut(HWND h, State &s, Item *item) {
  Parts parts;
  RECT client;
  GetClientRect(h, &client);
  return PartsOf(h, s, item, &parts) && (parts.label.left < client.left || parts.label.right > client.right);
}

// The tip: the whole label when it is cut, which the parent may replace with TVS_INFOTIP.
std::u16string TipOf(HWND h, State &s, Item *item) {
  std::u16string text = LabelCut(h, s, item) ? TextOf(h, s, item) : std::u16string();
  if (!(StyleOf(h) & TVS_INFOTIP)) return text;
  std::u16string buffer(INFOTIPSIZE, u'\0');
  text.copy(buffer.data(), INFOTIPSIZE - 1);
  NMTVGETINFOTIPW tip{};
  tip.pszText = buffer.data();
  tip.cchTextMax = INFOTIPSIZE;
  tip.hItem = HandleOf(item);
  tip.lParam = item->param;
  SendNotify(h, s, TVN_GETINFOTIPW, &tip.hdr);
  buffer[INFOTIPSIZE - 1] = 0;
  return buffer.c_str();
}

}  // namespace

void MakeTips(HWND h, State &s) {
  if (StyleOf(h) & TVS_NOTOOLTIPS) return;
  s.tooltips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr, nullptr, nullptr);
  s.ownTips = s.tooltips != nullptr;
  // Info tips are often several lines; a maximum width keeps their line breaks.
  if (s.tooltips) SendMessageW(s.tooltips, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
}

void DropTips(HWND h, State &s) {
  RemoveTool(h, s);
  if (s.ownTips && s.tooltips && IsWindow(s.tooltips)) DestroyWindow(s.tooltips);
  s.tooltips = nullptr;
  s.ownTips = false;
}

// The old tooltip goes back to the caller, who owns it from now on.
HWND SetTips(HWND h, State &s, HWND tips) {
  HWND old = s.tooltips;
  RemoveTool(h, s);
  s.tooltips = tips;
  s.ownTips = false;
  AddTool(h, s);
  return old;
}

// Another item, or the same one moved by scrolling, is a new tool: the tooltip's delay starts over.
void TrackTip(HWND h, State &s, POINT p) {
  // Without a tooltip the rows are not measured on every move.
  if (!Usable(h, s)) return;
  UINT hit = 0;
  Item *item = HitTest(h, s, p, &hit);
  Parts parts;
  if (!(hit & TVHT_ONITEM) || !PartsOf(h, s, item, &parts)) item = nullptr;
  RECT r = item ? parts.row : RECT{};
  if (item == s.tipItem && EqualRect(&r, &s.tipRect)) return;
  RemoveTool(h, s);
  s.tipItem = item;
  s.tipRect = r;
  AddTool(h, s);
}

void RelayToTips(HWND h, State &s, UINT m, WPARAM w, LPARAM l) {
  if (!Usable(h, s)) return;
  MSG msg{h, m, w, l, static_cast<DWORD>(GetMessageTime()), {}};
  DWORD pos = GetMessagePos();
  msg.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  SendMessageW(s.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// An item deleted while under the mouse takes its tool along.
void ForgetTip(HWND h, State &s, const Item *item) {
  if (item != s.tipItem) return;
  RemoveTool(h, s);
  s.tipItem = nullptr;
  s.tipRect = {};
}

LRESULT TipNotify(HWND h, State &s, NMHDR *hdr) {
  if (hdr->code != TTN_GETDISPINFOW || hdr->idFrom != kTipTool) return 0;
  auto *info = reinterpret_cast<NMTTDISPINFOW *>(hdr);
  s.tipText.clear();
  if (s.tipItem && s.live.count(s.tipItem)) s.tipText = TipOf(h, s, s.tipItem);
  info->lpszText = s.tipText.data();
  return 0;
}

}  // namespace qv::commctl::tree
