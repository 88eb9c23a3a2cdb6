// The exception edge of an interface method or export: nothing thrown inside leaves it.
#pragma once
#include <new>
#include <win32/types.h>

template <class F>
HRESULT Guarded(F body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
