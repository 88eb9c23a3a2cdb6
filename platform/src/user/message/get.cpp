// Taking messages: sent messages first, then posted ones, the quit request, input,
// paint and timers; posting; dispatching.
#include <chrono>
#include <mutex>
#include <string>
#include <climits>

#include "user/core/state.h"
#include "user/message/broadcast.h"
#include "user/message/hooks.h"
#include "user/message/sources.h"
#include <win32/error.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/wstring.h>

namespace qv::user {
namespace {

// Runs a thread's message loop: PeekInternal lets ProcessIncoming run what other threads sent,
// tries the Take functions in turn, has Finish stamp what was found, and otherwise sleeps in
// WaitForChange until the queue's generation moves. GetMessageW, PeekMessageW and WaitMessage are
// thin callers that differ in removing and waiting. DispatchMessageW then hands a taken message to
// its window procedure or timer procedure. The message lists are guarded by QueueLock, the last
// message's time, position and extra info by Lock. The origin noted when a posted message is
// removed is what dispatching later uses to mark the call.
bool TakePosted(Queue &q, HWND filter, UINT first, UINT last, bool remove, MSG &out) {
  std::lock_guard lk(QueueLock());
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!MatchWindow(filter, it->hwnd) || !MatchRange(first, last, it->message)) continue;
    out = *it;
    if (remove) {
      // Only the message taken last counts: a local one taken after a foreign one with the
      // same content and time is this process's own.
      q.takenFromOtherProcess = it->fromOtherProcess;
      if (it->fromOtherProcess) q.lastFromOtherProcess = out;
      q.posted.erase(it);
    }
    return true;
  }
  return false;
}

// The quit request is a flag, not a queued entry, so TakeAny reaches it only when no posted
// message matches, and calling PostQuitMessage twice yields one WM_QUIT with the later exit code.
// The window filter plays no part, but the range does: a look for 0x100 to 0x109 leaves WM_QUIT
// (0x12) pending.
bool TakeQuit(Queue &q, UINT first, UINT last, bool remove, MSG &out) {
  std::lock_guard lk(QueueLock());
  if (!q.quit || !MatchRange(first, last, WM_QUIT)) return false;
  out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {}};
  if (remove) q.quit = false;
  return true;
}

bool TakeInput(Queue &q, HWND filter, UINT first, UINT last, bool remove, MSG &out) {
  for (;;) {
    InputEvent event;
    {
      // The event is copied out and the lock dropped before TranslateInput runs, because the queue
      // lock is never held while calling out.
      std::lock_guard lk(QueueLock());
      if (q.input.empty()) return false;
      event = q.input.front();
    }
    MSG msg{};
    // An event the filter passes over stays queued untouched: nothing is sent for it and no
    // hook hears of it until a look takes it.
    const auto matches = [&] { return MatchWindow(filter, msg.hwnd) && MatchRange(first, last, msg.message); };
    const bool filtered = filter || first || last;
    // Only the front event is considered: when it does not match, the look ends here even if a
    // later one would, which keeps input in order. An event the probe would discard goes on to the
    // real translation below.
    if (filtered && TranslateInput(event, msg, InputLook::Probe) && !matches()) return false;
    msg = MSG{};
    bool kept = TranslateInput(event, msg, remove ? InputLook::Take : InputLook::Peek);
    if (kept && !matches()) return false;
    // An event that yields no message is dropped even on a peek; otherwise the loop would meet the
    // same event for ever.
    if (remove || !kept) {
      {
        std::lock_guard lk(QueueLock());
        if (!q.input.empty()) q.input.pop_front();
      }
      if (remove) InputEventTaken();
    }
    if (!kept) continue;
    out = msg;
    if (remove) {
      Guard g(Lock());
      q.msgExtra = static_cast<LPARAM>(event.extraInfo);
    }
    return true;
  }
}

