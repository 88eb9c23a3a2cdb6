// The wait functions: one process-wide lock and condition variable for objects of
// this process; descriptors, timers and objects shared with other processes are
// looked at again in short slices.
#include <algorithm>
#include <chrono>
#include <optional>
#include <poll.h>
#include <vector>
#include <win32/error.h>
#include <win32/sync.h>

#include "sync/thread.h"
#include "sync/wait.h"

namespace qv::sync {
namespace {

using Clock = std::chrono::steady_clock;
using Objects = std::vector<std::shared_ptr<kernel::Object>>;

// The last epoch handed out. Wait and NextEpoch both increment before reading, so the first epoch
// is 1 and a tWaitEpoch of 0 means the thread has not waited yet.
uint64_t gEpoch = 0;       // under WaitLock
// Wait compares this with the value it saw before sleeping, so a change made between its check and
// its sleep is still noticed.
uint64_t gGeneration = 0;  // under WaitLock: grows with every NotifyStateChange
thread_local uint64_t tWaitEpoch = 0;

std::mutex &HookLock() {
  static auto *lock = new std::mutex;
  return *lock;
}
MessageWaitHook &Hook() {
  static auto *hook = new MessageWaitHook;
  return *hook;
}

// The settings of one message wait. The hook is a copy, so a later SetMessageWaitHook does not
// alter a wait already under way.
struct MessageWait {
  DWORD wakeMask;
  DWORD flags;
  MessageWaitHook hook;
};

// The lowest index wins and the loop stops there, so objects after it are not touched. With object
// 0 busy and objects 1 and 2 ready, the result is WAIT_OBJECT_0 + 1 and object 2 is left as it
// was.
DWORD TakeAny(const Objects &objects) {
  for (size_t i = 0; i < objects.size(); ++i) {
    switch (objects[i]->TryAcquire()) {
      case kernel::Object::Take::Yes: return WAIT_OBJECT_0 + static_cast<DWORD>(i);
      case kernel::Object::Take::Abandoned: return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
      case kernel::Object::Take::No: break;
    }
  }
  return WAIT_TIMEOUT;
}

// All or nothing. Objects other processes can change are taken first and given
// back if one of them went meanwhile; the rest cannot change under WaitLock.
DWORD TakeAll(const Objects &objects) {
  // This first look acquires nothing, so the common case of an object that is not ready needs no
  // undoing.
  for (auto &object : objects) {
    if (!object->IsSignaled()) return WAIT_TIMEOUT;
  }
  std::optional<DWORD> abandoned;
  std::vector<size_t> taken;
  // Pass 0 takes the objects for which Polled() is true, pass 1 the others.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->Polled() != (pass == 0)) continue;
      auto take = objects[i]->TryAcquire();
      if (take == kernel::Object::Take::No) {
        for (size_t j : taken) objects[j]->Unacquire();
        return WAIT_TIMEOUT;
      }
      // An abandoned object still counts as taken. The first one met is reported, and polled
      // objects are met first: if object 0 (not polled) and object 2 (polled) are both abandoned,
      // the result is WAIT_ABANDONED_0 + 2.
      if (take == kernel::Object::Take::Abandoned && !abandoned) abandoned = static_cast<DWORD>(i);
      if (pass == 0) taken.push_back(i);
    }
  }
  return abandoned ? WAIT_ABANDONED_0 + *abandoned : WAIT_OBJECT_0;
}

bool InputAvailable(const MessageWait *message) {
  return message && message->hook.inputAvailable &&
         message->hook.inputAvailable(message->wakeMask, message->flags);
}

