// QVJetBroker: serves MDB (and SQLite) databases to the modules of other processes through the
// broker class; registered only while it runs, one instance per user, ended when idle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <win32/com.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/user.h>

#include "broker.h"
#include "mdbreader.h"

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

// The broker outlives the client that started it, so it keeps none of that client's standard
// input, output and error: a caller that reads them to their end would wait for the broker.
// What the program or a library writes there goes to the broker's log, which starts anew when
// it has grown past 1 MB.
void DetachFromStarter() {
  const std::string log = jet::BrokerLogPath();
  struct stat st{};
  if (stat(log.c_str(), &st) == 0 && st.st_size > (1 << 20)) std::rename(log.c_str(), (log + ".old").c_str());
  int none = open("/dev/null", O_RDWR | O_CLOEXEC);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (none >= 0) dup2(none, 0);
  if (out < 0) out = none;
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  if (none > 2) close(none);
  if (out > 2 && out != none) close(out);
}

}  // namespace

int main() {
  DetachFromStarter();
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
