// Threads, thread-local storage, events, mutexes, semaphores, waitable timers, waits,
// critical sections, slim reader/writer locks, condition variables, one-time
// initialisation and the Interlocked family.
#pragma once
#include "types.h"

// ---- waits -----------------------------------------------------------------
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STATUS_PENDING 0x00000103u
#define STILL_ACTIVE 259u

#define SYNCHRONIZE 0x00100000L
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define TIMER_MODIFY_STATE 0x0002u
#define TIMER_QUERY_STATE 0x0001u
#define TIMER_ALL_ACCESS 0x001F0003u
#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u
#define CREATE_MUTEX_INITIAL_OWNER 0x00000001u
#define CREATE_WAITABLE_TIMER_MANUAL_RESET 0x00000001u

// MsgWaitForMultipleObjects(Ex): wake masks and flags.
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

// ---- threads -----------------------------------------------------------------
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

// ---- locks kept in the caller's memory --------------------------------------
// A recursive lock modules embed in their objects. Lock is opaque storage of the
// platform; OwningThread (the owner's thread id) and RecursionCount may be read.
typedef struct _RTL_CRITICAL_SECTION {
  alignas(8) unsigned char Lock[40];
  HANDLE OwningThread;
  LONG RecursionCount;
  LONG LockCount;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION, RTL_CRITICAL_SECTION;

typedef struct _RTL_SRWLOCK {
  PVOID Ptr;
} SRWLOCK, *PSRWLOCK, RTL_SRWLOCK;
#define SRWLOCK_INIT {0}

typedef struct _RTL_CONDITION_VARIABLE {
  PVOID Ptr;
} CONDITION_VARIABLE, *PCONDITION_VARIABLE;
#define CONDITION_VARIABLE_INIT {0}
#define CONDITION_VARIABLE_LOCKMODE_SHARED 0x1u

typedef union _RTL_RUN_ONCE {
  PVOID Ptr;
} INIT_ONCE, *PINIT_ONCE, *LPINIT_ONCE;
#define INIT_ONCE_STATIC_INIT {0}
#define INIT_ONCE_CTX_RESERVED_BITS 2
typedef BOOL(WINAPI *PINIT_ONCE_FN)(PINIT_ONCE initOnce, PVOID parameter, PVOID *context);

// ---- waitable timers ---------------------------------------------------------
typedef void(WINAPI *PTIMERAPCROUTINE)(LPVOID argument, DWORD timerLowValue, DWORD timerHighValue);

QV_BEGIN_EXTERN_C

// Threads. CREATE_SUSPENDED holds a new thread before its start routine until
// ResumeThread brings its suspend count to 0. SuspendThread works only on a thread
// that has not started yet (count + 1); a running thread cannot be stopped safely
// here, so it returns (DWORD)-1 with ERROR_NOT_SUPPORTED. Priorities are recorded,
// not applied. Thread ids are the kernel's thread ids.
QV_PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                    LPDWORD threadId);
// Ends the calling thread through pthread_exit: the stack unwinds (C++ destructors
// run); a catch (...) on the way must rethrow.
[[noreturn]] QV_PLATFORM_API void ExitThread(DWORD exitCode);
// Cannot stop another thread safely: marks it to end, with exitCode, at its next
// platform wait (WaitFor..., and Sleep once it checks) and returns TRUE; a thread
// that never waits runs on. The calling thread itself ends at once.
QV_PLATFORM_API BOOL TerminateThread(HANDLE thread, DWORD exitCode);
QV_PLATFORM_API HANDLE GetCurrentThread(void);  // pseudo-handle (HANDLE)-2
QV_PLATFORM_API DWORD GetCurrentThreadId(void);
QV_PLATFORM_API DWORD GetThreadId(HANDLE thread);
QV_PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);  // STILL_ACTIVE while it runs
QV_PLATFORM_API DWORD ResumeThread(HANDLE thread);
QV_PLATFORM_API DWORD SuspendThread(HANDLE thread);
QV_PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
QV_PLATFORM_API int GetThreadPriority(HANDLE thread);
QV_PLATFORM_API BOOL SwitchToThread(void);

// Thread-local storage: values of a freed index read as NULL in every thread.
QV_PLATFORM_API DWORD TlsAlloc(void);
QV_PLATFORM_API BOOL TlsFree(DWORD index);
QV_PLATFORM_API LPVOID TlsGetValue(DWORD index);  // sets ERROR_SUCCESS when it succeeds
QV_PLATFORM_API BOOL TlsSetValue(DWORD index, LPVOID value);

// Events, mutexes and semaphores. A name (any text; "Global\" and "Local\" are the
// same per-user namespace) makes an object shared by the user's processes; a create
// of an existing name returns it with ERROR_ALREADY_EXISTS, or fails with
// ERROR_INVALID_HANDLE when that name holds another kind of object. PulseEvent on
// a named event reaches waiters of this process only.
QV_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                    LPCWSTR name);
QV_PLATFORM_API HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                      DWORD access);
QV_PLATFORM_API HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
QV_PLATFORM_API BOOL SetEvent(HANDLE event);
QV_PLATFORM_API BOOL ResetEvent(HANDLE event);
QV_PLATFORM_API BOOL PulseEvent(HANDLE event);

QV_PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
QV_PLATFORM_API HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                      DWORD access);
QV_PLATFORM_API HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
// Fails with ERROR_NOT_OWNER unless the calling thread owns the mutex.
QV_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

