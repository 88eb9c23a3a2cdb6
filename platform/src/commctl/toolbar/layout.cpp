// Toolbar geometry: button sizes from the bitmap size and texts, rows and wrapping, hit tests,
// placement at the parent's edge, and one tooltip tool per button.
#include <algorithm>

#include "commctl/toolbar/toolbar.h"

namespace qv::commctl::toolbar {
namespace {

// A DC of the toolbar with its font selected, for measuring texts.
class MeasureDC {
 public:
  MeasureDC(HWND h, const State &s) : h_(h), dc_(GetDC(h)) {
    old_ = SelectObject(dc_, user::controls::DrawFont(s.font));
  }
  ~MeasureDC() {
    SelectObject(dc_, old_);
    ReleaseDC(h_, dc_);
  }
  // A copy would release the same DC a second time.
  MeasureDC(const MeasureDC &) = delete;
  MeasureDC &operator=(const MeasureDC &) = delete;
  // DT_CALCRECT measures without drawing. The prefix choice must match the one used in painting,
  // or an ampersand would add width without being shown.
  SIZE Text(const std::u16string &text, bool prefix) const {
    RECT r{0, 0, 0, 0};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r,
              DT_SINGLELINE | DT_CALCRECT | (prefix ? 0 : DT_NOPREFIX));
    return {r.right - r.left, r.bottom - r.top};
  }
  int LineHeight() const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    return tm.tmHeight;
  }

 private:
  HWND h_;
  HDC dc_;
  HGDIOBJ old_;
};

bool ListStyle(HWND h) { return StyleOf(h) & TBSTYLE_LIST; }

// Leaves room for the two pixel divider line that painting draws at the top.
int TopOf(HWND h) { return (StyleOf(h) & CCS_NODIVIDER) ? 0 : 2; }

// The width of one button: separators their own, autosized and sized buttons theirs, the
// others the common width; a drop-down arrow part comes on top.
int WidthOf(HWND h, const State &s, const Button &b, SIZE common, const MeasureDC &m) {
  // A separator has no picture, so its image field holds its width instead.
  if (IsSeparator(b)) return b.image > 0 ? b.image : kSeparatorWidth;
  int width = common.cx;
  if (b.width > 0) {
    // A width set on the button wins over autosizing, and the arrow below is still added to it.
    width = b.width;
  } else if (b.style & BTNS_AUTOSIZE) {
    int textWidth = ShowsText(h, s, b) ? m.Text(TextOf(s, b), !(b.style & BTNS_NOPREFIX)).cx : 0;
    // With a 16 pixel bitmap, padding 7 and a text of 30 pixels, list style gives 16 + 7 + 34 =
    // 57; text below the image gives the larger of 23 and 38.
    if (ListStyle(h)) width = s.bitmap.cx + s.padding.cx + (textWidth ? textWidth + 4 : 0);
    else width = std::max<int>(s.bitmap.cx + s.padding.cx, textWidth + 8);
  }
  if (HasArrowPart(h, s, b) || (b.style & BTNS_WHOLEDROPDOWN)) width += kArrowWidth;
  return width;
}

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool Visible(const Button &b) { return !(b.state & TBSTATE_HIDDEN); }
bool IsSeparator(const Button &b) { return b.style & BTNS_SEP; }

// A button's own text goes before the shared string, and a string index outside the list gives an
// empty text.
std::u16string TextOf(const State &s, const Button &b) {
  if (b.ownText) return b.text;
  if (b.string >= 0 && static_cast<size_t>(b.string) < s.strings.size()) return s.strings[size_t(b.string)];
  return {};
}

bool ShowsText(HWND h, const State &s, const Button &b) {
  // A limit of 0 text rows hides the texts of all buttons.
  if (s.textRows <= 0 || IsSeparator(b) || TextOf(s, b).empty()) return false;
  if (ListStyle(h) && (s.exStyle & TBSTYLE_EX_MIXEDBUTTONS)) return b.style & BTNS_SHOWTEXT;
  return true;
}

