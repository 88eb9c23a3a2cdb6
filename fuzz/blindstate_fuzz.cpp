// Fuzz target: arbitrary bytes as a stored panel state, restored into a container of three
// panels without and with a version word. Restoring must read only the bytes given, keep
// the three panels, and leave every panel that cannot be collapsed open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "windows/blind.h"

namespace {

struct Container {
  HWND parent = nullptr;
  CBlind *blind = nullptr;
};

Container &Get() {
  static Container c = [] {
    Container made;
    made.parent = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                  nullptr);
    made.blind = new CBlind(nullptr);
    RECT r{0, 0, 280, 150};
    made.blind->Create(made.parent, &r, 1);
    const DWORD styles[3] = {WS_MINIMIZEBOX, 0, WS_MINIMIZEBOX};
    for (DWORD style : styles) {
      HWND panel = CreateWindowExW(0, u"Static", u"panel", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 60, made.parent,
                                   nullptr, nullptr, nullptr);
      made.blind->AddPanelWindow(panel, 1, FALSE);
    }
    return made;
  }();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Container &c = Get();
  // An exact-size heap copy, so that the sanitizer sees every read past the end.
  auto *bytes = static_cast<BYTE *>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, data, size);
  ApplyBlindState(c.blind, 0, bytes, ULONG(size));
  DWORD version = 0;
  if (size >= 4) std::memcpy(&version, bytes, 4);
  ApplyBlindState(c.blind, version ? version : 1, bytes, ULONG(size));
  std::free(bytes);
  if (c.blind->PanelCount() != 3 || c.blind->GetState(nullptr, 0) != 16) std::abort();
  for (int i = 0; i < 3; ++i) {
    DWORD state = c.blind->GetPanelState(i);
    if (!(state & BLIND_COLLAPSIBLE) && (state & BLIND_CLOSED)) std::abort();
    if ((state & BLIND_COLLAPSIBLE) != (i == 1 ? 0u : DWORD(BLIND_COLLAPSIBLE))) std::abort();
    if (state & BLIND_OWNICON) std::abort();  // never taken from stored bytes
  }
  return 0;
}
