// Windows on an X server: placement and pixels, properties for the window manager, closing.
#include "xserver.h"

#include <thread>

#include "gdi/surface_dc.h"
#include "support/test_env.h"
#include <win32/qvtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace qvtest::x11 {
namespace {

// Shared by all windows of the class and never emptied on its own, so a test clears it before it
// waits for a message.
std::vector<UINT> gSeen;

// WM_CLOSE is noted first and then still handled by DefWindowProcW, which destroys the window.
LRESULT CALLBACK Recorder(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CLOSE) gSeen.push_back(m);
  return DefWindowProcW(h, m, w, l);
}

// The class is registered once per process, as a second registration of the same name would fail;
// later calls only check the first result. ASSERT_TRUE needs a function returning void, so this is
// kept apart from MakeTop.
void RegisterRecorder() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Recorder;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = u"X11TestTop";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

// The rectangle holds screen edges, not a size: {120, 80, 520, 380} makes a window 400 wide and
// 300 high, frame included.
HWND MakeTop(const char16_t *title, DWORD style, RECT r, HWND owner = nullptr) {
  RegisterRecorder();
  return CreateWindowExW(0, u"X11TestTop", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner,
                         nullptr, nullptr, nullptr);
}

using Windows = XServerTest;

// Presenting through MIT-SHM and through XPutImage.
class Presenting : public XServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The test parameter chooses the way of presenting: true runs as "SharedMemory", false as
  // "PutImage".
  bool SharedMemory() const override { return GetParam(); }

  // Pixels of the X window that differ from the captured PNG.
  int DifferingPixels(::Window id, const std::string &png, int width, int height) {
    // Settled first, so that the image read below is not taken before the last painting has
    // arrived.
    Settle();
    HBITMAP expected = qv::gdi::ReadPng(png);
    DIBSECTION dib{};
    // -1 means that nothing could be compared. It is no possible count, so a caller expecting 0
    // fails instead of passing by accident.
    if (!expected || !GetObjectW(expected, sizeof dib, &dib)) return -1;
    XImage *image = XGetImage(client_, id, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    int differing = image ? 0 : -1;
    for (int row = 0; image && row < height; ++row) {
      // Rows are bmWidthBytes apart and read as 32-bit pixels from the top. Only the low 24 bits
      // are compared, since the top byte carries no colour.
      auto *want = reinterpret_cast<const uint32_t *>(static_cast<const BYTE *>(dib.dsBm.bmBits) + row * dib.dsBm.bmWidthBytes);
      for (int col = 0; col < width; ++col)
        if ((XGetPixel(image, col, row) & 0xFFFFFF) != (want[col] & 0xFFFFFF)) ++differing;
    }
    if (image) XDestroyImage(image);
    DeleteObject(expected);
    return differing;
  }
};
INSTANTIATE_TEST_SUITE_P(Both, Presenting, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "SharedMemory" : "PutImage"; });

TEST_P(Presenting, ShownWindowMatchesItsCaptureOnTheServer) {
  HWND top = MakeTop(u"Pixels", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {120, 80, 520, 380});
  ASSERT_TRUE(top);
  CreateWindowExW(0, u"Button", u"&Check me", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 20, 150, 24, top, nullptr,
                  nullptr, nullptr);
  CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"Text in an edit", WS_CHILD | WS_VISIBLE, 20, 60, 200, 24, top, nullptr,
                  nullptr, nullptr);
  // Paints now instead of when messages are next taken, so the capture and the X window show the
  // finished controls.
  UpdateWindow(top);
  std::string png = (HomeFolder("x11") / "pixels.png").string();
  ASSERT_TRUE(qvtest::ui::CaptureWindow(top, png));
  ::Window id = FindWindow("Pixels");
  ASSERT_NE(id, 0u);

  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(client_, id, &attrs));
  int x, y;
  ::Window child;
  // Asks for the origin relative to the root, because the position in the attributes is relative
  // to the parent, which a window manager may have put in between.
  XTranslateCoordinates(client_, id, DefaultRootWindow(client_), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
  EXPECT_EQ(attrs.width, 400);
  EXPECT_EQ(attrs.height, 300);

  EXPECT_EQ(DifferingPixels(id, png, 400, 300), 0);

  // Sized and painted again: a new image of the new size carries the pixels.
  MoveWindow(top, 120, 80, 300, 200, TRUE);
  UpdateWindow(top);
  // The capture is taken anew into the same file; the old one has the former size.
  ASSERT_TRUE(qvtest::ui::CaptureWindow(top, png));
  EXPECT_EQ(DifferingPixels(id, png, 300, 200), 0);
  DestroyWindow(top);
}

