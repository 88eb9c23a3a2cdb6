// Input from the X server: pointer buttons and wheel, keys as virtual keys, text through the
// input method as WM_CHAR (non-ASCII and beyond the BMP), leaving the windows.
#include "xserver.h"

#include <X11/keysym.h>

#include "user/backend/x11.h"

namespace qvtest::x11 {
namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> gSeen;
bool gTracking = false;

LRESULT CALLBACK Recorder(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_MOUSEWHEEL:
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_MOUSELEAVE:
      gSeen.push_back({m, w, l});
      break;
    case WM_MOUSEMOVE: {
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
      TrackMouseEvent(&t);
      gTracking = true;
      break;
    }
  }
  return DefWindowProcW(h, m, w, l);
}

HWND MakeWindow() {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Recorder;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = u"X11Input";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  // Client area at (108, 131) on the screen: 8 of frame and 31 of frame and caption.
  HWND h = CreateWindowExW(0, u"X11Input", u"Input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
  UpdateWindow(h);
  SetFocus(h);
  gSeen.clear();
  return h;
}

bool Has(UINT message, WPARAM wParam) {
  return std::any_of(gSeen.begin(), gSeen.end(), [&](const Seen &s) { return s.message == message && s.wParam == wParam; });
}

std::u16string Chars() {
  std::u16string text;
  for (const Seen &s : gSeen)
    if (s.message == WM_CHAR) text += static_cast<char16_t>(s.wParam);
  return text;
}

using Input = XServerTest;

TEST_F(Input, ClicksReachTheWindowAtTheirClientPoint) {
  HWND h = MakeWindow();
  Settle();
  MovePointer(108 + 30, 131 + 40);
  Click(Button1);
  ASSERT_TRUE(PumpUntil([] { return Has(WM_LBUTTONUP, 0); }));
  auto down = std::find_if(gSeen.begin(), gSeen.end(), [](const Seen &s) { return s.message == WM_LBUTTONDOWN; });
  ASSERT_NE(down, gSeen.end());
  EXPECT_EQ(GET_X_LPARAM(down->lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(down->lParam), 40);
  Click(Button1);  // soon after, at the same place: a double click
  EXPECT_TRUE(PumpUntil([] { return Has(WM_LBUTTONDBLCLK, MK_LBUTTON); }));
  Click(Button5);
  ASSERT_TRUE(PumpUntil([] {
    return std::any_of(gSeen.begin(), gSeen.end(), [](const Seen &s) { return s.message == WM_MOUSEWHEEL; });
  }));
  auto wheel = std::find_if(gSeen.begin(), gSeen.end(), [](const Seen &s) { return s.message == WM_MOUSEWHEEL; });
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -WHEEL_DELTA);
  DestroyWindow(h);
}

TEST_F(Input, PointerLeavingTheWindowsIsAMouseLeave) {
  HWND h = MakeWindow();
  Settle();
  gTracking = false;
  MovePointer(200, 200);
  ASSERT_TRUE(PumpUntil([] { return gTracking; }));
  MovePointer(1500, 900);
  EXPECT_TRUE(PumpUntil([] { return Has(WM_MOUSELEAVE, 0); }));
  DestroyWindow(h);
}

// Outside every window of ours the pointer belongs to the root (or another program) unless
// the capture grabs it: a click there reaches the capturing window only while it holds it.
TEST_F(Input, CaptureTakesClicksOutsideTheProgramsWindows) {
  HWND h = MakeWindow();
  Settle();
  SetCapture(h);
  Settle();
  MovePointer(1500, 900);
  Click(Button1);
  ASSERT_TRUE(PumpUntil([] { return Has(WM_LBUTTONUP, 0); }));
  auto down = std::find_if(gSeen.begin(), gSeen.end(), [](const Seen &s) { return s.message == WM_LBUTTONDOWN; });
  ASSERT_NE(down, gSeen.end());
  EXPECT_EQ(GET_X_LPARAM(down->lParam), 1500 - 108);
  EXPECT_EQ(GET_Y_LPARAM(down->lParam), 900 - 131);

  ReleaseCapture();
  Settle();
  gSeen.clear();
  gTracking = false;
  Click(Button1);
  MovePointer(200, 200);  // back over the window: its motion is seen, the click outside was not
  ASSERT_TRUE(PumpUntil([] { return gTracking; }));
  Settle();
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(Has(WM_LBUTTONUP, 0));
  DestroyWindow(h);
}

TEST_F(Input, KeysComeAsVirtualKeysAndTheirTextAsCharacters) {
  HWND h = MakeWindow();
  Settle();
  MovePointer(200, 200);
  Key(XK_a);
  Key(XK_a, true);
  Key(XK_Return);
  Key(XK_eacute);           // not on the keyboard: mapped on a free key by the test
  Key(0x1000000 + 0x1F600);  // U+1F600 as a Unicode keysym: a surrogate pair
  Key(XK_Left);
  ASSERT_TRUE(PumpUntil([] { return Has(WM_KEYUP, VK_LEFT); }));
  EXPECT_TRUE(Has(WM_KEYDOWN, 'A'));
  EXPECT_TRUE(Has(WM_KEYDOWN, VK_SHIFT));
  EXPECT_TRUE(Has(WM_KEYDOWN, VK_RETURN));
  EXPECT_TRUE(Has(WM_KEYDOWN, VK_LEFT));
  EXPECT_EQ(Chars(), u"aA\r\u00E9\U0001F600");
  DestroyWindow(h);
}

// An input method that can show the composition at the caret is asked to; one offering
// only its own window or nothing gets that; an unknown set of styles gets none.
TEST(InputStyle, OverTheSpotWhereOffered) {
  using namespace qv::user::backend;
  const unsigned long local[] = {kStylePreeditNone | kStyleStatusNone, kStylePreeditNothing | kStyleStatusNothing};
  const unsigned long full[] = {0x0002 | 0x0200, kStylePreeditPosition | kStyleStatusNothing,
                                kStylePreeditNothing | kStyleStatusNothing};
  const unsigned long odd[] = {0x0002 | 0x0200};
  EXPECT_EQ(ChooseInputStyle(local, 2), kStylePreeditNothing | kStyleStatusNothing);
  EXPECT_EQ(ChooseInputStyle(full, 3), kStylePreeditPosition | kStyleStatusNothing);
  EXPECT_EQ(ChooseInputStyle(odd, 1), 0u);
}

}  // namespace
}  // namespace qvtest::x11
