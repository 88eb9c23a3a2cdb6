#include "windows/pagehelpers.h"

#include "windows/checklist.h"

bool FocusIfWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  SetFocus(window);
  return true;
}

void ListViewPrepareChecksPlain(HWND list) { ListViewPrepareChecks(list, nullptr, FALSE); }
