// Events, mutexes and semaphores shared by name with other processes of the user.
#include <cerrno>
#include <string>
#include <unistd.h>
#include <win32/error.h>

#include "sync/named.h"
#include "sync/objects.h"
#include "sync/wait.h"

namespace qv::sync {
namespace {

using named::Kind;
using named::Segment;
using Guard = named::Segment::Guard;

// Their state lives in the segment; waits look at it again in short slices.
class NamedEventObject : public EventObject {
 public:
  explicit NamedEventObject(std::shared_ptr<Segment> segment) : segment_(std::move(segment)) {}
  bool Polled() const override { return true; }

  // Asks without taking anything: the stored signal counts first, then a pulse the current wait
  // may still use. Head() is read under the guard because other processes change the same word.
  bool IsSignaled() override {
    Guard guard(Head());
    return Head().event.signaled || Pulsed();
  }
  // Tests and consumes under a single guard, so two processes cannot both take one auto-reset
  // signal. A stored signal is used up before a pulse. A manual event gives Yes and stays as it
  // was.
  Take TryAcquire() override {
    Guard guard(Head());
    // Cleared on each try, so that a following Unacquire undoes this try and not an earlier one.
    tookPulse_ = false;
    if (Head().event.signaled) {
      if (!Head().event.manual) Head().event.signaled = 0;
      return Take::Yes;
    }
    if (!Pulsed()) return Take::No;
    if (!Head().event.manual) segment_->pulseTaken = tookPulse_ = true;
    return Take::Yes;
  }
  // Undoes a successful TryAcquire by giving back exactly what was taken: the pulse if tookPulse_
  // says so, otherwise the stored signal. A manual event lost nothing, so nothing is restored.
  void Unacquire() override {
    Guard guard(Head());
    if (Head().event.manual) return;
    if (tookPulse_) {
      segment_->pulseTaken = false;
    } else {
      Head().event.signaled = 1;
    }
  }
  void Set() override { Change(1); }
  void Reset() override { Change(0); }
  void Pulse() override {
    {
      // WaitLock guards the pulse fields and the head's lock guards `signaled`, so both are needed
      // here. WaitLock is taken first; keep that order wherever the two are held together.
      std::lock_guard lock(kernel::WaitLock());
      Guard guard(Head());
      // A pulse leaves no stored signal behind. Only waits with an epoch below the new one can
      // still see it, through Pulsed().
      Head().event.signaled = 0;
      segment_->pulseEpoch = NextEpoch();
      segment_->pulseTaken = false;
    }
    kernel::NotifyStateChange();
  }

 private:
  named::Shared &Head() { return segment_->Head(); }
  bool Pulsed() const {
    // A wait sees the pulse only if its epoch is lower: a pulse at epoch 8 reaches a wait at 5 but
    // not one at 8 or 9. For an auto-reset event the first taker sets pulseTaken and hides the
    // pulse from the rest.
    return segment_->pulseEpoch > CurrentWaitEpoch() && (segment_->Head().event.manual || !segment_->pulseTaken);
  }
  void Change(uint32_t signaled) {
    {
      // The inner block ends the guard before the notification, since a waiter that looks again
      // needs the same lock.
      Guard guard(Head());
      Head().event.signaled = signaled;
    }
    kernel::NotifyStateChange();
  }

  std::shared_ptr<Segment> segment_;
  bool tookPulse_ = false;  // under WaitLock
};

class NamedSemaphoreObject : public SemaphoreObject {
 public:
  explicit NamedSemaphoreObject(std::shared_ptr<Segment> segment) : segment_(std::move(segment)) {}
  bool Polled() const override { return true; }

  bool IsSignaled() override {
    Guard guard(Head());
    return Head().semaphore.count > 0;
  }
  Take TryAcquire() override {
    Guard guard(Head());
    // The test and the decrement share one guard, which keeps the count from falling below zero
    // when several processes try at once.
    if (Head().semaphore.count <= 0) return Take::No;
    --Head().semaphore.count;
    return Take::Yes;
  }
  // Returns the unit TryAcquire took, for example 3 to 2 and back to 3.
  void Unacquire() override {
    Guard guard(Head());
    ++Head().semaphore.count;
  }
  DWORD Release(LONG count, LONG *previous) override {
    {
      Guard guard(Head());
      auto &s = Head().semaphore;
      // Written as a subtraction so that a large count cannot overflow a sum. With maximum 10 and
      // count 8, releasing 3 fails because 3 > 2; the count and *previous stay untouched.
      if (count > s.maximum - s.count) return ERROR_TOO_MANY_POSTS;
      if (previous) *previous = s.count;
      s.count += count;
    }
    kernel::NotifyStateChange();
    return ERROR_SUCCESS;
  }

