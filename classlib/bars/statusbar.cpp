// The paged status bar: pages with texts and icons, flashed messages, scrolling texts,
// line boxes, the page menu, the size grip and notifications to the parent.
#include "bars/statusbar.h"
#include <algorithm>
#include <win32/gdi.h>
#include <win32/sysmetrics.h>
#include <win32/user.h>
#include "objects/unk.h"
#include "windows/arrowbutton.h"
#include "windows/fontdesc.h"
#include "windows/wheelscroll.h"
#include "windows/winhelpers.h"

// Keeps a set of named pages and shows one of them in a child window, next to an optional message
// that flashes over it. New text goes through SetText to ShowText, which copies it to `shown`,
// measures it and lets UpdateMarquee decide whether it has to scroll; painting then reads `shown`,
// `icon` and `scrollOffset`. Three timers drive delayed repainting, flashing and scrolling, and
// all of them arrive in OnTimer. TextArea, HitTest, OnEraseBkgnd and OnPaint each work out the
// same horizontal layout, so a change to one must be made in the others. CStatusBar is the outer
// class: it owns the window object and may fill in pages and texts before the window itself
// exists.
MessageMap CSTBpriv::map_{};
// The bound has to match the list: one entry more than 13 fails to compile, and one fewer leaves
// an empty entry at the end.
MessageMapEntry CSTBpriv::entries_[13] = {
    MapEntry(WM_CREATE, &CSTBpriv::OnCreate),
    MapEntry(WM_DESTROY, &CSTBpriv::OnDestroy),
    MapEntry(WM_SIZE, &CSTBpriv::OnSize),
    MapEntry(WM_ERASEBKGND, &CSTBpriv::OnEraseBkgnd),
    MapEntry(WM_PAINT, &CSTBpriv::OnPaint),
    MapEntry(WM_NCHITTEST, &CSTBpriv::OnNcHitTest),
    MapEntry(WM_LBUTTONDOWN, &CSTBpriv::OnLButtonDown),
    MapEntry(WM_LBUTTONUP, &CSTBpriv::OnLButtonUp),
    MapEntry(WM_LBUTTONDBLCLK, &CSTBpriv::OnLButtonDblClk),
    MapEntry(WM_RBUTTONUP, &CSTBpriv::OnRButtonUp),
    MapEntry(WM_TIMER, &bWnd::OnTimer),
    MapEntry(WM_GETMINMAXINFO, &CSTBpriv::OnMinMaxInfo),
    MapEntry(WM_SETFONT, &CSTBpriv::OnSetFont),
};

namespace {
// Bits of `state`. CStatusBar::SetFont writes the last one as a plain 4, so its value must not
// change alone.
constexpr DWORD kNoAutoScroll = 1, kGripShown = 2, kFontOwned = 4;
// The words are cast to short because coordinates can be negative, during a captured drag or on a
// monitor left of the primary one: 0xFFF6 becomes -10 and not 65526.
POINT PointOf(LPARAM lParam) { return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}; }

