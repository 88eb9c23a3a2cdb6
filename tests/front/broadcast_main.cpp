// front_broadcast MESSAGE WPARAM LPARAM: another process of the user that posts the registered
// message to every top-level window (as a start of another program could).
#include <cstdlib>
#include <string>
#include <win32/win32.h>

int main(int argc, char **argv) {
  if (argc != 4) return 2;
  std::string name = argv[1];
  std::u16string wide(name.begin(), name.end());
  UINT message = RegisterWindowMessageW(wide.c_str());
  WPARAM w = static_cast<WPARAM>(std::strtoull(argv[2], nullptr, 0));
  LPARAM l = static_cast<LPARAM>(std::strtoll(argv[3], nullptr, 0));
  return PostMessageW(HWND_BROADCAST, message, w, l) ? 0 : 1;
}
