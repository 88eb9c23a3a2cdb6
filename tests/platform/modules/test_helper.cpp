// QVTestHelper: a module that only records its DllMain calls (QVTestModule loads it by name).
#include <cstdlib>
#include <string>
#include <win32/win32.h>

#include "test_module.h"

QV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  const char *log = std::getenv(QV_TEST_MODULE_LOG);
  std::string text = log ? log : "";
  if (reason == DLL_PROCESS_ATTACH) text += "+H";
  if (reason == DLL_PROCESS_DETACH) text += "-H";
  setenv(QV_TEST_MODULE_LOG, text.c_str(), 1);
  return TRUE;
}
