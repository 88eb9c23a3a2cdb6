// Process objects: waiting through pidfds, reaping children, exit codes, and the
// handle of a child's main thread.
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <win32/error.h>
#include <win32/sync.h>

#include "process/spawn.h"
#include "sync/thread.h"

namespace qv::process {
namespace {

// A result of -1, from a failed call or a build without the call number, makes the process object
// polled instead of waited on.
int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

// A pidfd becomes readable when its process ends; the timeout of 0 makes this a test that does not
// block.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// Children whose handles closed before they ended: reaped when the next process
// object goes, so they do not stay zombies.
std::mutex &OrphanLock() {
  // Never destroyed, so a process object that goes during static destruction can still take the
  // lock. The same holds for the list below.
  static auto *lock = new std::mutex;
  return *lock;
}
std::vector<pid_t> &Orphans() {
  static auto *orphans = new std::vector<pid_t>;
  return *orphans;
}

void ReapOrphans() {
  std::lock_guard guard(OrphanLock());
  auto &orphans = Orphans();
  std::erase_if(orphans, [](pid_t pid) {
    int status;
    pid_t rc = waitpid(pid, &status, WNOHANG);
    // ECHILD means that the child was already reaped elsewhere, so its entry is dropped too.
    // Children still running give 0 and stay in the list.
    return rc == pid || (rc < 0 && errno == ECHILD);
  });
}

// The main thread of a child: waits end with the process; its id is the pid.
class PrimaryThread : public sync::ThreadHandle {
 public:
  explicit PrimaryThread(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
  bool IsSignaled() override { return process_->IsSignaled(); }
  int WaitFd() const override { return process_->WaitFd(); }
  bool Polled() const override { return process_->Polled(); }
  DWORD Id() const override { return static_cast<DWORD>(process_->Pid()); }
  DWORD ExitCode() override { return process_->ExitCode(); }
  // Children are never started suspended, so the previous suspend count is 0.
  DWORD Resume() override { return 0; }
  DWORD Suspend() override {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  // Ends the whole process, not just one thread.
  bool Terminate(DWORD exitCode) override { return process_->Terminate(exitCode); }

 private:
  std::shared_ptr<ProcessObject> process_;
};

}  // namespace

ProcessObject::ProcessObject(pid_t pid, bool child) : pid_(pid), child_(child), self_(pid == getpid()) {
  // Our own process needs no pidfd, since its end can never be observed from inside.
  if (!self_) pidfd_.Reset(PidFd(pid));
}

ProcessObject::~ProcessObject() {
  // The guard lives only in this block: ReapOrphans takes the same lock and would deadlock if it
  // were still held.
  if (child_ && !ended_) {
    std::lock_guard guard(OrphanLock());
    Orphans().push_back(pid_);
  }
  ReapOrphans();
}

void ProcessObject::Reap() {
  if (ended_ || self_) return;
  if (child_) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) == 0) {
      // With WNOHANG the call also succeeds when nothing has ended, and then leaves si_pid at the
      // 0 set above.
      if (info.si_pid != pid_) return;  // still running
      ended_ = true;
      // The code given to Terminate comes first, because the SIGKILL it sent would otherwise show
      // as 128 + 9 = 137. Without it exit(3) gives 3 and a crash by signal 11 gives 139.
      if (terminatedWith_) {
        exitCode_ = *terminatedWith_;
      } else if (info.si_code == CLD_EXITED) {
        exitCode_ = static_cast<DWORD>(info.si_status);
      } else {
        exitCode_ = 128 + static_cast<DWORD>(info.si_status);
      }
      return;
    }
    // Reaped elsewhere (someone else's SIGCHLD handling): only its end is known.
  }
  // Reached for processes that are not our children and when waitid failed. Without a pidfd only
  // ESRCH counts as ended; EPERM still means that the process exists.
  bool gone = pidfd_.Valid() ? Readable(pidfd_.Get()) : (kill(pid_, 0) != 0 && errno == ESRCH);
  if (gone) {
    ended_ = true;
    exitCode_ = terminatedWith_.value_or(0);
  }
}

bool ProcessObject::IsSignaled() {
  Reap();
  return ended_;
}

// Takes WaitLock itself, while IsSignaled expects its caller to hold it.
DWORD ProcessObject::ExitCode() {
  std::lock_guard guard(kernel::WaitLock());
  Reap();
  return ended_ ? exitCode_ : STILL_ACTIVE;
}

bool ProcessObject::Terminate(DWORD exitCode) {
  if (self_) {
    // Ends at once, without atexit handlers or static destructors.
    std::_Exit(static_cast<int>(exitCode));
  }
  {
    std::lock_guard guard(kernel::WaitLock());
    Reap();
    if (ended_) return true;  // already gone: nothing to do
    // The first code stays: after Terminate(5), a Terminate(7) before the end is seen still leaves
    // 5.
    if (!terminatedWith_) terminatedWith_ = exitCode;
    // A pidfd keeps naming the same process, whereas a bare pid may have been given to a new one.
    int rc = pidfd_.Valid() ? static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd_.Get(), SIGKILL, nullptr, 0))
                            : kill(pid_, SIGKILL);
    if (rc != 0) {
      terminatedWith_.reset();
      SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
      return false;
    }
  }
  // Called after the block above has released WaitLock.
  kernel::NotifyStateChange();
  return true;
}

void PublishProcess(std::shared_ptr<ProcessObject> process, HANDLE *processHandle, HANDLE *threadHandle) {
  // The thread object shares ownership of the process object, so the process handle can be closed
  // while the thread handle stays usable.
  auto thread = std::make_shared<PrimaryThread>(process);
  *processHandle = kernel::Insert(process);
  *threadHandle = kernel::Insert(thread);
}

}  // namespace qv::process

namespace qv::kernel {

std::shared_ptr<Object> CurrentProcessObject() {
  // Created on first use and never destroyed, so every caller gets the same object, even during
  // exit.
  static auto *self = new std::shared_ptr<process::ProcessObject>(
      std::make_shared<process::ProcessObject>(getpid(), false));
  return *self;
}

}  // namespace qv::kernel
