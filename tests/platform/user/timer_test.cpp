// Timers on the test clock: due times, coalescing, procedures, killing.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace usertest;

namespace {

// Drives window timers and thread timers, moving the clock by hand in all tests but one, and
// checks what arrives. Window timers are counted in the shared Log(), timer procedures in g_fired;
// both outlive a test, so a test that reads one clears it first. Each count is read after a Pump,
// because advancing the clock delivers nothing by itself. The clock choice is shared too, so each
// test picks its own before it sets a timer.
int CountTimers(HWND w, UINT_PTR id) {
  int n = 0;
  for (const Seen &s : Log())
    if (s.hwnd == w && s.message == WM_TIMER && s.wParam == id) ++n;
  return n;
}

TEST(Timers, FireWhenDueAndCoalesce) {
  qvtest::ui::UseTestClock();
  HWND w = MakeTop(WS_POPUP);
  Log().clear();
  EXPECT_EQ(SetTimer(w, 5, 100, nullptr), 5u);
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 5), 0);
  qvtest::ui::AdvanceClock(99);
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 5), 0);
  qvtest::ui::AdvanceClock(1);
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 5), 1);
  qvtest::ui::AdvanceClock(1000);  // ten periods pass: one WM_TIMER
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 5), 2);
  EXPECT_TRUE(KillTimer(w, 5));
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 5), 2);
  EXPECT_FALSE(KillTimer(w, 5));
  DestroyWindow(w);
}

TEST(Timers, ResettingRestartsThePeriod) {
  qvtest::ui::UseTestClock();
  HWND w = MakeTop(WS_POPUP);
  Log().clear();
  SetTimer(w, 1, 100, nullptr);
  qvtest::ui::AdvanceClock(80);
  // Setting the same id again replaces the timer, now due at 80 + 100 = 180: nothing at 160, one
  // message at 180.
  SetTimer(w, 1, 100, nullptr);
  qvtest::ui::AdvanceClock(80);
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 1), 0);
  qvtest::ui::AdvanceClock(20);
  qvtest::ui::Pump();
  EXPECT_EQ(CountTimers(w, 1), 1);
  DestroyWindow(w);
}

std::vector<UINT_PTR> g_fired;
void CALLBACK OnTimer(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) g_fired.push_back(id);
}

TEST(Timers, ProceduresAndThreadTimers) {
  qvtest::ui::UseTestClock();
  g_fired.clear();
  // Without a window the system picks the id, so the returned value must be kept for KillTimer.
  UINT_PTR a = SetTimer(nullptr, 0, 50, OnTimer);
  UINT_PTR b = SetTimer(nullptr, 0, 50, OnTimer);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  qvtest::ui::AdvanceClock(50);
  qvtest::ui::Pump();
  EXPECT_EQ(g_fired.size(), 2u);
  KillTimer(nullptr, a);
  KillTimer(nullptr, b);

  // A forged WM_TIMER with a procedure that is no timer's is not called.
  g_fired.clear();
  MSG forged{nullptr, WM_TIMER, 99, reinterpret_cast<LPARAM>(OnTimer), 0, {}};
  DispatchMessageW(&forged);
  EXPECT_TRUE(g_fired.empty());
}

TEST(Timers, GetMessageWaitsForTheNextTimer) {
  qvtest::ui::UseRealClock();
  HWND w = MakeTop(WS_POPUP);
  SetTimer(w, 3, 20, nullptr);
  MSG msg;
  // Nobody advances time here; the call itself has to block until the 20 ms are over.
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(w);
}

TEST(Timers, DestroyingTheWindowKillsItsTimers) {
  qvtest::ui::UseTestClock();
  HWND w = MakeTop(WS_POPUP);
  SetTimer(w, 1, 10, nullptr);
  DestroyWindow(w);
  qvtest::ui::AdvanceClock(100);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

}  // namespace
