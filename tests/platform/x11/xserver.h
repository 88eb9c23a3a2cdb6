// A private Xvfb server for one test, the X11 backend installed on it, and a client
// connection of the test's own (XTest input, reading windows and properties).
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// GoogleTest before Xlib, whose macros (None, Bool, Status) would rename its members.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <X11/Xlib.h>

namespace qvtest::x11 {

class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Whether the backend may present through MIT-SHM.
  virtual bool SharedMemory() const { return true; }
  void TearDown() override;

  // Takes and dispatches this thread's messages until `done` holds (false after `limit`).
  bool PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The backend's requests reach the server and its events are handled.
  void Settle();

  // The X window of ours whose WM_NAME is `title` (0 when none).
  ::Window FindWindow(const std::string &title);
  // A property of `window` as 32-bit values or as bytes.
  std::vector<long> Longs(::Window window, const char *property);
  std::string Bytes(::Window window, const char *property);
  Atom Intern(const char *name) { return XInternAtom(client_, name, False); }

  // XTest input.
  void MovePointer(int x, int y);
  void Click(int button);
  void Button(int button, bool down);
  void Key(KeySym sym, bool shift = false);

  std::string display_;  // ":N"
  Display *client_ = nullptr;

 private:
  int pid_ = -1;
};

}  // namespace qvtest::x11
