// Tree-view painting in the classic look: dotted lines, plus/minus buttons, state images,
// icons and labels, with NM_CUSTOMDRAW around the whole and each item; the check-box images.
#include <algorithm>

#include <win32/sysmetrics.h>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

// Paints the tree's visible rows and builds the image list for its check boxes. Paint gathers
// colours and style into a Look, fills the background, notifies the parent, and then calls
// DrawItem for the rows from s.top down. DrawItem settles a row's colours, lets the parent change
// them if it asked for item notifications, and lays down lines, button, state image, icon and
// label in that order. Notifications run the parent's code in the middle of painting, so Paint
// checks each row against s.live before drawing it.
COLORREF Or(COLORREF chosen, int sys) { return chosen == CLR_DEFAULT ? GetSysColor(sys) : chosen; }

// Sets every second pixel with both ends in range: from x 10 to 15 it marks 10, 12 and 14. Meant
// for level or upright lines only; an end before the start draws nothing.
void Dotted(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
  for (int x = x0, y = y0; x <= x1 && y <= y1; x += (x0 == x1 ? 0 : 2), y += (y0 == y1 ? 0 : 2)) {
    SetPixelV(dc, x, y, color);
    // For a single point neither coordinate advances, so without this the loop would not end.
    if (x0 == x1 && y0 == y1) break;
  }
}

void Fill(HDC dc, const RECT &r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void DrawButton(HDC dc, int cx, int cy, bool expanded, COLORREF back) {
  RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
  // The 9 by 9 box is filled first to hide the dotted lines that meet at its centre, which is why
  // DrawLines has to run before this.
  Fill(dc, box, back);
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
  FrameRect(dc, &box, frame);
  DeleteObject(frame);
  COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  for (int x = cx - 2; x <= cx + 2; ++x) SetPixelV(dc, x, cy, ink);
  if (!expanded)
    for (int y = cy - 2; y <= cy + 2; ++y) SetPixelV(dc, cx, y, ink);
}

void DrawLines(HWND h, State &s, HDC dc, Item *item, const Parts &parts, COLORREF color) {
  DWORD style = StyleOf(h);
  bool rootColumn = style & TVS_LINESATROOT;
  if (!(style & TVS_HASLINES) || (item->level == 0 && !rootColumn)) return;
  int cx = (parts.button.left + parts.button.right) / 2, mid = (parts.row.top + parts.row.bottom) / 2;
  Dotted(dc, cx, mid, parts.state.left - 1, mid, color);
  // A first child has no previous sibling but still joins up to its parent; only the very first
  // top-level item has nothing above it.
  bool above = item->prev || item->level > 0;
  if (above) Dotted(dc, cx, parts.row.top, cx, mid, color);
  if (item->next) Dotted(dc, cx, mid, cx, parts.row.bottom - 1, color);
  int x = cx;
  // Each step left is one ancestor's column. A line passes through this row only where that
  // ancestor has a later sibling to reach further down, and s.root, which has no row, ends the
  // walk.
  for (Item *a = item->parent; a && a != &s.root; a = a->parent) {
    x -= s.indent;
    if (a->next && (a->level > 0 || rootColumn)) Dotted(dc, x, parts.row.top, x, parts.row.bottom - 1, color);
  }
}

// Worked out once per paint and shared by all rows.
struct Look {
  COLORREF back, text, line;
  bool focused;
  DWORD style;
};

UINT ItemStateFlags(const State &s, const Item *item, bool focused) {
  UINT flags = 0;
  if (item->state & TVIS_SELECTED) flags |= CDIS_SELECTED;
  if (focused && item == s.caret) flags |= CDIS_FOCUS;
  if (item == s.hot) flags |= CDIS_HOT;
  return flags;
}

void DrawItem(HWND h, State &s, HDC dc, Item *item, const Look &look, bool notifyItems) {
  Parts parts;
  if (!PartsOf(h, s, item, &parts)) return;
  bool selected = item->state & TVIS_SELECTED;
  // A selection shows without focus only under TVS_SHOWSELALWAYS, and then in the button-face
  // colour below; a drop target is highlighted regardless of focus.
  bool shown = (selected && (look.focused || (look.style & TVS_SHOWSELALWAYS))) || (item->state & TVIS_DROPHILITED);
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = parts.row;
  cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
  cd.nmcd.uItemState = ItemStateFlags(s, item, look.focused);
  cd.nmcd.lItemlParam = item->param;
  cd.iLevel = item->level;
  // The colours go in before the notification and are read from cd again when the label is drawn,
  // so the parent's changes take effect.
  cd.clrText = look.text;
  cd.clrTextBk = look.back;
  if (shown && (look.focused || (item->state & TVIS_DROPHILITED)))
    cd.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT), cd.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
  else if (shown)
    cd.clrTextBk = GetSysColor(COLOR_BTNFACE);
  else if (item == s.hot && (look.style & TVS_TRACKSELECT))
    cd.clrText = GetSysColor(COLOR_HOTLIGHT);
  LRESULT answer = CDRF_DODEFAULT;
  // Selected before the notification, so a font the parent selects into the DC stays in place for
  // the label.
  HGDIOBJ oldFont = SelectObject(dc, FontOf(s, item->state & TVIS_BOLD));
  if (notifyItems) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    answer = SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (!s.live.count(item)) return;
  }
  if (!(answer & CDRF_SKIPDEFAULT)) {
    DrawLines(h, s, dc, item, parts, look.line);
    int cx = (parts.button.left + parts.button.right) / 2, mid = (parts.row.top + parts.row.bottom) / 2;
    if ((look.style & TVS_HASBUTTONS) && (item->level > 0 || (look.style & TVS_LINESATROOT)) && HasChildren(h, s, item))
      DrawButton(dc, cx, mid, item->state & TVIS_EXPANDED, look.back);
    int cy = 0, cxImg = 0;
    // State image 0 means none, so the list's first image is not drawn here.
    if (s.states && StateImage(item) && !(answer & TVCDRF_NOIMAGES)) {
      ImageList_GetIconSize(s.states, &cxImg, &cy);
      ImageList_Draw(s.states, static_cast<int>(StateImage(item)), dc, parts.state.left, mid - cy / 2, ILD_TRANSPARENT);
    }
    if (s.normal && !(answer & TVCDRF_NOIMAGES)) {
      ImageList_GetIconSize(s.normal, &cxImg, &cy);
      int image = ImageOf(h, s, item, selected);
      // The overlay index sits in the same bits of the item state and of the ImageList_Draw flags,
      // so it passes through unshifted.
      UINT flags = ILD_TRANSPARENT | (item->state & TVIS_OVERLAYMASK);
      if (item->state & (TVIS_CUT | TVIS_DROPHILITED)) flags |= ILD_SELECTED;
      if (image >= 0) ImageList_Draw(s.normal, image, dc, parts.icon.left, mid - cy / 2, flags);
    }
    RECT label = parts.label;
    // Widens only the fill and the focus rectangle; the text keeps to parts.label.
    if (look.style & TVS_FULLROWSELECT) label.right = std::max(label.right, parts.row.right);
    // Skipped for a plain row, whose background Paint has already filled with look.back.
    if (cd.clrTextBk != look.back || shown) Fill(dc, label, cd.clrTextBk);
    SetTextColor(dc, cd.clrText);
    SetBkMode(dc, TRANSPARENT);
    std::u16string text = TextOf(h, s, item);
    RECT inner = parts.label;
    inner.left += 2;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Reads the flag from cd, so a parent that clears CDIS_FOCUS in its answer suppresses the
    // rectangle.
    if ((cd.nmcd.uItemState & CDIS_FOCUS) && !user::controls::HidesFocus(h)) DrawFocusRect(dc, &label);
  }
  if (notifyItems && (answer & CDRF_NOTIFYPOSTPAINT)) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }
  SelectObject(dc, oldFont);
}

}  // namespace

