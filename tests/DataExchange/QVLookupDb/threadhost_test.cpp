// The thread host: restart and destroy reasons, cancelling an idle host, a gate released by
// the stop handle.
#include <gtest/gtest.h>
#include <string>

#include <win32/kernel.h>
#include <win32/sync.h>
#include <win32/systime.h>

#include "threadhost.h"

namespace {

// Runs jobs on a vThreadHost and checks when they start, which reason they see and which result
// remains. A Job carries data between the threads: the test waits for its event to know that the
// job has begun, and reads the closing reason only after Start or Destroy has ended that run.
struct Job {
  HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::u16string reasonAtStart, reasonAtEnd;
  bool ran = false;
  ~Job() { CloseHandle(running); }
};

// Runs until told to stop, noting the reasons it saw.
DWORD UntilStopped(void *data, vThreadHost *host) {
  auto *job = static_cast<Job *>(data);
  job->ran = true;
  job->reasonAtStart = host->Reason();
  SetEvent(job->running);
  while (host->ShouldContinue()) Sleep(1);
  job->reasonAtEnd = host->Reason();
  host->result = S_OK;
  return 0;
}

TEST(ThreadHost, RestartAndDestroyReasons) {
  vThreadHost host;
  EXPECT_EQ(host.result.load(), E_FAIL);
  Job first, second;
  ASSERT_TRUE(host.Start(&first, nullptr, UntilStopped));
  WaitForSingleObject(first.running, INFINITE);
  EXPECT_TRUE(host.ShouldContinue());
  ASSERT_TRUE(host.Start(&second, nullptr, UntilStopped));
  EXPECT_EQ(first.reasonAtEnd, u"restart");  // the first had ended when Start returned
  WaitForSingleObject(second.running, INFINITE);
  // Each run begins with an empty reason; the "restart" meant for the first job must not reach the
  // second.
  EXPECT_EQ(second.reasonAtStart, u"");
  // The jobs are declared after the host and destructed before it, so the thread has to end here,
  // while their fields still exist.
  EXPECT_EQ(host.Destroy(), TRUE);
  EXPECT_EQ(second.reasonAtEnd, u"destroy");
  EXPECT_FALSE(host.IsRunning());
  EXPECT_EQ(host.result.load(), S_OK);
}

TEST(ThreadHost, CancelOnAnIdleHost) {
  vThreadHost host;
  EXPECT_EQ(host.Cancel(u"mine"), FALSE);
  // The reason is kept although there was no thread to cancel.
  EXPECT_EQ(std::u16string(host.Reason()), u"mine");
  EXPECT_EQ(host.Destroy(), FALSE);
}

TEST(ThreadHost, JobWithoutDataNeverRuns) {
  vThreadHost host;
  host.Start(nullptr, nullptr, UntilStopped);
  while (host.IsRunning()) Sleep(1);
  // A fresh host holds E_FAIL and UntilStopped would leave S_OK, so E_PENDING marks a run whose
  // job was never called.
  EXPECT_EQ(host.result.load(), E_PENDING);
}

TEST(ThreadHost, GateReleasedByTheStopHandle) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    vThreadHost host;
    host.Init(stop);
    Job job;
    host.Start(&job, gate, UntilStopped);
    // The gate is still closed, so only this event can end the thread's wait.
    SetEvent(stop);
    while (host.IsRunning()) Sleep(1);
    EXPECT_FALSE(job.ran);
    EXPECT_EQ(host.result.load(), E_PENDING);
    EXPECT_FALSE(host.ShouldContinue());
    // The gate itself lets a job through.
    ResetEvent(stop);
    SetEvent(gate);
    Job through;
    host.Start(&through, gate, UntilStopped);
    WaitForSingleObject(through.running, INFINITE);
    EXPECT_TRUE(through.ran);
    EXPECT_EQ(host.Destroy(), TRUE);
  }
  // Both handles were given to the host, so they are closed only after the block above has
  // destructed it.
  CloseHandle(gate);
  CloseHandle(stop);
}

}  // namespace
