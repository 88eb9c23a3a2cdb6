// Starting programs: finding them, environment blocks, posix_spawn with closed
// descriptors, and the process objects behind process and thread handles.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>
#include <win32/types.h>

#include "kernel/object.h"
#include "kernel/fd.h"

namespace qv::process {

// A program as Windows finds it: a path (relative to the current folder) as given,
// a bare name in the calling program's folder and then PATH; "x.exe" also as "x".
std::optional<std::string> FindProgram(std::u16string_view program);
// A bare name in PATH only (xdg-open, xdg-mime).
std::optional<std::string> FindInPath(const std::string &name);

struct SpawnRequest {
  std::string program;
  std::vector<std::string> argv;
  const std::vector<std::string> *environment = nullptr;  // null: ours
  std::string directory;                                  // empty: ours
  int stdio[3] = {-1, -1, -1};                            // -1: ours (0, 1, 2)
};
// Starts it with every descriptor above 2 closed; a Win32 error or ERROR_SUCCESS.
DWORD Spawn(const SpawnRequest &request, pid_t *pid);

// A process: our child (exit code known) or another process of the user. Waitable
// through a pidfd, or polled where the kernel has none.
class ProcessObject : public kernel::Object {
 public:
  ProcessObject(pid_t pid, bool child);
  ~ProcessObject() override;
  kernel::ObjectType Type() const override { return kernel::ObjectType::Process; }
  bool Waitable() const override { return true; }
  bool Polled() const override { return !pidfd_.Valid(); }
  int WaitFd() const override { return pidfd_.Get(); }
  bool IsSignaled() override;  // (under WaitLock)

  pid_t Pid() const { return pid_; }
  DWORD ExitCode();  // STILL_ACTIVE while it runs
  bool Terminate(DWORD exitCode);

  DWORD creationFlags = 0;  // recorded
  WORD showWindow = 1;      // recorded (SW_SHOWNORMAL)

 private:
  void Reap();  // under WaitLock

  pid_t pid_;
  bool child_;
  bool self_;
  kernel::UniqueFd pidfd_;
  bool ended_ = false;
  DWORD exitCode_ = 0;
  std::optional<DWORD> terminatedWith_;
};

// Handles for a started child: process and main thread; fills the ids.
void PublishProcess(std::shared_ptr<ProcessObject> process, HANDLE *processHandle, HANDLE *threadHandle);

}  // namespace qv::process
