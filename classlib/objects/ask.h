// Asking an object for one of its interfaces: the interface with a reference of its own for
// the caller to release, or null for a null object or one that does not answer it.
#pragma once
#include <win32/com.h>

template <class I>
I *Ask(IUnknown *object, REFIID riid) {
  void *answer = nullptr;
  if (!object || FAILED(object->QueryInterface(riid, &answer))) return nullptr;
  return static_cast<I *>(answer);
}

// The same through the host chain of whatever answers QueryHostInterface (a pane, a page).
template <class I, class Holder>
I *AskHost(Holder *holder, REFIID riid) {
  void *answer = nullptr;
  if (!holder || FAILED(holder->QueryHostInterface(riid, &answer))) return nullptr;
  return static_cast<I *>(answer);
}