// The top-level window above a child window (the window itself when it is not a child).
HWND TopWindowOf(HWND window) {
  HWND top = window;
  while (top && (GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  return top;
}

// Returns -1 when there is no window or device context, which callers have to tell apart from a
// real width of 0. The old font is selected back before the context is released, so `font` is not
// left selected in it.
int TextWidth(HWND window, HFONT font, const std::u16string &text) {
  if (!window) return -1;
  HDC dc = GetDC(window);
  if (!dc) return -1;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}
}  // namespace

CSTBpriv::CSTBpriv()
    : light(ShadeColor(GetSysColor(COLOR_BTNFACE), 10)),
      dark(ShadeColor(GetSysColor(COLOR_BTNFACE), -5)),
      textColor(GetSysColor(COLOR_BTNTEXT)),
      beep(&MessageBeep),
      ticks(&GetTickCount) {
  // The table has to be linked before a window is created, since OnCreate is reached through it.
  LinkMessageMap(map_, entries_);
  // The ownership bit records whether `font` is ours to delete. The stock font used as the
  // fallback belongs to the system, so the bit stays clear for it.
  if (CreateSystemFont(&font, 2, FALSE, FALSE))
    state |= kFontOwned;
  else
    font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
  grip = pageButton = RECT{0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
}

CSTBpriv::~CSTBpriv() {
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
  // While a message is showing, `icon` and `messageIcon` can hold the same handle; the comparison
  // keeps it from being destroyed twice.
  if (icon && icon != messageIcon) DestroyIcon(icon);
  if (messageIcon) DestroyIcon(messageIcon);
  if ((state & kFontOwned) && font) DeleteObject(font);
  // The window may already have been destroyed along with its parent, hence the IsWindow test
  // before DestroyWindow.
  if (hwnd && IsWindow(hwnd)) {
    HWND window = hwnd;
    DestroyWindow(window);
  }
  hwnd = nullptr;
}

const MessageMap *CSTBpriv::GetMessageMap() { return &map_; }

// ---- measuring and layout ----

void CSTBpriv::MeasureFont() {
  // Without a window there is nothing to measure with, so `textHeight` keeps its earlier value and
  // the bar height is still derived from it. OnCreate calls this again once the window exists.
  if (hwnd) {
    HDC dc = GetDC(hwnd);
    if (dc) {
      HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
      SIZE size{};
      GetTextExtentPoint32W(dc, u"\u00DCq", 2, &size);
      if (old) SelectObject(dc, old);
      ReleaseDC(hwnd, dc);
      textHeight = size.cy;
    }
  }
  // A text height of 16 with margins of 2 above and below gives 16 + 2 + 2 + 4 = 24.
  barHeight = textHeight + margins.top + margins.bottom + 4;
  if (hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The grip is a square with the side of the text height, set in the lower right corner. OnSize
    // later moves it but keeps its width.
    grip = RECT{client.right - textHeight, client.bottom - textHeight, client.right, client.bottom};
  }
  MeasureNames();
}

void CSTBpriv::MeasureNames() {
  // Each name starts at a width of 10, which also stands in when it can't be measured, for example
  // before the window is created.
  nameWidths.assign(names.size(), 10);
  for (size_t i = 0; i < names.size(); ++i) {
    const int width = TextWidth(hwnd, font, names[i]);
    nameWidths[i] = width < 0 ? 10 : width;
  }
}

// Computes the rectangle left for the text by cutting away, in turn, the grip, the page button,
// the graph, the margins, the page name and the icon. Its width is the room that scrolling is
// judged by, and in a narrow window it can be zero or negative.
RECT CSTBpriv::TextArea() const {
  RECT area{};
  if (hwnd) GetClientRect(hwnd, &area);
  area.right -= grip.right - grip.left;
  if (names.size() >= 2) area.left += (pageButton.right - pageButton.left) + margins.left;
  area.right -= GraphCut();
  area.left += margins.left;
  area.top += margins.top;
  area.right -= margins.right;
  area.bottom -= margins.bottom;
  area.left += PageNameWidth(currentPage) + 2 * margins.left;
  // `pageFlags` may be shorter than the list of pages; a page beyond its end counts as having no
  // flags.
  const DWORD flags = currentPage < int(pageFlags.size()) ? pageFlags[size_t(currentPage)] : 0;
  // The icon takes a square as wide as the area is high. During a flash with an icon the square
  // stays reserved in the phase where `icon` is null too, so the room doesn't change with every
  // blink.
  if ((flags & 0x70) || (flashTimer && messageIcon)) area.left += (area.bottom - area.top) + margins.left;
  return area;
}

// Gives null unless the index is valid, the graph is switched on and it has at least one value, so
// callers need no checks of their own.
const STATUS_GRAPH *CSTBpriv::ShownGraph(int index) const {
  if (index < 0 || index >= int(graphs.size())) return nullptr;
  const STATUS_GRAPH &graph = graphs[size_t(index)];
  return graph.shown && !graph.values.empty() ? &graph : nullptr;
}

int CSTBpriv::GraphCut() const {
  const STATUS_GRAPH *graph = ShownGraph(currentPage);
  // Every value takes two pixels. With 50 values and insets of 1 the graph cuts off 2 * (50 + 1) +
  // 1 + 3 = 106 pixels; without a graph it cuts off nothing.
  return graph ? 2 * (int(graph->values.size()) + insets.right) + insets.left + 3 : 0;
}

void CSTBpriv::RepaintRight() {
  if (!hwnd) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // Starting behind the page button and the name keeps those two from being redrawn, and so from
  // flickering, whenever the text changes.
  client.left = margins.left + PageNameWidth(currentPage) + (names.size() >= 2 ? pageButton.right - pageButton.left + margins.left : 0);
  InvalidateRect(hwnd, &client, TRUE);
}

// The flags use the icon bits of MessageBox. The test takes in 0xF0, so a combination such as 0x50
// matches no case and gives no icon.
HICON CSTBpriv::IconOf(DWORD flags) const {
  switch (flags & 0xF0) {
    case 0x10: return LoadIconW(nullptr, IDI_ERROR);
    case 0x20: return LoadIconW(nullptr, IDI_QUESTION);
    case 0x30: return LoadIconW(nullptr, IDI_WARNING);
    case 0x40: return LoadIconW(nullptr, IDI_INFORMATION);
    default: return nullptr;
  }
}

// Replaces the shown icon and destroys the old one, unless that is `messageIcon`, which is still
// needed for the next phase of the flash. Setting the same handle again must do nothing, or the
// icon would be destroyed while in use.
void CSTBpriv::SetIcon(HICON given) {
  if (icon == given) return;
  if (icon && icon != messageIcon) DestroyIcon(icon);
  icon = given;
}

// ---- pages and texts ----

void CSTBpriv::SelectPage(int index) {
  // Selecting the current page again is ignored, so a running flash and the scroll position
  // survive it.
  if (index == currentPage || !IsPage(index)) return;
  // Has to change before ShowText, because TextArea measures the name, icon and graph of
  // `currentPage`.
  currentPage = index;
  ShowText(texts[size_t(index)].c_str());
  if (index < int(graphs.size())) {
    // The graph starts again from a range of 0 to 1; DrawGraph widens it to fit the values as it
    // paints.
    graphs[size_t(index)].minimum = 0;
    graphs[size_t(index)].maximum = 1;
  }
  SetIcon(IconOf(index < int(pageFlags.size()) ? pageFlags[size_t(index)] : 0));
  if (flashTimer) EndFlash();
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

// Stops a flash early and puts back the text and icon of the current page. `flashTimer` is cleared
// before ShowText, since TextArea would otherwise still reserve room for the message's icon.
void CSTBpriv::EndFlash() {
  if (flashTimer && hwnd) KillTimer(hwnd, kFlashTimer);
  flashTimer = 0;
  flashCounter = 0;
  if (IsPage(currentPage)) {
    ShowText(texts[size_t(currentPage)].c_str());
    SetIcon(IconOf(currentPage < int(pageFlags.size()) ? pageFlags[size_t(currentPage)] : 0));
  }
  RepaintRight();
}

void CSTBpriv::ShowText(const WCHAR *text) {
  shown = text ? text : u"";
  // No measuring is possible yet, so the width is marked as unknown with -1. OnCreate shows the
  // text again and so gets the real width.
  if (!hwnd) {
    textWidth = -1;
    scrollOffset = 0;
    return;
  }
  int width = TextWidth(hwnd, font, shown) + 6;
  width += 16 * int(std::count(shown.begin(), shown.end(), u'\r'));
  textWidth = width + 6;
  UpdateMarquee();
}

// Keeps the offset between 0 and the part of the text that doesn't fit: a text 260 wide in a room
// of 200 allows 0 to 60. The inner max holds the upper bound at 0 when the text fits, as clamp
// needs bounds in order.
void CSTBpriv::FitOffset() {
  const RECT area = TextArea();
  const int room = area.right - area.left;
  scrollOffset = std::clamp(scrollOffset, 0, std::max(0, textWidth - room));
}

// Decides after every change of text or size whether the text has to move. A text that is too wide
// starts the scroll timer from offset 0; one that fits stops the timer and goes back to 0.
void CSTBpriv::UpdateMarquee() {
  if (!hwnd) return;
  const RECT area = TextArea();
  const int room = area.right - area.left;
  const int old = scrollOffset;
  if (textWidth > room) {
    // With the timer already running, or with automatic scrolling off and the offset set by
    // dragging, the position is kept and just brought back into range. Resetting it here would
    // make the text jump on each resize.
    if (scrollTimer || (state & kNoAutoScroll)) {
      FitOffset();
      // The pixels move opposite to the offset: going from 30 to 20 shifts the text 10 to the
      // right. SW_INVALIDATE has the uncovered strip painted.
      if (old != scrollOffset) ScrollWindowEx(hwnd, old - scrollOffset, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
      return;
    }
    scrollTimer = kScrollTimer;
    SetTimer(hwnd, kScrollTimer, 55, nullptr);
    scrollStep = 3;
  } else if (scrollTimer) {
    KillTimer(hwnd, kScrollTimer);
    scrollTimer = 0;
  }
  scrollOffset = 0;
  if (old) InvalidateRect(hwnd, &area, TRUE);
}

void CSTBpriv::SetAutoScroll(bool on) {
  if (on) {
    state &= ~kNoAutoScroll;
  } else {
    state |= kNoAutoScroll;
    // The timer has to be stopped here, as UpdateMarquee leaves a running one alone while the text
    // is too wide.
    if (scrollTimer && hwnd) KillTimer(hwnd, kScrollTimer);
    scrollTimer = 0;
    if (scrollOffset && hwnd) InvalidateRect(hwnd, nullptr, TRUE);
    scrollOffset = 0;
  }
  UpdateMarquee();
}

// Moves the text one step and turns round at both ends. With a width of 260 and a room of 200, the
// offset goes from 60 to 63, leaves 197 and is below the room, so it is set back to 60 and the
// step becomes -3. At the other end -3 is set to 0 and the step is positive again.
void CSTBpriv::ScrollTick() {
  const RECT area = TextArea();
  const int room = area.right - area.left;
  const int old = scrollOffset;
  scrollOffset += scrollStep;
  if (textWidth - scrollOffset < room) {
    scrollOffset = std::max(0, textWidth - room);
    scrollStep = -scrollStep;
  } else if (scrollOffset < 0) {
    scrollOffset = 0;
    scrollStep = -scrollStep;
  }
  if (old != scrollOffset) ScrollWindowEx(hwnd, old - scrollOffset, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
}

void CSTBpriv::Beep(DWORD flags) {
  // Sounds only when the flags name an icon and 0x8000 is not set; the icon bits double as the
  // MessageBeep type.
  if ((flags & 0xF0) && !(flags & 0x8000) && beep) beep(flags & 0xF0);
}

// Advances a flash by one tick, or with `restore` goes back to the page's own text and icon. The
// counter is 3 after showing the message and 1 after hiding it, so with a 200 ms timer the message
// is on for about 600 ms and off for about 200 ms.
void CSTBpriv::FlashStep(bool restore) {
  if (flashCounter > 0) --flashCounter;
  if (restore) {
    ShowText(IsPage(currentPage) ? texts[size_t(currentPage)].c_str() : u"");
    SetIcon(IconOf(currentPage < int(pageFlags.size()) ? pageFlags[size_t(currentPage)] : 0));
    flashCounter = 0;
  } else if (flashCounter == 0) {
    // The phase isn't stored anywhere; it is read off from what is shown. Both text and icon must
    // match the message for it to count as on.
    if (shown == FlashText(true) && icon == messageIcon) {
      ShowText(FlashText(false).c_str());
      // The handle survives this, because SetIcon doesn't destroy an icon equal to `messageIcon`.
      SetIcon(nullptr);
      flashCounter = 1;
    } else {
      ShowText(FlashText(true).c_str());
      if (icon && icon != messageIcon) DestroyIcon(icon);
      icon = messageIcon;
      flashCounter = 3;
    }
  }
  RepaintRight();
}

// Builds the text for one phase of the flash. With `besidePage` the page's text follows after a
// newline, so the message "Saved" over the page "Ready" alternates between "Saved\nReady" and
// "\nReady", with the page's text second in both.
std::u16string CSTBpriv::FlashText(bool on) const {
  std::u16string text = on ? message : std::u16string();
  if (besidePage && IsPage(currentPage) && !texts[size_t(currentPage)].empty())
    text += u"\n" + texts[size_t(currentPage)];
  return text;
}

// Kind 0 stores the page's text, 1 to 4 show a passing message without storing it, and 5 does
// both. Kind 1 holds the message steady until `endTick`, 3 and 5 blink until then, and 2 and 4
// blink until something else ends them. Returns 0 for an invalid page and otherwise 1.
int CSTBpriv::SetText(int index, const WCHAR *given, int newKind, DWORD flags) {
  if (!IsPage(index)) return 0;
  const std::u16string text = given ? given : u"";
  // A message brings its page to the front, whereas a plain text change on a hidden page is stored
  // without switching.
  if (index != currentPage && newKind != 0) {
    if (flashTimer) EndFlash();
    SelectPage(index);
  }
  if (pageFlags.size() <= size_t(index)) pageFlags.resize(size_t(index) + 1, 0);
  if (newKind == 0 || newKind == 5) {
    // A message in front of the page stays and shows the page's new text behind it.
    const bool keepFlash = newKind == 0 && besidePage && index == currentPage && flashTimer;
    if (index == currentPage && flashTimer && !keepFlash) EndFlash();
    // Has to be worked out before the page's text is replaced, because FlashText includes that
    // text and the comparison would then fail.
    const bool messageOn = keepFlash && shown == FlashText(true);
    const bool changed = texts[size_t(index)] != text || pageFlags[size_t(index)] != flags;
    if (texts[size_t(index)] != text) texts[size_t(index)] = text;
    // Stored before ShowText, since TextArea reads these flags to leave room for the icon.
    pageFlags[size_t(index)] = flags;
    if (keepFlash) {
      if (changed) {
        ShowText(FlashText(messageOn).c_str());
        RepaintRight();
      }
    } else if (changed && index == currentPage) {
      kind = newKind;
      ShowText(texts[size_t(index)].c_str());
      SetIcon(IconOf(flags));
      // The repaint is put off by 50 ms, and further changes in that time find the timer set. A
      // burst of updates thus costs one repaint.
      if (hwnd && !repaintTimer) {
        repaintTimer = kRepaintTimer;
        SetTimer(hwnd, kRepaintTimer, 50, nullptr);
      }
    }
    if (newKind == 0 && index == currentPage) Beep(flags);
  }
  if (newKind >= 1 && newKind <= 5) {
    message = text;
    besidePage = (flags & STATUS_BESIDE_PAGE) != 0;
    if (messageIcon) {
      // Both fields may hold this handle, so `icon` is cleared before the handle is destroyed;
      // otherwise painting would use a dead icon.
      if (icon == messageIcon) icon = nullptr;
      DestroyIcon(messageIcon);
    }
    messageIcon = IconOf(flags);
    kind = newKind;
    ShowText(texts[size_t(currentPage)].c_str());
    Beep(flags);
  }
  if (newKind < 1 || newKind > 5) return 1;
  const bool running = flashTimer != 0;
  auto start = [&] {
    if (hwnd) SetTimer(hwnd, kFlashTimer, 200, nullptr);
    flashTimer = kFlashTimer;
  };
  if (newKind == 1) {
    start();
    // With the counter at 0 the FlashStep below acts at once and doesn't first wait out a phase
    // left from an earlier flash.
    flashCounter = 0;
  } else if (newKind == 2 || newKind == 4) {
    start();
    FlashStep(false);
    // Returns before `endTick` is set: these kinds have no end time, and OnTimer doesn't look at
    // it for them.
    return 1;
  } else if (!running) {
    // A timer that is already running keeps its rhythm; calling SetTimer again would restart the
    // current interval.
    start();
  }
  FlashStep(false);
  endTick = ticks() + flashDuration;
  return 1;
}

// Splits the shown text at newlines. The result is never empty: an empty text gives one empty
// line, and "a\n" gives "a" and an empty line.
std::vector<std::u16string> CSTBpriv::Lines() const {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = shown.find(u'\n', start);
    lines.push_back(shown.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return lines;
}

int CSTBpriv::SetLine(int index, int line, const WCHAR *given, int newKind, DWORD flags) {
  if (!IsPage(index) || line < 0 || line > kLastItem) return 0;
  const std::u16string &old = texts[size_t(index)];
  // Start of line `line`, adding empty lines as needed.
  std::u16string text;
  size_t at = 0;
  int number = 0;
  while (number < line) {
    const size_t end = old.find(u'\n', at);
    if (end == std::u16string::npos || at > old.size()) break;
    at = end + 1;
    ++number;
  }
  std::u16string rest;
  if (number == line) {
    text = old.substr(0, at);
    const size_t end = old.find(u'\n', at);
    if (end != std::u16string::npos) rest = old.substr(end);
  } else {
    text = old;
    for (; number < line; ++number) text.push_back(u'\n');
  }
  text += given ? given : u"";
  text += rest;
  if (lineMode.size() <= size_t(index)) lineMode.resize(size_t(index) + 1, 0);
  // From now on the page is drawn as a row of boxes, one per line. It must be set before SetText
  // so that the next painting follows it.
  lineMode[size_t(index)] |= 1;
  return SetText(index, text.c_str(), newKind, flags);
}

// ---- timers ----

void CSTBpriv::OnTimer(WPARAM *wParam, LPARAM *) {
  const UINT id = UINT(*wParam);
  if (id == kRepaintTimer) {
    KillTimer(hwnd, kRepaintTimer);
    repaintTimer = 0;
    RepaintRight();
  } else if (id == kFlashTimer) {
    // The signed difference stays right when the tick counter wraps: with an end of 0x10 and a
    // present tick of 0xFFFFFFF0 it is -32, so the time hasn't passed yet.
    const bool passed = int(ticks() - endTick) >= 0;
    switch (kind) {
      case 1:
        // Nothing blinks for this kind, so the ticks just wait for the end time and then restore
        // the page.
        if (passed) {
          FlashStep(true);
          KillTimer(hwnd, kFlashTimer);
          flashTimer = 0;
        }
        break;
      case 2:
      case 4: FlashStep(false); break;
      case 3:
      case 5:
        FlashStep(false);
        // Checked after the step so that the restored page is what remains on screen, whichever
        // phase the step produced.
        if (passed) {
          FlashStep(true);
          KillTimer(hwnd, kFlashTimer);
          flashTimer = 0;
        }
        break;
      default: break;
    }
  } else if (id == kScrollTimer) {
    ScrollTick();
  }
}

// ---- window messages ----

void CSTBpriv::OnCreate(WPARAM *, LPARAM *) {
  RECT client{};
  GetClientRect(hwnd, &client);
  clientHeight = client.bottom;
  pageButton = RECT{1, 1, GetSystemMetrics(SM_CXVSCROLL) - 1, GetSystemMetrics(SM_CYHSCROLL) - 1};
  // Measures with the real window and sets `barHeight`, which CStatusBar::Create reads afterwards
  // to place the window again.
  MeasureFont();
  // Texts given before the window existed have no measured width yet, so the current one is shown
  // again. A message waiting with its flash marked as running takes precedence over the page's
  // text.
  if (IsPage(currentPage)) ShowText(kind >= 1 && flashTimer ? message.c_str() : texts[size_t(currentPage)].c_str());
}

void CSTBpriv::OnDestroy(WPARAM *, LPARAM *) {
  if (drawFrame) drawFrame->Release();
  // Cleared so that the destructor doesn't release the interface a second time.
  drawFrame = nullptr;
}

// The grip is shown only when the bar's lower right corner falls exactly on that of the top-level
// window's client area and that window isn't maximized. Both corners are compared in screen
// coordinates.
void CSTBpriv::UpdateGrip() {
  HWND top = TopWindowOf(hwnd);
  bool show = false;
  if (top && top != hwnd && !IsZoomed(top)) {
    RECT bar{}, client{};
    GetWindowRect(hwnd, &bar);
    GetClientRect(top, &client);
    POINT corner{client.right, client.bottom};
    ClientToScreen(top, &corner);
    show = bar.right == corner.x && bar.bottom == corner.y;
  }
  if (show)
    state |= kGripShown;
  else
    state &= ~kGripShown;
}

void CSTBpriv::OnSize(WPARAM *, LPARAM *) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // The gradients span the full height, so a new height needs everything repainted, while a change
  // of width alone can leave the button and name as they are.
  const bool whole = client.bottom != clientHeight;
  if (!whole) InvalidateRect(hwnd, &grip, TRUE);  // where the grip was
  clientHeight = client.bottom;
  const int size = grip.right - grip.left;
  grip = RECT{client.right - size, client.bottom - size, client.right, client.bottom};
  if (names.size() >= 2) {
    const int w = pageButton.right - pageButton.left, h = pageButton.bottom - pageButton.top;
    // The button keeps its size and is centred vertically: a height of 15 in a client height of 24
    // puts its top at (24 - 15) / 2 = 4.
    pageButton.left = margins.left;
    pageButton.right = margins.left + w;
    pageButton.top = (client.bottom - h) / 2;
    pageButton.bottom = pageButton.top + h;
  }
  layout = client;
  UpdateMarquee();
  UpdateGrip();
  if (whole) {
    InvalidateRect(hwnd, nullptr, TRUE);
  } else {
    // The page button and name stay; the text area and the grip move.
    RepaintRight();
    InvalidateRect(hwnd, &grip, TRUE);
  }
}

void CSTBpriv::OnNcHitTest(WPARAM *, LPARAM *lParam) {
  POINT point = PointOf(*lParam);
  ScreenToClient(hwnd, &point);
  // Only the half of the square below the diagonal counts as grip. For a grip from (100, 0) to
  // (116, 16) the sum is 232, so (108, 8) gives exactly 232 and hits, while (104, 4) gives 216 and
  // misses.
  if ((state & kGripShown) && PtInRect(&grip, point) &&
      2 * (point.x + point.y) >= grip.left + grip.top + grip.right + grip.bottom) {
    SetResult(HTBOTTOMRIGHT);
    return;
  }
  DefaultProcessing();
}

// Names the part under a client point, testing from left to right, so each test relies on the
// earlier ones having failed. `line` gets the index of the box that was hit and -1 in every other
// case.
int CSTBpriv::HitTest(POINT point, int *line) const {
  if (line) *line = -1;
  if ((state & kGripShown) && PtInRect(&grip, point) &&
      2 * (point.x + point.y) >= grip.left + grip.top + grip.right + grip.bottom)
    return kGrip;
  RECT client{};
  if (hwnd) GetClientRect(hwnd, &client);
  client.right -= grip.right - grip.left;
  if (!PtInRect(&client, point) || !IsPage(currentPage)) return kNothing;
  int start = client.left;
  if (names.size() >= 2) {
    start += (pageButton.right - pageButton.left) + margins.left;
    if (point.x < start) return kPageButton;
  }
  if (point.x < start + PageNameWidth(currentPage) + 3 * margins.left) return kPageName;
  const RECT area = TextArea();
  if (icon && point.x < area.left) return kIcon;
  if (currentPage < int(lineMode.size()) && (lineMode[size_t(currentPage)] & 1)) {
    // The same steps as in OnPaint: a box is the text width plus 12 wide and the next one begins
    // 16 further on. With widths of 40 and 60 from x = 102, the boxes start at 102 and 158. A
    // point in the gap between boxes belongs to no part.
    int x = area.left - scrollOffset + 2;
    const std::vector<std::u16string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      const int width = std::max(0, TextWidth(hwnd, font, lines[i]));
      if (point.x >= x && point.x <= x + width + 12 && point.y >= area.top && point.y < area.bottom) {
        if (line) *line = int(i);
        return kLineBox;
      }
      x += width + 16;
    }
    return kNothing;
  }
  return PtInRect(&area, point) ? kText : kNothing;
}

// Sends WM_NOTIFY to the parent and leaves its answer in `current.result`. SendMessage returns
// only after the parent has handled it, so the record can live on the stack; the parent must not
// keep the pointer.
void CSTBpriv::Notify(int code, int part, int lineIndex) {
  if (!parent) return;
  STATUS_NOTIFY record{};
  record.header.hwndFrom = hwnd;
  record.header.idFrom = UINT_PTR(GetWindowLongPtrW(hwnd, GWLP_ID));
  record.header.code = UINT(code);
  record.part = part;
  record.line = lineIndex;
  current.result = SendMessageW(parent, WM_NOTIFY, record.header.idFrom, reinterpret_cast<LPARAM>(&record));
}

// The caller has to destroy the menu. Null comes back when there is nothing to choose from, that
// is with fewer than two pages, or when the menu can't be created.
HMENU CSTBpriv::BuildPageMenu() const {
  if (names.size() < 2) return nullptr;
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
    item.fType = MFT_RADIOCHECK;
    // Ids start at 1 because TrackPopupMenu returns 0 when the user dismisses the menu; callers
    // subtract 1 to get the page.
    item.wID = UINT(i + 1);
    item.dwTypeData = const_cast<WCHAR *>(names[i].c_str());
    item.fState = int(i) == currentPage ? MFS_CHECKED : 0;
    InsertMenuItemW(menu, UINT(i), TRUE, &item);
  }
  return menu;
}

void CSTBpriv::OnRButtonUp(WPARAM *, LPARAM *lParam) {
  const POINT point = PointOf(*lParam);
  int lineIndex = -1;
  const int part = HitTest(point, &lineIndex);
  Notify(STATUS_RCLICK, part, lineIndex);
  const LRESULT answer = current.result;
  // The parent is asked first, and an answer other than 0 suppresses the page menu.
  if ((part == kPageButton || part == kPageName) && answer == 0) {
    HMENU menu = BuildPageMenu();
    if (menu) {
      RECT window{};
      GetWindowRect(hwnd, &window);
      POINT at = point;
      ClientToScreen(hwnd, &at);
      const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_CENTERALIGN, at.x, window.top, 0, hwnd, nullptr));
      DestroyMenu(menu);
      if (chosen > 0) SelectPage(chosen - 1);
    }
  }
  SetResult(0);
}

void CSTBpriv::OnLButtonDown(WPARAM *wParam, LPARAM *lParam) {
  const DWORD now = ticks();
  // A second press within the double-click time is handled as a double click here. The signed
  // difference copes with a wrapping tick counter, and a deadline of 0 means that no first press
  // is pending.
  if (clickDeadline && int(clickDeadline - now) > 0) {
    OnLButtonDblClk(wParam, lParam);
    return;
  }
  clickDeadline = now + GetDoubleClickTime();
  const POINT point = PointOf(*lParam);
  // No drag starts on the page button; its menu opens on release, in OnLButtonUp.
  if (names.size() >= 2 && PtInRect(&pageButton, point)) return;
  TrackDrag(point);
}

// Follows the pointer until the button is released: sideways movement scrolls a text that is too
// wide, and vertical movement changes the height of the top-level window. The loop handles
// messages, so the window may vanish meanwhile, which is why the handle is copied and tested on
// each round.
void CSTBpriv::TrackDrag(POINT press) {
  HWND self = hwnd;
  CMouseCapture capture;
  DWORD keys = 0;
  capture.Begin(self, nullptr, &keys);
  capture.start = press;  // the press, not where the pointer is by now
  POINT from = press;
  // Distances are taken in screen coordinates because the bar itself moves when the top-level
  // window is resized; client coordinates would move along with it.
  ClientToScreen(self, &from);
  const int startOffset = scrollOffset;
  HWND top = TopWindowOf(self);
  if (top == self) top = nullptr;
  RECT topRect{};
  if (top) GetWindowRect(top, &topRect);
  const int startHeight = topRect.bottom - topRect.top;
  POINT at{};
  while (capture.WaitMove(WM_LBUTTONUP, &at, &keys)) {
    if (!IsWindow(self)) break;
    if (!(capture.state & CMouseCapture::kDragged)) continue;
    POINT screen = at;
    ClientToScreen(self, &screen);
    const int dx = screen.x - from.x, dy = screen.y - from.y;
    const RECT area = TextArea();
    const int room = area.right - area.left;
    if (textWidth > room) {
      const int old = scrollOffset;
      // Computed from the offset at the press and not from the last step, so rounding and clamping
      // don't add up. Dragging 20 to the left from offset 10 gives 10 + 20 = 30. The room test
      // above keeps the upper bound positive.
      scrollOffset = std::clamp(startOffset - dx, 0, textWidth - room);
      if (old != scrollOffset) {
        ScrollWindowEx(self, old - scrollOffset, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
        UpdateWindow(self);
      }
    }
    if (top && IsWindow(top) && !IsZoomed(top)) {
      RECT now{};
      GetWindowRect(top, &now);
      // The width is read afresh while the height comes from the start of the drag plus the
      // distance, so the window's lower edge follows the pointer.
      SetWindowPos(top, nullptr, 0, 0, now.right - now.left, startHeight + dy, SWP_NOZORDER | SWP_NOMOVE);
      UpdateWindow(top);
    }
  }
  capture.End();
}

void CSTBpriv::OnLButtonUp(WPARAM *, LPARAM *lParam) {
  const POINT point = PointOf(*lParam);
  if (names.size() < 2 || !PtInRect(&pageButton, point)) return;
  RECT window{};
  GetWindowRect(hwnd, &window);
  HMENU menu = BuildPageMenu();
  if (!menu) return;
  const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD, window.left + pageButton.left,
                                        window.top + pageButton.bottom, 0, hwnd, nullptr));
  DestroyMenu(menu);
  if (chosen > 0) SelectPage(chosen - 1);
}

