// QVJetBroker: serves MDB (and SQLite) databases to the modules of other processes through the
// broker class; registered only while it runs, one instance per user, ended when idle.
#include <atomic>

#include <win32/com.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/user.h>

#include "broker.h"

namespace {

struct Watch {
  HANDLE stop = nullptr;
  DWORD mainThread = 0;
  long startCount = 0;
};

// Every 5 s: when no object beyond the start count lives, ask the main thread to quit. The
// main thread ends the process once its message loop has ended; only a loop that has not
// ended by the seventh idle check (a call that never returns) is cut off here.
DWORD WINAPI BrokerWatchdog(LPVOID parameter) {
  auto *watch = static_cast<Watch *>(parameter);
  int idleChecks = 0;
  while (WaitForSingleObject(watch->stop, 5000) == WAIT_TIMEOUT) {
    if (jet::LiveObjects().load() > watch->startCount) continue;
    PostThreadMessageW(watch->mainThread, WM_QUIT, 0, 0);
    if (++idleChecks >= 7) ExitProcess(0);
  }
  return 0;
}

}  // namespace

int main() {
  std::u16string name = jet::GuidText(jet::kBrokerClass);
  if (name.empty()) return 0;
  HANDLE single = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!single) return 0;
  // WAIT_ABANDONED: the broker before this one ended without letting go; the mutex is ours now.
  DWORD taken = WaitForSingleObject(single, 1);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
    CloseHandle(single);
    return 0;
  }
  auto *root = new iQVJet;
  Watch watch;
  watch.mainThread = GetCurrentThreadId();
  watch.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE watchdog = nullptr;
  DWORD cookie = 0;
  CoInitialize(nullptr);
  if (SUCCEEDED(CoRegisterClassObject(jet::kBrokerClass, root->AsFactory(),
                                      CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                      REGCLS_MULTIPLEUSE, &cookie))) {
    watch.startCount = jet::LiveObjects().load();
    watchdog = CreateThread(nullptr, 0, BrokerWatchdog, &watch, 0, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      DispatchMessageW(&msg);
      root->PruneCache();
    }
  }
  ReleaseMutex(single);
  CloseHandle(single);
  if (cookie) CoRevokeClassObject(cookie);
  if (watch.stop) SetEvent(watch.stop);
  if (watchdog) {
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
  }
  if (watch.stop) CloseHandle(watch.stop);
  root->Release();
  CoUninitialize();
  return 0;
}
