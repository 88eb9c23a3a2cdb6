// Events, mutexes and semaphores of this process, and the functions on all of them.
#include "sync/objects.h"

#include <new>
#include <win32/error.h>

#include "sync/thread.h"
#include "sync/wait.h"

namespace qv::sync {
namespace {

// State below is guarded by kernel::WaitLock().
class LocalEvent : public EventObject {
 public:
  LocalEvent(bool manual, bool signaled) : manual_(manual), signaled_(signaled) {}

  bool IsSignaled() override { return signaled_ || Pulsed(); }
  // Consumes what IsSignaled() just reported, so it must follow it under the same hold of
  // WaitLock. A stored signal is used before a pulse; if there is none, the wait can only have
  // been let through by a pulse, which an auto-reset event then marks as taken.
  void Acquire() override {
    if (signaled_) {
      if (!manual_) signaled_ = false;
    } else if (!manual_) {
      pulseTaken_ = true;
    }
  }
  void Set() override { Change([&] { signaled_ = true; }); }
  void Reset() override { Change([&] { signaled_ = false; }); }
  // Releases the waits under way now (one of them for an auto-reset event) and
  // leaves the event reset.
  void Pulse() override {
    Change([&] {
      signaled_ = false;
      // The new epoch separates waits already under way from later ones, and clearing pulseTaken_
      // lets one auto-reset waiter use this pulse even if the previous one was used.
      pulseEpoch_ = NextEpoch();
      pulseTaken_ = false;
    });
  }

 private:
  // With the pulse at epoch 12, a wait at epoch 11 passes and one at 12 or later does not. Once an
  // auto-reset pulse is taken, the remaining waits no longer see it.
  bool Pulsed() const { return pulseEpoch_ > CurrentWaitEpoch() && (manual_ || !pulseTaken_); }
  // Runs the update under WaitLock and notifies after letting the lock go, so that waiters which
  // look again find the new state.
  template <class F>
  void Change(F change) {
    {
      std::lock_guard guard(kernel::WaitLock());
      change();
    }
    kernel::NotifyStateChange();
  }

  bool manual_;
  bool signaled_;
  uint64_t pulseEpoch_ = 0;
  bool pulseTaken_ = false;
};

class LocalMutex : public MutexObject {
 public:
  // Own() works on state guarded by WaitLock, so the creator holds that lock while constructing.
  explicit LocalMutex(bool owned) {
    if (owned) Own();
  }

  // A mutex can be taken when it is free, when the caller already owns it (recursion), or when its
  // owner has ended without releasing it.
  bool IsSignaled() override { return !owner_ || owner_ == Self() || owner_->ended; }
  void Acquire() override { Own(); }
  Take TryAcquire() override {
    if (!IsSignaled()) return Take::No;
    // Noted before Own(), which replaces the ended owner and with it the evidence that the mutex
    // was abandoned.
    bool abandoned = owner_ && owner_->ended;
    Own();
    return abandoned ? Take::Abandoned : Take::Yes;
  }
  bool Release() override {
    {
      std::lock_guard guard(kernel::WaitLock());
      // Only the owning thread may release. One that took the mutex three times must release it
      // three times: the count goes 3, 2, 1, 0, and only at 0 does the owner go.
      if (owner_ != Self() || count_ == 0) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
      }
      if (--count_ == 0) owner_.reset();
    }
    kernel::NotifyStateChange();
    return true;
  }

 private:
  // A mutex whose owner ended is taken over whole: the ended thread's count goes with it.
  void Own() {
    if (owner_ && owner_->ended) {
      owner_.reset();
      count_ = 0;
    }
    // An owner taking it again keeps its record and only raises the count. The caller has already
    // made sure that no other live thread owns it.
    if (!owner_) owner_ = Self();
    ++count_;
  }

  // Shared ownership keeps the thread's record readable after the thread has gone, which is how
  // `ended` can still be checked.
  std::shared_ptr<LocalThread> owner_;
  DWORD count_ = 0;
};

class LocalSemaphore : public SemaphoreObject {
 public:
  LocalSemaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

  bool IsSignaled() override { return count_ > 0; }
  // Relies on IsSignaled() having been true under the same hold of WaitLock; otherwise the count
  // would go negative.
  void Acquire() override { --count_; }
  DWORD Release(LONG count, LONG *previous) override {
    {
      std::lock_guard guard(kernel::WaitLock());
      // Compares with the room left, so no sum can overflow. With maximum 5 and count 4, releasing
      // 2 fails as 2 > 1, and neither the count nor *previous changes.
      if (count > maximum_ - count_) return ERROR_TOO_MANY_POSTS;
      if (previous) *previous = count_;
      count_ += count;
    }
    kernel::NotifyStateChange();
    return ERROR_SUCCESS;
  }