bool HasArrowPart(HWND h, const State &s, const Button &b) {
  (void)h;
  // A whole drop-down shows an arrow too, but not as a separate part with its own edges and hit
  // area, so it answers false.
  return (b.style & BTNS_DROPDOWN) && (s.exStyle & TBSTYLE_EX_DRAWDDARROWS) && !(b.style & BTNS_WHOLEDROPDOWN);
}

// When several buttons share a command, the first one is found.
int IndexOfCommand(const State &s, int command) {
  for (size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].command == command) return static_cast<int>(i);
  return -1;
}

// The common size that buttons without a width of their own share. Hidden buttons count too, so
// showing one later leaves the size as it is; autosized ones are left out because WidthOf measures
// them singly.
SIZE ButtonSize(HWND h, const State &s) {
  SIZE size{s.bitmap.cx + s.padding.cx, s.bitmap.cy + s.padding.cy};
  MeasureDC m(h, s);
  int widest = 0;
  bool anyText = false;
  for (const Button &b : s.buttons) {
    if (!ShowsText(h, s, b) || (b.style & BTNS_AUTOSIZE)) continue;
    anyText = true;
    widest = std::max<int>(widest, m.Text(TextOf(s, b), !(b.style & BTNS_NOPREFIX)).cx);
  }
  // Beside the image the text adds width; below it, it adds height for each allowed row.
  if (anyText && ListStyle(h)) {
    size.cx += widest + 4;
    size.cy = std::max<int>(size.cy, m.LineHeight() + s.padding.cy);
  } else if (anyText) {
    size.cx = std::max<int>(size.cx, widest + 8);
    size.cy += m.LineHeight() * s.textRows;
  }
  // A given size never cuts the image and text: it can only widen the buttons.
  size.cx = std::max(size.cx, s.given.cx);
  size.cy = std::max(size.cy, s.given.cy);
  // The maximum is applied last and so wins over the texts, the given size and the minimum: 80
  // with a maximum of 60 gives 60. A limit of 0 means none.
  if (s.minWidth > 0) size.cx = std::max(size.cx, static_cast<LONG>(s.minWidth));
  if (s.maxWidth > 0) size.cx = std::min(size.cx, static_cast<LONG>(s.maxWidth));
  return size;
}

// Fills in the rectangles and the row count that painting, hit tests, tips and AutoSize read, so
// it must run after a change to anything that affects a size.
void Layout(HWND h, State &s) {
  SIZE common = ButtonSize(h, s);
  MeasureDC m(h, s);
  RECT client;
  GetClientRect(h, &client);
  bool wrap = StyleOf(h) & TBSTYLE_WRAPABLE;
  int x = s.indent, y = TopOf(h);
  s.rows = s.buttons.empty() ? 0 : 1;
  for (Button &b : s.buttons) {
    if (!Visible(b)) {
      // An empty rectangle keeps a stale position from being repainted or hit.
      b.rect = {};
      continue;
    }
    int width = WidthOf(h, s, b, common, m);
    // In a client 100 wide, a third button of 40 would end at 120 and moves to the next row. The
    // test against the indent keeps a button wider than the client from leaving an empty row
    // before it.
    if (wrap && x > s.indent && x + width > client.right && !IsSeparator(b)) {
      x = s.indent, y += common.cy;
      ++s.rows;
    }
    b.rect = {x, y, x + width, y + common.cy};
    x += width;
    // This state ends the row after the button even without TBSTYLE_WRAPABLE.
    if (b.state & TBSTATE_WRAP) {
      x = s.indent, y += common.cy;
      ++s.rows;
    }
  }
}