QV_PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                        LPCWSTR name);
QV_PLATFORM_API HANDLE CreateSemaphoreExW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                          LONG maximumCount, LPCWSTR name, DWORD flags, DWORD access);
QV_PLATFORM_API HANDLE OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name);
// ERROR_TOO_MANY_POSTS when the count would pass the maximum (the count is unchanged).
QV_PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Waitable timers (of this process: names are not supported). Due times are
// FILETIME units: negative = relative in 100 ns, positive = absolute UTC; period in
// milliseconds. Completion routines are not supported (ERROR_NOT_SUPPORTED).
QV_PLATFORM_API HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
QV_PLATFORM_API HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                              DWORD access);
QV_PLATFORM_API BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER *dueTime, LONG period,
                                      PTIMERAPCROUTINE completion, LPVOID argument, BOOL resume);
QV_PLATFORM_API BOOL CancelWaitableTimer(HANDLE timer);

// Waits on events, mutexes, semaphores, timers, threads, processes and change
// notifications. Wait-any returns WAIT_OBJECT_0 + the lowest signalled index (or
// WAIT_ABANDONED_0 + index for a mutex whose owner ended without releasing it);
// wait-all takes all objects at once. Bad handles: WAIT_FAILED, ERROR_INVALID_HANDLE.
// Alertable waits are accepted; there are no APCs to run.
QV_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
QV_PLATFORM_API DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
QV_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                             DWORD milliseconds);
QV_PLATFORM_API DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL waitAll,
                                               DWORD milliseconds, BOOL alertable);
QV_PLATFORM_API DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable);
// Also returns WAIT_OBJECT_0 + count when the calling thread's message queue has
// input of wakeMask (once the window area provides its queue).
QV_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                                DWORD milliseconds, DWORD wakeMask);
QV_PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD milliseconds,
                                                  DWORD wakeMask, DWORD flags);

// Critical sections: recursive; the spin count is recorded.
QV_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
QV_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
QV_PLATFORM_API BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION section, DWORD spinCount, DWORD flags);
QV_PLATFORM_API DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
QV_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
QV_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
QV_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
QV_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Slim reader/writer locks (not recursive) and condition variables: zero
// initialised, nothing to delete.
QV_PLATFORM_API void InitializeSRWLock(PSRWLOCK lock);
QV_PLATFORM_API void AcquireSRWLockExclusive(PSRWLOCK lock);
QV_PLATFORM_API void AcquireSRWLockShared(PSRWLOCK lock);
QV_PLATFORM_API BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock);
QV_PLATFORM_API BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock);
QV_PLATFORM_API void ReleaseSRWLockExclusive(PSRWLOCK lock);
QV_PLATFORM_API void ReleaseSRWLockShared(PSRWLOCK lock);
QV_PLATFORM_API void InitializeConditionVariable(PCONDITION_VARIABLE cv);
// FALSE with ERROR_TIMEOUT when the time ran out.
QV_PLATFORM_API BOOL SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION section,
                                              DWORD milliseconds);
QV_PLATFORM_API BOOL SleepConditionVariableSRW(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD milliseconds,
                                               ULONG flags);
QV_PLATFORM_API void WakeConditionVariable(PCONDITION_VARIABLE cv);
QV_PLATFORM_API void WakeAllConditionVariable(PCONDITION_VARIABLE cv);

// Runs fn once per INIT_ONCE; a call that fails (FALSE) lets the next caller try
// again. Threads arriving meanwhile wait. The context fn returns must keep its low
// INIT_ONCE_CTX_RESERVED_BITS bits clear.
QV_PLATFORM_API void InitOnceInitialize(PINIT_ONCE initOnce);
QV_PLATFORM_API BOOL InitOnceExecuteOnce(PINIT_ONCE initOnce, PINIT_ONCE_FN fn, PVOID parameter,
                                         LPVOID *context);

QV_END_EXTERN_C

// ---- Interlocked: sequentially consistent atomics on plain variables ----------
inline LONG InterlockedIncrement(LONG volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile *p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile *p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAnd(LONG volatile *p, LONG v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedOr(LONG volatile *p, LONG v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedXor(LONG volatile *p, LONG v) { return __atomic_fetch_xor(p, v, __ATOMIC_SEQ_CST); }
// Returns the value found; stores exchange only when it equals comparand.
inline LONG InterlockedCompareExchange(LONG volatile *p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// Unsigned reference counts (ULONG/DWORD) take the same operations.
inline ULONG InterlockedIncrement(ULONG volatile *p) { return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedDecrement(ULONG volatile *p) { return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedExchange(ULONG volatile *p, ULONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedExchangeAdd(ULONG volatile *p, ULONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedCompareExchange(ULONG volatile *p, ULONG exchange, ULONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline LONG64 InterlockedIncrement64(LONG64 volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedDecrement64(LONG64 volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedExchange64(LONG64 volatile *p, LONG64 v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG64 InterlockedExchangeAdd64(LONG64 volatile *p, LONG64 v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONG64 InterlockedAnd64(LONG64 volatile *p, LONG64 v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedOr64(LONG64 volatile *p, LONG64 v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
inline LONG64 InterlockedCompareExchange64(LONG64 volatile *p, LONG64 exchange, LONG64 comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline PVOID InterlockedExchangePointer(PVOID volatile *p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile *p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
