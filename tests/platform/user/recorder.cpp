// The recording window class of the window-system tests.
#include "recorder.h"

#include <algorithm>

namespace usertest {
namespace {

// Backs the tests with windows that log what they receive. The two makers register the class
// before creating a window; its procedure then appends each message to one shared log, offers it
// to the tap if one is set, and leaves the rest to DefWindowProcW. Log and tap outlive the
// windows, so tests reset them.
Tap g_tap = nullptr;

LRESULT CALLBACK RecorderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Logged before handling, so messages sent during the handling come after the one that caused
  // them.
  Log().push_back({h, m, w, l});
  if (g_tap) {
    // Unless the tap sets this, its result is dropped and default handling goes on.
    bool handled = false;
    LRESULT r = g_tap(h, m, w, l, &handled);
    if (handled) return r;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

void RegisterRecorder() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecorderProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"Recorder";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(6));
    return RegisterClassExW(&wc) != 0;
  }();
  (void)done;
}

std::vector<Seen> &Log() {
  static std::vector<Seen> log;
  return log;
}

// Keeps order and repeats, so a message delivered twice shows up twice.
std::vector<UINT> Messages(const std::vector<UINT> &interesting, HWND only) {
  std::vector<UINT> out;
  for (const Seen &s : Log())
    if ((!only || s.hwnd == only) && std::find(interesting.begin(), interesting.end(), s.message) != interesting.end())
      out.push_back(s.message);
  return out;
}

HWND MakeTop(DWORD style, RECT r, DWORD exStyle) {
  RegisterRecorder();
  return CreateWindowExW(exStyle, u"Recorder", u"top", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         nullptr, nullptr, nullptr, nullptr);
}

HWND MakeChild(HWND parent, int id, RECT r, DWORD style) {
  RegisterRecorder();
  return CreateWindowExW(0, u"Recorder", u"child", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

void SetTap(Tap tap) { g_tap = tap; }

}  // namespace usertest
