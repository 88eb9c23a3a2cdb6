// A page run in the modal page frame with test steps: one step per tick of a thread timer.
#pragma once
#include <functional>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>
#include "windows/proppage.h"

namespace pattest {

// Steps run one per tick of a thread timer inside the frame's modal loop; a step's own
// modal loops (file dialogs, the drop-down menu) run no further step. A run whose steps did
// not end the frame is cancelled, so that a failing step never leaves the test waiting.
inline std::vector<std::function<void()>> g_steps;
inline size_t g_next = 0;
inline bool g_busy = false, g_forced = false;
inline HWND g_frame = nullptr;

inline void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_busy) return;
  if (!g_frame) g_frame = GetActiveWindow();
  if (g_next >= g_steps.size()) {
    KillTimer(nullptr, id);
    if (g_frame && IsWindow(g_frame)) {
      g_forced = true;
      PostMessageW(g_frame, WM_COMMAND, IDCANCEL, 0);
    }
    return;
  }
  g_busy = true;
  g_steps[g_next++]();
  g_busy = false;
}

inline int RunModal(biPropertyPage *check, std::vector<std::function<void()>> steps) {
  g_steps = std::move(steps);
  g_next = 0;
  g_frame = nullptr;
  g_forced = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, RunStep);
  const int code = check->DoModal(nullptr);
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_next, g_steps.size()) << "not every step ran";
  EXPECT_FALSE(g_forced) << "the steps did not end the frame";
  return code;
}

}  // namespace pattest