void Paint(HWND h, State &s, HDC given) {
  PAINTSTRUCT ps{};
  RefreshWidth(h, s);
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  Look look{};
  look.style = StyleOf(h);
  look.focused = GetFocus() == h;
  // A disabled tree uses system colours for background and text, even where others were chosen.
  look.back = IsWindowEnabled(h) ? Or(s.back, COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
  look.text = IsWindowEnabled(h) ? Or(s.text, COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  look.line = Or(s.line, COLOR_GRAYTEXT);
  // Filled before the notification, so a parent that answers CDRF_SKIPDEFAULT draws on a clean
  // background.
  Fill(dc, client, look.back);
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = client;
  cd.clrText = look.text;
  cd.clrTextBk = look.back;
  LRESULT answer = SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  if (!(answer & CDRF_SKIPDEFAULT)) {
    HGDIOBJ oldFont = SelectObject(dc, FontOf(s, false));
    std::vector<Item *> rows = Rows(s);
    // One more than the full rows, for a row cut off at the bottom: with s.top 3 and 10 full rows,
    // rows 3 to 13 are drawn.
    int visible = VisibleCount(h, s) + 1;
    for (int r = s.top; r < static_cast<int>(rows.size()) && r < s.top + visible; ++r)
      if (s.live.count(rows[size_t(r)])) DrawItem(h, s, dc, rows[size_t(r)], look, answer & CDRF_NOTIFYITEMDRAW);
    SelectObject(dc, oldFont);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }
  if (!given) EndPaint(h, &ps);
}

// Returns a new list that the caller then holds, or null when it cannot be created.
HIMAGELIST MakeCheckImages(HWND h, State &s) {
  (void)s;
  constexpr int kCell = 16;
  HIMAGELIST list = ImageList_Create(kCell, kCell, ILC_COLOR32 | ILC_MASK, 3, 1);
  if (!list) return nullptr;
  HDC screen = GetDC(h);
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would yield
  // one without colour.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 3 * kCell, kCell);
  ReleaseDC(h, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 3 * kCell, kCell};
  // Magenta is the key colour that ImageList_AddMasked turns transparent below, so whatever the
  // boxes leave uncovered shows the tree's background.
  Fill(dc, all, RGB(255, 0, 255));
  // Image 0 stays empty: state image 1 is "unchecked", 2 "checked".
  RECT box{kCell + 2, 2, 2 * kCell - 1, kCell - 1};
  DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK);
  // One cell to the right: the box moves from {18, 2, 31, 15} to {34, 2, 47, 15}.
  OffsetRect(&box, kCell, 0);
  DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  // The bitmap has to leave the DC before the image list can read it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
  // The list keeps its own copy of the pixels, so the bitmap can go.
  DeleteObject(bitmap);
  return list;
}

}  // namespace qv::commctl::tree