// What the test draws on the X window itself stays where the window repaints nothing.
TEST_P(Presenting, OnlyTheRepaintedPartIsPutAgain) {
  HWND top = MakeTop(u"Dirty", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  UpdateWindow(top);
  ::Window id = FindWindow("Dirty");
  ASSERT_NE(id, 0u);
  GC gc = XCreateGC(client_, id, 0, nullptr);
  // The marker colour: each pixel that no longer has it counts as painted by the window.
  XSetForeground(client_, gc, 0x123456);
  XFillRectangle(client_, id, gc, 0, 0, 300, 200);
  XFreeGC(client_, gc);
  // The fill must be done on the server before the window repaints, or it could cover the new
  // pixels.
  XSync(client_, False);
  RECT part{20, 20, 60, 50};
  InvalidateRect(top, &part, TRUE);
  UpdateWindow(top);
  Settle();
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  // The part was given in client coordinates, but the X window includes the frame and starts at
  // (100, 100) on the screen. With a client origin at (108, 131) the part moves by 8 and 31 to
  // {28, 51, 68, 81}.
  OffsetRect(&part, origin.x - 100, origin.y - 100);
  XImage *image = XGetImage(client_, id, 0, 0, 300, 200, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  int paintedInside = 0, paintedOutside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      bool painted = (XGetPixel(image, x, y) & 0xFFFFFF) != 0x123456;
      POINT at{x, y};
      (PtInRect(&part, at) ? paintedInside : paintedOutside) += painted ? 1 : 0;
    }
  XDestroyImage(image);
  // The whole part, 60 - 20 by 50 - 20 pixels, must be new, and not one pixel beyond it.
  EXPECT_EQ(paintedInside, 40 * 30);
  EXPECT_EQ(paintedOutside, 0);
  DestroyWindow(top);
}

TEST_F(Windows, PropertiesTellTheWindowManagerWhatTheWindowIs) {
  HWND owner = MakeTop(u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 410, 310});
  // Disabled before the dialog is made, so the dialog has a disabled owner from its start.
  EnableWindow(owner, FALSE);  // as a modal dialog's owner is
  HWND dialog = MakeTop(u"Réglages ✓", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {50, 50, 250, 200}, owner);
  ASSERT_TRUE(dialog);
  ::Window ownerId = FindWindow("Owner");
  ASSERT_NE(ownerId, 0u);
  ::Window dialogId = FindWindow("Réglages ✓");  // WM_NAME carries the UTF-8 title too
  ASSERT_NE(dialogId, 0u);
  EXPECT_EQ(Bytes(dialogId, "_NET_WM_NAME"), "Réglages ✓");

  ::Window transientFor = 0;
  ASSERT_TRUE(XGetTransientForHint(client_, dialogId, &transientFor));
  EXPECT_EQ(transientFor, ownerId);
  auto state = Longs(dialogId, "_NET_WM_STATE");
  // Other states may be listed too, so the modal one is only searched for.
  EXPECT_NE(std::find(state.begin(), state.end(), static_cast<long>(Intern("_NET_WM_STATE_MODAL"))), state.end());
  auto type = Longs(dialogId, "_NET_WM_WINDOW_TYPE");
  ASSERT_EQ(type.size(), 1u);
  EXPECT_EQ(type[0], static_cast<long>(Intern("_NET_WM_WINDOW_TYPE_DIALOG")));
  EXPECT_EQ(Longs(ownerId, "_NET_WM_PID"), std::vector<long>{getpid()});
  auto motif = Longs(ownerId, "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0] & 2, 2);  // decorations given
  EXPECT_EQ(motif[2], 0);      // and none: the frame is drawn by the window system

  XClassHint klass{};
  ASSERT_TRUE(XGetClassHint(client_, ownerId, &klass));
  EXPECT_STREQ(klass.res_class, "Quorvix");
  EXPECT_STREQ(klass.res_name, "x11_tests");
  // Xlib allocates the two strings separately, and each is freed by itself.
  XFree(klass.res_name);
  XFree(klass.res_class);

  Atom *protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(client_, ownerId, &protocols, &count));
  // Copied, so that the list from Xlib can be freed before the checks, which may leave the test
  // early.
  std::vector<Atom> listed(protocols, protocols + count);
  XFree(protocols);
  EXPECT_NE(std::find(listed.begin(), listed.end(), Intern("WM_DELETE_WINDOW")), listed.end());
  DestroyWindow(dialog);
  DestroyWindow(owner);
}

