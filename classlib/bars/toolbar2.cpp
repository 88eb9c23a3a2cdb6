// The owner-drawn toolbar: cells left to right, hot and pressed faces, grey disabled
// images, command-state updates and tips from the owner.
#include "bars/toolbar2.h"
#include <algorithm>
#include <climits>
#include <exception>
#include <win32/gdi.h>
#include <win32/sysmetrics.h>
#include <win32/toolbar.h>
#include <win32/user.h>
#include "windows/cmdui.h"
#include "windows/memdc.h"
#include "windows/winhelpers.h"

// Draws a strip of buttons and follows the mouse over it without a common control. SetButtons
// copies descriptors, texts and images. RebuildVisible then lists the cells to show, and painting,
// hit testing and the hot and pressed marks work with positions in that list, not with button
// indexes. Mouse messages move the marks, and a press and release on one cell sends the command to
// the parent. Timers show and end the tip and notice when the mouse has left. UpdateStates asks an
// owner window for the state of each command.
MessageMap CToolBar2::map_{};
MessageMapEntry CToolBar2::entries_[9] = {
    MapEntry(WM_PAINT, &CToolBar2::OnPaint),
    MapEntry(WM_ERASEBKGND, &bWnd::SetResultOne),
    MapEntry(WM_GETMINMAXINFO, &CToolBar2::OnMinMaxInfo),
    MapEntry(WM_LBUTTONDOWN, &CToolBar2::OnLButtonDown),
    MapEntry(WM_LBUTTONUP, &CToolBar2::OnLButtonUp),
    MapEntry(WM_MOUSEMOVE, &CToolBar2::OnMouseMove),
    MapEntry(MessageKey(CToolBar2::kLeaveTimer, WM_TIMER), &CToolBar2::OnLeaveTimer),
    MapEntry(MessageKey(CToolBar2::kTipDelayTimer, WM_TIMER), &CToolBar2::OnTipDelayTimer),
    MapEntry(MessageKey(CToolBar2::kTipEndTimer, WM_TIMER), &CToolBar2::OnTipEndTimer),
};

namespace {
// kLeaveRuns is set while the leave timer runs, and kPressing from a button press on the strip
// until its release. While kPressLocked is set, SetPressed, Release and HideTipAndRelease leave
// the pressed cell as it is.
constexpr DWORD kLeaveRuns = 1, kPressLocked = 2, kPressing = 4;

bool IsSeparator(const TOOLBUTTON2 &button) { return (button.style & TOOLBUTTON2_SEPARATOR) != 0; }

// The casts to short keep coordinates left of or above the window negative.
POINT PointOf(LPARAM lParam) { return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}; }
}  // namespace

// The faces of checked buttons are derived from the bottom colour, here and again in SetColors. A
// hot colour of 0 means that hot cells get no face.
CToolBar2::CToolBar2()
    : top(GetSysColor(COLOR_BTNHIGHLIGHT)),
      bottom(GetSysColor(COLOR_BTNFACE)),
      hotColor(0),
      checkedDark(ShadeColor(GetSysColor(COLOR_BTNFACE), -30)),
      checkedLight(ShadeColor(GetSysColor(COLOR_BTNFACE), 30)) {
  LinkMessageMap(map_, entries_);
  tip.margins = RECT{8, 4, 8, 4};
  tip.corner = SIZE{5, 5};
}

// The tip is taken down before the buttons and texts it was made from.
CToolBar2::~CToolBar2() {
  HideTip();
  Clear();
}

bool CToolBar2::Create(HWND parent) {
  return bWnd::Create(WS_CHILD | WS_VISIBLE, parent, WS_EX_CONTROLPARENT, u"toolbar", 0, 0, 0, 0, 0, nullptr);
}

void CToolBar2::OnClick(int visibleIndex, int command) { OnButton(visibleIndex, command); }

const MessageMap *CToolBar2::GetMessageMap() { return &map_; }

