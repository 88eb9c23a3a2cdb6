// Queues: posting, filters, quit, sending across threads, hooks, registered messages.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "recorder.h"

using namespace usertest;

namespace {

// The kernel's thread number doubles as the Windows thread id: the tests hand it to
// PostThreadMessageW and SetWindowsHookExW and compare it with what GetWindowThreadProcessId
// returns.
DWORD ThisThread() { return static_cast<DWORD>(syscall(SYS_gettid)); }

TEST(Messages, PostedInOrderWithFiltersAndQuitLast) {
  HWND w = MakeTop(WS_POPUP);
  PostMessageW(w, WM_USER + 1, 1, 0);
  // Quitting is a state of the queue and not a message in line: WM_USER + 2, posted after it, is
  // still taken first, and WM_QUIT appears when nothing else is left.
  PostQuitMessage(3);
  PostMessageW(w, WM_USER + 2, 2, 0);
  PostThreadMessageW(ThisThread(), WM_APP, 9, 0);
  MSG msg;
  // The range names WM_APP alone, so the message posted last is taken first. It went to the
  // thread, hence the null window.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(msg.hwnd, nullptr);
  // PM_NOREMOVE leaves the message in place, so the GetMessageW below returns the same one.
  ASSERT_TRUE(PeekMessageW(&msg, w, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  // Taking WM_QUIT used the state up; it isn't reported a second time.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

// A posted message, a mouse message among them, carries where the cursor was when it was
// posted, in MSG.pt and in GetMessagePos (a drag loop follows them).
TEST(Messages, PostedMessagesCarryTheCursorPositionOfTheirPosting) {
  HWND w = MakeTop(WS_POPUP);
  ASSERT_TRUE(SetCursorPos(123, 45));
  for (UINT message : {UINT(WM_MOUSEMOVE), UINT(WM_LBUTTONUP), UINT(WM_KEYDOWN), UINT(WM_USER + 3)}) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(PostMessageW(w, message, 0, 0));
    MSG msg{};
    // Window and range are limited to the message just posted, so nothing that making the window
    // or moving the cursor may have queued is taken in its place.
    ASSERT_TRUE(PeekMessageW(&msg, w, message, message, PM_REMOVE));
    EXPECT_EQ(msg.pt.x, 123);
    EXPECT_EQ(msg.pt.y, 45);
    // x is in the low word and y in the high one: 45 * 65536 + 123 = 2949243.
    EXPECT_EQ(GetMessagePos(), DWORD(MAKELONG(123, 45)));
  }
  ASSERT_TRUE(PostThreadMessageW(ThisThread(), WM_MOUSEMOVE, 0, 0));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(msg.pt.x, 123);
  EXPECT_EQ(msg.pt.y, 45);
  DestroyWindow(w);
}

TEST(Messages, PostToDestroyedWindowFailsAndItsMessagesGo) {
  HWND w = MakeTop(WS_POPUP);
  PostMessageW(w, WM_USER, 0, 0);
  DestroyWindow(w);
  MSG msg;
  // No window is named here, so a message that had outlived its window would be found.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Messages, DispatchReachesTheWindowProcedure) {
  HWND w = MakeTop(WS_POPUP);
  Log().clear();
  PostMessageW(w, WM_USER + 5, 0, 0);
  EXPECT_EQ(qvtest::ui::Pump(), 1);
  EXPECT_EQ(Messages({WM_USER + 5}), std::vector<UINT>{WM_USER + 5});
  DestroyWindow(w);
}

// A window owned by another thread that pumps only when told to.
struct Worker {
  std::thread thread;
  // Set by the thread once the window exists. Start() waits for it, so the handle can be used as
  // soon as Start() returns.
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> pump{false}, stop{false};
  std::atomic<DWORD> inSend{0};

  // A window belongs to the thread that creates it, so it is made, pumped and destroyed inside the
  // lambda. While pump is false the thread only sleeps and makes no message call, so a message
  // sent to its window stays unanswered.
  void Start() {
    thread = std::thread([this] {
      HWND w = MakeTop(WS_POPUP);
      window = w;
      while (!stop) {
        if (!pump) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        MSG msg;
        // PeekMessageW also runs messages sent from other threads, even when it returns FALSE
        // because nothing was posted.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      }
      DestroyWindow(w);
    });
    while (!window) std::this_thread::yield();
  }
  // Must be called before the Worker goes out of scope: destroying a std::thread that hasn't been
  // joined ends the program.
  void Stop() {
    stop = true;
    thread.join();
  }
};

TEST(Messages, SendAcrossThreadsWaitsForTheTargetToTakeMessages) {
  Worker worker;
  worker.Start();
  HWND w = worker.window;
  EXPECT_NE(GetWindowThreadProcessId(w, nullptr), ThisThread());
  DWORD_PTR result = 0;
  // Not pumping yet: the send times out.
  EXPECT_FALSE(SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 50, &result));
  // Read directly after the failed send, before another call can change the error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  worker.pump = true;
  EXPECT_EQ(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0), 3);  // "top"
  worker.Stop();
}

TEST(Messages, TargetCanSendBackWhileTheSenderWaits) {
  HWND mine = MakeTop(WS_POPUP);
  SetWindowTextW(mine, u"callback");
  // The window procedure is a lambda that must convert to a plain function pointer, so it can't
  // capture mine and reads it from a static.
  static HWND s_mine;
  s_mine = mine;
  std::atomic<LRESULT> fromBack{0};
  std::thread other([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"AsksBack";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Packs two answers into one number: the length of "callback" is 8, and InSendMessage() adds
      // 1, giving 8 * 10 + 1 = 81. It is asked after the inner send, so that send must not have
      // disturbed the outer one's state.
      if (m == WM_USER) return SendMessageW(s_mine, WM_GETTEXTLENGTH, 0, 0) * 10 + (InSendMessage() ? 1 : 0);
      return DefWindowProcW(h, m, w, l);
    };
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, u"AsksBack", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    // Serve one sent message, then end.
    while (!fromBack) {
      // The sent WM_USER is handled inside this PeekMessageW. The loop goes on until the main
      // thread has its answer and has stored it in fromBack.
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    DestroyWindow(w);
  });
  HWND target = nullptr;
  while (!(target = FindWindowW(u"AsksBack", nullptr))) std::this_thread::yield();
  // While it waits here this thread must still serve the WM_GETTEXTLENGTH coming back to mine, or
  // both threads would wait for each other.
  fromBack = SendMessageW(target, WM_USER, 0, 0);
  EXPECT_EQ(fromBack, 81);
  other.join();
  DestroyWindow(mine);
}

TEST(Messages, NotifyAndCallbackAcrossThreads) {
  Worker worker;
  worker.Start();
  worker.pump = true;
  // Static because the callback can't capture. -1 means it hasn't run yet; the expected value is
  // the length 3 of "top" plus the data 100, so 103.
  static std::atomic<LRESULT> s_result{-1};
  EXPECT_TRUE(SendMessageCallbackW(worker.window, WM_GETTEXTLENGTH, 0, 0,
                                   [](HWND, UINT, ULONG_PTR data, LRESULT r) { s_result = r + static_cast<LRESULT>(data); },
                                   100));
  // The callback runs in this thread when it next looks at its queue.
  for (int i = 0; i < 2000 && s_result == -1; ++i) {
    MSG msg;
    // The return value doesn't matter: the call is made to give the callback a chance to run. The
    // loop gives up after 2000 rounds of at least a millisecond each.
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(s_result, 103);
  // Returns without waiting for the other thread, so the text has to outlive the call; a literal
  // does.
  EXPECT_TRUE(SendNotifyMessageW(worker.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"static text")));
  worker.Stop();
}

TEST(Messages, ReplyMessageReleasesTheSenderEarly) {
  static std::atomic<bool> returned{false}, release{false};
  std::thread other([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"RepliesEarly";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m != WM_USER) return DefWindowProcW(h, m, w, l);
      // The sender gets 7 at this point. The 8 returned at the end reaches nobody, as the reply
      // has been given.
      ReplyMessage(7);
      while (!release) std::this_thread::yield();
      returned = true;
      return 8;
    };
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, u"RepliesEarly", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (!release) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    DestroyWindow(w);
  });
  HWND target = nullptr;
  while (!(target = FindWindowW(u"RepliesEarly", nullptr))) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(target, WM_USER, 0, 0), 7);
  // Holds without a race: the handler can't get past its wait until release is set below, and that
  // must happen before join() or the thread would never end.
  EXPECT_FALSE(returned);  // the handler is still running
  release = true;
  other.join();
}

