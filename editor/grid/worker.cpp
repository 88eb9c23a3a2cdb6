// Grid helper (row layout): the layout worker's thread and its stop and wake events.
#include "grid/worker.h"

#include <win32/win32.h>
#include "document/doclock.h"

void CWorkerThread::Init(Body given, void *givenArgument, HANDLE stop) {
  events[kStop] = stop ? stop : CreateEventW(nullptr, TRUE, TRUE, nullptr);
  events[kWake] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  count = 2;
  body = given;
  argument = givenArgument;
  thread = nullptr;
}

bool CWorkerThread::Running() const { return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }

int CWorkerThread::Start(void *given) {
  if (Running()) return 1;
  if (!body || !events[kStop] || !events[kWake]) return 0;
  if (thread) CloseHandle(thread);
  thread = nullptr;
  ResetEvent(events[kStop]);
  thread = CreateThread(nullptr, 0, body, given ? given : argument, 0, nullptr);
  return thread ? 1 : 0;
}

void CWorkerThread::Wake() {
  if (count == 2 && events[kWake]) SetEvent(events[kWake]);
}

void CWorkerThread::Finish() {
  if (!thread) return;
#ifndef NDEBUG
  // The layout worker waits for its grid's range lock without a time-out.
  editorlockorder::WorkerWaiting();
#endif
  if (events[kStop]) SetEvent(events[kStop]);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

void CWorkerThread::Stop() {
  Finish();
  for (HANDLE &event : events) {
    if (event) CloseHandle(event);
    event = nullptr;
  }
  count = 0;
}
