// The editor lock: one recursive lock for every member in the process; the order of the
// editor's locks, checked in debug builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <win32/kernel.h>
#include <win32/sync.h>
#include "document/doclock.h"
#include "grid/editview.h"
#include "grid/worker.h"
#include "support/test_env.h"
#include "support/test_names.h"

namespace {

// Tries CDocumentLock and the debug check of lock order with real threads. The lock is recursive,
// so its holder can take it again at will; whether it is held shows only when a second thread
// tries it and reports back through a struct on the waiting thread's stack. The order cases are
// rows of a table. Each runs while a handler records breaches in a global list, which is then
// compared with the row's own list. The last test leaves that handler out and expects the program
// to end.
struct TRY {
  CDocumentLock *lock;
  bool took;
};

// Gives back what it took before it ends, so the probe leaves the lock as it found it and only the
// flag stays behind.
DWORD WINAPI TryFromAnotherThread(void *parameter) {
  auto *attempt = static_cast<TRY *>(parameter);
  attempt->took = attempt->lock->TryLock();
  if (attempt->took) attempt->lock->Unlock();
  return 0;
}

// The struct lives on this stack, so the wait without a time limit has to come before the return:
// it keeps the struct alive for the thread and makes the written flag ready to read. A caller that
// holds the lock gets false here, though its own TryLock would succeed.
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
  // Two takings need two Unlocks: the first leaves one taking standing, so the other thread is
  // still refused, and only the second lets it in.
  EXPECT_FALSE(OtherThreadTakes(lock));
  lock.Unlock();
  EXPECT_FALSE(OtherThreadTakes(lock)) << "still held once";
  lock.Unlock();
  EXPECT_TRUE(OtherThreadTakes(lock));
  lock.Close();
}

TEST(EditorDocumentLock, MembersShareOneMutexUntilTheLastCloses) {
  // The count covers the whole process, so the test measures from whatever is open already instead
  // of from zero.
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
  // This makes two takings. The first Unlock leaves one, which still shuts other threads out; the
  // second frees the lock.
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
    // Taken twice so that the inner Unlock is tried under contention: if it freed the lock too
    // early, another thread could get in before the outer one.
    counting->lock->Lock();
    counting->lock->Lock();
    // Read and write are separate steps. Two threads inside at once could both read 41 and both
    // write 42, and the total would come out short.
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
  // All three threads share one struct on this stack, so it must outlive the waits below.
  for (HANDLE &thread : threads) thread = CreateThread(nullptr, 0, CountUnderTheLock, &counting, 0, nullptr);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  // Three threads of 2000 rounds each, one step a round.
  EXPECT_EQ(counter, 6000);
  EXPECT_TRUE(lock.TryLock()) << "free once every thread is done";
  lock.Unlock();
  lock.Close();
}

