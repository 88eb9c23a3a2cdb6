// The thread host's start, cancellation and the routine with its gate.
#include "threadhost.h"

#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/sync.h>

// Destroy waits for a running job. Cancel closes the event only when it stopped a thread, so one
// left from a job that ended by itself is closed here.
vThreadHost::~vThreadHost() {
  Destroy();
  if (cancelEvent) CloseHandle(cancelEvent);
}

// Overwrites the handles without closing them, so it must not be called while a thread or cancel
// event is held.
void vThreadHost::Init(HANDLE stop) {
  stopHandle = stop;
  cancelEvent = nullptr;
  threadId = 0;
  thread = nullptr;
  gateHandle = nullptr;
  jobData = nullptr;
  jobFunction = nullptr;
  result = E_FAIL;
  started = FALSE;
  reason = u"";
}

BOOL vThreadHost::Start(void *data, HANDLE gate, JobFunction function) {
  Cancel(u"restart");
  // Manual reset, so a job can poll the signal repeatedly without using it up.
  if (!cancelEvent) cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Cancel signals an existing event even when no thread runs; without the reset the new job would
  // see itself cancelled at once.
  if (cancelEvent) ResetEvent(cancelEvent);
  reason = u"";
  jobData = data;
  jobFunction = function;
  gateHandle = gate;
  result = E_PENDING;
  thread = CreateThread(nullptr, 0, Routine, this, 0, &threadId);
  started = IsRunning();
  return started;
}

DWORD WINAPI vThreadHost::Routine(LPVOID self) {
  auto *host = static_cast<vThreadHost *>(self);
  if (!host->jobData) return 0;
  HANDLE gate = host->gateHandle;
  if (gate && gate != INVALID_HANDLE_VALUE) {
    HANDLE handles[2] = {gate, host->stopHandle};
    DWORD count = host->stopHandle ? 2 : 1;
    // Index 0 is the gate; the stop handle or a failed wait ends the thread without running the
    // job.
    if (WaitForMultipleObjects(count, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;
  }
  if (host->jobFunction) host->jobFunction(host->jobData, host);
  return 0;
}

BOOL vThreadHost::Cancel(const char16_t *text) {
  reason = text ? text : u"";
  // Whether the thread runs is seen before it is told to stop: a job that ends at once on the
  // signal still counts as stopped by this call.
  BOOL running = IsRunning();
  if (cancelEvent) SetEvent(cancelEvent);
  if (!running) return FALSE;
  WaitForSingleObject(thread, INFINITE);
  CloseThread();
  CloseHandle(cancelEvent);
  cancelEvent = nullptr;
  return TRUE;
}

// Also tidies up: a thread found finished has its handle closed here.
BOOL vThreadHost::IsRunning() {
  if (!thread) return FALSE;
  if (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) return TRUE;
  CloseThread();
  return FALSE;
}

BOOL vThreadHost::ShouldContinue() const {
  HANDLE handles[2];
  DWORD count = 0;
  if (cancelEvent) handles[count++] = cancelEvent;
  if (stopHandle) handles[count++] = stopHandle;
  if (count == 0) return TRUE;
  return WaitForMultipleObjects(count, handles, FALSE, 0) == WAIT_TIMEOUT;
}

void vThreadHost::CloseThread() {
  if (thread) CloseHandle(thread);
  thread = nullptr;
  threadId = 0;
  jobFunction = nullptr;
}
