// CProgressThread: the progress window of a long un-merge, a modeless dialog (template 115 of
// the module's interface texts) on a thread of its own, centred over a window; the walk sets
// its position from any thread and stops it when it ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <win32/sync.h>
#include <win32/types.h>

class bMultiLangModule;

namespace rtfkit {

class CProgressThread {
 public:
  static constexpr UINT kDialog = 115;
  enum : int { kStatus = 101, kBar = 102, kPercent = 103 };

  explicit CProgressThread(bMultiLangModule *texts) : texts(texts) {}
  ~CProgressThread() { Stop(); }
  CProgressThread(const CProgressThread &) = delete;
  CProgressThread &operator=(const CProgressThread &) = delete;

  // Stops a running thread, starts at 0 of 1 and shows the window over the given one (the
  // work area when it is minimised or null). False when the thread could not be made.
  bool Start(HWND over);
  // Signals the thread and waits until it destroyed its window and ended.
  void Stop();
  void Set(uint32_t current, uint32_t total);
  void SetStatus(const std::u16string &text);

  // Windows this process has shown (for tests).
  static int WindowsShown() { return shown.load(); }

 private:
  static DWORD WINAPI ThreadMain(void *self);
  void Run();

  bMultiLangModule *texts;
  std::mutex lock;
  uint32_t current = 0, total = 1;
  std::u16string status;
  HANDLE stopEvent = nullptr, thread = nullptr;
  HWND over = nullptr;
  static std::atomic<int> shown;
};

}  // namespace rtfkit
