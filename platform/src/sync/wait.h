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
struct MessageWaitHook {
  bool (*inputAvailable)(DWORD wakeMask, DWORD flags) = nullptr;
  int (*wakeFd)() = nullptr;
};
void SetMessageWaitHook(const MessageWaitHook &hook);

}  // namespace qv::sync