// Sends WM_COMMAND with the command in the low word and a zero high word, and the strip's window
// as the sender. Without a parent the click has no effect.
void CToolBar2::OnButton(int, int command) {
  HWND parent = GetParent(hwnd);
  if (parent) SendMessageW(parent, WM_COMMAND, WPARAM(UINT(command) & 0xFFFF), reinterpret_cast<LPARAM>(hwnd));
}

// ---- buttons and images ----

void CToolBar2::Reset() {
  buttons.clear();
  texts.clear();
  visible.clear();
  images.Free();
  grey.Free();
  imageCount = 0;
  hot = pressed = -1;
}

// In the stored buttons `text` is not a pointer but a character offset into `texts`. Offset 0
// means no text, and the string ends at the zero that follows it there.
std::u16string CToolBar2::ButtonText(const TOOLBUTTON2 &button) const {
  const size_t at = reinterpret_cast<uintptr_t>(button.text);
  if (!at || at >= texts.size()) return u"";
  return std::u16string(texts.c_str() + at);
}

namespace {
// The text a descriptor names: a pointer, or below 0x10000 an offset from the array's start.
const WCHAR *DescriptorText(const TOOLBUTTON2 *given, const TOOLBUTTON2 &button) {
  // Works on the caller's descriptors, where a small value counts bytes from the start of the
  // array. The stored copies use another scheme and must go through ButtonText.
  const uintptr_t value = reinterpret_cast<uintptr_t>(button.text);
  if (value >= 0x10000) return button.text;
  if (value) return reinterpret_cast<const WCHAR *>(reinterpret_cast<const BYTE *>(given) + value);
  return nullptr;
}

// The size of the strip's one block: every descriptor, every text with its zero and a closing
// record, within 32 bits; false when it does not fit. The descriptors are read only when
// their records alone fit.
bool ButtonBlockSize(const TOOLBUTTON2 *given, size_t count, size_t *size) {
  constexpr size_t kLimit = 0xFFFFFFFFu;
  // Dividing the limit, instead of multiplying the count, keeps this test itself from overflowing.
  if (count > (kLimit - 32) / sizeof(TOOLBUTTON2)) return false;
  size_t total = count * sizeof(TOOLBUTTON2) + 32;
  for (size_t i = 0; i < count; ++i) {
    const WCHAR *text = DescriptorText(given, given[i]);
    size_t length = 0;
    if (text)
      while (text[length] && length <= kLimit / 2) ++length;
    if (length > (kLimit - total) / 2 - 1) return false;
    // Two bytes per character and two for the closing zero: "Cut" adds 8.
    total += (length + 1) * 2;
  }
  *size = total;
  return true;
}
}  // namespace

