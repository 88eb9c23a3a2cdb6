// CreateThread and the thread functions: detached pthreads with a record each.
#include "sync/thread.h"

#include <climits>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <win32/error.h>

#include "sync/wait.h"

namespace qv::sync {
namespace {

// Marks the thread's record ended when the thread goes away, however it ends
// (return, ExitThread, TerminateThread's mark, or a thread we did not start).
struct SelfHolder {
  std::shared_ptr<LocalThread> record;
  // The record is empty on threads that never asked for Self(), and those have nothing to mark.
  ~SelfHolder() {
    if (record) record->End();
  }
};
thread_local SelfHolder tSelf;

// What the creating thread hands to the new one through the single pointer pthread_create passes
// on.
struct Boot {
  std::shared_ptr<LocalThread> record;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void *StartThread(void *arg) {
  // Takes over the block CreateThread released, so it is freed here.
  std::unique_ptr<Boot> boot(static_cast<Boot *>(arg));
  auto record = boot->record;
  // Set before anything calls Self(), which would otherwise make a second record for this thread,
  // unrelated to the one behind its handle.
  tSelf.record = record;
  {
    std::unique_lock lock(kernel::WaitLock());
    record->tid = static_cast<DWORD>(gettid());
    WaitCv().notify_all();  // CreateThread waits for the id
    // A thread created suspended stays here until Resume brings the count to 0. A termination mark
    // ends the wait too, and the check below then ends the thread before its start routine runs.
    WaitCv().wait(lock, [&] { return record->suspendCount == 0 || record->terminate; });
    record->started = true;
  }
  // Called after the lock is released, because ExitThread takes WaitLock itself.
  kernel::CheckTermination();
  DWORD code = boot->start(boot->parameter);
  std::lock_guard guard(kernel::WaitLock());
  // The first exit code recorded is kept. The thread counts as ended only later, when tSelf is
  // destroyed and End() runs.
  if (!record->exitSet) {
    record->exitCode = code;
    record->exitSet = true;
  }
  return nullptr;
}

std::shared_ptr<ThreadHandle> LookupThread(HANDLE handle) {
  auto thread = kernel::LookupAs<ThreadHandle>(handle, kernel::ObjectType::Thread);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

bool ValidPriority(int priority) {
  // Accepts -2 to 2 and the two outer values -15 and 15, so 2 passes and 3 is refused.
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

// Makes the thread's handle signaled and its exit code visible. The notification also matters to
// waits on a LocalMutex this thread still owned, since that becomes available once `ended` is set.
void LocalThread::End() {
  {
    std::lock_guard guard(kernel::WaitLock());
    ended = true;
    // A thread that recorded no code, such as one the platform did not start, reports 0 rather
    // than the initial STILL_ACTIVE.
    if (!exitSet) exitCode = 0;
    exitSet = true;
  }
  kernel::NotifyStateChange();
}

DWORD LocalThread::ExitCode() {
  std::lock_guard guard(kernel::WaitLock());
  // Goes by `ended`, not exitSet: a code may be recorded while the thread is still unwinding, and
  // until it is done it counts as active, in step with IsSignaled().
  return ended ? exitCode : STILL_ACTIVE;
}

// Returns the count before the call. A thread created suspended gives 1 and may then start; a
// further call gives 0 and changes nothing.
DWORD LocalThread::Resume() {
  DWORD previous;
  {
    std::lock_guard guard(kernel::WaitLock());
    previous = static_cast<DWORD>(suspendCount);
    if (suspendCount > 0) --suspendCount;
  }
  kernel::NotifyStateChange();
  return previous;
}

DWORD LocalThread::Suspend() {
  std::lock_guard guard(kernel::WaitLock());
  // Suspension works only by holding a thread back before its start routine, so one that has
  // started is refused. Before that, the previous count is returned and raised by one.
  if (started || ended) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  return static_cast<DWORD>(suspendCount++);
}

bool LocalThread::Terminate(DWORD code) {
  if (this == Self().get()) ExitThread(code);  // the caller itself: nothing to wait for
  // Stored before the mark, so a thread that sees `terminate` set also finds its code. The target
  // is only marked here; it ends itself when it reaches CheckTermination().
  terminateCode = code;
  terminate = true;
  kernel::NotifyStateChange();  // a waiting thread looks at its mark
  return true;
}

std::shared_ptr<LocalThread> Self() {
  if (!tSelf.record) {
    // No lock is needed, as no other thread can reach the record yet. Marking it started makes
    // Suspend refuse it.
    auto record = std::make_shared<LocalThread>();
    record->tid = static_cast<DWORD>(gettid());
    record->started = true;
    tSelf.record = std::move(record);
  }
  return tSelf.record;
}

}  // namespace qv::sync

namespace qv::kernel {

std::shared_ptr<Object> CurrentThreadObject() { return sync::Self(); }

// Does not return if the calling thread is marked. It must not be called with WaitLock held,
// because ExitThread locks it.
void CheckTermination() {
  auto self = sync::Self();
  if (self->terminate) ExitThread(self->terminateCode);
}

}  // namespace qv::kernel

using namespace qv::sync;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    auto record = std::make_shared<LocalThread>();
    record->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    auto boot = std::make_unique<Boot>(Boot{record, start, parameter});
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0) {
      size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      // Raised to the system's minimum, then rounded up to whole pages: with 4096-byte pages and a
      // smaller minimum, 20000 becomes 20480. A size of 0 keeps the default.
      size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
      pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
    }
    pthread_t thread;
    // The block stays owned by `boot` until creation has succeeded, so a failure frees it on
    // return.
    int rc = pthread_create(&thread, &attr, StartThread, boot.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    boot.release();  // the thread owns it now
    {
      std::unique_lock lock(qv::kernel::WaitLock());
      // The new thread publishes its id before it waits out a suspension, so this also returns for
      // CREATE_SUSPENDED, and the id is known before the caller gets the handle.
      WaitCv().wait(lock, [&] { return record->tid != 0; });
    }
    if (threadId) *threadId = record->tid;
    return qv::kernel::Insert(record);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

void ExitThread(DWORD exitCode) {
  auto self = Self();
  {
    std::lock_guard guard(qv::kernel::WaitLock());
    // A code recorded earlier stays. The lock must be released before pthread_exit, whose
    // thread-local cleanup runs End(), which takes it again.
    if (!self->exitSet) {
      self->exitCode = exitCode;
      self->exitSet = true;
    }
  }
  pthread_exit(nullptr);
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
  auto thread = LookupThread(handle);
  return thread && thread->Terminate(exitCode) ? TRUE : FALSE;
}

HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(-2); }

// The kernel's own number, as in the thread's record; asked directly, so that it is also
// answered while the program ends, after the thread's record holder has gone.
DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

DWORD GetThreadId(HANDLE handle) {
  auto thread = LookupThread(handle);
  return thread ? thread->Id() : 0;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = LookupThread(handle);
  if (!thread || !exitCode) {
    // A bad handle already has its error from LookupThread; only the missing pointer still needs
    // one.
    if (thread) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = thread->ExitCode();
  return TRUE;
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = LookupThread(handle);
  // Failure is -1 because 0 is a valid previous count.
  return thread ? thread->Resume() : static_cast<DWORD>(-1);
}

DWORD SuspendThread(HANDLE handle) {
  auto thread = LookupThread(handle);
  return thread ? thread->Suspend() : static_cast<DWORD>(-1);
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
  auto thread = LookupThread(handle);
  if (!thread) return FALSE;
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(qv::kernel::WaitLock());
  thread->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  auto thread = LookupThread(handle);
  if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard guard(qv::kernel::WaitLock());
  return thread->priority;
}

// sched_yield tells only whether the call worked, so TRUE does not mean that another thread ran.
BOOL SwitchToThread(void) { return sched_yield() == 0 ? TRUE : FALSE; }