// A 16x16 icon without alpha: red where its mask shows it, the left half.
HICON HalfRedIcon() {
  // White in the mask hides a pixel and black shows it. The colour's top byte is 0 throughout, so
  // what is visible comes from the mask alone: columns 0 to 7 are shown, 8 to 15 hidden.
  std::vector<uint32_t> mask(16 * 16, 0), color(16 * 16, 0x00FF0000);
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) mask[static_cast<size_t>(y * 16 + x)] = 0xFFFFFF;
  HBITMAP maskBits = CreateBitmap(16, 16, 1, 32, mask.data()), colorBits = CreateBitmap(16, 16, 1, 32, color.data());
  ICONINFO info{TRUE, 0, 0, maskBits, colorBits};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies the bitmaps, so both are deleted here. The icon itself is the
  // caller's to destroy.
  DeleteObject(maskBits);
  DeleteObject(colorBits);
  return icon;
}

TEST_F(Windows, IconsGoToTheWindowManagerAsArgb) {
  HWND top = MakeTop(u"Iconed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 300, 200});
  ::Window id = FindWindow("Iconed");
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(Longs(id, "_NET_WM_ICON").empty());  // the class has none
  // The big icon is a shared one of the system and is not destroyed; the small one belongs to the
  // test and is destroyed at the end.
  HICON big = LoadIconW(nullptr, IDI_APPLICATION), small = HalfRedIcon();
  SendMessageW(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  Settle();
  auto icon = Longs(id, "_NET_WM_ICON");
  ICONINFO info{};
  BITMAP bigSize{};
  // GetIconInfo hands out new bitmaps that the caller must delete. A monochrome icon has no colour
  // bitmap, hence the check below.
  ASSERT_TRUE(GetIconInfo(big, &info));
  GetObjectW(info.hbmMask, sizeof bigSize, &bigSize);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  // Each icon is its width, its height and then its pixels by rows, the big one first. With a big
  // icon of 32 pixels the small one would start at 2 + 32 * 32 = 1026, and the whole would have
  // 1026 + 2 + 256 = 1284 values.
  size_t second = 2 + static_cast<size_t>(bigSize.bmWidth) * static_cast<size_t>(bigSize.bmWidth);
  ASSERT_EQ(icon.size(), second + 2 + 16 * 16);
  EXPECT_EQ(icon[0], bigSize.bmWidth);
  EXPECT_EQ(icon[second], 16);
  EXPECT_EQ(icon[second + 1], 16);
  // Skips the small icon's width and height, then takes row 3: column 2 lies in the shown half,
  // column 12 in the hidden one.
  EXPECT_EQ(static_cast<uint32_t>(icon[second + 2 + 3 * 16 + 2]), 0xFFFF0000u);  // shown: opaque red
  EXPECT_EQ(icon[second + 2 + 3 * 16 + 12], 0);                                     // masked out: transparent
  DestroyWindow(top);
  DestroyIcon(small);
}

TEST_F(Windows, AProgramsOwnCursorShowsItsPixels) {
  HWND top = MakeTop(u"Cursor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 300, 200});
  ASSERT_NE(FindWindow("Cursor"), 0u);
  HICON icon = HalfRedIcon();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  // FALSE makes a cursor of the same bitmaps. The hotspot counts only then, as an icon's is always
  // its centre.
  info.fIcon = FALSE;
  info.xHotspot = 3;
  info.yHotspot = 5;
  HCURSOR cursor = CreateIconIndirect(&info);
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  // The pointer has to be over our window, which spans 10 to 300 by 10 to 200, for the server to
  // show our cursor.
  MovePointer(100, 100);
  SetCursor(cursor);
  Settle();
  XFixesCursorImage *shown = XFixesGetCursorImage(client_);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 16);
  EXPECT_EQ(shown->xhot, 3);
  EXPECT_EQ(shown->yhot, 5);
  // XFixes gives one unsigned long per pixel, so the value is cut to its 32 bits of ARGB. The
  // hidden pixel must be 0 in all four parts, not just in its alpha.
  EXPECT_EQ(static_cast<uint32_t>(shown->pixels[3 * 16 + 2]), 0xFFFF0000u);
  EXPECT_EQ(static_cast<uint32_t>(shown->pixels[3 * 16 + 12]), 0u);
  XFree(shown);
  // The arrow replaces the cursor first, because a cursor must not be destroyed while it is in
  // use.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  DestroyCursor(cursor);
  DestroyIcon(icon);
  DestroyWindow(top);
}

TEST_F(Windows, PopupsBypassTheWindowManager) {
  HWND menuLike = MakeTop(u"Popup", WS_POPUP | WS_BORDER | WS_VISIBLE, {300, 300, 400, 400});
  ::Window id = FindWindow("");
  (void)id;
  Settle();
  ::Window root = DefaultRootWindow(client_), parent, *children = nullptr;
  unsigned count = 0;
  // A window that bypasses the window manager is not put into a frame, so it is a direct child of
  // the root and its position is that on the screen.
  ASSERT_TRUE(XQueryTree(client_, root, &root, &parent, &children, &count));
  int overrides = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(client_, children[i], &a) && a.override_redirect && a.map_state == IsViewable &&
        a.x == 300 && a.y == 300)
      ++overrides;
  }
  XFree(children);
  // Exactly one such window is visible at (300, 300): the popup is neither missing nor made twice.
  EXPECT_EQ(overrides, 1);
  DestroyWindow(menuLike);
}

