// Locks kept in the caller's memory: critical sections (a recursive pthread mutex
// inside the structure), SRW locks, condition variables and one-time
// initialisation (futexes on the low 32 bits of the pointer-sized word).
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <win32/error.h>
#include <win32/sync.h>

namespace {

// Builds the Windows locks inside memory the caller supplies. Critical sections wrap a pthread
// mutex and keep owner and depth beside it; the other types use their pointer as an atomic word
// and sleep on its low half. A waiter passes FutexWait the value it last saw, and a waker changes
// the word before calling FutexWake, so a wake in between is not lost. Condition variables drop
// and retake the caller's lock through the ordinary lock functions.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Lock));
static_assert(alignof(pthread_mutex_t) <= 8);

// The mutex lives inside the structure, so a section must not be copied or moved once initialised.
pthread_mutex_t *MutexOf(LPCRITICAL_SECTION section) { return reinterpret_cast<pthread_mutex_t *>(section->Lock); }

// The futex word of an SRW lock, condition variable or INIT_ONCE (little-endian:
// the low half of the pointer).
std::atomic_ref<uint32_t> Word(PVOID *ptr) { return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(ptr)); }

// Returns false when the time ran out.
bool FutexWait(PVOID *ptr, uint32_t expected, const timespec *timeout = nullptr) {
  // The kernel sleeps only if the word still equals `expected`. A changed word or a signal also
  // ends the call and counts as woken, so callers must check their condition again.
  long rc = syscall(SYS_futex, reinterpret_cast<uint32_t *>(ptr), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
  return !(rc != 0 && errno == ETIMEDOUT);
}

void FutexWake(PVOID *ptr, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(ptr), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// SRW lock word: bit 31 = threads may sleep on it, bit 30 = held exclusively,
// bits 0-29 = readers.
constexpr uint32_t kWaiters = 1u << 31;
constexpr uint32_t kWriter = 1u << 30;

// Marks that a thread sleeps on the word and sleeps while it still reads `seen`.
void SleepOn(PVOID *ptr, uint32_t seen) {
  auto word = Word(ptr);
  // The bit must be in the word before sleeping, since a releaser wakes sleepers only when it sees
  // it. If the exchange fails, the caller's loop reads the word afresh.
  if (!(seen & kWaiters) && !word.compare_exchange_weak(seen, seen | kWaiters)) return;
  FutexWait(ptr, seen | kWaiters);
}

void WakeSleepers(PVOID *ptr, uint32_t previous) {
  // Wakes all of them because the release has cleared the waiters bit; one left asleep would have
  // nothing to announce it.
  if (previous & kWaiters) FutexWake(ptr, INT_MAX);
}

timespec Relative(DWORD milliseconds) {
  return {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
}

// INIT_ONCE word: 0 = not run, 1 = running, else done (context | 2).
constexpr uintptr_t kRunning = 1;
// The two low bits are masked off when a context is stored, so it must be a multiple of 4 to
// survive: 0x1000 is kept as 0x1002 and read back as 0x1000.
constexpr uintptr_t kDone = 2;

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) { InitializeCriticalSectionEx(section, 0, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  return InitializeCriticalSectionEx(section, spinCount, 0);
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD) {
  *section = {};
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(MutexOf(section), &attr);
  pthread_mutexattr_destroy(&attr);
  section->SpinCount = spinCount;
  section->LockCount = -1;
  return TRUE;
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  return static_cast<DWORD>(std::exchange(section->SpinCount, spinCount));
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(MutexOf(section));
  section->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
  ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (pthread_mutex_trylock(MutexOf(section)) != 0) return FALSE;
  section->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
  ++section->RecursionCount;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (section->RecursionCount <= 0) return;  // not entered: nothing to leave
  if (--section->RecursionCount == 0) section->OwningThread = nullptr;
  pthread_mutex_unlock(MutexOf(section));
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(MutexOf(section));
  *section = {};
}

void InitializeSRWLock(PSRWLOCK lock) { lock->Ptr = nullptr; }

void AcquireSRWLockExclusive(PSRWLOCK lock) {
  auto word = Word(&lock->Ptr);
  for (;;) {
    uint32_t seen = word.load();
    // The waiters bit alone doesn't make the lock taken, and it is kept beside kWriter so that the
    // release still wakes the sleepers.
    if ((seen & ~kWaiters) == 0 && word.compare_exchange_weak(seen, seen | kWriter)) return;
    if ((seen & ~kWaiters) != 0) SleepOn(&lock->Ptr, seen);
  }
}

void AcquireSRWLockShared(PSRWLOCK lock) {
  auto word = Word(&lock->Ptr);
  for (;;) {
    uint32_t seen = word.load();
    // Adding 1 keeps the waiters bit: 0x80000001 becomes 0x80000002. Readers still get in while a
    // writer sleeps.
    if (!(seen & kWriter) && word.compare_exchange_weak(seen, seen + 1)) return;
    if (seen & kWriter) SleepOn(&lock->Ptr, seen);
  }
}

BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) {
  auto word = Word(&lock->Ptr);
  uint32_t seen = word.load();
  while ((seen & ~kWaiters) == 0) {
    if (word.compare_exchange_weak(seen, seen | kWriter)) return TRUE;
  }
  return FALSE;
}

BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock) {
  auto word = Word(&lock->Ptr);
  uint32_t seen = word.load();
  while (!(seen & kWriter)) {
    if (word.compare_exchange_weak(seen, seen + 1)) return TRUE;
  }
  return FALSE;
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) { WakeSleepers(&lock->Ptr, Word(&lock->Ptr).exchange(0)); }

void ReleaseSRWLockShared(PSRWLOCK lock) {
  auto word = Word(&lock->Ptr);
  // With one reader left and sleepers waiting, 0x80000001 drops to 0x80000000, which equals
  // kWaiters. The exchange is the strong form because a spurious failure would leave the sleepers
  // without a wake.
  uint32_t now = word.fetch_sub(1) - 1;
  // The last reader wakes the sleepers (a writer that came meanwhile wakes them itself).
  if (now == kWaiters && word.compare_exchange_strong(now, 0)) FutexWake(&lock->Ptr, INT_MAX);
}

void InitializeConditionVariable(PCONDITION_VARIABLE cv) { cv->Ptr = nullptr; }

BOOL SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION section, DWORD milliseconds) {
  // Read before the lock is given up: a wake that comes between the release and the sleep has
  // changed the word, so FutexWait returns at once.
  uint32_t seen = Word(&cv->Ptr).load();
  LONG depth = section->RecursionCount;
  // Every level must go, or a recursive holder would sleep with the section still locked; the same
  // depth is taken again afterwards.
  for (LONG i = 0; i < depth; ++i) LeaveCriticalSection(section);
  timespec timeout = Relative(milliseconds);
  bool woken = FutexWait(&cv->Ptr, seen, milliseconds == INFINITE ? nullptr : &timeout);
  for (LONG i = 0; i < depth; ++i) EnterCriticalSection(section);
  if (woken) return TRUE;
  SetLastError(ERROR_TIMEOUT);
  return FALSE;
}

