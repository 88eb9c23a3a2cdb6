// Internal side of the wait functions: the wake-up generation, pulse epochs and the
// message-queue hook of MsgWaitForMultipleObjects.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <win32/types.h>

namespace qv::sync {

// The condition variable paired with kernel::WaitLock(): NotifyStateChange wakes it.
std::condition_variable &WaitCv();

// A number taken under WaitLock() that grows with every call: a wait notes one when
// it starts and PulseEvent takes one, so a pulse reaches only waits that began before.
uint64_t NextEpoch();
// The epoch at which the calling thread's current wait began.
uint64_t CurrentWaitEpoch();

// What the message queue tells MsgWaitForMultipleObjects. inputAvailable is called
// without WaitLock() held; the queue calls kernel::NotifyStateChange() after posting
// input so that waiting threads look again. wakeFd (optional) returns a descriptor
// that becomes readable when input may have arrived (the display connection), or -1.
// timerDueIn (optional, called without WaitLock() held) gives the milliseconds until the
// calling thread's next timer falls due, or -1 when it has none (or the test clock is
// driven by hand): a wait for QS_TIMER looks again then.
struct MessageWaitHook {
  bool (*inputAvailable)(DWORD wakeMask, DWORD flags) = nullptr;
  int (*wakeFd)() = nullptr;
  int64_t (*timerDueIn)() = nullptr;
};
void SetMessageWaitHook(const MessageWaitHook &hook);

}  // namespace qv::sync
