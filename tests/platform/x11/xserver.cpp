/*
 * Starts an Xvfb process for a test, points the windowing backend at it and drives it through a
 * second X connection. SetUp forks the server, learns its display number through a pipe and then
 * opens `client_` and the backend on that display; TearDown undoes this in the order backend,
 * client, process. The input helpers send XTest events over `client_`, and the server delivers
 * them to windows like real input. Their XSync only makes the server process the requests, so a
 * test still has to pump messages before the backend's windows react.
 */
#include "xserver.h"

#include "user/backend/x11.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace qvtest::x11 {
namespace {

// Returns the first executable match in PATH order, or an empty string. Empty entries are skipped,
// so "/a::/b" tries only /a and /b.
std::string FindProgram(const char *name) {
  const char *path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= paths.size()) {
    size_t end = paths.find(':', at);
    std::string dir = paths.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string full = dir + "/" + name;
    if (!dir.empty() && access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

}  // namespace

void XServerTest::SetUp() {
  std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb): the X11 tests are skipped";
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  pid_ = fork();
  ASSERT_GE(pid_, 0);
  if (pid_ == 0) {
    // A copy made by dup2 lacks the close-on-exec flag of the pipe, so it survives execl under the
    // number that -displayfd names.
    dup2(fds[1], 3);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
          static_cast<char *>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a server that dies makes read return 0 at once instead of
  // leaving the loop to wait out its 30 seconds.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  display_ = ":" + number;
  client_ = XOpenDisplay(display_.c_str());
  ASSERT_NE(client_, nullptr);
  auto backend = qv::user::backend::CreateX11(display_.c_str(), SharedMemory());
  ASSERT_NE(backend, nullptr);
  qv::user::backend::Install(std::move(backend));
}

void XServerTest::TearDown() {
  // TearDown also runs after a skipped SetUp, where pid_ is still -1.
  if (pid_ <= 0) return;
  // Windows left by a test go with the backend; the headless one takes over again.
  qv::user::backend::Install(qv::user::backend::CreateHeadless());
  if (client_) XCloseDisplay(client_);
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

// `done` is tested before the clock, so a condition that already holds succeeds even with a limit
// of zero.
bool XServerTest::PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

void XServerTest::Settle() {
  qv::user::backend::Current().Pump();
  XSync(client_, False);
}

::Window XServerTest::FindWindow(const std::string &title) {
  Settle();
  ::Window root = DefaultRootWindow(client_), parent, *children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  if (XQueryTree(client_, root, &root, &parent, &children, &count)) {
    // Only direct children of the root are looked at, and the first match wins.
    for (unsigned i = 0; i < count && !found; ++i)
      if (Bytes(children[i], "WM_NAME") == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Xlib hands out 32-bit items as an array of long, whatever the size of long. A missing property
// reports format 0 and gives an empty vector.
std::vector<long> XServerTest::Longs(::Window window, const char *property) {
  std::vector<long> out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(client_, window, Intern(property), 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32)
    out.assign(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + count);
  if (data) XFree(data);
  return out;
}

std::string XServerTest::Bytes(::Window window, const char *property) {
  std::string out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(client_, window, Intern(property), 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char *>(data), count);
  if (data) XFree(data);
  return out;
}

void XServerTest::MovePointer(int x, int y) {
  XTestFakeMotionEvent(client_, 0, x, y, CurrentTime);
  XSync(client_, False);
}

void XServerTest::Click(int button) {
  Button(button, true);
  Button(button, false);
}

void XServerTest::Button(int button, bool down) {
  XTestFakeButtonEvent(client_, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XSync(client_, False);
}

void XServerTest::Key(KeySym sym, bool shift) {
  KeyCode code = XKeysymToKeycode(client_, sym);
  if (!code) {
    // A keysym the keyboard lacks goes on the highest keycode without symbols.
    int low, high;
    XDisplayKeycodes(client_, &low, &high);
    int per = 0;
    KeySym *map = XGetKeyboardMapping(client_, static_cast<KeyCode>(low), high - low + 1, &per);
    // Each keycode owns `per` entries in the map: with low 8 and per 7, keycode 10 starts at index
    // 14.
    for (int k = high; k >= low && !code; --k) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(k - low) * per + i] == NoSymbol;
      if (empty) code = static_cast<KeyCode>(k);
    }
    XFree(map);
    // The same symbol with and without Shift, so `shift` does not change what the new key types.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(client_, code, 2, syms, 1);
    XSync(client_, False);
  }
  KeyCode shiftCode = XKeysymToKeycode(client_, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(client_, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(client_, code, True, CurrentTime);
  XTestFakeKeyEvent(client_, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(client_, shiftCode, False, CurrentTime);
  XSync(client_, False);
}

}  // namespace qvtest::x11