BOOL SleepConditionVariableSRW(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD milliseconds, ULONG flags) {
  uint32_t seen = Word(&cv->Ptr).load();
  bool shared = flags & CONDITION_VARIABLE_LOCKMODE_SHARED;
  shared ? ReleaseSRWLockShared(lock) : ReleaseSRWLockExclusive(lock);
  timespec timeout = Relative(milliseconds);
  bool woken = FutexWait(&cv->Ptr, seen, milliseconds == INFINITE ? nullptr : &timeout);
  shared ? AcquireSRWLockShared(lock) : AcquireSRWLockExclusive(lock);
  if (woken) return TRUE;
  SetLastError(ERROR_TIMEOUT);
  return FALSE;
}

void WakeConditionVariable(PCONDITION_VARIABLE cv) {
  Word(&cv->Ptr).fetch_add(1);
  FutexWake(&cv->Ptr, 1);
}

void WakeAllConditionVariable(PCONDITION_VARIABLE cv) {
  Word(&cv->Ptr).fetch_add(1);
  FutexWake(&cv->Ptr, INT_MAX);
}

void InitOnceInitialize(PINIT_ONCE initOnce) { initOnce->Ptr = nullptr; }

BOOL InitOnceExecuteOnce(PINIT_ONCE initOnce, PINIT_ONCE_FN fn, PVOID parameter, LPVOID *context) {
  std::atomic_ref<uintptr_t> state(*reinterpret_cast<uintptr_t *>(&initOnce->Ptr));
  for (;;) {
    uintptr_t seen = state.load();
    if (seen & kDone) {
      if (context) *context = reinterpret_cast<LPVOID>(seen & ~uintptr_t{3});
      return TRUE;
    }
    // Another thread is running fn. fn itself must not come back here with the same INIT_ONCE, or
    // it would wait for itself.
    if (seen == kRunning) {
      FutexWait(&initOnce->Ptr, static_cast<uint32_t>(kRunning));
      continue;
    }
    if (!state.compare_exchange_weak(seen, kRunning)) continue;
    PVOID made = nullptr;
    BOOL ok = fn(initOnce, parameter, &made);
    // Failure puts the word back to 0, so a woken thread can run fn again itself. The store comes
    // before the wake so that sleepers find the new state.
    state.store(ok ? (reinterpret_cast<uintptr_t>(made) & ~uintptr_t{3}) | kDone : 0);
    FutexWake(&initOnce->Ptr, INT_MAX);
    if (!ok) return FALSE;
    if (context) *context = made;
    return TRUE;
  }
}
