// Threads, waits (any/all, timeouts, abandoned mutexes, bad handles), events,
// semaphores, timers, TerminateThread's mark, TLS and the in-memory locks.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <win32/sync.h>

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/systime.h>
#include <win32/kernel.h>
#include <win32/wstring.h>

#include "support/test_env.h"

namespace {

// A handle that closes itself.
struct Handle {
  HANDLE h = nullptr;
  explicit Handle(HANDLE handle = nullptr) : h(handle) {}
  // Copying is off because two owners would close the same handle twice.
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle() {
    if (h) CloseHandle(h);
  }
  // Lets a Handle go straight into a call or a HANDLE array. The array only borrows the value, so
  // the Handle must outlive its use.
  operator HANDLE() const { return h; }
};

// An unnamed event. With manual it stays signalled until it is reset; without, the one wait it
// satisfies resets it.
HANDLE Event(bool manual, bool set) { return CreateEventW(nullptr, manual, set, nullptr); }

// Runs fn on a platform thread and returns its handle.
template <class F>
HANDLE StartThread(F *fn) {
  // Only the pointer travels to the thread, where the captureless lambda casts it back to F. The
  // callable must therefore live until the thread has finished with it; callers keep it in a local
  // and wait on the returned handle.
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<F *>(p))(); }, fn, 0, nullptr);
}

