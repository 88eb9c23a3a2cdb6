/*
 * Guards focus changes against vanished windows and reads control texts of any length.
 */
#include "windows/pagehelpers.h"

#include "windows/checklist.h"

bool FocusIfWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  SetFocus(window);
  return true;
}

std::u16string ControlText(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  if (!control) return {};
  const int length = GetWindowTextLengthW(control);
  // One more for the terminator. The reported length may exceed the real one, so the string is cut
  // to what was read.
  std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int read = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  return text;
}

void ListViewPrepareChecksPlain(HWND list) { ListViewPrepareChecks(list, nullptr, FALSE); }
