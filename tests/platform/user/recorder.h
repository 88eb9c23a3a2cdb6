// A window class that records the messages its windows receive, for order tests.
#pragma once
#include <string>
#include <vector>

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

}  // namespace usertest