// With b and c both signalled the answer is index 1, the lower of the two; setting a moves it to
// index 0. The events are manual-reset, so the first wait does not use up b.
TEST(Waits, AnyReturnsLowestSignalledIndex) {
  Handle a(Event(true, false)), b(Event(true, true)), c(Event(true, true));
  HANDLE all[] = {a, b, c};
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  ASSERT_TRUE(SetEvent(a));
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Waits, AllTakesEverythingOrNothing) {
  // The semaphore starts at 1, so one successful wait empties it, just as one wait resets the
  // auto-reset event.
  Handle event(Event(false, true)), semaphore(CreateSemaphoreW(nullptr, 1, 5, nullptr)),
      closed(Event(true, false));
  HANDLE two[] = {event, semaphore};
  HANDLE three[] = {event, semaphore, closed};
  // One not signalled: nothing is taken.
  EXPECT_EQ(WaitForMultipleObjects(3, three, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // This can succeed only if the failed wait above left both the event and the semaphore
  // untouched.
  EXPECT_EQ(WaitForMultipleObjects(2, two, TRUE, 0), WAIT_OBJECT_0);
  // Both were taken: the auto-reset event is reset, the semaphore at 0.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Waits, Failures) {
  Handle event(Event(true, true));
  // The event at index 0 is already signalled, yet the wait must still fail because of the bad
  // handle after it.
  HANDLE bad[] = {event, reinterpret_cast<HANDLE>(0x7ff0)};
  // The two count cases must be refused from the count alone: bad holds two handles, so reading
  // MAXIMUM_WAIT_OBJECTS + 1 of them would run past its end.
  struct Case {
    DWORD count;
    const HANDLE *handles;
    BOOL all;
    DWORD error;
  } cases[] = {
      {2, bad, FALSE, ERROR_INVALID_HANDLE},
      {0, bad, FALSE, ERROR_INVALID_PARAMETER},
      {MAXIMUM_WAIT_OBJECTS + 1, bad, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (auto &c : cases) {
    // Cleared so that a code left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  // The same object twice is refused in a wait for all, although the event is signalled.
  HANDLE twice[] = {event, event};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Waits, TimeoutThenWokenByAnotherThread) {
  Handle event(Event(false, false));
  EXPECT_EQ(WaitForSingleObject(event, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  std::thread setter([&] { SetEvent(event); });
  // The setter may run before or after this wait begins. Either way the wake is not lost, since
  // the event stays set until a wait takes it.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST(Waits, MessageWaitWithoutAQueueWaitsForObjects) {
  Handle event(Event(false, false));
  HANDLE one[] = {event};
  // Without handles this is only a timed wait for input, and none arrives for this thread.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, one, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(event);
  // The Ex form has no wait-all argument, so the 0 here is the timeout. With one handle,
  // WAIT_OBJECT_0 is the event and WAIT_OBJECT_0 + 1 would mean input.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, one, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
}

TEST(Waits, ChangeNotificationsAmongOtherObjects) {
  std::u16string folder = qv::FromUtf8(qvtest::Home());
  Handle change(FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
  ASSERT_NE(change.h, INVALID_HANDLE_VALUE);
  // An unset event at index 0 makes the notification answer as index 1, which shows that the index
  // is counted over mixed kinds of object.
  Handle never(Event(true, false));
  HANDLE both[] = {never, change};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), static_cast<DWORD>(WAIT_TIMEOUT));
  static int made = 0;  // a new name each time (the test may repeat in one process)
  std::u16string path = folder + u"/new-" + qv::FromUtf8(std::to_string(++made)) + u".txt";
  // CREATE_NEW fails for a name that exists, and then no name would change in the folder; hence
  // the counter in the path. The file is closed again as the lambda ends.
  std::thread writer([&] { Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
  writer.join();
}

TEST(Events, ManualAutoAndPulse) {
  Handle manual(Event(true, true)), automatic(Event(false, true));
  // Each event is waited on twice: the manual one satisfies both waits, the automatic one is reset
  // by the first and lets the second time out.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // A pulse with nobody waiting leaves the event reset.
  ASSERT_TRUE(PulseEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A pulse releases a thread that is waiting.
  Handle started(Event(true, false));
  // 0xdead means no result yet; it differs from both WAIT_OBJECT_0 and WAIT_TIMEOUT.
  std::atomic<DWORD> result{0xdead};
  std::thread waiter([&] {
    SetEvent(started);
    result = WaitForSingleObject(automatic, 5000);
  });
  WaitForSingleObject(started, INFINITE);
  // started only says that the waiter is about to wait, so a single pulse could come too early and
  // be lost. Pulses are repeated until a result is stored; if all of them missed, the waiter's own
  // 5000 ms timeout would end the loop.
  while (result == 0xdead) {
    PulseEvent(automatic);
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  // Pulses sent after the waiter was released must not leave the event set.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Semaphores, CountsAndMaximum) {
  Handle semaphore(CreateSemaphoreW(nullptr, 1, 2, nullptr));
  LONG previous = -1;
  // The count goes from 1 to the maximum of 2, and previous receives the count before the release.
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 1);
  // A release past the maximum changes nothing: the count stays 2, so exactly two of the three
  // waits below succeed.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // An initial count above the maximum gives no handle, so there is nothing to close.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Mutexes, RecursiveOwnedByOneThread) {
  // TRUE makes this thread the owner from the start. The wait below is its second hold, so two
  // releases succeed and the third fails.
  Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // again, recursively
  std::atomic<DWORD> other{0};
  std::thread([&] {
    other = WaitForSingleObject(mutex, 0);
    // Both answers are added into one number, checked below as WAIT_TIMEOUT + ERROR_NOT_OWNER. The
    // last error belongs to the thread, so it has to be read here and not after the join.
    if (!ReleaseMutex(mutex)) other = other + GetLastError();
  }).join();
  EXPECT_EQ(other.load(), static_cast<DWORD>(WAIT_TIMEOUT) + ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST(Mutexes, AbandonedWhenTheOwnerEnds) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr)), other(Event(true, false));
  // Takes the mutex and returns without releasing it, so the thread ends as the owner.
  auto take = [&]() -> DWORD { return WaitForSingleObject(mutex, 0); };
  Handle thread(StartThread(&take));
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  HANDLE both[] = {other, mutex};
  // Abandonment is reported with the index of the mutex, 1, and the wait still makes this thread
  // the owner.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_ABANDONED_0 + 1);
  // Taken now, normally owned: the ended owner's count is gone with it.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // Two holds, one from the abandoned wait and one from the wait after it, need two releases.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  std::atomic<DWORD> later{WAIT_FAILED};
  std::thread([&] {
    // A plain WAIT_OBJECT_0 here shows that the abandoned mark was reported once and is gone. The
    // release keeps this thread from abandoning the mutex again.
    later = WaitForSingleObject(mutex, 0);
    if (later == WAIT_OBJECT_0) ReleaseMutex(mutex);
  }).join();
  EXPECT_EQ(later.load(), WAIT_OBJECT_0);
}

TEST(Timers, RelativeAbsolutePeriodicAndCancel) {
  Handle manual(CreateWaitableTimerW(nullptr, TRUE, nullptr)), periodic(CreateWaitableTimerW(nullptr, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  LARGE_INTEGER soon;
  // Negative due times are relative and count units of 100 ns, so 10000 of them make a
  // millisecond.
  soon.QuadPart = -10 * 10000;  // 10 ms from now
  ASSERT_TRUE(SetWaitableTimer(manual, &soon, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(manual, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // manual: stays signalled

  LARGE_INTEGER past;
  // Positive due times are absolute, in 100 ns units since 1601. A time already past signals at
  // once, and the period of 5 ms then runs on.
  past.QuadPart = 116444736000000000;  // 1970: already due
  ASSERT_TRUE(SetWaitableTimer(periodic, &past, 5, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(periodic, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(periodic, 5000), WAIT_OBJECT_0);  // the next period
  ASSERT_TRUE(CancelWaitableTimer(periodic));
  WaitForSingleObject(periodic, 0);  // a period that came before the cancel
  // 30 ms would hold six periods of 5 ms, so a timer still running would show.
  EXPECT_EQ(WaitForSingleObject(periodic, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  // The due time is valid, as its use above shows; what is refused is the completion routine.
  EXPECT_FALSE(SetWaitableTimer(periodic, &soon, 0, [](LPVOID, DWORD, DWORD) {}, nullptr, FALSE));
}

TEST(Threads, ExitCodesIdsAndSuspendedStart) {
  std::atomic<bool> ran{false};
  auto body = [&]() -> DWORD {
    ran = true;
    return 7;
  };
  DWORD id = 0;
  Handle thread(CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<decltype(body) *>(p))(); }, &body, CREATE_SUSPENDED,
      &id));
  ASSERT_NE(thread.h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(thread), id);
  // Both calls return the suspend count before the change. CREATE_SUSPENDED starts it at 1, so
  // this raises it to 2 and the first resume lowers it to 1; the thread runs only after the resume
  // that returns 1.
  EXPECT_EQ(SuspendThread(thread), 1u);
  EXPECT_EQ(ResumeThread(thread), 2u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ran);
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);

  // ExitThread does not return, so the lambda needs no return statement; 9 becomes the exit code.
  auto exits = []() -> DWORD { ExitThread(9); };
  Handle exiting(StartThread(&exits));
  ASSERT_EQ(WaitForSingleObject(exiting, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(exiting, &code));
  EXPECT_EQ(code, 9u);

  // A constant pseudo handle that means whichever thread uses it. It is not wrapped in a Handle
  // because there is nothing to close.
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(-2));
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 99));
  // Put back because the tests that follow run on this same thread.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// Objects destroyed while the program ends (after the main thread's own storage has gone)
// may still ask for the thread's identifier: a child process ends with a static object
// that does, and its answer decides the child's exit code.
TEST(Threads, IdIsAnsweredWhileTheProgramEnds) {
  // The program that ends is a forked copy, so the test process itself goes on and only reads the
  // exit status.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static DWORD expected = GetCurrentThreadId();
    struct AskAtEnd {
      // _exit ends the child inside the destructor, so 0 or 3 replaces the 2 given to exit. A
      // status of 2 would mean that the destructor never ran.
      ~AskAtEnd() { _exit(GetCurrentThreadId() == expected ? 0 : 3); }
    };
    static AskAtEnd asker;
    std::exit(2);  // the static object's destructor decides the code
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code, so this comes before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Threads, TerminateEndsTheThreadAtItsNextWaitOrSleep) {
  Handle never(Event(true, false));
  auto waits = [&]() -> DWORD { return WaitForSingleObject(never, INFINITE); };
  auto sleeps = []() -> DWORD {
    Sleep(INFINITE);
    return 0;
  };
  // std::function gives both lambdas one type, so the loop can pass StartThread a pointer to
  // either.
  std::function<DWORD()> bodies[] = {waits, sleeps};
  for (auto &body : bodies) {
    Handle thread(StartThread(&body));
    // The timeout shows that the thread is blocked, and gives it time to reach its wait or sleep.
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(TerminateThread(thread, 42));
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // Neither body returns 42 itself, so the code must come from TerminateThread.
    EXPECT_EQ(code, 42u);
  }
}

TEST(Threads, LocalStorage) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  ASSERT_TRUE(TlsSetValue(index, &mine));
  // The slot's value belongs to each thread: a new thread reads null, and what it stores leaves
  // &mine in place for the main thread.
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(index), nullptr);
    TlsSetValue(index, &theirs);
    EXPECT_EQ(TlsGetValue(index), &theirs);
  }).join();
  // A successful TlsGetValue sets the last error to ERROR_SUCCESS, which is how a stored null is
  // told from a failed read. The 5 is planted to show that it is overwritten.
  SetLastError(5);
  EXPECT_EQ(TlsGetValue(index), &mine);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(TlsFree(index));
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // This may hand out the index just freed, in which case a stale &mine would show.
  DWORD again = TlsAlloc();
  EXPECT_EQ(TlsGetValue(again), nullptr);  // a freed value does not come back
  TlsFree(again);
}

TEST(Locks, CriticalSectionIsRecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  ASSERT_TRUE(TryEnterCriticalSection(&section));
  EXPECT_EQ(section.RecursionCount, 2);
  bool other = true;
  // Tried from another thread, because the owner would simply enter once more.
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other);
  // Two entries need two leaves; with one missing, the threads below would block for good.
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  // A plain long on purpose: without exclusion, updates could be lost and the sum fall short of 4
  // * 1000.
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(&section);
        ++total;
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(total, 4000);
  DeleteCriticalSection(&section);
}

TEST(Locks, SrwLockAndConditionVariable) {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
  // Shared holds coexist but keep an exclusive one out until both are released.
  ASSERT_TRUE(TryAcquireSRWLockShared(&lock));
  ASSERT_TRUE(TryAcquireSRWLockShared(&lock));
  EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock));
  ReleaseSRWLockShared(&lock);
  ReleaseSRWLockShared(&lock);
  ASSERT_TRUE(TryAcquireSRWLockExclusive(&lock));
  EXPECT_FALSE(TryAcquireSRWLockShared(&lock));
  // The sleep gives up the lock and takes it again before returning, on a timeout too, so the
  // release below is still due.
  EXPECT_FALSE(SleepConditionVariableSRW(&cv, &lock, 10, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  ReleaseSRWLockExclusive(&lock);

  int produced = 0, consumed = 0;
  std::thread consumer([&] {
    AcquireSRWLockExclusive(&lock);
    // The inner loop compares the counters again after each wake, since a wake may come without a
    // new item. One wake may also stand for several: with 3 produced and 0 consumed, three items
    // are taken without sleeping.
    while (consumed < 500) {
      while (produced == consumed) SleepConditionVariableSRW(&cv, &lock, INFINITE, 0);
      ++consumed;
    }
    ReleaseSRWLockExclusive(&lock);
  });
  for (int i = 0; i < 500; ++i) {
    AcquireSRWLockExclusive(&lock);
    ++produced;
    ReleaseSRWLockExclusive(&lock);
    // Waking after the release loses nothing: the consumer compares the counters under the lock
    // before it sleeps, so it sees an item added earlier.
    WakeConditionVariable(&cv);
  }
  consumer.join();
  EXPECT_EQ(consumed, 500);
}

TEST(Locks, InitOnceRunsOnceAndRetriesAfterFailure) {
  struct State {
    std::atomic<int> calls{0};
    bool fail = true;
    int value = 0;
  } state;
  // Without captures the lambda converts to the callback type, so the state has to arrive through
  // parameter.
  auto fn = [](PINIT_ONCE, PVOID parameter, PVOID *context) -> BOOL {
    auto *s = static_cast<State *>(parameter);
    ++s->calls;
    // Returning FALSE leaves the once object uninitialised, so the next call runs fn again.
    if (s->fail) return FALSE;
    *context = &s->value;
    return TRUE;
  };
  INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  PVOID context = nullptr;
  EXPECT_FALSE(InitOnceExecuteOnce(&once, fn, &state, &context));
  state.fail = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      PVOID got = nullptr;
      EXPECT_TRUE(InitOnceExecuteOnce(&once, fn, &state, &got));
      EXPECT_EQ(got, &state.value);
    });
  }
  for (auto &t : threads) t.join();
  // One failed call and one successful one. The other three threads get the stored context without
  // running fn.
  EXPECT_EQ(state.calls.load(), 2);
}

TEST(Locks, Interlocked) {
  LONG value = 5;
  // Increment and Decrement return the new value, the exchanges, And and Or the old one. The value
  // goes 5, 6, 5, 8, 8 (no match), 1, 12, 12 & 4 = 4, 4 | 3 = 7.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 8);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 8);
  EXPECT_EQ(InterlockedExchange(&value, 12), 1);
  EXPECT_EQ(InterlockedAnd(&value, 4), 12);
  EXPECT_EQ(InterlockedOr(&value, 3), 4);
  EXPECT_EQ(value, 7);
  // 1 << 40 does not fit in 32 bits, so an operation on only the low half would show.
  LONG64 big = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&big), (1LL << 40) + 1);
  EXPECT_EQ(InterlockedCompareExchange64(&big, 0, (1LL << 40) + 1), (1LL << 40) + 1);
  EXPECT_EQ(big, 0);
  int a, b;
  PVOID pointer = &a;
  // The pointer holds &a, not the comparand &b, so nothing is stored; the exchange below confirms
  // it by returning &a again.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &b), &a);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
  EXPECT_EQ(pointer, &b);
}

}  // namespace