void CSTBpriv::OnLButtonDblClk(WPARAM *, LPARAM *lParam) {
  // Cleared so that a third quick press begins a new click and isn't taken for another double
  // click.
  clickDeadline = 0;
  int lineIndex = -1;
  const int part = HitTest(PointOf(*lParam), &lineIndex);
  if (part) Notify(NM_DBLCLK, part, lineIndex);
  SetResult(0);
}

void CSTBpriv::OnMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  // Equal lower and upper limits pin the window's height to the measured bar height while its
  // width stays free.
  info->ptMinTrackSize.y = barHeight;
  info->ptMaxTrackSize.y = barHeight;
}

// The font from WM_SETFONT remains the sender's, so the ownership bit is cleared and the bar won't
// delete it. Our own previous font is deleted first.
void CSTBpriv::OnSetFont(WPARAM *wParam, LPARAM *) {
  if ((state & kFontOwned) && font) DeleteObject(font);
  state &= ~kFontOwned;
  font = reinterpret_cast<HFONT>(*wParam);
  MeasureFont();
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void CSTBpriv::TakeOwnedFont(HFONT given) {
  // A null font is ignored, so a failed CreateFontIndirectW in CStatusBar::Create leaves the
  // present font in use.
  if (!given) return;
  if ((state & kFontOwned) && font && font != given) DeleteObject(font);
  font = given;
  state |= kFontOwned;
  if (hwnd) {
    MeasureFont();
    InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// ---- painting ----

namespace {
// Fills a rectangle, so the right and bottom edges are exclusive: a line one pixel wide needs
// `right` to be `left` + 1.
void Line(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void DrawSizeGrip(HDC dc, const RECT &grip, COLORREF light, COLORREF dark) {
  // Sizes the dots from the grip: a side of 16 gives 4 / 3 = 1, so dots of 2 pixels set 4 apart; a
  // side of 24 gives 6 / 3 = 2, so dots of 4 set 7 apart. The inner max keeps the unit at 1 or
  // more.
  int d = std::max(3, std::min((grip.right - grip.left) / 4, (grip.bottom - grip.top) / 4)) / 3;
  const int e = 3 * d + 1;
  // The light dots are drawn first and the dark ones over them, one pixel up and to the left,
  // which leaves a light edge at the lower right. Rows of 3, 2 and 1 dots form the triangle in the
  // corner.
  for (int pass = 0; pass < 2; ++pass) {
    const COLORREF colour = pass ? dark : light;
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    const int shift = pass ? -1 : 0;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3 - row; ++column) {
        const int right = grip.right - column * e + shift, bottom = grip.bottom - row * e + shift;
        Ellipse(dc, right - 2 * d, bottom - 2 * d, right, bottom);
      }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
}
}  // namespace

void CSTBpriv::OnEraseBkgnd(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  // Tells Windows that the background is done, so it doesn't erase it again.
  SetResult(1);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const bool pages = names.size() >= 2;
  // The frame surrounds the text area, widened on each side by the insets; the strip to its left
  // holds the button and the page name.
  RECT frame{client.left + margins.left + PageNameWidth(currentPage) + 3 * margins.left - insets.left +
                 (pages ? (pageButton.right - pageButton.left) + margins.left : 0),
             client.top + margins.top - insets.top, client.right - margins.right + insets.right,
             client.bottom - margins.bottom + insets.bottom};
  const bool gripShown = (state & kGripShown) != 0;
  // Three styles are possible: one flat colour when both colours are equal, the host's drawing
  // interface when there is one, and otherwise gradients with hand-drawn edges. Equal colours win
  // even over the host's interface.
  if (light == dark) {
    HBRUSH brush = CreateSolidBrush(light);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (gripShown) DrawSizeGrip(dc, grip, ShadeColor(light, 20), ShadeColor(dark, -20));
  } else if (drawFrame) {
    DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
    drawFrame->BeginDraw(&context);
    RECT left{client.left, client.top, frame.left, client.bottom};
    drawFrame->DrawBorder(&left, 0, 0x0800);
    drawFrame->DrawBorder(&frame, 6, 0x080F);
    if (gripShown) drawFrame->DrawControl(&grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP | DFCS_TRANSPARENT);
    drawFrame->EndDraw();
  } else {
    RECT left{client.left, client.top, frame.left, client.bottom};
    FillVerticalGradientRect(dc, &left, &left, light, dark);
    const COLORREF d = ShadeColor(dark, -20), l = ShadeColor(light, 20);
    Line(dc, frame.left, frame.top, frame.left + 1, frame.bottom, d);
    Line(dc, frame.left, frame.top, frame.right, frame.top + 1, d);
    Line(dc, frame.left, frame.bottom - 1, frame.right, frame.bottom, l);
    Line(dc, frame.left + 1, frame.top + 1, frame.right, frame.top + 2, l);
    Line(dc, frame.left + 1, frame.bottom - 2, frame.right, frame.bottom - 1, d);
    // Lies inside the edge lines drawn above, so the gradient doesn't paint over them.
    RECT rest{frame.left + 1, frame.top + 2, frame.right, frame.bottom - 2};
    FillVerticalGradientRect(dc, &rest, &rest, light, dark);
    if (gripShown) DrawSizeGrip(dc, grip, l, d);
  }
  if (pages) DrawRoundButton(dc, &pageButton, 0x14001);
}

// Draws one bar of two pixels for each value, scaled to the range known so far. With a range of 0
// to 100 and a height of 20, a value of 50 gives a bar of 10.
void CSTBpriv::DrawGraph(HDC dc, const RECT &area) {
  if (!ShownGraph(currentPage)) return;
  STATUS_GRAPH &graph = graphs[size_t(currentPage)];
  const int range = graph.maximum - graph.minimum;
  if (graph.minimum == 0 && graph.maximum == 0) return;
  const int count = int(graph.values.size());
  RECT box{area.right - insets.right - 2 * count, area.top + insets.top, area.right - insets.right,
           area.bottom - insets.bottom};
  const int height = box.bottom - box.top;
  if (height > 0 && range > 0) {
    // A negative minimum lifts the zero line: a range of -50 to 50 at a height of 20 puts it 10
    // above the bottom, and a value of -25 hangs 5 below it.
    const int zero = graph.minimum < 0 ? box.bottom - MulDiv(-graph.minimum, height, range) : box.bottom;
    HBRUSH brush = CreateSolidBrush(0x805050);
    for (int i = 0; i < count; ++i) {
      const int length = MulDiv(graph.values[size_t(i)], height, range);
      const int x = box.left + 2 * i;
      RECT bar{x, length > 0 ? zero - length : zero, x + 2, length > 0 ? zero : zero - length};
      RECT cut{};
      // Values beyond the present range would give bars taller than the box, so each bar is cut to
      // it.
      if (IntersectRect(&cut, &bar, &box)) FillRect(dc, &cut, brush);
    }
    DeleteObject(brush);
  }
  // Values outside the range widen it for the next painting.
  for (const int32_t value : graph.values) {
    graph.minimum = std::min(graph.minimum, int(value));
    graph.maximum = std::max(graph.maximum, int(value));
  }
}

void CSTBpriv::OnPaint(WPARAM *, LPARAM *) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc || !IsPage(currentPage)) {
    // EndPaint is needed on this path too; it marks the window as painted, and without it WM_PAINT
    // would keep coming.
    EndPaint(hwnd, &paint);
    return;
  }
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, textColor);
  RECT area{};
  GetClientRect(hwnd, &area);
  area.right -= grip.right - grip.left;
  if (names.size() >= 2) area.left += (pageButton.right - pageButton.left) + margins.left;
  if (const int cut = GraphCut()) {
    // Gets the area before the margins are taken off, since DrawGraph applies the insets itself;
    // its width is then removed so that the text ends before it.
    DrawGraph(dc, area);
    area.right -= cut;
  }
  area.left += margins.left;
  area.top += margins.top;
  area.right -= margins.right;
  area.bottom -= margins.bottom;
  const std::u16string &name = names[size_t(currentPage)];
  const int y = (area.top + area.bottom - textHeight) / 2;
  TextOutW(dc, area.left, y, name.c_str(), int(name.size()));
  int x = area.left + PageNameWidth(currentPage) + 2 * margins.left;
  if (icon) {
    const int side = area.bottom - area.top;
    DrawIconEx(dc, x, area.top, icon, side, side, 0, nullptr, DI_NORMAL | DI_COMPAT);
    x += side + margins.left;
  }
  RECT clip{x, area.top, area.right, area.bottom};
  // The clip keeps scrolled text off the page name, icon and graph. It is saved and restored as a
  // whole so that it ends with the text.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  if (currentPage < int(lineMode.size()) && (lineMode[size_t(currentPage)] & 1)) {
    int boxX = x - scrollOffset + 2;
    for (const std::u16string &text : Lines()) {
      const int width = std::max(0, TextWidth(hwnd, font, text));
      RECT box{boxX, area.top, boxX + width + 12, area.bottom};
      if (drawFrame) {
        DRAW_CONTEXT context{DRAWCTX_DC, dc, {}, {0, 0}};
        drawFrame->BeginDraw(&context);
        drawFrame->DrawBorder(&box, 2, 0x805);
        drawFrame->EndDraw();
      } else {
        FillVerticalGradientRect(dc, &box, &box, dark, light);
        Line(dc, box.left, box.top, box.left + 1, box.bottom, ShadeColor(dark, -20));
        Line(dc, box.right - 1, box.top, box.right, box.bottom, ShadeColor(light, 20));
      }
      // The 12 extra pixels of a box's width are split evenly, 6 on each side of the text.
      TextOutW(dc, boxX + 6, area.top + 2, text.c_str(), int(text.size()));
      boxX += width + 16;
    }
  } else {
    TextOutW(dc, x - scrollOffset, y, shown.c_str(), int(shown.size()));
  }
  RestoreDC(dc, saved);
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &paint);
}

