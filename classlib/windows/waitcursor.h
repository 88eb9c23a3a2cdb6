// CWaitCursorC: the wait cursor and a translucent spinner, drawn on a thread of its own,
// over a window while the user-interface thread is busy. One spinner runs per desktop.
#pragma once
#include <atomic>
#include <win32/win32.h>

#include "windows/wnd.h"

class CWaitCursorC {
 public:
  class Window : public bWnd {
   public:
    Window();

   protected:
    ~Window() override;

   public:
    // Counted: the spinner thread holds a reference of its own while it runs.
    void AddRef() { ++refs; }
    void Release() {
      if (--refs == 0) delete this;
    }
    bool Start(HWND owner, int x, int y, int width, int height);
    bool StopThread();
    void Stop();
    bool HasMutex() const { return mutex != nullptr; }
    SIZE Size() const { return size; }
    POINT Centre() const { return centre; }
    HWND SpinnerWindow() const { return spinner.load(); }

    void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

   private:
    static DWORD WINAPI ThreadMain(void *object);
    void DrawFrame();

    HANDLE mutex = nullptr;
    HANDLE thread = nullptr;
    HANDLE stopEvent = nullptr;
    DWORD threadId = 0;
    HCURSOR previousCursor = nullptr;
    HWND owner = nullptr;
    POINT centre{};
    SIZE size{100, 100};
    UINT_PTR timer = 0;
    HBITMAP frame = nullptr;
    void *frameBits = nullptr;
    std::atomic<HWND> spinner{nullptr};
    std::atomic<int> refs{1};
    bool stopped = false;
  };

  explicit CWaitCursorC(HWND window);
  ~CWaitCursorC();
  CWaitCursorC(const CWaitCursorC &) = delete;
  CWaitCursorC &operator=(const CWaitCursorC &) = delete;
  Window &Spinner() { return *window; }

 private:
  Window *window;
};

// One frame's conversion to premultiplied alpha: every channel blended with the highlight
// colour by the pixel's alpha; white becomes fully transparent, all else opaque.
void ConvertSpinnerFrame(uint32_t *pixels, size_t count, COLORREF highlight);
