// Kernel objects behind HANDLE values: the handle table and the waitable-object base.
#pragma once
#include <memory>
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

  // Waiting. The wait functions poll IsSignaled under the global wait lock and,
  // for wait-any/wait-all, call Acquire on the objects that satisfy the wait
  // (an auto-reset event resets, a mutex is taken, a semaphore counts down).
  virtual bool Waitable() const { return false; }
  virtual bool IsSignaled() { return false; }
  virtual void Acquire() {}
  // An object signalled by readability of a descriptor (inotify, pidfd) returns it
  // so the wait functions can poll it; -1 otherwise.
  virtual int WaitFd() const { return -1; }
};

// Wakes every thread blocked in a wait function: call after any state change
// that may signal an object.
QV_PLATFORM_API void NotifyStateChange();

// Handle table. Handles are small multiples of 4, never 0 or INVALID_HANDLE_VALUE.
QV_PLATFORM_API HANDLE Insert(std::shared_ptr<Object> object);
// The object for a handle (also the pseudo-handles a later area registers), or null
// with ERROR_INVALID_HANDLE.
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
