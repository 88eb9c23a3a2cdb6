// How the text and locale functions hand results back: Windows' buffer rules.
#pragma once
#include <algorithm>
#include <string_view>
#include <win32/error.h>

namespace qv::nls {

// Sets the last error and returns 0, the failure value of these functions.
inline int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Copies text and its terminator; with out_len 0 only returns the size needed
// (terminator included), with too small a buffer fails with ERROR_INSUFFICIENT_BUFFER.
inline int CopyOut(std::u16string_view text, LPWSTR out, int out_len) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (out_len == 0) return needed;
  if (out_len < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return needed;
}

}  // namespace qv::nls