// ---- the order of the editor's locks (debug builds check it) ----
namespace lockorder {

#ifndef NDEBUG
using editorlockorder::Breach;

// Global because the handler is a plain function with no context of its own. It is emptied before
// each case.
std::vector<Breach> g_breaches;
// Returns instead of ending the program, so the reported call goes on and the case can still give
// its locks back.
void CountBreach(Breach breach, const void *) { g_breaches.push_back(breach); }

DWORD WINAPI ReturnAtOnce(void *) { return 0; }

DWORD WINAPI TakeARangeAndEnd(void *owner) {
  editorlockorder::RangeTaking(owner);
  return 0;  // ends holding the record: it is this thread's, not the next one's
}

// What a case does with the editor lock, a grid and a stand-in for another grid's range lock
// (the grid's own range lock is reached only through its members).
struct ORDER_SCENE {
  CDocumentLock &editor;
  iEditView &grid;
  // Only the address matters: it names the owner of a range lock in the order records.
  const void *otherGrid;
};

struct ORDER_CASE {
  const char *name;
  void (*run)(ORDER_SCENE &scene);
  // The exact breaches expected, in order; an empty list means the order is allowed.
  std::vector<Breach> breaches;
};

const ORDER_CASE kOrderCases[] = {
    {"EditorThenRange",
     [](ORDER_SCENE &s) {
       s.editor.Lock();
       s.grid.RowCount();
       s.editor.Unlock();
     },
     {}},
    {"EditorTwiceThenRange",
     [](ORDER_SCENE &s) {
       s.editor.Lock();
       s.grid.SyncLayoutSource();  // the editor lock again, inside itself
       s.grid.RowCount();
       s.editor.Unlock();
     },
     {}},
    {"RangeGivenBackThenEditor",
     [](ORDER_SCENE &s) {
       editorlockorder::RangeTaking(s.otherGrid);
       // The check looks at what the thread holds now, so a range lock already given back does not
       // count against the editor lock.
       editorlockorder::RangeReleased(s.otherGrid);
       s.editor.Lock();
       s.editor.Unlock();
     },
     {}},
    {"RangeHeldByAnEndedThreadThenEditor",
     [](ORDER_SCENE &s) {
       HANDLE thread = CreateThread(nullptr, 0, TakeARangeAndEnd, const_cast<void *>(s.otherGrid), 0, nullptr);
       // The thread must be over before the editor lock is asked for. Its record was never
       // released, yet it must not be charged to this thread.
       WaitForSingleObject(thread, INFINITE);
       CloseHandle(thread);
       s.editor.Lock();
       s.editor.Unlock();
     },
     {}},
    {"RangeThenEditor",
     [](ORDER_SCENE &s) {
       editorlockorder::RangeTaking(s.otherGrid);
       s.editor.Lock();
       s.editor.Unlock();
       editorlockorder::RangeReleased(s.otherGrid);
     },
     {Breach::kEditorInsideRange}},
    {"RangeThenTryEditor",
     [](ORDER_SCENE &s) {
       editorlockorder::RangeTaking(s.otherGrid);
       // A try is reported like a plain Lock, although it would not wait. Unlock runs only if the
       // try took the lock.
       if (s.editor.TryLock()) s.editor.Unlock();
       editorlockorder::RangeReleased(s.otherGrid);
     },
     {Breach::kEditorInsideRange}},
    {"RangeThenTheGridsEditorLock",
     [](ORDER_SCENE &s) {
       editorlockorder::RangeTaking(s.otherGrid);
       s.grid.SyncLayoutSource();
       editorlockorder::RangeReleased(s.otherGrid);
     },
     {Breach::kEditorInsideRange}},
    {"RangeThenTheGridsRange",
     [](ORDER_SCENE &s) {
       editorlockorder::RangeTaking(s.otherGrid);
       // A second range lock is a breach of its own kind, even with the editor lock not involved.
       s.grid.RowCount();
       editorlockorder::RangeReleased(s.otherGrid);
     },
     {Breach::kRangeInsideRange}},
    {"RangeThenWaitForAWorker",
     [](ORDER_SCENE &s) {
       CWorkerThread worker;
       worker.Init(ReturnAtOnce, nullptr);
       // Started before the range lock is recorded, so only the wait in Stop falls under it. A
       // failed assertion leaves the lambda here, with no record left over.
       ASSERT_EQ(worker.Start(), 1);
       editorlockorder::RangeTaking(s.otherGrid);
       worker.Stop();
       editorlockorder::RangeReleased(s.otherGrid);
     },
     {Breach::kWaitInsideRange}},
};

// GoogleTest finds this by its name and argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ORDER_CASE &c, std::ostream *out) { *out << c.name; }

class EditorLockOrder : public ::testing::TestWithParam<ORDER_CASE> {};

TEST_P(EditorLockOrder, IsCheckedBeforeALockIsTaken) {
  const ORDER_CASE &c = GetParam();
  auto *grid = new iEditView;
  CDocumentLock editor;
  editor.Open();
  int otherGrid = 0;
  ORDER_SCENE scene{editor, *grid, &otherGrid};
  g_breaches.clear();
  editorlockorder::Handler before = editorlockorder::SetBreachHandler(CountBreach);
  c.run(scene);
  // Put back before the checks, so later tests do not report into this list.
  editorlockorder::SetBreachHandler(before);
  EXPECT_EQ(g_breaches, c.breaches);
  // A record left on this thread would make the next case report a breach it did not cause.
  EXPECT_EQ(editorlockorder::RangesHeld(), 0) << "every range lock given back";
  EXPECT_TRUE(OtherThreadTakes(editor)) << "the editor lock given back";
  editor.Close();
  grid->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorLockOrder, ::testing::ValuesIn(kOrderCases), qvtest::ByName);

// Without a handler of the tests' a breach ends the program before the lock is asked for.
TEST(EditorLockOrderDeathTest, TheEditorLockInsideARangeLockAborts) {
  // The platform runs threads of its own: the case runs in a program started afresh, which
  // keeps to this program's home (an ending by abort would leave a home of its own behind).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool kept = std::getenv("QV_TEST_KEEP_HOME") != nullptr;
  // The environment passes to the program started afresh. It is removed afterwards only if this
  // test set it, so a value given from outside survives.
  if (!kept) setenv("QV_TEST_KEEP_HOME", qvtest::Home().c_str(), 1);
  int otherGrid = 0;
  // The block runs in the child process, so its lock and range record never touch this one. The
  // text is matched against what the child writes to its error stream.
  EXPECT_DEATH(
      {
        CDocumentLock editor;
        editor.Open();
        editorlockorder::RangeTaking(&otherGrid);
        editor.Lock();
      },
      "editor lock order broken: the editor lock asked for while this thread holds the range lock");
  if (!kept) unsetenv("QV_TEST_KEEP_HOME");
}
#else
TEST(EditorLockOrder, IsCheckedInDebugBuildsOnly) { GTEST_SKIP() << "NDEBUG: the order is not checked"; }
#endif

}  // namespace lockorder
}  // namespace
