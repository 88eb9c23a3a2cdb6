// DuplicateHandle within this process, and its pseudo-handle.
#include <new>
#include <win32/error.h>
#include <win32/kernel.h>

#include "kernel/object.h"

// Names the current process by the constant -1 and duplicates a handle by inserting its object in
// the handle table again, so both handles share one object.
HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  if (sourceProcess != GetCurrentProcess() || (targetProcess && targetProcess != GetCurrentProcess())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto object = qv::kernel::Lookup(source);
  if (!object) return FALSE;
  // `object` keeps its own reference, so the object survives the removal of its source handle and
  // can be inserted again.
  if (options & DUPLICATE_CLOSE_SOURCE) qv::kernel::Remove(source);
  if (!target || !targetProcess) return TRUE;  // only closing the source
  try {
    *target = qv::kernel::Insert(std::move(object));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}