std::vector<UINT> g_hooked;
LRESULT CALLBACK CallWndHook(int code, WPARAM w, LPARAM l) {
  auto *cwp = reinterpret_cast<CWPSTRUCT *>(l);
  // Keeps to the test's own numbers, so system messages sent in the meantime don't upset the
  // comparison.
  if (cwp->message >= WM_USER) g_hooked.push_back(cwp->message);
  return CallNextHookEx(nullptr, code, w, l);
}
LRESULT CALLBACK GetMsgHook(int code, WPARAM w, LPARAM l) {
  auto *msg = reinterpret_cast<MSG *>(l);
  if (msg->message == WM_USER + 1) msg->message = WM_USER + 2;  // hooks may change what is taken
  return CallNextHookEx(nullptr, code, w, l);
}
LRESULT CALLBACK CbtHook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_CREATEWND) {
    auto *cbt = reinterpret_cast<CBT_CREATEWNDW *>(l);
    // A window may be created without a name, hence the null check. The texts are compared, not
    // the pointers, and a nonzero return refuses the window.
    if (cbt->lpcs->lpszName && std::u16string(cbt->lpcs->lpszName) == u"refused") return 1;
  }
  return CallNextHookEx(nullptr, code, w, l);
}

TEST(Hooks, CallWndProcGetMessageAndCbt) {
  HWND w = MakeTop(WS_POPUP);
  // With this thread's id given, the three hooks see only this thread's messages and windows.
  HHOOK call = SetWindowsHookExW(WH_CALLWNDPROC, CallWndHook, nullptr, ThisThread());
  HHOOK get = SetWindowsHookExW(WH_GETMESSAGE, GetMsgHook, nullptr, ThisThread());
  HHOOK cbt = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, ThisThread());
  ASSERT_TRUE(call && get && cbt);
  g_hooked.clear();
  SendMessageW(w, WM_USER + 7, 0, 0);
  EXPECT_EQ(g_hooked, std::vector<UINT>{WM_USER + 7});
  PostMessageW(w, WM_USER + 1, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // GetMsgHook changed the number while the message was being taken, so the caller sees WM_USER +
  // 2.
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(CreateWindowExW(0, u"Recorder", u"refused", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(UnhookWindowsHookEx(call));
  EXPECT_TRUE(UnhookWindowsHookEx(get));
  EXPECT_TRUE(UnhookWindowsHookEx(cbt));
  // The handle was released by the line before, so a second removal must fail.
  EXPECT_FALSE(UnhookWindowsHookEx(cbt));
  g_hooked.clear();
  SendMessageW(w, WM_USER + 7, 0, 0);
  EXPECT_TRUE(g_hooked.empty());
  DestroyWindow(w);
}

TEST(RegisteredMessages, SameTextSameNumberAcrossProcesses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UINT first = RegisterWindowMessageW(u"Quorvix.Test.Shared");
    ssize_t n = write(fds[1], &first, sizeof first);
    // _exit leaves the forked copy at once, without running the exit handlers and destructors it
    // inherited from the test program.
    _exit(n == sizeof first ? 0 : 1);
  }
  UINT fromChild = 0;
  ASSERT_EQ(read(fds[0], &fromChild, sizeof fromChild), static_cast<ssize_t>(sizeof fromChild));
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  UINT other = RegisterWindowMessageW(u"Quorvix.Test.Other");
  // Differs from the child's text in case only and must still give the same number.
  UINT mine = RegisterWindowMessageW(u"quorvix.test.shared");
  // Registered messages are numbered from 0xC000 up, clear of WM_USER and WM_APP.
  EXPECT_GE(fromChild, 0xC000u);
  EXPECT_EQ(mine, fromChild);
  EXPECT_NE(other, mine);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

// Also from a home deeper than a socket's address leaves room for: the channel's sockets then
// live in the session's folder.
TEST(Broadcast, ReachesTopLevelWindowsOfAnotherProcess) {
  // QUORVIX_HOME has to be set, since a std::string can't be made from a null pointer.
  const std::string outer = std::getenv("QUORVIX_HOME");
  // On Linux a socket address has room for 108 bytes of path, so a home of at least 120 can't fit.
  std::string deep = outer + "/deep";
  while (deep.size() < 120) deep += "/a-folder-of-a-long-name";
  std::filesystem::create_directories(deep);
  for (const std::string &home : {outer, deep}) {
    SCOPED_TRACE(home.size());
    // Set before the fork, so that parent and child look for the channel under the same home.
    ASSERT_EQ(setenv("QUORVIX_HOME", home.c_str(), 1), 0);
    UINT message = RegisterWindowMessageW(u"Quorvix.Test.Wake");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HWND w = MakeTop(WS_POPUP);
      char c = 'r';
      // Reported only once the window exists; the parent waits for this byte, or the broadcast
      // might go out before there is a window to get it.
      if (write(ready[1], &c, 1) != 1) _exit(2);
      MSG msg;
      WPARAM got = 0;
      SetTimer(nullptr, 0, 10000, nullptr);  // gives up rather than hang
      while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER) {
        if (msg.message == message && msg.hwnd == w) {
          got = msg.wParam;
          break;
        }
      }
      // After a timeout got is still 0, so the parent's comparison with 42 fails instead of its
      // read blocking.
      _exit(write(done[1], &got, sizeof got) == sizeof got ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    HWND local = MakeTop(WS_POPUP);
    EXPECT_TRUE(PostMessageW(HWND_BROADCAST, message, 42, 0));
    MSG msg;
    // A broadcast also reaches the sender's own top-level windows.
    ASSERT_TRUE(PeekMessageW(&msg, local, message, message, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 42u);
    WPARAM got = 0;
    ASSERT_EQ(read(done[0], &got, sizeof got), static_cast<ssize_t>(sizeof got));
    EXPECT_EQ(got, 42u);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DestroyWindow(local);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  }
  // Later tests in this process read the same variable.
  setenv("QUORVIX_HOME", outer.c_str(), 1);
}

// Records, per message, whether the window procedure ran for a message from another process;
// the broadcast message is sent on to a second window of the same thread.
std::vector<std::pair<UINT, BOOL>> g_origins;
HWND g_relay = nullptr;
LRESULT CALLBACK OriginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) {
    g_origins.emplace_back(message, QvInMessageFromOtherProcess());
    // Sends on from inside the handler, so the relay's entry shows what the origin is during a
    // nested send. The relay itself doesn't send on, which ends the chain.
    if (window != g_relay && g_relay) SendMessageW(g_relay, WM_USER + 1, 0, 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The message, posted to window, once it is in the queue (MSG.message 0 when it never came).
MSG WaitForPosted(HWND window, UINT message) {
  MSG msg{};
  for (int round = 0; round < 200; ++round) {  // gives up after about ten seconds
    if (PeekMessageW(&msg, window, message, message, PM_REMOVE)) return msg;
    // Sleeps until something is posted or 50 ms have passed, then looks again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
  }
  return MSG{};
}

// The process's own socket of the broadcast channel, once it listens.
std::string OwnBroadcastSocket() {
  // Only puts the path together: home /tmp/q and process 4321 give /tmp/q/broadcast/4321. Whether
  // the socket exists is for the caller to check.
  const char *home = std::getenv("QUORVIX_HOME");
  return std::string(home ? home : "") + "/broadcast/" + std::to_string(getpid());
}

TEST(Broadcast, OnlyTheUsersOwnProcessesAreHeard) {
  HWND w = MakeTop(WS_POPUP);  // listening from here on
  std::string socketPath = OwnBroadcastSocket();
  struct stat info{};
  ASSERT_EQ(stat(socketPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  if (geteuid() != 0) {
    DestroyWindow(w);
    GTEST_SKIP() << "a sender of another user needs root to be made";
  }
  // Even with the rights opened up, a record from another user is dropped.
  std::string folder = socketPath.substr(0, socketPath.rfind('/'));
  std::string home = folder.substr(0, folder.rfind('/'));
  // With home, folder and socket open to others, file permissions no longer stop the stranger, and
  // the test reaches the receiver's own check of who sent the record.
  chmod(home.c_str(), 0711);
  chmod(folder.c_str(), 0777);
  chmod(socketPath.c_str(), 0666);
  UINT message = RegisterWindowMessageW(u"Quorvix.Test.Stranger");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to do
    // it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // Written out by hand, so it has to keep to the layout the channel reads. If the two drift
    // apart, the record could be dropped for its shape and no longer for its sender. The fields
    // take 32 bytes with no padding.
    struct {
      uint32_t magic, message;
      uint64_t wParam;
      int64_t lParam;
      uint32_t pid, notice;
    } record{0x51564D42, message, 9, 0, static_cast<uint32_t>(getpid()), 0};
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ssize_t sent = sendto(fd, &record, sizeof record, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    _exit(sent == static_cast<ssize_t>(sizeof record) ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The rights are put back before the ASSERT below, which would leave the test.
  chmod(folder.c_str(), 0700);
  chmod(home.c_str(), 0700);
  chmod(socketPath.c_str(), 0600);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger could not send";
  MSG msg{};
  bool arrived = false;
  // Ten rounds of up to 50 ms, about half a second, for a record that should not come.
  for (int round = 0; round < 10 && !arrived; ++round) {
    arrived = PeekMessageW(&msg, w, message, message, PM_REMOVE);
    if (!arrived) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
  }
  EXPECT_FALSE(arrived);
  // The user's own processes are still heard.
  pid_t own = fork();
  ASSERT_GE(own, 0);
  if (own == 0) _exit(PostMessageW(HWND_BROADCAST, message, 11, 0) ? 0 : 1);
  waitpid(own, &status, 0);
  msg = WaitForPosted(w, message);
  // The stranger sent 9 and this process's child 11, so the value tells whose message was taken.
  EXPECT_EQ(msg.wParam, 11u);
  DestroyWindow(w);
}

TEST(Broadcast, ReceiverTellsMessagesOfOtherProcesses) {
  // A stopped clock gives the foreign message and the local one below the same time: the
  // origin must follow the message taken, not its content.
  struct StoppedClock {
    // Tied to the object's lifetime, so the real clock also comes back when an ASSERT leaves the
    // test early.
    StoppedClock() { qvtest::ui::UseTestClock(); }
    ~StoppedClock() { qvtest::ui::UseRealClock(); }
  } clock;
  WNDCLASSW wc{};
  wc.lpfnWndProc = OriginProc;
  wc.lpszClassName = u"OriginProbe";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"OriginProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_relay = CreateWindowExW(0, u"OriginProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w && g_relay);
  UINT message = RegisterWindowMessageW(u"Quorvix.Test.Origin");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(PostMessageW(HWND_BROADCAST, message, 7, 0) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  MSG foreign = WaitForPosted(w, message);
  ASSERT_EQ(foreign.message, message);
  EXPECT_EQ(foreign.wParam, 7u);
  g_origins.clear();
  // The foreign message has been taken from the queue but not dispatched, and that alone must not
  // count.
  EXPECT_FALSE(QvInMessageFromOtherProcess());
  DispatchMessageW(&foreign);
  EXPECT_FALSE(QvInMessageFromOtherProcess());  // only while it runs
  // The same message posted here is this process's own.
  PostMessageW(w, message, 7, 0);
  MSG local = WaitForPosted(w, message);
  DispatchMessageW(&local);
  // Each dispatch leaves two entries, the window's own and then the relay's. Both are TRUE for the
  // child's message and both FALSE for the local one, although number, wParam and time are the
  // same.
  std::vector<std::pair<UINT, BOOL>> expected = {
      {message, TRUE}, {WM_USER + 1, TRUE}, {message, FALSE}, {WM_USER + 1, FALSE}};
  EXPECT_EQ(g_origins, expected);
  DestroyWindow(w);
  DestroyWindow(g_relay);
  // OriginProc sends to any g_relay that isn't null, so a destroyed handle must not stay there.
  g_relay = nullptr;
}

}  // namespace

namespace {

TEST(Messages, MsgWaitForMultipleObjectsWakesForQueueInput) {
  HWND w = MakeTop(WS_POPUP);
  // Never signalled, so a wait that ends before its limit was ended by the queue.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  MSG left;  // what earlier tests of this thread left behind (a broadcast of another process)
  for (int n = 0; n < 1000 && PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE); ++n) {
  }
  // A limit of 0 only asks: it checks that the queue is empty, or the wait below could return for
  // something old.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  std::thread poster([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageW(w, WM_USER, 0, 0);
  });
  // One past the last handle means queue input; with a single handle that is WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  poster.join();
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  CloseHandle(event);
  DestroyWindow(w);
}

// A timer falling due wakes a wait that asks for timers, though nothing else happens; a wait
// for other input sleeps through it.
TEST(Messages, MsgWaitForMultipleObjectsWakesWhenATimerFallsDue) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const struct {
    DWORD mask;
    DWORD answer;
  } cases[] = {{QS_TIMER, WAIT_OBJECT_0 + 1}, {QS_ALLINPUT, WAIT_OBJECT_0 + 1}, {QS_POSTMESSAGE, WAIT_TIMEOUT}};
  for (const auto &c : cases) {
    UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    ASSERT_NE(timer, 0u);
    // The wait expected to time out lasts 300 ms, well past the 20 ms timer. For the others 5000
    // ms is only a bound, as the timer should end them long before.
    const DWORD limit = c.answer == WAIT_TIMEOUT ? 300 : 5000;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, limit, c.mask), c.answer) << c.mask;
    KillTimer(nullptr, timer);
    MSG msg;
    // A WM_TIMER can still be waiting after KillTimer, and it would end the next case's wait at
    // once.
    while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
  }
  CloseHandle(event);
}

}  // namespace