TEST_F(Windows, DeleteRequestOfTheWindowManagerClosesTheWindow) {
  HWND top = MakeTop(u"Closing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 300, 200});
  ::Window id = FindWindow("Closing");
  ASSERT_NE(id, 0u);
  // Forgets any close noted by an earlier test, which would end the wait below at once.
  gSeen.clear();
  // Built as a window manager sends it: WM_PROTOCOLS as the type, 32-bit values, the protocol
  // first and then the time.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = Intern("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window,
  // whatever events it has selected.
  XSendEvent(client_, id, False, NoEventMask, &e);
  XSync(client_, False);
  EXPECT_TRUE(PumpUntil([] { return !gSeen.empty(); }));
  // The window is gone already, so there is nothing left to destroy at the end of this test.
  EXPECT_FALSE(IsWindow(top));  // DefWindowProcW destroys on WM_CLOSE
}

TEST_F(Windows, AWindowMadeForegroundFromAnotherThreadComesForwardOnTheDisplay) {
  // As a second start of the program asks the running one to come forward.
  HWND first = MakeTop(u"First", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 300, 200});
  HWND second = MakeTop(u"Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {40, 40, 330, 230});
  ::Window firstId = FindWindow("First"), secondId = FindWindow("Second");
  ASSERT_NE(firstId, 0u);
  ASSERT_NE(secondId, 0u);
  // The second window gets the focus first, so that its later move to the first one is a real
  // change and not the state from the start.
  SetForegroundWindow(second);
  Settle();
  ::Window focus = 0;
  int revert = 0;
  EXPECT_TRUE(PumpUntil([&] {
    XGetInputFocus(client_, &focus, &revert);
    return focus == secondId;
  }));
  // join keeps this thread from taking messages, so the call must come back without them. The
  // change may then be finished while PumpUntil runs.
  std::thread([&] { SetForegroundWindow(first); }).join();
  Settle();
  EXPECT_TRUE(PumpUntil([&] {
    XGetInputFocus(client_, &focus, &revert);
    return focus == firstId;
  }));
  DestroyWindow(second);
  DestroyWindow(first);
}

TEST_F(Windows, AMoveByTheWindowManagerMovesTheWindow) {
  HWND top = MakeTop(u"Moved", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 310, 210});
  ::Window id = FindWindow("Moved");
  ASSERT_NE(id, 0u);
  // Sent straight to the server, past our window functions, so the new place must come back to us
  // as an event. The edges expected are 200 + 500 = 700 and 150 + 400 = 550.
  XMoveResizeWindow(client_, id, 200, 150, 500, 400);
  XSync(client_, False);
  RECT r{};
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowRect(top, &r);
    return r.left == 200 && r.top == 150 && r.right == 700 && r.bottom == 550;
  }));
  DestroyWindow(top);
}

TEST_F(Windows, WorkAreaAndDpiFollowTheDesktop) {
  ::Window root = DefaultRootWindow(client_);
  // Left, top, width and height, so the bottom edge is 30 + 1000 = 1030. Xlib takes 32-bit
  // property values as an array of long, even where long has 64 bits.
  long area[4] = {0, 30, 1920, 1000};  // a panel at the top
  XChangeProperty(client_, root, Intern("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(area), 4);
  std::string resources = "Xft.dpi:\t120\n";
  XChangeProperty(client_, root, Intern("RESOURCE_MANAGER"), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(resources.data()), static_cast<int>(resources.size()));
  XSync(client_, False);
  RECT work{};
  // Both properties were changed while the program was running, so the wait ends only once the
  // work area and the DPI have both followed.
  EXPECT_TRUE(PumpUntil([&] {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work.top == 30 && work.bottom == 1030 && GetDpiForSystem() == 120;
  })) << work.top << " " << work.bottom << " " << GetDpiForSystem();
  // The panel shrinks only the work area; the screen keeps its full width.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  HDC screen = GetDC(nullptr);  // fonts made for the screen follow the desktop's DPI
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 120);
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace qvtest::x11