// Descriptors to poll as wake-ups; -1 entries are skipped by poll.
std::vector<pollfd> WakeFds(const Objects &objects, const MessageWait *message) {
  std::vector<pollfd> fds;
  for (auto &object : objects) {
    if (int fd = object->WaitFd(); fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  if (message && message->hook.wakeFd) {
    if (int fd = message->hook.wakeFd(); fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  return fds;
}

// Each turn tries the objects, then message input, then the deadline, and only then sleeps. So a
// timeout of 0 still gets one full attempt, and a ready object is reported ahead of waiting input.
DWORD Wait(const Objects &objects, bool all, DWORD milliseconds, const MessageWait *message) {
  kernel::CheckTermination();
  auto self = Self();
  std::optional<Clock::time_point> deadline;
  // Fixed once, before the loop, so that wake-ups which bring nothing do not lengthen the wait.
  // INFINITE leaves it empty.
  if (milliseconds != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  // Gathered once for the whole wait; the shared pointers in objects keep their owners alive
  // meanwhile.
  auto fds = WakeFds(objects, message);
  bool polled = !fds.empty() || std::any_of(objects.begin(), objects.end(), [](auto &o) { return o->Polled(); });
  auto slice = std::chrono::milliseconds(1);

  std::unique_lock lock(kernel::WaitLock());
  // The epoch must be taken under WaitLock and before the first attempt, so that a pulse can tell
  // this wait from those that begin after it.
  tWaitEpoch = ++gEpoch;
  for (;;) {
    if (self->terminate) {
      // Unlocked first, so that a thread ending in CheckTermination does not do so while holding
      // the process-wide lock.
      lock.unlock();
      kernel::CheckTermination();
    }
    DWORD result = all ? TakeAll(objects) : TakeAny(objects);
    if (result != WAIT_TIMEOUT) return result;
    // Read before the lock is dropped for the hook calls. A NotifyStateChange that arrives during
    // them makes gGeneration differ from this value, and the wait_until below then returns at once
    // instead of sleeping through it.
    uint64_t seen = gGeneration;
    int64_t timerIn = -1;
    if (message) {
      lock.unlock();
      bool input = InputAvailable(message);
      if (!input && (message->wakeMask & QS_TIMER) && message->hook.timerDueIn) timerIn = message->hook.timerDueIn();
      lock.lock();
      // Input is numbered just after the last handle: with three handles it is WAIT_OBJECT_0 + 3.
      if (input) return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
    }
    auto now = Clock::now();
    if (deadline && now >= *deadline) return WAIT_TIMEOUT;
    auto until = deadline.value_or(Clock::time_point::max());
    // A timer falling due is input too, though nothing signals it.
    if (timerIn >= 0) until = std::min(until, now + std::chrono::milliseconds(timerIn));
    if (polled) {
      // Nothing here announces changes to polled objects, so the sleep is cut short: 1 ms at
      // first, then 2, 4, 8 and from there on 16. Short waits react quickly and long ones cost
      // little.
      until = std::min(until, now + slice);
      slice = std::min(slice * 2, std::chrono::milliseconds(16));
    }
    if (!fds.empty()) {
      lock.unlock();
      // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return at once and the
      // loop spin until the deadline. The cast to int fits: having descriptors sets polled, which
      // caps the time at 16 ms.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(ms, 0)));
      lock.lock();
    } else {
      // The predicate also filters spurious wake-ups. A true result only means that something
      // changed; the next turn finds out whether it was one of these objects.
      WaitCv().wait_until(lock, until, [&] { return gGeneration != seen || self->terminate; });
    }
  }
}

// Resolves the handles; WAIT_FAILED (with the error set) or WAIT_OBJECT_0.
DWORD Collect(DWORD count, const HANDLE *handles, bool all, Objects *objects) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (DWORD i = 0; i < count; ++i) {
    auto object = kernel::Lookup(handles[i]);
    if (!object || !object->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all of one object twice cannot be satisfied atomically.
    if (all && std::find(objects->begin(), objects->end(), object) != objects->end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    // Pushed in handle order, since the index in this list becomes the offset in the wait's
    // result.
    objects->push_back(std::move(object));
  }
  return WAIT_OBJECT_0;
}

DWORD WaitHandles(DWORD count, const HANDLE *handles, bool all, DWORD milliseconds, const MessageWait *message) {
  try {
    Objects objects;
    // A message wait may come without handles, which Collect would refuse as a count of 0. A plain
    // wait goes to Collect even then and gets its error.
    if (count > 0 || !message) {
      if (Collect(count, handles, all, &objects) == WAIT_FAILED) return WAIT_FAILED;
    }
    return Wait(objects, all, milliseconds, message);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return WAIT_FAILED;
  }
}

DWORD MessageWaitFor(DWORD count, const HANDLE *handles, bool all, DWORD milliseconds, DWORD wakeMask,
                     DWORD flags) {
  MessageWait message{wakeMask, flags, {}};
  {
    // Held just for the copy, so that HookLock is free while the thread waits.
    std::lock_guard guard(HookLock());
    message.hook = Hook();
  }
  return WaitHandles(count, handles, all, milliseconds, &message);
}

}  // namespace

std::condition_variable &WaitCv() {
  static auto *cv = new std::condition_variable;
  return *cv;
}

uint64_t NextEpoch() { return ++gEpoch; }
uint64_t CurrentWaitEpoch() { return tWaitEpoch; }

void SetMessageWaitHook(const MessageWaitHook &hook) {
  std::lock_guard guard(HookLock());
  Hook() = hook;
}

}  // namespace qv::sync

namespace qv::kernel {

std::mutex &WaitLock() {
  static auto *lock = new std::mutex;  // lives until exit: threads may wait during static destruction
  return *lock;
}

void NotifyStateChange() {
  {
    std::lock_guard guard(WaitLock());
    // Changed under WaitLock, so a waiter cannot test the old value and then miss the notification
    // before it sleeps.
    ++sync::gGeneration;
  }
  // Every waiter is woken because all share one condition variable, and the caller does not know
  // whose objects changed. Notifying after unlocking spares them from blocking on the lock
  // straight away.
  sync::WaitCv().notify_all();
}

}  // namespace qv::kernel

using namespace qv::sync;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitHandles(1, &handle, false, milliseconds, nullptr);
}

// The last argument is ignored, so this acts just like WaitForSingleObject.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
  return WaitHandles(1, &handle, false, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds) {
  return WaitHandles(count, handles, waitAll != FALSE, milliseconds, nullptr);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds, BOOL) {
  return WaitHandles(count, handles, waitAll != FALSE, milliseconds, nullptr);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return MessageWaitFor(count, handles, waitAll != FALSE, milliseconds, wakeMask, 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
  // Waiting for all is a bit of flags here, not an argument of its own; the whole flags value also
  // goes on to the input hook.
  return MessageWaitFor(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds, wakeMask, flags);
}