 private:
  named::Shared &Head() { return segment_->Head(); }
  std::shared_ptr<Segment> segment_;
};

// Ownership is a robust process-shared pthread mutex held by the owning thread:
// when that thread or its process ends, the next taker gets EOWNERDEAD, which is
// reported as WAIT_ABANDONED. Recursion is counted beside it.
class NamedMutexObject : public MutexObject {
 public:
  explicit NamedMutexObject(std::shared_ptr<Segment> segment) : segment_(std::move(segment)) {}
  bool Polled() const override { return true; }

  // True when a TryAcquire could succeed: nobody is recorded as owner, the caller already owns it,
  // or the recorded thread is gone. It goes by the recorded ids alone and leaves the pthread mutex
  // untouched.
  bool IsSignaled() override {
    Guard guard(Head());
    auto &m = Head().mutex;
    return m.ownerTid == 0 || Mine() || !ThreadAlive(m.ownerPid, m.ownerTid);
  }
  Take TryAcquire() override {
    Guard guard(Head());
    auto &m = Head().mutex;
    // Ownership is checked before the trylock, because the owner's own second take must raise the
    // recursion count instead of meeting a mutex that is already locked.
    if (Mine()) {
      ++m.recursion;
      return Take::Yes;
    }
    int rc = pthread_mutex_trylock(&m.owner);
    // A robust mutex in this state refuses every further lock, so it is set up anew. The guard
    // keeps other takers out meanwhile.
    if (rc == ENOTRECOVERABLE) {
      named::InitSharedMutex(&m.owner);
      rc = pthread_mutex_trylock(&m.owner);
    }
    if (rc != 0 && rc != EOWNERDEAD) return Take::No;
    // Without this call, unlocking after EOWNERDEAD would make the mutex permanently unusable.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&m.owner);
    // These ids let Mine() and IsSignaled() judge ownership later. Recursion starts again at 1, so
    // counts left by a dead owner do not carry over.
    m.ownerPid = getpid();
    m.ownerTid = gettid();
    m.recursion = 1;
    return rc == EOWNERDEAD ? Take::Abandoned : Take::Yes;
  }
  void Unacquire() override {
    Guard guard(Head());
    Drop();
  }
  bool Release() override {
    {
      Guard guard(Head());
      if (!Mine() || Head().mutex.recursion == 0) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
      }
      Drop();
    }
    kernel::NotifyStateChange();
    return true;
  }

 private:
  named::Shared &Head() { return segment_->Head(); }
  bool Mine() { return Head().mutex.ownerPid == getpid() && Head().mutex.ownerTid == gettid(); }
  // A live thread has a directory under /proc/<pid>/task, so its absence means the thread or its
  // whole process has ended.
  static bool ThreadAlive(int32_t pid, int32_t tid) {
    std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    return access(task.c_str(), F_OK) == 0;
  }
  // Gives up one level of recursion; the caller holds the guard and must be the owning thread, as
  // a robust mutex can be unlocked by no other. Taken twice, the first Drop goes from 2 to 1 and
  // keeps ownership, the second clears the ids and unlocks.
  void Drop() {
    auto &m = Head().mutex;
    if (--m.recursion > 0) return;
    m.ownerPid = m.ownerTid = 0;
    pthread_mutex_unlock(&m.owner);
  }

  std::shared_ptr<Segment> segment_;
};

}  // namespace

std::shared_ptr<EventObject> NamedEvent(std::u16string_view name, bool create, bool manual, bool initial,
                                        DWORD *status) {
  auto init = [&](named::Shared &head) {
    head.event.manual = manual;
    head.event.signaled = initial;
  };
  // An empty function in place of init tells Open not to create the segment. Events need no bytes
  // after the head, hence the size 0.
  auto opened = Segment::Open(name, Kind::Event, 0, create ? init : std::function<void(named::Shared &)>());
  *status = opened.status;
  if (!opened.segment) return nullptr;
  return std::make_shared<NamedEventObject>(std::move(opened.segment));
}

std::shared_ptr<SemaphoreObject> NamedSemaphore(std::u16string_view name, bool create, LONG initial, LONG maximum,
                                                DWORD *status) {
  auto init = [&](named::Shared &head) {
    head.semaphore.count = initial;
    head.semaphore.maximum = maximum;
  };
  auto opened = Segment::Open(name, Kind::Semaphore, 0, create ? init : std::function<void(named::Shared &)>());
  *status = opened.status;
  if (!opened.segment) return nullptr;
  return std::make_shared<NamedSemaphoreObject>(std::move(opened.segment));
}

std::shared_ptr<MutexObject> NamedMutex(std::u16string_view name, bool create, bool initialOwner, DWORD *status) {
  auto init = [&](named::Shared &head) { named::InitSharedMutex(&head.mutex.owner); };
  auto opened = Segment::Open(name, Kind::Mutex, 0, create ? init : std::function<void(named::Shared &)>());
  *status = opened.status;
  if (!opened.segment) return nullptr;
  auto mutex = std::make_shared<NamedMutexObject>(std::move(opened.segment));
  if (initialOwner && *status == ERROR_SUCCESS) mutex->TryAcquire();  // a found mutex is not taken
  return mutex;
}

}  // namespace qv::sync
