// The edge of an interface operation: nothing thrown inside leaves it.
#pragma once
#include <new>
#include <win32/com.h>

// The body's result; E_OUTOFMEMORY when it ran out of memory, E_FAIL for anything else thrown.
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
