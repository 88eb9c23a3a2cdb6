// The wait indicator: a named mutex, the spinner thread and its translucent frames.
#include "windows/waitcursor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr const WCHAR *kSpinnerMutex = u"{9DC73CF5-A69E-B8C6-AF91-5DEE6CE3208F}";
constexpr UINT_PTR kFrameTimer = 23;

// A 32-bit bottom-up DIB section of the size.
HBITMAP MakeFrame(int width, int height, void **bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

void ConvertSpinnerFrame(uint32_t *pixels, size_t count, COLORREF highlight) {
  const int h[3] = {GetBValue(highlight), GetGValue(highlight), GetRValue(highlight)};
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = pixels[i];
    int alpha = int(p >> 24), sum = 0;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      int v = MulDiv(int((p >> (8 * c)) & 0xFF), alpha, 255) + MulDiv(h[c], 255 - alpha, 255);
      if (v > 255) v = 255;
      sum += v;
      out |= uint32_t(v) << (8 * c);
    }
    pixels[i] = sum == 765 ? 0 : (out | 0xFF000000u);
  }
}

CWaitCursorC::Window::Window() {
  mutex = CreateMutexW(nullptr, TRUE, kSpinnerMutex);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    mutex = nullptr;
  }
}

CWaitCursorC::Window::~Window() {
  Stop();
  if (stopEvent) CloseHandle(stopEvent);
  stopEvent = nullptr;
}

bool CWaitCursorC::Window::Start(HWND ownerWindow, int x, int y, int width, int height) {
  if (!mutex || stopped) return false;
  if (thread) {
    if (WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) return false;
    CloseHandle(thread);
    thread = nullptr;
  }
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent) return false;
  centre = POINT{x, y};
  size = SIZE{width > 0 ? width : 100, height > 0 ? height : 100};
  previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  owner = ownerWindow;
  ResetEvent(stopEvent);
  AddRef();  // the thread's own reference
  thread = CreateThread(nullptr, 0, &Window::ThreadMain, this, 0, &threadId);
  const bool started = thread != nullptr;
  if (!started) Release();  // may be the last reference: no member is read after it
  return started;
}

DWORD WINAPI CWaitCursorC::Window::ThreadMain(void *object) {
  auto *self = static_cast<Window *>(object);
  if (self->Create(WS_POPUP, nullptr, WS_EX_TOPMOST, u"", self->centre.x - self->size.cx / 2,
                   self->centre.y - self->size.cy / 2, self->size.cx, self->size.cy, 0, nullptr)) {
    HWND window = self->GetHwnd();
    self->spinner = window;
    ShowWindow(window, SW_SHOWNA);
    MSG msg{};
    while (WaitForSingleObject(self->stopEvent, 1) == WAIT_TIMEOUT) {
      if (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    self->spinner = nullptr;
    if (IsWindow(window)) DestroyWindow(window);
  }
  self->Release();  // the last one frees the object and its stop event
  return 0;
}

bool CWaitCursorC::Window::StopThread() {
  if (thread) {
    SetEvent(stopEvent);
    if (HWND window = spinner.load()) PostMessageW(window, WM_QUIT, 0, 0);
    if (WaitForSingleObject(thread, 1000) == WAIT_TIMEOUT) return false;
    CloseHandle(thread);
    thread = nullptr;
  }
  if (previousCursor) SetCursor(previousCursor);
  previousCursor = nullptr;
  return true;
}

void CWaitCursorC::Window::Stop() {
  if (stopped) return;
  stopped = true;
  bool ended = StopThread();
  if (stopEvent) SetEvent(stopEvent);
  if (!ended && previousCursor) SetCursor(previousCursor);
  previousCursor = nullptr;
  // A thread still running keeps its reference and ends the window itself.
  if (thread) CloseHandle(thread);
  thread = nullptr;
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  mutex = nullptr;
}

void CWaitCursorC::Window::RouteMessage(UINT message, WPARAM *wParam, LPARAM *) {
  switch (message) {
    case WM_CREATE: {
      RECT client{};
      GetClientRect(hwnd, &client);
      frame = MakeFrame(client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1, &frameBits);
      DrawFrame();
      timer = SetTimer(hwnd, kFrameTimer, 22, nullptr);
      break;
    }
    case WM_TIMER:
      if (*wParam == kFrameTimer) DrawFrame();
      break;
    case WM_DESTROY:
      KillTimer(hwnd, kFrameTimer);
      if (frame) DeleteObject(frame);
      frame = nullptr;
      frameBits = nullptr;
      break;
    case WM_QUIT:
      DestroyWindow(hwnd);
      return;
    default:
      break;
  }
  DefaultProcessing();
}

void CWaitCursorC::Window::DrawFrame() {
  if (!frame || !frameBits) return;
  BITMAP bm{};
  GetObjectW(frame, sizeof bm, &bm);
  int width = bm.bmWidth, height = bm.bmHeight;
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, frame);
  PatBlt(memory, 0, 0, width, height, WHITENESS);
  HPEN pen = CreatePen(PS_DOT, 22, GetSysColor(COLOR_HIGHLIGHT));
  HGDIOBJ oldPen = SelectObject(memory, pen);
  double a = double((GetTickCount() / 22 * 15) % 360) * 3.14159265358979 / 180.0;
  double span = 100.0 * 3.14159265358979 / 180.0;
  int cx = width / 2, cy = height / 2, r = width;
  for (double start : {a, a + 3.14159265358979}) {
    Arc(memory, 22, 22, width - 22, height - 22, cx + int(std::cos(start) * r), cy - int(std::sin(start) * r),
        cx + int(std::cos(start + span) * r), cy - int(std::sin(start + span) * r));
  }
  SelectObject(memory, oldPen);
  DeleteObject(pen);
  void *bits = nullptr;
  HBITMAP converted = MakeFrame(width, height, &bits);
  if (converted && bits) {
    std::memcpy(bits, frameBits, size_t(width) * size_t(height) * 4);
    ConvertSpinnerFrame(static_cast<uint32_t *>(bits), size_t(width) * size_t(height), GetSysColor(COLOR_HIGHLIGHT));
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TOPMOST);
    RECT at{};
    GetWindowRect(hwnd, &at);
    POINT position{at.left, at.top}, zero{0, 0};
    SIZE extent{at.right - at.left, at.bottom - at.top};
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, converted);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, nullptr, &position, &extent, source, &zero, 0, &blend, ULW_ALPHA);
    SelectObject(source, oldSource);
    DeleteDC(source);
  }
  if (converted) DeleteObject(converted);
  PatBlt(memory, 0, 0, width, height, WHITENESS);
  SelectObject(memory, old);
  DeleteDC(memory);
  RECT at{};
  GetWindowRect(hwnd, &at);
  SetWindowPos(hwnd, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
               SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOCOPYBITS);
}

CWaitCursorC::CWaitCursorC(HWND target) : window(new Window) {
  RECT r{};
  POINT centre{};
  if (target && IsWindow(target) && GetWindowRect(target, &r)) {
    centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  } else {
    GetCursorPos(&centre);
  }
  window->Start(target, centre.x, centre.y, 0, 0);
}

CWaitCursorC::~CWaitCursorC() {
  window->Stop();
  window->Release();
}
