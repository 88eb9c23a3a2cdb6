// The editor's document lock: one recursive lock for every member in the process.
#include <gtest/gtest.h>

#include <win32/kernel.h>
#include <win32/sync.h>
#include "document/doclock.h"

namespace {

struct TRY {
  CDocumentLock *lock;
  bool took;
};

DWORD WINAPI TryFromAnotherThread(void *parameter) {
  auto *attempt = static_cast<TRY *>(parameter);
  attempt->took = attempt->lock->TryLock();
  if (attempt->took) attempt->lock->Unlock();
  return 0;
}

bool OtherThreadTakes(CDocumentLock &lock) {
  TRY attempt{&lock, false};
  HANDLE thread = CreateThread(nullptr, 0, TryFromAnotherThread, &attempt, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return attempt.took;
}

DWORD WINAPI LockAndEnd(void *parameter) {
  static_cast<CDocumentLock *>(parameter)->Lock();
  return 0;  // ends holding the lock
}

TEST(EditorDocumentLock, AThreadTakesItTwiceAndUnlocksTwice) {
  CDocumentLock lock;
  lock.Open();
  lock.Lock();
  lock.Lock();
  EXPECT_FALSE(OtherThreadTakes(lock));
  lock.Unlock();
  EXPECT_FALSE(OtherThreadTakes(lock)) << "still held once";
  lock.Unlock();
  EXPECT_TRUE(OtherThreadTakes(lock));
  lock.Close();
}

TEST(EditorDocumentLock, MembersShareOneMutexUntilTheLastCloses) {
  LONG open = CDocumentLock::OpenCount();
  CDocumentLock a, b, c;
  a.Open();
  b.Open();
  c.Open();
  EXPECT_EQ(CDocumentLock::OpenCount(), open + 3);
  a.Lock();
  EXPECT_FALSE(OtherThreadTakes(b)) << "one mutex behind every member";
  a.Unlock();
  a.Close();
  b.Close();
  EXPECT_TRUE(OtherThreadTakes(c)) << "two closed, the third still works";
  c.Close();
  EXPECT_EQ(CDocumentLock::OpenCount(), open);
}

TEST(EditorDocumentLock, ALockLeftByAnEndedThreadCountsAsTaken) {
  CDocumentLock lock;
  lock.Open();
  HANDLE thread = CreateThread(nullptr, 0, LockAndEnd, &lock, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  lock.Lock();  // returns: this thread holds it now
  EXPECT_TRUE(lock.TryLock()) << "held by this thread, so taken again";
  lock.Unlock();
  EXPECT_FALSE(OtherThreadTakes(lock)) << "still held once";
  lock.Unlock();
  EXPECT_TRUE(OtherThreadTakes(lock)) << "given back whole: the ended thread's taking is not left over";
  lock.Close();
}

struct COUNTING {
  CDocumentLock *lock;
  int *counter;
};

DWORD WINAPI CountUnderTheLock(void *parameter) {
  auto *counting = static_cast<COUNTING *>(parameter);
  for (int i = 0; i < 2000; ++i) {
    counting->lock->Lock();
    counting->lock->Lock();
    int seen = *counting->counter;
    *counting->counter = seen + 1;
    counting->lock->Unlock();
    counting->lock->Unlock();
  }
  return 0;
}

TEST(EditorDocumentLock, ThreadsTakingTurnsLoseNoChange) {
  CDocumentLock lock;
  lock.Open();
  int counter = 0;
  COUNTING counting{&lock, &counter};
  HANDLE threads[3];
  for (HANDLE &thread : threads) thread = CreateThread(nullptr, 0, CountUnderTheLock, &counting, 0, nullptr);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  EXPECT_EQ(counter, 6000);
  EXPECT_TRUE(lock.TryLock()) << "free once every thread is done";
  lock.Unlock();
  lock.Close();
}

}  // namespace
