// CObjectPairList: pairs of an object (held with a reference) and a value.
#pragma once
#include <vector>
#include <win32/com.h>

struct OBJECT_PAIR {
  IUnknown *object;
  void *value;
};

class CObjectPairList {
 public:
  CObjectPairList() = default;
  CObjectPairList(const CObjectPairList &) = delete;
  CObjectPairList &operator=(const CObjectPairList &) = delete;
  ~CObjectPairList() { RemoveAll(); }

  // Appends the pair, the object with a new reference; the pair's address (valid until
  // the next Add), null when there is no room.
  OBJECT_PAIR *Add(IUnknown *object, void *value);
  // Releases every object.
  void RemoveAll();

  UINT Count() const { return static_cast<UINT>(pairs.size()); }
  OBJECT_PAIR &operator[](UINT i) { return pairs[i]; }

 private:
  std::vector<OBJECT_PAIR> pairs;
};