SIZE MaxSize(const State &s) {
  SIZE size{0, 0};
  for (const Button &b : s.buttons) {
    if (!Visible(b)) continue;
    // Right and bottom edges count from the client's corner, so the indent and the divider are
    // included.
    size.cx = std::max(size.cx, b.rect.right);
    size.cy = std::max(size.cy, b.rect.bottom);
  }
  return size;
}

// Disabled buttons are found as well; the callers test for that themselves.
int ButtonAt(const State &s, POINT p) {
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    const Button &b = s.buttons[i];
    if (Visible(b) && !IsSeparator(b) && PtInRect(&b.rect, p)) return static_cast<int>(i);
  }
  return -1;
}

bool OnArrow(HWND h, const State &s, int index, POINT p) {
  if (index < 0) return false;
  const Button &b = s.buttons[size_t(index)];
  // Only x is compared, so the point must already be known to lie on the button, as it is after
  // ButtonAt.
  return HasArrowPart(h, s, b) && p.x >= b.rect.right - kArrowWidth;
}

void AutoSize(HWND h, State &s) {
  DWORD style = StyleOf(h);
  HWND parent = GetParent(h);
  if ((style & CCS_NORESIZE) || !parent) return;
  // Sets s.rows, from which the height below is computed.
  Layout(h, s);
  RECT pr, mine;
  GetClientRect(parent, &pr);
  GetWindowRect(h, &mine);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&mine), 2);
  int rows = std::max(1, s.rows);
  // Two rows of 22 under a divider make 2 + 44 + 2 = 48, which AdjustWindowRectEx then grows by
  // the window's borders.
  int height = TopOf(h) + rows * ButtonSize(h, s).cy + 2;
  RECT frame{0, 0, 0, height};
  AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)));
  height = frame.bottom - frame.top;
  // Without alignment to the parent only the height changes; position and width stay.
  if (style & CCS_NOPARENTALIGN) {
    SetWindowPos(h, nullptr, 0, 0, mine.right - mine.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // CCS_BOTTOM has both low bits set, so the bits are compared as a whole and not merely tested.
  int y = (style & 3) == CCS_BOTTOM ? pr.bottom - height : pr.top;
  SetWindowPos(h, nullptr, pr.left, y, pr.right - pr.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Brings the tooltip's tools in line with the buttons, keyed by command. The rectangles must
// already be laid out, and separators and hidden buttons get no tool.
void SyncTips(HWND h, State &s) {
  if (!s.tips || !IsWindow(s.tips)) return;
  std::vector<UINT_PTR> wanted;
  for (const Button &b : s.buttons) {
    if (!Visible(b) || IsSeparator(b)) continue;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = h;
    ti.uId = static_cast<UINT_PTR>(b.command);
    ti.rect = b.rect;
    // The text is asked for when the tip is about to show, which leads to TipText.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    wanted.push_back(ti.uId);
    // A copy, because the query writes into the structure it is given and ti is needed unchanged
    // below.
    TTTOOLINFOW probe = ti;
    if (SendMessageW(s.tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&probe)))
      SendMessageW(s.tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    else
      SendMessageW(s.tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  // Tools of buttons that went away, counted backwards as deleting shifts the rest.
  int count = static_cast<int>(SendMessageW(s.tips, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = count - 1; i >= 0; --i) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    if (!SendMessageW(s.tips, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti))) continue;
    // Tools of other windows stay, as a tooltip set from outside may serve them too.
    if (ti.hwnd == h && std::find(wanted.begin(), wanted.end(), ti.uId) == wanted.end())
      SendMessageW(s.tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// The layout goes first because the tips copy its rectangles.
void Relayout(HWND h, State &s) {
  Layout(h, s);
  SyncTips(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

void InvalidateButton(HWND h, const State &s, int index) {
  // Callers may pass -1, such as for no hot button or a command no longer found.
  if (index < 0 || index >= static_cast<int>(s.buttons.size())) return;
  InvalidateRect(h, &s.buttons[size_t(index)].rect, TRUE);
}

}  // namespace qv::commctl::toolbar
