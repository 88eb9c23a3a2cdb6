// Grid helper (row layout): CWorkerThread, the layout worker's thread, stop and wake events.
// CWorkerThread: one background thread with a stop event and a wake event, as the grid's
// layout worker uses it.
#pragma once
#include <win32/sync.h>
#include <win32/types.h>

class CWorkerThread {
 public:
  using Body = DWORD (*)(void *argument);
  enum : DWORD { kStop = 0, kWake = 1 };

  CWorkerThread() = default;
  CWorkerThread(const CWorkerThread &) = delete;
  CWorkerThread &operator=(const CWorkerThread &) = delete;
  ~CWorkerThread() { Stop(); }

  // The given stop event (taken over) or a new manual-reset one, signalled; a new
  // auto-reset wake event, not signalled. No thread yet.
  void Init(Body body, void *argument, HANDLE stop = nullptr);
  // 1 when the thread runs already; otherwise the stop event is reset and a new thread
  // started with the argument (the stored one when none). 0 when it could not be started.
  int Start(void *argument = nullptr);
  // Sets the stop event, waits for the thread, closes it and both events.
  void Stop();
  // The same, the events kept: the thread can be started again.
  void Finish();
  // Sets the wake event when both events exist.
  void Wake();
  bool Running() const;

  HANDLE *Events() { return events; }
  DWORD EventCount() const { return count; }

 private:
  HANDLE events[2] = {nullptr, nullptr};
  DWORD count = 0;
  HANDLE thread = nullptr;
  Body body = nullptr;
  void *argument = nullptr;
};
