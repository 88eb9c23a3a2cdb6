// CPostMessageTimeout: window messages posted after a delay from a thread of its own; an
// equal message is added only once while it is pending.
#pragma once
#include <vector>

#include <win32/types.h>

#include "threadhost.h"

class CPostMessageTimeout : public vThreadHost {
 public:
  struct POST {
    DWORD due;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  CPostMessageTimeout();
  ~CPostMessageTimeout();

  // 1 when an entry was added (the thread is started when it is not running), 0 when an equal
  // one (message, window, wParam, lParam) is pending.
  int Post(DWORD delay, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Whether a due tick count has come at `now`, by the signed 32-bit difference, so that due
  // times across the tick count's wrap compare right.
  static bool IsDue(DWORD now, DWORD due) { return static_cast<int32_t>(now - due) >= 0; }

 private:
  static DWORD Loop(void *self, vThreadHost *host);
  void PostDue(DWORD now);

  HANDLE wake_;
  HANDLE mutex_;
  std::vector<POST> posts_;
};
