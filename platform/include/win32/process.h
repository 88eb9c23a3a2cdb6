// Processes: starting programs (CreateProcessW, ShellExecuteW), waiting for them,
// exit codes, the current process, and Windows command lines.
#pragma once
#include "kernel.h"
#include "types.h"
#include "winstyle.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

// Creation flags: recorded; only CREATE_UNICODE_ENVIRONMENT changes what happens.
#define DEBUG_PROCESS 0x00000001u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u
#define CREATE_BREAKAWAY_FROM_JOB 0x01000000u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESIZE 0x00000002u
#define STARTF_USEPOSITION 0x00000004u
#define STARTF_USESTDHANDLES 0x00000100u

// SW_* show states come from winstyle.h.

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// ShellExecute: results above 32 mean success.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32
#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void *lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

QV_BEGIN_EXTERN_C

// Starts a program. The program is applicationName, else the first token of the
// command line; a bare name is looked up in the calling program's folder and then
// PATH (never the current folder), and a trailing ".exe" is tried without it. The
// command line is split into argv by the Windows rules for quotes and
// backslashes. Handles are inherited only with inheritHandles and
// STARTF_USESTDHANDLES (as the new stdin/stdout/stderr); every other descriptor
// is closed. The environment block is UTF-16 with CREATE_UNICODE_ENVIRONMENT,
// else UTF-8. CREATE_SUSPENDED is not supported (ERROR_NOT_SUPPORTED). The thread
// handle stands for the new process's main thread.
QV_PLATFORM_API BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                    LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while it runs. A process ended by a signal reports 128 + the signal
// number, unless TerminateProcess ended it (then its exit code). A process that is
// not our child (OpenProcess) reports 0 once it ended: its exit code is unknown.
QV_PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// SIGKILL; the exit code is recorded for GetExitCodeProcess.
QV_PLATFORM_API BOOL TerminateProcess(HANDLE process, UINT exitCode);
// Processes of the same user only (ERROR_ACCESS_DENIED otherwise).
QV_PLATFORM_API HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// (GetCurrentProcess, the pseudo-handle (HANDLE)-1, is in kernel.h.)
QV_PLATFORM_API DWORD GetCurrentProcessId(void);
QV_PLATFORM_API DWORD GetProcessId(HANDLE process);
[[noreturn]] QV_PLATFORM_API void ExitProcess(UINT exitCode);
QV_PLATFORM_API DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);  // 0 once the child first waits for messages

// This process's command line, rebuilt from its argv with Windows quoting.
QV_PLATFORM_API LPWSTR GetCommandLineW(void);
// The command line of a process of the same user (a handle from OpenProcess or
// CreateProcessW), rebuilt from its arguments with the same quoting as GetCommandLineW;
// nothing of the process's memory is read. *size is the buffer's room in characters; on
// success it becomes the length (without the closing zero); a buffer too small gives
// ERROR_INSUFFICIENT_BUFFER with the room needed in *size. Another user's process gives
// ERROR_ACCESS_DENIED, an ended or unknown one ERROR_INVALID_HANDLE.
QV_PLATFORM_API BOOL GetProcessCommandLineW(HANDLE process, LPWSTR buffer, LPDWORD size);
// Splits a command line as the C run-time does (argv[0] ends at the first blank
// outside quotes; backslashes are literal in it). One LocalAlloc block: LocalFree it.
// An empty line gives the path of the program.
QV_PLATFORM_API LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *numArgs);

// Opens a file, folder or URL. A program is started directly with parameters split
// like a command line; anything else goes to xdg-open (as an argument, never through
// a shell), or fails with SE_ERR_NOASSOC when there is none. Verbs: NULL, "open",
// "edit", "explore". Returns a value above 32 on success.
QV_PLATFORM_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                        LPCWSTR directory, INT showCommand);
QV_PLATFORM_API BOOL ShellExecuteExW(SHELLEXECUTEINFOW *info);
// The program that opens a document, from the XDG MIME associations
// (result holds MAX_PATH characters); SE_ERR_NOASSOC when there is none.
QV_PLATFORM_API HINSTANCE FindExecutableW(LPCWSTR file, LPCWSTR directory, LPWSTR result);

QV_END_EXTERN_C
