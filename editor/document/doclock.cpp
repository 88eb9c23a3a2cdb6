// The process-wide document lock: one recursive lock for every member, taken by an atomic
// exchange when free and waited for on a condition when another thread holds it.
#include "document/doclock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {
std::mutex g_openGuard;  // the count of open members
LONG g_openCount = 0;

// The holder and how often it took the lock; threads are told apart by a number of their
// own that is never reused. g_depth is touched only by the holder.
std::atomic<uint64_t> g_threads{0};
std::atomic<uint64_t> g_owner{0};
LONG g_depth = 0;

// Waiting for the lock (made on first use: no work before the editor is asked for anything).
std::mutex &WaitGuard() {
  static std::mutex guard;
  return guard;
}
std::condition_variable &Released() {
  static std::condition_variable released;
  return released;
}

void GiveBack() {
  {
    std::lock_guard guard(WaitGuard());
    g_depth = 0;
    g_owner.store(0, std::memory_order_release);
  }
  Released().notify_one();
}

// A thread's number; a thread that ends holding the lock leaves it free (abandoned): the
// next one to ask takes it.
struct CThreadToken {
  uint64_t id = ++g_threads;
  ~CThreadToken() {
    if (g_owner.load(std::memory_order_relaxed) == id) GiveBack();
  }
};

uint64_t ThisThread() {
  thread_local CThreadToken token;
  return token.id;
}

bool TakeIfFree(uint64_t self) {
  uint64_t free = 0;
  return g_owner.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed);
}
}  // namespace

void CDocumentLock::Open() {
  if (open) return;
  std::lock_guard guard(g_openGuard);
  ++g_openCount;
  open = true;
}

void CDocumentLock::Close() {
  if (!open) return;
  open = false;
  std::lock_guard guard(g_openGuard);
  --g_openCount;
}

void CDocumentLock::Lock() {
  uint64_t self = ThisThread();
  if (g_owner.load(std::memory_order_relaxed) == self) {
    ++g_depth;
    return;
  }
  if (!TakeIfFree(self)) {
    std::unique_lock guard(WaitGuard());
    Released().wait(guard, [self] { return TakeIfFree(self); });
  }
  g_depth = 1;
}

void CDocumentLock::Unlock() {
  if (g_owner.load(std::memory_order_relaxed) != ThisThread()) return;  // not held by this thread
  if (--g_depth > 0) return;
  GiveBack();
}

bool CDocumentLock::TryLock() {
  uint64_t self = ThisThread();
  if (g_owner.load(std::memory_order_relaxed) == self) {
    ++g_depth;
    return true;
  }
  if (!TakeIfFree(self)) return false;
  g_depth = 1;
  return true;
}

LONG CDocumentLock::OpenCount() {
  std::lock_guard guard(g_openGuard);
  return g_openCount;
}
