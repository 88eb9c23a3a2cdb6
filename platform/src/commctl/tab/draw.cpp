// Tab-control layout (one or several rows, buttons, fixed widths) and its classic-look drawing.
#include <algorithm>
#include <cstring>

#include "commctl/tab/tab.h"

namespace qv::commctl::tab {
namespace {

// Works out where each tab goes and paints the result. Layout measures the tabs, breaks them into
// rows and leaves rectangles, row count and row height in the State; the header height, the hit
// test and the drawing read those stored values. They are therefore only as fresh as the last
// Layout, which AdjustRect and Paint run themselves while HitTest leaves it to its caller.
// Painting goes from the background to the pane and the unselected tabs, with the selected tab
// last.
constexpr int kRaise = 2;   // the selected tab stands this much above the others
constexpr int kMargin = 4;  // between the frame and the display area
constexpr int kButtonGap = 3;

SIZE ImageSize(const State &s) {
  int cx = 0, cy = 0;
  if (s.images) ImageList_GetIconSize(s.images, &cx, &cy);
  return {cx, cy};
}

// With TCS_FIXEDWIDTH a set fixed width is final. Without that style it still replaces the
// measured width, but the minimum can raise it: fixedWidth 40 and minWidth 60 give 60. A measured
// width with 30 pixels of text, a 16 pixel icon and padX 6 is 30 + 12 + 16 + 3 = 61.
int TabWidth(HWND h, HDC dc, const State &s, const Tab &tab) {
  if (s.fixedWidth > 0 && (StyleOf(h) & TCS_FIXEDWIDTH)) return s.fixedWidth;
  SIZE text{};
  GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &text);
  int width = text.cx + 2 * s.padX;
  if (s.images && tab.image >= 0) width += ImageSize(s).cx + s.padX / 2;
  if (s.fixedWidth > 0) width = s.fixedWidth;
  return std::max(width, s.minWidth >= 0 ? s.minWidth : 0);
}

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

void Layout(HWND h, State &s) {
  DWORD style = StyleOf(h);
  RECT client;
  GetClientRect(h, &client);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, user::controls::DrawFont(s.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  s.rowHeight = s.fixedHeight > 0 ? s.fixedHeight : std::max<int>(tm.tmHeight, ImageSize(s).cy) + 2 * s.padY;
  bool buttons = style & TCS_BUTTONS;
  int gap = buttons ? kButtonGap : 0;
  // Plain tabs keep kRaise free at each side because the selected one is drawn that much wider.
  // right stays at least one pixel beyond left, even in a client area of no width.
  int left = buttons ? 0 : kRaise, right = std::max<int>(left + 1, client.right - (buttons ? 0 : kRaise));
  std::vector<int> widths;
  for (const Tab &tab : s.tabs) widths.push_back(TabWidth(h, dc, s, tab));
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // Rows from left to right; only TCS_MULTILINE wraps.
  std::vector<std::vector<size_t>> rows(1);
  int x = left;
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    // x > left lets a tab wider than the whole row stay alone on it; without the test an empty row
    // would be opened in front of it.
    if ((style & TCS_MULTILINE) && x > left && x + widths[i] > right) rows.emplace_back(), x = left;
    rows.back().push_back(i);
    x += widths[i] + gap;
  }
  s.rows = static_cast<int>(rows.size());
  // The row holding the selection lies next to the display area, the others keep their order.
  int selRow = 0;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t i : rows[r])
      if (static_cast<int>(i) == s.cur) selRow = static_cast<int>(r);
  bool stretch = (style & TCS_MULTILINE) && !(style & (TCS_RAGGEDRIGHT | TCS_FIXEDWIDTH)) && rows.size() > 1;
  int rowStep = s.rowHeight + (buttons ? kButtonGap : 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    // Rows rotate rather than swap. With three rows and the selection in row 1, row 2 gets place
    // 0, row 0 place 1 and row 1 place 2. Adding s.rows keeps the left operand of % from going
    // negative.
    int place = (static_cast<int>(r) - selRow - 1 + s.rows) % s.rows;  // the selected row last
    if (rows.size() == 1) place = 0;
    int y = (buttons ? 0 : kRaise) + place * rowStep;
    int total = 0;
    for (size_t i : rows[r]) total += widths[i] + gap;
    // Space left over in a stretched row is shared out evenly and the last tab takes the
    // remainder: 20 spare pixels over 3 tabs give 6 each and 2 more to the last.
    int spare = stretch ? std::max(0, right - left - total) : 0, share = rows[r].empty() ? 0 : spare / int(rows[r].size());
    x = left;
    int skipped = 0;
    for (size_t k = 0; k < rows[r].size(); ++k) {
      size_t i = rows[r][k];
      if (!(style & TCS_MULTILINE) && static_cast<int>(i) < s.first) {
        // Tabs scrolled off to the left get an empty rectangle with a negative right edge: DrawTab
        // skips them by it and PtInRect cannot match them.
        s.tabs[i].rect = {-1, -1, -1, -1};
        ++skipped;
        continue;
      }
      int w = widths[i] + share + (k + 1 == rows[r].size() ? spare - share * int(rows[r].size()) : 0);
      s.tabs[i].rect = {x, y, x + w, y + s.rowHeight};
      s.tabs[i].row = place;
      x += w + gap;
    }
    (void)skipped;
  }
}

