// The editor lock: one process-wide recursive lock for every member, taken by an atomic
// exchange when free and waited for on a condition when another thread holds it; and the
// debug builds' record of the range locks each thread holds.
#include "document/doclock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

#ifndef NDEBUG
namespace editorlockorder {
namespace {
// The range locks this thread holds, the last taken at the end; past the array's room only
// the count goes on.
constexpr int kKept = 8;
thread_local const void *t_ranges[kKept];
thread_local int t_rangeCount = 0;

void Abort(Breach breach, const void *held) {
  static const char *const kWhat[] = {
      "the editor lock asked for while this thread holds the range lock of grid",
      "a range lock asked for while this thread holds the range lock of grid",
      "a layout worker waited for while this thread holds the range lock of grid",
  };
  std::fprintf(stderr, "editor lock order broken: %s %p\n", kWhat[int(breach)], held);
  std::fflush(stderr);
  std::abort();
}

std::atomic<Handler> g_handler{&Abort};

const void *LastHeld() { return t_ranges[std::min(t_rangeCount, kKept) - 1]; }

// A breach when this thread holds a range lock.
void CheckNoRange(Breach breach) {
  if (t_rangeCount > 0) g_handler.load()(breach, LastHeld());
}
}  // namespace

Handler SetBreachHandler(Handler handler) { return g_handler.exchange(handler ? handler : &Abort); }

void RangeTaking(const void *owner) {
  CheckNoRange(Breach::kRangeInsideRange);
  if (t_rangeCount < kKept) t_ranges[t_rangeCount] = owner;
  ++t_rangeCount;
}

void RangeReleased(const void *owner) {
  // Past the array's room the last one taken, unrecorded, goes; else the last record of this
  // owner (a release without a take leaves the record alone).
  if (t_rangeCount > kKept) {
    --t_rangeCount;
    return;
  }
  for (int i = t_rangeCount - 1; i >= 0; --i) {
    if (t_ranges[i] != owner) continue;
    for (int j = i; j + 1 < t_rangeCount; ++j) t_ranges[j] = t_ranges[j + 1];
    --t_rangeCount;
    return;
  }
}

void WorkerWaiting() { CheckNoRange(Breach::kWaitInsideRange); }

int RangesHeld() { return t_rangeCount; }
}  // namespace editorlockorder
#endif

void CDocumentLock::Lock() {
#ifndef NDEBUG
  editorlockorder::CheckNoRange(editorlockorder::Breach::kEditorInsideRange);
#endif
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
#ifndef NDEBUG
  editorlockorder::CheckNoRange(editorlockorder::Breach::kEditorInsideRange);
#endif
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
