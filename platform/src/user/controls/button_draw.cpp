// Drawing of the Button control in the classic look: raised push buttons with the default
// frame, check boxes and radio buttons with their labels, etched group boxes, owner drawing.
#include <algorithm>
#include <string>

#include "user/controls/button.h"
#include <win32/icon.h>

namespace qv::user::controls {
namespace {

// Draws a button from its style and state into a given device context. PaintButton prepares the
// font and picks one painter by type; the push and check painters share DrawLabel for their text
// or image, and owner-drawn buttons are passed on to the parent. Painters ask ParentBrush for the
// background before they draw text. They change nothing in the button's state, so the same state
// can be drawn into any DC.
constexpr int kBoxSize = 13, kBoxGap = 4;

std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  // Room for the terminator is added for GetWindowTextW; the resize then cuts the text to the
  // length really copied.
  std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), n + 1)));
  return text;
}

SIZE ImageSize(HANDLE image, bool icon) {
  SIZE size{0, 0};
  BITMAP bm{};
  if (!icon) {
    // A failed query leaves 0 by 0, and DrawImage then copies no pixels of the bitmap.
    if (GetObjectW(image, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
    return size;
  }
  ICONINFO ii{};
  if (!GetIconInfo(static_cast<HICON>(image), &ii)) return size;
  if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
  else if (ii.hbmMask && GetObjectW(ii.hbmMask, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight / 2};
  // GetIconInfo creates both bitmaps for the caller, so they would leak if not deleted here.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return size;
}

void DrawImage(HDC dc, const RECT &r, HANDLE image, bool icon) {
  SIZE s = ImageSize(image, icon);
  // Centres the image: 32 pixels in a width of 100 start at 34. An image larger than the rectangle
  // sticks out on both sides.
  int x = r.left + (r.right - r.left - s.cx) / 2, y = r.top + (r.bottom - r.top - s.cy) / 2;
  if (icon) {
    DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, image);
  BitBlt(dc, x, y, s.cx, s.cy, memory, 0, 0, SRCCOPY);
  // The image must be out of the memory DC before the DC goes, since it is still in use elsewhere.
  SelectObject(memory, old);
  DeleteDC(memory);
}

UINT Horizontal(DWORD style, UINT fallback) {
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so this mask covers both bits. With neither set,
  // the caller's default applies.
  switch (style & BS_CENTER) {
    case BS_LEFT: return DT_LEFT;
    case BS_RIGHT: return DT_RIGHT;
    case BS_CENTER: return DT_CENTER;
  }
  return fallback;
}

// Draws the label (image or text) in `r`; returns the rectangle the text took.
RECT DrawLabel(HWND h, HDC dc, RECT r, DWORD style, const ButtonState &s, UINT align, bool push) {
  // Needs both the style bit and an image; otherwise the text is drawn.
  if ((style & (BS_ICON | BS_BITMAP)) && s.image) {
    DrawImage(dc, r, s.image, style & BS_ICON);
    return r;
  }
  std::u16string text = TextOf(h);
  UINT format = Horizontal(style, align) | (HidesAccel(h) ? DT_HIDEPREFIX : 0);
  format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  RECT calc = r;
  // Measures first, without drawing, because the height decides where the text starts.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
  int height = calc.bottom - calc.top, free = (r.bottom - r.top) - height;
  DWORD vertical = style & BS_VCENTER;
  // BS_VCENTER is both vertical bits, and both or neither means centred: text 13 high in a space
  // of 20 leaves 7 free and starts 3 down.
  int top = vertical == BS_TOP ? r.top : vertical == BS_BOTTOM ? r.bottom - height : r.top + free / 2;
  RECT place{r.left, top, r.right, top + height};
  SetBkMode(dc, TRANSPARENT);
  // Push buttons use the system's button text colour; check and radio labels keep the colour
  // already set in the DC.
  if (push) SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  if (IsWindowEnabled(h))
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, format);
  else
    DrawDisabledText(dc, text.c_str(), static_cast<int>(text.size()), &place, format);
  int width = calc.right - calc.left;
  UINT h_align = format & (DT_CENTER | DT_RIGHT);
  // Text was drawn across the full width of the rectangle, so its real left edge is worked out
  // again from the alignment, for the focus frame.
  int left = h_align == DT_CENTER ? r.left + (r.right - r.left - width) / 2 : h_align == DT_RIGHT ? r.right - width : r.left;
  return RECT{left, top, left + width, top + height};
}

bool ShowsFocus(HWND h, const ButtonState &s) { return s.focused && !HidesFocus(h); }

void DropArrow(HDC dc, const RECT &r, bool enabled) {
  HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
  for (int i = 0; i < 4; ++i) {
    // The rows are 7, 5, 3 and 1 pixels wide and form a triangle pointing down.
    RECT line{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1};
    FillRect(dc, &line, brush);
  }
}

void PaintPush(HWND h, HDC dc, const ButtonState &s, DWORD style) {
  RECT r;
  GetClientRect(h, &r);
  ParentBrush(h, dc, WM_CTLCOLORBTN);
  DWORD type = ButtonType(style);
  bool isDefault = type == BS_DEFPUSHBUTTON || type == BS_DEFSPLITBUTTON || type == BS_DEFCOMMANDLINK;
  if (isDefault) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    // Moves everything else inside the frame, so the raised edge does not paint over it.
    InflateRect(&r, -1, -1);
  }
  // A push-like check box or radio button stays sunken while it is checked, not only while it is
  // pressed.
  bool down = s.pushed || ((IsCheckType(type) || IsRadioType(type)) && s.check);
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
  RECT content = r;
  InflateRect(&content, -4, -3);
  bool split = type == BS_SPLITBUTTON || type == BS_DEFSPLITBUTTON;
  if (split) {
    RECT part{r.right - kSplitWidth, r.top + 3, r.right - 2, r.bottom - 3};
    RECT line{part.left, part.top, part.left + 1, part.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
    DropArrow(dc, part, IsWindowEnabled(h));
    // Keeps the label clear of the separating line.
    content.right = part.left - 1;
  }
  // The label shifts with a press only, not with a lasting check mark.
  if (s.pushed) OffsetRect(&content, 1, 1);
  DrawLabel(h, dc, content, style, s, DT_CENTER, true);
  if (!ShowsFocus(h, s)) return;
  RECT focus = r;
  InflateRect(&focus, -3, -3);
  if (split) focus.right = r.right - kSplitWidth - 2;
  DrawFocusRect(dc, &focus);
}

void PaintCheck(HWND h, HDC dc, const ButtonState &s, DWORD style) {
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, ParentBrush(h, dc, WM_CTLCOLORSTATIC));
  DWORD type = ButtonType(style);
  bool leftText = style & BS_LEFTTEXT;
  RECT box = r, text = r;
  if (leftText) {
    // In a width of 200 the box takes 187 to 200 and the text ends at 183; in the usual order the
    // box takes 0 to 13 and the text starts at 17.
    box.left = r.right - kBoxSize;
    text.right = box.left - kBoxGap;
  } else {
    box.right = r.left + kBoxSize;
    text.left = box.right + kBoxGap;
  }
  DWORD vertical = style & BS_VCENTER;
  // Without a vertical style, or with both bits, the box keeps the full height and
  // DrawFrameControl centres the mark in it.
  if (vertical == BS_TOP) box.bottom = box.top + kBoxSize;
  if (vertical == BS_BOTTOM) box.top = box.bottom - kBoxSize;
  UINT state = IsRadioType(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (s.check == BST_CHECKED) state |= DFCS_CHECKED;
  if (s.check == BST_INDETERMINATE) state |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (s.pushed) state |= DFCS_PUSHED;
  if (!IsWindowEnabled(h)) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  RECT label = DrawLabel(h, dc, text, style, s, DT_LEFT, false);
  if (!ShowsFocus(h, s)) return;
  // One pixel of air around the text, then cut to the client area so that the frame stays visible
  // at the edges.
  InflateRect(&label, 1, 1);
  IntersectRect(&label, &label, &r);
  DrawFocusRect(dc, &label);
}

void PaintGroup(HWND h, HDC dc, const ButtonState &s, DWORD style) {
  RECT r;
  GetClientRect(h, &r);
  HBRUSH brush = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT frame = r;
  // The top edge runs through the middle of the caption: a text height of 16 puts it 8 pixels
  // down.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  std::u16string text = TextOf(h);
  if (text.empty()) return;
  RECT label{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
  UINT format = DT_SINGLELINE | (HidesAccel(h) ? DT_HIDEPREFIX : 0);
  RECT calc = label;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
  // A short caption clears only its own width; a long one stops 8 pixels before the right edge.
  label.right = std::min(label.right, calc.right);
  RECT clear{label.left - 2, label.top, label.right + 2, label.bottom};
  // Erases the edge behind the caption with 2 pixels to spare on each side, so it must come after
  // DrawEdge and before the text.
  FillRect(dc, &clear, brush);
  (void)s;
  SetBkMode(dc, TRANSPARENT);
  if (IsWindowEnabled(h))
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, format);
  else
    DrawDisabledText(dc, text.c_str(), static_cast<int>(text.size()), &label, format);
  (void)style;
}

void PaintOwnerDrawn(HWND h, HDC dc, const ButtonState &s) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(h) ? 0 : ODS_DISABLED) | (HidesFocus(h) ? ODS_NOFOCUSRECT : 0) |
                  (HidesAccel(h) ? ODS_NOACCEL : 0);
  dis.hwndItem = h;
  dis.hDC = dc;
  GetClientRect(h, &dis.rcItem);
  // The background is filled before the parent is asked, so whatever the parent leaves undrawn
  // shows its own colour.
  FillRect(dc, &dis.rcItem, ParentBrush(h, dc, WM_CTLCOLORBTN));
  SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

}  // namespace

void PaintButton(HWND h, HDC dc, const ButtonState &s) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  DWORD type = ButtonType(style);
  // The DC may belong to the caller, so the font, colours and modes set by the painters are undone
  // at the end.
  int saved = SaveDC(dc);
  SelectObject(dc, DrawFont(s.font));
  if (type == BS_OWNERDRAW)
    PaintOwnerDrawn(h, dc, s);
  else if (type == BS_GROUPBOX)
    PaintGroup(h, dc, s, style);
  else if (IsPushType(style))
    PaintPush(h, dc, s, style);
  else if (IsCheckType(type) || IsRadioType(type))
    PaintCheck(h, dc, s, style);
  RestoreDC(dc, saved);
}

}  // namespace qv::user::controls
