// The resource test module: resources only, and a DllMain that leaves a trace so
// tests can tell whether the module's code ran.
#include <cstdlib>

#include <win32/win32.h>

QV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) setenv("QV_RCTEST_ATTACHED", "1", 1);
  return TRUE;
}
