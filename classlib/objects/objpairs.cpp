// CObjectPairList: pairs of an object and a value.
#include "objects/objpairs.h"

#include <new>

// Keeps pairs in a vector that owns one reference to each non-null object, taken only after the
// pair is stored, so a failed Add leaves no reference behind.
OBJECT_PAIR *CObjectPairList::Add(IUnknown *object, void *value) {
  try {
    if (pairs.size() == pairs.capacity()) pairs.reserve(pairs.size() + pairs.capacity() / 2 + 32);
    pairs.push_back(OBJECT_PAIR{object, value});
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  if (object) object->AddRef();
  return &pairs.back();
}

void CObjectPairList::RemoveAll() {
  std::vector<OBJECT_PAIR> gone;
  // Emptied before the releases, so an object that calls back while being released finds an empty
  // list.
  gone.swap(pairs);
  for (OBJECT_PAIR &pair : gone)
    if (pair.object) pair.object->Release();
}
