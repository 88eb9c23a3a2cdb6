// The main frame on an X server of its own: the window maps with its name and class, and the
// window manager's delete request closes it through the frame (the core agreeing).
#include "x11/xserver.h"

#include <X11/Xutil.h>
#include "fakes.h"
#include "frame.h"
#include "framehost.h"
#include "fronttexts.h"
#include "lang/multilang.h"

namespace qvtest::x11 {
namespace {

using MainFrame = XServerTest;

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

}  // namespace
}  // namespace qvtest::x11
