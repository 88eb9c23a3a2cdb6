// CBusyWindow: marks a dialog busy while background work runs: its child controls disabled,
// the background-work cursor, and a timer (id 4242, every 333 ms) whose ticks poll for
// finished jobs. Enter and Leave nest and may come from different threads.
#pragma once
#include <vector>

#include <win32/types.h>

class CBusyWindow {
 public:
  static constexpr UINT_PTR kTimerId = 4242;
  static constexpr UINT kTimerPeriod = 333;

  CBusyWindow();
  ~CBusyWindow();
  CBusyWindow(const CBusyWindow &) = delete;
  CBusyWindow &operator=(const CBusyWindow &) = delete;

  void Enter(HWND dialog);
  // 1 when this call ended the busy state.
  BOOL Leave(HWND dialog);
  // Ends the busy state at once.
  void Reset(HWND dialog);
  bool IsBusyTimer(UINT_PTR id) const { return id != 0 && id == timerId_; }
  // Sets the busy cursor again when there is one: 1, else 0.
  BOOL RefreshCursor();
  LONG Nesting() const { return count_; }

 private:
  struct ENABLE {
    HWND window;
    BOOL wasEnabled;
  };
  void End(HWND dialog);

  HWND focus_ = nullptr;
  HCURSOR cursor_ = nullptr;
  HANDLE mutex_;
  LONG count_ = 0;
  UINT_PTR timerId_ = 0;
  std::vector<ENABLE> disabled_;
};
