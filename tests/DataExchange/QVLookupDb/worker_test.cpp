// The look-up worker without a server: its message queue, job requests while the thread is
// busy, skipped requests, retries of a job that keeps failing, and languages of 0.
#include <gtest/gtest.h>

#include <vector>

#include <win32/kernel.h>
#include <win32/sync.h>

#include "lookupworker.h"
#include "support/silentserver.h"
#include "stringpool.h"
#include "tablefactory.h"

namespace {

TEST(LookUpMessageQueue, TakesEachNumberOnceInOrder) {
  const struct Case {
    const char *name;
    std::vector<MESSAGE> posted;
    std::vector<MESSAGE> taken;  // what Get answers before it answers false
  } cases[] = {
      {"copies dropped", {1026, 1024, 1026, 1025, 1026}, {1026, 1024, 1025}},
      {"quit ends", {1024, CMessageQueue::kQuit, 1025}, {1024}},
      {"quit first", {CMessageQueue::kQuit, 1024}, {}},
  };
  for (const Case &c : cases) {
    CMessageQueue queue;
    for (MESSAGE m : c.posted) queue.Post(m);
    queue.Post(CMessageQueue::kQuit);  // the end of every case
    std::vector<MESSAGE> taken;
    MESSAGE number = 0;
    for (size_t i = 0; i <= c.posted.size() && queue.Get(&number); ++i) taken.push_back(number);
    EXPECT_EQ(taken, c.taken) << c.name;
  }
}

TEST(LookUpMessageQueue, TheSecondHandleWinsOverWaitingMessages) {
  CMessageQueue queue;
  HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  queue.SetSecondHandle(stop);
  queue.Post(1024);
  MESSAGE number = 0;
  EXPECT_FALSE(queue.Get(&number));
  EXPECT_EQ(queue.Waiting(), 1u);
  queue.SetSecondHandle(nullptr);
  EXPECT_TRUE(queue.Get(&number));
  EXPECT_EQ(number, 1024u);
  CloseHandle(stop);
}

TEST(LookUpWorker, AJobRequestedThreeTimesWhileBusyRunsOnce) {
  CLookUpWorker worker;
  {
    // The thread waits for the mutex in job 0 (or has not taken it yet) while job 2 is asked
    // for three times.
    auto held = worker.Lock();
    worker.Request(CLookUpWorker::kTermBases);
    for (int i = 0; i < 3; ++i) worker.Request(CLookUpWorker::kTermList);
  }
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermBases), 1u);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 1u);
  EXPECT_TRUE(worker.IsDone(CLookUpWorker::kTermList));
  EXPECT_EQ(worker.Result(CLookUpWorker::kTermList), S_OK);
}

TEST(LookUpWorker, AJobWhoseRequestWasClearedIsSkipped) {
  CLookUpWorker worker;
  {
    auto held = worker.Lock();
    worker.Request(CLookUpWorker::kTermList);
    worker.DropTermList();
    worker.Request(CLookUpWorker::kTermBases);
  }
  // Job 0's message comes after job 2's: once job 0 is done, job 2's message has been taken.
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermBases), 1u);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 0u);
  EXPECT_FALSE(worker.IsDone(CLookUpWorker::kTermList));
}

// A factory that reaches no database: every query fails.
struct Unreachable {
  CStringPool *pool = new CStringPool;
  iTableFactory *factory = new iTableFactory(nullptr, u"nowhere", u"1", u"user", u"h0", u"h1");
  ~Unreachable() {
    factory->Release();
    pool->Release();
  }
};

