// The list view's tooltip: made for LVS_EX_INFOTIP (or LVS_EX_LABELTIP), one tool over the item
// under the mouse, and its text asked for only when the tooltip's initial delay has passed.
#include <win32/sysmetrics.h>

#include "commctl/listview/listview.h"

namespace qv::commctl::listview {
namespace {

// The list's one tool; its rectangle follows the item under the mouse.
constexpr UINT_PTR kTipTool = 0;

bool Usable(const State &s) { return s.tooltips && IsWindow(s.tooltips); }

TTTOOLINFOW ToolInfo(const State &s) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = s.self;
  ti.uId = kTipTool;
  ti.rect = s.tipRect;
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  return ti;
}

void AddTool(const State &s) {
  if (!Usable(s) || !Valid(s, s.tipItem)) return;
  TTTOOLINFOW ti = ToolInfo(s);
  SendMessageW(s.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void RemoveTool(const State &s) {
  if (!Usable(s)) return;
  TTTOOLINFOW ti = ToolInfo(s);
  SendMessageW(s.tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace

void MakeTips(State &s) {
  if (s.tooltips || !(s.exStyle & (LVS_EX_INFOTIP | LVS_EX_LABELTIP))) return;
  s.tooltips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, s.self, nullptr, nullptr, nullptr);
  s.ownTips = s.tooltips != nullptr;
  // Info tips are often several lines; a maximum width keeps their line breaks.
  if (s.tooltips) SendMessageW(s.tooltips, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
  AddTool(s);
}

void DropTips(State &s) {
  RemoveTool(s);
  if (s.ownTips && Usable(s)) DestroyWindow(s.tooltips);
  s.tooltips = nullptr;
  s.ownTips = false;
}

// The old tooltip goes back to the caller, who owns it from now on.
HWND SetTips(State &s, HWND tips) {
  HWND old = s.tooltips;
  RemoveTool(s);
  s.tooltips = tips;
  s.ownTips = false;
  AddTool(s);
  return old;
}

// A new item (or the same one moved by scrolling) is a new tool to the tooltip, which starts
// its delay over.
void TrackTip(State &s, int item) {
  if (!Usable(s)) return;
  RECT r{};
  if (Valid(s, item) && !ItemRect(s, item, LVIR_BOUNDS, &r)) item = -1;
  if (item == s.tipItem && EqualRect(&r, &s.tipRect)) return;
  RemoveTool(s);
  s.tipItem = item;
  s.tipRect = Valid(s, item) ? r : RECT{};
  AddTool(s);
}

void RelayToTips(State &s, UINT m, WPARAM w, LPARAM l) {
  if (!Usable(s)) return;
  MSG msg{s.self, m, w, l, static_cast<DWORD>(GetMessageTime()), {}};
  DWORD pos = GetMessagePos();
  msg.pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  SendMessageW(s.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT TipNotify(State &s, NMHDR *hdr) {
  if (hdr->code != TTN_GETDISPINFOW || hdr->idFrom != kTipTool) return 0;
  auto *info = reinterpret_cast<NMTTDISPINFOW *>(hdr);
  s.tipText.clear();
  if (Valid(s, s.tipItem)) AskInfoTip(s, s.tipItem);
  info->lpszText = s.tipText.data();
  return 0;
}

}  // namespace qv::commctl::listview