bool TakePaint(HWND filter, UINT first, UINT last, bool remove, MSG &out) {
  if (!MatchRange(first, last, WM_PAINT)) return false;
  HWND hwnd = PaintCandidate(filter);
  if (!hwnd) return false;
  out = MSG{hwnd, WM_PAINT, 0, 0, 0, {}};
  if (remove) PaintDelivered(hwnd);
  return true;
}

bool TakeAny(Queue &q, HWND filter, UINT first, UINT last, bool remove, MSG &out) {
  return TakePosted(q, filter, first, last, remove, out) || TakeQuit(q, first, last, remove, out) ||
         TakeInput(q, filter, first, last, remove, out) || TakePaint(filter, first, last, remove, out) ||
         TakeTimer(filter, first, last, remove, out);
}

// Paint and quit messages come with time 0 and get the current time here. The values behind
// GetMessageTime and GetMessagePos are updated for a peek as well as for a removal.
void Finish(Queue &q, MSG &msg, bool remove) {
  if (!msg.time) msg.time = static_cast<DWORD>(Now());
  if (msg.message != WM_QUIT && !IsInputMessage(msg.message)) msg.pt = CursorPosition();
  {
    Guard g(Lock());
    q.msgTime = msg.time;
    q.msgPos = msg.pt;
    if (remove && !IsInputMessage(msg.message)) q.msgExtra = 0;
  }
  if (remove) NoteInputTaken(msg);
  // The hook gets a pointer to the message itself, so its changes reach the caller when
  // PeekInternal copies the message out afterwards.
  if (HasHook(WH_GETMESSAGE)) CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(&msg));
}

// Waits until the queue changes after `seen`, a timer falls due or the timeout ends.
bool WaitForChange(Queue &q, uint64_t seen, std::chrono::steady_clock::time_point deadline, bool bounded) {
  uint64_t due = NextTimerDue();
  std::unique_lock lk(QueueLock());
  // Checked under the lock that every generation change needs, so a wake-up between the caller's
  // look and this wait is not lost.
  if (q.generation != seen) return true;
  auto until = deadline;
  bool timerBound = false;
  // A manual clock does not move with real time, so a timer sets no deadline then; AdvanceClock
  // wakes the queues instead.
  if (due != UINT64_MAX && !ManualClockLocked()) {
    // Now would lock the queue mutex a second time and deadlock, hence NowLocked. With due 1500
    // and now 1200 the wait ends in 300 ms; an overdue timer gives 0.
    uint64_t now = NowLocked();
    auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(due > now ? due - now : 0);
    if (!bounded || at < until) {
      until = at;
      timerBound = true;
    }
  }
  if (!bounded && !timerBound) {
    q.cv.wait(lk, [&] { return q.generation != seen; });
    return true;
  }
  q.cv.wait_until(lk, until, [&] { return q.generation != seen; });
  // False means only that the caller's timeout ended. When a timer set the wake-up time the answer
  // is true, so that PeekInternal looks again and can take the timer.
  return q.generation != seen || timerBound || std::chrono::steady_clock::now() < deadline;
}

thread_local bool t_handlingOtherProcess = false;

// Whether msg is the message from another process the thread took last.
bool CameFromOtherProcess(Queue &q, const MSG &msg) {
  std::lock_guard lk(QueueLock());
  const MSG &last = q.lastFromOtherProcess;
  // The flag alone is not enough, as a thread may dispatch a message it built itself or took from
  // another source. The cursor position is left out of the comparison because Finish may rewrite
  // it after TakePosted saved the copy.
  return q.takenFromOtherProcess && last.hwnd == msg.hwnd && last.message == msg.message &&
         last.wParam == msg.wParam && last.lParam == msg.lParam && last.time == msg.time;
}

}  // namespace

bool HandlingOtherProcessMessage() { return t_handlingOtherProcess; }

