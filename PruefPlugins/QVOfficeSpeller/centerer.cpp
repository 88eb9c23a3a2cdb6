// The centring of the word processor's dialog over the program's window.
#include "centerer.h"

#include <algorithm>

#include "windows/sendwait.h"

namespace {
// Remembers the captioned pop-ups present when Start is called, then polls every 10 ms on a
// separate thread for one that was not there and moves the first such window to the owner's
// centre. The thread ends after that one window or when Stop sets the event. The owner, the list
// and the event are set before the thread exists and changed again after Stop has waited for it,
// so they need no lock.
BOOL CALLBACK Collect(HWND window, LPARAM param) {
  LONG style = GetWindowLongW(window, GWL_STYLE);
  // WS_CAPTION consists of two bits and both must be set; WS_CHILD is part of the mask and must be
  // clear.
  if ((static_cast<DWORD>(style) & 0xD0C00000u) == (WS_POPUP | WS_VISIBLE | WS_CAPTION))
    reinterpret_cast<std::vector<HWND> *>(param)->push_back(window);
  return TRUE;
}
}  // namespace

std::vector<HWND> CDialogCenterer::CandidateWindows() {
  std::vector<HWND> windows;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

void CDialogCenterer::Start(HWND newOwner) {
  Stop();
  owner = newOwner;
  savedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  cursorSaved = true;
  before = CandidateWindows();
  if (!stop) stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop) return;
  thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
}

DWORD WINAPI CDialogCenterer::ThreadMain(LPVOID self) {
  static_cast<CDialogCenterer *>(self)->Run();
  return 0;
}

void CDialogCenterer::Run() {
  while (WaitForSingleObject(stop, 10) == WAIT_TIMEOUT) {
    std::vector<HWND> now = CandidateWindows();
    HWND found = nullptr;
    for (HWND window : now) {
      if (before.empty() || std::find(before.begin(), before.end(), window) == before.end()) {
        found = window;
        break;
      }
    }
    if (!found) continue;
    RECT area{}, frame{};
    ::GetWindowRect(owner, &area);
    ::GetWindowRect(found, &frame);
    // Half the difference of the edge sums is the distance between the centres: area 0 to 1000 and
    // frame 100 to 500 give (1000 - 600) >> 1 = 200.
    int dx = ((area.left + area.right) - (frame.left + frame.right)) >> 1;
    int dy = ((area.top + area.bottom) - (frame.top + frame.bottom)) >> 1;
    SetActiveWindow(found);
    SetWindowPos(found, HWND_TOPMOST, frame.left + dx, frame.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
    return;
  }
}

void CDialogCenterer::Stop() {
  if (stop) SetEvent(stop);
  if (thread) {
    // The centring thread activates and moves a window of this thread, which sends it
    // messages: a plain wait here and that send would wait for each other.
    WaitForThreadAnsweringSends(thread);
    CloseHandle(thread);
    thread = nullptr;
  }
  if (stop) {
    CloseHandle(stop);
    stop = nullptr;
  }
  if (cursorSaved) {
    SetCursor(savedCursor);
    cursorSaved = false;
  }
  before.clear();
}
