// CMenuBar: construction, the items and their layout, accelerators, drawing and the map.
#include "windows/menubar.h"

#include <algorithm>
#include "objects/metricsfont.h"
#include "windows/dropdata.h"
#include "windows/winhelpers.h"

// Shows a menu's top level as a row of items, reading them from the HMENU by position whenever
// they are needed. SetMenu and SetFont end in Recalc, which measures the items into widths and
// rebuilds the two accelerator tables. Handlers reached through the map turn a point, key or
// command into an item position and rectangle, then call SelectItem, OpenItem or HotTrack. Hit
// testing relies on widths while painting measures again, so both must use the same spacing.
// activeAccel switches between the tables as focus comes and goes.
MessageMap CMenuBar::map_{};
MessageMapEntry CMenuBar::entries_[20] = {
    MapEntry(WM_MOUSEACTIVATE, &bWnd::SetResultOne),
    MapEntry(WM_ERASEBKGND, &CMenuBar::OnEraseBackground),
    MapEntry(WM_GETMINMAXINFO, &CMenuBar::OnGetMinMaxInfo),
    MapEntry(WM_SETFONT, &CMenuBar::OnSetFont),
    MapEntry(WM_PAINT, &CMenuBar::OnPaint),
    MapEntry(WM_WINDOWPOSCHANGED, &bWnd::NoOp),
    MapEntry(WM_COMMAND, &CMenuBar::OnBarCommand),
    MapEntry(WM_MOUSEMOVE, &CMenuBar::OnMouseMove),
    MapEntry(WM_LBUTTONDOWN, &CMenuBar::OnLButtonDown),
    MapEntry(WM_SETFOCUS, &CMenuBar::OnSetFocus),
    MapEntry(WM_KILLFOCUS, &CMenuBar::OnKillFocus),
    MapEntry(WM_CREATE, &CMenuBar::OnCreate),
    MapEntry(WM_QV_MENUBAR_OPEN, &CMenuBar::OnOpenPosted),
    MapEntry(WM_MENUSELECT, &bWnd::ForwardToParent),
    MapEntry(MessageKey(MENUBAR_CMD_ACTIVATE, WM_COMMAND), &CMenuBar::OnActivate),
    MapEntry(MessageKey(MENUBAR_CMD_PREVIOUS, WM_COMMAND), &CMenuBar::OnPrevious),
    MapEntry(MessageKey(MENUBAR_CMD_NEXT, WM_COMMAND), &CMenuBar::OnNext),
    MapEntry(MessageKey(MENUBAR_CMD_OPEN, WM_COMMAND), &CMenuBar::OnOpenSelected),
    MapEntry(MessageKey(MENUBAR_CMD_ESCAPE, WM_COMMAND), &bWnd::NoOp),
    MapEntry(MessageKey(static_cast<UINT>(MENUBAR_TIMER), WM_TIMER), &CMenuBar::OnHotTimer),
};

namespace {

constexpr int kTextRoom = 256;

HFONT CreateBarFont() {
  LOGFONTW lf{};
  if (ReadWindowMetricsFont(kMenuFont, &lf)) {
    // The bar's font is a quarter larger than the system menu font: a height of -12 becomes -15.
    lf.lfHeight = MulDiv(lf.lfHeight, 125, 100);
  } else {
    lf.lfHeight = -15;
    lstrcpynW(lf.lfFaceName, u"Arial", LF_FACESIZE);
  }
  lf.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&lf);
}

