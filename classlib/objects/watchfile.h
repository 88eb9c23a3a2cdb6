// CWatchFile: a thread that watches one file and runs the owner's change handler when its size
// or last write time changes (folder notifications, with a direct look after poll timeouts).
#pragma once
#include <atomic>
#include <string>
#include <win32/win32.h>

class CWatchFile {
 public:
  CWatchFile() = default;
  CWatchFile(const CWatchFile &) = delete;
  CWatchFile &operator=(const CWatchFile &) = delete;
  // The owner stops the watch (FullStop) before its own parts go.
  virtual ~CWatchFile();

  // Runs on the watch thread, with the path the thread was started for.
  virtual void OnFileChanged(const std::u16string &path) = 0;

  // An equal path only starts a stopped watch; else an idle stop, the new path and a start.
  bool Watch(const WCHAR *path, UINT pollCount);
  // No thread for a file that does not exist (false).
  bool Start();
  // Leaves a thread whose handler runs (false); else signals it, waits for its end, closes.
  bool IdleStop();
  // Signals the thread and waits for its end whatever it does (not with a lock the handler takes).
  void FullStop();
  const std::u16string &WatchedPath() const { return path; }
  bool Running() const { return thread != nullptr; }

 private:
  struct Run;
  static DWORD WINAPI ThreadMain(LPVOID parameter);
  void Close();

  std::u16string path;
  UINT pollCount = 30;
  HANDLE thread = nullptr;
  HANDLE stop = nullptr;
  Run *run = nullptr;  // the thread's own state (its copy of the path); freed after it ended
  std::atomic<LONG> busy{0};
};
