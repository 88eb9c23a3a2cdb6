// An interface pointer held for the scope of a test and released at its end.
#pragma once

namespace qvtest {

template <class I>
struct Ptr {
  I *p = nullptr;
  Ptr() = default;
  explicit Ptr(I *q) : p(q) {}
  ~Ptr() {
    if (p) p->Release();
  }
  Ptr(const Ptr &) = delete;
  Ptr &operator=(const Ptr &) = delete;
  I *operator->() const { return p; }
  I **operator&() { return &p; }
  operator I *() const { return p; }
};

}  // namespace qvtest
