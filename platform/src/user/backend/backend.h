// The display backend: what the window system asks of a display (top-level surfaces,
// presenting dirty parts, the cursor shape, the clipboard) and the entry points through
// which a display delivers input. The headless backend serves tests and runs without
// a display; an X11 backend implements the same interface.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <win32/user.h>

namespace qv::gdi {
class Surface;
}

namespace qv::user::backend {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char *Name() const = 0;

  // Top-level surfaces, in screen coordinates. The pixels live in the window system's
  // surface of the window (one per top-level window); Present copies a dirty part out.
  virtual bool CreateSurface(HWND window, const RECT &screen) = 0;
  virtual void DestroySurface(HWND window) = 0;
  virtual void ShowSurface(HWND window, bool show) = 0;
  virtual void MoveSurface(HWND window, const RECT &screen) = 0;
  virtual void SetTitle(HWND window, const std::u16string &title) = 0;
  // The window's own icons (null: none, the class's show); a display may show them.
  virtual void SetIcons(HWND, HICON /*big*/, HICON /*small*/) {}
  // The window system made a shown top-level window the foreground window: the display
  // brings it forward too (through the window manager where one runs).
  virtual void Activate(HWND) {}
  virtual void Present(HWND window, const RECT &dirty) = 0;  // window coordinates
  // Pixels for the window's surface that the display reads without a copy (memory shared
  // with the display); null: the window system makes its own.
  virtual std::shared_ptr<gdi::Surface> CreateSurfacePixels(HWND, int /*width*/, int /*height*/) { return nullptr; }
  virtual void SetCursorShape(HCURSOR cursor) = 0;
  // A press on the frame or caption (`hit`: HTCAPTION, HTLEFT...): true when the display
  // moves or sizes the window itself; the window system then hears the result as a move.
  virtual bool BeginMoveSize(HWND, LRESULT) { return false; }
  // The window system's mouse capture changed (null: released). While a window holds it,
  // the display hands the program the pointer's events wherever the pointer is.
  virtual void CaptureChanged(HWND) {}
  // The caret moved: its foot (bottom left, client coordinates of `window`), where an input
  // method shows the text being composed.
  virtual void CaretMoved(HWND /*window*/, POINT /*foot*/) {}

  // Drags leaving the program (DoDragDrop). DragOutStart offers the drag's files (a CF_HDROP
  // block) and text (CF_UNICODETEXT bytes), either may be empty, to other programs;
  // DragOutOver tells whether the pointer is over another program's window, with the effect
  // that window would take; DragOutDrop drops there and answers the effect made; DragOutEnd
  // ends the drag however it ended.
  virtual void DragOutStart(const std::vector<BYTE> &, const std::vector<BYTE> &) {}
  virtual bool DragOutOver(POINT, DWORD, DWORD &effect) {
    effect = 0;
    return false;
  }
  virtual DWORD DragOutDrop() { return 0; }
  virtual void DragOutEnd() {}

  // Clipboard: the window system keeps the data; a display learns of ownership and
  // may hand over another program's data in a standard format.
  virtual void ClipboardOwned(const std::vector<UINT> &formats) = 0;
  virtual bool ReadForeignClipboard(UINT format, std::vector<BYTE> &data) = 0;
  // Whether another program took the display's clipboard since last asked: its text
  // (CF_UNICODETEXT) and files (CF_HDROP) are then read into the clipboard.
  virtual bool ForeignClipboardChanged() { return false; }

  // A descriptor that becomes readable when the display has events (-1: none), and
  // the call that reads them and delivers their input.
  virtual int EventFd() const = 0;
  virtual void Pump() = 0;
};

// The backend in use, chosen on first use: X11 when $DISPLAY is set and $QUORVIX_HEADLESS
// is not (and the display opens), else headless. Install replaces it (tests).
QV_PLATFORM_API Backend &Current();
QV_PLATFORM_API void Install(std::unique_ptr<Backend> backend);
QV_PLATFORM_API std::unique_ptr<Backend> CreateHeadless();

// Input from a display, in screen coordinates: the same path as SendInput.
void DeliverMouse(DWORD flags, POINT screen, DWORD data);
void DeliverKey(WORD virtualKey, WORD scan, DWORD flags);
// A key whose text the display's input method gives: the key's messages come as usual but
// TranslateMessage makes no character of them; each UTF-16 unit of `text` follows as
// VK_PACKET input (one WM_CHAR each).
void DeliverKeyWithText(WORD virtualKey, WORD scan, DWORD flags, const std::u16string &text);
// The pointer left every window of the program: a tracked window hears WM_MOUSELEAVE.
void DeliverPointerLeft();

}  // namespace qv::user::backend
