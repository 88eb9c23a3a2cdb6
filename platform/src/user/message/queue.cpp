// The per-thread queues, the window-system clock and posting.
#include "user/message/queue.h"

#include <unistd.h>

#include <chrono>
#include <unordered_map>

#include "kernel/object.h"
#include "sync/wait.h"
#include "user/backend/backend.h"
#include "user/core/state.h"
#include "user/message/sources.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Owns the table of queues by thread id and wakes whoever waits on them. MyQueue creates a
// thread's queue on first use, and a thread-local holder calls EndThread when the thread exits.
// Posting, callbacks and clock changes work under QueueLock and end in a wake-up that raises the
// generation, so waiters can tell that something happened.
void NotifyKernelWaits() { kernel::NotifyStateChange(); }

// MsgWaitForMultipleObjects asks the caller's queue; the display's descriptor wakes it too.
void HookIntoWaits() {
  static std::once_flag once;
  std::call_once(once, [] {
    sync::MessageWaitHook hook;
    // Without MWMO_INPUTAVAILABLE only input that arrived since the last look ends the wait, hence
    // the negation.
    hook.inputAvailable = [](DWORD mask, DWORD flags) { return HasInput(mask, !(flags & MWMO_INPUTAVAILABLE)); };
    hook.wakeFd = [] { return backend::Current().EventFd(); };
    hook.timerDueIn = []() -> int64_t {
      const uint64_t due = NextTimerDue();
      std::lock_guard lk(QueueLock());
      // -1 says that no timer limits the wait: there is none, or the manual clock makes real
      // waiting meaningless.
      if (due == UINT64_MAX || ManualClockLocked()) return -1;
      const uint64_t now = NowLocked();
      return due > now ? static_cast<int64_t>(due - now) : 0;
    };
    sync::SetMessageWaitHook(hook);
  });
}

struct Queues {
  std::unordered_map<DWORD, QueuePtr> byThread;
};

Queues &AllQueues() {
  static auto *queues = new Queues;
  return *queues;
}

struct Clock {
  bool manual = false;
  uint64_t now = 0;
};
Clock &TheClock() {
  static Clock clock;
  return clock;
}

void EndThread(DWORD thread);

// Created with the thread's queue: when the thread ends, its windows go and its queue
// is dropped, so that senders waiting on it are answered.
struct QueueHolder {
  DWORD thread = 0;
  ~QueueHolder() {
    if (thread) EndThread(thread);
  }
};

void EndThread(DWORD thread) {
  // The main thread's id is the process id; its windows are not destroyed here.
  if (thread != static_cast<DWORD>(getpid())) {
    std::vector<HWND> mine;
    {
      Guard g(Lock());
      for (HWND h : AllWindows()) {
        Window *w = Get(h);
        if (w && w->thread == thread && IsTopLevel(w)) mine.push_back(h);
      }
    }
    // The handles are collected first because DestroyWindow changes the set of windows and is
    // called without the lock held here.
    for (HWND h : mine) DestroyWindow(h);
  }
  std::lock_guard lk(QueueLock());
  auto &all = AllQueues().byThread;
  auto it = all.find(thread);
  if (it == all.end()) return;
  for (auto &sent : it->second->incoming) {
    // Marking the message done releases a sender that would otherwise wait for a reply; abandoned
    // tells it that none was given.
    sent->done = sent->abandoned = true;
    if (auto sender = all.find(sent->sender); sender != all.end()) WakeLocked(*sender->second, 0);
  }
  all.erase(it);
}

}  // namespace

std::mutex &QueueLock() {
  static auto *lock = new std::mutex;
  return *lock;
}

// The caller must hold the queue lock. The shared pointer keeps the queue alive after EndThread
// removes it from the table.
QueuePtr QueueOf(DWORD thread, bool create) {
  auto &all = AllQueues().byThread;
  auto it = all.find(thread);
  if (it != all.end()) return it->second;
  if (!create) return nullptr;
  auto q = std::make_shared<Queue>();
  q->thread = thread;
  all.emplace(thread, q);
  return q;
}

Queue &MyQueue() {
  // Declared before `mine`, so it is destroyed after it; the table still owns the queue when
  // EndThread runs.
  thread_local QueueHolder holder;
  thread_local QueuePtr mine;
  if (!mine) {
    HookIntoWaits();
    std::lock_guard lk(QueueLock());
    mine = QueueOf(CurrentThread(), true);
    holder.thread = CurrentThread();
  }
  return *mine;
}

void WakeLocked(Queue &queue, DWORD bits) {
  queue.changed |= bits;
  ++queue.generation;
  queue.cv.notify_all();
  NotifyKernelWaits();
}

void WakeAll() {
  std::lock_guard lk(QueueLock());
  for (auto &[thread, q] : AllQueues().byThread) {
    // No changed bits are set: nothing arrived, but waiters must work out their timer deadlines
    // again.
    ++q->generation;
    q->cv.notify_all();
  }
  NotifyKernelWaits();
}

uint64_t NowLocked() {
  if (TheClock().manual) return TheClock().now;
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool ManualClockLocked() { return TheClock().manual; }

uint64_t Now() {
  std::lock_guard lk(QueueLock());
  return NowLocked();
}

bool ManualClock() {
  std::lock_guard lk(QueueLock());
  return TheClock().manual;
}

void SetManualClock(bool manual, uint64_t start) {
  {
    std::lock_guard lk(QueueLock());
    TheClock().manual = manual;
    TheClock().now = start;
  }
  // WakeAll takes the queue lock itself, so the block above must have released it.
  WakeAll();
}

void AdvanceClock(uint64_t milliseconds) {
  {
    std::lock_guard lk(QueueLock());
    TheClock().now += milliseconds;
  }
  WakeAll();
}

void WakeThread(DWORD thread, DWORD bits) {
  std::lock_guard lk(QueueLock());
  if (QueuePtr q = QueueOf(thread, false)) WakeLocked(*q, bits);
}

bool RunOnThread(DWORD thread, std::function<void()> work) {
  std::lock_guard lk(QueueLock());
  QueuePtr q = QueueOf(thread, false);
  if (!q) return false;
  try {
    q->callbacks.push_back(std::move(work));
  } catch (...) {
    return false;
  }
  WakeLocked(*q, QS_SENDMESSAGE);
  return true;
}

bool PostTo(DWORD thread, const MSG &msg, bool fromOtherProcess) {
  std::lock_guard lk(QueueLock());
  // Only the calling thread's own queue is created on demand; posting to another thread without
  // one fails.
  QueuePtr q = QueueOf(thread, thread == CurrentThread());
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  PostedMessage posted;
  static_cast<MSG &>(posted) = msg;
  posted.fromOtherProcess = fromOtherProcess;
  q->posted.push_back(posted);
  WakeLocked(*q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  return true;
}

}  // namespace qv::user
