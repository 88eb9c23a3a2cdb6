// Keeps C++ exceptions inside the layer: an exported function runs its body through
// Guarded and answers `failure` with a Win32 error if anything throws.
#pragma once
#include <new>
#include <win32/error.h>

namespace qv::file {

template <class R, class Body>
R Guarded(R failure, Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}

}  // namespace qv::file
