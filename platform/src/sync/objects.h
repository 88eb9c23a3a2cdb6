// Events, mutexes and semaphores: what their handles name, of this process or
// shared by name with other processes.
#pragma once
#include <memory>
#include <string_view>
#include <win32/sync.h>

#include "kernel/object.h"

namespace qv::sync {

class EventObject : public kernel::Object {
 public:
  kernel::ObjectType Type() const override { return kernel::ObjectType::Event; }
  bool Waitable() const override { return true; }
  virtual void Set() = 0;
  virtual void Reset() = 0;
  virtual void Pulse() = 0;
};

class MutexObject : public kernel::Object {
 public:
  kernel::ObjectType Type() const override { return kernel::ObjectType::Mutex; }
  bool Waitable() const override { return true; }
  // False (ERROR_NOT_OWNER) unless the calling thread owns it.
  virtual bool Release() = 0;
};

class SemaphoreObject : public kernel::Object {
 public:
  kernel::ObjectType Type() const override { return kernel::ObjectType::Semaphore; }
  bool Waitable() const override { return true; }
  // ERROR_SUCCESS, or ERROR_TOO_MANY_POSTS (count unchanged).
  virtual DWORD Release(LONG count, LONG *previous) = 0;
};

// Named objects: `create` false opens an existing one (ERROR_FILE_NOT_FOUND when
// there is none). *status: ERROR_SUCCESS, ERROR_ALREADY_EXISTS or the failure.
std::shared_ptr<EventObject> NamedEvent(std::u16string_view name, bool create, bool manual, bool initial,
                                        DWORD *status);
std::shared_ptr<MutexObject> NamedMutex(std::u16string_view name, bool create, bool initialOwner, DWORD *status);
std::shared_ptr<SemaphoreObject> NamedSemaphore(std::u16string_view name, bool create, LONG initial, LONG maximum,
                                                DWORD *status);

}  // namespace qv::sync
