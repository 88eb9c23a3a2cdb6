// Look-ups over the generated Unicode tables.
#include "unicode.h"

namespace unicode {

// The low four bits index kMajor and the high four kMinor: 0xE2 gives 'L' and 'u'. A zero or too
// large half returns false, letters untouched.
bool CategoryLetters(BYTE category, WCHAR letters[2]) {
  static constexpr char kMajor[] = "?CLMNPSZ";
  static constexpr char kMinor[] = "?cdefiklmnopstu";
  unsigned major = category & 0x0F;
  unsigned minor = category >> 4;
  if (major == 0 || major > 7 || minor == 0 || minor > 14) return false;
  letters[0] = static_cast<WCHAR>(kMajor[major]);
  letters[1] = static_cast<WCHAR>(kMinor[minor]);
  return true;
}

}  // namespace unicode