// ---- the status bar ----

CStatusBar::CStatusBar(const WCHAR *pageName) : window(new CSTBpriv) {
  window->names.push_back(pageName ? pageName : u"Status");
  window->texts.push_back(u"");
  window->pageFlags.assign(1, 0);
  window->lineMode.assign(1, 0);
  window->nameWidths.assign(1, 10);
}

// Deleting the window object also destroys its window, through the CSTBpriv destructor.
CStatusBar::~CStatusBar() { delete window; }

// Needed after any change to the names: their number and widths decide where the text begins, and
// so whether it still fits.
void CStatusBar::Relayout() {
  window->MeasureNames();
  if (window->GetHwnd()) {
    window->UpdateMarquee();
    InvalidateRect(window->GetHwnd(), nullptr, TRUE);
  }
}

// May be called again: the interface, parent, page name and font are renewed, but an existing
// window is kept. Returns whether there is a window at the end.
bool CStatusBar::Create(IUnknown *host, HWND parent, const WCHAR *mainPageName) {
  RECT client{};
  GetClientRect(parent, &client);
  // The reference from an earlier call is released before QueryInterface overwrites the pointer.
  if (window->drawFrame) window->drawFrame->Release();
  window->drawFrame = nullptr;
  if (host) host->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&window->drawFrame));
  window->parent = parent;
  window->flashDuration = GetFlashDuration();
  const std::u16string name = mainPageName ? mainPageName : u"Status";
  CSTBpriv &w = *window;
  if (!w.IsPage(w.mainPage)) {
    w.names.push_back(name);
    w.texts.push_back(u"");
    w.mainPage = int(w.names.size()) - 1;
  } else if (w.names[size_t(w.mainPage)] != name) {
    w.names[size_t(w.mainPage)] = name;
  }
  if (w.pageFlags.size() < w.names.size()) w.pageFlags.resize(w.names.size(), 0);
  if (w.lineMode.size() < w.names.size()) w.lineMode.resize(w.names.size(), 0);
  // The status font of the host's frame-drawing service.
  IDrawFrame *service = nullptr;
  if (host && SUCCEEDED(QueryHostDependsInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&service))) &&
      service) {
    LOGFONTW logFont{};
    const DWORD key = 3;
    if (service->GetFrameMetrics(DFM_DIALOGFONT, &key, &logFont, sizeof(logFont)) == S_OK)
      w.TakeOwnedFont(CreateFontIndirectW(&logFont));
    service->Release();
  }
  if (!w.GetHwnd()) {
    w.Create(WS_CHILD | WS_VISIBLE, parent, WS_EX_LEFT, u"", client.left, client.bottom - w.barHeight,
             client.right - client.left, w.barHeight, 0, nullptr);
    if (w.GetHwnd()) {
      // Placed again at the height measured while it was made.
      MoveWindow(w.GetHwnd(), client.left, client.bottom - w.barHeight, client.right - client.left, w.barHeight, TRUE);
    }
  }
  return w.GetHwnd() != nullptr;
}

