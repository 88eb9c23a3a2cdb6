// bin/QVFront: the program the user starts. Everything but this entry is the front library, so
// that the tests run the start-up and the main routine in process.
#include <win32/win32.h>
#include "startup.h"

int main() {
  return FrontWinMain(GetModuleHandleW(nullptr), CommandLineArguments(GetCommandLineW()), SW_SHOWDEFAULT);
}
