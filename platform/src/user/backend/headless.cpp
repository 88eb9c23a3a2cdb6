// The headless backend: surfaces stay in memory (capture reads them); nothing is shown.
#include <mutex>

#include "user/backend/backend.h"
#include <win32/userinput.h>

namespace qv::user::backend {
namespace {

class Headless final : public Backend {
 public:
  const char *Name() const override { return "headless"; }
  bool CreateSurface(HWND, const RECT &) override { return true; }
  void DestroySurface(HWND) override {}
  void ShowSurface(HWND, bool) override {}
  void MoveSurface(HWND, const RECT &) override {}
  void SetTitle(HWND, const std::u16string &) override {}
  void Present(HWND, const RECT &) override {}
  void SetCursorShape(HCURSOR) override {}
  void ClipboardOwned(const std::vector<UINT> &) override {}
  bool ReadForeignClipboard(UINT, std::vector<BYTE> &) override { return false; }
  int EventFd() const override { return -1; }
  void Pump() override {}
};

std::unique_ptr<Backend> &Slot() {
  static auto *slot = new std::unique_ptr<Backend>(new Headless);
  return *slot;
}

}  // namespace

Backend &Current() { return *Slot(); }

void Install(std::unique_ptr<Backend> backend) {
  if (backend) Slot() = std::move(backend);
}

void DeliverMouse(DWORD flags, POINT screen, DWORD data) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = screen.x;
  in.mi.dy = screen.y;
  in.mi.mouseData = data;
  in.mi.dwFlags = (flags & ~MOUSEEVENTF_ABSOLUTE) | MOUSEEVENTF_MOVE;
  SetCursorPos(screen.x, screen.y);
  in.mi.dwFlags &= ~MOUSEEVENTF_MOVE;
  SendInput(1, &in, sizeof in);
}

void DeliverKey(WORD virtualKey, WORD scan, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = virtualKey;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

}  // namespace qv::user::backend
