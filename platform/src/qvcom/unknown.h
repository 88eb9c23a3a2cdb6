// The platform's own base of COM objects: an atomic reference count and QueryInterface
// answered from a list of interfaces. Modules have the class library's; the platform, its
// module and its tools cannot use that, so they build on this one.
#pragma once
#include <atomic>
#include <win32/com.h>

namespace qv::com {

// One interface of an object and the IIDs it answers for (its own and those of its bases
// other than IUnknown): Answers<IStream, IID_ISequentialStream, IID_IStream>.
template <class Interface, const IID &...iids>
struct Answers {
  using Type = Interface;
  static bool For(REFIID riid) { return ((riid == iids) || ...); }
};

// QueryInterface from the list; the first interface answers IID_IUnknown. The derived class
// counts references (Object below) or, for an object that lives as long as the process or
// its module, answers AddRef and Release itself.
template <class First, class... Rest>
class Interfaces : public First::Type, public Rest::Type... {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = Find(riid);
    if (!*ppv) return E_NOINTERFACE;
    static_cast<typename First::Type *>(this)->AddRef();
    return S_OK;
  }

 protected:
  // The interface answering riid, without a reference added; nullptr when there is none.
  void *Find(REFIID riid) {
    if (riid == IID_IUnknown || First::For(riid)) return static_cast<typename First::Type *>(this);
    void *found = nullptr;
    ((found = found ? found : Rest::For(riid) ? static_cast<typename Rest::Type *>(this) : nullptr), ...);
    return found;
  }
};

// An object starts with one reference, its creator's; the last Release deletes it.
template <class First, class... Rest>
class Object : public Interfaces<First, Rest...> {
 public:
  Object() = default;
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;

  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace qv::com
