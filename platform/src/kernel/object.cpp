// The handle table and CloseHandle.
#include "kernel/object.h"

#include <mutex>
#include <unordered_map>
#include <win32/error.h>
#include <win32/kernel.h>

namespace qv::kernel {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 4;
};

HandleTable &Table() {
  static auto *table = new HandleTable;  // lives until exit: handles may close during static destruction
  return *table;
}

}  // namespace

HANDLE Insert(std::shared_ptr<Object> object) {
  auto &t = Table();
  std::lock_guard guard(t.lock);
  uintptr_t value = t.next;
  while (t.objects.count(value) || value == 0) value += 4;
  t.next = value + 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> Lookup(HANDLE handle) {
  if (handle == reinterpret_cast<HANDLE>(-2)) return CurrentThreadObject();
  if (handle == reinterpret_cast<HANDLE>(-1)) return CurrentProcessObject();
  auto &t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool Remove(HANDLE handle) {
  std::shared_ptr<Object> object;  // released outside the table lock
  auto &t = Table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  object = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace qv::kernel

BOOL CloseHandle(HANDLE handle) {
  if (!qv::kernel::Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
