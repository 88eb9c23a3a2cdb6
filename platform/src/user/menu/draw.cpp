// Drawing menus in the classic look: popups with a raised frame, bars in the non-client
// area, highlighted, grayed, checked, default and owner-drawn items.
#include <vector>

#include "user/menu/menu.h"
#include "user/menu/view.h"
#include <win32/sysmetrics.h>

namespace qv::user::menu {
namespace {

// A copy of what drawing needs from a menu. Painting works on it without the lock, so a
// WM_DRAWITEM handler may change the menu without disturbing the loop over the items.
struct Snapshot {
  std::vector<Item> items;
  DWORD style = 0;
  HBRUSH background = nullptr;
};

Snapshot Take(HMENU handle) {
  Guard g(Lock());
  Menu *m = Get(handle);
  // A handle that no longer names a menu gives an empty snapshot: the background is still filled
  // with the menu colour, but no items are drawn.
  if (!m) return {};
  return {m->items, m->style, m->background};
}

// Owner-drawn items get the colours a drawn item would have selected into the DC.
void OwnerDraw(HDC dc, HMENU handle, HWND owner, const Item &item, bool prefixes) {
  // MFS_GRAYED consists of the MF_GRAYED and MF_DISABLED bits together, so an item with that state
  // is reported as both ODS_GRAYED and ODS_DISABLED.
  UINT state = 0;
  if (item.state & MFS_HILITE) state |= ODS_SELECTED;
  if (item.state & MF_GRAYED) state |= ODS_GRAYED;
  if (item.state & MF_DISABLED) state |= ODS_DISABLED;
  if (item.state & MFS_CHECKED) state |= ODS_CHECKED;
  if (item.state & MFS_DEFAULT) state |= ODS_DEFAULT;
  if (!prefixes) state |= ODS_NOACCEL;
  bool selected = item.state & MFS_HILITE;
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  // For ODT_MENU the window field carries the menu handle, hence the cast. The structure lives on
  // this stack and the message is sent, so it stays valid while the owner draws.
  DRAWITEMSTRUCT dis{ODT_MENU, 0,  item.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(handle), dc, item.rect,
                     item.data};
  if (owner) SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  BITMAP bm{};
  // Null and the other handle values up to 11 draw nothing, and neither does a handle that
  // GetObjectW cannot describe as a bitmap.
  if (reinterpret_cast<UINT_PTR>(bitmap) <= 11 || !GetObjectW(bitmap, sizeof bm, &bm)) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY);
  // The bitmap belongs to the menu's creator and can be selected into only one memory DC at a
  // time, so it is taken out again before the DC is deleted.
  SelectObject(source, old);
  DeleteDC(source);
}

// Grayed text is embossed on the menu colour and plain gray on the highlight.
void Text(HDC dc, const std::u16string &text, RECT r, UINT format, bool grayed, bool selected) {
  if (text.empty()) return;
  int n = static_cast<int>(text.size());
  // The light copy goes first, one pixel right and down, and the shadow-coloured text is then
  // drawn over it. In the other order the light copy would cover parts of the text.
  if (grayed && !selected) {
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    DrawTextW(dc, text.c_str(), n, &shifted, format);
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
  } else {
    SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
  DrawTextW(dc, text.c_str(), n, &r, format);
}

void Separator(HDC dc, RECT r) {
  // Centres a strip two pixels high, the thickness of an etched edge. An item from 10 to 18 gets
  // its line from 13 to 15.
  RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
  DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
}

// The check mark and the radio bullet in the item's text colour, so they show on the highlight too.
void Glyph(HDC dc, RECT box, bool radio, COLORREF color) {
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (radio) {
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  } else {
    // Three copies of the stroke, each one pixel lower, make the tick thick. Around (10, 10) the
    // first runs from (7, 9) down to (9, 11) and up towards (14, 6). LineTo leaves out its end
    // point, so the last pixel is (13, 7).
    for (int dy = 0; dy < 3; ++dy) {
      MoveToEx(dc, cx - 3, cy - 1 + dy, nullptr);
      LineTo(dc, cx - 1, cy + 1 + dy);
      LineTo(dc, cx + 4, cy - 4 + dy);
    }
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// The submenu arrow: a small triangle pointing right.
void Arrow(HDC dc, RECT box, COLORREF color) {
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  HBRUSH brush = CreateSolidBrush(color);
  // Each column is one pixel wide and two pixels shorter than the one before: the heights are 7,
  // 5, 3 and 1, which gives a point on the right.
  for (int i = 0; i < 4; ++i) {
    RECT column{cx - 2 + i, cy - 3 + i, cx - 1 + i, cy + 4 - i};
    FillRect(dc, &column, brush);
  }
  DeleteObject(brush);
}

// Picks what stands in the check column, in order: the item's own bitmap for its checked or
// unchecked state, then the standard mark if it is checked, then the item's picture. A checked
// item without its own check bitmap thus shows the mark in place of the picture.
void CheckMark(HDC dc, const Item &item, RECT box) {
  bool checked = item.state & MFS_CHECKED;
  HBITMAP own = checked ? item.checked : item.unchecked;
  if (own) {
    DrawBitmap(dc, own, box.left, box.top);
    return;
  }
  if (checked) {
    bool selected = item.state & MFS_HILITE, grayed = item.state & MFS_GRAYED;
    int color = grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    Glyph(dc, box, item.type & MFT_RADIOCHECK, GetSysColor(color));
    return;
  }
  // With MFT_BITMAP the bitmap is the item's whole content and PopupItem draws it in the label's
  // place, so it must not appear here as well.
  if (item.bitmap && !(item.type & MFT_BITMAP)) DrawBitmap(dc, item.bitmap, box.left, box.top);
}

void PopupItem(HDC dc, const Snapshot &s, const Item &item, bool prefixes) {
  RECT r = item.rect;
  bool selected = item.state & MFS_HILITE, grayed = item.state & MFS_GRAYED;
  if (item.type & MFT_SEPARATOR) {
    Separator(dc, r);
    return;
  }
  if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  int check = CheckWidth(s.style);
  int mark = GetSystemMetrics(SM_CXMENUCHECK);
  // A square centred vertically in the item. With the item from 20 to 40 and a mark of 13, it runs
  // from 23 to 36.
  RECT box{r.left + 2, (r.top + r.bottom - mark) / 2, r.left + 2 + mark, (r.top + r.bottom - mark) / 2 + mark};
  if (!(s.style & MNS_NOCHECK)) CheckMark(dc, item, box);
  if (item.type & MFT_BITMAP) {
    DrawBitmap(dc, item.bitmap, r.left + check, r.top);
  } else {
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | (prefixes ? 0 : DT_HIDEPREFIX);
    HGDIOBJ old = SelectObject(dc, MenuFont(item.state & MFS_DEFAULT));
    // A tab separates label and shortcut, as in "Copy\tCtrl+C". Without one, find gives npos and
    // substr returns the whole text as the label. The shortcut starts at the x position stored in
    // the item, and DT_NOPREFIX keeps an ampersand in it literal.
    size_t tab = item.text.find(u'\t');
    RECT label{r.left + check, r.top, r.right - ArrowWidth(), r.bottom};
    Text(dc, item.text.substr(0, tab), label, format, grayed, selected);
    if (tab != std::u16string::npos) {
      RECT shortcut{item.shortcutX, r.top, r.right - ArrowWidth(), r.bottom};
      Text(dc, item.text.substr(tab + 1), shortcut, format | DT_NOPREFIX, grayed, selected);
    }
    SelectObject(dc, old);
  }
  if (item.submenu) Arrow(dc, RECT{r.right - ArrowWidth(), r.top, r.right - 4, r.bottom},
                         GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
}

void BarItem(HDC dc, const Item &item, bool prefixes, bool open) {
  RECT r = item.rect;
  bool selected = item.state & MFS_HILITE, grayed = item.state & MFS_GRAYED;
  if (item.type & MFT_BITMAP) {
    DrawBitmap(dc, item.bitmap, r.left, r.top);
    return;
  }
  RECT text = r;
  if (selected) {
    RECT edge = r;
    // A bar item is marked by an edge, not by a highlight fill: raised while only selected, sunken
    // with its text moved one pixel once its popup is open. That is why Text is told below that
    // the item is not selected, which keeps the normal text colours.
    DrawEdge(dc, &edge, open ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    if (open) OffsetRect(&text, 1, 1);
  }
  HGDIOBJ old = SelectObject(dc, MenuFont(false));
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER | (prefixes ? 0 : DT_HIDEPREFIX);
  Text(dc, item.text.substr(0, item.text.find(u'\t')), text, format, grayed, false);
  SelectObject(dc, old);
}

}  // namespace

void DrawPopup(HDC dc, HMENU handle, HWND owner, const RECT &client, bool prefixes) {
  Snapshot s = Take(handle);
  RECT r = client;
  FillRect(dc, &r, s.background ? s.background : GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  // Item drawing changes text colours and the background mode, and owner-drawn items may change
  // more. Saving here and restoring after the loop gives the caller its DC back as it was.
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < s.items.size(); ++i) {
    const Item &item = s.items[i];
    // MFT_MENUBARBREAK starts a new column with a dividing line, drawn over the popup's full inner
    // height. The first item has no column to its left, so it gets none.
    if (i > 0 && (item.type & MFT_MENUBARBREAK)) {
      RECT line{item.rect.left - 1, client.top + kPopupFrame, item.rect.left + 1, client.bottom - kPopupFrame};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    if (item.type & MFT_OWNERDRAW)
      OwnerDraw(dc, handle, owner, item, prefixes);
    else
      PopupItem(dc, s, item, prefixes);
  }
  RestoreDC(dc, saved);
}

void DrawBar(HDC dc, HMENU handle, HWND owner, const RECT &bar, bool prefixes, bool open) {
  // Layout has to come before the snapshot, because the copied items carry the rectangles it sets
  // for this band.
  LayoutBar(handle, owner, bar);
  Snapshot s = Take(handle);
  RECT r = bar;
  FillRect(dc, &r, s.background ? s.background : GetSysColorBrush(COLOR_MENU));
  int saved = SaveDC(dc);
  // Clipping keeps items that are wider than the band off the rest of the frame. It is set after
  // SaveDC so that RestoreDC removes it again.
  IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  SetBkMode(dc, TRANSPARENT);
  for (const Item &item : s.items) {
    if (item.type & MFT_OWNERDRAW)
      OwnerDraw(dc, handle, owner, item, prefixes);
    else if (!(item.type & MFT_SEPARATOR))
      BarItem(dc, item, prefixes, open);
  }
  RestoreDC(dc, saved);
}

}  // namespace qv::user::menu
