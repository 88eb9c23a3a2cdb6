// The main frame on an X server of its own: the window maps with its name and class, the
// window manager's delete request closes it through the frame (the core agreeing), and the
// program checking the sample project shows on the server what the headless run captures.
#include "x11/xserver.h"

#include <filesystem>
#include <X11/Xutil.h>
#include "bars/statusbar.h"
#include <win32/qvtest.h>
#include "support/test_env.h"
#include "user/golden.h"
#include "fakes.h"
#include "frame.h"
#include "framehost.h"
#include "fronttexts.h"
#include "lang/multilang.h"

namespace qvtest::x11 {
namespace {

using MainFrame = XServerTest;

// The classic menu and toolbars for the test's span: the ribbon framework switched off.
struct ClassicMenu {
  ClassicMenu() { qvtest::ui::SetRibbonFrameworkAvailable(false); }
  ~ClassicMenu() { qvtest::ui::SetRibbonFrameworkAvailable(true); }
};

TEST_F(MainFrame, MapsWithItsNameAndClassAndClosesOnTheDeleteRequest) {
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  auto *core = new FakeCore;
  {
    CFrame frame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    frame.Host()->SetTitle(u"demo");
    Settle();
    ::Window id = 0;
    EXPECT_TRUE(PumpUntil([&] { return (id = FindWindow("Quorvix - demo")) != 0; }));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Bytes(id, "_NET_WM_NAME"), "Quorvix - demo");
    XClassHint klass{};
    ASSERT_TRUE(XGetClassHint(client_, id, &klass));
    EXPECT_STREQ(klass.res_class, "Quorvix");
    XFree(klass.res_name);
    XFree(klass.res_class);

    HWND window = frame.GetHwnd();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = Intern("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(client_, id, False, NoEventMask, &e);
    XSync(client_, False);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    frame.EndRun();
  }
  core->Release();
}

// The X window's pixels as a bitmap.
HBITMAP ServerImage(Display *client, ::Window id, int width, int height) {
  XImage *image = XGetImage(client, id, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (!image) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  for (int row = 0; bitmap && row < height; ++row)
    for (int col = 0; col < width; ++col)
      static_cast<uint32_t *>(bits)[row * width + col] = 0xFF000000u | (XGetPixel(image, col, row) & 0xFFFFFF);
  XDestroyImage(image);
  return bitmap;
}

TEST_F(MainFrame, TheCheckedSampleProjectLooksAsItDoesHeadless) {
  namespace fs = std::filesystem;
  ClassicMenu classic;
  FrontTexts().Bind(GetModuleHandleW(nullptr));
  fs::path folder = qvtest::FreshFolder("x11endtoend");
  fs::copy(fs::path(QV_SOURCE_DIR) / "examples/demo", folder / "demo", fs::copy_options::recursive);
  std::string project = (folder / "demo" / "demo.qvproject").string();
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  std::u16string line = u"\"" + std::u16string(project.begin(), project.end()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetWindowPos(window, nullptr, 60, 40, 720, 420, SWP_NOZORDER);
  Settle();
  // "Check": the first item of the core's second menu.
  HMENU bar = frame.Client().MenuBar().Menu();
  ASSERT_NE(bar, nullptr);
  UINT check = GetMenuItemID(GetSubMenu(bar, 1), 0);
  PostMessageW(window, WM_COMMAND, check, 0);
  PumpUntil([&] { return frame.Core()->IsBusy() == S_OK; }, std::chrono::seconds(20));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  ::Window id = FindWindow("Quorvix - demo");
  ASSERT_NE(id, 0u);
  // The core's message (its time differs from run to run) given way to the page text, as the
  // headless capture has it.
  if (CSTBpriv *bar = frame.Client().StatusBar().Window()) bar->EndFlash();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Every window's frame after its parent's painting, as the headless capture draws them.
  EnumChildWindows(
      window,
      [](HWND child, LPARAM) -> BOOL {
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN);
        return TRUE;
      },
      0);
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  // The panes' least sizes may have grown the frame beyond what was asked: its size now.
  RECT placed{};
  GetWindowRect(window, &placed);
  HBITMAP shown = ServerImage(client_, id, placed.right - placed.left, placed.bottom - placed.top);
  ASSERT_NE(shown, nullptr);
  usertest::ExpectMatchesGolden(shown, "front_error_list");
  DeleteObject(shown);
  frame.EndRun();
}

}  // namespace
}  // namespace qvtest::x11
