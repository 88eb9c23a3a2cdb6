// ScopedFlag: takes bits of an owner's flag word while an operation that must not run
// into itself is running, and gives back exactly what it took on every way out.
#pragma once
#include <win32/types.h>

class ScopedFlag {
 public:
  explicit ScopedFlag(DWORD &word) : word(&word) {}
  ScopedFlag(const ScopedFlag &) = delete;
  ScopedFlag &operator=(const ScopedFlag &) = delete;
  ~ScopedFlag() { ClearFlagMask(); }

  // 1 after taking the bits when none of them was set; else 0 and nothing changes.
  int TrySet(DWORD mask) {
    if (*word & mask) return 0;
    *word |= mask;
    bits |= mask;
    return 1;
  }
  int TrySetBit(unsigned n) { return TrySet(DWORD(1) << (n % 32)); }

  // Clears the bits this guard took (none: the word stays as it is).
  void ClearFlagMask() {
    if (bits) *word &= ~bits;
  }

  DWORD Bits() const { return bits; }

 private:
  DWORD *word;
  DWORD bits = 0;
};
