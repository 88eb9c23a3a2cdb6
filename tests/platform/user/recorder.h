// A window class that records the messages its windows receive, for order tests.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

namespace usertest {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Registers the class "Recorder" once per process; windows of it call DefWindowProcW.
void RegisterRecorder();
std::vector<Seen> &Log();
// The messages of the log (optionally of one window), keeping only those in `interesting`.
std::vector<UINT> Messages(const std::vector<UINT> &interesting, HWND only = nullptr);
HWND MakeTop(DWORD style = WS_OVERLAPPEDWINDOW, RECT r = {100, 100, 500, 400}, DWORD exStyle = 0);
HWND MakeChild(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE);
// Every message window procedures of Recorder windows get is passed here first (null: none).
using Tap = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, bool *handled);
void SetTap(Tap tap);

// A visible Recorder parent under the test clock for the control under test, whose
// children `MakeControl` makes; the log starts empty.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ui::UseTestClock();
    parent_ = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 500, 500});
    qvtest::ui::Pump();
    Log().clear();
  }
  void TearDown() override {
    SetTap(nullptr);
    DestroyWindow(parent_);
    qvtest::ui::Pump();
  }
  HWND MakeControl(const char16_t *cls, DWORD style, RECT r, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                           nullptr);
  }
  HWND parent_ = nullptr;
};

}  // namespace usertest
