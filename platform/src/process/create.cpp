// CreateProcessW, OpenProcess and the functions on process handles.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "process/cmdline.h"
#include "process/spawn.h"

namespace qv::process {
namespace {

// "A=B\0C=D\0\0" in UTF-16 or UTF-8; entries starting with '=' (drive folders of
// Windows shells) are left out.
std::vector<std::string> EnvironmentBlock(const void *block, bool unicode) {
  // Each list ends at an entry that starts with the null character, so the second of two nulls in
  // a row stops the loop. "A=B\0=C:=C:\dir\0\0" gives the one entry "A=B". A block that starts
  // with a null gives no entries, and the child then starts with an empty environment, not with
  // ours.
  std::vector<std::string> entries;
  if (unicode) {
    for (auto *p = static_cast<const char16_t *>(block); *p;) {
      std::u16string_view entry(p);
      if (entry[0] != u'=') entries.push_back(qv::ToUtf8(entry));
      p += entry.size() + 1;
    }
  } else {
    for (auto *p = static_cast<const char *>(block); *p;) {
      std::string_view entry(p);
      if (entry[0] != '=') entries.emplace_back(entry);
      p += entry.size() + 1;
    }
  }
  return entries;
}

bool IsFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets the last error for its callers, which only have to return their own failure value when this
// is null.
std::shared_ptr<ProcessObject> FindProcess(HANDLE handle) {
  auto process = kernel::LookupAs<ProcessObject>(handle, kernel::ObjectType::Process);
  if (!process) SetLastError(ERROR_INVALID_HANDLE);
  return process;
}

// Returns a Win32 error instead of setting it, and fills info only once the child has started.
DWORD Create(LPCWSTR applicationName, LPWSTR commandLine, BOOL inheritHandles, DWORD flags, LPVOID environment,
             LPCWSTR currentDirectory, const STARTUPINFOW *startup, PROCESS_INFORMATION *info) {
  // Refused before anything starts, because the child begins to run within Spawn and could not be
  // held back afterwards.
  if (flags & CREATE_SUSPENDED) return ERROR_NOT_SUPPORTED;
  std::vector<std::u16string> args;
  // The arguments come from the command line even when applicationName picks the program: "/bin/x"
  // with "foo -a" runs /bin/x with argv[0] "foo". Without a command line the application name
  // becomes the only argument.
  if (commandLine && *commandLine) args = SplitCommandLine(commandLine);
  if (args.empty() && applicationName) args.emplace_back(applicationName);
  if (args.empty()) return ERROR_INVALID_PARAMETER;
  auto program = FindProgram(applicationName ? std::u16string_view(applicationName) : args[0]);
  if (!program) return ERROR_FILE_NOT_FOUND;

  SpawnRequest request;
  request.program = *program;
  for (auto &arg : args) request.argv.push_back(qv::ToUtf8(arg));
  // The request only points at this vector, so it has to live until Spawn has returned.
  std::vector<std::string> env;
  if (environment) {
    env = EnvironmentBlock(environment, flags & CREATE_UNICODE_ENVIRONMENT);
    request.environment = &env;
  }
  if (currentDirectory && *currentDirectory) {
    request.directory = qv::ToUtf8(currentDirectory);
    // Checked ahead of the spawn, where a missing folder would come back as ENOENT and look like a
    // missing program.
    if (!IsFolder(request.directory)) return ERROR_DIRECTORY;
  }
  if (inheritHandles && startup && (startup->dwFlags & STARTF_USESTDHANDLES)) {
    HANDLE handles[3] = {startup->hStdInput, startup->hStdOutput, startup->hStdError};
    // An empty handle leaves -1, so the child keeps our descriptor for that stream.
    for (int i = 0; i < 3; ++i) request.stdio[i] = handles[i] ? kernel::FileDescriptorOf(handles[i]) : -1;
  }
  pid_t pid;
  if (DWORD status = Spawn(request, &pid); status != ERROR_SUCCESS) return status;

  // True marks it as our child, so its exit code can be collected and it gets reaped.
  auto process = std::make_shared<ProcessObject>(pid, true);
  process->creationFlags = flags;
  if (startup && (startup->dwFlags & STARTF_USESHOWWINDOW)) process->showWindow = startup->wShowWindow;
  PublishProcess(process, &info->hProcess, &info->hThread);
  info->dwProcessId = info->dwThreadId = static_cast<DWORD>(pid);
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace qv::process

using namespace qv::process;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (!processInformation || (!applicationName && !commandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Allocation failures are turned into an error code here so that no exception reaches a caller
  // of the C interface.
  try {
    DWORD status = Create(applicationName, commandLine, inheritHandles, creationFlags, environment,
                          currentDirectory, startupInfo, processInformation);
    if (status != ERROR_SUCCESS) {
      SetLastError(status);
      return FALSE;
    }
    return TRUE;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// Succeeds for a running process too and then stores STILL_ACTIVE.
BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  auto process = FindProcess(handle);
  if (!process) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = process->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) {
  auto process = FindProcess(handle);
  return process && process->Terminate(exitCode) ? TRUE : FALSE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  if (processId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  pid_t pid = static_cast<pid_t>(processId);
  // Signal 0 sends nothing and only tests that the process exists and may be signalled.
  if (kill(pid, 0) != 0) {
    SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  struct stat st;
  std::string proc = "/proc/" + std::to_string(pid);
  // A privileged caller passes the kill test for other users' processes, so the owner of the /proc
  // entry must match as well.
  if (stat(proc.c_str(), &st) != 0 || st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  try {
    // Not treated as a child: its real exit code cannot be collected, only its end can be seen.
    return qv::kernel::Insert(std::make_shared<ProcessObject>(pid, false));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

DWORD GetProcessId(HANDLE handle) {
  auto process = FindProcess(handle);
  return process ? static_cast<DWORD>(process->Pid()) : 0;
}

// Runs atexit handlers and static destructors, unlike TerminateProcess on the own process, which
// skips them.
void ExitProcess(UINT exitCode) { std::exit(static_cast<int>(exitCode)); }

// The child's first idle wait in GetMessageW sets its named event "QVInputIdle.<pid>" (see
// user/message/get.cpp) and keeps it while it runs; the event is looked for until it is there,
// the child ended or the time is up.
DWORD WaitForInputIdle(HANDLE handle, DWORD milliseconds) {
  auto process = FindProcess(handle);
  if (!process) return WAIT_FAILED;
  const std::u16string name = u"QVInputIdle." + qv::FromUtf8(std::to_string(process->Pid()));
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    DWORD waited = DWORD(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // The time left is worked out afresh in each round. With 25 ms and exact sleeps it goes 25,
    // 15, 5, 0, and the round with 0 still looks for the event once before giving up.
    DWORD left = milliseconds == INFINITE ? INFINITE : (waited >= milliseconds ? 0 : milliseconds - waited);
    if (HANDLE idle = OpenEventW(SYNCHRONIZE, FALSE, name.c_str())) {
      DWORD result = WaitForSingleObject(idle, left);
      CloseHandle(idle);
      return result == WAIT_OBJECT_0 ? 0 : result;
    }
    // Tested before the timeout, so a child that ended in the last round is reported as failed and
    // not as timed out.
    if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return WAIT_FAILED;  // ended without a message loop
    if (left == 0) return WAIT_TIMEOUT;
    // Sleeps at most 10 ms, and less when less is left, so the limit is not overrun by a whole
    // step.
    Sleep(std::min<DWORD>(10, left));
  }
}