// The text with its first ampersand removed; the position of the character that followed
// it (-1 without an ampersand).
int StripMnemonic(const WCHAR *source, WCHAR *out, int size) {
  int mnemonic = -1, n = 0;
  for (const WCHAR *p = source; *p && n < size - 1; ++p) {
    if (*p == u'&' && mnemonic < 0) {
      // n counts output characters, so the position already fits the stripped text: "E&xit" gives
      // "Exit" and 1. Later ampersands are copied as they are.
      mnemonic = n;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = 0;
  return mnemonic;
}

}  // namespace

bool CMenuBar::BarItem::Selectable() const {
  return !(type & MFT_SEPARATOR) && !(state & (MFS_GRAYED | MFS_DISABLED));
}

CMenuBar::CMenuBar()
    : backTop(GetSysColor(COLOR_MENU)),
      backBottom(GetSysColor(COLOR_MENU)),
      textColour(GetSysColor(COLOR_MENUTEXT)),
      selectedBack(GetSysColor(COLOR_HIGHLIGHT)),
      selectedText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      hotBack(GetSysColor(COLOR_HIGHLIGHT)),
      hotText(GetSysColor(COLOR_HIGHLIGHTTEXT)) {
  LinkMessageMap(map_, entries_);
  if (GetWindowsMajorVersion() >= 4) state |= MBS_NT4;
  font = CreateBarFont();
  if (font) state |= MBS_OWNFONT;
}

CMenuBar::~CMenuBar() {
  // Hooks go first so that none can reach a bar being destroyed. CloseItem starts the timer, so
  // StopTimer has to come after it.
  RemoveHooks();
  if (selectedItem >= 0) CloseItem(selectedItem);
  StopTimer();
  DestroyAccelerators();
  if ((state & MBS_OWNFONT) && font) DeleteObject(font);
  if (hmenu && IsMenu(hmenu)) DestroyMenu(hmenu);
}

void CMenuBar::PaintBackgroundExtra(HDC, const RECT *, const RECT *) {}

HWND CMenuBar::Create(HWND parent, const RECT *rect, HMENU menu) {
  RECT place = rect ? *rect : RECT{};
  if (!bWnd::Create(WS_CHILD | WS_VISIBLE, parent, 0, u"Menu", place.left, place.top, place.right - place.left,
                    place.bottom - place.top, 0, nullptr))
    return nullptr;
  // A null argument keeps the menu set before Create. SetMenu still runs then, because owner-drawn
  // items can only be measured once there is a window with a parent to ask.
  SetMenu(menu ? menu : hmenu);
  return hwnd;
}

int CMenuBar::SetMenu(HMENU menu) {
  // Setting the same menu again must not destroy it, and IsMenu skips a handle that was already
  // destroyed elsewhere.
  if (hmenu && hmenu != menu && IsMenu(hmenu)) DestroyMenu(hmenu);
  hmenu = menu;
  Recalc();
  return 1;
}

void CMenuBar::SetFont(HFONT newFont, bool owned) {
  // Passing the current font again only changes who owns it.
  if ((state & MBS_OWNFONT) && font && font != newFont) DeleteObject(font);
  font = newFont;
  state = owned ? (state | MBS_OWNFONT) : (state & ~MBS_OWNFONT);
  charSize = SIZE{};
  Recalc();
}

// ---- items ----

int CMenuBar::ItemCount() const {
  int n = hmenu ? GetMenuItemCount(hmenu) : 0;
  // GetMenuItemCount returns -1 on failure, which counts as an empty bar here.
  return n < 0 ? 0 : n;
}

bool CMenuBar::ReadItem(int position, BarItem *item) const {
  if (!hmenu || position < 0) return false;
  WCHAR raw[kTextRoom] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
  info.dwTypeData = raw;
  info.cch = kTextRoom - 1;
  if (!GetMenuItemInfoW(hmenu, static_cast<UINT>(position), TRUE, &info)) return false;
  item->type = info.fType;
  item->state = info.fState;
  item->id = info.wID;
  item->submenu = info.hSubMenu;
  item->data = info.dwItemData;
  WCHAR stripped[kTextRoom];
  item->mnemonic = StripMnemonic((info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) ? u"" : raw, stripped,
                                 kTextRoom);
  // Callers reuse one BarItem throughout a loop, so the previous text is dropped first. The count
  // includes the terminating zero that lstrlenW needs later.
  item->text.SetSize(0);
  item->text.PutText(0, stripped, lstrlenW(stripped) + 1);
  return true;
}

// Searches after `from`, then wraps to the start. The second loop also covers `from` itself, so a
// lone selectable item is returned again, and -1 means there is none. Passing -1 starts at item 0.
int CMenuBar::NextSelectable(int from) const {
  int n = ItemCount();
  BarItem item;
  for (int i = from + 1; i < n; ++i)
    if (ReadItem(i, &item) && item.Selectable()) return i;
  for (int i = 0; i < n; ++i)
    if (ReadItem(i, &item) && item.Selectable()) return i;
  return -1;
}

int CMenuBar::PreviousSelectable(int from) const {
  int n = ItemCount();
  BarItem item;
  // The cap keeps a position from before the menu shrank within range. From 0 this loop does
  // nothing and the search wraps to the last item.
  for (int i = std::min(from, n) - 1; i >= 0; --i)
    if (ReadItem(i, &item) && item.Selectable()) return i;
  for (int i = n - 1; i >= 0; --i)
    if (ReadItem(i, &item) && item.Selectable()) return i;
  return -1;
}

void CMenuBar::ItemArea(RECT *area) {
  *area = RECT{};
  if (hwnd) GetClientRect(hwnd, area);
  area->top += 1;
  area->bottom -= 3;
  area->right -= 2;
}

bool CMenuBar::GetItemRect(int position, RECT *rect) {
  // Both counts are checked because the menu can change after the last Recalc, leaving widths
  // longer or shorter than the menu.
  if (position < 0 || position >= static_cast<int>(widths.Count()) || position >= ItemCount()) return false;
  RECT area;
  ItemArea(&area);
  int left = area.left;
  // Items sit side by side: with widths 40, 50 and 30, item 2 starts 90 pixels after the area's
  // left edge.
  for (int i = 0; i < position; ++i) left += widths[static_cast<UINT>(i)];
  *rect = RECT{left, area.top, left + widths[static_cast<UINT>(position)], area.bottom};
  return true;
}

int CMenuBar::HitTest(POINT point, RECT *rect) {
  int n = std::min(ItemCount(), static_cast<int>(widths.Count()));
  for (int i = 0; i < n; ++i) {
    RECT r;
    // PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to the
    // item on the right, and an item of width 0 is never hit.
    if (GetItemRect(i, &r) && PtInRect(&r, point)) {
      if (rect) *rect = r;
      return i;
    }
  }
  return -1;
}

SIZE CMenuBar::MeasureOwnerDrawn(const BarItem &item) {
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  mis.CtlID = hwnd ? static_cast<UINT>(GetDlgCtrlID(hwnd)) : 0;
  mis.itemID = item.id;
  mis.itemData = item.data;
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  // The message is sent, not posted, because the parent writes its answer into this local
  // structure. Without a parent the size stays 0 by 0.
  if (parent) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  return SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
}

// ---- layout and accelerators ----

void CMenuBar::DestroyAccelerators() {
  if (mnemonicAccel) DestroyAcceleratorTable(mnemonicAccel);
  if (navigationAccel) DestroyAcceleratorTable(navigationAccel);
  // activeAccel is only an alias of one of the two tables, so it is cleared but not destroyed
  // separately.
  mnemonicAccel = navigationAccel = activeAccel = nullptr;
}

void CMenuBar::Recalc() {
  // The tables go before the font test, so a bar without a font has a null activeAccel and
  // TranslateAccelerator returns false.
  DestroyAccelerators();
  int n = ItemCount();
  if (!font) {
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  {
    // The screen's context is used because the bar may not have a window yet.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, u"X", 1, &charSize);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    underlineOffset = tm.tmAscent + 1;
    widths.SetSize(0);
    itemsWidth = 0;
    barHeight = charSize.cy;
    BarItem item;
    for (int i = 0; i < n; ++i) {
      int width = 0;
      if (ReadItem(i, &item)) {
        if (item.type & MFT_OWNERDRAW) {
          SIZE size = MeasureOwnerDrawn(item);
          width = size.cx;
          barHeight = std::max<int>(barHeight, size.cy);
        } else {
          SIZE text{};
          GetTextExtentPoint32W(dc, item.text.Items(), lstrlenW(item.text.Items()), &text);
          // One "X" width is left on each side: a text 35 wide with an "X" of 10 gives 55.
          width = text.cx + 2 * charSize.cx;
        }
      }
      // An item that could not be read still gets an entry of 0, which keeps widths indexed by
      // menu position.
      widths.Add(width);
      itemsWidth += width;
    }
    // Centres the text when the client is barHeight + 8 high. With barHeight 20 and text 16 high,
    // ItemArea leaves 28 - 1 - 3 = 24 rows, and a textTop of 4 leaves 4 rows above and below.
    textTop = (barHeight - charSize.cy) / 2 + 2;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }

  tArr<ACCEL> keys;
  keys.Add(ACCEL{FVIRTKEY | FALT, VK_MENU, MENUBAR_CMD_ACTIVATE});
  keys.Add(ACCEL{FVIRTKEY, VK_F10, MENUBAR_CMD_ACTIVATE});
  BarItem item;
  for (int i = 0; i < n; ++i) {
    if (!ReadItem(i, &item) || !item.Selectable() || item.mnemonic < 0) continue;
    int length = lstrlenW(item.text.Items());
    if (item.mnemonic >= length - 1) continue;  // no mnemonic, or it is the last character
    WCHAR key = item.text[static_cast<UINT>(item.mnemonic)];
    // FVIRTKEY entries hold virtual-key codes, which for Latin letters equal the upper-case
    // character.
    CharUpperBuffW(&key, 1);
    // The command carries the position, not the menu's own id: item 2 becomes 112, and
    // OnBarCommand subtracts the base again.
    keys.Add(ACCEL{FVIRTKEY | FALT, static_cast<WORD>(key), static_cast<WORD>(MENUBAR_CMD_ITEM + i)});
  }
  mnemonicAccel = CreateAcceleratorTableW(keys.Items(), static_cast<int>(keys.Count()));
  // The same array keeps growing, so the navigation table also contains the activation and
  // mnemonic keys.
  keys.Add(ACCEL{FVIRTKEY, VK_LEFT, MENUBAR_CMD_PREVIOUS});
  keys.Add(ACCEL{FVIRTKEY, VK_RIGHT, MENUBAR_CMD_NEXT});
  keys.Add(ACCEL{FVIRTKEY, VK_DOWN, MENUBAR_CMD_OPEN});
  keys.Add(ACCEL{FVIRTKEY, VK_RETURN, MENUBAR_CMD_OPEN});
  keys.Add(ACCEL{FVIRTKEY, VK_ESCAPE, MENUBAR_CMD_ESCAPE});
  navigationAccel = CreateAcceleratorTableW(keys.Items(), static_cast<int>(keys.Count()));
  activeAccel = mnemonicAccel;
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

bool CMenuBar::TranslateAccelerator(MSG *msg) {
  // A match is sent to the bar as WM_COMMAND before the call returns. The message loop must then
  // skip its normal translating and dispatching of that message.
  return hwnd && activeAccel && msg && TranslateAcceleratorW(hwnd, activeAccel, msg) != 0;
}

// ---- drawing ----

void CMenuBar::OnEraseBackground(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  RECT client{};
  GetClientRect(hwnd, &client);
  RECT clip{};
  GetClipBox(dc, &clip);
  if (backTop == backBottom) {
    RECT fill = client;
    // The last two rows are left to the etched lines drawn below: in a client 30 high, those are
    // rows 28 and 29.
    if (etched & 1) fill.bottom -= 2;
    HBRUSH brush = CreateSolidBrush(backTop);
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
  } else {
    FillVerticalGradientRect(dc, &client, &clip, backTop, backBottom);
  }
  if (etched & 1) {
    const struct {
      int y;
      int amount;
    } lines[] = {{client.bottom - 2, -20}, {client.bottom - 1, 20}};
    for (const auto &line : lines) {
      HPEN pen = CreatePen(PS_SOLID, 1, ShadeColor(backTop, line.amount));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, client.left, line.y, nullptr);
      LineTo(dc, client.right, line.y);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  // Called after the background and the etched lines, so an override paints on top of both but
  // still beneath the items.
  PaintBackgroundExtra(dc, &client, &clip);
  // A nonzero result tells Windows that the background has been erased.
  current.result = 1;
}

void CMenuBar::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) PaintItems(dc);
  EndPaint(hwnd, &ps);
}

void CMenuBar::PaintItems(HDC dc) {
  RECT area;
  ItemArea(&area);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, textColour);
  int n = ItemCount();
  int left = area.left;
  BarItem item;
  for (int i = 0; i < n; ++i) {
    if (!ReadItem(i, &item)) continue;
    if (item.type & MFT_OWNERDRAW) {
      SIZE size = MeasureOwnerDrawn(item);
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_MENU;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      dis.itemID = item.id;
      dis.hDC = dc;
      // Centres the owner's item vertically: a height of 16 in a 24-row area starts 4 rows down.
      int top = area.top + (area.bottom - area.top - size.cy) / 2;
      dis.rcItem = RECT{left, top, left + size.cx, top + size.cy};
      dis.itemData = item.data;
      HWND parent = GetParent(hwnd);
      if (parent) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      left += size.cx;
      continue;
    }
    const WCHAR *text = item.text.Items();
    int length = lstrlenW(text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    COLORREF colour = textColour;
    // A selection takes precedence, so the hot colours appear only while nothing is selected.
    if (i == selectedItem || (selectedItem < 0 && i == hotItem)) {
      bool selected = i == selectedItem;
      COLORREF back = selected ? selectedBack : hotBack;
      colour = selected ? selectedText : hotText;
      RECT fill{left, area.top, left + extent.cx + 2 * charSize.cx - 1, area.bottom - 1};
      COLORREF dark = ShadeColor(back, -10), light = ShadeColor(back, 10);
      // Both states use the same two shades around their own colour, but in opposite order.
      FillVerticalGradientRect(dc, &fill, &fill, selected ? dark : light, selected ? light : dark);
    }
    SetTextColor(dc, colour);
    int x = left + charSize.cx, y = area.top + textTop;
    TextOutW(dc, x, y, text, length);
    // This is the bound Recalc uses, so a mnemonic on the last character gets neither an underline
    // nor a key.
    if (item.mnemonic >= 0 && item.mnemonic < length - 1) {
      SIZE before{}, ch{};
      // The underline begins after the measured text in front of the mnemonic; for "Exit" with
      // mnemonic 1 that is the width of "E".
      GetTextExtentPoint32W(dc, text, item.mnemonic, &before);
      GetTextExtentPoint32W(dc, text + item.mnemonic, 1, &ch);
      HPEN pen = CreatePen(PS_SOLID, 1, colour);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, x + before.cx, y + underlineOffset, nullptr);
      LineTo(dc, x + before.cx + ch.cx, y + underlineOffset);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    SetTextColor(dc, textColour);
    // The step adds up to extent.cx + 2 * charSize.cx, the sum Recalc stores in widths. Changing
    // only one of them would move the drawn items away from their click rectangles.
    left = x + extent.cx + charSize.cx;
  }
  if (oldFont) SelectObject(dc, oldFont);
}

void CMenuBar::InvalidateItem(const RECT *rect) {
  if (hwnd && rect) InvalidateRect(hwnd, rect, TRUE);
}

// ---- messages ----

void CMenuBar::OnCreate(WPARAM *, LPARAM *) {
  HWND parent = GetParent(hwnd);
  // Lets the parent update a menu set before Create; the SetMenu call that follows in Create then
  // measures the result.
  if (parent && hmenu) SendMessageW(parent, WM_INITMENU, reinterpret_cast<WPARAM>(hmenu), 0);
  DefaultProcessing();
}

void CMenuBar::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  // The 2 makes up for what ItemArea takes off the right side. The same height is both minimum and
  // maximum, so a barHeight of 20 fixes the bar at 28.
  info->ptMinTrackSize = POINT{itemsWidth + 2, barHeight + 8};
  info->ptMaxTrackSize.y = barHeight + 8;
}

// The sender of WM_SETFONT keeps ownership of the font, so the bar must not delete it.
void CMenuBar::OnSetFont(WPARAM *wParam, LPARAM *) { SetFont(reinterpret_cast<HFONT>(*wParam), false); }

void CMenuBar::OnSetFocus(WPARAM *wParam, LPARAM *) {
  previousFocus = reinterpret_cast<HWND>(*wParam);
  activeAccel = navigationAccel;
}

void CMenuBar::OnKillFocus(WPARAM *, LPARAM *) {
  // The selection has to survive a focus change while its popup is still being tracked.
  if (state & MBS_TRACKING) return;
  SelectItem(-1, nullptr, false);
  activeAccel = mnemonicAccel;
}

void CMenuBar::OnMouseMove(WPARAM *, LPARAM *lParam) {
  POINT point{GET_X_LPARAM(*lParam), GET_Y_LPARAM(*lParam)};
  RECT rect{};
  int position = HitTest(point, &rect);
  HotTrack(position, &rect);
}

void CMenuBar::OnLButtonDown(WPARAM *, LPARAM *lParam) {
  POINT point{GET_X_LPARAM(*lParam), GET_Y_LPARAM(*lParam)};
  // A press on the item whose popup is open is ignored. SelectItem would otherwise close the popup
  // and queue the same item to open again.
  if ((state & MBS_TRACKING) && PtInRect(&openItemRect, point)) return;
  RECT rect{};
  int position = HitTest(point, &rect);
  SelectItem(position, &rect, position >= 0);
}

void CMenuBar::OnHotTimer(WPARAM *, LPARAM *) {
  // The cursor is polled because no WM_MOUSEMOVE arrives once the pointer has left the bar;
  // HotTrack then receives -1 and clears the hot item.
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(hwnd, &point);
  RECT rect{};
  int position = HitTest(point, &rect);
  HotTrack(position, &rect);
  // Nothing hot or selected any more: nothing left to watch.
  if (hotItem < 0 && selectedItem < 0) StopTimer();
}

void CMenuBar::OnBarCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  if (id < MENUBAR_CMD_ITEM) {
    bWnd::OnCommand(wParam, lParam);
    return;
  }
  int position = static_cast<int>(id - MENUBAR_CMD_ITEM);
  RECT rect{};
  // GetItemRect also rejects a position the menu no longer has.
  if (GetItemRect(position, &rect)) SelectItem(position, &rect, true);
}

