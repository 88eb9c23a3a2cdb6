// The look of a combo box: where its field, button, edit part and list sit, and the classic
// drawing of the field (sunken edge, drop-down button, current item or owner-drawn face).
#include <algorithm>
#include <string>

#include "user/controls/combobox.h"
#include <win32/sysmetrics.h>

namespace qv::user::controls {
namespace {

constexpr int kEdge = 2;  // the sunken edge around the field

HGDIOBJ FontOf(const Combo &c) { return c.font ? static_cast<HGDIOBJ>(c.font) : GetStockObject(SYSTEM_FONT); }

// The brush is only half of the result: a parent answering the message may also set text and
// background colours in `dc`, and DrawField later reads the text colour back from there. So this
// must run on the DC that is painted, before any text is drawn. Without a parent, or when it
// returns null, DefWindowProcW supplies the brush.
HBRUSH FieldColors(Combo &c, HDC dc) {
  UINT message = IsWindowEnabled(c.self) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
  HWND parent = GetParent(c.self);
  auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(c.self)))
                      : nullptr;
  if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(c.self, message, reinterpret_cast<WPARAM>(dc), 0));
  return brush;
}

std::u16string ItemText(Combo &c, int index) {
  LRESULT n = SendMessageW(c.list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  // LB_GETTEXTLEN answers a bad index with LB_ERR, which is negative; stopping here keeps it from
  // becoming a huge buffer size.
  if (n < 0) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(c.list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // The buffer has one unit more than the reported length for the terminator; cutting at the first
  // null drops it, along with any excess in the reported length.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

void DrawOwnerField(Combo &c, HDC dc, const RECT &item, int sel, bool highlight) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_COMBOBOX;
  dis.CtlID = c.id;
  // With nothing selected, `sel` is -1 and the parent receives itemID 0xFFFFFFFF with itemData 0.
  // It is still asked to draw, because the empty field is its job too.
  dis.itemID = static_cast<UINT>(sel);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) |
                  (IsWindowEnabled(c.self) ? 0 : ODS_DISABLED);
  dis.hwndItem = c.self;
  dis.hDC = dc;
  dis.rcItem = item;
  dis.itemData = sel >= 0 ? static_cast<ULONG_PTR>(SendMessageW(c.list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)) : 0;
  // The parent may select its own font, colours or clipping into the DC; restoring the saved state
  // keeps them out of the rest of the painting.
  int saved = SaveDC(dc);
  SendMessageW(GetParent(c.self), WM_DRAWITEM, c.id, reinterpret_cast<LPARAM>(&dis));
  RestoreDC(dc, saved);
}

void DrawField(Combo &c, HDC dc, const RECT &item) {
  int sel = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
  // While the list is dropped the field is drawn plain, even with the focus.
  bool highlight = c.focused && !c.dropped;
  if (c.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) return DrawOwnerField(c, dc, item, sel, highlight);
  if (highlight) FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
  if (sel >= 0) {
    std::u16string text = ItemText(c, sel);
    // When neither disabled nor highlighted, the current colour is set again unchanged. This keeps
    // the parent's choice and still yields an `old` value to restore in all three cases.
    COLORREF old = SetTextColor(dc, !IsWindowEnabled(c.self) ? GetSysColor(COLOR_GRAYTEXT)
                                    : highlight             ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                            : GetTextColor(dc));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Centres the text: in a 20 pixel high item, a 16 pixel font starts 2 pixels below the top.
    int y = item.top + (item.bottom - item.top - tm.tmHeight) / 2;
    ExtTextOutW(dc, item.left + 2, y, ETO_CLIPPED, &item, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, old);
  }
  if (highlight) DrawFocusRect(dc, &item);
}

}  // namespace

int ComboFontHeight(const Combo &c) {
  TEXTMETRICW tm{};
  HDC dc = GetDC(c.self);
  if (!dc) return 13;
  HGDIOBJ old = SelectObject(dc, FontOf(c));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(c.self, dc);
  return std::max<int>(1, tm.tmHeight);
}

// Rectangles are in client coordinates. A drop-down of 100 by 24 with a 17 pixel scroll bar width
// gets the field 0,0,100,24, the button 81,2,98,22 and the edit part 3,3,80,21.
ComboLayout LayoutCombo(const Combo &c) {
  RECT client;
  GetClientRect(c.self, &client);
  ComboLayout l;
  // The 6 pixels added are the edge and a one pixel margin, above and below, which are taken off
  // again for `l.edit`: a fieldHeight of 16 gives a field of 22 and an edit part of 16.
  int fieldBottom = Kind(c) == CBS_SIMPLE ? std::min<int>(client.bottom, c.fieldHeight + 2 * kEdge + 2) : client.bottom;
  l.field = {client.left, client.top, client.right, fieldBottom};
  RECT inner = l.field;
  InflateRect(&inner, -kEdge, -kEdge);
  if (Kind(c) != CBS_SIMPLE) {
    int button = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), std::max<int>(inner.right - inner.left, 0));
    l.button = {inner.right - button, inner.top, inner.right, inner.bottom};
    inner.right = l.button.left;
  }
  l.edit = inner;
  InflateRect(&l.edit, -1, -1);
  if (Kind(c) == CBS_SIMPLE) l.list = {client.left, fieldBottom, client.right, client.bottom};
  return l;
}

// Must run again after a change of size or fieldHeight, since the child windows keep their old
// places until then. A drop-down's list is not positioned here.
void PlaceParts(Combo &c) {
  ComboLayout l = LayoutCombo(c);
  if (c.edit)
    SetWindowPos(c.edit, nullptr, l.edit.left, l.edit.top, l.edit.right - l.edit.left, l.edit.bottom - l.edit.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (Kind(c) == CBS_SIMPLE && c.list)
    SetWindowPos(c.list, nullptr, l.list.left, l.list.top, l.list.right - l.list.left,
                 std::max<int>(l.list.bottom - l.list.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(c.self, nullptr, TRUE);
}

void PaintCombo(Combo &c, HDC dc) {
  ComboLayout l = LayoutCombo(c);
  HGDIOBJ oldFont = SelectObject(dc, FontOf(c));
  HBRUSH background = FieldColors(c, dc);
  FillRect(dc, &l.field, background);
  if (Kind(c) == CBS_SIMPLE) {
    RECT rest{l.field.left, l.field.bottom, l.field.right, l.list.bottom};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
  }
  RECT edge = l.field;
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  if (Kind(c) != CBS_SIMPLE) {
    UINT state = DFCS_SCROLLCOMBOBOX | (c.buttonDown ? DFCS_PUSHED | DFCS_FLAT : 0) |
                 (IsWindowEnabled(c.self) ? 0 : DFCS_INACTIVE);
    DrawFrameControl(dc, &l.button, DFC_SCROLL, state);
  }
  // An edit child draws its own text, so the face is drawn only for a combo without one, in the
  // font and colours set above.
  if (!c.edit) DrawField(c, dc, l.edit);
  SelectObject(dc, oldFont);
}

void ShowSelection(Combo &c) {
  if (c.edit) {
    int sel = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
    std::u16string text = sel >= 0 ? ItemText(c, sel) : std::u16string();
    // SetWindowTextW can make the edit notify this window before it returns; the flag is up
    // meanwhile, so that such a change can be told from typing.
    c.settingText = true;
    SetWindowTextW(c.edit, text.c_str());
    if (c.focused) SendMessageW(c.edit, kEmSetSel, 0, static_cast<LPARAM>(-1));
    c.settingText = false;
  }
  InvalidateRect(c.self, nullptr, TRUE);
}

}  // namespace qv::user::controls
