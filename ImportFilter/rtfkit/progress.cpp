// The progress window of a long un-merge on its own thread.
#include "progress.h"

#include <cstdio>
#include <win32/commctrl.h>
#include <win32/user.h>
#include "lang/multilang.h"
#include "windows/dlg.h"

namespace rtfkit {

// Runs a dialog on its own thread, which polls shared values instead of being sent updates. Set
// and SetStatus only store under the lock; Run copies the values about every 10 ms and brings the
// controls up to date. The event made by Start is the sole stop signal, and Stop waits for the
// thread, so it must not be called from that thread. The lock does not cover the handles, so Start
// and Stop belong to one controlling thread.
std::atomic<int> CProgressThread::shown{0};

namespace {
class CProgressDialog final : public bDlg {};

void SetText(HWND window, int id, const std::u16string &text) {
  WCHAR now[256] = {};
  GetDlgItemTextW(window, id, now, 256);
  // Writing only on a change spares the control a repaint on every pass.
  if (text != now) SetDlgItemTextW(window, id, text.c_str());
}
}  // namespace

bool CProgressThread::Start(HWND window) {
  Stop();
  {
    std::lock_guard<std::mutex> hold(lock);
    current = 0;
    total = 1;
  }
  // Set before the thread is created, so Run can read it without the lock.
  over = window;
  stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!stopEvent) return false;
  DWORD id = 0;
  thread = CreateThread(nullptr, 0, &CProgressThread::ThreadMain, this, 0, &id);
  if (thread) return true;
  CloseHandle(stopEvent);
  stopEvent = nullptr;
  return false;
}

void CProgressThread::Stop() {
  if (thread) {
    // The event is closed only after the thread has ended, since Run waits on it until then.
    SetEvent(stopEvent);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }
  if (stopEvent) CloseHandle(stopEvent);
  stopEvent = nullptr;
}

void CProgressThread::Set(uint32_t now, uint32_t of) {
  std::lock_guard<std::mutex> hold(lock);
  current = now;
  total = of;
}

void CProgressThread::SetStatus(const std::u16string &text) {
  std::lock_guard<std::mutex> hold(lock);
  status = text;
}

DWORD WINAPI CProgressThread::ThreadMain(void *self) {
  // Nothing unwinds out of the thread.
  try {
    static_cast<CProgressThread *>(self)->Run();
  } catch (...) {
  }
  return 0;
}

void CProgressThread::Run() {
  DWORD size = 0;
  const auto *dialogTemplate = texts ? static_cast<const DLGTEMPLATE *>(texts->LoadDialogTemplate(kDialog, &size)) : nullptr;
  CProgressDialog dialog;
  if (!dialogTemplate || !dialog.CreateIndirect(dialogTemplate, nullptr)) {
    // No window: the walk still runs; the thread waits for its end.
    WaitForSingleObject(stopEvent, INFINITE);
    return;
  }
  HWND window = dialog.GetHwnd();
  CenterWindowOver(window, over && IsWindow(over) && !IsIconic(over) ? over : nullptr);
  // Shown without activation, so the user's focus stays where it is.
  ShowWindow(window, SW_SHOWNA);
  ++shown;
  while (WaitForSingleObject(stopEvent, 10) == WAIT_TIMEOUT) {
    uint32_t now = 0, of = 0;
    std::u16string text;
    {
      std::lock_guard<std::mutex> hold(lock);
      // Copied under one lock so that the two numbers belong together, and released before the
      // window calls so that the walk is not held up.
      now = current;
      of = total;
      text = status;
    }
    SetText(window, kStatus, text);
    HWND bar = GetDlgItem(window, kBar), percent = GetDlgItem(window, kPercent);
    // Until a position above 0 is set, the bar and the percentage stay hidden; the test also keeps
    // the division below from a zero total. 50 of 200 gives "25.0 %".
    const bool known = now > 0 && of > 0;
    if (known) {
      SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(of));
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(now), 0);
      char number[32];
      std::snprintf(number, sizeof number, "%.1lf %%", static_cast<double>(now) * 100.0 / of);
      SetText(window, kPercent, std::u16string(number, number + std::char_traits<char>::length(number)));
    }
    ShowWindow(bar, known ? SW_SHOWNA : SW_HIDE);
    ShowWindow(percent, known ? SW_SHOWNA : SW_HIDE);
    MSG msg{};
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && !IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A window can be destroyed only by the thread that created it, so this is done here and not in
  // Stop.
  DestroyWindow(window);
}

}  // namespace rtfkit
