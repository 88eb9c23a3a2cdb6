// Sending: direct calls within a thread, and across threads through the target's queue,
// delivered when the target thread waits in GetMessage, PeekMessage or SendMessage.
#include <chrono>

#include "user/core/state.h"
#include "user/message/broadcast.h"
#include "user/message/hooks.h"
#include "user/message/queue.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Runs the window procedure directly when the target belongs to the calling thread, and otherwise
// wraps the message in a shared SentMessage record queued on the target's thread. The receiver
// drains its queue in ProcessIncoming, runs the procedure through CallProc and settles the record
// in Reply, which wakes the sender waiting in AwaitReply. A waiting sender keeps draining its own
// queue, so two threads sending to each other don't block. Windows and the stack of messages being
// received are read under Lock(), queues under QueueLock(); this code releases both before it runs
// a procedure or callback.
WNDPROC ProcOf(HWND hwnd) {
  Guard g(Lock());
  Window *w = Get(hwnd);
  return w ? w->proc : nullptr;
}

LRESULT Invoke(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  try {
    return proc(hwnd, message, wParam, lParam);
  } catch (...) {
    return 0;  // nothing unwinds through the window system
  }
}

// Settles the sender's wait (queue lock held): the answers reach its memory only while it
// still waits, since a sender that timed out may have freed it.
void SettleLocked(SentMessage &sent, LRESULT result) {
  // A callback send has already returned to its caller, whose buffers may be gone, so nothing is
  // written back for it.
  if (!sent.abandoned && sent.wantsReply && !sent.callback) CarryBack(sent.carried, result);
  sent.result = result;
  sent.done = true;
}

void Reply(const SentPtr &sent, LRESULT result) {
  std::lock_guard lk(QueueLock());
  // The procedure may have answered early through ReplyMessage; the value it returns afterwards is
  // then dropped.
  if (sent->done) return;
  SettleLocked(*sent, result);
  QueuePtr sender = QueueOf(sent->sender, false);
  if (!sender) return;
  if (sent->callback) {
    // The lambda holds its own reference, so the record lives until the sender's thread runs the
    // callback from ProcessIncoming.
    auto s = sent;
    sender->callbacks.push_back([s] { s->callback(s->hwnd, s->message, s->callbackData, s->result); });
    WakeLocked(*sender, QS_SENDMESSAGE);
  } else {
    WakeLocked(*sender, 0);
  }
}

// Hands a message to another thread; returns the record to wait on.
SentPtr Deliver(DWORD thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool wantsReply,
                SENDASYNCPROC callback = nullptr, ULONG_PTR data = 0) {
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = CurrentThread();
  sent->wantsReply = wantsReply;
  // Callback sends also set wantsReply, so the callback has to be tested first. InSendMessageEx
  // reports this value to the receiver.
  sent->kind = callback ? ISMEX_CALLBACK : wantsReply ? ISMEX_SEND : ISMEX_NOTIFY;
  sent->callback = callback;
  sent->callbackData = data;
  // Done before the record is queued and outside the queue lock, so a failure here leaves the
  // target thread undisturbed.
  if (!CarryIn(hwnd, message, sent->wParam, sent->lParam, sent->carried)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Touches the sender's own queue before the lock is taken, since Reply can reach a sender only
  // if QueueOf finds its queue.
  MyQueue();
  std::lock_guard lk(QueueLock());
  QueuePtr q = QueueOf(thread, false);
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  q->incoming.push_back(sent);
  WakeLocked(*q, QS_SENDMESSAGE);
  return sent;
}

// Waits for the reply, running what other threads send to us meanwhile.
bool AwaitReply(const SentPtr &sent, DWORD timeout) {
  Queue &mine = MyQueue();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  std::unique_lock lk(QueueLock());
  while (!sent->done) {
    if (!mine.incoming.empty() || !mine.callbacks.empty()) {
      // ProcessIncoming takes the queue lock itself and runs window procedures, so the lock is
      // dropped around it. The loop then tests `done` again, as the reply may have come meanwhile.
      lk.unlock();
      ProcessIncoming();
      lk.lock();
      continue;
    }
    if (timeout == INFINITE) {
      mine.cv.wait(lk);
    } else if (mine.cv.wait_until(lk, deadline) == std::cv_status::timeout && !sent->done) {
      // The lock is held again here, so a reply that arrived together with the timeout still
      // counts. Otherwise the mark makes ProcessIncoming skip a record it has not started, and
      // keeps SettleLocked from writing to the sender's memory.
      sent->abandoned = true;
      return false;
    }
  }
  return !sent->abandoned;
}

DWORD ThreadOf(HWND hwnd) {
  Guard g(Lock());
  Window *w = Get(hwnd);
  return w ? w->thread : 0;
}

}  // namespace

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherThread) {
  // A message another thread of this process sent is this process's own, whatever runs here.
  OriginScope origin(fromOtherThread ? false : HandlingOtherProcessMessage());
  // Read before the hook runs, so a procedure that a hook installs takes effect from the next
  // message.
  WNDPROC proc = ProcOf(hwnd);
  if (HasHook(WH_CALLWNDPROC)) {
    // The hook structures list the call's parameters in reverse order, starting with lParam.
    CWPSTRUCT cwp{lParam, wParam, message, hwnd};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, fromOtherThread, reinterpret_cast<LPARAM>(&cwp));
  }
  LRESULT result = Invoke(proc, hwnd, message, wParam, lParam);
  if (HasHook(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{result, lParam, wParam, message, hwnd};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, fromOtherThread, reinterpret_cast<LPARAM>(&ret));
  }
  return result;
}

