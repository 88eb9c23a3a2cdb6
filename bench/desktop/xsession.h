// The desktop program on a private X server, as the desktop benchmark drives it: Xvfb of
// its own, bin/QVFront started on a project in a home of its own (the frame placed through
// the profile as the desktop tests place it), XTest keys and clicks, top-level windows found
// by name, parts of the screen read back.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qvbench {

using SteadyClock = std::chrono::steady_clock;

inline double MsSince(SteadyClock::time_point from) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - from).count();
}

class XSession {
 public:
  // The frame's placement (left, top, right, bottom), as the desktop tests store it.
  static constexpr long kPlacement[4] = {40, 30, 1000, 750};

  ~XSession() { End(); }

  bool StartServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    server = fork();
    if (server < 0) return false;
    if (server == 0) {
      dup2(fds[1], 3);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    return true;
  }

  // QVFront on the project, its home under `home` with the frame's placement in the profile.
  bool StartProgram(const std::string &bin, const std::string &home, const std::string &project,
                    const std::string &log) {
    std::string profile = home + "/AppData/Roaming/Quorvix";
    std::string make = "mkdir -p '" + profile + "'";
    if (std::system(make.c_str()) != 0) return false;
    std::string hex;
    for (long value : kPlacement)
      for (int b = 0; b < 4; ++b) {
        unsigned byte = static_cast<unsigned>(static_cast<unsigned long>(value) >> (8 * b)) & 0xFF;
        hex += "0123456789ABCDEF"[byte >> 4];
        hex += "0123456789ABCDEF"[byte & 15];
      }
    std::ofstream(profile + "/QVFront.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><Section name=\"frame\">"
                                            << "<Entry name=\"wpos\">" << hex << "</Entry></Section></config>\n";
    std::string path = bin + "/QVFront";
    program = fork();
    if (program < 0) return false;
    if (program == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("QUORVIX_HOME", home.c_str(), 1);
      unsetenv("QUORVIX_HEADLESS");
      setenv("QUORVIX_RIBBON", "absent", 1);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      execl(path.c_str(), "QVFront", project.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    return true;
  }

  // The program's peak resident memory in KB (while it runs).
  long PeakKb() const {
    std::ifstream in("/proc/" + std::to_string(program) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

  bool Running() {
    if (program <= 0) return false;
    int status = 0;
    if (waitpid(program, &status, WNOHANG) == program) {
      program = -1;
      return false;
    }
    return true;
  }
  // Waits for the program to end of itself, at most `ms`.
  bool WaitEnded(int ms) {
    for (int i = 0; i < ms / 20 && Running(); ++i) Sleep(20);
    return !Running();
  }

  void End() {
    if (program > 0) {
      kill(program, SIGTERM);
      for (int i = 0; i < 250 && Running(); ++i) Sleep(20);
      if (program > 0) kill(program, SIGKILL);
      if (program > 0) waitpid(program, nullptr, 0);
      program = -1;
    }
    if (x) XCloseDisplay(x);
    x = nullptr;
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      server = -1;
    }
  }

  static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // Polls `done` every `step` ms for at most `limit` ms.
  static bool Until(const std::function<bool()> &done, int limit, int step = 5) {
    auto end = SteadyClock::now() + std::chrono::milliseconds(limit);
    while (SteadyClock::now() < end) {
      if (done()) return true;
      Sleep(step);
    }
    return done();
  }

  std::string Name(::Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string out;
    if (XGetWindowProperty(x, window, XInternAtom(x, "WM_NAME", False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
      out.assign(reinterpret_cast<char *>(data), count);
    if (data) XFree(data);
    return out;
  }

  // Mapped top-level windows: with a name starting with `title`, or (title null) override-
  // redirect ones (menus, drop-downs).
  ::Window Find(const char *title) {
    ::Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = count; i-- > 0 && !found;) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (!title) {
        if (attributes.override_redirect) found = children[i];
        continue;
      }
      std::string name = Name(children[i]);
      if (!name.empty() && name.rfind(title, 0) == 0) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  void Focus(::Window window) {
    XRaiseWindow(x, window);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    Sleep(200);
  }

  void Key(KeySym sym, bool alt = false, bool ctrl = false, bool shift = false) {
    KeyCode code = XKeysymToKeycode(x, sym);
    KeyCode altCode = XKeysymToKeycode(x, XK_Alt_L), ctrlCode = XKeysymToKeycode(x, XK_Control_L);
    KeyCode shiftCode = XKeysymToKeycode(x, XK_Shift_L);
    if (ctrl) XTestFakeKeyEvent(x, ctrlCode, True, 0);
    if (alt) XTestFakeKeyEvent(x, altCode, True, 0);
    if (shift) XTestFakeKeyEvent(x, shiftCode, True, 0);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    if (shift) XTestFakeKeyEvent(x, shiftCode, False, 0);
    if (alt) XTestFakeKeyEvent(x, altCode, False, 0);
    if (ctrl) XTestFakeKeyEvent(x, ctrlCode, False, 0);
    XSync(x, False);
    Sleep(60);
  }

  // A click at (cx, cy) of the window; no wait after it.
  void Click(::Window window, int cx, int cy) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), cx, cy, &rx, &ry, &child);
    XTestFakeMotionEvent(x, DefaultScreen(x), rx, ry, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
  }

  // The pixels of a part of the screen (0xRRGGBB, row by row).
  std::vector<uint32_t> Pixels(int left, int top, int width, int height) {
    std::vector<uint32_t> out;
    XImage *image = XGetImage(x, DefaultRootWindow(x), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) out.push_back(static_cast<uint32_t>(XGetPixel(image, c, r) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  // The whole screen as a binary PPM file (for looking at a run).
  void Snap(const std::string &file) {
    std::vector<uint32_t> all = Pixels(0, 0, 1920, 1080);
    if (all.empty()) return;
    std::ofstream out(file, std::ios::binary);
    out << "P6\n1920 1080\n255\n";
    for (uint32_t p : all) {
      char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  }

  pid_t server = -1, program = -1;
  std::string display;
  Display *x = nullptr;
};

}  // namespace qvbench
