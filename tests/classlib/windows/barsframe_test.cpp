// A frame window with a toolbar from a 4-bit strip and a status bar with the pages
// "Status" and "Find", as painted with and without a frame-drawing object.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/toolbar.h>
#include <win32/win32.h>

#include <string>

#include "bars/statusbar.h"
#include "bars/toolbar2.h"
#include "image/dib.h"
#include "look/drawdefault.h"
#include "user/golden.h"
#include "windows/cmdui.h"

namespace {

// Answers the command state of 11 and 13 only: 12 turns grey at the state update.
class Frame : public bWnd {
 public:
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message == CmdUIMessage()) {
      const UINT id = UINT(*wParam & 0xFFFF);
      auto *record = reinterpret_cast<vEx *>(*lParam);
      if (id == 11 || id == 13) record->Enable(1);
      if (id == 13) record->SetCheck(1);
      return;
    }
    bWnd::RouteMessage(message, wParam, lParam);
  }
};

// Three 16 x 16 images on the button face: a red square, a blue bar, a green cross.
HBITMAP FourBitStrip() {
  CDib dib;
  if (!dib.Create(48, 16, 4)) return nullptr;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF colours[4] = {face, RGB(200, 30, 30), RGB(30, 30, 200), RGB(20, 150, 20)};
  for (int i = 0; i < 4; ++i)
    dib.ColorTable()[i] = RGBQUAD{GetBValue(colours[i]), GetGValue(colours[i]), GetRValue(colours[i]), 0};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      const int image = x / 16, u = x % 16;
      int index = 0;
      if (image == 0 && u >= 3 && u < 13 && y >= 3 && y < 13) index = 1;
      if (image == 1 && u >= 6 && u < 10 && y >= 2 && y < 14) index = 2;
      if (image == 2 && ((u >= 7 && u < 9) || (y >= 7 && y < 9)) && u >= 2 && u < 14 && y >= 2 && y < 14) index = 3;
      BYTE &pair = dib.Row(y)[x / 2];
      pair = (x % 2) ? BYTE((pair & 0xF0) | index) : BYTE((pair & 0x0F) | (index << 4));
    }
  return dib.CreateBitmap();
}

void RunFrame(IUnknown *host, const std::string &golden) {
  Frame frame;
  frame.SetClassName(bWnd::WindowClassName());
  ASSERT_TRUE(frame.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"bars", 80, 80, 360, 160, 0, nullptr));
  CToolBar2 bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, frame.GetHwnd(), 0, u"", 0, 0, 340, 30, 5, nullptr));
  TOOLBUTTON2 buttons[5]{};
  buttons[0].image = 0, buttons[0].command = 11, buttons[0].state = TBSTATE_ENABLED;
  buttons[1].style = TOOLBUTTON2_SEPARATOR;
  buttons[2].image = 1, buttons[2].command = 12, buttons[2].state = TBSTATE_ENABLED;
  buttons[3].image = 2, buttons[3].command = 13, buttons[3].state = TBSTATE_ENABLED;
  buttons[4].image = 0, buttons[4].command = 14, buttons[4].state = TBSTATE_ENABLED | TBSTATE_HIDDEN;
  bar.SetButtons(buttons, 5, FourBitStrip(), 3, false);
  bar.SetHotColor(RGB(250, 210, 120));
  bar.UpdateStates(frame.GetHwnd(), CmdUIMessage(), 1);
  EXPECT_EQ(bar.VisibleCount(), 4);
  EXPECT_EQ(bar.VisibleButton(2).state & TBSTATE_ENABLED, 0);  // 12 not answered: grey
  CStatusBar status;
  ASSERT_TRUE(status.Create(host, frame.GetHwnd(), u"Status"));
  EXPECT_EQ(status.AddPage(1, u"Find"), 1);
  status.SetText(0, u"Ready", 0, 0x8040);
  status.SetText(1, u"3 found", 0, 0);
  status.SetLine(1, 2, u"c", 0, 0);
  SendMessageW(status.GetHwnd(), WM_SIZE, 0, 0);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(frame.GetHwnd(), golden);
  DestroyWindow(frame.GetHwnd());
}

TEST(BarsFrame, PaintsWithoutAFrameDrawingObject) {
  qvtest::ui::UseTestClock();
  RunFrame(nullptr, "classlib_bars_frame_plain");
  qvtest::ui::UseRealClock();
}

TEST(BarsFrame, PaintsThroughTheBuiltInFrameDrawingObject) {
  qvtest::ui::UseTestClock();
  IUnknown *look = nullptr;
  ASSERT_EQ(iDrawFrameDefault::CreateInstance(IID_IUnknown, reinterpret_cast<void **>(&look)), S_OK);
  RunFrame(look, "classlib_bars_frame_look");
  look->Release();
  qvtest::ui::UseRealClock();
}

}  // namespace
