// Status bar geometry and drawing: sunken parts with icons and tab-aligned text, owner-drawn
// parts, the size grip.
#include <algorithm>

#include "commctl/status/status.h"
#include <win32/sysmetrics.h>

namespace qv::commctl::status {

// Works out where the parts and the size grip lie and how tall the bar is, and draws the bar from
// that. Paint fills the background, gets each rectangle from PartRect, shortens it where the grip
// begins and hands it to DrawPart, which draws the edge, the icon and the text or leaves the
// content to the parent. The message code uses the same geometry functions for placement and hit
// tests, so a change here moves both the picture and the mouse areas.
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

bool PartRect(HWND h, const State &s, int index, RECT *rect) {
  RECT client;
  GetClientRect(h, &client);
  // In simple mode any index gets the one full-width rectangle. Outside it, SB_SIMPLEID has no
  // rectangle and the call fails.
  if (s.simple || index == SB_SIMPLEID) {
    if (!s.simple && index == SB_SIMPLEID) return false;
    *rect = {client.left + kBorderX, client.top + kBorderY, client.right - kBorderX, client.bottom};
    return true;
  }
  if (index < 0 || index >= static_cast<int>(s.parts.size())) return false;
  // A part stores just its right edge, and its left edge follows from the part before it. A right
  // edge below 0 means up to the end of the bar, and a part after such a one starts at the
  // client's right edge, where nothing of it shows.
  int left = index == 0 ? kBorderX : s.parts[size_t(index - 1)].right + kBetween;
  int right = s.parts[size_t(index)].right < 0 ? client.right - kBorderX : s.parts[size_t(index)].right;
  if (index > 0 && s.parts[size_t(index - 1)].right < 0) left = client.right;
  *rect = {left, client.top + kBorderY, std::max(left, right), client.bottom};
  return true;
}

bool GripRect(HWND h, RECT *rect) {
  if (!(StyleOf(h) & SBARS_SIZEGRIP)) return false;
  HWND parent = GetParent(h);
  // A maximized parent cannot be sized by its corner, so the bar then has no grip to draw or to
  // hit.
  if (parent && IsZoomed(parent)) return false;
  RECT client;
  GetClientRect(h, &client);
  int w = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
  *rect = {client.right - w, std::max(client.top, client.bottom - hh), client.right, client.bottom};
  return true;
}

int BarHeight(HWND h, const State &s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // The tallest need wins: a 16 pixel font asks for 18, so with a minimum of 20 and 16 pixel icons
  // the inner height is 20.
  int inner = std::max<int>(tm.tmHeight + 2, std::max(s.minHeight, GetSystemMetrics(SM_CYSMICON)));
  return inner + 2 * kBorderY + 2;
}

namespace {

void DrawText3(HDC dc, const std::u16string &text, RECT r, bool tabs) {
  // Tabs split the text into a left, a centred and a right-aligned piece.
  const UINT formats[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  size_t start = 0;
  for (int piece = 0; piece < 3 && start <= text.size(); ++piece) {
    // "a\tb\tc" gives a, b and c in turn. The third piece is not searched, so further tabs stay in
    // it. Text ending in a tab leaves start equal to the size, which substr still accepts and
    // answers with an empty piece.
    size_t end = tabs && piece < 2 ? text.find(u'\t', start) : std::u16string::npos;
    std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    DrawTextW(dc, part.c_str(), static_cast<int>(part.size()), &r,
              formats[piece] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
}

void DrawPart(HWND h, HDC dc, const Part &part, int index, RECT r) {
  if (!(part.type & SBT_NOBORDERS))
    DrawEdge(dc, &r, (part.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (part.type & SBT_OWNERDRAW) {
    // The parent draws into the rectangle inside the edge, and gets back the value stored with the
    // part as itemData. The message must be sent, not posted, because the structure lives on this
    // stack.
    DRAWITEMSTRUCT dis{};
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = static_cast<ULONG_PTR>(part.data);
    SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  r.left += 2;
  if (part.icon) {
    // The icon shrinks to fit a low part: 16 pixels become 12 when the part is 12 high. The text
    // then starts 2 pixels after it.
    int size = std::min<int>(GetSystemMetrics(SM_CXSMICON), r.bottom - r.top);
    DrawIconEx(dc, r.left, r.top + (r.bottom - r.top - size) / 2, part.icon, size, size, 0, nullptr, DI_NORMAL);
    r.left += size + 2;
  }
  DrawText3(dc, part.text, r, !(part.type & SBT_NOTABPARSING));
}

}  // namespace

void Paint(HWND h, const State &s, HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  HBRUSH back = s.back == CLR_DEFAULT ? GetSysColorBrush(COLOR_3DFACE) : CreateSolidBrush(s.back);
  FillRect(dc, &client, back);
  if (s.back != CLR_DEFAULT) DeleteObject(back);
  HGDIOBJ oldFont = SelectObject(dc, user::controls::DrawFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT r, grip;
  bool hasGrip = GripRect(h, &grip);
  // Parts reaching into the grip are drawn short of it.
  auto draw = [&](const Part &part, int index) {
    if (!PartRect(h, s, index, &r)) return;
    // A part that lies wholly under the grip ends up with no width, and the next test skips it.
    if (hasGrip) r.right = std::min(r.right, grip.left);
    if (r.right > r.left) DrawPart(h, dc, part, index, r);
  };
  if (s.simple) {
    draw(s.simplePart, SB_SIMPLEID);
  } else {
    for (size_t i = 0; i < s.parts.size(); ++i) draw(s.parts[i], static_cast<int>(i));
  }
  if (hasGrip) DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  // The old font goes back before the DC is given up, as a font still selected in a DC must not be
  // deleted.
  SelectObject(dc, oldFont);
  if (!given) EndPaint(h, &ps);
}

}  // namespace qv::commctl::status