TEST(LookUpWorker, AJobThatKeepsFailingRunsFiveTimesThenCountsAsDone) {
  Unreachable services;
  CLookUpWorker worker;
  worker.SetServices(services.factory, services.pool, nullptr);
  worker.SetLanguages(1033, 1031);  // requests jobs 0 and 2
  // Its waiter returns once the last run has failed.
  EXPECT_EQ(worker.WaitForJob(CLookUpWorker::kTermList), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 5u);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermBases), 5u);
  EXPECT_TRUE(worker.IsDone(CLookUpWorker::kTermList));
  EXPECT_TRUE(FAILED(worker.Result(CLookUpWorker::kTermList)));
  EXPECT_TRUE(FAILED(worker.Result(CLookUpWorker::kTermBases)));
  {
    auto held = worker.Lock();
    EXPECT_EQ(worker.Combined(), nullptr);
    EXPECT_TRUE(FAILED(worker.errorCode));
  }
  // Not run again until it is asked for anew.
  EXPECT_EQ(worker.WaitForAll(0), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 5u);
}

TEST(LookUpWorker, ALanguageOfZeroLoadsNothing) {
  Unreachable services;
  CLookUpWorker worker;
  worker.SetServices(services.factory, services.pool, nullptr);
  worker.SetLanguages(0, 1031);
  worker.Request(CLookUpWorker::kFieldValues);
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  for (int job : {CLookUpWorker::kTermBases, CLookUpWorker::kFieldValues, CLookUpWorker::kTermList}) {
    EXPECT_EQ(worker.Runs(job), 1u) << job;
    EXPECT_EQ(worker.Result(job), S_OK) << job;
  }
  auto held = worker.Lock();
  EXPECT_EQ(worker.Combined(), nullptr);
  EXPECT_EQ(worker.TermBaseCount(), 0u);
  EXPECT_EQ(worker.IndividualValues(0), nullptr);
}

TEST(LookUpWorker, AChangedTextAsksForTheTermListAgain) {
  CLookUpWorker worker;
  worker.SetText(CLookUpWorker::kProhibitTarget, u"\"Status\" = \"forbidden\"");
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 1u);
  worker.SetText(CLookUpWorker::kProhibitTarget, u"\"Status\" = \"forbidden\"");
  EXPECT_EQ(worker.WaitForAll(INFINITE), CLookUpWorker::kWaitDone);
  EXPECT_EQ(worker.Runs(CLookUpWorker::kTermList), 1u);
  worker.Stop(u"rebuild");
  EXPECT_EQ(worker.RequestedBits() & 0xF, 0u);
}

// A job that does not get on (here: held at the closed gate) does not hold its waiters: a wait
// without limit gives up after the job time-out, and the job then counts as failed for good
// with its own result; a stop ends the thread at once.
TEST(LookUpWorker, AWaitGivesUpAfterTheJobTimeOut) {
  CLookUpWorker worker;
  worker.SetTimeouts(300, 200);
  worker.CloseGate();
  worker.Request(CLookUpWorker::kTermList);
  DWORD answer = 0;
  // Well within its bound: the time-out and a few seconds.
  EXPECT_TRUE(
      qvtest::ReturnsWithin(0.3 + 5, [&] { answer = worker.WaitForAll(INFINITE); }, [&] { worker.OpenGate(); }));
  EXPECT_EQ(answer, CLookUpWorker::kWaitTimedOut);
  EXPECT_TRUE(worker.IsDone(CLookUpWorker::kTermList));
  EXPECT_EQ(worker.Result(CLookUpWorker::kTermList), CLookUpWorker::kTimedOut);
  {
    auto held = worker.Lock();
    EXPECT_EQ(worker.errorCode, CLookUpWorker::kTimedOut);
  }
  EXPECT_EQ(worker.WaitForAll(0), CLookUpWorker::kWaitDone);
  // Asked for anew: the single job's wait gives up the same way.
  worker.Invalidate(CLookUpWorker::kTermList);
  worker.Request(CLookUpWorker::kTermList);
  EXPECT_TRUE(qvtest::ReturnsWithin(0.3 + 5, [&] { answer = worker.WaitForJob(CLookUpWorker::kTermList); },
                                    [&] { worker.OpenGate(); }));
  EXPECT_EQ(answer, CLookUpWorker::kWaitTimedOut);
  EXPECT_TRUE(qvtest::ReturnsWithin(0.2 + 5, [&] { worker.Stop(u"disconnect"); }, [&] { worker.OpenGate(); }));
  EXPECT_FALSE(worker.Host().IsRunning());
}

}  // namespace
