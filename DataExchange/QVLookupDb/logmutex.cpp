/*
 * Keeps a single mutex handle in an atomic, so opening, closing and locking agree on it without
 * another lock.
 */
#include "logmutex.h"

#include <atomic>

#include <win32/kernel.h>
#include <win32/sync.h>

namespace lookup {
namespace {
std::atomic<HANDLE> &Handle() {
  static std::atomic<HANDLE> handle{nullptr};
  return handle;
}
}  // namespace

bool OpenLogMutex() {
  if (Handle().load()) return true;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE made = CreateMutexW(&inheritable, FALSE, nullptr);
  if (!made) return false;
  HANDLE none = nullptr;
  // Of two threads opening at once, the later one closes its own handle and the first one's stays.
  if (!Handle().compare_exchange_strong(none, made)) CloseHandle(made);
  return true;
}

void CloseLogMutex() {
  if (HANDLE handle = Handle().exchange(nullptr)) CloseHandle(handle);
}

HANDLE LogMutex() { return Handle().load(); }

CLogLock::CLogLock() : held_(LogMutex()) {
  if (!held_) return;
  const DWORD got = WaitForSingleObject(held_, INFINITE);
  // An abandoned mutex is owned by the waiter too; after another result, null keeps the destructor
  // from releasing it.
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) held_ = nullptr;
}

CLogLock::~CLogLock() {
  if (held_) ReleaseMutex(held_);
}

}  // namespace lookup