// Scopes nest: if a foreign message's handler runs its own loop and dispatches a local message,
// the flag turns false for that call and the destructor brings back true.
OriginScope::OriginScope(bool fromOtherProcess) : saved(t_handlingOtherProcess) {
  t_handlingOtherProcess = fromOtherProcess;
}

OriginScope::~OriginScope() { t_handlingOtherProcess = saved; }

bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherProcess) {
  DWORD thread = CurrentThread();
  // Without a window the message goes to the calling thread's own queue. The lock covers only the
  // lookup of the window's thread and is released before PostTo.
  if (window) {
    Guard g(Lock());
    Window *w = GetChecked(window);
    if (!w) return false;
    thread = w->thread;
  }
  // A posted message carries the time and cursor position of its posting (an input message
  // taken from the queue keeps them: nothing else stamps it).
  return PostTo(thread, MSG{window, message, wParam, lParam, static_cast<DWORD>(Now()), CursorPosition()},
                fromOtherProcess);
}

bool MatchWindow(HWND filter, HWND hwnd) {
  if (!filter) return true;
  // The filter value -1 selects messages that belong to no window, such as those from
  // PostThreadMessageW.
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  if (hwnd == filter) return true;
  Guard g(Lock());
  return IsDescendant(filter, hwnd);
}

// Two zeros mean no filter. A reversed range wraps around: first 0x200 and last 0x100 accept 0x200
// and above or 0x100 and below, and refuse 0x150.
bool MatchRange(UINT first, UINT last, UINT message) {
  if (!first && !last) return true;
  if (first <= last) return message >= first && message <= last;
  return message >= first || message <= last;
}

// The main thread's first wait for messages with none left marks the process as ready for
// input: WaitForInputIdle of a parent returns then (see process/create.cpp).
void MarkInputIdle() {
  static std::once_flag once;
  // The main thread is the one whose id equals the process id. Other threads leave before
  // call_once, so their waits do not use up the single run.
  if (GetCurrentThreadId() != GetCurrentProcessId()) return;
  std::call_once(once, [] {
    std::u16string name = u"QVInputIdle." + qv::FromUtf8(std::to_string(GetCurrentProcessId()));
    // The initial state is ignored when an event of this name already exists, so SetEvent is
    // needed to signal one that was created first elsewhere.
    if (HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, name.c_str())) {
      SetEvent(idle);  // kept open while the process runs
    }
  });
}

bool PeekInternal(MSG *msg, HWND filter, UINT first, UINT last, UINT flags, bool wait, DWORD timeout) {
  Queue &q = MyQueue();
  bool remove = flags & PM_REMOVE;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout == INFINITE ? 0 : timeout);
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lk(QueueLock());
      // The generation must be read before anything is looked at. If it is 7 here and a post
      // during the look makes it 8, WaitForChange returns at once and the loop looks again; read
      // later, that post could be slept through.
      seen = q.generation;
      q.changed = 0;  // what comes in from now on is new
    }
    ProcessIncoming();
    MSG out{};
    if (TakeAny(q, filter, first, last, remove, out)) {
      Finish(q, out, remove);
      *msg = out;
      return true;
    }
    if (!wait) return false;
    MarkInputIdle();
    if (!WaitForChange(q, seen, deadline, timeout != INFINITE)) return false;
  }
}

bool HasInput(DWORD mask, bool newOnly) {
  Queue &q = MyQueue();
  {
    std::lock_guard lk(QueueLock());
    if (newOnly) {
      // Paint and timers are judged by their present state even when only new input counts, so
      // their bits are masked out here. With posted messages and timers asked for, a posted
      // message already looked at does not count, but a due timer does.
      if (q.changed & mask & ~(QS_PAINT | QS_TIMER)) return true;
      mask &= QS_PAINT | QS_TIMER;
    }
    if ((mask & QS_SENDMESSAGE) && (!q.incoming.empty() || !q.callbacks.empty())) return true;
    if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!q.posted.empty() || q.quit)) return true;
    if ((mask & QS_INPUT) && !q.input.empty()) return true;
  }
  if ((mask & QS_PAINT) && PaintCandidate(nullptr)) return true;
  return (mask & QS_TIMER) && NextTimerDue() <= Now();
}

}  // namespace qv::user

