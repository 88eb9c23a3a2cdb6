// Waitable timers: due times checked whenever a wait looks (timers are polled).
#include <chrono>
#include <new>
#include <win32/error.h>
#include <win32/sync.h>

#include "kernel/object.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kUnixEpochAsFiletime = 116444736000000000;  // 1970-01-01 in 100 ns since 1601

// State guarded by kernel::WaitLock().
class Timer : public qv::kernel::Object {
 public:
  explicit Timer(bool manual) : manual_(manual) {}
  qv::kernel::ObjectType Type() const override { return qv::kernel::ObjectType::Timer; }
  bool Waitable() const override { return true; }
  // Nothing announces that a due time has come, so waits must keep looking.
  bool Polled() const override { return true; }

  bool IsSignaled() override {
    // The state is brought up to date only when someone looks; there is no thread or system timer
    // behind it.
    Update();
    return signaled_;
  }
  void Acquire() override {
    if (!manual_) signaled_ = false;
  }

  // Replaces any earlier setting and drops a signal not yet taken. The caller holds WaitLock.
  void Set(Clock::time_point due, std::chrono::milliseconds period) {
    armed_ = true;
    signaled_ = false;
    due_ = due;
    period_ = period;
  }
  // Stops future signals only; a timer already signaled stays so.
  void Cancel() { armed_ = false; }

 private:
  void Update() {
    auto now = Clock::now();
    if (!armed_ || now < due_) return;
    signaled_ = true;
    // Without a period the timer fires once and disarms, so an acquired signal does not come back
    // at the next look.
    if (period_.count() <= 0) {
      armed_ = false;
      return;
    }
    // With a period of 100 ms and a look 350 ms after the due time, this gives 3 + 1 = 4, and the
    // next due time is 400 ms after the old one. Late looks thus keep the original rhythm.
    auto missed = (now - due_) / period_ + 1;  // periods that passed signal once
    due_ += period_ * missed;
  }

  bool manual_;
  bool armed_ = false;
  bool signaled_ = false;
  Clock::time_point due_;
  std::chrono::milliseconds period_{0};
};

// Negative: relative, in 100 ns; otherwise an absolute UTC FILETIME.
Clock::time_point DueTime(LONGLONG due) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  // For example, -10000000 means one second from now.
  if (due < 0) return Clock::now() + std::chrono::duration_cast<Clock::duration>(Ticks(-due));
  auto unix = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(due - kUnixEpochAsFiletime)));
  // The distance from the present wall time is moved onto the steady clock, so later changes of
  // the system time do not shift the timer. A due time one second ago lies before now and signals
  // at the next look.
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(unix - std::chrono::system_clock::now());
}

HANDLE MakeTimer(bool manual, LPCWSTR name) {
  // Timers exist only within this process, so a name is refused rather than ignored.
  if (name && *name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  try {
    HANDLE handle = qv::kernel::Insert(std::make_shared<Timer>(manual));
    SetLastError(ERROR_SUCCESS);
    return handle;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

std::shared_ptr<Timer> Find(HANDLE handle) {
  auto timer = qv::kernel::LookupAs<Timer>(handle, qv::kernel::ObjectType::Timer);
  if (!timer) SetLastError(ERROR_INVALID_HANDLE);
  return timer;
}

}  // namespace

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCWSTR name) {
  return MakeTimer(manualReset != FALSE, name);
}

HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
  return MakeTimer((flags & CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0, name);
}

BOOL SetWaitableTimer(HANDLE handle, const LARGE_INTEGER *dueTime, LONG period, PTIMERAPCROUTINE completion,
                      LPVOID, BOOL) {
  auto timer = Find(handle);
  if (!timer) return FALSE;
  // All arguments are checked before the timer is touched, so a refused call leaves its earlier
  // setting in force.
  if (!dueTime || period < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (completion) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  {
    std::lock_guard guard(qv::kernel::WaitLock());
    timer->Set(DueTime(dueTime->QuadPart), std::chrono::milliseconds(period));
  }
  // Lets waits already under way look at the new due time.
  qv::kernel::NotifyStateChange();
  return TRUE;
}

BOOL CancelWaitableTimer(HANDLE handle) {
  auto timer = Find(handle);
  if (!timer) return FALSE;
  // No notification follows, because cancelling cannot satisfy a wait.
  std::lock_guard guard(qv::kernel::WaitLock());
  timer->Cancel();
  return TRUE;
}
