// The German language resource module of QVTestTexts. Running it leaves a mark in
// the environment: the tests check that looking for it never runs it.
#include <cstdlib>
#include <win32/module.h>

QV_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) setenv("QV_TEXTS_LANGUAGE_MODULE_RAN", "1", 1);
  return TRUE;
}
