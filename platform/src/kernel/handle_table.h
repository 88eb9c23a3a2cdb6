// A table of handles: the numbers the platform hands out for its shared objects (kernel
// objects, registry keys, windows) and the objects behind them.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qv::kernel {

// For tables that their callers guard with a lock of their own.
struct NoLock {
  void lock() {}
  void unlock() {}
};

// Values start at `first` and go up by `step`, skipping 0 and values still in use; past
// `last` they start again from `first`.
template <class T, class Mutex = std::mutex>
class HandleTable {
 public:
  HandleTable(uintptr_t first, uintptr_t step, uintptr_t last = UINTPTR_MAX / 2)
      : first_(first), step_(step), last_(last), next_(first) {}

  uintptr_t Insert(std::shared_ptr<T> object) {
    std::lock_guard guard(lock_);
    uintptr_t value = next_;
    while (value == 0 || objects_.count(value)) value += step_;
    next_ = value + step_ > last_ ? first_ : value + step_;
    objects_.emplace(value, std::move(object));
    return value;
  }

  // The object behind `value`, or null.
  std::shared_ptr<T> Find(uintptr_t value) {
    std::lock_guard guard(lock_);
    auto it = objects_.find(value);
    return it == objects_.end() ? nullptr : it->second;
  }

  // False when `value` is no handle of this table. The object is released after the lock.
  bool Remove(uintptr_t value) {
    std::shared_ptr<T> object;
    std::lock_guard guard(lock_);
    auto it = objects_.find(value);
    if (it == objects_.end()) return false;
    object = std::move(it->second);
    objects_.erase(it);
    return true;
  }

  template <class F>
  void ForEach(F &&visit) {
    std::lock_guard guard(lock_);
    for (auto &[value, object] : objects_) visit(value, object);
  }

 private:
  Mutex lock_;
  std::unordered_map<uintptr_t, std::shared_ptr<T>> objects_;
  const uintptr_t first_, step_, last_;
  uintptr_t next_;
};

}  // namespace qv::kernel
