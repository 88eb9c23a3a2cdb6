// The delayed poster's entries and its thread loop.
#include "postdelay.h"

#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include <win32/user.h>

// Posts window messages after a delay, from one background thread. Post adds an entry, sets the
// auto-reset wake event and starts the thread if it is not running. Loop posts what is due through
// PostDue, then sleeps until the next due time, a new entry or a stop signal. Both sides touch
// posts_ only while holding mutex_.
CPostMessageTimeout::CPostMessageTimeout()
    : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {}

CPostMessageTimeout::~CPostMessageTimeout() {
  // The thread must end before the handles it waits on are closed.
  Destroy();
  if (wake_) CloseHandle(wake_);
  if (mutex_) CloseHandle(mutex_);
}

int CPostMessageTimeout::Post(DWORD delay, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WaitForSingleObject(mutex_, INFINITE);
  // An identical pending message is not queued twice: the first keeps its due time and the call
  // returns 0.
  for (const POST &p : posts_)
    if (p.message == message && p.window == window && p.wParam == wParam && p.lParam == lParam) {
      ReleaseMutex(mutex_);
      return 0;
    }
  posts_.push_back({GetTickCount() + delay, window, message, wParam, lParam});
  SetEvent(wake_);
  ReleaseMutex(mutex_);
  if (!IsRunning()) Start(this, nullptr, Loop);
  return 1;
}

// Under the mutex: posts and removes every entry whose due time has come, earliest first
// (on equal due times the later entry).
void CPostMessageTimeout::PostDue(DWORD now) {
  for (;;) {
    size_t earliest = posts_.size();
    // The signed difference keeps the order when the tick count wraps: 5 - 0xFFFFFFF0 is 21, so
    // due time 5 counts as later.
    for (size_t i = 0; i < posts_.size(); ++i)
      if (earliest == posts_.size() || static_cast<int32_t>(posts_[i].due - posts_[earliest].due) <= 0) earliest = i;
    if (earliest == posts_.size() || !IsDue(now, posts_[earliest].due)) return;
    const POST p = posts_[earliest];
    posts_.erase(posts_.begin() + static_cast<std::ptrdiff_t>(earliest));
    PostMessageW(p.window, p.message, p.wParam, p.lParam);
  }
}

DWORD CPostMessageTimeout::Loop(void *self, vThreadHost *host) {
  auto *poster = static_cast<CPostMessageTimeout *>(self);
  HANDLE handles[3];
  DWORD count = 0;
  handles[count++] = host->cancelEvent;
  if (host->stopHandle) handles[count++] = host->stopHandle;
  // The wake event goes last, so its index is count - 1 with or without a stop handle.
  handles[count++] = poster->wake_;
  for (;;) {
    WaitForSingleObject(poster->mutex_, INFINITE);
    DWORD now = GetTickCount();
    poster->PostDue(now);
    // With no entries left the wait has no time limit.
    DWORD wait = INFINITE;
    for (const POST &p : poster->posts_) {
      DWORD left = static_cast<DWORD>(static_cast<int32_t>(p.due - now) > 0 ? p.due - now : 0);
      if (wait == INFINITE || left < wait) wait = left;
    }
    ReleaseMutex(poster->mutex_);
    DWORD got = WaitForMultipleObjects(count, handles, FALSE, wait);
    if (got == WAIT_TIMEOUT || got == WAIT_OBJECT_0 + count - 1) continue;  // due, or a new entry
    return got;
  }
}
