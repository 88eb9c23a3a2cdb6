// The process-wide document mutex and its count of open members.
#include "document/doclock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <win32/com.h>
#include <win32/kernel.h>
#include <win32/sync.h>
#include "objects/guid.h"

namespace {
std::mutex g_openGuard;  // opening and closing members; never held while waiting
HANDLE g_mutex = nullptr;
LONG g_openCount = 0;

// The holder of the mutex and how often it took it: a thread that holds it takes it again
// without asking the mutex. Threads are told apart by a number of their own, never reused.
std::atomic<uint64_t> g_threads{0};
std::atomic<uint64_t> g_owner{0};
LONG g_depth = 0;  // touched only by the holder

uint64_t ThisThread() {
  thread_local uint64_t self = ++g_threads;
  return self;
}

HANDLE TheMutex() {
  std::lock_guard guard(g_openGuard);
  return g_mutex;
}
}  // namespace

void CDocumentLock::Open() {
  if (open) return;
  std::lock_guard guard(g_openGuard);
  if (g_openCount == 0) {
    // A fresh name per process start: two processes never share the mutex.
    GUID guid{};
    CoCreateGuid(&guid);
    WCHAR name[64] = {};
    GuidToString(guid, name, 64);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = TRUE;
    g_mutex = CreateMutexW(&attributes, FALSE, name);
  }
  ++g_openCount;
  open = true;
}

void CDocumentLock::Close() {
  if (!open) return;
  open = false;
  std::lock_guard guard(g_openGuard);
  if (--g_openCount == 0 && g_mutex) {
    CloseHandle(g_mutex);
    g_mutex = nullptr;
    g_owner.store(0);  // a mutex made later is nobody's
    g_depth = 0;
  }
}

void CDocumentLock::Lock() {
  uint64_t self = ThisThread();
  if (g_owner.load(std::memory_order_relaxed) == self) {
    ++g_depth;
    return;
  }
  HANDLE mutex = TheMutex();
  if (!mutex) return;
  // WAIT_ABANDONED hands the mutex over as well: the caller owns it either way.
  WaitForSingleObject(mutex, INFINITE);
  g_owner.store(self, std::memory_order_relaxed);
  g_depth = 1;
}

void CDocumentLock::Unlock() {
  if (g_owner.load(std::memory_order_relaxed) != ThisThread()) return;  // not held by this thread
  if (--g_depth > 0) return;
  g_owner.store(0, std::memory_order_relaxed);
  if (HANDLE mutex = TheMutex()) ReleaseMutex(mutex);
}

bool CDocumentLock::TryLock() {
  uint64_t self = ThisThread();
  if (g_owner.load(std::memory_order_relaxed) == self) {
    ++g_depth;
    return true;
  }
  HANDLE mutex = TheMutex();
  if (!mutex) return false;
  DWORD result = WaitForSingleObject(mutex, 0);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
  g_owner.store(self, std::memory_order_relaxed);
  g_depth = 1;
  return true;
}

LONG CDocumentLock::OpenCount() {
  std::lock_guard guard(g_openGuard);
  return g_openCount;
}
