// Text handed out through caller buffers with the Windows conventions.
#pragma once
#include <string_view>
#include <win32/types.h>

namespace qv::file {

// Copies `text` with its terminator when it fits in `size` characters and returns its
// length; otherwise writes nothing and returns the size needed, terminator included.
inline DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
  if (!buffer || text.size() >= size) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// Copies at most size - 1 characters and a terminator; false when `text` was cut.
inline bool CopyTruncated(std::u16string_view text, LPWSTR buffer, size_t size) {
  if (!buffer || size == 0) return text.empty();
  size_t n = text.size() < size ? text.size() : size - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return n == text.size();
}

}  // namespace qv::file
