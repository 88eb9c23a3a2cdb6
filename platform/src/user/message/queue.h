// Message queues: one per thread, holding messages sent to it from other threads,
// posted messages, input, timers, the quit request and the thread's input state.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <win32/user.h>

#include "user/message/carry.h"

namespace qv::user {

// A message sent from another thread, waiting for this thread to take it.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD sender = 0;
  bool wantsReply = true;  // false for SendNotifyMessage
  bool done = false, abandoned = false;
  LRESULT result = 0;
  SENDASYNCPROC callback = nullptr;
  ULONG_PTR callbackData = 0;
  DWORD kind = ISMEX_SEND;
  Carried carried;  // the receiver's copies of what wParam/lParam point at
};
using SentPtr = std::shared_ptr<SentMessage>;

// A mouse or keyboard event waiting to be turned into a message by the receiving thread.
struct InputEvent {
  UINT message = 0;  // the raw message: WM_MOUSEMOVE, WM_LBUTTONDOWN..., WM_KEYDOWN/UP
  HWND target = nullptr;
  POINT pt{};          // screen position
  WPARAM wParam = 0;   // keys: the virtual key; wheel: the delta in the high word; X buttons
  LPARAM lParam = 0;   // keys: repeat, scan code and flags
  DWORD time = 0;
  ULONG_PTR extraInfo = 0;
};

// A posted message; fromOtherProcess when the broadcast channel brought it from another
// process of the user.
struct PostedMessage : MSG {
  bool fromOtherProcess = false;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

struct Queue {
  DWORD thread = 0;
  std::deque<PostedMessage> posted;
  // The last message taken from `posted` when it came from another process (valid while
  // `takenFromOtherProcess`, which every message taken from `posted` sets to its origin),
  // so that DispatchMessageW knows it again.
  MSG lastFromOtherProcess{};
  bool takenFromOtherProcess = false;
  std::deque<InputEvent> input;
  std::deque<SentPtr> incoming;
  std::deque<std::function<void()>> callbacks;  // SendMessageCallback results for this thread
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  DWORD changed = 0;  // QS_* bits set since the last GetQueueStatus
  uint64_t generation = 0;  // grows with every wake-up, so a waiter sees what came in meanwhile
  std::condition_variable cv;

  // Guarded by the window-system lock, not the queue lock.
  std::vector<SentPtr> receiving;  // messages being handled, innermost last
  DWORD msgTime = 0;
  POINT msgPos{};
  LPARAM msgExtra = 0;
  BYTE keys[256] = {};
  HWND focus = nullptr, active = nullptr, capture = nullptr;
};
using QueuePtr = std::shared_ptr<Queue>;

// Guards every queue's message lists; never held while calling out.
std::mutex &QueueLock();
// The queue of a thread (null when that thread has none and create is false).
QueuePtr QueueOf(DWORD thread, bool create);
Queue &MyQueue();
// Wakes the queue's waiters (queue lock held by the caller) and kernel waits.
void WakeLocked(Queue &queue, DWORD bits);
void WakeAll();

// The window-system clock in milliseconds: real time, or the test clock when set.
uint64_t Now();
bool ManualClock();
// The same with the queue lock held by the caller.
uint64_t NowLocked();
bool ManualClockLocked();
void SetManualClock(bool manual, uint64_t start);
void AdvanceClock(uint64_t milliseconds);

// Posts a message to the queue of the window's thread (or the given thread).
bool PostTo(DWORD thread, const MSG &msg, bool fromOtherProcess = false);
// PostMessageW to one window; fromOtherProcess marks what the broadcast channel delivers.
bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherProcess);

// Whether the calling thread runs a message that came from another process (directly or
// sent on within this thread while it runs); OriginScope sets it for one call.
bool HandlingOtherProcessMessage();
class OriginScope {
 public:
  explicit OriginScope(bool fromOtherProcess);
  ~OriginScope();
  OriginScope(const OriginScope &) = delete;
  OriginScope &operator=(const OriginScope &) = delete;

 private:
  bool saved;
};
// Runs `work` on the thread (when it next takes messages, as sent messages are run); false
// when the thread has no queue.
bool RunOnThread(DWORD thread, std::function<void()> work);

// Runs the messages other threads sent to the caller's thread and pending callbacks.
// Returns true when it ran anything.
bool ProcessIncoming();

// Calls the window procedure with the WH_CALLWNDPROC(RET) hooks around it.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherThread = false);

// Looks for a message as PeekMessage does; waits as GetMessage does when `wait`.
bool PeekInternal(MSG *msg, HWND filter, UINT first, UINT last, UINT flags, bool wait, DWORD timeout = INFINITE);

// Wakes the queue of a thread (for paint and timer changes made from elsewhere).
void WakeThread(DWORD thread, DWORD bits);

// Whether the caller's queue holds something of `mask` (QS_* bits): MsgWaitForMultipleObjects asks.
bool HasInput(DWORD mask, bool newOnly);

}  // namespace qv::user