using namespace qv::user;

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window && window != reinterpret_cast<HWND>(-1) && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  // The result can be ignored: without a timeout WaitForChange does not return false, so the call
  // comes back only with a message.
  PeekInternal(msg, window, filterMin, filterMax, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Of the flags only the PM_REMOVE bit has an effect, and the window handle is not checked as it
  // is in GetMessageW.
  return PeekInternal(msg, window, filterMin, filterMax, remove, false) ? TRUE : FALSE;
}

BOOL WaitMessage(void) {
  MSG msg;
  PeekInternal(&msg, nullptr, 0, 0, PM_NOREMOVE, true);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG *msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // lParam is about to be called as a function, so it must first be confirmed as the procedure
    // of such a timer. A timer without a procedure has lParam 0 and goes to the window procedure
    // further down.
    if (!IsTimerProc(msg->hwnd, msg->wParam, msg->lParam)) return 0;
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    try {
      proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    } catch (...) {
    }
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (!IsWindow(msg->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  {
    Guard g(Lock());
    Window *w = Get(msg->hwnd);
    // A window procedure runs only on the thread that owns the window. The block ends before
    // CallProc so that the lock is not held by this function during the call.
    if (w && w->thread != CurrentThread()) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
  }
  OriginScope origin(CameFromOtherProcess(MyQueue(), *msg));
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL QvInMessageFromOtherProcess(void) { return HandlingOtherProcessMessage() ? TRUE : FALSE; }

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) return Broadcast(message, wParam, lParam, BroadcastMode::Post) ? TRUE : FALSE;
  return PostToWindow(window, message, wParam, lParam, false) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostTo(threadId, MSG{nullptr, message, wParam, lParam, static_cast<DWORD>(Now()), CursorPosition()}) ? TRUE
                                                                                                              : FALSE;
}

void PostQuitMessage(int exitCode) {
  Queue &q = MyQueue();
  std::lock_guard lk(QueueLock());
  q.quit = true;
  q.quitCode = exitCode;
  WakeLocked(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

DWORD GetQueueStatus(UINT flags) {
  Queue &q = MyQueue();
  DWORD present = 0;
  // HasInput takes the queue lock itself, so this loop has to finish before the lock is taken
  // below.
  for (DWORD bit : {QS_SENDMESSAGE, QS_POSTMESSAGE, QS_INPUT, QS_PAINT, QS_TIMER})
    if (HasInput(bit, false)) present |= bit;
  std::lock_guard lk(QueueLock());
  DWORD changed = q.changed & flags;
  // Only the bits asked for are cleared; the others stay for a later call. A new posted message
  // (bit 8) that is still queued gives 0x00080008: new in the high word, present in the low one.
  q.changed &= ~flags;
  return (changed << 16) | (present & flags);
}

BOOL GetInputState(void) { return HasInput(QS_INPUT, false) ? TRUE : FALSE; }

LONG GetMessageTime(void) {
  Queue &q = MyQueue();
  Guard g(Lock());
  return static_cast<LONG>(q.msgTime);
}

DWORD GetMessagePos(void) {
  Queue &q = MyQueue();
  Guard g(Lock());
  // Each coordinate is cut to 16 bits, x in the low word: (100, 200) gives 0x00C80064. Negative
  // positions survive only if the caller reads the words as signed.
  return static_cast<DWORD>(MAKELONG(q.msgPos.x, q.msgPos.y));
}

LPARAM GetMessageExtraInfo(void) {
  Queue &q = MyQueue();
  Guard g(Lock());
  return q.msgExtra;
}
