// The handle table and CloseHandle.
#include "kernel/object.h"

#include <win32/error.h>
#include <win32/kernel.h>

#include "kernel/handle_table.h"

namespace qv::kernel {
namespace {

// Maps handles to shared objects through one table, made on first use, whose values start at 4.
// Lookup returns a reference of its own, so an object in use outlives the removal of its handle.
HandleTable<Object> &Table() {
  // Lives until exit: handles may close during static destruction.
  static auto *table = new HandleTable<Object>(4, 4);
  return *table;
}

}  // namespace

HANDLE Insert(std::shared_ptr<Object> object) { return reinterpret_cast<HANDLE>(Table().Insert(std::move(object))); }

std::shared_ptr<Object> Lookup(HANDLE handle) {
  // Pseudo-handles are resolved before the table and aren't in it, so CloseHandle fails on them.
  if (handle == reinterpret_cast<HANDLE>(-2)) return CurrentThreadObject();
  if (handle == reinterpret_cast<HANDLE>(-1)) return CurrentProcessObject();
  auto object = Table().Find(reinterpret_cast<uintptr_t>(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

bool Remove(HANDLE handle) { return Table().Remove(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace qv::kernel

BOOL CloseHandle(HANDLE handle) {
  // Remove sets no error itself.
  if (!qv::kernel::Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
