// Clearing a secret (a password, a login text, the bytes it was kept in) before its memory
// goes back: every unit is overwritten through a volatile pointer, so the compiler cannot drop
// the stores as dead, and the text is left empty.
#pragma once
#include <string>
#include <vector>

#include <win32/types.h>

inline void Wipe(std::u16string &text) {
  volatile char16_t *p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

inline void Wipe(std::vector<BYTE> &bytes) {
  volatile BYTE *p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  bytes.clear();
}
