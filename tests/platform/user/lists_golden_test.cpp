// The classic look of a list box, a scroll bar and an opened drop-down list, compared with golden
// images in tests/data/user/ (QV_UPDATE_GOLDEN=1 rewrites them).
#include <cstdlib>
#include <gtest/gtest.h>

#include "gdi/surface_dc.h"
#include "recorder.h"
#include "golden.h"

using namespace usertest;

namespace {

using usertest::ExpectMatchesGolden;

HWND Child(HWND parent, LPCWSTR cls, DWORD style, RECT r, int id) {
  return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// The classic scroll bar track, whatever the default answer of the window system.
LRESULT ScrollBarColour(HWND, UINT m, WPARAM, LPARAM, bool *handled) {
  if (m != WM_CTLCOLORSCROLLBAR) return 0;
  *handled = true;
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
}

TEST(ListsGolden, ListBoxScrollBarAndOpenedCombo) {
  qvtest::ui::UseTestClock();
  SetTap(ScrollBarColour);
  HWND top = MakeTop(WS_POPUP | WS_VISIBLE | WS_BORDER, {100, 100, 340, 300});
  HWND list = Child(top, u"ListBox", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS, {8, 8, 128, 120}, 1);
  for (const char16_t *s : {u"Source\tde", u"Target\tfr", u"Glossary", u"Memory", u"Rules", u"Spelling", u"Terms",
                            u"Numbers", u"Tags"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  SetFocus(list);
  HWND bar = Child(top, u"ScrollBar", SBS_HORZ, {8, 150, 128, 167}, 2);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 25, 40, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  HWND combo = Child(top, u"ComboBox", CBS_DROPDOWNLIST, {140, 8, 230, 120}, 3);
  for (const char16_t *s : {u"Error", u"Warning", u"Hint"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  qvtest::ui::Pump();

  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  RECT whole, dropped;
  GetWindowRect(top, &whole);
  GetWindowRect(info.hwndList, &dropped);
  int width = whole.right - whole.left, height = whole.bottom - whole.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bits);
  ASSERT_TRUE(PrintWindow(top, dc, 0));
  // The opened list is a window of its own above the dialog: draw it where it shows.
  SetViewportOrgEx(dc, dropped.left - whole.left, dropped.top - whole.top, nullptr);
  ASSERT_TRUE(PrintWindow(info.hwndList, dc, 0));
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, old);
  DeleteDC(dc);
  ExpectMatchesGolden(bits, "lists");
  DeleteObject(bits);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(top);
  SetTap(nullptr);
}

}  // namespace
