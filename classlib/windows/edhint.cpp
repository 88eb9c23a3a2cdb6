// The hint edit: a subclassed edit that draws a grey, right-aligned hint over its own
// painting.
#include "windows/edhint.h"
#include <win32/gdi.h>
#include <win32/user.h>

// Paints a hint over an edit that already exists, with the edit's earlier window procedure still
// doing the real work. WM_PAINT alone goes through the message map to OnPaint, where the edit
// paints first and the hint lands on top. Other messages go straight to the earlier procedure;
// typing and caret blinks also queue a repaint, and each repaint asks HintText again.
MessageMap CEdHint::map_{};
MessageMapEntry CEdHint::entries_[1] = {MapEntry(WM_PAINT, &CEdHint::OnPaint)};

CEdHint::CEdHint() { LinkMessageMap(map_, entries_); }

CEdHint::~CEdHint() {
  if (previous.GiveBack(hwnd)) hwnd = nullptr;
}

void CEdHint::Attach(HWND edit) { previous.Take(*this, edit); }

void CEdHint::DefaultProcessing() {
  current.result = previous.Call(hwnd, current.message, current.wParam, current.lParam);
}

void CEdHint::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  constexpr UINT kCaretBlink = 0x118;
  switch (message) {
    case WM_PAINT:
      bWnd::RouteMessage(message, wParam, lParam);
      return;
    case WM_CHAR:
    case WM_USER:
      InvalidateRect(hwnd, nullptr, FALSE);
      DefaultProcessing();
      return;
    case kCaretBlink:
      DefaultProcessing();
      InvalidateRect(hwnd, nullptr, FALSE);
      return;
    default:
      DefaultProcessing();
  }
}

void CEdHint::OnPaint(WPARAM *, LPARAM *) {
  // The edit's own painting validates the update region, so the hint is drawn afterwards through
  // GetDC, not BeginPaint, whose clip would then be empty.
  DefaultProcessing();
  const std::u16string hint = HintText();
  if (hint.empty()) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  DrawHint(dc, hint.c_str());
  ReleaseDC(hwnd, dc);
}

void CEdHint::DrawHint(HDC dc, const WCHAR *text) {
  std::u16string asked;
  if (!text) {
    asked = HintText();
    text = asked.c_str();
  }
  if (!dc || !*text) return;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT client{};
  GetClientRect(hwnd, &client);
  DrawTextW(dc, text, -1, &client, DT_EDITCONTROL | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  if (oldFont) SelectObject(dc, oldFont);
}