 private:
  LONG count_;
  LONG maximum_;
};

// A null name and an empty one both mean an unnamed object, private to this process.
bool Named(LPCWSTR name) { return name && *name; }

// Puts a new or found object in the handle table and sets the last error as
// Windows does (ERROR_ALREADY_EXISTS for a found named object).
template <class T>
HANDLE Publish(std::shared_ptr<T> object, DWORD status) {
  if (!object) {
    SetLastError(status);
    return nullptr;
  }
  // The last error is set after Insert, so the caller sees the result of the creation and not
  // something left over from the insertion.
  HANDLE handle = kernel::Insert(std::move(object));
  SetLastError(status == ERROR_ALREADY_EXISTS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Turns running out of memory into a null handle with an error, so that std::bad_alloc does not
// pass through the C functions to the program.
template <class F>
HANDLE Guarded(F make) {
  try {
    return make();
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// The returned pointer shares ownership, so the object outlives the call even if another thread
// closes the handle meanwhile. On failure the last error is already set, and callers just return.
template <class T>
std::shared_ptr<T> Find(HANDLE handle, kernel::ObjectType type) {
  auto object = kernel::LookupAs<T>(handle, type);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

HANDLE MakeEvent(bool manual, bool initial, LPCWSTR name) {
  return Guarded([&] {
    DWORD status = ERROR_SUCCESS;
    std::shared_ptr<EventObject> event;
    if (Named(name)) {
      event = NamedEvent(name, true, manual, initial, &status);
    } else {
      event = std::make_shared<LocalEvent>(manual, initial);
    }
    return Publish(event, status);
  });
}

HANDLE MakeMutex(bool owned, LPCWSTR name) {
  return Guarded([&] {
    DWORD status = ERROR_SUCCESS;
    std::shared_ptr<MutexObject> mutex;
    if (Named(name)) {
      mutex = NamedMutex(name, true, owned, &status);
    } else {
      // Held for the constructor, which may take ownership at once. It ends with this block,
      // before Publish inserts the object.
      std::lock_guard guard(kernel::WaitLock());
      mutex = std::make_shared<LocalMutex>(owned);
    }
    return Publish(mutex, status);
  });
}

HANDLE MakeSemaphore(LONG initial, LONG maximum, LPCWSTR name) {
  // Checked for named and unnamed semaphores alike. The release tests rely on it: with the count
  // between 0 and maximum, maximum minus count cannot overflow.
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded([&] {
    DWORD status = ERROR_SUCCESS;
    std::shared_ptr<SemaphoreObject> semaphore;
    if (Named(name)) {
      semaphore = NamedSemaphore(name, true, initial, maximum, &status);
    } else {
      semaphore = std::make_shared<LocalSemaphore>(initial, maximum);
    }
    return Publish(semaphore, status);
  });
}

template <class Open>
HANDLE OpenNamed(LPCWSTR name, Open open) {
  if (!Named(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guarded([&] {
    DWORD status = ERROR_SUCCESS;
    auto object = open(&status);
    // Finding the object is the normal outcome of an open, so ERROR_ALREADY_EXISTS becomes success
    // here; Publish would otherwise pass it on as the last error.
    return Publish(object, status == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : status);
  });
}

}  // namespace
}  // namespace qv::sync

using namespace qv::sync;
using qv::kernel::ObjectType;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return MakeEvent(manualReset != FALSE, initialState != FALSE, name);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
  return MakeEvent((flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  // The two false values after `create` only feed the initial state of a new event, which an open
  // never makes.
  return OpenNamed(name, [&](DWORD *status) { return NamedEvent(name, false, false, false, status); });
}

BOOL SetEvent(HANDLE handle) {
  auto event = Find<EventObject>(handle, ObjectType::Event);
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = Find<EventObject>(handle, ObjectType::Event);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE handle) {
  auto event = Find<EventObject>(handle, ObjectType::Event);
  if (!event) return FALSE;
  event->Pulse();
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return MakeMutex(initialOwner != FALSE, name);
}

HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
  return MakeMutex((flags & CREATE_MUTEX_INITIAL_OWNER) != 0, name);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  return OpenNamed(name, [&](DWORD *status) { return NamedMutex(name, false, false, status); });
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = Find<MutexObject>(handle, ObjectType::Mutex);
  // Both failures have set the last error already: Find for a bad handle, Release for a caller
  // that is not the owner.
  return mutex && mutex->Release() ? TRUE : FALSE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  return MakeSemaphore(initialCount, maximumCount, name);
}

HANDLE CreateSemaphoreExW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name, DWORD,
                          DWORD) {
  return MakeSemaphore(initialCount, maximumCount, name);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
  // The counts 0 and 1 are placeholders; with `create` false they reach no semaphore.
  return OpenNamed(name, [&](DWORD *status) { return NamedSemaphore(name, false, 0, 1, status); });
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) {
  auto semaphore = Find<SemaphoreObject>(handle, ObjectType::Semaphore);
  if (!semaphore) return FALSE;
  // Refused here because the Release methods only test the upper limit; a negative count would
  // pass that test and lower the semaphore.
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD status = semaphore->Release(releaseCount, previousCount); status != ERROR_SUCCESS) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}

// Signals the first object by its type and waits on the second only if that worked. A mutex the
// caller does not own, or a semaphore at its maximum, therefore gives WAIT_FAILED with no wait,
// and the last error comes from the signalling call.
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable) {
  auto object = qv::kernel::Lookup(toSignal);
  if (!object) return WAIT_FAILED;
  BOOL done = FALSE;
  switch (object->Type()) {
    case ObjectType::Event: done = SetEvent(toSignal); break;
    case ObjectType::Mutex: done = ReleaseMutex(toSignal); break;
    case ObjectType::Semaphore: done = ReleaseSemaphore(toSignal, 1, nullptr); break;
    default: SetLastError(ERROR_INVALID_HANDLE); break;
  }
  return done ? WaitForSingleObjectEx(toWaitOn, milliseconds, alertable) : WAIT_FAILED;
}
