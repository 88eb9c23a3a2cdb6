// The X11 run of the GDI benchmarks, on the X display named by the first argument:
//  - presenting a full 1920x1080 frame of a window through the X11 backend (MIT-SHM, then
//    XPutImage) against putting the same 32-bit buffer to a window of the same size directly
//    with XShmPutImage / XPutImage, the window measured shown above the other; each frame
//    waits for the server (XSync); best of three alternating rounds; frames per second of
//    both and the ratio backend/direct (goal: at most 1.2 in time);
//  - input latency: an XTest key press sent from another connection until the window's
//    procedure has its WM_KEYDOWN, median and 90th percentile of 200 presses.
//   gdi_x11_bench DISPLAY [frames-per-round]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/timing.h"
#include "user/backend/x11.h"
#include <win32/win32.h>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

qvbench::Clock::time_point gKeyAt;
std::vector<double> gLatency;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN) gLatency.push_back(qvbench::Ms(gKeyAt, qvbench::Clock::now()));
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    for (int y = 0; y < kHeight; y += 30) {  // something to look at: coloured bands
      RECT r{0, y, kWidth, y + 30};
      HBRUSH b = CreateSolidBrush(RGB(y % 255, (y * 3) % 255, 200));
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND MakeWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"X11Bench";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, u"X11Bench", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                           nullptr);
  UpdateWindow(h);
  SetFocus(h);
  return h;
}

double BackendFps(HWND h, int frames) {
  auto &display = qv::user::backend::Current();
  auto start = qvbench::Clock::now();
  for (int i = 0; i < frames; ++i) display.Present(h, {0, 0, kWidth, kHeight});  // returns when the server has it
  return frames / qvbench::Seconds(start);
}

// The same buffer put directly: a window of our own on a connection of our own.
struct Direct {
  Display *d = nullptr;
  Window w = 0;
  GC gc = nullptr;
  XShmSegmentInfo info{};
  XImage *shm = nullptr;
  XImage *plain = nullptr;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{kWidth} * kHeight, 0xFF3060C0);

  explicit Direct(const char *name) {
    d = XOpenDisplay(name);
    int s = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    w = XCreateWindow(d, RootWindow(d, s), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect, &a);
    XMapWindow(d, w);
    gc = XCreateGC(d, w, 0, nullptr);
    Visual *v = DefaultVisual(d, s);
    int depth = DefaultDepth(d, s);
    shm = XShmCreateImage(d, v, static_cast<unsigned>(depth), ZPixmap, nullptr, &info, kWidth, kHeight);
    info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shm->bytes_per_line) * kHeight, IPC_CREAT | 0600);
    info.shmaddr = shm->data = static_cast<char *>(shmat(info.shmid, nullptr, 0));
    std::memcpy(shm->data, pixels.data(), pixels.size() * 4);
    XShmAttach(d, &info);
    XSync(d, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
    plain = XCreateImage(d, v, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char *>(pixels.data()), kWidth,
                         kHeight, 32, kWidth * 4);
  }
  ~Direct() {
    plain->data = nullptr;
    XDestroyImage(plain);
    XShmDetach(d, &info);
    XDestroyImage(shm);
    shmdt(info.shmaddr);
    XCloseDisplay(d);
  }
  // Both windows cover the screen: the one measured must be the one shown, or the server
  // clips its puts away.
  void Show(bool show) {
    if (show) XMapRaised(d, w);
    else XUnmapWindow(d, w);
    XSync(d, False);
  }
  double Fps(bool useShm, int frames) {
    auto start = qvbench::Clock::now();
    for (int i = 0; i < frames; ++i) {
      if (useShm) XShmPutImage(d, w, gc, shm, 0, 0, 0, 0, kWidth, kHeight, False);
      else XPutImage(d, w, gc, plain, 0, 0, 0, 0, kWidth, kHeight);
      XSync(d, False);
    }
    return frames / qvbench::Seconds(start);
  }
};

void Present(const char *name, int frames) {
  for (bool shm : {true, false}) {
    qv::user::backend::Install(qv::user::backend::CreateX11(name, shm));
    HWND h = MakeWindow();
    Direct direct(name);
    double best = 0, bestDirect = 0;
    for (int round = 0; round < 3; ++round) {
      direct.Show(false);
      best = std::max(best, BackendFps(h, frames));
      direct.Show(true);
      bestDirect = std::max(bestDirect, direct.Fps(shm, frames));
    }
    std::printf("present %-9s backend %7.1f frames/s  direct %7.1f frames/s  time ratio %.2f\n", shm ? "MIT-SHM" : "XPutImage",
                best, bestDirect, bestDirect / best);
    DestroyWindow(h);
  }
}

void Latency(const char *name) {
  qv::user::backend::Install(qv::user::backend::CreateX11(name, true));
  HWND h = MakeWindow();
  Display *d = XOpenDisplay(name);
  XTestFakeMotionEvent(d, 0, 100, 100, CurrentTime);  // the keyboard follows the pointer without a window manager
  XSync(d, False);
  KeyCode key = XKeysymToKeycode(d, XK_F5);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  gLatency.clear();
  for (int i = 0; i < 200; ++i) {
    size_t before = gLatency.size();
    gKeyAt = qvbench::Clock::now();
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XFlush(d);
    auto give = qvbench::Clock::now();
    while (gLatency.size() == before && qvbench::Seconds(give) < 2) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
  }
  std::sort(gLatency.begin(), gLatency.end());
  if (gLatency.empty()) {
    std::printf("input latency: no key reached the window\n");
  } else {
    std::printf("input latency XTest key -> WM_KEYDOWN: median %.3f ms, 90%% %.3f ms (%zu presses)\n",
                gLatency[gLatency.size() / 2], gLatency[gLatency.size() * 9 / 10], gLatency.size());
  }
  XCloseDisplay(d);
  DestroyWindow(h);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gdi_x11_bench DISPLAY [frames-per-round]\n");
    return 2;
  }
  int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  Present(argv[1], frames);
  Latency(argv[1]);
  qv::user::backend::Install(qv::user::backend::CreateHeadless());
  return 0;
}