// Runs what is queued for this thread, one item per pass and sent messages before reply callbacks,
// until both lists are empty. An item is removed under the queue lock and run after its release,
// so a procedure can itself send, reply or enter this function again. Abandoned records are
// dropped and don't count towards the result.
bool ProcessIncoming() {
  Queue &mine = MyQueue();
  bool ran = false;
  for (;;) {
    SentPtr sent;
    std::function<void()> callback;
    {
      std::lock_guard lk(QueueLock());
      if (!mine.incoming.empty()) {
        sent = mine.incoming.front();
        mine.incoming.pop_front();
        if (sent->abandoned) continue;
      } else if (!mine.callbacks.empty()) {
        callback = std::move(mine.callbacks.front());
        mine.callbacks.pop_front();
      } else {
        return ran;
      }
    }
    ran = true;
    if (callback) {
      try {
        callback();
      } catch (...) {
      }
      continue;
    }
    {
      Guard g(Lock());
      // Works as a stack: a procedure that sends while handling a message can receive another one
      // inside that wait. The last entry is the innermost message, the one InSendMessageEx and
      // ReplyMessage refer to.
      mine.receiving.push_back(sent);
    }
    CarryPrepare(sent->hwnd, sent->wParam, sent->lParam, sent->carried);
    LRESULT result = CallProc(sent->hwnd, sent->message, sent->wParam, sent->lParam, true);
    {
      Guard g(Lock());
      mine.receiving.pop_back();
    }
    Reply(sent, result);
  }
}

// Sends to one window; `ok` reports a timeout or a vanished target.
LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout, bool *ok,
               SENDASYNCPROC callback = nullptr, ULONG_PTR data = 0) {
  *ok = true;
  DWORD thread = ThreadOf(hwnd);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    *ok = false;
    return 0;
  }
  // On the same thread the procedure runs at once on this stack: the timeout plays no part, and a
  // callback is called before the return.
  if (thread == CurrentThread()) {
    LRESULT r = CallProc(hwnd, message, wParam, lParam);
    if (callback) callback(hwnd, message, data, r);
    return r;
  }
  SentPtr sent = Deliver(thread, hwnd, message, wParam, lParam, true, callback, data);
  if (!sent) {
    *ok = false;
    return 0;
  }
  // The message is only queued at this point; the result reaches the callback later, when this
  // thread runs ProcessIncoming.
  if (callback) return 0;
  if (!AwaitReply(sent, timeout)) {
    SetLastError(ERROR_TIMEOUT);
    *ok = false;
    return 0;
  }
  return sent->result;
}

}  // namespace qv::user

using namespace qv::user;

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) return Broadcast(message, wParam, lParam, BroadcastMode::Send) ? 1 : 0;
  bool ok;
  return SendTo(window, message, wParam, lParam, INFINITE, &ok);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            PDWORD_PTR result) {
  if (window == HWND_BROADCAST) {
    if (result) *result = 0;
    return Broadcast(message, wParam, lParam, BroadcastMode::Send) ? 1 : 0;
  }
  bool ok;
  LRESULT r = SendTo(window, message, wParam, lParam, timeout, &ok);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) return Broadcast(message, wParam, lParam, BroadcastMode::Notify) ? TRUE : FALSE;
  DWORD thread = ThreadOf(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (thread == CurrentThread()) {
    CallProc(window, message, wParam, lParam);
    return TRUE;
  }
  // Returns once the record is queued. With wantsReply false nobody waits for it, and ReplyMessage
  // refuses to answer it.
  return Deliver(thread, window, message, wParam, lParam, false) ? TRUE : FALSE;
}

BOOL SendMessageCallbackW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, SENDASYNCPROC callback,
                          ULONG_PTR data) {
  bool ok;
  SendTo(window, message, wParam, lParam, INFINITE, &ok, callback, data);
  return ok ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  try {
    return proc(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

BOOL InSendMessage(void) { return InSendMessageEx(nullptr) & ISMEX_SEND ? TRUE : FALSE; }

DWORD InSendMessageEx(LPVOID) {
  Queue &mine = MyQueue();
  Guard g(Lock());
  if (mine.receiving.empty()) return ISMEX_NOSEND;
  const SentPtr &s = mine.receiving.back();
  return s->kind | (s->done ? ISMEX_REPLIED : 0);
}

// Lets a procedure release a waiting sender before it returns. FALSE means that no sent message is
// being handled, that it came from SendNotifyMessageW, or that it was already answered.
BOOL ReplyMessage(LRESULT result) {
  Queue &mine = MyQueue();
  SentPtr sent;
  {
    Guard g(Lock());
    if (mine.receiving.empty()) return FALSE;
    // The shared pointer is copied out so that Lock() is released before QueueLock() is taken; the
    // two are not nested here.
    sent = mine.receiving.back();
  }
  if (!sent->wantsReply) return FALSE;
  std::lock_guard lk(QueueLock());
  if (sent->done) return FALSE;
  SettleLocked(*sent, result);
  if (QueuePtr sender = QueueOf(sent->sender, false)) WakeLocked(*sender, 0);
  return TRUE;
}