int CStatusBar::AddPage(int position, const WCHAR *name) {
  CSTBpriv &w = *window;
  const std::u16string text = name ? name : u"";
  // Names are unique here: adding one that exists changes nothing and returns its index.
  for (size_t i = 0; i < w.names.size(); ++i)
    if (w.names[i] == text) return int(i);
  // An out-of-range position is moved to the nearest end: with 3 pages, 9 becomes 3 and the page
  // is appended.
  const int at = std::clamp(position, 0, int(w.names.size()));
  w.names.insert(w.names.begin() + at, text);
  w.texts.insert(w.texts.begin() + at, u"");
  if (w.pageFlags.size() < w.names.size()) w.pageFlags.resize(w.names.size(), 0);
  if (w.lineMode.size() < w.names.size()) w.lineMode.resize(w.names.size(), 0);
  // Inserting at or before the main page pushes it one place on, so its index has to follow.
  if (at <= w.mainPage) ++w.mainPage;
  Relayout();
  return at;
}

int CStatusBar::RemovePage(const WCHAR *name) {
  CSTBpriv &w = *window;
  const std::u16string text = name ? name : u"";
  for (size_t i = 0; i < w.names.size(); ++i) {
    if (w.names[i] != text) continue;
    w.names.erase(w.names.begin() + long(i));
    w.texts.erase(w.texts.begin() + long(i));
    // Keeps the index within the list when the last page was current; with no pages left it is 0,
    // which IsPage has to reject for later calls.
    if (w.currentPage >= int(w.names.size())) w.currentPage = std::max(0, int(w.names.size()) - 1);
    Relayout();
    // One more than the index, so that 0 is free to mean that no page has this name.
    return int(i) + 1;
  }
  return 0;
}

