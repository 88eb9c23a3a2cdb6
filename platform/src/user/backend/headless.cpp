// The headless backend: surfaces stay in memory (capture reads them); nothing is shown.
#include "user/backend/backend.h"

namespace qv::user::backend {
namespace {

// Implements just the operations that Backend leaves pure. Icons, activation, capture, caret and
// outgoing drags keep the base class's defaults, which do nothing or decline.
class Headless final : public Backend {
 public:
  // QvDisplayIsOpen compares against this exact text to tell that no display is open.
  const char *Name() const override { return "headless"; }
  // Success without a surface, because the pixels live in the window system.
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

}  // namespace

std::unique_ptr<Backend> CreateHeadless() { return std::make_unique<Headless>(); }

}  // namespace qv::user::backend
