// Thread objects: what a thread handle names, and the record of the calling thread.
#pragma once
#include <atomic>
#include <memory>
#include <win32/sync.h>

#include "kernel/object.h"

namespace qv::sync {

// What a thread handle names: a thread of this process, or the primary thread of a
// child process (the process area implements that one).
class ThreadHandle : public kernel::Object {
 public:
  kernel::ObjectType Type() const override { return kernel::ObjectType::Thread; }
  bool Waitable() const override { return true; }
  virtual DWORD Id() const = 0;
  virtual DWORD ExitCode() = 0;  // STILL_ACTIVE while it runs
  virtual DWORD Resume() = 0;    // previous suspend count or (DWORD)-1
  virtual DWORD Suspend() = 0;
  virtual bool Terminate(DWORD exitCode) = 0;
  int priority = THREAD_PRIORITY_NORMAL;  // recorded only (under WaitLock)
};

// A thread of this process. The fields below are guarded by kernel::WaitLock().
class LocalThread : public ThreadHandle {
 public:
  bool IsSignaled() override { return ended; }
  DWORD Id() const override { return tid; }
  DWORD ExitCode() override;
  DWORD Resume() override;
  DWORD Suspend() override;
  bool Terminate(DWORD exitCode) override;

  // Marks the thread ended (its thread-local record is going away).
  void End();

  DWORD tid = 0;
  bool started = false;  // its start routine was entered (or it was not ours)
  bool ended = false;
  bool exitSet = false;
  DWORD exitCode = STILL_ACTIVE;
  int suspendCount = 0;
  std::atomic<bool> terminate{false};
  std::atomic<DWORD> terminateCode{0};
};

// The record of the calling thread, made on first use for threads the platform did
// not start (the main thread, std::thread). Never null.
std::shared_ptr<LocalThread> Self();

}  // namespace qv::sync
