// Timers: kept by the queue of the window's thread and turned into one WM_TIMER when due,
// however many periods have passed; they run on the window-system clock (the test clock in tests).
#include <algorithm>

#include "user/core/state.h"
#include "user/message/sources.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Stores timers in the queue of the thread that owns the window, guarded by QueueLock(), and
// produces WM_TIMER messages on request instead of posting them. SetTimer writes an entry with an
// absolute due time and wakes the thread; NextTimerDue gives the earliest due time and TakeTimer
// the message that is ready. Taking a message moves the due time forward, while a mere look leaves
// it due. The owner thread is looked up under Lock() before the queue lock is taken.
DWORD OwnerThread(HWND hwnd) {
  if (!hwnd) return CurrentThread();
  Guard g(Lock());
  Window *w = GetChecked(hwnd);
  return w ? w->thread : 0;
}

// An elapse of 0 becomes USER_TIMER_MINIMUM (10 ms), so a timer can't be due again the moment it
// is taken.
UINT Clamp(UINT elapse) {
  if (elapse < USER_TIMER_MINIMUM) return USER_TIMER_MINIMUM;
  return std::min<UINT>(elapse, USER_TIMER_MAXIMUM);
}

}  // namespace

bool TakeTimer(HWND filter, UINT first, UINT last, bool remove, MSG &out) {
  if (!MatchRange(first, last, WM_TIMER)) return false;
  Queue &q = MyQueue();
  std::vector<Timer> candidates;
  uint64_t now;
  {
    std::lock_guard lk(QueueLock());
    now = NowLocked();
    // Due timers are copied so that MatchWindow can run below without the queue lock.
    for (const Timer &t : q.timers)
      if (t.due <= now) candidates.push_back(t);
  }
  // The longest overdue goes first, so a fast timer can't starve a slow one. With due times 100
  // and 130 at time 150, the first is taken and, at an interval of 50, moves to 200; the next look
  // finds 130.
  std::sort(candidates.begin(), candidates.end(), [](const Timer &a, const Timer &b) { return a.due < b.due; });
  for (const Timer &t : candidates) {
    if (!MatchWindow(filter, t.hwnd)) continue;
    out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {}};
    if (remove) {
      std::lock_guard lk(QueueLock());
      // Found again by window and id, because the list may have changed while unlocked. The new
      // period counts from now: due 100, interval 50, taken at 275 gives 325, and the missed
      // periods are gone.
      for (Timer &mine : q.timers)
        if (mine.hwnd == t.hwnd && mine.id == t.id) mine.due = now + mine.interval;
    }
    return true;
  }
  return false;
}

uint64_t NextTimerDue() {
  Queue &q = MyQueue();
  std::lock_guard lk(QueueLock());
  uint64_t due = UINT64_MAX;
  for (const Timer &t : q.timers) due = std::min(due, t.due);
  return due;
}

bool IsTimerProc(HWND hwnd, UINT_PTR id, LPARAM proc) {
  Queue &q = MyQueue();
  std::lock_guard lk(QueueLock());
  return std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer &t) {
    return t.hwnd == hwnd && t.id == id && reinterpret_cast<LPARAM>(t.proc) == proc;
  });
}

void KillWindowTimers(HWND hwnd) {
  // The owner comes from the window itself, so this has to run while the handle still resolves.
  DWORD thread = OwnerThread(hwnd);
  std::lock_guard lk(QueueLock());
  QueuePtr q = QueueOf(thread, false);
  if (!q) return;
  auto &timers = q->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer &t) { return t.hwnd == hwnd; }),
               timers.end());
}

}  // namespace qv::user

using namespace qv::user;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  DWORD thread = OwnerThread(window);
  if (!thread) return 0;
  // Makes sure the calling thread's queue is there before the lookup below, which is told not to
  // create one.
  if (thread == CurrentThread()) MyQueue();
  std::lock_guard lk(QueueLock());
  QueuePtr q = QueueOf(thread, false);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return 0;
  }
  static UINT_PTR nextThreadTimer = 0x7FFF;
  Timer timer{window, id, Clamp(elapse), NowLocked() + Clamp(elapse), proc};
  // A match is replaced in place, which restarts its period. A null window with id 0 is excluded,
  // so such a call adds a new timer; the first thread timer added gets id 0x8000.
  auto same = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer &t) { return t.hwnd == window && t.id == id && (window || id); });
  if (same != q->timers.end()) {
    *same = timer;
  } else {
    if (!window) timer.id = ++nextThreadTimer;
    q->timers.push_back(timer);
  }
  WakeLocked(*q, 0);
  // Zero means failure to the caller, so a window timer with id 0 is reported as 1, though it
  // stays stored under 0.
  return timer.id ? timer.id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  DWORD thread = window ? OwnerThread(window) : CurrentThread();
  if (!thread) return FALSE;
  std::lock_guard lk(QueueLock());
  QueuePtr q = QueueOf(thread, false);
  if (!q) return FALSE;
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer &t) { return t.hwnd == window && t.id == id; });
  if (it == q->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->timers.erase(it);
  return TRUE;
}
