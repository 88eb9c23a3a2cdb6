// Kernel objects behind HANDLE values: the handle table and the waitable-object base.
#pragma once
#include <memory>
#include <mutex>
#include <win32/types.h>

namespace qv::kernel {

enum class ObjectType { File, FindFile, ChangeNotification, Event, Mutex, Semaphore, Timer, Thread, Process,
                        FileMapping, Other };

// Base of everything a HANDLE can name. A handle holds one reference; an object
// lives while any handle (or an internal owner) holds it.
class Object {
 public:
  virtual ~Object() = default;
  virtual ObjectType Type() const = 0;

  // Waiting. The wait functions call these with the wait lock held (WaitLock());
  // objects change the state these read under that lock too and then call
  // NotifyStateChange. IsSignaled may depend on the calling thread (a mutex is
  // signalled for its owner). Acquire takes a signalled object for the caller
  // (an auto-reset event resets, a mutex is taken, a semaphore counts down).
  virtual bool Waitable() const { return false; }
  virtual bool IsSignaled() { return false; }
  virtual void Acquire() {}
  // An object signalled through a descriptor (inotify, pidfd) returns it: the wait
  // functions poll it as a wake-up and then ask IsSignaled. -1 otherwise.
  virtual int WaitFd() const { return -1; }

  // Takes the object if it is signalled, in one step: objects shared with other
  // processes override it (their state can change between IsSignaled and Acquire).
  // Abandoned: a mutex whose owner ended without releasing it, now taken.
  enum class Take { No, Yes, Abandoned };
  virtual Take TryAcquire() {
    if (!IsSignaled()) return Take::No;
    Acquire();
    return Take::Yes;
  }
  // Gives back what TryAcquire took: a wait-all takes objects shared with other
  // processes first and gives them back when one of them was taken meanwhile.
  // Only objects with Polled() are asked.
  virtual void Unacquire() {}
  // True when the state can change without NotifyStateChange in this process
  // (timers, objects shared with other processes): waits re-check in short slices.
  virtual bool Polled() const { return false; }
};

// The lock under which waits test objects and objects change their wait state.
QV_PLATFORM_API std::mutex &WaitLock();
// Wakes every thread blocked in a wait function: call after any state change
// that may signal an object (not while holding WaitLock()).
QV_PLATFORM_API void NotifyStateChange();

// Ends the calling thread (pthread_exit) when TerminateThread marked it; the wait
// functions call it, and so should Sleep. Returns otherwise.
QV_PLATFORM_API void CheckTermination();

// The objects behind the pseudo-handles GetCurrentThread() ((HANDLE)-2) and
// GetCurrentProcess() ((HANDLE)-1); Lookup resolves both.
std::shared_ptr<Object> CurrentThreadObject();
std::shared_ptr<Object> CurrentProcessObject();

// Handle table. Handles are small multiples of 4, never 0 or INVALID_HANDLE_VALUE.
QV_PLATFORM_API HANDLE Insert(std::shared_ptr<Object> object);
// The object for a handle (also the pseudo-handles of the current thread and
// process), or null with ERROR_INVALID_HANDLE.
QV_PLATFORM_API std::shared_ptr<Object> Lookup(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle, ObjectType type) {
  auto object = Lookup(handle);
  if (!object || object->Type() != type) return nullptr;
  return std::static_pointer_cast<T>(object);
}
// Removes a handle; false for an unknown one.
QV_PLATFORM_API bool Remove(HANDLE handle);

// The descriptor behind a file handle (CreateFileW), or -1: what file mappings,
// processes' standard handles and the like work on. Implemented by the file area.
QV_PLATFORM_API int FileDescriptorOf(HANDLE handle);

}  // namespace qv::kernel
