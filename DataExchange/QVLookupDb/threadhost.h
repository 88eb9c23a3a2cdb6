// vThreadHost: one background job at a time on a thread of its own, with cancellation by the
// owner ("restart" when a new job starts, "destroy" at the end) and an optional stop handle.
#pragma once
#include <atomic>

#include <win32/types.h>

struct vThreadHost {
  // Called on the thread; the return value is ignored.
  using JobFunction = DWORD (*)(void *data, vThreadHost *host);

  vThreadHost() { Init(nullptr); }
  vThreadHost(const vThreadHost &) = delete;
  vThreadHost &operator=(const vThreadHost &) = delete;
  ~vThreadHost();

  void Init(HANDLE stop);
  // Cancels and waits for a running job, then starts this one: whether the thread ran.
  BOOL Start(void *data, HANDLE gate, JobFunction function);
  // 1 when a running thread was stopped (and waited for), 0 when none ran.
  BOOL Cancel(const char16_t *reason);
  BOOL Destroy() { return Cancel(u"destroy"); }
  BOOL IsRunning();
  // Polled by jobs: 1 while neither the cancel event nor the stop handle is signalled.
  BOOL ShouldContinue() const;
  void CloseThread();
  const char16_t *Reason() const { return reason.load(); }

  HANDLE stopHandle = nullptr;
  HANDLE cancelEvent = nullptr;
  DWORD threadId = 0;
  HANDLE thread = nullptr;
  HANDLE gateHandle = nullptr;
  void *jobData = nullptr;
  JobFunction jobFunction = nullptr;
  std::atomic<HRESULT> result{E_FAIL};
  BOOL started = FALSE;
  std::atomic<const char16_t *> reason{u""};

 private:
  static DWORD WINAPI Routine(LPVOID self);
};
