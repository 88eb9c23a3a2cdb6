// Modules of the module versions dialog's tests that carry only resources. The build with
// QV_TEST_COUNT_ATTACH counts every time its code is run by a load (DLL_PROCESS_ATTACH) in
// the environment variable QV_TEST_VERS_ATTACHES, so that a test sees whether a module was
// run or only read.
#include <cstdlib>
#include <string>
#include <win32/module.h>

#ifdef QV_TEST_COUNT_ATTACH
QV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    const char *count = std::getenv("QV_TEST_VERS_ATTACHES");
    setenv("QV_TEST_VERS_ATTACHES", std::to_string((count ? std::atoi(count) : 0) + 1).c_str(), 1);
  }
  return TRUE;
}
#endif