int HeaderHeight(HWND h, const State &s) {
  bool buttons = StyleOf(h) & TCS_BUTTONS;
  if (buttons) return s.rows * (s.rowHeight + kButtonGap);
  return kRaise + s.rows * s.rowHeight;
}

// Turns a window rectangle into its display area, or back again when larger is set. With one row
// of 22 pixels, plain tabs move the top by 24 + 2 = 26 and the other sides by 4; buttons move the
// top alone, by 22 + 3 = 25.
void AdjustRect(HWND h, State &s, bool larger, RECT *rect) {
  Layout(h, s);
  bool buttons = StyleOf(h) & TCS_BUTTONS;
  int margin = buttons ? 0 : kMargin;
  int top = HeaderHeight(h, s) + (buttons ? 0 : kMargin - kRaise);
  int sign = larger ? -1 : 1;
  rect->left += sign * margin;
  rect->right -= sign * margin;
  rect->bottom -= sign * margin;
  rect->top += sign * top;
}

int HitTest(HWND h, State &s, POINT p, UINT *flags) {
  (void)h;
  *flags = TCHT_NOWHERE;
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    const RECT &r = s.tabs[i].rect;
    if (!PtInRect(&r, p)) continue;
    int iconRight = r.left + s.padX + (s.images && s.tabs[i].image >= 0 ? ImageSize(s).cx : 0);
    *flags = p.x < iconRight && s.images && s.tabs[i].image >= 0 ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
    return static_cast<int>(i);
  }
  return -1;
}

namespace {

void DrawTabFrame(HDC dc, RECT r, bool selected, bool buttons, bool flat, bool pressed) {
  if (buttons) {
    if (flat && !selected && !pressed) return;
    DrawEdge(dc, &r, selected || pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | (flat ? BF_FLAT : 0));
    return;
  }
  // r is a copy, so the stored rectangle stays as laid out. A selected tab at {10, 2, 60, 24} is
  // drawn as {8, 0, 62, 25}; the extra row at the bottom covers the pane's upper edge, which joins
  // tab and pane.
  if (selected) InflateRect(&r, kRaise, 0), r.top -= kRaise, r.bottom += 1;
  HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
  FillRect(dc, &r, face);
  DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
}

void DrawTab(HWND h, State &s, HDC dc, int index, DWORD style) {
  Tab &tab = s.tabs[size_t(index)];
  if (tab.rect.right < 0) return;
  bool selected = index == s.cur, buttons = style & TCS_BUTTONS;
  DrawTabFrame(dc, tab.rect, selected, buttons, style & TCS_FLATBUTTONS, tab.state & TCIS_BUTTONPRESSED);
  RECT inner = tab.rect;
  if (selected && !buttons) OffsetRect(&inner, 0, -1);
  if (style & TCS_OWNERDRAWFIXED) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_TAB;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = selected ? ODS_SELECTED : 0;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = inner;
    LPARAM data = 0;
    // extra may be shorter or longer than an LPARAM; the copy takes what fits, and bytes not
    // filled stay zero.
    std::memcpy(&data, tab.extra.data(), std::min(tab.extra.size(), sizeof data));
    dis.itemData = static_cast<ULONG_PTR>(data);
    SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (tab.state & TCIS_HIGHLIGHTED) {
    RECT hl = inner;
    InflateRect(&hl, -2, -2);
    FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  inner.left += s.padX;
  inner.right -= s.padX;
  if (s.images && tab.image >= 0) {
    SIZE size = ImageSize(s);
    ImageList_Draw(s.images, tab.image, dc, inner.left, (inner.top + inner.bottom - size.cy) / 2, ILD_TRANSPARENT);
    inner.left += size.cx + s.padX / 2;
  }
  COLORREF color = GetSysColor(tab.state & TCIS_HIGHLIGHTED ? COLOR_HIGHLIGHTTEXT
                              : index == s.hot && (style & TCS_HOTTRACK) ? COLOR_HOTLIGHT
                                                                        : COLOR_BTNTEXT);
  SetTextColor(dc, color);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  format |= (style & TCS_FORCELABELLEFT) ? DT_LEFT : DT_CENTER;
  if (user::controls::HidesAccel(h)) format |= DT_HIDEPREFIX;
  DrawTextW(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &inner, format);
  if (s.focused && index == (s.focus >= 0 ? s.focus : s.cur) && !user::controls::HidesFocus(h) &&
      !(style & TCS_FOCUSNEVER)) {
    RECT f = tab.rect;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

}  // namespace

void Paint(HWND h, State &s, HDC given) {
  PAINTSTRUCT ps{};
  // A DC handed in belongs to the caller, so BeginPaint and EndPaint run as a pair only when none
  // was given.
  HDC dc = given ? given : BeginPaint(h, &ps);
  DWORD style = StyleOf(h);
  RECT client;
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
  Layout(h, s);
  if (!(style & TCS_BUTTONS)) {
    RECT pane = client;
    pane.top = HeaderHeight(h, s);
    FillRect(dc, &pane, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &pane, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  HGDIOBJ oldFont = SelectObject(dc, user::controls::DrawFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i)
    if (i != s.cur) DrawTab(h, s, dc, i, style);
  // The selected tab last, over its neighbours and the pane's top edge.
  if (s.cur >= 0 && s.cur < static_cast<int>(s.tabs.size())) DrawTab(h, s, dc, s.cur, style);
  SelectObject(dc, oldFont);
  if (!given) EndPaint(h, &ps);
}

}  // namespace qv::commctl::tab
