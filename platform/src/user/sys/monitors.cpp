// Monitors and DPI.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "gdi/surface_dc.h"
#include "user/core/state.h"
#include "user/sys/display.h"
#include <win32/error.h>
#include <win32/sysmetrics.h>

namespace qv::user {
namespace {

// Holds the monitor list and the DPI and answers the Win32 monitor and DPI calls from them.
// Monitors builds the list on first use from the environment or a default, and
// SetDisplayConfiguration swaps in another. The list is never empty and its first entry is the
// primary monitor, which the lookups rely on. Handles are list positions plus a base, made by
// HandleOf and checked by FromHandle. One DPI serves all monitors, while the awareness setting is
// only stored and reported.
constexpr int kTaskBar = 40;

Monitor Make(int x, int y, int w, int h) {
  Monitor m;
  m.area = {x, y, x + w, y + h};
  // The cap keeps the work area from turning upside down: a monitor 30 high gets a work height of
  // 0.
  m.work = {x, y, x + w, y + std::max(h - kTaskBar, 0)};
  return m;
}

std::vector<Monitor> Parse(const char *text) {
  std::vector<Monitor> out;
  std::string s = text;
  size_t at = 0;
  while (at < s.size() && out.size() < 16) {
    size_t end = s.find(',', at);
    std::string part = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
    int w = 0, h = 0, x = 0, y = 0;
    // %d reads a sign, so in 1280x1024+1920+0 the offsets come out as 1920 and 0 without the
    // format naming the plus.
    int n = std::sscanf(part.c_str(), "%dx%d%d%d", &w, &h, &x, &y);
    // An entry that fails these limits is skipped and parsing goes on. A lone x offset is dropped
    // and the monitor goes to 0,0.
    if (n >= 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384 && std::abs(x) <= 65536 && std::abs(y) <= 65536)
      out.push_back(Make(n >= 4 ? x : 0, n >= 4 ? y : 0, w, h));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

HMONITOR HandleOf(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001 + index)); }

const Monitor *FromHandle(HMONITOR h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  const auto &all = Monitors();
  // The lower bound is tested first because the unsigned subtraction would wrap. A handle past the
  // end of a list that has since shrunk gives null.
  if (v < 0x10001 || v - 0x10001 >= all.size()) return nullptr;
  return &all[v - 0x10001];
}

// Computed in 64 bits and capped: a point far outside every monitor must not overflow.
long long Distance(const RECT &r, POINT p) {
  // With each axis capped at 2^30 the sum of squares is at most 2^61, which fits.
  constexpr long long kFar = 1LL << 30;
  long long x = p.x, y = p.y;
  // The right edge is outside: with right at 1920, x 1920 is at distance 1 and x 1919 at 0.
  long long dx = std::min(x < r.left ? r.left - x : x >= r.right ? x - r.right + 1 : 0, kFar);
  long long dy = std::min(y < r.top ? r.top - y : y >= r.bottom ? y - r.bottom + 1 : 0, kFar);
  return dx * dx + dy * dy;
}

}  // namespace

namespace {

// The configuration in use. A display's change publishes a new one; the old stays readable
// (callers may hold references into it), so each change keeps a few bytes for good.
std::atomic<const std::vector<Monitor> *> gMonitors{nullptr};
std::atomic<UINT> gDpi{0};

const std::vector<Monitor> *Configured() {
  std::vector<Monitor> m;
  if (const char *text = std::getenv("QUORVIX_MONITORS")) m = Parse(text);
  if (m.empty()) m.push_back(Make(0, 0, 1920, 1080));
  return new std::vector<Monitor>(std::move(m));
}

}  // namespace

const std::vector<Monitor> &Monitors() {
  const std::vector<Monitor> *now = gMonitors.load();
  if (!now) {
    const std::vector<Monitor> *made = Configured();
    // Threads may race to build the first list. The loser's failed exchange loads the winner's
    // pointer into now, so it can delete its own copy and return the shared one.
    if (gMonitors.compare_exchange_strong(now, made)) now = made;
    else delete made;
  }
  return *now;
}

void SetDisplayConfiguration(const std::vector<Monitor> &monitors, UINT dpi) {
  if (!monitors.empty()) {
    auto *fresh = new std::vector<Monitor>(monitors);
    if (fresh->size() > 16) fresh->resize(16);
    static std::mutex retiredLock;
    static auto *retired = new std::vector<const std::vector<Monitor> *>;
    // Keeps two writers from changing the retired list together; readers load the atomic pointer
    // without this lock.
    std::lock_guard lk(retiredLock);
    retired->push_back(gMonitors.exchange(fresh));
    gdi::SetScreenSize(monitors.front().area.right - monitors.front().area.left,
                       monitors.front().area.bottom - monitors.front().area.top);
  }
  if (dpi >= 72 && dpi <= 480) {
    gDpi.store(dpi);
    gdi::SetLogicalDpi(static_cast<int>(dpi));
  }
}

RECT VirtualScreen() {
  const auto &all = Monitors();
  // Starting from the primary, the box can go negative: a 1280 wide monitor at x -1280 beside a
  // 1920 wide primary at 0 gives -1280 to 1920.
  RECT r = all.front().area;
  for (const Monitor &m : all) {
    r.left = std::min(r.left, m.area.left);
    r.top = std::min(r.top, m.area.top);
    r.right = std::max(r.right, m.area.right);
    r.bottom = std::max(r.bottom, m.area.bottom);
  }
  return r;
}

UINT SystemDpi() {
  // A configured DPI is checked on each call and wins over the environment, which is read once.
  if (UINT set = gDpi.load()) return set;
  static const UINT dpi = [] {
    const char *text = std::getenv("QUORVIX_DPI");
    int v = text ? std::atoi(text) : 0;
    return v >= 72 && v <= 480 ? static_cast<UINT>(v) : 96u;
  }();
  return dpi;
}

}  // namespace qv::user