// Replaces the strip's content. Unless keepBitmap is set, the bitmap belongs to the strip from
// this call on, so it is deleted on the failing paths too. A null array or a count of zero or less
// gives a strip without buttons.
void CToolBar2::SetButtons(const TOOLBUTTON2 *given, int count, HBITMAP bitmap, int images_, bool keepBitmap) {
  Reset();
  cell = SIZE{16, 16};
  minimum = SIZE{0, 0};
  BITMAP info{};
  if (bitmap && images_ > 0 && GetObjectW(bitmap, sizeof(info), &info) && info.bmWidth > 0) {
    // The images lie side by side, so a bitmap of 96 by 16 with 6 images gives cells of 16 by 16.
    // Without a usable bitmap the cell stays 16 by 16.
    cell = SIZE{info.bmWidth / images_, std::abs(info.bmHeight)};
  }
  const size_t n = given && count > 0 ? size_t(count) : 0;
  size_t block = 0;
  try {
    if (!ButtonBlockSize(given, n, &block)) {
      // Too large for the strip: it stays empty (the bitmap is the strip's all the same).
      if (bitmap && !keepBitmap) DeleteObject(bitmap);
      if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
      return;
    }
    // Half the block size in bytes is more characters than the texts need, so the appends below do
    // not have to move the string.
    texts.reserve(block / 2);
    // The leading zero takes up offset 0, which leaves 0 free to mean no text. The texts "Cut" and
    // "Copy" then get the offsets 1 and 5.
    texts.assign(1, u'\0');
    buttons.assign(given, given + n);
    for (TOOLBUTTON2 &button : buttons) {
      // The button is already the copy, but its offset still counts from the caller's array, so
      // that array is passed as the base.
      const WCHAR *text = DescriptorText(given, button);
      if (text && *text) {
        const size_t at = texts.size();
        texts.append(text);
        texts.push_back(u'\0');
        button.text = reinterpret_cast<const WCHAR *>(at);
      } else {
        button.text = nullptr;
      }
    }
  } catch (const std::exception &) {
    // Running out of memory ends here: whatever was copied so far is dropped and the strip is left
    // empty.
    Reset();
    if (bitmap && !keepBitmap) DeleteObject(bitmap);
    return;
  }
  minimum.cy = cell.cy + 8;
  minimum.cx = 4;
  // Matches the spacing in GetButtonRect: 2 at each end, 2 between cells and 4 around an image.
  // Two buttons with a separator between them and 16-pixel images need 4 + 20 + 6 + 22 = 52.
  // Hidden buttons are counted too, so the minimum does not change when they appear.
  for (size_t i = 0; i < buttons.size(); ++i) minimum.cx += (IsSeparator(buttons[i]) ? 4 : cell.cx + 4) + (i ? 2 : 0);
  RebuildVisible();
  imageCount = images_ > 0 ? images_ : 0;
  if (bitmap) SetImages(bitmap, keepBitmap);
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// The result is 1 even when no buttons could be taken.
int CToolBar2::SetButtonsAndRepaint(const TOOLBUTTON2 *given, int count, HBITMAP bitmap, int images_,
                                    bool keepBitmap) {
  SetButtons(given, count, bitmap, images_, keepBitmap);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

// Builds two 32-bit strips with alpha, one in colour for enabled buttons and one in grey for
// disabled ones. If either cannot be made, both are freed and the buttons are drawn without
// images. The bitmap is deleted last, once its pixels have been read.
void CToolBar2::SetImages(HBITMAP bitmap, bool keep) {
  images.Free();
  grey.Free();
  if (bitmap && images.FromBitmap(bitmap)) {
    // Read before the conversion to 32 bits, since the original depth decides whether the alpha
    // bytes mean anything.
    const int depth = images.BitCount();
    if (images.SetBitCount(32) && grey.Convert(images)) {
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      BYTE levels[766];
      // Maps the sum of three colour bytes, 0 to 765, to a narrow band of greys: 0 gives 64, 382
      // gives 127 and 765 gives 190. Black and white both end up as soft greys, which makes the
      // image look disabled.
      for (int n = 0; n < 766; ++n) levels[n] = BYTE(64 + n * 127 / 766);
      for (int y = 0; y < images.Height(); ++y) {
        BYTE *row = images.Row(y), *greyRow = grey.Row(y);
        for (int x = 0; x < images.Width(); ++x) {
          BYTE *pixel = row + 4 * x, *greyPixel = greyRow + 4 * x;
          // Below 32 bits there is no alpha to use, so pixels of exactly the button face colour
          // become transparent and the others opaque. A 32-bit bitmap keeps its own alpha. The
          // bytes lie in the order blue, green, red.
          if (depth < 32) pixel[3] = RGB(pixel[2], pixel[1], pixel[0]) == face ? 0 : 255;
          const BYTE level = levels[pixel[0] + pixel[1] + pixel[2]];
          greyPixel[0] = greyPixel[1] = greyPixel[2] = level;
          greyPixel[3] = pixel[3];
        }
      }
    } else {
      images.Free();
      grey.Free();
    }
  }
  if (bitmap && !keep) DeleteObject(bitmap);
}

void CToolBar2::Clear() {
  Reset();
  minimum = SIZE{0, 0};
  tipPool.clear();
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// With 0 the pressed face is derived from the hot colour instead.
void CToolBar2::SetPressedColor(COLORREF color) {
  pressedColor = color;
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void CToolBar2::SetColors(COLORREF topColor, COLORREF bottomColor) {
  top = topColor;
  bottom = bottomColor;
  checkedDark = ShadeColor(bottom, -30);
  checkedLight = ShadeColor(bottom, 30);
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void CToolBar2::SetHotColor(COLORREF color) {
  hotColor = color;
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// Leaves out hidden buttons, and separators that would follow another separator once those are
// gone. For A, separator, hidden B, separator, C the list is 0, 1, 4. A separator at the very
// start is kept.
void CToolBar2::RebuildVisible() {
  visible.clear();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const TOOLBUTTON2 &button = buttons[i];
    if (button.state & TBSTATE_HIDDEN) continue;
    if (IsSeparator(button) && !visible.empty() && IsSeparator(buttons[size_t(visible.back())])) continue;
    visible.push_back(int(i));
  }
}

// Sends each command to the owner with a record the owner may change. A command that gets no
// answer, or has no owner to ask, loses its enabled bit and keeps the others. Separators are not
// asked about, and mode 0 does nothing.
void CToolBar2::UpdateStates(HWND owner, UINT message, int mode) {
  if (!mode) return;
  std::vector<BYTE> before(buttons.size());
  std::vector<int> wasVisible = visible;
  for (size_t i = 0; i < buttons.size(); ++i) {
    TOOLBUTTON2 &button = buttons[i];
    before[i] = button.state;
    if (IsSeparator(button)) continue;
    CToolbarState record(button.state);
    if (owner) SendMessageW(owner, message, WPARAM(UINT(button.command)), reinterpret_cast<LPARAM>(&record));
    if (record.changed)
      button.state = record.state;
    else
      button.state = BYTE(button.state & ~TBSTATE_ENABLED);
  }
  RebuildVisible();
  if (!hwnd) return;
  // A changed list shifts the cells behind the change, so the whole strip is repainted. Otherwise
  // only the cells whose state differs are, which avoids flicker when this runs often.
  if (visible != wasVisible) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  for (int v = 0; v < VisibleCount(); ++v)
    if (buttons[size_t(visible[size_t(v)])].state != before[size_t(visible[size_t(v)])]) RepaintCell(v);
}

void CToolBar2::SetButtonState(int v, BYTE set, BYTE clear) {
  if (v < 0 || v >= VisibleCount()) return;
  TOOLBUTTON2 &button = buttons[size_t(visible[size_t(v)])];
  // Bits are set first and cleared afterwards, so a bit given in both ends up clear. An unchanged
  // state causes no repaint.
  const BYTE state = BYTE((button.state | set) & ~clear);
  if (state == button.state) return;
  button.state = state;
  RepaintCell(v);
}

// Moves the pressed mark and its state bit together; a position outside the list means no cell.
// The hot mark is dropped, so a cell under a held button shows the pressed face alone.
void CToolBar2::SetPressed(int v) {
  if (stateBits & kPressLocked) return;
  if (pressed >= 0) SetButtonState(pressed, 0, TBSTATE_PRESSED);
  pressed = (v >= 0 && v < VisibleCount()) ? v : -1;
  if (pressed >= 0) SetButtonState(pressed, TBSTATE_PRESSED, 0);
  SetHot(-1);
}

// Both the old and the new cell are repainted. RepaintCell ignores -1, so moving to or from no
// cell needs no special case.
void CToolBar2::SetHot(int v) {
  if (v < 0 || v >= VisibleCount()) v = -1;
  if (v == hot) return;
  const int old = hot;
  hot = v;
  RepaintCell(old);
  RepaintCell(hot);
}

// ---- geometry ----

RECT CToolBar2::GetButtonRect(int v) const {
  RECT client{0, 0, 0, 0};
  if (hwnd) GetClientRect(hwnd, &client);
  RECT rect{0, 0, 0, 0};
  if (v < 0 || v >= VisibleCount()) return rect;
  int x = client.left + 2;
  for (int i = 0;; ++i) {
    const int width = IsSeparator(VisibleButton(i)) ? 4 : cell.cx + 4;
    if (i == v) return RECT{x, client.top + 2, x + width, client.top + 2 + cell.cy + 4};
    x += width + 2;
  }
}

// Gives -1 for the gaps between cells and the rim above and below them. Separators do count as
// hits, so the callers have to deal with them.
int CToolBar2::HitTest(POINT point) const {
  RECT client{0, 0, 0, 0};
  if (hwnd) GetClientRect(hwnd, &client);
  if (point.y < client.top + 2 || point.y >= client.top + cell.cy + 6) return -1;
  for (int v = 0; v < VisibleCount(); ++v) {
    const RECT rect = GetButtonRect(v);
    if (point.x > rect.left && point.x < rect.right) return v;
  }
  return -1;
}

void CToolBar2::RepaintCell(int v) {
  if (!hwnd || v < 0 || v >= VisibleCount()) return;
  const RECT rect = GetButtonRect(v);
  InvalidateRect(hwnd, &rect, FALSE);
}

// ---- tips ----

std::u16string CToolBar2::GetTipText(int v) {
  if (v < 0 || v >= VisibleCount()) return u"";
  const TOOLBUTTON2 &button = VisibleButton(v);
  HWND owner = hwnd;
  while (owner && (GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  if (owner) {
    CTipText record;
    SendMessageW(owner, CmdUIMessage(), WPARAM(UINT(button.command)), reinterpret_cast<LPARAM>(&record));
    if (record.text[0]) return *tipPool.insert(std::u16string(record.text)).first;
  }
  return ButtonText(button);
}

// Works in two steps. With a delay it only starts the timer and ignores the position;
// OnTipDelayTimer then finds the cell under the cursor and calls again with 0 to show the tip.
// Setting a running timer again restarts its wait, so the tip appears once the mouse stays on one
// cell.
void CToolBar2::ShowTip(int v, UINT delay) {
  if (!hwnd) return;
  if (delay) {
    SetTimer(hwnd, kTipDelayTimer, delay, nullptr);
    return;
  }
  if (v < 0 || v >= VisibleCount()) return;
  const std::u16string text = GetTipText(v);
  if (text.empty()) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // The offset by the cursor's height puts the tip below the pointer.
  tip.Show(hwnd, cursor.x, cursor.y + GetSystemMetrics(SM_CYCURSOR), text.c_str());
  SetTimer(hwnd, kTipEndTimer, kTipShown, nullptr);
}

void CToolBar2::HideTip() {
  if (hwnd) KillTimer(hwnd, kTipDelayTimer);
  tip.Destroy();
}

// Brings the strip to rest: no tip, no leave timer and, unless the press is locked, no marks. The
// leave bit must be cleared with the timer, or the next mouse move would not start it again.
void CToolBar2::HideTipAndRelease() {
  HideTip();
  if (hwnd) KillTimer(hwnd, kLeaveTimer);
  stateBits &= ~kLeaveRuns;
  if (!(stateBits & kPressLocked)) {
    if (pressed >= 0) SetButtonState(pressed, 0, TBSTATE_PRESSED);
    pressed = -1;
    SetHot(-1);
  }
}

// Lets the pressed cell go without touching the hot mark, which the callers set as they need.
void CToolBar2::Release() {
  if (stateBits & kPressLocked) return;
  if (pressed >= 0) SetButtonState(pressed, 0, TBSTATE_PRESSED);
  pressed = -1;
}

// ---- messages ----

void CToolBar2::OnMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  // Equal minimum and maximum fix the height, while the width may grow freely.
  info->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
  info->ptMaxTrackSize = POINT{INT_MAX, minimum.cy};
}

void CToolBar2::OnMouseMove(WPARAM *wParam, LPARAM *lParam) {
  // The strip does not capture the mouse, so it gets no message when the pointer leaves. The first
  // move starts a timer that checks for this instead.
  if (!(stateBits & kLeaveRuns)) {
    SetTimer(hwnd, kLeaveTimer, kLeaveEvery, nullptr);
    stateBits |= kLeaveRuns;
  }
  const int at = HitTest(PointOf(*lParam));
  if (!(*wParam & MK_LBUTTON)) {
    if (at != hot) {
      SetHot(at);
      if (at >= 0)
        ShowTip(at, kTipDelay);
      else
        HideTip();
    }
  } else {
    HideTip();
    // With the button held, the pressed mark follows the mouse from cell to cell, so sliding off a
    // button before letting go avoids its command.
    if (at != pressed) SetPressed(at);
  }
}

void CToolBar2::OnLButtonDown(WPARAM *, LPARAM *lParam) {
  stateBits |= kPressing;
  HideTip();
  SetPressed(HitTest(PointOf(*lParam)));
}

void CToolBar2::OnLButtonUp(WPARAM *, LPARAM *lParam) {
  const int at = HitTest(PointOf(*lParam));
  // A release whose press began outside the strip only removes the pressed mark and sends no
  // command.
  if (stateBits & kPressing) {
    stateBits &= ~kPressing;
    if (at >= 0 && at == pressed) {
      const int index = pressed;
      // A copy, because the click handler may replace the buttons and a reference would then point
      // at freed memory.
      const TOOLBUTTON2 button = VisibleButton(index);
      // The button is back up before the command runs, which matters when the handler opens a
      // dialog or takes long.
      Release();
      SetHot(at);
      if ((button.state & TBSTATE_ENABLED) && !IsSeparator(button)) OnClick(index, button.command);
      // The command may have destroyed the window, so this is tested before the hot mark is set
      // again.
      if (hwnd && IsWindow(hwnd)) SetHot(at);
    } else {
      Release();
      SetHot(at);
    }
  } else {
    Release();
  }
}

void CToolBar2::OnLeaveTimer(WPARAM *, LPARAM *) {
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd, &cursor);
  RECT client{};
  GetClientRect(hwnd, &client);
  // A disabled or hidden window counts as left even when the cursor is still over it, and then the
  // tip is taken down too.
  const bool gone = !IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd);
  if (gone || !PtInRect(&client, cursor)) {
    SetHot(-1);
    Release();
    KillTimer(hwnd, kLeaveTimer);
    stateBits &= ~kLeaveRuns;
    if (gone) HideTip();
  }
}

void CToolBar2::OnTipDelayTimer(WPARAM *, LPARAM *) {
  // Windows timers repeat until killed, so the handler stops this one to make it fire once.
  KillTimer(hwnd, kTipDelayTimer);
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd, &cursor);
  // The cursor is looked up again, because it may have moved since the timer was started.
  const int at = HitTest(cursor);
  if (at >= 0)
    ShowTip(at, 0);
  else
    HideTip();
}

void CToolBar2::OnTipEndTimer(WPARAM *, LPARAM *) {
  KillTimer(hwnd, kTipEndTimer);
  KillTimer(hwnd, kTipDelayTimer);
  tip.Destroy();
}

// ---- painting ----

void CToolBar2::DrawCell(HDC dc, int v, const RECT &cellRect) {
  const TOOLBUTTON2 &button = VisibleButton(v);
  if (IsSeparator(button)) {
    // The separator is a groove of two one-pixel lines: in a cell from 24 to 28 the dark line is
    // at 25 and the light one at 26.
    const int middle = (cellRect.left + cellRect.right) / 2;
    RECT left{middle - 1, cellRect.top, middle, cellRect.bottom};
    RECT right{middle, cellRect.top, middle + 1, cellRect.bottom};
    HBRUSH dark = CreateSolidBrush(ShadeColor(bottom, -20)), light = CreateSolidBrush(ShadeColor(top, 20));
    FillRect(dc, &left, dark);
    FillRect(dc, &right, light);
    DeleteObject(dark);
    DeleteObject(light);
    return;
  }
  RECT face = cellRect;
  // Taking 2 off each side turns the 20-pixel cell back into the 16-pixel image area.
  InflateRect(&face, -2, -2);
  const bool enabled = (button.state & TBSTATE_ENABLED) != 0;
  if (enabled) {
    COLORREF faceTop = 0, faceBottom = 0;
    bool hasFace = true;
    // Pressed comes before hot, and hot before checked. The pressed gradient runs opposite to the
    // hot one, which makes the button look pushed in. Disabled buttons get no face in any of these
    // states.
    if (v == pressed && (pressedColor || hotColor)) {
      const COLORREF base = pressedColor ? pressedColor : hotColor;
      faceTop = ShadeColor(base, -10);
      faceBottom = ShadeColor(base, 10);
    } else if (v == hot && hotColor) {
      faceTop = ShadeColor(hotColor, 10);
      faceBottom = ShadeColor(hotColor, -10);
    } else if (button.state & TBSTATE_CHECKED) {
      faceTop = checkedDark;
      faceBottom = checkedLight;
    } else {
      hasFace = false;
    }
    // A flat strip uses one colour for top and bottom, which leads to the plain fill below.
    if (hasFace && flat) faceTop = faceBottom = (v == pressed || v == hot) ? (v == pressed && pressedColor ? pressedColor : hotColor) : checkedDark;
    if (hasFace) {
      if (faceTop == faceBottom) {
        HBRUSH brush = CreateSolidBrush(faceTop);
        FillRect(dc, &face, brush);
        DeleteObject(brush);
      } else {
        FillVerticalGradientRect(dc, &face, &face, faceTop, faceBottom);
        RECT leftLine{face.left, face.top, face.left + 1, face.bottom};
        RECT rightLine{face.right - 1, face.top, face.right, face.bottom};
        HBRUSH a = CreateSolidBrush(faceTop), b = CreateSolidBrush(faceBottom);
        FillRect(dc, &leftLine, a);
        FillRect(dc, &rightLine, b);
        DeleteObject(a);
        DeleteObject(b);
      }
    }
  }
  const CDib &strip = enabled ? images : grey;
  // An image number outside the strip leaves the cell without a picture. Image 3 at a width of 16
  // is cut from 48 to 64.
  if (!strip.IsEmpty() && button.image >= 0 && button.image < imageCount) {
    const RECT from{button.image * cell.cx, 0, button.image * cell.cx + cell.cx, cell.cy};
    DrawDibAlpha(dc, POINT{face.left, face.top}, strip.block, from);
  }
}

void CToolBar2::OnPaint(WPARAM *, LPARAM *) {
  CMemDC paint;
  HDC dc = paint.BeginPaint(hwnd);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT &area = paint.Paint().rcPaint;
  // WM_ERASEBKGND is answered without painting, so the background has to be filled here. The
  // gradient is laid over the whole client area even when only part is repainted, so the parts fit
  // together.
  if (top == bottom) {
    HBRUSH brush = CreateSolidBrush(top);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  } else {
    FillVerticalGradientRect(dc, &client, &area, top, bottom);
  }
  for (int v = 0; v < VisibleCount(); ++v) {
    const RECT cellRect = GetButtonRect(v);
    RECT meet{};
    // Cells outside the area to be repainted are skipped.
    if (IntersectRect(&meet, &cellRect, &area)) DrawCell(dc, v, cellRect);
  }
}