int CStatusBar::SelectPage(int index) {
  window->SelectPage(index);
  return 1;
}

int CStatusBar::SetText(int index, const WCHAR *text, int kind, DWORD flags) {
  // Read anew on each call, before the window's SetText adds it to the present tick to get the end
  // time.
  window->flashDuration = GetFlashDuration();
  return window->SetText(index, text, kind, flags);
}

int CStatusBar::SetLine(int index, int line, const WCHAR *text, int kind, DWORD flags) {
  window->flashDuration = GetFlashDuration();
  return window->SetLine(index, line, text, kind, flags);
}

int CStatusBar::SetTextItem(int index, int item, const WCHAR *text, int kind, DWORD flags) {
  return SetLine(index, item, text, kind, flags);
}

int CStatusBar::SetPageName(int index, const WCHAR *name) {
  if (index < 0) return -1;
  CSTBpriv &w = *window;
  const std::u16string text = name ? name : u"";
  // An index past the end adds a page rather than failing, and the index returned is the real one:
  // 10 with 3 pages gives 3.
  if (index >= int(w.names.size())) {
    w.names.push_back(text);
    w.texts.push_back(u"");
    index = int(w.names.size()) - 1;
    if (w.pageFlags.size() < w.names.size()) w.pageFlags.resize(w.names.size(), 0);
    if (w.lineMode.size() < w.names.size()) w.lineMode.resize(w.names.size(), 0);
  } else {
    w.names[size_t(index)] = text;
  }
  Relayout();
  return index;
}

void CStatusBar::SetColors(COLORREF top, COLORREF bottom) {
  window->light = top;
  window->dark = bottom;
  if (GetHwnd()) InvalidateRect(GetHwnd(), nullptr, TRUE);
}

void CStatusBar::SetTextColor(COLORREF colour) {
  window->textColor = colour;
  if (GetHwnd()) InvalidateRect(GetHwnd(), nullptr, TRUE);
}

void CStatusBar::SetFont(HFONT font, bool owned) {
  CSTBpriv &w = *window;
  // An owned font is deleted when it is replaced, but not when the same handle is passed again, as
  // it stays in use.
  if ((w.state & 4) && w.font && w.font != font) DeleteObject(w.font);
  w.font = font;
  if (owned)
    w.state |= 4;
  else
    w.state &= ~DWORD(4);
  if (w.GetHwnd()) {
    w.MeasureFont();
    // A copy is needed because ShowText assigns to `shown`, and the pointer passed would otherwise
    // point into the string being changed. Showing it again measures the text with the new font.
    const std::u16string text = w.shown;
    w.ShowText(text.c_str());
    InvalidateRect(w.GetHwnd(), nullptr, TRUE);
  }
}