using namespace qv::user;

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const auto &all = Monitors();
  size_t best = 0;
  long long bestDistance = -1;
  for (size_t i = 0; i < all.size(); ++i) {
    long long d = Distance(all[i].area, point);
    // A point inside a monitor decides at once, whatever the flags.
    if (d == 0) return HandleOf(i);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  if (flags == MONITOR_DEFAULTTONULL) return nullptr;
  return HandleOf(flags == MONITOR_DEFAULTTOPRIMARY ? 0 : best);
}

HMONITOR MonitorFromRect(const RECT *rect, DWORD flags) {
  if (!rect) return nullptr;
  const auto &all = Monitors();
  long long bestArea = 0;
  size_t best = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    RECT common;
    if (!RectIntersect(common, all[i].area, *rect)) continue;
    long long area = static_cast<long long>(common.right - common.left) * (common.bottom - common.top);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (bestArea > 0) return HandleOf(best);
  // No overlap, or a rectangle without area: its middle point and the flags decide.
  POINT center{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
  return MonitorFromPoint(center, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(0);
  if (IsIconic(window)) return HandleOf(0);
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  const Monitor *m = FromHandle(monitor);
  if (!m || !info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    return FALSE;
  }
  info->rcMonitor = m->area;
  info->rcWork = m->work;
  info->dwFlags = m == &Monitors().front() ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto *ex = reinterpret_cast<MONITORINFOEXW *>(info);
    std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'1' + (m - &Monitors().front())));
    // Clearing first supplies the terminator, which the copy below leaves out.
    std::memset(ex->szDevice, 0, sizeof ex->szDevice);
    std::memcpy(ex->szDevice, name.data(), name.size() * sizeof(WCHAR));
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC, const RECT *clip, MONITORENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  const auto &all = Monitors();
  for (size_t i = 0; i < all.size(); ++i) {
    RECT r = all[i].area;
    if (clip && !RectIntersect(r, r, *clip)) continue;
    // The callback gets the part inside the clip and no DC; when it returns false the walk stops
    // and the result is FALSE.
    if (!proc(HandleOf(i), nullptr, &r, param)) return FALSE;
  }
  return TRUE;
}

UINT GetDpiForWindow(HWND window) { return IsWindow(window) ? SystemDpi() : 0; }
UINT GetDpiForSystem(void) { return SystemDpi(); }

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT *dpiX, UINT *dpiY) {
  if (!FromHandle(monitor) || !dpiX || !dpiY) return E_INVALIDARG;
  *dpiX = *dpiY = SystemDpi();
  return S_OK;
}

namespace {
std::atomic<PROCESS_DPI_AWARENESS> g_awareness{PROCESS_DPI_UNAWARE};
std::atomic<bool> g_awarenessSet{false};
}  // namespace

BOOL SetProcessDPIAware(void) {
  g_awareness = PROCESS_SYSTEM_DPI_AWARE;
  // Marks the awareness as chosen, so a later SetProcessDpiAwareness is refused.
  g_awarenessSet = true;
  return TRUE;
}

BOOL IsProcessDPIAware(void) { return g_awareness != PROCESS_DPI_UNAWARE; }

HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value) {
  if (value < PROCESS_DPI_UNAWARE || value > PROCESS_PER_MONITOR_DPI_AWARE) return E_INVALIDARG;
  // Comes after the range check so that a bad value does not use up the one choice.
  if (g_awarenessSet.exchange(true)) return E_ACCESSDENIED;
  g_awareness = value;
  return S_OK;
}

HRESULT GetProcessDpiAwareness(HANDLE, PROCESS_DPI_AWARENESS *value) {
  if (!value) return E_INVALIDARG;
  *value = g_awareness;
  return S_OK;
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value) {
  intptr_t v = reinterpret_cast<intptr_t>(value);
  if (v < -5 || v > -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (g_awarenessSet.exchange(true)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // -1 and -5 are the unaware contexts, -2 the system one; -3 and -4 are per monitor.
  g_awareness = v == -1 || v == -5 ? PROCESS_DPI_UNAWARE : v == -2 ? PROCESS_SYSTEM_DPI_AWARE : PROCESS_PER_MONITOR_DPI_AWARE;
  return TRUE;
}

DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT value) {
  // Kept per thread and starting as unaware, without looking at the process setting.
  thread_local DPI_AWARENESS_CONTEXT current = DPI_AWARENESS_CONTEXT_UNAWARE;
  DPI_AWARENESS_CONTEXT old = current;
  current = value;
  return old;
}

BOOL GetGestureInfo(HGESTUREINFO, PGESTUREINFO) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL CloseGestureInfoHandle(HGESTUREINFO) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL MessageBeep(UINT) { return TRUE; }
BOOL Beep(DWORD, DWORD) { return TRUE; }