void CMenuBar::OnActivate(WPARAM *, LPARAM *) {
  RECT rect{};
  if (selectedItem < 0 && GetItemRect(0, &rect)) SelectItem(0, &rect, false);
}

void CMenuBar::OnPrevious(WPARAM *, LPARAM *) {
  // With nothing selected the search starts from 0 and wraps, so Left picks the last selectable
  // item. OnNext passes -1 and gets the first.
  int position = PreviousSelectable(selectedItem < 0 ? 0 : selectedItem);
  RECT rect{};
  if (position >= 0 && GetItemRect(position, &rect)) SelectItem(position, &rect, false);
}

void CMenuBar::OnNext(WPARAM *, LPARAM *) {
  int position = NextSelectable(selectedItem);
  RECT rect{};
  if (position >= 0 && GetItemRect(position, &rect)) SelectItem(position, &rect, false);
}

void CMenuBar::OnOpenSelected(WPARAM *, LPARAM *) {
  if (selectedItem >= 0 && !(state & MBS_MENUMODE)) OpenItem(selectedItem, &itemRect);
}

void CMenuBar::OnOpenPosted(WPARAM *wParam, LPARAM *) {
  int position = static_cast<int>(*wParam);
  // The rectangle is worked out again because the layout may have changed since the message was
  // posted.
  RECT rect{};
  if (GetItemRect(position, &rect)) OpenItem(position, &rect);
}

// ---- popup placement ----

bool KeepPopupInside(const RECT &window, const RECT &item, const RECT &work, RECT *moved) {
  RECT r = window;
  int height = r.bottom - r.top, width = r.right - r.left;
  // Flips the popup above the item when it would pass the work area's bottom or cover the item's
  // top edge. With a work bottom of 1040 and an item top of 1000, a popup from 1024 to 1224 moves
  // to 800 to 1000.
  if (r.bottom > work.bottom || (r.top < item.top && r.bottom > item.top)) {
    r.bottom = item.top;
    r.top = r.bottom - height;
  }
  if (r.right > work.right) {
    r.right = item.right;
    r.left = r.right - width;
  }
  if (moved) *moved = r;
  // The size never changes, so comparing the top-left corner is enough. `moved` is filled in even
  // when the result is false.
  return r.left != window.left || r.top != window.top;
}
